// The main window on a real display (the xcb platform under a virtual frame buffer, run by
// tests/app/xvfb_frame.sh): the frame with the example list grabbed from the screen; and the boxes
// and prompts a run raises on its worker thread, grabbed from the screen as they are shown and
// compared with the same box raised on the main thread. The pictures are kept with the test
// output. Skipped on the offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <map>
#include <thread>

#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "tests/app/shell_fixture.h"

namespace test_shell_xcb {

using namespace shelltest;

namespace {

fs::path OutputFolder() {
  const char* out = std::getenv("QAPT_SCREENSHOT");
  fs::path folder = out ? fs::path(out).parent_path() : fs::path(PROJECT_BINARY_DIR) / "test-output" / "shell";
  fs::create_directories(folder);
  return folder;
}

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
  fs::path png = out ? fs::path(out) : OutputFolder() / "xvfb_frame.png";
  ASSERT_TRUE(wintest::GrabScreenPng(png.c_str()));
  EXPECT_GT(fs::file_size(png), 5000u);
}

// A modal window as the screen showed it: its title, label texts, button texts and the screen's
// pixels where it is.
struct TSeen {
  std::string title;
  std::vector<std::string> texts, buttons;
  QImage screen;
};

// Watches for modal windows (other than the run window). One that has been shown for a while is
// grabbed from the screen and answered with Return, as a person would. The run window is closed
// (Return on its Close button) once closeAfter windows were answered.
class ModalWatcher {
public:
  explicit ModalWatcher(const char* skipTitle = nullptr, size_t closeAfter = 0)
      : m_Skip(skipTitle ? skipTitle : ""), m_CloseAfter(closeAfter) {
    QObject::connect(&m_Timer, &QTimer::timeout, [this] { Tick(); });
    m_Timer.start(50);
  }
  std::vector<TSeen> seen;

private:
  void Tick() {
    if (!m_Skip.empty() && m_CloseAfter && seen.size() >= m_CloseAfter) {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible() && t->windowTitle().toStdString() == m_Skip) QTest::keyClick(t, Qt::Key_Return);
      return;
    }
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w->windowTitle().toStdString() == m_Skip) {
      m_Current = nullptr;
      return;
    }
    if (w != m_Current) {
      m_Current = w;
      m_Since.start();
      return;
    }
    if (m_Since.elapsed() < 700) return;
    TSeen s;
    s.title = w->windowTitle().toStdString();
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->isVisible() && !l->text().isEmpty()) s.texts.push_back(l->text().toStdString());
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
      if (b->isVisible()) s.buttons.push_back(b->text().toStdString());
    const QRect g = w->geometry();
    s.screen = w->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    seen.push_back(s);
    m_Current = nullptr;
    QTest::keyClick(w, Qt::Key_Return);
  }
  std::string m_Skip;
  size_t m_CloseAfter;
  QTimer m_Timer;
  QPointer<QWidget> m_Current;
  QElapsedTimer m_Since;
};

// A window that was painted: mostly a light background, with dark text pixels on it. A window
// the screen never painted is one colour (black on the frame buffer).
bool LooksPainted(const QImage& image) {
  if (image.isNull()) return false;
  std::map<QRgb, int> counts;
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      ++counts[p];
      if (qGray(p) < 80) ++dark;
    }
  QRgb most = 0;
  int mostCount = 0;
  for (const auto& [c, n] : counts)
    if (n > mostCount) most = c, mostCount = n;
  return qGray(most) > 150 && dark > 20 && counts.size() > 8;
}

