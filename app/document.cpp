// The document: reading and writing the command-list file byte for byte, and the run launcher
// of the list view.
#include <climits>
#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

#include "app/qaptransfer.h"
#include "app/shellcommands.h"
#include "core/fileutil.h"
#include "core/listfile.h"
#include "core/settings.h"
#include "core/ui/filetexts.h"
#include "editors/keywordwindows.h"
#include "engine/parse/listreader.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/showntext.h"
#include "platform/sysmessage.h"
#include "resources/str_hardening.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"

// ---- document ----------------------------------------------------------------------------------

CQAPTransferDoc* g_Document = nullptr;
char g_RecentFiles[4][260] = {};
int g_DocumentModified = 0;

namespace {


HWND MainWindow() { return AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr; }

void ShowFileError(UINT stringId, const CString& path) {
  CString text;
  AfxFormatString1(text, stringId, path);
  ::MessageBox(MainWindow(), text, "QAP Transfer", MB_OK | MB_ICONERROR);
}

}  // namespace

BOOL ListRefusalText(const CString& path, CString& text) {
  if (NotAFileText(path, text)) return TRUE;
  ULONGLONG size = 0;
  if (GetPathKind(path, &size) != PATH_FILE || size <= CListReader::kMaxFileBytes) return FALSE;
  AfxFormatString1(text, IDS_LIST_TOO_LARGE, ShownName(path));
  return TRUE;
}

namespace {

BOOL AskPathWithDialog(BOOL open, const CString& proposed, CString& chosen) {
  CString filter;
  filter.LoadString(IDS_FILTER_COMMAND_LIST);
  CFileDialog dlg(open, open ? nullptr : "xcl", proposed.IsEmpty() ? nullptr : proposed.GetString(),
                  open ? (OFN_FILEMUSTEXIST | OFN_HIDEREADONLY) : (OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY), filter);
  if (dlg.DoModal() != IDOK) return FALSE;
  chosen = dlg.GetPathName();
  return TRUE;
}

// The last-write time of a file as the file system reports it; FALSE when it cannot be read.
BOOL FileWriteTime(const CString& path, SYSTEMTIME& st) {
  CHandle h(::CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return FALSE;
  FILETIME write{};
  return ::GetFileTime(h.Get(), nullptr, nullptr, &write) && ::FileTimeToSystemTime(&write, &st);
}

bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour && a.wMinute == b.wMinute &&
         a.wSecond == b.wSecond;
}

void MoveBaseFolderTo(const CString& path) {
  if (g_BaseDirectoryGiven) return;
  CString folder = GetFolderOfPath(path);
  if (!folder.IsEmpty()) g_BaseDirectory = folder;
}

// Opening and saving set the current folder to the root of the system drive.
void CurrentFolderToSystemRoot() { ::SetCurrentDirectory("C:\\"); }

}  // namespace

PFN_ASK_LIST_PATH CQAPTransferDoc::s_AskPath = &AskPathWithDialog;

namespace {

// Tells that a setting was not stored because its text holds a line end.
void ShowSettingRefused(LPCTSTR section, LPCTSTR key, LPCTSTR value) {
  CString where;
  where.Format("[%s] %s", section ? section : "", key ? key : "");
  CString text;
  AfxFormatString2(text, IDS_SETTING_LINE_END_REFUSED, where, value);
  ::MessageBox(MainWindow(), text, "QAP Transfer", MB_OK | MB_ICONWARNING);
}

}  // namespace

CQAPTransferDoc::CQAPTransferDoc() {
  g_Document = this;
  SetSettingRefusedHandler(&ShowSettingRefused);
  AddCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  AddCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  AddCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
  AddUpdate(ID_FILE_SAVE, [](CCmdUI* ui) { ui->Enable(g_DocumentModified != 0); });
  AddCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
  AddCommandRange(ID_RECENT_FIRST, ID_RECENT_FIRST + 3, [this](UINT id) { OnRecentFile(id); });
  // The insert commands belong to the document; their rows go in through the view.
  for (const TKeywordWindow& w : KeywordWindows()) {
    if (!w.insertCommand) continue;
    UINT id = w.insertCommand;
    AddCommand(id, [this, id] { RunInsertCommand(GetListView(), id); });
  }
}

