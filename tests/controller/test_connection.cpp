// The controller connection: the create chain, the requests and their ids, against the
// simulated controllers; request forms and mended faults against a recording library.
#include <array>
#include <functional>
#include "controller/controllerconnection.h"
#include "controller/moduletransfer.h"
#include "tests/controller/fakeqapcom.h"
#include "tests/outside/qapsim_fixture.h"

namespace test_connection {

using namespace simtest;

namespace {

// Tests the connection object on two levels. In the fixture tests simulated controllers answer:
// Connect sends the first request, each answer is posted with a handle and an id, and RunChain
// passes it to OnConnectResponse, which collects it and sends what comes next. Requests outside
// the chain are collected by the tests through the library. The ConnectionForms tests put a
// recording library behind the object instead and compare the ordinals, ids, descriptors and bytes
// of its calls.
class ConnectionTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
    // The window value goes into the line name in decimal: 0x10203 is 65536 + 512 + 3 = 66051,
    // hence LINE_QAP_TRANSFER_66051 below.
    conn_.SetOwnerWindow(Wnd(0x10203));
    conn_.SetDeviceParameters("/IF=COM1 /BD=57600");
    conn_.SetCpuParameters("/CN=1");
  }

  // Runs the chain as the answer handler does; returns the ids seen in order, up to the CPU event.
  std::vector<LPARAM> RunChain(DWORD* failure = nullptr) {
    std::vector<LPARAM> ids;
    EXPECT_EQ(conn_.Connect(), 0u);
    Posted p;
    // Ends at the CPU event, at the first failing step, or when no message comes within the wait,
    // so a stalled chain shows up as a short id list.
    while (capture_.Next(p, 1000)) {
      ids.push_back(p.id);
      if (p.id == QAPID_CPU_EVENT) {
        // The CPU event ends the chain and isn't given to OnConnectResponse; its answer is
        // collected here so that it doesn't stay pending.
        lib_->AnswerData(p.handle, nullptr, 0);
        break;
      }
      DWORD rc = conn_.OnConnectResponse(p.handle, p.id);
      if (rc) {
        if (failure) *failure = rc;
        break;
      }
    }
    return ids;
  }

  CControllerConnection conn_;
};

}  // namespace

TEST_F(ConnectionTest, ChainAnswersAndEventsInOrder) {
  auto ids = RunChain();
  // The ids come in pairs: 100 answers the creation of the line and 101 is its event, then 102 and
  // 103 for the device, 104 and 105 for the station, 106 and 107 for the CPU.
  EXPECT_EQ(ids, (std::vector<LPARAM>{100, 101, 102, 103, 104, 105, 106, 107}));
  EXPECT_NE(conn_.GetLineLinkId(), 0u);
  EXPECT_NE(conn_.GetDeviceLinkId(), 0u);
  EXPECT_NE(conn_.GetStationLinkId(), 0u);
  EXPECT_NE(conn_.GetCpuLinkId(), 0u);
  EXPECT_EQ(conn_.GetLineName(), "LINE_QAP_TRANSFER_66051");
  EXPECT_EQ(g_CurrentLineName, conn_.GetLineName());
  EXPECT_EQ(conn_.GetObjectPath(),
            "@Qap/LINE_QAP_TRANSFER_66051/DEVICE_QAP_TRANSFER/STATION_QAP_TRANSFER/CPU_QAP_TRANSFER");
  EXPECT_EQ(MakeCpuObjectPath("M"),
            "@/Qap/LINE_QAP_TRANSFER_66051/DEVICE_QAP_TRANSFER/STATION_QAP_TRANSFER/CPU_QAP_TRANSFER/M");
  // A second Connect while the line exists sends nothing.
  EXPECT_EQ(conn_.Connect(), 0u);
  Posted p;
  EXPECT_FALSE(capture_.Next(p, 100));
  // Another owner window makes another line object.
  CControllerConnection other;
  other.SetOwnerWindow(Wnd(7));
  other.SetDeviceParameters("/IF=TCPIP");
  EXPECT_EQ(other.Connect(), 0u);
  ASSERT_TRUE(capture_.Next(p));
  EXPECT_EQ(other.OnConnectResponse(p.handle, p.id), 0u);
  EXPECT_NE(other.GetLineLinkId(), conn_.GetLineLinkId());
  EXPECT_EQ(other.GetLineName(), "LINE_QAP_TRANSFER_7");
  // De-initialisation clears the links.
  EXPECT_EQ(conn_.Deinitialize(), 0u);
  EXPECT_EQ(conn_.GetCpuLinkId(), 0u);
  EXPECT_EQ(conn_.GetLineLinkId(), 0u);
}

