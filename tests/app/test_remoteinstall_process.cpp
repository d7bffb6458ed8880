// The remote-install structure made by the program as a process: "-silent" runs a list that
// puts a SysRom module into an update file (JTUpdateFileGenerate) and then builds the structure
// for three stations in a server folder and for one station in a card folder with a user tree.
// Both trees are compared with "diff -r" against trees the test writes from what the boot and
// the image settings must hold; the log against the expected log. A USB line stops a batch run.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/run_program.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/support/hostcards.h"
#include "tests/support/pausepoint.h"

namespace test_remoteinstall_process {

using namespace apptest;

namespace {

std::string AsText(const updtest::Bytes& b) { return std::string(b.begin(), b.end()); }

void Put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  WriteText(p, text);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

using hostcards::Quote;

// What a station's structure holds: its image settings, the system files of the update file, the
// application's modules and, with a user tree, the user files.
struct TStation {
  std::string name;    // folder and file name
  std::string prefix;  // of every Source name
  bool userTree = false;
};

class RemoteInstallProcess : public ::testing::Test {
protected:
  void SetUp() override {
    using namespace updtest;
    fs::create_directories(f.root / "tmp");
    fs::create_directories(f.root / "reg");
    qvm = AsText(Module("QVM1", 40));
    sysDat = AsText(Pattern(50, 9));
    cfg = AsText(Pattern(20, 1));
    image = AsText(Pattern(100, 3));
    extra = AsText(Module("EXTRA", 30, 0x33));
    rom = AsText(Module("ROMMOD", 20, 0x11));
    sys = AsText(Module("SYSMOD", 24, 0x22));
    Put(f.Work() / "base.qv",
        AsText(UpdateFile({VersionSection("V4.10", "C:/BOOT/jtboot.bin", "C:\\qvm", "C:\\sys"),
                           ImageSection(Pattern(100, 3)), ModuleRecords("/QvmSection", {{"qvm1.qv", Module("QVM1", 40)}}),
                           SystemSection({{"sys.dat", Pattern(50, 9)}}), FilesSection("C:\\data", {{"cfg.txt", Pattern(20, 1)}})})));
    Put(f.Work() / "extra.qv", extra);
    Put(f.Work() / "rom.qv", rom);
    Put(f.Work() / "sys.qv", sys);
    Put(f.Work() / "ram.qv", AsText(Module("RAMMOD", 16, 0x44)));
    Put(f.Work() / "user" / "top.txt", "TOP");
    Put(f.Work() / "user" / "sub" / "x.cfg", "X");
    Put(f.Work() / "user" / ".hidden" / "secret.txt", "never installed");
    Put(f.Work() / "app.xcl", Lines({"Download \"JT894_01.qv\", \"ROM\"", "Download \"rom.qv\", \"ROM\"",
                                     "Download \"sys.qv\", \"SYSROM\"", "Download \"ram.qv\", \"RAM\""}));
  }

  // The image settings of a station, line by line as the boot reads them.
  std::string ImageSettings(const TStation& s) const {
    const std::string src = s.prefix + s.name + "/";
    auto file = [&](const std::string& from, const std::string& to) {
      return "    <File Source=\"" + src + from + "\" Destination=\"" + to + "\"/>";
    };
    std::vector<std::string> l = {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<?QV Image Settings Version=\"1.0\"?>",
                                  "<ImageSettings>", "  <Section Id=\"System\" Version=\"V4.10\">",
                                  "    <Partition Id=\"C\" Name=\"SYSTEM\" Device=\"ata0\" Size=\"50m\" Format=\"yes\"/>",
                                  "    <Partition Id=\"D\" Name=\"RPSHD\" Device=\"ata0\" Size=\"20m\" Format=\"yes\"/>",
                                  "    <Partition Id=\"E\" Name=\"RPSHDS\" Device=\"ata0\" Size=\"20m\" Format=\"yes\"/>"};
    if (s.userTree) l.push_back("    <Partition Id=\"F\" Name=\"USER\" Device=\"ata0\" Format=\"no\"/>");
    // The boot image comes last.
    for (const std::string& x : {file("system/qvm/qvm1.qv", "C:/qvm"), file("system/sys/sys.dat", "C:/sys"),
                                 file("system/data/cfg.txt", "C:/data"), file("system/BOOT/jtboot.bin", "C:/BOOT"),
                                 std::string("    <Reboot Type=\"cold\"/>"), std::string("  </Section>"),
                                 std::string("  <Section Id=\"Application\" Version=\"A1\">"),
                                 std::string("    <Partition Id=\"D\" Name=\"RPSHD\" Format=\"yes\"/>"),
                                 std::string("    <Partition Id=\"E\" Name=\"RPSHDS\" Format=\"yes\"/>")})
      l.push_back(x);
    if (s.userTree) l.push_back("    <Partition Id=\"F\" Name=\"USER\" Format=\"no\"/>");
    // The update file's SysRom module first, then the list's modules; a JT894 numbers from 3 and
    // its RAM module gets no file.
    for (const char* m : {"SYSROM/00000003.qv", "USERROM/00000004.qv", "SYSROM/00000005.qv"}) {
      const std::string folder = std::string(m).substr(0, std::string(m).find('/'));
      l.push_back(file(std::string("application/") + m, "D:/RPSHD/" + folder));
      l.push_back(file(std::string("application/") + m, "E:/RPSHDS/" + folder));
    }
    if (s.userTree) {
      l.push_back(file("user/sub/x.cfg", "F:/sub"));
      l.push_back(file("user/top.txt", "F:"));
    }
    l.push_back("    <Reboot Type=\"cold\"/>");
    l.push_back("  </Section>");
    l.push_back("</ImageSettings>");
    return Lines(l);
  }