CQAPTransferDoc::~CQAPTransferDoc() {
  if (g_Document == this) g_Document = nullptr;
}

CQAPTransferView* CQAPTransferDoc::GetListView() const { return static_cast<CQAPTransferView*>(GetFirstView()); }

void CQAPTransferDoc::SetModifiedTitle(BOOL modified) {
  CString title = GetTitle();
  if (modified) {
    g_DocumentModified = 1;
    if (title.Find('*') < 0) title += "*";
  } else {
    g_DocumentModified = 0;
    title.Remove('*');
  }
  SetTitle(title);
  SetModifiedFlag(modified);
  if (CWnd* main = AfxGetMainWnd())
    if (auto* frame = dynamic_cast<CFrameWnd*>(main)) frame->UpdateFrameTitle();
}

void CQAPTransferDoc::SplitRows(const CByteArray& content, CStringArray& rows, TTextEncoding* encoding,
                                CString* lineEnd) {
  const std::string text =
      TextFromFileBytes(std::string_view(reinterpret_cast<const char*>(content.GetData()),
                                         static_cast<size_t>(content.GetSize())),
                        encoding);
  SplitListRows(text.data(), text.size(), rows);
  if (lineEnd) *lineEnd = FirstLineEnd(text);
}

CString CQAPTransferDoc::JoinRows(const CStringArray& rows, const char* lineEnd) { return JoinListRows(rows, lineEnd); }

void CQAPTransferDoc::StoreFileTime(const CString& path) {
  m_StoredPath = path;
  SYSTEMTIME st{};
  if (FileWriteTime(path, st)) m_StoredTime = st;
}

void CQAPTransferDoc::StartEmptyList() {
  m_Encoding = kTextUtf8;
  m_LineEnd = "\r\n";
  if (CQAPTransferView* view = GetListView()) {
    view->m_Lines.RemoveAll();
    view->m_Lines.Add("");
    view->RefreshList();
    view->SelectAndShow(0);
  }
}

BOOL CQAPTransferDoc::OnNewDocument() {
  CQAPTransferView* view = GetListView();
  if (g_StartMode == START_INTERACTIVE && m_FirstStart) {
    m_FirstStart = 0;
    CStringArray recent;
    int n = ReadRecentFiles(recent);
    for (int k = 0; k < 4; ++k) g_ViewCommandFlags[8 + k] = 0;
    for (int k = 0; k < n; ++k) {
      snprintf(g_RecentFiles[k], sizeof g_RecentFiles[k], "%s", recent[k].GetString());
      g_ViewCommandFlags[8 + k] = 1;
    }
    bool opened = false;
    if (n > 0 && ::GetFileAttributes(g_RecentFiles[0]) != INVALID_FILE_ATTRIBUTES && !m_OpenTried) {
      m_OpenTried = 1;
      CString path = g_RecentFiles[0];
      if (OnOpenDocument(path)) {
        MoveBaseFolderTo(path);
        SetPathName(path);
        if (view && view->m_hWnd) view->SetTimer(1, 1, nullptr);
        opened = true;
      }
    }
    if (!opened) {
      if (!CDocument::OnNewDocument()) return FALSE;
      StartEmptyList();
    }
  } else if (g_StartMode == START_INTERACTIVE) {
    if (!CDocument::OnNewDocument()) return FALSE;
    StartEmptyList();
  } else {
    m_FirstStart = 0;
    if (g_StartMode == START_USERMODE) {
      CString title;
      title.LoadString(IDS_USER_MODE_TITLE);
      SetTitle(title);
    }
    if (view) {
      view->m_Lines.RemoveAll();
      view->m_Lines.Add("");
    }
    return TRUE;
  }
  if (view) view->UpdateCommandUIFlags();
  return TRUE;
}

