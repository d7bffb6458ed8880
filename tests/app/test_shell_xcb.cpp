// The main window once on a real display (the xcb platform under a virtual frame buffer, run by
// tests/app/xvfb_frame.sh): the frame with the example list, grabbed from the screen to a PNG kept
// with the test output. Skipped on the offscreen platform.
#include <QGuiApplication>

#include "tests/app/shell_fixture.h"

using namespace shelltest;

namespace {

TEST(ShellXcb, FrameOnTheScreen) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a display (tests/app/xvfb_frame.sh)";
  ShellFixture f;
  f.folder.CopyExamples();
  ASSERT_TRUE(f.doc->OnOpenDocument(f.Win("example.xcl").c_str()));
  f.doc->SetPathName(f.Win("example.xcl").c_str());
  f.frame->MoveWindow(0, 0, 1000, 640);
  f.frame->ShowWindow(SW_SHOW);
  f.view->OnInitialUpdate();
  f.view->SelectAndShow(2);
  f.frame->UpdateFrameTitle();
  EXPECT_TRUE(f.frame->IsWindowVisible());
  wintest::RunUntil([] { return false; }, 1500);
  const char* out = std::getenv("QAPT_SCREENSHOT");
  fs::path png = out ? fs::path(out) : fs::path(PROJECT_BINARY_DIR) / "test-output" / "shell" / "xvfb_frame.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(wintest::GrabScreenPng(png.c_str()));
  EXPECT_GT(fs::file_size(png), 5000u);
}

}  // namespace
