// Module backup lists: from the controller's module list, a command list that uploads every saved
// module into a file next to it, and a command list that restores the controller: a defined
// state, cleared memories, and the saved modules downloaded in a safe order.
#pragma once
#include "controller/moduleentries.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

#pragma pack(push, 1)
// One module as the interpreter hands it over: its module-list entry followed by the first 32
// bytes of the module in controller memory (the module file's header).
struct TModuleBackupRecord {
  TModuleListEntry entry;
  BYTE data[32];
};
#pragma pack(pop)
static_assert(sizeof(TModuleBackupRecord) == 196, "module backup record layout");

// The byte of the module data that restricts system tasks in the system ROM (the header's flag
// byte).
#define MODULE_BACKUP_FLAG_BYTE 3

// One row of a list: a module (name and memory word) or, when line is not empty, a whole command
// line written unchanged.
struct TModuleInfoBackup {
  char name[128];
  char memory[64];
  char line[256];
};

typedef CArray<TModuleInfoBackup> CModuleInfoBackupArray;

class CModuleBackupList {
public:
  CModuleBackupList();
  ~CModuleBackupList();
  CModuleBackupList(const CModuleBackupList&) = delete;
  CModuleBackupList& operator=(const CModuleBackupList&) = delete;

  // The folder the list paths are resolved against, the two list paths (empty = not written)
  // and the arguments written after "Connection".
  void SetBaseDirectory(LPCTSTR folder) { m_BaseDirectory = folder ? folder : ""; }
  void SetUploadListPath(LPCTSTR path) { m_UploadListPath = path ? path : ""; }
  void SetDownloadListPath(LPCTSTR path) { m_DownloadListPath = path ? path : ""; }
  void SetConnectionLine(LPCTSTR arguments) { m_ConnectionLine = arguments ? arguments : ""; }
  // The records are read by BuildRestoreSequence; the caller keeps them alive until then.
  void SetModules(const TModuleBackupRecord* modules, int count) {
    m_Modules = modules;
    m_ModuleCount = modules && count > 0 ? count : 0;
  }

  // A row: with a non-empty line only the line, otherwise the name and the memory word of the
  // code. A code without a memory word adds nothing (FALSE). Position -1 appends.
  static BOOL AddEntry(LPCTSTR name, int memoryCode, LPCTSTR line, CModuleInfoBackupArray& entries,
                       int position = -1);
  // Replaces the rows with the restore sequence of the modules set.
  void BuildRestoreSequence(CModuleInfoBackupArray& entries);
  // The two lists, each replacing its file whole. TRUE when written or when no path is set;
  // FALSE when the file could not be written (the old file, if any, stays as it was).
  BOOL WriteUploadList(const CModuleInfoBackupArray& entries);
  BOOL WriteDownloadList(const CModuleInfoBackupArray& entries);

  // Modules of the kept kinds that BuildRestoreSequence left out because their name cannot name
  // a file in the backup folder (separators, "..", quotes, control characters, or a file name
  // that another module of the list already takes).
  const CStringArray& GetRejectedModules() const { return m_Rejected; }
  // The resolved list paths (empty when not set).
  CString GetUploadListFile() const;
  CString GetDownloadListFile() const;

  // "SYSROM", "SYSRAM", ... for a memory code; null for a code outside the table.
  static LPCTSTR GetMemoryWord(int memoryCode);
  // The file a module is saved to: "sysconf.qv" for "$$sysconf", else "<name>.qv".
  static CString GetModuleFileName(LPCTSTR name);
  // TRUE when the module name can be part of a file name in the backup folder and of a quoted
  // argument of a command line.
  static BOOL IsSafeModuleName(LPCTSTR name);

private:
  BOOL WriteList(const CString& path, const CModuleInfoBackupArray& entries, BOOL restore);
  CString Resolved(const CString& path) const;

  CString m_BaseDirectory;
  CString m_UploadListPath;
  CString m_DownloadListPath;
  CString m_ConnectionLine;
  const TModuleBackupRecord* m_Modules = nullptr;
  int m_ModuleCount = 0;
  CStringArray m_Rejected;
};
