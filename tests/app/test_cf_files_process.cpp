// CFBackupFiles and CFRestoreFiles through the program as a process, on image cards served by the
// disk service running as the current user: a card is backed up whole, wiped by a
// repartition, restored, then backed up in part and restored onto a second card with a partition
// text. The folders and cards are judged with the FAT tools; a second list with a missing file,
// an absent partition and a copy that cannot be written fails with their messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "tests/app/run_program.h"
#include "tests/core/qvbuilder.h"
#include "tests/support/pausepoint.h"
#include "tests/support/diskservice.h"

namespace test_cf_files_process {

using namespace apptest;

namespace {

struct TRun {
  int status;
  std::string out;
};
TRun RunShell(const std::string& cmd) {
  TRun r{-1, {}};
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int ws = pclose(p);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return r;
}
std::string Mtools(const std::string& args) { return "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + args; }

std::string ModuleFile(const std::string& name, const std::string& payload) {
  qvtest::ModuleSpec spec;
  spec.name = name;
  spec.sections.push_back(qvtest::Bytes(payload.begin(), payload.end()));
  const qvtest::Bytes b = qvtest::BuildModule(spec);
  return std::string(b.begin(), b.end());
}

// Every file below a folder: relative path -> content.
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = ReadText(e.path());
  return out;
}
std::string Describe(const std::map<std::string, std::string>& files) {
  std::string s;
  for (const auto& [k, v] : files) s += k + " (" + std::to_string(v.size()) + ")\n";
  return s;
}

class CFFilesProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(pf.root / "run");
    chmod((pf.root / "run").c_str(), 0700);
    WriteText(pf.root / "services.txt",
              "QvDiskImageSvcx|Disk service|" + std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx\n");
    for (const char* card : {"card1.img", "card2.img"}) {
      std::ofstream(pf.Work() / card).close();
      fs::resize_file(pf.Work() / card, 64ull << 20);
    }
  }
  void TearDown() override { StopService(); }
  // The disk service the program started stays running after it: it is stopped by its pid.
  void StopService() { testsupport::StopDiskService(pf.root / "run"); }
  RunResult RunList(const std::string& name, const std::string& lines) { return RunPaused(name, lines, {}); }
  // The same with an extra environment entry (a pause point the test holds).
  RunResult RunPaused(const std::string& name, const std::string& lines, const std::string& extra) {
    WriteText(pf.Work() / name, lines);
    std::vector<std::string> env = {"QAPT_DISKS=1=" + (pf.Work() / "card1.img").string() + ",removable;2=" +
                                        (pf.Work() / "card2.img").string() + ",removable",
                                    "QAPT_SERVICE_TABLE=" + (pf.root / "services.txt").string(),
                                    "QAPT_DISKSVC_USER=" + std::to_string(getuid()),
                                    "XDG_RUNTIME_DIR=" + (pf.root / "run").string(), "ASAN_OPTIONS=detect_leaks=0"};
    if (!extra.empty()) env.push_back(extra);
    const RunResult r =
        pf.Run({"-silent", pf.WindowsForm(pf.Work() / name), pf.WindowsForm(pf.Work() / (name + ".log"))}, env);
    StopService();
    return r;
  }
  std::string Log(const std::string& name) {
    return MaskLog(ReadText(pf.Work() / (name + ".log")), pf.WindowsForm(pf.Work()));
  }
  // The FAT volumes of a card image: byte offset and length of each, in the order of the card.
  std::vector<std::pair<long long, long long>> Volumes(const fs::path& card) {
    const TRun r = RunShell("sfdisk -J '" + card.string() + "'");
    std::vector<std::pair<long long, long long>> out;
    const std::regex entry(R"re("start":\s*(\d+),\s*"size":\s*(\d+),\s*"type":\s*"(\w+)")re");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), entry), end; it != end; ++it)
      if ((*it)[3] != "5" && (*it)[3] != "f")
        out.emplace_back(std::stoll((*it)[1]) * 512, std::stoll((*it)[2]) * 512);
    return out;
  }
  // Copies a host folder's content onto volume v of a card.
  void PutOnCard(const fs::path& card, int v, const fs::path& folder) {
    const auto vol = Volumes(card);
    ASSERT_LT(static_cast<size_t>(v), vol.size());
    const TRun r = RunShell(Mtools("mcopy -s -i '" + card.string() + "@@" + std::to_string(vol[v].first) + "' '" +
                                   folder.string() + "'/* ::/"));
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // Copies volume v of a card out into a fresh host folder.
  std::map<std::string, std::string> TakeFromCard(const fs::path& card, int v, const std::string& name) {
    const auto vol = Volumes(card);
    const fs::path out = pf.root / name;
    fs::remove_all(out);
    fs::create_directories(out);
    if (static_cast<size_t>(v) >= vol.size()) return {};
    const TRun r = RunShell(Mtools("mcopy -s -n -i '" + card.string() + "@@" + std::to_string(vol[v].first) + "' '::*' '" +
                                   out.string() + "'"));
    EXPECT_EQ(r.status, 0) << r.out;
    return Files(out);
  }
  // fsck.fat -n over each volume of a card, on a copy of its bytes.
  void ExpectCleanVolumes(const fs::path& card) {
    for (const auto& [offset, length] : Volumes(card)) {
      const fs::path part = pf.root / "volume.img";
      const TRun dd = RunShell("dd if='" + card.string() + "' of='" + part.string() + "' bs=512 skip=" + std::to_string(offset / 512) +
                               " count=" + std::to_string(length / 512) + " status=none");
      ASSERT_EQ(dd.status, 0) << dd.out;
      const TRun fsck = RunShell("fsck.fat -n '" + part.string() + "'");
      EXPECT_EQ(fsck.status, 0) << card << " at " << offset << "\n" << fsck.out;
    }
  }

  ProgramFolder pf;
};

