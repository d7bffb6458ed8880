// The variable keywords in whole runs against the simulated controller: ReadVariable with its
// file, WriteVariable with a value or a value file, WriteVariableUser's prompt, and writing a value
// list with WriteVariableListToPLC; and the value-file look-up on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/globals.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/variablecmds.h"
#include "engine/run/prompts.h"
#include "outside/qapcom/qapsim.h"
#include "platform/win/seams.h"
#include "tests/engine/run_support.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    snprintf(b, sizeof b, "%02X", c);
    s += b;
  }
  return s;
}

class VariableRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallEngineTestResources();
    FixTestClock();
    wintest::ClearResponders();
    QapSim::ResetStations();
    QapSim::SetStateDirectory(folder.Host() + "/state");
  }
  void TearDown() override {
    ReleaseTestClock();
    wintest::ClearResponders();
    QapSim::ResetStations();
    g_StartMode = START_INTERACTIVE;
  }
  TRunOutcome Run(const std::string& lines, int breakOnError = 1) {
    folder.Write("vars.xcl", std::string(kConnection) + lines);
    TRunOptions options;
    options.breakOnError = breakOnError;
    return RunListFile(folder.WinPath("vars.xcl"), "Log.txt", options);
  }
  std::string Bytes(const char* task, const char* name) {
    return Hex(QapSim::GetVariableBytes(QapSim::kDefaultStation, task, name));
  }
  TestFolder folder;
};

}  // namespace

// An appended line keeps the encoding the file has: a Windows-1252 file gets the value in 1252
// (the file never ends in two encodings), a UTF-8 file in UTF-8, and a 1252 file whose new line
// holds a character 1252 lacks is written whole as UTF-8.
TEST_F(VariableRunTest, ReadVariableAppendsInTheEncodingOfItsFile) {
  struct Case {
    const char* what;
    std::string before;  // the file's bytes
    const char* value;   // written to gName first (UTF-8)
    std::string after;
  } cases[] = {
      {"1252 file", "M\xFCller\r\n", "Gr\xC3\xBC\xC3\x9F" "e",
       "M\xFCller\r\ngName, GLOBAL, STRING, \"Gr\xFC\xDF" "e\"\r\n"},
      {"UTF-8 file", "M\xC3\xBCller\r\n", "Gr\xC3\xBC\xC3\x9F" "e",
       "M\xC3\xBCller\r\ngName, GLOBAL, STRING, \"Gr\xC3\xBC\xC3\x9F" "e\"\r\n"},
      {"1252 file, a character 1252 lacks", "M\xFCller\r\n", "\xCE\xA9",
       "M\xC3\xBCller\r\ngName, GLOBAL, STRING, \"\xCE\xA9\"\r\n"},
  };
  for (const Case& c : cases) {
    folder.Write("werte.txt", c.before);
    TRunOutcome o = Run(std::string("WriteVariable \"gName\", \"STRING\", \"") + c.value +
                        "\"\r\nReadVariable \"gName\", \"STRING\", \"werte.txt\", \"APPEND\"\r\n");
    EXPECT_EQ(o.exitCode, 0) << c.what << Dump(o);
    EXPECT_EQ(Hex(folder.Read("werte.txt")), Hex(c.after)) << c.what;
  }
}

