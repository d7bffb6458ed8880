// The reader of operating-system update files: recognises an update file, measures what its
// content needs unpacked and writes its boot image, module, system, SysRom and files sections
// into folders.
//
// Layout (numbers are 32-bit big-endian): a 32-byte module-file header (byte 13 = section count
// n, bytes 14-17 = total length), n + 1 section offsets from byte 32, then the sections, each
// beginning with its tag text. The file is outside input: every offset, length and name is
// checked against what the file holds before it is used, and names become host paths only
// when they are plain file names.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/handle.h"
#include "platform/types.h"

class CProgressCtrl;
class CTreeFolder;

// Sizes of the fixed parts.
#define JTUPD_VERSION_BLOCK_SIZE 156
#define JTUPD_OLD_VERSION_BLOCK_SIZE 124
#define JTUPD_TAG_AREA_SIZE 40
#define JTUPD_IMAGE_HEAD_SIZE 44
#define JTUPD_FILES_HEAD_SIZE 168
#define JTUPD_RECORD_NAME_SIZE 40
#define JTUPD_SIZE_RESERVE 512000

// Section slots of the bounds table.
enum {
  JTUPD_SECTION_VERSION = 0,
  JTUPD_SECTION_IMAGE,
  JTUPD_SECTION_MODULES,
  JTUPD_SECTION_SYSTEM,
  JTUPD_SECTION_SYSROM,
  JTUPD_SECTION_FILES1,
  JTUPD_SECTION_FILES2,
  JTUPD_SECTION_COUNT
};

class CJTUpdateFile {
public:
  CJTUpdateFile();
  // Closes a file that is still open.
  ~CJTUpdateFile();
  CJTUpdateFile(const CJTUpdateFile&) = delete;
  CJTUpdateFile& operator=(const CJTUpdateFile&) = delete;

  // Clears the cancel flag, the version block, the section bounds, the record count, the
  // progress bar and the failure.
  void Reset();
  // Opens and indexes the file. FALSE when it cannot be opened, holds no image section tag, or
  // its offset table is cut, decreasing or points past the file's end.
  BOOL Open(LPCTSTR path);
  void Close();
  BOOL IsOpen() const { return m_File.IsValid(); }
  // May be called from another thread while an extractor runs.
  void Cancel() { m_Cancel = 1; }
  BOOL IsCancelled() const { return m_Cancel ? TRUE : FALSE; }
  // The system and files extractors add step to the bar after each file.
  void SetProgress(CProgressCtrl* bar, int step);

  // The space the unpacked content needs: image, modules, system and files data plus a reserve
  // of 512,000 bytes. Also sets the record count.
  int GetTotalSize();
  int GetRecordCount() const { return m_RecordCount; }
  void GetSystemVersion(CString& text) const;
  void GetImagePath(CString& text) const;
  void GetModulePathPrefix(CString& text) const;
  void GetSystemPathPrefix(CString& text) const;
  CStringArray* GetNameList() { return &m_NameList; }
  // The host path of each file of the name list, in its order, spelled as on disk.
  const std::vector<std::string>& GetHostNameList() const { return m_HostList; }
  // Start and end offset of a section slot; start 0 = absent.
  DWORD GetSectionStart(int slot) const { return slot >= 0 && slot < JTUPD_SECTION_COUNT ? m_Bounds[slot][0] : 0; }
  DWORD GetSectionEnd(int slot) const { return slot >= 0 && slot < JTUPD_SECTION_COUNT ? m_Bounds[slot][1] : 0; }
  DWORD GetTotalLength() const { return m_TotalLength; }

  // Appends the SysRom record names; returns the sum of their module lengths.
  int ListSysRomModules(CStringArray& names);
  // Each extractor writes its files into the folder as one tree write (platform/files.h: each file
  // renamed into place, a link at its name replaced, never followed; the new files made durable
  // once when the extractor ends; folders of a files section made below the folder, never through
  // a link) and appends
  // their target names to the name list. A record it cannot write, or whose name is no plain
  // file name, is skipped with the failure set; a cut or inconsistent section ends its walk
  // with the failure set.
  void ExtractImage(LPCTSTR folder);
  int ExtractSysRomModules(LPCTSTR folder, CStringArray& names);
  void ExtractModuleSection(LPCTSTR folder);
  void ExtractSystemSection(LPCTSTR folder);
  void ExtractFiles(LPCTSTR folder);

