// The remote-install generator. A run collects the image-settings file and the new boot-settings
// file in memory and writes both whole at the end (each renamed over its old file), so a failed
// or cancelled run leaves the old boot-settings file as it was. The station's tree is one tree
// write (platform/files.h), a new image-settings file with it: made durable once before the
// boot-settings file (or an image-settings file it names already) is written; its
// folders are made below the target folder, never through a link, and the names the settings
// give its files are the names on disk. Its scratch files (SysRom modules, stripped module
// copies) live in a private folder that goes with the run.
#include "generators/remoteinstallgen.h"

#include <cstring>

#include "core/fileutil.h"
#include "core/qvfile.h"
#include "core/settings.h"
#include "core/ui/filetexts.h"
#include "core/ui/genericdlgs.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/hostutil.h"
#include "platform/pio.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_deploy.h"
#include "resources/resource.h"
#include "platform/showntext.h"
#include "platform/sysmessage.h"
#include "resources/str_hardening.h"
#include "resources/str_variables.h"

namespace {

const char kCrLf[] = "\r\n";
const char kBootEnd[] = "</BootSettings>";
const char kStationEnd[] = "</Station>";
const char kDefaultStation[] = "Node=\"default\"";
const char* const kBootHeader[] = {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<?QV Boot Settings Version=\"1.0\"?>",
                                   "<BootSettings>"};
const char kKeyword[] = "RemoteInstallGenerate";
// An old boot-settings file longer than this is not read (it is no boot-settings file).
const ULONGLONG kMaxBootSettingsBytes = 64ull * 1024 * 1024;

// Progress marks of a run (range 0..1,000,000).
const int kProgressStarted = 10000;
const int kProgressImageFile = 20000;
const int kProgressOpened = 30000;
const int kProgressBootImage = 90000;
const int kProgressModuleSection = 100000;
const int kProgressStep = 400000;
const int kProgressApplication = 500000;
const int kProgressDone = 1000000;

// The three identification forms: prefix, attribute name, whether the value is a MAC address.
const struct {
  const char* prefix;
  const char* attribute;
  bool mac;
} kIdentifications[] = {{"Node=", "Node", false}, {"MACID=", "Mac", true}, {"HostName=", "Host", false}};

// Target kinds whose module files are numbered from 3 (the PC-based runtime models).
bool NumbersFromThree(int kind) { return kind >= 2 && kind <= 5; }

bool ContainsNoCase(const std::string& text, const char* part) {
  const size_t n = std::strlen(part);
  if (n > text.size()) return false;
  for (size_t i = 0; i + n <= text.size(); ++i)
    if (strncasecmp(text.c_str() + i, part, n) == 0) return true;
  return false;
}

std::vector<std::string> SplitCrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(kCrLf, start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));  // a last line without CR LF still counts
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void AppendLine(std::string& out, const std::string& line) {
  out += line;
  out += kCrLf;
}

// Closes a folder listing however the walk ends.
class CFindHandle {
public:
  explicit CFindHandle(HANDLE h) : m_h(h) {}
  ~CFindHandle() {
    if (IsValid()) ::FindClose(m_h);
  }
  CFindHandle(const CFindHandle&) = delete;
  CFindHandle& operator=(const CFindHandle&) = delete;
  bool IsValid() const { return m_h != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return m_h; }

private:
  HANDLE m_h;
};

// A station path of the update file relative to its drive: "C:\RPS" and "C:/BOOT/b.bin" lose the
// drive and the separator after it, a path without a drive ("/boot.img") only its leading
// separators, so the file extracted and the name the image settings give it stay the same.
CString WithoutDrive(const CString& path) {
  CString rest = path.GetLength() >= 2 && path[1] == ':' ? path.Mid(2) : path;
  while (!rest.IsEmpty() && (rest[0] == '\\' || rest[0] == '/')) rest = rest.Mid(1);
  return rest;
}

CString Slashes(CString text) {
  text.Replace('\\', '/');
  return text;
}

// Whether the host path 'host' is the folder 'folder' followed by the components of 'relative'
// ("/"-separated, empty ones skipped), the same in any ASCII case. A "." or ".." component is
// never taken as plain.
bool IsPathBelow(const std::string& host, const std::string& folder, const CString& relative) {
  if (folder.empty() || host.compare(0, folder.size(), folder) != 0) return false;
  std::string expected = folder == "/" ? std::string() : folder;
  const std::string_view text(relative.GetString(), static_cast<size_t>(relative.GetLength()));
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return false;
    expected += '/';
    expected += part;
  }
  return expected.size() > folder.size() && EqualNoCaseAscii(host, expected);
}

