// The update-file reader: the offset table, the version block, the record walks and the
// extractors.
#include "compactflash/jtupdatefile.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "core/fileutil.h"
#include "platform/byteorder.h"
#include "platform/files.h"
#include "platform/win/controls.h"

namespace {

const DWORD kSearchChunk = 524288;   // 512 KiB per search read
const DWORD kCopyChunk = 4194304;    // copies go in pieces of this size (a cancel is seen between them)
const DWORD kWindowSize = 262144;    // record heads and small records are read in pieces of this size
const DWORD kWindowCopy = 65536;     // a record up to this long is written from the read window
const DWORD kModuleHeaderSize = 32;
const DWORD kMaxSections = 255;      // header byte 13

// Version block fields: offset and size.
const struct {
  DWORD offset, size;
} kVersionText = {14, 18}, kImagePath = {32, 50}, kModulePrefix = {82, 32}, kSystemPrefix = {114, 42};

const char kImageTag[] = "/ImageSection";
const char kSystemTag[] = "/SystemSection";

// Tags in the order they are compared (each over its own length).
const struct {
  const char* tag;
  int slot;
} kSectionTags[] = {{"/SYSSWVERSION", JTUPD_SECTION_VERSION}, {kImageTag, JTUPD_SECTION_IMAGE},
                    {"/QvmSection", JTUPD_SECTION_MODULES},   {kSystemTag, JTUPD_SECTION_SYSTEM},
                    {"/SysRomSection", JTUPD_SECTION_SYSROM},  {"/Files", JTUPD_SECTION_FILES1}};

// The zero-terminated text of a field, never read past the field.
CString FieldText(const BYTE* field, DWORD size) {
  DWORD n = 0;
  while (n < size && field[n]) ++n;
  return CString(reinterpret_cast<const char*>(field), static_cast<int>(n));
}

BOOL IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// One extraction is one tree write (platform/files.h): its new files are renamed into place and
// made durable together when it ends; a flush that fails is the extraction's failure.
class CJTUpdateFile::CTreeExtraction {
public:
  CTreeExtraction(CJTUpdateFile& reader, LPCTSTR folder) : m_Reader(reader), m_Folder(folder ? folder : "") {}
  ~CTreeExtraction() {
    m_Reader.FlushProgress();
    m_Reader.m_Folder.reset();
    if (!m_Tree.Finish()) m_Reader.SetFailed(m_Folder, ::GetLastError());
  }
  CTreeExtraction(const CTreeExtraction&) = delete;
  CTreeExtraction& operator=(const CTreeExtraction&) = delete;

private:
  CJTUpdateFile& m_Reader;
  CString m_Folder;
  CTreeWrite m_Tree;
};

namespace {

CString JoinPath(LPCTSTR folder, const CString& name) {
  CString path = folder ? folder : "";
  if (!path.IsEmpty() && !IsSeparator(path[path.GetLength() - 1])) path += '\\';
  return path + name;
}

ULONGLONG RoundUp4(ULONGLONG v) { return (v + 3) & ~3ull; }

BOOL SeekTo(HANDLE file, ULONGLONG position) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(position);
  return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
}

ULONGLONG CurrentPosition(HANDLE file) {
  LARGE_INTEGER zero, now;
  zero.QuadPart = 0;
  now.QuadPart = 0;
  ::SetFilePointerEx(file, zero, &now, FILE_CURRENT);
  return static_cast<ULONGLONG>(now.QuadPart);
}

// Reads up to count bytes, repeating short reads; the number read.
DWORD ReadFully(HANDLE file, void* buffer, DWORD count) {
  DWORD total = 0;
  BYTE* p = static_cast<BYTE*>(buffer);
  while (total < count) {
    DWORD got = 0;
    if (!::ReadFile(file, p + total, count - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

// The same from a position of a host descriptor.
DWORD PReadFully(int fd, ULONGLONG position, void* buffer, DWORD count) {
  DWORD total = 0;
  BYTE* p = static_cast<BYTE*>(buffer);
  while (total < count) {
    const ssize_t got = pread(fd, p + total, count - total, static_cast<off_t>(position + total));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<DWORD>(got);
  }
  return total;
}

}  // namespace

// One record of a record section: where it starts, its name and its data.
struct CJTUpdateFile::Record {
  ULONGLONG start = 0;
  CString name;
  ULONGLONG dataPosition = 0;  // module records: the module header
  DWORD dataLength = 0;        // module records: the module's total length
};

BOOL IsPlainUpdateFileName(LPCTSTR name) {
  if (!name || !*name) return FALSE;
  CString n = name;
  // ".." among other characters is part of a name; ".." alone is only dots (below).
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return FALSE;
  }
  CString rest = n;
  rest.Trim(" .");
  return rest.IsEmpty() ? FALSE : TRUE;
}

BOOL IsJTUpdateFile(LPCTSTR path) {
  if (!path || !*path) return FALSE;
  CHandle file(::CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!file) return FALSE;
  return CJTUpdateFile::FindPattern(file.Get(), kImageTag);
}

CJTUpdateFile::CJTUpdateFile() { Reset(); }

CJTUpdateFile::~CJTUpdateFile() { Close(); }

void CJTUpdateFile::Reset() {
  m_Cancel = 0;
  std::memset(m_VersionBlock, 0, sizeof m_VersionBlock);
  std::memset(m_Bounds, 0, sizeof m_Bounds);
  m_RecordCount = 0;
  m_Progress = nullptr;
  m_ProgressStep = 0;
  m_Failed = FALSE;
  m_FailedPath.Empty();
  m_FailedWriteError = 0;
  // A reader used for many runs lists the files of each run only.
  m_NameList.RemoveAll();
  m_HostList.clear();
  m_PendingProgress = 0;
}

void CJTUpdateFile::Close() {
  m_File.Reset();
  m_Fd = -1;
  m_WindowLength = 0;
}

void CJTUpdateFile::SetProgress(CProgressCtrl* bar, int step) {
  FlushProgress();
  m_Progress = bar;
  m_ProgressStep = step;
  m_ProgressFlush = 0;
  if (bar) {
    int lower = 0, upper = 0;
    bar->GetRange(lower, upper);
    m_ProgressFlush = (upper - lower) / 1000;
  }
}

void CJTUpdateFile::SetFailed(LPCTSTR path, DWORD writeError) {
  if (m_Failed) return;
  m_Failed = TRUE;
  m_FailedPath = path ? path : "";
  m_FailedWriteError = writeError;
}

BOOL CJTUpdateFile::FindPattern(HANDLE file, LPCTSTR text) {
  const DWORD length = text ? static_cast<DWORD>(std::strlen(text)) : 0;
  if (length == 0 || length > kSearchChunk) return FALSE;
  // Not cleared: only the bytes just read are looked at.
  std::unique_ptr<BYTE[]> buffer(new BYTE[kSearchChunk]);
  for (;;) {
    const ULONGLONG chunkStart = CurrentPosition(file);
    const DWORD got = ReadFully(file, buffer.get(), kSearchChunk);
    if (got >= length) {
      // The first match in the chunk (memmem: no byte-by-byte walk over long images).
      const void* hit = memmem(buffer.get(), got, text, length);
      if (hit) {
        SeekTo(file, chunkStart + static_cast<ULONGLONG>(static_cast<const BYTE*>(hit) - buffer.get()));
        return TRUE;
      }
    }
    if (got < kSearchChunk) return FALSE;
    // A match across the chunk boundary lies in the next chunk.
    SeekTo(file, chunkStart + got - length);
  }
}

const BYTE* CJTUpdateFile::Window(ULONGLONG position, DWORD count) {
  if (m_Fd < 0 || position + count > m_FileSize) return nullptr;
  if (position >= m_WindowStart && position + count <= m_WindowStart + m_WindowLength)
    return m_Window.get() + (position - m_WindowStart);
  if (count > kWindowSize) return nullptr;
  if (!m_Window) m_Window.reset(new BYTE[kWindowSize]);
  // Positioned reads: the file position is not used or moved.
  const ULONGLONG left = m_FileSize - position;
  const DWORD wanted = left < kWindowSize ? static_cast<DWORD>(left) : kWindowSize;
  m_WindowLength = 0;
  const DWORD got = PReadFully(m_Fd, position, m_Window.get(), wanted);
  if (got < count) return nullptr;
  m_WindowStart = position;
  m_WindowLength = got;
  return m_Window.get();
}

BOOL CJTUpdateFile::ReadAt(ULONGLONG position, void* buffer, DWORD count) {
  if (!m_File || position + count > m_FileSize) return FALSE;
  if (const BYTE* bytes = Window(position, count)) {
    std::memcpy(buffer, bytes, count);
    return TRUE;
  }
  if (m_Fd >= 0) return PReadFully(m_Fd, position, buffer, count) == count ? TRUE : FALSE;
  if (!SeekTo(m_File.Get(), position)) return FALSE;
  return ReadFully(m_File.Get(), buffer, count) == count ? TRUE : FALSE;
}

BOOL CJTUpdateFile::Open(LPCTSTR path) {
  Close();
  std::memset(m_Header, 0, sizeof m_Header);
  std::memset(m_VersionBlock, 0, sizeof m_VersionBlock);
  std::memset(m_Bounds, 0, sizeof m_Bounds);
  m_TotalLength = 0;
  m_FileSize = 0;
  if (!path || !*path) return FALSE;
  HANDLE file =
      ::CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  m_File.Reset(file);
  m_Fd = GetHostFileDescriptor(file);
  m_WindowLength = 0;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    Close();
    return FALSE;
  }
  m_FileSize = static_cast<ULONGLONG>(size.QuadPart);

  if (!ReadAt(0, m_Header, sizeof m_Header)) {
    Close();
    return FALSE;
  }
  m_TotalLength = GetBE32(m_Header + 14);
  SeekTo(file, sizeof m_Header);
  if (!FindPattern(file, kImageTag)) {
    Close();
    return FALSE;
  }

  // The offset table: n + 1 entries, none decreasing, none past the file's end.
  const DWORD n = m_Header[13];
  BYTE table[4 * (kMaxSections + 1)];
  if (!ReadAt(sizeof m_Header, table, 4 * (n + 1))) {
    Close();
    return FALSE;
  }
  DWORD offsets[kMaxSections + 1];
  for (DWORD i = 0; i <= n; ++i) {
    offsets[i] = GetBE32(table + 4 * i);
    if (offsets[i] > m_FileSize || (i > 0 && offsets[i] < offsets[i - 1])) {
      Close();
      std::memset(m_Bounds, 0, sizeof m_Bounds);
      return FALSE;
    }
  }

  BOOL filesSeen = FALSE;
  for (DWORD i = 0; i < n; ++i) {
    BYTE tag[32] = {};
    const ULONGLONG available = m_FileSize - offsets[i];
    ReadAt(offsets[i], tag, static_cast<DWORD>(available < sizeof tag ? available : sizeof tag));
    for (const auto& t : kSectionTags) {
      if (std::memcmp(tag, t.tag, std::strlen(t.tag)) != 0) continue;
      int slot = t.slot;
      if (slot == JTUPD_SECTION_FILES1) {
        if (filesSeen) slot = JTUPD_SECTION_FILES2;
        filesSeen = TRUE;
      }
      m_Bounds[slot][0] = offsets[i];
      m_Bounds[slot][1] = offsets[i + 1];
      break;
    }
  }
  ReadVersionBlock();
  return TRUE;
}

void CJTUpdateFile::ReadVersionBlock() {
  std::memset(m_VersionBlock, 0, sizeof m_VersionBlock);
  const DWORD start = m_Bounds[JTUPD_SECTION_VERSION][0];
  if (!SectionPresent(JTUPD_SECTION_VERSION)) return;
  // The older form without the system path prefix is told by the missing system section tag
  // behind it; both forms keep their version text.
  // A system section behind the version block begins with the tag, so the image between them
  // need not be searched for it; without one the whole rest of the file is searched.
  const DWORD system = m_Bounds[JTUPD_SECTION_SYSTEM][0];
  SeekTo(m_File.Get(), start);
  const BOOL full = (system != 0 && system >= start) || FindPattern(m_File.Get(), kSystemTag);
  const DWORD wanted = full ? JTUPD_VERSION_BLOCK_SIZE : JTUPD_OLD_VERSION_BLOCK_SIZE;
  const ULONGLONG available = m_FileSize - start;
  ReadAt(start, m_VersionBlock, static_cast<DWORD>(available < wanted ? available : wanted));
  if (wanted == JTUPD_OLD_VERSION_BLOCK_SIZE)
    std::memset(m_VersionBlock + kSystemPrefix.offset, 0, kSystemPrefix.size);
}

void CJTUpdateFile::GetSystemVersion(CString& text) const {
  text = FieldText(m_VersionBlock + kVersionText.offset, kVersionText.size);
}

void CJTUpdateFile::GetImagePath(CString& text) const {
  text = FieldText(m_VersionBlock + kImagePath.offset, kImagePath.size);
}

void CJTUpdateFile::GetModulePathPrefix(CString& text) const {
  text = FieldText(m_VersionBlock + kModulePrefix.offset, kModulePrefix.size);
}

void CJTUpdateFile::GetSystemPathPrefix(CString& text) const {
  text = FieldText(m_VersionBlock + kSystemPrefix.offset, kSystemPrefix.size);
}

BOOL CJTUpdateFile::WalkRecords(int slot, DWORD first, BOOL modules, RecordAction action, LPCTSTR folder,
                                void* context) {
  const ULONGLONG end = m_Bounds[slot][1];
  ULONGLONG position = first;
  for (;;) {
    // The section ends where the data, rounded up to a multiple of 4, meets its end offset.
    if (position >= end || RoundUp4(position) == end) return position <= end ? TRUE : FALSE;
    Record record;
    record.start = position;
    BYTE head[JTUPD_RECORD_NAME_SIZE + kModuleHeaderSize];
    const DWORD headSize = modules ? sizeof head : JTUPD_RECORD_NAME_SIZE + 4;
    const ULONGLONG left = end - position;
    if (left < headSize || !ReadAt(position, head, headSize)) return FALSE;
    record.name = FieldText(head, JTUPD_RECORD_NAME_SIZE);
    if (modules) {
      record.dataPosition = position + JTUPD_RECORD_NAME_SIZE;
      record.dataLength = GetBE32(head + JTUPD_RECORD_NAME_SIZE + 14);
      if (record.dataLength < kModuleHeaderSize || record.dataLength > left - JTUPD_RECORD_NAME_SIZE) return FALSE;
    } else {
      record.dataPosition = position + headSize;
      record.dataLength = GetBE32(head + JTUPD_RECORD_NAME_SIZE);
      if (record.dataLength > left - headSize) return FALSE;
    }
    if (!(this->*action)(record, folder, context)) return TRUE;
    position = record.dataPosition + record.dataLength;
  }
}

BOOL CJTUpdateFile::CountRecord(const Record& record, LPCTSTR, void* context) {
  *static_cast<ULONGLONG*>(context) += record.dataLength;
  ++m_RecordCount;
  return TRUE;
}

BOOL CJTUpdateFile::ListRecord(const Record& record, LPCTSTR, void* context) {
  auto* list = static_cast<std::pair<CStringArray*, ULONGLONG>*>(context);
  list->first->Add(record.name);
  list->second += record.dataLength;
  return TRUE;
}

int CJTUpdateFile::GetTotalSize() {
  m_RecordCount = 0;
  if (!IsOpen()) return 0;
  ULONGLONG total = 0;
  if (SectionPresent(JTUPD_SECTION_IMAGE)) {
    const DWORD start = m_Bounds[JTUPD_SECTION_IMAGE][0], end = m_Bounds[JTUPD_SECTION_IMAGE][1];
    BYTE head[JTUPD_IMAGE_HEAD_SIZE];
    if (end - start >= sizeof head && ReadAt(start, head, sizeof head) &&
        GetBE32(head + 32) <= end - start - sizeof head)
      total += GetBE32(head + 32);
    else
      SetFailed(kImageTag);
  }
  const struct {
    int slot;
    DWORD head;
    BOOL modules;
  } walks[] = {{JTUPD_SECTION_MODULES, JTUPD_TAG_AREA_SIZE, TRUE},
               {JTUPD_SECTION_SYSTEM, JTUPD_TAG_AREA_SIZE, FALSE},
               {JTUPD_SECTION_FILES1, JTUPD_FILES_HEAD_SIZE, FALSE},
               {JTUPD_SECTION_FILES2, JTUPD_FILES_HEAD_SIZE, FALSE}};
  for (const auto& w : walks) {
    if (!SectionPresent(w.slot)) continue;
    const DWORD start = m_Bounds[w.slot][0];
    if (m_Bounds[w.slot][1] - start < w.head ||
        !WalkRecords(w.slot, start + w.head, w.modules, &CJTUpdateFile::CountRecord, nullptr, &total))
      SetFailed(w.modules ? "/QvmSection" : "/SystemSection");
  }
  total += JTUPD_SIZE_RESERVE;
  return total > static_cast<ULONGLONG>(INT_MAX) ? INT_MAX : static_cast<int>(total);
}

int CJTUpdateFile::ListSysRomModules(CStringArray& names) {
  if (!SectionPresent(JTUPD_SECTION_SYSROM)) return 0;
  std::pair<CStringArray*, ULONGLONG> list(&names, 0);
  const DWORD start = m_Bounds[JTUPD_SECTION_SYSROM][0];
  if (m_Bounds[JTUPD_SECTION_SYSROM][1] - start < JTUPD_TAG_AREA_SIZE ||
      !WalkRecords(JTUPD_SECTION_SYSROM, start + JTUPD_TAG_AREA_SIZE, TRUE, &CJTUpdateFile::ListRecord, nullptr,
                   &list))
    SetFailed("/SysRomSection");
  return list.second > static_cast<ULONGLONG>(INT_MAX) ? INT_MAX : static_cast<int>(list.second);
}

BOOL CJTUpdateFile::PollCancel() {
  if (!m_Cancel) return FALSE;
  Close();
  return TRUE;
}

// The bar moves by the steps of many files at once: one move per thousandth of its range at most
// (a move is a message to the window).
void CJTUpdateFile::StepProgress() {
  if (!m_Progress) return;
  m_PendingProgress += m_ProgressStep;
  if (m_PendingProgress >= m_ProgressFlush) FlushProgress();
}

void CJTUpdateFile::FlushProgress() {
  if (m_Progress && m_PendingProgress) m_Progress->OffsetPos(m_PendingProgress);
  m_PendingProgress = 0;
}

CTreeFolder* CJTUpdateFile::TreeFolder(LPCTSTR folder) {
  if (!m_Folder) m_Folder = std::make_unique<CTreeFolder>();
  if (m_Folder->WindowsPath() != folder || m_Folder->WindowsPath().IsEmpty())
    if (!m_Folder->Open(folder)) return nullptr;
  return m_Folder.get();
}

void CJTUpdateFile::ListWritten(const CString& name) {
  m_NameList.Add(name);
  m_HostList.push_back(m_Written);
}

CJTUpdateFile::CopyResult CJTUpdateFile::CopyToFile(ULONGLONG position, DWORD length, const CString& target,
                                                    CTreeFolder* folder, const CString& name, BOOL cancellable) {
  CAtomicFileWriter writer;
  // The system's cause of a failed write, taken before the writer's clean-up.
  auto writeFailed = [this]() {
    m_WriteError = ::GetLastError();
    return COPY_WRITE_FAILED;
  };
  if (!(folder ? writer.Open(*folder, name) : writer.Open(target))) return writeFailed();
  if (position + length > m_FileSize) return COPY_READ_FAILED;
  m_Written = writer.TargetHostPath();
  if (length <= kWindowCopy) {
    // A small record is written from the read window that holds its head. The writer removes
    // its unfinished file when it is left without a commit.
    if (cancellable && m_Cancel && length) return COPY_CANCELLED;
    const BYTE* bytes = Window(position, length);
    if (bytes) {
      if (length && !writer.Write(bytes, length)) return writeFailed();
      return writer.Commit() ? COPY_OK : writeFailed();
    }
  }
  ULONGLONG done = 0;
  while (done < length) {
    // The writer removes its temporary file when it is left without a commit.
    if (cancellable && m_Cancel) return COPY_CANCELLED;
    const DWORD part = length - done < kCopyChunk ? static_cast<DWORD>(length - done) : kCopyChunk;
    // The writer copies the bytes from the update file itself (inside the kernel where it can).
    if (!writer.WriteFrom(m_File.Get(), position + done, part))
      return ::GetLastError() == ERROR_HANDLE_EOF ? COPY_READ_FAILED : writeFailed();
    done += part;
  }
  // The writer makes a new file writable and never replaces a read-only one: the file is no
  // read-only file.
  if (!writer.Commit()) return writeFailed();
  return COPY_OK;
}

// Writes one record's data as a file of the folder. A name that is no plain file name, or a
// target that cannot be written, is skipped with the failure set.
CJTUpdateFile::CopyResult CJTUpdateFile::WriteRecordFile(const Record& record, LPCTSTR folder, BOOL cancellable) {
  // A record may name a file in a sub-folder ("sub\\deep.dat"): each part a plain name, empty
  // parts skipped; the sub-folders are made below the folder, never through a link.
  CString relative, parent;
  int start = 0;
  const CString& name = record.name;
  BOOL plain = name.IsEmpty() ? FALSE : TRUE;
  while (plain && start <= name.GetLength()) {
    int end = start;
    while (end < name.GetLength() && !IsSeparator(name[end])) ++end;
    if (end > start) {
      const CString part = name.Mid(start, end - start);
      if (!IsPlainUpdateFileName(part)) plain = FALSE;
      if (!relative.IsEmpty()) {
        parent = relative;
        relative += "\\";
      }
      relative += part;
    }
    start = end + 1;
  }
  if (!plain || relative.IsEmpty()) {
    SetFailed(record.name);
    return COPY_WRITE_FAILED;
  }
  if (!parent.IsEmpty() && !CreateTreeFolder(folder, JoinPath(folder, parent))) {
    SetFailed(JoinPath(folder, parent), ::GetLastError());
    return COPY_WRITE_FAILED;
  }
  const CString target = JoinPath(folder, relative);
  // A file of the folder itself goes through the folder object (looked up and opened once).
  CTreeFolder* tree = parent.IsEmpty() ? TreeFolder(folder) : nullptr;
  const CopyResult result = CopyToFile(record.dataPosition, record.dataLength, target, tree, relative, cancellable);
  if (result == COPY_WRITE_FAILED) SetFailed(target, m_WriteError);
  if (result == COPY_READ_FAILED) SetFailed(target);
  return result;
}

void CJTUpdateFile::ExtractImage(LPCTSTR folder) {
  if (!IsOpen() || !SectionPresent(JTUPD_SECTION_IMAGE)) return;
  CTreeExtraction tree(*this, folder);
  const DWORD start = m_Bounds[JTUPD_SECTION_IMAGE][0], end = m_Bounds[JTUPD_SECTION_IMAGE][1];
  BYTE head[JTUPD_IMAGE_HEAD_SIZE];
  if (end - start < sizeof head || !ReadAt(start, head, sizeof head)) {
    SetFailed(kImageTag);
    return;
  }
  const DWORD length = GetBE32(head + 32);
  CString imagePath;
  GetImagePath(imagePath);
  const int slash = imagePath.ReverseFind('/');
  const CString name = slash < 0 ? imagePath : imagePath.Mid(slash + 1);
  if (length > end - start - sizeof head || !IsPlainUpdateFileName(name)) {
    SetFailed(name.IsEmpty() ? CString(kImageTag) : name);
    return;
  }
  const CString target = JoinPath(folder, name);
  switch (CopyToFile(start + sizeof head, length, target, nullptr, name, TRUE)) {
    case COPY_OK:
      ListWritten(imagePath);
      break;
    case COPY_CANCELLED:
      Close();
      break;
    case COPY_WRITE_FAILED:
      SetFailed(target, m_WriteError);
      break;
    default:
      SetFailed(target);
      break;
  }
}

BOOL CJTUpdateFile::ExtractModuleRecord(const Record& record, LPCTSTR folder, void*) {
  if (WriteRecordFile(record, folder, FALSE) == COPY_OK) {
    CString prefix;
    GetModulePathPrefix(prefix);
    ListWritten(prefix + "\\" + record.name);
  }
  return TRUE;
}

BOOL CJTUpdateFile::ExtractSysRomRecord(const Record& record, LPCTSTR folder, void* context) {
  auto* list = static_cast<std::pair<CStringArray*, ULONGLONG>*>(context);
  if (WriteRecordFile(record, folder, FALSE) == COPY_OK) {
    list->first->Add(record.name);
    list->second += record.dataLength;
  }
  return TRUE;
}

void CJTUpdateFile::ExtractModuleSection(LPCTSTR folder) {
  if (!IsOpen() || !SectionPresent(JTUPD_SECTION_MODULES)) return;
  CTreeExtraction tree(*this, folder);
  const DWORD start = m_Bounds[JTUPD_SECTION_MODULES][0];
  if (m_Bounds[JTUPD_SECTION_MODULES][1] - start < JTUPD_TAG_AREA_SIZE ||
      !WalkRecords(JTUPD_SECTION_MODULES, start + JTUPD_TAG_AREA_SIZE, TRUE, &CJTUpdateFile::ExtractModuleRecord,
                   folder, nullptr))
    SetFailed("/QvmSection");
}

int CJTUpdateFile::ExtractSysRomModules(LPCTSTR folder, CStringArray& names) {
  if (!IsOpen() || !SectionPresent(JTUPD_SECTION_SYSROM)) return 0;
  CTreeExtraction tree(*this, folder);
  std::pair<CStringArray*, ULONGLONG> list(&names, 0);
  const DWORD start = m_Bounds[JTUPD_SECTION_SYSROM][0];
  if (m_Bounds[JTUPD_SECTION_SYSROM][1] - start < JTUPD_TAG_AREA_SIZE ||
      !WalkRecords(JTUPD_SECTION_SYSROM, start + JTUPD_TAG_AREA_SIZE, TRUE, &CJTUpdateFile::ExtractSysRomRecord,
                   folder, &list))
    SetFailed("/SysRomSection");
  return list.second > static_cast<ULONGLONG>(INT_MAX) ? INT_MAX : static_cast<int>(list.second);
}

BOOL CJTUpdateFile::ExtractSystemRecord(const Record& record, LPCTSTR folder, void*) {
  if (PollCancel()) return FALSE;
  switch (WriteRecordFile(record, folder, TRUE)) {
    case COPY_CANCELLED:
      Close();
      return FALSE;
    case COPY_OK: {
      CString prefix;
      GetSystemPathPrefix(prefix);
      ListWritten(prefix + "\\" + record.name);
      break;
    }
    default:
      break;
  }
  StepProgress();
  return TRUE;
}

void CJTUpdateFile::ExtractSystemSection(LPCTSTR folder) {
  if (!IsOpen() || !SectionPresent(JTUPD_SECTION_SYSTEM)) return;
  CTreeExtraction tree(*this, folder);
  const DWORD start = m_Bounds[JTUPD_SECTION_SYSTEM][0];
  if (PollCancel()) return;
  if (m_Bounds[JTUPD_SECTION_SYSTEM][1] - start < JTUPD_TAG_AREA_SIZE ||
      !WalkRecords(JTUPD_SECTION_SYSTEM, start + JTUPD_TAG_AREA_SIZE, FALSE, &CJTUpdateFile::ExtractSystemRecord,
                   folder, nullptr))
    SetFailed(kSystemTag);
}

namespace {
// The context of a files-section walk: the target folder text of the section head.
struct FilesContext {
  CString headFolder;
};
}  // namespace

BOOL CJTUpdateFile::ExtractFilesRecord(const Record& record, LPCTSTR folder, void* context) {
  if (PollCancel()) return FALSE;
  switch (WriteRecordFile(record, folder, TRUE)) {
    case COPY_CANCELLED:
      Close();
      return FALSE;
    case COPY_OK:
      ListWritten(static_cast<FilesContext*>(context)->headFolder + "\\" + record.name);
      break;
    default:
      break;
  }
  StepProgress();
  return TRUE;
}

BOOL CJTUpdateFile::ExtractFilesSection(int slot, LPCTSTR folder) {
  const DWORD start = m_Bounds[slot][0], end = m_Bounds[slot][1];
  BYTE head[JTUPD_FILES_HEAD_SIZE];
  if (end - start < sizeof head || !ReadAt(start, head, sizeof head)) {
    SetFailed("/Files");
    return TRUE;
  }
  FilesContext context;
  context.headFolder = FieldText(head + JTUPD_TAG_AREA_SIZE, JTUPD_FILES_HEAD_SIZE - JTUPD_TAG_AREA_SIZE);
  // The folder text after its drive prefix, component by component; one trailing separator is
  // allowed, every other component must be a plain name.
  CString rest = context.headFolder.GetLength() > 3 ? context.headFolder.Mid(3) : CString();
  if (!rest.IsEmpty() && IsSeparator(rest[rest.GetLength() - 1])) rest = rest.Left(rest.GetLength() - 1);
  CString subfolder = folder ? folder : "";
  while (!subfolder.IsEmpty() && IsSeparator(subfolder[subfolder.GetLength() - 1]))
    subfolder = subfolder.Left(subfolder.GetLength() - 1);
  int from = 0;
  while (!rest.IsEmpty() && from <= rest.GetLength()) {
    int to = from;
    while (to < rest.GetLength() && !IsSeparator(rest[to])) ++to;
    const CString component = rest.Mid(from, to - from);
    // An empty part (two separators in a row) names no folder of its own.
    if (component.IsEmpty()) {
      from = to + 1;
      continue;
    }
    if (!IsPlainUpdateFileName(component)) {
      SetFailed(context.headFolder.IsEmpty() ? CString("/Files") : context.headFolder);
      return TRUE;
    }
    subfolder += "\\" + component;
    from = to + 1;
  }
  // The folders the section names are made below the target folder, never through a link.
  if (!CreateTreeFolder(folder, subfolder)) {
    SetFailed(subfolder);
    return TRUE;
  }
  if (!WalkRecords(slot, start + JTUPD_FILES_HEAD_SIZE, FALSE, &CJTUpdateFile::ExtractFilesRecord, subfolder,
                   &context))
    SetFailed(context.headFolder);
  return IsOpen();
}

void CJTUpdateFile::ExtractFiles(LPCTSTR folder) {
  if (!IsOpen()) return;
  CTreeExtraction tree(*this, folder);
  for (int slot : {JTUPD_SECTION_FILES1, JTUPD_SECTION_FILES2}) {
    if (!SectionPresent(slot)) continue;
    if (!ExtractFilesSection(slot, folder)) return;
  }
}
