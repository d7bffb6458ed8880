// CCFFileBackup: settings, the selection text and its helpers, the volume map, module files and
// their names, and the copy of one file between card and PC with the overwrite question and the
// folder marker. The commands are in cffilebackup_commands.cpp, the trees in cffilebackup_trees.cpp.
#include "compactflash/cffilebackup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <new>

#include "compactflash/cffilebackup_internal.h"
#include "compactflash/cfengine.h"
#include "compactflash/cftext.h"
#include "core/fileutil.h"
#include "core/qverrors.h"
#include "core/qvfile.h"
#include "core/safename.h"
#include "core/ui/genericdlgs.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/showntext.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/resource.h"
#include "resources/str_cffiles.h"

using namespace cffiles;

namespace {

const char* const kPartitionNames[CF_PARTITION_KINDS] = {"SYSTEM", "DATA1", "DATA2", "USER"};

// A file of ours in the private temporary folder, created exclusively (never an existing file
// of that name), removed when the object goes.
BOOL CreatePrivateTempFile(LPCTSTR suffix, CString& path) {
  char temp[MAX_PATH + 1] = {};
  if (!GetTempPath(sizeof temp, temp)) return FALSE;
  static std::atomic<unsigned> s_counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    CString name;
    name.Format("%sQAPTransfer_%s_%u_%s", temp, GetRunTag().GetString(), s_counter.fetch_add(1) + 1, suffix);
    if (CHandle(CreateFile(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr))) {
      path = name;
      return TRUE;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  }
  return FALSE;
}

}  // namespace