TEST_F(ConnectionTest, FailedDeviceEventStopsTheChain) {
  // Without an /IF= part the device can still be created, so answer 102 succeeds and the device
  // link id is set. The failure comes only with event 103, and no station request follows it.
  conn_.SetDeviceParameters("/BD=57600");
  DWORD failure = 0;
  auto ids = RunChain(&failure);
  EXPECT_EQ(ids, (std::vector<LPARAM>{100, 101, 102, 103}));
  EXPECT_EQ(failure, QAP_E_STATION);
  EXPECT_NE(conn_.GetDeviceLinkId(), 0u);
  EXPECT_EQ(conn_.GetStationLinkId(), 0u);
  EXPECT_EQ(conn_.GetCpuLinkId(), 0u);
}

TEST_F(ConnectionTest, EveryRequestAnswersWithItsId) {
  RunChain();
  ASSERT_NE(conn_.GetCpuLinkId(), 0u);
  enum Collector { Data, WriteResult };
  struct Case {
    const char* name;
    std::function<DWORD()> call;
    LPARAM id;
    Collector collector;
  } cases[] = {
      {"CpuType", [&] { return conn_.RequestCpuType(); }, 112, Data},
      {"HardwareInfo", [&] { return conn_.RequestHardwareInfo(); }, 113, Data},
      {"PlcStatus", [&] { return conn_.RequestPlcStatus(); }, 114, Data},
      {"ModuleList", [&] { return conn_.RequestModuleList(); }, 126, Data},
      {"ModuleListForCheck", [&] { return conn_.RequestModuleListForCheck(); }, 127, Data},
      {"DiagnoseModuleList", [&] { return conn_.RequestDiagnoseModuleList(); }, 128, Data},
      {"DiagnoseListForDelete", [&] { return conn_.RequestDiagnoseModuleListForDelete(); }, 129, Data},
      {"TaskList", [&] { return conn_.RequestTaskList(); }, 130, Data},
      {"ErrorLogBook", [&] { return conn_.RequestErrorLogBook("C:\\x\\lb.txt"); }, 131, Data},
      {"MemoryInfo", [&] { return conn_.RequestMemoryInfo(); }, 132, Data},
      {"SSWVersion", [&] { return conn_.RequestSSWVersion(); }, 133, Data},
      {"DateAndTime", [&] { return conn_.RequestDateAndTime(); }, 140, Data},
      {"SetDateAndTime",
       [&] {
         DWORD block[6] = {1, 2, 3, 4, 5, 120};
         return conn_.RequestSetDateAndTime(block);
       },
       141, WriteResult},
      {"CfInfo", [&] { return conn_.RequestCfInfo(); }, 145, Data},
      {"MemoryAreas", [&] { return conn_.RequestMemoryAreas(); }, 149, Data},
      {"DeleteMemory", [&] { return conn_.RequestDeleteMemory(QAP_MEM_FIXRAM); }, 115, WriteResult},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.call(), 0u) << c.name;
    Posted p;
    ASSERT_TRUE(capture_.NextWithId(c.id, p)) << c.name;
    // A null buffer of length 0 is enough, as only the result code is checked. Collecting here
    // leaves no answer behind for the next case.
    DWORD rc = c.collector == Data ? lib_->AnswerData(p.handle, nullptr, 0) : lib_->WriteAnswer(p.handle);
    EXPECT_EQ(rc, 0u) << c.name;
  }
  EXPECT_EQ(conn_.GetLogbookFile(), "C:\\x\\lb.txt");
  EXPECT_EQ(conn_.IsCpuInDiagnose(), 0);
  BYTE mem[32];
  EXPECT_EQ(conn_.ReadCpuMemory32(0x00F00000, mem), 0u);
  EXPECT_EQ(conn_.WriteZeroToAccess128(), 0u);
  std::string snap = dir_ + "/snapshot.txt";
  EXPECT_EQ(conn_.TakeSnapShot(snap.c_str()), 0u);
  EXPECT_TRUE(std::filesystem::exists(snap));
}

