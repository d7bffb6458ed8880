/*
 * Converts variable values between the controller's little-endian bytes and IEC text, and picks
 * items out of description texts. One table, kTypes, ties type code, type name and size together,
 * and the functions that take a type name look it up there. For display, a code goes through
 * TypeCodeToIecName and the bytes through FormatVariableValue. For writing, CheckVariableInput
 * tests the text and reports errors to the user, and WriteVariableValue converts and sends it. The
 * conversion does no range check of its own, so the check has to come first.
 */
#include "controller/variablevalue.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "controller/qapcomlib.h"
#include "core/textutil.h"
#include "platform/win/msgbox.h"
#include "resources/str_variables.h"

namespace {

enum TType { T_NONE, T_SINT, T_USINT, T_INT, T_UINT, T_DINT, T_UDINT, T_REAL, T_LREAL, T_BOOL, T_STRING,
             T_TIME, T_DT, T_STRUCT };

// code is the spelling in descriptions, name the one used everywhere else in this code. A size of
// 0 means no fixed length (STRING, STRUCT).
struct TTypeRow {
  const char* code;
  const char* name;
  TType type;
  int size;
};

const TTypeRow kTypes[] = {
    {"i8", "SINT", T_SINT, 1},      {"u8", "USINT", T_USINT, 1},    {"i16", "INT", T_INT, 2},
    {"u16", "UINT", T_UINT, 2},     {"i32", "DINT", T_DINT, 4},     {"u32", "UDINT", T_UDINT, 4},
    {"f32", "REAL", T_REAL, 4},     {"f64", "LREAL", T_LREAL, 8},   {"boolean", "BOOL", T_BOOL, 1},
    {"string", "STRING", T_STRING, 0}, {"time", "TIME", T_TIME, 4}, {"dt", "DATE_AND_TIME", T_DT, 4},
    {"struct", "STRUCT", T_STRUCT, 0},
};

// Matches names, not codes: "i16" is not found until TypeCodeToIecName has made it "INT".
const TTypeRow* FindType(LPCTSTR name) {
  if (!name) return nullptr;
  for (const TTypeRow& r : kTypes)
    if (CString(name).CompareNoCase(r.name) == 0) return &r;
  return nullptr;
}

TType TypeOf(LPCTSTR name) {
  const TTypeRow* r = FindType(name);
  return r ? r->type : T_NONE;
}

bool IsItemEnd(char c) { return c == ' ' || c == '\t' || c == 0; }

// Assembles n bytes, at most 8, lowest first: 34 12 gives 0x1234. Working by bytes keeps it
// independent of the host's byte order and of alignment.
uint64_t LE(const BYTE* b, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

// Keeps the low n bytes and drops the rest: 300 in one byte becomes 2C (44). Negative numbers come
// out in two's complement.
void PutLE(CByteArray& out, uint64_t v, int n) {
  out.SetSize(n);
  for (int i = 0; i < n; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

// The decimal number of a text as the C library reads it (blanks, sign, digits; none gives 0),
// saturated to 64 bits instead of overflowing.
long long DecimalOf(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }

// A text without a leading prefix (compared without regard to case).
CString WithoutPrefix(LPCTSTR text, const char* prefix) {
  CString t = text ? text : "";
  int n = static_cast<int>(std::strlen(prefix));
  if (t.GetLength() >= n && t.Left(n).CompareNoCase(prefix) == 0) return t.Mid(n);
  return t;
}

// Six numbers "Y-M-D-h:m:s" of a DT literal without "DT#"; *count how many were read.
TDateTimeParts ReadDateTime(const CString& text, int* count) {
  // Parts that are not reached stay 0. For an empty text sscanf returns a negative number, which
  // is reported as a count of 0.
  TDateTimeParts p{};
  int n = std::sscanf(text.GetString(), "%d-%d-%d-%d:%d:%d", &p.year, &p.month, &p.day, &p.hour, &p.minute,
                      &p.second);
  *count = n < 0 ? 0 : n;
  return p;
}

}  // namespace

// With "speed VT=i16 VL=2" the key "VT=" gives "i16" and an empty key gives "speed". Values end at
// a blank, a tab or the end of the text. A missing key gives an empty string, the same as an empty
// value.
CString GetDescriptorValue(LPCTSTR text, LPCTSTR key) {
  if (!text) return CString();
  const char* start;
  if (!key || !*key) {
    if (!*text) return CString();
    start = text;
    const char* end = text + 1;
    while (!IsItemEnd(*end)) ++end;
    return CString(start, static_cast<int>(end - start));
  }
  int at = FindNoCase(text, key, 0);
  if (at < 0) return CString();
  start = text + at + std::strlen(key);
  const char* end = start;
  while (!IsItemEnd(*end)) ++end;
  return CString(start, static_cast<int>(end - start));
}

// An unknown code is left as it is; FindType then does not know it and its values format as empty
// text.
void TypeCodeToIecName(CString& text) {
  for (const TTypeRow& r : kTypes)
    if (text.CompareNoCase(r.code) == 0) {
      text = r.name;
      return;
    }
}

void ScopeLetterToName(CString& text) {
  if (text.CompareNoCase("g") == 0) text = "GLOBAL";
  else if (text.CompareNoCase("l") == 0) text = "LOCAL";
}

void ExpandScopeLetter(CString& text) {
  if (text.CompareNoCase("g") == 0) text = "global";
  else if (text.CompareNoCase("l") == 0) text = "local";
}

// 0 stands for an unknown type as well as for STRING and STRUCT.
int VariableTypeSize(LPCTSTR typeName) {
  const TTypeRow* r = FindType(typeName);
  return r ? r->size : 0;
}

// True for exactly the types that ConvertVariableValue accepts.
BOOL IsVariableValueType(LPCTSTR typeName) {
  TType t = TypeOf(typeName);
  return t != T_NONE && t != T_STRUCT;
}

// Zero units are left out at both ends but filled in between: 3605000 ms gives "T#1h_00m_05s" and
// 86400005 ms gives "T#1d_00h_00m_00s_005ms". The first unit is unpadded, later ones have two
// digits and milliseconds three. ParseIecTime reads this form back once "T#" is removed.
CString FormatIecTime(int32_t milliseconds) {
  TTimeParts t;
  SplitMilliseconds(milliseconds, t);
  int d = t.days, h = t.hours, m = t.minutes, s = t.seconds, ms = t.milliseconds;
  CString body;
  if (d) body.AppendFormat("%dd", d);
  if (h) {
    if (!body.IsEmpty()) body += "_";
    if (body.IsEmpty()) body.AppendFormat("%dh", h);
    else body.AppendFormat("%02dh", h);
  }
  if (m) {
    if (!body.IsEmpty()) body += "_";
    // Each block fills the gap of zero units between the last one written and its own; here only
    // the hours can be missing.
    if (h == 0 && d) body += "00h_";
    if (body.IsEmpty()) body.AppendFormat("%dm", m);
    else body.AppendFormat("%02dm", m);
  }
  if (s) {
    if (!body.IsEmpty()) body += "_";
    if (h == 0) {
      if (m == 0 && d) body += "00h_00m_";
    } else if (m == 0) {
      body += "00m_";
    }
    if (body.IsEmpty()) body.AppendFormat("%ds", s);
    else body.AppendFormat("%02ds", s);
  }
  if (ms) {
    if (!body.IsEmpty()) body += "_";
    if (h == 0) {
      if (m == 0 && s == 0 && d) body += "00h_00m_00s_";
      else if (m && s == 0) body += "00s_";
    } else {
      if (m == 0 && s == 0) body += "00m_00s_";
      else if (m && s == 0) body += "00s_";
    }
    if (body.IsEmpty()) body.AppendFormat("%dms", ms);
    else body.AppendFormat("%03dms", ms);
  }
  if (body.IsEmpty()) return CString("T#0ms");
  return CString(milliseconds < 0 ? "T#-" : "T#") + body;
}

CString FormatVariableValue(const BYTE* bytes, DWORD length, LPCTSTR typeName) {
  const TTypeRow* r = FindType(typeName);
  if (!r || !bytes) return CString();
  // Too few bytes for the type give an empty text instead of a read beyond the buffer. STRING has
  // no fixed size and is bounded by length in its own case.
  if (r->size && length < static_cast<DWORD>(r->size)) return CString();
  CString out;
  switch (r->type) {
    case T_SINT: out.Format("%d", static_cast<int>(static_cast<int8_t>(bytes[0]))); break;
    case T_USINT: out.Format("%u", static_cast<unsigned>(bytes[0])); break;
    // The narrowing to int16_t restores the sign: 2E FB is 0xFB2E and prints as -1234.
    case T_INT: out.Format("%d", static_cast<int>(static_cast<int16_t>(LE(bytes, 2)))); break;
    case T_UINT: out.Format("%d", static_cast<int>(static_cast<uint16_t>(LE(bytes, 2)))); break;
    case T_DINT: out.Format("%d", static_cast<int>(static_cast<int32_t>(LE(bytes, 4)))); break;
    case T_UDINT: out.Format("%u", static_cast<unsigned>(LE(bytes, 4))); break;
    case T_REAL: {
      uint32_t raw = static_cast<uint32_t>(LE(bytes, 4));
      float f;
      std::memcpy(&f, &raw, 4);
      out.Format("%f", static_cast<double>(f));
      break;
    }
    case T_LREAL: {
      uint64_t raw = LE(bytes, 8);
      double f;
      std::memcpy(&f, &raw, 8);
      out.Format("%f", f);
      break;
    }
    case T_BOOL: out.Format("%d", static_cast<int>(bytes[0])); break;
    case T_STRING: {
      // Stops at the first NUL or at length, so an unterminated string is shown in full.
      DWORD n = 0;
      while (n < length && bytes[n]) ++n;
      out = "\"" + CString(reinterpret_cast<const char*>(bytes), static_cast<int>(n)) + "\"";
      break;
    }
    case T_TIME: out = FormatIecTime(static_cast<int32_t>(LE(bytes, 4))); break;
    case T_DT: {
      TDateTimeParts p;
      SecondsToDateTime(static_cast<DWORD>(LE(bytes, 4)), p);
      out.Format("DT#%d-%02d-%02d-%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
      break;
    }
    default: break;
  }
  return out;
}

// Does not validate: "300" as USINT is stored as 2C, and text without digits becomes 0. FALSE,
// with bytes left empty, means the type is STRUCT or unknown.
BOOL ConvertVariableValue(LPCTSTR typeName, LPCTSTR valueText, CByteArray& bytes) {
  bytes.RemoveAll();
  const char* text = valueText ? valueText : "";
  switch (TypeOf(typeName)) {
    case T_SINT:
    case T_USINT: PutLE(bytes, static_cast<uint64_t>(DecimalOf(text)), 1); return TRUE;
    case T_INT:
    case T_UINT: PutLE(bytes, static_cast<uint64_t>(DecimalOf(text)), 2); return TRUE;
    case T_DINT:
    case T_UDINT: PutLE(bytes, static_cast<uint64_t>(DecimalOf(text)), 4); return TRUE;
    case T_REAL: {
      double d = std::atof(text);
      // A value beyond the float range becomes an infinity (the conversion itself is undefined).
      float f = std::isnan(d) ? std::numeric_limits<float>::quiet_NaN()
                : d > FLT_MAX ? std::numeric_limits<float>::infinity()
                : d < -FLT_MAX ? -std::numeric_limits<float>::infinity() : static_cast<float>(d);
      uint32_t raw;
      std::memcpy(&raw, &f, 4);
      PutLE(bytes, raw, 4);
      return TRUE;
    }
    case T_LREAL: {
      double d = std::atof(text);
      uint64_t raw;
      std::memcpy(&raw, &d, 8);
      PutLE(bytes, raw, 8);
      return TRUE;
    }
    case T_BOOL: {
      CString upper = text;
      upper.MakeUpper();
      // Any other text is read as a number, of which the low byte is stored.
      long long v = upper == "TRUE" ? 1 : upper == "FALSE" ? 0 : DecimalOf(text);
      PutLE(bytes, static_cast<uint64_t>(v), 1);
      return TRUE;
    }
    case T_STRING: {
      int n = static_cast<int>(std::strlen(text));
      // The terminating NUL is part of the value: "ab" becomes 61 62 00. Quotes are copied like
      // other characters.
      bytes.SetSize(n + 1);
      if (n) std::memcpy(bytes.GetData(), text, static_cast<size_t>(n));
      bytes[n] = 0;
      return TRUE;
    }
    case T_TIME: {
      int32_t ms = 0;
      // The parser's verdict is not looked at here; ms takes whatever it stored.
      ParseIecTime(WithoutPrefix(text, "T#"), &ms);
      PutLE(bytes, static_cast<uint32_t>(ms), 4);
      return TRUE;
    }
    case T_DT: {
      int count = 0;
      TDateTimeParts p = ReadDateTime(WithoutPrefix(text, "DT#"), &count);
      DWORD seconds = 0;
      DateTimeToSeconds(p, seconds);
      PutLE(bytes, seconds, 4);
      return TRUE;
    }
    default: return FALSE;
  }
}

// With a window the value goes out as a request that carries message and requestId; without one,
// Write is called directly. A type without a conversion sends nothing and returns 0, so ask
// IsVariableValueType beforehand to tell that case apart.
DWORD WriteVariableValue(DWORD linkId, LPCTSTR typeName, LPCTSTR valueText, HWND window, UINT message,
                         LPARAM requestId) {
  CByteArray bytes;
  if (!ConvertVariableValue(typeName, valueText, bytes)) return 0;
  DWORD n = static_cast<DWORD>(bytes.GetSize());
  if (window) return QapCom().WriteRequest(linkId, QAP_ACC_VALUE, bytes.GetData(), n, window, message, requestId);
  return QapCom().Write(linkId, QAP_ACC_VALUE, bytes.GetData(), n, 0, 0);
}

// Returns 1 if the text may be written, or 0 after the user has closed the error box. STRING,
// STRUCT and unknown types are not checked and give 1.
int CheckVariableInput(LPCTSTR valueText, LPCTSTR typeName, HWND owner) {
  const char* text = valueText ? valueText : "";
  // Saturation to 64 bits matters here: a very long number stays outside each integer range below
  // instead of wrapping into it.
  long long n = DecimalOf(text);
  bool valid = true;
  UINT stringId = 0;
  switch (TypeOf(typeName)) {
    case T_SINT: valid = n >= -128 && n <= 127; stringId = IDS_INVALID_SINT; break;
    case T_INT: valid = n >= -32768 && n <= 32767; stringId = IDS_INVALID_INT; break;
    case T_DINT: valid = n >= -2147483648LL && n <= 2147483647LL; stringId = IDS_INVALID_DINT; break;
    case T_USINT: valid = n >= 0 && n <= 255; stringId = IDS_INVALID_USINT; break;
    case T_UINT: valid = n >= 0 && n <= 65535; stringId = IDS_INVALID_UINT; break;
    case T_UDINT: valid = n >= 0 && n <= 4294967295LL; stringId = IDS_INVALID_UDINT; break;
    case T_BOOL: {
      CString t = text;
      valid = t == "1" || t == "0" || t.CompareNoCase("TRUE") == 0 || t.CompareNoCase("FALSE") == 0;
      stringId = IDS_INVALID_BOOL;
      break;
    }
    case T_REAL: {
      double d = std::atof(text);
      // The limit lies just below the largest float. NaN fails both comparisons and is refused, as
      // are infinities.
      valid = d >= -3.4E38 && d <= 3.4E38;
      stringId = IDS_INVALID_REAL;
      break;
    }
    case T_LREAL: {
      double d = std::atof(text);
      valid = d >= -1.79769313486231E308 && d <= 1.79769313486231E308;
      stringId = IDS_INVALID_LREAL;
      break;
    }
    case T_TIME: {
      int32_t ms = 0;
      valid = ParseIecTime(WithoutPrefix(text, "T#"), &ms) == 1;
      stringId = IDS_INVALID_TIME;
      break;
    }
    case T_DT: {
      int count = 0;
      TDateTimeParts p = ReadDateTime(WithoutPrefix(text, "DT#"), &count);
      DWORD seconds = 0;
      // All six numbers must be present, since missing ones would otherwise count as 0.
      valid = count == 6 && DateTimeToSeconds(p, seconds) == 1;
      stringId = IDS_INVALID_DATE_AND_TIME;
      break;
    }
    default: return 1;
  }
  if (valid) return 1;
  CString message;
  message.LoadString(stringId);
  ::MessageBox(owner, message, "QAP Transfer", MB_OK | MB_ICONERROR);
  return 0;
}

// Reads "1h_30m" as 1 * 3600000 + 30 * 60000 = 5400000. The text comes without "T#"; a leading
// minus applies to the whole sum. The result is 1 or 0, and *milliseconds, if given, is written in
// both cases, so callers that care must test the result.
int ParseIecTime(LPCTSTR text, int32_t* milliseconds) {
  // Units in the order they may follow each other; a unit may come only after a smaller rank.
  enum { U_NONE = 0, U_D, U_H, U_M, U_S, U_MS };
  static const long long kUnitMs[] = {0, 86400000LL, 3600000LL, 60000LL, 1000LL, 1LL};
  // The first unit may be as large as 32 bits of milliseconds allow: 596 h is 2145600000 ms, while
  // 597 h would exceed 2147483647. Later units must stay below one of the next larger unit.
  static const long long kFirstLimit[] = {0, 24, 596, 35791, 2147483, 4294967295LL};
  static const long long kLaterLimit[] = {0, 24, 23, 59, 59, 999};
  const char* p = text ? text : "";
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  long long sum = 0;
  int last = U_NONE;
  bool valid = true;
  while (valid && std::isdigit(static_cast<unsigned char>(*p))) {
    long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      value = value * 10 + (*p - '0');
      // Stops long before the 64-bit value could overflow on an endless row of digits.
      if (value > 4294967295LL) {
        valid = false;
        break;
      }
      ++p;
    }
    if (!valid) break;
    bool hasFraction = false;
    long long fraction = 0, scale = 1;
    if (*p == '.') {
      hasFraction = true;
      ++p;
      int digits = 0;
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Nine digits keep the product of fraction and unit below, at most 86400000 * 999999999,
        // within 64 bits.
        if (++digits > 9) {
          valid = false;
          break;
        }
        fraction = fraction * 10 + (*p - '0');
        scale *= 10;
        ++p;
      }
      if (!valid) break;
    }
    int unit;
    // Must be tested before the single 'm', or "5ms" would be taken as five minutes.
    if ((p[0] == 'm' && p[1] == 's') || (p[0] == 'M' && p[1] == 'S')) {
      unit = U_MS;
      p += 2;
    } else if (*p == 'd' || *p == 'D') {
      unit = U_D;
      ++p;
    } else if (*p == 'h' || *p == 'H') {
      unit = U_H;
      ++p;
    } else if (*p == 'm' || *p == 'M') {
      unit = U_M;
      ++p;
    } else if (*p == 's' || *p == 'S') {
      unit = U_S;
      ++p;
    } else {
      valid = false;
      break;
    }
    bool first = last == U_NONE;
    // Units must strictly descend in size, so "2h_3h" and "5s_1m" fail; days can only come first,
    // and milliseconds take no fraction.
    if (unit <= last || (unit == U_D && !first) || (unit == U_MS && hasFraction) ||
        value > (first ? kFirstLimit[unit] : kLaterLimit[unit])) {
      valid = false;
      break;
    }
    // Multiplying before dividing keeps the fraction exact down to whole milliseconds: "1.5h" adds
    // 3600000 + 3600000 * 5 / 10 = 5400000. The rest is cut off.
    sum += value * kUnitMs[unit] + kUnitMs[unit] * fraction / scale;
    last = unit;
    if (*p == '_') {
      // The underscore is optional, so "1h30m" is accepted too, but it must lead to another
      // number: "1h_" fails.
      if (!std::isdigit(static_cast<unsigned char>(p[1]))) {
        valid = false;
        break;
      }
      ++p;
    }
  }
  long long result = negative ? -sum : sum;
  // Needed beside the unit limits: "2147483648ms" passes those and is refused here, while
  // "-2147483648ms" is just in range.
  if (result > 2147483647LL || result < -2147483648LL) valid = false;
  if (milliseconds) *milliseconds = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result)));
  return valid ? 1 : 0;
}
