// The overwrite question, the missing-file question and the progress dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/genericdlgs.h"
#include "platform/win/app.h"
#include "platform/win/seams.h"
#include "resources/resource.h"
#include "tests/support/testfolder.h"

namespace {
const char kLongPath[] = "C:\\Programme\\Steuerungen\\Projekte\\Anlage Nord\\Linie 4\\Station 12\\Module\\Konfiguration\\Sicherung\\2026\\Dezember\\modul_mit_langem_namen.qv";

// What the user does in a dialog.
struct Action {
  // The name labels a failure through SCOPED_TRACE; act gets the window of the open dialog.
  const char* name;
  std::function<void(HWND)> act;
};

void Escape(HWND h) { wintest::PressKey(h, VK_ESCAPE); }
void Enter(HWND h) { wintest::PressKey(h, VK_RETURN); }
void CloseBox(HWND h) { wintest::CloseWindow(h); }
// The id is captured by value because the returned function runs long after this call has ended.
std::function<void(HWND)> Press(int id) {
  return [id](HWND h) { wintest::PressButton(h, id); };
}
}  // namespace

TEST(OverwritePrompt, ResultsOfEachAnswer) {
  struct Case {
    Action action;
    INT_PTR result;
  } cases[] = {
      {{"yes", Press(IDYES)}, IDYES},
      {{"yes to all", Press(IDC_YES_TO_ALL)}, IDC_YES_TO_ALL},
      {{"no", Press(IDNO)}, IDNO},
      {{"cancel", Press(IDCANCEL)}, IDCANCEL},
      {{"escape", Escape}, IDCANCEL},
      {{"close box", CloseBox}, IDCANCEL},
      {{"enter", Enter}, IDYES},
      {{"enter on no", [](HWND h) {
          // Enter presses the button that has the focus; the row above shows that this is Yes when
          // the focus was not moved.
          SetFocus(GetDlgItem(h, IDNO));
          Enter(h);
        }}, IDNO},
      {{"ok command", [](HWND h) {
          // The dialog must survive an IDOK command, so the row needs a real answer afterwards to
          // let DoModal return.
          SendMessage(h, WM_COMMAND, IDOK, 0);  // does nothing
          EXPECT_TRUE(IsWindow(h));
          wintest::PressButton(h, IDNO);
        }}, IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.name);
    COverwritePromptDlg dlg;
    dlg.SetFileName("C:\\data\\a.qv");
    CString caption, shown;
    // The answer is set up before DoModal, which does not return until the dialog ends. Texts are
    // copied out inside the handler because the controls are gone afterwards.
    wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
      caption = GetWindowTextString(h);
      shown = wintest::ControlText(h, IDC_PATH_TEXT);
      EXPECT_TRUE(wintest::ControlEnabled(h, IDC_YES_TO_ALL));
      c.action.act(h);
    }, 1);
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(caption, "QAP Transfer");
    EXPECT_EQ(shown, "C:\\data\\a.qv");
  }
}

TEST(OverwritePrompt, NoYesToAllDisablesThatAnswer) {
  COverwritePromptDlg dlg;
  dlg.SetFileName("C:\\a.qv");
  dlg.m_NoYesToAll = 1;
  // Both start with the value the test would reject, so a handler that never ran cannot pass.
  bool open = false, enabled = true;
  wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
    enabled = wintest::ControlEnabled(h, IDC_YES_TO_ALL);
    wintest::PressButton(h, IDC_YES_TO_ALL);  // a grey button cannot be pressed
    open = IsWindow(h);
    // The grey button left the dialog open, and this press is what ends it.
    wintest::PressButton(h, IDNO);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDNO);
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(open);
}

// The results are not the button ids: keeping gives IDYES, ignoring all gives IDNO, and each way
// of cancelling gives IDIGNORE. A caller that tests for IDCANCEL would miss a cancel.
TEST(IgnoreDialog, ResultsOfEachAnswer) {
  struct Case {
    Action action;
    INT_PTR result;
  } cases[] = {
      {{"keep", Press(IDC_KEEP)}, IDYES},
      {{"ignore all", Press(IDC_IGNORE_ALL)}, IDNO},
      {{"cancel", Press(IDCANCEL)}, IDIGNORE},
      {{"escape", Escape}, IDIGNORE},
      {{"close box", CloseBox}, IDIGNORE},
      {{"enter", Enter}, IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.name);
    CIgnoreDlg dlg;
    dlg.SetFileName("C:\\x\\missing.qv");
    wintest::RespondToDialog(IDD_IGNORE_FILE, [&](HWND h) { c.action.act(h); }, 1);
    EXPECT_EQ(dlg.DoModal(), c.result);
  }
}