namespace cffiles {

bool StartsNoCase(const CString& text, const char* prefix) {
  const int n = static_cast<int>(std::strlen(prefix));
  return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

bool EndsNoCase(const CString& text, const char* suffix) {
  const int n = static_cast<int>(std::strlen(suffix));
  return text.GetLength() >= n && text.Right(n).CompareNoCase(suffix) == 0;
}

int FindNoCase(const CString& text, const CString& what, int start) {
  if (what.IsEmpty()) return -1;
  CString upper = text;
  upper.MakeUpper();
  CString needle = what;
  needle.MakeUpper();
  return upper.Find(needle, start);
}

CString FileNameOf(const CString& path) {
  const int slash = path.ReverseFind('\\');
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

CString FolderOf(const CString& path) {
  const int slash = path.ReverseFind('\\');
  return slash >= 0 ? path.Left(slash) : CString();
}

BOOL Failed(int result) { return (static_cast<unsigned>(result) & 0x80000000u) != 0; }
int Code(int result) { return static_cast<int>(static_cast<unsigned>(result) & 0xFFFFu); }

CString Format1(UINT id, LPCTSTR arg) {
  CString text;
  AfxFormatString1(text, id, arg);
  return text;
}

// The end of the entry that starts at pos: the "|" in front of the next entry that holds a
// colon, or the end of the text. Entries without a colon on the way belong to this one.
int EndOfPartitionSpan(const CString& text, int pos) {
  int bar = text.Find('|', pos);
  while (bar >= 0) {
    const int next = text.Find('|', bar + 1);
    const CString entry = next >= 0 ? text.Mid(bar + 1, next - bar - 1) : text.Mid(bar + 1);
    if (entry.Find(':') >= 0) return bar;
    bar = next;
  }
  return text.GetLength();
}

}  // namespace cffiles

// The private temporary copy that module names of card files are read from: one per operation,
// made on first use, removed when the operation ends.
class CCFFileBackup::CTempModuleFile {
public:
  ~CTempModuleFile() {
    if (!m_Path.IsEmpty()) DeleteFile(m_Path);
  }
  const CString* Get() {
    if (m_Path.IsEmpty() && !m_Failed && !CreatePrivateTempFile("Temp.qv", m_Path)) m_Failed = true;
    return m_Path.IsEmpty() ? nullptr : &m_Path;
  }

private:
  CString m_Path;
  bool m_Failed = false;
};

BOOL IsModuleFileName(LPCTSTR name) {
  if (!name) return FALSE;
  const CString n = name;
  return EndsNoCase(n, ".QV") && n.Find('@') < 0 ? TRUE : FALSE;
}

LPCTSTR GetPartitionName(int kind) { return kind >= 0 && kind < CF_PARTITION_KINDS ? kPartitionNames[kind] : ""; }

CString GetPartitionItemText(int kind) { return CString(GetPartitionName(kind)) + " Partition"; }

void BuildVolumeMap(int partitions, int map[CF_PARTITION_KINDS]) {
  static const int kMaps[4][CF_PARTITION_KINDS] = {
      {CF_PARTITION_SYSTEM, -1, -1, -1},
      {CF_PARTITION_SYSTEM, CF_PARTITION_USER, -1, -1},
      {CF_PARTITION_SYSTEM, CF_PARTITION_DATA1, CF_PARTITION_DATA2, -1},
      {CF_PARTITION_SYSTEM, CF_PARTITION_DATA1, CF_PARTITION_DATA2, CF_PARTITION_USER},
  };
  for (int v = 0; v < CF_PARTITION_KINDS; ++v) map[v] = -1;
  if (partitions < 1) return;
  const int row = partitions > 4 ? 3 : partitions - 1;
  for (int v = 0; v < CF_PARTITION_KINDS; ++v) map[v] = kMaps[row][v];
}

void SplitSelectionList(const CString& text, CStringArray& pieces) {
  int start = 0;
  for (;;) {
    const int bar = text.Find('|', start);
    CString piece = bar >= 0 ? text.Mid(start, bar - start) : text.Mid(start);
    piece.Trim();
    pieces.Add(piece);
    if (bar < 0) break;
    start = bar + 1;
  }
}

void RemoveEscapedLineBreaks(CString& text) { text.Replace("\\r\\n", ""); }

// ---- the object ------------------------------------------------------------------------------

CCFFileBackup::CCFFileBackup() : m_Host(std::make_unique<CHostTree>()) { Reset(); }
CCFFileBackup::~CCFFileBackup() { Reset(); }

void CCFFileBackup::SetSelectionSpec(LPCTSTR selection) {
  m_Selection = selection ? selection : "";
  m_Selection.Trim();
}

void CCFFileBackup::AddMessage(LPCTSTR text) {
  if (m_MessageText.IsEmpty()) {
    m_MessageText = text ? text : "";
  } else {
    m_MessageText += "\n";
    m_MessageText += text ? text : "";
  }
}

void CCFFileBackup::Reset() {
  m_Items.clear();
  m_ModuleIndexes.clear();
  m_Markers.clear();
  m_Cancel = 0;
  m_YesToAll = 0;
  m_MessageText.Empty();
}

CCFFileBackup::COperation::COperation(CCFFileBackup& owner, BOOL command)
    : m_Owner(owner), m_Temp(std::make_unique<CTempModuleFile>()) {
  owner.m_CommandRun = command;
  owner.m_Temp = m_Temp.get();
  owner.m_CardOpen = FALSE;
  for (int& k : owner.m_VolumeKinds) k = -1;
  for (int& c : owner.m_VolumeChecked) c = 0;
  owner.m_Host->Close();
}

CCFFileBackup::COperation::~COperation() {
  m_Owner.m_Host->Close();
  m_Owner.CloseCard();
  m_Owner.m_Temp = nullptr;
  m_Owner.m_CommandRun = FALSE;
}

// ---- the selection text ------------------------------------------------------------------------

void CCFFileBackup::RemovePartitionEntries(LPCTSTR partition) {
  const CString prefix = CString(partition ? partition : "") + ":";
  for (;;) {
    const int pos = FindNoCase(m_Selection, prefix, 0);
    if (pos < 0) break;
    const int end = EndOfPartitionSpan(m_Selection, pos);
    int start = pos;
    while (start > 0 && (m_Selection[start - 1] == ' ' || m_Selection[start - 1] == '|')) --start;
    m_Selection.Delete(start, end - start);
  }
  m_Selection.Trim(" |");
}

void CCFFileBackup::AddSelectionEntry(const CString& entry) {
  if (FindNoCase(m_Selection, entry, 0) >= 0) return;
  const int colon = entry.Find(':');
  if (colon < 0) return;
  const CString prefix = entry.Left(colon + 1);
  CString rest = entry.Mid(colon + 1);
  rest.TrimLeft();
  const int at = FindNoCase(m_Selection, prefix, 0);
  if (at >= 0) {
    const int from = at + prefix.GetLength();
    CString span = m_Selection.Mid(from, EndOfPartitionSpan(m_Selection, from) - from);
    span.TrimRight(" |");
    CStringArray pieces;
    SplitSelectionList(span, pieces);
    for (const CString& piece : pieces)
      if (piece.CompareNoCase(rest) == 0) return;
  }
  if (m_Selection.IsEmpty())
    m_Selection = entry;
  else
    m_Selection += " | " + entry;
}

void CCFFileBackup::AddMirroredEntries() {
  // The module trees exist twice: RPSHD and RPSHDS, both in SYSTEM or in DATA1 and DATA2.
  CStringArray entries;
  SplitSelectionList(m_Selection, entries);
  int kind = -1;
  for (const CString& entry : entries) {
    CString rest = entry;
    for (int k = 0; k < CF_PARTITION_KINDS; ++k) {
      const CString prefix = CString(kPartitionNames[k]) + ":";
      if (StartsNoCase(entry, prefix)) {
        kind = k;
        rest = entry.Mid(prefix.GetLength());
        break;
      }
    }
    rest.TrimLeft();
    CString mirrored;
    if (kind == CF_PARTITION_SYSTEM && StartsNoCase(rest, "RPSHDS")) {
      mirrored = rest;
      mirrored.Replace("RPSHDS", "RPSHD");
      mirrored = "SYSTEM:" + mirrored;
    } else if (kind == CF_PARTITION_SYSTEM && StartsNoCase(rest, "RPSHD")) {
      mirrored = rest;
      mirrored.Replace("RPSHD", "RPSHDS");
      mirrored = "SYSTEM:" + mirrored;
    } else if (kind == CF_PARTITION_DATA1 && StartsNoCase(rest, "RPSHD")) {
      mirrored = rest;
      mirrored.Replace("RPSHD", "RPSHDS");
      mirrored = "DATA2:" + mirrored;
    } else if (kind == CF_PARTITION_DATA1 && rest == "*") {
      mirrored = "DATA2:*";
    } else if (kind == CF_PARTITION_DATA2 && StartsNoCase(rest, "RPSHDS")) {
      mirrored = rest;
      mirrored.Replace("RPSHDS", "RPSHD");
      mirrored = "DATA1:" + mirrored;
    } else if (kind == CF_PARTITION_DATA2 && rest == "*") {
      mirrored = "DATA1:*";
    }
    if (!mirrored.IsEmpty()) AddSelectionEntry(mirrored);
  }
}

// ---- the card ---------------------------------------------------------------------------------

int CCFFileBackup::FindVolumeOfKind(int kind) const {
  for (int v = 0; v < CF_PARTITION_KINDS; ++v)
    if (m_VolumeKinds[v] == kind) return v;
  return -1;
}

BOOL CCFFileBackup::OpenCard(BOOL readOnly) {
  if (!m_DI) {
    SetDiskOpenFailure(static_cast<int>(0x80080000u | 6u));
    return FALSE;
  }
  const int r = m_DI->DI_OpenDiskImage(m_DiskNumber, TRUE, readOnly);
  if (Failed(r)) {
    SetDiskOpenFailure(r);
    return FALSE;
  }
  m_CardOpen = TRUE;
  return TRUE;
}

void CCFFileBackup::FlushCard() {
  if (!m_CardOpen || !m_DI->DI_FlushDiskImage) return;
  int r = m_DI->DI_FlushDiskImage();
  // The close makes what the card holds durable (the host's cache written out to the card):
  // the operation ends with the card closed and reports its failure as a failed flush.
  if (!Failed(r)) {
    m_CardOpen = FALSE;
    r = m_DI->DI_CloseDiskImage();
  }
  if (!Failed(r)) return;
  CString code;
  code.Format("%d", Code(r));
  AddMessage(Format1(IDS_CF_FILES_CARD_FLUSH_FAILED, code));
}

void CCFFileBackup::CloseCard() {
  if (!m_CardOpen) return;
  m_CardOpen = FALSE;
  m_DI->DI_CloseDiskImage();
}

void CCFFileBackup::SetDiskOpenFailure(int result) {
  // Codes without a text of their own still fail with a message, never as an empty one.
  CString text = GetDiskErrorText(result);
  if (text.IsEmpty()) {
    CString code;
    code.Format("%d", Code(result));
    text = Format1(IDS_CF_SYSTEM_ERROR, code);
  }
  m_MessageText = text;
}

void CCFFileBackup::ReadVolumeMap() {
  int partitions = 0;
  if (Failed(m_DI->DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &partitions)))
    partitions = 0;
  BuildVolumeMap(partitions, m_VolumeKinds);
}

BOOL CCFFileBackup::ListCardFolder(int volume, std::vector<std::pair<CString, int>>& entries, int* lastError) {
  *lastError = 0;
  for (BOOL first = TRUE;; first = FALSE) {
    if (IsCancelled()) return FALSE;
    BSTR name = nullptr;
    int attributes = 0;
    const int r = m_DI->DI_FindNextVolumeDirEntry(volume, first, 0, &name, &attributes);
    CString text = TakeSystemString(name);
    if (Failed(r)) {
      *lastError = Code(r);
      return TRUE;
    }
    // A FAT folder holds at most 65536 entries; a listing that goes on is broken.
    if (entries.size() >= kMaxFolderEntries) return TRUE;
    entries.emplace_back(text, attributes);
  }
}

void CCFFileBackup::AddCopyFailure(const CString& path, int result) {
  CString code;
  code.Format("%d", Code(result));
  CString text;
  AfxFormatString2(text, IDS_CF_FILES_COPY_FAILED, path, code);
  AddMessage(text);
}

void CCFFileBackup::RejectCardName(const CString& partition, const CString& folder, const CString& name) {
  CString shown;
  shown.Format("%s:%s\\%s", partition.GetString(), folder.GetString(), name.GetString());
  AddMessage(Format1(IDS_CF_FILES_NAME_REFUSED, shown));
}

void CCFFileBackup::SetProgress(int position) {
  if (!m_Progress) return;
  m_ReachedProgress = position;
  // The bar is set from the worker and waits for the window each time: it moves by time, at most
  // every kShownProgressPeriodMs, in steps of a thousandth (no bar shows finer); its start and end
  // are always shown.
  const auto now = std::chrono::steady_clock::now();
  if (position != 0 && position != kShownProgressEnd) {
    const int step = kShownProgressStep;
    if (position < m_ShownProgress + step && position > m_ShownProgress - step) return;
    if (now - m_ShownProgressAt < std::chrono::milliseconds(kShownProgressPeriodMs)) return;
  }
  m_ShownProgress = position;
  m_ShownProgressAt = now;
  m_Progress->SetPos(position);
}

void CCFFileBackup::ShowReachedProgress() {
  if (!m_Progress || m_ReachedProgress < 0 || m_ReachedProgress == m_ShownProgress) return;
  m_ShownProgress = m_ReachedProgress;
  m_ShownProgressAt = std::chrono::steady_clock::now();
  m_Progress->SetPos(m_ReachedProgress);
}

void CCFFileBackup::StartFileProgress() {
  m_FileProgressBase = -1;
  m_FileSteps = 0;
  m_FileShownSteps = 0;
  m_FileShownAt = {};
}

void CCFFileBackup::StepFileProgress() {
  if (!m_FileProgress) return;
  if (m_FileProgressBase < 0) m_FileProgressBase = m_FileProgress->GetPos();
  ++m_FileSteps;
  if (std::chrono::steady_clock::now() - m_FileShownAt < std::chrono::milliseconds(kShownProgressPeriodMs)) return;
  ShowFileProgress();
}

void CCFFileBackup::ShowFileProgress() {
  if (!m_FileProgress || m_FileProgressBase < 0 || m_FileShownSteps == m_FileSteps) return;
  m_FileShownSteps = m_FileSteps;
  m_FileShownAt = std::chrono::steady_clock::now();
  m_FileProgress->SetPos(m_FileProgressBase + m_FileSteps);
}

// ---- module files -----------------------------------------------------------------------------

namespace {

// 100-ns ticks of a card's local time -> UTC, as the library's copies set them.
ULONGLONG LocalTicksToUtc(const FILETIME& t) {
  const ULONGLONG ticks = (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  const ULONGLONG kEpochTicks = 116444736000000000ull;
  if (ticks <= kEpochTicks) return 0;
  const time_t wall = static_cast<time_t>((ticks - kEpochTicks) / 10000000ull);
  // The files of a card mostly share their times: the last second's answer is kept while the
  // zone setting stays (each mktime looks at the zone file again).
  thread_local time_t t_lastWall = 0;
  thread_local time_t t_lastUtc = static_cast<time_t>(-1);
  thread_local std::string t_lastZone;
  const char* zone = std::getenv("TZ");
  const std::string zoneText = zone ? std::string("=") + zone : std::string();
  time_t utc = t_lastWall == wall && t_lastZone == zoneText ? t_lastUtc : static_cast<time_t>(-1);
  if (utc == static_cast<time_t>(-1)) {
    struct tm parts {};
    if (!gmtime_r(&wall, &parts)) return ticks;
    parts.tm_isdst = -1;
    utc = mktime(&parts);
    if (utc == static_cast<time_t>(-1)) return ticks;
    t_lastWall = wall;
    t_lastUtc = utc;
    t_lastZone = zoneText;
  }
  return ticks - static_cast<ULONGLONG>(static_cast<LONGLONG>(wall - utc) * 10000000ll);
}

BOOL WriteAll(int fd, const BYTE* bytes, size_t length, CString& error) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = HostErrorText(n < 0 ? errno : EIO);
      return FALSE;
    }
    done += static_cast<size_t>(n);
  }
  return TRUE;
}

