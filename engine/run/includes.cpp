// Loading a command list with its Includes into the lines of a run, and the label search of jumps.
//
// Every loaded file stands between a start marker "@START@ "<path>"" and an end marker
// "@END@ "<path>"" with its resolved path; a file that cannot be opened, one that would include
// itself again (directly or through others) and one nested too deep become an "Include" line with
// the path as written, which fails when it is executed (a refused one with its reason). An Include
// line whose file argument does not parse stays as it is and fails as a syntax error.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/textutil.h"
#include "engine/parse/xclline.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "resources/str_hardening.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

namespace {

const DWORD kMaxListFileBytes = 64u * 1024u * 1024u;
const int kMaxLineLength = 2047;  // the longest line kept; longer lines are cut

// The first quoted argument of a line: the text between its first two double quotes.
BOOL FirstQuotedArgument(const CString& line, CString& out) {
  int a = line.Find('"');
  if (a < 0) return FALSE;
  int b = line.Find('"', a + 1);
  if (b < 0) return FALSE;
  out = line.Mid(a + 1, b - a - 1);
  return TRUE;
}

CString MarkerLine(const char* keyword, const CString& path) {
  CString line;
  line.Format("%s \"%s\"", keyword, path.GetString());
  return line;
}

// Reads the whole file; FALSE when it cannot be opened.
BOOL ReadListFile(const CString& path, CString& content) {
  if (::GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) return FALSE;
  CHandle file(::CreateFile(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return FALSE;
  std::string data;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) || got == 0) break;
    data.append(buffer, got);
    if (data.size() > kMaxListFileBytes) break;
  }
  content = CString(data.c_str(), static_cast<int>(data.size()));
  return TRUE;
}

}  // namespace

int CILManager::LoadCommandFile(LPCTSTR path, LPCTSTR baseFolder, int mode, CStringArray* target) {
  if (mode == XCL_LOAD_USERMODE || mode == XCL_LOAD_RUN) {
    m_RunLines.RemoveAll();
    m_LineIndex = 0;
    m_RefusedIncludes.RemoveAll();
    m_RefusedIncludeReasons.RemoveAll();
  }
  if (!target) ForgetLabelIndex();
  CStringArray openFiles;
  ReadCommandFile(path ? path : "", baseFolder ? baseFolder : "", mode, target, 0, openFiles);
  if (mode == XCL_LOAD_USERMODE || mode == XCL_LOAD_RUN) {
    m_LineCount = m_RunLines.GetSize();
    if (m_LineCount > 0) m_ProgressStep = XCL_PROGRESS_MAX / m_LineCount;
    return 1;
  }
  return 0;
}

void CILManager::ReadCommandFile(const CString& path, const CString& folder, int mode, CStringArray* target, int depth,
                                 CStringArray& openFiles) {
  CStringArray& lines = target ? *target : m_RunLines;
  CString resolved = EngineResolvePath(path, EngineBaseDirectoryGiven() ? EngineBaseDirectory() : folder);

  // An Include cycle or a nesting too deep is refused: the Include line stays and fails with the
  // reason when it is executed.
  BOOL tooDeep = depth >= XCL_MAX_INCLUDE_DEPTH;
  BOOL cycle = FALSE;
  for (int i = 0; !tooDeep && !cycle && i < openFiles.GetSize(); ++i)
    if (openFiles[i].CompareNoCase(resolved) == 0) cycle = TRUE;
  CString content;
  if (tooDeep || cycle) {
    EngineDebugLog("Include of \"%s\" refused: %s", resolved.GetString(),
                   cycle ? "included again inside itself" : "nested too deep");
    lines.Add(MarkerLine("Include", path));
    m_RefusedIncludes.Add(MarkerLine("Include", path));
    m_RefusedIncludeReasons.Add(cycle ? IDS_INCLUDE_REFUSED_CYCLE : IDS_INCLUDE_REFUSED_DEPTH);
    return;
  }
  if (!ReadListFile(resolved, content)) {
    lines.Add(MarkerLine("Include", path));
    return;
  }
  openFiles.Add(resolved);
  lines.Add(MarkerLine("@START@", resolved));
  CString fileFolder = EngineFolderOfPath(resolved);

  // Lines end with LF, CR LF or (the last one) with nothing.
  int pos = 0;
  const int length = content.GetLength();
  while (pos < length) {
    int lf = content.Find('\n', pos);
    int end = lf < 0 ? length : lf;
    CString line = content.Mid(pos, end - pos);
    pos = lf < 0 ? length : lf + 1;
    if (!line.IsEmpty() && line[line.GetLength() - 1] == '\r') line = line.Left(line.GetLength() - 1);
    if (line.GetLength() > kMaxLineLength) line = line.Left(kMaxLineLength);
    line.TrimLeft(' ');
    line.TrimRight(' ');
    if (line.IsEmpty()) continue;
    // Only the Include keyword itself ("Includes ..." is another word); a line whose file
    // argument does not parse stays in the run, where it fails as a syntax error.
    CString file;
    if (ExtractKeyword(line).CompareNoCase("Include") == 0 && FirstQuotedArgument(line, file)) {
      ReadCommandFile(file, fileFolder, mode, target, depth + 1, openFiles);
      continue;
    }
    if (mode == XCL_LOAD_USERMODE && StartsWithNoCase(line, "Menu")) break;
    lines.Add(line);
  }
  lines.Add(MarkerLine("@END@", resolved));
  openFiles.RemoveAt(openFiles.GetSize() - 1);
}