TEST(PathWrapping, BreaksOnlyAfterBackslashes) {
  auto chars = [](const CString& s) { return s.GetLength(); };  // one unit per character
  struct Case {
    const char* path;
    int width;
    const char* shown;
  } cases[] = {
      {"C:\\a\\b.qv", 20, "C:\\a\\b.qv"},                                  // fits: unchanged
      {"C:\\a\\b.qv", 9, "C:\\a\\b.qv"},                                   // exactly the width
      {"C:\\aaa\\bbb\\ccc\\d.qv", 8, "C:\\aaa\\\r\nbbb\\ccc\\\r\nd.qv"},  // each line as long as fits
      {"C:\\verylongfoldername\\x.qv", 8, "C:\\\r\nverylongfoldername\\\r\nx.qv"},  // a wide name stays whole
      {"nobackslashatall.qv", 5, "nobackslashatall.qv"},
      {"C:\\dir\\", 4, "C:\\\r\ndir\\"},  // nothing behind the last backslash: no empty line
      // The break follows the first prefix wider than the field, and the prefix keeps its length
      // after a break: lines may be wider than the field.
      {"C:\\a\\b\\c\\d\\e\\f.qv", 4, "C:\\a\\\r\nb\\c\\d\\\r\ne\\f.qv"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapPathAtBackslashes(c.path, c.width, chars), c.shown) << c.path;
}

// Runs the wrapping in the real dialog, with its font and field size, for a path that fits on one
// line and one that does not.
TEST(PathWrapping, LongPathInDialogFitsTheField) {
  struct Case {
    const char* path;
    bool wrapped;
  } cases[] = {{"C:\\data\\kurz.qv", false}, {kLongPath, true}};
  for (const Case& c : cases) {
    CIgnoreDlg dlg;
    dlg.SetFileName(c.path);
    std::vector<CString> lines;
    RECT field{};
    std::vector<int> widths;
    wintest::RespondToDialog(IDD_IGNORE_FILE, [&](HWND h) {
      lines = wintest::ControlLines(h, IDC_PATH_TEXT);
      field = wintest::ControlRect(h, IDC_PATH_TEXT);
      // Measured while the dialog is open, since the text extent depends on the control's window.
      for (const CString& l : lines) widths.push_back(GetTextExtent(GetDlgItem(h, IDC_PATH_TEXT), l).cx);
      CString png;
      // The line count in the file name keeps the pictures of the two cases apart.
      png.Format("%s/dialog_276_%d_lines.png", PROJECT_BINARY_DIR, static_cast<int>(lines.size()));
      wintest::GrabWindowPng(h, png);  // for review
      wintest::PressButton(h, IDCANCEL);
    }, 1);
    dlg.DoModal();
    EXPECT_EQ(lines.size() > 1, c.wrapped) << c.path;
    CString joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      joined += lines[i];
      EXPECT_LE(widths[i], field.right - field.left) << lines[i].GetString();
      // The last line is exempt because it ends with the file name, not with a backslash.
      if (i + 1 < lines.size()) {
        EXPECT_EQ(lines[i].Right(1), "\\");
      }
    }
    // Putting the lines together must give the path again, so wrapping neither drops nor adds a
    // character.
    EXPECT_EQ(joined, c.path);
  }
}

namespace {
// Shared by the fakes and the callback so that the order of their calls can be checked; it has to
// be cleared before each case.
std::vector<std::string> g_cancelOrder;
// The dialog accepts a pointer to this plain struct, which has no base class and offers nothing
// but Cancel.
struct FakeGenerator {
  void Cancel() { g_cancelOrder.push_back("generator"); }
};
struct FakeBackup {
  void Cancel() { g_cancelOrder.push_back("backup"); }
};
// Records the number it is given, which shows that the value 17 set with the callback comes back
// unchanged.
void CancelCallback(int userData) { g_cancelOrder.push_back("callback " + std::to_string(userData)); }
}  // namespace

