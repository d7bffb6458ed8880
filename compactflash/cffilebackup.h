// CCFFileBackup: copies single files and folder trees between the FAT volumes of a CompactFlash
// card and a backup folder on the PC, through the bound disk-image functions. The backup folder
// holds one folder per partition ("SYSTEM", "DATA1", "DATA2", "USER"); inside each, folders and
// files keep their paths, except that module files are stored under their module names. On the
// card a restored module replaces the file that holds the same module, whatever it is called.
//
// Two kinds of callers: the command-list commands CFBackupFiles and CFRestoreFiles name the files
// in a selection text ("SYSTEM:RPSHD\USERROM\*.qv | USER:*", "*" for the whole card); the backup
// and restore dialogs fill a check-box tree from the card or the backup folder and copy what the
// user checked. Every operation runs on its caller's worker thread and reports through the
// message text and the cancel flag only; Cancel may be called from the window thread meanwhile.
#pragma once
#include <chrono>
#include <atomic>
#include <memory>
#include <vector>

#include "compactflash/cfdifunctions.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/win/controls.h"

class CWnd;
namespace cffiles {
class CHostTree;
}

// Partition kinds, in the order of the card's volumes on a four-partition card.
enum {
  CF_PARTITION_SYSTEM = 0,
  CF_PARTITION_DATA1 = 1,
  CF_PARTITION_DATA2 = 2,
  CF_PARTITION_USER = 3,
  CF_PARTITION_KINDS = 4
};

// Image codes of the tree items (the dialogs' image lists hold the pictures).
enum {
  CF_IMAGE_PARTITION = 0,
  CF_IMAGE_FOLDER = 1,
  CF_IMAGE_FILE = 2,
  CF_IMAGE_SYSTEM_FOLDER = 3,
  CF_IMAGE_SYSTEM_FILE = 4,
  CF_IMAGE_MODULE_FOLDER = 5,
  CF_IMAGE_MODULE_FILE = 6
};

#define CF_ATTRIBUTE_FOLDER 0x10

// The data of one tree item, owned by the engine's item records.
struct TFileBackupItem {
  int volume = 0;      // card tree, below the partition items (whose volume is their position)
  CString path;        // card tree: from the volume root, with a leading backslash; folder tree:
                       // relative to the partition folder (a folder: its name only)
  CString shownPath;   // module files in module folders: the path with the module-name file name
  int image = 0;       // CF_IMAGE_*
  int kind = 0;        // partition items: CF_PARTITION_*
};

// One file of a folder while a tree is built.
struct TFileBackupFolderEntry {
  CString name;
  CString moduleName;  // "<module>.qv" when the file is a module file whose name was read
};

// One file or folder to copy in the commands.
struct TFileBackupCopyEntry {
  int volume = -1;
  CString partition;  // the restore's partition name
  CString source;
  CString destination;
  int attributes = 0;  // CF_ATTRIBUTE_FOLDER marks a folder
};

// The module files found in one card folder: file names and module names side by side.
struct TFileBackupModuleIndex {
  int volume = 0;
  CString folder;  // as used in card paths, e.g. "\RPSHD\USERROM"
  CStringArray fileNames;
  CStringArray moduleNames;
};

// ---- the module-file rule and the helpers of the selection text ---------------------------------
// A module file: the name ends in ".QV" in any case and contains no "@".
BOOL IsModuleFileName(LPCTSTR name);
// The folder name of a partition kind ("SYSTEM", ...), "" for another number.
LPCTSTR GetPartitionName(int kind);
// The text of a partition item ("SYSTEM Partition", ...).
CString GetPartitionItemText(int kind);
// Kinds of the first four volumes by the partition count (-1 where none): 1 SYSTEM; 2 SYSTEM,
// USER; 3 SYSTEM, DATA1, DATA2; 4 or more all four.
void BuildVolumeMap(int partitions, int map[CF_PARTITION_KINDS]);
// Cuts text at every "|" and adds the pieces without surrounding blanks, in order.
void SplitSelectionList(const CString& text, CStringArray& pieces);
// Removes every "\r\n" (the four characters) from text.
void RemoveEscapedLineBreaks(CString& text);