// The whole of a host file's bytes (at most 'limit' when not 0).
bool ReadAllFd(int fd, std::vector<BYTE>& bytes, size_t limit) {
  bytes.clear();
  BYTE buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (limit && bytes.size() >= limit) return true;
  }
}

const DWORD kReadPiece = 1u << 20;
// The first read takes the size the folder entry gives, up to this bound: the entry comes from the
// card, so a size it claims is never allocated before the bytes are there.
const DWORD kFirstReadMax = 64u << 20;

}  // namespace

BOOL CCFFileBackup::ModuleNameOfBytes(const BYTE* bytes, size_t length, CString& name) {
  if (!bytes || length > 0xFFFFFFFFu) return FALSE;
  CQVFile module;
  if (module.Parse(bytes, static_cast<DWORD>(length)) != QV_OK) return FALSE;
  CString read = module.GetName();
  if (read.CompareNoCase("$$sysconf") == 0) read = "sysconf";
  // The name becomes a file name of its own: one that could lead elsewhere is not used.
  if (!IsSafeHostFileName(read + ".qv")) return FALSE;
  name = read;
  return TRUE;
}

BOOL CCFFileBackup::ReadModuleName(LPCTSTR path, CString& name) {
  if (!path) return FALSE;
  if (FileNameOf(path).Find('@') >= 0) return FALSE;
  CQVFile module;
  if (module.Load(path) != QV_OK) return FALSE;
  CString read = module.GetName();
  if (read.CompareNoCase("$$sysconf") == 0) read = "sysconf";
  // The name becomes a file name of its own: one that could lead elsewhere is not used.
  if (!IsSafeHostFileName(read + ".qv")) return FALSE;
  name = read;
  return TRUE;
}

