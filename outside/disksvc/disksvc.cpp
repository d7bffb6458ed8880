#include "outside/disksvc/disksvc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "diskimage/diskfunc.h"
#include "platform/process.h"
#include "platform/rawdisk.h"
#include "platform/shm.h"
#include "platform/sync.h"
#include "platform/textconv.h"
#include "platform/byteorder.h"

namespace {

// Area layout, as the clients expect it.
constexpr size_t kVersion = 2, kCommand = 4, kStatus = 6, kError = 8, kParams = 16, kData = 40;
// The data room of an area: at least the basic 16 KiB every client can use, at most the wide
// room a client maps when the area has it.
constexpr DWORD kBasicChunk = 0x4000, kWideChunk = 0x80000;
constexpr DWORD kTextRoom = 2052;


}  // namespace

CDiskServiceHost::CDiskServiceHost() = default;

CDiskServiceHost::~CDiskServiceHost() {
  CloseOpenDisk();
  m_hAliveMutex.Reset();
  m_hJobMutex.Reset();
  if (m_pArea) UnmapViewOfFile(m_pArea);
  m_hArea.Reset();
  m_hServiceEvent.Reset();
  m_hClientEvent.Reset();
}

BOOL CDiskServiceHost::Start(const Options& options) {
  m_options = options;
  m_options.chunk = std::clamp(options.chunk, kBasicChunk, kWideChunk);
  const DWORD areaSize = static_cast<DWORD>(kData) + m_options.chunk;
  m_startError.clear();
  // The layer refuses a folder or an object of the shared place that another user could have
  // planted (GetGlobalObjectRefusal); the service then does not start.
  auto refused = [this]() {
    const DWORD err = GetLastError();
    m_startError = GetGlobalObjectRefusal();
    if (m_startError.empty()) m_startError = "cannot create its shared objects (error " + std::to_string(err) + ")";
    SetLastError(err);
    return FALSE;
  };
  m_hArea.Reset(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, areaSize, "Global\\QvDiskImageSvcArea"));
  if (!m_hArea) return refused();
  m_pArea = static_cast<BYTE*>(MapViewOfFile(m_hArea.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!m_pArea) return refused();
  m_hServiceEvent.Reset(CreateEvent(nullptr, FALSE, FALSE, "Global\\QvDiskImageSvcEvent"));
  if (!m_hServiceEvent) return refused();
  std::memset(m_pArea, 0, areaSize);
  PutLE16(m_pArea + kVersion, m_options.interfaceVersion);
  PutLE16(m_pArea, 1);  // presence
  // The job lock and the alive mutex live in the meeting folder with the other objects: one
  // job at a time for every client of the service, whichever user runs it.
  m_hJobMutex.Reset(CreateMutex(nullptr, FALSE, "Global\\QvDiskImageSvcJob"));
  if (!m_hJobMutex) return refused();
  m_hAliveMutex.Reset(CreateMutex(nullptr, FALSE, "Global\\QvDiskImageSvcAlive"));
  if (!m_hAliveMutex) return refused();
  // The client event last: clients take its existence as "the service is up".
  m_hClientEvent.Reset(CreateEvent(nullptr, FALSE, FALSE, "Global\\QvDiskImageClientEvent"));
  return m_hClientEvent ? TRUE : refused();
}

void CDiskServiceHost::CloseOpenDisk() {
  if (m_disk) m_disk->CloseDisk();
  m_disk.reset();
  m_openDisk = -1;
}

