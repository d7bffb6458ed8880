// The reader of command lists: lines, limits, markers and Include expansion.
#include "engine/parse/listreader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/debuglog.h"
#include "core/fileutil.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace {

BOOL StartsWithNoCase(const CString& text, const char* prefix) {
  const int n = static_cast<int>(std::strlen(prefix));
  return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

// The text between the first two double quotes of a line.
BOOL FirstQuotedText(const CString& line, CString& out) {
  const int a = line.Find('"');
  if (a < 0) return FALSE;
  const int b = line.Find('"', a + 1);
  if (b < 0) return FALSE;
  out = line.Mid(a + 1, b - a - 1);
  return TRUE;
}

const char* RefusalText(CListReader::TRefusal reason) {
  switch (reason) {
    case CListReader::kRefusedCycle:
      return "included again inside itself";
    case CListReader::kRefusedDepth:
      return "nested too deep";
    case CListReader::kRefusedSize:
      return "larger than a list may be";
  }
  return "";
}

}  // namespace

CListReader::TFileRead CListReader::ReadLines(const CString& path, CStringArray& lines) {
  lines.RemoveAll();
  // Only an existing plain file is opened (the layer refuses folders, pipes and devices).
  if (::GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) return kFileCannotOpen;
  std::string data;
  if (!ReadTextFile(path, data, nullptr, static_cast<size_t>(kMaxFileBytes), 0))
    return ::GetLastError() == ERROR_BAD_LENGTH ? kFileTooLarge : kFileCannotOpen;
  SplitLines(data, lines);
  return kFileRead;
}

void CListReader::SplitLines(const std::string& data, CStringArray& lines) {
  for (const TTextLine& l : SplitTextLines(data)) {
    size_t n = std::min<size_t>(l.length, kMaxLineLength);
    // A cut line ends before the character the cut would split.
    if (n < l.length)
      while (n > 0 && (static_cast<unsigned char>(data[l.begin + n]) & 0xC0) == 0x80) --n;
    CString line(data.data() + l.begin, static_cast<int>(n));
    if (KeepLine(line)) lines.Add(line);
  }
}

BOOL CListReader::KeepLine(CString& line) {
  if (line.GetLength() > kMaxLineLength) line = line.Left(kMaxLineLength);
  line.TrimLeft(' ');
  line.TrimRight(' ');
  return line.IsEmpty() ? FALSE : TRUE;
}

BOOL CListReader::IncludedFile(const CString& line, CString& file) {
  // Only the Include keyword itself: "IncludeAll ..." is another word.
  return ExtractKeyword(line).CompareNoCase(XclKeywordName(XCLK_INCLUDE)) == 0 && FirstQuotedText(line, file);
}

CString CListReader::MarkerLine(const char* keyword, const CString& path) {
  CString line;
  line.Format("%s \"%s\"", keyword, path.GetString());
  return line;
}

int CListReader::MarkerKind(const CString& line) {
  if (StartsWithNoCase(line, XclKeywordName(XCLK_START_MARKER))) return 1;
  if (StartsWithNoCase(line, XclKeywordName(XCLK_END_MARKER))) return -1;
  return 0;
}

void CListReader::AppendFile(const CString& path, const CString& folder, CStringArray& out) {
  AppendAt(path, folder, 0, out);
}

void CListReader::AppendNamedFile(const CString& path, CStringArray& out) { AppendAt(path, CString(), 0, out, false); }

void CListReader::AppendRows(const CStringArray& rows, const CString& path, const CString& folder, CStringArray& out) {
  // The rows as they would stand in the file, each ended with CR LF.
  std::string data;
  for (int i = 0; i < rows.GetSize(); ++i) data.append(rows[i].GetString(), rows[i].GetLength()).append("\r\n");
  CStringArray lines;
  SplitLines(data, lines);
  out.Add(MarkerLine(XclKeywordName(XCLK_START_MARKER), path));
  if (!path.IsEmpty()) m_Open.Add(path);
  AppendLines(lines, folder, 0, out);
  if (!path.IsEmpty()) m_Open.RemoveAt(m_Open.GetSize() - 1);
  out.Add(MarkerLine(XclKeywordName(XCLK_END_MARKER), path));
}

