// Dialogs among other windows, used through real input events: what a modal dialog or box blocks and
// where it opens, the four parts of an IP address field, and the name a file dialog completes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "platform/win/app.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/seams.h"
#include "tests/support/testfolder.h"

namespace test_dialog_windows {

namespace {

enum {
  IDD_PANEL = 9481,
  IDD_MODAL = 9482,
  IDD_ADDRESS = 9483,
  IDD_NAME = 9484,
  IDD_HOST = 9485,
  IDC_PRESS = 1001,
  IDC_ADDRESS = 1002,
  IDC_NAME = 1003,
  IDC_PORT = 1004
};

const DlgItemTemplate kPanelItems[] = {{CtlKind::PushButton, IDC_PRESS, "Drücken", WS_TABSTOP, 5, 5, 60, 14}};
const DlgTemplate kPanel = {IDD_PANEL, "Fenster", WS_CAPTION, 120, 40, "MS Sans Serif", 8, kPanelItems, 1};
const DlgItemTemplate kModalItems[] = {{CtlKind::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 5, 50, 14}};
const DlgTemplate kModal = {IDD_MODAL, "Frage", WS_CAPTION, 80, 30, "MS Sans Serif", 8, kModalItems, 1};
const DlgItemTemplate kAddressItems[] = {
    {CtlKind::IPAddress, IDC_ADDRESS, "", WS_TABSTOP, 5, 5, 100, 12},
    {CtlKind::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 25, 50, 14},
};
const DlgTemplate kAddress = {IDD_ADDRESS, "Adresse", WS_CAPTION, 120, 45, "MS Sans Serif", 8, kAddressItems, 2};
const DlgItemTemplate kNameItems[] = {
    {CtlKind::Edit, IDC_NAME, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 5, 100, 12},
    {CtlKind::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 25, 50, 14},
};
const DlgTemplate kName = {IDD_NAME, "Name", WS_CAPTION, 120, 45, "MS Sans Serif", 8, kNameItems, 2};
// A name, an address and a port, as the connection editors place them.
const DlgItemTemplate kHostItems[] = {
    {CtlKind::Edit, IDC_NAME, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 5, 100, 12},
    {CtlKind::IPAddress, IDC_ADDRESS, "", WS_TABSTOP, 5, 20, 100, 12},
    {CtlKind::Edit, IDC_PORT, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 35, 100, 12},
    {CtlKind::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 50, 50, 14},
};
const DlgTemplate kHost = {IDD_HOST, "Verbindung", WS_CAPTION, 120, 70, "MS Sans Serif", 8, kHostItems, 4};
const DlgTemplate* const kAll[] = {&kPanel, &kModal, &kAddress, &kName, &kHost};

// A modeless window with one button that counts its presses.
class Panel : public CDialog {
public:
  Panel() : CDialog(IDD_PANEL) { RegisterDialogTemplates(kAll, 5); }
  int presses = 0;
  const MessageMap* GetMessageMap() const override {
    static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Command(IDC_PRESS, &Panel::OnPress)});
    return &map;
  }
  void OnPress() { ++presses; }
};

// A click with the mouse on a control, delivered through its window as the window system does.
void Click(HWND dlg, int id) {
  QWidget* w = wintest::WidgetOfWindow(::GetDlgItem(dlg, id));
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
}

QRect Frame(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

}  // namespace

