// The command-list rewrite of the CD tree.
#include "app/cdrewrite.h"

#include <vector>

#include "core/fileutil.h"
#include "core/globals.h"
#include "engine/commands/xclc_jt000.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "engine/parse/xclparams.h"
#include "platform/files.h"
#include "platform/showntext.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cd.h"
#include "resources/dlg_deploy.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

namespace {

CString Join(const CString& folder, const CString& name) { return folder + "\\" + name; }

CString Numbered(const char* name, int number) {
  CString text;
  text.Format("%s%d", name, number);
  return text;
}

CString Resolved(const CString& path, const CString& base) {
  CString p = path;
  ResolvePath(p, base);
  return p;
}

}  // namespace

CCDListRewriter::CCDListRewriter(LPCTSTR targetFolder, int errorMode, ICDRewritePrompts& prompts)
    : m_Target(targetFolder ? targetFolder : ""), m_ErrorMode(errorMode), m_Prompts(prompts) {}

void CCDListRewriter::Reset() {
  m_Include = -1;
  m_IncludeFolder.Empty();
  m_CF = m_RestoreFiles = m_RemoteInstall = m_Btl = m_BaseFiles = m_JT000 = 0;
  m_Open.RemoveAll();
  m_Aborted = FALSE;
}

BOOL CCDListRewriter::ReplaceArgument(CString& line, int n, const CString& text) {
  int quote = -1;
  for (int k = 0; k < n; ++k) {
    const int open = line.Find('"', quote + 1);
    if (open < 0) return FALSE;
    const int close = line.Find('"', open + 1);
    if (close < 0) return FALSE;
    if (k == n - 1) {
      line = line.Left(open + 1) + text + line.Mid(close);
      return TRUE;
    }
    quote = close;
  }
  return FALSE;
}

// Two different files under one name in one folder would let the CD run the wrong one.
BOOL CCDListRewriter::AddFile(const CString& source, const CString& destination, CStringArray& sources,
                              CStringArray& destinations) {
  for (int i = 0; i < destinations.GetSize(); ++i) {
    if (destinations[i].CompareNoCase(destination) != 0) continue;
    if (sources[i].CompareNoCase(source) == 0) return TRUE;
    CString text;
    AfxFormatString2(text, IDS_CD_TWO_SOURCES, sources[i], source);
    m_Prompts.ShowError(text);
    return FALSE;
  }
  sources.Add(source);
  destinations.Add(destination);
  return TRUE;
}

BOOL CCDListRewriter::IsOpenList(const CString& list) const {
  for (int i = 0; i < m_Open.GetSize(); ++i)
    if (m_Open[i].CompareNoCase(list) == 0) return TRUE;
  return FALSE;
}

// A list already being rewritten, or one nested too deep, is treated as missing; so is one that
// cannot be read as a regular file (a link to nothing, a pipe, a folder, no permission).
BOOL CCDListRewriter::OpenList(const CString& list) {
  if (m_Open.GetSize() >= CD_MAX_LIST_DEPTH) return FALSE;
  if (IsOpenList(list)) return FALSE;
  return IsReadableFile(list);
}

// The lines of a list the CD takes; a list that cannot be read after all (gone or changed since
// it was looked at) ends the rewrite with its name, never becomes an empty list on the CD.
BOOL CCDListRewriter::ReadList(const CString& list, std::vector<CString>& lines) {
  if (ReadFileLines(list, lines)) return TRUE;
  CString text;
  AfxFormatString1(text, IDS_FILE_NOT_FOUND, list);
  m_Prompts.ShowError(text);
  return FALSE;
}