  void StageStation(const fs::path& folder, const TStation& s) const {
    const fs::path d = folder / s.name;
    Put(d / (s.name + ".xml"), ImageSettings(s));
    Put(d / "system" / "qvm" / "qvm1.qv", qvm);
    Put(d / "system" / "sys" / "sys.dat", sysDat);
    Put(d / "system" / "data" / "cfg.txt", cfg);
    Put(d / "system" / "BOOT" / "jtboot.bin", image);
    Put(d / "application" / "SYSROM" / "00000003.qv", extra);
    Put(d / "application" / "USERROM" / "00000004.qv", rom);
    Put(d / "application" / "SYSROM" / "00000005.qv", sys);
    if (s.userTree) {
      Put(d / "user" / "top.txt", "TOP");
      Put(d / "user" / "sub" / "x.cfg", "X");
    }
  }

  static std::string BootSettings(const std::vector<std::pair<std::string, std::string>>& stations, const std::string& prefix) {
    std::vector<std::string> l = {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<?QV Boot Settings Version=\"1.0\"?>",
                                  "<BootSettings>"};
    for (const auto& [attribute, name] : stations) {
      l.push_back("  <Station " + attribute + ">");
      l.push_back("    <Include Name=\"" + prefix + name + "/" + name + ".xml\"/>");
      l.push_back("  </Station>");
    }
    l.push_back("</BootSettings>");
    return Lines(l);
  }

  // diff -r of two folders: empty when they hold the same files with the same bytes.
  static std::string Diff(const fs::path& expected, const fs::path& actual) {
    const fs::path out = actual.parent_path() / (actual.filename().string() + ".diff");
    std::system(("diff -r " + Quote(expected) + " " + Quote(actual) + " > " + Quote(out) + " 2>&1").c_str());
    return ReadText(out);
  }