BOOL CQAPTransferDoc::OnOpenDocument(LPCTSTR path) {
  CWaitCursor wait;
  m_OpenTried = 1;
  if (m_FirstStart) {
    m_FirstStart = 0;
    CStringArray recent;
    int n = ReadRecentFiles(recent);
    for (int k = 0; k < 4; ++k) g_ViewCommandFlags[8 + k] = 0;
    for (int k = 0; k < n; ++k) {
      snprintf(g_RecentFiles[k], sizeof g_RecentFiles[k], "%s", recent[k].GetString());
      g_ViewCommandFlags[8 + k] = 1;
    }
  }
  CString file = path ? path : "";
  // What is no list to open (no file, or a file larger than a list may be) is refused with a box
  // that says why, before anything changes: the window keeps its list and its base folder.
  CString refusal;
  if (ListRefusalText(file, refusal)) {
    ::MessageBox(MainWindow(), refusal, "QAP Transfer", MB_OK | MB_ICONERROR);
    return FALSE;
  }
  MoveBaseFolderTo(file);
  std::string bytes;
  if (!::ReadWholeFile(file, bytes, static_cast<size_t>(CListReader::kMaxFileBytes), 0)) {
    // Grown past the limit since its size was judged: refused as the larger file it is now.
    if (::GetLastError() == ERROR_BAD_LENGTH) ShowFileError(IDS_LIST_TOO_LARGE, ShownName(file));
    return FALSE;
  }
  CByteArray content;
  content.SetSize(static_cast<int>(bytes.size()));
  if (!bytes.empty()) memcpy(content.GetData(), bytes.data(), bytes.size());
  CQAPTransferView* view = GetListView();
  if (view) {
    SplitRows(content, view->m_Lines, &m_Encoding, &m_LineEnd);
    view->RefreshList();
    view->SelectAndShow(view->m_Lines.GetSize() - 1);
  }
  StoreFileTime(file);
  SetModifiedTitle(FALSE);
  if (view) view->UpdateCommandUIFlags();
  CurrentFolderToSystemRoot();
  return TRUE;
}

BOOL CQAPTransferDoc::OnSaveDocument(LPCTSTR path) {
  CString file = path ? path : "";
  DWORD attributes = ::GetFileAttributes(file);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    m_SaveFailed = 1;
    ShowFileError(IDS_FILE_WRITE_PROTECTED, file);
    return FALSE;
  }
  CWaitCursor wait;
  const CString oldBase = g_BaseDirectory;
  MoveBaseFolderTo(file);
  // Written to a temporary file and renamed over the old one: a failure leaves the old file whole.
  CQAPTransferView* view = GetListView();
  // The list is written in the encoding and with the line end it was read with.
  const CString listText = view ? JoinRows(view->m_Lines, m_LineEnd) : m_LineEnd;
  TTextEncoding encoding = m_Encoding;
  const std::string content = TextToFileBytes(listText.str(), encoding);
  if (!WriteFileAtomically(file, content.data(), content.size())) {
    // A failed save says why (a missing folder, a full disk, no right to write there) and leaves
    // everything as it was: the rows, the modified mark, the base folder.
    const DWORD error = ::GetLastError();
    g_BaseDirectory = oldBase;
    m_SaveFailed = 1;
    CString text;
    AfxFormatString2(text, IDS_LIST_SAVE_FAILED, file, SystemMessageText(error));
    ::MessageBox(MainWindow(), text, "QAP Transfer", MB_OK | MB_ICONERROR);
    return FALSE;
  }
  m_Encoding = encoding;
  // Only a saved file becomes a recent file.
  AddRecentFile(file);
  StoreFileTime(file);
  CurrentFolderToSystemRoot();
  return TRUE;
}

int CQAPTransferDoc::AskSaveChanges() {
  // The flag tells of a save tried from this question only: a failed save before it kept the
  // modified mark, so the question itself comes again.
  m_SaveFailed = 0;
  if (!IsModified()) return IDNO;
  CString q;
  q.LoadString(IDS_SAVE_CHANGED_LIST);
  int answer = ::MessageBox(MainWindow(), q, "QAP Transfer", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDYES) OnFileSave();
  return answer;
}

BOOL CQAPTransferDoc::ContinueAfterAsk() {
  int answer = AskSaveChanges();
  if (m_SaveFailed) {
    m_SaveFailed = 0;
    SetModifiedTitle(TRUE);
    return FALSE;
  }
  return answer != IDCANCEL;
}