// A modal dialog blocks its owner alone: another window (such as one a running list opened without
// an owner) takes its clicks meanwhile. It opens centred over its owner.
TEST(ModalDialog, BlocksItsOwnerAndNoOtherWindow) {
  struct Case {
    const char* what;
    bool owned;
  } cases[] = {{"owned by the first window", true}, {"without owner", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panel owner, other;
    ASSERT_TRUE(owner.Create(IDD_PANEL));
    ASSERT_TRUE(other.Create(IDD_PANEL));
    owner.MoveWindow(300, 200, 300, 200);
    other.MoveWindow(0, 0, 200, 100);
    CDialog modal(IDD_MODAL, c.owned ? &owner : nullptr);
    QRect modalFrame;
    wintest::RespondToDialog(
        IDD_MODAL,
        [&](HWND h) {
          modalFrame = Frame(h);
          Click(owner.m_hWnd, IDC_PRESS);
          Click(other.m_hWnd, IDC_PRESS);
          Click(h, IDOK);
        },
        1);
    EXPECT_EQ(modal.DoModal(), IDOK) << "the dialog took its own click";
    EXPECT_EQ(other.presses, 1) << "a window the dialog does not belong to takes input";
    EXPECT_EQ(owner.presses, c.owned ? 0 : 1) << "the owner is blocked while its dialog is open";
    if (c.owned) {
      const QRect ownerFrame = Frame(owner.m_hWnd);
      EXPECT_LE(std::abs(modalFrame.center().x() - ownerFrame.center().x()), 3) << "centred over its owner";
      EXPECT_LE(std::abs(modalFrame.center().y() - ownerFrame.center().y()), 3) << "centred over its owner";
    }
    // Afterwards the owner takes input again.
    Click(owner.m_hWnd, IDC_PRESS);
    EXPECT_EQ(owner.presses, c.owned ? 1 : 2);
    owner.DestroyWindow();
    other.DestroyWindow();
  }
}

// A message box with an owner blocks its owner alone, as a modal dialog does: a window a running
// list opened beside it (the watch window) takes its clicks while the box waits for its answer. A
// box that belongs to no window blocks every window.
TEST(ModalDialog, AMessageBoxBlocksItsOwnerAndNoOtherWindow) {
  struct Case {
    const char* what;
    bool owned;
  } cases[] = {{"owned by the first window", true}, {"without owner", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panel owner, other;
    ASSERT_TRUE(owner.Create(IDD_PANEL));
    ASSERT_TRUE(other.Create(IDD_PANEL));
    owner.MoveWindow(300, 200, 300, 200);
    other.MoveWindow(0, 0, 200, 100);
    bool shown = false;
    wintest::RespondToMessageBox(
        "Weiter?", IDOK,
        [&] {
          QWidget* box = QApplication::activeModalWidget();
          shown = box != nullptr && box->isVisible();
          Click(owner.m_hWnd, IDC_PRESS);
          Click(other.m_hWnd, IDC_PRESS);
          return true;
        },
        1);
    EXPECT_EQ(::MessageBox(c.owned ? owner.m_hWnd : nullptr, "Weiter?", "QAP Transfer", MB_OK), IDOK);
    EXPECT_TRUE(shown) << "the box was on the screen";
    EXPECT_EQ(other.presses, c.owned ? 1 : 0) << "a window the box does not belong to takes input";
    EXPECT_EQ(owner.presses, 0) << "the owner is blocked while its box is open";
    Click(owner.m_hWnd, IDC_PRESS);
    EXPECT_EQ(owner.presses, 1) << "afterwards the owner takes input again";
    owner.DestroyWindow();
    other.DestroyWindow();
  }
  wintest::ClearResponders();
}

// Typing into an IP address field as a person does: the dot goes on to the next part, three digits
// do too, Backspace at the start of a part goes back, and a pasted dotted address fills all four
// parts.
TEST(AddressField, DotsDigitsBackspaceAndPaste) {
  struct Case {
    const char* what;
    const char* keys;    // '<' is Backspace, '^' pastes the clipboard
    const char* pasted;  // the clipboard's text
    const char* shown;
  } cases[] = {
      {"dots between short parts", "10.1.2.3", "", "10.1.2.3"},
      {"three digits go on by themselves", "192168.0.1", "", "192.168.0.1"},
      {"a dot after three digits adds no empty part", "192.168.0.1", "", "192.168.0.1"},
      {"backspace in an empty part deletes the previous part's last digit", "10.1.<2.3.4", "", "10.2.3.4"},
      {"a pasted address fills every part", "^", "172.16.5.40", "172.16.5.40"},
      {"pasted text that is no address is refused", "^", "1.a.2.3", "0.0.0.0"},
      {"a pasted part above 255 becomes 255", "^", "1.300.2.999", "1.255.2.255"},
      {"a pasted number above 255 becomes 255", "^", "300", "255.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDialog dlg(IDD_ADDRESS);
    RegisterDialogTemplates(kAll, 5);
    CString shown;
    wintest::RespondToDialog(
        IDD_ADDRESS,
        [&](HWND h) {
          QWidget* field = wintest::WidgetOfWindow(::GetDlgItem(h, IDC_ADDRESS));
          ASSERT_NE(field, nullptr);
          QWindow* window = field->window()->windowHandle();
          // Into the first part with the mouse.
          QLineEdit* first = field->findChildren<QLineEdit*>().value(0);
          ASSERT_NE(first, nullptr);
          QTest::mouseClick(window, Qt::LeftButton, {}, first->mapTo(first->window(), first->rect().center()));
          QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
          for (const char* k = c.keys; *k; ++k) {
            if (*k == '<')
              QTest::keyClick(window, Qt::Key_Backspace);
            else if (*k == '^')
              QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
            else
              QTest::keyClick(window, *k);
          }
          shown = wintest::ControlText(h, IDC_ADDRESS);
          wintest::PressButton(h, IDOK);
        },
        1);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, CString(c.shown));
  }
}

// An address typed over, as a person edits the field between a name and a port: what the field
// shows is what it gives back, and every keystroke lands where the person meant it.
TEST(AddressField, TypedOverAsAPersonMeansIt) {
  struct Case {
    const char* what;
    const char* preset;
    const char* keys;  // T Tab, B Shift+Tab, R Right, L Left, H Home, E End, < Backspace, ^ paste
    const char* pasted;
    const char* shown;
    const char* name;
    const char* port;
  } cases[] = {
      {"a part above 255 becomes 255 as it is typed", "", "T300.1.2.3", "", "255.1.2.3", "", ""},
      {"999 and 256 become 255", "", "T25.999.256.2", "", "25.255.255.2", "", ""},
      {"a number pasted into a part becomes 255", "", "T^", "300", "255.0.0.0", "", ""},
      {"a dot over a selected part stays in it", "10.1.2.3", "T192.168.0.20", "", "192.168.0.20", "", ""},
      {"a dot in an emptied part stays in it", "10.1.2.3", "T<.192.168.0.20", "", "192.168.0.20", "", ""},
      {"a dot at a part's start stays in it", "1.1.2.3", "TH.9", "", "91.1.2.3", "", ""},
      {"a blank goes on as a dot does", "", "T10 20 30 40", "", "10.20.30.40", "", ""},
      {"a blank in an empty part stays in it", "", "T 10", "", "10.0.0.0", "", ""},
      {"Tab leaves the field from any part", "", "T10T2000", "", "10.0.0.0", "", "2000"},
      {"Tab from the third part", "", "T10.5.6T80", "", "10.5.6.0", "", "80"},
      {"Shift+Tab leaves the field backwards", "", "T10.5B7", "", "10.5.0.0", "7", ""},
      {"Right at a part's end goes into the next part", "10.1.2.3", "TER5", "", "10.51.2.3", "", ""},
      {"Right inside a part moves in it", "10.1.2.3", "THR5", "", "150.1.2.3", "", ""},
      {"Left at a part's start goes back to the previous part's end", "10.1.2.3", "TERL5", "", "105.1.2.3", "", ""},
      {"Backspace at a part's start deletes the previous part's last digit", "10.1.2.3", "TER<7", "", "17.1.2.3", "", ""},
      {"Backspace inside a part deletes in it", "10.12.2.3", "TERE<", "", "10.1.2.3", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDialog dlg(IDD_HOST);
    RegisterDialogTemplates(kAll, 5);
    CString shown, given, name, port;
    wintest::RespondToDialog(
        IDD_HOST,
        [&](HWND h) {
          ::SetDlgItemText(h, IDC_ADDRESS, c.preset);
          QWidget* nameEdit = wintest::WidgetOfWindow(::GetDlgItem(h, IDC_NAME));
          ASSERT_NE(nameEdit, nullptr);
          QWindow* window = nameEdit->window()->windowHandle();
          QTest::mouseClick(window, Qt::LeftButton, {}, nameEdit->mapTo(nameEdit->window(), nameEdit->rect().center()));
          QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
          for (const char* k = c.keys; *k; ++k) {
            switch (*k) {
              case 'T': QTest::keyClick(window, Qt::Key_Tab); break;
              case 'B': QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier); break;
              case 'R': QTest::keyClick(window, Qt::Key_Right); break;
              case 'L': QTest::keyClick(window, Qt::Key_Left); break;
              case 'H': QTest::keyClick(window, Qt::Key_Home); break;
              case 'E': QTest::keyClick(window, Qt::Key_End); break;
              case '<': QTest::keyClick(window, Qt::Key_Backspace); break;
              case '^': QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier); break;
              default: QTest::keyClick(window, *k); break;
            }
          }
          shown = wintest::ControlText(h, IDC_ADDRESS);
          name = wintest::ControlText(h, IDC_NAME);
          port = wintest::ControlText(h, IDC_PORT);
          // The address the dialog's code reads from the field.
          CIPAddressCtrl address;
          address.Attach(::GetDlgItem(h, IDC_ADDRESS));
          BYTE a = 0, b = 0, d = 0, e = 0;
          address.GetAddress(a, b, d, e);
          address.Detach();
          given.Format("%u.%u.%u.%u", a, b, d, e);
          wintest::PressButton(h, IDOK);
        },
        1);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, CString(c.shown));
    EXPECT_EQ(given, CString(c.shown)) << "the address given back is the one shown";
    EXPECT_EQ(name, CString(c.name));
    EXPECT_EQ(port, CString(c.port));
  }
}

