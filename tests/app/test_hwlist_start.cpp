// The hardware-list start mode: the program writes "HWList.txt" in its binary folder from a
// folder of hardware-configuration files, keeps the old list as "HWList.bak", and closes.
#include <gtest/gtest.h>

#include "tests/app/run_program.h"

namespace test_hwlist_start {

using namespace apptest;

namespace {

TEST(HardwareListStart, GeneratesTheListAndKeepsTheOldOne) {
  ProgramFolder f;
  fs::path bin = f.root / "bin", hwc = f.root / "hwc";
  fs::create_directories(bin);
  fs::create_directories(hwc);
  WriteText(bin / "HWList.txt", "Old, 1, 1, -1, 0, 0, 0\r\n");
  WriteText(hwc / "cpu.hwc", "longname: 7996CPU\r\nmodno: 10 cpu\r\nfamily: 7996\r\n");
  for (const char* mode : {"-silenthwlist", "-showtask"}) {
    RunResult r = f.Run({"-genhwlist", mode, "-BINDIR:" + bin.string(), "-HWCDIR:" + hwc.string()});
    EXPECT_EQ(r.status, 0) << mode << " " << r.err;
    EXPECT_EQ(ReadText(bin / "HWList.txt"), "7996CPU, 2, 10, -1, 1, 0, 0\r\n") << mode;
    // Shown, the dialog reports the list it wrote; hidden, it says nothing.
    bool message = r.err.find("Hardwareliste erfolgreich angelegt in") != std::string::npos;
    EXPECT_EQ(message, std::string(mode) == "-showtask") << r.err;
  }
  EXPECT_EQ(ReadText(bin / "HWList.bak"), "7996CPU, 2, 10, -1, 1, 0, 0\r\n");
}

TEST(HardwareListStart, FolderErrorsEndWithTheirCodes) {
  ProgramFolder f;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* text;
  } cases[] = {
      {{"-genhwlist"}, 28333, "Kein HWC-Verzeichnis festgelegt!"},
      {{"-genhwlist", "-HWCDIR:" + (f.root / "none").string()}, 28332, "existiert nicht."},
  };
  for (const Case& c : cases) {
    RunResult r = f.Run(c.args);
    EXPECT_EQ(r.status, c.code & 0xFF) << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_EQ(LastLine(r.err), "exit code " + std::to_string(c.code)) << r.err;
  }
}

// The list in the binary folder is read at start-up: a run names the modules of the tree by it.
TEST(HardwareListStart, ABatchRunNamesModulesFromTheListOfTheBinaryFolder) {
  ProgramFolder f;
  fs::path bin = f.root / "bin";
  fs::create_directories(bin);
  WriteText(bin / "HWList.txt", "TQCPU, 1, 7, -1, 1, 0, 0\r\n");
  // One CPU entry: module 7 in slot 3 of a family 1 controller.
  WriteText(f.root / "stations.txt",
            "[station S1]\nmatch = COM1\nhardware = 01000000 00000000 01000000 3007ffff0103\n");
  fs::path list = f.Work() / "hw.xcl", log = f.Work() / "hw.log";
  WriteText(list, "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\nHWInfo \"SL3\"\r\n");
  RunResult r = f.Run({"-silent", "-BINDIR:" + bin.string(), list.string(), log.string()},
                      {"QAPCOM_STATION_FILE=" + (f.root / "stations.txt").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = ReadText(log);
  EXPECT_NE(text.find("HWInfo \"SL3\"\r\nTQCPU\r\nHWInfo \"SL3\" ERFOLGREICH"), std::string::npos) << text;
}

}  // namespace

}  // namespace test_hwlist_start