  ProgramFolder f;
  std::string qvm, sysDat, cfg, image, extra, rom, sys;
};

TEST_F(RemoteInstallProcess, ServerAndCardTreesAsTheBootReadsThem) {
  const std::string tail = "\"SAFE\", \"SYSTEM=50MB DATA1=20MB DATA2=20MB\"";
  const std::vector<std::string> list = {
      "JTUpdateFileGenerate \"base.qv\", \"JT894_01.qv\", \"extra.qv\"",
      "RemoteInstallGenerate \"app.xcl\", \"out\\jtnbcfg.xml\", \"srv\", \"V4.10\", \"A1\", \"Node=3\", " + tail,
      "RemoteInstallGenerate \"app.xcl\", \"out\\jtnbcfg.xml\", \"srv\", \"V4.10\", \"A1\", \"MACID=00:1A:2B:3C:4D:5E\", " + tail,
      "RemoteInstallGenerate \"app.xcl\", \"out\\jtnbcfg.xml\", \"srv\", \"V4.10\", \"A1\", \"Node=default\", " + tail,
      "RemoteInstallGenerate \"app.xcl\", \"<CF>TargetDirectory=card\", \"\", \"V4.10\", \"A1\", \"Node=3\", " + tail +
          ", \"user\"",
  };
  Put(f.Work() / "top.xcl", Lines(list));
  const RunResult r = f.Run({"-silent", (f.Work() / "top.xcl").string(), (f.Work() / "top.log").string()},
                            {"TMPDIR=" + (f.root / "tmp").string(), "QAPT_REGISTRY_DIR=" + (f.root / "reg").string()});
  ASSERT_EQ(r.status, 0) << r.err << ReadText(f.Work() / "top.log");

  std::vector<std::string> log = {"ABLAUF GESTARTET: <TIME>", "1: @START@ \"<DIR>\\top.xcl\""};
  for (size_t i = 0; i < list.size(); ++i) {
    log.push_back(std::to_string(i + 2) + ": " + list[i]);
    log.push_back(list[i] + " ERFOLGREICH");
  }
  log.push_back(std::to_string(list.size() + 2) + ": @END@ \"<DIR>\\top.xcl\"");
  log.push_back("ABLAUF FERTIG (ERFOLGREICH): <TIME>");
  EXPECT_EQ(MaskLog(ReadText(f.Work() / "top.log"), f.WindowsForm(f.Work())), Lines(log));

  const fs::path expect = f.root / "expect";
  const std::string mac = "JT894_00-1a-2b-3c-4d-5e";
  Put(expect / "out" / "jtnbcfg.xml",
      BootSettings({{"Node=\"3\"", "JT894_3"}, {"Mac=\"00-1a-2b-3c-4d-5e\"", mac}, {"Node=\"default\"", "JT894_default"}},
                   "srv/"));
  for (const std::string& name : {std::string("JT894_3"), mac, std::string("JT894_default")})
    StageStation(expect / "out", {name, "srv/"});
  Put(expect / "card" / "jtnbcfg.xml", BootSettings({{"Node=\"3\"", "JT894_3"}}, ""));
  StageStation(expect / "card", {"JT894_3", "", true});
  EXPECT_EQ(Diff(expect / "out", f.Work() / "out"), "");
  EXPECT_EQ(Diff(expect / "card", f.Work() / "card"), "");
  // The program's own runtime folder stays; no scratch file of the runs does.
  for (const auto& e : fs::directory_iterator(f.root / "tmp"))
    if (e.path().filename() != "runtime") ADD_FAILURE() << "left: " << e.path();
}

// A USB line in a batch run: nobody picks the drive, so the run stops at once, writes nothing and
// does not wait for anyone.
TEST_F(RemoteInstallProcess, AUsbLineWithNobodyAtTheScreenStopsTheRun) {
  fs::create_directories(f.Work() / "stick");
  Put(f.Work() / "base.xcl", Lines({"Download \"base.qv\", \"ROM\"", "Download \"rom.qv\", \"ROM\""}));
  Put(f.Work() / "top.xcl",
      Lines({"RemoteInstallGenerate \"base.xcl\", \"<USB>\", \"\", \"\", \"A1\", \"Node=3\", \"SAFE\", \"\"",
             "RemoteInstallGenerate \"base.xcl\", \"out\\jtnbcfg.xml\", \"\", \"\", \"A1\", \"Node=3\", \"SAFE\", \"\""}));
  const RunResult r = f.Run({"-silent", (f.Work() / "top.xcl").string(), (f.Work() / "top.log").string()},
                            {"TMPDIR=" + (f.root / "tmp").string(), "QAPT_REGISTRY_DIR=" + (f.root / "reg").string(),
                             "QAPT_DRIVES=E=" + (f.Work() / "stick").string()});
  EXPECT_EQ(r.status, 28331 & 0xFF) << r.err;
  EXPECT_NE(r.err.find("exit code 28331"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(f.Work() / "stick"));
  EXPECT_FALSE(fs::exists(f.Work() / "out")) << "the run went on after the USB line";
  EXPECT_LT(r.seconds, 60.0);
}

// The hidden temporary files below a folder (a writer's ".<name>.tmp-XXXXXX").
std::vector<std::string> TempFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(e.path().string());
  return found;
}

// A user folder with two names of one folder that differ only in case (files, and folders): the
// card that gets the tree holds one of each, so the other is named with the files that could
// not be copied and the line fails; the rest is installed. A temporary file a killed write left
// in the user folder is never installed.
TEST_F(RemoteInstallProcess, NamesThatDifferOnlyInCaseAreNamedAsNotCopied) {
  Put(f.Work() / "u" / "Dup.txt", "one");
  Put(f.Work() / "u" / "DUP.TXT", "two");
  Put(f.Work() / "u" / "SUB" / "b.txt", "b");
  Put(f.Work() / "u" / "sub" / "a.txt", "a");
  Put(f.Work() / "u" / ".keep.txt.tmp-Ab12Cd", "left by a killed write");
  const std::string line = "RemoteInstallGenerate \"app.xcl\", \"<CF>TargetDirectory=card\", \"\", \"V4.10\", \"A1\", "
                           "\"Node=3\", \"SAFE\", \"SYSTEM=50MB DATA1=20MB DATA2=20MB\", \"u\"";
  Put(f.Work() / "top.xcl", Lines({"JTUpdateFileGenerate \"base.qv\", \"JT894_01.qv\", \"extra.qv\"", line}));
  const RunResult r = f.Run({"-silent", (f.Work() / "top.xcl").string(), (f.Work() / "top.log").string()},
                            {"TMPDIR=" + (f.root / "tmp").string(), "QAPT_REGISTRY_DIR=" + (f.root / "reg").string()});
  const std::string log = MaskLog(ReadText(f.Work() / "top.log"), f.WindowsForm(f.Work()));
  EXPECT_NE(r.status, 0) << log;
  EXPECT_EQ(log.find(line + " ERFOLGREICH"), std::string::npos) << log;
  EXPECT_NE(log.find("Folgende Dateien konnten nicht kopiert werden (alle anderen wurden kopiert):"), std::string::npos)
      << log;
  // The second of each pair by its bytes; the first is installed.
  EXPECT_NE(log.find("<DIR>\\u\\Dup.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("<DIR>\\u\\sub"), std::string::npos) << log;
  EXPECT_EQ(log.find("<DIR>\\u\\DUP.TXT"), std::string::npos) << log;
  const fs::path user = f.Work() / "card" / "JT894_3" / "user";
  EXPECT_EQ(ReadText(user / "DUP.TXT"), "two");
  EXPECT_EQ(ReadText(user / "SUB" / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(user / "Dup.txt"));
  EXPECT_FALSE(fs::exists(user / "sub"));
  EXPECT_EQ(TempFiles(f.Work() / "card"), std::vector<std::string>{});
}

// A run killed while a file that replaces one of an earlier tree waits under its hidden
// temporary name leaves that file behind; the next run into the tree removes it, so the tree
// that goes to the controller holds only its own files.
TEST_F(RemoteInstallProcess, TheNextRunRemovesTheTemporaryFilesOfAKilledOne) {
  const std::vector<std::string> env = {"TMPDIR=" + (f.root / "tmp").string(), "QAPT_REGISTRY_DIR=" + (f.root / "reg").string()};
  Put(f.Work() / "make.xcl", Lines({"JTUpdateFileGenerate \"base.qv\", \"JT894_01.qv\", \"extra.qv\""}));
  ASSERT_EQ(f.Run({"-silent", (f.Work() / "make.xcl").string()}, env).status, 0);
  Put(f.Work() / "top.xcl",
      Lines({"RemoteInstallGenerate \"app.xcl\", \"<CF>TargetDirectory=card\", \"\", \"V4.10\", \"A1\", \"Node=3\", "
             "\"SAFE\", \"SYSTEM=50MB DATA1=20MB DATA2=20MB\", \"user\""}));
  const std::vector<std::string> run = {"-silent", (f.Work() / "top.xcl").string()};
  ASSERT_EQ(f.Run(run, env).status, 0);
  ASSERT_EQ(TempFiles(f.Work() / "card"), std::vector<std::string>{});
  {
    testsupport::HeldPausePoint held("temp-file-written");
    std::vector<std::string> heldEnv = env;
    heldEnv.push_back(held.Env());
    const pid_t pid = f.Start(run, heldEnv);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(held.WaitReached([&] {
      siginfo_t info{};
      return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }));
    ::kill(pid, SIGKILL);
    f.Finish(pid);
  }
  ASSERT_EQ(TempFiles(f.Work() / "card").size(), 1u) << "the killed run left its file under its temporary name";
  EXPECT_EQ(f.Run(run, env).status, 0);
  EXPECT_EQ(TempFiles(f.Work() / "card"), std::vector<std::string>{});
}

}  // namespace

}  // namespace test_remoteinstall_process
