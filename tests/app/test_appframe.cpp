// The application framework: the document template makes frame, document and view; commands
// and their update handlers are routed view, document, frame, application; WM_CLOSE ends the loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/app.h"
#include "platform/win/appframe.h"

namespace {

// Drives the framework through small document, view, frame and application classes whose handlers
// do nothing but append a tag to one shared vector. Reading the vector back shows which object
// took a command and in what order. The ids overlap on purpose: document and frame both handle 2,
// so precedence between them becomes visible. The vector outlives a test, so it is cleared before
// the commands are sent.
std::vector<std::string> g_Calls;

class TDoc : public CDocument {
public:
  TDoc() {
    AddCommand(2, []() { g_Calls.push_back("doc2"); });
    AddUpdate(2, [](CCmdUI* ui) { ui->Enable(FALSE); });
  }
  // Refuses one fixed path without touching the disk, so both tests run without real files.
  BOOL OnOpenDocument(LPCTSTR path) override { return CString(path) != "C:\\missing.xcl"; }
};
class TView : public CView {
public:
  TView() { AddCommand(1, []() { g_Calls.push_back("view1"); }); }
};
class TFrame : public CFrameWnd {
public:
  TFrame() {
    AddCommand(2, []() { g_Calls.push_back("frame2"); });
    AddCommand(3, []() { g_Calls.push_back("frame3"); });
    AddUpdate(3, [](CCmdUI* ui) { ui->SetCheck(1); ui->SetText("Drei"); });
  }
};
class TApp : public CWinApp {
public:
  TApp() { AddCommand(4, []() { g_Calls.push_back("app4"); }); }
};

CSingleDocTemplate* MakeTemplate() {
  return new CSingleDocTemplate(
      129, []() -> CDocument* { return new TDoc(); }, []() -> CFrameWnd* { return new TFrame(); },
      []() -> CView* { return new TView(); });
}

TEST(AppFrame, CommandsAndUpdatesAreRoutedViewDocumentFrameApplication) {
  TApp app;
  app.AddDocTemplate(MakeTemplate());
  CCommandLineInfo info;
  // Writable arrays, because argv takes char* and string literals are const.
  char a0[] = "prog", a1[] = "-silent", a2[] = "C:\\list.xcl";
  char* argv[] = {a0, a1, a2};
  info.Parse(3, argv);
  EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
  ASSERT_TRUE(app.ProcessShellCommand(info));
  CFrameWnd* frame = app.GetDocTemplate()->GetFrame();
  ASSERT_EQ(AfxGetMainWnd(), frame);
  EXPECT_EQ(app.GetDocTemplate()->GetDocument()->GetTitle(), CString("list.xcl"));
  g_Calls.clear();
  // For 2 the expected list holds "doc2" but no "frame2": the first object with a handler ends the
  // routing.
  for (UINT id : {1u, 2u, 3u, 4u}) frame->SendMessage(WM_COMMAND, id, 0);
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"view1", "doc2", "frame3", "app4"}));
  EXPECT_FALSE(frame->OnCmdMsg(5, nullptr));

  struct Case {
    UINT id;
    BOOL routed, enabled;
    int check;
    const char* text;
  };
  // Command 1 has no update handler yet counts as routed and stays enabled; 5 has no handler at
  // all, so it is unrouted with its defaults unchanged.
  const Case cases[] = {{1, TRUE, TRUE, 0, ""}, {2, TRUE, FALSE, 0, ""}, {3, TRUE, TRUE, 1, "Drei"}, {5, FALSE, TRUE, 0, ""}};
  for (const Case& c : cases) {
    CCmdUI ui(c.id);
    EXPECT_EQ(frame->UpdateCommand(ui), c.routed) << c.id;
    EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.id;
    EXPECT_EQ(ui.m_nCheck, c.check) << c.id;
    EXPECT_STREQ(ui.m_strText.GetString(), c.text) << c.id;
  }
  // Closing the frame ends the message loop.
  frame->PostMessage(WM_CLOSE);
  // The close is only queued until this loop takes it; without it the call would not return.
  EXPECT_EQ(RunMessageLoop(), 0);
}

TEST(AppFrame, AFailedOpenLeavesNoFrame) {
  TApp app;
  app.AddDocTemplate(MakeTemplate());
  CCommandLineInfo info;
  char a0[] = "prog", a1[] = "C:\\missing.xcl";
  char* argv[] = {a0, a1};
  info.Parse(2, argv);
  EXPECT_FALSE(app.ProcessShellCommand(info));
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  EXPECT_EQ(app.GetDocTemplate()->GetFrame(), nullptr);
}

}  // namespace
