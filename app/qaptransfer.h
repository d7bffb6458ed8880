// The application shell: the application object, the document (the command-list file), the
// list view that holds the rows, and the main frame.
#pragma once
#include "core/globals.h"
#include "platform/arrays.h"
#include "platform/files.h"
#include "platform/cstring.h"
#include "platform/textfile.h"
#include "platform/win/appframe.h"
#include "platform/win/controls.h"
#include "platform/win/frame.h"
#include "platform/win/print.h"
#include "resources/commands.h"
#include "resources/menu_main.h"
#include "resources/str_engine.h"
#include "resources/str_shared.h"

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
// How the frame is shown in the start mode the command line chose (SW_SHOWNORMAL, SW_HIDE or
// SW_MINIMIZE): the batch modes hidden, minimised with "-showtask" (a task entry to watch); the
// hardware-list mode minimised unless it runs silently without "-showtask".
int StartFrameShowCommand(const TCommandLineResult& c);
// The process exit status of an exit code: its low byte, 255 for a non-zero code whose low byte
// is 0.
int ExitStatusOfCode(int code);

class CQAPTransferView;

// Answers a file dialog for the document's Open and Save As: TRUE and the chosen path on OK.
// open: an open dialog (file must exist), else a save dialog with the overwrite prompt.
typedef BOOL (*PFN_ASK_LIST_PATH)(BOOL open, const CString& proposed, CString& chosen);

// Why a list cannot be opened, with the text that names it and says so: something that is no file
// stands at the path (a folder, a pipe, a socket, a device, a link loop), or a file larger than a
// list may be (judged from its status, before a byte is read). FALSE for a list that can be read
// and for a path where nothing is (each caller has its own text for a missing list).
BOOL ListRefusalText(const CString& path, CString& text);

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
  // The rows of a file's bytes as a run reads its lines (UTF-8, else Windows-1252; CR LF, LF or a
  // lone CR ends a row; one empty row before the append row is dropped); the result ends with the
  // append row. encoding and lineEnd, when given, get the file's encoding and its line end.
  static void SplitRows(const CByteArray& content, CStringArray& rows, TTextEncoding* encoding = nullptr,
                        CString* lineEnd = nullptr);
  // The file content of the rows: every row followed by lineEnd (CR LF for a new list).
  static CString JoinRows(const CStringArray& rows, const char* lineEnd = "\r\n");
  int AskSaveChanges();
  void CheckFileChangedOnDisk();
  void AddRecentFile(LPCTSTR path);
  // The list of a batch or user-mode run goes to the head of the recent files as an opened
  // list does (the stored files are read first: those starts do not load them).
  void AddRecentFileOfRun(LPCTSTR path);
  static int ReadRecentFiles(CStringArray& files);
  void EnsureLastRowVisible();
  // Commands.
  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  void OnRecentFile(UINT id);
  // The file dialog used by Open and Save As (another may be set in its place).
  static PFN_ASK_LIST_PATH s_AskPath;
  int m_FirstStart = 1;
  int m_SaveFailed = 0;
  int m_OpenTried = 0;
  int m_Asking = 0;
  SYSTEMTIME m_StoredTime{};
  CString m_StoredPath;
  // The encoding and the line end the list was read with; a save writes them again. A new list
  // is UTF-8 with CR LF.
  TTextEncoding m_Encoding = kTextUtf8;
  CString m_LineEnd = "\r\n";

private:
  // The ask-to-save step of New, Open and the recent files: FALSE when the command stops.
  BOOL ContinueAfterAsk();
  void OpenFromCommand(const CString& path);
  void StartEmptyList();
  void StoreFileTime(const CString& path);
};

// The document the reopen timer of the first start reaches.
extern CQAPTransferDoc* g_Document;
// Recent files: four slots, newest first; a slot is in use when g_ViewCommandFlags[8 + k] is 1.
extern char g_RecentFiles[4][260];
extern int g_DocumentModified;
// Enable states of the editing commands (index: 0 Cut, 1 Copy, 2 Paste, 3 Edit selection,
// 4 Delete selection, 5 Clear list, 6 Set remark, 7 Remove remark, 8..11 recent file 1..4 in use).
extern int g_ViewCommandFlags[12];

