// Text files as every reader of the program's text files takes them: encoding and line ends.
#include "platform/textfile.h"

namespace {

// The characters of Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves undefined
// stand for the C1 character of their own value.
const char32_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of the well-formed UTF-8 character at s[i] (1 for ASCII), 0 when there is none; its
// code point in *cp.
size_t Utf8At(std::string_view s, size_t i, char32_t* cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  const size_t n = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t v = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    v = (v << 6) | (d & 0x3F);
  }
  const unsigned char d = static_cast<unsigned char>(s[i + 1]);
  if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
    return 0;  // overlong forms, surrogates, beyond U+10FFFF
  *cp = v;
  return n;
}

// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int Byte1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int k = 0; k < 32; ++k)
    if (kHigh1252[k] == c) return 0x80 + k;
  return -1;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // Runs of ASCII are the common case.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const size_t n = Utf8At(bytes, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string TextFromFileBytes(std::string_view bytes, TTextEncoding* encoding) {
  if (IsValidUtf8(bytes)) {
    if (encoding) *encoding = kTextUtf8;
    return std::string(bytes);
  }
  if (encoding) *encoding = kTextWindows1252;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    AppendUtf8(out, b >= 0x80 && b <= 0x9F ? kHigh1252[b - 0x80] : static_cast<char32_t>(b));
  }
  return out;
}

std::string TextToFileBytes(std::string_view text, TTextEncoding& encoding) {
  if (encoding == kTextUtf8) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    const size_t n = Utf8At(text, i, &cp);
    if (n == 0) {
      // A byte of no UTF-8 character (a text that never was UTF-8) is written as it is.
      out += text[i++];
      continue;
    }
    const int b = Byte1252(cp);
    if (b < 0) {
      encoding = kTextUtf8;
      return std::string(text);
    }
    out += static_cast<char>(b);
    i += n;
  }
  return out;
}

BOOL ReadTextFile(LPCTSTR path, std::string& text, TTextEncoding* encoding, size_t maxBytes, DWORD share) {
  std::string bytes;
  text.clear();
  if (!ReadWholeFile(path, bytes, maxBytes, share)) return FALSE;
  // Most files are UTF-8 (ASCII): they are taken as they are, without a copy.
  if (IsValidUtf8(bytes)) {
    if (encoding) *encoding = kTextUtf8;
    text = std::move(bytes);
  } else {
    text = TextFromFileBytes(bytes, encoding);
  }
  return TRUE;
}

std::vector<TTextLine> SplitTextLines(std::string_view text) {
  std::vector<TTextLine> lines;
  lines.reserve(text.size() / 32 + 1);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    if (end == text.size()) {
      lines.push_back({pos, text.size() - pos, 0});
      break;
    }
    const size_t endSize = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    lines.push_back({pos, end - pos, endSize});
    pos = end + endSize;
  }
  return lines;
}

std::string FirstLineEnd(std::string_view text) {
  const size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return "\r\n";
  if (text[end] == '\n') return "\n";
  return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}