// A private folder of the temporary folder that is removed with its contents at the end of a run.
class CPrivateFolder {
public:
  CPrivateFolder() { m_Claimed = ClaimUniqueTempFolder(m_Path); }
  ~CPrivateFolder() {
    if (m_Claimed) DeleteDirectoryTree(m_Path, TRUE);
  }
  CPrivateFolder(const CPrivateFolder&) = delete;
  CPrivateFolder& operator=(const CPrivateFolder&) = delete;
  BOOL IsValid() const { return m_Claimed; }
  const CString& Path() const { return m_Path; }

private:
  CString m_Path;
  BOOL m_Claimed = FALSE;
};

// Closes the update file however the run ends.
class CReaderClose {
public:
  explicit CReaderClose(CJTUpdateFile& reader) : m_Reader(reader) {}
  ~CReaderClose() { m_Reader.Close(); }
  CReaderClose(const CReaderClose&) = delete;
  CReaderClose& operator=(const CReaderClose&) = delete;

private:
  CJTUpdateFile& m_Reader;
};

}  // namespace

// ---- Pure parts ---------------------------------------------------------------------------------

CString EscapeXmlAttribute(LPCTSTR text) {
  CString out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p; break;
    }
  }
  return out;
}

TBootSettingsMerge MergeBootSettings(const std::string& oldText, bool oldExists, const CString& stationAttribute) {
  TBootSettingsMerge merge;
  if (!oldExists) {
    for (const char* line : kBootHeader) AppendLine(merge.head, line);
    AppendLine(merge.tail, kBootEnd);
    return merge;
  }
  const std::vector<std::string> lines = SplitCrLfLines(oldText);
  const std::string attribute = stationAttribute.GetString();
  const bool isDefault = stationAttribute.CompareNoCase(kDefaultStation) == 0;
  size_t i = 0;
  bool stopped = false;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (ContainsNoCase(line, kBootEnd)) {
      stopped = true;
      break;
    }
    if (!attribute.empty() && ContainsNoCase(line, attribute.c_str())) {
      // The station's old element is dropped; its new one takes its place, except that the
      // default station always stands last.
      while (i < lines.size() && !ContainsNoCase(lines[i], kStationEnd)) ++i;
      if (i < lines.size()) ++i;
      if (isDefault)
        while (i < lines.size() && !ContainsNoCase(lines[i], kBootEnd)) AppendLine(merge.head, lines[i++]);
      stopped = true;
      break;
    }
    AppendLine(merge.head, line);
    ++i;
  }
  if (!stopped) {
    // A file without an end: all of it stays, a new one follows.
    for (const char* line : kBootHeader) AppendLine(merge.head, line);
    AppendLine(merge.tail, kBootEnd);
    return merge;
  }
  for (; i < lines.size(); ++i) AppendLine(merge.tail, lines[i]);
  if (merge.tail.empty()) AppendLine(merge.tail, kBootEnd);
  return merge;
}

// ---- The generator ------------------------------------------------------------------------------

namespace {

// Replaces what stands at the image-settings file's name (an old file, a link) by the new file,
// flushed to disk before the boot-settings file is written.
BOOL WriteImageSettingsOver(const CString& path, const std::string& text) {
  CTreeWrite single;
  return WriteFileAtomically(path, text.data(), text.size()) && single.Finish();
}

}  // namespace

struct CRemoteInstallGenerator::Run {
  std::string image;  // the image-settings file
  CString stationFolder;
  CString privateFolder;
  TDeployTarget target;
  CDeployModuleArray modules;  // the list's modules, read before anything is written
  CString drives[3];  // RPSHD, RPSHDS, USER
  CStringArray sysRomModules;
};

CRemoteInstallGenerator::CRemoteInstallGenerator() = default;
CRemoteInstallGenerator::~CRemoteInstallGenerator() = default;

void CRemoteInstallGenerator::SetSectionVersions(LPCTSTR system, LPCTSTR application) {
  m_SystemVersion = system ? system : "";
  m_ApplicationVersion = application ? application : "";
}

void CRemoteInstallGenerator::SetTargetPath(LPCTSTR path) {
  m_BootSettingsPath = path ? path : "";
  m_TargetFolder = GetFolderOfPath(m_BootSettingsPath);
}

