// The application framework: an application object with start-up and exit code, the
// single-document template (frame, document, view) and command routing with update handlers.
//
// Routing of a command id (WM_COMMAND to the frame, or a direct OnCmdMsg call): the frame's
// active view, the view's document, the frame, the application. Each target keeps a table of
// command handlers and update handlers; the first target whose table holds the id handles it.
#pragma once
#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "platform/win/window.h"

// The string a new document takes as its title ("Untitled" in the program's language).
#define AFX_IDS_UNTITLED 0xF003

class CDocument;
class CView;
class CFrameWnd;
class CWinApp;
class CMenu;
class CToolBar;
class CStatusBar;

// The state an update handler sets for one command (menu entry or button).
class CCmdUI {
public:
  explicit CCmdUI(UINT id) : m_nID(id) {}
  UINT m_nID;
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
  CString m_strText;
  BOOL m_bTextSet = FALSE;
  BOOL m_bHandled = FALSE;  // an update handler ran
  CMenu* m_pMenu = nullptr;  // the menu of the entry being updated (null for buttons and keys)
  int m_nIndex = -1;         // the entry's position in m_pMenu
  void Enable(BOOL on = TRUE) { m_bEnabled = on ? TRUE : FALSE; }
  void SetCheck(int check = 1) { m_nCheck = check; }
  void SetText(LPCTSTR text) {
    m_strText = text ? text : "";
    m_bTextSet = TRUE;
  }
};

class CCmdTarget {
public:
  virtual ~CCmdTarget() = default;
  // Runs the command (ui null) or its update handler (ui set); TRUE when this target or one it
  // routes to holds the id.
  virtual BOOL OnCmdMsg(UINT id, CCmdUI* ui);
  void AddCommand(UINT id, std::function<void()> fn) { AddCommandRange(id, id, [fn](UINT) { fn(); }); }
  void AddCommandRange(UINT first, UINT last, std::function<void(UINT)> fn);
  void AddUpdate(UINT id, std::function<void(CCmdUI*)> fn) { AddUpdateRange(id, id, std::move(fn)); }
  void AddUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> fn);

protected:
  // The own tables only.
  BOOL HandleOwnCommand(UINT id, CCmdUI* ui);

private:
  struct Entry {
    UINT first, last;
    std::function<void(UINT)> command;
    std::function<void(CCmdUI*)> update;
  };
  std::vector<Entry> m_Table;
};

class CDocument : public CCmdTarget {
public:
  CDocument() = default;
  ~CDocument() override = default;
  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCTSTR path);
  virtual BOOL OnSaveDocument(LPCTSTR path);
  virtual BOOL SaveModified() { return TRUE; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified ? TRUE : FALSE; }
  virtual void SetPathName(LPCTSTR path);
  const CString& GetPathName() const { return m_strPathName; }
  virtual void SetTitle(LPCTSTR title) { m_strTitle = title ? title : ""; }
  const CString& GetTitle() const { return m_strTitle; }
  void AddView(CView* view);
  void RemoveView(CView* view);
  CView* GetFirstView() const { return m_Views.empty() ? nullptr : m_Views.front(); }
  BOOL OnCmdMsg(UINT id, CCmdUI* ui) override { return HandleOwnCommand(id, ui); }

protected:
  CString m_strPathName;
  CString m_strTitle;
  BOOL m_bModified = FALSE;
  std::vector<CView*> m_Views;
};

class CDC;
struct CPrintInfo;

class CView : public CWnd, public CCmdTarget {
public:
  ~CView() override;
  // Printing (platform/win/print.h runs the job): FALSE from OnPreparePrinting cancels it.
  virtual BOOL OnPreparePrinting(CPrintInfo* info) { (void)info; return TRUE; }
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info) { (void)dc; (void)info; }
  virtual void OnPrint(CDC* dc, CPrintInfo* info) { (void)dc; (void)info; }
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info) { (void)dc; (void)info; }
  CDocument* GetDocument() const { return m_pDocument; }
  // A hidden child of the frame that receives messages and timers.
  virtual BOOL Create(CFrameWnd* frame, CDocument* document);
  virtual void OnInitialUpdate() {}
  // The view first, then its document.
  BOOL OnCmdMsg(UINT id, CCmdUI* ui) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
  CDocument* m_pDocument = nullptr;
  CFrameWnd* m_pFrame = nullptr;
};

// What PreCreateWindow may change before the frame's window is made.
struct CREATESTRUCT {
  CString lpszClass;  // the class name the window is published under
  CString lpszName;
  DWORD style = 0;
};

