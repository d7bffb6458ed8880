// The Logger line: logger data uploaded from the simulated controller and converted, logger module
// files converted on the PC, its failures, a stop while the library works, and the command
// object's completion rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/globals.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "engine/commands/xclc_logger.h"
#include "outside/qapcom/qapsim.h"
#include "outside/transferutil/loggerdata.h"
#include "platform/paths.h"
#include "platform/win/app.h"
#include "platform/win/seams.h"
#include "tests/engine/run_support.h"
#include "tests/support/pausepoint.h"

namespace {

std::string RunRows(const TRunOutcome& o) { return Dump(o); }

std::string ModuleText(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

const uint32_t kT0 = 1709528767;  // 2024-03-04 05:06:07
const std::vector<TZqnLoggerEntry> kEntries = {{kT0, 7, -3}, {kT0 + 10, 9, 42}};

class LoggerRun : public ::testing::Test {
protected:
  void SetUp() override {
    FixTestClock();
    wintest::ClearResponders();
    wintest::ClearRecords();
    savedBin = g_BinDirectory;
    savedGerman = g_GermanUI;
    // The program folder holds the event texts in both languages.
    folder.Write("bin/VmcLog-de.txt", "7=Anlauf\r\n");
    folder.Write("bin/VmcLog-en.txt", "7=Start\r\n");
    g_BinDirectory = folder.WinPath("bin");
    folder.Write("state/mods/log.qv", ModuleText(ZqnMakeLoggerModule("$jtlogsys", kEntries)));
    folder.Write("main.qv", ModuleText(ZqnMakeLoggerModule("MAIN", kEntries)).replace(2, 1, 1, '\x10'));
    QapSim::SetStateDirectory(folder.Host() + "/state");
    ASSERT_EQ(QapSim::LoadStationText("[station S1]\nmodule = Ram " + folder.Host() + "/state/mods/log.qv\n"), 0);
  }
  void TearDown() override {
    SetZqnLibrary(nullptr);
    QapSim::ResetStations();
    g_BinDirectory = savedBin;
    g_GermanUI = savedGerman;
    wintest::ClearResponders();
    ReleaseTestClock();
    g_StartMode = START_INTERACTIVE;
  }
  TRunOutcome Run(const std::string& lines) {
    folder.Write("top.xcl", std::string(kTcpConnection) + lines);
    TRunOptions options;
    return RunListFile(folder.WinPath("top.xcl"), "Log.txt", options);
  }
  TestFolder folder;
  CString savedBin;
  BOOL savedGerman = TRUE;
};

TEST_F(LoggerRun, ControllerLoggerIsUploadedAndConvertedWithTheTextsOfTheLanguage) {
  for (BOOL german : {TRUE, FALSE}) {
    g_GermanUI = german;
    const char* line = "Logger \"System\", \"$jtlogsys\", \".csv\", \"out\\log.csv\"";
    TRunOutcome o = Run(std::string(line) + "\r\n");
    EXPECT_EQ(o.exitCode, 0) << RunRows(o);
    EXPECT_TRUE(HasRow(o, std::string(line) + " ERFOLGREICH")) << RunRows(o);
    EXPECT_EQ(folder.Read("out/log.csv"),
              std::string("Index;Time;Code;Value;Text\r\n1;2024-03-04 05:06:07;7;-3;") + (german ? "Anlauf" : "Start") +
                  "\r\n2;2024-03-04 05:06:17;9;42;\r\n");
  }
}

TEST_F(LoggerRun, FailuresEndTheRunWithTheirCodeAndText) {
  folder.Write("good.qv", ModuleText(ZqnMakeLoggerModule("newlog", kEntries)));
  struct {
    const char* line;
    int exitCode;
    const char* row;  // empty: the line succeeds
  } cases[] = {
      {"Logger \"User\", \"$jtlogusr\", \".jtl\", \"a.jtl\"", 28338,
       "Das angegeben Loggermodul \"$jtlogusr\" ist auf der SPS nicht vorhanden."},
      {"Logger \"QVFile\", \"fehlt.qv\", \".jtl\", \"a.jtl\"", 28320, "nicht gefunden."},
      {"Logger \"QVFile\", \"main.qv\", \".jtl\", \"a.jtl\"", 28339, "ist kein gültiges Loggermodul."},
      {"Logger \"QVFile\", \"good.qv\", \".html\", \"sub\\b.html\"", 0, ""},
      // An output file that cannot be written ("blocked" is a file, no folder): the text names the
      // file and the cause (no write protection); it is no known failure text, so the line gives no
      // code of its own and the run that breaks off ends with 28331.
      {"Logger \"QVFile\", \"good.qv\", \".csv\", \"blocked\\b.csv\"", 28331,
       "\\blocked\\b.csv\" konnte nicht geschrieben werden: Das Verzeichnis ist nicht vorhanden."},
  };
  folder.Write("blocked", "a file");
  for (const auto& c : cases) {
    TRunOutcome o = Run(std::string(c.line) + "\r\n");
    EXPECT_EQ(o.exitCode, c.exitCode) << c.line << "\n" << RunRows(o);
    if (*c.row) {
      bool found = false;
      for (const auto& r : o.rows) found = found || r.find(c.row) != std::string::npos;
      EXPECT_TRUE(found) << c.line << "\n" << RunRows(o);
    } else {
      EXPECT_TRUE(HasRow(o, std::string(c.line) + " ERFOLGREICH")) << RunRows(o);
      EXPECT_NE(folder.Read("sub/b.html").find("<td>2024-03-04 05:06:17</td>"), std::string::npos);
    }
  }
  // The file of a QVFile line names its path as the list resolved it.
  TRunOutcome o = Run("Logger \"QVFile\", \"fehlt.qv\", \".jtl\", \"a.jtl\"\r\n");
  std::string expected = std::string("Datei \"") + folder.WinPath("fehlt.qv").GetString() + "\" nicht gefunden.";
  EXPECT_TRUE(HasRow(o, expected)) << RunRows(o);
}

// A line that fails makes no folder for its output: not when its input is missing or not on the
// controller, and not when its output names a folder (a name ending in a separator).
TEST_F(LoggerRun, AFailedLineMakesNoOutputFolder) {
  folder.Write("good.qv", ModuleText(ZqnMakeLoggerModule("newlog", kEntries)));
  struct {
    const char* line;
    const char* made;  // the folder that must not be there
  } cases[] = {
      {"Logger \"QVFile\", \"fehlt.qv\", \".csv\", \"out1\\loga.csv\"", "out1"},
      {"Logger \"User\", \"$jtlogusr\", \".jtl\", \"out2\\a.jtl\"", "out2"},
      {"Logger \"QVFile\", \"good.qv\", \".csv\", \"out3\\loga.csv\\\"", "out3"},
      {"Logger \"QVFile\", \"good.qv\", \".csv\", \"out4/loga.csv/\"", "out4"},
  };
  for (const auto& c : cases) {
    TRunOutcome o = Run(std::string(c.line) + "\r\n");
    EXPECT_NE(o.exitCode, 0) << c.line << "\n" << RunRows(o);
    EXPECT_FALSE(std::filesystem::exists(folder.Host() + "/" + c.made)) << c.line;
  }
}

// A library whose open answers only when it is cancelled, from a thread of its own: at once, or
// held until the stop has reached a pause point (the object's cancel once the library call has
// returned, or the run's stop once it has cancelled the objects: the moments where the stop looks
// whether the object still answers), the point then released once the object has taken the
// answer and reports it.
struct TSlowLibrary {
  std::mutex mu;
  ZQN_OPEN_CALLBACK open = nullptr;
  void* user = nullptr;
  std::atomic<int> cancels{0};
  std::thread answer;
  testsupport::HeldPausePoint* stop = nullptr;
};
TSlowLibrary* g_Slow = nullptr;

const TZqnFunctions kSlow = {
    [](int, const char*, const char*, const char*, ZQN_OPEN_CALLBACK cb, void* u) {
      std::lock_guard<std::mutex> lk(g_Slow->mu);
      g_Slow->open = cb;
      g_Slow->user = u;
      return 0;
    },
    [](int, const char*, ZQN_RESULT_CALLBACK, void*, const char*, ZQN_PROGRESS_CALLBACK) { return 0; },
    [](int, ZQN_NAMES_CALLBACK, void*) { return 0; },
    [](int, int, const char*, const char*, const char*) { return 0; },
    [](int) { return 0; },
    [](int) {
      // The open ends cancelled, later and on another thread.
      if (g_Slow->cancels++ == 0) {
        std::lock_guard<std::mutex> lk(g_Slow->mu);
        ZQN_OPEN_CALLBACK cb = g_Slow->open;
        void* u = g_Slow->user;
        testsupport::HeldPausePoint* stop = g_Slow->stop;
        g_Slow->answer = std::thread([cb, u, stop] {
          if (!stop) {
            cb(ZQN_E_CANCELLED, 0, u);
            return;
          }
          stop->WaitReached([] { return false; });
          // The answer is taken on a thread of its own: its report to the run waits for the
          // stop, which goes on once the object has the answer.
          std::thread report([cb, u] { cb(ZQN_E_CANCELLED, 0, u); });
          const CXCLC_Logger* logger = dynamic_cast<const CXCLC_Logger*>(static_cast<CZQNBUtility*>(u));
          while (logger && logger->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          stop->Release();
          report.join();
        });
      }
      return 0;
    },
    [](void*) { return 0; },
};

void PressStopAtLogger(void* dlgPtr, void* data) {
  CRunDlg* dlg = static_cast<CRunDlg*>(dlgPtr);
  TStopState* state = static_cast<TStopState*>(data);
  if (state->pressed || !dlg->m_Manager) return;
  {
    std::lock_guard<std::mutex> lk(g_Slow->mu);
    if (!g_Slow->open) return;  // the object runs and waits for the library
  }
  state->pressed = true;
  wintest::PressButton(dlg->GetSafeHwnd(), IDCANCEL);
}

// Whenever the library answers the stop's cancel, the Logger line ends with that answer, before
// the run's end line, and the run ends broken off.
TEST_F(LoggerRun, StopWhileTheLibraryWorksEndsTheLineWhenTheLibraryAnswers) {
  for (const char* held : {"", "logger-cancel-called", "run-stop-commands-cancelled"}) {
    SCOPED_TRACE(*held ? std::string("answer while held at ") + held : std::string("answer at once"));
    TSlowLibrary slow;
    testsupport::HeldPausePoint stop(*held ? held : "none");
    if (*held) {
      stop.HoldHere();
      slow.stop = &stop;
    }
    g_Slow = &slow;
    SetZqnLibrary(&kSlow);
    folder.Write("top.xcl", std::string(kTcpConnection) +
                                "Logger \"System\", \"$jtlogsys\", \".csv\", \"log.csv\"\r\n"
                                "SetVar \"Danach\", \"1\"\r\n");
    TStopState state;
    TRunOptions options;
    TRunOutcome o = RunListFile(folder.WinPath("top.xcl"), "Log.txt", options, &PressStopAtLogger, &state);
    if (slow.answer.joinable()) slow.answer.join();
    SetZqnLibrary(nullptr);
    g_Slow = nullptr;
    EXPECT_TRUE(state.pressed);
    EXPECT_EQ(slow.cancels.load(), 1);
    EXPECT_EQ(o.exitCode, 28331) << RunRows(o);
    ASSERT_FALSE(o.rows.empty());
    EXPECT_EQ(o.rows.back(), "ABLAUF ABGEBROCHEN: 07-03-2026, 09:05:04") << RunRows(o);
    EXPECT_FALSE(HasRow(o, "Logger \"System\", \"$jtlogsys\", \".csv\", \"log.csv\" ERFOLGREICH")) << RunRows(o);
    for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar"), std::string::npos) << row;
  }
}

// Receives the object's done messages.
class DoneWindow : public CWnd {
public:
  int done = 0;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_XCLCOMMANDDONE) {
      ++done;
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

int g_OpenResult = 0;
const TZqnFunctions kFailingOpen = {
    [](int, const char*, const char*, const char*, ZQN_OPEN_CALLBACK, void*) { return g_OpenResult; },
    [](int, const char*, ZQN_RESULT_CALLBACK, void*, const char*, ZQN_PROGRESS_CALLBACK) { return 0; },
    [](int, ZQN_NAMES_CALLBACK, void*) { return 0; },
    [](int, int, const char*, const char*, const char*) { return 0; },
    [](int) { return 0; },
    [](int) { return 0; },
    [](void*) { return 0; },
};

TEST(LoggerObject, AnOpenThatFailsAtOnceCompletesOnceWithItsCodeAndRemovesTheTemporaryFolder) {
  DoneWindow w;
  ASSERT_TRUE(w.CreateMessageWindow("done"));
  SetZqnLibrary(&kFailingOpen);
  g_OpenResult = ZQN_E_PARAMETER;
  {
    CXCLC_Logger c(10, "", "/IF=TCPIP", "/CN=1", XCL_LOGGER_SYSTEM, "..\\..\\x", XCL_LOGGER_FORMAT_JTL, "", 3,
                   w.m_hWnd);
    std::string temp;
    ASSERT_TRUE(WindowsToHostPath(c.tempFolder, temp));
    EXPECT_TRUE(std::filesystem::is_directory(temp)) << temp;
    // A name from the list stays a plain file name inside the temporary folder.
    EXPECT_EQ(c.uploadFile, c.tempFolder + "\\.._.._x.bin");
    EXPECT_EQ(c.Execute(), ZQN_E_PARAMETER);
    EXPECT_EQ(w.done, 1);
    EXPECT_EQ(c.GetResultCode(), ZQN_E_PARAMETER);
    EXPECT_FALSE(std::filesystem::exists(temp));
    c.NotifyDone();
    EXPECT_EQ(w.done, 1);
  }
  SetZqnLibrary(nullptr);
  w.DestroyWindow();
}

}  // namespace

namespace {

TEST(LoggerObject, AModuleFileOnThePcIsConvertedAtOnceAndTheTemporaryFolderGoesInEveryOutcome) {
  DoneWindow w;
  ASSERT_TRUE(w.CreateMessageWindow("done"));
  TestFolder folder;
  folder.Write("log.qv", ModuleText(ZqnMakeLoggerModule("newlog", kEntries)));
  std::string other = ModuleText(ZqnMakeLoggerModule("MAIN", kEntries));
  other[2] = 0x10;
  folder.Write("main.qv", other);
  folder.Write("bin/VmcLog-de.txt", "9=Hoch\r\n");
  CString savedBin = g_BinDirectory;
  BOOL savedGerman = g_GermanUI;
  g_BinDirectory = folder.WinPath("bin");
  g_GermanUI = TRUE;
  struct {
    const char* file;
    int format;
    int code;
  } cases[] = {{"log.qv", XCL_LOGGER_FORMAT_JTL, 0},
               {"fehlt.qv", XCL_LOGGER_FORMAT_JTL, 28320},
               {"main.qv", XCL_LOGGER_FORMAT_CSV, 28339}};
  for (const auto& c : cases) {
    int before = w.done;
    CXCLC_Logger logger(10, "", "", "", XCL_LOGGER_QVFILE, folder.WinPath(c.file), c.format,
                        folder.WinPath("out\\o.jtl"), 1, w.m_hWnd);
    std::string temp;
    ASSERT_TRUE(WindowsToHostPath(logger.tempFolder, temp));
    EXPECT_TRUE(std::filesystem::is_directory(temp)) << c.file;
    EXPECT_EQ(logger.Execute(), c.code) << c.file;
    EXPECT_EQ(w.done, before + 1) << c.file;
    EXPECT_EQ(logger.GetResultCode(), c.code) << c.file;
    EXPECT_EQ(logger.GetResultText().IsEmpty(), c.code == 0) << c.file;
    EXPECT_FALSE(std::filesystem::exists(temp)) << c.file;
  }
  EXPECT_NE(folder.Read("out/o.jtl").find("\t9\t42\tHoch\r\n"), std::string::npos) << folder.Read("out/o.jtl");
  g_BinDirectory = savedBin;
  g_GermanUI = savedGerman;
  w.DestroyWindow();
}

}  // namespace
