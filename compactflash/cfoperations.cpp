// The long operations of the CompactFlash engine: a card or an image file from a command list, an
// image of a card, the restore of an image (directly or by repartitioning), and partitioning
// only. Each is a fixed order of library calls with cancel checks between them; the disk is
// closed and every temporary file and folder removed on every exit.
#include <cstring>
#include <vector>

#include "compactflash/cfengine.h"
#include "compactflash/cftext.h"
#include "core/debuglog.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/pausepoint.h"
#include "platform/process.h"
#include "platform/rawdisk.h"
#include "platform/sysmessage.h"
#include "platform/thread.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/str_cffiles.h"
#include "resources/str_hardening.h"

namespace {

const ULONGLONG kMiB = 1048576ull;
const ULONGLONG kFourGiB = 4294967296ull;
// Bounds of the extraction walk over a card's folders (a damaged image may hold loops).
const int kDeepestCardFolder = 64;
const int kMostCardEntries = 1000000;

// The result of a damaged card layout (as the library would give it).
const int DI_RESULT_INVALID_DATA = static_cast<int>(0x80080000u | ERROR_INVALID_DATA);

// A failure that lies in the bytes of an image being read (cut short, not an image, damaged).
bool IsImageDataFailure(int result) {
  switch (static_cast<DWORD>(result) & 0xFFFFu) {
    case ERROR_INVALID_DATA:
    case ERROR_HANDLE_EOF:
    case ERROR_CRC:
    case ERROR_READ_FAULT: return (static_cast<unsigned>(result) & 0x80000000u) != 0;
    default: return false;
  }
}

DWORD Low32(ULONGLONG v) { return static_cast<DWORD>(v & 0xFFFFFFFFu); }
DWORD High32(ULONGLONG v) { return static_cast<DWORD>(v >> 32); }

// Closes the library's open disk or image when the scope ends.
class CDiskCloser {
public:
  explicit CDiskCloser(TDIFunctionTable* f) : m_F(f) {}
  ~CDiskCloser() {
    if (m_F) m_F->DI_CloseDiskImage();
  }
  // Closes now and gives the close's result: the close of a disk that was written makes what it
  // holds durable, so a writing job reports success only after it.
  int Close() {
    TDIFunctionTable* f = m_F;
    m_F = nullptr;
    return f ? f->DI_CloseDiskImage() : 0;
  }
  CDiskCloser(const CDiskCloser&) = delete;
  CDiskCloser& operator=(const CDiskCloser&) = delete;

private:
  TDIFunctionTable* m_F;
};

// Deletes a temporary file when the scope ends.
class CTempFile {
public:
  CTempFile() = default;
  ~CTempFile() { Remove(); }
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;
  CString& Path() { return m_Path; }
  void Remove() {
    if (m_Path.IsEmpty()) return;
    SetFileAttributes(m_Path, FILE_ATTRIBUTE_NORMAL);
    DeleteFile(m_Path);
    m_Path.Empty();
  }

private:
  CString m_Path;
};

// Deletes a temporary folder with its content when the scope ends.
class CTempFolder {
public:
  CTempFolder() = default;
  ~CTempFolder() { Remove(); }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;
  CString& Path() { return m_Path; }
  void Remove() {
    if (m_Path.IsEmpty()) return;
    DeleteDirectoryTree(m_Path, TRUE);
    m_Path.Empty();
  }

private:
  CString m_Path;
};

// Clears the staging folders of a generation when the scope ends.
class CStagingCleaner {
public:
  explicit CStagingCleaner(CCFEngine* e, const char* folder) : m_E(e), m_Folder(folder) {}
  ~CStagingCleaner() {
    if (m_Folder[0]) m_E->ClearStagingDirs(m_Folder, FALSE);
  }
  CStagingCleaner(const CStagingCleaner&) = delete;
  CStagingCleaner& operator=(const CStagingCleaner&) = delete;

private:
  CCFEngine* m_E;
  const char* m_Folder;
};

// The name of a partition of a restored layout without a label.
CString DefaultPartitionName(int index, int count) {
  CString name;
  switch (index) {
    case 0: name = "SYSTEM"; break;
    case 1: name = count > 2 ? "DATA1" : "USER"; break;
    case 2: name = "DATA2"; break;
    case 3: name = "USER"; break;
    default: name.Format("PART_%d", index); break;
  }
  return name;
}

// The value after key in a text of blank-separated "key=value" items (empty when absent).
CString ValueAfter(const CString& text, const char* key) {
  int at = text.Find(key);
  if (at < 0) return CString();
  at += static_cast<int>(std::strlen(key));
  int end = at;
  while (end < text.GetLength() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n' &&
         text[end] != ',' && text[end] != ';')
    ++end;
  return text.Mid(at, end - at);
}

}  // namespace

