// Content staging of a card or image generated from a command list: one folder tree per
// partition in a fresh private folder under the temporary folder, the controller's module trees,
// the copy specification, the boot loader and the partition presets.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compactflash/cfengine.h"
#include "compactflash/cfstaging.h"
#include "compactflash/cftext.h"
#include "core/debuglog.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "core/qvfile.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/hostutil.h"
#include "platform/paths.h"
#include "platform/pio.h"
#include "platform/showntext.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/str_cfengine.h"
#include "resources/str_cffiles.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"
#include "resources/str_variables.h"

namespace {

const int kBootRomSystemLimitMB = 1020;

// Boot-ROM targets: their SYSTEM partition gets "bootrom.sys" and may not exceed 1020 MB.
const int kBootRomTargets[] = {2, 3, 4, 5, 14, 17, 18, 19, 20};

// The memory folders of each tree by target type, and the first module number.
struct TTreeLayout {
  int firstType, lastType;
  const char* const* folders;
  int folderCount;
  int firstNumber;
};
const char* const kNoFolders[] = {nullptr};
const char* const kFiveFolders[] = {"USERROM", "SYSROM", "PERMMEM", "REMMEM", "USERRAM"};
const char* const kThreeFolders[] = {"USERROM", "SYSROM", "PERMMEM"};
const char* const kTwoFolders[] = {"USERROM", "SYSROM"};
const TTreeLayout kTreeLayouts[] = {
    {1, 1, kNoFolders, 0, 2},
    {2, 5, kFiveFolders, 5, 3},
    {13, 20, kThreeFolders, 3, 2},
};
const TTreeLayout kOtherTargets = {0, 0, kTwoFolders, 2, 2};

const TTreeLayout& TreeLayoutOf(int targetType) {
  for (const TTreeLayout& l : kTreeLayouts)
    if (targetType >= l.firstType && targetType <= l.lastType) return l;
  return kOtherTargets;
}

bool IsBootRomTarget(int targetType) {
  for (int t : kBootRomTargets)
    if (t == targetType) return true;
  return false;
}

const char* const kStagingParts[] = {"Part0", "Part1", "Part2", "Part3", "SysRom"};

// The memory folder of a module's memory type (USERROM and SYSROM only are copied).
const char* CopiedMemoryFolder(int memoryType) {
  if (memoryType == 2) return "USERROM";
  if (memoryType == 3) return "SYSROM";
  return nullptr;
}


// The user folder goes onto the card as it is: the library reads its files where they are. Before
// anything is written, this walk fails the folder at the first entry (in the order a tree copy
// meets them) that a staging copy could not have taken: a link to a file or to nothing (never
// read), a pipe or device, a folder that cannot be listed, and a file that cannot be read where a
// copy would have had to read it (a second name is made only for an owner-writable file of this
// user on the staging folder's file system). Links to folders are not entered.
class CUserTreeCheck {
public:
  CUserTreeCheck(dev_t stagingDevice, TCopyFailure* failure) : m_StagingDevice(stagingDevice), m_Failure(failure) {}

