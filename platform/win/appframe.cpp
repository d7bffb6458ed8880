// The application framework: the application object, the document template and command routing.
#include "platform/win/appframe.h"

#include "platform/win/app.h"
#include "platform/win/frame.h"

namespace {
// Set by the CWinApp constructor and cleared by its destructor. Command routing, the template and
// OnClose reach the application through it, so each of them allows for null.
CWinApp* g_App = nullptr;
// The main frame was closed (possibly inside a nested modal loop, which then took the quit).
bool g_MainWindowClosed = false;
}

CWinApp* AfxGetApp() { return g_App; }

CWnd* AfxGetMainWnd() { return g_App ? g_App->m_pMainWnd : nullptr; }

// ---- command targets ---------------------------------------------------------------------------

void CCmdTarget::AddCommandRange(UINT first, UINT last, std::function<void(UINT)> fn) {
  m_Table.push_back({first, last, std::move(fn), nullptr});
}

void CCmdTarget::AddUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> fn) {
  m_Table.push_back({first, last, nullptr, std::move(fn)});
}

// The first entry in the order of adding that covers the id and has the wanted kind of handler
// wins; an entry with only the other kind is passed over. Handlers run while the table is being
// walked, so they must not add entries to the same target. For an id added with AddCommand alone,
// an update query returns TRUE with m_bHandled still FALSE and the CCmdUI's state untouched.
BOOL CCmdTarget::HandleOwnCommand(UINT id, CCmdUI* ui) {
  for (const Entry& e : m_Table) {
    if (id < e.first || id > e.last) continue;
    if (ui && e.update) {
      e.update(ui);
      ui->m_bHandled = TRUE;
      return TRUE;
    }
    if (!ui && e.command) {
      e.command(id);
      return TRUE;
    }
  }
  // A command with a handler but no update handler counts as enabled.
  if (ui)
    for (const Entry& e : m_Table)
      if (id >= e.first && id <= e.last && e.command) return TRUE;
  return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, CCmdUI* ui) { return HandleOwnCommand(id, ui); }

// ---- document ----------------------------------------------------------------------------------

BOOL CDocument::OnNewDocument() {
  m_strPathName.Empty();
  m_bModified = FALSE;
  return TRUE;
}

// The base reads nothing from the path and only marks the document unmodified; a derived class
// does the loading. The path is stored later, by OpenDocumentFile through SetPathName, once this
// has returned TRUE.
BOOL CDocument::OnOpenDocument(LPCTSTR path) {
  (void)path;
  m_bModified = FALSE;
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR path) {
  (void)path;
  m_bModified = FALSE;
  return TRUE;
}

// The title becomes the part after the last separator of either kind: for "C:\a\b.txt" cut ends at
// 4 and Mid(5) gives "b.txt". Without a separator cut stays -1 and the whole path is the title.
void CDocument::SetPathName(LPCTSTR path) {
  m_strPathName = path ? path : "";
  CString title = m_strPathName;
  int cut = -1;
  for (int i = 0; i < title.GetLength(); ++i)
    if (title[i] == '\\' || title[i] == '/') cut = i;
  SetTitle(title.Mid(cut + 1));
}

void CDocument::AddView(CView* view) {
  if (view) m_Views.push_back(view);
}

void CDocument::RemoveView(CView* view) {
  for (auto it = m_Views.begin(); it != m_Views.end(); ++it)
    if (*it == view) {
      m_Views.erase(it);
      return;
    }
}

// ---- view --------------------------------------------------------------------------------------

CView::~CView() {
  // This calls into the document, so a view must be deleted before its document; DestroyAll keeps
  // that order.
  if (m_pDocument) m_pDocument->RemoveView(this);
  if (m_hWnd) DestroyWindow();
}

BOOL CView::Create(CFrameWnd* frame, CDocument* document) {
  m_pFrame = frame;
  m_pDocument = document;
  // The view stays registered when a later step fails; its destructor takes it out of the list
  // again.
  if (document) document->AddView(this);
  if (!CreateMessageWindow("View")) return FALSE;
  return frame ? FrameAttachView(frame, this) : TRUE;
}

BOOL CView::OnCmdMsg(UINT id, CCmdUI* ui) {
  if (HandleOwnCommand(id, ui)) return TRUE;
  return m_pDocument ? m_pDocument->OnCmdMsg(id, ui) : FALSE;
}

LRESULT CView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only a zero high word is routed as a command. Other notification codes, and ids that no target
  // holds, go on to CWnd.
  if (msg == WM_COMMAND && HIWORD(wParam) == 0 && OnCmdMsg(LOWORD(wParam), nullptr)) return 0;
  return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- frame -------------------------------------------------------------------------------------

// The frame's window, menus and bars: frame.cpp.

BOOL CFrameWnd::OnCmdMsg(UINT id, CCmdUI* ui) {
  // The view passes what it doesn't hold to its document, so the full order is view, document,
  // frame, application. With no active view the document is not asked either.
  if (m_pActiveView && m_pActiveView->OnCmdMsg(id, ui)) return TRUE;
  if (HandleOwnCommand(id, ui)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app ? app->OnCmdMsg(id, ui) : FALSE;
}

LRESULT CFrameWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == 0 && OnCmdMsg(LOWORD(wParam), nullptr)) return 0;
  if (msg == WM_CLOSE) {
    OnClose();
    // CWnd never sees WM_CLOSE, so a close refused in OnClose leaves the window standing.
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// Only windows are destroyed here; the view, frame and document objects stay with the template
// until DestroyAll.
void CFrameWnd::OnClose() {
  CDocument* doc = m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
  // FALSE from SaveModified cancels the close before anything has been torn down.
  if (doc && !doc->SaveModified()) return;
  if (m_pActiveView && m_pActiveView->m_hWnd) m_pActiveView->DestroyWindow();
  DestroyWindow();
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    // A nested modal loop may take the quit message, so the flag tells AfxWinMain not to start the
    // main loop after InitInstance.
    g_MainWindowClosed = true;
    PostQuitMessage(0);
  }
}

