// The document in the main window: ask-to-save, Save As, recent files with their menu entries,
// the changed-on-disk question, the title mark; and the help topics of F1.
#include <sys/stat.h>
#include <utime.h>

#include "tests/app/shell_fixture.h"

namespace test_shell_document {

using namespace shelltest;

namespace {

// AnswerWith captures nothing, so the path it hands back travels through this global. A test sets
// it before the command that asks for a path, and the value stays until another test overwrites
// it.
CString g_AnswerPath;
// Takes the place of the question for a path. An empty g_AnswerPath plays the user who cancels:
// the result is FALSE, and a caller must not use the chosen path then.
BOOL AnswerWith(BOOL, const CString&, CString& chosen) {
  chosen = g_AnswerPath;
  return !g_AnswerPath.IsEmpty();
}

// Expected message texts come from the string table by id, so a reworded or translated resource
// does not break the tests.
CString Text(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

std::string IniValue(const ShellFixture& f, const char* key) {
  std::string ini = ReadText(f.folder.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini");
  std::string k = std::string(key) + "=";
  size_t at = ini.find("\n" + k);
  if (at == std::string::npos) return "<none>";
  // The value starts after the line feed, the key and its equals sign. Without a line end after
  // it, end is npos and substr stops at the end of the text.
  size_t end = ini.find_first_of("\r\n", at + 1 + k.size());
  return ini.substr(at + 1 + k.size(), end - at - 1 - k.size());
}

TEST(ShellDocument, SaveAsWritesTheRowsAndClearsTheMark) {
  ShellFixture f;
  f.SetRows({"PLCStatus", "CPUType"}, -1);
  f.doc->SetModifiedTitle(TRUE);
  f.frame->UpdateFrameTitle();
  EXPECT_EQ(GetWindowTextString(f.frame->m_hWnd).Find('*') >= 0, true);
  g_AnswerPath = f.Win("neu.xcl").c_str();
  CQAPTransferDoc::s_AskPath = &AnswerWith;
  f.Command(57604);
  // The file ends in one more line end than there are rows set: the empty row that closes the list
  // is written too.
  EXPECT_EQ(ReadText(f.folder.Work() / "neu.xcl"), "PLCStatus\r\nCPUType\r\n\r\n");
  EXPECT_FALSE(f.doc->IsModified());
  EXPECT_EQ(f.doc->GetTitle().Find('*'), -1);
  EXPECT_EQ(IniValue(f, "FileName1"), f.Win("neu.xcl"));
  // Save is greyed while nothing changed.
  CCmdUI ui(57603);
  f.frame->UpdateCommand(ui);
  EXPECT_FALSE(ui.m_bEnabled);
}

// The failure comes from the file's mode 0444, so the test needs a user whom permission bits bind;
// root would write the file anyway.
TEST(ShellDocument, FailedSaveKeepsTheMarkAndAddsNoRecentFile) {
  ShellFixture f;
  WriteText(f.folder.Work() / "ro.xcl", "OLD\r\n");
  chmod((f.folder.Work() / "ro.xcl").c_str(), 0444);
  f.SetRows({"NEU"}, -1);
  f.doc->SetModifiedTitle(TRUE);
  g_AnswerPath = f.Win("ro.xcl").c_str();
  CQAPTransferDoc::s_AskPath = &AnswerWith;
  f.Command(57604);
  EXPECT_TRUE(f.doc->IsModified());
  EXPECT_NE(f.doc->GetTitle().Find('*'), -1);
  EXPECT_EQ(ReadText(f.folder.Work() / "ro.xcl"), "OLD\r\n");
  EXPECT_EQ(g_ViewCommandFlags[8], 0);
  // The next ask-to-save user stops once (the window stays open).
  wintest::RespondToMessageBox(Text(130), IDYES, {}, 1);
  // With the read-only file as the document's path, Yes leads to the same failing write.
  // SaveModified must then return FALSE, or closing would lose the rows.
  f.doc->SetPathName(f.Win("ro.xcl").c_str());
  EXPECT_FALSE(f.doc->SaveModified());
  EXPECT_TRUE(f.doc->IsModified());
}

TEST(ShellDocument, AskToSaveAnswers) {
  struct Case {
    int answer;
    BOOL closes;
    bool saved;
  };
  // Only Cancel keeps the window open. No closes as Yes does, but leaves no file behind.
  const Case cases[] = {{IDYES, TRUE, true}, {IDNO, TRUE, false}, {IDCANCEL, FALSE, false}};
  for (const Case& c : cases) {
    ShellFixture f;
    f.SetRows({"A"}, -1);
    f.doc->SetPathName(f.Win("a.xcl").c_str());
    f.doc->SetModifiedTitle(TRUE);
    wintest::RespondToMessageBox(Text(130), c.answer, {}, 1);
    EXPECT_EQ(f.doc->SaveModified(), c.closes) << c.answer;
    EXPECT_EQ(fs::exists(f.folder.Work() / "a.xcl"), c.saved) << c.answer;
  }
}

TEST(ShellDocument, RecentFilesOrderAndIniKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> added;
    std::vector<std::string> expect;  // FileName1..4
  };
  // Each case adds its names from left to right and expects the newest in FileName1. In the
  // second, e pushes the other four down one slot and a, the oldest, falls out.
  const Case cases[] = {
      {"newest first", {"a", "b"}, {"b", "a", "", ""}},
      {"the fifth drops the oldest", {"a", "b", "c", "d", "e"}, {"e", "d", "c", "b"}},
      {"a known path moves to the front", {"a", "b", "c", "a"}, {"a", "c", "b", ""}},
      {"the first again changes nothing", {"a", "b", "b"}, {"b", "a", "", ""}},
      {"exact comparison", {"a", "A"}, {"A", "a", "", ""}},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    for (const auto& p : c.added) f.doc->AddRecentFile(f.Win(p.c_str()).c_str());
    for (int k = 0; k < 4; ++k) {
      std::string key = "FileName" + std::to_string(k + 1);
      std::string want = c.expect[static_cast<size_t>(k)].empty() ? "" : f.Win(c.expect[static_cast<size_t>(k)].c_str());
      std::string got = IniValue(f, key.c_str());
      // An unused slot may be absent from the file or stand there empty; both count as no entry.
      if (got == "<none>") got = "";
      EXPECT_EQ(got, want) << c.name << " " << key;
      // Flags 8 to 11 belong to FileName1 to FileName4 and must agree with the file: 1 for a
      // filled slot, 0 for an unused one.
      EXPECT_EQ(g_ViewCommandFlags[8 + k], want.empty() ? 0 : 1) << c.name << " " << key;
    }
  }
}

// The refused name must leave the list as it was: the short one stays first and the second slot's
// flag stays 0.
TEST(ShellDocument, RecentFileNameLongerThanASlotIsRefused) {
  ShellFixture f;
  f.doc->AddRecentFile(f.Win("a").c_str());
  std::string longName = f.Win(std::string(300, 'x').c_str());
  f.doc->AddRecentFile(longName.c_str());
  EXPECT_EQ(IniValue(f, "FileName1"), f.Win("a"));
  EXPECT_EQ(g_ViewCommandFlags[9], 0);
}

TEST(ShellDocument, RecentFileMenuEntries) {
  ShellFixture f;
  auto entries = wintest::OpenFramePopup(f.frame, 0);
  // Captures the vector by reference, so it searches the latest opening. The pointer it returns
  // ends with the next assignment to entries.
  auto find = [&](UINT id) -> const wintest::MenuEntryState* {
    for (const auto& e : entries)
      if (e.id == id) return &e;
    return nullptr;
  };
  ASSERT_TRUE(find(32816));
  EXPECT_FALSE(find(32816)->enabled);
  // The literal is split because a hex escape takes in every hex digit after it, and the f's of
  // the word would become part of it.
  EXPECT_EQ(std::string(find(32816)->text.GetString()), "Letzte ge\xC3\xB6" "ffnete Datei");
  f.doc->AddRecentFile("C:\\x\\eins.xcl");
  f.doc->AddRecentFile("C:\\x\\zwei.xcl");
  entries = wintest::OpenFramePopup(f.frame, 0);
  entries = wintest::OpenFramePopup(f.frame, 0);  // the inserted entry gets its text on the next opening
  ASSERT_TRUE(find(32816) && find(32817));
  EXPECT_EQ(std::string(find(32816)->text.GetString()), "&1 C:\\x\\zwei.xcl");
  EXPECT_EQ(std::string(find(32817)->text.GetString()), "&2 C:\\x\\eins.xcl");
  EXPECT_FALSE(find(32818));
  // Before the separator and Exit.
  size_t n = entries.size();
  // Counted from the end, so entries added further up the menu do not matter. Id 0 is the
  // separator.
  EXPECT_EQ(entries[n - 1].id, 57665u);
  EXPECT_EQ(entries[n - 2].id, 0u);
  EXPECT_EQ(entries[n - 3].id, 32817u);
  // A recent file that is gone is reported with its path.
  f.Command(32817);
  // The second entry is the older file, eins.xcl, which was never created, so choosing it must
  // bring up a message.
  auto boxes = wintest::MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().text.Find("eins.xcl"), -1);
}

TEST(ShellDocument, ChangedOnDiskIsAskedOnceAndYesReloads) {
  ShellFixture f;
  WriteText(f.folder.Work() / "l.xcl", "A\r\n");
  ASSERT_TRUE(f.doc->OnOpenDocument(f.Win("l.xcl").c_str()));
  f.doc->SetPathName(f.Win("l.xcl").c_str());
  f.doc->CheckFileChangedOnDisk();
  EXPECT_TRUE(wintest::MessageBoxes().empty());  // unchanged: no question
  // Sets the modification time explicitly, since two writes within one second could carry the same
  // time. The steps of 5 and 10 seconds make the second change differ from the first as well.
  auto touch = [&](const char* text, int secondsAhead) {
    WriteText(f.folder.Work() / "l.xcl", text);
    struct utimbuf t;
    t.actime = t.modtime = time(nullptr) + secondsAhead;
    utime((f.folder.Work() / "l.xcl").c_str(), &t);
  };
  touch("B\r\n", 5);
  wintest::RespondToMessageBox(Text(32982), IDNO, {}, 1);
  f.doc->CheckFileChangedOnDisk();
  f.doc->CheckFileChangedOnDisk();  // No: the same change is not asked again
  EXPECT_EQ(wintest::MessageBoxes().size(), 1u);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"A", ""}));
  touch("C\r\n", 10);
  wintest::RespondToMessageBox(Text(32982), IDYES, {}, 1);
  f.doc->CheckFileChangedOnDisk();
  // The count runs on through the test: one question for the change answered No, one for the
  // change answered Yes.
  EXPECT_EQ(wintest::MessageBoxes().size(), 2u);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"C", ""}));
}

