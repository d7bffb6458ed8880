// File and folder dialogs, the wait cursor, the help call and the shell's "open".
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QProcess>
#include <QScreen>
#include <QTreeView>

#include <memory>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/win/commdlg.h"
#include "platform/win/internal.h"
#include "platform/win/seams.h"

static QString HostOf(const CString& winPath) {
  if (winPath.IsEmpty()) return QString();
  std::string host;
  if (!WindowsToHostPath(winPath, host)) return QString();
  return QString::fromStdString(host);
}

// The extension a typed name without one gets. The platform takes it without its dot: "*.zp2"
// and ".zp2" name the extension zp2; one with wildcards ("s*") is a pattern, not an extension,
// and completes no name.
static QString DefaultSuffix(const CString& defExt) {
  QString s = ToQ(defExt).trimmed();
  if (s.startsWith(QLatin1String("*."))) s = s.mid(2);
  else if (s.startsWith('.')) s = s.mid(1);
  if (s.contains('*') || s.contains('?')) return QString();
  return s;
}

static CString WinOf(const QString& host) { return HostToWindowsPath(host.toUtf8().constData()); }

namespace {

// The file list's size and date columns in the program's locale: the toolkit's file model writes
// them in the host's locale ("bytes", "17 Dec" under LANG=C).
class FileColumnsInProgramLocale : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QLocale locale;
    if (index.column() == 3) return locale.toString(files->lastModified(source), QLocale::ShortFormat);
    if (files->isDir(source)) return QString();
    return locale.formattedDataSize(files->size(source), 2, QLocale::DataSizeTraditionalFormat);
  }
};

// Opens the dialog's file list in detail at a size that shows name, size, type and date whole;
// once a folder is read the three narrow columns take the width of their texts.
void ShowWholeColumns(QFileDialog& dlg) {
  dlg.setViewMode(QFileDialog::Detail);
  auto* proxy = new FileColumnsInProgramLocale(&dlg);
  dlg.setProxyModel(proxy);
  QSize size(860, 500);
  if (QScreen* screen = dlg.screen()) size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  dlg.resize(size);
  auto* list = dlg.findChild<QTreeView*>("treeView");
  auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
  if (!list || !files) return;
  list->header()->resizeSection(0, size.width() / 2 - 80);
  QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [list] {
    for (int c = 1; c < 4; ++c) list->resizeColumnToContents(c);
  });
}

}  // namespace

std::vector<std::pair<CString, CString>> CFileDialog::ParseFilter(LPCTSTR filter) {
  std::vector<std::pair<CString, CString>> out;
  if (!filter) return out;
  CString f = filter;
  int pos = 0;
  while (pos < f.GetLength()) {
    int a = f.Find('|', pos);
    if (a < 0) break;
    int b = f.Find('|', a + 1);
    CString text = f.Mid(pos, a - pos);
    CString pat = b < 0 ? f.Mid(a + 1) : f.Mid(a + 1, b - a - 1);
    if (text.IsEmpty() && pat.IsEmpty()) break;
    out.emplace_back(text, pat);
    if (b < 0) break;
    pos = b + 1;
  }
  return out;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent)
    : m_open(openFileDialog), m_defExt(defExt ? defExt : ""), m_fileName(fileName ? fileName : ""),
      m_filter(filter ? filter : ""), m_parent(parent) {
  m_ofn.Flags = flags;
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrInitialDir = nullptr;
  m_ofn.lpstrTitle = nullptr;
}