TEST_F(VariableRunTest, ReadVariableGivesTheValueAndWritesItsFile) {
  struct Case {
    const char* options;  // behind the file
    const char* expected;
  } cases[] = {
      {", \"APPEND\"", "MAINTASK\\counter, LOCAL, INT, 5\r\nMAINTASK\\counter, LOCAL, INT, 5\r\n"},
      {"", "MAINTASK\\counter, LOCAL, INT, 5\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder.Host() + "/werte.txt");
    folder.Write("werte.txt", "alt\r\n");
    std::string line = std::string("ReadVariable \"MAINTASK\\counter\", \"INT\", \"werte.txt\"") + c.options + "\r\n";
    TRunOutcome o = Run(line + line);
    EXPECT_EQ(o.exitCode, 0) << Dump(o);
    EXPECT_TRUE(HasRow(o, "5")) << Dump(o);
    EXPECT_EQ(o.result, CString("5"));
    std::string expected = c.options[0] ? std::string("alt\r\n") + c.expected : c.expected;
    EXPECT_EQ(folder.Read("werte.txt"), expected) << c.options;
  }
  // Global variables of each type, no file, and a file that cannot be written: the value is still
  // the line's result, and the line fails with the file's text.
  TRunOutcome o = Run(
      "ReadVariable \"gName\", \"STRING\"\r\n"
      "ReadVariable \"gOn\", \"BOOL\"\r\n"
      "ReadVariable \"gTemp\", \"REAL\", \"fehlt\\werte.txt\"\r\n",
      0);
  EXPECT_TRUE(HasRow(o, "\"QAP\"")) << Dump(o);
  EXPECT_TRUE(HasRow(o, "1")) << Dump(o);
  EXPECT_TRUE(HasRow(o, "21.500000")) << Dump(o);
  EXPECT_EQ(o.result, CString("21.500000"));
  // A missing folder is told as such (write protection is told only for a write-protected file).
  EXPECT_TRUE(HasRow(o, "Ausgabedatei \"" + std::string(folder.WinPath("fehlt\\werte.txt").GetString()) +
                            "\" konnte nicht geschrieben werden: Das Verzeichnis ist nicht vorhanden."))
      << Dump(o);
  EXPECT_NE(o.exitCode, 0);
}

TEST_F(VariableRunTest, ReadVariableNeverWritesThroughALinkAtItsFile) {
  namespace fs = std::filesystem;
  const fs::path outside = folder.Host() + "/outside.txt";
  const fs::path link = folder.Host() + "/werte.txt";
  struct Case {
    const char* name;
    bool dangling;
    const char* options;
  } cases[] = {
      {"append to a link", false, ", \"APPEND\""},
      {"append to a dangling link", true, ", \"APPEND\""},
      {"replace a link", false, ""},
      {"replace a dangling link", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(link);
    fs::remove(outside);
    if (!c.dangling) folder.Write("outside.txt", "fremd\r\n");
    fs::create_symlink(outside, link);
    TRunOutcome o =
        Run(std::string("ReadVariable \"MAINTASK\\counter\", \"INT\", \"werte.txt\"") + c.options + "\r\n", 0);
    // The value stays the line's result; the line fails with a text that names the link.
    EXPECT_EQ(o.result, CString("5"));
    EXPECT_TRUE(HasRow(o, "Ausgabedatei \"" + std::string(folder.WinPath("werte.txt").GetString()) +
                              "\" wird nicht geschrieben: sie ist eine symbolische Verknüpfung."))
        << Dump(o);
    EXPECT_NE(o.exitCode, 0);
    EXPECT_NE(o.exitCode, 28320);
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.dangling)
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    else
      EXPECT_EQ(folder.Read("outside.txt"), "fremd\r\n");
  }
}

TEST_F(VariableRunTest, WriteVariableWritesTheConvertedValue) {
  TRunOutcome o = Run(
      "WriteVariable \"MAINTASK\\speed\", \"UDINT\", \"4294967295\"\r\n"
      "WriteVariable \"gOn\", \"BOOL\", \"false\"\r\n"
      "ReadVariable \"MAINTASK\\speed\", \"UDINT\"\r\n");
  EXPECT_EQ(o.exitCode, 0) << Dump(o);
  EXPECT_EQ(Bytes("MAINTASK", "speed"), "FFFFFFFF");
  EXPECT_EQ(Bytes("", "gOn"), "00");
  EXPECT_EQ(o.result, CString("4294967295"));
}

TEST_F(VariableRunTest, WriteVariableTakesItsValueFromAValueFile) {
  // As ReadVariable writes it; the value is found by name, scope and type.
  folder.Write("werte.txt",
               "MAINTASK\\counter, GLOBAL, INT, 7\r\n"
               "MAINTASK\\counter, LOCAL, DINT, 8\r\n"
               "MAINTASK\\counter, LOCAL, INT, 9\r\n"
               "gName, GLOBAL, STRING, \"Neu\"\r\n");
  TRunOutcome o = Run(
      "WriteVariable \"MAINTASK\\counter\", \"int\", \"0\", \"werte.txt\"\r\n"
      "WriteVariable \"gName\", \"STRING\", \"x\", \"werte.txt\"\r\n");
  EXPECT_EQ(o.exitCode, 0) << Dump(o);
  EXPECT_EQ(Bytes("MAINTASK", "counter"), "0900");
  EXPECT_EQ(Bytes("", "gName").substr(0, 8), "4E657500");

  // A value file without the variable writes nothing.
  o = Run("WriteVariable \"MAINTASK\\speed\", \"UDINT\", \"0\", \"werte.txt\"\r\n");
  EXPECT_TRUE(HasRow(o, "Die Variable \"MAINTASK\\speed\" wurde in der angef\xC3\xBChrten Datei \"" +
                            std::string(folder.WinPath("werte.txt").GetString()) + "\" nicht gefunden."))
      << Dump(o);
  EXPECT_NE(o.exitCode, 0);
  EXPECT_EQ(Bytes("MAINTASK", "speed"), "E8030000");

  // A missing value file.
  o = Run("WriteVariable \"gOn\", \"BOOL\", \"0\", \"fehlt.txt\"\r\n");
  EXPECT_TRUE(HasRow(o, "Datei \"" + std::string(folder.WinPath("fehlt.txt").GetString()) + "\" nicht gefunden."))
      << Dump(o);
  EXPECT_EQ(Bytes("", "gOn"), "01");
}

TEST_F(VariableRunTest, FailuresEndTheLineWithTheirCode) {
  struct Case {
    const char* line;
    const char* row;
    int exitCode;
  } cases[] = {
      {"ReadVariable \"MAINTASK\\fehlt\", \"INT\"", "QAP Fehler # 4813", 4813},
      {"ReadVariable \"NOTASK\\counter\", \"INT\"", "QAP Fehler # 4813", 4813},
      {"WriteVariable \"fehlt\", \"INT\", \"1\"", "QAP Fehler # 4813", 4813},
      // More bytes than the variable holds.
      {"WriteVariable \"MAINTASK\\counter\", \"DINT\", \"1\"", "QAP Fehler # 13228", 13228},
      // A type without a value cannot be written.
      {"WriteVariable \"MAINTASK\\x\", \"STRUCT\", \"1\"",
       "Syntax-Fehler in der Kommandozeile: \"WriteVariable \"MAINTASK\\x\", \"STRUCT\", \"1\"\"", 28325},
  };
  for (const Case& c : cases) {
    TRunOutcome o = Run(std::string(c.line) + "\r\nSetVar \"Nie\", \"x\"\r\n");
    bool found = false;
    for (const auto& row : o.rows) found |= row.rfind(c.row, 0) == 0;
    EXPECT_TRUE(found) << c.line << "\n" << Dump(o);
    EXPECT_EQ(o.exitCode, c.exitCode) << c.line;
    EXPECT_EQ(o.rows.back(), "ABLAUF ABGEBROCHEN: 07-03-2026, 09:05:04") << c.line;
  }
  EXPECT_EQ(Bytes("MAINTASK", "counter"), "0500");
}

TEST_F(VariableRunTest, WriteVariableUserWritesWhatTheUserTyped) {
  wintest::RespondToDialog(IDD_WRITE_VARIABLE_USER, [](HWND dlg) {
    EXPECT_EQ(wintest::ControlText(dlg, IDC_PROMPT_TEXT), CString("Neuer Zaehler?"));
    wintest::TypeText(dlg, IDC_INPUT_EDIT, "-3");
    wintest::PressButton(dlg, IDOK);
  }, 1);
  TRunOutcome o = Run("WriteVariableUser \"MAINTASK\\counter\", \"INT\", \"Neuer Zaehler?\"\r\n");
  EXPECT_EQ(o.exitCode, 0) << Dump(o);
  EXPECT_TRUE(HasRow(o, "-3")) << Dump(o);
  EXPECT_EQ(Bytes("MAINTASK", "counter"), "FDFF");

  // Cancelling the prompt ends the run; nothing is written.
  wintest::RespondToDialog(IDD_WRITE_VARIABLE_USER, [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); }, 1);
  o = Run("WriteVariableUser \"MAINTASK\\counter\", \"INT\", \"?\"\r\nSetVar \"Nie\", \"x\"\r\n");
  EXPECT_EQ(Bytes("MAINTASK", "counter"), "FDFF");
  for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar \"Nie\""), std::string::npos) << Dump(o);
}