void CDiskServiceHost::Execute(WORD command, DWORD* p, WORD* status, DWORD* error) {
  auto fail = [&](DWORD code) {
    *status = 1;
    *error = code ? code : ERROR_INVALID_FUNCTION;
  };
  const ULONGLONG offset = static_cast<ULONGLONG>(p[2]) | (static_cast<ULONGLONG>(p[3]) << 32);
  switch (command) {
    case 1: {  // list disks from P1
      CIntfDiskFile direct;
      DWORD mask = 0;
      if (!direct.ListDisks(&mask, static_cast<int>(p[1]))) return fail(GetLastError());
      p[0] = mask;
      return;
    }
    case 2: {  // open disk P0 (P1 must be its complement)
      if (p[1] != ~p[0] || p[0] > 0x7fffffffu) return fail(ERROR_INVALID_PARAMETER);
      CloseOpenDisk();  // a client that died left its disk open
      m_disk = std::make_unique<CIntfDiskFile>();
      DWORD letters = 0;
      if (!m_disk->OpenDisk(static_cast<int>(p[0]), p[2] != 0, p[3] != 0, &letters)) {
        DWORD err = GetLastError();
        m_disk.reset();
        return fail(err);
      }
      m_openDisk = static_cast<int>(p[0]);
      m_writeProtect = p[3] != 0;
      p[4] = letters;
      return;
    }
    case 3: {
      // The close flushes what the job wrote to the disk; a flush that fails fails the close.
      const BOOL flushed = !m_disk || m_disk->CloseDisk();
      const DWORD err = GetLastError();
      CloseOpenDisk();
      if (!flushed) return fail(err);
      return;
    }
    case 4: {
      if (!m_disk) return fail(ERROR_INVALID_HANDLE);
      ULONGLONG size = 0;
      DWORD media = 0, bus = 0;
      std::u16string text;
      if (!m_disk->GetDeviceInfo(&size, &media, &bus, &text)) return fail(GetLastError());
      std::string ansi = WideToAnsi(text);
      DWORD room = p[4] < kTextRoom ? p[4] : kTextRoom;
      DWORD n = static_cast<DWORD>(ansi.size()) < room ? static_cast<DWORD>(ansi.size()) : room;
      std::memcpy(m_pArea + kData, ansi.data(), n);
      if (n < m_options.chunk) m_pArea[kData + n] = 0;
      p[0] = static_cast<DWORD>(size);
      p[1] = static_cast<DWORD>(size >> 32);
      p[2] = media;
      p[3] = bus;
      p[4] = n;
      return;
    }
    case 5:
    case 6: {
      if (!m_disk || static_cast<int>(p[0]) != m_openDisk) return fail(ERROR_INVALID_HANDLE);
      if (p[4] > m_options.chunk) return fail(ERROR_INVALID_PARAMETER);
      if (command == 6 && m_writeProtect) return fail(ERROR_WRITE_PROTECT);
      DWORD count = p[4];
      BOOL ok = command == 5 ? m_disk->ReadSectors(m_pArea + kData, &count, offset)
                             : m_disk->WriteSectors(m_pArea + kData, &count, offset);
      if (!ok) return fail(GetLastError());
      p[4] = count;
      return;
    }
    default:
      return fail(ERROR_INVALID_FUNCTION);
  }
}

BOOL CDiskServiceHost::ServeOne() {
  WORD command = __atomic_load_n(reinterpret_cast<WORD*>(m_pArea + kCommand), __ATOMIC_SEQ_CST);
  if (command == 0) return FALSE;
  if (!m_options.answer) return TRUE;
  DWORD p[5];
  for (int i = 0; i < 5; ++i) p[i] = GetLE32(m_pArea + kParams + 4 * i);
  WORD status = 0;
  DWORD error = 0;
  Execute(command, p, &status, &error);
  if (status == 0)
    for (int i = 0; i < 5; ++i) PutLE32(m_pArea + kParams + 4 * i, p[i]);
  PutLE16(m_pArea + kStatus, status);
  PutLE32(m_pArea + kError, error);
  ++m_served;
  __atomic_store_n(reinterpret_cast<WORD*>(m_pArea + kCommand), static_cast<WORD>(0), __ATOMIC_SEQ_CST);
  SetEvent(m_hClientEvent.Get());
  return TRUE;
}

void CDiskServiceHost::Run(const std::atomic<bool>& stop) {
  // A client that looks whether the service serves holds the lock for an instant only: waited for.
  const bool alive = m_hAliveMutex && WaitForSingleObject(m_hAliveMutex.Get(), 2000) == WAIT_OBJECT_0;
  // The client that started the service waits for this signal (made by that client).
  if (alive) {
    CHandle ready(OpenEvent(EVENT_MODIFY_STATE, FALSE, "Global\\QvDiskImageSvcReady"));
    if (ready) SetEvent(ready.Get());
  }
  while (!stop.load()) {
    WaitForSingleObject(m_hServiceEvent.Get(), 200);
    while (ServeOne() && m_options.answer && !stop.load()) {
    }
  }
  if (alive) ReleaseMutex(m_hAliveMutex.Get());
}