// Measures the width of a text as one line, in pixels (the view's device context, or another
// measure set in its place).
typedef int (*PFN_TEXT_WIDTH)(const CString& text, void* context);
// Tool-tip wrapping of a row wider than the limit: CR LF after the last line feed, comma or blank
// before the overflow; a text that cannot be broken stays as it is; after a line feed the rest is
// cut to the limit and " ..." is appended.
CString WrapTooltipText(const CString& text, int limit, PFN_TEXT_WIDTH measure, void* context);
// Pagination: the rows from 'first' on that go on one page. heightOf measures the text of the
// rows (each followed by CR LF) word-wrapped into the page width; a page ends before the row whose
// text would reach the bottom (a row alone on its page is printed, clipped). Returns the row after
// the page.
typedef int (*PFN_TEXT_HEIGHT)(const CString& text, void* context);
int PaginateRows(const CStringArray& rows, int first, int pageHeight, PFN_TEXT_HEIGHT heightOf, void* context);

class CQAPTransferView : public CView {
public:
  CQAPTransferView();
  ~CQAPTransferView() override;
  CQAPTransferDoc* GetDocument() const { return static_cast<CQAPTransferDoc*>(m_pDocument); }
  BOOL Create(CFrameWnd* frame, CDocument* document) override;
  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Printing: each page holds the rows from m_NextPrintRow on that fit its drawing rectangle.
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  // Runs the open list in a fresh interpreter and run dialog; in the batch modes the program is
  // closed afterwards.
  void RunCommandList(int serviceMode);
  HWND GetListHandle() const { return m_List.m_hWnd; }
  // Rows.
  void InsertLines(const CString& text);
  void InsertLine(const CString& text, int where, BOOL select);
  void SelectAndShow(int row);
  BOOL DeleteSelectedLine();
  void UpdateCommandUIFlags();
  BOOL LabelExists(const CString& name, int skip) const;
  BOOL EditSelection();
  BOOL EditSelectedLine(const CString& text, int row);
  // The editor that editing a row of this text opens (null: none); the one rule of Space, a double
  // click and Edit selection, which is enabled by it.
  static const struct TKeywordWindow* RowEditor(const CString& text);
  void MoveDraggedLine();
  // The item count of the list after m_Lines changed, and a repaint.
  void RefreshList();
  int GetFirstSelectedRow() const;
  int GetLastSelectedRow() const;
  // Editing commands.
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnSetRemark();
  void OnRemoveRemark();
  void OnClearList();
  void OnKey(int virtualKey);
  void OnShowLogFile();
  void OnDeleteLogFile();
  // The context menu: at the screen point, or (-1, -1) below the selected row.
  void OnContextMenu(POINT screen);
  // The log file as Show and Delete use it: resolved against the base folder as a run does.
  static CString LogFilePath();
  // The rows of the open list, always ending with the empty append row.
  CStringArray m_Lines;
  int m_SourceRow = -1;
  int m_DropRow = -1;
  int m_HighlightRow = -1;
  int m_Dragging = 0;
  int m_DragPending = 0;
  int m_RecentPending[3] = {1, 1, 1};
  POINT m_DropPoint{0, 0};
  HWND m_DropWnd = nullptr;
  CDragImage m_DragImage;
  CTrackingToolTip m_ToolTip;
  int m_NextPrintRow = 0;

private:
  void OnListNotify(NMHDR* hdr, LRESULT* result);
  void OnMouse(UINT msg, WPARAM keys, POINT client);
  void UpdateTooltip(POINT client);
  void UpdateRecentFileEntry(CCmdUI* ui);
  CListCtrl m_List;
};

typedef void (*PFN_SHOW_TOPIC)(int topic);

class CMainFrame : public CFrameWnd {
public:
  // Where F1 and the help commands show their topic (ShowHelp, or a handler set in its place).
  static PFN_SHOW_TOPIC s_ShowTopic;
  CMainFrame();
  ~CMainFrame() override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // F1: the topic of a highlighted menu entry, or of the selected row's keyword.
  BOOL OnHelpInfo(HELPINFO* info);
  CToolBar m_wndToolBar;
  CToolBar m_wndCommandListBar;
  CToolBar m_wndGeneralBar;
  CStatusBar m_wndStatusBar;
};

// Help topics: of a command id (menu entries; insert commands by the keyword they insert), and of
// a keyword (100 onwards; 0 when it has none).
UINT HelpTopicOfCommand(UINT id);
UINT HelpTopicOfKeyword(const CString& keyword);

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
  void ShowStartErrorText(const CString& text, int exitCode);
  // The list of a batch, user-mode or generator start: FALSE, once its text is shown and the exit
  // code set, when it is missing, no file or larger than a list may be.
  BOOL CheckStartList(const CString& path);
  // Mode 5: the user-mode window on the list, modal.
  void RunUserMode(const CString& path);
  // Mode 7: the generator the list's scan chooses.
  void RunGenerator(const CString& path);
  BOOL m_LogRegistered = FALSE;
};