TEST_F(VariableRunTest, WriteVariableListToPLCWritesEveryValueLine) {
  folder.Write("liste.txt",
               "[Global Variables]\r\n"
               "gTemp, GLOBAL, REAL, 4, 1.5\r\n"
               "gName, GLOBAL, STRING, 16, \"Hallo\"\r\n"
               "\r\n"
               "[MAINTASK]\r\n"
               "counter, LOCAL, INT, 2\r\n"
               "arr, LOCAL, INT[4], 2\r\n"
               "arr[1], LOCAL, INT, 2, 42\r\n"
               "x, LOCAL, STRUCT: TA, 6\r\n"
               "x.a, LOCAL, INT, 2, 7\r\n"
               "fehlt, LOCAL, INT, 2, 1\r\n");
  TRunOutcome o = Run("WriteVariableListToPLC \"liste.txt\"\r\n");
  EXPECT_EQ(Bytes("", "gTemp"), "0000C03F");
  EXPECT_EQ(Bytes("", "gName").substr(0, 12), "48616C6C6F00");
  EXPECT_EQ(Bytes("MAINTASK", "counter"), "0000");  // four fields: an empty value
  EXPECT_EQ(Bytes("MAINTASK", "arr"), "01002A0003000400");
  EXPECT_EQ(Bytes("MAINTASK", "x").substr(0, 4), "0700");
  EXPECT_TRUE(HasRow(o, "[Global Variables]")) << Dump(o);
  EXPECT_TRUE(HasRow(o, "gTemp, GLOBAL, REAL, 4, 1.5     OK")) << Dump(o);
  EXPECT_TRUE(HasRow(o, "counter, LOCAL, INT, 2     OK")) << Dump(o);
  EXPECT_FALSE(HasRow(o, "arr, LOCAL, INT[4], 2     OK")) << Dump(o);
  bool failedRow = false;
  for (const auto& row : o.rows) failedRow |= row.rfind("fehlt, LOCAL, INT, 2, 1 FEHLGESCHLAGEN (QAP Error # 4813", 0) == 0;
  EXPECT_TRUE(failedRow) << Dump(o);
  EXPECT_TRUE(HasRow(o, "Fehler: Eine oder mehrere Variablen konnten nicht richtig beschrieben werden.")) << Dump(o);
  EXPECT_NE(o.exitCode, 0);

  // The run's own log file is refused.
  o = Run("WriteVariableListToPLC \"Log.txt\"\r\n");
  EXPECT_TRUE(HasRow(o, "Der angegebene Dateiname \"" + std::string(folder.WinPath("Log.txt").GetString()) +
                            "\" darf nicht gleich dem Namen der Logdatei sein!"))
      << Dump(o);
}