class CCFFileBackup {
public:
  CCFFileBackup();
  ~CCFFileBackup();
  CCFFileBackup(const CCFFileBackup&) = delete;
  CCFFileBackup& operator=(const CCFFileBackup&) = delete;

  // ---- settings (each stores its argument; a null text is stored as empty) ---------------------
  void SetTreeCtrl(CTreeCtrl* tree) { m_Tree = tree; }
  // readFile: the library's reader of volume files into memory (CCFEngine::GetReadVolumeFile);
  // without it each file is read through a private temporary copy.
  void SetDIFunctions(TDIFunctionTable* functions, TDI_ReadVolumeFile readFile = nullptr) {
    m_DI = functions;
    m_ReadFile = readFile;
  }
  void SetDiskNumber(int disk) { m_DiskNumber = disk; }
  void SetOverwriteWithoutPrompt(BOOL overwrite) { m_OverwriteWithoutPrompt = overwrite ? 1 : 0; }
  void SetProgressMode(BOOL secondHalf) { m_ProgressMode = secondHalf ? 1 : 0; }
  void SetProgressCtrl(CProgressCtrl* progress) { m_Progress = progress; }
  void SetFileProgressCtrl(CProgressCtrl* progress) { m_FileProgress = progress; }
  void SetParentWnd(CWnd* parent) { m_Parent = parent; }
  void SetBackupDir(LPCTSTR folder) { m_BackupDir = folder ? folder : ""; }
  void SetSourceDir(LPCTSTR folder) { m_SourceDir = folder ? folder : ""; }
  // Stored without leading and trailing blanks.
  void SetSelectionSpec(LPCTSTR selection);
  const CString& GetSelectionSpec() const { return m_Selection; }

  // ---- state ------------------------------------------------------------------------------------
  void Cancel() { m_Cancel = 1; }
  BOOL IsCancelled() const { return m_Cancel.load() ? TRUE : FALSE; }
  CString GetMessageText() const { return m_MessageText; }
  // Sets the text when it is empty, else appends "\n" and the text.
  void AddMessage(LPCTSTR text);
  // Deletes the item records, module indexes and marker list; clears cancel, yes to all and the
  // message text. Settings stay.
  void Reset();

  // ---- the commands (interpreter) -------------------------------------------------------------
  void ExecuteCFBackupFiles();
  void ExecuteCFRestoreFiles();

  // ---- the trees (dialogs) --------------------------------------------------------------------
  // Fills the tree with the card's partitions, folders and files. Needs tree, DI functions, disk.
  void ReadCardTree();
  // Copies the checked items of the card tree into the backup folder.
  void BackupCheckedItems();
  // Fills the tree with the partition folders of the source folder.
  void ReadFolderTree();
  // Copies the checked items of the folder tree onto the card.
  void RestoreCheckedItems();
  // Ascending without regard to case by module name (where read) or name, stable; then the first
  // "jtmemstamp.sys", "Crm.nvs" and "LOGFILE.txt" go to the end in this order.
  static void SortFolderEntries(std::vector<TFileBackupFolderEntry>& entries);
  // Runs of three backslashes become one; then mode 1: every pair becomes one; other modes: a
  // leading pair stays, every other pair becomes one.
  static CString NormalizePath(const CString& path, int mode);

  // ---- the selection text -----------------------------------------------------------------------
  void RemovePartitionEntries(LPCTSTR partition);
  void AddSelectionEntry(const CString& entry);
  void AddMirroredEntries();