TEST(ProgressDialog, CancelIsForwardedInOrderAndDialogStaysOpen) {
  FakeGenerator gen;
  FakeBackup backup;
  struct Case {
    Action action;
  } cases[] = {{{"button", Press(IDCANCEL)}}, {{"escape", Escape}}, {{"close box", CloseBox}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.name);
    g_cancelOrder.clear();
    CProgressDlg dlg;
    dlg.SetCancelGenerator(&gen);
    dlg.SetCancelFileBackup(&backup);
    dlg.SetCancelCallback(&CancelCallback, 17);
    bool open = false;
    wintest::RespondToDialog(IDD_PROGRESS, [&](HWND h) {
      c.action.act(h);
      // Cancelling only passes the request on. The window must still exist here, because the
      // running work decides when the dialog closes.
      open = IsWindow(h);
      dlg.EndDialog(IDOK);  // the work ends the dialog
    }, 1);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(open);
    EXPECT_EQ(g_cancelOrder, (std::vector<std::string>{"generator", "backup", "callback 17"}));
  }
  // Without targets Cancel does nothing.
  g_cancelOrder.clear();
  CProgressDlg plain;
  wintest::RespondToDialog(IDD_PROGRESS, [&](HWND h) {
    wintest::PressButton(h, IDCANCEL);
    EXPECT_TRUE(IsWindow(h));
    // The dialog does not close itself on Cancel even with nobody to inform, so the test has to
    // end it.
    plain.EndDialog(IDCANCEL);
  }, 1);
  EXPECT_EQ(plain.DoModal(), IDCANCEL);
  EXPECT_TRUE(g_cancelOrder.empty());
}

