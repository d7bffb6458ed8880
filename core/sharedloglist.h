// The list of log files that running instances use, in named shared memory shared by all
// instances of the user. An instance registers its log file at start (renumbered when another
// instance uses that name) and removes it at exit. Beside the list, a second block names the
// process of each entry (its id and start time): the entries of processes that have ended
// without their exit (killed, crashed) are dropped at the next registration or look-up.
#pragma once
#include "platform/cstring.h"
#include "platform/handle.h"
#include "platform/types.h"

#define SHAREDLOG_NAME "QAPTransfer_SharedMemory"
#define SHAREDLOG_SIZE 0x10000u
#define SHAREDLOG_ENTRY 260u
#define SHAREDLOG_MAX_ENTRIES 252u  // (SHAREDLOG_SIZE - 4) / SHAREDLOG_ENTRY
// The owners' block ("<name>_Owners"): a count, then per entry its process id (32 bits), 4 zero
// bytes and the process's start (64 bits). It counts only while its count equals the list's;
// an owner of id 0 is unknown and its entry stays.
#define SHAREDLOG_OWNERS_SIZE 0x1000u
#define SHAREDLOG_OWNER_ENTRY 16u

class CSharedLogFileList {
public:
  // The name is fixed for the program; another name keeps a list apart from the program's.
  explicit CSharedLogFileList(LPCTSTR name = SHAREDLOG_NAME) : m_Name(name) {}
  // The program's own list is left to the process exit (the layer may be gone by then); other
  // lists close here.
  ~CSharedLogFileList();
  CSharedLogFileList(const CSharedLogFileList&) = delete;
  CSharedLogFileList& operator=(const CSharedLogFileList&) = delete;

  void Open();
  void Close();
  bool IsOpen() const { return m_View != nullptr; }
  int IsCreator() const { return m_Creator; }

  // Makes the path (a buffer of 260 characters) unique against the list, writes the final path
  // back and appends it. FALSE when nothing was added: no list, the list is full (the buffer then
  // holds the unique candidate) or no unique name fits 259 characters (buffer unchanged).
  BOOL AddUnique(char* path);
  void Remove(LPCTSTR path);
  bool Contains(LPCTSTR path);
  void Replace(LPCTSTR oldPath, const char* newPath);
  int GetCount();  // entries the block holds (clamped to its room)

  // The numbering rule: the next candidate for a name that is taken ("Log.txt" -> "Log_1.txt").
  static BOOL NextCandidate(const char* path, char* out);

private:
  struct Lock;
  struct Owners;
  // Drops the entries whose processes have ended (under the lock).
  void DropEndedEntries();
  CString m_Name;
  CHandle m_Mapping;
  BYTE* m_View = nullptr;
  CHandle m_OwnersMapping;
  BYTE* m_OwnersView = nullptr;
  CHandle m_Mutex;
  int m_Creator = 0;
};

extern CSharedLogFileList g_SharedLogFileList;
