// Whole runs against the simulated controller where files are not what they should be: output
// files that cannot be written, a log that cannot be created, Include lines that do not parse or
// are refused, pipes where files are expected, and files that are no module files. Every case
// ends its line with a clear text, and the run's exit code is not 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "outside/qapcom/qapsim.h"
#include "platform/win/seams.h"
#include "tests/engine/run_support.h"

namespace {

bool HasRowStarting(const TRunOutcome& o, const std::string& start) {
  return std::any_of(o.rows.begin(), o.rows.end(), [&](const std::string& r) { return r.rfind(start, 0) == 0; });
}

class FileHardeningTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallEngineTestResources();
    FixTestClock();
    wintest::ClearResponders();
    QapSim::ResetStations();
    QapSim::SetStateDirectory(folder.Host() + "/state");
    // "blocked" is a file: nothing can be created below it.
    folder.Write("blocked", "a file, no folder");
  }
  void TearDown() override {
    ReleaseTestClock();
    wintest::ClearResponders();
    QapSim::ResetStations();
    g_StartMode = START_INTERACTIVE;
  }
  TRunOutcome Run(const std::string& lines, const char* log = "Log.txt") {
    folder.Write("case.xcl", lines);
    return RunListFile(folder.WinPath("case.xcl"), log, TRunOptions());
  }
  std::string Win(const std::string& relative) const { return folder.WinPath(relative).str(); }
  TestFolder folder;
};

TEST_F(FileHardeningTest, AnOutputFileThatCannotBeWrittenFailsItsLine) {
  struct TCase {
    const char* line;
    const char* keyword;
  } cases[] = {
      {"ModuleList \"blocked\\modules.txt\"", "ModuleList"},
      {"VariableListGlobal \"blocked\\vars.txt\"", "VariableListGlobal"},
      {"HWInfo \"ALL\", \"blocked\\tree.txt\"", "HWInfo"},
      {"ReadVariable \"gTemp\", \"REAL\", \"blocked\\werte.txt\"", "ReadVariable"},
      {"ReadVariable \"gTemp\", \"REAL\", \"blocked\\werte.txt\", \"APPEND\"", "ReadVariable"},
  };
  for (const TCase& c : cases) {
    TRunOutcome o = Run(std::string(kConnection) + c.line + "\r\n");
    const std::string after = std::strrchr(c.line, '\\') + 1;
    const std::string name = Win("blocked\\" + after.substr(0, after.find('"')));
    // The file's folder cannot be there (a file stands in its place): the row says so.
    EXPECT_TRUE(HasRowStarting(o, "Ausgabedatei \"" + name +
                                      "\" konnte nicht geschrieben werden: Das Verzeichnis ist nicht vorhanden."))
        << c.line << "\n" << Dump(o);
    EXPECT_FALSE(HasRowStarting(o, std::string(c.line) + " ERFOLGREICH")) << c.line << "\n" << Dump(o);
    EXPECT_NE(o.exitCode, 0) << c.line;
  }
}

TEST_F(FileHardeningTest, AModuleListFileIsReplacedWhole) {
  folder.Write("modules.txt", "older list");
  chmod((folder.Host() + "/modules.txt").c_str(), 0444);
  TRunOutcome o = Run(std::string(kConnection) + "ModuleList \"modules.txt\"\r\n");
  EXPECT_NE(o.exitCode, 0) << Dump(o);
  EXPECT_EQ(folder.Read("modules.txt"), "older list");
  chmod((folder.Host() + "/modules.txt").c_str(), 0644);
  o = Run(std::string(kConnection) + "ModuleList \"modules.txt\"\r\n");
  EXPECT_EQ(o.exitCode, 0) << Dump(o);
  EXPECT_EQ(folder.Read("modules.txt").rfind("[Modulliste]\r\n", 0), 0u);
}

TEST_F(FileHardeningTest, ALogThatCannotBeCreatedStopsTheRunLikeAWriteProtectedOne) {
  folder.Write("readonly.log", "");
  chmod((folder.Host() + "/readonly.log").c_str(), 0444);
  for (const char* log : {"blocked\\run.log", "readonly.log"}) {
    TRunOutcome o = Run("Remark \"eins\"\r\nRemark \"zwei\"\r\n", log);
    EXPECT_EQ(o.exitCode, 28331) << log << "\n" << Dump(o);
    EXPECT_FALSE(HasRowStarting(o, "2: Remark")) << log << "\n" << Dump(o);
  }
}