// A second thread sets text and position while the main thread sits in DoModal. The go flag holds
// the worker back until the dialog's window exists.
TEST(ProgressDialog, WorkerDrivesTextAndBarThroughTheWindow) {
  CProgressDlg dlg;
  // Range and text set before the dialog is shown are kept and applied when it opens. The limit of
  // 3000000 also shows that positions are not cut to 16 bits.
  dlg.SetRange(0, 3000000);
  dlg.SetText("Vorbereitung");
  std::atomic<bool> go{false}, finished{false};
  int posSeen = -1;
  CString textSeen, initialText;
  int rangeAfterSet = -1;
  wintest::RespondToDialog(IDD_PROGRESS, [&](HWND h) {
    initialText = wintest::ControlText(h, IDC_PATH_TEXT);
    dlg.SetRange(0, 10);  // after the dialog is shown: the bar keeps its range
    int lo, hi;
    dlg.GetProgressCtrl().GetRange(lo, hi);
    rangeAfterSet = hi;
    // Set last, so the worker cannot change the text or position before the handler has read their
    // initial state.
    go = true;
  }, 1);
  std::thread worker([&] {
    while (!go) std::this_thread::yield();
    for (int i = 1; i <= 50; ++i) {
      CString t;
      t.Format("Datei %d von 50", i);
      dlg.SetText(t);
      dlg.SetPos(i * 50000);
    }
    // The loop ends at 50 * 50000 = 2500000, and this step brings the bar exactly to its upper
    // limit of 3000000.
    dlg.OffsetPos(500000);
    posSeen = dlg.GetPos();
    // Text and position are read before EndDialog, while the window is still there.
    textSeen = GetWindowTextString(GetDlgItem(dlg.m_hWnd, IDC_PATH_TEXT));
    dlg.EndDialog(IDOK);
    finished = true;
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Joining must come after DoModal, since the handler that releases the worker only runs inside
  // it. It must also come before the check of finished, which the worker sets after ending the
  // dialog.
  worker.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(initialText, "Vorbereitung");
  EXPECT_EQ(rangeAfterSet, 3000000);
  EXPECT_EQ(posSeen, 3000000);
  EXPECT_EQ(textSeen, "Datei 50 von 50");
}

TEST(ProgressDialog, HelpGoesToTheParentWithoutData) {
  class Parent : public CWnd {
  public:
    int helps = 0;
    // Starts at -1 so that the expected 0 can only come from the message.
    LPARAM data = -1;
    const MessageMap* GetMessageMap() const override {
      // The map chains to the one of CWnd, so messages other than WM_HELP keep their usual
      // handling. It is static because a pointer to it is returned.
      static const MessageMap map(CWnd::GetMessageMap(), {msgmap::Message(WM_HELP, &Parent::OnHelp)});
      return &map;
    }
    LRESULT OnHelp(WPARAM, LPARAM lp) {
      ++helps;
      data = lp;
      return TRUE;
    }
  } parent;
  // The parent needs a window of its own before the dialog is created, or the help message would
  // have nowhere to go.
  parent.CreateMessageWindow();
  CProgressDlg dlg(&parent);
  wintest::RespondToDialog(IDD_PROGRESS, [&](HWND h) {
    wintest::PressKey(h, VK_F1);
    dlg.EndDialog(IDOK);
  }, 1);
  dlg.DoModal();
  EXPECT_EQ(parent.helps, 1);
  EXPECT_EQ(parent.data, 0);
  parent.DestroyWindow();
}

// The three dialogs are tidy: every text fits its control and no two controls overlap.
TEST(GenericTemplates, TextsFitAndControlsDoNotOverlap) {
  for (UINT id : {IDD_OVERWRITE_PROMPT, IDD_PROGRESS, IDD_IGNORE_FILE}) {
    SCOPED_TRACE(id);
    const DlgTemplate* t = FindDialogTemplate(id);
    ASSERT_NE(t, nullptr);
    CDialog dlg(id);
    ASSERT_TRUE(dlg.Create(id));
    std::vector<CRect> rects;
    for (int i = 0; i < t->itemCount; ++i) {
      const DlgItemTemplate& it = t->items[i];
      CRect r(it.x, it.y, it.x + it.cx, it.y + it.cy);
      // Template positions are in dialog units, while text extents are in pixels, so the rectangle
      // is converted before either check.
      dlg.MapDialogRect(&r);
      // Each control is compared with those before it, which covers every pair once. Edges that
      // touch are allowed.
      for (const CRect& other : rects)
        EXPECT_TRUE(r.right <= other.left || other.right <= r.left || r.bottom <= other.top || other.bottom <= r.top)
            << "item " << i << " overlaps";
      rects.push_back(r);
      // Only labels and push buttons have their text measured, but the rectangle was stored before
      // this line, so the other kinds still take part in the overlap check.
      if (it.kind != CtlKind::Static && it.kind != CtlKind::PushButton) continue;
      CString text = it.text;
      // The ampersand marks the access key and takes no room on the screen.
      text.Remove('&');
      SIZE sz = GetTextExtent(dlg.m_hWnd, text);
      // A push button loses 8 pixels of its width to the border and the space around the text.
      int room = it.kind == CtlKind::PushButton ? r.Width() - 8 : r.Width();
      EXPECT_LE(sz.cx, room) << text.GetString();
      EXPECT_LE(sz.cy, r.Height()) << text.GetString();
    }
    CString png;
    png.Format("%s/dialog_%u.png", PROJECT_BINARY_DIR, id);
    EXPECT_TRUE(wintest::GrabWindowPng(dlg.m_hWnd, png));
    dlg.DestroyWindow();
  }
}

// What the rendering tool does: every registered template becomes a PNG file.
TEST(GenericTemplates, EveryTemplateRendersToPng) {
  namespace fs = std::filesystem;
  testsupport::TestFolder folder{"qapt-render"};
  const fs::path dir = folder.Host();
  ASSERT_GT(GetDialogTemplateCount(), 2);
  for (int i = 0; i < GetDialogTemplateCount(); ++i) {
    UINT id = GetDialogTemplateAt(i)->id;
    fs::path png = dir / ("dialog_" + std::to_string(id) + ".png");
    EXPECT_TRUE(wintest::RenderTemplatePng(id, png.c_str())) << id;
    // A missing file counts as size 0, because file_size would throw for it. The lower limit
    // catches files that were created but hold no picture.
    EXPECT_GT(fs::exists(png) ? fs::file_size(png) : 0, 100u) << id;
  }
  // An id with no template must be reported as a failure.
  EXPECT_FALSE(wintest::RenderTemplatePng(4242, (dir / "none.png").c_str()));
}
