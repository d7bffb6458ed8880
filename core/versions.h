// Version numbers held as text: a list of numbers plus an optional suffix ("1.2.3 SP1"),
// the controller operating-system form ("B3.05") and the module form ("2.012").
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

class JTVersion;
class QVModuleVersion;

class SWVersion {
public:
  SWVersion() = default;
  SWVersion(const char* text) { Parse(text); }
  SWVersion(const SWVersion& other);
  SWVersion& operator=(const SWVersion& other);
  // Virtual: a version list deletes what it holds through this base.
  virtual ~SWVersion() = default;

  void Parse(const char* text);
  void PadTo(int n);
  int GetCount() const { return m_Numbers.GetSize(); }
  const CDWordArray& GetNumbers() const { return m_Numbers; }
  CString GetSuffix() const { return m_Suffix; }
  virtual CString GetNumberText() const;
  CString GetText() const;

  // 0 equal, 1 this version is greater, 2 the other one is greater.
  int Compare(const SWVersion& other) const;
  bool IsGreaterThan(const SWVersion& o) const { return Compare(o) == 1; }
  bool IsLessThan(const SWVersion& o) const { return Compare(o) == 2; }
  bool IsEqualTo(const SWVersion& o) const { return Compare(o) == 0; }

  friend bool operator==(const SWVersion& a, const SWVersion& b) { return a.Compare(b) == 0; }
  friend bool operator!=(const SWVersion& a, const SWVersion& b) { return a.Compare(b) != 0; }
  friend bool operator<(const SWVersion& a, const SWVersion& b) { return a.Compare(b) == 2; }
  friend bool operator<=(const SWVersion& a, const SWVersion& b) { return a.Compare(b) != 1; }
  friend bool operator>(const SWVersion& a, const SWVersion& b) { return a.Compare(b) == 1; }
  friend bool operator>=(const SWVersion& a, const SWVersion& b) { return a.Compare(b) != 2; }

protected:
  CString m_Suffix;
  CDWordArray m_Numbers;
};

// Operating-system version of a controller: "B3.05" is 3.05 of family letter B (numbers 3, 5, 2).
class JTVersion : public SWVersion {
public:
  JTVersion() { PadTo(3); }
  JTVersion(const char* text);
  virtual CString GetFormattedText() const;  // "03.05.02"
  CString GetShortText() const;              // "B3.05", "Y0.00" for the maximum
  bool IsMaximum() const;
};

// Version of a module: "2.012" reads as 2.01.2.
class QVModuleVersion : public SWVersion {
public:
  QVModuleVersion() { PadTo(3); }
  QVModuleVersion(const char* text);
  virtual CString GetFormattedText() const;  // "2.01.2"
};

// Owns the versions it holds and keeps the highest and lowest ever added.
class CVersionList : public CPtrArray {
public:
  CVersionList() = default;
  CVersionList(const CVersionList&) = delete;
  CVersionList& operator=(const CVersionList&) = delete;
  ~CVersionList() { RemoveAll(); }

  void Add(SWVersion* version);
  void AddCopy(const SWVersion& version) { Add(new SWVersion(version)); }
  void AddText(const char* text) { Add(new SWVersion(text)); }
  SWVersion* GetVersion(int i) const { return static_cast<SWVersion*>(CPtrArray::GetAt(i)); }
  const SWVersion& GetHighest() const { return m_Highest; }
  const SWVersion& GetLowest() const { return m_Lowest; }
  void SortAscending() { Sort(1); }
  void SortDescending() { Sort(2); }
  void RemoveAll();

private:
  void Sort(int swapWhen);
  SWVersion m_Highest;
  SWVersion m_Lowest;
};
