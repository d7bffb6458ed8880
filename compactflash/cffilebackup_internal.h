// Pieces the three files of CCFFileBackup share (not for other users of the engine).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

namespace cffiles {

// A text for a host system error (errno), for the messages of failed host writes and reads.
CString HostErrorText(int error);
// The text for an entry of a source folder that is not copied: a link, a device or a pipe.
CString NotCopiedText(const CString& shown);

// A folder tree on the PC entered from the folder the user named (the root) without following a
// link below it: every folder is opened with O_NOFOLLOW relative to the one that holds it, so a
// link planted in place of a folder is refused, never written through. A name that exists in
// another case is used as it exists (as the layer's paths match names). New files are written
// under a temporary name and renamed into place; Sync makes the whole tree durable once at its
// end. One folder is entered at a time; its descriptor and its names are kept until the next.
class CHostTree {
public:
  CHostTree() = default;
  ~CHostTree() { Close(); }
  CHostTree(const CHostTree&) = delete;
  CHostTree& operator=(const CHostTree&) = delete;

  // The named root (a Windows path), made with its parents when create is set and it is missing.
  BOOL Open(const CString& root, BOOL create, CString& error);
  void Close();
  BOOL IsOpen() const { return m_Root >= 0 ? TRUE : FALSE; }
  // Enters the folder below the root ("" the root itself; parts separated by backslashes),
  // creating missing folders when create is set. FALSE with the text naming the part when a part
  // is a link, not a folder, or cannot be opened or made; errno then holds why (ENOENT: missing).
  BOOL Enter(const CString& relative, BOOL create, CString& error);
  // The name under which the entered folder holds name (another case), or name itself.
  CString Resolve(const CString& name);
  // Whether the entered folder holds a regular file of that (resolved) name.
  BOOL HoldsFile(const CString& name);
  // Writes a new file into the entered folder: fill writes its bytes into the descriptor (FALSE
  // with a text on failure); the temporary file is renamed over the resolved name only when
  // complete, and removed otherwise. lastWrite (UTC, may be null) becomes its time.
  typedef std::function<BOOL(int fd, CString& error)> TFill;
  BOOL WriteFile(const CString& name, const TFill& fill, ULONGLONG lastWrite, BOOL readOnly, CString& error);
  // Makes every file written so far durable, with the folders that name them (one pass).
  BOOL Sync(CString& error);

  // One entry of the entered folder, as it is on the disk (a link is a link).
  struct TEntry {
    CString name;
    int kind = 0;  // 0 regular file, 1 folder, 2 a link or anything else
  };
  // The entries of the entered folder but "." and "..", unsorted. FALSE with the text on failure.
  BOOL List(std::vector<TEntry>& entries, CString& error);
  // Opens a regular file of the entered folder for reading, never through a link: the descriptor,
  // or -1 with errno set (ELOOP for a link, EINVAL for anything else that is no regular file).
  int OpenFile(const CString& name);
  // The Windows path of a name in the entered folder, for messages.
  CString Shown(const CString& name) const;

private:
  int OpenPart(int parent, const std::string& name, BOOL create, bool* made);
  // A new file under a hidden temporary name in the entered folder: its descriptor, or -1 (errno).
  int CreateNamedTemp(CString& temp);
  void ReadNames();

  int m_Root = -1;
  int m_Dir = -1;
  CString m_RootText;  // the root as named
  CString m_DirRelative;
  bool m_DirMade = false;  // made in this run: no names to look up
  bool m_NamesRead = false;
  bool m_NamesWhole = false;  // m_Names holds every name of the folder (listed, or made in this run)
  std::unordered_map<std::string, std::string> m_Names;  // upper-cased name -> name on the disk
  bool m_Written = false;
  std::vector<std::string> m_WrittenFiles;    // relative paths of the files written
  std::vector<std::string> m_WrittenFolders;  // relative paths of the folders that got one
};

}  // namespace cffiles
