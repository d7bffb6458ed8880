/*
 * Searches and parses option text, checks and converts values, and asks the platform for its
 * version or a ping. The case-blind searches fold both sides with Upper and then use the positions
 * found in the unfolded text, which holds because folding keeps the length. Date conversions share
 * the leap-year and month-length helpers and count from 1970. The functions keep no state between
 * calls; CCaseString is the exception, holding a text and a switch that its comparisons and
 * searches consult.
 */
#include "core/textutil.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/ping.h"
#include "platform/sysinfo.h"
#include "platform/thread.h"

namespace {

// A null text becomes an empty one. The cast to unsigned char is needed because toupper is
// undefined for negative values, which a plain char above 127 can have.
CString Upper(const char* s) {
  CString u(s ? s : "");
  for (int i = 0; i < u.GetLength(); ++i) u.SetAt(i, static_cast<char>(std::toupper(static_cast<unsigned char>(u[i]))));
  return u;
}

// Cuts the value to fit and always terminates it. With bufferSize 4, "57600" is stored as "576".
// Without a buffer or room nothing is written.
void CopyToBuffer(const CString& value, char* buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return;
  int n = value.GetLength();
  if (n > bufferSize - 1) n = bufferSize - 1;
  std::memcpy(buffer, value.GetString(), static_cast<size_t>(n));
  buffer[n] = '\0';
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

const int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Century years matter here: 2000 is a leap year, but 2100 is not, and 2100 lies within the range
// of 32-bit seconds since 1970.
bool IsLeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A month outside 1..12 has length 0, which also keeps the table index in range and makes
// DateTimeToSeconds refuse each day of such a month.
int MonthLength(long long year, int month) {
  if (month < 1 || month > 12) return 0;
  return kDaysInMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

}  // namespace

// Takes what follows the first match of the key up to a space, or up to the closing quote when it
// starts with an apostrophe. In "/IF=COM1 /BD=57600" the key "/BD=" is found at 9, so the value
// starts at 13 and is "57600". The result is 0 for an empty value as well as for a missing key,
// and is judged before the value is cut to the buffer.
int GetParamValue(const char* text, const char* key, char* buffer, int bufferSize) {
  CString t(text ? text : "");
  CString value;
  if (key && *key) {
    int at = Upper(t).Find(Upper(key).GetString());
    if (at >= 0) {
      int pos = at + static_cast<int>(std::strlen(key));
      if (pos < t.GetLength() && t[pos] == '\'') {
        int end = t.Find('\'', pos + 1);
        // Without a closing quote the rest of the text is the value; GetParamValueString fails in
        // that case.
        value = end < 0 ? t.Mid(pos + 1) : t.Mid(pos + 1, end - pos - 1);
      } else {
        int end = t.Find(' ', pos);
        value = end < 0 ? t.Mid(pos) : t.Mid(pos, end - pos);
      }
    }
  } else if (!t.IsEmpty()) {
    // No key asks for the first word. The scan starts at 1, so the first character is taken
    // whatever it is.
    int end = 1;
    while (end < t.GetLength() && t[end] != ' ' && t[end] != '\t') ++end;
    value = t.Left(end);
  }
  CopyToBuffer(value, buffer, bufferSize);
  return value.IsEmpty() ? 0 : 1;
}

// Unlike GetParamValue, this tells an empty value from a missing one: a key followed by a space,
// or by two apostrophes, gives true with an empty value. A key at the very end of the text gives
// false. An empty key reads from the start of the text.
bool GetParamValueString(const char* text, const char* key, CString& value) {
  value.Empty();
  CString t(text ? text : "");
  int pos = 0;
  if (key && *key) {
    int at = Upper(t).Find(Upper(key).GetString());
    if (at < 0) return false;
    pos = at + static_cast<int>(std::strlen(key));
  }
  if (pos >= t.GetLength()) return false;
  if (t[pos] == '\'') {
    int end = t.Find('\'', pos + 1);
    if (end < 0) return false;
    value = t.Mid(pos + 1, end - pos - 1);
    return true;
  }
  int end = t.Find(' ', pos);
  value = end < 0 ? t.Mid(pos) : t.Mid(pos, end - pos);
  return true;
}

// Accepts spaces and equals signs in any mix between key and opening double quote, so both A="x"
// and A = "x" yield x for the key A. The buffer is emptied first and stays empty when 0 is
// returned.
int GetQuotedValue(const char* text, const char* key, char* buffer, int bufferSize) {
  CopyToBuffer(CString(), buffer, bufferSize);
  if (!key || !*key) return 0;
  CString t(text ? text : "");
  CString ut = Upper(t);
  CString uk = Upper(key);
  int from = 0;
  for (;;) {
    int at = ut.Find(uk.GetString(), from);
    if (at < 0) return 0;
    int pos = at + uk.GetLength();
    while (pos < t.GetLength() && (t[pos] == ' ' || t[pos] == '=')) ++pos;
    if (pos < t.GetLength() && t[pos] == '"') {
      int end = t.Find('"', pos + 1);
      if (end >= 0) {
        CopyToBuffer(t.Mid(pos + 1, end - pos - 1), buffer, bufferSize);
        return 1;
      }
    }
    // This match had no complete quoted value after it, so a later one is tried. Stepping over the
    // key guarantees progress.
    from = at + uk.GetLength();
  }
}

int FindNoCase(const char* text, const char* pattern, int start) {
  CString t = Upper(text);
  // A start equal to the length is still allowed: it searches the empty tail.
  if (start < 0 || start > t.GetLength()) return -1;
  return t.Find(Upper(pattern).GetString(), start);
}

BOOL StartsWithNoCase(const CString& text, const char* prefix) {
  const int n = static_cast<int>(std::strlen(prefix));
  return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

// Counts matches that don't overlap: "aa" occurs twice in "aaaa". An empty pattern is refused
// because the search would never move on.
int CountOccurrences(const char* text, const char* pattern, bool caseSensitive) {
  if (!pattern || !*pattern) return 0;
  CString t = caseSensitive ? CString(text ? text : "") : Upper(text);
  CString p = caseSensitive ? CString(pattern) : Upper(pattern);
  int count = 0;
  for (int at = t.Find(p.GetString()); at >= 0; at = t.Find(p.GetString(), at + p.GetLength())) ++count;
  return count;
}

// Letters map through their upper-case code: 'A' is 65, less 55 gives 10, so "1F" becomes 1 * 16 +
// 15 = 31. Unsigned arithmetic lets longer input wrap, keeping the last eight digits; "FFFFFFFF"
// returns -1.
int HexTextToInt(const char* text) {
  DWORD v = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    int c = static_cast<unsigned char>(*p);
    DWORD d = (c >= '0' && c <= '9') ? static_cast<DWORD>(c - '0') : static_cast<DWORD>(std::toupper(c) - 55);
    v = v * 16u + d;
  }
  return static_cast<int>(v);
}

// An empty or null text passes, since no character contradicts the rule.
bool IsDigitsOnly(const char* text) {
  for (const char* p = text ? text : ""; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

bool IsValidByteNumber(const char* text) {
  if (!text || !*text) return false;
  long v = std::strtol(text, nullptr, 10);
  return v >= 1 && v <= 255;
}

bool IsValidMacAddress(const char* text) {
  if (!text || std::strlen(text) != 17) return false;
  for (int i = 0; i < 17; ++i) {
    // Separators belong at indexes 2, 5, 8, 11 and 14. Each may be a dash or a colon,
    // independently of the others.
    if ((i + 1) % 3 == 0) {
      if (text[i] != '-' && text[i] != ':') return false;
    } else if (!IsHexDigit(text[i])) {
      return false;
    }
  }
  return true;
}

bool IsValidIPAddress(const char* text) {
  int dots = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '.') ++dots;
    else if (*p < '0' || *p > '9') return false;
  }
  return dots == 3;
}

DWORD RoundUpToMegabytes(DWORD size) {
  const unsigned long long mib = 1048576ull;
  unsigned long long s = size;
  // Goes to the next whole megabyte strictly above the size, so 0 gives 1 MiB and 1 MiB gives 2.
  unsigned long long b = (s / mib + 1) * mib;
  // One more megabyte is added when the headroom is below half the size: 3 MiB first gives 4,
  // which is less than 4.5, so the result is 5 MiB. The 64-bit sums can't wrap before the final
  // clamp.
  if (b < s + s / 2) b += mib;
  return b > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(b);
}

void SplitMilliseconds(int32_t milliseconds, TTimeParts& parts) {
  parts.negative = milliseconds <= 0 ? 1 : 0;
  // Widened before negating, because the smallest int32_t has no positive counterpart in 32 bits.
  // The magnitude is at most 24 days, so the day count fits a BYTE.
  long long v = milliseconds < 0 ? -static_cast<long long>(milliseconds) : milliseconds;
  parts.days = static_cast<BYTE>(v / 86400000);
  v %= 86400000;
  parts.hours = static_cast<BYTE>(v / 3600000);
  v %= 3600000;
  parts.minutes = static_cast<BYTE>(v / 60000);
  v %= 60000;
  parts.seconds = static_cast<BYTE>(v / 1000);
  parts.milliseconds = static_cast<WORD>(v % 1000);
}

// Peels whole years and then whole months off the day count. For 5097600 seconds there are 59
// days: January takes 31, February 28, and the 0 left over means 1 March 1970.
void SecondsToDateTime(DWORD seconds, TDateTimeParts& parts) {
  long long days = seconds / 86400u;
  long long rest = seconds % 86400u;
  parts.hour = static_cast<int>(rest / 3600);
  parts.minute = static_cast<int>(rest % 3600 / 60);
  parts.second = static_cast<int>(rest % 60);
  long long year = 1970;
  while (days >= (IsLeapYear(year) ? 366 : 365)) {
    days -= IsLeapYear(year) ? 366 : 365;
    ++year;
  }
  int month = 1;
  // Ends by December at the latest, as the days left are fewer than the year has.
  while (days >= MonthLength(year, month)) {
    days -= MonthLength(year, month);
    ++month;
  }
  parts.year = static_cast<int>(year);
  parts.month = month;
  parts.day = static_cast<int>(days) + 1;
}

// The inverse of SecondsToDateTime. The output is written even when 0 is returned, then holding
// the low 32 bits of the total, so the result must be checked before it is used.
int DateTimeToSeconds(const TDateTimeParts& parts, DWORD& seconds) {
  bool valid = parts.year >= 1970 && parts.year <= 2106 && parts.month >= 1 && parts.month <= 12 &&
               parts.day >= 1 && parts.day <= MonthLength(parts.year, parts.month) && parts.hour <= 23 &&
               parts.minute <= 59 && parts.second <= 59;
  // The year loop is bounded to the valid range so any input computes in bounded time.
  long long year = parts.year < 1970 ? 1970 : (parts.year > 2106 ? 2106 : parts.year);
  long long days = 0;
  for (long long y = 1970; y < year; ++y) days += IsLeapYear(y) ? 366 : 365;
  for (int m = 1; m < parts.month && m <= 12; ++m) days += MonthLength(year, m);
  days += static_cast<long long>(parts.day) - 1;
  long long total = days * 86400 + (static_cast<long long>(parts.hour) * 60 + parts.minute) * 60 + parts.second;
  // A value before 1970 (negative hour, minute or second) has no unsigned second count either.
  if (total < 0 || total > 0xFFFFFFFFll) valid = false;
  seconds = static_cast<DWORD>(static_cast<unsigned long long>(total) & 0xFFFFFFFFull);
  return valid ? 1 : 0;
}

// Index 0 stands for a combination the table doesn't know. Releases from 6.2 upward share index
// 10, with their numbers in the text. The name is optional.
int GetWindowsVersionFrom(DWORD platformId, DWORD major, DWORD minor, const char* servicePack, CString* name) {
  int index = 0;
  CString text;
  if (platformId == 1 && major == 4) {
    if (minor == 0) { index = 1; text = "Windows 95"; }
    else if (minor == 10) { index = 2; text = "Windows 98"; }
    else if (minor == 90) { index = 3; text = "Windows ME"; }
  } else if (platformId == 2) {
    if (major == 4 && minor == 0) { index = 4; text = "Windows NT"; }
    else if (major == 5 && minor == 0) { index = 5; text = "Windows 2000"; }
    else if (major == 5 && minor == 1) { index = 6; text = "Windows XP"; }
    else if (major == 5 && minor == 2) { index = 7; text = "Windows XP x64 / Windows Server 2003"; }
    else if (major == 6 && minor == 0) { index = 8; text = "Windows VISTA"; }
    else if (major == 6 && minor == 1) { index = 9; text = "Windows 7"; }
    else if ((major == 6 && minor >= 2) || major > 6) {
      index = 10;
      text.Format("Unknown Windows version %d.%d (higher than Windows 7)", static_cast<int>(major),
                  static_cast<int>(minor));
    }
  }
  if (name) {
    *name = text;
    if (servicePack && *servicePack) {
      *name += ' ';
      *name += servicePack;
    }
  }
  return index;
}

void SortStringArray(CStringArray& strings) {
  // Ascending by byte-wise comparison; equal texts are alike, so the order among them is moot.
  std::sort(strings.begin(), strings.end(),
            [](const CString& a, const CString& b) { return std::strcmp(a.GetString(), b.GetString()) < 0; });
}

// The words are summed as they lie in memory, so the result is stored back into the packet without
// swapping bytes.
WORD ComputeIcmpChecksum(const void* data, int length) {
  const BYTE* p = static_cast<const BYTE*>(data);
  DWORD sum = 0;
  int i = 0;
  for (; i + 1 < length; i += 2) {
    WORD w;
    std::memcpy(&w, p + i, 2);  // 16-bit words in memory order
    sum += w;
  }
  // Folding repeats because adding the carry can carry again: 0x1FFFF becomes 0x10000, then 1.
  if (i < length) sum += p[i];
  while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
  return static_cast<WORD>(~sum & 0xFFFFu);
}

// ---- CCaseString ----

int CCaseString::CompareTexts(const CString& a, const char* b) const {
  return m_IgnoreCase ? a.CompareNoCase(b) : std::strcmp(a.GetString(), b ? b : "");
}

// Only the left operand's case switch counts, so swapping the operands can change the answer when
// their switches differ.
int CCaseString::Compare(const CCaseString& other) const { return CompareTexts(m_Text, other.m_Text.GetString()); }

// Compares just as many leading characters as the given text has: "COM3" against "COM" compares
// equal and gives true.
bool CCaseString::LeftNotLess(const char* text) const {
  int n = static_cast<int>(std::strlen(text ? text : ""));
  return CompareTexts(m_Text.Left(n), text) >= 0;
}

bool CCaseString::RightNotLess(const char* text) const {
  int n = static_cast<int>(std::strlen(text ? text : ""));
  return CompareTexts(m_Text.Right(n), text) >= 0;
}

void CCaseString::Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  m_Text.FormatV(fmt, ap);
  va_end(ap);
}

int CCaseString::Find(const char* text, int start) const {
  if (start < 0 || start > m_Text.GetLength()) return -1;
  if (m_IgnoreCase) return Upper(m_Text).Find(Upper(text).GetString(), start);
  return m_Text.Find(text ? text : "", start);
}

// Matches through Find, so the case switch applies. The search resumes behind the inserted text,
// which lets "a" be replaced by "aa" without looping forever.
int CCaseString::ReplaceAll(const char* oldText, const char* newText) {
  if (!oldText || !*oldText) return -1;
  int oldLen = static_cast<int>(std::strlen(oldText));
  CString repl(newText ? newText : "");
  for (int at = Find(oldText, 0); at >= 0; at = Find(oldText, at + repl.GetLength())) {
    m_Text.Delete(at, oldLen);
    m_Text.Insert(at, repl.GetString());
  }
  return -1;
}

// ---- Host queries ----------------------------------------------------------------------------

// The host reports the NT platform with its kernel's release numbers, which say nothing about a
// Windows edition: the name is the operating system's own name and kernel release instead.
int GetWindowsVersion(CString* name) {
  OSVERSIONINFO info;
  std::memset(&info, 0, sizeof info);
  // The structure's size must be set before the call; the platform uses it to tell which form of
  // the structure it was given.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionEx(&info)) {
    if (name) name->Empty();
    return 0;
  }
  if (info.dwPlatformId != VER_PLATFORM_WIN32_NT || info.dwMajorVersion < 6)
    return GetWindowsVersionFrom(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.szCSDVersion, name);
  if (name) {
    name->Format("%s, %s", GetOperatingSystemName().GetString(), GetOperatingSystemVersion().GetString());
    if (info.szCSDVersion[0]) {
      *name += ' ';
      *name += info.szCSDVersion;
    }
  }
  // The same index the table gives to releases above Windows 7, here used for each NT release from
  // 6.0 on.
  return 10;
}

int PingHost(const char* host, DWORD timeoutMs) {
  if (timeoutMs == 0 || !host) return 0;
  static const char kPayload[] = "PING";  // sent with its terminating zero
  return IcmpEcho(host, GetCurrentThreadId(), kPayload, sizeof kPayload, timeoutMs) ? 1 : 0;
}