// A folder that holds the CD folder is never copied into it (the copy would walk into its own
// copy); a copy that misses files ends the rewrite with the folder's name.
BOOL CCDListRewriter::CopyFolder(const CString& folder, const CString& destination) {
  CString outer = folder;
  while (!outer.IsEmpty() && outer[outer.GetLength() - 1] == '\\') outer.Truncate(outer.GetLength() - 1);
  outer += "\\";
  const CString inner = m_Target + "\\";
  CString text;
  if (inner.Left(outer.GetLength()).CompareNoCase(outer) == 0) {
    AfxFormatString1(text, IDS_CD_FOLDER_HOLDS_TARGET, folder);
    m_Prompts.ShowError(text);
    return FALSE;
  }
  // The CD, and the card or controller its lists write to, hold one of two names that differ
  // only in case: such a folder is refused before anything of it is copied.
  std::vector<TCaseClash> clashes;
  if (!FindCaseClashes(folder, clashes)) {
    AfxFormatString2(text, IDS_NAMES_DIFFER_IN_CASE, ShownName(clashes.front().first),
                     ShownName(clashes.front().second));
    m_Prompts.ShowError(text);
    return FALSE;
  }
  if (!MakeFolder(destination)) return FALSE;
  if (CopyDirectoryTree(folder, destination)) return TRUE;
  AfxFormatString2(text, IDS_DEPLOY_COPY_FAILED, folder, destination);
  m_Prompts.ShowError(text);
  return FALSE;
}

// A folder of the CD tree, made below the CD folder and never through a link (the tree rule of
// platform/files.h); a failure is shown with the folder's name.
BOOL CCDListRewriter::MakeFolder(const CString& folder) {
  if (CreateTreeFolder(m_Target, folder)) return TRUE;
  CString text;
  AfxFormatString1(text, IDS_DEPLOY_FOLDER_FAILED, folder);
  m_Prompts.ShowError(text);
  return FALSE;
}

// A list of the CD tree is a file of the tree: a link in its place is replaced, never written
// through.
int CCDListRewriter::WriteList(const CString& path, const CString& text) {
  CTreeWrite tree;
  if (WriteFileAtomically(path, text.GetString(), static_cast<size_t>(text.GetLength())) && tree.Finish())
    return CD_REWRITE_DONE;
  CString message;
  AfxFormatString1(message, IDS_FILE_WRITE_PROTECTED, path);
  m_Prompts.ShowError(message);
  return CD_REWRITE_ABORTED;
}

CCDListRewriter::LineResult CCDListRewriter::CollectFile(CString& line, int argument, const CString& outFolder,
                                                         const CString& base, const char* folderName, int& counter,
                                                         CStringArray& sources, CStringArray& destinations) {
  CString value;
  if (!CXCLLine(line).GetArgument(argument, value)) return LINE_KEEP;
  const CString path = Resolved(value, base);
  if (!IsReadableFile(path)) return m_Prompts.AskMissingFile(path, line) ? LINE_DROP : LINE_ABORT;
  const CString name = GetFileNameOfPath(path);
  CString folder = outFolder, relative = ".\\" + name;
  if (folderName) {
    folder = Join(outFolder, Numbered(folderName, counter));
    if (!MakeFolder(folder)) return LINE_ABORT;
    relative = ".\\" + Numbered(folderName, counter) + "\\" + name;
    ++counter;
  }
  if (!AddFile(path, Join(folder, name), sources, destinations)) return LINE_ABORT;
  ReplaceArgument(line, argument, relative);
  return LINE_KEEP;
}

CCDListRewriter::LineResult CCDListRewriter::CollectList(CString& line, const CString& outFolder, const CString& base,
                                                         const char* folderName, int& counter, CStringArray& sources,
                                                         CStringArray& destinations) {
  CString value;
  if (!CXCLLine(line).GetArgument(1, value)) return LINE_KEEP;
  const CString path = Resolved(value, base);
  if (!OpenList(path)) return m_Prompts.AskMissingFile(path, line) ? LINE_DROP : LINE_ABORT;
  const CString sub = Numbered(folderName, counter++);
  const CString folder = Join(outFolder, sub);
  if (!MakeFolder(folder)) return LINE_ABORT;
  if (CopySubList(path, folder, sources, destinations) != CD_REWRITE_DONE) return LINE_ABORT;
  ReplaceArgument(line, 1, ".\\" + sub + "\\" + GetFileNameOfPath(path));
  return LINE_KEEP;
}

