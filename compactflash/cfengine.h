// CCFEngine: the CompactFlash engine over the disk-image library. It loads the library from the
// binary folder by name, binds 40 of its functions into one table, chooses direct disk access or
// the disk service, and offers the card operations (generate a card or an image file from a
// command list, save a card, restore an image with repartitioning, partition only), the disk and
// USB-drive lists, the geometry and sizing rules, and one error path that turns a library result
// code or a text into a German message.
//
// Threads: an operation runs on one worker thread; GetProgress and Cancel may be called from the
// main thread meanwhile (the percent, phase and cancel words are atomics with one writer each;
// the library's own progress is reached only through DI_ProgressFunc).
#pragma once
#include <atomic>
#include <vector>

#include "compactflash/cfdifunctions.h"
#include "core/cfbootloader.h"
#include "core/outputsink.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/dynlib.h"
#include "platform/types.h"

class CWnd;
class CProgressCFDlg;
class ICFListSource;

struct TBootLoader {
  int type = CF_BOOT_VXWORKS_141;
  char name[256] = {};
};

// Heads, sectors per track, bytes per sector.
struct TCFGeometry {
  int heads = 0;
  int sectorsPerTrack = 0;
  int bytesPerSector = 0;
};

// One partition of an image being restored onto a card of another size.
struct TCFRestoreRecord {
  ULONGLONG length = 0;
  char label[16] = {};
  ULONGLONG imageLength = 0;  // the partition's length in the image
  ULONGLONG taken = 0;        // what its volume takes there: the length less the free room
  ULONGLONG used = 0;         // the bytes of its volume's clusters in use
};

// The media kinds of TRemovableDisk::kind.
enum { CF_DISK_REMOVABLE = 1, CF_DISK_FIXED = 2 };

// A disk of the disk list.
struct TRemovableDisk {
  int diskNumber = 0;
  int kind = 0;  // CF_DISK_REMOVABLE or CF_DISK_FIXED
  ULONGLONG size = 0;
  char sizeText[64] = {};
  char driveLetters[128] = {};
  char deviceName[512] = {};
  char busName[32] = {};
};

// TRUE when the disk choice lists the disk: removable media always, fixed media on the USB bus,
// and with showFixed every fixed medium.
BOOL IsListedDisk(const TRemovableDisk& disk, BOOL showFixed);
// The disk of a row of that list, rows counted from 1 as the list numbers them (a list line's
// disk number names the same row); null when the list has no such row.
const TRemovableDisk* FindListedDisk(const CArray<TRemovableDisk>& disks, BOOL showFixed, int row);

// A USB drive with a drive letter.
struct TUSBDevice {
  ULONGLONG size = 0;
  char sizeText[64] = {};
  ULONGLONG freeBytes = 0;
  char freeText[64] = {};
  char rootPath[32] = {};
  char deviceName[512] = {};
};

// A module of a command list: its file and memory type (0 USERRAM, 2 USERROM, 3 SYSROM).
struct TCFModuleEntry {
  CString path;
  int memoryType = 0;
};

// How the module list of a command list ended: every Download line read, or the user cancelled
// the reading (at a question about a missing module file).
enum class ECFModuleList { Done, Cancelled };

// What the staging needs of a command list. The interpreter's side implements it over the
// command-list scanner; the engine does not know the scanner itself.
class ICFListSource {
public:
  virtual ~ICFListSource() = default;
  // Scans the list for its target: *targetType the index into the scanner's target table (-1
  // none found), the update file and the operating-system version. silent: no prompts; parent:
  // owner of prompts; output: receives the scanner's output lines.
  virtual void ScanTarget(LPCTSTR listPath, BOOL silent, CWnd* parent, IOutputSink* output, int* targetType,
                          CString& updateFile, CString& osVersion) = 0;
  // The file name of the boot ROM in the binary folder for the target and version.
  virtual CString GetBootRomFileName(int targetType, const CString& osVersion) = 0;
  // The list's Download modules in list order. *missing: some files were not found (the scanner
  // has prompted or written its line).
  virtual ECFModuleList GetModuleList(CArray<TCFModuleEntry>& modules, BOOL* missing) = 0;
  // The keyword of the line being executed ("" outside a run).
  virtual CString GetCurrentKeyword() = 0;
  // The text naming an Include of the list that the last scan could not read ("" when none).
  virtual CString GetUnreadInclude() { return CString(); }
};

