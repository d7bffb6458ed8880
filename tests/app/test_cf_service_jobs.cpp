// Card jobs of several programs through one disk service: the service serves one job at a time,
// from the job's first disk command to its end, so jobs started together on two cards both make
// their card, a job that finds the service held says that it waits and goes on when it is free,
// and a batch run that waited its longest time ends with its text and leaves the card alone. The
// cards are judged with sfdisk, fsck.fat and mcopy.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/fileutil.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "tests/app/run_program.h"
#include "tests/support/cardlist.h"
#include "tests/support/pausepoint.h"
#include "tests/support/diskservice.h"

namespace test_cf_service_jobs {

using namespace apptest;
using namespace hostcards;

namespace {

const unsigned long long MiB = 1048576ull;
const char* const kGenerate =
    "CFGenerate \"os\\os.xcl\", \"%d\", \"SAFE\", \"FIXED\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\", \"user\"\r\n";

// The client side's lock of the disk service, taken the way a job of another program takes it:
// while this object lives, the service counts as held by another job.
class HeldService {
public:
  explicit HeldService(const fs::path& runtime) {
    const char* old = getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    m_mutex = CreateMutex(nullptr, FALSE, "QvDiskImageClient_TestRunning");
    held = m_mutex && WaitForSingleObject(m_mutex, 0) == WAIT_OBJECT_0;
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  ~HeldService() { Release(); }
  void Release() {
    if (!m_mutex) return;
    if (held) ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
    m_mutex = nullptr;
  }
  bool held = false;

private:
  HANDLE m_mutex = nullptr;
};

// Two programs of one user with one runtime folder, one meeting folder, one service table and one
// disk table of two cards; each program has its own settings and temporary folder.
class CFServiceJobs : public ::testing::Test, protected TCardList {
protected:
  void SetUp() override {
    if (!ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing (scripts/deps.sh installs them)";
    for (const char* d : {"glob", "rt"}) fs::create_directories(shared.root / d);
    fs::permissions(shared.root / "rt", fs::perms::owner_all, fs::perm_options::replace);
    WriteText(shared.root / "services.txt",
              "QvDiskImageSvcx|Disk service|" + std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx\n");
    WriteCardList(shared.Work() / "os", shared.Work() / "user");
    for (ProgramFolder* p : {&a, &b})
      for (const char* d : {"tmp", "reg"}) fs::create_directories(p->root / d);
  }
  void TearDown() override {
    // The service the first job started runs on after the programs: it is ended here.
    for (const char* runtime : {"rt", "rt2"}) testsupport::StopDiskService(shared.root / runtime);
  }

  // The disk service a program of the runtime folder started (0: none).
  pid_t ServicePid(const char* runtime) const {
    const std::string pidText = ReadText(shared.root / runtime / "qaptransfer" / "service-QvDiskImageSvcx.pid");
    return static_cast<pid_t>(std::atol(pidText.c_str()));
  }

  static bool Ended(pid_t pid) { return testsupport::ProcessEnded(pid); }

  // Waits until a condition holds; false when the process ended first.
  static bool WaitUntil(const std::function<bool()>& holds, pid_t pid) {
    while (!holds()) {
      if (Ended(pid)) return holds();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Empty cards of 128 MiB.
  void FreshCards() {
    for (const char* name : {"card1", "card2"}) {
      std::ofstream(shared.root / name, std::ios::binary | std::ios::trunc).close();
      fs::resize_file(shared.root / name, 128 * MiB);
    }
  }

  // Starts a batch run of one CFGenerate onto a card by program p; its log is <name>.log. extra
  // holds "NAME=value" settings that replace the defaults (the disk table: cards 1 and 2 in
  // QAPT_DISKS; p's temporary folder).
  pid_t StartJob(const ProgramFolder& p, const std::string& name, int card, const std::vector<std::string>& extra = {}) {
    char line[256];
    std::snprintf(line, sizeof line, kGenerate, card);
    return StartList(p, name, line, extra);
  }
  pid_t StartList(const ProgramFolder& p, const std::string& name, const std::string& list,
                  const std::vector<std::string>& extra = {}) {
    WriteText(shared.Work() / name, list);
    fs::remove(shared.Work() / (name + ".log"));
    std::vector<std::string> env = {"TMPDIR=" + (p.root / "tmp").string(),
                                    "QAPT_REGISTRY_DIR=" + (p.root / "reg").string(),
                                    "XDG_RUNTIME_DIR=" + (shared.root / "rt").string(),
                                    "QAPT_GLOBAL_DIR=" + (shared.root / "glob").string(),
                                    "QAPT_SERVICE_TABLE=" + (shared.root / "services.txt").string(),
                                    "QAPT_DISKSVC_USER=" + std::to_string(getuid())};
    const bool ownTable = std::any_of(extra.begin(), extra.end(), [](const std::string& e) {
      return e.rfind("QAPT_DISKS=", 0) == 0 || e.rfind("QAPT_DISK_TABLE=", 0) == 0;
    });
    if (!ownTable)
      env.push_back("QAPT_DISKS=1=" + (shared.root / "card1").string() + ";2=" + (shared.root / "card2").string());
    for (const std::string& e : extra) {
      const std::string key = e.substr(0, e.find('=') + 1);
      env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& v) { return v.rfind(key, 0) == 0; }),
                env.end());
      env.push_back(e);
    }
    return p.Start({"-silent", (shared.Work() / name).string(), (shared.Work() / (name + ".log")).string()}, env);
  }
  std::string Log(const std::string& name) const { return ReadText(shared.Work() / (name + ".log")); }

  // Waits until the log of a run holds a text (the run is then at that point; the ceiling only
  // keeps a broken run from hanging the test).
  bool WaitForLog(const std::string& name, const std::string& text) const {
    for (int i = 0; i < 1200; ++i) {
      if (Log(name).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The card holds the four volumes of the list, each clean and holding exactly its tree.
  void ExpectCardMade(const std::string& card, const std::string& context) {
    SCOPED_TRACE(context + ", " + card);
    const std::vector<TPartition> parts = Layout(shared.root / card);
    ASSERT_EQ(parts.size(), 4u) << Sh("sfdisk -J " + Quote(shared.root / card)).out;
    const std::vector<TTree> expected =
        ExpectedVolumes(fs::path(PROJECT_BINARY_DIR) / "bin" / "bootrom_JT894_265.sys", shared.Work() / "user");
    const std::vector<TTree> trees = hostcards::Volumes(shared.root / card, parts, shared.root);
    ASSERT_EQ(trees.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(trees[i], expected[i]) << "volume " << i << ":\n" << Names(trees[i]);
  }

  // What no run of a card job may write: a system error number, a card taken for too small, a
  // card taken for missing.
  static void ExpectNoStrayFailure(const std::string& log) {
    for (const char* stray : {"Betriebssystemfehler", "zu klein", "nicht gefunden"})
      EXPECT_EQ(log.find(stray), std::string::npos) << stray << " in\n" << log;
  }

  ProgramFolder shared, a, b;
};

}  // namespace

TEST_F(CFServiceJobs, TwoJobsOnTwoCardsAtOnceEachMakeTheirCard) {
  for (int round = 1; round <= 3; ++round) {
    const std::string context = "round " + std::to_string(round);
    FreshCards();
    const pid_t first = StartJob(a, "one.xcl", 1);
    const pid_t second = StartJob(b, "two.xcl", 2);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const RunResult r1 = a.Finish(first), r2 = b.Finish(second);
    EXPECT_EQ(r1.status, 0) << context << "\n" << r1.err << Log("one.xcl");
    EXPECT_EQ(r2.status, 0) << context << "\n" << r2.err << Log("two.xcl");
    ExpectNoStrayFailure(Log("one.xcl"));
    ExpectNoStrayFailure(Log("two.xcl"));
    ExpectCardMade("card1", context);
    ExpectCardMade("card2", context);
  }
}

// A job that finds the service held writes that it waits, waits, and makes the card once the
// service is free; two jobs started together onto one card both end well, one after the other,
// and leave the card whole.
TEST_F(CFServiceJobs, AJobThatFindsTheServiceHeldWaitsForItAndMakesTheCard) {
  FreshCards();
  auto held = std::make_unique<HeldService>(shared.root / "rt");
  ASSERT_TRUE(held->held);
  const pid_t waiting = StartJob(a, "wait.xcl", 1);
  ASSERT_GT(waiting, 0);
  ASSERT_TRUE(WaitForLog("wait.xcl", "Warte auf den Datentr")) << Log("wait.xcl");
  EXPECT_TRUE(Layout(shared.root / "card1").empty()) << "nothing is written while the job waits";
  held.reset();
  const RunResult r = a.Finish(waiting);
  EXPECT_EQ(r.status, 0) << r.err << Log("wait.xcl");
  ExpectNoStrayFailure(Log("wait.xcl"));
  ExpectCardMade("card1", "after the wait");

  for (int round = 1; round <= 2; ++round) {
    const std::string context = "one card, round " + std::to_string(round);
    FreshCards();
    const pid_t first = StartJob(a, "one.xcl", 1);
    const pid_t second = StartJob(b, "two.xcl", 1);
    const RunResult r1 = a.Finish(first), r2 = b.Finish(second);
    EXPECT_EQ(r1.status, 0) << context << "\n" << r1.err << Log("one.xcl");
    EXPECT_EQ(r2.status, 0) << context << "\n" << r2.err << Log("two.xcl");
    ExpectNoStrayFailure(Log("one.xcl"));
    ExpectNoStrayFailure(Log("two.xcl"));
    ExpectCardMade("card1", context);
  }
}

// The service keeps one job at a time across the users it serves: a job of a program with its own
// runtime folder (where another user's program keeps its locks) holds the service from its first
// disk command on, so this user's job waits for it as for one of its own; both cards are made.
TEST_F(CFServiceJobs, AnotherUsersJobHoldsTheServiceAsOneOfThisUsersDoes) {
  FreshCards();
  const fs::path otherRuntime = shared.root / "rt2";
  fs::create_directories(otherRuntime);
  fs::permissions(otherRuntime, fs::perms::owner_all, fs::perm_options::replace);
  testsupport::HeldPausePoint taken("disk-service-job-taken");
  const pid_t other = StartJob(b, "other.xcl", 2, {"XDG_RUNTIME_DIR=" + otherRuntime.string(), taken.Env()});
  ASSERT_GT(other, 0);
  ASSERT_TRUE(taken.WaitReached([&] { return Ended(other); })) << Log("other.xcl");
  ASSERT_GT(ServicePid("rt2"), 0) << "the other program started the service";

  const pid_t mine = StartJob(a, "mine.xcl", 1);
  ASSERT_GT(mine, 0);
  const bool waits = WaitUntil([&] { return Log("mine.xcl").find("Warte auf den Datentr") != std::string::npos; }, mine);
  EXPECT_TRUE(waits) << "the job went on while another user's job held the service\n" << Log("mine.xcl");
  EXPECT_EQ(ServicePid("rt"), 0) << "no second service was started";
  if (waits) EXPECT_TRUE(Layout(shared.root / "card1").empty()) << "nothing is written while the job waits";
  taken.Release();
  const RunResult rOther = b.Finish(other), rMine = a.Finish(mine);
  EXPECT_EQ(rOther.status, 0) << rOther.err << Log("other.xcl");
  EXPECT_EQ(rMine.status, 0) << rMine.err << Log("mine.xcl");
  ExpectNoStrayFailure(Log("other.xcl"));
  ExpectNoStrayFailure(Log("mine.xcl"));
  ExpectCardMade("card2", "the other user's job");
  ExpectCardMade("card1", "the job that waited");
}

// A service that ends during a job (killed) fails the job at once with the text that it ended:
// the job's later commands do not each wait for an answer that never comes.
TEST_F(CFServiceJobs, AServiceThatEndsDuringAJobFailsItAtOnce) {
  FreshCards();
  testsupport::HeldPausePoint taken("disk-service-job-taken");
  // A command's longest wait far above what the failed job may take.
  const pid_t job = StartJob(a, "ends.xcl", 1, {taken.Env(), "QAPT_DISKSVC_TIMEOUT_MS=120000"});
  ASSERT_GT(job, 0);
  ASSERT_TRUE(taken.WaitReached([&] { return Ended(job); })) << Log("ends.xcl");
  const pid_t service = ServicePid("rt");
  ASSERT_GT(service, 0);
  ASSERT_EQ(kill(service, SIGKILL), 0);
  while (!Ended(service)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto released = std::chrono::steady_clock::now();
  taken.Release();
  const RunResult r = a.Finish(job);
  const auto took = std::chrono::steady_clock::now() - released;
  const std::string log = Log("ends.xcl");
  EXPECT_NE(r.status, 0) << log;
  EXPECT_NE(log.find("Der Datenträgerdienst wurde während des Auftrags beendet."), std::string::npos) << log;
  EXPECT_EQ(log.find("Betriebssystemfehler"), std::string::npos) << log;
  EXPECT_LT(took, std::chrono::seconds(120)) << "a command waited its longest time";
  EXPECT_TRUE(Layout(shared.root / "card1").empty());
}

// A batch run waits at most QAPT_DISKSVC_WAIT seconds, then fails with the text that the service
// is in use; the card is not touched.
TEST_F(CFServiceJobs, ABatchRunThatWaitedItsLongestTimeEndsWithTheServiceInUse) {
  FreshCards();
  HeldService held(shared.root / "rt");
  ASSERT_TRUE(held.held);
  const RunResult r = a.Finish(StartJob(a, "late.xcl", 2, {"QAPT_DISKSVC_WAIT=1"}));
  const std::string log = Log("late.xcl");
  EXPECT_NE(r.status, 0) << log;
  EXPECT_NE(log.find("Warte auf den Datentr"), std::string::npos) << log;
  EXPECT_NE(log.find("anderen Auftrag benutzt: nach 1 Sekunden Wartezeit abgebrochen"), std::string::npos) << log;
  ExpectNoStrayFailure(log);
  EXPECT_TRUE(Layout(shared.root / "card2").empty());
}

// A changed disk table reaches the next job, given in QAPT_DISKS or in the file QAPT_DISK_TABLE
// names: the service the first job started served the old table and is started anew.
TEST_F(CFServiceJobs, AChangedDiskTableReachesTheNextJob) {
  const fs::path tableFile = shared.root / "disks.txt";
  struct {
    const char* how;
    std::function<std::string(const std::string& card)> table;
  } ways[] = {
      {"QAPT_DISKS", [&](const std::string& card) { return "QAPT_DISKS=1=" + (shared.root / card).string(); }},
      {"QAPT_DISK_TABLE",
       [&](const std::string& card) {
         WriteText(tableFile, "1=" + (shared.root / card).string() + "\n");
         return "QAPT_DISK_TABLE=" + tableFile.string();
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    FreshCards();
    const RunResult first = a.Finish(StartJob(a, "first.xcl", 1, {way.table("card1")}));
    ASSERT_EQ(first.status, 0) << first.err << Log("first.xcl");
    ExpectCardMade("card1", "the first table");
    FreshCards();
    const RunResult second = a.Finish(StartJob(a, "second.xcl", 1, {way.table("card2")}));
    ASSERT_EQ(second.status, 0) << second.err << Log("second.xcl");
    ExpectCardMade("card2", "the changed table");
    EXPECT_TRUE(Layout(shared.root / "card1").empty()) << "the card of the old table is left alone";
  }
}

// The next start of the program removes what runs of the same user that have ended left in the
// temporary folder, and never what a live run has there. A job waiting for the disk service is a
// live run; an image generation that keeps its temporary files (the option) leaves them under its
// run's name when it ends.
TEST_F(CFServiceJobs, TheNextStartRemovesWhatEndedRunsLeftAndNeverALiveRunsFiles) {
  const fs::path temp = a.root / "tmp";
  // Entries below the temporary folder (the layer's own folders below it included) that carry a
  // run's tag.
  auto tagged = [&]() {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(temp, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (!RunTagOfName(it->path().filename().string().c_str()).IsEmpty()) {
        names.push_back(fs::relative(it->path(), temp).string());
        it.disable_recursion_pending();
      }
    std::sort(names.begin(), names.end());
    return names;
  };
  FreshCards();
  auto held = std::make_unique<HeldService>(shared.root / "rt");
  ASSERT_TRUE(held->held);
  const pid_t waiting = StartJob(b, "wait.xcl", 2, {"TMPDIR=" + temp.string()});
  ASSERT_GT(waiting, 0);
  ASSERT_TRUE(WaitForLog("wait.xcl", "Warte auf den Datentr")) << Log("wait.xcl");
  ULONGLONG start = 0;
  ASSERT_TRUE(GetProcessStartTicks(static_cast<DWORD>(waiting), &start));
  const std::string liveTag = std::to_string(waiting) + "-" + std::to_string(start);

  fs::create_directories(a.root / "cfg" / "QV" / "QAPTransfer");
  WriteText(a.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini", "[OptionsCFCreation]\r\nKeepTempFiles=1\r\n");
  const RunResult kept = a.Finish(StartList(
      a, "keep.xcl",
      "CFCreateImage \"os\\os.xcl\", \"gen.zp2\", \"SAFE\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\", \"user\"\r\n"));
  ASSERT_EQ(kept.status, 0) << kept.err << Log("keep.xcl");
  const std::vector<std::string> left = tagged();
  ASSERT_FALSE(left.empty()) << "the kept temporary files";
  for (const std::string& name : left) EXPECT_EQ(name.find(liveTag), std::string::npos) << name;
  // The live run's own: a folder and a file under its name beside them.
  const fs::path place = (temp / left[0]).parent_path();
  fs::create_directories(place / ("QAPTransfer_Restore_" + liveTag + "_1_1") / "USER");
  WriteText(place / ("QAPTransfer_Restore_" + liveTag + "_1_1") / "USER" / "a.txt", "a");
  WriteText(place / ("QAPTransfer_" + liveTag + "_2_Temp1.tmp"), "image");

  // Any start: a run of a list without card lines.
  auto startOnce = [&](const std::string& name) {
    const RunResult r = a.Finish(StartList(a, name, "OnErrorResume\r\n"));
    EXPECT_EQ(r.status, 0) << r.err << Log(name);
  };
  startOnce("start1.xcl");
  const std::vector<std::string> afterFirst = tagged();
  EXPECT_EQ(afterFirst.size(), 2u) << "what the ended generation kept is gone, the live run's files stay";
  for (const std::string& name : afterFirst) EXPECT_NE(name.find(liveTag), std::string::npos) << name;

  kill(waiting, SIGKILL);
  b.Finish(waiting);
  held.reset();
  startOnce("start2.xcl");
  EXPECT_TRUE(tagged().empty()) << "what the killed run left is gone";
}

}  // namespace test_cf_service_jobs