TEST_F(CFFilesProcessTest, BackupWipeRestoreAndAPartialCopyOntoASecondCard) {
  // Card 1: SYSTEM and USER, modules in both module trees under numbered names, user files.
  ASSERT_EQ(RunList("make.xcl", "CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 DATA1=0 USER=20 BOOTLOADER=None\"\r\n")
                .status,
            0)
      << Log("make.xcl");
  const fs::path staged = pf.root / "staged";
  auto put = [&](const std::string& p, const std::string& content) {
    fs::create_directories((staged / p).parent_path());
    WriteText(staged / p, content);
  };
  put("SYSTEM/RPSHD/USERROM/0000001a.qv", ModuleFile("Motor", "motor"));
  put("SYSTEM/RPSHD/USERROM/0000001b.qv", ModuleFile("$$sysconf", "conf"));
  put("SYSTEM/RPSHDS/USERROM/0000001a.qv", ModuleFile("Motor", "motor"));
  put("SYSTEM/Boot.txt", "boot");
  put("USER/Docs/Notes.txt", "a");
  put("USER/Big.dat", "bb");
  PutOnCard(pf.Work() / "card1.img", 0, staged / "SYSTEM");
  PutOnCard(pf.Work() / "card1.img", 1, staged / "USER");

  const RunResult r = RunList(
      "files.xcl",
      "CFBackupFiles \"1\", \"*\", \"backup\"\r\n"
      "CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 DATA1=0 USER=20 BOOTLOADER=None\"\r\n"
      "CFRestoreFiles \"backup\", \"*\", \"1\"\r\n"
      "CFBackupFiles \"1\", \"SYSTEM:RPSHD\\USERROM\\*.qv | USER:Docs\\*\", \"part\"\r\n"
      "CFRestoreFiles \"part\", \"*\", \"2\", \"SYSTEM=20 DATA1=0 USER=20 BOOTLOADER=None\"\r\n");
  EXPECT_EQ(r.status, 0) << Log("files.xcl") << r.err;

  // The backup: one folder per partition, modules under their module names.
  EXPECT_EQ(Describe(Files(pf.Work() / "backup")),
            "SYSTEM/Boot.txt (4)\n"
            "SYSTEM/RPSHD/USERROM/Motor.qv (" + std::to_string(ModuleFile("Motor", "motor").size()) + ")\n"
            "SYSTEM/RPSHD/USERROM/sysconf.qv (" + std::to_string(ModuleFile("$$sysconf", "conf").size()) + ")\n"
            "SYSTEM/RPSHDS/USERROM/Motor.qv (" + std::to_string(ModuleFile("Motor", "motor").size()) + ")\n"
            "USER/Big.dat (2)\nUSER/Docs/Notes.txt (1)\n");
  EXPECT_EQ(ReadText(pf.Work() / "backup/SYSTEM/RPSHD/USERROM/sysconf.qv"), ModuleFile("$$sysconf", "conf"));

  // Card 1 after the wipe and the restore: the same content; the modules, new to the empty card,
  // under their module names, and each module folder marked once.
  std::map<std::string, std::string> expected = Files(staged / "SYSTEM");
  expected.erase("RPSHD/USERROM/0000001a.qv");
  expected.erase("RPSHD/USERROM/0000001b.qv");
  expected.erase("RPSHDS/USERROM/0000001a.qv");
  expected["RPSHD/USERROM/Motor.qv"] = ModuleFile("Motor", "motor");
  expected["RPSHD/USERROM/sysconf.qv"] = ModuleFile("$$sysconf", "conf");
  expected["RPSHDS/USERROM/Motor.qv"] = ModuleFile("Motor", "motor");
  expected["RPSHD/USERROM/LOGFILE.TXT"] = "C";
  expected["RPSHDS/USERROM/LOGFILE.TXT"] = "C";
  EXPECT_EQ(TakeFromCard(pf.Work() / "card1.img", 0, "after-system"), expected);
  EXPECT_EQ(TakeFromCard(pf.Work() / "card1.img", 1, "after-user"), Files(staged / "USER"));
  ExpectCleanVolumes(pf.Work() / "card1.img");

  // The partial backup and card 2, partitioned by the restore's own partition text.
  EXPECT_EQ(Describe(Files(pf.Work() / "part")),
            "SYSTEM/RPSHD/USERROM/Motor.qv (" + std::to_string(ModuleFile("Motor", "motor").size()) + ")\n"
            "SYSTEM/RPSHD/USERROM/sysconf.qv (" + std::to_string(ModuleFile("$$sysconf", "conf").size()) + ")\n"
            "SYSTEM/RPSHDS/USERROM/Motor.qv (" + std::to_string(ModuleFile("Motor", "motor").size()) + ")\n"
            "USER/Docs/Notes.txt (1)\n");
  EXPECT_EQ(Volumes(pf.Work() / "card2.img").size(), 2u);
  const auto card2 = TakeFromCard(pf.Work() / "card2.img", 0, "card2-system");
  EXPECT_EQ(card2.count("RPSHD/USERROM/Motor.qv"), 1u) << Describe(card2);
  EXPECT_EQ(card2.count("RPSHD/USERROM/sysconf.qv"), 1u) << Describe(card2);
  EXPECT_EQ(TakeFromCard(pf.Work() / "card2.img", 1, "card2-user"),
            (std::map<std::string, std::string>{{"Docs/Notes.txt", "a"}}));
  ExpectCleanVolumes(pf.Work() / "card2.img");

  EXPECT_EQ(Log("files.xcl"), ReadText(fs::path(TEST_SOURCE_DIR) / "data" / "cf_files.log"));

  // A missing file, a partition the card lacks and a copy that cannot be written (a folder
  // stands where the file must go): each is named, the line fails, the run ends with a failure.
  fs::create_directories(pf.Work() / "fail" / "USER" / "Big.dat");
  const RunResult f = RunList("fail.xcl", "CFBackupFiles \"1\", \"SYSTEM:nothere.txt | DATA1:x.txt | USER:Big.dat\", \"fail\"\r\n");
  EXPECT_NE(f.status, 0);
  // 144 for both halves of DATA, 150 for the missing file, the copy failure with what happened.
  EXPECT_EQ(Log("fail.xcl"), ReadText(fs::path(TEST_SOURCE_DIR) / "data" / "cf_files_fail.log"));
}

