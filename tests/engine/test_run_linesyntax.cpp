// A command line's syntax inside whole runs: the line is parsed once, by its keyword's row, before
// its family's run function; a line the row's parser refuses fails as a syntax error and ends the
// run before its command sends or writes anything, while the run's own keywords read their lines
// themselves.
#include <gtest/gtest.h>

#include "tests/engine/run_support.h"

namespace {

class RunLineSyntaxTest : public ::testing::Test {
protected:
  void SetUp() override { FixTestClock(); }
  void TearDown() override { ReleaseTestClock(); }
  TRunOutcome Run(const std::string& list) {
    folder.Write("syntax.xcl", list);
    TRunOptions options;
    options.createLog = 0;
    return RunListFile(folder.WinPath("syntax.xcl"), "Log.txt", options);
  }
  TestFolder folder;
};

TEST_F(RunLineSyntaxTest, ACommandLineItsRowRefusesFailsAsASyntaxErrorAndEndsTheRun) {
  const char* const lines[] = {
      "Upload \"MODUL\"",         // no file
      "Download",                 // no file (its step resets the module-list flags first)
      "HWInfo",                   // no slot
      "SnapShot",                 // no file
      "ReadErrorLogBook \"\"",    // a file argument that names no file
      "VariableListFile",         // no template
      "TransferOSBTL",            // no file (its step drops the module store first)
  };
  for (const char* line : lines) {
    TRunOutcome o = Run(std::string(line) + "\r\nSetVar \"Nie\", \"x\"\r\n");
    EXPECT_TRUE(HasRow(o, "Syntax-Fehler in der Kommandozeile: \"" + std::string(line) + "\""))
        << line << "\n" << Dump(o);
    EXPECT_EQ(o.exitCode, 28325) << line;
    EXPECT_EQ(o.result, CString("E#28325")) << line;
    EXPECT_EQ(o.rows.back(), "ABLAUF ABGEBROCHEN: 07-03-2026, 09:05:04") << line;
    for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar \"Nie\""), std::string::npos) << line;
  }
}

TEST_F(RunLineSyntaxTest, TheRunsOwnMarkersAndRemarksPassWhateverTheirLinesSay) {
  TRunOutcome o = Run(
      "@START@\r\n"
      "Remark\r\n"
      "Label:\r\n"
      "@END@ \"x\", \"y\"\r\n"
      "SetVar \"Da\", \"x\"\r\n");
  EXPECT_EQ(o.exitCode, 0) << Dump(o);
  for (const auto& row : o.rows) EXPECT_EQ(row.find("Syntax-Fehler"), std::string::npos) << Dump(o);
  EXPECT_EQ(o.rows.back(), "ABLAUF FERTIG (ERFOLGREICH): 07-03-2026, 09:05:04") << Dump(o);
}

}  // namespace
