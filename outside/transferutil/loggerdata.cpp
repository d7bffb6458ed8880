// Logger modules: section 0 is the module information, section 1 the logger data
// ("LGR1", u32 count, count records of 12 bytes; big-endian like the module file).
#include "outside/transferutil/loggerdata.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/qvfile.h"
#include "core/qvnames.h"
#include "outside/transferutil/qaptransutil.h"
#include "platform/byteorder.h"

namespace {

// The "LGR1" marker and the record count, 4 bytes each.
const size_t kDataHeader = 8;
// Time, code and value, 4 bytes each; reader and writer must agree on this order.
const size_t kRecord = 12;

// Appends v, big-endian.
void AppendBE32(std::vector<BYTE>& out, uint32_t v) {
  out.resize(out.size() + 4);
  PutBE32(out.data() + out.size() - 4, v);
}

std::string TimeText(uint32_t seconds) {
  struct tm t {};
  SecondsToTm(static_cast<int32_t>(seconds), &t);
  char buf[80];
  // struct tm counts years from 1900 and months from 0, hence the two corrections.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// Control characters (tabs and line ends included) become blanks.
std::string OneLine(const std::string& s) {
  std::string r = s;
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and be
  // blanked too.
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return r;
}

// Quotes are added only when the text holds a semicolon or a quote, and inner quotes are doubled:
// a;"b" becomes "a;""b""". Line ends are already blanks by then, so a record stays on one line.
std::string CsvField(const std::string& s) {
  std::string r = OneLine(s);
  if (r.find_first_of(";\"") == std::string::npos) return r;
  std::string q = "\"";
  for (char c : r) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// Works character by character, so the ampersand of an entity just written is not escaped again.
std::string HtmlText(const std::string& s) {
  std::string r;
  for (char c : OneLine(s)) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&#39;"; break;
      default: r += c;
    }
  }
  return r;
}

// Uses find because the map is const and a lookup must not add entries. An unknown code gives an
// empty text.
std::string TextOf(const std::map<uint32_t, std::string>& texts, uint32_t code) {
  auto it = texts.find(code);
  return it == texts.end() ? std::string() : it->second;
}

}  // namespace

// The result is cleared first and filled only after the last check, so a caller that gets
// ZQN_E_FORMAT holds no partial data.
int ZqnReadLoggerModule(const BYTE* data, size_t size, TZqnLoggerData& out) {
  out = TZqnLoggerData();
  if (!data || size < QV_HEADER_SIZE || size > 0x7FFFFFFF) return ZQN_E_FORMAT;
  CQVFile qv;
  if (qv.Parse(data, static_cast<DWORD>(size)) != 0) return ZQN_E_FORMAT;
  if (qv.m_byModuleType != ZQN_LOGGER_MODULE_TYPE) return ZQN_E_FORMAT;
  CQVSection* section = qv.GetSection(1);
  // At least 8 bytes must be there before the marker and the count are read.
  if (!section || section->GetSize() < kDataHeader || !section->GetData()) return ZQN_E_FORMAT;
  const BYTE* p = section->GetData();
  size_t held = section->GetSize();
  if (std::memcmp(p, "LGR1", 4) != 0) return ZQN_E_FORMAT;
  uint32_t count = GetBE32(p + 4);
  // Dividing the bytes held avoids the overflow that multiplying a huge count could cause. A
  // 32-byte section has 24 bytes after the header, so a count of 2 passes and 3 is refused.
  if (count > (held - kDataHeader) / kRecord) return ZQN_E_FORMAT;
  // The length is bounded because a name may fill its whole field without a terminating zero.
  out.name.assign(qv.GetName(), strnlen(qv.GetName(), QV_MODULE_NAME_SIZE));
  out.entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const BYTE* r = p + kDataHeader + size_t(i) * kRecord;
    out.entries[i].time = GetBE32(r);
    out.entries[i].code = GetBE32(r + 4);
    // The cast restores the sign: FFFFFFFF becomes -1.
    out.entries[i].value = static_cast<int32_t>(GetBE32(r + 8));
  }
  return ZQN_OK;
}