void CCFEngine::ResetOperation() {
  m_Percent = 0;
  m_Phase = 0;
  m_Cancelled = 0;
  m_ErrorText.Empty();
}

BOOL CCFEngine::StopAfterHostWrite(int result, LPCTSTR target) {
  if (m_Cancelled.load() || !Failed(result)) return StopAfter(result, nullptr);
  const DWORD code = static_cast<DWORD>(result) & 0xFFFFu;
  if (code != ERROR_DISK_FULL && code != ERROR_HANDLE_DISK_FULL) {
    // A cause that lies in the target's name or place (a folder that is not there, a medium or
    // folder that may not be written) names the target after the code's text.
    switch (code) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_ACCESS_DENIED:
      case ERROR_WRITE_PROTECT:
      case ERROR_BAD_NETPATH:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_PATHNAME:
      case ERROR_FILENAME_EXCED_RANGE:
      case ERROR_DIRECTORY: {
        CString text, named;
        AfxFormatString1(named, IDS_CF_HOST_FILE_NAMED, target);
        text = ErrorMessage(result) + "\n" + named;
        ReportError(0, text);
        return TRUE;
      }
      default: return StopAfter(result, nullptr);
    }
  }
  CString text;
  AfxFormatString1(text, IDS_CF_HOST_DISK_FULL, target);
  ReportError(0, text);
  return TRUE;
}

BOOL CCFEngine::StopAfterDiskWrite(int result, int disk) {
  if (m_Cancelled.load() || !Failed(result) || (static_cast<DWORD>(result) & 0xFFFFu) != ERROR_HANDLE_DISK_FULL)
    return StopAfter(result, nullptr);
  CString file;
  if (disk < 0 && m_Functions && m_Functions->DI_GetImageFilename)
    file = TakeSystemString(m_Functions->DI_GetImageFilename());
  if (file.IsEmpty()) file = GetCardDisplayName(disk);
  CString text;
  AfxFormatString1(text, IDS_CF_HOST_DISK_FULL, file);
  ReportError(0, text);
  return TRUE;
}

CString GetCardDisplayName(int disk) {
  const std::string host = disk >= 0 ? GetDiskTablePath(disk) : std::string();
  CString name = host.empty() ? CString() : HostToWindowsPath(host.c_str());
  // A disk this program's table does not name is named as the library opens it.
  if (name.IsEmpty()) name.Format("\\\\.\\PhysicalDrive%d", disk);
  return name;
}

BOOL CCFEngine::StopAfter(int result, int* code) {
  if (m_Cancelled.load()) return TRUE;
  if (Failed(result)) {
    if (code) *code = result;
    ReportError(result, nullptr);
    return TRUE;
  }
  return FALSE;
}

BOOL CCFEngine::MakePrivateTempFolder(LPCTSTR prefix, CString& folder) {
  char temp[MAX_PATH + 1] = {};
  if (!GetTempPath(sizeof temp, temp)) return FALSE;
  static std::atomic<unsigned> s_counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    CString name;
    // The run's tag in the name: a later start removes the folder once this run has ended.
    name.Format("%s%s_%s_%u_%u", temp, prefix, GetRunTag().GetString(), GetTickCount(), s_counter.fetch_add(1) + 1);
    // The folder is ours only when this call created it.
    if (CreateDirectory(name, nullptr)) {
      CreatePrivateDirectory(name);
      folder = name;
      return TRUE;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  }
  return FALSE;
}

BOOL CCFEngine::MakePrivateTempFile(ULONGLONG size, int number, CString& path) {
  // The place comes from the temporary-file rule (a drive with room); the file itself is new and
  // made exclusively, so no other file of that name is ever written over.
  CString place;
  if (!MakeTempFilePath(size, place, number)) {
    // No drive with the room, or a temporary folder that cannot take a file at all (read-only,
    // not reached): the second is told as such, never as a lack of room.
    const DWORD error = TempFolderWriteError();
    m_TempFileError = error ? error : ERROR_DISK_FULL;
    return FALSE;
  }
  const CString folder = GetFolderOfPath(place);
  static std::atomic<unsigned> s_counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    CString name;
    name.Format("%s\\QAPTransfer_%s_%u_Temp%d.tmp", folder.GetString(), GetRunTag().GetString(),
                s_counter.fetch_add(1) + 1, number);
    if (CHandle(CreateFile(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr))) {
      path = name;
      return TRUE;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      m_TempFileError = GetLastError();
      return FALSE;
    }
  }
  m_TempFileError = ERROR_FILE_EXISTS;
  return FALSE;
}

