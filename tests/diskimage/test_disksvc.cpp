// The disk service path: the client's chunking, version check, busy and time-out errors, and
// recovery after a client that died while connected. Each test runs with a runtime folder of its
// own (tests/support/own_runtime.sh), so the services of tests that run at once never meet.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "diskimage/intfserver.h"
#include "tests/diskimage/di_harness.h"
#include "outside/disksvc/disksvc.h"
#include "platform/rawdisk.h"
#include "platform/service.h"
#include "platform/shm.h"
#include "platform/sync.h"
#include "tests/support/testfolder.h"

namespace {

class ServiceThread {
public:
  explicit ServiceThread(CDiskServiceHost::Options o = {}) {
    ok = m_host.Start(o);
    if (ok) m_thread = std::thread([this] { m_host.Run(m_stop); });
  }
  ~ServiceThread() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  bool ok = false;

private:
  CDiskServiceHost m_host;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// A disk of 1 MiB in a file (byte i holds i * 7 + i / 512) as disk 0, removable, letter R; the
// service runs as we do, the client waits 400 ms for an answer, no service table to start from.
class DiskServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 512);
    m_Folder.Write("disk.img", data);
    ASSERT_EQ(std::filesystem::file_size(m_Disk), data.size());
    setenv("QAPT_DISKS", ("0=" + m_Disk + ",removable,letters=R").c_str(), 1);
    setenv("QAPT_DISKSVC_TIMEOUT_MS", "400", 1);
    setenv("QAPT_DISKSVC_USER", std::to_string(getuid()).c_str(), 1);
    setenv("QAPT_SERVICE_TABLE", "/nonexistent/services.txt", 1);
    ReloadDiskTable();
  }
  testsupport::TestFolder m_Folder{"qapt-disksvc"};
  const std::string m_Disk = m_Folder.Path("disk.img");
};

}  // namespace

// A service with the basic area takes chunks of 0x4000 bytes, one with the wide area chunks of
// 512 KiB; the client sends what the area it maps has room for.
TEST_F(DiskServiceTest, AReadIsSentInChunksTheAreaHasRoomFor) {
  struct {
    DWORD room, bytes, commands;
  } chunking[] = {{0x4000, 40000, 3}, {0x80000, 40000, 1}, {0x80000, 600000, 2}};
  for (const auto& c : chunking) {
    SCOPED_TRACE("a read of " + std::to_string(c.bytes) + " bytes from a service with room for " +
                 std::to_string(c.room));
    CDiskServiceHost::Options o;
    o.chunk = c.room;
    ServiceThread svc(o);
    ASSERT_TRUE(svc.ok);
    CIntfServer client;
    ASSERT_TRUE(client.OpenDisk(0, FALSE, TRUE, nullptr)) << GetLastError();
    std::vector<unsigned char> buf(c.bytes);
    DWORD count = c.bytes;
    DWORD before = CIntfServer::CommandCount();
    ASSERT_TRUE(client.ReadSectors(buf.data(), &count, 512));
    EXPECT_EQ(CIntfServer::CommandCount() - before, c.commands);
    EXPECT_EQ(count, c.bytes);
    for (size_t i = 0; i < buf.size(); i += 997) {
      size_t at = i + 512;
      ASSERT_EQ(buf[i], static_cast<unsigned char>(at * 7 + at / 512)) << i;
    }
    EXPECT_TRUE(client.CloseDisk());
  }
}

TEST_F(DiskServiceTest, AReadOnlyOpenRefusesWritesAndTellsTheDevice) {
  ServiceThread svc;
  ASSERT_TRUE(svc.ok);
  CIntfServer client;
  DWORD letters = 0;
  ASSERT_TRUE(client.OpenDisk(0, FALSE, TRUE, &letters)) << GetLastError();
  std::vector<unsigned char> buf(512);
  DWORD count = 512;
  EXPECT_FALSE(client.WriteSectors(buf.data(), &count, 0));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);

  ULONGLONG size = 0;
  DWORD media = 0, bus = 0;
  std::u16string text;
  ASSERT_TRUE(client.GetDeviceInfo(&size, &media, &bus, &text));
  EXPECT_EQ(size, 1u << 20);
}

