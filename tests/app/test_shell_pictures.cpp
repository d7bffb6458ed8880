// Pictures of the main window and the options dialog with its pages, kept with the test output
// for review (PROJECT_BINARY_DIR/test-output/shell).
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <functional>
#include <map>
#include <set>

#include "app/optionsdlg.h"
#include "platform/win/themepictures.h"
#include "resources/dlg_options.h"
#include "resources/menu_main.h"
#include "resources/pictures.h"
#include "tests/app/shell_fixture.h"

namespace test_shell_pictures {

using namespace shelltest;

namespace {

fs::path PictureFolder() {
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
  fs::path png = PictureFolder() / "frame.png";
  ASSERT_TRUE(wintest::GrabWindowPng(f.frame->m_hWnd, png.c_str()));
  EXPECT_GT(fs::file_size(png), 1000u);
}

TEST(ShellPictures, OptionsDialogWithBothPages) {
  ShellFixture f;
  fs::path general = PictureFolder() / "options_general.png";
  fs::path cf = PictureFolder() / "options_cf.png";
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

// The pixels of an icon at toolbar size: two pictures are alike when these are equal.
QByteArray Pixels(const QIcon& icon) {
  QImage img = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  return QByteArray(reinterpret_cast<const char*>(img.constBits()), static_cast<int>(img.sizeInBytes()));
}

// The commands of the main window: every entry of its menus and every toolbar button.
std::set<UINT> FrameCommands() {
  std::set<UINT> ids;
  for (int m = 0; m < g_MainMenuCount; ++m)
    for (int i = 0; i < g_MainMenus[m]->itemCount; ++i)
      if (UINT id = g_MainMenus[m]->items[i].id) ids.insert(id);
  for (const ToolbarTemplate& bar : g_MainToolbars)
    for (int i = 0; i < bar.count; ++i)
      if (bar.ids[i]) ids.insert(bar.ids[i]);
  return ids;
}

// The theme is chosen with the first picture the program asks for.
bool ThemeInstalled() {
  ThemeIcon(IDI_PROGRAM_ICON);
  return QIcon::hasThemeIcon(QStringLiteral("document-new"));
}

TEST(ShellPictures, EveryCommandHasAThemePictureOfItsOwn) {
  if (!ThemeInstalled()) GTEST_SKIP() << "no icon theme installed (scripts/deps.sh installs breeze-icon-theme)";
  std::map<QByteArray, UINT> seen;
  for (UINT id : FrameCommands()) {
    const char* name = FindCommandPicture(id);
    ASSERT_TRUE(name) << "command " << id << " has no row in the picture table";
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    ASSERT_FALSE(icon.isNull()) << name;
    auto [it, fresh] = seen.emplace(Pixels(icon), id);
    EXPECT_TRUE(fresh) << "commands " << it->second << " and " << id << " look alike (" << name << ")";
  }
  // The table holds no row for a command the window does not have.
  EXPECT_EQ(seen.size(), static_cast<size_t>(g_CommandPictureCount));
  for (UINT icon : {IDI_PROGRAM_ICON, IDI_ERROR_ICON, IDI_WARNING_ICON, IDI_INFORMATION_ICON, IDI_QUESTION_ICON})
    EXPECT_FALSE(QIcon::fromTheme(QString::fromLatin1(FindThemeIcon(icon))).isNull()) << icon;
}

// What the window shows: each toolbar button and each menu entry (filled as when it opens) has
// its command's theme picture; the message boxes' big icons are the theme's.
TEST(ShellPictures, ToolbarsMenusAndBoxesShowTheThemePictures) {
  if (!ThemeInstalled()) GTEST_SKIP() << "no icon theme installed (scripts/deps.sh installs breeze-icon-theme)";
  ShellFixture f;
  auto expected = [](UINT id) { return Pixels(QIcon::fromTheme(QString::fromLatin1(FindCommandPicture(id)))); };
  QWidget* host = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->property("qapt_hwnd").toUInt() == HwndToValue(f.frame->m_hWnd)) host = w;
  ASSERT_TRUE(host);
  // A window never shown holds no pictures yet (a run that shows none loads none); its first show
  // brings them, the program's icon with them.
  for (QToolBar* bar : host->findChildren<QToolBar*>())
    for (QAction* a : bar->actions()) EXPECT_TRUE(a->isSeparator() || a->icon().isNull()) << a->text().toStdString();
  host->show();
  int buttons = 0;
  for (QToolBar* bar : host->findChildren<QToolBar*>())
    for (QAction* a : bar->actions()) {
      if (a->isSeparator()) continue;
      ++buttons;
      EXPECT_EQ(Pixels(a->icon()), expected(a->data().toUInt())) << a->text().toStdString();
    }
  EXPECT_GT(buttons, 80);
  int entries = 0;
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    emit m->aboutToShow();
    for (QAction* a : m->actions()) {
      if (a->menu()) walk(a->menu());
      else if (!a->isSeparator() && FindCommandPicture(a->data().toUInt())) {
        ++entries;
        EXPECT_EQ(Pixels(a->icon()), expected(a->data().toUInt())) << a->text().toStdString();
      }
    }
  };
  auto* bar = host->findChild<QMenuBar*>();
  ASSERT_TRUE(bar);
  for (QAction* top : bar->actions())
    if (top->menu()) walk(top->menu());
  EXPECT_GT(entries, 100) << entries;
  EXPECT_EQ(Pixels(QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical)),
            Pixels(QIcon::fromTheme(QStringLiteral("dialog-error"))));
  EXPECT_EQ(Pixels(QApplication::windowIcon()), Pixels(QIcon::fromTheme(QString::fromLatin1(FindThemeIcon(IDI_PROGRAM_ICON)))));
}

}  // namespace

}  // namespace test_shell_pictures
