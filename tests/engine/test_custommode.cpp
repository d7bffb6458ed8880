// The user-mode window over the simulated controller: the start-up lines, the menu commands, the
// busy state (menus greyed, the window stays), the connection state and its colours, the layout
// change of CustomModeSettings, the output's context menu and the prompts it owns.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "core/globals.h"
#include "engine/run/custommenu.h"
#include "engine/run/custommodedlg.h"
#include "engine/run/engineglue.h"
#include "outside/qapcom/qapsim.h"
#include "platform/console.h"
#include "platform/win/ctlcolor.h"
#include "platform/win/dialogmenu.h"
#include "platform/win/seams.h"
#include "resources/dlg_custommode.h"
#include "tests/engine/run_support.h"

namespace {

const char* const kOperatorList =
    "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\n"
    "PLCStatus\r\n"
    "Menu \"Service:Start\", \"Include \"second.xcl\"\"\r\n"
    "Menu \"Service : Stop\", \"Wait \"30\"\"\r\n"
    "Menu \"A:B:C\", \"PLCStatus\", \"CONN_ONLY\"\r\n"
    "Menu \"File:Open\", \"PLCStatus\"\r\n"
    "Menu \"file:Save\", \"PLCStatus\"\r\n"
    "Menu \"Ask:Which\", \"Choice \"Welche?\", \"eins, zwei\"\"\r\n"
    "Menu \"Layout:Hide\", \"CustomModeSettings \"ShowOnlineStatus=0\"\"\r\n"
    "Menu \"Layout:Show\", \"CustomModeSettings \"ShowOnlineStatus=1\"\"\r\n"
    "Message \"nach dem Menu\"\r\n";

struct UserModeFixture : ::testing::Test {
  TestFolder folder;
  void SetUp() override {
    g_StartMode = START_USERMODE;
    g_BaseDirectory = folder.Win();
    g_BaseDirectoryGiven = FALSE;
    g_ConnectionParamGiven = FALSE;
    g_NoCancelRun = FALSE;
    g_LogFileName = "Log.txt";
    EngineSetOptions(1, 1, 1);
    QapSim::ResetStations();
    wintest::ClearResponders();
    wintest::ClearRecords();
    wintest::ClearPopupMenus();
  }
  void TearDown() override {
    QapSim::SetStationPlugged(QapSim::kDefaultStation, true);
    wintest::ClearResponders();
    g_StartMode = START_INTERACTIVE;
  }
};

bool HasOutput(CCustomModeDlg& dlg, const char* row) {
  const CStringArray& rows = dlg.GetManager().GetOutputLines();
  for (int i = 0; i < rows.GetSize(); ++i)
    if (rows[i] == row) return true;
  return false;
}

int CountOutput(CCustomModeDlg& dlg, const char* row) {
  int n = 0;
  const CStringArray& rows = dlg.GetManager().GetOutputLines();
  for (int i = 0; i < rows.GetSize(); ++i) n += rows[i] == row ? 1 : 0;
  return n;
}

std::string Output(CCustomModeDlg& dlg) {
  std::string out;
  const CStringArray& rows = dlg.GetManager().GetOutputLines();
  for (int i = 0; i < rows.GetSize(); ++i) out += std::string(rows[i].GetString()) + "\n";
  return out;
}

bool WaitReady(CCustomModeDlg& dlg) {
  return wintest::RunUntil(
      [&] { return dlg.IsReady() && dlg.GetManager().IsRunFinished() && wintest::ControlText(dlg.m_hWnd, IDC_CM_READY) == "BEREIT"; },
      20000);
}

// The entry of the command in the flattened popup of the bar that holds it.
const wintest::MenuEntryState* MenuEntry(const std::vector<wintest::MenuEntryState>& entries, UINT id) {
  for (const auto& e : entries)
    if (e.id == id) return &e;
  return nullptr;
}

// The position of the bar's popup with the label.
int PopupAt(CCustomModeDlg& dlg, const char* label) {
  CMenu& bar = dlg.GetMenuBar();
  for (int i = 0; i < bar.GetMenuItemCount(); ++i)
    if (bar.m_Items[static_cast<size_t>(i)].sub && bar.m_Items[static_cast<size_t>(i)].text == label) return i;
  return -1;
}

bool EntryEnabled(CCustomModeDlg& dlg, const char* popup, UINT id) {
  auto entries = wintest::OpenDialogPopup(dlg.m_hWnd, PopupAt(dlg, popup));
  const wintest::MenuEntryState* e = MenuEntry(entries, id);
  return e && e->enabled;
}

RECT WindowRect(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return r;
}

TEST_F(UserModeFixture, OperatorScenario) {
  folder.Write("operator.xcl", kOperatorList);
  folder.Write("second.xcl", "PLCStatus\r\nCPUType\r\n");
  CCustomModeDlg dlg;
  dlg.SetFilePath(folder.WinPath("operator.xcl"));
  bool scriptEnded = false;
  wintest::RespondToDialog(IDD_CUSTOM_MODE, [&](HWND h) {
    // The start-up lines run; nothing after the first Menu line does.
    ASSERT_TRUE(WaitReady(dlg)) << Output(dlg);
    EXPECT_TRUE(HasOutput(dlg, "PLCStatus ERFOLGREICH")) << Output(dlg);
    EXPECT_FALSE(HasOutput(dlg, "nach dem Menu")) << Output(dlg);
    EXPECT_EQ(GetWindowTextString(h), CString("QAP Transfer: Anwendermodus - operator.xcl"));
    // Online after the Connection line: the connection texts in blue, ready in green.
    EXPECT_EQ(dlg.IsOnline(), 1);
    EXPECT_EQ(wintest::ControlText(h, IDC_CM_CONNECTION).Left(8), CString("ONLINE: "));
    EXPECT_NE(wintest::ControlText(h, IDC_CM_PLC_INFO).Find('\n'), -1);
    EXPECT_EQ(wintest::ControlTextColor(h, IDC_CM_CONNECTION), 0xFF0000);
    EXPECT_EQ(wintest::ControlTextColor(h, IDC_CM_PLC_INFO), 0xFF0000);
    EXPECT_EQ(wintest::ControlTextColor(h, IDC_CM_READY), 0x008000);
    EXPECT_TRUE(EntryEnabled(dlg, "A", 3002));

    // A menu command runs the included list; the log file is prepared again for it.
    ASSERT_TRUE(wintest::ChooseDialogMenuCommand(h, 3000));
    ASSERT_TRUE(WaitReady(dlg)) << Output(dlg);
    EXPECT_TRUE(HasOutput(dlg, "CPUType ERFOLGREICH")) << Output(dlg);
    EXPECT_TRUE(HasOutput(dlg, "Include \"second.xcl\" ERFOLGREICH")) << Output(dlg);
    std::string log = folder.Read("Log.txt");
    EXPECT_NE(log.find("CPUType"), std::string::npos) << log;
    EXPECT_EQ(log.find("Connection"), std::string::npos) << log;

    // Busy: every command and "B&eenden" greyed, the window stays for the close box and Alt+F4;
    // Escape stops the run and the window stays.
    ASSERT_TRUE(wintest::ChooseDialogMenuCommand(h, 3001));
    ASSERT_TRUE(wintest::RunUntil([&] { return wintest::ControlText(h, IDC_CM_READY) == "IN BEARBEITUNG"; }, 5000));
    EXPECT_EQ(wintest::ControlTextColor(h, IDC_CM_READY), 0x0000FF);
    EXPECT_FALSE(EntryEnabled(dlg, "Service", 3000));
    EXPECT_FALSE(EntryEnabled(dlg, "A", 3002));
    EXPECT_FALSE(EntryEnabled(dlg, "&Datei", ID_CM_EXIT));
    EXPECT_FALSE(wintest::ChooseDialogMenuCommand(h, 3000));
    EXPECT_TRUE(wintest::ControlEnabled(h, IDC_CM_STOP));
    wintest::CloseWindow(h);
    wintest::PressAltKey(h, VK_F4);
    wintest::RunUntil([] { return false; }, 100);
    EXPECT_TRUE(::IsWindow(h));
    EXPECT_FALSE(dlg.GetManager().IsAborted());
    wintest::PressKey(h, VK_ESCAPE);
    ASSERT_TRUE(WaitReady(dlg)) << Output(dlg);
    EXPECT_TRUE(::IsWindow(h));
    EXPECT_TRUE(HasOutput(dlg, "ABLAUF ABGEBROCHEN")) << Output(dlg);
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_CM_STOP));
    EXPECT_TRUE(EntryEnabled(dlg, "Service", 3000));

    // CustomModeSettings: the window loses the height of the connection group and the button
    // moves up by as much; shown again, both come back.
    RECT group = wintest::ControlRect(h, IDC_CM_CONNECTION_GROUP);
    RECT before = WindowRect(h), buttonBefore = WindowRect(::GetDlgItem(h, IDC_CM_STOP));
    ASSERT_TRUE(wintest::ChooseDialogMenuCommand(h, 3006));
    ASSERT_TRUE(WaitReady(dlg)) << Output(dlg);
    RECT hidden = WindowRect(h), buttonHidden = WindowRect(::GetDlgItem(h, IDC_CM_STOP));
    int height = group.bottom - group.top;
    EXPECT_EQ((before.bottom - before.top) - (hidden.bottom - hidden.top), height);
    EXPECT_EQ((buttonBefore.top - before.top) - (buttonHidden.top - hidden.top), height);
    EXPECT_FALSE(wintest::ControlVisible(h, IDC_CM_CONNECTION));
    EXPECT_FALSE(wintest::ControlVisible(h, IDC_CM_PLC_GROUP));
    ASSERT_TRUE(wintest::ChooseDialogMenuCommand(h, 3007));
    ASSERT_TRUE(WaitReady(dlg)) << Output(dlg);
    RECT shown = WindowRect(h), buttonShown = WindowRect(::GetDlgItem(h, IDC_CM_STOP));
    EXPECT_EQ(shown.bottom - shown.top, before.bottom - before.top);
    EXPECT_EQ(buttonShown.top - shown.top, buttonBefore.top - before.top);
    EXPECT_TRUE(wintest::ControlVisible(h, IDC_CM_PLC_INFO));

    // A Choice line of a menu command: the prompt is owned by the user-mode window.
    HWND owner = nullptr;
    wintest::RespondToDialog(226, [&](HWND c) {
      owner = wintest::DialogOwner(c);
      wintest::PressButton(c, IDOK);
    }, 1);
    ASSERT_TRUE(wintest::ChooseDialogMenuCommand(h, 3005));
    ASSERT_TRUE(WaitReady(dlg)) << Output(dlg);
    EXPECT_EQ(owner, h);

    std::string png = std::string(PROJECT_BINARY_DIR) + "/engine_custommode_window.png";
    EXPECT_TRUE(wintest::GrabWindowPng(h, png.c_str()));

    // The station unplugged: offline, the connection-only command greyed, the texts in red.
    QapSim::SetStationPlugged(QapSim::kDefaultStation, false);
    EXPECT_TRUE(wintest::RunUntil([&] { return dlg.IsOnline() == 0; }, 15000));
    EXPECT_FALSE(EntryEnabled(dlg, "A", 3002));
    EXPECT_TRUE(EntryEnabled(dlg, "File", 3003));
    EXPECT_EQ(wintest::ControlText(h, IDC_CM_CONNECTION), CString("OFFLINE"));
    EXPECT_EQ(wintest::ControlText(h, IDC_CM_PLC_INFO), CString("N/A"));
    EXPECT_EQ(wintest::ControlTextColor(h, IDC_CM_CONNECTION), 0x3200FF);
    EXPECT_EQ(wintest::ControlTextColor(h, IDC_CM_PLC_INFO), 0x3200FF);

    // The output's context menu clears the output; on an empty output its entry is greyed.
    wintest::ClearPopupMenus();
    wintest::RespondToPopupMenu(ID_CM_CLEAR_OUTPUT, 1);
    wintest::RightClick(h, IDC_CM_OUTPUT);
    wintest::RunUntil([&] { return dlg.GetManager().GetOutputLines().GetSize() == 0; }, 2000);
    EXPECT_EQ(dlg.GetManager().GetOutputLines().GetSize(), 0);
    EXPECT_EQ(dlg.m_OutputList.GetItemCount(), 0);
    wintest::RightClick(h, IDC_CM_OUTPUT);
    auto popups = wintest::PopupMenus();
    ASSERT_EQ(popups.size(), 2u);
    ASSERT_EQ(popups[0].entries.size(), 1u);
    EXPECT_EQ(popups[0].entries[0], std::make_pair(static_cast<UINT>(ID_CM_CLEAR_OUTPUT), true));
    EXPECT_EQ(popups[1].entries[0], std::make_pair(static_cast<UINT>(ID_CM_CLEAR_OUTPUT), false));

    // "B&eenden" closes the ready window.
    scriptEnded = true;
    EXPECT_TRUE(wintest::ChooseDialogMenuCommand(h, ID_CM_EXIT));
  }, 1);
  INT_PTR result = dlg.DoModal();
  if (!scriptEnded) ADD_FAILURE() << "the scenario stopped early";
  EXPECT_EQ(result, IDCANCEL);
}