TEST(VariableValueFile, FindsTheValueByNameScopeAndType) {
  TestFolder folder;
  folder.Write("w.txt",
               "T1\\x, LOCAL, INT, 5\r\n"
               "y, GLOBAL, STRING, \"a, b\" \n"
               "z, GLOBAL, DINT,\r\n"
               "  w  ,  global ,  udint ,   12   \r\n");
  struct Case {
    const char* variable;
    const char* type;
    int found;
    const char* value;
  } cases[] = {
      {"T1\\x", "int", 1, "5"},  {"T1\\x", "DINT", 0, ""}, {"x", "INT", 0, ""},  {"y", "STRING", 1, "a, b"},
      {"z", "DINT", 1, ""},      {"w", "UDINT", 1, "12"},  {"W", "UDINT", 0, ""},
  };
  for (const Case& c : cases) {
    CString value = "unchanged";
    EXPECT_EQ(ReadVariableValueFromFile(folder.WinPath("w.txt"), c.variable, c.type, value),
              c.found)
        << c.variable << " " << c.type;
    if (c.found) {
      EXPECT_STREQ(value.GetString(), c.value) << c.variable;
    }
  }
  // The same line with GLOBAL is no match for the task variable.
  folder.Write("g.txt", "T1\\x, GLOBAL, INT, 5\r\n");
  CString value;
  EXPECT_EQ(ReadVariableValueFromFile(folder.WinPath("g.txt"), "T1\\x", "INT", value), 0);
  EXPECT_EQ(ReadVariableValueFromFile(folder.WinPath("none.txt"), "T1\\x", "INT", value), 0);
}