// An included list is written into a numbered Inc folder of its own below the folder of the list
// that includes it, so that two included lists of one name never share a file and the Include
// still names its list from where it stands (an Include is read beside the file that holds it).
// Each Include takes the next number of one counter for the whole CD.
CCDListRewriter::LineResult CCDListRewriter::RewriteInclude(CString& line, const CString& outFolder,
                                                            const CString& base, CStringArray& sources,
                                                            CStringArray& destinations) {
  CString value;
  if (!CXCLLine(line).GetArgument(1, value)) return LINE_KEEP;
  const CString path = Resolved(value, base);
  if (!OpenList(path)) return m_Prompts.AskMissingFile(path, line) ? LINE_DROP : LINE_ABORT;
  if (m_Include < 0) m_Include = 0;
  const CString sub = Numbered("Inc", m_Include++);
  ReplaceArgument(line, 1, ".\\" + sub + "\\" + GetFileNameOfPath(path));
  const CString outer = m_IncludeFolder;
  m_IncludeFolder = Join(outFolder, sub);
  const int result = RewriteCommandList(path, sources, destinations);
  m_IncludeFolder = outer;
  return result == CD_REWRITE_DONE ? LINE_KEEP : LINE_ABORT;
}

CCDListRewriter::LineResult CCDListRewriter::RewriteLine(CString& line, const CString& outFolder, const CString& base,
                                                         BOOL subList, CStringArray& sources,
                                                         CStringArray& destinations) {
  const CString keyword = CXCLLine(line).GetKeyword();
  auto is = [&](EXclKeyword k) { return keyword.CompareNoCase(XclKeywordName(k)) == 0; };
  if (is(XCLK_DOWNLOAD)) return CollectFile(line, 1, outFolder, base, nullptr, m_CF, sources, destinations);
  if (is(XCLK_INCLUDE)) return RewriteInclude(line, outFolder, base, sources, destinations);
  if (is(XCLK_JT000)) {
    const int failed = RewriteJT000Line(line, outFolder, base, sources, destinations);
    if (subList) {
      ++m_JT000;
      return LINE_KEEP;
    }
    return failed ? LINE_ABORT : LINE_KEEP;
  }
  if (subList) return LINE_KEEP;
  if (is(XCLK_JT_UPDATE_FILE_GENERATE))
    return CollectFile(line, 1, outFolder, base, "JTBaseFiles", m_BaseFiles, sources, destinations);
  if (is(XCLK_TRANSFER_OS_BTL)) return CollectFile(line, 1, outFolder, base, "BTL", m_Btl, sources, destinations);
  if (is(XCLK_CF_GENERATE) || is(XCLK_CF_CREATE_IMAGE))
    return CollectList(line, outFolder, base, "CF", m_CF, sources, destinations);
  if (is(XCLK_CF_RESTORE)) return CollectFile(line, 2, outFolder, base, "CF", m_CF, sources, destinations);
  if (is(XCLK_REMOTE_INSTALL_GENERATE))
    return CollectList(line, outFolder, base, "RemoteInstall", m_RemoteInstall, sources, destinations);
  if (is(XCLK_CF_RESTORE_FILES)) {
    TCFRestoreFilesParams p;
    if (ParseCFRestoreFilesLine(line, p) != 0) return m_Prompts.AskSyntaxError(line) ? LINE_DROP : LINE_ABORT;
    const CString folder = Resolved(p.sourceFolder, base);
    if (!DirectoryExists(folder)) return m_Prompts.AskMissingFolder(folder, line) ? LINE_DROP : LINE_ABORT;
    const CString sub = Numbered("CFRestoreFiles", m_RestoreFiles++);
    if (!CopyFolder(folder, Join(outFolder, sub))) return LINE_ABORT;
    ReplaceArgument(line, 1, ".\\" + sub);
    return LINE_KEEP;
  }
  return LINE_KEEP;
}

