// The same card made, filled and checked once through the disk service and once with direct
// access gives the same results: the library's own check, fsck.fat and mcopy agree.
#include <atomic>
#include <thread>

#include "diskimage/intfserver.h"
#include "outside/disksvc/disksvc.h"
#include "platform/rawdisk.h"
#include "tests/diskimage/di_harness.h"

namespace test_di_service_scenario {

namespace {
using namespace ditest;

struct TOutcome {
  std::string check;     // the library's check text and severity
  std::string volume;    // kind, label, data and free bytes
  std::string fsck;      // fsck.fat -n findings
  std::map<std::string, std::string> tree;  // what mcopy reads back
  std::string listing;   // the root folder as the library lists it
  DWORD copyCommands = 0;  // service commands the copy list took
};

// A private runtime folder for the test's own disk service: the service and its client meet
// nobody else's. Nothing is started on demand (the test's host serves), and the service runs as
// the test does. The environment is restored however the test ends.
class PrivateService {
public:
  explicit PrivateService(const fs::path& runtime) {
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const char* old = getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = old != nullptr;
    if (old) oldRuntime_ = old;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QAPT_SERVICE_TABLE", "/nonexistent/services.txt", 1);
    setenv("QAPT_DISKSVC_USER", std::to_string(getuid()).c_str(), 1);
  }
  ~PrivateService() {
    if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    unsetenv("QAPT_SERVICE_TABLE");
    unsetenv("QAPT_DISKSVC_USER");
  }
  PrivateService(const PrivateService&) = delete;
  PrivateService& operator=(const PrivateService&) = delete;

private:
  bool hadRuntime_ = false;
  std::string oldRuntime_;
};

class ServiceScenario : public DiskTest {
public:
  TOutcome Run(const fs::path& raw, bool viaService) {
    TOutcome o;
    EXPECT_EQ(Sh("truncate -s 40M '" + raw.string() + "'").status, 0);
    setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
    ReloadDiskTable();
    EXPECT_EQ(f.DI_SetImageService(viaService ? TRUE : FALSE), viaService ? TRUE : FALSE);
    f.DI_PresetVolumeName(0, u"CARD");
    EXPECT_EQ(f.DI_CreateDiskImage(0, TRUE, 40u << 20, 0, 1), 0);
    const DWORD commandsBefore = CIntfServer::CommandCount();
    EXPECT_EQ(CopySpec("0:\\*/" + Win(dir / "stage") + "\\*"), 0);
    o.copyCommands = CIntfServer::CommandCount() - commandsBefore;
    EXPECT_EQ(f.DI_CreateVolumeDir(0, u"\\Made Here"), 0);
    const std::u16string pc = W(Win(dir / "stage" / "big.bin"));
    EXPECT_EQ(f.DI_CopyFileToVolume(0, pc.c_str(), u"\\Made Here\\copy of big.bin", FALSE), 0);
    EXPECT_EQ(f.DI_DeleteVolumeFile(0, u"\\small.txt"), 0);
    EXPECT_EQ(f.DI_FlushDiskImage(), 0);
    int sev = -1;
    BSTR t = nullptr;
    EXPECT_EQ(f.DI_CheckVolume(0, &sev, &t), 0);
    o.check = std::to_string(sev) + " " + Take(t);
    int kind = 0;
    LONGLONG data = 0, free = 0;
    EXPECT_EQ(f.DI_GetVolumeInfo(0, &kind, &t, &data, &free), 0);
    o.volume = std::to_string(kind) + " " + Take(t) + " " + std::to_string(data) + " " + std::to_string(free);
    EXPECT_EQ(f.DI_SetCurrentVolumeDir(0, u"\\"), 0);
    int attr = 0;
    for (BOOL restart = TRUE; f.DI_FindNextVolumeDirEntry(0, restart, 0x37, &t, &attr) == 0; restart = FALSE)
      o.listing += Take(t) + "/" + std::to_string(attr) + " ";
    LONGLONG length = 0;
    EXPECT_EQ(f.DI_GetPartitionInfo(0, nullptr, &length, nullptr), 0);
    EXPECT_EQ(f.DI_CloseDiskImage(), 0);

    const std::string mbr = ReadBytes(raw).substr(0, 512);
    DWORD startSector = 0;
    std::memcpy(&startSector, mbr.data() + 454, 4);
    const ULONGLONG start = static_cast<ULONGLONG>(startSector) * 512;
    const fs::path part = dir / "part.bin";
    Sh("dd if='" + raw.string() + "' of='" + part.string() + "' bs=1M iflag=skip_bytes,count_bytes skip=" +
       std::to_string(start) + " count=" + std::to_string(length) + " status=none");
    const TRun fsck = Sh("fsck.fat -n '" + part.string() + "' | grep -v '^fsck.fat\\|^Checking\\|files,'");
    o.fsck = fsck.out;
    const fs::path out = dir / (viaService ? "out-service" : "out-direct");
    fs::create_directories(out);
    const TRun mc = Sh("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -s -n -i '" + part.string() + "' '::*' '" +
                       out.string() + "'");
    EXPECT_EQ(mc.status, 0) << mc.out;
    o.tree = Tree(out);
    return o;
  }
};

TEST_F(ServiceScenario, ThroughTheServiceAsDirect) {
  const PrivateService privateService(dir / "runtime");

  WriteBytes(dir / "stage" / "small.txt", "small");
  WriteBytes(dir / "stage" / "big.bin", RandomBytes(300000, 3));
  WriteBytes(dir / "stage" / "Sub Folder" / "Long name of a file.txt", RandomBytes(5000, 4));
  for (int i = 0; i < 30; ++i) WriteBytes(dir / "stage" / "many" / ("entry " + std::to_string(i)), std::to_string(i));

  CDiskServiceHost host;
  ASSERT_TRUE(host.Start(CDiskServiceHost::Options{}));
  std::atomic<bool> stop{false};
  std::thread serving([&] { host.Run(stop); });
  const TOutcome service = Run(dir / "service.img", true);
  stop = true;
  serving.join();
  EXPECT_GT(host.CommandsServed(), 10u);
  // The list's 33 files lie cluster after cluster: their writes go out gathered, in fewer than
  // half as many commands as files (sent one by one, each file took one at least; the folders'
  // reads take the others).
  EXPECT_LT(service.copyCommands, 33u / 2);

  const TOutcome direct = Run(dir / "direct.img", false);
  EXPECT_EQ(service.check, direct.check);
  EXPECT_EQ(service.check.rfind("0 ", 0), 0u) << service.check;
  EXPECT_EQ(service.volume, direct.volume);
  EXPECT_EQ(service.listing, direct.listing);
  EXPECT_EQ(service.fsck, direct.fsck);
  EXPECT_EQ(service.fsck, "");
  EXPECT_EQ(service.tree, direct.tree);
  EXPECT_EQ(service.tree.at("Made Here/copy of big.bin"), ReadBytes(dir / "stage" / "big.bin"));
  EXPECT_EQ(service.tree.count("small.txt"), 0u);
}

// A card opened write-protected through the service refuses the copy list's gathered writes:
// the list fails with the refusal, and the card keeps what it held.
TEST_F(ServiceScenario, ACopyListOntoAWriteProtectedCardFailsWithTheRefusal) {
  const PrivateService privateService(dir / "runtime");
  for (int i = 0; i < 20; ++i) WriteBytes(dir / "stage" / ("file " + std::to_string(i)), RandomBytes(700, i));

  const fs::path raw = dir / "card.img";
  ASSERT_EQ(Sh("truncate -s 40M '" + raw.string() + "'").status, 0);
  setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
  ReloadDiskTable();
  CDiskServiceHost host;
  ASSERT_TRUE(host.Start(CDiskServiceHost::Options{}));
  std::atomic<bool> stop{false};
  std::thread serving([&] { host.Run(stop); });
  EXPECT_EQ(f.DI_SetImageService(TRUE), TRUE);
  EXPECT_EQ(f.DI_CreateDiskImage(0, TRUE, 40u << 20, 0, 1), 0);
  EXPECT_EQ(f.DI_CloseDiskImage(), 0);
  const std::string before = ReadBytes(raw);
  for (BOOL goOn : {FALSE, TRUE}) {
    SCOPED_TRACE(goOn ? "going on after failures" : "stopping at the first failure");
    ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, TRUE), 0);
    EXPECT_EQ(CopySpec("0:\\*/" + Win(dir / "stage") + "\\*", TRUE, goOn), DI_RESULT(ERROR_WRITE_PROTECT));
    f.DI_CloseDiskImage();
  }
  stop = true;
  serving.join();
  EXPECT_TRUE(ReadBytes(raw) == before) << "the card was written";
}

}  // namespace

}  // namespace test_di_service_scenario