TEST_F(VariableRunTest, VariableListsWriteTheOutputAndTheirFile) {
  TRunOutcome o = Run(
      "VariableListGlobal \"global.txt\"\r\n"
      "VariableListLocal MAINTASK, \"local.txt\"\r\n"
      "VariableListAll\r\n");
  EXPECT_EQ(o.exitCode, 0) << Dump(o);
  EXPECT_EQ(folder.Read("global.txt"),
            "[Global Variables]\r\n"
            "gTemp, GLOBAL, REAL, 4, 21.500000\r\n"
            "gName, GLOBAL, STRING, 16, \"QAP\"\r\n"
            "gOn, GLOBAL, BOOL, 1, 1\r\n");
  std::string local = folder.Read("local.txt");
  EXPECT_EQ(local.rfind("[MAINTASK]\r\ncounter, LOCAL, INT, 2, 5\r\nspeed, LOCAL, UDINT, 4, 1000\r\n", 0), 0u) << local;
  EXPECT_NE(local.find("arr, LOCAL, INT[4], 2\r\narr[0], LOCAL, INT, 2, 1\r\narr[1], LOCAL, INT, 2, 2\r\n"),
            std::string::npos)
      << local;
  EXPECT_NE(local.find("x.b.c, LOCAL, DINT, 4, 0\r\n"), std::string::npos) << local;
  EXPECT_TRUE(HasRow(o, "Variablenliste holen...")) << Dump(o);
  EXPECT_TRUE(HasRow(o, "[CYCLIC10]")) << Dump(o);

  // The list goes back into the controller line by line; headers of arrays and structures are skipped.
  std::string changed = local;
  changed.replace(changed.find("counter, LOCAL, INT, 2, 5"), 25, "counter, LOCAL, INT, 2, 11");
  folder.Write("local.txt", changed);
  o = Run("WriteVariableListToPLC \"local.txt\"\r\n");
  EXPECT_EQ(o.exitCode, 0) << Dump(o);
  EXPECT_EQ(Bytes("MAINTASK", "counter"), "0B00");
  EXPECT_TRUE(HasRow(o, "x.b.c, LOCAL, DINT, 4, 0     OK")) << Dump(o);
}

// A task name written in quotes is the task, and the file is the quoted text after it: the
// quoted form lists the same task into the same file as the bare one.
TEST_F(VariableRunTest, AQuotedTaskNameIsTheTask) {
  for (const char* line : {"VariableListLocal MAINTASK, \"loc.txt\"", "VariableListLocal \"MAINTASK\", \"loc.txt\"",
                           "VariableListLocal  \"MAINTASK\" , \"loc.txt\""}) {
    std::error_code ec;
    std::filesystem::remove(folder.Host() + "/loc.txt", ec);
    std::filesystem::remove(folder.Host() + "/MAINTASK", ec);
    const TRunOutcome o = Run(std::string(line) + "\r\n");
    EXPECT_EQ(o.exitCode, 0) << line << "\n" << Dump(o);
    EXPECT_EQ(folder.Read("loc.txt").rfind("[MAINTASK]\r\ncounter, LOCAL, INT, 2, 5\r\n", 0), 0u) << line;
    EXPECT_FALSE(std::filesystem::exists(folder.Host() + "/MAINTASK")) << line;
  }
}

