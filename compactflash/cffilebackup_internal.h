// Pieces the three files of CCFFileBackup share (not for other users of the engine).
#pragma once
#include <memory>

#include "compactflash/cffilebackup.h"

namespace cffiles {

// Folder depth the engine descends on a card or in a backup folder; deeper folders are reported.
const int kMaxDepth = 64;
// Entries of one card folder the engine takes (a FAT folder holds at most 65536).
const size_t kMaxFolderEntries = 65536;

bool StartsNoCase(const CString& text, const char* prefix);
bool EndsNoCase(const CString& text, const char* suffix);
int FindNoCase(const CString& text, const CString& what, int start);
// The part after the last backslash, and the part before it ("" without one).
CString FileNameOf(const CString& path);
CString FolderOf(const CString& path);
// A library result failed when its top bit is set; its low 16 bits are the code.
BOOL Failed(int result);
int Code(int result);
CString Format1(UINT id, LPCTSTR arg);
int EndOfPartitionSpan(const CString& text, int pos);

}  // namespace cffiles

// One operation of the engine: it owns the private temporary file, marks whether a command runs
// and closes the card when it ends, on every path.
class CCFFileBackup::COperation {
public:
  COperation(CCFFileBackup& owner, BOOL command);
  ~COperation();
  COperation(const COperation&) = delete;
  COperation& operator=(const COperation&) = delete;

private:
  CCFFileBackup& m_Owner;
  std::unique_ptr<CTempModuleFile> m_Temp;
};