void CListReader::Refuse(const CString& file, TRefusal reason, CStringArray& out) {
  if (g_DebugLog.IsEnabled()) g_DebugLog.Write("Include of \"%s\" refused: %s", file.GetString(), RefusalText(reason));
  out.Add(MarkerLine(XclKeywordName(XCLK_INCLUDE), file));
  m_RefusedLines.Add(MarkerLine(XclKeywordName(XCLK_INCLUDE), file));
  m_RefusedReasons.Add(static_cast<UINT>(reason));
}

void CListReader::AppendAt(const CString& path, const CString& folder, int depth, CStringArray& out, bool resolve) {
  CString resolved = path;
  if (resolve) ResolvePath(resolved, m_FixedBase.IsEmpty() ? folder : m_FixedBase);
  // A name written with a separator at its end ("sub/x.xcl/") is read as the file it names; its
  // markers and the folder of its own Includes are those of that file, not a folder below it.
  while (resolved.GetLength() > 3 && (resolved[resolved.GetLength() - 1] == '\\' || resolved[resolved.GetLength() - 1] == '/'))
    resolved = resolved.Left(resolved.GetLength() - 1);
  if (depth >= XCL_MAX_INCLUDE_DEPTH) {
    Refuse(path, kRefusedDepth, out);
    return;
  }
  for (int i = 0; i < m_Open.GetSize(); ++i)
    if (m_Open[i].CompareNoCase(resolved) == 0) {
      Refuse(path, kRefusedCycle, out);
      return;
    }
  CStringArray lines;
  switch (ReadLines(resolved, lines)) {
    case kFileCannotOpen:
      out.Add(MarkerLine(XclKeywordName(XCLK_INCLUDE), path));
      return;
    case kFileTooLarge:
      Refuse(path, kRefusedSize, out);
      return;
    case kFileRead:
      break;
  }
  out.Add(MarkerLine(XclKeywordName(XCLK_START_MARKER), resolved));
  m_Open.Add(resolved);
  AppendLines(lines, GetFolderOfPath(resolved), depth, out);
  m_Open.RemoveAt(m_Open.GetSize() - 1);
  out.Add(MarkerLine(XclKeywordName(XCLK_END_MARKER), resolved));
}

void CListReader::AppendLines(const CStringArray& lines, const CString& folder, int depth, CStringArray& out) {
  for (int i = 0; i < lines.GetSize(); ++i) {
    const CString& line = lines[i];
    CString file;
    // A line holding a NUL is never followed: its name would end at the NUL.
    if (line.str().find('\0') == std::string::npos && IncludedFile(line, file)) {
      AppendAt(file, folder, depth + 1, out);
      continue;
    }
    if (m_StopAtMenu && StartsWithNoCase(line, XclKeywordName(XCLK_MENU))) break;
    // A line of a file is never one of the reader's markers: one that begins like a marker is
    // kept with a blank before it (a kept line never begins with one), so it is no marker to any
    // reader of the expanded list (a run passes it without changing its folders).
    if (MarkerKind(line) != 0)
      out.Add(" " + line);
    else
      out.Add(line);
  }
}

void CListReader::ForEachLine(const CStringArray& lines, const CString& topFolder,
                              const std::function<bool(const CString& line, const CString& folder, int depth)>& visit) {
  CStringArray folders;  // the folder of each open block, outermost first
  for (int i = 0; i < lines.GetSize(); ++i) {
    const CString& line = lines[i];
    const int kind = MarkerKind(line);
    if (kind > 0) {
      CString file;
      FirstQuotedText(line, file);
      folders.Add(folders.GetSize() == 0 ? topFolder : GetFolderOfPath(file));
    } else if (kind < 0) {
      if (folders.GetSize() > 0) folders.RemoveAt(folders.GetSize() - 1);
    } else {
      const int depth = folders.GetSize();
      if (!visit(line, depth > 0 ? folders[depth - 1] : topFolder, depth)) return;
    }
  }
}