// The program this test started (a child of ours named qaptransfer), or 0.
pid_t ChildProgram() {
  DIR* d = opendir("/proc");
  if (!d) return 0;
  pid_t found = 0;
  while (dirent* e = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(qaptransfer)") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid()) found = pid;
  }
  closedir(d);
  return found;
}

// Kills the program with SIGKILL once ready() holds, from a thread of its own while the test
// waits for the run; whether it killed.
class CKillWhen {
public:
  explicit CKillWhen(std::function<bool()> ready)
      : m_Thread([this, ready] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
          while (!m_Stop && std::chrono::steady_clock::now() < end) {
            const pid_t pid = ChildProgram();
            if (pid && ready()) {
              m_Killed = kill(pid, SIGKILL) == 0;
              return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
          }
        }) {}
  ~CKillWhen() {
    m_Stop = true;
    if (m_Thread.joinable()) m_Thread.join();
  }
  bool Killed() {
    m_Stop = true;
    if (m_Thread.joinable()) m_Thread.join();
    return m_Killed;
  }

private:
  std::atomic<bool> m_Stop{false};
  std::atomic<bool> m_Killed{false};
  std::thread m_Thread;
};

TEST_F(CFFilesProcessTest, AKilledBackupAndAKilledRestoreLeaveNoFileThatLooksCompleteAndIsNot) {
  ASSERT_EQ(RunList("make.xcl", "CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 DATA1=0 USER=40\"\r\n").status, 0)
      << Log("make.xcl");
  const fs::path staged = pf.root / "staged";
  const int kFiles = 240;
  for (int i = 0; i < kFiles; ++i) {
    std::string content(96 * 1024 + i, static_cast<char>('a' + i % 26));
    content.replace(0, 8, std::to_string(1000000 + i));
    fs::create_directories(staged / "USER" / ("D" + std::to_string(i % 4)));
    WriteText(staged / "USER" / ("D" + std::to_string(i % 4)) / ("F" + std::to_string(i) + ".bin"), content);
  }
  PutOnCard(pf.Work() / "card1.img", 1, staged / "USER");
  const std::map<std::string, std::string> source = Files(staged / "USER");
  // By names as the card gives them (short names in capitals).
  auto upper = [](std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
  };
  std::map<std::string, std::string> byUpperName;
  for (const auto& [path, content] : source) byUpperName[upper(path)] = content;

  // The backup, killed while it writes its 21st file: every file under its own name is whole.
  const fs::path backup = pf.Work() / "backup";
  {
    testsupport::HeldPausePoint writing("host-file-being-written", 21);
    CKillWhen killer([&] { return writing.Reached(); });
    RunPaused("backup.xcl", "CFBackupFiles \"1\", \"USER:*\", \"backup\"\r\n", writing.Env());
    ASSERT_TRUE(killer.Killed()) << "the backup never came to its 21st file\n" << Log("backup.xcl");
  }
  size_t whole = 0;
  for (const auto& [path, content] : Files(backup / "USER")) {
    if (fs::path(path).filename().string().rfind(".qapt-", 0) == 0) continue;  // a temporary name: not complete
    ASSERT_EQ(byUpperName.count(upper(path)), 1u) << path;
    EXPECT_EQ(content.size(), byUpperName.at(upper(path)).size()) << path;
    EXPECT_TRUE(content == byUpperName.at(upper(path))) << path;
    ++whole;
  }
  EXPECT_EQ(whole, 20u);

  // The restore onto a fresh card, killed in the middle: a file on the card has either its whole
  // content or a length that shows it is not complete (the library links the files it wrote into
  // their folders when it flushes, so a killed restore usually shows none of them).
  ASSERT_EQ(RunList("make2.xcl", "CFService \"CreatePartitions\", \"2\", \"SYSTEM=20 DATA1=0 USER=40\"\r\n").status, 0);
  fs::create_directories(pf.Work() / "full");
  fs::copy(staged / "USER", pf.Work() / "full" / "USER", fs::copy_options::recursive);
  size_t restored = 0;
  {
    // Killed once 20 of the 240 files went to the card.
    testsupport::HeldPausePoint written("card-file-written", 20);
    CKillWhen killer([&] { return written.Reached(); });
    RunPaused("restore.xcl", "CFRestoreFiles \"full\", \"USER:*\", \"2\"\r\n", written.Env());
    ASSERT_TRUE(killer.Killed()) << "the restore never came to its 20th file\n" << Log("restore.xcl");
  }
  const auto vol = Volumes(pf.Work() / "card2.img");
  ASSERT_EQ(vol.size(), 2u);
  const fs::path out = pf.root / "restored";
  fs::create_directories(out);
  RunShell(Mtools("mcopy -s -n -i '" + (pf.Work() / "card2.img").string() + "@@" + std::to_string(vol[1].first) + "' '::*' '" +
                  out.string() + "'"));
  for (const auto& [path, content] : Files(out)) {
    ASSERT_EQ(byUpperName.count(upper(path)), 1u) << path;
    const std::string& want = byUpperName.at(upper(path));
    if (content.size() == want.size()) EXPECT_TRUE(content == want) << path << " looks complete and is not";
    ++restored;
  }
  EXPECT_LT(restored, source.size()) << "killed in the middle";
}

}  // namespace