// A window that ends itself: it has no default button and answers nothing for nobody.
class SelfEnding : public Panel {
public:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ::PostMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_PRESS, BN_CLICKED), 0);
    return TRUE;
  }
  const MessageMap* GetMessageMap() const override {
    static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Command(IDC_PRESS, &SelfEnding::OnEnd)});
    return &map;
  }
  void OnEnd() { EndDialog(7); }
};

// With nobody at the screen only a dialog that took its default answer is told on the no-display
// log; a window without a default button that runs and ends by itself is no prompt.
TEST(NobodyAtScreen, OnlyADialogThatTookItsDefaultAnswerIsTold) {
  static std::vector<std::string> logged;
  logged.clear();
  SetNoDisplayLog([](const char* line) { logged.push_back(line); });
  wintest::ClearResponders();
  ASSERT_TRUE(NoDisplay());
  SelfEnding window;
  EXPECT_EQ(window.DoModal(), 7);
  EXPECT_TRUE(logged.empty()) << logged.front();
  CDialog prompt(IDD_MODAL);
  RegisterDialogTemplates(kAll, 5);
  EXPECT_EQ(prompt.DoModal(), IDOK);
  SetNoDisplayLog(nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "dialog 9482 \"Frage\": nobody at the screen, answered 1");
}

// A dialog whose first tab stop is an edit with a preset text opens with that text selected, as the
// dialog manager selects it: what the user types replaces it.
TEST(DialogFocus, TheFirstEditOpensWithItsTextSelected) {
  class NameDlg : public CDialog {
  public:
    NameDlg() : CDialog(IDD_NAME) { RegisterDialogTemplates(kAll, 5); }
    BOOL OnInitDialog() override {
      CDialog::OnInitDialog();
      ::SetDlgItemText(m_hWnd, IDC_NAME, "QAPCF");
      return TRUE;
    }
  } dlg;
  CString shown;
  wintest::RespondToDialog(
      IDD_NAME,
      [&](HWND h) {
        QWidget* field = wintest::WidgetOfWindow(::GetDlgItem(h, IDC_NAME));
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(wintest::RunUntil([&] { return field->hasFocus(); }, 2000));
        for (char k : std::string("NEU")) QTest::keyClick(field->window()->windowHandle(), k);
        shown = wintest::ControlText(h, IDC_NAME);
        wintest::PressButton(h, IDOK);
      },
      1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shown, CString("NEU"));
}

