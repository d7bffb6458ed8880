// The main window's open of what is no list it can read, through real key presses and menu
// clicks: a list larger than 64 MB (a sparse file), a folder, a pipe, a socket and a link loop
// are refused from Ctrl+O and from a recent-file entry of the File menu with one box that names
// the file and why; the window keeps its rows, its list's name, its base folder and its recent
// files. A pipe is never opened, so nothing waits for a writer.
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeView>

#include "core/globals.h"
#include "platform/win/msgbox.h"
#include "platform/win/seams.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/filekinds.h"

namespace test_shell_open {

using namespace shelltest;
using filekinds::TKind;

namespace {

struct ShownFrame : ShellFixture {
  ShownFrame() {
    frame->MoveWindow(0, 0, 900, 600);
    frame->ShowWindow(SW_SHOW);
    view->OnInitialUpdate();
  }
  QMainWindow* Host() const { return qobject_cast<QMainWindow*>(wintest::WidgetOfWindow(frame->m_hWnd)); }
  QTreeView* List() const { return qobject_cast<QTreeView*>(wintest::WidgetOfWindow(view->GetListHandle())); }
  std::vector<std::string> Painted() const {
    std::vector<std::string> out;
    for (const CString& s : wintest::ListPaintedTexts(view->GetListHandle())) out.push_back(s.GetString());
    return out;
  }
  // Clicks the File menu's title, then the entry of the command id in the menu it opened.
  bool ClickFileMenuEntry(UINT id) {
    QMenuBar* bar = Host() ? Host()->findChild<QMenuBar*>() : nullptr;
    if (!bar || bar->actions().isEmpty()) return false;
    QAction* title = bar->actions().first();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    if (!menu || !wintest::RunUntil([&] { return menu->isVisible(); }, 2000)) return false;
    for (QAction* a : menu->actions()) {
      if (a->data().toUInt() != id) continue;
      // The pointer comes onto the entry, then clicks it (a menu takes no click it was not moved to).
      QTest::mouseMove(menu, menu->actionGeometry(a).center());
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
      return true;
    }
    menu->hide();
    return false;
  }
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

}  // namespace

TEST(ShellOpen, WhatIsNoListToReadIsRefusedAndTheWindowStaysAsItWas) {
  const struct {
    TKind kind;
    const char* cause;
  } kinds[] = {
      {TKind::kOverSizeLimit, "\" wird nicht gelesen: sie ist gr\xC3\xB6\xC3\x9F" "er als 64 MB."},
      {TKind::kFolder, "\" wird nicht gelesen: sie ist keine Datei, sondern ein Verzeichnis."},
      {TKind::kFifo, "\" wird nicht gelesen: sie ist keine Datei, sondern eine Pipe."},
      {TKind::kSocket, "\" wird nicht gelesen: sie ist keine Datei, sondern ein Socket."},
      {TKind::kLinkLoop, "\" wird nicht gelesen: die symbolische Verkn\xC3\xBCpfung verweist im Kreis auf sich selbst."},
  };
  const std::string list = "Remark \"gro\xC3\x9F\"\r\nStop\r\n";
  for (const auto& k : kinds) {
    for (const bool fromRecent : {false, true}) {
      SCOPED_TRACE(std::string(filekinds::Name(k.kind)) + (fromRecent ? ", recent-file entry" : ", Ctrl+O"));
      ShownFrame f;
      CQAPTransferDoc::s_AskPath = &AnswerOpen;
      const fs::path badPath = f.folder.root / "other" / "big.xcl";
      const filekinds::TMade bad = filekinds::Make(k.kind, badPath, list, true, 64ull << 20);
      ASSERT_TRUE(bad.skipped.empty()) << bad.skipped;
      const std::string badName = f.folder.WindowsForm(bad.path);
      // The refused list was opened once before, so it is the second recent file.
      f.doc->AddRecentFile(badName.c_str());
      WriteText(f.folder.Work() / "good.xcl", "Remark \"a\"\r\nStop\r\n");
      ChosenPath() = f.Win("good.xcl");
      QTest::keyClick(f.List(), Qt::Key_O, Qt::ControlModifier);
      const std::vector<std::string> rows = {"Remark \"a\"", "Stop", ""};
      ASSERT_EQ(Rows(f.view), rows);
      const CString base = g_BaseDirectory, name = f.doc->GetPathName(), title = f.doc->GetTitle();
      wintest::ClearRecords();

      if (fromRecent) {
        // The entry gets its text on the second opening of the menu: the first is closed again.
        ASSERT_TRUE(f.ClickFileMenuEntry(32817));
        // The menu's command reaches the frame once the menu has closed.
        wintest::RunUntil([] { return !wintest::MessageBoxes().empty(); }, 5000);
        const std::vector<wintest::MenuEntryState> entries = wintest::OpenFramePopup(f.frame, 0);
        bool named = false;
        for (const auto& e : entries) named = named || (e.id == 32817 && e.text == CString(("&2 " + badName).c_str()));
        EXPECT_TRUE(named) << "the second recent file is the refused one";
      } else {
        ChosenPath() = badName;
        QTest::keyClick(f.List(), Qt::Key_O, Qt::ControlModifier);
      }

      const auto boxes = wintest::MessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(std::string(boxes[0].text.GetString()), "Datei \"" + badName + k.cause);
      EXPECT_NE(boxes[0].type & MB_ICONERROR, 0u);
      EXPECT_EQ(Rows(f.view), rows);
      EXPECT_TRUE(wintest::RunUntil([&] { return f.Painted() == rows; }, 2000)) << "the list shows its rows";
      EXPECT_EQ(f.doc->GetPathName(), name);
      EXPECT_EQ(f.doc->GetTitle(), title);
      EXPECT_EQ(g_BaseDirectory, base) << "the base folder stays the open list's";
      CStringArray recent;
      ASSERT_EQ(CQAPTransferDoc::ReadRecentFiles(recent), 2);
      EXPECT_EQ(std::string(recent[0].GetString()), f.Win("good.xcl"));
      EXPECT_EQ(std::string(recent[1].GetString()), badName);
    }
  }
}

}  // namespace test_shell_open