  // ---- single files and the volume map ----------------------------------------------------------
  // The volume (0 to 3) that holds a partition kind on the open card, or -1.
  int FindVolumeOfKind(int kind) const;
  // The module name of a module file on the PC: FALSE when the file name holds "@", the file is
  // no readable module, or its name could not stand as a host file name. "$$sysconf" in any case
  // becomes "sysconf".
  static BOOL ReadModuleName(LPCTSTR path, CString& name);
  // The same rule for a module file's bytes in memory.
  static BOOL ModuleNameOfBytes(const BYTE* bytes, size_t length, CString& name);
  // One card file into the backup folder; 'target' is relative to it ("SYSTEM\a\b.qv"), a module
  // file is stored under its module name.
  void CopyFileFromCard(int volume, const CString& cardPath, const CString& target);
  // One file of the source folder ('source' relative to it) onto the card.
  void CopyFileToCard(int volume, const CString& partition, const CString& source, const CString& cardPath);
  void WriteFolderMarker(int volume, const CString& cardPath);

  // The item records of the last tree read (the dialogs' item data).
  const std::vector<std::unique_ptr<TFileBackupItem>>& GetItems() const { return m_Items; }

private:
  typedef std::vector<TFileBackupCopyEntry> CopyEntries;
  class CTempModuleFile;
  class COperation;
  friend class COperation;

  // The module index of a card folder, built on first use in an operation.
  TFileBackupModuleIndex* FindOrBuildModuleIndex(int volume, const CString& folder);
  // The module name of a card file, read from its bytes.
  BOOL ReadCardModuleName(int volume, const CString& cardPath, CString& name);
  // The bytes of a card file (at most 'limit'; the whole file when 0); the library's result.
  // 'size' is the size its folder entry gave, when the caller has read it already (else -1).
  int ReadCardFile(int volume, const CString& cardPath, std::vector<BYTE>& bytes, size_t limit, LONGLONG size = -1);
  // Copies a card file into a host descriptor in pieces; FALSE with the text.
  BOOL StreamCardFile(int volume, const CString& cardPath, int fd, CString& error);
  // The check of a volume before its first file is backed up: FALSE when the volume cannot be
  // read (the failure is in the message text); a severity-3 finding is reported and the volume
  // is still backed up, each file whose chain is shared failing on its own.
  // The library's check of a volume: its result, severity and finding.
  int RunVolumeCheck(int volume, int& severity, CString& finding);
  static CString SevereFindingText(const CString& partition, int severity, const CString& finding);
  BOOL CheckVolumeForBackup(int volume, const CString& partition);
  // FALSE, with a message, when the volume a restore would write into reports severe damage:
  // nothing is written into it (what cannot be checked is left to the writes themselves).
  BOOL CheckVolumeForRestore(int volume, const CString& partition);
  // The text of a failed read of a card file.
  CString CardReadFailureText(const CString& shown, int result) const;
  // Lists a card folder that is current: names and attributes until the first failing call,
  // whose low 16 bits go to *lastError. FALSE when cancelled meanwhile.
  BOOL ListCardFolder(int volume, std::vector<std::pair<CString, int>>& entries, int* lastError);
  // Opens the card; on failure the message text becomes the text for the result.
  BOOL OpenCard(BOOL readOnly);
  void CloseCard();
  // Writes out what the copies onto the card left held (the folders, the table, gathered data)
  // and closes the card, which makes it durable: a failure adds its message, so a restore never
  // ends as done when the card is not.
  void FlushCard();
  void ReadVolumeMap();
  void SetDiskOpenFailure(int result);
  // Adds the copy-failure message for one path.
  void AddCopyFailure(const CString& path, int result);
  // Message 150 for a card name that cannot become a host name.
  void RejectCardName(const CString& partition, const CString& folder, const CString& name);
  int AskOverwrite(const CString& shownText);
  void SetProgress(int position);
  void StepFileProgress();

  // The commands' parts.
  BOOL RequestPartitions(const CString& selection, BOOL want[CF_PARTITION_KINDS]) const;
  void DropAbsentPartitions(BOOL checkBackupFolders, const int folderMap[CF_PARTITION_KINDS]);
  BOOL RunEntryLoop(BOOL backup, CopyEntries& entries);
  void DropCaseClashes(CopyEntries& entries);
  void CollectEntry(BOOL backup, const CString& rest, int volume, const CString& partition, CopyEntries& entries);
  void CollectCardEntry(const CString& rest, int volume, const CString& partition, CopyEntries& entries);
  void CollectCardFiles(const CString& folder, const CString& mask, int volume, const CString& partition,
                        CopyEntries& entries, int depth);
  void CollectFolderEntry(const CString& rest, int volume, const CString& partition, CopyEntries& entries);
  void CollectFolderFiles(const CString& folder, const CString& mask, int volume, const CString& partition,
                          CopyEntries& entries, int depth);
  int FindFolderOfKind(const int folderMap[CF_PARTITION_KINDS], int kind, LPCTSTR partition);

