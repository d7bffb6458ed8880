// Packed names, module date-times, calendar helpers and module type names.
#include "core/qvnames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Codes run 0-9 for digits, from 10 for capitals, from 36 for small letters, then 62 and 63. This
// must stay the exact inverse of kAlphabet in NameCodeChar, or names change on a round trip.
static int NameCharCode(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  if (c == '_') return 62;
  if (c == '$') return 63;
  return -1;
}

static char NameCodeChar(int code) {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  return kAlphabet[code & 63];
}

// Highest byte first, so the length held in the top four bits lands in the high nibble of dest[0].
static void PutBits64(BYTE dest[8], uint64_t v) {
  for (int i = 0; i < 8; ++i) dest[i] = static_cast<BYTE>(v >> (56 - 8 * i));
}

static uint64_t GetBits64(const BYTE src[8]) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | src[i];
  return v;
}

WORD EncodePackedName(const char* text, BYTE dest[8]) {
  std::memset(dest, 0, 8);
  if (!text) return QV_OK;
  uint64_t bits = 0;
  int n = 0;
  for (; text[n] && n < QV_PACKED_NAME_MAX; ++n) {
    int code = NameCharCode(static_cast<unsigned char>(text[n]));
    if (code < 0) {
      PutBits64(dest, bits);
      return QVERR_SYNTAX;
    }
    // Each character takes six bits, the first at bit 54 and the tenth at bit 0. "A1" has codes 10
    // and 1 and length 2, so its field starts with 0x22 0x81.
    bits |= static_cast<uint64_t>(code) << (54 - 6 * n);
  }
  // n is at most 10, so the first byte never exceeds 0xAF. CQVSection::ReadName depends on this
  // when it takes a first byte of 0xBF as the mark of a long name.
  bits |= static_cast<uint64_t>(n) << 60;
  PutBits64(dest, bits);
  if (text[n]) {
    // The name is cut; report it so no caller stores it unnoticed. A character outside the
    // alphabet in the cut part counts as such.
    for (int i = n; text[i]; ++i)
      if (NameCharCode(static_cast<unsigned char>(text[i])) < 0) return QVERR_SYNTAX;
    return QVERR_LAYOUT;
  }
  return QV_OK;
}

WORD CheckPackedName(const char* text) {
  BYTE tmp[8];
  return EncodePackedName(text, tmp);
}

int DecodePackedName(const BYTE src[8], char* dest) {
  uint64_t bits = GetBits64(src);
  int len = static_cast<int>(bits >> 60);
  // A stored length of 11 to 15 would make the shift below negative and write past an 11-byte
  // dest.
  if (len > QV_PACKED_NAME_MAX) len = QV_PACKED_NAME_MAX;
  for (int i = 0; i < len; ++i) dest[i] = NameCodeChar(static_cast<int>((bits >> (54 - 6 * i)) & 63));
  dest[len] = 0;
  return len;
}

CString DecodePackedName(const BYTE src[8]) {
  char buf[QV_PACKED_NAME_MAX + 1];
  DecodePackedName(src, buf);
  return CString(buf);
}

// ---------------------------------------------------------------------------------------------

void DecodeModuleDateTime(const BYTE src[5], struct tm* t) {
  std::memset(t, 0, sizeof *t);
  uint64_t v = 0;
  // The 40 bits hold the year from bit 33, month from 29, day from 24, hour from 19, minute from
  // 13, second from 7 and hundredths from 0. struct tm has no field for the hundredths, so
  // FormatModuleDateTime takes them from src[4] itself.
  for (int i = 0; i < 5; ++i) v = (v << 8) | src[i];
  int y = static_cast<int>((v >> 33) & 0x7F);
  // 0..89 mean 2000..2089 and 90..127 mean 1990..2027, so 2005 reads the same whether it was
  // stored as 5 or as 105.
  int year = y < 90 ? 2000 + y : 1900 + y;
  t->tm_year = year - 1900;
  // Nothing is range-checked here: a stored month of 0 comes out as tm_mon -1.
  t->tm_mon = static_cast<int>((v >> 29) & 0x0F) - 1;
  t->tm_mday = static_cast<int>((v >> 24) & 0x1F);
  t->tm_hour = static_cast<int>((v >> 19) & 0x1F);
  t->tm_min = static_cast<int>((v >> 13) & 0x3F);
  t->tm_sec = static_cast<int>((v >> 7) & 0x3F);
}