// ---- template ----------------------------------------------------------------------------------

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, std::function<CDocument*()> makeDocument,
                                       std::function<CFrameWnd*()> makeFrame, std::function<CView*()> makeView)
    : m_nResourceId(resourceId),
      m_MakeDocument(std::move(makeDocument)),
      m_MakeFrame(std::move(makeFrame)),
      m_MakeView(std::move(makeView)) {}

CSingleDocTemplate::~CSingleDocTemplate() { DestroyAll(); }

void CSingleDocTemplate::DestroyAll() {
  CWinApp* app = AfxGetApp();
  // Cleared before the frame is deleted, so that AfxGetMainWnd does not hand out a dead pointer.
  if (app && app->m_pMainWnd == m_pFrame) app->m_pMainWnd = nullptr;
  // The view goes first because its destructor still uses the document. The pointers are nulled as
  // they go, so a second call does nothing and OpenDocumentFile can build a new set.
  delete m_pView;
  m_pView = nullptr;
  delete m_pFrame;
  m_pFrame = nullptr;
  delete m_pDocument;
  m_pDocument = nullptr;
}

// The first call builds the three objects and later calls reuse them. A null path and an empty one
// both mean a new document.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR path) {
  if (!m_pDocument) {
    m_pDocument = m_MakeDocument();
    m_pFrame = m_MakeFrame();
    m_pView = m_MakeView();
    // The frame must be loaded before the view is created, since the view attaches itself to it. A
    // null from any factory also ends here, and DestroyAll copes with a partly built set.
    if (!m_pDocument || !m_pFrame || !m_pView || !m_pFrame->LoadFrame(m_nResourceId, "") || !m_pView->Create(m_pFrame, m_pDocument)) {
      DestroyAll();
      return nullptr;
    }
    m_pFrame->SetActiveView(m_pView);
    if (CWinApp* app = AfxGetApp()) app->m_pMainWnd = m_pFrame;
  }
  if (!(path && *path)) {
    CString untitled;
    // Set before OnNewDocument, so an override can still replace the title.
    if (untitled.LoadString(AFX_IDS_UNTITLED)) m_pDocument->SetTitle(untitled);
  }
  BOOL ok = path && *path ? m_pDocument->OnOpenDocument(path) : m_pDocument->OnNewDocument();
  if (!ok) {
    // This also discards a set that an earlier call had built, and the document it held; the next
    // call starts from the factories.
    DestroyAll();
    return nullptr;
  }
  // Only after a successful open; it also replaces the title with the file name.
  if (path && *path) m_pDocument->SetPathName(path);
  m_pView->OnInitialUpdate();
  return m_pDocument;
}

// ---- command line and application ---------------------------------------------------------------

void CCommandLineInfo::Parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!a || a[0] == '-' || a[0] == '/') continue;
    // Only the first argument that is not a flag counts: "-x a.dat b.dat" gives FileOpen with
    // "a.dat". An empty argument is taken too, but OpenDocumentFile then treats its empty name as
    // a new document.
    if (m_nShellCommand == FileNew) {
      m_nShellCommand = FileOpen;
      m_strFileName = a;
    }
  }
}

CWinApp::CWinApp(LPCTSTR appName) : m_strAppName(appName ? appName : "") { g_App = this; }

CWinApp::~CWinApp() {
  // Deleted while g_App still points here, so that DestroyAll can find the application and clear
  // m_pMainWnd.
  delete m_pDocTemplate;
  m_pDocTemplate = nullptr;
  if (g_App == this) g_App = nullptr;
}

// Takes ownership; a template added earlier is deleted together with its document, frame and view.
void CWinApp::AddDocTemplate(CSingleDocTemplate* docTemplate) {
  delete m_pDocTemplate;
  m_pDocTemplate = docTemplate;
}

BOOL CWinApp::ProcessShellCommand(const CCommandLineInfo& info) {
  if (!m_pDocTemplate) return FALSE;
  LPCTSTR path = info.m_nShellCommand == CCommandLineInfo::FileOpen ? info.m_strFileName.GetString() : nullptr;
  return m_pDocTemplate->OpenDocumentFile(path) != nullptr;
}

int AfxWinMain(CWinApp& app, int argc, char** argv) {
  WinLayerInit(argc, argv);
  // Stored after WinLayerInit, which takes argc by reference and may change it.
  app.m_argc = argc;
  app.m_argv = argv;
  g_MainWindowClosed = false;
  // A frame closed during start-up (a batch run ends inside InitInstance's modal run) needs no loop.
  if (app.InitInstance() && !g_MainWindowClosed) RunMessageLoop();
  // Runs even when InitInstance returned FALSE. The message loop's own result is dropped, so the
  // process exit code is what ExitInstance returns, m_nExitCode by default.
  return app.ExitInstance();
}