TEST_F(ConnectionTest, StateRequestsAndDiagnose) {
  QapSim::SetRestartTime(QapSim::kDefaultStation, 30);
  RunChain();
  // State kinds are 0 cold start, 1 warm start, 2 diagnose and 3 reset. Kind 3 and RequestReset
  // differ in their ids, 116 and 117. The diagnose requests stand last, so the check after the
  // loop finds the CPU in that state.
  struct Case {
    std::function<DWORD()> call;
    LPARAM id;
    const char* state;
  } cases[] = {
      {[&] { return conn_.RequestCpuState(0); }, 109, "ColdStart"},
      {[&] { return conn_.RequestCpuState(1); }, 110, "WarmStart"},
      {[&] { return conn_.RequestCpuState(3); }, 116, "WarmStart"},  // a reset comes back running
      {[&] { return conn_.RequestReset(); }, 117, "WarmStart"},
      {[&] { return conn_.RequestWarmStart(); }, 119, "WarmStart"},
      {[&] { return conn_.RequestDiagnose(); }, 118, "Diagnose"},
      {[&] { return conn_.RequestCpuState(2); }, 111, "Diagnose"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.call(), 0u) << c.id;
    Posted p;
    ASSERT_TRUE(capture_.NextWithId(c.id, p));
    EXPECT_EQ(lib_->WriteAnswer(p.handle), 0u);
    std::vector<BYTE> d;
    // Each state change brings two CPU events: the first gives QAP_E_NOCONNECTION, the second 0
    // once the CPU is back. Both have to be collected, or a leftover one would be taken for the
    // next case's.
    EXPECT_EQ(Collect(QAPID_CPU_EVENT, d), QAP_E_NOCONNECTION) << c.id;
    EXPECT_EQ(Collect(QAPID_CPU_EVENT, d), 0u) << c.id;
    EXPECT_EQ(QapSim::GetCpuState(QapSim::kDefaultStation), c.state) << c.id;
  }
  EXPECT_EQ(conn_.IsCpuInDiagnose(), 1);
  conn_.SetOnline(0);
  EXPECT_EQ(conn_.RequestCpuState(1), QAP_E_NOCONNECTION);
  // Offline is checked before the kind: 7 gives QAP_E_NOCONNECTION here and QAP_E_PROTOCOL once
  // the connection is online again.
  EXPECT_EQ(conn_.RequestCpuState(7), QAP_E_NOCONNECTION);
  conn_.SetOnline(1);
  EXPECT_EQ(conn_.RequestCpuState(7), QAP_E_PROTOCOL) << "no state of that kind";
  Posted p;
  // An unknown kind must not fall back to kind 0, whose cold start would answer with id 109.
  EXPECT_FALSE(capture_.NextWithId(109, p, 100));
}