BOOL CQAPTransferDoc::SaveModified() {
  // The batch modes never ask.
  if (g_StartMode != START_INTERACTIVE) return TRUE;
  return ContinueAfterAsk();
}

void CQAPTransferDoc::OnFileNew() {
  if (!ContinueAfterAsk()) return;
  CString title;
  title.LoadString(IDS_UNTITLED);
  SetTitle(title);
  m_strPathName.Empty();
  OnNewDocument();
  SetModifiedTitle(FALSE);
}

void CQAPTransferDoc::OpenFromCommand(const CString& path) {
  if (OnOpenDocument(path)) {
    SetPathName(path);
    AddRecentFile(path);
  }
}

void CQAPTransferDoc::OnFileOpen() {
  if (!ContinueAfterAsk()) return;
  CString path;
  if (!s_AskPath(TRUE, CString(), path)) return;
  OpenFromCommand(path);
}

void CQAPTransferDoc::OnRecentFile(UINT id) {
  if (!ContinueAfterAsk()) return;
  int k = static_cast<int>(id - ID_RECENT_FIRST);
  CString path = g_RecentFiles[k];
  if (::GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) {
    ShowFileError(IDS_FILE_NOT_FOUND, path);
    return;
  }
  OpenFromCommand(path);
}

void CQAPTransferDoc::OnFileSave() {
  if (GetPathName().IsEmpty()) {
    OnFileSaveAs();
    return;
  }
  // A failed save keeps the modified mark.
  if (OnSaveDocument(GetPathName())) SetModifiedTitle(FALSE);
}

void CQAPTransferDoc::OnFileSaveAs() {
  CString proposed = "NewXCL";
  if (!GetPathName().IsEmpty()) {
    int dot = GetPathName().ReverseFind('.');
    proposed = dot >= 0 ? GetPathName().Left(dot) : CString();
  }
  CString path;
  if (!s_AskPath(FALSE, proposed, path)) return;
  BOOL modified = IsModified();
  CString oldPath = GetPathName();
  CString oldTitle = GetTitle();
  SetPathName(path);
  if (OnSaveDocument(path)) {
    SetModifiedTitle(FALSE);
  } else {
    // The list stays what it was: its old name (none for a new list) and its modified mark.
    if (!oldPath.IsEmpty()) {
      SetPathName(oldPath);
    } else {
      m_strPathName.Empty();
      SetTitle(oldTitle);
    }
    SetModifiedTitle(modified);
  }
}

void CQAPTransferDoc::CheckFileChangedOnDisk() {
  if (GetPathName().IsEmpty() || m_Asking || GetPathName() != m_StoredPath) return;
  SYSTEMTIME now{};
  if (::GetFileAttributes(m_StoredPath) == INVALID_FILE_ATTRIBUTES || !FileWriteTime(m_StoredPath, now)) return;
  if (SameSecond(now, m_StoredTime)) return;
  m_Asking = 1;
  CString q;
  q.LoadString(IDS_LIST_CHANGED_OUTSIDE);
  CQAPTransferView* view = GetListView();
  int answer = ::MessageBox(view ? view->m_hWnd : nullptr, q, "QAP Transfer", MB_YESNO | MB_ICONQUESTION);
  if (answer == IDYES)
    OnOpenDocument(m_StoredPath);
  else
    m_StoredTime = now;
  m_Asking = 0;
}

int CQAPTransferDoc::ReadRecentFiles(CStringArray& files) {
  files.RemoveAll();
  CSettingsStore store;
  char names[4][260] = {};
  store.ReadRecentFiles(names);
  for (int k = 0; k < 4 && names[k][0]; ++k) files.Add(names[k]);
  return files.GetSize();
}

void CQAPTransferDoc::AddRecentFileOfRun(LPCTSTR path) {
  CStringArray recent;
  const int n = ReadRecentFiles(recent);
  for (int k = 0; k < 4; ++k) g_ViewCommandFlags[8 + k] = 0;
  for (int k = 0; k < n && k < 4; ++k) {
    snprintf(g_RecentFiles[k], sizeof g_RecentFiles[k], "%s", recent[k].GetString());
    g_ViewCommandFlags[8 + k] = 1;
  }
  AddRecentFile(path);
}