void EncodeModuleDateTime(const struct tm* t, BYTE dest[5]) {
  int ty = t->tm_year;
  int y;
  if (ty < 0) y = 90;                 // before 1900: the earliest year the field holds, 1990
  else if (ty < 128) y = ty;          // 1900..2027 (1900..1989 read back as 2000..2089)
  else y = ty - 100 > 89 ? 89 : ty - 100; // from 2028; after 2089 the last year the field holds
  int month = t->tm_mon + 1;
  // The masks keep an out-of-range value from spilling into the neighbouring fields; only its low
  // bits survive. Bits 0 to 6 stay zero, which ParseModuleDateTime needs when it adds the
  // hundredths.
  uint64_t v = 0;
  v |= static_cast<uint64_t>(y & 0x7F) << 33;
  v |= static_cast<uint64_t>(month & 0x0F) << 29;
  v |= static_cast<uint64_t>(t->tm_mday & 0x1F) << 24;
  v |= static_cast<uint64_t>(t->tm_hour & 0x1F) << 19;
  v |= static_cast<uint64_t>(t->tm_min & 0x3F) << 13;
  v |= static_cast<uint64_t>(t->tm_sec & 0x3F) << 7;
  for (int i = 0; i < 5; ++i) dest[i] = static_cast<BYTE>(v >> (32 - 8 * i));
}

void FormatModuleDateTime(const BYTE src[5], char* dest) {
  struct tm t;
  DecodeModuleDateTime(src, &t);
  char buf[64];
  // The casts and "% 100" hold every field to two digits, so the text is exactly 20 characters and
  // the copy of 21 bytes below includes the terminator. Stored hundredths of 127 would print as
  // 27.
  std::snprintf(buf, sizeof buf, "%02u.%02u.%02u %02u:%02u:%02u,%02u", static_cast<unsigned>(t.tm_mday) % 100,
                static_cast<unsigned>(t.tm_mon + 1) % 100, static_cast<unsigned>(t.tm_year) % 100,
                static_cast<unsigned>(t.tm_hour) % 100, static_cast<unsigned>(t.tm_min) % 100,
                static_cast<unsigned>(t.tm_sec) % 100, static_cast<unsigned>(src[4] & 0x7F) % 100);
  std::memcpy(dest, buf, 21);
  dest[20] = 0;
}

CString FormatModuleDateTime(const BYTE src[5]) {
  char buf[32];
  FormatModuleDateTime(src, buf);
  return CString(buf);
}

void ParseModuleDateTime(char* text, BYTE dest[5]) {
  static const char kSeparators[] = " .,:;-/\t\n";
  long v[7] = {};
  int n = 0;
  char* p = text;
  // Missing fields stay 0, and a null or empty text therefore encodes as five zero bytes.
  while (p && *p && n < 7) {
    p += std::strspn(p, kSeparators);
    if (!*p) break;
    size_t len = std::strcspn(p, kSeparators);
    // The token is cut off with a zero for strtol and the separator is put back afterwards, so the
    // text must be writable even though it ends up as it was.
    char save = p[len];
    p[len] = 0;
    v[n++] = std::strtol(p, nullptr, 10);
    p[len] = save;
    p += len;
  }
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_mday = static_cast<int>(v[0]);
  t.tm_mon = static_cast<int>(v[1]) - 1;
  long year = v[2];
  // 2008 becomes 108 and is stored as 108, while 8 is stored as 8; DecodeModuleDateTime turns both
  // into 2008.
  t.tm_year = static_cast<int>(year >= 1900 && year < 100000 ? year - 1900 : year);
  t.tm_hour = static_cast<int>(v[3]);
  t.tm_min = static_cast<int>(v[4]);
  t.tm_sec = static_cast<int>(v[5]);
  EncodeModuleDateTime(&t, dest);
  // The low seven bits of dest[4] are still zero, so adding at most 127 cannot carry into the
  // seconds.
  dest[4] = static_cast<BYTE>(dest[4] + (v[6] & 0x7F));
}

