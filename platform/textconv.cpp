// Text conversion: UTF-8, UTF-16, code page 850, wide upper-casing, system strings, DOS times.
#include "platform/textconv.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {
// Code page 850, bytes 0x80 to 0xFF.
const WCHAR kCp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// A tick is 100 ns, counted from 1601-01-01 UTC.
constexpr ULONGLONG kTicksPerSecond = 10000000ull;
// 369 years of 365 days plus 89 leap days: 134685 + 89 = 134774.
constexpr LONGLONG kDays1601To1970 = 134774;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of a year.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year with 1 March as 0; (153 * m + 2) / 5 yields the days before each month. 1
  // January has shifted month 10, so (1530 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves the zero from 0000-03-01 to 1970-01-01.
  // For that date: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}
void CivilFromDays(LONGLONG z, int* y, int* m, int* d) {
  z += 719468;
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe before dividing by 365; the last term keeps the final day of an
  // era in year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula of DaysFromCivil: day 306 gives (1530 + 2) / 153 = 10, which becomes
  // January below.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
  const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(static_cast<LONGLONG>(yoe) + era * 400 + (mm <= 2));
  *m = static_cast<int>(mm);
  *d = static_cast<int>(dd);
}
// m must be 1 to 12, since it indexes the table; CivilToTicks tests the month before it calls
// this.
int DaysInMonth(int y, int m) {
  static const int k[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return k[m - 1];
}

// Decodes one code point from UTF-8; returns bytes used (>= 1), cp = 0xFFFD when invalid.
int DecodeUtf8(const unsigned char* s, int n, char32_t* cp, bool* bad) {
  unsigned char c = s[0];
  *bad = false;
  if (c < 0x80) { *cp = c; return 1; }
  int need;
  char32_t v;
  if ((c & 0xE0) == 0xC0) { need = 1; v = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { need = 2; v = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { need = 3; v = c & 0x07; }
  else { *cp = 0xFFFD; *bad = true; return 1; }
  // A sequence cut off by the end of input uses up one byte only, so E2 82 at the end yields two
  // replacement characters.
  if (need >= n) { *cp = 0xFFFD; *bad = true; return 1; }
  for (int i = 1; i <= need; ++i) {
    // Stops before the byte that does not fit, so it is decoded afresh: E2 41 gives U+FFFD and
    // then "A".
    if ((s[i] & 0xC0) != 0x80) { *cp = 0xFFFD; *bad = true; return i; }
    v = (v << 6) | (s[i] & 0x3F);
  }
  // Smallest value allowed for each count of following bytes. Overlong forms are refused with it:
  // C0 80 decodes to 0, below 0x80, and becomes one U+FFFD for both bytes.
  static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (v < kMin[need] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) { *cp = 0xFFFD; *bad = true; }
  else *cp = v;
  return need + 1;
}
}  // namespace

WCHAR Cp850ToWide(BYTE b) { return b < 0x80 ? static_cast<WCHAR>(b) : kCp850[b - 0x80]; }

// 0 means no match as well as the NUL character, so callers must compare c with 0 to tell them
// apart.
BYTE WideToCp850(WCHAR c) {
  if (c < 0x80) return static_cast<BYTE>(c);
  for (int i = 0; i < 128; ++i)
    if (kCp850[i] == c) return static_cast<BYTE>(0x80 + i);
  return 0;
}

int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int len, LPWSTR dst, int dstLen) {
  if (!src || dstLen < 0 || (dstLen > 0 && !dst)) { SetLastError(ERROR_INVALID_PARAMETER); return 0; }
  // A negative length takes in the NUL, which is then converted and counted: "abc" with -1 returns
  // 4. With an explicit length no NUL is added.
  if (len < 0) len = static_cast<int>(std::strlen(src)) + 1;
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  if (cp == CP_OEMCP || cp == CP_850) {
    for (int i = 0; i < len; ++i) out.push_back(Cp850ToWide(s[i]));
  } else if (cp == CP_ACP || cp == CP_UTF8) {
    for (int i = 0; i < len;) {
      char32_t v;
      bool bad;
      i += DecodeUtf8(s + i, len - i, &v, &bad);
      if (bad && (flags & MB_ERR_INVALID_CHARS)) { SetLastError(ERROR_NO_UNICODE_TRANSLATION); return 0; }
      // Beyond 16 bits a surrogate pair is written: U+1F600 leaves 0xF600, which splits into D83D
      // and DE00.
      if (v >= 0x10000) {
        v -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
      } else {
        out.push_back(static_cast<char16_t>(v));
      }
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With dstLen 0 the call only measures, returning the number of units a second call needs.
  if (dstLen == 0) return static_cast<int>(out.size());
  if (static_cast<int>(out.size()) > dstLen) { SetLastError(ERROR_INSUFFICIENT_BUFFER); return 0; }
  std::memcpy(dst, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT cp, DWORD, LPCWSTR src, int len, LPSTR dst, int dstLen, LPCSTR defChar,
                        BOOL* usedDefault) {
  if (!src || dstLen < 0 || (dstLen > 0 && !dst)) { SetLastError(ERROR_INVALID_PARAMETER); return 0; }
  if (len < 0) len = static_cast<int>(WideLength(src)) + 1;
  if (usedDefault) *usedDefault = FALSE;
  std::string out;
  if (cp == CP_OEMCP || cp == CP_850) {
    const char def = defChar && *defChar ? *defChar : '?';
    for (int i = 0; i < len; ++i) {
      WCHAR c = src[i];
      BYTE b = WideToCp850(c);
      if (b == 0 && c != 0) {
        b = static_cast<BYTE>(def);
        if (usedDefault) *usedDefault = TRUE;
        // A surrogate pair is one character, so its second half is skipped and a single default
        // character stands for both.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ++i;
      }
      out.push_back(static_cast<char>(b));
    }
  } else if (cp == CP_ACP || cp == CP_UTF8) {
    for (int i = 0; i < len; ++i) {
      char32_t v = src[i];
      if (v >= 0xD800 && v <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
        v = 0x10000 + ((v - 0xD800) << 10) + (src[i + 1] - 0xDC00);
        ++i;
      } else if (v >= 0xD800 && v <= 0xDFFF) {
        // A surrogate without its partner becomes U+FFFD, written as EF BF BD; usedDefault stays
        // FALSE on this path.
        v = 0xFFFD;
      }
      if (v < 0x80) out.push_back(static_cast<char>(v));
      else if (v < 0x800) { out.push_back(static_cast<char>(0xC0 | (v >> 6))); out.push_back(static_cast<char>(0x80 | (v & 0x3F))); }
      else if (v < 0x10000) {
        // Six bits go into each following byte: U+20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (v >> 12)));
        out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (v >> 18)));
        out.push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
      }
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dstLen == 0) return static_cast<int>(out.size());
  if (static_cast<int>(out.size()) > dstLen) { SetLastError(ERROR_INSUFFICIENT_BUFFER); return 0; }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

WCHAR CharUpperWide(WCHAR c) {
  if (c >= 'a' && c <= 'z') return static_cast<WCHAR>(c - 32);
  if (c < 0xB5) return c;
  if (c == 0xB5) return 0x039C;
  // 0xF7 is the division sign; subtracting 32 would turn it into the multiplication sign 0xD7.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 32);
  if (c == 0xFF) return 0x0178;
  if (c >= 0x0100 && c <= 0x017F) {
    if (c == 0x0131) return 'I';
    if (c == 0x017F) return 'S';
    // In these two ranges capitals have odd codes, elsewhere in the block even ones: 0x013A
    // becomes 0x0139, but 0x0101 becomes 0x0100.
    const bool oddUpper = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
    // Letters without a partner in this scheme; without the test 0x0149 would turn into the
    // unrelated 0x0148.
    if (c == 0x0130 || c == 0x0138 || c == 0x0149) return c;
    if (oddUpper) return (c & 1) ? c : static_cast<WCHAR>(c - 1);
    return (c & 1) ? static_cast<WCHAR>(c - 1) : c;
  }
  if (c == 0x0192) return 0x0191;
  // Final sigma 0x03C2 is left out because 0x03A2, 32 below it, is no assigned letter.
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return static_cast<WCHAR>(c - 32);
  if (c >= 0x0430 && c <= 0x044F) return static_cast<WCHAR>(c - 32);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<WCHAR>(c - 80);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<WCHAR>(c - 32);
  return c;
}

DWORD CharUpperBuffW(LPWSTR s, DWORD len) {
  if (!s) return 0;
  // Each unit maps to exactly one unit, so the length cannot change; a NUL inside the range does
  // not stop the loop.
  for (DWORD i = 0; i < len; ++i) s[i] = CharUpperWide(s[i]);
  return len;
}

size_t WideLength(LPCWSTR s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

int WideCompareNoCase(LPCWSTR a, LPCWSTR b) {
  for (size_t i = 0;; ++i) {
    WCHAR x = CharUpperWide(a[i]), y = CharUpperWide(b[i]);
    // Compares upper-cased code units, not a language's sort order. A string that is a prefix of
    // the other meets its NUL first and sorts lower.
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

// The block holds a byte count, the characters and a NUL, and the caller gets a pointer to the
// characters. Five characters take 4 + 12 = 16 bytes with a count of 10. A null s gives zeroed
// characters for the caller to fill.
BSTR SysAllocStringLen(LPCWSTR s, UINT len) {
  auto* p = static_cast<unsigned char*>(std::malloc(sizeof(UINT) + (static_cast<size_t>(len) + 1) * sizeof(WCHAR)));
  if (!p) return nullptr;
  UINT bytes = len * static_cast<UINT>(sizeof(WCHAR));
  std::memcpy(p, &bytes, sizeof bytes);
  auto* w = reinterpret_cast<WCHAR*>(p + sizeof(UINT));
  if (s) std::memcpy(w, s, len * sizeof(WCHAR));
  else std::memset(w, 0, len * sizeof(WCHAR));
  w[len] = 0;
  return w;
}

BSTR SysAllocString(LPCWSTR s) {
  if (!s) return nullptr;
  return SysAllocStringLen(s, static_cast<UINT>(WideLength(s)));
}

void SysFreeString(BSTR s) {
  // Steps back over the count to the address malloc returned; a plain free of the string pointer
  // would be wrong.
  if (s) std::free(reinterpret_cast<unsigned char*>(s) - sizeof(UINT));
}

UINT SysStringLen(BSTR s) {
  if (!s) return 0;
  UINT bytes;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(s) - sizeof(UINT), sizeof bytes);
  // Read from the stored count, so characters after an embedded NUL are included.
  return bytes / static_cast<UINT>(sizeof(WCHAR));
}

void TicksToCivil(ULONGLONG ticks, TCivilTime* t) {
  const ULONGLONG secs = ticks / kTicksPerSecond;
  // Negative for dates before 1970, which CivilFromDays handles.
  const LONGLONG days = static_cast<LONGLONG>(secs / 86400) - kDays1601To1970;
  const ULONGLONG rem = secs % 86400;
  CivilFromDays(days, &t->year, &t->month, &t->day);
  t->hour = static_cast<int>(rem / 3600);
  t->minute = static_cast<int>(rem / 60 % 60);
  t->second = static_cast<int>(rem % 60);
  t->millis = static_cast<int>(ticks % kTicksPerSecond / 10000);
}

BOOL CivilToTicks(const TCivilTime* t, ULONGLONG* ticks) {
  // The month is tested before DaysInMonth uses it. The year limits keep the day count from going
  // negative and the ticks below 2^63. On FALSE *ticks is not written.
  if (t->year < 1601 || t->year > 30827 || t->month < 1 || t->month > 12 || t->day < 1 ||
      t->day > DaysInMonth(t->year, t->month) || t->hour < 0 || t->hour > 23 || t->minute < 0 || t->minute > 59 ||
      t->second < 0 || t->second > 59 || t->millis < 0 || t->millis > 999)
    return FALSE;
  const LONGLONG days = DaysFromCivil(t->year, static_cast<unsigned>(t->month), static_cast<unsigned>(t->day)) +
                        kDays1601To1970;
  const ULONGLONG secs = static_cast<ULONGLONG>(days) * 86400 + static_cast<ULONGLONG>(t->hour) * 3600 +
                         static_cast<ULONGLONG>(t->minute) * 60 + static_cast<ULONGLONG>(t->second);
  *ticks = secs * kTicksPerSecond + static_cast<ULONGLONG>(t->millis) * 10000;
  return TRUE;
}

BOOL DosDateTimeToTicks(WORD date, WORD time, ULONGLONG* ticks) {
  // Seconds are stored halved. A zero date has month and day 0, and a seconds field of 30 or 31
  // gives 60 or 62; CivilToTicks refuses these.
  TCivilTime t{1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2, 0};
  return CivilToTicks(&t, ticks);
}

BOOL TicksToDosDateTime(ULONGLONG ticks, WORD* date, WORD* time) {
  TCivilTime t;
  TicksToCivil(ticks, &t);
  // The year field has seven bits, so 1980 + 127 = 2107 is the last year it can hold.
  if (t.year < 1980 || t.year > 2107) return FALSE;
  if (date) *date = static_cast<WORD>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  // Odd seconds are rounded down: 13:45:31 is stored as 0x6DAF and reads back as 13:45:30.
  if (time) *time = static_cast<WORD>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  return TRUE;
}

LONGLONG LocalOffsetSeconds(ULONGLONG utcTicks) {
  const LONGLONG unixSecs = static_cast<LONGLONG>(utcTicks / kTicksPerSecond) - kDays1601To1970 * 86400;
  time_t tt = static_cast<time_t>(unixSecs);
  struct tm lt;
  if (!localtime_r(&tt, &lt)) return 0;
  // Seconds east of UTC at that very moment, daylight saving included; add them to UTC to get
  // local time. A result of 0 can also mean that the conversion failed.
  return lt.tm_gmtoff;
}

ULONGLONG CurrentTicksUtc() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<ULONGLONG>(ts.tv_sec) + static_cast<ULONGLONG>(kDays1601To1970) * 86400) * kTicksPerSecond +
         static_cast<ULONGLONG>(ts.tv_nsec) / 100;
}