namespace {

// TRUE when a temporary name of a file being written lies below root.
bool HoldsTemporaryFile(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().rfind(".qapt-", 0) == 0) return true;
  return false;
}

// TRUE while the process has a file open for writing inside root: a backup file being written,
// under a hidden name or (a new file) under no name yet.
bool WritesInto(pid_t pid, const fs::path& root) {
  const std::string prefix = fs::weakly_canonical(root).string() + "/";
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (auto it = fs::directory_iterator(fds, ec); it != fs::directory_iterator(); it.increment(ec)) {
    const std::string target = fs::read_symlink(it->path(), ec).string();
    if (ec || target.rfind(prefix, 0) != 0) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + it->path().filename().string());
    std::string key;
    unsigned flags = 0;
    while (info >> key)
      if (key == "flags:" && (info >> std::oct >> flags)) break;
    if (flags & (O_WRONLY | O_RDWR)) return true;
  }
  return false;
}

// Whether a signal sent to the process has not reached it yet (pending for it or its threads).
bool SignalPending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key, mask;
  const unsigned long long bit = 1ull << (signal - 1);
  bool pending = false;
  while (status >> key) {
    if (key == "SigPnd:" || key == "ShdPnd:") {
      status >> mask;
      pending = pending || (std::stoull(mask, nullptr, 16) & bit) != 0;
    }
  }
  return pending;
}

}  // namespace