// ---------------------------------------------------------------------------------------------

bool IsLeapYear(int yearsSince1900) {
  int64_t y = static_cast<int64_t>(yearsSince1900) + 1900;
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
static int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is counted from March, which puts the leap day at its end and lets one formula give
  // the day of the year for every month.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. Day 0 gives era 4, year 369 of the era and day 306 of the March-based
// year, which is 1 January 1970.
static void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

// mon must be 0..11, since it indexes the table directly.
static int DaysInMonth(int yearsSince1900, int mon) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mon == 1 && IsLeapYear(yearsSince1900)) return 29;
  return kDays[mon];
}

static void FillDayFields(struct tm* t) {
  int64_t days = DaysFromCivil(static_cast<int64_t>(t->tm_year) + 1900, t->tm_mon + 1, t->tm_mday);
  // 1970-01-01 was a Thursday, hence the 4. The remainder is negative for early dates: day -5
  // gives -1, corrected to 6, a Saturday.
  int64_t w = (days + 4) % 7;
  t->tm_wday = static_cast<int>(w < 0 ? w + 7 : w);
  t->tm_yday = static_cast<int>(days - DaysFromCivil(static_cast<int64_t>(t->tm_year) + 1900, 1, 1));
}

void SecondsToTm(int32_t seconds, struct tm* t) {
  std::memset(t, 0, sizeof *t);
  int64_t s = seconds;
  // Rounds down, not towards zero, so that rem is never negative: -1 second is day -1 with 86399
  // seconds left, 23:59:59 on 1969-12-31.
  int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  int64_t rem = s - days * 86400;
  t->tm_hour = static_cast<int>(rem / 3600);
  t->tm_min = static_cast<int>(rem % 3600 / 60);
  t->tm_sec = static_cast<int>(rem % 60);
  int64_t y;
  int m, d;
  CivilFromDays(days, &y, &m, &d);
  t->tm_year = static_cast<int>(y - 1900);
  t->tm_mon = m - 1;
  t->tm_mday = d;
  FillDayFields(t);
  t->tm_isdst = -1;
}

// Leaves *low in 0..range-1 and moves the rest to *high. With range 60, -1 becomes 59 and takes 1
// from *high.
static void Carry(int* low, int* high, int range) {
  int q = *low / range;
  int r = *low % range;
  if (r < 0) {
    r += range;
    --q;
  }
  *low = r;
  *high += q;
}

// The order matters: each carry feeds the next larger field, and month and year must be settled
// before the days, because month lengths depend on them.
void NormalizeTm(struct tm* t) {
  Carry(&t->tm_sec, &t->tm_min, 60);
  Carry(&t->tm_min, &t->tm_hour, 60);
  Carry(&t->tm_hour, &t->tm_mday, 24);
  Carry(&t->tm_mon, &t->tm_year, 12);
  // Days outside the month, in both directions. Whole 400-year cycles (146097 days) first so
  // that far-off values do not loop long.
  if (t->tm_mday > 146097 || t->tm_mday < -146097) {
    int cycles = t->tm_mday / 146097;
    t->tm_mday -= cycles * 146097;
    t->tm_year += cycles * 400;
  }
  // Day 0 is the last day of the previous month, so the month steps back first and its length is
  // then added.
  while (t->tm_mday < 1) {
    if (--t->tm_mon < 0) {
      t->tm_mon = 11;
      --t->tm_year;
    }
    t->tm_mday += DaysInMonth(t->tm_year, t->tm_mon);
  }
  while (t->tm_mday > DaysInMonth(t->tm_year, t->tm_mon)) {
    t->tm_mday -= DaysInMonth(t->tm_year, t->tm_mon);
    if (++t->tm_mon > 11) {
      t->tm_mon = 0;
      ++t->tm_year;
    }
  }
}