DWORD CCFEngine::TempFolderWriteError() {
  char temp[MAX_PATH + 1] = {};
  if (!GetTempPath(sizeof temp, temp)) return GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
  static std::atomic<unsigned> s_counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    CString name;
    // The run's tag in the name: a probe a killed run left is removed at a later start.
    name.Format("%sQAPTransfer_%s_%u_Probe.tmp", temp, GetRunTag().GetString(), s_counter.fetch_add(1) + 1);
    CHandle probe(CreateFile(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (probe) {
      probe.Reset();
      DeleteFile(name);
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error ? error : ERROR_ACCESS_DENIED;
  }
  return ERROR_FILE_EXISTS;
}

void CCFEngine::ReportTempFailure(ULONGLONG size, DWORD error) {
  char temp[MAX_PATH + 1] = {};
  const CString folder = GetTempPath(sizeof temp, temp) ? CString(temp) : CString("%TEMP%");
  const bool full = error == 0 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
  CString cause, text;
  AfxFormatString2(cause, IDS_CF_TEMP_FOLDER_FAILED, folder, SystemMessageText(full ? ERROR_DISK_FULL : error));
  if (full && size > 0) {
    AfxFormatString1(text, IDS_CF_NO_TEMP_ROOM, FormatByteSize(size));
    text += "\n";
  }
  text += cause;
  ShowError(text);
}

void CCFEngine::ReportNoTempRoom(ULONGLONG size, BOOL ownedByProgressDlg) {
  (void)ownedByProgressDlg;  // the progress dialog owns no window of its own here
  ReportTempFailure(size, m_TempFileError);
}

BOOL CCFEngine::GenerateCF(LPCTSTR listPath, int disk, ULONGLONG diskSize, BOOL safe, int system, int data, int user,
                           LPCTSTR userFolder, BOOL stripLibraryInfo) {
  ResetOperation();
  if (!m_Functions) return FALSE;
  TDIFunctionTable& f = *m_Functions;
  char staging[MAX_PATH] = {};
  CStagingCleaner cleaner(this, staging);
  ULONGLONG size = 0;
  if (!PrepareContent(listPath, safe, diskSize, system, data, user, userFolder, stripLibraryInfo, staging, &size))
    return FALSE;
  if (!InstallBootLoader()) return FALSE;
  CDiskCloser closer(&f);
  f.DI_ProgressFuncReset();
  SetPhase(1);
  if (StopAfterDiskWrite(f.DI_CreateDiskImage(disk, FALSE, Low32(size), High32(size), m_BootTemplate), disk)) return FALSE;
  CopyUserBootFiles();
  f.DI_ProgressFuncReset();
  CString spec;
  BuildCopySpec(spec, safe, staging, userFolder);
  SetPhase(2);
  if (StopAfterDiskWrite(f.DI_CopyFilesToDiskImage(CWideText(spec), TRUE, TRUE), disk)) return FALSE;
  if (StopAfterDiskWrite(f.DI_FlushDiskImage(), disk)) return FALSE;
  return StopAfterDiskWrite(closer.Close(), disk) ? FALSE : TRUE;
}

BOOL CCFEngine::GenerateImageFile(LPCTSTR listPath, LPCTSTR imageFile, BOOL safe, int system, int data, int user,
                                  LPCTSTR userFolder, BOOL stripLibraryInfo) {
  ResetOperation();
  if (!m_Functions) return FALSE;
  TDIFunctionTable& f = *m_Functions;
  char staging[MAX_PATH] = {};
  CStagingCleaner cleaner(this, staging);
  ULONGLONG size = 0;
  if (!PrepareContent(listPath, safe, 0, system, data, user, userFolder, stripLibraryInfo, staging, &size))
    return FALSE;
  CTempFile image;
  if (!MakePrivateTempFile(size, 1, image.Path())) {
    ReportNoTempRoom(size, FALSE);
    return FALSE;
  }
  m_TempImagePath = image.Path();
  if (!InstallBootLoader()) return FALSE;
  CDiskCloser closer(&f);
  f.DI_ProgressFuncReset();
  f.DI_SetImageFilename(CWideText(image.Path()));
  SetPhase(1);
  if (StopAfterDiskWrite(f.DI_CreateDiskImage(-1, TRUE, Low32(size), High32(size), m_BootTemplate), -1)) return FALSE;
  CopyUserBootFiles();
  f.DI_ProgressFuncReset();
  CString spec;
  BuildCopySpec(spec, safe, staging, userFolder);
  SetPhase(2);
  if (StopAfterDiskWrite(f.DI_CopyFilesToDiskImage(CWideText(spec), TRUE, TRUE), -1)) return FALSE;
  if (StopAfterDiskWrite(f.DI_FlushDiskImage(), -1)) return FALSE;
  f.DI_ProgressFuncReset();
  SetPhase(3);
  if (StopAfterHostWrite(f.DI_SaveDiskImage(CWideText(imageFile), 2, TRUE), imageFile)) return FALSE;
  if (StopAfter(f.DI_FlushDiskImage(), nullptr)) return FALSE;
  return TRUE;
}

BOOL CCFEngine::CreateImageFromCF(int disk, LPCTSTR imageFile) {
  ResetOperation();
  if (!m_Functions) return FALSE;
  TDIFunctionTable& f = *m_Functions;
  CDiskCloser closer(&f);
  if (StopAfter(f.DI_OpenDiskImage(disk, TRUE, TRUE), nullptr)) return FALSE;
  LONGLONG size = 0;
  int partitions = 0;
  f.DI_GetDiskInfo(nullptr, nullptr, nullptr, &size, nullptr, nullptr, nullptr, &partitions);
  // An image is saved only of a card whose partition table lies on it: the image of a card cut
  // short (or of entries that overlap) could not be restored, so none is written.
  for (int i = 0; i < partitions; ++i) {
    if (f.DI_GetPartitionInfo(i, nullptr, nullptr, nullptr) != DI_RESULT_INVALID_DATA) continue;
    CString number, text;
    number.Format("%d", i + 1);
    AfxFormatString2(text, IDS_CF_IMAGE_TABLE_NOT_ON_CARD, GetCardDisplayName(disk), number);
    ReportError(0, text);
    return FALSE;
  }
  // Cards above 4 GiB are stored uncompressed.
  const int mode = static_cast<ULONGLONG>(size) > kFourGiB ? 0 : 2;
  f.DI_ProgressFuncReset();
  SetPhase(1);
  // A watcher may hold the operation here once it has begun.
  PausePoint("cf-image-save-begins");
  if (StopAfterHostWrite(f.DI_SaveDiskImage(CWideText(imageFile), mode, TRUE), imageFile)) return FALSE;
  f.DI_FlushDiskImage();
  return TRUE;
}

BOOL CCFEngine::CreatePartitionsOnly(int disk, ULONGLONG diskSize, BOOL percent, int system, int data, int user) {
  m_Cancelled = 0;
  m_Percent = 0;
  m_ErrorText.Empty();
  SetPhase(1);
  if (!m_Functions) return FALSE;
  TDIFunctionTable& f = *m_Functions;
  f.DI_ProgressFuncReset();
  ULONGLONG size = diskSize;
  if (!PresetPartitions(diskSize, percent, system, data, user, &size)) return FALSE;
  if (!InstallBootLoader()) return FALSE;
  CDiskCloser closer(&f);
  if (StopAfterDiskWrite(f.DI_CreateDiskImage(disk, FALSE, Low32(size), High32(size), m_BootTemplate), disk)) return FALSE;
  CopyUserBootFiles();
  if (StopAfterDiskWrite(f.DI_FlushDiskImage(), disk)) return FALSE;
  return StopAfterDiskWrite(closer.Close(), disk) ? FALSE : TRUE;
}

BOOL CCFEngine::CheckFatVolume() {
  if (!m_Functions) return FALSE;
  BSTR text = nullptr;
  if (Failed(m_Functions->DI_GetVolumeFormatInfo(0, &text))) {
    if (text) SysFreeString(text);
    return FALSE;
  }
  const CString info = TakeSystemString(text);
  const CString type = ValueAfter(info, "Type=");
  const CString oem = ValueAfter(info, "OemName=");
  return (type == "12" || type == "16" || type == "32") && oem == "WINDRIVR";
}

void CCFEngine::NormalizeSlashes(CString& path) {
  path.Replace('/', '\\');
  while (path.Replace("\\\\", "\\") > 0) {
  }
}

BOOL CCFEngine::ExtractPartitions(CArray<TCFRestoreRecord>& records, CString& folder) {
  return TakePartitions(records, &folder);
}

BOOL CCFEngine::CheckPartitions(CArray<TCFRestoreRecord>& records) { return TakePartitions(records, nullptr); }

BOOL CCFEngine::TakePartitions(CArray<TCFRestoreRecord>& records, CString* folder) {
  records.RemoveAll();
  if (folder) folder->Empty();
  TDIFunctionTable& f = *m_Functions;
  int count = 0;
  int r = f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count);
  if (Failed(r)) {
    ReportError(r, nullptr);
    return FALSE;
  }
  const int kMostPartitions = 64;
  if (count < 0 || count > kMostPartitions) {
    ReportError(DI_RESULT_INVALID_DATA, nullptr);
    return FALSE;
  }
  CTempFolder extraction;
  if (folder && !MakePrivateTempFolder("QAPTransfer_Restore", extraction.Path())) {
    ReportTempFailure(0, GetLastError());
    return FALSE;
  }
  int budget = kMostCardEntries;
  for (int i = 0; i < count; ++i) {
    TCFRestoreRecord rec;
    LONGLONG length = 0;
    int type = 0;
    r = f.DI_GetPartitionInfo(i, &type, &length, nullptr);
    if (Failed(r)) {
      ReportError(r, nullptr);
      return FALSE;
    }
    rec.length = length > 0 ? static_cast<ULONGLONG>(length) : 0;
    rec.imageLength = rec.length;
    BSTR label = nullptr;
    LONGLONG dataBytes = 0, freeBytes = 0;
    r = f.DI_GetVolumeInfo(i, nullptr, &label, &dataBytes, &freeBytes);
    if (Failed(r)) {
      if (label) SysFreeString(label);
      // A partition without a FAT volume has no files to carry over: the restore is refused
      // with a text that names it, before the card is touched.
      if ((static_cast<DWORD>(r) & 0xFFFFu) == ERROR_FILE_NOT_FOUND) {
        CString number, typeText, text;
        number.Format("%d", i + 1);
        typeText.Format("%02X", static_cast<unsigned>(type) & 0xFFu);
        AfxFormatString2(text, IDS_CF_RESTORE_NO_FAT_VOLUME, number, typeText);
        ReportError(0, text);
      } else {
        ReportError(r, nullptr);
      }
      return FALSE;
    }
    rec.taken = freeBytes > 0 && static_cast<ULONGLONG>(freeBytes) < rec.length ? rec.length - freeBytes : rec.length;
    rec.used = dataBytes > freeBytes && freeBytes >= 0 ? static_cast<ULONGLONG>(dataBytes - freeBytes) : 0;
    const CString text = TakeSystemString(label).Left(15);
    std::memcpy(rec.label, text.GetString(), static_cast<size_t>(text.GetLength()));
    CString pcFolder;
    if (folder) {
      pcFolder.Format("%s\\Part%d", extraction.Path().GetString(), i);
      if (!CreateDirectoryPath(pcFolder)) {
        ReportError(static_cast<int>(0x80080000u | GetLastError()), nullptr);
        return FALSE;
      }
    }
    if (!ExtractVolume(i, "\\", pcFolder, 0, &budget)) return FALSE;
    records.Add(rec);
  }
  if (folder) {
    *folder = extraction.Path();
    extraction.Path().Empty();  // the caller owns it from here
  }
  return TRUE;
}

BOOL CCFEngine::ExtractVolume(int index, const CString& volumeFolder, const CString& pcFolder, int depth, int* budget) {
  TDIFunctionTable& f = *m_Functions;
  if (depth > kDeepestCardFolder) {
    ReportError(DI_RESULT_INVALID_DATA, nullptr);
    return FALSE;
  }
  int r = f.DI_SetCurrentVolumeDir(index, CWideText(volumeFolder));
  if (Failed(r)) {
    ReportError(r, nullptr);
    return FALSE;
  }
  CStringArray files, folders;
  for (BOOL restart = TRUE;; restart = FALSE) {
    BSTR name = nullptr;
    int attributes = 0;
    r = f.DI_FindNextVolumeDirEntry(index, restart, 0, &name, &attributes);
    if (Failed(r)) {
      if (name) SysFreeString(name);
      if ((static_cast<DWORD>(r) & 0xFFFFu) == ERROR_NO_MORE_FILES) break;
      ReportError(r, nullptr);
      return FALSE;
    }
    const CString entry = TakeSystemString(name);
    if (--*budget < 0) {
      ReportError(DI_RESULT_INVALID_DATA, nullptr);
      return FALSE;
    }
    // A name from the card becomes part of a host path only when it is a plain name.
    if (!IsSafeCardName(entry)) {
      CString text;
      AfxFormatString1(text, IDS_CF_UNSAFE_CARD_NAME, entry);
      ReportError(0, text);
      return FALSE;
    }
    (attributes & 0x10 ? folders : files).Add(entry);
  }
  const BOOL toHost = !pcFolder.IsEmpty();
  // Checking only: a file's whole chain is followed by a read of no bytes.
  const TDI_ReadVolumeFile follow = toHost ? nullptr : GetReadVolumeFile();
  for (const CString& name : files) {
    CString volumePath, pcPath;
    volumePath.Format("%s\\%s", volumeFolder.GetString(), name.GetString());
    NormalizeSlashes(volumePath);
    if (!toHost) {
      DWORD read = 0;
      r = follow ? follow(index, CWideText(volumePath), 0, nullptr, 0, &read) : 0;
      if (StopAfter(r, nullptr)) return FALSE;
      continue;
    }
    pcPath.Format("%s\\%s\\%s", pcFolder.GetString(), volumeFolder.GetString(), name.GetString());
    NormalizeSlashes(pcPath);
    r = f.DI_CopyFileFromVolume(index, CWideText(pcPath), CWideText(volumePath), TRUE);
    if (Failed(r) || m_Cancelled.load()) {
      StopAfterHostWrite(r, pcPath);
      return FALSE;
    }
  }
  for (const CString& name : folders) {
    CString pcPath, subFolder;
    pcPath.Format("%s\\%s\\%s", pcFolder.GetString(), volumeFolder.GetString(), name.GetString());
    NormalizeSlashes(pcPath);
    if (toHost && !CreateDirectoryPath(pcPath)) {
      ReportError(static_cast<int>(0x80080000u | GetLastError()), nullptr);
      return FALSE;
    }
    subFolder.Format("%s\\%s", volumeFolder.GetString(), name.GetString());
    NormalizeSlashes(subFolder);
    if (!ExtractVolume(index, subFolder, pcFolder, depth + 1, budget)) return FALSE;
  }
  return TRUE;
}

BOOL CCFEngine::FormatTrialLayout(ULONGLONG cardSize, int count, std::vector<ULONGLONG>* room) {
  TDIFunctionTable& f = *m_Functions;
  room->assign(static_cast<size_t>(count), 0);
  CTempFile trial;
  // The trial file is sparse, but its format writes at least the two tables of every volume: with
  // the largest clusters (32 KiB, 4 bytes an entry) a 4096th of the card. A temporary folder with
  // less room is refused before anything is written, as the unpack of the image is.
  const ULONGLONG leastWritten = cardSize / 4096;
  PausePoint("cf-restore-trial-begins");
  if (!MakePrivateTempFile(leastWritten, 3, trial.Path())) {
    ReportNoTempRoom(leastWritten, FALSE);
    return FALSE;
  }
  // An image file's disk is one sector shorter than the file (its header): one sector more
  // gives the card's cylinders.
  const ULONGLONG size = cardSize + 512;
  f.DI_SetImageFilename(CWideText(trial.Path()));
  // The trial volumes are only measured: a full format's fill of the unused space (the whole
  // card's size written into the sparse file) changes no volume's room and is left out.
  struct TQuickTrial {
    CCFEngine* engine;
    ~TQuickTrial() { engine->SetImageClean(engine->GetImageClean()); }
  } quick{this};
  if (f.DI_SetImageClean) f.DI_SetImageClean(FALSE);
  int r = f.DI_CreateDiskImage(-1, TRUE, Low32(size), High32(size), m_BootTemplate);
  if (Failed(r)) {
    f.DI_CloseDiskImage();
    // A write the library could not finish on a temporary disk that has run full is told as
    // that disk's lack of room, naming the trial file.
    ULARGE_INTEGER freeRoom{};
    if (::GetDiskFreeSpaceEx(GetFolderOfPath(trial.Path()), &freeRoom, nullptr, nullptr) &&
        freeRoom.QuadPart < 65536)
      r = static_cast<int>(0x80080000u | ERROR_DISK_FULL);
    if (!StopAfterHostWrite(r, trial.Path())) ReportError(r, nullptr);
    return FALSE;
  }
  PausePoint("cf-restore-trial-formatted");
  for (int i = 0; i < count; ++i) {
    BSTR label = nullptr;
    LONGLONG dataBytes = 0, freeBytes = 0;
    r = f.DI_GetVolumeInfo(i, nullptr, &label, &dataBytes, &freeBytes);
    if (label) SysFreeString(label);
    if (!Failed(r) && freeBytes > 0) (*room)[static_cast<size_t>(i)] = static_cast<ULONGLONG>(freeBytes);
  }
  f.DI_CloseDiskImage();
  return TRUE;
}

BOOL CCFEngine::RestoreImage(LPCTSTR imageFile, int disk, ULONGLONG diskSize) {
  ResetOperation();
  if (!m_Functions) return FALSE;
  TDIFunctionTable& f = *m_Functions;
  // 1. The working image: the file itself when it can be opened for writing, else a copy.
  CTempFile copy;
  CString working = imageFile;
  // A failure of the image file itself (not there, no file, not to be read, not an image) names
  // it after the code's text.
  auto reportImage = [this, imageFile](int result) {
    CString named;
    AfxFormatString1(named, IDS_CF_HOST_FILE_NAMED, imageFile);
    ReportError(0, ErrorMessage(result) + "\n" + named);
  };
  if (!CHandle(CreateFile(imageFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr))) {
    const ULONGLONG fileSize = GetFileSize64(imageFile);
    if (!MakePrivateTempFile(fileSize, 1, copy.Path())) {
      ReportNoTempRoom(fileSize, FALSE);
      return FALSE;
    }
    if (!CopyFile(imageFile, copy.Path(), FALSE)) {
      reportImage(static_cast<int>(0x80080000u | GetLastError()));
      return FALSE;
    }
    SetFileAttributes(copy.Path(), FILE_ATTRIBUTE_NORMAL);
    working = copy.Path();
  }
  CDiskCloser closer(&f);
  // 2-3. The image's size and geometry.
  f.DI_SetImageFilename(CWideText(working));
  int r = f.DI_OpenDiskImage(-1, FALSE, FALSE);
  if (Failed(r)) {
    reportImage(r);
    return FALSE;
  }
  LONGLONG imageSize = 0;
  int imageHeads = 0, imageSectors = 0, imageBytes = 0;
  f.DI_GetDiskInfo(nullptr, nullptr, nullptr, &imageSize, &imageHeads, &imageSectors, &imageBytes, nullptr);
  f.DI_CloseDiskImage();
  SetPercent(50);
  if (m_Cancelled.load()) return FALSE;
  // 4. The card's size.
  r = f.DI_OpenDiskImage(disk, TRUE, TRUE);
  if (Failed(r)) {
    ReportError(r, nullptr);
    return FALSE;
  }
  LONGLONG cardSize = 0;
  f.DI_GetDiskInfo(nullptr, nullptr, nullptr, &cardSize, nullptr, nullptr, nullptr, nullptr);
  f.DI_CloseDiskImage();
  SetPercent(50);
  if (m_Cancelled.load()) return FALSE;
  // 5.
  if (cardSize < imageSize) {
    CString card, need, text;
    card.Format("%lld", static_cast<long long>(cardSize));
    need.Format("%lld", static_cast<long long>(imageSize));
    AfxFormatString2(text, IDS_CF_CARD_SMALLER_THAN_IMAGE, card, need);
    ReportError(0, text);
    return FALSE;
  }
  // 6. The direct path when the geometries agree or the image has the card's size.
  int cardHeads = 0, cardSectors = 0, cardBytes = 0, ih = 0, is = 0, ib = 0;
  CalcGeometry(static_cast<ULONGLONG>(imageSize), &ih, &is, &ib);
  CalcGeometry(static_cast<ULONGLONG>(cardSize), &cardHeads, &cardSectors, &cardBytes);
  if ((ih == cardHeads && is == cardSectors && ib == cardBytes) || static_cast<ULONGLONG>(imageSize) == diskSize) {
    f.DI_ProgressFuncReset();
    SetPhase(5);
    r = f.DI_RestoreDiskImage(disk, TRUE, CWideText(working));
    if (IsImageDataFailure(r) && !m_Cancelled.load()) {
      reportImage(r);
      return FALSE;
    }
    if (StopAfterDiskWrite(r, disk)) return FALSE;
    return StopAfterDiskWrite(closer.Close(), disk) ? FALSE : TRUE;
  }
  // 8. Repartition: unpack, check, extract, then write the card anew.
  CTempFile raw;
  if (!MakePrivateTempFile(static_cast<ULONGLONG>(imageSize), 2, raw.Path())) {
    ReportNoTempRoom(static_cast<ULONGLONG>(imageSize), TRUE);
    return FALSE;
  }
  PausePoint("cf-restore-unpack-begins");
  f.DI_SetImageFilename(CWideText(raw.Path()));
  f.DI_ProgressFuncReset();
  SetPhase(1);
  r = f.DI_RestoreDiskImage(-1, TRUE, CWideText(working));
  f.DI_FlushDiskImage();
  if (IsImageDataFailure(r) && !m_Cancelled.load()) {
    reportImage(r);
    return FALSE;
  }
  // A full host disk is told with the temporary file that found no room (the card is untouched).
  if (StopAfterHostWrite(r, raw.Path())) return FALSE;
  copy.Remove();
  if (!CheckFatVolume()) {
    ReportError(0, LoadText(IDS_CF_RESTORE_NEEDS_RUNTIME));
    return FALSE;
  }
  SetPhase(2);
  // The library copies the files from the unpacked image onto the card volume by volume; the
  // walk here then takes no file out and only checks, before the card is touched, what the
  // extraction into a host folder checks. A library without that copy goes through the folder.
  const TDI_CopyVolumeFiles copyVolume = GetCopyVolumeFiles();
  CArray<TCFRestoreRecord> records;
  CTempFolder extraction;
  if (!(copyVolume ? CheckPartitions(records) : ExtractPartitions(records, extraction.Path()))) return FALSE;
  f.DI_FlushDiskImage();
  f.DI_CloseDiskImage();
  if (!copyVolume) raw.Remove();
  if (m_Cancelled.load()) return FALSE;
  f.DI_SetDiskGeometry(cardHeads, cardSectors, cardBytes);
  RescalePartitions(records.GetData(), records.GetSize(), static_cast<ULONGLONG>(cardSize));
  CString spec;
  const int count = records.GetSize();
  for (int i = 0; i < count; ++i) {
    CString name = records[i].label;
    if (name.IsEmpty()) name = DefaultPartitionName(i, count);
    f.DI_PresetVolumeName(i, CWideText(name));
    if (name == "USER") f.DI_PresetVolumeFatConf(i, FALSE, TRUE, TRUE, 2, 0, 10752);
    spec.AppendFormat("%d:\\*/%s\\Part%d\\*|", i, extraction.Path().GetString(), i);
  }
  CString loader;
  loader.Format("%s\\%s", g_BinDirectory.GetString(), "VxWorks_BootLoader_V141.dat");
  f.DI_AdjustLoaderCode(1, CWideText(loader), nullptr, nullptr);
  if (!spec.IsEmpty()) spec = spec.Left(spec.GetLength() - 1);
  if (m_Cancelled.load()) return FALSE;
  if (!InstallBootLoader()) return FALSE;
  // The sizes are settled before the card is touched. The layout on the card's cylinders is
  // formatted once into a sparse file of the card's size; a volume whose new format (another
  // cluster size, a larger root folder) leaves less room than its files take gets the cylinders
  // it lacks from the partitions that took the spare. A layout the card cannot hold is refused
  // with the card as it was.
  const ULONGLONG card = static_cast<ULONGLONG>(cardSize);
  const std::vector<TCFRestoreRecord> rescaled(records.GetData(), records.GetData() + count);
  std::vector<ULONGLONG> extra(static_cast<size_t>(count), 0);
  const ULONGLONG cylinderBytes = static_cast<ULONGLONG>(cardHeads) * static_cast<ULONGLONG>(cardSectors) * 512;
  for (int round = 0;; ++round) {
    for (int i = 0; i < count; ++i) {
      records[i] = rescaled[static_cast<size_t>(i)];
      if (records[i].length == records[i].imageLength) {
        records[i].length += extra[static_cast<size_t>(i)];
        records[i].imageLength += extra[static_cast<size_t>(i)];
      } else {
        records[i].taken += extra[static_cast<size_t>(i)];
      }
    }
    TRestoreShortfall shortOf;
    bool placed = PlaceRestoredPartitions(records.GetData(), count, card, cardHeads, cardSectors, &shortOf) != FALSE;
    std::vector<ULONGLONG> room;
    if (placed) {
      for (int i = 0; i < count; ++i) f.DI_PresetPartitionSize(i, Low32(records[i].length), High32(records[i].length));
      f.DI_PresetPartitionSize(count, 0, 0);
      if (!FormatTrialLayout(card, count, &room)) return FALSE;
      bool fits = true;
      for (int i = 0; i < count; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (room[k] >= rescaled[k].used) continue;
        shortOf = {i, rescaled[k].used, room[k]};
        extra[k] += rescaled[k].used - room[k] + cylinderBytes;
        fits = false;
      }
      if (fits) break;
      placed = round < 3;
    }
    if (!placed) {
      CString number, need, left, text;
      number.Format("%d", shortOf.index + 1);
      need.Format("%llu", static_cast<unsigned long long>(shortOf.need));
      left.Format("%llu", static_cast<unsigned long long>(shortOf.room));
      text = LoadText(IDS_CF_RESTORE_NO_ROOM_ON_CARD);
      text.Replace("%1", number);
      text.Replace("%2", need);
      text.Replace("%3", left);
      ReportError(0, text);
      return FALSE;
    }
  }
  if (m_Cancelled.load()) return FALSE;
  f.DI_ProgressFuncReset();
  SetPhase(3);
  if (StopAfterDiskWrite(f.DI_CreateDiskImage(disk, FALSE, Low32(card), High32(card), m_BootTemplate), disk)) return FALSE;
  CopyUserBootFiles();
  f.DI_ProgressFuncReset();
  SetPhase(4);
  if (copyVolume) {
    const CWideText source(raw.Path());
    for (int i = 0; i < count; ++i)
      if (StopAfterDiskWrite(copyVolume(i, source, i, TRUE), disk)) return FALSE;
  } else if (StopAfterDiskWrite(f.DI_CopyFilesToDiskImage(CWideText(spec), TRUE, TRUE), disk)) {
    return FALSE;
  }
  if (StopAfterDiskWrite(f.DI_FlushDiskImage(), disk)) return FALSE;
  return StopAfterDiskWrite(closer.Close(), disk) ? FALSE : TRUE;
}
