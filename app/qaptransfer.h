// The application shell: the application object, the document (the command-list file), the
// list view that holds the rows, and the main frame.
#pragma once
#include "core/globals.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/win/appframe.h"

// Command ids of the shell.
#define ID_RUN_LIST 32790
#define ID_RUN_LIST_SERVICE 32999
#define ID_APP_ABOUT 57664
#define IDR_MAINFRAME_TEMPLATE 129

// What the command line gives besides the program-wide values it sets.
struct TCommandLineResult {
  TStartMode mode = START_INTERACTIVE;
  BOOL showTask = FALSE;
  BOOL silentHwList = FALSE;
  BOOL debug = FALSE;
  BOOL developer = FALSE;
  BOOL listGiven = FALSE;
  CString listFile;       // trimmed, as given (host paths converted)
  CString logFile;        // empty when none was given
  BOOL hwcGiven = FALSE;
  CString hwcFolder;
  BOOL baseGiven = FALSE, binGiven = FALSE;
  CString baseFolder, binFolder;
  BOOL connGiven = FALSE;
  CString connection;
};

// Host paths that enter on the command line ("/..." and the values of -DIR:, -BINDIR:, -HWCDIR:)
// become "C:\..." text; such an argument is never taken for an option.
CString ConvertHostArgument(const CString& argument);
// Reads the arguments 1..argc-1 by the start-up rules (argument 0 is the program).
void ParseStartCommandLine(const CStringArray& args, TCommandLineResult& r);
// The process exit status of an exit code: its low byte, 255 for a non-zero code whose low byte
// is 0.
int ExitStatusOfCode(int code);

class CQAPTransferView;

class CQAPTransferDoc : public CDocument {
public:
  CQAPTransferDoc();
  ~CQAPTransferDoc() override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(LPCTSTR path) override;
  BOOL OnSaveDocument(LPCTSTR path) override;
  BOOL SaveModified() override;
  void SetModifiedTitle(BOOL modified);
  CQAPTransferView* GetListView() const;
  // The rows of file content by the loader's rules (CR LF ends a row; one empty row before the
  // append row is dropped); the result ends with the append row.
  static void SplitRows(const CByteArray& content, CStringArray& rows);
  int m_FirstStart = 1;
  int m_SaveFailed = 0;
  int m_OpenTried = 0;
  CString m_StoredPath;
};

class CQAPTransferView : public CView {
public:
  CQAPTransferView();
  CQAPTransferDoc* GetDocument() const { return static_cast<CQAPTransferDoc*>(m_pDocument); }
  // Runs the open list in a fresh interpreter and run dialog; in the batch modes the program is
  // closed afterwards.
  void RunCommandList(int serviceMode);
  // The rows of the open list, always ending with the empty append row.
  CStringArray m_Lines;
};

class CMainFrame : public CFrameWnd {
public:
  CMainFrame();
};

class CQAPTransferApp : public CWinApp {
public:
  CQAPTransferApp();
  BOOL InitInstance() override;
  int ExitInstance() override;
  TCommandLineResult m_CommandLine;

private:
  // The start mode's work after the document start; FALSE when the program is to close at once.
  void DispatchStartMode();
  void CloseFrame();
  void ShowStartError(UINT stringId, LPCTSTR arg, int exitCode);
  BOOL m_LogRegistered = FALSE;
};