// A backup that gets SIGINT or SIGTERM while a file is being written (a new one under no name
// yet, one that replaces a file under a temporary name): broken off (one signal) or ended by the
// signal's usual course (a second one), it leaves no temporary file in the backup folder. The
// writer is held at its first file until the signals are sent.
TEST_F(CFFilesProcessTest, ASignalLeavesNoTemporaryFileOfTheBackup) {
  ASSERT_EQ(RunList("make.xcl", "CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 DATA1=0 USER=40\"\r\n").status, 0)
      << Log("make.xcl");
  const fs::path staged = pf.root / "staged";
  fs::create_directories(staged / "USER");
  for (int i = 0; i < 3; ++i) {
    std::string content(12u << 20, static_cast<char>('a' + i));
    for (size_t at = 0; at < content.size(); at += 4096) content[at] = static_cast<char>(at / 4096 + i);
    WriteText(staged / "USER" / ("BIG" + std::to_string(i) + ".BIN"), content);
  }
  ASSERT_NO_FATAL_FAILURE(PutOnCard(pf.Work() / "card1.img", 1, staged / "USER"));
  const fs::path backup = pf.Work() / "backup";
  const std::string list = "CFBackupFiles \"1\", \"USER:*\", \"backup\"\r\n";
  struct {
    int signal;
    int count;
    bool replaces;  // the backup folder holds the files already
    const char* name;
  } cases[] = {{SIGINT, 1, false, "SIGINT"},
               {SIGTERM, 1, false, "SIGTERM"},
               {SIGINT, 2, false, "SIGINT twice"},
               {SIGTERM, 1, true, "SIGTERM, files replaced"},
               {SIGTERM, 2, true, "SIGTERM twice, files replaced"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(backup);
    if (c.replaces) ASSERT_EQ(RunList("full.xcl", list).status, 0) << Log("full.xcl");
    testsupport::HeldPausePoint writing("host-file-being-written");
    std::atomic<bool> ended{false}, sent{false}, tempSeen{false};
    std::thread signaller([&] {
      if (!writing.WaitReached([&] { return ended.load(); })) return;
      const pid_t pid = ChildProgram();
      tempSeen = HoldsTemporaryFile(backup) || (pid && WritesInto(pid, backup));
      // A signal sent while the one before is still pending merges with it: each is sent once
      // the one before has reached the program.
      for (int k = 0; k < c.count; ++k) {
        while (k && SignalPending(pid, c.signal)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sent = kill(pid, c.signal) == 0;
      }
      // One signal breaks the run off: the writer goes on to see it. The second one ends the
      // program where it is held.
      if (c.count == 1) writing.Release();
    });
    const RunResult r = RunPaused("backup.xcl", list, writing.Env());
    ended = true;
    signaller.join();
    ASSERT_TRUE(sent) << "the writer never came to its first file\n" << Log("backup.xcl");
    EXPECT_TRUE(tempSeen) << "no file was being written when the signal came";
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(HoldsTemporaryFile(backup));
  }
}

// A card too small to hold partitions is named as such, with or without partition sizes, never as
// a card that does not exist.
// CFRestore of a card's image onto a larger card of another geometry: the card is partitioned
// anew and each volume holds the tree of the card the image was made of, clean for fsck.fat.
TEST_F(CFFilesProcessTest, AnImageRestoredOntoALargerCardCarriesEveryVolumesTree) {
  ASSERT_EQ(RunList("make.xcl", "CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 DATA1=0 USER=20\"\r\n").status, 0)
      << Log("make.xcl");
  const fs::path staged = pf.root / "staged";
  auto put = [&](const std::string& p, const std::string& content) {
    fs::create_directories((staged / p).parent_path());
    WriteText(staged / p, content);
  };
  put("SYSTEM/RPSHD/USERROM/0000001A.QV", ModuleFile("Motor", "motor"));
  // Lower-case 8.3 names, which mcopy keeps by the entry's case marks with no long name.
  put("USER/many/u28.bin", "u28");
  put("SYSTEM/Boot.txt", "boot");
  put("USER/Docs/Deeper/Notes.txt", "a");
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  put("USER/Big.dat", big);
  PutOnCard(pf.Work() / "card1.img", 0, staged / "SYSTEM");
  PutOnCard(pf.Work() / "card1.img", 1, staged / "USER");
  fs::resize_file(pf.Work() / "card2.img", 192ull << 20);

  const RunResult r =
      RunList("restore.xcl", "CFCreateImageFromCF \"1\", \"card1.zp2\"\r\nCFRestore \"2\", \"card1.zp2\"\r\n");
  ASSERT_EQ(r.status, 0) << Log("restore.xcl") << r.err;
  ExpectCleanVolumes(pf.Work() / "card2.img");
  const auto before = Volumes(pf.Work() / "card1.img"), after = Volumes(pf.Work() / "card2.img");
  ASSERT_EQ(after.size(), before.size());
  ASSERT_GE(after.size(), 2u);
  for (size_t v = 0; v < after.size(); ++v) {
    const auto expected = TakeFromCard(pf.Work() / "card1.img", static_cast<int>(v), "from1");
    const auto restored = TakeFromCard(pf.Work() / "card2.img", static_cast<int>(v), "from2");
    EXPECT_FALSE(expected.empty()) << v;
    EXPECT_EQ(Describe(restored), Describe(expected)) << v;
    EXPECT_TRUE(restored == expected) << v;
  }
  EXPECT_EQ(TakeFromCard(pf.Work() / "card2.img", 1, "from2").count("many/u28.bin"), 1u);
  // A backup of the restored card gives the names as spelt.
  const RunResult b = RunList("backup.xcl", "CFBackupFiles \"2\", \"*\", \"bk\"\r\n");
  ASSERT_EQ(b.status, 0) << Log("backup.xcl") << b.err;
  EXPECT_EQ(ReadText(pf.Work() / "bk" / "USER" / "many" / "u28.bin"), "u28") << Describe(Files(pf.Work() / "bk"));
}

TEST_F(CFFilesProcessTest, ACardTooSmallForARestoreIsToldSo) {
  fs::resize_file(pf.Work() / "card2.img", 1u << 20);
  fs::create_directories(pf.Work() / "backup" / "USER");
  WriteText(pf.Work() / "backup" / "USER" / "a.txt", "a");
  for (const char* sizes : {"", ", \"SYSTEM=20 DATA1=0 USER=20 BOOTLOADER=None\""}) {
    SCOPED_TRACE(sizes);
    const RunResult r = RunList("small.xcl", std::string("CFRestoreFiles \"backup\", \"USER:*\", \"2\"") + sizes + "\r\n");
    EXPECT_NE(r.status, 0);
    const std::string log = Log("small.xcl");
    EXPECT_NE(log.find("Die angegebene CF ist zu klein, um Partitionen darauf anzulegen."), std::string::npos) << log;
    EXPECT_EQ(log.find("existiert nicht"), std::string::npos) << log;
  }
}

// A backup folder holding two names of one folder that differ only in case: the card keeps the
// first (by its bytes), the other is named as left out and the line fails; the other files are
// restored. A temporary file a killed write left in the backup folder is never restored.
TEST_F(CFFilesProcessTest, ARestoreOfTwoNamesThatDifferOnlyInCaseNamesTheOneLeftOut) {
  ASSERT_EQ(RunList("make.xcl", "CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 DATA1=0 USER=20 BOOTLOADER=None\"\r\n")
                .status,
            0)
      << Log("make.xcl");
  const fs::path bk = pf.Work() / "bk" / "USER";
  fs::create_directories(bk / "Sub");
  WriteText(bk / "Dup.txt", "one");
  WriteText(bk / "DUP.TXT", "two");
  WriteText(bk / "ok.txt", "ok");
  WriteText(bk / "Sub" / "x.txt", "x");
  WriteText(bk / "SUB", "a file where the card gets a folder");
  WriteText(bk / ".ok.txt.tmp-Ab12Cd", "left by a killed write");
  for (const char* selection : {"*", "USER:*"}) {
    SCOPED_TRACE(selection);
    const RunResult r = RunList("case.xcl", std::string("CFRestoreFiles \"bk\", \"") + selection + "\", \"1\"\r\n");
    const std::string log = Log("case.xcl");
    EXPECT_NE(r.status, 0) << log;
    EXPECT_NE(log.find("Die Datei \"<DIR>\\bk\\USER\\Dup.txt\" wurde nicht kopiert: ihr Name "
                       "unterscheidet sich von \"<DIR>\\bk\\USER\\DUP.TXT\" nur in der Groß-/Kleinschreibung"),
              std::string::npos)
        << log;
    // A file after a folder of its name (the folders of a folder come first).
    EXPECT_NE(log.find("Die Datei \"<DIR>\\bk\\USER\\SUB\" wurde nicht kopiert: ihr Name "
                       "unterscheidet sich von \"<DIR>\\bk\\USER\\Sub\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("FEHLGESCHLAGEN"), std::string::npos) << log;
    EXPECT_EQ(Describe(TakeFromCard(pf.Work() / "card1.img", 1, "case-user")), "DUP.TXT (3)\nSub/x.txt (1)\nok.txt (2)\n");
  }
}

}  // namespace test_cf_files_process