// Short text of a library result code for the file commands (no message box).
CString GetDiskErrorText(int code);
// Whether a library result says that the disk service cannot be met (it ended as it started, or
// its objects are not found), and the text that says why.
BOOL IsDiskServiceUnmet(int code);
CString GetDiskServiceUnmetText(int code);
// The card a message names: the file or device of the disk table's entry of a library disk
// number, else the disk as the library opens it ("\\.\PhysicalDrive<n>").
CString GetCardDisplayName(int disk);
// The reserve of one partition raised to the minimum of the disk size.
int GetMinPartitionReserveMB(int reserve, ULONGLONG diskSize);
// Label of a card size class ("8MB" ... "> 8GB").
CString GetCFSizeLabel(ULONGLONG size);
// "%.1f GB", "%.1f MB", "%.1f KB", "1 Byte" or "%I64d Bytes".
CString FormatByteSize(ULONGLONG size);
// The device name of a four-line device text (vendor, product, ...): "N/A" when both are empty.
CString GetDeviceDisplayName(LPCTSTR deviceText);
// For a "64MB" card: 4 or 8 heads from the exact size or the device text, else asks the user with
// CWarning64MBCFDlg. FALSE only when the user cancelled (or nobody was there to choose).
BOOL Resolve64MBGeometry(LPCTSTR label, LPCTSTR deviceText, ULONGLONG size, TCFGeometry* geometry, CWnd* parent,
                         int* dialogResult);
// 0 for "AUTO", else -1.
int FindBootLoaderKeyword(LPCTSTR text);
// TRUE when a name read from a card may become one component of a host path.
BOOL IsSafeCardName(LPCTSTR name);

// Access policy inputs: the Windows version index and the administrator flag the engine
// decides with; -1 each takes the platform's answer.
void SetCFAccessPolicyForTest(int versionIndex, int administrator);

class CCFEngine {
public:
  CCFEngine();
  ~CCFEngine();
  CCFEngine(const CCFEngine&) = delete;
  CCFEngine& operator=(const CCFEngine&) = delete;

  // ---- binding --------------------------------------------------------------------------------
  // Loads and binds the library; an engine of a dialog (not silent) takes the disk service for
  // its job here (ClaimDiskService).
  BOOL LoadDiskImageLibrary();
  BOOL UnloadDiskImageLibrary();
  // When the library reaches disks through the disk service, the job takes the service and keeps
  // it until the unload. While another job holds it, a silent engine (a list run) writes that it
  // waits and waits until it is free, the run is broken off (FALSE with IsCancelled and no text)
  // or DiskServiceWaitSeconds have passed (FALSE with its text); an engine of a dialog does not
  // wait (FALSE with the text that the service is in use). TRUE also when the service failed
  // otherwise: the job's first operation reports that.
  BOOL ClaimDiskService();
  // How long a job waits for the disk service: QAPT_DISKSVC_WAIT seconds, default 600.
  static DWORD DiskServiceWaitSeconds();
  // The run's stop flag, which also ends the wait for the disk service (null: none).
  void SetAbortFlag(const std::atomic<int>* flag) { m_AbortFlag = flag; }
  TDIFunctionTable* GetDIFunctions() const { return m_Functions; }
  // The library's reader of volume files into memory (null when the library lacks it, or the
  // table is borrowed).
  TDI_ReadVolumeFile GetReadVolumeFile() const { return m_TableBorrowed ? nullptr : m_ReadVolumeFile; }
  // The library's copy of a volume's files from an image file (null when the library lacks it,
  // or the table is borrowed: the restore by repartitioning then copies through a host folder).
  TDI_CopyVolumeFiles GetCopyVolumeFiles() const { return m_TableBorrowed ? nullptr : m_CopyVolumeFiles; }
  // The library's open of a disk for its device information alone (null when the library lacks
  // it, or the table is borrowed: the lists then open each disk whole).
  TDI_OpenDiskDevice GetOpenDiskDevice() const { return m_TableBorrowed ? nullptr : m_OpenDiskDevice; }
  // Works on a table of the caller's (not freed by the engine) instead of the library.
  void UseFunctionTableForTest(TDIFunctionTable* table) {
    UnloadDiskImageLibrary();
    m_Functions = table;
    m_TableBorrowed = TRUE;
  }
  static BOOL IsDiskServiceInstalled();