TEST(ConnectionForms, RequestBytesAndIds) {
  FakeBinding b;
  CControllerConnection c;
  c.SetOwnerWindow(Wnd(5));
  // The ordinal tells which library function was called. Numbers go out as little-endian DWORDs:
  // 0x101 becomes 01 01 00 00. RequestCpuState(3) sends ST=Reset with its closing zero, 9 bytes,
  // while RequestReset sends the 8 characters alone.
  struct Case {
    std::function<DWORD()> call;
    int ordinal;
    DWORD access;
    LPARAM id;
    std::vector<BYTE> data;
  } cases[] = {
      {[&] { return c.RequestCpuState(0); }, 22, 12, 109, {'S', 'T', '=', 'C', 'o', 'l', 'd', 'S', 't', 'a', 'r', 't', 0}},
      {[&] { return c.RequestCpuState(3); }, 22, 12, 116, {'S', 'T', '=', 'R', 'e', 's', 'e', 't', 0}},
      {[&] { return c.RequestReset(); }, 22, 12, 117, {'S', 'T', '=', 'R', 'e', 's', 'e', 't'}},
      {[&] { return c.RequestDeleteMemory(243); }, 22, 281, 115, {243, 0, 0, 0}},
      {[&] { return c.RequestErrorLogBook("f"); }, 26, 269, 131, {0, 0, 0, 0}},
      {[&] { return c.RequestSetDateAndTime(std::array<DWORD, 6>{1, 2, 3, 4, 5, 0x101}.data()); }, 22, 22, 141,
       {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 1, 1, 0, 0}},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(k.call(), 0u);
    const FakeCall* call = b.fake.Last(k.ordinal);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->access, k.access);
    EXPECT_EQ(call->id, k.id);
    EXPECT_EQ(call->data, k.data) << k.id;
  }
  // Service requests: 260 bytes, group, function, sub code, length, data.
  BYTE data[3] = {7, 8, 9};
  ASSERT_EQ(c.RequestServiceFunction(0xFE03, 10, 3, data, 3, Wnd(5), WM_QAPRESPONSE, 146), 0u);
  const FakeCall* s = b.fake.Last(26);
  ASSERT_EQ(s->data.size(), 260u);
  // 0xFE03 is sent low byte first as 03 FE, then come function 10, sub code 3, length 3 and the
  // data. The ninth byte shows that a zero follows the data.
  EXPECT_EQ(std::vector<BYTE>(s->data.begin(), s->data.begin() + 9), (std::vector<BYTE>{0x03, 0xFE, 10, 3, 3, 7, 8, 9, 0}));
  int calls = static_cast<int>(b.fake.calls.size());
  std::vector<BYTE> big(256, 1);
  // The length is a single byte and the block has 260 - 5 = 255 bytes left for data, so 256 is one
  // too many and is refused before any call.
  EXPECT_NE(c.RequestServiceFunction(0xFE03, 10, 3, big.data(), 256, Wnd(5), WM_QAPRESPONSE, 146), 0u);
  EXPECT_EQ(static_cast<int>(b.fake.calls.size()), calls) << "too much data: nothing sent";
  // Chain steps: descriptors and ids.
  c.SetDeviceParameters("/IF=COM2");
  c.SetCpuParameters("/CN=3");
  ASSERT_EQ(c.Connect(), 0u);
  const FakeCall* line = b.fake.Last(4);
  EXPECT_EQ(line->descriptor, "CD=\"LnOru2\"");
  EXPECT_EQ(line->type, 1u);
  EXPECT_EQ(line->id, 100);
  EXPECT_EQ(line->access, 101u);
  // The answer to a creation, 100, 102 or 104, is followed by the object's event, 101, 103 or 105,
  // and after the event the next object down is created. The handles are arbitrary numbers.
  ASSERT_EQ(c.OnConnectResponse(1, 100), 0u);
  ASSERT_EQ(c.OnConnectResponse(2, 101), 0u);
  EXPECT_EQ(b.fake.Last(4)->descriptor, "CD=\"/IF=COM2\"");
  ASSERT_EQ(c.OnConnectResponse(3, 102), 0u);
  ASSERT_EQ(c.OnConnectResponse(4, 103), 0u);
  EXPECT_EQ(b.fake.Last(4)->descriptor, "");
  ASSERT_EQ(c.OnConnectResponse(5, 104), 0u);
  ASSERT_EQ(c.OnConnectResponse(6, 105), 0u);
  EXPECT_EQ(b.fake.Last(4)->descriptor, "CD=\"/CN=3\"");
  EXPECT_EQ(b.fake.Last(4)->linkDescriptor, "EV=esp");
  EXPECT_EQ(b.fake.Last(4)->id, 106);
  EXPECT_EQ(c.OnConnectResponse(7, 130), 0u) << "other ids are not the chain's";
  EXPECT_TRUE(c.CpuParametersContainCN());
  c.SetCpuParameters("/cn=3");
  EXPECT_TRUE(c.CpuParametersContainCN());
  c.SetCpuParameters("/CX=3");
  EXPECT_FALSE(c.CpuParametersContainCN());
}

TEST(ConnectionForms, IsCpuInDiagnose) {
  FakeBinding b;
  CControllerConnection c;
  EXPECT_EQ(c.IsCpuInDiagnose(), 0) << "no CPU link";
  ASSERT_EQ(c.Connect(), 0u);
  for (LPARAM id = 100; id <= 106; ++id) c.OnConnectResponse(1, id);
  ASSERT_NE(c.GetCpuLinkId(), 0u);
  // The whole text has to equal ST=Diagnose, ignoring case: ST=Diagnose2 or a missing ST= counts
  // as not in diagnose. So does a failing read, here code 4808, even though its text would match.
  struct Case {
    std::string text;
    DWORD rc;
    BOOL diagnose;
  } cases[] = {{"ST=diagnose", 0, 1}, {"ST=Diagnose", 0, 1}, {"ST=Diagnose2", 0, 0}, {"Diagnose", 0, 0},
               {"ST=WarmStart", 0, 0}, {"ST=Diagnose", 4808, 0}, {std::string(200, 'A'), 0, 0}};
  for (const auto& k : cases) {
    b.fake.readText = k.text;
    b.fake.results[21] = k.rc;
    EXPECT_EQ(c.IsCpuInDiagnose(), k.diagnose) << k.text;
  }
}

