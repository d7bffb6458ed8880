/*
 * Cuts one command line into its keyword, its quoted arguments and the options inside an argument.
 * CXclArgs scans the line once for double quotes and commas and picks a rule from the keyword;
 * after that an argument is found by indexing the stored quote positions. The free functions and
 * CXCLLine build such an object for a single call and pass the keyword "" where the general rule
 * must hold for every line. Option readers work on text that has already been taken out of its
 * quotes. Nothing is kept between calls except the text in CXCLLine.
 */
#include "engine/parse/xclline.h"

#include <climits>
#include <cstring>

#include "engine/parse/keywords.h"
#include "engine/parse/xclargs.h"

namespace {

// Changes only a to z, so comparisons do not depend on the locale and the bytes of non-ASCII
// characters must match exactly.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool XclEqualNoCase(const CString& a, const char* b) {
  size_t n = std::strlen(b);
  if (static_cast<size_t>(a.GetLength()) != n) return false;
  const char* s = a.GetString();
  for (size_t i = 0; i < n; ++i) {
    if (UpperAscii(s[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool XclStartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (!*text || UpperAscii(*text) != UpperAscii(*prefix)) return false;
  }
  return true;
}

// Returns a byte position. An empty pattern or a negative start finds nothing, and a start too
// near the end skips the loop and gives -1.
int XclFindNoCase(const CString& text, const char* pattern, int start) {
  int n = text.GetLength();
  int k = static_cast<int>(std::strlen(pattern));
  if (start < 0 || k == 0) return -1;
  const char* s = text.GetString();
  for (int i = start; i + k <= n; ++i) {
    int j = 0;
    while (j < k && UpperAscii(s[i + j]) == UpperAscii(pattern[j])) ++j;
    if (j == k) return i;
  }
  return -1;
}

// ---- CXclArgs ----------------------------------------------------------------------------------------

CXclArgs::CXclArgs(const CString& line, const char* keyword) : m_Line(line) {
  // The object refers to line and does not copy it, so line must outlive it unchanged. Commas
  // inside quotes are counted too.
  const std::string& s = line.str();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') m_Quotes.push_back(i);
    else if (s[i] == ',') ++m_Commas;
  }
  CString kw = keyword ? CString(keyword) : ExtractKeyword(line);
  auto is = [&](EXclKeyword id) { return XclEqualNoCase(kw, XclKeywordName(id)); };
  if (is(XCLK_REMARK) || is(XCLK_MESSAGE) || is(XCLK_TITLE)) {
    m_Rule = kWholeText;
  } else if (is(XCLK_MENU)) {
    m_Rule = kMenu;
  } else if (is(XCLK_CALL)) {
    m_Rule = kCall;
  }
}

// Neighbouring quotes give an empty text and TRUE: an empty argument is present, not missing. The
// test also keeps the unsigned length from wrapping.
bool CXclArgs::Span(size_t from, size_t to, CString& out) const {
  if (to <= from) return false;
  out = CString(m_Line.str().substr(from + 1, to - from - 1));
  return true;
}

// Argument 2 lies between m_Quotes[2] and m_Quotes[3]. A last quote without a partner opens no
// argument: three quotes hold only argument 1.
bool CXclArgs::GetGeneral(int n, CString& out) const {
  out.Empty();
  if (n < 1 || static_cast<size_t>(n) > m_Quotes.size() / 2) return false;
  return Span(m_Quotes[2 * n - 2], m_Quotes[2 * n - 1], out);
}

// Call: the last quoted item is the options argument only when the line has at least two commas and
// the item begins with "HideWindow=" and stands behind the program's quotes; otherwise the program's
// arguments run from the third quote to the last, commas and quotes included.
bool CXclArgs::CallHasOptions() const {
  size_t m = m_Quotes.size();
  if (m_Commas < 2 || m < 4) return false;
  return XclStartsNoCase(m_Line.GetString() + m_Quotes[m - 2] + 1, "HideWindow=");
}

// out must not be the line itself, because it is emptied before the line's text is cut.
bool CXclArgs::Get(int n, CString& out) const {
  out.Empty();
  size_t m = m_Quotes.size();
  // n is ignored here, and inner quotes belong to the text: Remark "say "hi" now" gives say "hi"
  // now.
  if (m_Rule == kWholeText) {
    if (m < 2) return false;
    return Span(m_Quotes[0], m_Quotes[m - 1], out);
  }
  if (m_Rule == kMenu && (n == 2 || n == 3)) {
    if (m < 2) return false;
    // The last quoted item is the connected-only word when it reads "CONN_ONLY".
    size_t last = m_Quotes[m - 1];
    bool connOnly = false;
    CString item;
    if (m_Quotes[m - 2] >= 1) {
      Span(m_Quotes[m - 2], last, item);
      connOnly = XclEqualNoCase(item, "CONN_ONLY");
    }
    if (n == 3) {
      if (!connOnly) return false;
      out = item;
      return true;
    }
    if (m < 3) return false;
    // With CONN_ONLY the command ends at the quote before that word's pair. Menu "N", "C",
    // "CONN_ONLY" has six quotes, so the command ends at m_Quotes[3].
    size_t end = connOnly ? m_Quotes[m - 3] : last;
    size_t start = m_Quotes[2] + 1;
    // An empty command counts as missing, unlike in Span. Menu "N", "CONN_ONLY" also ends here,
    // since end is then the quote that closes the name.
    if (start >= end) return false;
    out = CString(m_Line.str().substr(start, end - start));
    return true;
  }
  if (m_Rule == kCall && (n == 2 || n == 3)) {
    bool options = CallHasOptions();
    if (n == 3) {
      if (!options) return false;
      return Span(m_Quotes[m - 2], m_Quotes[m - 1], out);
    }
    if (m < 4) return false;
    // Call "p.exe", "x", "HideWindow=1" has six quotes, so the arguments end at m_Quotes[3].
    // Without the option item they run to the last quote.
    size_t end = options ? m_Quotes[m - 3] : m_Quotes[m - 1];
    // Options directly behind the program leave four quotes; end is then m_Quotes[1] and argument
    // 2 is missing.
    if (end <= m_Quotes[2]) return false;
    return Span(m_Quotes[2], end, out);
  }
  return GetGeneral(n, out);
}

// ---- free readers ------------------------------------------------------------------------------------

CString ExtractKeyword(LPCTSTR line) {
  if (!line) return CString();
  // A tab does not end this keyword, unlike in CXCLLine::GetKeyword, and "A::" keeps one colon.
  size_t n = std::strcspn(line, " \"");
  if (n > 1 && line[n - 1] == ':') --n;
  return CString(line, static_cast<int>(n));
}

BOOL GetQuotedArgument(const CString& line, int n, CString& out) {
  CXclArgs args(line, "");
  // GetGeneral empties its target even on failure, so a local text keeps out unchanged.
  CString s;
  if (!args.GetGeneral(n, s)) return FALSE;
  out = s;
  return TRUE;
}

BOOL GetCommandArgument(const CString& line, int n, CString& out) {
  CXclArgs args(line);
  return args.Get(n, out) ? TRUE : FALSE;
}

int CountQuotedArguments(const CString& line) {
  int q = 0;
  for (char c : line.str()) q += c == '"';
  return q / 2;
}

CString ReplaceQuotedArgument(const CString& line, int n, LPCTSTR text) {
  const std::string& s = line.str();
  if (n < 1) return line;
  size_t pos = 0;
  for (int k = 1;; ++k) {
    if (pos >= s.size()) return line;
    size_t open = s.find('"', pos);
    if (open == std::string::npos) return line;
    size_t close = s.find('"', open + 1);
    if (close == std::string::npos) return line;
    if (k == n) {
      std::string r = s.substr(0, open + 1);
      // text goes in unescaped; a double quote in it would renumber the arguments behind it. Null
      // empties the argument.
      r += text ? text : "";
      r.append(s, close, std::string::npos);
      return CString(std::move(r));
    }
    pos = close + 1;
  }
}

BOOL IsRemarkLine(LPCTSTR line) {
  const char* remark = XclKeywordName(XCLK_REMARK);
  const size_t kw = std::strlen(remark);
  if (!line || std::strncmp(line, remark, kw) != 0) return FALSE;
  size_t len = std::strlen(line);
  if (len <= kw) return FALSE;
  const char* first = std::strchr(line + kw, '"');
  if (!first) return FALSE;
  const char* last = std::strrchr(line, '"');
  // first and last are the same for a single quote, which passes; only two neighbouring quotes
  // mean an empty text.
  return last == first + 1 ? FALSE : TRUE;
}

// ---- options -----------------------------------------------------------------------------------------

namespace {

// Position behind the first occurrence of key that starts the text or follows a blank; -1 when none.
int FindOptionKey(const CString& text, const char* key) {
  if (!key || !*key) return -1;
  int k = static_cast<int>(std::strlen(key));
  int pos = 0;
  while (true) {
    int at = XclFindNoCase(text, key, pos);
    if (at < 0) return -1;
    // For "SYSTEM=" in "FILESYSTEM=1 SYSTEM=2" the hit at 4 is rejected, the search resumes at 5,
    // finds 13 and returns 20. The result may equal the text's length when nothing follows the
    // key.
    if (at == 0 || IsBlank(text.GetString()[at - 1])) return at + k;
    pos = at + 1;
  }
}

}  // namespace

BOOL GetOptionValue(LPCTSTR text, LPCTSTR key, CString& value) {
  value.Empty();
  if (!text) return FALSE;
  CString t(text);
  int p = FindOptionKey(t, key);
  if (p < 0) return FALSE;
  const std::string& s = t.str();
  size_t start = static_cast<size_t>(p), end;
  if (start < s.size() && s[start] == '\'') {
    ++start;
    end = s.find('\'', start);
  } else {
    end = s.find(' ', start);
  }
  // An unclosed single quote or a last item runs to the end of the text. Only a space ends an
  // unquoted value, so a tab stays in it.
  if (end == std::string::npos) end = s.size();
  value = CString(s.substr(start, end - start));
  return value.IsEmpty() ? FALSE : TRUE;
}

BOOL GetOptionValueString(LPCTSTR text, LPCTSTR key, CString& value) {
  value.Empty();
  if (!text) return FALSE;
  CString t(text);
  int p = FindOptionKey(t, key);
  if (p < 0) return FALSE;
  const std::string& s = t.str();
  size_t start = static_cast<size_t>(p), end;
  // "P=" at the very end fails here, while "P= Q=1" gives an empty value and TRUE.
  if (start >= s.size()) return FALSE;
  if (s[start] == '\'') {
    ++start;
    end = s.find('\'', start);
    if (end == std::string::npos) return FALSE;
  } else {
    end = s.find(' ', start);
    if (end == std::string::npos) end = s.size();
  }
  value = CString(s.substr(start, end - start));
  return TRUE;
}

BOOL OptionValueQuotedWell(LPCTSTR text, LPCTSTR key) {
  if (!text) return TRUE;
  CString t(text);
  int p = FindOptionKey(t, key);
  if (p < 0) return TRUE;
  const std::string& s = t.str();
  size_t start = static_cast<size_t>(p);
  if (start >= s.size() || s[start] != '\'') return TRUE;
  size_t end = s.find('\'', start + 1);
  if (end == std::string::npos) return TRUE;
  // In "P='a'b'" the quote after a is followed by b, so the value is malformed.
  return end + 1 == s.size() || IsBlank(s[end + 1]) ? TRUE : FALSE;
}

int32_t XclAtoi(LPCTSTR text) {
  if (!text) return 0;
  const char* s = text;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  int64_t v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    // Capping at each digit keeps v from overflowing on long input. The cap is one above INT32_MAX
    // so that "-2147483648" still comes out exactly, while the same digits without a sign are cut
    // to 2147483647 below.
    if (v > static_cast<int64_t>(INT32_MAX) + 1) v = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int32_t>(v);
}

// ---- CXCLLine ----------------------------------------------------------------------------------------

CString CXCLLine::GetKeyword() const {
  const char* s = m_Text.GetString();
  // Since all trailing colons go, a text of colons alone gives an empty keyword.
  size_t n = std::strcspn(s, " \"\t");
  while (n > 0 && s[n - 1] == ':') --n;
  return CString(s, static_cast<int>(n));
}

bool CXCLLine::GetArgument(int n, CString& result) const {
  CXclArgs args(m_Text, "");
  CString s;
  if (!args.GetGeneral(n, s)) return false;
  result = s;
  return true;
}
