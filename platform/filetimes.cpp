// File times: FILETIME ticks, Unix times, civil dates and the local time's offset.
#include "platform/files.h"

#include <ctime>

#include "platform/hostutil.h"

namespace {
// Converts between 64-bit tick counts, Unix seconds, calendar fields and local time. The
// conversions meet in the tick count: a FILETIME is joined into one ULONGLONG, worked on with
// plain arithmetic and split again at the end. Calendar fields pass through a day number counted
// from 1970, which two inverse helpers map to and from a civil date. Local time adds or subtracts
// the offset the host's time zone gives for that moment. Nothing is kept between calls.
constexpr long long kEpochDiff = 11644473600LL;  // seconds from 1601 to 1970
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : d[m - 1];
}
// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end of its year and month lengths
  // follow one formula. 1970-01-01 becomes year 1969, day 306; that gives era 4, day 135080 of the
  // era, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}
void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. For day 135080 of an era this is (135080 - 92
  // + 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}
// Offset of local time from UTC, in seconds, at the UTC moment t.
long LocalOffsetAt(time_t t) {
  struct tm lt;
  localtime_r(&t, &lt);
  return lt.tm_gmtoff;
}
}  // namespace

ULONGLONG FileTimeToTicks(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
FILETIME TicksToFileTime(ULONGLONG ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}
FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds) {
  long long s = seconds + kEpochDiff;
  // A moment before 1601 has no tick count, and the cast below would turn it into a huge one.
  if (s < 0) return TicksToFileTime(0);
  return TicksToFileTime(static_cast<ULONGLONG>(s) * kTicksPerSecond + static_cast<ULONGLONG>(nanoseconds / 100));
}
long long FileTimeToUnixTime(const FILETIME& ft, long* nanoseconds) {
  ULONGLONG t = FileTimeToTicks(ft);
  // The remainder is of an unsigned count, so the nanoseconds are never negative, even for times
  // before 1970.
  if (nanoseconds) *nanoseconds = static_cast<long>((t % kTicksPerSecond) * 100);
  return static_cast<long long>(t / kTicksPerSecond) - kEpochDiff;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) return Fail(ERROR_INVALID_PARAMETER);
  ULONGLONG t = FileTimeToTicks(*ft);
  // Refuses counts with the top bit set, which keeps the year within a WORD.
  if (t >= 0x8000000000000000ULL) return Fail(ERROR_INVALID_PARAMETER);
  long long secs = static_cast<long long>(t / kTicksPerSecond) - kEpochDiff;
  // Rounds down, not toward zero, so that the time of day stays positive. One second before 1970
  // gives day -1 and remainder 86399, which is 23:59:59.
  long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  long long rem = secs - days * 86400;
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st->wHour = static_cast<WORD>(rem / 3600);
  st->wMinute = static_cast<WORD>(rem / 60 % 60);
  st->wSecond = static_cast<WORD>(rem % 60);
  st->wMilliseconds = static_cast<WORD>(t % kTicksPerSecond / 10000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (!st || !ft) return Fail(ERROR_INVALID_PARAMETER);
  // The month is tested before DaysInMonth uses it as an index. wDayOfWeek is not looked at.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999)
    return Fail(ERROR_INVALID_PARAMETER);
  long long days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
  long long secs = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond + kEpochDiff;
  *ft = TicksToFileTime(static_cast<ULONGLONG>(secs) * kTicksPerSecond + st->wMilliseconds * 10000ULL);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) return Fail(ERROR_INVALID_PARAMETER);
  time_t t = static_cast<time_t>(FileTimeToUnixTime(*utc));
  long long off = LocalOffsetAt(t);
  long long ticks = static_cast<long long>(FileTimeToTicks(*utc)) + off * static_cast<long long>(kTicksPerSecond);
  *local = TicksToFileTime(static_cast<ULONGLONG>(ticks < 0 ? 0 : ticks));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (!utc || !local) return Fail(ERROR_INVALID_PARAMETER);
  time_t guess = static_cast<time_t>(FileTimeToUnixTime(*local));
  // The offset depends on UTC, which is not known yet. The local time is first read as if it were
  // UTC, and the offset found there gives a nearer moment to ask again, which matters close to a
  // clock change.
  long off = LocalOffsetAt(guess - LocalOffsetAt(guess));
  long long ticks = static_cast<long long>(FileTimeToTicks(*local)) - off * static_cast<long long>(kTicksPerSecond);
  *utc = TicksToFileTime(static_cast<ULONGLONG>(ticks < 0 ? 0 : ticks));
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  ULONGLONG x = FileTimeToTicks(*a), y = FileTimeToTicks(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