void CRemoteInstallGenerator::SetTargetIdentification(LPCTSTR text) {
  const CString ident = text ? text : "";
  if (ident.GetLength() < 6) return;
  CString value = "1";
  for (const auto& form : kIdentifications) {
    const int n = static_cast<int>(std::strlen(form.prefix));
    if (ident.Left(n).CompareNoCase(form.prefix) != 0) continue;
    value = ident.Mid(n);
    if (form.mac) {
      value.Replace(':', '-');
      value.MakeLower();
    }
    m_StationAttribute.Format("%s=\"%s\"", form.attribute, EscapeXmlAttribute(value).GetString());
    break;
  }
  m_IdentValue = value;
  TDeployTarget target;
  if (m_Scanner) m_Scanner->ScanTarget(m_CommandList, target);
  if (target.kind == DEPLOY_TARGET_NONE)
    m_StationName.Format("AnyCPU_%s", value.GetString());
  else
    m_StationName.Format("%s_%s", target.cpuType.GetString(), value.GetString());
}

void CRemoteInstallGenerator::Cancel() {
  m_Cancel = 1;
  m_Reader.Cancel();
}

void CRemoteInstallGenerator::SetProgress(int position) {
  m_Position = position;
  if (m_ProgressDialog)
    m_ProgressDialog->SetPos(position);
  else if (m_ProgressCtrl)
    m_ProgressCtrl->SetPos(position);
  else if (m_Callback)
    m_Callback(position);
}

int CRemoteInstallGenerator::GetProgress() {
  if (m_ProgressDialog) return m_ProgressDialog->GetPos();
  if (m_ProgressCtrl) return m_ProgressCtrl->GetPos();
  return m_Callback ? m_Position : 0;
}

void CRemoteInstallGenerator::Line(Run& run, const CString& text) { AppendLine(run.image, text.GetString()); }

void CRemoteInstallGenerator::FailCopy(const CString& source, const CString& destination, DWORD error) {
  m_CopyError = error;
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_DISK_FULL) {
    // The text of the lack of room, then the file that did not fit and the system's cause.
    CString named;
    AfxFormatString2(named, IDS_FILE_NOT_WRITTEN_CAUSE, destination, SystemMessageText(error));
    m_ErrorText.LoadString(IDS_RI_NO_MEMORY);
    m_ErrorText += "\n" + named;
  } else
    AfxFormatString2(m_ErrorText, IDS_DEPLOY_COPY_FAILED, source, destination);
}

BOOL CRemoteInstallGenerator::CopyWithPrompt(const CString& source, const CString& destination) {
  if (FileExists(destination) && !m_OverwriteAll && !m_Silent) {
    COverwritePromptDlg prompt(m_PromptParent);
    prompt.SetFileName(destination);
    switch (prompt.DoModal()) {
      case IDYES: break;
      case IDC_YES_TO_ALL: m_OverwriteAll = 1; break;
      case IDNO: return TRUE;
      default: m_Cancel = 1; return TRUE;
    }
  }
  if (CopyFileIntoTree(source, destination)) return TRUE;
  FailCopy(source, destination, ::GetLastError());
  return FALSE;
}

// A folder of the station's tree, made below the target folder (never through a link).
BOOL CRemoteInstallGenerator::MakeTreeFolder(const CString& folder) {
  if (CreateTreeFolder(m_TargetFolder, folder)) return TRUE;
  AfxFormatString1(m_ErrorText, IDS_DEPLOY_FOLDER_FAILED, folder);
  return FALSE;
}

// The Source= text of a file of the tree: the source prefix and the file's path below the target
// folder as it is spelled on disk (a folder made earlier in another case keeps its spelling), so
// a server with case-sensitive names finds every file the settings name.
CString CRemoteInstallGenerator::SourceName(const CString& path) const {
  return SourceNameOfHost(PioHostPath(path), path);
}

CString CRemoteInstallGenerator::SourceNameOfHost(const std::string& full, const CString& path) const {
  std::string root = m_TargetHost;
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  CString relative;
  if (root == "/" && full.size() > 1)
    relative = full.c_str() + 1;
  else if (full.size() > root.size() + 1 && full.compare(0, root.size(), root) == 0 && full[root.size()] == '/')
    relative = full.c_str() + root.size() + 1;
  else
    relative = Slashes(path.Mid(m_TargetFolder.GetLength() + 1));
  return EscapeXmlAttribute(m_SourcePrefix + relative);
}