  // folder: the Windows form named in failures; host: its host path.
  bool Walk(const CString& folder, const std::string& host) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;  // nothing to walk
    // The library copies the folder whole: a temporary file a killed write left is removed first
    // (as the next write into the folder removes it); one a live writer holds fails the folder.
    PioRemoveStaleFiles(host, [](const std::string& name) { return IsTreeTempName(name.c_str()) != FALSE; });
    const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
      const DWORD error = ErrnoToWin32(errno, true);
      if (fd >= 0) close(fd);
      return Fail(folder, error);
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n.size() < MAX_PATH) names.push_back(n);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      const int c = CompareNoCaseAscii(a, b);
      return c != 0 ? c < 0 : a < b;
    });
    CString base = folder;
    if (base.IsEmpty() || !IsPathSeparator(base[base.GetLength() - 1])) base += '\\';
    bool all = true;
    for (const std::string& n : names) {
      const CString full = base + n.c_str();
      const std::string fullHost = host + "/" + n;
      struct stat entry;
      if (fstatat(dirfd(dir), n.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since
      if (S_ISDIR(entry.st_mode)) {
        if (!Walk(full, fullHost)) all = false;
      } else if (S_ISLNK(entry.st_mode)) {
        struct stat target;
        const bool resolves = fstatat(dirfd(dir), n.c_str(), &target, 0) == 0;
        if (resolves && S_ISDIR(target.st_mode)) continue;
        all = Fail(full, !resolves && errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
      } else if (!S_ISREG(entry.st_mode) || !Readable(dirfd(dir), n, entry)) {
        all = Fail(full, ERROR_ACCESS_DENIED);
      } else if (IsTreeTempName(n.c_str())) {
        all = Fail(full, ERROR_SHARING_VIOLATION);  // being written right now
      }
    }
    closedir(dir);
    return all;
  }

private:
  // Whether a staging of the file would have succeeded: a second name needs no read, a copy does.
  bool Readable(int dir, const std::string& name, const struct stat& st) const {
    if (faccessat(dir, name.c_str(), R_OK, AT_EACCESS) == 0) return true;
    const bool secondName = (st.st_mode & S_IWUSR) && st.st_dev == m_StagingDevice && st.st_uid == geteuid();
    return secondName;
  }
  // Keeps the first failure; always false.
  bool Fail(const CString& path, DWORD error) {
    if (m_Failure && m_Failure->path.IsEmpty()) {
      m_Failure->path = path;
      m_Failure->error = error;
    }
    return false;
  }

  dev_t m_StagingDevice;
  TCopyFailure* m_Failure;
};

BOOL CheckUserTree(LPCTSTR userFolder, LPCTSTR stagingFolder, TCopyFailure* failure) {
  const std::string host = PioHostPath(userFolder), staging = PioHostPath(stagingFolder);
  struct stat st;
  if (host.empty() || staging.empty() || stat(staging.c_str(), &st) != 0) {
    failure->path = userFolder;
    failure->error = ERROR_PATH_NOT_FOUND;
    return FALSE;
  }
  CString folder = userFolder;
  while (folder.GetLength() > 3 && IsPathSeparator(folder[folder.GetLength() - 1])) folder.Delete(folder.GetLength() - 1);
  return CUserTreeCheck(st.st_dev, failure).Walk(folder, host) ? TRUE : FALSE;
}

int LastErrorResult() { return static_cast<int>(0x80080000u | (GetLastError() ? GetLastError() : ERROR_WRITE_FAULT)); }

}  // namespace

BOOL IsCFBootRomTarget(int targetType) { return IsBootRomTarget(targetType) ? TRUE : FALSE; }

