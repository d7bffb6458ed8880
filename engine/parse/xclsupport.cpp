/*
 * Gives the command parsers their path handling, the facts read from module files and the
 * expansion of choice lists. No state is kept between calls: a module-file reader loads the file
 * into a local object, copies out what the caller needs and drops the object on return. The
 * readers and the list expansion report failure as FALSE, while the path helpers return a string
 * for empty input too.
 */
#include "engine/parse/xclsupport.h"

#include <cstring>

#include "core/fileutil.h"
#include "core/qvmodule.h"
#include "engine/parse/xclline.h"
#include "engine/parse/xclparams.h"

namespace {

inline bool IsSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

CString XclResolvePath(const CString& path, LPCTSTR base) {
  if (path.IsEmpty() || !base || !*base) return path;
  CString r(path);
  ResolvePath(r, base);
  return r;
}

// Each separator moves the cut, so the last one wins. A colon counts at index 1 alone, which turns
// "C:a.txt" into "a.txt"; with no separator cut stays -1 and the whole path is returned.
CString XclFileTitle(const CString& path) {
  int cut = -1;
  for (int i = 0; i < path.GetLength(); ++i) {
    if (IsSep(path.GetAt(i)) || (i == 1 && path.GetAt(i) == ':')) cut = i;
  }
  return path.Mid(cut + 1);
}

BOOL ReadModuleNameOfFile(const CString& path, CString& name) {
  CQVFile file;
  if (path.IsEmpty() || file.Load(path) != QV_OK) return FALSE;
  name = file.GetName();
  return TRUE;
}

BOOL UsesFirstTimeStamp(int moduleType) {
  switch (moduleType) {
    case 17:
    case 20:
    case 21:
    case 22:
    case 65:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL ReadModuleFileFacts(LPCTSTR path, TModuleFileFacts& facts) {
  // Reset first, so a failed read leaves no facts of an earlier file behind.
  facts = TModuleFileFacts();
  if (!path || !*path) return FALSE;
  CQVModule module;
  if (module.Load(path) != QV_OK) return FALSE;
  module.GetVersionBytes(&facts.version1, &facts.version2);
  struct tm t1 = {}, t2 = {};
  module.GetDateTime1(&t1);
  module.GetDateTime2(&t2);
  facts.firstTimeStamp = TmToSeconds(&t1);
  facts.secondTimeStamp = TmToSeconds(&t2);
  // Module type and header value sit where the module-file format puts them: the type in header
  // byte 2, the value in the 32-bit field at offset 14.
  facts.moduleType = module.m_byModuleType;
  facts.headerValue = QVGetU32(module.m_RawHeader + 14);
  facts.timeStamp = UsesFirstTimeStamp(facts.moduleType) ? facts.firstTimeStamp : facts.secondTimeStamp;
  return TRUE;
}

// Entries are appended to choices, and those added before a failure stay there. "A-C,10-12" gives
// A, B, C, 10, 11, 12; an empty piece becomes an empty entry, and a descending range adds nothing.
BOOL SplitChoices(const CString& text, CStringArray& choices) {
  const std::string& s = text.str();
  size_t start = 0;
  while (true) {
    size_t comma = s.find(',', start);
    CString piece(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    piece.Trim();
    int dash = piece.Find('-');
    if (dash < 0) {
      if (choices.GetSize() >= XCL_MAX_CHOICES) return FALSE;
      choices.Add(piece);
    } else {
      CString left = piece.Left(dash), right = piece.Mid(dash + 1);
      if (left.GetLength() == 1 && right.GetLength() == 1 && !(left[0] >= '0' && left[0] <= '9')) {
        int from = static_cast<unsigned char>(left[0]), to = static_cast<unsigned char>(right[0]);
        // Checked before the loop, so an oversized range fails before any of its entries is built.
        if (to >= from && choices.GetSize() + (to - from + 1) > XCL_MAX_CHOICES) return FALSE;
        for (int c = from; c <= to; ++c) {
          CString e(static_cast<char>(c));
          e.Trim();
          choices.Add(e);
        }
      } else {
        int64_t from = XclAtoi(left), to = XclAtoi(right);
        if (to >= from && choices.GetSize() + (to - from + 1) > XCL_MAX_CHOICES) return FALSE;
        for (int64_t v = from; v <= to; ++v) {
          CString e;
          e.Format("%lld", static_cast<long long>(v));
          choices.Add(e);
        }
      }
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return TRUE;
}
