// Text and value helpers shared by the whole program: option values in parameter strings,
// case-insensitive search, syntax checks, time and date parts, the platform version name.
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Empty base class: no data, only its virtual destructor.
class CBasic {
public:
  virtual ~CBasic() = default;
};

struct TTimeParts {
  int negative;  // 1 for zero and below
  BYTE days;
  BYTE hours;
  BYTE minutes;
  BYTE seconds;
  WORD milliseconds;
};

struct TDateTimeParts {
  int second;
  int minute;
  int hour;
  int day;    // 1..31
  int month;  // 1..12
  int year;   // four digits
};

// Parameter strings such as "/IF=COM1 /BD=57600". The buffer receives at most bufferSize - 1
// characters and is always terminated (when bufferSize > 0).
int GetParamValue(const char* text, const char* key, char* buffer, int bufferSize);
bool GetParamValueString(const char* text, const char* key, CString& value);
int GetQuotedValue(const char* text, const char* key, char* buffer, int bufferSize);

int FindNoCase(const char* text, const char* pattern, int start);
// TRUE when text begins with prefix, letters compared without case.
BOOL StartsWithNoCase(const CString& text, const char* prefix);
int CountOccurrences(const char* text, const char* pattern, bool caseSensitive);

int HexTextToInt(const char* text);
bool IsDigitsOnly(const char* text);
bool IsValidByteNumber(const char* text);
bool IsValidMacAddress(const char* text);
bool IsValidIPAddress(const char* text);
DWORD RoundUpToMegabytes(DWORD size);

void SplitMilliseconds(int32_t milliseconds, TTimeParts& parts);
void SecondsToDateTime(DWORD seconds, TDateTimeParts& parts);
int DateTimeToSeconds(const TDateTimeParts& parts, DWORD& seconds);

// Platform version index and name. The first form asks the platform; the second maps given values
// (platform id 1 = 9x, 2 = NT) through the table of known versions.
int GetWindowsVersion(CString* name = nullptr);
int GetWindowsVersionFrom(DWORD platformId, DWORD major, DWORD minor, const char* servicePack, CString* name);

void SortStringArray(CStringArray& strings);

// Internet checksum (RFC 1071) and an ICMP echo test of a host.
WORD ComputeIcmpChecksum(const void* data, int length);
int PingHost(const char* host, DWORD timeoutMs);

// A string with a case-sensitivity switch: 0 compares byte-wise, 1 ignores case.
class CCaseString {
public:
  CCaseString() = default;
  CCaseString(const char* text) : m_Text(text) {}
  CCaseString(const CString& text) : m_Text(text) {}
  CCaseString(const CCaseString& other) : m_Text(other.m_Text) {}
  explicit CCaseString(char ch) { m_Text.Format("%c", ch); }
  CCaseString& operator=(const CCaseString& other) = default;

  void SetIgnoreCase(BYTE ignore) { m_IgnoreCase = ignore; }
  const CString& GetText() const { return m_Text; }
  int Compare(const CCaseString& other) const;
  friend bool operator==(const CCaseString& a, const CCaseString& b) { return a.Compare(b) == 0; }
  friend bool operator!=(const CCaseString& a, const CCaseString& b) { return a.Compare(b) != 0; }
  friend bool operator<(const CCaseString& a, const CCaseString& b) { return a.Compare(b) < 0; }
  friend bool operator<=(const CCaseString& a, const CCaseString& b) { return a.Compare(b) <= 0; }
  friend bool operator>(const CCaseString& a, const CCaseString& b) { return a.Compare(b) > 0; }
  friend bool operator>=(const CCaseString& a, const CCaseString& b) { return a.Compare(b) >= 0; }

  bool LeftNotLess(const char* text) const;
  bool RightNotLess(const char* text) const;
  char GetAt(int index) const { return m_Text.GetAt(index); }
  void Delete(int index, int count) { m_Text.Delete(index, count); }
  void Insert(int index, const CCaseString& text) { m_Text.Insert(index, text.m_Text.GetString()); }
  void Insert(int index, char ch) { m_Text.Insert(index, ch); }
  void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  int Find(const char* text, int start = 0) const;
  bool Contains(const char* text) const { return Find(text, 0) != -1; }
  int ReplaceAll(const char* oldText, const char* newText);

private:
  int CompareTexts(const CString& a, const char* b) const;
  CString m_Text;
  BYTE m_IgnoreCase = 0;
};
