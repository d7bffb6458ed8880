// Disk back-end that forwards every disk operation to the disk service through a shared area
// and two events, for users who may not open physical disks themselves.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "diskimage/diskfunc.h"
#include "platform/handle.h"
#include "platform/types.h"

// Layout of the shared area (little-endian).
namespace svcarea {
constexpr size_t kPresence = 0;  // WORD, 0 written by the client when it leaves
constexpr size_t kVersion = 2;   // WORD, must be kInterfaceVersion
constexpr size_t kCommand = 4;   // WORD, 0: no command pending
constexpr size_t kStatus = 6;    // WORD, 0 success, 1 failure with the code at kError
constexpr size_t kError = 8;     // DWORD
constexpr size_t kParams = 16;   // five DWORDs P0..P4 and one reserved
constexpr size_t kData = 40;
// The data room every service's area has, and the chunk a client sends to such a service.
constexpr size_t kMaxChunk = 0x4000;
constexpr size_t kAreaSize = kData + kMaxChunk;
// An area of this size has room for chunks of kWideChunk bytes (the engine's transfer size):
// a client that can map it sends those, one command where the basic area takes 32.
constexpr size_t kWideChunk = 0x80000;
constexpr size_t kWideAreaSize = kData + kWideChunk;
// The most a client reads ahead in one command (at most its chunk).
constexpr size_t kReadAhead = 0x20000;
constexpr WORD kInterfaceVersion = 3;
constexpr DWORD kDeviceTextRoom = 2052;
}  // namespace svcarea

#define DISK_SERVICE_NAME "QvDiskImageSvcx"
#define DISK_SERVICE_MUTEX "QvDiskImageClient_TestRunning"
#define DISK_SERVICE_CLIENT_EVENT "Global\\QvDiskImageClientEvent"
#define DISK_SERVICE_SERVICE_EVENT "Global\\QvDiskImageSvcEvent"
#define DISK_SERVICE_AREA "Global\\QvDiskImageSvcArea"
// The service's own mutexes in its meeting folder: the job lock that a client of any user takes
// for as long as its job holds the service, and the one the service owns for as long as it lives
// (a client that can take it knows the service has ended).
#define DISK_SERVICE_JOB_MUTEX "Global\\QvDiskImageSvcJob"
#define DISK_SERVICE_ALIVE_MUTEX "Global\\QvDiskImageSvcAlive"
// Set by a service once it serves (holds its alive mutex): a client that started it waits for
// this instead of looking for the service again and again.
#define DISK_SERVICE_READY_EVENT "Global\\QvDiskImageSvcReady"
#ifndef ERROR_SERVICE_NOT_ACTIVE
#define ERROR_SERVICE_NOT_ACTIVE 1062u
#endif
// The disk service a client started ended before it served (it refused its meeting folder, for
// one), and the service that runs cannot be met under the names it published (its client event
// is there, its area is not): neither is a missing disk.
#ifndef ERROR_SERVICE_ENDED_AT_START
#define ERROR_SERVICE_ENDED_AT_START 1067u
#endif
#ifndef ERROR_SERVICE_OBJECTS_UNMET
#define ERROR_SERVICE_OBJECTS_UNMET 1066u
#endif
#ifndef ERROR_OBJECT_ALREADY_EXISTS
#define ERROR_OBJECT_ALREADY_EXISTS 5010u
#endif

class CIntfServer : public CIntfBase {
public:
  enum Command : WORD { CmdListDisks = 1, CmdOpenDisk = 2, CmdCloseDisk = 3, CmdDeviceInfo = 4, CmdRead = 5, CmdWrite = 6 };

