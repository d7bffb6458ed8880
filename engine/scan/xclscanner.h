// The command-list scanner: tells the tools what a list would do without running it. It reads a
// list with its Include files and answers which module files its Download lines load, which
// operating-system update file and target it names, how much room system and application need,
// and which boot ROM file goes with the target. It never connects to a controller.
#pragma once
#include <vector>

#include "core/outputsink.h"
#include "engine/parse/xclparams.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CWnd;

// One module of a list: the resolved module file path and its memory type.
#define XCL_MODULE_MEMORY_RAM 0
#define XCL_MODULE_MEMORY_ROM 2
#define XCL_MODULE_MEMORY_SYSROM 3
struct TModuleInfo {
  char path[264];
  int memoryType;
};
typedef CArray<TModuleInfo> TModuleInfoArray;

// Results of GetModuleList.
#define XCL_SCAN_COMPLETE 0
#define XCL_SCAN_MISSING 4
#define XCL_SCAN_CANCELLED 5

// Target indexes: 1 is the PC runtime, 5, 12, 20 and 28 stand for a whole family; -1 no target.
#define XCL_TARGET_COUNT 29
#define XCL_TARGET_NONE (-1)
#define XCL_TARGET_JT000 1
extern const char* const g_TargetNames[XCL_TARGET_COUNT];

class CXCLFileScanner {
public:
  CXCLFileScanner() = default;
  CXCLFileScanner(const CXCLFileScanner&) = delete;
  CXCLFileScanner& operator=(const CXCLFileScanner&) = delete;

  // Also sets the folder and clears the target-found flag. The list is read at its first scan
  // after this call; the scans that follow (the target, the modules) take the same reading, so
  // both answers describe one list even when the file changes between them.
  void SetFilePath(LPCTSTR path);
  CString GetFilePath() const { return m_Path; }
  CString GetFolder() const { return m_Folder; }
  // 1: a missing module file is written to the output instead of being asked about.
  void SetNoPrompt(int noPrompt) { m_NoPrompt = noPrompt; }
  void SetOutput(IOutputSink* output) { m_Output = output; }
  void SetParentWnd(CWnd* parent) { m_Parent = parent; }
  // Lines to "RAM" are listed with memory type 0 instead of being skipped.
  void SetIncludeRam(BOOL include) { m_IncludeRam = include; }
  BOOL HasMissingFiles() const { return m_Missing ? TRUE : FALSE; }
  // The text naming the first Include line the last scan could not follow ("" when every Include
  // was read): an included list that is missing or refused leaves the scan's results incomplete,
  // so the tools that write what a list names do not go on without it.
  CString GetUnreadInclude() const { return m_UnreadInclude; }
  // The text naming the first module file the last module scan reported missing without a
  // question ("" when none was).
  CString GetMissingModuleText() const { return m_MissingText; }

  // The modules of the list's Download lines, Includes followed: XCL_SCAN_COMPLETE,
  // XCL_SCAN_MISSING (a missing file was reported) or XCL_SCAN_CANCELLED (the user cancelled;
  // the array holds the modules found so far).
  int GetModuleList(TModuleInfoArray& modules);
  void ReadModules(LPCTSTR file, TModuleInfoArray& modules);

  // The target of a list: the update file a Download line names, the target index and name,
  // the operating-system version in the update file, the room the system needs (the update
  // file's content, VdHwd/VdFw rounded up to megabytes, one megabyte for the runtime module)
  // and the application (the other modules). Included lists add to the same results; the
  // target is evaluated once at the end. With a name list the application's module file names
  // are appended; with a JT000 record the list's JT000 line fills it, paths resolved.
  void ScanXCLFileTarget(LPCTSTR file, CString& updateFile, int& targetIndex, CString& targetName,
                         CString& systemVersion, DWORD& systemSize, DWORD& applicationSize,
                         CStringArray* names = nullptr, TJT000Params* jt000 = nullptr);

  // The boot ROM file of a target and operating-system version ("" when none).
  static void GetBootRomFileName(CString& name, int targetIndex, LPCTSTR version);

private:
  struct TargetScan;
  // A line of a list or of a file it includes, with the folder of its file.
  struct TListLine {
    CString text;
    CString folder;
  };
  static std::vector<TListLine> ReadListLines(const CString& file, CString* unread);
  // The lines of file with its Includes followed, read once per SetFilePath (another file is
  // read afresh); the Include the reading could not follow goes to m_UnreadInclude if empty.
  const std::vector<TListLine>& LinesOf(const CString& file);
  void ReadModulesAt(const CString& file, TModuleInfoArray& modules);
  void ReportMissing(const CString& path);
  void ScanTargetAt(const CString& file, TargetScan& scan);
  static void EvaluateTarget(TargetScan& scan);

  CString m_Path;
  CString m_Folder;
  int m_NoPrompt = 0;
  int m_Cancelled = 0;
  int m_Missing = 0;
  int m_TargetFound = 0;
  int m_IgnoreAll = 0;
  IOutputSink* m_Output = nullptr;
  CWnd* m_Parent = nullptr;
  BOOL m_IncludeRam = FALSE;
  int m_LastListedType = XCL_MODULE_MEMORY_RAM;  // the type a line of another memory takes
  CString m_UnreadInclude;
  CString m_MissingText;
  // The last reading of a list (LinesOf).
  bool m_HaveLines = false;
  CString m_LinesFile;
  std::vector<TListLine> m_Lines;
  CString m_LinesUnread;
};
