// CString: the 8-bit string class of the system's code (UTF-8 text, byte counts), and its formatting.
#include "platform/cstring.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Holds the out-of-line half of a byte string kept in one std::string, m_s. Positions arrive as
// int and are clamped or rejected before they become size_t, because a negative one would turn
// huge; null texts are tolerated. Case folding and blank trimming go through the ASCII helpers
// here, so the locale plays no part. Formatting funnels into AppendFormatV, and LoadString asks
// the function held in g_lookup, which has to be installed first.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Atomic so that one thread may install the look-up while another loads a string; null until then,
// which reads as no text.
std::atomic<PFN_STRING_LOOKUP> g_lookup{nullptr};

}  // namespace

char CString::GetAt(int i) const {
  if (i < 0 || i >= GetLength()) return '\0';
  return m_s[static_cast<size_t>(i)];
}

void CString::SetAt(int i, char ch) {
  if (i >= 0 && i < GetLength()) m_s[static_cast<size_t>(i)] = ch;
}

int CString::Compare(const char* s) const {
  // strcmp stops at the first NUL, so text behind an embedded one is ignored here, while ==
  // between two CStrings compares the full length.
  int r = std::strcmp(m_s.c_str(), s ? s : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* s) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s ? s : "");
  // Both texts are walked as unsigned bytes, so UTF-8 bytes sort after ASCII. A shorter text meets
  // its NUL first and 0 is less than any other byte: "ab" against "ABC" ends with 0 < 'c', so -1.
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
    unsigned char cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  int len = GetLength();
  if (first >= len) return CString();
  // Compared as len - first because first + count could overflow an int. For "abcdef", Mid(4, 10)
  // has len 6, so count becomes 2 and the result is "ef".
  if (count > len - first) count = len - first;
  return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  return CString(m_s.substr(0, std::min<size_t>(static_cast<size_t>(count), m_s.size())));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  size_t n = std::min<size_t>(static_cast<size_t>(count), m_s.size());
  return CString(m_s.substr(m_s.size() - n));
}

CString CString::SpanIncluding(const char* set) const {
  size_t n = m_s.find_first_not_of(set ? set : "");
  return CString(m_s.substr(0, n == std::string::npos ? m_s.size() : n));
}

CString CString::SpanExcluding(const char* set) const {
  size_t n = m_s.find_first_of(set ? set : "");
  return CString(m_s.substr(0, n == std::string::npos ? m_s.size() : n));
}

// pos carries the state between calls: start with 0 and call until it is -1. For "a,,b" and ","
// the calls give "a" (pos 2), "b" (pos 4, the length), then an empty string with pos -1. Runs of
// delimiters collapse, so no empty token comes from the middle.
CString CString::Tokenize(const char* set, int& pos) const {
  const char* delims = set ? set : "";
  if (pos < 0) return CString();
  size_t start = static_cast<size_t>(pos);
  if (*delims == '\0') {
    if (start < m_s.size()) { pos = GetLength(); return CString(m_s.substr(start)); }
    pos = -1;
    return CString();
  }
  start = m_s.find_first_not_of(delims, start);
  if (start == std::string::npos) { pos = -1; return CString(); }
  size_t end = m_s.find_first_of(delims, start);
  if (end == std::string::npos) end = m_s.size();
  pos = static_cast<int>(end == m_s.size() ? end : end + 1);
  return CString(m_s.substr(start, end - start));
}

CString& CString::MakeUpper() { for (auto& c : m_s) c = AsciiUpper(c); return *this; }
CString& CString::MakeLower() { for (auto& c : m_s) c = AsciiLower(c); return *this; }
CString& CString::MakeReverse() { std::reverse(m_s.begin(), m_s.end()); return *this; }

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < m_s.size() && IsBlank(m_s[i])) ++i;
  m_s.erase(0, i);
  return *this;
}
CString& CString::TrimLeft(char ch) {
  size_t i = 0;
  while (i < m_s.size() && m_s[i] == ch) ++i;
  m_s.erase(0, i);
  return *this;
}
CString& CString::TrimLeft(const char* set) {
  size_t i = m_s.find_first_not_of(set ? set : "");
  // npos means that the text holds nothing but set characters (or is empty), so all of it goes.
  m_s.erase(0, i == std::string::npos ? m_s.size() : i);
  return *this;
}
CString& CString::TrimRight() {
  size_t n = m_s.size();
  while (n > 0 && IsBlank(m_s[n - 1])) --n;
  m_s.resize(n);
  return *this;
}
CString& CString::TrimRight(char ch) {
  size_t n = m_s.size();
  while (n > 0 && m_s[n - 1] == ch) --n;
  m_s.resize(n);
  return *this;
}
CString& CString::TrimRight(const char* set) {
  size_t n = m_s.find_last_not_of(set ? set : "");
  m_s.resize(n == std::string::npos ? 0 : n + 1);
  return *this;
}