  // The trees' parts.
  HTREEITEM InsertTreeItem(std::unique_ptr<TFileBackupItem> record, const CString& text, HTREEITEM parent,
                           int children);
  void BuildCardTree(int volume, const CString& folderPath, HTREEITEM parent, int kind, int parentImage, int depth);
  void BuildFolderTree(const CString& partition, const CString& relativePath, HTREEITEM parent, int kind,
                       int parentImage, int depth);
  void InsertFolderContent(CStringArray& folders, std::vector<TFileBackupFolderEntry>& files, HTREEITEM parent,
                           int kind, int parentImage, int volume, const CString& folderPath, BOOL cardTree,
                           const CString& partition, int depth);
  void BackupTreeItems(HTREEITEM item, int volume, const CString& partition);
  void RestoreTreeItems(HTREEITEM item, const CString& partition, const CString& cardFolder, int kind, int volume);
  BOOL IsItemChecked(HTREEITEM item, BOOL partitionItem) const;
  TFileBackupItem* ItemRecord(HTREEITEM item) const;

  CTreeCtrl* m_Tree = nullptr;
  TDIFunctionTable* m_DI = nullptr;
  TDI_ReadVolumeFile m_ReadFile = nullptr;
  // The backup folder (backup) or the source folder (restore) of the running operation.
  std::unique_ptr<cffiles::CHostTree> m_Host;
  int m_VolumeChecked[CF_PARTITION_KINDS] = {0, 0, 0, 0};  // 0 not yet, 1 readable, -1 not
  std::vector<std::unique_ptr<TFileBackupItem>> m_Items;
  std::vector<std::unique_ptr<TFileBackupModuleIndex>> m_ModuleIndexes;
  std::vector<std::unique_ptr<TFileBackupModuleIndex>> m_Markers;
  int m_DiskNumber = 0;
  std::atomic<int> m_Cancel{0};
  int m_OverwriteWithoutPrompt = 0;
  int m_YesToAll = 0;
  int m_ProgressMode = 0;
  CString m_Selection;
  CString m_BackupDir;
  CString m_SourceDir;
  CString m_MessageText;
  CProgressCtrl* m_Progress = nullptr;
  static constexpr int kShownProgressEnd = 1000000;  // the bar's range
  static constexpr int kShownProgressStep = kShownProgressEnd / 1000;
  int m_ShownProgress = -kShownProgressEnd;  // the position last shown (none yet)
  // Between the bar's start and end a position is shown at most this often; a question shows the
  // position reached before it.
  static constexpr int kShownProgressPeriodMs = 50;
  std::chrono::steady_clock::time_point m_ShownProgressAt{};
  int m_ReachedProgress = -kShownProgressEnd;  // the position last given (shown or not)
  void ShowReachedProgress();
  CProgressCtrl* m_FileProgress = nullptr;
  // The file bar of the trees' copies: one step per file, shown by time as the other bar; the
  // position it had when the copy began (-1: not read yet) and the files copied since.
  int m_FileProgressBase = -1;
  int m_FileSteps = 0;
  int m_FileShownSteps = 0;
  std::chrono::steady_clock::time_point m_FileShownAt{};
  void StartFileProgress();
  void ShowFileProgress();
  CWnd* m_Parent = nullptr;

  // The running operation: the kinds of the card's volumes, whether a command runs (failures go
  // to the message text, never to a box), and the private temporary files.
  int m_VolumeKinds[CF_PARTITION_KINDS] = {-1, -1, -1, -1};
  BOOL m_CommandRun = FALSE;
  BOOL m_CardOpen = FALSE;
  CTempModuleFile* m_Temp = nullptr;
};