TEST_F(FileHardeningTest, IncludeLinesThatDoNotParseOrAreRefusedFailWithTheirReason) {
  folder.Write("self.xcl", "Include \"self.xcl\"\r\n");
  folder.Write("back.xcl", "Include \"case.xcl\"\r\n");
  for (int i = 0; i < 40; ++i)
    folder.Write("d" + std::to_string(i) + ".xcl", "Include \"d" + std::to_string(i + 1) + ".xcl\"\r\n");
  struct TCase {
    const char* line;
    std::string row;
    int code;
  } cases[] = {
      {"Include", "Syntax-Fehler in der Kommandozeile: \"Include\"", 28325},
      {"Include \"self.xcl", "Syntax-Fehler in der Kommandozeile: \"Include \"self.xcl\"", 28325},
      {"IncludeAll \"self.xcl\"", "Unbekannter Befehl: \"IncludeAll \"self.xcl\"\"", 28327},
      // A refused file is there: no code of a missing file, the line fails with no code of its
      // own, and the run it breaks off ends with the break-off's.
      {"Include \"self.xcl\"",
       "Datei \"" + Win("self.xcl") + "\" wird nicht eingebunden: sie bindet sich selbst ein", 28331},
      // The run's list includes a file that includes the list again.
      {"Include \"back.xcl\"",
       "Datei \"" + Win("case.xcl") + "\" wird nicht eingebunden: sie bindet sich selbst ein", 28331},
      {"Include \"d0.xcl\"", "Datei \"" + Win("d31.xcl") + "\" wird nicht eingebunden: mehr als 32 Include-Ebenen.",
       28331},
  };
  for (const TCase& c : cases) {
    TRunOutcome o = Run(std::string(c.line) + "\r\nRemark \"nie\"\r\n");
    EXPECT_TRUE(HasRowStarting(o, c.row)) << c.line << "\n" << Dump(o);
    EXPECT_EQ(o.exitCode, c.code) << c.line << "\n" << Dump(o);
    // A run that goes on after a refused Include ends with 1, as after any failure without a code.
    if (c.code == 28331) {
      TRunOutcome on = Run("OnErrorResume\r\n" + std::string(c.line) + "\r\nRemark \"weiter\"\r\n");
      EXPECT_EQ(on.exitCode, 1) << c.line << "\n" << Dump(on);
      EXPECT_NE(Dump(on).find("Remark \"weiter\""), std::string::npos) << Dump(on);
    }
  }
}

TEST_F(FileHardeningTest, APipeWhereAFileIsExpectedFailsAtOnce) {
  ASSERT_EQ(mkfifo((folder.Host() + "/pipe.xcl").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder.Host() + "/pipe.qv").c_str(), 0600), 0);
  struct TCase {
    std::string lines;
    std::string row;
    int code;
  } cases[] = {
      // A pipe given as a list is there, but is no file: named as what it is, with the code of a
      // list that cannot be read.
      {"Include \"pipe.xcl\"\r\n", "Datei \"" + Win("pipe.xcl") + "\" wird nicht gelesen: sie ist keine Datei, sondern eine Pipe.",
       28320},
      // A pipe given as a module is there, but is no module file: the reader's code.
      {std::string(kConnection) + "Download \"pipe.qv\", \"RAM\"\r\n",
       "Datei \"" + Win("pipe.qv") + "\" ist keine gültige Moduldatei.", 1007},
  };
  for (const TCase& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    TRunOutcome o = Run(c.lines);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(HasRowStarting(o, c.row)) << c.lines << Dump(o);
    EXPECT_EQ(o.exitCode, c.code) << c.lines << Dump(o);
  }
}

TEST_F(FileHardeningTest, AFileThatIsNoModuleFileIsNeverSent) {
  folder.Write("empty.qv", "");
  static const char kRandom[] = "\x13\x37 no module at all, just bytes \xff\xfe";
  folder.Write("random.qv", std::string(kRandom, sizeof kRandom - 1));
  // A real module file cut in half.
  std::string example;
  {
    FILE* f = std::fopen(PROJECT_SOURCE_DIR "/examples/example.qv", "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) example.append(buf, n);
    std::fclose(f);
  }
  folder.Write("cut.qv", example.substr(0, example.size() / 2));
  for (const char* name : {"empty.qv", "random.qv", "cut.qv"}) {
    TRunOutcome o = Run(std::string(kConnection) + "Download \"" + name + "\", \"RAM\"\r\n");
    EXPECT_TRUE(HasRowStarting(o, "Datei \"" + Win(name) + "\" ist keine g\xC3\xBCltige Moduldatei.")) << name << "\n"
                                                                                                     << Dump(o);
    EXPECT_FALSE(HasRowStarting(o, "QAP Fehler")) << name << "\n" << Dump(o);
    EXPECT_GE(o.exitCode, 1000) << name;
    EXPECT_LT(o.exitCode, 1200) << name;
  }
}

}  // namespace