int64_t TmToSeconds(struct tm* t) {
  // The wider limit lets through years that the months or days bring back: tm_year 10001 with
  // tm_mon -12 ends at 10000 and is accepted. A refusal here leaves *t untouched; the one below
  // comes after normalizing. The 0 returned is also the value of 1970-01-01 00:00:00.
  if (t->tm_year > 10000 + 12000 || t->tm_year < -10000 - 12000) return 0;
  NormalizeTm(t);
  if (t->tm_year > 10000 || t->tm_year < -10000) return 0;
  FillDayFields(t);
  int64_t days = DaysFromCivil(static_cast<int64_t>(t->tm_year) + 1900, t->tm_mon + 1, t->tm_mday);
  return days * 86400 + t->tm_hour * 3600 + t->tm_min * 60 + t->tm_sec;
}

double TmToOleDate(struct tm* t) {
  NormalizeTm(t);
  FillDayFields(t);
  // 1899-12-30 is day 0, so 1900-01-01 is day 2.
  int64_t days = DaysFromCivil(static_cast<int64_t>(t->tm_year) + 1900, t->tm_mon + 1, t->tm_mday) -
                 DaysFromCivil(1899, 12, 30);
  // The time of day is a fraction of a day, so noon on 1900-01-01 gives 2.5.
  double frac = (t->tm_hour * 3600.0 + t->tm_min * 60.0 + t->tm_sec) / 86400.0;
  return static_cast<double>(days) + frac;
}

// ---------------------------------------------------------------------------------------------

CString GetModuleTypeName(int type) {
  struct Entry {
    int code;
    const char* name;
  };
  // Several codes share a name, such as 1 and 2, so a name cannot be turned back into one code.
  static const Entry kNames[] = {
      {0, "OSUpdate"}, {1, "TOC"}, {2, "TOC"}, {3, "MemoryExtension"}, {7, "Boot"}, {17, "SPSTask"},
      {18, "SystemTask"}, {19, "UserTask"}, {20, "SSTask"}, {21, "IRQTask"}, {22, "ExceptionTask"},
      {31, "StartUp"}, {33, "FUBAVT"}, {34, "SystemLibrary"}, {35, "HWLibrary"}, {36, "CommLibrary"},
      {37, "MathLibrary"}, {38, "Library"}, {39, "InstTrapLibrary"}, {40, "ExtendedLibrary"}, {49, "IO"},
      {50, "IOMap"}, {65, "Data"}, {66, "Table"}, {67, "HWD/FW"}, {69, "NCDriver"}, {70, "DKQ89"},
      {75, "ProfilerDef"}, {76, "ProfilerData"}, {77, "TracerDef"}, {78, "TracerData"}, {79, "NCUpdate"},
      {81, "History"}, {82, "Error"}, {83, "Logger"}, {97, "NWOutput"}, {113, "Memory"}, {114, "Memory"},
      {129, "PLCConfig"}, {130, "CommConfig"}, {131, "PPConfig"}, {132, "IOConfig"}, {143, "OtherConfig"},
      {145, "Exception"}, {146, "IRQ"}, {161, "DeviceDriver"}, {224, "EXE"}, {237, "Probe"}, {238, "ProbeIO"},
      {239, "OSEXE"}, {240, "OtherData"},
  };
  for (const Entry& e : kNames)
    if (e.code == type) return CString(e.name);
  return CString("N/A");
}