  // ---- settings -------------------------------------------------------------------------------
  void SetSilent(BOOL silent) { m_Silent = silent ? TRUE : FALSE; }
  BOOL IsSilent() const { return m_Silent; }
  void SetBootLoader(const TBootLoader& loader) { m_BootLoader = loader; }
  const TBootLoader& GetBootLoader() const { return m_BootLoader; }
  void SetProgressDialog(CProgressCFDlg* dlg) { m_ProgressDlg = dlg; }
  void SetOutput(IOutputSink* output) { m_Output = output; }
  void SetListSource(ICFListSource* source) { m_ListSource = source; }
  void SetGenerateOptions(const TCFGeometry& geometry) { m_GeometryChoice = geometry; }
  const TCFGeometry& GetGenerateOptions() const { return m_GeometryChoice; }
  void SetImageClean(BOOL quickFormat);
  BOOL GetImageClean() const { return m_QuickFormat; }
  BOOL GetKeepTempFiles() const { return m_KeepTempFiles; }
  int GetBootTemplate() const { return m_BootTemplate; }

  // ---- progress and cancel (main thread while an operation runs) --------------------------------
  int GetProgress(int* percent, int* phase);
  void Cancel();
  BOOL IsCancelled() const { return m_Cancelled.load() ? TRUE : FALSE; }
  void ClearCancel() { m_Cancelled = 0; }

  // ---- errors ---------------------------------------------------------------------------------
  void ReportError(int code, LPCTSTR text);
  // The text of a failed library or system call's code (ReportError without a text of its own).
  static CString ErrorMessage(int code);
  CString GetLastErrorText() const { return m_ErrorText; }
  void ClearErrorText() { m_ErrorText.Empty(); }

  // ---- disks ----------------------------------------------------------------------------------
  ULONGLONG GetDiskSize(int disk);
  void EnumerateDisks(CArray<TRemovableDisk>& disks);
  // The text for a disk number the last EnumerateDisks did not list: that a card was met that is
  // too small to be opened, else that the card does not exist.
  CString GetNoSuchCardText() const;
  void EnumerateUSBDevices(CArray<TUSBDevice>& devices, BOOL useLibrary);

  // ---- geometry and sizing --------------------------------------------------------------------
  static void CalcGeometry(ULONGLONG size, int* heads, int* sectors, int* bytes);
  void SetGeometryForSize(ULONGLONG size);
  static ULONGLONG GetStandardCFCapacity(ULONGLONG size);
  static int GetPartitionReserveMB(int mb, ULONGLONG diskSize);
  ULONGLONG CalcPartitionSizes(ULONGLONG diskSize, BOOL percent, int* system, int* data, int* user);
  static void ShrinkPartitions(int* system, int* data, int* user, int mb);
  static void RescalePartitions(TCFRestoreRecord* records, int count, ULONGLONG diskSize);
  // Turns the rescaled lengths into the sizes to preset on a card of the given geometry: whole
  // cylinders, each holding its partition table's track, a partition never below its image's
  // length but the partitions that take the spare; FALSE when the card's cylinders leave one of
  // those less room than its volume takes.
  // *shortOf: the partition left short (its index, the bytes it needs and those it would get).
  struct TRestoreShortfall {
    int index = -1;
    ULONGLONG need = 0, room = 0;
  };
  // Formats the preset layout into a temporary sparse image of the card's size and gives each
  // volume's free bytes there; FALSE after a reported error.
  BOOL FormatTrialLayout(ULONGLONG cardSize, int count, std::vector<ULONGLONG>* room);
  static BOOL PlaceRestoredPartitions(TCFRestoreRecord* records, int count, ULONGLONG diskSize, int heads, int sectors,
                                      TRestoreShortfall* shortOf);