int CCFFileBackup::ReadCardFile(int volume, const CString& cardPath, std::vector<BYTE>& bytes, size_t limit,
                                LONGLONG size) {
  bytes.clear();
  if (!m_ReadFile) {
    // A library without the reader: through the private temporary copy.
    const CString* temp = m_Temp ? m_Temp->Get() : nullptr;
    if (!temp) return static_cast<int>(0x80080000u | ERROR_PATH_NOT_FOUND);
    const int r = m_DI->DI_CopyFileFromVolume(volume, CWideText(*temp), CWideText(cardPath), TRUE);
    if (Failed(r)) return r;
    std::string host;
    if (!WindowsToHostPath(*temp, host)) return static_cast<int>(0x80080000u | ERROR_PATH_NOT_FOUND);
    const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return static_cast<int>(0x80080000u | ERROR_OPEN_FAILED);
    const bool ok = ReadAllFd(fd, bytes, limit);
    ::close(fd);
    if (limit && bytes.size() > limit) bytes.resize(limit);
    return ok ? 0 : static_cast<int>(0x80080000u | ERROR_READ_FAULT);
  }
  const CWideText path(cardPath);
  // The size the folder entry gives is read at once; a file that turns out longer goes on in pieces.
  if (size < 0 &&
      (Failed(m_DI->DI_GetVolumeDirEntryInfo(volume, path, nullptr, &size, nullptr, nullptr, nullptr)) || size < 0))
    size = 0;
  try {
    for (bool first = true;; first = false) {
      const size_t at = bytes.size();
      DWORD piece = first && size < kFirstReadMax ? static_cast<DWORD>(size) + 1 : kReadPiece;
      if (limit && limit - at < piece) piece = static_cast<DWORD>(limit - at);
      if (piece == 0) return 0;
      bytes.resize(at + piece);
      DWORD got = 0;
      const int r = m_ReadFile(volume, path, static_cast<DWORD>(at), bytes.data() + at, piece, &got);
      bytes.resize(at + (Failed(r) ? 0 : got));
      if (Failed(r)) return r;
      if (got < piece || bytes.size() >= 0xFFFFFFFFull) return 0;
    }
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return static_cast<int>(0x80080000u | ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL CCFFileBackup::StreamCardFile(int volume, const CString& cardPath, int fd, CString& error) {
  if (!m_ReadFile) {
    std::vector<BYTE> bytes;
    const int r = ReadCardFile(volume, cardPath, bytes, 0);
    if (Failed(r)) {
      error = CardReadFailureText(CString(), r);
      return FALSE;
    }
    return WriteAll(fd, bytes.data(), bytes.size(), error);
  }
  const CWideText path(cardPath);
  std::unique_ptr<BYTE[]> buffer(new BYTE[kReadPiece]);  // not cleared: every byte used is read first
  for (ULONGLONG at = 0; at < 0xFFFFFFFFull;) {
    if (IsCancelled()) return FALSE;  // the stop itself is the answer: no text
    DWORD got = 0;
    const int r = m_ReadFile(volume, path, static_cast<DWORD>(at), buffer.get(), kReadPiece, &got);
    if (Failed(r)) {
      error = CardReadFailureText(CString(), r);
      return FALSE;
    }
    if (got && !WriteAll(fd, buffer.get(), got, error)) return FALSE;
    if (got < kReadPiece) return TRUE;
    at += got;
  }
  return TRUE;
}

CString CCFFileBackup::CardReadFailureText(const CString& shown, int result) const {
  CString what;
  switch (Code(result)) {
    case ERROR_FILE_CORRUPT:
      what = "Die Datei belegt Cluster, die auch eine andere Datei oder ein Verzeichnis belegt (MultipleClusters); "
             "ihr Inhalt ist nicht sicher ihr eigener und wird nicht gesichert";
      break;
    case ERROR_ARENA_TRASHED:
      what = "Die Clusterkette der Datei ist beschädigt; die Datei wird nicht gesichert";
      break;
    default: what.Format("Die Datei kann nicht von der Karte gelesen werden (Fehler %d)", Code(result)); break;
  }
  return shown.IsEmpty() ? what : "\"" + shown + "\": " + what;
}

BOOL CCFFileBackup::ReadCardModuleName(int volume, const CString& cardPath, CString& name) {
  std::vector<BYTE> bytes;
  if (Failed(ReadCardFile(volume, cardPath, bytes, 0))) return FALSE;
  return ModuleNameOfBytes(bytes.data(), bytes.size(), name);
}

TFileBackupModuleIndex* CCFFileBackup::FindOrBuildModuleIndex(int volume, const CString& folder) {
  for (auto& index : m_ModuleIndexes)
    if (index->volume == volume && index->folder.CompareNoCase(folder) == 0) return index.get();
  auto index = std::make_unique<TFileBackupModuleIndex>();
  index->volume = volume;
  index->folder = folder;
  std::vector<std::pair<CString, int>> entries;
  int lastError = 0;
  if (!Failed(m_DI->DI_SetCurrentVolumeDir(volume, CWideText(folder.IsEmpty() ? CString("\\") : folder))))
    ListCardFolder(volume, entries, &lastError);
  for (const auto& [entryName, attributes] : entries) {
    if (attributes & CF_ATTRIBUTE_FOLDER) continue;
    CString module;
    if (ReadCardModuleName(volume, folder + "\\" + entryName, module)) {
      index->moduleNames.Add(module);
      index->fileNames.Add(entryName);
    }
  }
  m_ModuleIndexes.push_back(std::move(index));
  return m_ModuleIndexes.back().get();
}

// ---- one file ---------------------------------------------------------------------------------

int CCFFileBackup::AskOverwrite(const CString& shownText) {
  ShowReachedProgress();  // the person sees how far the copy got
  ShowFileProgress();
  COverwritePromptDlg dlg(m_Parent);
  dlg.SetFileName(shownText);
  return static_cast<int>(dlg.DoModal());
}

int CCFFileBackup::RunVolumeCheck(int volume, int& severity, CString& finding) {
  severity = 0;
  BSTR found = nullptr;
  const int r = m_DI->DI_CheckVolume(volume, &severity, &found);
  finding = TakeSystemString(found);
  return r;
}

CString CCFFileBackup::SevereFindingText(const CString& partition, int severity, const CString& finding) {
  CString text;
  text.Format("Die Prüfung der %s Partition meldet schwere Fehler (Schweregrad %d): %s", partition.GetString(),
              severity, finding.GetString());
  return text;
}

BOOL CCFFileBackup::CheckVolumeForBackup(int volume, const CString& partition) {
  if (volume < 0 || volume >= CF_PARTITION_KINDS) return FALSE;
  if (m_VolumeChecked[volume]) return m_VolumeChecked[volume] > 0;
  int severity = 0;
  CString finding;
  const int r = RunVolumeCheck(volume, severity, finding);
  CString text;
  // An entry that reaches past the card's end (a card cut short) holds no whole volume: nothing
  // of it is backed up, and the partition is named with the card. The library lists such an
  // entry cut to the card; one that begins past the end is left with no length at all.
  LONGLONG length = -1;
  const BOOL faulty = m_DI->DI_GetPartitionInfo && m_DI->DI_GetPartitionInfo(volume, nullptr, &length, nullptr) ==
                                                   static_cast<int>(0x80080000u | ERROR_INVALID_DATA);
  if ((faulty && length == 0) || (Failed(r) && Code(r) == ERROR_SECTOR_NOT_FOUND) ||
      finding.Find("PartitionBeyondDisk=1") >= 0) {
    CString message;
    AfxFormatString2(message, IDS_CF_FILES_PART_BEYOND_CARD, partition, GetCardDisplayName(m_DiskNumber));
    AddMessage(message);
    m_VolumeChecked[volume] = -1;
    return FALSE;
  }
  if (Failed(r)) {
    // Nothing of it can be read: an empty folder would look like an empty partition.
    text.Format("Die %s Partition kann nicht gelesen werden (Fehler %d); sie wird nicht gesichert.",
                partition.GetString(), Code(r));
    AddMessage(text);
    m_VolumeChecked[volume] = -1;
    return FALSE;
  }
  if (severity >= 3) AddMessage(SevereFindingText(partition, severity, finding));
  m_VolumeChecked[volume] = 1;
  return TRUE;
}

BOOL CCFFileBackup::CheckVolumeForRestore(int volume, const CString& partition) {
  if (volume < 0 || volume >= CF_PARTITION_KINDS) return FALSE;
  if (m_VolumeChecked[volume]) return m_VolumeChecked[volume] > 0;
  int severity = 0;
  CString finding;
  const int r = RunVolumeCheck(volume, severity, finding);
  m_VolumeChecked[volume] = 1;
  // Writing into a volume whose chains loop or meet would change a card that is already in
  // doubt and end with a failure all the same: the card is left as it is.
  if (!Failed(r) && severity >= 3) {
    AddMessage(SevereFindingText(partition, severity, finding) + "; es wird nichts in sie wiederhergestellt.");
    m_VolumeChecked[volume] = -1;
  }
  return m_VolumeChecked[volume] > 0;
}

void CCFFileBackup::CopyFileFromCard(int volume, const CString& cardPath, const CString& target) {
  CString error;
  if (!m_Host->IsOpen() && !m_Host->Open(m_BackupDir, TRUE, error)) {
    AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
    return;
  }
  if (!m_Host->Enter(FolderOf(target), TRUE, error)) {
    AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
    return;
  }
  CString name = FileNameOf(target);
  int attributes = 0;
  LONGLONG size = 0;
  FILETIME lastWrite{};
  const int info =
      m_DI->DI_GetVolumeDirEntryInfo(volume, CWideText(cardPath), &attributes, &size, nullptr, nullptr, &lastWrite);
  if (Failed(info)) {
    AddCopyFailure(m_Host->Shown(name), info);
    return;
  }
  // A module file's bytes are read once: its name comes from them, and they are written. The
  // size its entry gave sizes the read (a file that turns out longer is still read whole).
  std::vector<BYTE> bytes;
  bool inMemory = false;
  if (IsModuleFileName(name)) {
    const int r = ReadCardFile(volume, cardPath, bytes, 0, size < 0 ? 0 : size);
    if (Failed(r)) {
      AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, CardReadFailureText(m_Host->Shown(name), r)));
      return;
    }
    inMemory = true;
    CString module;
    if (ModuleNameOfBytes(bytes.data(), bytes.size(), module)) name = module + ".qv";
  }
  BOOL overwrite = m_YesToAll || m_OverwriteWithoutPrompt;
  if (!overwrite && m_Host->HoldsFile(name)) {
    CString shown = m_Host->Shown(m_Host->Resolve(name));
    CString module;
    if (IsModuleFileName(name)) {
      const int fd = m_Host->OpenFile(name);
      std::vector<BYTE> existing;
      if (fd >= 0 && ReadAllFd(fd, existing, 0) && ModuleNameOfBytes(existing.data(), existing.size(), module))
        shown = m_Host->Shown(module + ".qv");
      if (fd >= 0) ::close(fd);
    }
    switch (AskOverwrite(shown)) {
      case IDCANCEL: m_Cancel = 1; return;
      case IDYES: break;
      case IDC_YES_TO_ALL: m_YesToAll = 1; break;
      default: return;  // No: this file stays as it is
    }
  }
  const CHostTree::TFill fill = [&](int fd, CString& failure) -> BOOL {
    if (inMemory) return WriteAll(fd, bytes.data(), bytes.size(), failure);
    return StreamCardFile(volume, cardPath, fd, failure);
  };
  if (!m_Host->WriteFile(name, fill, LocalTicksToUtc(lastWrite), (attributes & FILE_ATTRIBUTE_READONLY) != 0, error) &&
      !IsCancelled())
    AddMessage(Format1(IDS_CF_FILES_COPY_TO_FAILED, error));
}

void CCFFileBackup::CopyFileToCard(int volume, const CString& partition, const CString& source,
                                   const CString& cardPath) {
  // The source is opened inside the source folder without following a link; the library reads
  // the file through the open descriptor, so what was checked is what is copied.
  CString error;
  if (!m_Host->IsOpen() && !m_Host->Open(m_SourceDir, FALSE, error)) {
    AddMessage(error);
    return;
  }
  if (!m_Host->Enter(FolderOf(source), FALSE, error)) {
    AddMessage(error);
    return;
  }
  const CString sourceName = FileNameOf(source);
  const int fd = m_Host->OpenFile(sourceName);
  if (fd < 0) {
    const int e = errno;
    CString text;
    if (e == ELOOP || e == EINVAL)
      text = NotCopiedText(m_Host->Shown(sourceName));
    else
      text.Format("\"%s\": %s", m_Host->Shown(sourceName).GetString(), HostErrorText(e).GetString());
    AddMessage(text);
    return;
  }
  struct CCloseFd {
    int fd;
    ~CCloseFd() { ::close(fd); }
  } closeFd{fd};
  CString fdPath;
  fdPath.Format("/proc/self/fd/%d", fd);
  const CString pcPath = HostToWindowsPath(fdPath);
  CString target = cardPath;
  const CString folder = FolderOf(target);
  if (!folder.IsEmpty()) m_DI->DI_CreateVolumeDir(volume, CWideText(folder));
  CString module;
  BOOL moduleRead = FALSE;
  if (IsModuleFileName(FileNameOf(target))) {
    std::vector<BYTE> bytes;
    moduleRead = ReadAllFd(fd, bytes, 0) && ModuleNameOfBytes(bytes.data(), bytes.size(), module);
    ::lseek(fd, 0, SEEK_SET);
    const TFileBackupModuleIndex* index = FindOrBuildModuleIndex(volume, folder);
    BOOL found = FALSE;
    for (int i = 0; moduleRead && i < index->moduleNames.GetSize(); ++i) {
      if (index->moduleNames[i] == module) {
        target = folder + "\\" + index->fileNames[i];
        found = TRUE;
        break;
      }
    }
    if (!found && moduleRead) target = folder + "\\" + module + ".qv";
  }
  CString shownTarget;
  shownTarget.Format("%s:%s", partition.GetString(), target.GetString());

  if (m_YesToAll || m_OverwriteWithoutPrompt) {
    const int r = m_DI->DI_CopyFileToVolume(volume, CWideText(pcPath), CWideText(target), TRUE);
    if (Failed(r)) {
      CString text;
      text.Format("%s\nErrorCode = %d", ShownName(target).GetString(), Code(r));
      // A command never waits for a person: its failure goes to the message text, which names
      // the partition with the path on the card and the file it came from.
      if (m_CommandRun) {
        text.Format("%s (%s)\nErrorCode = %d", ShownName(shownTarget).GetString(),
                    ShownName(m_Host->Shown(sourceName)).GetString(), Code(r));
        AddMessage(text);
      } else {
        MessageBox(nullptr, text, "QAP Transfer", MB_OK | MB_ICONERROR);
      }
    }
    WriteFolderMarker(volume, target);
    return;
  }
  const int first = m_DI->DI_CopyFileToVolume(volume, CWideText(pcPath), CWideText(target), FALSE);
  if (!Failed(first)) return;  // new on the card: no marker
  if (Code(first) != 183) {
    AddCopyFailure(shownTarget, first);
    return;
  }
  CString shown = shownTarget;
  if (moduleRead) shown.Format("%s:%s\\%s.qv", partition.GetString(), folder.GetString(), module.GetString());
  switch (AskOverwrite(shown)) {
    case IDCANCEL: m_Cancel = 1; return;
    case IDYES: break;
    case IDC_YES_TO_ALL: m_YesToAll = 1; break;
    default: return;
  }
  const int r = m_DI->DI_CopyFileToVolume(volume, CWideText(pcPath), CWideText(target), TRUE);
  if (Failed(r)) AddCopyFailure(shownTarget, r);
  WriteFolderMarker(volume, target);
}

void CCFFileBackup::WriteFolderMarker(int volume, const CString& cardPath) {
  if (!IsModuleFileName(FileNameOf(cardPath))) return;
  const CString folder = FolderOf(cardPath);
  for (const auto& marker : m_Markers)
    if (marker->volume == volume && marker->folder.CompareNoCase(folder) == 0) return;
  CString file;
  if (!CreatePrivateTempFile("LOGFILE.TXT", file)) return;
  struct CRemove {
    CString path;
    ~CRemove() { DeleteFile(path); }
  } remove{file};
  {
    CHandle h(CreateFile(file, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return;
    DWORD written = 0;
    const BOOL ok = WriteFile(h.Get(), "C", 1, &written, nullptr) && written == 1;
    h.Reset();
    if (!ok) return;
  }
  const CString target = folder + "\\LOGFILE.TXT";
  const int r = m_DI->DI_CopyFileToVolume(volume, CWideText(file), CWideText(target), TRUE);
  if (Failed(r)) AddCopyFailure(target, r);
  auto marker = std::make_unique<TFileBackupModuleIndex>();
  marker->volume = volume;
  marker->folder = folder;
  m_Markers.push_back(std::move(marker));
}
