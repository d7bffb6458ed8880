/*
 * Turns the bytes of a logbook into a readable report with CR LF line ends, in English or German,
 * and returns a result code. FormatErrorLogBook checks the header, then walks the entries in
 * order, passing each time through FormatStamp and each text through CleanText before the line is
 * appended. Damaged data still yields a report: the entries read so far, then a note that matches
 * the code. The only shared data are constant text tables, so a call depends on its arguments
 * alone.
 */
#include "outside/errorlb/logbooktext.h"

#include <cstdio>

#include "outside/errorlb/errorlb.h"
#include "platform/byteorder.h"

namespace {

const size_t kHeaderBytes = 8;       // "QLB1", u32 count
// 4 + 4 + 4 + 1 + 1 bytes: the class is at offset 12, the text length at 13, and the text follows
// at 14.
const size_t kEntryFixedBytes = 14;  // u32 time, u32 error, u32 info, u8 class, u8 text length


// The tables are filled by position, so their order must follow these fields. The strings marked
// "%u" are used as printf formats, and both languages must keep the same placeholders in the same
// order.
struct TTexts {
  const char* title;
  const char* entries;   // "%u"
  const char* columns;
  const char* empty;
  const char* noLogbook;  // "%u" bytes
  const char* truncated;  // "%u" of "%u"
  const char* trailing;   // "%u" bytes
  const char* classes[4];
  const char* otherClass;  // "%u"
};

const TTexts kEnglish = {
    "Error logbook",
    "Entries: %u",
    "No.   Date        Time      Class          Error       Info        Text",
    "The logbook is empty.",
    "The data is no error logbook (%u bytes).",
    "The logbook data is damaged: %u of %u entries could be read.",
    "%u bytes after the last entry were not read.",
    {"Info", "Warning", "Error", "Fatal"},
    "Class %u",
};

const TTexts kGerman = {
    "Fehlerlogbuch",
    "Einträge: %u",
    "Nr.   Datum       Uhrzeit   Klasse         Fehler      Info        Text",
    "Das Logbuch ist leer.",
    "Die Daten sind kein Fehlerlogbuch (%u Bytes).",
    "Die Logbuchdaten sind beschädigt: %u von %u Einträgen konnten gelesen werden.",
    "%u Bytes nach dem letzten Eintrag wurden nicht gelesen.",
    {"Info", "Warnung", "Fehler", "Schwerwiegend"},
    "Klasse %u",
};

void AddLine(std::string& text, const std::string& line) {
  text += line;
  text += "\r\n";
}

// A format with a single "%u" ignores b. Results longer than 159 characters are cut.
std::string Printf(const char* format, DWORD a, DWORD b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(a), static_cast<unsigned>(b));
  return buf;
}

// Seconds since 1970 (the controller's local time, no time zone) as date and time texts.
void FormatStamp(DWORD seconds, char* date, size_t dateSize, char* time, size_t timeSize) {
  long long days = seconds / 86400u;
  DWORD rest = seconds % 86400u;
  // Civil date from a day number counted from 1970-03-01 in 400-year eras.
  days += 719468;
  // 719468 days lie between 1 March of year 0 and 1 January 1970. Counting years from March puts
  // the leap day at the end of a year; 146097 days make 400 years.
  long long era = days / 146097;
  long long doe = days - era * 146097;
  // Takes out the leap days before dividing by 365. For 2000-02-29, days is 730484, era 4 and doe
  // 146096, which gives yoe 399 and year 1999.
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long year = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0. In the same example doy is 365, so mp is 11, day 29 and
  // month 2.
  long long mp = (5 * doy + 2) / 153;
  long long day = doy - (153 * mp + 2) / 5 + 1;
  long long month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the year that began the March before, so 1999 becomes 2000 here.
  if (month <= 2) ++year;
  std::snprintf(date, dateSize, "%04lld-%02lld-%02lld", year, month, day);
  std::snprintf(time, timeSize, "%02u:%02u:%02u", static_cast<unsigned>(rest / 3600),
                static_cast<unsigned>(rest / 60 % 60), static_cast<unsigned>(rest % 60));
}

// The entry's text as UTF-8 for the file: a control character or a byte that is no part of a
// well-formed UTF-8 sequence becomes "?".
std::string CleanText(const BYTE* p, size_t n) {
  std::string out;
  size_t i = 0;
  while (i < n) {
    BYTE c = p[i];
    if (c < 0x80) {
      // Line breaks and tabs are replaced too, so an entry cannot spill over its own line.
      out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
      ++i;
      continue;
    }
    // len stays 0 for a byte that cannot start a sequence, such as a stray continuation byte.
    size_t len = 0;
    DWORD cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    // The length test comes before the loop, which would otherwise read past the end of the text.
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out.append(reinterpret_cast<const char*>(p + i), len);
    i += len;
  }
  return out;
}

}  // namespace

int FormatErrorLogBook(const BYTE* data, DWORD length, BOOL german, std::string& text) {
  const TTexts& t = german ? kGerman : kEnglish;
  text.clear();
  AddLine(text, t.title);
  if (!data) length = 0;
  // The length is tested first, so data is not read when it is null or too short.
  if (length < kHeaderBytes || data[0] != 'Q' || data[1] != 'L' || data[2] != 'B' || data[3] != '1') {
    AddLine(text, "");
    AddLine(text, Printf(t.noLogbook, length));
    return ERRORLB_E_NOLOGBOOK;
  }
  DWORD count = GetLE32(data + 4);
  AddLine(text, Printf(t.entries, count));
  AddLine(text, "");
  // With a count of 0 but more bytes, control goes on to the trailing-bytes note.
  if (count == 0 && length == kHeaderBytes) {
    AddLine(text, t.empty);
    return ERRORLB_OK;
  }
  if (count != 0) AddLine(text, t.columns);
  // Every entry takes at least kEntryFixedBytes, so the loop ends with the data whatever the
  // header claims.
  size_t at = kHeaderBytes;
  DWORD read = 0;
  // at never passes length, so the unsigned subtraction cannot wrap.
  while (read < count && length - at >= kEntryFixedBytes) {
    const BYTE* e = data + at;
    size_t textLength = e[13];
    // A text that is cut short drops its whole entry and leaves read below count.
    if (length - at - kEntryFixedBytes < textLength) break;
    DWORD stamp = GetLE32(e), error = GetLE32(e + 4), info = GetLE32(e + 8);
    BYTE cls = e[12];
    char date[24], time[16];
    FormatStamp(stamp, date, sizeof date, time, sizeof time);
    std::string className = cls < 4 ? t.classes[cls] : Printf(t.otherClass, cls);
    char head[200];
    // The field widths match the column headings in both tables; change them together.
    std::snprintf(head, sizeof head, "%-5u %-11s %-9s %-14s %-11u 0x%08X  ", static_cast<unsigned>(read + 1), date,
                  time, className.c_str(), static_cast<unsigned>(error), static_cast<unsigned>(info));
    std::string line = head;
    line += CleanText(e + kEntryFixedBytes, textLength);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    AddLine(text, line);
    at += kEntryFixedBytes + textLength;
    ++read;
  }
  // Tested before trailing bytes, so the rest of a broken entry is reported as truncation: a
  // header of 3 with two whole entries gives "2 of 3".
  if (read < count) {
    AddLine(text, "");
    AddLine(text, Printf(t.truncated, read, count));
    return ERRORLB_E_TRUNCATED;
  }
  if (at < length) {
    AddLine(text, "");
    AddLine(text, Printf(t.trailing, static_cast<DWORD>(length - at)));
    return ERRORLB_E_TRAILING;
  }
  return ERRORLB_OK;
}