  // ---- staging --------------------------------------------------------------------------------
  BOOL PrepareContent(LPCTSTR listPath, BOOL safe, ULONGLONG diskSize, int system, int data, int user,
                      LPCTSTR userFolder, BOOL stripLibraryInfo, char* stagingFolder, ULONGLONG* sizeToCreate);
  BOOL BuildModuleTrees(CArray<TCFModuleEntry>& modules, BOOL safe, int targetType, LPCTSTR stagingFolder,
                        BOOL stripLibraryInfo);
  void ClearStagingDirs(LPCTSTR stagingFolder, BOOL force);
  static void BuildCopySpec(CString& spec, BOOL safe, LPCTSTR stagingFolder, LPCTSTR userFolder);
  void CopyUserBootFiles();
  BOOL InstallBootLoader();
  BOOL PresetPartitions(ULONGLONG diskSize, BOOL percent, int system, int data, int user, ULONGLONG* sizeToCreate);
  // Writes a one-byte marker file; FALSE with the last error when it is not written whole.
  static BOOL WriteMarkerFile(LPCTSTR path);

  // ---- operations -----------------------------------------------------------------------------
  BOOL GenerateCF(LPCTSTR listPath, int disk, ULONGLONG diskSize, BOOL safe, int system, int data, int user,
                  LPCTSTR userFolder, BOOL stripLibraryInfo);
  BOOL GenerateImageFile(LPCTSTR listPath, LPCTSTR imageFile, BOOL safe, int system, int data, int user,
                         LPCTSTR userFolder, BOOL stripLibraryInfo);
  BOOL CreateImageFromCF(int disk, LPCTSTR imageFile);
  BOOL RestoreImage(LPCTSTR imageFile, int disk, ULONGLONG diskSize);
  BOOL CreatePartitionsOnly(int disk, ULONGLONG diskSize, BOOL percent, int system, int data, int user);
  BOOL CheckFatVolume();
  // Takes every partition's length, label and files out of the open image into a fresh private
  // folder under the temporary folder. FALSE (error text set) when anything could not be taken
  // out or a name on the card is not safe as a host name; the folder is then removed.
  BOOL ExtractPartitions(CArray<TCFRestoreRecord>& records, CString& folder);
  // The same without taking the files out: every partition's length and label, the names, the
  // folder depth and the count of entries checked as ExtractPartitions checks them, and every
  // file's chain followed (when the library reads volume files into memory).
  BOOL CheckPartitions(CArray<TCFRestoreRecord>& records);
  static void NormalizeSlashes(CString& path);