BOOL CCFEngine::PrepareContent(LPCTSTR listPath, BOOL safe, ULONGLONG diskSize, int system, int data, int user,
                               LPCTSTR userFolder, BOOL stripLibraryInfo, char* stagingFolder,
                               ULONGLONG* sizeToCreate) {
  if (stagingFolder) stagingFolder[0] = 0;
  if (!m_ListSource) return FALSE;
  // 1-2. The list's target.
  int targetType = -1;
  CString updateFile, osVersion;
  m_ListSource->ScanTarget(listPath, m_Silent, nullptr, m_Output, &targetType, updateFile, osVersion);
  if (m_Cancelled.load()) return FALSE;
  // A list whose Include cannot be read would make a card without that list's modules.
  const CString unread = m_ListSource->GetUnreadInclude();
  if (!unread.IsEmpty()) {
    m_ErrorText = unread;
    return FALSE;
  }
  if (targetType == -1) {
    // No box: the caller reports the text (a run writes it as the line's failure).
    AfxFormatString1(m_ErrorText, IDS_CF_LIST_WITHOUT_TARGET, listPath);
    return FALSE;
  }
  // 3.
  const bool bootRom = IsBootRomTarget(targetType);
  if (bootRom && system > kBootRomSystemLimitMB && !g_DeveloperMode) {
    ReportError(0, LoadText(IDS_CF_SYSTEM_ABOVE_1020MB));
    return FALSE;
  }
  // 4. A fresh private staging folder, never a folder of the user's. It is scratch (the card is
  // the product): one tree write that is never flushed.
  CTreeWrite scratch(TRUE);
  CString staging;
  if (!MakePrivateTempFolder("QAPTransfer_CF", staging)) {
    ReportTempFailure(0, GetLastError());
    return FALSE;
  }
  m_StagingFolder = staging;
  const size_t n = static_cast<size_t>(staging.GetLength()) < MAX_PATH - 1 ? static_cast<size_t>(staging.GetLength())
                                                                          : MAX_PATH - 1;
  std::memcpy(stagingFolder, staging.GetString(), n);
  stagingFolder[n] = 0;
  g_DebugLog.Write("CompactFlash staging folder: %s", staging.GetString());
  const CString bootRomName = bootRom ? m_ListSource->GetBootRomFileName(targetType, osVersion) : CString();
  // 5.
  if (m_Cancelled.load()) return FALSE;
  SetPercent(0);
  // 6. The update file's sections.
  CStringArray sysRomNames;
  if (!UnpackUpdateFile(updateFile, staging, sysRomNames)) return FALSE;
  // 7. The boot ROM.
  if (bootRom) {
    CString source, target;
    source.Format("%s\\%s", g_BinDirectory.GetString(), bootRomName.GetString());
    target.Format("%s\\Part0\\bootrom.sys", staging.GetString());
    if (!FileExists(source)) {
      CString text;
      AfxFormatString1(text, IDS_FILE_NOT_FOUND, source);
      ShowError(text);
      return FALSE;
    }
    if (!CopyFile(source, target, FALSE)) {
      StopAfterHostWrite(LastErrorResult(), target);  // a full host disk is no card's fault
      return FALSE;
    }
    SetFileAttributes(target, FILE_ATTRIBUTE_NORMAL);
  }
  // 8. The user folder.
  if (m_Cancelled.load()) return FALSE;
  if (userFolder && *userFolder) {
    TCopyFailure failure;
    // Not staged: the library reads the user's files where they are (BuildCopySpec).
    if (!CheckUserTree(userFolder, staging, &failure)) {
      CString code, text;
      code.Format("%u", static_cast<unsigned>(failure.error));
      AfxFormatString2(text, IDS_CF_FILES_COPY_FAILED, failure.path, code);
      ShowError(text);
      return FALSE;
    }
    // The card's volume holds one of two names that differ only in case: the copy would lose the
    // other without a word.
    std::vector<TCaseClash> clashes;
    if (!FindCaseClashes(userFolder, clashes)) {
      CString text;
      AfxFormatString2(text, IDS_NAMES_DIFFER_IN_CASE, ShownName(clashes.front().first),
                       ShownName(clashes.front().second));
      ShowError(text);
      return FALSE;
    }
  }
  if (m_Cancelled.load()) return FALSE;
  // 9. The list's modules.
  SetPercent(100);
  CArray<TCFModuleEntry> modules;
  BOOL missing = FALSE;
  if (m_ListSource->GetModuleList(modules, &missing) == ECFModuleList::Cancelled) {
    m_Cancelled = 1;
    return FALSE;
  }
  if (missing) {
    CString text;
    text.Format("%s %s", m_ListSource->GetCurrentKeyword().GetString(), LoadText(IDS_RESULT_FAILED).GetString());
    m_ErrorText = text;
  }
  // 10. SysRom modules of the update file come first, unless the list downloads them itself.
  CArray<TCFModuleEntry> sysRom;
  for (const CString& name : sysRomNames) {
    bool listed = false;
    for (const TCFModuleEntry& m : modules)
      if (GetFileNameOfPath(m.path) == name) listed = true;
    if (listed) continue;
    TCFModuleEntry e;
    e.path.Format("%s\\SysRom\\%s", staging.GetString(), name.GetString());
    e.memoryType = 3;
    sysRom.Add(e);
  }
  for (int i = 0; i < sysRom.GetSize(); ++i) modules.InsertAt(i, sysRom[i]);
  // 11-12.
  if (!BuildModuleTrees(modules, safe, targetType, staging, stripLibraryInfo)) return FALSE;
  return PresetPartitions(diskSize, FALSE, system, data, user, sizeToCreate);
}