// The default extension is given as the programs give it ("*.zp2", "zp2", or a pattern such as
// "s*"); a name typed without an extension gets the extension, never the pattern.
TEST(FileDialog, ATypedNameGetsTheDefaultExtension) {
  testsupport::TestFolder folder("qapt-filedlg");
  folder.Write("os", "x");
  struct Case {
    BOOL open;
    const char* defExt;
    const char* typed;
    const char* chosen;
  } cases[] = {
      {FALSE, "*.zp2", "karte", "karte.zp2"},
      {FALSE, ".zp2", "karte", "karte.zp2"},
      {FALSE, "zp2", "karte", "karte.zp2"},
      {FALSE, "*.zp2", "karte.img", "karte.img"},
      {TRUE, "s*", "os", "os"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.defExt) + " " + c.typed);
    CFileDialog dlg(c.open, c.defExt, nullptr, c.open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT, "Abbild|*.zp2|Alle|*.*||");
    CString initial = folder.Win();
    dlg.m_ofn.lpstrInitialDir = initial.GetString();
    wintest::TypeIntoFileDialog(c.typed);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), folder.WinPath(c.chosen));
    EXPECT_EQ(dlg.GetFileName(), CString(c.chosen));
  }
  wintest::ClearCommonDialogs();
}

// CenterWindow centres a window over its owner while the owner is on the screen; over a
// minimised or hidden owner (the user mode keeps its frame minimised) it centres on the screen.
TEST(CenterWindow, OverItsOwnerOrOnTheScreenWhenTheOwnerIsAway) {
  struct Case {
    const char* what;
    int show;  // how the owner is shown before
    bool overOwner;
  } cases[] = {{"owner shown", SW_SHOW, true}, {"owner minimised", SW_MINIMIZE, false}, {"owner hidden", SW_HIDE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panel owner;
    ASSERT_TRUE(owner.Create(IDD_PANEL));
    owner.MoveWindow(0, 0, 300, 200);
    const QRect ownerFrame = Frame(owner.m_hWnd);
    CDialog dlg(IDD_MODAL, &owner);
    QRect frame;
    QPoint screenCentre;
    wintest::RespondToDialog(
        IDD_MODAL,
        [&](HWND h) {
          owner.ShowWindow(c.show);
          wintest::RunUntil([] { return false; }, 50);
          dlg.CenterWindow();
          frame = Frame(h);
          screenCentre = wintest::WidgetOfWindow(h)->screen()->availableGeometry().center();
          Click(h, IDOK);
        },
        1);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    const QPoint want = c.overOwner ? ownerFrame.center() : screenCentre;
    EXPECT_LE(std::abs(frame.center().x() - want.x()), 3) << frame.center().x() << " for " << want.x();
    EXPECT_LE(std::abs(frame.center().y() - want.y()), 3) << frame.center().y() << " for " << want.y();
    owner.DestroyWindow();
  }
}

}  // namespace test_dialog_windows
