// ReadErrorLogBook: the request with the resolved file, and the answer handed to the error-logbook
// library loaded from the tools folder; a missing library or function, a failed answer and a
// write-protected output file; and whole runs against the simulated controller.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "controller/qapcomlib.h"
#include "core/globals.h"
#include "engine/run/ilmanager.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "outside/qapcom/qapsim.h"
#include "platform/win/msgbox.h"
#include "platform/win/seams.h"
#include "resources/resources.h"
#include "tests/controller/fakeqapcom.h"
#include "tests/engine/run_support.h"

namespace fs = std::filesystem;

namespace {

using XclControl::State;

// Puts the drive in front of an absolute host path and turns every slash round, so "/tmp/a"
// becomes "C:\tmp\a". The path must begin with a slash, or the result would be relative to the
// drive's current folder.
CString HostToWin(const std::string& host) {
  std::string w = "C:" + host;
  for (char& c : w)
    if (c == '/') c = '\\';
  return CString(w);
}

CString LibraryFolder() { return HostToWin(std::string(PROJECT_BINARY_DIR) + "/bin"); }

// The logbook bytes of one entry: 2024-03-05 14:02:11, error 4711, class error.
std::string OneEntryLogbook() {
  // The length 8 has to be given: built from the literal alone, the string would stop at the first
  // zero byte and keep only 5 bytes.
  std::string d = std::string("QLB1\x01\x00\x00\x00", 8);
  const unsigned char entry[] = {0xE3, 0x25, 0xE7, 0x65, 0x67, 0x12, 0, 0, 0x2A, 0, 0, 0, 2, 4, 'H', 'e', 'i', 'z'};
  // Appends by size because the entry holds zero bytes as well; 8 bytes of head and 18 of entry
  // give 26.
  d.append(reinterpret_cast<const char*>(entry), sizeof entry);
  return d;
}

// Two uppercase digits per byte, high half first, as the text form of the logbook for the
// simulated station.
std::string LogbookHex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned: 0xE3 gives index 14 and then 3, so "E3", while a negative
  // char would index before the digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Replies by answer handle.
class LogbookQapCom : public FakeQapCom {
public:
  // Both maps are read with operator[], so a handle no test has filled counts as an empty answer
  // with result 0.
  std::map<DWORD, std::string> data;
  std::map<DWORD, DWORD> result;
  // Succeeds for every handle and reports the length of the stored bytes, so a failure set in the
  // result map shows only when the data is collected.
  DWORD AnswerInfo(DWORD h, DWORD* word, DWORD* len, void* block, DWORD blockLen) override {
    if (word) *word = 0;
    if (len) *len = static_cast<DWORD>(data[h].size());
    if (block) std::memset(block, 0, blockLen);
    return 0;
  }
  DWORD AnswerData(DWORD h, void* buf, DWORD len) override {
    const std::string& d = data[h];
    // Copies no more than the smaller of buffer and data: a short buffer gets the beginning, a
    // long one keeps its rest untouched.
    if (buf) std::memcpy(buf, d.data(), std::min<size_t>(len, d.size()));
    // The bytes are already copied when a failure is returned, so the caller has to go by the
    // result and not by the buffer.
    return result[h];
  }
};

// Drives the line by hand, without a run loop: Start sends the request through the fake, and the
// test then delivers the answer itself with OnQapResponse under a handle it has filled in the
// fake's data.
class ErrorLogBookAnswer : public ::testing::Test {
protected:
  void SetUp() override {
    SetQapComLibrary(&lib);
    InstallResources();
    EngineSetOptions(FALSE, FALSE, TRUE);
    // The folders are process-wide, so they are saved before being replaced and TearDown can put
    // them back for later tests.
    savedBin = g_BinDirectory;
    savedBase = g_BaseDirectory;
    g_BinDirectory = LibraryFolder();
    g_BaseDirectory = folder.Win();
    g_GermanUI = FALSE;
    wintest::ClearResponders();
    wintest::ClearRecords();
  }
  void TearDown() override {
    // Unhooks the fake while it still exists; it is a member of the fixture and is destroyed after
    // TearDown.
    SetQapComLibrary(nullptr);
    g_BinDirectory = savedBin;
    g_BaseDirectory = savedBase;
    g_GermanUI = FALSE;
    wintest::ClearRecords();
  }
  // Runs the line's handler as a new step; returns its error kind.
  int Start(CILManager& m, const char* line, int* code = nullptr) {
    TControllerState& s = State(m);
    // A new serial makes this a step of its own; an answer whose recorded owner has an older
    // serial belongs to a step that has ended.
    s.stepSerial = s.stepSerial.load() + 1;
    // Clears the mark of an earlier line on the same interpreter, so that a later IsStepDone of 1
    // comes from this line.
    m.ResetStepDone();
    m.SetLine(line);
    int dummy = 0;
    return RunXclKeyword(m, g_XclKeywords[XCLK_READ_ERROR_LOGBOOK], code ? code : &dummy);
  }
  // Each row is followed by a bar, so comparing the whole string also proves the number of rows.
  static std::string Rows(const CILManager& m) {
    std::string all;
    for (int i = 0; i < m.GetOutputLines().GetSize(); ++i) all += std::string(m.GetOutputLines()[i].GetString()) + "|";
    return all;
  }
  LogbookQapCom lib;
  TestFolder folder;
  CString savedBin, savedBase;
};

TEST_F(ErrorLogBookAnswer, TheLibraryWritesTheResolvedFileInTheProgramsLanguage) {
  for (BOOL german : {FALSE, TRUE}) {
    g_GermanUI = german;
    CILManager m;
    lib.calls.clear();
    ASSERT_EQ(Start(m, "ReadErrorLogBook \"sub\\lb.txt\""), XCL_ERR_NONE);
    // Made only after the request has gone out: Start succeeds without the target folder, which
    // has to be there once the answer is written.
    fs::create_directories(folder.Host() + "/sub");
    // One read of the logbook access with the 4-byte argument, and the file kept for the answer.
    ASSERT_EQ(lib.calls.size(), 1u);
    EXPECT_EQ(lib.calls[0].ordinal, 26);
    EXPECT_EQ(lib.calls[0].access, 269u);
    EXPECT_EQ(State(m).connection.GetLogbookFile(), folder.WinPath("sub/lb.txt"));
    // The result is already OK while the step is still open, so only IsStepDone tells a waiting
    // line from a finished one.
    EXPECT_EQ(m.GetResult(), CString("OK"));
    EXPECT_EQ(m.IsStepDone(), 0);

    // An answer of an ended step is dropped without a file.
    lib.data[6] = OneEntryLogbook();
    // Makes the request belong to the step before the current one, which is how a late answer
    // looks.
    State(m).owner[QAPID_ERROR_LOGBOOK] = State(m).stepSerial.load() - 1;
    m.OnQapResponse(6, QAPID_ERROR_LOGBOOK);
    EXPECT_FALSE(fs::exists(folder.Host() + "/sub/lb.txt"));
    // Expects the answer for the current step again; with the old owner left in place, answer 7
    // would be dropped like answer 6.
    XclControl::Expect(m, QAPID_ERROR_LOGBOOK);

    lib.data[7] = OneEntryLogbook();
    m.OnQapResponse(7, QAPID_ERROR_LOGBOOK);
    EXPECT_EQ(m.IsStepDone(), 1);
    EXPECT_EQ(m.GetResult(), CString("OK"));
    // One row only: the dropped answer added none. The row is German in both rounds, while the
    // file's text follows g_GermanUI.
    EXPECT_EQ(Rows(m), "ReadErrorLogBook \"sub\\lb.txt\" ERFOLGREICH|");
    std::string text = folder.Read("sub/lb.txt");
    const char* row = german ? "1     2024-03-05  14:02:11  Fehler         4711        0x0000002A  Heiz\r\n"
                             : "1     2024-03-05  14:02:11  Error          4711        0x0000002A  Heiz\r\n";
    EXPECT_EQ(text.rfind(german ? "Fehlerlogbuch\r\n" : "Error logbook\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(row), std::string::npos) << text;
    // The next round checks that a dropped answer leaves no file, which needs this one gone.
    fs::remove(folder.Host() + "/sub/lb.txt");
  }
}

TEST_F(ErrorLogBookAnswer, MalformedDataStillGivesAFileAndASucceededLine) {
  CILManager m;
  ASSERT_EQ(Start(m, "ReadErrorLogBook \"lb.txt\""), XCL_ERR_NONE);
  lib.data[7] = "garbage";
  m.OnQapResponse(7, QAPID_ERROR_LOGBOOK);
  // The line counts as succeeded although the data is unusable; the complaint, with the 7 bytes of
  // "garbage", stands only in the file.
  EXPECT_EQ(m.GetResult(), CString("OK"));
  EXPECT_NE(folder.Read("lb.txt").find("The data is no error logbook (7 bytes)."), std::string::npos);
}

struct FailureCase {
  const char* name;
  std::string bin;    // "<EMPTY>": a folder without the library; else a folder below the build folder
  DWORD answerResult; // what the answer's data collection returns
  std::string row;    // the first output row; "<PATH>" stands for the library's full path
  const char* result;
};

TEST_F(ErrorLogBookAnswer, FailuresEndTheStepWithTheirCodeAndWriteNothing) {
  const FailureCase cases[] = {
      {"library missing", "<EMPTY>", 0, "Fehler beim Laden der DLL \"<PATH>\"", "E#28322"},
      {"function missing", "testlibs/errorlb-nofunction", 0, "Fehler beim Aufruf der DLL-Funktion", "E#28323"},
      {"answer failed", "bin", 4808, "QAP Fehler # 4808", "E#4808"},
  };
  for (const FailureCase& c : cases) {
    CString bin = c.bin == "<EMPTY>" ? folder.Win() : HostToWin(std::string(PROJECT_BINARY_DIR) + "/" + c.bin);
    // A trailing separator of the folder is not doubled.
    g_BinDirectory = bin + "\\";
    CILManager m;
    ASSERT_EQ(Start(m, "ReadErrorLogBook \"lb.txt\""), XCL_ERR_NONE) << c.name;
    lib.data[9] = OneEntryLogbook();
    lib.result[9] = c.answerResult;
    m.OnQapResponse(9, QAPID_ERROR_LOGBOOK);
    EXPECT_EQ(m.IsStepDone(), 1) << c.name;
    std::string row = c.row;
    size_t at = row.find("<PATH>");
    // Replaces the 6 characters of the placeholder. The expected path has a single backslash
    // before the library name, although the folder was set with one at its end.
    if (at != std::string::npos) row.replace(at, 6, std::string(bin.GetString()) + "\\QVErrorLB.DLL");
    ASSERT_GE(m.GetOutputLines().GetSize(), 1) << c.name;
    // Compares only the beginning, so a row may go on after the expected text.
    EXPECT_EQ(std::string(m.GetOutputLines()[0].GetString()).substr(0, row.size()), row) << c.name;
    EXPECT_EQ(m.GetResult(), CString(c.result)) << c.name;
    EXPECT_FALSE(fs::exists(folder.Host() + "/lb.txt")) << c.name;
  }
}

TEST_F(ErrorLogBookAnswer, AWriteProtectedFileIsShownOnceAndFailsTheLine) {
  folder.Write("lb.txt", "old");
  ASSERT_EQ(chmod((folder.Host() + "/lb.txt").c_str(), 0444), 0);
  CILManager m;
  // The same interpreter serves both rounds, since the box is held back per run: the second line
  // fails with the same code but shows nothing more.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Start(m, "ReadErrorLogBook \"lb.txt\""), XCL_ERR_NONE);
    lib.data[11] = OneEntryLogbook();
    m.OnQapResponse(11, QAPID_ERROR_LOGBOOK);
    EXPECT_EQ(m.IsStepDone(), 1);
    EXPECT_EQ(m.GetResult(), CString("E#28310"));
    EXPECT_EQ(m.LogAccessReported(), 1);
  }
  // One box for the run, and the file as it was.
  auto boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, CString("Auf Datei \"") + folder.WinPath("lb.txt") +
                               "\" kann nicht zugegriffen werden.\nDatei ist schreibgeschützt.");
  EXPECT_EQ(boxes[0].caption, CString("QAP Transfer"));
  EXPECT_NE(boxes[0].type & MB_ICONERROR, 0u);
  EXPECT_EQ(folder.Read("lb.txt"), "old");
}

TEST_F(ErrorLogBookAnswer, ALineThatCannotBeSentFailsAtOnce) {
  struct Case {
    const char* line;
    DWORD requestResult;
    int kind;
    int code;
  };
  const Case cases[] = {
      {"ReadErrorLogBook", 0, XCL_ERR_SYNTAX, 0},
      // An empty file would name the base folder and end as a write-protected file.
      {"ReadErrorLogBook \"\"", 0, XCL_ERR_SYNTAX, 0},
      {"ReadErrorLogBook \"lb.txt\"", 4808, XCL_ERR_COMM, 4808},
  };
  for (const Case& c : cases) {
    CILManager m;
    lib.calls.clear();
    // Keyed by ordinal 26, the logbook access; a value other than 0 makes the request itself fail,
    // before there is an answer to wait for.
    lib.results[26] = c.requestResult;
    int code = 0;
    EXPECT_EQ(Start(m, c.line, &code), c.kind) << c.line;
    EXPECT_EQ(code, c.code) << c.line;
    // A syntax error is found before the controller is asked, so no call is recorded; a refused
    // request leaves exactly one.
    EXPECT_EQ(lib.calls.size(), c.kind == XCL_ERR_SYNTAX ? 0u : 1u) << c.line;
  }
  lib.results[26] = 0;
}

// Whole runs of lists against the simulated controller.
class ErrorLogBookRun : public ::testing::Test {
protected:
  void SetUp() override {
    FixTestClock();
    wintest::ClearResponders();
    wintest::ClearRecords();
    savedBin = g_BinDirectory;
    g_BinDirectory = LibraryFolder();
    QapSim::SetStateDirectory(folder.Host() + "/state");
    // Gives station S1 the same single entry that the tests above hand over directly, here as hex
    // text.
    ASSERT_EQ(QapSim::LoadStationText("[station S1]\nlogbook = " + LogbookHex(OneEntryLogbook()) + "\n"), 0);
  }
  void TearDown() override {
    QapSim::ResetStations();
    g_BinDirectory = savedBin;
    wintest::ClearResponders();
    ReleaseTestClock();
    g_StartMode = START_INTERACTIVE;
  }
  TestFolder folder;
  CString savedBin;
};

TEST_F(ErrorLogBookRun, TheControllersLogbookEndsUpInTheFile) {
  folder.Write("top.xcl", std::string(kTcpConnection) + "ReadErrorLogBook \"lb.txt\"\r\n");
  TRunOptions options;
  TRunOutcome o = RunListFile(folder.WinPath("top.xcl"), "Log.txt", options);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(std::find(o.rows.begin(), o.rows.end(), "ReadErrorLogBook \"lb.txt\" ERFOLGREICH"), o.rows.end());
  // The end of the entry's row is enough to show that the bytes came through the station, the
  // request and the library.
  EXPECT_NE(folder.Read("lb.txt").find("0x0000002A  Heiz\r\n"), std::string::npos) << folder.Read("lb.txt");
}

TEST_F(ErrorLogBookRun, AWriteProtectedFileEndsTheRunWithItsCode) {
  // Even with failures resumed, the run dialog closes at the write-protected file.
  folder.Write("lb.txt", "old");
  ASSERT_EQ(chmod((folder.Host() + "/lb.txt").c_str(), 0444), 0);
  folder.Write("top.xcl", std::string(kTcpConnection) +
                              "OnErrorResume\r\n"
                              "ReadErrorLogBook \"lb.txt\"\r\n"
                              "Wait \"30\"\r\n"
                              "SetVar \"Danach\", \"1\"\r\n");
  TRunOptions options;
  TRunOutcome o = RunListFile(folder.WinPath("top.xcl"), "Log.txt", options);
  // The number from the line's result E#28310 becomes the exit code of the whole run, in spite of
  // OnErrorResume.
  EXPECT_EQ(o.exitCode, 28310);
  EXPECT_EQ(wintest::MessageBoxes().size(), 1u);
  // SetVar stands after the failing line and the Wait, so no row may name it if the run really
  // stopped there.
  for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar"), std::string::npos) << row;
  EXPECT_EQ(folder.Read("lb.txt"), "old");
  // The run is broken off: its output ends with the break-off line before the window closes.
  ASSERT_FALSE(o.rows.empty());
  // Position 0 means that the last row begins with the break-off text.
  EXPECT_EQ(o.rows.back().find("ABLAUF ABGEBROCHEN"), 0u) << o.rows.back();
}

}  // namespace
