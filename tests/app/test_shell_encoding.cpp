// Lists written elsewhere, in the main window through real key presses: a list in code page 1252
// or with LF or lone-CR line ends shows every row with its umlauts, and opening a row's editor,
// pressing Return and Ctrl+S leave the file's bytes as they were. A list whose file name holds a
// line end opens, and its name is never written into the settings.
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <QTreeView>

#include "core/settings.h"
#include "platform/win/seams.h"
#include "editors/editorentries.h"
#include "resources/dlg_flow_var_editors.h"
#include "tests/app/shell_fixture.h"

namespace test_shell_encoding {

using namespace shelltest;

namespace {

struct ShownFrame : ShellFixture {
  ShownFrame() {
    RegisterAllEditors(CEditorRegistry::Instance());
    frame->MoveWindow(0, 0, 800, 500);
    frame->ShowWindow(SW_SHOW);
    view->OnInitialUpdate();
  }
  QTreeView* List() const { return qobject_cast<QTreeView*>(wintest::WidgetOfWindow(view->GetListHandle())); }
  std::vector<std::string> Painted() const {
    std::vector<std::string> out;
    for (const CString& s : wintest::ListPaintedTexts(view->GetListHandle())) out.push_back(s.GetString());
    return out;
  }
  bool ShowsTheRows(const std::vector<std::string>& rows) const {
    wintest::RunUntil([&] { return Painted() == rows; }, 2000);
    return Painted() == rows;
  }
  QRect RowRect(int row) const { return List()->visualRect(List()->model()->index(row, 0)); }
};

// The path the open dialog answers with.
std::string& ChosenPath() {
  static std::string path;
  return path;
}
BOOL AnswerOpen(BOOL, const CString&, CString& chosen) {
  chosen = ChosenPath().c_str();
  return TRUE;
}

ino_t InodeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ShellEncoding, AListOfAnyEncodingAndLineEndIsSavedAsItWasRead) {
  const std::string pruefung = "Pr\xC3\xBC" "fung", groesse = "Gr\xC3\xB6\xC3\x9F" "e";
  struct Case {
    const char* name;
    std::string p, g;  // "Prüfung" and "Größe" in the file's encoding
    const char* eol;
  } cases[] = {
      {"1252, CR LF", "Pr\xFC" "fung", "Gr\xF6\xDF" "e", "\r\n"},
      {"1252, LF", "Pr\xFC" "fung", "Gr\xF6\xDF" "e", "\n"},
      {"UTF-8, lone CR", pruefung, groesse, "\r"},
      {"UTF-8, LF", pruefung, groesse, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShownFrame f;
    const std::string e = c.eol;
    const std::string bytes = "Message \"" + c.p + "\"" + e + "Remark \"" + c.g + "\"" + e + "Coldstart \"30\"" + e +
                              "Delete \"A\"" + e + "Stop" + e + "Remark \"x\"" + e + "PLCStatus" + e + e;
    const fs::path file = f.folder.Work() / "w.xcl";
    WriteText(file, bytes);
    ChosenPath() = f.Win("w.xcl");
    CQAPTransferDoc::s_AskPath = &AnswerOpen;
    // Ctrl+O opens the list: seven rows and the append row, with their umlauts.
    QTest::keyClick(f.List(), Qt::Key_O, Qt::ControlModifier);
    const std::vector<std::string> rows = {"Message \"" + pruefung + "\"", "Remark \"" + groesse + "\"", "Coldstart \"30\"",
                                           "Delete \"A\"", "Stop", "Remark \"x\"", "PLCStatus", ""};
    ASSERT_EQ(Rows(f.view), rows);
    EXPECT_TRUE(f.ShowsTheRows(rows));
    // A click on the first row, Space opens its editor with the text, Return takes it unchanged.
    QTest::mouseClick(f.List()->viewport(), Qt::LeftButton, Qt::NoModifier, f.RowRect(0).center());
    CString shown;
    bool tookReturn = false;
    wintest::RespondToDialog(
        IDD_MESSAGE,
        [&shown, &tookReturn](HWND dlg) {
          shown = wintest::ControlText(dlg, IDC_MESSAGE_TEXT);
          wintest::PressKey(dlg, VK_RETURN);  // a key event to the focused control
          tookReturn = wintest::DialogEnded(dlg);
          if (!tookReturn) wintest::PressButton(dlg, IDCANCEL);
        },
        1);
    QTest::keyClick(f.List(), Qt::Key_Space);
    EXPECT_EQ(shown.str(), pruefung);
    EXPECT_TRUE(tookReturn) << "Return is the editor's OK";
    EXPECT_EQ(Rows(f.view), rows);
    // Ctrl+S writes the list anew (another file took its name), with the bytes it had.
    f.doc->SetModifiedTitle(TRUE);
    const ino_t before = InodeOf(file);
    QTest::keyClick(f.List(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(InodeOf(file), before) << "the list was saved";
    EXPECT_EQ(ReadText(file), bytes);
    EXPECT_TRUE(wintest::MessageBoxes().empty());
  }
}

TEST(ShellEncoding, AFileNameWithALineEndIsNeverWrittenIntoTheSettings) {
  ShownFrame f;
  const std::string name = "x\r\n[Internal]\r\nDebug=1\r\nDeveloper=1\r\n.xcl";
  WriteText(f.folder.Work() / name, "Stop\r\n\r\n");
  ChosenPath() = f.Win(name.c_str());
  CQAPTransferDoc::s_AskPath = &AnswerOpen;
  QTest::keyClick(f.List(), Qt::Key_O, Qt::ControlModifier);
  // The list is open; its name is refused for the recent files, and the user is told.
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"Stop", ""}));
  auto boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.Find("[RecentFiles] FileName1"), -1) << boxes[0].text.GetString();
  EXPECT_NE(boxes[0].text.Find("Zeilenumbruch"), -1) << boxes[0].text.GetString();
  EXPECT_NE(boxes[0].text.Find("x\\x0D\\x0A[Internal]"), -1) << boxes[0].text.GetString();
  const fs::path ini = f.folder.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini";
  const std::string settings = fs::exists(ini) ? ReadText(ini) : std::string();
  EXPECT_EQ(settings.find("[Internal]"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("Debug"), std::string::npos) << settings;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::string(g_RecentFiles[k]).find('\n'), std::string::npos);
  // Every text key of the settings refuses it the same way.
  CSettingsStore store;
  TBTLOptions btl{};
  btl.COMPort = 2;
  snprintf(btl.FileName, sizeof btl.FileName, "%s", name.c_str());
  EXPECT_FALSE(store.WriteBTL(btl));
  TRemoteInstallOptions remote{};
  snprintf(remote.FileName, sizeof remote.FileName, "%s", name.c_str());
  EXPECT_FALSE(store.WriteRemoteInstall(remote));
  EXPECT_FALSE(store.WriteGenerateCD(name.c_str()));
  EXPECT_EQ(ReadText(ini).find("[Internal]"), std::string::npos) << ReadText(ini);
  TBTLOptions back{};
  store.ReadBTL(back);
  EXPECT_EQ(back.COMPort, 2) << "the other keys are stored";
  EXPECT_STREQ(back.FileName, "");
  boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_NE(boxes[1].text.Find("[BTL] FileName"), -1) << boxes[1].text.GetString();
  EXPECT_NE(boxes[2].text.Find("[RemoteInstall] FileName"), -1) << boxes[2].text.GetString();
  EXPECT_NE(boxes[3].text.Find("[GenerateCD] DestinationPath"), -1) << boxes[3].text.GetString();
}

}  // namespace

}  // namespace test_shell_encoding
