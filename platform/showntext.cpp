// Texts made safe to show: control characters in names from cards and files are made visible.
#include "platform/showntext.h"

#include <cstdio>
#include <string>

namespace {

// Length of the well-formed UTF-8 character of two to four bytes at s[i], or 0 when the bytes
// there are none.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  const unsigned char d = static_cast<unsigned char>(s[i + 1]);
  if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
    return 0;  // overlong forms, surrogates, beyond U+10FFFF
  return n;
}

void AppendEscape(std::string& out, const char* form, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, form, value);
  out += buf;
}

CString Shown(LPCTSTR text, bool keepLineBreaks) {
  const std::string s = text ? text : "";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A tab neither starts a row nor acts on a terminal: it stays in names too.
    if (c == '\t' || (keepLineBreaks && (c == '\n' || (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')))) {
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscape(out, "\\x%02X", c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = Utf8Length(s, i)) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xC2 && d <= 0x9F)
        AppendEscape(out, "\\u%04X", d);  // U+0080..U+009F
      else
        out.append(s, i, n);
      i += n;
    } else {
      // A byte of no UTF-8 character (a host name in Latin-1 bytes, a cut character) is shown as
      // its value: a terminal would take 0x80..0x9F for a C1 control, and the log stays UTF-8.
      AppendEscape(out, "\\x%02X", c);
      ++i;
    }
  }
  return CString(std::move(out));
}

}  // namespace

CString ShownText(LPCTSTR text) { return Shown(text, true); }

CString ShownName(LPCTSTR name) { return Shown(name, false); }
