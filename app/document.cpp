// The document: reading and writing the command-list file byte for byte, and the run launcher
// of the list view.
#include <cstdio>

#include "app/qaptransfer.h"
#include "core/fileutil.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "engine/parse/xclline.h"
#include "platform/files.h"
#include "platform/win/msgbox.h"

// ---- document ----------------------------------------------------------------------------------

CQAPTransferDoc::CQAPTransferDoc() = default;
CQAPTransferDoc::~CQAPTransferDoc() = default;

CQAPTransferView* CQAPTransferDoc::GetListView() const { return static_cast<CQAPTransferView*>(GetFirstView()); }

void CQAPTransferDoc::SetModifiedTitle(BOOL modified) {
  CString title = GetTitle();
  if (modified) {
    if (title.Find('*') < 0) title += "*";
  } else {
    title.Remove('*');
  }
  SetTitle(title);
  SetModifiedFlag(modified);
}

void CQAPTransferDoc::SplitRows(const CByteArray& content, CStringArray& rows) {
  std::vector<char> text(content.GetData(), content.GetData() + content.GetSize());
  // A file whose last line has no CR LF keeps that line (also when it ends in CR plus text).
  size_t n = text.size();
  if (n < 2 || text[n - 2] != '\r' || text[n - 1] != '\n') {
    text.push_back('\r');
    text.push_back('\n');
  }
  rows.RemoveAll();
  size_t start = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') {
      size_t len = 0;
      while (start + len < i && text[start + len] != '\0') ++len;
      rows.Add(CString(text.data() + start, static_cast<int>(len)));
      start = i + 2;
      ++i;
    }
  }
  rows.Add("");
  int count = rows.GetSize();
  if (count >= 2) {
    CString before = rows[count - 2];
    before.Remove(' ');
    if (before.IsEmpty()) rows.RemoveAt(count - 2);
  }
}

BOOL CQAPTransferDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  m_FirstStart = 0;
  if (CQAPTransferView* view = GetListView()) {
    view->m_Lines.RemoveAll();
    view->m_Lines.Add("");
  }
  return TRUE;
}

BOOL CQAPTransferDoc::OnOpenDocument(LPCTSTR path) {
  m_OpenTried = 1;
  m_FirstStart = 0;
  CString file = path ? path : "";
  if (!g_BaseDirectoryGiven) {
    CString folder = GetFolderOfPath(file);
    if (!folder.IsEmpty()) g_BaseDirectory = folder;
  }
  HANDLE h = ::CreateFile(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  CByteArray content;
  BYTE buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      ::CloseHandle(h);
      return FALSE;
    }
    if (got == 0) break;
    for (DWORD i = 0; i < got; ++i) content.Add(buffer[i]);
  }
  ::CloseHandle(h);
  CQAPTransferView* view = GetListView();
  if (view) SplitRows(content, view->m_Lines);
  m_StoredPath = file;
  SetModifiedTitle(FALSE);
  return TRUE;
}

BOOL CQAPTransferDoc::OnSaveDocument(LPCTSTR path) {
  CString file = path ? path : "";
  DWORD attributes = ::GetFileAttributes(file);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    m_SaveFailed = 1;
    CString text;
    AfxFormatString1(text, 32821, file);
    ::MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, text, "QAP Transfer", MB_OK | MB_ICONERROR);
    return FALSE;
  }
  if (!g_BaseDirectoryGiven) {
    CString folder = GetFolderOfPath(file);
    if (!folder.IsEmpty()) g_BaseDirectory = folder;
  }
  // Written to a temporary file and renamed over the old one: a failure leaves the old file whole.
  CAtomicFileWriter writer;
  BOOL ok = writer.Open(file);
  CQAPTransferView* view = GetListView();
  if (ok && view)
    for (int i = 0; i < view->m_Lines.GetSize() && ok; ++i) ok = writer.Write(view->m_Lines[i] + "\r\n");
  ok = ok && writer.Commit();
  if (!ok) {
    writer.Abort();
    // A failed save is reported and the list keeps its modified mark.
    m_SaveFailed = 1;
    CString text;
    AfxFormatString1(text, 32821, file);
    ::MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, text, "QAP Transfer", MB_OK | MB_ICONERROR);
    return FALSE;
  }
  m_StoredPath = file;
  return TRUE;
}

BOOL CQAPTransferDoc::SaveModified() {
  // The batch modes never ask; the question of the interactive window comes with the shell.
  return TRUE;
}

// ---- view and run launcher ---------------------------------------------------------------------

CQAPTransferView::CQAPTransferView() {
  m_Lines.Add("");
  AddCommand(ID_RUN_LIST, [this]() { RunCommandList(g_ServiceMode ? 1 : 0); });
  AddCommand(ID_RUN_LIST_SERVICE, [this]() { RunCommandList(1); });
}

void CQAPTransferView::RunCommandList(int serviceMode) {
  CQAPTransferDoc* doc = GetDocument();
  CString path = doc ? doc->GetPathName() : CString();
  CRunDlg dialog(nullptr);
  CILManager manager;
  if (g_StartMode == START_INTERACTIVE) {
    CString question;
    question.LoadString(serviceMode ? 33000 : 32803);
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
    CStringArray lines;
    CString marker;
    marker.Format("%s \"%s\"", "@START@", path.GetString());
    lines.Add(marker);
    for (int i = 0; i < m_Lines.GetSize(); ++i) {
      // Rows are taken as the loader takes the rows of a saved file: trimmed, empty ones dropped.
      CString row = m_Lines[i];
      row.Trim();
      if (row.IsEmpty()) continue;
      if (ExtractKeyword(row).CompareNoCase("Include") != 0) {
        lines.Add(row);
        continue;
      }
      TIncludeParams p;
      if (ParseIncludeLine(row, p) == 0) manager.LoadCommandFile(p.file, folder, XCL_LOAD_RUN, &lines);
    }
    marker.Format("%s \"%s\"", "@END@", path.GetString());
    lines.Add(marker);
    manager.SetLines(lines);
  }
  dialog.SetManager(&manager);
  dialog.SetServiceMode(serviceMode);
  dialog.DoModal();
  if (g_StartMode == START_SILENT || g_StartMode == START_AUTOMATIC || g_StartMode == START_AUTOCLOSE) {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
  }
}

// ---- frame -------------------------------------------------------------------------------------

CMainFrame::CMainFrame() = default;