TEST(ShellDocument, FirstStartReopensTheMostRecentList) {
  // The settings must exist before the document is opened, so this test prepares a folder and
  // builds the template itself instead of using ShellFixture.
  ProgramFolder other;
  std::string cfg = (other.root / "cfg").string();
  WriteText(other.Work() / "last.xcl", "Stop\r\n");
  fs::create_directories(other.root / "cfg" / "QV" / "QAPTransfer");
  WriteText(other.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini",
            "[RecentFiles]\r\nFileName1=" + other.WindowsForm(other.Work() / "last.xcl") + "\r\n");
  setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
  g_StartMode = START_INTERACTIVE;
  CSingleDocTemplate t(129, []() -> CDocument* { return new CQAPTransferDoc(); },
                       []() -> CFrameWnd* { return new CMainFrame(); }, []() -> CView* { return new CQAPTransferView(); });
  auto* doc = static_cast<CQAPTransferDoc*>(t.OpenDocumentFile(nullptr));
  ASSERT_TRUE(doc);
  auto* view = static_cast<CQAPTransferView*>(t.GetView());
  EXPECT_EQ(Rows(view), (std::vector<std::string>{"Stop", ""}));
  EXPECT_EQ(std::string(doc->GetPathName().GetString()), other.WindowsForm(other.Work() / "last.xcl"));
  EXPECT_EQ(g_ViewCommandFlags[8], 1);
  // The 1 ms timer shows the last row.
  EXPECT_TRUE(wintest::RunUntil([&] { return view->GetFirstSelectedRow() == 1; }, 2000));
  unsetenv("XDG_CONFIG_HOME");
}

// ---- F1 -----------------------------------------------------------------------------------------

TEST(ShellHelp, TopicsOfSelectedRowsAndMenuEntries) {
  struct Case {
    const char* row;  // nullptr: nothing selected
    int topic;
  };
  // Operands after the keyword do not hinder the lookup. An unknown keyword, an empty row and no
  // selection all give topic 0.
  const Case rows[] = {
      {"download \"a.qv\", \"RAM\"", 104}, {"Connection \"x\"", 100}, {"CustomModeSettings", 171},
      {"Unbekannt", 0},                    {"", 0},                   {nullptr, 0},
  };
  for (const Case& c : rows) {
    ShellFixture f;
    if (c.row)
      f.SetRows({c.row}, 0);
    else
      f.SetRows({"A"}, -1);
    HELPINFO hi{};
    hi.iContextType = HELPINFO_WINDOW;
    f.frame->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
    // Topic 0 is still reported once; the request is not dropped.
    ASSERT_EQ(Topics().size(), 1u) << (c.row ? c.row : "none");
    EXPECT_EQ(Topics()[0], c.topic) << (c.row ? c.row : "none");
  }
  const struct {
    UINT command;
    UINT topic;
  } commands[] = {{2032, 167}, {2052, 102}, {2015, 127}, {2071, 0}, {57600, 10}, {32799, 59}, {57664, 62}, {40000, 0}};
  // Asks the mapping directly, without a menu; commands that have no topic give 0.
  for (const auto& c : commands) EXPECT_EQ(HelpTopicOfCommand(c.command), c.topic) << c.command;
}

// Takes the way through an open menu for command 2032, whose topic 167 the table above checks
// directly.
TEST(ShellHelp, F1OnAHighlightedMenuEntryClosesTheMenuAndShowsItsTopic) {
  ShellFixture f;
  f.frame->ShowWindow(SW_SHOW);
  ASSERT_TRUE(wintest::PressF1OnMenuEntry(f.frame, 2032));
  ASSERT_EQ(Topics().size(), 1u);
  EXPECT_EQ(Topics()[0], 167);
}

}  // namespace

}  // namespace test_shell_document