INT_PTR CFileDialog::DoModal() {
  INT_PTR r = IDCANCEL;
  HWND owner = m_parent ? m_parent->m_hWnd : nullptr;
  RunOnMainThread([&] {
    m_result.RemoveAll();
    CString askedTitle = m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : m_title;
    CommonDialogAnswer scripted = TakeFileDialogAnswer(
        {m_open, askedTitle, m_ofn.Flags, m_filter, m_fileName, m_defExt, static_cast<int>(m_ofn.nFilterIndex)});
    const bool typed = scripted.found && scripted.typed;
    if (scripted.found && !typed) {
      if (scripted.cancel) return;
      for (const CString& p : scripted.paths) m_result.Add(p);
      m_ofn.nFilterIndex = static_cast<DWORD>(scripted.filterIndex);
      r = IDOK;
      return;
    }
    if (NoDisplay() && !typed) {
      WriteNoDisplayLog(m_open ? "file open dialog: nobody at the screen, cancelled" : "file save dialog: nobody at the screen, cancelled");
      return;
    }
    QFileDialog dlg(owner ? TopWidgetOf(owner) : nullptr);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    ShowWholeColumns(dlg);
    dlg.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_open)
      dlg.setFileMode((m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                      : (m_ofn.Flags & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
    else
      dlg.setFileMode(QFileDialog::AnyFile);
    if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QString suffix = DefaultSuffix(m_defExt);
    if (!suffix.isEmpty()) dlg.setDefaultSuffix(suffix);
    CString title = m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : m_title;
    if (!title.IsEmpty()) dlg.setWindowTitle(ToQ(title));
    // The toolkit reads a filter's patterns from its last brackets; the list shows the filter's
    // own text, which often names the patterns already.
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    QStringList filters;
    for (auto& [text, pat] : ParseFilter(m_filter)) {
      QString p = ToQ(pat);
      p.replace(';', ' ');
      filters << QString("%1 (%2)").arg(ToQ(text), p).simplified();
    }
    if (!filters.isEmpty()) {
      dlg.setNameFilters(filters);
      int i = static_cast<int>(m_ofn.nFilterIndex) - 1;
      if (i >= 0 && i < filters.size()) dlg.selectNameFilter(filters[i]);
    }
    CString initial = m_ofn.lpstrInitialDir ? CString(m_ofn.lpstrInitialDir) : m_initialDir;
    QString hostInitial = HostOf(initial);
    QString hostFile = HostOf(m_fileName);
    if (!hostFile.isEmpty() && m_fileName.FindOneOf("\\/:") >= 0) {
      QFileInfo fi(hostFile);
      dlg.setDirectory(fi.absolutePath());
      dlg.selectFile(fi.fileName());
    } else {
      if (!hostInitial.isEmpty()) dlg.setDirectory(hostInitial);
      if (!m_fileName.IsEmpty()) dlg.selectFile(ToQ(m_fileName));
    }
    if (typed) {
      const CString& name = scripted.paths.empty() ? CString() : scripted.paths[0];
      dlg.selectFile(name.FindOneOf("\\:") >= 0 ? HostOf(name) : ToQ(name));
      static_cast<QDialog&>(dlg).accept();  // its button: the dialog's own checks and completion
      if (dlg.result() != QDialog::Accepted) return;
    } else {
      const ModalScope modal([&dlg] { dlg.reject(); });
      if (dlg.exec() != QDialog::Accepted) return;
    }
    for (const QString& f : dlg.selectedFiles()) m_result.Add(WinOf(f));
    m_ofn.nFilterIndex = static_cast<DWORD>(filters.indexOf(dlg.selectedNameFilter()) + 1);
    if (m_ofn.nFilterIndex == 0) m_ofn.nFilterIndex = 1;
    r = m_result.GetSize() ? IDOK : IDCANCEL;
  });
  return r;
}

CString CFileDialog::GetPathName() const { return m_result.GetSize() ? m_result[0] : CString(); }
CString CFileDialog::GetFileName() const {
  CString p = GetPathName();
  int i = std::max(p.ReverseFind('\\'), p.ReverseFind('/'));
  return p.Mid(i + 1);
}
CString CFileDialog::GetFileExt() const {
  CString n = GetFileName();
  int i = n.ReverseFind('.');
  return i < 0 ? CString() : n.Mid(i + 1);
}
CString CFileDialog::GetFileTitle() const {
  CString n = GetFileName();
  int i = n.ReverseFind('.');
  return i < 0 ? n : n.Left(i);
}
CString CFileDialog::GetFolderPath() const {
  CString p = GetPathName();
  int i = std::max(p.ReverseFind('\\'), p.ReverseFind('/'));
  return i < 0 ? CString() : p.Left(i);
}
void* CFileDialog::GetStartPosition() const {
  return m_result.GetSize() ? reinterpret_cast<void*>(static_cast<uintptr_t>(1)) : nullptr;
}
CString CFileDialog::GetNextPathName(void*& pos) const {
  auto i = static_cast<int>(reinterpret_cast<uintptr_t>(pos));
  if (i < 1 || i > m_result.GetSize()) {
    pos = nullptr;
    return CString();
  }
  CString r = m_result[i - 1];
  pos = i < m_result.GetSize() ? reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)) : nullptr;
  return r;
}

BOOL BrowseForFolder(HWND owner, LPCTSTR title, LPCTSTR preselected, CString& chosen) {
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    CommonDialogAnswer scripted = TakeFolderBrowserAnswer({title ? title : "", preselected ? preselected : ""});
    if (scripted.found) {
      if (scripted.cancel || scripted.paths.empty()) return;
      chosen = scripted.paths.front();
      ok = TRUE;
      return;
    }
    if (NoDisplay()) {
      WriteNoDisplayLog("folder browser: nobody at the screen, cancelled");
      return;
    }
    QFileDialog dlg(owner ? TopWidgetOf(owner) : nullptr);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (title) dlg.setWindowTitle(ToQ(title));
    QString start = HostOf(preselected ? CString(preselected) : CString());
    if (!start.isEmpty()) dlg.setDirectory(start);
    {
      const ModalScope modal([&dlg] { dlg.reject(); });
      if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    }
    chosen = WinOf(dlg.selectedFiles().first());
    ok = TRUE;
  });
  return ok;
}

static int g_waitDepth = 0;
void BeginWaitCursor() {
  RunOnMainThread([] {
    if (!WinLayerReady()) return;
    ++g_waitDepth;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  });
}
void EndWaitCursor() {
  RunOnMainThread([] {
    if (g_waitDepth <= 0) return;
    --g_waitDepth;
    QApplication::restoreOverrideCursor();
  });
}
CWaitCursor::CWaitCursor() { BeginWaitCursor(); }
CWaitCursor::~CWaitCursor() { EndWaitCursor(); }
void CWaitCursor::Restore() {
  RunOnMainThread([] {
    if (g_waitDepth > 0) QApplication::changeOverrideCursor(Qt::WaitCursor);
  });
}