int CCDListRewriter::RewriteCommandList(const CString& list, CStringArray& sources, CStringArray& destinations) {
  const BOOL top = m_IncludeFolder.IsEmpty();
  const CString outFolder = top ? m_Target : m_IncludeFolder;
  if (!MakeFolder(outFolder)) return CD_REWRITE_ABORTED;
  const CString base = top ? g_BaseDirectory : GetFolderOfPath(list);
  std::vector<CString> lines;
  if (!ReadList(list, lines)) return CD_REWRITE_ABORTED;
  m_Open.Add(list);
  CString text;
  if (top) {
    text += m_ErrorMode == 1 ? "OnErrorBreak\r\n" : "OnErrorResume\r\n";
    text += "StartQapMan \"LoadLocal\"\r\n\r\n";
  }
  int result = CD_REWRITE_DONE;
  for (CString line : lines) {
    const LineResult r = RewriteLine(line, outFolder, base, FALSE, sources, destinations);
    if (r == LINE_ABORT) {
      result = CD_REWRITE_ABORTED;
      break;
    }
    if (r == LINE_KEEP) text += line + "\r\n";
  }
  m_Open.RemoveAt(m_Open.GetSize() - 1);
  if (top && result == CD_REWRITE_DONE) text += "StopQapMan\r\n";
  // What was rewritten so far stays, as far as it was written.
  const int written = WriteList(Join(outFolder, GetFileNameOfPath(list)), text);
  return result != CD_REWRITE_DONE ? result : written;
}

int CCDListRewriter::CopySubList(const CString& list, const CString& folder, CStringArray& sources,
                                 CStringArray& destinations) {
  std::vector<CString> lines;
  if (!ReadList(list, lines)) return CD_REWRITE_ABORTED;
  m_Open.Add(list);
  CString text;
  int result = CD_REWRITE_DONE;
  for (CString line : lines) {
    const LineResult r = RewriteLine(line, folder, GetFolderOfPath(list), TRUE, sources, destinations);
    if (r == LINE_ABORT) {
      result = CD_REWRITE_ABORTED;
      break;
    }
    if (r == LINE_KEEP) text += line + "\r\n";
  }
  m_Open.RemoveAt(m_Open.GetSize() - 1);
  const int written = WriteList(Join(folder, GetFileNameOfPath(list)), text);
  return result != CD_REWRITE_DONE ? result : written;
}

int CCDListRewriter::RewriteJT000Line(CString& line, const CString& folder, const CString& base, CStringArray& sources,
                                      CStringArray& destinations) {
  const CString name = Numbered("JT000_", m_JT000);
  TJT000FunctionParams p;
  if (CXCLLine(line).ParseJT000(p) != 0) return 1;
  if (p.Function == XCL_JT000_UPDATE) {
    const CString system = Resolved(p.SystemDir, base);
    if (!DirectoryExists(system)) {
      CString text;
      AfxFormatString1(text, IDS_FOLDER_MISSING, system);
      m_Prompts.ShowError(text);
      return 1;
    }
    if (!CopyFolder(system, Join(folder, name))) return 1;
    p.SystemDir = ".\\" + name;
  } else {
    const CString list = Resolved(p.XclFile, base);
    if (!OpenList(list)) {
      // A list that is being rewritten exists: the line names a list that holds it.
      CString text;
      AfxFormatString1(text, IsOpenList(list) ? IDS_CD_LIST_NAMES_ITSELF : IDS_FILE_NOT_FOUND, list);
      m_Prompts.ShowError(text);
      return 1;
    }
    if (!MakeFolder(Join(folder, name))) return 1;
    if (CopySubList(list, Join(folder, name), sources, destinations) != CD_REWRITE_DONE) return 1;
    p.XclFile = ".\\" + name + "\\" + GetFileNameOfPath(list);
  }
  p.TargetDir = "%TEMP%\\" + name;
  line = XCLC_JT000(p).FormatLine();
  ++m_JT000;
  return 0;
}
