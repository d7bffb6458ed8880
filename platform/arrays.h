// Typed arrays in the style the system's code uses: thin over std::vector, int indexes.
#pragma once
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// Wraps one std::vector so that callers can count and index with signed int. Element access is
// range-checked and throws std::out_of_range, while inserting and removing adjust or ignore bad
// positions instead. Growing the array may move its elements, so references, iterators and GetData
// pointers taken earlier must not be used afterwards.
template <class T>
class CArray {
public:
  int GetSize() const { return static_cast<int>(m_v.size()); }
  int GetCount() const { return GetSize(); }
  // -1 when empty, so a loop up to and including it runs zero times.
  int GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return m_v.empty(); }
  // A negative size empties the array; added elements are value-initialized, so numbers and
  // pointers start at zero.
  void SetSize(int n) { m_v.resize(n > 0 ? static_cast<size_t>(n) : 0); }
  void RemoveAll() { m_v.clear(); }
  int Add(const T& v) { m_v.push_back(v); return GetSize() - 1; }
  T& GetAt(int i) { return m_v.at(static_cast<size_t>(i)); }
  const T& GetAt(int i) const { return m_v.at(static_cast<size_t>(i)); }
  void SetAt(int i, const T& v) { m_v.at(static_cast<size_t>(i)) = v; }
  T& ElementAt(int i) { return m_v.at(static_cast<size_t>(i)); }
  // A negative index converts to a huge size_t, so at() rejects it too.
  T& operator[](int i) { return m_v.at(static_cast<size_t>(i)); }
  const T& operator[](int i) const { return m_v.at(static_cast<size_t>(i)); }
  T* GetData() { return m_v.data(); }
  const T* GetData() const { return m_v.data(); }
  // The position is clamped: with 3 elements, inserting at 9 appends at 3 and leaves no gap.
  void InsertAt(int i, const T& v, int count = 1) {
    if (i < 0) i = 0;
    if (i > GetSize()) i = GetSize();
    m_v.insert(m_v.begin() + i, static_cast<size_t>(count > 0 ? count : 0), v);
  }
  void RemoveAt(int i, int count = 1) {
    if (i < 0 || i >= GetSize() || count <= 0) return;
    // The count is cut at the end: with 5 elements, RemoveAt(3, 10) removes 3 and 4.
    int end = i + count > GetSize() ? GetSize() : i + count;
    m_v.erase(m_v.begin() + i, m_v.begin() + end);
  }
  void Copy(const CArray& o) { m_v = o.m_v; }
  // Returns the old size, which is the index of the first appended element.
  int Append(const CArray& o) { int at = GetSize(); m_v.insert(m_v.end(), o.m_v.begin(), o.m_v.end()); return at; }
  std::vector<T>& vec() { return m_v; }
  const std::vector<T>& vec() const { return m_v; }
  typename std::vector<T>::iterator begin() { return m_v.begin(); }
  typename std::vector<T>::iterator end() { return m_v.end(); }
  typename std::vector<T>::const_iterator begin() const { return m_v.begin(); }
  typename std::vector<T>::const_iterator end() const { return m_v.end(); }

private:
  std::vector<T> m_v;
};

typedef CArray<CString> CStringArray;
typedef CArray<BYTE> CByteArray;
typedef CArray<WORD> CWordArray;
typedef CArray<DWORD> CDWordArray;
typedef CArray<UINT> CUIntArray;
typedef CArray<void*> CPtrArray;