  // job: the engine's hold on the service (see g_pfnCreateServiceBackend); null: this back-end
  // connects for each disk it opens and each listing and lets go of the service after it.
  explicit CIntfServer(std::shared_ptr<void>* job = nullptr);
  ~CIntfServer() override;
  BOOL ListDisks(DWORD* mask, int firstDisk) override;
  BOOL OpenDisk(int disk, BOOL lock, BOOL writeProtect, DWORD* driveMask) override;
  BOOL CloseDisk() override;
  BOOL ReadSectors(void* buf, DWORD* count, ULONGLONG offset) override;
  BOOL ReadSectorsWithin(void* buf, DWORD* count, ULONGLONG offset, ULONGLONG aheadEnd) override;
  BOOL WriteSectors(const void* buf, DWORD* count, ULONGLONG offset) override;
  BOOL GetDeviceInfo(ULONGLONG* size, DWORD* mediaType, DWORD* busType, std::u16string* text) override;
  HANDLE GetHandle() override { return INVALID_HANDLE_VALUE; }
  // Writes that continue each other are held (up to one chunk) and sent as one command.
  BOOL GatherWrites(BOOL on) override {
    m_gather = on != FALSE;
    return TRUE;
  }
  BOOL FlushWrites() override;

  static BOOL StartService();
  // Commands sent since the process started (the chunks of a transfer can be counted).
  static DWORD CommandCount();
  // How long one command may take before it fails with ERROR_TIMEOUT: 10 s, or the
  // milliseconds in QAPT_DISKSVC_TIMEOUT_MS. A service that ends meanwhile fails the command at
  // once with ERROR_SERVICE_NOT_ACTIVE, and every later one of its link.
  static DWORD CommandTimeout();
  // The user the service runs as, whose shared area alone is trusted: QAPT_DISKSVC_USER (a user
  // name or number), else the administrator (0).
  static DWORD ServiceUserId();

  // The connection: the client mutex owned, both events, the mapping and its view. It ends (the
  // presence word cleared, the mutex let go) when its last holder drops it.
  struct TLink;

private:
  BOOL Connect();
  // One attempt of Connect; *ending is set when the service met does not serve (just started,
  // or ending), so that the attempt is worth repeating.
  BOOL ConnectOnce(bool* ending);
  void Disconnect();
  BOOL SendCommand(DWORD* params, void* data, WORD command);
  // Waits for the service's answer to the pending command, at most timeout ms: WAIT_OBJECT_0 when
  // it came (or the event was set), WAIT_TIMEOUT, or WAIT_FAILED (ERROR_SERVICE_NOT_ACTIVE when
  // the service has ended: the link is then marked so).
  DWORD AwaitAnswer(DWORD timeout);
  BOOL Transfer(BYTE* buf, DWORD* count, ULONGLONG offset, WORD command);
  // Small reads are served from one read-ahead block: a card's files and folders lie in a row,
  // so one command brings what would take dozens. Any write over it, and every open and close,
  // drops it. The block ends at aheadEnd at the latest. 1: served, 0: left to the exact read, -1:
  // failed (the service did not answer).
  int ReadAhead(BYTE* buf, DWORD* count, ULONGLONG offset, ULONGLONG aheadEnd);
  void DropReadAhead() { m_aheadLength = 0; }
  // Whether the held writes touch the bytes [offset, offset + length).
  bool HeldOverlaps(ULONGLONG offset, ULONGLONG length) const {
    return m_heldLength && offset < m_heldStart + m_heldLength && offset + length > m_heldStart;
  }

  std::shared_ptr<void>* m_job = nullptr;
  std::shared_ptr<TLink> m_link;
  BYTE* m_pArea = nullptr;  // the view of m_link while connected
  DWORD m_chunk = svcarea::kMaxChunk;  // the data room of the mapped area
  std::vector<BYTE> m_ahead;
  ULONGLONG m_aheadStart = 0;
  DWORD m_aheadLength = 0;  // 0: no read-ahead block held
  bool m_gather = false;
  std::vector<BYTE> m_held;  // writes held while gathering: one run of bytes from m_heldStart
  ULONGLONG m_heldStart = 0;
  DWORD m_heldLength = 0;
  int m_openDisk = -1;
  BOOL m_writeProtect = TRUE;
};

BOOL IsDiskServiceInstalled();
