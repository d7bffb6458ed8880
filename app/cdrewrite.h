// The command-list rewrite of the CD tree: a list is written into the CD folder with every file
// and folder its lines name collected into numbered subfolders, and each such argument replaced
// by a path relative to the CD. Lists named by other lines are rewritten the same way. Single
// files are collected into two lists (sources, destinations) that the caller copies afterwards.
#pragma once
#include <vector>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

#define CD_REWRITE_DONE 0
#define CD_REWRITE_ABORTED 5
// Lists nested deeper than this are treated as missing.
#define CD_MAX_LIST_DEPTH 32

// The questions and error boxes of the rewrite. Each question returns TRUE to go on without the
// line, FALSE to abort.
class ICDRewritePrompts {
public:
  virtual ~ICDRewritePrompts() = default;
  virtual BOOL AskMissingFile(const CString& path, const CString& line) = 0;
  virtual BOOL AskMissingFolder(const CString& path, const CString& line) = 0;
  virtual BOOL AskSyntaxError(const CString& line) = 0;
  virtual void ShowError(const CString& text) = 0;
};

class CCDListRewriter {
public:
  // errorMode 1: the top-level list breaks on an error, 0: it goes on.
  CCDListRewriter(LPCTSTR targetFolder, int errorMode, ICDRewritePrompts& prompts);

  // Include counter -1, all folder counters 0, nothing collected.
  void Reset();
  // Rewrites the list into the target folder as the top-level list, or, while an Include line is
  // being rewritten, into that Include's own Inc folder (below the folder of the list that holds
  // the Include). CD_REWRITE_DONE or CD_REWRITE_ABORTED; on a failure to
  // write, an error box and CD_REWRITE_ABORTED.
  int RewriteCommandList(const CString& list, CStringArray& sources, CStringArray& destinations);
  int CopySubList(const CString& list, const CString& folder, CStringArray& sources, CStringArray& destinations);
  // 0 done, 1 failed (the line unchanged).
  int RewriteJT000Line(CString& line, const CString& folder, const CString& base, CStringArray& sources,
                       CStringArray& destinations);

  // The quoted argument n (1-based) of a line replaced by text; FALSE when the line has none.
  static BOOL ReplaceArgument(CString& line, int n, const CString& text);

private:
  enum LineResult { LINE_KEEP, LINE_DROP, LINE_ABORT };
  LineResult RewriteLine(CString& line, const CString& outFolder, const CString& base, BOOL subList,
                         CStringArray& sources, CStringArray& destinations);
  LineResult CollectFile(CString& line, int argument, const CString& outFolder, const CString& base,
                         const char* folderName, int& counter, CStringArray& sources, CStringArray& destinations);
  LineResult CollectList(CString& line, const CString& outFolder, const CString& base, const char* folderName,
                         int& counter, CStringArray& sources, CStringArray& destinations);
  LineResult RewriteInclude(CString& line, const CString& outFolder, const CString& base, CStringArray& sources,
                            CStringArray& destinations);
  BOOL AddFile(const CString& source, const CString& destination, CStringArray& sources, CStringArray& destinations);
  BOOL OpenList(const CString& list);
  BOOL ReadList(const CString& list, std::vector<CString>& lines);
  // TRUE while the list is being rewritten (it holds the line that names it).
  BOOL IsOpenList(const CString& list) const;
  BOOL CopyFolder(const CString& folder, const CString& destination);
  BOOL MakeFolder(const CString& folder);
  int WriteList(const CString& path, const CString& text);

  CString m_Target;
  int m_ErrorMode;
  ICDRewritePrompts& m_Prompts;
  int m_Include = -1;      // the number of the next Inc folder (-1 before the first)
  CString m_IncludeFolder;  // the Inc folder of the included list being rewritten ("" for the top list)
  int m_CF = 0, m_RestoreFiles = 0, m_RemoteInstall = 0, m_Btl = 0, m_BaseFiles = 0, m_JT000 = 0;
  CStringArray m_Open;  // the lists being rewritten, outermost first
  BOOL m_Aborted = FALSE;
};
