// The variables of a controller as a flat list of rows: the global variables, those of one task,
// of all tasks, or those a variable list file names; arrays and structures unfolded into one row
// per element. Everything runs synchronously on the caller's thread; Cancel may come from any
// thread.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

struct TVariableEntry {
  char szScope[7];        // "GLOBAL" or "LOCAL"
  char szSection[32];     // the task name or "Global Variables"
  char szName[512];       // with element suffixes "[i]" and member paths ".m"
  char szType[513];       // type name
  DWORD dwSize;           // bytes of one value (the description's VL)
  char szListLine[512];   // the text of a row that is not a variable
};

// Kinds of ReadList.
enum { VARLIST_TASK = 0, VARLIST_GLOBAL = 1, VARLIST_ALL = 2, VARLIST_FILE = 3 };

// The most rows one list holds; a controller description that unfolds into more ends the read.
#define VARLIST_MAX_ROWS 65536
// The deepest structure nesting that is unfolded.
#define VARLIST_MAX_DEPTH 32

class CVariableListReader {
 public:
  CVariableListReader() = default;
  ~CVariableListReader();
  CVariableListReader(const CVariableListReader&) = delete;
  CVariableListReader& operator=(const CVariableListReader&) = delete;

  // Sets the CPU link and the owner window, forgets the current task link, then Clear.
  void Init(DWORD cpuLinkId, HWND owner);
  // Deletes the rows, clears the cancel flag, unlinks the current task link (not the CPU link).
  void Clear();
  void Cancel() { m_Cancel = 1; }
  // A flag of the caller that counts as a cancel while it is set (null: none).
  void SetStopFlag(const std::atomic<int>* flag) { m_StopFlag = flag; }
  int GetCount() const { return static_cast<int>(m_Rows.size()); }
  // 0, a communication code, 4813 (a task or variable of a list file missing), or -1 when cancelled.
  int ReadList(int kind, LPCTSTR text);
  // Copies the row; a section header links that section's task. 0, or -1 when cancelled or when
  // the index is not below the count.
  int GetEntry(int index, TVariableEntry& entry);
  // The value text of a variable row; empty when it cannot be read, when the row is no variable
  // or when cancelled.
  CString ReadEntryValue(const TVariableEntry& entry);

 private:
  struct TMember {
    CString path, type, structName;
    int size = 0, count = 0;
  };
  BOOL Cancelled() const { return m_Cancel.load() || (m_StopFlag && m_StopFlag->load()); }
  // Row builders; FALSE when the list is full.
  BOOL AddVariable(const CString& scope, const CString& section, const CString& name, const CString& type,
                   DWORD size);
  BOOL AddHeader(const CString& text);
  BOOL AddBlank();
  BOOL AddRow(const TVariableEntry& e);
  DWORD LinkTask(const CString& task, DWORD* link);
  DWORD LinkVariable(const CString& section, const CString& name, DWORD* link);
  void UnlinkTask(DWORD& link);
  // Reads a text access synchronously into the work buffer; 0 or the library's code.
  DWORD ReadText(DWORD link, DWORD access, CString& text);
  int ReadTaskVariables(const CString& section);
  // The rows of one variable from its type, count and size; the structure's description comes
  // from its object. 0, -1 cancelled, or a code when the list is full.
  int AddVariableRows(const CString& scope, const CString& section, const CString& name, const CString& type,
                      int count, int size, const CString& sizeText, BOOL numericSize);
  int ExpandStructVariable(const CString& description, const CString& scope, const CString& section,
                           const CString& name);
  int ExpandStructMembers(const CString& text, const CString& parent, int& position, int level,
                          const CString& section, const CString& scope);
  BOOL ParseMemberDescriptor(const CString& text, int& position, int level, TMember& member);
  int ReadListFile(const CString& file);

  DWORD m_CpuLinkId = 0;
  DWORD m_TaskLinkId = 0;
  HWND m_hOwner = nullptr;
  std::vector<std::unique_ptr<TVariableEntry>> m_Rows;
  std::atomic<int> m_Cancel{0};
  const std::atomic<int>* m_StopFlag = nullptr;
};