void CILManager::SetLines(const CStringArray& lines) {
  m_RunLines.Copy(lines);
  ForgetLabelIndex();
  m_LineCount = m_RunLines.GetSize();
  m_LineIndex = 0;
  m_ProgressStep = m_LineCount > 0 ? XCL_PROGRESS_MAX / m_LineCount : 0;
}

CString CILManager::GetLabelName(const CString& line) {
  if (line.Find(':') < 0) return CString();
  CString label;
  if (!FirstQuotedArgument(line, label)) return CString();
  return label;
}

// The label index of the run's lines. A jump looks for its label among the lines of the file
// block it stands in (nested blocks left out), first match wins; the index answers that with
// what a scan of the block would find, without scanning on every jump:
//   blockEnd[i]  the end marker that closes the block of line i: the first end marker at or
//                after i whose marker depth (start markers minus end markers before it) is that
//                of line i (-1 when none)
//   blocks       per end marker, once a jump needed it: the first line of its block (behind
//                the block's start marker, 0 when none) and the block's labels at depth 0,
//                each name with the first line that carries it
struct CILManager::TLabelIndex {
  struct TBlock {
    int first = 0;
    std::unordered_map<std::string, int> labels;
  };
  int lineCount = 0;
  std::vector<int> blockEnd;
  std::unordered_map<int, TBlock> blocks;
};

namespace {

enum TMarkerKind { kNoMarker, kStartMarker, kEndMarker };

TMarkerKind MarkerKind(const CString& line) {
  if (StartsWithNoCase(line, "@START@")) return kStartMarker;
  if (StartsWithNoCase(line, "@END@")) return kEndMarker;
  return kNoMarker;
}

}  // namespace

void CILManager::GotoLabel(LPCTSTR labelText) {
  CString label = labelText ? labelText : "";
  const int count = m_RunLines.GetSize();
  if (!m_LabelIndex || m_LabelIndex->lineCount != count) {
    auto index = std::make_shared<TLabelIndex>();
    index->lineCount = count;
    index->blockEnd.assign(static_cast<size_t>(count), -1);
    std::vector<int> depthBefore(static_cast<size_t>(count) + 1, 0);
    for (int i = 0; i < count; ++i) {
      TMarkerKind kind = MarkerKind(m_RunLines[i]);
      depthBefore[i + 1] = depthBefore[i] + (kind == kStartMarker ? 1 : kind == kEndMarker ? -1 : 0);
    }
    // The nearest end marker behind each line, per depth (depths lie in -count..count).
    std::vector<int> nextEnd(static_cast<size_t>(2 * count + 1), -1);
    for (int i = count - 1; i >= 0; --i) {
      const size_t level = static_cast<size_t>(depthBefore[i] + count);
      if (MarkerKind(m_RunLines[i]) == kEndMarker) nextEnd[level] = i;
      index->blockEnd[i] = nextEnd[level];
    }
    m_LabelIndex = index;
  }
  TLabelIndex& index = *m_LabelIndex;
  const int at = m_LineIndex.load();
  const int end = at >= 0 && at < count ? index.blockEnd[at] : -1;
  if (end >= 0) {
    auto found = index.blocks.find(end);
    if (found == index.blocks.end()) {
      TLabelIndex::TBlock block;
      // The block's start marker: the nearest one before its end that names the same file.
      CString name;
      FirstQuotedArgument(m_RunLines[end], name);
      CString marker = MarkerLine("@START@", name);
      for (int i = end; i >= 0; --i) {
        const CString& line = m_RunLines[i];
        if (line.GetLength() >= marker.GetLength() && line.Left(marker.GetLength()).CompareNoCase(marker) == 0) {
          block.first = i + 1;
          break;
        }
      }
      // The labels of the block's own lines.
      int depth = 0;
      for (int i = block.first; i < end; ++i) {
        const CString& line = m_RunLines[i];
        TMarkerKind kind = MarkerKind(line);
        if (kind == kStartMarker)
          ++depth;
        else if (kind == kEndMarker)
          --depth;
        else if (depth == 0)
          block.labels.emplace(GetLabelName(line).str(), i);
      }
      found = index.blocks.emplace(end, std::move(block)).first;
    }
    auto hit = found->second.labels.find(label.str());
    if (hit != found->second.labels.end()) {
      m_LineIndex = hit->second;
      return;
    }
  }
  // Not found.
  CString text;
  AfxFormatString1(text, IDS_LABEL_NOT_FOUND, label);
  ReportFailure(text, 0);
}