class CFrameWnd : public CWnd, public CCmdTarget {
public:
  ~CFrameWnd() override;
  // The frame's window (hidden until shown): a top-level window with its menu bar (the menu of
  // the template id given to LoadFrame, none for Create), toolbars, status bar and the active
  // view as client. OnCreate runs once the window exists; -1 from it fails the creation.
  virtual BOOL Create(LPCTSTR title);
  BOOL LoadFrame(UINT resourceId, LPCTSTR title = "");
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual int OnCreate() { return 0; }
  // The class name the window was published under.
  CString GetClassName() const { return m_ClassName; }
  CMenu* GetMenu();
  // Rebuilds the shown menu bar after its CMenu changed.
  void DrawMenuBar();
  BOOL LoadAccelTable(UINT id);
  void EnableDocking(DWORD sides) { m_DockSides = sides; }
  DWORD GetDockingSides() const { return m_DockSides; }
  void DockControlBar(CToolBar* bar);
  // The toolbars (all of them together) and the status bar.
  void ShowToolbars(BOOL show);
  BOOL AreToolbarsVisible() const;
  void ShowStatusBar(BOOL show);
  BOOL IsStatusBarVisible() const;
  std::vector<CToolBar*> m_ToolBars;
  CStatusBar* m_pStatusBar = nullptr;
  // The document title part of the window title ("<title> - <application>").
  void UpdateFrameTitle();
  // Runs a command the way a menu entry, button or accelerator does: its update handler first,
  // nothing when it is disabled or no target holds it. TRUE when it ran.
  BOOL RunGatedCommand(UINT id);
  void* m_frameImpl = nullptr;
  CView* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView* view) { m_pActiveView = view; }
  // Routing: the active view (and its document), the frame, the application.
  BOOL OnCmdMsg(UINT id, CCmdUI* ui) override;
  // Runs the update handlers of the id through the routing; FALSE when none holds it.
  BOOL UpdateCommand(CCmdUI& ui) { return OnCmdMsg(ui.m_nID, &ui); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // WM_CLOSE: the document's close check, then the window goes and the message loop ends.
  virtual void OnClose();

protected:
  CView* m_pActiveView = nullptr;
  CString m_ClassName;
  UINT m_nIDResource = 0;
  DWORD m_DockSides = 0;
  CMenu* m_pMenu = nullptr;
  UINT m_nAccelTable = 0;
  friend struct FrameAccess;
};

// The single-document template: one document, one frame, one view, made by the factories.
class CSingleDocTemplate {
public:
  CSingleDocTemplate(UINT resourceId, std::function<CDocument*()> makeDocument, std::function<CFrameWnd*()> makeFrame,
                     std::function<CView*()> makeView);
  ~CSingleDocTemplate();
  // Creates frame, document and view on first use; then the document is started empty (null path,
  // titled by string AFX_IDS_UNTITLED) or opened from the path. Null when that fails (frame and view are then destroyed).
  CDocument* OpenDocumentFile(LPCTSTR path);
  CDocument* GetDocument() const { return m_pDocument; }
  CFrameWnd* GetFrame() const { return m_pFrame; }
  CView* GetView() const { return m_pView; }
  UINT GetResourceId() const { return m_nResourceId; }

private:
  void DestroyAll();
  UINT m_nResourceId;
  std::function<CDocument*()> m_MakeDocument;
  std::function<CFrameWnd*()> m_MakeFrame;
  std::function<CView*()> m_MakeView;
  CDocument* m_pDocument = nullptr;
  CFrameWnd* m_pFrame = nullptr;
  CView* m_pView = nullptr;
};

// The platform's reading of the command line for the document start: arguments that begin with
// '-' or '/' are flags; the first other argument is the file to open.
class CCommandLineInfo {
public:
  enum { FileNew = 0, FileOpen = 1 };
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  void Parse(int argc, char** argv);
};

class CWinApp : public CCmdTarget {
public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;
  virtual BOOL InitInstance() { return TRUE; }
  // Returns the process exit code.
  virtual int ExitInstance() { return m_nExitCode; }
  void AddDocTemplate(CSingleDocTemplate* docTemplate);
  CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  // Opens the file or starts a new document through the template; FALSE when that fails.
  BOOL ProcessShellCommand(const CCommandLineInfo& info);
  BOOL OnCmdMsg(UINT id, CCmdUI* ui) override { return HandleOwnCommand(id, ui); }

  CWnd* m_pMainWnd = nullptr;
  CString m_strAppName;
  int m_nExitCode = 0;
  int m_argc = 0;
  char** m_argv = nullptr;

private:
  CSingleDocTemplate* m_pDocTemplate = nullptr;
};

// The one application object (null before its construction).
CWinApp* AfxGetApp();
// The application's main window (its frame), null when there is none.
CWnd* AfxGetMainWnd();

// Start-up of the window layer, InitInstance, the message loop when it returned TRUE, and
// ExitInstance, whose value is returned.
int AfxWinMain(CWinApp& app, int argc, char** argv);
