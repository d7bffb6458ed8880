// Loading a command list with its Includes into the lines of a run, and the label search of jumps.
//
// The list reader (engine/parse/listreader.h) reads the lines, wraps each file in its markers and
// follows the Includes; an Include it refused keeps its reason here, for the Include line to
// fail with when it is executed.
#include "engine/run/runlines.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/run/engineglue.h"
#include "engine/run/step.h"
#include "resources/str_hardening.h"
#include "resources/str_engine.h"

namespace {

// The first quoted argument of a line: the text between its first two double quotes.
BOOL FirstQuotedArgument(const CString& line, CString& out) {
  int a = line.Find('"');
  if (a < 0) return FALSE;
  int b = line.Find('"', a + 1);
  if (b < 0) return FALSE;
  out = line.Mid(a + 1, b - a - 1);
  return TRUE;
}

CString MarkerLine(const char* keyword, const CString& path) { return CListReader::MarkerLine(keyword, path); }

// The text number of each reason the reader refuses an Include for.
UINT RefusalTextId(UINT reason) {
  switch (reason) {
    case CListReader::kRefusedCycle:
      return IDS_INCLUDE_REFUSED_CYCLE;
    case CListReader::kRefusedDepth:
      return IDS_INCLUDE_REFUSED_DEPTH;
    default:
      return IDS_INCLUDE_REFUSED_SIZE;
  }
}

}  // namespace

CXclRunLines::CXclRunLines() = default;
CXclRunLines::~CXclRunLines() = default;

CListReader CXclRunLines::NewReader(int mode) const {
  CListReader reader;
  if (EngineBaseDirectoryGiven()) reader.SetFixedBase(EngineBaseDirectory());
  reader.SetStopAtMenu(mode == XCL_LOAD_USERMODE);
  return reader;
}

void CXclRunLines::KeepRefusals(const CListReader& reader) {
  for (int i = 0; i < reader.GetRefusedLines().GetSize(); ++i) {
    m_RefusedLines.Add(reader.GetRefusedLines()[i]);
    m_RefusedReasons.Add(RefusalTextId(reader.GetRefusedReasons()[i]));
  }
}

void CXclRunLines::Load(LPCTSTR path, LPCTSTR baseFolder, int mode, CStringArray* target) {
  const bool replaces = mode == XCL_LOAD_USERMODE || mode == XCL_LOAD_RUN;
  if (replaces) {
    m_Lines.RemoveAll();
    m_RefusedLines.RemoveAll();
    m_RefusedReasons.RemoveAll();
  }
  if (!target) m_LabelIndex.reset();
  CListReader reader = NewReader(mode);
  reader.AppendFile(path ? path : "", baseFolder ? baseFolder : "", target ? *target : m_Lines);
  KeepRefusals(reader);
  if (replaces) {
    // An empty list keeps the step it had: nothing runs to use it.
    m_Count = m_Lines.GetSize();
    if (m_Count > 0) m_ProgressStep = XCL_PROGRESS_MAX / m_Count;
  }
}

void CXclRunLines::LoadRows(const CStringArray& rows, LPCTSTR path, LPCTSTR baseFolder) {
  CStringArray lines;
  CListReader reader = NewReader(XCL_LOAD_RUN);
  reader.AppendRows(rows, path ? path : "", baseFolder ? baseFolder : "", lines);
  Set(lines);
  m_RefusedLines.RemoveAll();
  m_RefusedReasons.RemoveAll();
  KeepRefusals(reader);
}

void CXclRunLines::Set(const CStringArray& lines) {
  m_Lines.Copy(lines);
  m_LabelIndex.reset();
  SetCount(m_Lines.GetSize());
}

void CXclRunLines::Clear() {
  m_Lines.RemoveAll();
  m_LabelIndex.reset();
}

void CXclRunLines::Recount() { SetCount(m_Lines.GetSize()); }

void CXclRunLines::SetCount(int count) {
  m_Count = count;
  m_ProgressStep = count > 0 ? XCL_PROGRESS_MAX / count : 0;
}

CString CXclRunLines::At(int index) const {
  return index >= 0 && index < m_Lines.GetSize() ? m_Lines[index] : CString();
}

UINT CXclRunLines::RefusalOf(const CString& line) const {
  for (int i = 0; i < m_RefusedLines.GetSize() && i < m_RefusedReasons.GetSize(); ++i)
    if (m_RefusedLines[i] == line) return m_RefusedReasons[i];
  return 0;
}

CString CXclRunLines::LabelName(const CString& line) {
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
struct CXclRunLines::TLabelIndex {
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
  const int kind = CListReader::MarkerKind(line);
  return kind > 0 ? kStartMarker : kind < 0 ? kEndMarker : kNoMarker;
}

}  // namespace

int CXclRunLines::FindLabel(const CString& label, int from) {
  const int count = m_Lines.GetSize();
  if (!m_LabelIndex || m_LabelIndex->lineCount != count) {
    auto index = std::make_unique<TLabelIndex>();
    index->lineCount = count;
    index->blockEnd.assign(static_cast<size_t>(count), -1);
    std::vector<int> depthBefore(static_cast<size_t>(count) + 1, 0);
    for (int i = 0; i < count; ++i) {
      TMarkerKind kind = MarkerKind(m_Lines[i]);
      depthBefore[i + 1] = depthBefore[i] + (kind == kStartMarker ? 1 : kind == kEndMarker ? -1 : 0);
    }
    // The nearest end marker behind each line, per depth (depths lie in -count..count).
    std::vector<int> nextEnd(static_cast<size_t>(2 * count + 1), -1);
    for (int i = count - 1; i >= 0; --i) {
      const size_t level = static_cast<size_t>(depthBefore[i] + count);
      if (MarkerKind(m_Lines[i]) == kEndMarker) nextEnd[level] = i;
      index->blockEnd[i] = nextEnd[level];
    }
    m_LabelIndex = std::move(index);
  }
  TLabelIndex& index = *m_LabelIndex;
  const int at = from;
  const int end = at >= 0 && at < count ? index.blockEnd[at] : -1;
  if (end >= 0) {
    auto found = index.blocks.find(end);
    if (found == index.blocks.end()) {
      TLabelIndex::TBlock block;
      // The block's start marker: the nearest one before its end that names the same file.
      CString name;
      FirstQuotedArgument(m_Lines[end], name);
      CString marker = MarkerLine("@START@", name);
      for (int i = end; i >= 0; --i) {
        const CString& line = m_Lines[i];
        if (line.GetLength() >= marker.GetLength() && line.Left(marker.GetLength()).CompareNoCase(marker) == 0) {
          block.first = i + 1;
          break;
        }
      }
      // The labels of the block's own lines.
      int depth = 0;
      for (int i = block.first; i < end; ++i) {
        const CString& line = m_Lines[i];
        TMarkerKind kind = MarkerKind(line);
        if (kind == kStartMarker)
          ++depth;
        else if (kind == kEndMarker)
          --depth;
        else if (depth == 0)
          block.labels.emplace(LabelName(line).str(), i);
      }
      found = index.blocks.emplace(end, std::move(block)).first;
    }
    auto hit = found->second.labels.find(label.str());
    if (hit != found->second.labels.end()) return hit->second;
  }
  return -1;
}