int CString::Replace(char from, char to) {
  int n = 0;
  for (auto& c : m_s) if (c == from) { c = to; ++n; }
  return n;
}

int CString::Replace(const char* from, const char* to) {
  if (!from || !*from) return 0;
  std::string f(from), t(to ? to : "");
  int n = 0;
  std::string out;
  size_t pos = 0;
  // The search resumes behind each hit in the old text, so inserted text is not searched again and
  // a replacement containing the searched text cannot loop. "aaa" with "aa" to "b" becomes "ba",
  // count 1.
  for (;;) {
    size_t hit = m_s.find(f, pos);
    if (hit == std::string::npos) break;
    out.append(m_s, pos, hit - pos);
    out += t;
    pos = hit + f.size();
    ++n;
  }
  if (n) { out.append(m_s, pos, std::string::npos); m_s.swap(out); }
  return n;
}

int CString::Remove(char ch) {
  size_t before = m_s.size();
  m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
  return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch) {
  if (index < 0) index = 0;
  if (index > GetLength()) index = GetLength();
  m_s.insert(static_cast<size_t>(index), 1, ch);
  return GetLength();
}

int CString::Insert(int index, const char* s) {
  if (index < 0) index = 0;
  if (index > GetLength()) index = GetLength();
  if (s) m_s.insert(static_cast<size_t>(index), s);
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  // erase cuts a count that runs past the end. A negative index was moved to 0 without shortening
  // count, so Delete(-2, 3) removes the first three bytes.
  if (count > 0 && index < GetLength()) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

int CString::Find(char ch, int start) const {
  if (start < 0) start = 0;
  if (start >= GetLength()) return -1;
  size_t p = m_s.find(ch, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* s, int start) const {
  if (!s) return -1;
  if (start < 0) start = 0;
  if (start > GetLength()) return -1;
  size_t p = m_s.find(s, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
  size_t p = m_s.rfind(ch);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* set) const {
  size_t p = m_s.find_first_of(set ? set : "");
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

void CString::FormatV(const char* fmt, va_list args) {
  // Cleared first, so a null fmt or a failed conversion leaves the string empty.
  m_s.clear();
  AppendFormatV(fmt, args);
}

void CString::AppendFormatV(const char* fmt, va_list args) {
  if (!fmt) return;
  char small[256];
  va_list copy;
  // vsnprintf uses up the list it is given and a long text needs a second pass, so each pass runs
  // on its own copy.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  // n excludes the terminator: 255 characters still fit in small, while 256 were cut and are
  // formatted again into 257 bytes.
  if (static_cast<size_t>(n) < sizeof small) { m_s.append(small, static_cast<size_t>(n)); return; }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  va_copy(copy, args);
  std::vsnprintf(big.data(), big.size(), fmt, copy);
  va_end(copy);
  m_s.append(big.data(), static_cast<size_t>(n));
}

void CString::Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  FormatV(fmt, ap);
  va_end(ap);
}

void CString::AppendFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AppendFormatV(fmt, ap);
  va_end(ap);
}

char* CString::GetBuffer(int minLength) {
  size_t want = minLength > 0 ? static_cast<size_t>(minLength) : 0;
  // The length itself grows to the room asked for, filled with NULs: "ab" after GetBuffer(10) has
  // length 10 until ReleaseBuffer cuts it back.
  if (m_s.size() < want) m_s.resize(want, '\0');
  // Keep the room the caller asked for; ReleaseBuffer finds the real end.
  return m_s.data();
}

char* CString::GetBufferSetLength(int length) {
  m_s.resize(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    size_t n = std::strlen(m_s.c_str());  // stops at the first NUL, never past size()
    m_s.resize(n);
  } else {
    m_s.resize(std::min<size_t>(static_cast<size_t>(newLength), m_s.size()));
  }
}

void CString::Truncate(int newLength) {
  if (newLength >= 0 && newLength < GetLength()) m_s.resize(static_cast<size_t>(newLength));
}

BOOL CString::LoadString(UINT id) {
  // Looked up into a local so that a failed look-up leaves the current text as it was.
  std::string text;
  if (!LookupStringTable(id, text)) return FALSE;
  m_s = std::move(text);
  return TRUE;
}

void SetStringTableLookup(PFN_STRING_LOOKUP fn) { g_lookup.store(fn); }

bool LookupStringTable(UINT id, std::string& out) {
  // Loaded once, so the pointer tested is the one called even if another is installed in between.
  PFN_STRING_LOOKUP fn = g_lookup.load();
  return fn && fn(id, out);
}