// A request to end the program (Ctrl-C, SIGTERM: the console stop the program's handler gets)
// while a menu command's Choice prompt is open: the first breaks the run off and closes the
// prompt, the window stays ready; a second one is left to end the program.
// Every kind of prompt a menu command opens, a dialog or a message box: a console stop while it
// is open closes it and breaks the run off (no success line, no answer taken); the window is
// ready again and the program's code is 28331.
TEST_F(UserModeFixture, AConsoleStopClosesEveryKindOfPrompt) {
  struct Case {
    const char* name;
    UINT dialog;          // the prompt's dialog, or 0 for a message box
    const char* boxText;  // the message box's text
    const char* answer;   // an output row the prompt's answer would give
  };
  const Case cases[] = {
      {"Choice", 226, nullptr, "eins"},
      {"InputBox", 336, nullptr, "vorgabe"},
      {"Message", 0, "Hallo", "Message \"Hallo\" ERFOLGREICH"},
      {"MessageBox", 0, "Text", "OK"},
  };
  folder.Write("ask.xcl",
               "Menu \"Ask:Choice\", \"Choice \"Welche?\", \"eins, zwei\"\"\r\n"
               "Menu \"Ask:Input\", \"InputBox \"Name?\", \"Eingabe\", \"vorgabe\", \"v\"\"\r\n"
               "Menu \"Ask:Message\", \"Message \"Hallo\"\"\r\n"
               "Menu \"Ask:Box\", \"MessageBox \"Info\", \"Text\", \"Cap\", \"OK\"\"\r\n");
  CCustomModeDlg dlg;
  dlg.SetFilePath(folder.WinPath("ask.xcl"));
  int runs = 0;
  wintest::RespondToDialog(IDD_CUSTOM_MODE, [&](HWND h) {
    ASSERT_TRUE(WaitReady(dlg)) << Output(dlg);
    UINT command = CUSTOM_MENU_FIRST_ID;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      g_ExitCode = 0;
      std::atomic<int> taken{-1};
      std::thread signal;
      auto stop = [&] {
        if (!signal.joinable()) signal = std::thread([&] { taken = CILManager::BreakOffRunOnConsoleStop(CTRL_CLOSE_EVENT); });
      };
      HWND prompt = nullptr;
      if (c.dialog) {
        wintest::RespondToDialog(c.dialog, [&](HWND shown) {
          prompt = shown;
          stop();
        }, 1);
      } else {
        // The box stays open until the stop closes it: its wait never holds by itself.
        wintest::RespondToMessageBox(c.boxText, IDOK, [&] {
          stop();
          return false;
        }, 1);
      }
      ASSERT_TRUE(wintest::ChooseDialogMenuCommand(h, command++));
      const bool ready = WaitReady(dlg);
      if (signal.joinable()) signal.join();
      ASSERT_TRUE(ready) << Output(dlg);
      EXPECT_EQ(taken.load(), TRUE) << "the stop was not taken";
      if (c.dialog) {
        ASSERT_NE(prompt, nullptr);
        EXPECT_FALSE(::IsWindow(prompt)) << "the prompt stayed open";
      }
      ++runs;
      EXPECT_EQ(CountOutput(dlg, "ABLAUF ABGEBROCHEN"), runs) << Output(dlg);
      EXPECT_EQ(CountOutput(dlg, c.answer), 0) << Output(dlg);
      EXPECT_EQ(g_ExitCode.load(), 28331);
      EXPECT_TRUE(::IsWindow(h));
    }
    EXPECT_TRUE(wintest::ChooseDialogMenuCommand(h, ID_CM_EXIT));
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(runs, 4);
}

TEST_F(UserModeFixture, AConsoleStopWithAPromptOpenBreaksTheRunOffAndClosesIt) {
  folder.Write("ask.xcl", "Menu \"Ask:Which\", \"Choice \"Welche?\", \"eins, zwei\"\"\r\n");
  CCustomModeDlg dlg;
  dlg.SetFilePath(folder.WinPath("ask.xcl"));
  const struct {
    DWORD event;
    const char* name;
  } cases[] = {{CTRL_CLOSE_EVENT, "SIGTERM"}, {CTRL_C_EVENT, "SIGINT"}};
  bool scriptEnded = false;
  int runs = 0;
  wintest::RespondToDialog(IDD_CUSTOM_MODE, [&](HWND h) {
    ASSERT_TRUE(WaitReady(dlg)) << Output(dlg);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The signals come on a thread of their own, as the layer's watcher hands them on.
      std::atomic<int> first{-1}, second{-1};
      HWND prompt = nullptr;
      std::thread signals;
      wintest::RespondToDialog(226, [&](HWND shown) {
        prompt = shown;
        signals = std::thread([&] {
          first = CILManager::BreakOffRunOnConsoleStop(c.event);
          second = CILManager::BreakOffRunOnConsoleStop(c.event);
        });
      }, 1);
      ASSERT_TRUE(wintest::ChooseDialogMenuCommand(h, 3000));
      const bool ready = WaitReady(dlg);
      if (signals.joinable()) signals.join();
      ASSERT_TRUE(ready) << Output(dlg);
      EXPECT_EQ(first.load(), TRUE) << "the first stop was not taken";
      EXPECT_EQ(second.load(), FALSE) << "a second stop must end the program";
      ASSERT_NE(prompt, nullptr);
      EXPECT_FALSE(::IsWindow(prompt)) << "the prompt stayed open";
      ++runs;
      EXPECT_EQ(CountOutput(dlg, "ABLAUF ABGEBROCHEN"), runs) << Output(dlg);
      EXPECT_EQ(CountOutput(dlg, "eins"), 0) << Output(dlg);
      EXPECT_TRUE(::IsWindow(h));
    }
    scriptEnded = true;
    EXPECT_TRUE(wintest::ChooseDialogMenuCommand(h, ID_CM_EXIT));
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(scriptEnded);
}

// Nobody at the screen: the window runs its start-up lines and closes by itself.
TEST_F(UserModeFixture, NobodyAtTheScreenRunsTheStartUpLinesAndCloses) {
  folder.Write("operator.xcl", kOperatorList);
  CCustomModeDlg dlg;
  dlg.SetFilePath(folder.WinPath("operator.xcl"));
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(HasOutput(dlg, "PLCStatus ERFOLGREICH")) << Output(dlg);
  EXPECT_FALSE(HasOutput(dlg, "nach dem Menu")) << Output(dlg);
}

// WM_COPYDATA changes the layout only with a whole int from a window of this program.
TEST_F(UserModeFixture, CopyDataIsCheckedBeforeItIsRead) {
  folder.Write("menu.xcl", "Menu \"Run\", \"PLCStatus\"\r\n");
  CCustomModeDlg dlg;
  dlg.SetFilePath(folder.WinPath("menu.xcl"));
  wintest::RespondToDialog(IDD_CUSTOM_MODE, [&](HWND h) {
    // Only the list's marker lines run at the start.
    ASSERT_TRUE(WaitReady(dlg)) << Output(dlg);
    struct Case {
      const char* name;
      DWORD size;
      bool withData;
      bool validSender;
      bool shownAfter;
    };
    const Case cases[] = {
        {"shorter than an int", 2, true, true, true},
        {"no data", 4, false, true, true},
        {"a sender that is no window", 4, true, false, true},
        {"a whole int from a window", 4, true, true, false},
    };
    for (const Case& c : cases) {
      int32_t hide = 0;
      COPYDATASTRUCT data{0, c.size, c.withData ? &hide : nullptr};
      HWND sender = c.validSender ? h : HwndFromValue(0x7FFF1234u);
      ::SendMessage(h, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data));
      EXPECT_EQ(wintest::ControlVisible(h, IDC_CM_CONNECTION_GROUP), c.shownAfter) << c.name;
    }
    // A menu bar of commands alone: the command sits on the bar itself.
    EXPECT_EQ(dlg.GetMenuBar().GetMenuItemID(1), 3000u);
    wintest::PressKey(h, VK_ESCAPE);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace
