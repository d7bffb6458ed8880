// The command-list file of the document: saved rows end with CR LF (the append row too), a save
// goes through a temporary file, and a refused save leaves the old file whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/qaptransfer.h"
#include "tests/app/run_program.h"

namespace test_document {

using namespace apptest;

namespace {

struct DocFixture {
  CSingleDocTemplate t{129, []() -> CDocument* { return new CQAPTransferDoc(); },
                       []() -> CFrameWnd* { return new CMainFrame(); },
                       []() -> CView* { return new CQAPTransferView(); }};
  ProgramFolder folder;
  CQAPTransferDoc* doc = nullptr;
  CQAPTransferView* view = nullptr;
  DocFixture() {
    doc = static_cast<CQAPTransferDoc*>(t.OpenDocumentFile(nullptr));
    view = static_cast<CQAPTransferView*>(t.GetView());
  }
  CString Win(const char* name) { return CString(folder.WindowsForm(folder.Work() / name).c_str()); }
};

TEST(Document, SaveWritesEveryRowWithCrLfAndReadsBack) {
  DocFixture f;
  ASSERT_TRUE(f.doc && f.view);
  f.view->m_Lines.RemoveAll();
  for (const char* row : {"A", "B", ""}) f.view->m_Lines.Add(row);
  ASSERT_TRUE(f.doc->OnSaveDocument(f.Win("l.xcl")));
  EXPECT_EQ(ReadText(f.folder.Work() / "l.xcl"), "A\r\nB\r\n\r\n");
  // No temporary file is left next to it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(f.folder.Work())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  f.view->m_Lines.RemoveAll();
  ASSERT_TRUE(f.doc->OnOpenDocument(f.Win("l.xcl")));
  ASSERT_EQ(f.view->m_Lines.GetSize(), 3);
  EXPECT_EQ(f.view->m_Lines[1], CString("B"));
}

TEST(Document, RefusedSavesKeepTheOldFileAndAreReported) {
  DocFixture f;
  ASSERT_TRUE(f.doc && f.view);
  WriteText(f.folder.Work() / "ro.xcl", "OLD\r\n");
  chmod((f.folder.Work() / "ro.xcl").c_str(), 0444);
  f.view->m_Lines.Add("NEW");
  EXPECT_FALSE(f.doc->OnSaveDocument(f.Win("ro.xcl")));
  EXPECT_EQ(f.doc->m_SaveFailed, 1);
  EXPECT_EQ(ReadText(f.folder.Work() / "ro.xcl"), "OLD\r\n");
  // A folder that does not exist: the create fails and is reported as a failure.
  f.doc->m_SaveFailed = 0;
  EXPECT_FALSE(f.doc->OnSaveDocument(f.Win("nofolder\\x.xcl")));
  EXPECT_EQ(f.doc->m_SaveFailed, 1);
  EXPECT_FALSE(fs::exists(f.folder.Work() / "nofolder"));
}

}  // namespace

}  // namespace test_document
