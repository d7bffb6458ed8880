#include "diskimage/intfserver.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "platform/service.h"
#include "platform/shm.h"
#include "platform/sync.h"
#include "platform/textconv.h"
#include "platform/thread.h"
#include "platform/byteorder.h"
#include "platform/environ.h"
#include "platform/files.h"
#include "platform/pio.h"
#include "platform/pausepoint.h"

namespace {

std::atomic<DWORD> g_commands{0};

// How long a client waits for the service it started, and its longest step between two looks:
// a look is one failed open of a file in the shared folder, so looking every 2 ms costs next to
// nothing and finds a service that is up at most 2 ms late (a service starts in 15-60 ms).
constexpr DWORD kStartWaitMs = 6200;
constexpr DWORD kStartPollMaxMs = 2;
// The longest wait for a started service's ready signal before its client event is looked for
// again (a signal that another waiter took is not waited for long).
constexpr DWORD kReadyWaitMs = 50;
// How often a client waiting for the service it started looks whether that service still runs.
constexpr DWORD kEndedLookMs = 20;


// The disk table a service started now would serve: the table settings and the table file's
// content. A service started by this user itself took it from the client that started it.
std::string CurrentDiskTable() {
  const char* file = std::getenv("QAPT_DISK_TABLE");
  const char* disks = std::getenv("QAPT_DISKS");
  std::string key = std::string("QAPT_DISK_TABLE=") + (file ? file : "") + "\nQAPT_DISKS=" + (disks ? disks : "") + "\n";
  if (file && *file) {
    std::ifstream in(PioHostPath(file), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    key += content.str();
  }
  return key;
}

// Where the client that started the service notes the table it gave it.
std::string StartedTablePath() { return GetHostRuntimeFolder() + "/" DISK_SERVICE_NAME ".table"; }

std::string StartedTable() {
  std::ifstream in(StartedTablePath(), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return in ? content.str() : std::string("\x01");  // none noted: never the current one
}

// Whether the service runs as a process that this user started itself (the service table's
// record of it), rather than the administrator's service.
bool OwnServiceRunning() {
  SC_HANDLE scm = OpenSCManager(nullptr, SERVICES_ACTIVE_DATABASE, SC_MANAGER_CONNECT);
  if (!scm) return false;
  bool running = false;
  if (SC_HANDLE svc = OpenService(scm, DISK_SERVICE_NAME, SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS status{};
    running = QueryServiceStatus(svc, &status) && status.dwCurrentState == SERVICE_RUNNING;
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(scm);
  return running;
}

// Takes a mutex at once: TRUE when this thread now owns it.
bool TakeAtOnce(HANDLE mutex) {
  const DWORD w = WaitForSingleObject(mutex, 0);
  return w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
}

// A service this user started itself serves the table it was started with; when the table has
// changed since, it is ended here so that the connect starts it anew with the changed one. Only
// called with the client mutex owned, and the service is ended only while no job of any user
// holds it: FALSE (nothing ended) when another job holds it.
bool EndOwnServiceOfAnotherTable() {
  if (!OwnServiceRunning() || StartedTable() == CurrentDiskTable()) return true;
  CHandle job(OpenMutex(MUTEX_ALL_ACCESS, FALSE, DISK_SERVICE_JOB_MUTEX));
  if (job && !TakeAtOnce(job.Get())) return false;
  CHandle alive(OpenMutex(MUTEX_ALL_ACCESS, FALSE, DISK_SERVICE_ALIVE_MUTEX));
  SC_HANDLE scm = OpenSCManager(nullptr, SERVICES_ACTIVE_DATABASE, SC_MANAGER_CONNECT);
  if (scm) {
    if (SC_HANDLE svc = OpenService(scm, DISK_SERVICE_NAME, SERVICE_STOP)) {
      SERVICE_STATUS status{};
      ControlService(svc, SERVICE_CONTROL_STOP, &status);
      CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
  }
  // The stopped service is gone before the connect looks for one: its alive lock is let go when
  // it stops serving, its objects go as it ends. A client that met the ending service would take
  // it for one that ended during its job.
  const DWORD start = GetTickCount();
  if (alive) {
    const DWORD w = WaitForSingleObject(alive.Get(), kStartWaitMs);
    if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) ReleaseMutex(alive.Get());
  }
  while (GetTickCount() - start < kStartWaitMs) {
    CHandle event(OpenEvent(EVENT_ALL_ACCESS, FALSE, DISK_SERVICE_CLIENT_EVENT));
    if (!event) break;
    Sleep(kStartPollMaxMs);
  }
  if (job) ReleaseMutex(job.Get());
  return true;
}

// How long a client waits for an answer at most before it looks whether the service still lives.
constexpr DWORD kAliveLookMs = 100;

// The command word is written by the service from another process: read it fresh each time.
WORD ReadCommandWord(const BYTE* area) {
  return __atomic_load_n(reinterpret_cast<const WORD*>(area + svcarea::kCommand), __ATOMIC_SEQ_CST);
}

CIntfBase* CreateServer(std::shared_ptr<void>* job) { return new (std::nothrow) CIntfServer(job); }

// The engine reaches the service through this hook.
struct RegisterBackend {
  RegisterBackend() { g_pfnCreateServiceBackend = &CreateServer; }
} g_register;

}  // namespace

struct CIntfServer::TLink {
  CHandle mutex;     // this user's client mutex, owned (acquired) while the link lives
  CHandle jobMutex;  // the service's job lock, owned while the link lives
  CHandle alive;     // the mutex the service owns while it lives
  bool ended = false;  // the service was found ended: every later command fails at once
  CHandle clientEvent;
  CHandle serviceEvent;
  CHandle mapping;
  BYTE* area = nullptr;
  DWORD chunk = svcarea::kMaxChunk;  // the data room of the mapped area
  // A job's link that could not be made because the service cannot be met: every later connect
  // of the job fails at once with this code instead of starting the service again.
  DWORD failure = 0;
  TLink() = default;
  TLink(const TLink&) = delete;
  TLink& operator=(const TLink&) = delete;
  ~TLink() {
    DWORD err = GetLastError();
    if (area) {
      PutLE16(area + svcarea::kPresence, 0);
      UnmapViewOfFile(area);
    }
    mapping.Reset();
    serviceEvent.Reset();
    clientEvent.Reset();
    alive.Reset();
    // Let go by the thread that took them; a link ended on another thread of the job lets go as
    // its handles close (a lock goes with the last handle of its name in this process).
    if (jobMutex) ReleaseMutex(jobMutex.Get());
    jobMutex.Reset();
    if (mutex) ReleaseMutex(mutex.Get());
    mutex.Reset();
    SetLastError(err);
  }
};

CIntfServer::CIntfServer(std::shared_ptr<void>* job) : m_job(job) {}

CIntfServer::~CIntfServer() {
  if (m_openDisk >= 0) CloseDisk();
  Disconnect();
}

DWORD CIntfServer::CommandCount() { return g_commands.load(); }

DWORD CIntfServer::ServiceUserId() {
  const char* env = std::getenv("QAPT_DISKSVC_USER");
  DWORD uid = 0;
  if (env && *env && GetUserIdByName(env, &uid)) return uid;
  return 0;  // the service runs as the administrator
}

DWORD CIntfServer::CommandTimeout() {
  const char* env = std::getenv("QAPT_DISKSVC_TIMEOUT_MS");
  if (env && *env) {
    long v = std::strtol(env, nullptr, 10);
    if (v > 0 && v < 600000) return static_cast<DWORD>(v);
  }
  return 10000;
}

BOOL CIntfServer::StartService() {
  SC_HANDLE scm = OpenSCManager(nullptr, SERVICES_ACTIVE_DATABASE, SC_MANAGER_CONNECT);
  if (!scm) return FALSE;
  BOOL ok = FALSE;
  DWORD err = 0;
  SC_HANDLE svc = OpenService(scm, DISK_SERVICE_NAME, SERVICE_START);
  if (svc) {
    ok = ::StartService(svc, 0, nullptr);
    err = GetLastError();
    if (!ok && err == ERROR_SERVICE_ALREADY_RUNNING) ok = TRUE;
    CloseServiceHandle(svc);
  } else {
    err = GetLastError();
  }
  CloseServiceHandle(scm);
  SetLastError(err);  // the last error survives the closing of the handles
  return ok;
}

BOOL IsDiskServiceInstalled() {
  SC_HANDLE scm = OpenSCManager(nullptr, SERVICES_ACTIVE_DATABASE, SC_MANAGER_CONNECT);
  if (!scm) return FALSE;
  char name[256];
  DWORD size = sizeof name;
  BOOL ok = GetServiceDisplayName(scm, DISK_SERVICE_NAME, name, &size);
  CloseServiceHandle(scm);
  return ok;
}

BOOL CIntfServer::Connect() {
  Disconnect();
  // Within a job the connection its first back-end made goes on.
  if (m_job && *m_job) {
    const std::shared_ptr<TLink> held = std::static_pointer_cast<TLink>(*m_job);
    if (held->failure) {
      SetLastError(held->failure);
      return FALSE;
    }
    m_link = held;
    m_pArea = m_link->area;
    m_chunk = m_link->chunk;
    return TRUE;
  }
  // A service met while it ends (stopped by its user or another client) is let go and looked
  // for again: once its objects are gone a new one is started.
  const DWORD since = GetTickCount();
  for (;;) {
    bool ending = false;
    if (ConnectOnce(&ending)) return TRUE;
    const DWORD err = GetLastError();
    // A service that ends as it starts, or whose shared objects are not what it made, is not
    // met by trying again: the rest of the job fails at once with the same reason.
    if ((err == ERROR_SERVICE_ENDED_AT_START || err == ERROR_SERVICE_OBJECTS_UNMET) && m_job) {
      auto failed = std::make_shared<TLink>();
      failed->failure = err;
      *m_job = failed;
    }
    if (!ending || GetTickCount() - since >= kStartWaitMs) return FALSE;
    Sleep(kStartPollMaxMs);
  }
}

BOOL CIntfServer::ConnectOnce(bool* ending) {
  auto link = std::make_shared<TLink>();
  auto fail = [](DWORD err) {
    SetLastError(err);
    return FALSE;
  };
  // Only one client of this user at a time: the mutex is owned while connected (the service's
  // own job lock, taken below, keeps out the clients of other users). The layer's named mutexes
  // are released by the kernel when their holder dies, so a crashed client never blocks the next.
  CHandle mutex(CreateMutex(nullptr, FALSE, DISK_SERVICE_MUTEX));
  if (!mutex) return FALSE;
  if (!TakeAtOnce(mutex.Get())) return fail(ERROR_OBJECT_ALREADY_EXISTS);
  link->mutex = std::move(mutex);
  if (!EndOwnServiceOfAnotherTable()) return fail(ERROR_OBJECT_ALREADY_EXISTS);
  // A service started here is up once its client event exists. The service says when it serves
  // by the ready event this client makes before it starts the service; without that signal (a
  // service of another client's start, or one whose signal another waiter took) the event is
  // looked for at steps of 1, then 2 ms, for as long as the service may take to start.
  const DWORD startTime = GetTickCount();
  DWORD lastLook = 0;
  CHandle ready;
  for (DWORD step = 1;; step = step * 2 > kStartPollMaxMs ? kStartPollMaxMs : step * 2) {
    link->clientEvent.Reset(OpenEvent(EVENT_ALL_ACCESS, FALSE, DISK_SERVICE_CLIENT_EVENT));
    if (link->clientEvent) break;
    if (step == 1) {
      ready.Reset(CreateEvent(nullptr, FALSE, FALSE, DISK_SERVICE_READY_EVENT));
      if (!StartService()) return fail(GetLastError());
      // A service started here serves this table: noted so that a later client with another
      // table starts it anew (a note that holds it already stays). A note that cannot be written
      // only costs that restart, so it is not flushed to the disk (a scratch tree write).
      if (OwnServiceRunning()) {
        const DWORD err = GetLastError();
        const std::string table = CurrentDiskTable();
        if (StartedTable() != table) {
          CTreeWrite unflushed(TRUE);
          WriteFileAtomically(StartedTablePath().c_str(), table.data(), table.size());
        }
        SetLastError(err);
      }
    }
    const DWORD spent = GetTickCount() - startTime;
    if (spent >= kStartWaitMs) break;
    // A service of the service table that is no longer running has ended without serving (it
    // refused its meeting folder, say, and said why on its standard error and in its log): no
    // wait brings it back.
    if (spent - lastLook >= kEndedLookMs) {
      lastLook = spent;
      if (!OwnServiceRunning()) {
        link->clientEvent.Reset(OpenEvent(EVENT_ALL_ACCESS, FALSE, DISK_SERVICE_CLIENT_EVENT));
        if (link->clientEvent) break;
        return fail(ERROR_SERVICE_ENDED_AT_START);
      }
    }
    if (ready) {
      // Signalled (the service serves) or not to be waited on: looked for at once, then by steps.
      if (WaitForSingleObject(ready.Get(), std::min(kStartWaitMs - spent, kReadyWaitMs)) != WAIT_TIMEOUT) ready.Reset();
      continue;
    }
    Sleep(step);
  }
  if (!link->clientEvent) {
    DWORD err = GetLastError();
    return fail(err ? err : ERROR_FILE_NOT_FOUND);
  }
  link->serviceEvent.Reset(OpenEvent(EVENT_ALL_ACCESS, FALSE, DISK_SERVICE_SERVICE_EVENT));
  if (link->serviceEvent) link->mapping.Reset(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, DISK_SERVICE_AREA));
  // The service is up (its client event is there), yet its other objects cannot be found under
  // the names it published (a name file replaced meanwhile): it cannot be met, which is no
  // missing disk.
  if (!link->mapping && GetLastError() == ERROR_FILE_NOT_FOUND) return fail(ERROR_SERVICE_OBJECTS_UNMET);
  if (link->mapping) {
    // The area is trusted only when the service's user made it.
    DWORD owner = 0;
    if (!GetFileMappingOwner(link->mapping.Get(), &owner) || owner != ServiceUserId()) return fail(ERROR_ACCESS_DENIED);
    // The view covers the data room the chunks need and no more than the area holds: the wide
    // area when the service made one, else the basic one.
    link->area = static_cast<BYTE*>(MapViewOfFile(link->mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, svcarea::kWideAreaSize));
    link->chunk = static_cast<DWORD>(svcarea::kWideChunk);
    if (!link->area) {
      link->area = static_cast<BYTE*>(MapViewOfFile(link->mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, svcarea::kAreaSize));
      link->chunk = static_cast<DWORD>(svcarea::kMaxChunk);
    }
  }
  if (!link->area) {
    DWORD err = GetLastError();
    return fail(err ? err : ERROR_FILE_NOT_FOUND);
  }
  if (GetLE16(link->area + svcarea::kVersion) != svcarea::kInterfaceVersion) return fail(ERROR_INVALID_FUNCTION);
  // One job at a time across all clients of the service, whichever user runs them: the lock the
  // service made in its meeting folder, which every client that may use the service can take.
  link->jobMutex.Reset(OpenMutex(MUTEX_ALL_ACCESS, FALSE, DISK_SERVICE_JOB_MUTEX));
  if (!link->jobMutex) {
    const DWORD err = GetLastError();
    return fail(err ? err : ERROR_FILE_NOT_FOUND);
  }
  if (!TakeAtOnce(link->jobMutex.Get())) return fail(ERROR_OBJECT_ALREADY_EXISTS);
  link->alive.Reset(OpenMutex(MUTEX_ALL_ACCESS, FALSE, DISK_SERVICE_ALIVE_MUTEX));
  if (!link->alive) return fail(ERROR_SERVICE_NOT_ACTIVE);
  // The job starts once the service serves (holds its alive lock), so that a free lock later
  // means that it has ended. A lock free now: a service just started, or one that ends.
  if (TakeAtOnce(link->alive.Get())) {
    ReleaseMutex(link->alive.Get());
    *ending = true;
    return fail(ERROR_SERVICE_NOT_ACTIVE);
  }
  PausePoint("disk-service-job-taken");
  m_link = std::move(link);
  m_pArea = m_link->area;
  m_chunk = m_link->chunk;
  if (m_job) *m_job = m_link;
  return TRUE;
}

void CIntfServer::Disconnect() {
  // The link ends here unless the job holds it.
  m_pArea = nullptr;
  m_link.reset();
}

DWORD CIntfServer::AwaitAnswer(DWORD timeout) {
  TLink& link = *m_link;
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    const DWORD left = spent >= timeout ? 0 : timeout - spent;
    const DWORD w = WaitForSingleObject(link.clientEvent.Get(), left < kAliveLookMs ? left : kAliveLookMs);
    if (w != WAIT_TIMEOUT) return w;
    // No answer yet: a service that has ended (its alive lock free) never gives one. An answer
    // that came meanwhile is taken with its event (the next wait), never left signalled.
    if (ReadCommandWord(m_pArea) != 0 && TakeAtOnce(link.alive.Get())) {
      ReleaseMutex(link.alive.Get());  // a service started anew takes it again
      link.ended = true;
      SetLastError(ERROR_SERVICE_NOT_ACTIVE);
      return WAIT_FAILED;
    }
    if (left == 0) return WAIT_TIMEOUT;
  }
}

BOOL CIntfServer::SendCommand(DWORD* params, void* data, WORD command) {
  if (!m_pArea) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  if (m_link->ended) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return FALSE;
  }
  const DWORD timeout = CommandTimeout();
  while (ReadCommandWord(m_pArea) != 0) {
    DWORD w = AwaitAnswer(timeout);
    if (w == WAIT_FAILED) return FALSE;
    if (ReadCommandWord(m_pArea) != 0) {
      SetLastError(w == WAIT_TIMEOUT ? ERROR_TIMEOUT : ERROR_INVALID_FUNCTION);
      return FALSE;
    }
  }
  DWORD sent[6] = {0, 0, 0, 0, 0, 0};
  if (params) std::memcpy(sent, params, 5 * sizeof(DWORD));
  for (int i = 0; i < 6; ++i) PutLE32(m_pArea + svcarea::kParams + 4 * i, sent[i]);
  if (command == CmdWrite) {
    DWORD n = sent[4] > m_chunk ? m_chunk : sent[4];
    std::memcpy(m_pArea + svcarea::kData, data, n);
  }
  ++g_commands;
  __atomic_store_n(reinterpret_cast<WORD*>(m_pArea + svcarea::kCommand), command, __ATOMIC_SEQ_CST);
  SetEvent(m_link->serviceEvent.Get());
  DWORD w = AwaitAnswer(timeout);
  if (w == WAIT_FAILED) return FALSE;
  if (ReadCommandWord(m_pArea) != 0) {
    SetLastError(w == WAIT_TIMEOUT ? ERROR_TIMEOUT : ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  WORD status = GetLE16(m_pArea + svcarea::kStatus);
  if (status == 0) {
    if ((command == CmdDeviceInfo || command == CmdRead) && data) {
      DWORD n = sent[4] > m_chunk ? m_chunk : sent[4];
      if (command == CmdDeviceInfo && n > svcarea::kDeviceTextRoom) n = svcarea::kDeviceTextRoom;
      std::memcpy(data, m_pArea + svcarea::kData, n);
    }
    if (params)
      for (int i = 0; i < 5; ++i) params[i] = GetLE32(m_pArea + svcarea::kParams + 4 * i);
    return TRUE;
  }
  SetLastError(status == 1 ? GetLE32(m_pArea + svcarea::kError) : ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL CIntfServer::ListDisks(DWORD* mask, int firstDisk) {
  if (!Connect()) return FALSE;
  DWORD p[5] = {0, static_cast<DWORD>(firstDisk), 0, 0, 0};
  BOOL ok = SendCommand(p, nullptr, CmdListDisks);
  if (ok && mask) *mask = p[0];
  Disconnect();
  return ok;
}

BOOL CIntfServer::OpenDisk(int disk, BOOL lock, BOOL writeProtect, DWORD* driveMask) {
  // Writes held for a disk opened before go to it first.
  if (!FlushWrites()) return FALSE;
  m_writeProtect = writeProtect;
  DropReadAhead();
  if (!Connect()) return FALSE;
  DWORD p[5] = {static_cast<DWORD>(disk), ~static_cast<DWORD>(disk), lock ? 1u : 0u, writeProtect ? 1u : 0u, 0};
  if (!SendCommand(p, nullptr, CmdOpenDisk)) {
    Disconnect();
    return FALSE;
  }
  m_openDisk = disk;
  if (driveMask) *driveMask = p[4];
  return TRUE;
}

BOOL CIntfServer::CloseDisk() {
  BOOL ok = TRUE;
  DWORD err = 0;
  if (!FlushWrites()) {
    ok = FALSE;
    err = GetLastError();
  }
  m_heldLength = 0;  // a failed flush is told here, never sent again
  m_gather = false;
  if (m_openDisk >= 0) {
    const BOOL closed = SendCommand(nullptr, nullptr, CmdCloseDisk);
    if (!closed && ok) {
      ok = FALSE;
      err = GetLastError();
    }
  }
  Disconnect();
  m_openDisk = -1;
  DropReadAhead();
  SetLastError(err);
  return ok;
}

BOOL CIntfServer::Transfer(BYTE* buf, DWORD* count, ULONGLONG offset, WORD command) {
  DWORD want = count ? *count : 0;
  DWORD done = 0;
  for (DWORD pos = 0; pos < want;) {
    DWORD chunk = want - pos > m_chunk ? m_chunk : want - pos;
    DWORD p[5] = {static_cast<DWORD>(m_openDisk), 0, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32), chunk};
    if (!SendCommand(p, buf + pos, command)) {
      *count = done;
      return FALSE;
    }
    done += p[4] > chunk ? chunk : p[4];
    pos += chunk;
    offset += chunk;
  }
  if (count) *count = done;
  return TRUE;
}

int CIntfServer::ReadAhead(BYTE* buf, DWORD* count, ULONGLONG offset, ULONGLONG aheadEnd) {
  const DWORD want = *count;
  if (m_aheadLength && offset >= m_aheadStart && offset - m_aheadStart <= m_aheadLength &&
      want <= m_aheadLength - (offset - m_aheadStart)) {
    std::memcpy(buf, m_ahead.data() + (offset - m_aheadStart), want);
    return 1;
  }
  DWORD block = m_chunk < svcarea::kReadAhead ? m_chunk : static_cast<DWORD>(svcarea::kReadAhead);
  if (aheadEnd <= offset) return 0;
  if (aheadEnd - offset < block) block = static_cast<DWORD>(aheadEnd - offset);
  if (want >= block) return 0;
  m_ahead.resize(block);
  DropReadAhead();
  DWORD p[5] = {static_cast<DWORD>(m_openDisk), 0, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32), block};
  // A block the service cannot read whole (the end of the disk, a bad sector) is left to the
  // exact read, which reports what the read itself meets.
  // A service that did not answer is not asked twice.
  if (!SendCommand(p, m_ahead.data(), CmdRead)) {
    if (GetLastError() != ERROR_TIMEOUT && !m_link->ended) return 0;
    *count = 0;
    return -1;
  }
  if (p[4] < want) return 0;
  m_aheadStart = offset;
  m_aheadLength = p[4] > block ? block : p[4];
  std::memcpy(buf, m_ahead.data(), want);
  return 1;
}

BOOL CIntfServer::FlushWrites() {
  if (!m_heldLength) return TRUE;
  DWORD count = m_heldLength;
  const ULONGLONG start = m_heldStart;
  m_heldLength = 0;
  const DWORD want = count;
  if (!Transfer(m_held.data(), &count, start, CmdWrite)) return FALSE;
  if (count != want) {
    SetLastError(ERROR_GEN_FAILURE);  // the service wrote less than it was given
    return FALSE;
  }
  return TRUE;
}

BOOL CIntfServer::ReadSectors(void* buf, DWORD* count, ULONGLONG offset) {
  return ReadSectorsWithin(buf, count, offset, ~0ull);
}

BOOL CIntfServer::ReadSectorsWithin(void* buf, DWORD* count, ULONGLONG offset, ULONGLONG aheadEnd) {
  // Held writes the read (or a read-ahead block from its start) would meet go out first.
  if (count && *count && HeldOverlaps(offset, *count > svcarea::kReadAhead ? *count : svcarea::kReadAhead) &&
      !FlushWrites())
    return FALSE;
  if (count && *count) {
    const int served = ReadAhead(static_cast<BYTE*>(buf), count, offset, aheadEnd);
    if (served != 0) return served > 0;
  }
  return Transfer(static_cast<BYTE*>(buf), count, offset, CmdRead);
}

BOOL CIntfServer::WriteSectors(const void* buf, DWORD* count, ULONGLONG offset) {
  if (m_writeProtect) {
    SetLastError(ERROR_WRITE_PROTECT);
    return FALSE;
  }
  // The read-ahead block no longer holds what the card holds where the write lands.
  const DWORD want = count ? *count : 0;
  const ULONGLONG end = offset + want;
  if (m_aheadLength && offset < m_aheadStart + m_aheadLength && end > m_aheadStart) DropReadAhead();
  if (m_gather && want && want < m_chunk) {
    // A write that continues the held ones joins them while the chunk has room; any other
    // sends them first and is held in their place.
    const bool continues = m_heldLength && offset == m_heldStart + m_heldLength && m_chunk - m_heldLength >= want;
    if (!continues) {
      if (!FlushWrites()) {
        *count = 0;
        return FALSE;
      }
      m_heldStart = offset;
    }
    if (m_held.size() < m_chunk) m_held.resize(m_chunk);
    std::memcpy(m_held.data() + m_heldLength, buf, want);
    m_heldLength += want;
    return TRUE;
  }
  if (!FlushWrites()) {
    if (count) *count = 0;
    return FALSE;
  }
  return Transfer(const_cast<BYTE*>(static_cast<const BYTE*>(buf)), count, offset, CmdWrite);
}

BOOL CIntfServer::GetDeviceInfo(ULONGLONG* size, DWORD* mediaType, DWORD* busType, std::u16string* text) {
  DWORD p[5] = {0, 0, 0, 0, svcarea::kDeviceTextRoom};
  char raw[svcarea::kDeviceTextRoom + 1] = {};
  if (!SendCommand(p, raw, CmdDeviceInfo)) return FALSE;
  if (size) *size = static_cast<ULONGLONG>(p[0]) | (static_cast<ULONGLONG>(p[1]) << 32);
  if (mediaType) *mediaType = p[2];
  if (busType) *busType = p[3];
  if (text) {
    text->clear();
    if (p[4] >= 1 && p[4] <= svcarea::kDeviceTextRoom) {
      std::string ansi(raw, raw + p[4]);
      size_t nul = ansi.find('\0');
      if (nul != std::string::npos) ansi.resize(nul);
      int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), static_cast<int>(ansi.size()), nullptr, 0);
      if (n > 0) {
        text->resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), static_cast<int>(ansi.size()), reinterpret_cast<LPWSTR>(text->data()), n);
      }
    }
  }
  return TRUE;
}
