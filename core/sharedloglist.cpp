#include "core/sharedloglist.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fileutil.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shm.h"
#include "platform/sync.h"

CSharedLogFileList g_SharedLogFileList;

namespace {

// The private copy of the entries an operation works on. Counts and texts written by other
// processes are checked: the count is clamped to the block, an entry without its terminator never
// matches.
struct Entries {
  std::vector<char> bytes;
  DWORD count = 0;

  const char* At(DWORD i) const { return bytes.data() + static_cast<size_t>(i) * SHAREDLOG_ENTRY; }
  bool Valid(DWORD i) const { return std::memchr(At(i), 0, SHAREDLOG_ENTRY) != nullptr; }
  int Find(const char* path) const {
    for (DWORD i = 0; i < count; ++i)
      if (Valid(i) && CString(At(i)).CompareNoCase(path) == 0) return static_cast<int>(i);
    return -1;
  }
};

Entries ReadEntries(const BYTE* view) {
  Entries e;
  DWORD count;
  std::memcpy(&count, view, 4);
  e.count = count > SHAREDLOG_MAX_ENTRIES ? SHAREDLOG_MAX_ENTRIES : count;
  e.bytes.assign(view + 4, view + 4 + static_cast<size_t>(e.count) * SHAREDLOG_ENTRY);
  return e;
}

void WriteCount(BYTE* view, DWORD count) { std::memcpy(view, &count, 4); }

// The process that owns an entry: its id and start.
struct TOwner {
  DWORD pid = 0;
  ULONGLONG start = 0;
};

TOwner ThisProcess() {
  TOwner o;
  o.pid = GetCurrentProcessId();
  if (!GetProcessStartTicks(o.pid, &o.start)) o.pid = 0;  // unknown: never dropped
  return o;
}

bool OwnerEnded(const TOwner& o) {
  if (o.pid == 0) return false;
  ULONGLONG start = 0;
  return !GetProcessStartTicks(o.pid, &start) || start != o.start;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Operations of all instances are serialised by a named mutex next to the block, so two instances
// registering at the same moment never take the same name.
struct CSharedLogFileList::Lock {
  explicit Lock(HANDLE m) : mutex(m) {
    if (mutex) {
      DWORD w = WaitForSingleObject(mutex, 5000);
      owned = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
    }
  }
  ~Lock() {
    if (owned) ReleaseMutex(mutex);
  }
  HANDLE mutex;
  bool owned = false;
};

// The owners' block as a list in step with the entries: read under the lock, written back with
// the entries. A block whose count differs from the list's (made after the list, by a program
// without it) gives unknown owners.
struct CSharedLogFileList::Owners {
  std::vector<TOwner> list;

  static Owners Read(const BYTE* view, DWORD entries) {
    Owners o;
    o.list.assign(entries, TOwner{});
    if (!view) return o;
    DWORD count;
    std::memcpy(&count, view, 4);
    if (count != entries) return o;
    for (DWORD i = 0; i < entries; ++i) {
      const BYTE* at = view + 4 + static_cast<size_t>(i) * SHAREDLOG_OWNER_ENTRY;
      std::memcpy(&o.list[i].pid, at, 4);
      std::memcpy(&o.list[i].start, at + 8, 8);
    }
    return o;
  }
  void Write(BYTE* view) const {
    if (!view) return;
    for (size_t i = 0; i < list.size(); ++i) {
      BYTE* at = view + 4 + i * SHAREDLOG_OWNER_ENTRY;
      std::memset(at, 0, SHAREDLOG_OWNER_ENTRY);
      std::memcpy(at, &list[i].pid, 4);
      std::memcpy(at + 8, &list[i].start, 8);
    }
    WriteCount(view, static_cast<DWORD>(list.size()));
  }
};

static_assert(4 + SHAREDLOG_MAX_ENTRIES * SHAREDLOG_OWNER_ENTRY <= SHAREDLOG_OWNERS_SIZE, "owners block too small");

CSharedLogFileList::~CSharedLogFileList() {
  if (this != &g_SharedLogFileList) {
    Close();
    return;
  }
  // The program's own list stays open to the end of the process, as it always did: its handles
  // are not closed while static objects are destroyed.
  (void)m_Mapping.Release();
  (void)m_OwnersMapping.Release();
  (void)m_Mutex.Release();
}

void CSharedLogFileList::Open() {
  if (m_View) return;
  CString mutexName = m_Name + "_Lock";
  m_Mutex.Reset(CreateMutex(nullptr, FALSE, mutexName));
  Lock lock(m_Mutex.Get());
  m_Creator = 0;
  m_Mapping.Reset(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, m_Name));
  if (!m_Mapping) {
    m_Mapping.Reset(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SHAREDLOG_SIZE, m_Name));
    if (!m_Mapping) return;
    // Another instance may have created it between the two calls: then it is not ours to clear.
    m_Creator = GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
  }
  m_View = static_cast<BYTE*>(MapViewOfFile(m_Mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (m_View && m_Creator) WriteCount(m_View, 0);
  if (!m_View) return;
  const CString ownersName = m_Name + "_Owners";
  m_OwnersMapping.Reset(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, ownersName));
  if (!m_OwnersMapping)
    m_OwnersMapping.Reset(
        CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SHAREDLOG_OWNERS_SIZE, ownersName));
  if (m_OwnersMapping)
    m_OwnersView = static_cast<BYTE*>(MapViewOfFile(m_OwnersMapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // A new list has no owners yet.
  if (m_OwnersView && m_Creator) WriteCount(m_OwnersView, 0);
}

void CSharedLogFileList::Close() {
  if (m_View) UnmapViewOfFile(m_View);
  m_View = nullptr;
  if (m_OwnersView) UnmapViewOfFile(m_OwnersView);
  m_OwnersView = nullptr;
  m_Mapping.Reset();
  m_OwnersMapping.Reset();
  m_Mutex.Reset();
}

void CSharedLogFileList::DropEndedEntries() {
  Entries e = ReadEntries(m_View);
  Owners o = Owners::Read(m_OwnersView, e.count);
  bool dropped = false;
  for (DWORD i = e.count; i-- > 0;) {
    if (!OwnerEnded(o.list[i])) continue;
    e.bytes.erase(e.bytes.begin() + static_cast<long>(i) * SHAREDLOG_ENTRY,
                  e.bytes.begin() + static_cast<long>(i + 1) * SHAREDLOG_ENTRY);
    o.list.erase(o.list.begin() + i);
    --e.count;
    dropped = true;
  }
  if (!dropped) return;
  std::memcpy(m_View + 4, e.bytes.data(), e.bytes.size());
  WriteCount(m_View, e.count);
  o.Write(m_OwnersView);
}

BOOL CSharedLogFileList::NextCandidate(const char* path, char* out) {
  CString folder(path);
  StripFileName(folder);
  CString name = GetFileNameOfPath(path);
  CString base, ext;
  SplitExtension(name, base, ext);
  int digits = 0;
  while (digits < base.GetLength() && IsDigit(base[base.GetLength() - 1 - digits])) ++digits;
  if (digits > 0 && digits < base.GetLength()) {
    CString number = base.Right(digits);
    unsigned long long n = 0;
    for (int i = 0; i < number.GetLength(); ++i) n = n * 10 + static_cast<unsigned>(number[i] - '0');
    if (n > 999999999999ull) return FALSE;  // no sensible successor
    base.Truncate(base.GetLength() - digits);
    base.AppendFormat("%llu", n + 1);
  } else {
    base += "_1";
  }
  CString candidate;
  if (folder.IsEmpty())
    candidate.Format("%s%s", base.GetString(), ext.GetString());
  else if (IsPathSeparator(folder[folder.GetLength() - 1]))
    candidate.Format("%s%s%s", folder.GetString(), base.GetString(), ext.GetString());
  else
    candidate.Format("%s\\%s%s", folder.GetString(), base.GetString(), ext.GetString());
  if (candidate.GetLength() > static_cast<int>(SHAREDLOG_ENTRY) - 1) return FALSE;
  std::memcpy(out, candidate.GetString(), static_cast<size_t>(candidate.GetLength()) + 1);
  return TRUE;
}

BOOL CSharedLogFileList::AddUnique(char* path) {
  if (!m_View || !path) return FALSE;
  Lock lock(m_Mutex.Get());
  DropEndedEntries();
  Entries e = ReadEntries(m_View);
  char candidate[SHAREDLOG_ENTRY];
  std::memset(candidate, 0, sizeof candidate);
  size_t len = strnlen(path, SHAREDLOG_ENTRY - 1);
  std::memcpy(candidate, path, len);
  // Each round changes the name; a list of at most 252 entries is passed after as many rounds.
  for (DWORD round = 0; e.Find(candidate) >= 0; ++round) {
    char next[SHAREDLOG_ENTRY];
    std::memset(next, 0, sizeof next);
    if (round > SHAREDLOG_MAX_ENTRIES + 1 || !NextCandidate(candidate, next)) return FALSE;
    std::memcpy(candidate, next, sizeof candidate);
  }
  std::memcpy(path, candidate, std::strlen(candidate) + 1);
  if (e.count >= SHAREDLOG_MAX_ENTRIES) return FALSE;  // full: nothing is written past the block
  Owners o = Owners::Read(m_OwnersView, e.count);
  std::memcpy(m_View + 4 + static_cast<size_t>(e.count) * SHAREDLOG_ENTRY, candidate, SHAREDLOG_ENTRY);
  WriteCount(m_View, e.count + 1);
  o.list.push_back(ThisProcess());
  o.Write(m_OwnersView);
  return TRUE;
}

void CSharedLogFileList::Remove(LPCTSTR path) {
  if (!m_View || !path) return;
  Lock lock(m_Mutex.Get());
  Entries e = ReadEntries(m_View);
  int at = e.Find(path);
  if (at < 0) return;
  Owners o = Owners::Read(m_OwnersView, e.count);
  e.bytes.erase(e.bytes.begin() + static_cast<long>(at) * SHAREDLOG_ENTRY,
                e.bytes.begin() + static_cast<long>(at + 1) * SHAREDLOG_ENTRY);
  --e.count;
  o.list.erase(o.list.begin() + at);
  std::memcpy(m_View + 4, e.bytes.data(), e.bytes.size());
  WriteCount(m_View, e.count);
  o.Write(m_OwnersView);
}

bool CSharedLogFileList::Contains(LPCTSTR path) {
  if (!m_View || !path) return false;
  Lock lock(m_Mutex.Get());
  DropEndedEntries();
  return ReadEntries(m_View).Find(path) >= 0;
}

void CSharedLogFileList::Replace(LPCTSTR oldPath, const char* newPath) {
  if (!m_View || !oldPath || !newPath) return;
  Lock lock(m_Mutex.Get());
  Entries e = ReadEntries(m_View);
  int at = e.Find(oldPath);
  if (at < 0) return;
  char entry[SHAREDLOG_ENTRY];
  std::memset(entry, 0, sizeof entry);
  std::memcpy(entry, newPath, strnlen(newPath, SHAREDLOG_ENTRY - 1));
  std::memcpy(m_View + 4 + static_cast<size_t>(at) * SHAREDLOG_ENTRY, entry, SHAREDLOG_ENTRY);
}

int CSharedLogFileList::GetCount() {
  if (!m_View) return 0;
  Lock lock(m_Mutex.Get());
  return static_cast<int>(ReadEntries(m_View).count);
}
