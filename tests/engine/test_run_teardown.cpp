// The end of a run's objects: an interpreter destroyed while its worker still waits, and command
// objects that are deleted only after their done call has returned.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "tests/engine/run_support.h"

namespace {

void CloseWhileWaiting(void* dlgPtr, void*) {
  CRunDlg* dlg = static_cast<CRunDlg*>(dlgPtr);
  if (!dlg->m_Manager || !dlg->GetSafeHwnd()) return;
  const CStringArray& rows = dlg->m_Manager->GetOutputLines();
  for (int i = 0; i < rows.GetSize(); ++i)
    if (rows[i].Find("Wait \"30\"") >= 0) {
      dlg->CloseRun(1);  // the dialog goes, the worker still waits for its step
      return;
    }
}

TEST(RunTeardown, DestroyingTheInterpreterEndsALiveWorker) {
  FixTestClock();
  TestFolder folder;
  folder.Write("wait.xcl", "SetVar \"A\", \"1\"\r\nWait \"30\"\r\nSetVar \"B\", \"2\"\r\n");
  TRunOptions options;
  ULONGLONG start = GetTickCount64();
  TRunOutcome o = RunListFile(folder.WinPath("wait.xcl"), "Log.txt", options, &CloseWhileWaiting, nullptr);
  ReleaseTestClock();
  g_StartMode = START_INTERACTIVE;
  EXPECT_LT(GetTickCount64() - start, 20000u);  // not the 30 s of the Wait
  EXPECT_EQ(o.exitCode, 28331);
  for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar \"B\""), std::string::npos);
}

class TestManager : public CILManager {
public:
  using CILManager::PostCommand;
};

class TestNotifyWnd : public CWnd {
public:
  TestManager* manager = nullptr;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = 0;
    if (manager && manager->HandleRunMessage(msg, wParam, lParam, &result)) return result;
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

int g_Alive = 0;

// Touches itself after its done call, as objects that finish inside Execute may do.
class SelfTouchingCommand : public CXCLCommand {
public:
  SelfTouchingCommand(int line, HWND owner) : CXCLCommand(line, owner) { ++g_Alive; }
  ~SelfTouchingCommand() override { --g_Alive; }
  int Execute() override {
    m_ResultText = "done";
    NotifyDone();
    m_ResultText = "after the done call";  // must still be our own memory
    return 0;
  }
  int Cancel() override { return m_ResultCode; }
};

TEST(RunTeardown, CommandObjectsOutliveTheirDoneCall) {
  TestNotifyWnd wnd;
  ASSERT_TRUE(wnd.CreateMessageWindow());
  {
    TestManager manager;
    wnd.manager = &manager;
    manager.SetNotifyWnd(wnd.GetSafeHwnd());
    for (int i = 0; i < 3; ++i) {
      manager.ResetStepDone();
      manager.PostCommand(new SelfTouchingCommand(0, wnd.GetSafeHwnd()));
      EXPECT_TRUE(PumpUntil([&]() { return manager.IsStepDone() != 0; }, 5000));
    }
    PumpUntil([]() { return g_Alive == 0; }, 5000);
    EXPECT_EQ(g_Alive, 0);  // deleted once their done calls had returned
    EXPECT_EQ(manager.GetOutputLines()[0], CString("done"));
    wnd.manager = nullptr;
  }
  wnd.DestroyWindow();
}

}  // namespace