namespace {

// Moves the path to the front of the first n recent files (the oldest drops out when all four
// are used): the count to write, or -1 when it is first already.
int MoveRecentFileToFront(char (&files)[4][260], int n, LPCTSTR path) {
  int found = -1;
  for (int k = 0; k < n; ++k)
    if (strcmp(files[k], path) == 0) found = k;
  if (found == 0) return -1;
  int written;
  if (found < 0) {
    int last = n == 4 ? 3 : n;  // the slot the oldest moves into (dropped when all four are used)
    for (int k = last; k > 0; --k) memcpy(files[k], files[k - 1], sizeof files[k]);
    written = n == 4 ? 4 : n + 1;
  } else {
    for (int k = found; k > 0; --k) memcpy(files[k], files[k - 1], sizeof files[k]);
    written = n;
  }
  snprintf(files[0], sizeof files[0], "%s", path);
  return written;
}

void ShowRecentFiles(const char (&files)[4][260], int count) {
  for (int k = 0; k < 4; ++k) {
    if (&files != &g_RecentFiles) memcpy(g_RecentFiles[k], files[k], sizeof g_RecentFiles[k]);
    g_ViewCommandFlags[8 + k] = k < count ? 1 : 0;
  }
}

}  // namespace

void CQAPTransferDoc::AddRecentFile(LPCTSTR path) {
  // A name that does not fit a slot is refused: cut, it would name another file.
  if (!path || !*path || strlen(path) >= sizeof g_RecentFiles[0]) return;
  // A name with a line end is never stored (it would write lines of its own into the settings);
  // the user is told.
  if (SettingValueRefused("RecentFiles", "FileName1", path)) return;
  // The list is changed as the settings file holds it now, under its lock: a run of another
  // instance that added its list meanwhile keeps its entry.
  bool changed = false;
  CSettingsStore store;
  store.UpdateRecentFiles([&](char (&files)[4][260]) {
    changed = true;
    int n = 0;
    while (n < 4 && files[n][0]) ++n;
    const int written = MoveRecentFileToFront(files, n, path);
    ShowRecentFiles(files, written < 0 ? n : written);
    return written < 0 ? 0 : written;
  });
  if (changed) return;
  // The settings cannot be read or written: the window's own list changes.
  int n = 0;
  while (n < 4 && g_ViewCommandFlags[8 + n]) ++n;
  const int written = MoveRecentFileToFront(g_RecentFiles, n, path);
  if (written > 0) ShowRecentFiles(g_RecentFiles, written);
}

void CQAPTransferDoc::EnsureLastRowVisible() {
  CQAPTransferView* view = GetListView();
  if (view) view->SelectAndShow(view->m_Lines.GetSize() - 1);
}

// ---- view and run launcher ---------------------------------------------------------------------

void CQAPTransferView::RunCommandList(int serviceMode) {
  CQAPTransferDoc* doc = GetDocument();
  CString path = doc ? doc->GetPathName() : CString();
  CRunDlg dialog(nullptr);
  CILManager manager;
  if (g_StartMode == START_INTERACTIVE) {
    CString question;
    question.LoadString(serviceMode ? IDS_CONFIRM_SERVICE_RUN : IDS_CONFIRM_RUN);
    if (::MessageBox(m_hWnd, question, "QAP Transfer", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  manager.SetNotifyWnd(m_hWnd);
  manager.SetOwnerWnd(this);
  manager.SetServiceMode(serviceMode);
  manager.PrepareLogFile();
  CString folder = path.IsEmpty() ? g_BaseDirectory : GetFolderOfPath(path);
  if (!path.IsEmpty() && doc && !doc->IsModified()) {
    manager.LoadCommandFile(path, folder, XCL_LOAD_RUN);
  } else {
    // The rows shown are read as the loader reads a saved file, Includes and refusals alike.
    manager.LoadCommandRows(m_Lines, path, folder);
  }
  dialog.SetManager(&manager);
  dialog.SetServiceMode(serviceMode);
  dialog.DoModal();
  if (g_StartMode == START_SILENT || g_StartMode == START_AUTOMATIC || g_StartMode == START_AUTOCLOSE) {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
  }
}