// A module file whose library information is to be stripped is stripped in a private copy;
// the user's file is never changed.
BOOL CRemoteInstallGenerator::CopyModule(const CString& source, const CString& destination,
                                         const CString& privateFolder) {
  if (!g_GeneralOptions.GetOptions()->StripLibraryInfo || source.Right(3).CompareNoCase(".QV") != 0)
    return CopyWithPrompt(source, destination);
  const CString copy = privateFolder + "\\strip.qv";
  if (!::CopyFile(source, copy, FALSE)) {
    FailCopy(source, copy, ::GetLastError());
    return FALSE;
  }
  StripLibraryInfo(copy);
  const BOOL copied = CopyWithPrompt(copy, destination);
  ::DeleteFile(copy);
  return copied;
}

// The list is read whole before anything is written: its target, and its modules when the
// application is installed. An Include or a module file that cannot be read fails the run with
// its name (a window's scanner may have asked first and been told to leave a module out); the
// structure would lack what that file names.
BOOL CRemoteInstallGenerator::ReadList(Run& run) {
  if (!m_Scanner) return TRUE;
  m_Scanner->Configure(m_PromptParent, m_Output, m_Silent);
  m_Scanner->ScanTarget(m_CommandList, run.target);
  CString unread = m_Scanner->GetUnreadText();
  BOOL missing = FALSE;
  if (unread.IsEmpty() && !m_ApplicationVersion.IsEmpty()) {
    if (!m_Scanner->GetModules(m_CommandList, FALSE, run.modules, &missing)) {
      m_Cancel = 1;
      return FALSE;
    }
    unread = m_Scanner->GetUnreadText();
  }
  if (!unread.IsEmpty()) {
    m_ErrorText = unread;
    return FALSE;
  }
  if (missing) {
    CString failed;
    failed.LoadString(IDS_RESULT_FAILED);
    m_ErrorText.Format("%s %s", kKeyword, failed.GetString());
    return FALSE;
  }
  return TRUE;
}

BOOL CRemoteInstallGenerator::PrepareRun(Run& run) {
  if (m_StationAttribute.IsEmpty()) {
    AfxFormatString1(m_ErrorText, IDS_RI_BAD_IDENTIFICATION, m_IdentValue);
    return FALSE;
  }
  // The station name comes from the list and the identification: it must stay one folder name.
  if (!IsPlainUpdateFileName(m_StationName)) {
    AfxFormatString1(m_ErrorText, IDS_RI_BAD_STATION_NAME, m_StationName);
    return FALSE;
  }
  // A user folder that is named must be one whose files can be read: one that is not there, is a
  // file or a link to nothing, or may not be listed would install no user files without a word.
  // The run fails naming it before anything is written (an empty name installs none).
  if (m_Partitions.userDirectory[0] && !CheckFolderToRead(m_Partitions.userDirectory, m_ErrorText)) return FALSE;
  if (!ReadList(run) || m_Cancel.load()) return FALSE;
  if (run.target.kind == DEPLOY_TARGET_NONE && !m_SystemVersion.IsEmpty()) {
    m_ErrorText.LoadString(IDS_RI_NO_UPDATE_FILE);
    return FALSE;
  }
  if (!CreateDirectoryPath(m_TargetFolder) && !DirectoryExists(m_TargetFolder)) {
    AfxFormatString1(m_ErrorText, IDS_DEPLOY_FOLDER_FAILED, m_TargetFolder);
    return FALSE;
  }
  while (m_TargetFolder.GetLength() > 3 && (m_TargetFolder.Right(1) == "\\" || m_TargetFolder.Right(1) == "/"))
    m_TargetFolder = m_TargetFolder.Left(m_TargetFolder.GetLength() - 1);
  // The target folder's host path, for the Source= texts of every file below it.
  m_TargetHost = PioHostPath(m_TargetFolder);
  run.stationFolder = m_TargetFolder + "\\" + m_StationName;
  if (!MakeTreeFolder(run.stationFolder)) return FALSE;
  SetProgress(kProgressStarted);
  return TRUE;
}