  // The first failure since Reset: a record skipped, a target not written, a section cut.
  BOOL HasFailed() const { return m_Failed; }
  // The host-side path (or record name) the first failure concerns.
  const CString& GetFailedPath() const { return m_FailedPath; }
  // The system's error when the first failure was a host file or folder that could not be
  // written (a full disk, a read-only folder); 0 for a failure of the update file itself.
  DWORD GetFailedWriteError() const { return m_FailedWriteError; }

  // Searches the text from the file's current position in 512 KiB chunks; on a match the file
  // position is left at its first byte.
  static BOOL FindPattern(HANDLE file, LPCTSTR text);

private:
  struct Record;
  class CTreeExtraction;
  typedef BOOL (CJTUpdateFile::*RecordAction)(const Record& record, LPCTSTR folder, void* context);
  enum CopyResult { COPY_OK, COPY_READ_FAILED, COPY_WRITE_FAILED, COPY_CANCELLED };

  BOOL ReadAt(ULONGLONG position, void* buffer, DWORD count);
  // The bytes [position, position + count) of the file from the read window (refilled from there
  // when they are not in it), or null when the file does not hold them or count exceeds the
  // window.
  const BYTE* Window(ULONGLONG position, DWORD count);
  BOOL SectionPresent(int slot) const { return m_Bounds[slot][0] != 0; }
  void ReadVersionBlock();
  void SetFailed(LPCTSTR path, DWORD writeError = 0);
  // Walks the records of a section from 'first'; module records when 'modules' is set (their
  // length is the module header's), else name-and-length records. Calls the action for each
  // until it returns FALSE. FALSE when the walk met a cut or inconsistent record.
  BOOL WalkRecords(int slot, DWORD first, BOOL modules, RecordAction action, LPCTSTR folder, void* context);
  // Writes the bytes [position, position + length) of the file as the file 'name' of the folder
  // when one is given, else as the file 'target'; sets the written host path.
  CopyResult CopyToFile(ULONGLONG position, DWORD length, const CString& target, CTreeFolder* folder,
                        const CString& name, BOOL cancellable);
  CopyResult WriteRecordFile(const Record& record, LPCTSTR folder, BOOL cancellable);
  BOOL PollCancel();
  void StepProgress();
  void FlushProgress();
  // The open folder object of an extraction's folder (opened again for another folder).
  CTreeFolder* TreeFolder(LPCTSTR folder);
  void ListWritten(const CString& name);

  BOOL CountRecord(const Record& record, LPCTSTR folder, void* context);
  BOOL ListRecord(const Record& record, LPCTSTR folder, void* context);
  BOOL ExtractModuleRecord(const Record& record, LPCTSTR folder, void* context);
  BOOL ExtractSysRomRecord(const Record& record, LPCTSTR folder, void* context);
  BOOL ExtractSystemRecord(const Record& record, LPCTSTR folder, void* context);
  BOOL ExtractFilesRecord(const Record& record, LPCTSTR folder, void* context);
  BOOL ExtractFilesSection(int slot, LPCTSTR folder);

  std::atomic<int> m_Cancel{0};
  CHandle m_File;
  int m_Fd = -1;  // the host descriptor behind m_File, or -1
  std::unique_ptr<BYTE[]> m_Window;
  ULONGLONG m_WindowStart = 0;
  DWORD m_WindowLength = 0;
  std::unique_ptr<CTreeFolder> m_Folder;
  std::string m_Written;  // the host path of the file last written
  std::vector<std::string> m_HostList;
  int m_PendingProgress = 0;  // steps not yet shown on the bar
  int m_ProgressFlush = 0;    // shown once they reach this
  BYTE m_Header[32] = {};
  DWORD m_TotalLength = 0;
  ULONGLONG m_FileSize = 0;
  BYTE m_VersionBlock[JTUPD_VERSION_BLOCK_SIZE] = {};
  DWORD m_Bounds[JTUPD_SECTION_COUNT][2] = {};
  int m_RecordCount = 0;
  int m_ProgressStep = 0;
  CStringArray m_NameList;
  CProgressCtrl* m_Progress = nullptr;
  BOOL m_Failed = FALSE;
  CString m_FailedPath;
  DWORD m_FailedWriteError = 0;
  DWORD m_WriteError = 0;  // the cause of the last write CopyToFile could not do
};

// TRUE when the file can be opened for reading and contains the image section tag anywhere.
BOOL IsJTUpdateFile(LPCTSTR path);

// TRUE when the text may become one component of a host path: not empty, no separator, no
// drive colon, no control character, not made of dots and blanks only (".." inside a name such
// as "v1..2.bin" is allowed).
BOOL IsPlainUpdateFileName(LPCTSTR name);