BOOL CCFEngine::BuildModuleTrees(CArray<TCFModuleEntry>& modules, BOOL safe, int targetType, LPCTSTR stagingFolder,
                                 BOOL stripLibraryInfo) {
  const TTreeLayout& layout = TreeLayoutOf(targetType);
  CString tree[2];
  tree[0].Format("%s\\%s\\RPSHD", stagingFolder, safe ? "Part1" : "Part0");
  tree[1].Format("%s\\%s\\RPSHDS", stagingFolder, safe ? "Part2" : "Part0");
  for (const CString& t : tree)
    for (int i = 0; i < layout.folderCount; ++i) CreateDirectoryPath(t + "\\" + layout.folders[i]);
  int number = layout.firstNumber;
  for (const TCFModuleEntry& m : modules) {
    const int at = number++;
    const char* memory = CopiedMemoryFolder(m.memoryType);
    if (!memory || !FileExists(m.path)) continue;  // a missing file is the scanner's report
    bool hasFolder = false;
    for (int i = 0; i < layout.folderCount; ++i)
      if (std::strcmp(layout.folders[i], memory) == 0) hasFolder = true;
    if (!hasFolder) continue;
    CString target[2];
    for (int k = 0; k < 2; ++k) target[k].Format("%s\\%s\\%08x.qv", tree[k].GetString(), memory, at);
    // The first tree gets the user's file by reference, or a copy when library information is
    // to be stripped (from the copy, never from the user's file); the second tree names the
    // first tree's file.
    const bool strip = stripLibraryInfo && CString(m.path).Right(3).CompareNoCase(".QV") == 0;
    if (!(strip ? CopyFileIntoTree(m.path, target[0]) : LinkOrCopyFile(m.path, target[0]))) {
      StopAfterHostWrite(LastErrorResult(), target[0]);
      return FALSE;
    }
    SetFileAttributes(target[0], FILE_ATTRIBUTE_NORMAL);
    if (strip) StripLibraryInfo(target[0]);
    if (!LinkOrCopyFile(target[0], target[1])) {
      StopAfterHostWrite(LastErrorResult(), target[1]);
      return FALSE;
    }
    SetFileAttributes(target[1], FILE_ATTRIBUTE_NORMAL);
  }
  for (const CString& t : tree) {
    for (int i = 0; i < layout.folderCount; ++i) {
      CString marker;
      marker.Format("%s\\%s\\LOGFILE.TXT", t.GetString(), layout.folders[i]);
      if (!WriteMarkerFile(marker)) {
        StopAfterHostWrite(LastErrorResult(), marker);
        return FALSE;
      }
    }
  }
  return TRUE;
}