void CRemoteInstallGenerator::Generate() {
  m_Cancel = 0;
  m_OverwriteAll = 0;
  m_ErrorText.Empty();
  m_NotCopied.RemoveAll();
  m_Reader.Reset();
  if (!m_SourcePrefix.IsEmpty() && m_SourcePrefix.Right(1) != "/") m_SourcePrefix += "/";

  Run run;
  CTreeWrite tree;
  if (!PrepareRun(run)) return;
  CPrivateFolder scratch;
  if (!scratch.IsValid()) {
    AfxFormatString1(m_ErrorText, IDS_DEPLOY_FOLDER_FAILED, scratch.Path());
    return;
  }
  run.privateFolder = scratch.Path();

  // The old boot-settings file is read now and replaced only when the run is complete.
  std::string oldText;
  const bool oldExists = FileExists(m_BootSettingsPath) != FALSE;
  if (oldExists && !::ReadWholeFile(m_BootSettingsPath, oldText, kMaxBootSettingsBytes)) {
    AfxFormatString1(m_ErrorText, IDS_RI_NOT_WRITABLE, m_BootSettingsPath);
    return;
  }
  const TBootSettingsMerge merge = MergeBootSettings(oldText, oldExists, m_StationAttribute);

  Line(run, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  Line(run, "<?QV Image Settings Version=\"1.0\"?>");
  Line(run, "<ImageSettings>");
  const bool oneDrive = m_Partitions.layout == RI_LAYOUT_ONE_DRIVE;
  run.drives[0] = oneDrive ? "C" : "D";
  run.drives[1] = oneDrive ? "C" : "E";
  run.drives[2] = oneDrive ? "D" : "F";
  SetProgress(kProgressImageFile);

  if (!m_SystemVersion.IsEmpty() && !WriteSystemSection(run)) return;
  if (m_Cancel.load()) return;
  if (!WriteApplicationSection(run)) return;
  if (m_Cancel.load()) return;
  Line(run, "</ImageSettings>");
  // A new image-settings file is a file of the tree (nothing names it before the boot-settings
  // file is written). An entry there already, which the old boot-settings file may name, is
  // replaced only once the tree is on disk, in a tree write of its own: a link there is replaced,
  // never written through.
  const CString imagePath = run.stationFolder + "\\" + m_StationName + ".xml";
  const bool imageIsNew = !::IsSymbolicLink(imagePath) && ::GetFileAttributes(imagePath) == INVALID_FILE_ATTRIBUTES;
  if (imageIsNew && !WriteFileAtomically(imagePath, run.image.data(), run.image.size())) {
    AfxFormatString1(m_ErrorText, IDS_RI_NOT_WRITABLE, imagePath);
    return;
  }
  // The tree is on disk before the settings that name it.
  if (!tree.Finish()) {
    AfxFormatString1(m_ErrorText, IDS_RI_NOT_WRITABLE, run.stationFolder);
    return;
  }
  if (!imageIsNew && !WriteImageSettingsOver(imagePath, run.image)) {
    AfxFormatString1(m_ErrorText, IDS_RI_NOT_WRITABLE, imagePath);
    return;
  }
  CString element, line;
  element.Format("  <Station %s>\r\n", m_StationAttribute.GetString());
  line.Format("    <Include Name=\"%s\"/>\r\n", SourceName(imagePath).GetString());
  element += line;
  element += "  </Station>\r\n";
  const std::string boot = merge.head + element.GetString() + merge.tail;
  if (!WriteFileAtomically(m_BootSettingsPath, boot.data(), boot.size())) {
    AfxFormatString1(m_ErrorText, IDS_RI_NOT_WRITABLE, m_BootSettingsPath);
    return;
  }
  if (m_NotCopied.GetSize() > 0) {
    // The run fails naming every user file it left out (one per line).
    CString names;
    for (int i = 0; i < m_NotCopied.GetSize(); ++i) {
      if (i) names += "\n";
      names += ShownName(m_NotCopied[i]);
    }
    AfxFormatString1(m_ErrorText, IDS_RI_FILES_NOT_COPIED, names);
    return;
  }
  SetProgress(kProgressDone);
}

BOOL CRemoteInstallGenerator::WriteSystemSection(Run& run) {
  CString text;
  text.Format("  <Section Id=\"System\" Version=\"%s\">", EscapeXmlAttribute(m_SystemVersion).GetString());
  Line(run, text);
  const TRemoteInstallPartitions& p = m_Partitions;
  const bool oneDrive = p.layout == RI_LAYOUT_ONE_DRIVE;
  const bool userFolder = p.userDirectory[0] != 0;
  struct Row {
    int index;
    CString id;
    const char* name;
    bool written;
  } rows[] = {{RI_PARTITION_SYSTEM, "C", "SYSTEM", true},
              {RI_PARTITION_RPSHD, "D", "RPSHD", !oneDrive},
              {RI_PARTITION_RPSHDS, "E", "RPSHDS", !oneDrive},
              {RI_PARTITION_USER, run.drives[2], "USER", p.size[RI_PARTITION_USER] != -1 || userFolder}};
  for (const Row& row : rows) {
    if (!row.written) continue;
    const int size = p.size[row.index];
    CString sizeText;
    if (size != -1 && p.sizeUnit == RI_SIZE_MB) sizeText.Format(" Size=\"%dm\"", size);
    if (size != -1 && p.sizeUnit == RI_SIZE_PLAIN) sizeText.Format(" Size=\"%d\"", size);
    text.Format("    <Partition Id=\"%s\" Name=\"%s\" Device=\"ata0\"%s Format=\"%s\"/>", row.id.GetString(), row.name,
                sizeText.GetString(), size == -1 ? "no" : "yes");
    Line(run, text);
  }
  if (m_Cancel.load()) return FALSE;

  if (!m_Reader.Open(run.target.updateFile)) {
    m_ErrorText.LoadString(IDS_RI_NO_UPDATE_FILE);
    return FALSE;
  }
  CReaderClose closer(m_Reader);
  m_Reader.GetTotalSize();
  SetProgress(kProgressOpened);

  const CString system = run.stationFolder + "\\system";
  CString imagePath, modulePrefix, systemPrefix;
  m_Reader.GetImagePath(imagePath);
  imagePath = Slashes(WithoutDrive(imagePath));
  const int imageSlash = imagePath.ReverseFind('/');
  CString imageFolder = system;
  if (imageSlash > 0) imageFolder += "\\" + imagePath.Left(imageSlash);
  imageFolder.Replace('/', '\\');
  if (!MakeTreeFolder(imageFolder)) return FALSE;
  m_Reader.ExtractImage(imageFolder);
  SetProgress(kProgressBootImage);
  if (m_Cancel.load()) return FALSE;

  m_Reader.GetModulePathPrefix(modulePrefix);
  CString moduleFolder = system + "\\" + WithoutDrive(modulePrefix);
  if (!MakeTreeFolder(moduleFolder)) return FALSE;
  m_Reader.ExtractModuleSection(moduleFolder);
  SetProgress(kProgressModuleSection);

  CProgressCtrl* bar = m_ProgressDialog ? &m_ProgressDialog->GetProgressCtrl() : m_ProgressCtrl;
  const int records = m_Reader.GetRecordCount();
  m_Reader.SetProgress(bar, records ? kProgressStep / records : 0);
  m_Reader.GetSystemPathPrefix(systemPrefix);
  if (!systemPrefix.IsEmpty() && systemPrefix.CompareNoCase("nosystem") != 0) {
    const CString systemFolder = system + "\\" + WithoutDrive(systemPrefix);
    if (!MakeTreeFolder(systemFolder)) return FALSE;
    m_Reader.ExtractSystemSection(systemFolder);
  }
  if (m_Cancel.load()) return FALSE;
  m_Reader.ExtractFiles(system);
  if (m_Cancel.load()) return FALSE;

  const CString sysRomFolder = run.privateFolder + "\\SysRom";
  CreateDirectoryPath(sysRomFolder);
  CStringArray sysRomNames;
  m_Reader.ExtractSysRomModules(sysRomFolder, sysRomNames);
  for (int i = 0; i < sysRomNames.GetSize(); ++i) run.sysRomModules.Add(sysRomFolder + "\\" + sysRomNames[i]);
  if (m_Reader.HasFailed()) {
    AfxFormatString2(m_ErrorText, IDS_DEPLOY_COPY_FAILED, m_Reader.GetFailedPath(), system);
    return FALSE;
  }
  m_Reader.Close();
  if (m_Cancel.load()) return FALSE;

  CStringArray names;
  names.Append(*m_Reader.GetNameList());
  // Where each file went, as the reader wrote it (spelled as on disk).
  std::vector<std::string> written = m_Reader.GetHostNameList();
  if (written.size() != static_cast<size_t>(names.GetSize())) written.clear();
  for (int i = 0; i < names.GetSize(); ++i) {
    if (names[i].Right(4).CompareNoCase(".bin") != 0) continue;
    const CString image = names[i];
    names.RemoveAt(i);
    names.Add(image);
    if (!written.empty()) {
      const std::string host = written[i];
      written.erase(written.begin() + i);
      written.push_back(host);
    }
    break;
  }
  const std::string systemHost = written.empty() ? std::string() : PioHostPath(system);
  for (int i = 0; i < names.GetSize(); ++i) {
    if (m_Cancel.load()) return FALSE;
    const CString entry = Slashes(WithoutDrive(names[i]));
    const int slash = entry.ReverseFind('/');
    const CString destination = slash < 0 ? CString("C:") : "C:/" + entry.Left(slash);
    CString onDisk = system + "\\" + entry;
    onDisk.Replace('/', '\\');
    // The file the reader wrote is the file the entry names when its path is the entry's below
    // the system folder (in any case: the writer spelled it as the look-up finds it); else the
    // entry is looked up.
    const std::string* host = written.empty() ? nullptr : &written[static_cast<size_t>(i)];
    const CString source = host && IsPathBelow(*host, systemHost, entry) ? SourceNameOfHost(*host, onDisk)
                                                                         : SourceName(onDisk);
    text.Format("    <File Source=\"%s\" Destination=\"%s\"/>", source.GetString(),
                EscapeXmlAttribute(destination).GetString());
    Line(run, text);
  }
  Line(run, "    <Reboot Type=\"cold\"/>");
  Line(run, "  </Section>");
  return TRUE;
}

BOOL CRemoteInstallGenerator::WriteApplicationSection(Run& run) {
  SetProgress(kProgressApplication);
  CDeployModuleArray& modules = run.modules;
  // SysRom modules of the update file come first, unless the list brings a module of that name.
  CDeployModuleArray sysRoms;
  CStringArray fromUpdate;
  fromUpdate.Append(run.sysRomModules);
  for (int m = 0; m < modules.GetSize(); ++m) {
    const CString name = GetFileNameOfPath(modules[m].path);
    for (int i = 0; i < fromUpdate.GetSize(); ++i) {
      if (GetFileNameOfPath(fromUpdate[i]) == name) {
        fromUpdate.RemoveAt(i);
        break;
      }
    }
  }
  for (int i = fromUpdate.GetSize() - 1; i >= 0; --i) {
    TDeployModule module;
    module.path = fromUpdate[i];
    module.memoryType = DEPLOY_MEMORY_SYSROM;
    modules.InsertAt(0, module);
  }
  bool anyRom = false, anySysRom = fromUpdate.GetSize() > 0;
  for (int m = 0; m < modules.GetSize(); ++m) {
    anyRom = anyRom || modules[m].memoryType == DEPLOY_MEMORY_ROM;
    anySysRom = anySysRom || modules[m].memoryType == DEPLOY_MEMORY_SYSROM;
  }
  const CString application = run.stationFolder + "\\application";
  if ((!m_ApplicationVersion.IsEmpty() || modules.GetSize() > 0) && !MakeTreeFolder(application)) return FALSE;
  if (anyRom && !MakeTreeFolder(application + "\\USERROM")) return FALSE;
  if (anySysRom && !MakeTreeFolder(application + "\\SYSROM")) return FALSE;
  if (modules.GetSize() == 0) return TRUE;

  const TRemoteInstallPartitions& p = m_Partitions;
  const bool userFolder = p.userDirectory[0] != 0;
  CString text;
  text.Format("  <Section Id=\"Application\" Version=\"%s\">", EscapeXmlAttribute(m_ApplicationVersion).GetString());
  Line(run, text);
  if (p.layout != RI_LAYOUT_ONE_DRIVE) {
    text.Format("    <Partition Id=\"D\" Name=\"RPSHD\" Format=\"%s\"/>", p.size[RI_PARTITION_RPSHD] == -1 ? "no" : "yes");
    Line(run, text);
    text.Format("    <Partition Id=\"E\" Name=\"RPSHDS\" Format=\"%s\"/>", p.size[RI_PARTITION_RPSHDS] == -1 ? "no" : "yes");
    Line(run, text);
  }
  if (p.size[RI_PARTITION_USER] != -1 || userFolder) {
    text.Format("    <Partition Id=\"%s\" Name=\"USER\" Format=\"%s\"/>", run.drives[2].GetString(),
                p.size[RI_PARTITION_USER] == -1 ? "no" : "yes");
    Line(run, text);
  }

  unsigned number = NumbersFromThree(run.target.kind) ? 3 : 2;
  const int step = kProgressStep / modules.GetSize();
  for (int m = 0; m < modules.GetSize(); ++m) {
    if (m_Cancel.load()) return FALSE;
    const TDeployModule& module = modules[m];
    const char* folder = module.memoryType == DEPLOY_MEMORY_ROM      ? "USERROM"
                         : module.memoryType == DEPLOY_MEMORY_SYSROM ? "SYSROM"
                                                                     : nullptr;
    if (folder) {
      CString name;
      name.Format("%08x.qv", number++);
      const CString destination = application + "\\" + folder + "\\" + name;
      if (!CopyModule(module.path, destination, run.privateFolder)) return FALSE;
      if (m_Cancel.load()) return FALSE;
      const CString source = SourceName(destination);
      text.Format("    <File Source=\"%s\" Destination=\"%s:/RPSHD/%s\"/>", source.GetString(),
                  run.drives[0].GetString(), folder);
      Line(run, text);
      text.Format("    <File Source=\"%s\" Destination=\"%s:/RPSHDS/%s\"/>", source.GetString(),
                  run.drives[1].GetString(), folder);
      Line(run, text);
    }
    SetProgress(GetProgress() + step);
  }

  if (userFolder) {
    const CString destination = run.stationFolder + "\\user";
    // Of two names of one folder that differ only in case the card keeps one: the other is left
    // out and named with the files that could not be copied.
    std::vector<TCaseClash> clashes;
    m_LeftOutForCase.clear();
    FindCaseClashes(p.userDirectory, clashes, FALSE);
    for (const TCaseClash& clash : clashes) {
      m_NotCopied.Add(clash.second);
      m_LeftOutForCase.insert(PioHostPath(clash.second));
    }
    if (!MakeTreeFolder(destination)) return FALSE;
    if (!WriteUserFiles(run, CString(p.userDirectory), destination)) return FALSE;
    if (m_Cancel.load()) return FALSE;
  }
  Line(run, "    <Reboot Type=\"cold\"/>");
  Line(run, "  </Section>");
  return TRUE;
}

BOOL CRemoteInstallGenerator::WriteUserFiles(Run& run, const CString& folder, const CString& destination) {
  CString root = m_Partitions.userDirectory;
  while (root.GetLength() > 3 && (root.Right(1) == "\\" || root.Right(1) == "/")) root = root.Left(root.GetLength() - 1);
  CString base = folder;
  if (base.Right(1) != "\\" && base.Right(1) != "/") base += "\\";
  WIN32_FIND_DATA fd;
  CFindHandle find(::FindFirstFile(base + "*.*", &fd));
  if (!find.IsValid()) return TRUE;
  // The entries are taken first so that the folder is not changed while it is listed.
  std::vector<WIN32_FIND_DATA> entries;
  do {
    if (std::strcmp(fd.cFileName, ".") != 0 && std::strcmp(fd.cFileName, "..") != 0) entries.push_back(fd);
  } while (::FindNextFile(find.Get(), &fd));
  for (const WIN32_FIND_DATA& entry : entries) {
    if (m_Cancel.load()) return TRUE;
    const CString full = base + entry.cFileName;
    const CString relative = full.Mid(root.GetLength() + 1);
    if (!m_LeftOutForCase.empty() && m_LeftOutForCase.count(PioHostPath(full))) continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A linked folder is never entered: the tree stays inside the user folder. (A linked file
      // is refused by the copy, which fails the run with its name.)
      if (entry.cFileName[0] == '.' || PioIsLink(full)) continue;
      if (!MakeTreeFolder(destination + "\\" + relative)) return FALSE;
      if (!WriteUserFiles(run, full, destination)) return FALSE;
      continue;
    }
    // A writer's temporary file (being written, or left by a killed write) is never installed.
    if (IsTreeTempName(entry.cFileName)) continue;
    const CString target = destination + "\\" + relative;
    if (!CopyWithPrompt(full, target)) {
      // A file that cannot be read (a link, no permission) is named when the run ends; the
      // others are copied. A full disk ends the run at once.
      if (m_CopyError == ERROR_NOT_ENOUGH_MEMORY || m_CopyError == ERROR_DISK_FULL) return FALSE;
      m_NotCopied.Add(full);
      m_ErrorText.Empty();
      continue;
    }
    ::SetFileAttributes(target, FILE_ATTRIBUTE_NORMAL);
    const CString slashed = Slashes(relative);
    const int slash = slashed.ReverseFind('/');
    CString place;
    place.Format("%s:/%s", run.drives[2].GetString(), slash < 0 ? "" : slashed.Left(slash).GetString());
    if (place.GetLength() == 3 && place.Right(1) == "/") place = place.Left(2);
    CString text;
    text.Format("    <File Source=\"%s\" Destination=\"%s\"/>", SourceName(target).GetString(),
                EscapeXmlAttribute(place).GetString());
    Line(run, text);
  }
  return TRUE;
}