// The desktop's "open" of a file: its viewer, started by xdg-open (nothing with nobody at the
// screen). False when the viewer could not be started.
// The program that hands documents to the desktop's viewer; a test names another one (seams.h).
static QString& DesktopOpener() {
  static QString opener;
  return opener;
}

static bool OpenWithDesktop(const QString& host, std::function<void()> notShown = nullptr) {
  const bool chosen = !DesktopOpener().isEmpty();
  if (NoDisplay() && !chosen) return true;
  const QString program = chosen ? DesktopOpener() : QStringLiteral("xdg-open");
  if (!notShown) return QProcess::startDetached(program, {host});
  // The opener's end says whether a viewer took the document. The process object has no parent:
  // it is never killed with the window that asked, so a viewer the opener waits for stays open.
  auto* process = new QProcess;
  auto told = std::make_shared<bool>(false);
  auto tell = [told, notShown] {
    if (*told) return;
    *told = true;
    notShown();
  };
  QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    tell();
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::finished, process, [process, tell](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) tell();
    process->deleteLater();
  });
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  process->start(program, {host});
  return true;
}

static bool OpenLocal(const QString& host) {
  if (host.isEmpty() || !QFileInfo::exists(host)) return false;
  OpenWithDesktop(host);
  return true;
}

HWND HtmlHelp(HWND, LPCTSTR file, UINT command, DWORD_PTR data) {
  CString f = file ? file : "";
  RecordHelp(f, command, data);
  RunOnMainThread([&] {
    CString path = f, topic;
    int sep = f.Find("::/");
    if (sep >= 0) {
      path = f.Left(sep);
      topic = f.Mid(sep + 3);
    }
    QString host = HostOf(path);
    if (host.isEmpty()) return;
    QFileInfo fi(host);
    // A help page beside the help file: its topic, else "<name>.html", else the file itself
    // when it is a page.
    if (!topic.IsEmpty() && OpenLocal(fi.absolutePath() + "/" + fi.completeBaseName() + "/" + ToQ(topic).replace('\\', '/'))) return;
    if (OpenLocal(fi.absolutePath() + "/" + fi.completeBaseName() + ".html")) return;
    if (fi.suffix().startsWith("htm", Qt::CaseInsensitive)) OpenLocal(host);
  });
  return nullptr;
}

static INT_PTR OpenFile(LPCTSTR verb, LPCTSTR file, LPCTSTR params, LPCTSTR dir, std::function<void()> notShown);

INT_PTR ShellExecute(HWND, LPCTSTR verb, LPCTSTR file, LPCTSTR params, LPCTSTR dir, int) {
  return OpenFile(verb, file, params, dir, nullptr);
}

INT_PTR ShellOpenDocument(HWND, LPCTSTR file, std::function<void()> notShown) {
  return OpenFile("open", file, nullptr, nullptr, std::move(notShown));
}

static INT_PTR OpenFile(LPCTSTR verb, LPCTSTR file, LPCTSTR params, LPCTSTR dir, std::function<void()> notShown) {
  INT_PTR r = 2;  // file not found
  CString v = verb ? verb : "open";
  CString f = file ? file : "";
  // A name given in double quotes (as callers quote names with blanks) is the name inside them.
  if (f.GetLength() >= 2 && f[0] == '"' && f[f.GetLength() - 1] == '"') f = f.Mid(1, f.GetLength() - 2);
  RecordHelp(f, 0xFFFFu, 0);
  QString host = HostOf(f);
  if (host.isEmpty() || !QFileInfo::exists(host)) return r;
  if (v.CompareNoCase("open") != 0) return 31;  // no such verb for the file
  QFileInfo info(host);
  if (info.isFile() && info.isExecutable()) {
    // A program runs as a process: its arguments split by the platform's rules, in the folder
    // given, reaped when it ends.
    CString cmd;
    cmd.Format("\"%s\"%s%s", f.GetString(), params && *params ? " " : "", params ? params : "");
    STARTUPINFO si{};
    PROCESS_INFORMATION pi{};
    std::vector<char> line(cmd.GetString(), cmd.GetString() + cmd.GetLength() + 1);
    if (!CreateProcess(f, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir && *dir ? dir : nullptr, &si, &pi))
      return 2;
    if (pi.hThread) CloseHandle(pi.hThread);
    HANDLE process = pi.hProcess;
    std::thread([process] {
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
    }).detach();
    return 42;
  }
  // Only a plain document goes to the desktop's viewer; a launcher file would run what it names.
  if (!info.isFile() || info.suffix().compare("desktop", Qt::CaseInsensitive) == 0) return 31;
  RunOnMainThread([&] { r = OpenWithDesktop(host, notShown) ? 33 : 31; });
  return r;
}

// ---- seams (platform/win/seams.h) -------------------------------------------------------------
namespace wintest {

void SetDesktopOpener(const char* program) { DesktopOpener() = program ? QString::fromUtf8(program) : QString(); }

}  // namespace wintest