BOOL CCFEngine::WriteMarkerFile(LPCTSTR path) {
  CHandle h(CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return FALSE;
  DWORD written = 0;
  if (!WriteFile(h.Get(), "C", 1, &written, nullptr)) return FALSE;
  if (written != 1) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  // The close is where a full disk may show first: it is checked too.
  if (!CloseHandle(h.Release())) return FALSE;
  return TRUE;
}

void CCFEngine::ClearStagingDirs(LPCTSTR stagingFolder, BOOL force) {
  if (!stagingFolder || !*stagingFolder) return;
  if (m_KeepTempFiles && !force) {
    g_DebugLog.Write("CompactFlash staging folder kept: %s", stagingFolder);
    return;
  }
  for (const char* part : kStagingParts) {
    CString folder;
    folder.Format("%s\\%s", stagingFolder, part);
    DeleteDirectoryTree(folder, TRUE);
  }
  // The staging folder is the engine's own private folder: it goes too.
  if (m_StagingFolder.CompareNoCase(stagingFolder) == 0) {
    DeleteDirectoryTree(stagingFolder, TRUE);
    m_StagingFolder.Empty();
  }
}

void CCFEngine::BuildCopySpec(CString& spec, BOOL safe, LPCTSTR stagingFolder, LPCTSTR userFolder) {
  // "/" separates the parts of an entry: every folder goes in with backslashes only ("/" works
  // like "\" in a path), or its entry would copy nothing.
  const CString staging = WithBackslashes(stagingFolder);
  spec.Format("0:\\*/%s\\Part0\\*", staging.GetString());
  if (safe) {
    spec.AppendFormat("|1:\\*/%s\\Part1\\*", staging.GetString());
    spec.AppendFormat("|2:\\*/%s\\Part2\\*", staging.GetString());
  }
  if (userFolder && *userFolder) {
    CString folder = WithBackslashes(userFolder);
    while (folder.GetLength() > 3 && IsPathSeparator(folder[folder.GetLength() - 1])) folder.Delete(folder.GetLength() - 1);
    spec.AppendFormat("|%d:\\*/%s\\*", safe ? 3 : 1, folder.GetString());
  }
}

BOOL CCFEngine::InstallBootLoader() {
  TDIFunctionTable& f = *m_Functions;
  if (m_BootLoader.type == CF_BOOT_VXWORKS_141) {
    CString file;
    file.Format("%s\\%s", g_BinDirectory.GetString(), "VxWorks_BootLoader_V141.dat");
    f.DI_AdjustLoaderCode(1, CWideText(file), nullptr, nullptr);
    m_BootTemplate = 256;
  } else if (m_BootLoader.type == CF_BOOT_USER_NAMED) {
    CString mbr, loader;
    mbr.Format("%s\\%s_MBR.dat", g_BinDirectory.GetString(), m_BootLoader.name);
    loader.Format("%s\\%s_BootLoader.dat", g_BinDirectory.GetString(), m_BootLoader.name);
    for (const CString& file : {mbr, loader}) {
      if (!FileExists(file)) {
        CString text;
        AfxFormatString1(text, IDS_CF_LOADER_FILE_MISSING, file);
        ReportError(0, text);
        return FALSE;
      }
    }
    f.DI_AdjustLoaderCode(0, CWideText(mbr), nullptr, nullptr);
    f.DI_AdjustLoaderCode(1, CWideText(loader), nullptr, nullptr);
    m_BootTemplate = 256;
  } else {
    m_BootTemplate = m_BootLoader.type;
  }
  return TRUE;
}

void CCFEngine::CopyUserBootFiles() {
  if (m_BootLoader.type != CF_BOOT_USER_NAMED) return;
  CString folder;
  folder.Format("%s\\%s", g_BinDirectory.GetString(), m_BootLoader.name);
  if (!DirectoryExists(folder)) return;
  CString spec;
  spec.Format("0:\\*/%s\\*", WithBackslashes(folder).GetString());
  m_Functions->DI_CopyFilesToDiskImage(CWideText(spec), TRUE, TRUE);
}

BOOL CCFEngine::PresetPartitions(ULONGLONG diskSize, BOOL percent, int system, int data, int user,
                                 ULONGLONG* sizeToCreate) {
  TDIFunctionTable& f = *m_Functions;
  const ULONGLONG size = CalcPartitionSizes(diskSize, percent, &system, &data, &user);
  if (sizeToCreate) *sizeToCreate = size;
  if (size == ~0ull) return FALSE;
  SetGeometryForSize(diskSize ? diskSize : size);
  auto preset = [&](int index, int mb, const char* name) {
    const ULONGLONG bytes = static_cast<ULONGLONG>(mb) * 1048576ull;
    f.DI_PresetPartitionSize(index, static_cast<DWORD>(bytes & 0xFFFFFFFFu), static_cast<DWORD>(bytes >> 32));
    f.DI_PresetVolumeName(index, CWideText(name));
  };
  preset(0, system, "SYSTEM");
  int count = 1;
  if (data > 0) {
    preset(1, data, "DATA1");
    preset(2, data, "DATA2");
    count = 3;
  }
  if (user > 0) {
    preset(count, user, "USER");
    f.DI_PresetVolumeFatConf(count, FALSE, TRUE, TRUE, 2, 0, 10752);
    ++count;
  }
  f.DI_PresetPartitionSize(count, 0, 0);
  return TRUE;
}