TEST(ConnectionForms, DeleteInDiagnoseReadsNamesWithinTheirField) {
  FakeBinding b;
  CControllerConnection c;
  // Heap entries of exact size: a read past a name field would be caught.
  std::vector<TDiagnoseModuleEntry> list(2);
  std::memset(list.data(), 0, sizeof(TDiagnoseModuleEntry) * 2);
  std::memcpy(list[0].szName, "MODA", 4);
  list[0].wIndex = 3;
  std::memset(list[1].szName, 'Z', 36);  // no terminator
  list[1].wIndex = 0x0201;
  // With a count of 0 no entry is looked at, though the name is in the list.
  EXPECT_EQ(c.RequestDeleteModuleInDiagnose("MODA", list.data(), 0), QAP_E_IDENTIFICATION);
  EXPECT_EQ(c.RequestDeleteModuleInDiagnose("moda", list.data(), 2), QAP_E_IDENTIFICATION) << "case counts";
  EXPECT_EQ(b.fake.calls.size(), 0u);
  ASSERT_EQ(c.RequestDeleteModuleInDiagnose("MODA", list.data(), 2), 0u);
  EXPECT_EQ(b.fake.Last(22)->data, (std::vector<BYTE>{3, 0}));
  EXPECT_EQ(b.fake.Last(22)->id, 124);
  ASSERT_EQ(c.RequestDeleteModuleInDiagnose(std::string(36, 'Z').c_str(), list.data(), 2), 0u);
  EXPECT_EQ(b.fake.Last(22)->data, (std::vector<BYTE>{1, 2}));
  // 36 characters fill the field exactly and match; with 37 the field can only be a prefix of the
  // name, and that is no match.
  EXPECT_EQ(c.RequestDeleteModuleInDiagnose(std::string(37, 'Z').c_str(), list.data(), 2), QAP_E_IDENTIFICATION);
  TModuleListEntry e;
  std::memset(&e, 'Q', sizeof e);
  EXPECT_EQ(EntryName(e.szName).GetLength(), 36);
}

TEST(ConnectionForms, SnapshotAfterFailedLinkWritesNothing) {
  FakeBinding b;
  CControllerConnection c;
  // results holds the return code for an ordinal. Here the link call, 12, fails, so neither the
  // write, 24, nor the unlink, 18, may follow.
  b.fake.results[12] = 4813;
  EXPECT_EQ(c.TakeSnapShot("C:\\snap.txt"), 4813u);
  EXPECT_EQ(b.fake.Count(24), 0);
  EXPECT_EQ(b.fake.Count(18), 0);
  b.fake.results[12] = 0;
  b.fake.results[24] = 14001;
  EXPECT_EQ(c.TakeSnapShot("C:\\snap.txt"), 14001u);
  EXPECT_EQ(b.fake.Last(12)->path, "@Qap");
  const FakeCall* w = b.fake.Last(24);
  EXPECT_EQ(w->access, 240u);
  // The path has 11 characters and is sent with its closing zero, 12 bytes.
  EXPECT_EQ(std::string(w->data.begin(), w->data.end()), std::string("C:\\snap.txt", 12));
  EXPECT_EQ(b.fake.Count(18), 1) << "unlinked after the write";
}

TEST_F(ConnectionTest, StationLostAfterTheChainIsDroppedAndTheChainRebuilds) {
  RunChain();
  DWORD cpu = conn_.GetCpuLinkId();
  ASSERT_NE(cpu, 0u);
  QapSim::SetStationPlugged(QapSim::kDefaultStation, false);
  bool stationEvent = false, cpuOffline = false;
  Posted p;
  // The two events may come in either order, so the loop runs until both were seen or nothing
  // arrives within the wait.
  while ((!stationEvent || !cpuOffline) && capture_.Next(p, 2000)) {
    if (p.id == QAPID_STATION_EVENT) {
      stationEvent = true;
      // During the chain this id makes the connection create the CPU object; with a CPU link in
      // place the event is only collected.
      EXPECT_EQ(conn_.OnConnectResponse(p.handle, p.id), 0u) << "read and dropped";
    } else if (p.id == QAPID_CPU_EVENT) {
      cpuOffline = lib_->AnswerData(p.handle, nullptr, 0) == QAP_E_NOCONNECTION;
    }
  }
  EXPECT_TRUE(stationEvent);
  EXPECT_TRUE(cpuOffline);
  EXPECT_EQ(conn_.GetCpuLinkId(), cpu) << "no new CPU object";
  EXPECT_FALSE(capture_.Next(p, 100)) << "nothing was requested";
  EXPECT_EQ(QapSim::GetPendingAnswerCount(), 0u);
  // Rebuilt from scratch (de-init and init) while the station is away and after it is back.
  QapSim::SetStationPlugged(QapSim::kDefaultStation, true);
  // Clears the link ids first; while the line still exists Connect sends nothing and the chain
  // wouldn't start.
  conn_.Deinitialize();
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  auto ids = RunChain();
  EXPECT_EQ(ids, (std::vector<LPARAM>{100, 101, 102, 103, 104, 105, 106, 107}));
  EXPECT_NE(conn_.GetCpuLinkId(), 0u);
}

}  // namespace test_connection