  // The phase of the running operation and the engine's own percent.
  int GetPhase() const { return m_Phase.load(); }
  int GetPercent() const { return m_Percent.load(); }
  // The staging folder of the last generation (empty once removed).
  const CString& GetLastStagingFolder() const { return m_StagingFolder; }

private:
  // Opens a disk for the lists (its size, kind and device text), write-protected.
  int OpenForInformation(int disk);
  // Both of the above: the files go into 'folder' unless it is null.
  BOOL TakePartitions(CArray<TCFRestoreRecord>& records, CString* folder);
  // pcFolder empty: the volume's tree is walked and checked, nothing is written on the host.
  BOOL ExtractVolume(int index, const CString& volumeFolder, const CString& pcFolder, int depth, int* budget);
  // Shows text unless silent (desktop owner, caption "QAP Transfer", error icon) and keeps it.
  void ShowError(const CString& text);
  // Calls the library, first resetting its progress; FALSE with the code in *code on failure.
  BOOL Failed(int result) const { return (static_cast<unsigned>(result) & 0x80000000u) != 0; }
  // The step after a long library call: TRUE when the operation must stop.
  BOOL StopAfter(int result, int* code);
  // The same after a call that writes target on the host: a full host disk is told as such
  // with the target, never as a card's partitions too small.
  BOOL StopAfterHostWrite(int result, LPCTSTR target);
  // The same after a call that writes disk (-1: the image file set in the library): a write that
  // found the host file system holding the disk's file full is told as a full host disk naming
  // that file; a volume without room keeps the text that asks for larger partitions.
  BOOL StopAfterDiskWrite(int result, int disk);
  void SetPhase(int phase) { m_Phase = phase; }
  void SetPercent(int percent) { m_Percent = percent; }
  void ResetOperation();
  // A private temporary file of the given size need (number 1 or 2), created exclusively. On
  // failure m_TempFileError holds why: ERROR_DISK_FULL when no drive had the room, else the
  // system's error of the temporary folder or of the file's creation.
  BOOL MakePrivateTempFile(ULONGLONG size, int number, CString& path);
  // A fresh private folder under the temporary folder, claimed by creating it.
  static BOOL MakePrivateTempFolder(LPCTSTR prefix, CString& folder);
  // 0 when a file can be made in the temporary folder (one is made and removed again), else the
  // system's error of that creation.
  static DWORD TempFolderWriteError();
  // Tells why a temporary file of size bytes (0: a folder) could not be made, naming the
  // temporary folder: its lack of room in the words of the temporary-file rule, any other
  // cause (a read-only or unreachable folder) in the system's words.
  void ReportTempFailure(ULONGLONG size, DWORD error);
  void ReportNoTempRoom(ULONGLONG size, BOOL ownedByProgressDlg);
  // Unpacks the update file's sections into the staging folder and its SysRom modules into
  // "SysRom" (their names into sysRomNames). FALSE (reported) when the file cannot be opened or
  // its content not be written.
  BOOL UnpackUpdateFile(const CString& updateFile, const CString& staging, CStringArray& sysRomNames);

  std::atomic<int> m_Percent{0};
  std::atomic<int> m_Phase{0};
  std::atomic<int> m_Cancelled{0};
  BOOL m_Silent = FALSE;
  BOOL m_MetTooSmallDisk = FALSE;
  BOOL m_MetEndedService = FALSE;  // the last enumeration found the disk service ended
  int m_MetUnmetService = 0;       // the last enumeration's result when the service cannot be met
  BOOL m_KeepTempFiles = FALSE;
  CString m_ErrorText;
  CString m_TempImagePath;
  DWORD m_TempFileError = 0;
  TDIFunctionTable* m_Functions = nullptr;
  BOOL m_TableBorrowed = FALSE;
  CLibrary m_Library;
  TDI_ReadVolumeFile m_ReadVolumeFile = nullptr;
  TDI_CopyVolumeFiles m_CopyVolumeFiles = nullptr;
  TDI_OpenDiskDevice m_OpenDiskDevice = nullptr;
  CProgressCFDlg* m_ProgressDlg = nullptr;
  IOutputSink* m_Output = nullptr;
  const std::atomic<int>* m_AbortFlag = nullptr;
  ICFListSource* m_ListSource = nullptr;
  TCFGeometry m_GeometryChoice;
  TBootLoader m_BootLoader;
  int m_BootTemplate = 256;
  BOOL m_QuickFormat = TRUE;
  CString m_StagingFolder;
};