TEST_F(VariableRunTest, VariableListFailures) {
  // A missing template.
  TRunOutcome o = Run("VariableListFile \"fehlt.txt\", \"aus.txt\"\r\n");
  EXPECT_TRUE(HasRow(o, "Vorlagedatei \"" + std::string(folder.WinPath("fehlt.txt").GetString()) +
                            "\" existiert nicht."))
      << Dump(o);
  EXPECT_NE(o.exitCode, 0);

  // A template naming a variable that is not there: the others are listed, the run stops with 4813.
  folder.Write("vorlage.txt", "[MAINTASK]\r\ncounter\r\nfehlt\r\nspeed\r\n");
  o = Run("VariableListFile \"vorlage.txt\", \"aus.txt\"\r\nSetVar \"Nie\", \"x\"\r\n");
  EXPECT_EQ(folder.Read("aus.txt"),
            "[MAINTASK]\r\n"
            "counter, LOCAL, INT, 2, 5\r\n"
            "Variable \"fehlt\" existiert nicht.\r\n"
            "speed, LOCAL, UDINT, 4, 1000\r\n");
  EXPECT_TRUE(HasRow(o, "VariableList ERROR: One or more variables couldn't be read. Please check output or log "
                        "file for more information."))
      << Dump(o);
  EXPECT_EQ(o.exitCode, 4813);
  for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar \"Nie\""), std::string::npos) << Dump(o);

  // Without break-on-error the run goes on after the failed list.
  o = Run("VariableListLocal NOTASK\r\nSetVar \"Weiter\", \"x\"\r\n", 0);
  EXPECT_EQ(o.exitCode, 4813) << Dump(o);
  bool reached = false;
  for (const auto& row : o.rows) reached |= row.find("SetVar \"Weiter\"") != std::string::npos;
  EXPECT_TRUE(reached) << Dump(o);
}

TEST_F(VariableRunTest, VariableWatchWithNobodyAtTheScreenContinuesTheRun) {
  folder.Write("watch.txt", "[MAINTASK]\r\ncounter, \"Zaehler\"\r\n[Global Variables]\r\ngTemp\r\n");
  TRunOutcome o = Run("VariableWatch \"watch.txt\", \"500\"\r\nSetVar \"Weiter\", \"x\"\r\n");
  EXPECT_EQ(o.exitCode, 0) << Dump(o);
  EXPECT_TRUE(HasRow(o, "VariableWatch \"watch.txt\", \"500\" ERFOLGREICH")) << Dump(o);

  // Problems of the template fail the line with their text and the first code.
  folder.Write("watch.txt", "[MAINTASK]\r\nfehlt\r\narr\r\n");
  o = Run("VariableWatch \"watch.txt\", \"500\"\r\nSetVar \"Nie\", \"x\"\r\n");
  EXPECT_EQ(o.exitCode, 4813) << Dump(o);
  // The text and the end of the failure are rows of their own.
  bool failure = false;
  for (size_t i = 0; i + 2 < o.rows.size(); ++i)
    failure |= o.rows[i].rfind("[MAINTASK].fehlt: Variable \"[MAINTASK].fehlt\" existiert auf der SPS nicht (QAP Fehler "
                               "# 4813: ", 0) == 0 &&
               o.rows[i + 1].rfind("[MAINTASK].arr: Variable \"[MAINTASK].arr\" ist eine Feldvariable.", 0) == 0 &&
               o.rows[i + 2] == "VariableWatch FEHLGESCHLAGEN";
  EXPECT_TRUE(failure) << Dump(o);
  for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar \"Nie\""), std::string::npos) << Dump(o);

  // A missing template.
  o = Run("VariableWatch \"fehlt.txt\", \"500\"\r\n");
  EXPECT_TRUE(HasRow(o, "Vorlagedatei \"" + std::string(folder.WinPath("fehlt.txt").GetString()) +
                            "\" existiert nicht."))
      << Dump(o);
}