// One client at a time: a second is refused while one is connected, and served after it closed.
TEST_F(DiskServiceTest, ASecondClientIsRefusedWhileOneIsConnected) {
  ServiceThread svc;
  ASSERT_TRUE(svc.ok);
  CIntfServer client;
  ASSERT_TRUE(client.OpenDisk(0, FALSE, TRUE, nullptr)) << GetLastError();
  std::atomic<DWORD> err{0};
  std::thread other([&] {
    CIntfServer second;
    DWORD mask = 0;
    if (!second.ListDisks(&mask, 0)) err = GetLastError();
  });
  other.join();
  EXPECT_EQ(err.load(), ERROR_OBJECT_ALREADY_EXISTS);
  EXPECT_TRUE(client.CloseDisk());

  DWORD mask = 0;
  EXPECT_TRUE(client.ListDisks(&mask, 0));
  EXPECT_EQ(mask & 1u, 1u);
}

// A library instance is one job: from its first command to its end it keeps the service, between
// its disks too, so another client is refused all that time and served once the instance ends.
TEST_F(DiskServiceTest, ALibraryInstanceHoldsTheServiceFromItsFirstCommandToItsEnd) {
  ServiceThread svc;
  ASSERT_TRUE(svc.ok);
  ditest::TFunctions f;
  std::string missing;
  void* library = ditest::LoadLibraryTable(&f, &missing);
  ASSERT_TRUE(library) << missing;
  // Another client, on a thread of its own (a mutex is owned by a thread).
  auto otherClient = []() {
    DWORD err = 0;
    std::thread([&err] {
      CIntfServer other;
      DWORD mask = 0;
      if (!other.ListDisks(&mask, 0)) err = GetLastError();
    }).join();
    return err;
  };
  // A disk of 8 MiB as disk 1: room for the engine's smallest geometry.
  const std::string big = m_Folder.Path("big.img");
  std::filesystem::resize_file((std::ofstream(big).close(), big), 8u << 20);
  setenv("QAPT_DISKS", ("0=" + m_Disk + ",removable,letters=R;1=" + big + ",fixed").c_str(), 1);
  ReloadDiskTable();
  ASSERT_EQ(f.DI_Initialize(), 0);
  ASSERT_TRUE(f.DI_SetImageService(TRUE));
  EXPECT_EQ(otherClient(), 0u) << "an instance that has sent nothing holds nothing";
  int mask = 0;
  ASSERT_EQ(f.DI_GetDiskNumList(&mask, 0), 0);
  EXPECT_EQ(mask & 1, 1);
  struct {
    const char* when;
    std::function<int()> step;
  } steps[] = {
      {"after a listing", [&] { return 0; }},
      {"with a disk open", [&] { return f.DI_OpenDiskImage(1, FALSE, TRUE); }},
      {"between two disks", [&] { return f.DI_CloseDiskImage(); }},
      {"after a second listing", [&] { return f.DI_GetDiskNumList(&mask, 0); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.when);
    EXPECT_EQ(s.step(), 0);
    EXPECT_EQ(otherClient(), ERROR_OBJECT_ALREADY_EXISTS);
  }
  f.DI_Deinitialize();
  EXPECT_EQ(otherClient(), 0u) << "the instance's end frees the service";
  dlclose(library);
}

TEST_F(DiskServiceTest, AWritableOpenWritesThroughTheService) {
  for (DWORD room : {0x4000u, 0x80000u}) {
    SCOPED_TRACE("room " + std::to_string(room));
    CDiskServiceHost::Options o;
    o.chunk = room;
    ServiceThread svc(o);
    ASSERT_TRUE(svc.ok);
    CIntfServer client;
    ASSERT_TRUE(client.OpenDisk(0, FALSE, FALSE, nullptr));
    const BYTE fill = static_cast<BYTE>(room >> 12);
    std::vector<unsigned char> block(600000, fill);
    DWORD count = static_cast<DWORD>(block.size());
    ASSERT_TRUE(client.WriteSectors(block.data(), &count, 4096));
    EXPECT_EQ(count, 600000u);
    EXPECT_TRUE(client.CloseDisk());
    std::ifstream in(m_Disk, std::ios::binary);
    in.seekg(4096);
    std::vector<char> back(600001);
    in.read(back.data(), static_cast<std::streamsize>(back.size()));
    EXPECT_EQ(std::count(back.begin(), back.end() - 1, static_cast<char>(fill)), 600000);
    EXPECT_NE(back.back(), static_cast<char>(fill));
  }
}

// Small reads come from one read-ahead block of the service; a write over the block is read back,
// and the end of the disk reads short as the exact read does.
TEST_F(DiskServiceTest, SmallReadsComeFromOneReadAheadBlock) {
  for (DWORD room : {0x4000u, 0x80000u}) {
    SCOPED_TRACE("room " + std::to_string(room));
    CDiskServiceHost::Options o;
    o.chunk = room;
    ServiceThread svc(o);
    ASSERT_TRUE(svc.ok);
    CIntfServer client;
    ASSERT_TRUE(client.OpenDisk(0, FALSE, FALSE, nullptr));
    // Apart for each room (the write below stays on the disk).
    const ULONGLONG base = room == 0x4000u ? 800256 : 865792;
    auto expected = [](ULONGLONG at) { return static_cast<unsigned char>(at * 7 + at / 512); };
    struct {
      ULONGLONG offset;
      DWORD bytes, commands;
      int written;  // the byte a write put there, -1: the disk's own pattern
    } reads[] = {{base, 512, 1, -1}, {base + 512, 3584, 0, -1}, {base + 512, 512, 1, 0xAB},
                 {base + 1024, 1024, 0, -1}, {(1u << 20) - 512, 4096, 2, -1}};
    for (const auto& r : reads) {
      SCOPED_TRACE("a read of " + std::to_string(r.bytes) + " bytes at " + std::to_string(r.offset));
      if (r.written >= 0) {
        std::vector<unsigned char> fill(r.bytes, static_cast<unsigned char>(r.written));
        DWORD n = r.bytes;
        ASSERT_TRUE(client.WriteSectors(fill.data(), &n, r.offset));
      }
      std::vector<unsigned char> buf(r.bytes);
      DWORD count = r.bytes;
      const DWORD before = CIntfServer::CommandCount();
      ASSERT_TRUE(client.ReadSectors(buf.data(), &count, r.offset));
      EXPECT_EQ(CIntfServer::CommandCount() - before, r.commands);
      const DWORD held = static_cast<DWORD>(std::min<ULONGLONG>(r.bytes, (1u << 20) - r.offset));
      ASSERT_EQ(count, held);
      for (DWORD i = 0; i < held; ++i)
        ASSERT_EQ(buf[i], r.written >= 0 ? static_cast<unsigned char>(r.written) : expected(r.offset + i)) << i;
    }
    EXPECT_TRUE(client.CloseDisk());
  }
}

// A read told where the engine's written bytes end takes a read-ahead block that ends there: a
// later read past it asks the service again, and a read that reaches it is read exactly, with
// no block.
TEST_F(DiskServiceTest, AReadAheadBlockEndsWhereTheWrittenBytesEnd) {
  CDiskServiceHost::Options o;
  o.chunk = 0x80000;
  ServiceThread svc(o);
  ASSERT_TRUE(svc.ok);
  CIntfServer client;
  ASSERT_TRUE(client.OpenDisk(0, FALSE, TRUE, nullptr));
  const ULONGLONG base = 0x40000;
  const ULONGLONG unbounded = ~0ull;
  struct {
    ULONGLONG offset;
    DWORD bytes;
    ULONGLONG aheadEnd;
    DWORD commands;
  } reads[] = {{base, 512, base + 4096, 1},          {base + 3584, 512, unbounded, 0},
               {base + 4096, 512, base + 4608, 1},   {base + 4096, 512, unbounded, 1},
               {base + 5120, 1024, unbounded, 0},    {base + 0x30000, 2048, base + 0x30000, 1},
               {base + 0x30800, 512, unbounded, 1}};
  for (const auto& r : reads) {
    SCOPED_TRACE("a read of " + std::to_string(r.bytes) + " bytes at " + std::to_string(r.offset));
    std::vector<unsigned char> buf(r.bytes);
    DWORD count = r.bytes;
    const DWORD before = CIntfServer::CommandCount();
    ASSERT_TRUE(client.ReadSectorsWithin(buf.data(), &count, r.offset, r.aheadEnd));
    EXPECT_EQ(CIntfServer::CommandCount() - before, r.commands);
    ASSERT_EQ(count, r.bytes);
    for (DWORD i = 0; i < r.bytes; ++i) {
      const ULONGLONG at = r.offset + i;
      ASSERT_EQ(buf[i], static_cast<unsigned char>(at * 7 + at / 512)) << i;
    }
  }
  EXPECT_TRUE(client.CloseDisk());
}

// While gathering, writes that continue each other are held and sent as one command when the run
// breaks, before a read of their bytes, and at the flush or close; what the disk then holds is
// what an unheld write sequence gives.
TEST_F(DiskServiceTest, GatheredWritesGoOutTogetherAndInOrder) {
  ServiceThread svc;
  ASSERT_TRUE(svc.ok);
  CIntfServer client;
  ASSERT_TRUE(client.OpenDisk(0, FALSE, FALSE, nullptr)) << GetLastError();
  std::vector<unsigned char> disk(1 << 20);
  for (size_t i = 0; i < disk.size(); ++i) disk[i] = static_cast<unsigned char>(i * 7 + i / 512);
  enum Step { Write, Read, Flush };
  struct {
    Step step;
    ULONGLONG offset;
    DWORD bytes, commands;  // commands sent by the step
  } steps[] = {
      {Write, 8192, 4096, 0},     {Write, 12288, 4096, 0},   {Write, 16384, 8192, 0},   // one run
      {Write, 4096, 4096, 1},                                                          // breaks it
      {Read, 300000, 512, 1},                                                          // elsewhere
      {Read, 4096, 512, 2},                                                            // its bytes
      {Write, 20000, 1024, 0},    {Write, 20000, 512, 1},                              // rewritten
      {Write, 0x40000, 0x80000, 2},                                                    // a chunk
      {Write, 200000, 512, 0},    {Flush, 0, 0, 1},          {Flush, 0, 0, 0},
      {Write, 400000, 2048, 0},
  };
  client.GatherWrites(TRUE);
  BYTE fill = 0x10;
  for (const auto& st : steps) {
    SCOPED_TRACE("step at " + std::to_string(st.offset) + ", " + std::to_string(st.bytes) + " bytes");
    const DWORD before = CIntfServer::CommandCount();
    DWORD count = st.bytes;
    if (st.step == Write) {
      const ULONGLONG n = std::min<ULONGLONG>(st.bytes, disk.size() - st.offset);
      std::vector<unsigned char> data(st.bytes, ++fill);
      count = static_cast<DWORD>(n);
      ASSERT_TRUE(client.WriteSectors(data.data(), &count, st.offset)) << GetLastError();
      EXPECT_EQ(count, n);
      std::fill_n(disk.begin() + static_cast<long>(st.offset), n, fill);
    } else if (st.step == Read) {
      std::vector<unsigned char> buf(st.bytes);
      ASSERT_TRUE(client.ReadSectors(buf.data(), &count, st.offset));
      ASSERT_EQ(count, st.bytes);
      EXPECT_TRUE(std::equal(buf.begin(), buf.end(), disk.begin() + static_cast<long>(st.offset)));
    } else {
      ASSERT_TRUE(client.FlushWrites()) << GetLastError();
    }
    EXPECT_EQ(CIntfServer::CommandCount() - before, st.commands);
  }
  EXPECT_TRUE(client.CloseDisk());  // sends the last write
  std::ifstream in(m_Disk, std::ios::binary);
  std::vector<unsigned char> back(disk.size());
  in.read(reinterpret_cast<char*>(back.data()), static_cast<std::streamsize>(back.size()));
  for (size_t i = 0; i < disk.size(); ++i) ASSERT_EQ(back[i], disk[i]) << "byte " << i;
}

// A held write that cannot be sent fails the flush (and the close) with the error of a service
// that has ended; a read-only open refuses a write at once, also while gathering.
TEST_F(DiskServiceTest, AHeldWriteThatCannotBeSentFailsTheFlush) {
  {
    ServiceThread svc;
    ASSERT_TRUE(svc.ok);
    CIntfServer readOnly;
    ASSERT_TRUE(readOnly.OpenDisk(0, FALSE, TRUE, nullptr));
    readOnly.GatherWrites(TRUE);
    std::vector<unsigned char> buf(512, 0x55);
    DWORD count = 512;
    EXPECT_FALSE(readOnly.WriteSectors(buf.data(), &count, 0));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
    EXPECT_TRUE(readOnly.CloseDisk());
  }
  CIntfServer client;
  {
    ServiceThread svc;
    ASSERT_TRUE(svc.ok);
    ASSERT_TRUE(client.OpenDisk(0, FALSE, FALSE, nullptr));
    client.GatherWrites(TRUE);
    std::vector<unsigned char> buf(4096, 0x55);
    DWORD count = 4096;
    ASSERT_TRUE(client.WriteSectors(buf.data(), &count, 8192));
  }  // the service ends with the write still held
  EXPECT_FALSE(client.FlushWrites());
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_FALSE(client.CloseDisk());
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(DiskServiceTest, AServiceOfAnotherInterfaceVersionIsRefused) {
  CDiskServiceHost::Options o;
  o.interfaceVersion = 2;
  ServiceThread svc(o);
  ASSERT_TRUE(svc.ok);
  CIntfServer client;
  EXPECT_FALSE(client.OpenDisk(0, FALSE, TRUE, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
}

TEST_F(DiskServiceTest, AnAreaWithLessRoomThanTheBasicOneIsRefusedBeforeACommand) {
  HANDLE area = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(svcarea::kData + 512), DISK_SERVICE_AREA);
  HANDLE serviceEvent = CreateEvent(nullptr, FALSE, FALSE, DISK_SERVICE_SERVICE_EVENT);
  HANDLE clientEvent = CreateEvent(nullptr, FALSE, FALSE, DISK_SERVICE_CLIENT_EVENT);
  ASSERT_TRUE(area && serviceEvent && clientEvent);
  const DWORD before = CIntfServer::CommandCount();
  CIntfServer client;
  DWORD mask = 0;
  EXPECT_FALSE(client.ListDisks(&mask, 0));
  EXPECT_EQ(CIntfServer::CommandCount(), before);
  for (HANDLE h : {area, serviceEvent, clientEvent}) CloseHandle(h);
}

TEST_F(DiskServiceTest, ASilentServiceTimesOut) {
  CDiskServiceHost::Options o;
  o.answer = false;
  ServiceThread svc(o);
  ASSERT_TRUE(svc.ok);
  CIntfServer client;
  DWORD mask = 0;
  EXPECT_FALSE(client.ListDisks(&mask, 0));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
}

TEST_F(DiskServiceTest, AClientKilledWhileConnectedDoesNotBlockTheNext) {
  ServiceThread svc;
  ASSERT_TRUE(svc.ok);
  // The service serves (its thread holds the alive lock) before the child is forked: a child
  // forked earlier would share the open lock file with the service thread's later lock.
  {
    CIntfServer first;
    DWORD mask = 0;
    ASSERT_TRUE(first.ListDisks(&mask, 0)) << GetLastError();
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    CIntfServer dying;
    char c = dying.OpenDisk(0, FALSE, TRUE, nullptr) ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  CIntfServer next;
  EXPECT_TRUE(next.OpenDisk(0, FALSE, TRUE, nullptr)) << GetLastError();
  EXPECT_TRUE(next.CloseDisk());
}

TEST_F(DiskServiceTest, AnAreaMadeByAnotherUserThanTheServicesIsNotTrusted) {
  ServiceThread svc;
  ASSERT_TRUE(svc.ok);
  setenv("QAPT_DISKSVC_USER", std::to_string(getuid() + 1).c_str(), 1);
  CIntfServer client;
  DWORD mask = 0;
  EXPECT_FALSE(client.ListDisks(&mask, 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  setenv("QAPT_DISKSVC_USER", std::to_string(getuid()).c_str(), 1);
}

// With a configured group the shared objects are the group's, mode 0660.
TEST_F(DiskServiceTest, WithAConfiguredGroupTheSharedObjectsAreTheGroups) {
  const std::string shared = m_Folder.Path("objects");
  setenv("QAPT_GLOBAL_DIR", shared.c_str(), 1);
  setenv("QAPT_GLOBAL_GROUP", std::to_string(getgid()).c_str(), 1);
  {
    ServiceThread svc;
    ASSERT_TRUE(svc.ok);
    struct stat st;
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    EXPECT_EQ(st.st_gid, getgid());
    CIntfServer client;
    DWORD mask = 0;
    EXPECT_TRUE(client.ListDisks(&mask, 0)) << GetLastError();
    bool sawLock = false;
    for (auto& e : std::filesystem::directory_iterator(shared)) {
      ASSERT_EQ(stat(e.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0660u) << e.path();
      sawLock = true;
    }
    EXPECT_TRUE(sawLock);
  }
  unsetenv("QAPT_GLOBAL_DIR");
  unsetenv("QAPT_GLOBAL_GROUP");
}

TEST_F(DiskServiceTest, WithoutAServiceTheConnectFailsWithTheServiceTablesError) {
  CIntfServer client;
  DWORD mask = 0;
  EXPECT_FALSE(client.ListDisks(&mask, 0));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}
