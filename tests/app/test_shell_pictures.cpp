// Pictures of the main window and the options dialog with its pages, kept with the test output
// for review (PROJECT_BINARY_DIR/test-output/shell).
#include "app/optionsdlg.h"
#include "resources/dlg_options.h"
#include "tests/app/shell_fixture.h"

using namespace shelltest;

namespace {

fs::path OutputFolder() {
  fs::path p = fs::path(PROJECT_BINARY_DIR) / "test-output" / "shell";
  fs::create_directories(p);
  return p;
}

TEST(ShellPictures, FrameWithTheExampleList) {
  ShellFixture f;
  f.folder.CopyExamples();
  ASSERT_TRUE(f.doc->OnOpenDocument(f.Win("example.xcl").c_str()));
  f.doc->SetPathName(f.Win("example.xcl").c_str());
  f.frame->MoveWindow(0, 0, 1000, 600);
  f.frame->ShowWindow(SW_SHOW);
  f.view->SelectAndShow(2);
  f.frame->UpdateFrameTitle();
  wintest::RunUntil([] { return false; }, 300);
  fs::path png = OutputFolder() / "frame.png";
  ASSERT_TRUE(wintest::GrabWindowPng(f.frame->m_hWnd, png.c_str()));
  EXPECT_GT(fs::file_size(png), 1000u);
}

TEST(ShellPictures, OptionsDialogWithBothPages) {
  ShellFixture f;
  fs::path general = OutputFolder() / "options_general.png";
  fs::path cf = OutputFolder() / "options_cf.png";
  wintest::RespondToDialog(IDD_OPTIONS, [&](HWND dlg) {
    auto* opts = dynamic_cast<COptionsDlg*>(CWnd::FromHandlePermanent(dlg));
    ASSERT_TRUE(opts);
    wintest::GrabWindowPng(dlg, general.c_str());
    opts->m_Sheet.SetActivePage(1);
    wintest::GrabWindowPng(dlg, cf.c_str());
    wintest::PressButton(dlg, IDCANCEL);
  }, 1);
  COptionsDlg dlg;
  dlg.DoModal();
  EXPECT_TRUE(fs::exists(general));
  EXPECT_TRUE(fs::exists(cf));
}

}  // namespace
