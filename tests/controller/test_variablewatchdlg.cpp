// The watch window against the simulated controller: its three ends, its rows with values that
// arrive as reports, and changing a value through the change-value dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "controller/controllerconnection.h"
#include "controller/variablewatchdlg.h"
#include "platform/win/msgbox.h"
#include "platform/win/testseam.h"
#include "resources/resources.h"
#include "tests/controller/sim_connect.h"
#include "tests/outside/qapsim_fixture.h"

using namespace simtest;

namespace {

class WatchDialogTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    InstallResources();
    wintest::ClearResponders();
    wintest::ClearRecords();
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulatedCpu(lib_, capture_, conn_));
    // From here the reports go to the watch window.
    QapSim::SetPoster({});
    ASSERT_TRUE(dlg_.Create(IDD_VARIABLE_WATCH, nullptr));
  }
  void TearDown() override {
    dlg_.UnlinkAll();
    dlg_.DestroyWindow();
    wintest::ClearResponders();
    SimTest::TearDown();
  }
  void Start(const std::string& text) {
    std::string path = dir_ + "/watch.txt";
    std::ofstream(path, std::ios::binary) << text;
    dlg_.InitState();
    dlg_.SetTemplateFile(("C:" + path).c_str());
    dlg_.SetRefreshTime(60000);
    dlg_.SetConnection(&conn_);
    dlg_.ApplyWindowState();
    dlg_.ShowWindow(SW_SHOW);
    dlg_.StartWatch();
  }
  std::string Value(size_t row) { return dlg_.GetWatchList().GetItems()[row]->szValue; }
  void DoubleClickRow(int row) {
    wintest::SelectListItem(dlg_.m_hWnd, IDC_WATCH_LIST, row);
    NMHDR hdr{::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_LIST), IDC_WATCH_LIST, NM_DBLCLK};
    ::SendMessage(dlg_.m_hWnd, WM_NOTIFY, IDC_WATCH_LIST, reinterpret_cast<LPARAM>(&hdr));
  }
  CControllerConnection conn_;
  CVariableWatchDlg dlg_;
};

}  // namespace

TEST_F(WatchDialogTest, ThreeWaysToEndTheCommand) {
  struct Case {
    int button;  // 0: the close box
    int result;
    bool visible;
  } cases[] = {
      {IDC_WATCH_CLOSE, WATCH_RESULT_CLOSE, false},
      {IDC_WATCH_ABORT, WATCH_RESULT_ABORT, false},
      {0, WATCH_RESULT_CLOSE, false},
      {IDC_WATCH_CONTINUE, WATCH_RESULT_CONTINUE, true},
  };
  for (const Case& c : cases) {
    Start("[Global Variables]\r\ngOn\r\n");
    EXPECT_EQ(dlg_.GetResult(), WATCH_RESULT_WAITING);
    EXPECT_TRUE(wintest::ControlVisible(dlg_.m_hWnd, IDC_WATCH_CONTINUE));
    wintest::PressButton(dlg_.m_hWnd, IDOK);  // Enter outside the list does nothing
    EXPECT_EQ(dlg_.GetResult(), WATCH_RESULT_WAITING);
    if (c.button)
      wintest::PressButton(dlg_.m_hWnd, c.button);
    else
      wintest::CloseWindow(dlg_.m_hWnd);
    wintest::RunUntil([&] { return dlg_.GetResult() != WATCH_RESULT_WAITING; }, 5000);
    EXPECT_EQ(dlg_.GetResult(), c.result) << c.button;
    EXPECT_EQ(::IsWindowVisible(dlg_.m_hWnd) != FALSE, c.visible) << c.button;
  }
  // After "continue" the window stays open and offers only to close it.
  EXPECT_FALSE(wintest::ControlVisible(dlg_.m_hWnd, IDC_WATCH_CONTINUE));
  EXPECT_FALSE(wintest::ControlVisible(dlg_.m_hWnd, IDC_WATCH_ABORT));
  CString closeText;
  closeText.LoadString(162);
  EXPECT_EQ(wintest::ControlText(dlg_.m_hWnd, IDC_WATCH_CLOSE), closeText);
}

TEST_F(WatchDialogTest, ARowsValueIsChangedAfterItsCheck) {
  Start("[MAINTASK]\r\ncounter\r\nfehlt\r\n");
  ASSERT_TRUE(wintest::RunUntil([&] { return Value(0) == "5"; }, 5000));
  EXPECT_EQ(Value(1), "N/A");

  // 40000 is no INT: the check's box comes and the dialog stays open for the next value.
  std::vector<CString> shown;
  wintest::RespondToDialog(IDD_CHANGE_VARIABLE_VALUE, [&](HWND d) {
    shown.push_back(wintest::ControlText(d, IDC_CHANGE_NAME));
    shown.push_back(wintest::ControlText(d, IDC_CHANGE_VALUE));
    wintest::TypeText(d, IDC_CHANGE_VALUE, "40000");
    wintest::PressButton(d, IDOK);
    shown.push_back(::IsWindow(d) && ::IsWindowVisible(d) ? "open" : "closed");
    wintest::TypeText(d, IDC_CHANGE_VALUE, "12");
    wintest::PressButton(d, IDOK);
  }, 1);
  DoubleClickRow(0);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], CString("[MAINTASK].counter"));
  EXPECT_EQ(shown[1], CString("5"));
  EXPECT_EQ(shown[2], CString("open"));
  std::vector<wintest::MessageBoxRecord> boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  CString check;
  check.LoadString(301);
  EXPECT_EQ(boxes[0].text, check);
  ASSERT_TRUE(wintest::RunUntil([&] { return Value(0) == "12"; }, 5000));
  EXPECT_EQ(QapSim::GetVariableBytes(QapSim::kDefaultStation, "MAINTASK", "counter"), std::string("\x0C\x00", 2));

  // A row marked N/A opens nothing.
  wintest::ClearRecords();
  DoubleClickRow(1);
  for (UINT id : wintest::DialogsShown()) EXPECT_NE(id, static_cast<UINT>(IDD_CHANGE_VARIABLE_VALUE));
}