std::vector<BYTE> ZqnMakeLoggerModule(const char* name, const std::vector<TZqnLoggerEntry>& entries) {
  CQVFile f;
  CQVSection* info = f.CreateSection(0);
  BYTE raw[28] = {};
  raw[0] = 1;
  struct tm t {};
  // A fixed date, 1 January 2024 (1900 + 124, month 0), stands in for the clock, so the stamps do
  // not change from run to run.
  t.tm_year = 124;
  t.tm_mday = 1;
  EncodeModuleDateTime(&t, raw + 1);
  EncodeModuleDateTime(&t, raw + 7);
  info->WriteBytes(0, raw, sizeof raw);
  f.AddSection(info);
  std::vector<BYTE> body = {'L', 'G', 'R', '1'};
  AppendBE32(body, static_cast<uint32_t>(entries.size()));
  // Writes the fields in the order in which ZqnReadLoggerModule takes them apart.
  for (const TZqnLoggerEntry& e : entries) {
    AppendBE32(body, e.time);
    AppendBE32(body, e.code);
    AppendBE32(body, static_cast<uint32_t>(e.value));
  }
  CQVSection* data = f.CreateSection(1);
  data->WriteBytes(0, body.data(), static_cast<DWORD>(body.size()));
  f.AddSection(data);
  f.SetName(name);
  f.m_byModuleType = ZQN_LOGGER_MODULE_TYPE;
  TByteBuffer* buf = nullptr;
  DWORD len = 0;
  std::vector<BYTE> out;
  // A failed serialization leaves the returned vector empty, which is the only sign of failure the
  // caller gets.
  if (f.Serialize(&buf, &len) == 0 && buf) out.assign(buf->pData, buf->pData + len);
  if (buf) FreeByteBuffer(buf);
  return out;
}

std::map<uint32_t, std::string> ZqnParseLogTexts(const std::string& text) {
  std::map<uint32_t, std::string> texts;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line feed runs to the end of the text; at then moves past the end and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    // Ten digits are enough for the largest 32-bit code, 4294967295, and the limit keeps the
    // 64-bit sum below from overflowing.
    if (line.empty() || line[0] == '#' || eq == std::string::npos || eq == 0 || eq > 10) continue;
    uint64_t code = 0;
    bool number = true;
    for (size_t i = 0; i < eq; ++i) {
      if (line[i] < '0' || line[i] > '9') {
        number = false;
        break;
      }
      code = code * 10 + uint64_t(line[i] - '0');
    }
    // Ten digits can still exceed 32 bits: 4294967296 is skipped here and not wrapped to 0.
    if (!number || code > 0xFFFFFFFFu) continue;
    // The text may itself contain equals signs. When a code appears twice, the later line wins.
    texts[static_cast<uint32_t>(code)] = line.substr(eq + 1);
  }
  return texts;
}

// Each kind writes its head and then one row per entry, numbered from 1. A code without a text
// leaves the last column empty but keeps the row. The three kinds differ in how they escape text,
// so that it cannot break the layout.
std::string ZqnFormatLogger(const TZqnLoggerData& data, int kind, const std::map<uint32_t, std::string>& texts) {
  std::string out;
  char num[64];
  switch (kind) {
    case ZQN_CONVERT_JTL:
      // Tabs separate the columns here, so OneLine has to turn tabs in names and texts into
      // blanks.
      out = "JTL1\r\nLogger\t" + OneLine(data.name) + "\r\n";
      std::snprintf(num, sizeof num, "Entries\t%zu\r\n", data.entries.size());
      out += num;
      for (size_t i = 0; i < data.entries.size(); ++i) {
        const TZqnLoggerEntry& e = data.entries[i];
        std::snprintf(num, sizeof num, "%zu\t", i + 1);
        // num is appended before the next snprintf overwrites it; the same buffer serves both
        // halves of a row.
        out += num + TimeText(e.time);
        std::snprintf(num, sizeof num, "\t%u\t%d\t", e.code, e.value);
        out += num + OneLine(TextOf(texts, e.code)) + "\r\n";
      }
      return out;
    case ZQN_CONVERT_CSV:
      out = "Index;Time;Code;Value;Text\r\n";
      for (size_t i = 0; i < data.entries.size(); ++i) {
        const TZqnLoggerEntry& e = data.entries[i];
        std::snprintf(num, sizeof num, "%zu;", i + 1);
        out += num + TimeText(e.time);
        std::snprintf(num, sizeof num, ";%u;%d;", e.code, e.value);
        // Only the text goes through CsvField; the other columns are numbers and a formatted time,
        // which contain no semicolon or quote.
        out += num + CsvField(TextOf(texts, e.code)) + "\r\n";
      }
      return out;
    case ZQN_CONVERT_HTML:
      out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlText(data.name) +
            "</title></head><body>\n<h1>" + HtmlText(data.name) +
            "</h1>\n<table>\n<tr><th>Index</th><th>Time</th><th>Code</th><th>Value</th><th>Text</th></tr>\n";
      for (size_t i = 0; i < data.entries.size(); ++i) {
        const TZqnLoggerEntry& e = data.entries[i];
        std::snprintf(num, sizeof num, "<tr><td>%zu</td><td>", i + 1);
        out += num + TimeText(e.time);
        std::snprintf(num, sizeof num, "</td><td>%u</td><td>%d</td><td>", e.code, e.value);
        // Event texts come from outside the program, so they are escaped just as the name in the
        // title and heading is.
        out += num + HtmlText(TextOf(texts, e.code)) + "</td></tr>\n";
      }
      out += "</table>\n</body></html>\n";
      return out;
    default: return std::string();
  }
}