TEST(ShellXcb, BoxesAndPromptsOfARunAreTheBoxesOfTheMainThread) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a display (tests/app/xvfb_frame.sh)";
  ShellFixture f;
  f.frame->MoveWindow(0, 0, 900, 600);
  f.frame->ShowWindow(SW_SHOW);
  f.view->OnInitialUpdate();
  const fs::path out = OutputFolder();
  // The box a Message line shows, raised on the main thread.
  std::vector<TSeen> main;
  {
    ModalWatcher watch;
    EXPECT_EQ(MessageBox(nullptr, "Vom Ablauf", "QAP Transfer", MB_OKCANCEL), IDOK);
    main = watch.seen;
  }
  ASSERT_EQ(main.size(), 1u);
  main[0].screen.save((out / "box_main_thread.png").c_str());
  EXPECT_TRUE(LooksPainted(main[0].screen));
  EXPECT_EQ(main[0].texts, (std::vector<std::string>{"Vom Ablauf"}));
  EXPECT_EQ(main[0].buttons, (std::vector<std::string>{"OK", "Abbrechen"}));
  // The same box raised by a worker thread.
  {
    ModalWatcher watch;
    int answer = 0;
    bool done = false;
    std::thread worker([&] {
      answer = MessageBox(nullptr, "Vom Ablauf", "QAP Transfer", MB_OKCANCEL);
      done = true;
    });
    wintest::RunUntil([&] { return done; }, 20000);
    worker.join();
    EXPECT_EQ(answer, IDOK);
    ASSERT_EQ(watch.seen.size(), 1u);
    watch.seen[0].screen.save((out / "box_worker_thread.png").c_str());
    EXPECT_EQ(watch.seen[0].texts, main[0].texts);
    EXPECT_EQ(watch.seen[0].buttons, main[0].buttons);
    EXPECT_EQ(watch.seen[0].screen, main[0].screen) << "the worker's box looks other than the main thread's";
  }
  // A run started with F5: its Message box, Choice and InputBox prompts come from the run's worker.
  f.SetRows({"Message \"Vom Ablauf\"", "Choice \"Welche?\", \"eins, zwei\"", "InputBox \"Name?\", \"Eingabe\", \"x\", \"name\""},
            0);
  ModalWatcher watch("Ablauf", 4);
  auto list = qobject_cast<QTreeView*>(wintest::WidgetOfWindow(f.view->GetListHandle()));
  ASSERT_NE(list, nullptr);
  // The start question (main thread), then the run; the key returns once the run window closed.
  QTest::keyClick(list, Qt::Key_F5);
  ASSERT_EQ(watch.seen.size(), 4u);
  const char* names[] = {"start_question", "run_message", "run_choice", "run_inputbox"};
  for (size_t i = 0; i < watch.seen.size(); ++i) {
    const TSeen& s = watch.seen[i];
    s.screen.save((out / (std::string(names[i]) + ".png")).c_str());
    EXPECT_TRUE(LooksPainted(s.screen)) << names[i];
    EXPECT_FALSE(s.texts.empty()) << names[i];
    EXPECT_FALSE(s.buttons.empty()) << names[i];
  }
  EXPECT_EQ(watch.seen[0].buttons, (std::vector<std::string>{"&Ja", "&Nein"}));
  EXPECT_EQ(watch.seen[1].texts, main[0].texts);
  EXPECT_EQ(watch.seen[1].buttons, main[0].buttons);
  EXPECT_EQ(watch.seen[1].screen, main[0].screen) << "the run's box looks other than the main thread's";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The file dialog as the operator meets it under any host language: German sizes, types and
// dates, each column whole, every filter named once; a name typed and Return choose the file.
TEST(ShellXcb, FileDialogShowsGermanColumnsWhole) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a display (tests/app/xvfb_frame.sh)";
  ShellFixture f;
  f.frame->MoveWindow(0, 0, 900, 600);
  f.frame->ShowWindow(SW_SHOW);
  WriteText(f.folder.Work() / "modul.qv", std::string(2048, 'x'));
  WriteText(f.folder.Work() / "daten.bin", std::string(10, 'y'));
  const std::string work = f.Win("");
  CFileDialog dlg(TRUE, "qv", nullptr, OFN_FILEMUSTEXIST, "QV-Modul (*.qv)|*.qv|Alle Dateien (*.*)|*.*||", f.frame);
  dlg.m_ofn.lpstrInitialDir = work.c_str();
  dlg.m_ofn.nFilterIndex = 2;
  QSize size;
  QStringList filters;
  std::map<std::string, QStringList> rows;  // file name -> its four columns as shown
  std::vector<std::string> cut;              // columns narrower than a text they show
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* view = d ? d->findChild<QTreeView*>("treeView") : nullptr;
    if (!view || !view->isVisible() || !view->model()) return;
    const QModelIndex root = view->rootIndex();
    if (view->model()->rowCount(root) < 2) return;
    poll.stop();
    wintest::RunUntil([] { return false; }, 500);  // the columns follow the folder once it is read
    size = d->size();
    if (auto* combo = d->findChild<QComboBox*>("fileTypeCombo"))
      for (int i = 0; i < combo->count(); ++i) filters << combo->itemText(i);
    const QFontMetrics fm(view->font());
    for (int r = 0; r < view->model()->rowCount(root); ++r) {
      QStringList texts;
      for (int c = 0; c < 4; ++c) {
        const QString t = view->model()->index(r, c, root).data().toString();
        texts << t;
        if (fm.horizontalAdvance(t) > view->header()->sectionSize(c)) cut.push_back(t.toStdString());
      }
      rows[texts[0].toStdString()] = texts;
    }
    d->grab().save((OutputFolder() / "file_dialog.png").c_str());
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return;
    QTest::keyClicks(name, "modul.qv");
    QTest::keyClick(name, Qt::Key_Return);
  });
  poll.start(50);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(std::string(dlg.GetFileName().GetString()), "modul.qv");
  EXPECT_EQ(filters, (QStringList{"QV-Modul (*.qv)", "Alle Dateien (*.*)"}));
  EXPECT_GE(size.width(), 800);
  EXPECT_GE(size.height(), 450);
  EXPECT_TRUE(cut.empty()) << cut.front();
  ASSERT_EQ(rows.count("modul.qv"), 1u);
  ASSERT_EQ(rows.count("daten.bin"), 1u);
  EXPECT_EQ(rows["modul.qv"][1], "2,00 KB");
  EXPECT_EQ(rows["daten.bin"][1], "10 Bytes");
  EXPECT_EQ(rows["daten.bin"][2], "unbekannt");
  EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d$").match(rows["modul.qv"][3]).hasMatch())
      << rows["modul.qv"][3].toStdString();
}

}  // namespace

}  // namespace test_shell_xcb
