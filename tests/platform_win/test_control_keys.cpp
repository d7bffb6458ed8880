// The keys a user of the platform's controls presses, for each kind of field the windows have:
// real key events through the dialog's window to the focused control, each row naming what the
// platform's control does, and the test comparing what the widget shows afterwards.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/seams.h"

namespace test_control_keys {

namespace {

// The three radio buttons must keep consecutive numbers, because CheckRadioButton takes the first
// and the last of a range. The other numbers only have to differ from one another.
enum {
  IDD_KEYS = 9495,
  IDC_TEXT = 1201,
  IDC_NUMBER,
  IDC_ADDRESS,
  IDC_PICK,
  IDC_TYPED,
  IDC_CHECK,
  IDC_CHECK2,
  IDC_ALONE,
  IDC_RADIO1,
  IDC_RADIO2,
  IDC_RADIO3,
  IDC_WATCH,
  IDC_CARDS,
};

// Carries WS_GROUP as well as the tab stop, so a control with kTab begins a new group. IDC_CHECK2,
// IDC_RADIO2 and IDC_RADIO3 leave WS_GROUP out and so belong to the control before them; the
// arrow-key rows further down depend on exactly this division.
constexpr DWORD kTab = WS_TABSTOP | WS_GROUP;
// Single selection is why the rows with Shift expect the selection to move on instead of growing.
constexpr DWORD kList = WS_BORDER | kTab | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
// One field of each kind: text, number, address, the two combo boxes, check boxes (two in a group,
// one alone), a radio group, the watch window's list (owner data) and the card list.
const DlgItemTemplate kItems[] = {
    {CtlKind::Edit, IDC_TEXT, "", kTab | WS_BORDER | ES_AUTOHSCROLL, 5, 5, 150, 12},
    {CtlKind::Edit, IDC_NUMBER, "", kTab | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, 5, 20, 60, 12},
    {CtlKind::IPAddress, IDC_ADDRESS, "", kTab, 5, 35, 100, 12},
    {CtlKind::ComboBox, IDC_PICK, "", kTab | CBS_DROPDOWNLIST | WS_VSCROLL, 5, 50, 80, 80},
    {CtlKind::ComboBox, IDC_TYPED, "", kTab | CBS_DROPDOWN | WS_VSCROLL, 90, 50, 80, 80},
    {CtlKind::CheckBox, IDC_CHECK, "&Prüfen", kTab, 5, 68, 60, 10},
    {CtlKind::CheckBox, IDC_CHECK2, "&Zweites", WS_TABSTOP, 70, 68, 60, 10},
    {CtlKind::CheckBox, IDC_ALONE, "&Allein", kTab, 135, 68, 60, 10},
    {CtlKind::RadioButton, IDC_RADIO1, "&Eins", kTab, 5, 82, 50, 10},
    {CtlKind::RadioButton, IDC_RADIO2, "Z&wei", 0, 5, 94, 50, 10},
    {CtlKind::RadioButton, IDC_RADIO3, "&Drei", 0, 5, 106, 50, 10},
    {CtlKind::ListView, IDC_WATCH, "", kList | LVS_OWNERDATA, 5, 120, 150, 60},
    {CtlKind::ListView, IDC_CARDS, "", kList, 160, 120, 150, 60},
    {CtlKind::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | kTab, 5, 185, 50, 14},
};
const DlgTemplate kKeys = {IDD_KEYS, "Tasten", WS_CAPTION, 320, 205, "MS Sans Serif", 8, kItems,
                           static_cast<int>(sizeof kItems / sizeof kItems[0])};
const DlgTemplate* const kAll[] = {&kKeys};

// The order matters: the combo box test starts from index 1, DINT, so that there is an item on
// either side. The first letters all differ, so one typed letter names one item.
const char* const kTypes[] = {"BOOL", "DINT", "INT", "REAL"};
// Must be large enough for two pages down from the top to stay inside the list; otherwise the row
// computed for a second Page Down would lie behind the last one.
constexpr int kListRows = 40;

// A key, or a typed character (ch).
struct TKey {
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  // If not 0, Press sends this character and ignores key and mods.
  char ch = 0;
};
TKey K(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { return TKey{key, mods, 0}; }
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier, kShift = Qt::ShiftModifier,
                            kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier, kAlt = Qt::AltModifier;
// Makes one key of each byte, so the text has to be plain ASCII: an umlaut in UTF-8 would become
// two keys.
std::vector<TKey> Typed(const char* text) {
  std::vector<TKey> keys;
  for (const char* c = text; *c; ++c) keys.push_back(TKey{Qt::Key_unknown, Qt::NoModifier, *c});
  return keys;
}
// Puts b behind a, so that a row can mix single keys and typed text in one sequence. The first
// list is a copy, and the caller's stays as it was.
std::vector<TKey> Then(std::vector<TKey> a, const std::vector<TKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class KeysDialog : public CDialog {
public:
  // The templates are registered in the constructor because Create, called later in SetUp, names
  // the dialog only by its number. The count has to match kAll.
  KeysDialog() : CDialog(IDD_KEYS) { RegisterDialogTemplates(kAll, 1); }
};

// Builds a new dialog for each test, fills its fields and brings it to the front, then offers the
// helpers to find a control's widget, focus it and send it keys. State does carry over between the
// rows of one test, so the tests set up text, selection, clipboard or ticks again for each row.
struct KeysFixture : ::testing::Test {
  KeysDialog dlg;
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(IDD_KEYS));
    dlg.ShowWindow(SW_SHOW);
    for (int id : {IDC_PICK, IDC_TYPED})
      for (const char* t : kTypes) ::SendDlgItemMessage(dlg.m_hWnd, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // The two wrappers only borrow the windows, which belong to the dialog. They are attached,
    // used and detached again before they go out of scope.
    CListCtrl watch, cards;
    watch.Attach(::GetDlgItem(dlg.m_hWnd, IDC_WATCH));
    cards.Attach(::GetDlgItem(dlg.m_hWnd, IDC_CARDS));
    watch.InsertColumn(0, "Variable", LVCFMT_LEFT, 120);
    cards.InsertColumn(0, "Karte", LVCFMT_LEFT, 120);
    // The watch list has owner data, so it is told a number of rows and holds no items; the card
    // list gets real ones. Both end up with kListRows rows, which lets one table of keys serve
    // both.
    watch.SetItemCountEx(kListRows);
    for (int i = 0; i < kListRows; ++i) cards.InsertItem(i, std::to_string(i).c_str());
    watch.Detach();
    cards.Detach();
    QWidget* top = Widget(IDC_TEXT)->window();
    // The order counts: a window can become active only once it is visible, and without an active
    // window no widget has the focus, so the keys would go nowhere. If activation fails, the test
    // ends here instead of failing row by row.
    wintest::RunUntil([&] { return top->isVisible(); }, 2000);
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  }
  void TearDown() override { dlg.DestroyWindow(); }
  template <class W = QWidget>
  W* Widget(int id) const {
    // Goes from the control's number to its window and from there to the widget. A widget of
    // another class than W gives nullptr, which the tests check before they use it.
    return qobject_cast<W*>(wintest::WidgetOfWindow(::GetDlgItem(dlg.m_hWnd, id)));
  }
  // The top-level window, not the field: keys sent here are passed on to the widget with the
  // focus, the way real ones are. The handle exists once the dialog has been shown.
  QWindow* Window() const { return Widget(IDC_TEXT)->window()->windowHandle(); }
  void Focus(QWidget* w) {
    // With this reason a QLineEdit keeps its caret and selection; gaining the focus by Tab would
    // select the whole text and spoil a row's start.
    w->setFocus(Qt::OtherFocusReason);
    wintest::RunUntil([&] { return QApplication::focusWidget() == w; }, 2000);
  }
  // Sends a press and a release for each key, one after the other, to whatever has the focus at
  // that moment. A key that moves the focus or opens a list therefore changes who gets the next
  // one.
  void Press(const std::vector<TKey>& keys) {
    for (const TKey& k : keys) {
      if (k.ch)
        QTest::keyClick(Window(), k.ch);
      else
        QTest::keyClick(Window(), k.key, k.mods);
    }
  }
  // Opens the field's context menu by a right click and clicks its entry, named by the toolkit's
  // text of it ("Cu&t", "&Copy", "&Paste", "Delete", "Select All", "&Undo"), which the menu shows
  // translated ("&Ausschneiden", "&Kopieren", "Einf&ügen", "Löschen", "Alles auswählen",
  // "&Rückgängig").
  bool MenuEntry(QWidget* field, const char* action) {
    // The click is given in the window's coordinates, so the point near the field's left edge is
    // mapped first. A right click leaves caret and selection of a QLineEdit alone, and the rows
    // that cut or copy from the menu rely on that.
    QTest::mouseClick(Window(), Qt::RightButton, {}, field->mapTo(field->window(), QPoint(4, field->height() / 2)));
    wintest::RunUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 2000);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    QAction* entry = nullptr;
    // Only the beginning is compared because the menu adds the shortcut behind the entry's name.
    // The name goes through the toolkit's own translation, so the search works in whatever
    // language is installed.
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->text().startsWith(QLineEdit::tr(action))) entry = a;
    // A missing or greyed entry is reported as false. The menu is closed first, since an open
    // popup would take the keys and clicks that follow.
    if (!entry || !entry->isEnabled()) {
      menu->close();
      return false;
    }
    // The menu is a window of its own, so this point is in the menu's coordinates. The wait after
    // it lets the menu close before the caller looks at the field.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    wintest::RunUntil([] { return QApplication::activePopupWidget() == nullptr; }, 2000);
    return true;
  }
};

// ---- the single-line text field (every text of every editor and dialog) ----------------------------

struct TTextRow {
  const char* platform;   // what the platform's control does
  int from, to;           // the selection before in "eins zwei drei" (equal: the caret there)
  std::vector<TKey> keys;
  const char* shown;      // the text afterwards
  int caret;              // the caret afterwards (-1: not compared)
  // An empty text is compared too and asks that nothing is selected.
  const char* selected;   // the selected text afterwards (nullptr: not compared)
  const char* clipboard;  // afterwards; it holds "neu" before
};

// Positions the rows count with: "eins" is 0 to 4, "zwei" 5 to 9, "drei" 10 to 14, and 14 is the
// end. A new text here would need new numbers in the rows.
const char* const kText = "eins zwei drei";

TEST_F(KeysFixture, TheTextFieldTakesThePlatformsKeys) {
  // Two rows traced: Ctrl+V with the caret at 5 puts the three letters of "neu" there, so the
  // caret ends at 8. Ctrl+X of 5 to 9 takes "zwei" but neither blank, which leaves two blanks in
  // "eins  drei", the caret at 5 and "zwei" in the clipboard. The rows that type after Ctrl+Home
  // or Ctrl+End start with all selected, so a selection that stayed would be overwritten and show.
  const TTextRow rows[] = {
      {"Home: the caret to the start, the selection dropped", 5, 9, {K(Qt::Key_Home)}, kText, 0, "", "neu"},
      {"End: the caret to the end, the selection dropped", 5, 9, {K(Qt::Key_End)}, kText, 14, "", "neu"},
      {"Ctrl+Home: the caret to the start, the selection dropped; typing inserts there", 0, 14,
       {K(Qt::Key_Home, kCtrl), TKey{Qt::Key_unknown, {}, 'x'}}, "xeins zwei drei", 1, "", "neu"},
      {"Ctrl+End: the caret to the end, the selection dropped; typing appends", 0, 14,
       Then({K(Qt::Key_End, kCtrl)}, Typed(" jetzt")), "eins zwei drei jetzt", 20, "", "neu"},
      {"Shift+Home: selects to the start", 5, 5, {K(Qt::Key_Home, kShift)}, kText, 0, "eins ", "neu"},
      {"Shift+End: selects to the end", 5, 5, {K(Qt::Key_End, kShift)}, kText, 14, "zwei drei", "neu"},
      {"Ctrl+Shift+Home: selects to the start", 5, 5, {K(Qt::Key_Home, kCtrlShift)}, kText, 0, "eins ", "neu"},
      {"Ctrl+Shift+End: selects to the end", 5, 5, {K(Qt::Key_End, kCtrlShift)}, kText, 14, "zwei drei", "neu"},
      {"Ctrl+Left: to the start of the word", 7, 7, {K(Qt::Key_Left, kCtrl)}, kText, 5, "", "neu"},
      {"Ctrl+Left at a word's start: to the previous word's start", 5, 5, {K(Qt::Key_Left, kCtrl)}, kText, 0, "", "neu"},
      {"Ctrl+Right: to the start of the next word", 0, 0, {K(Qt::Key_Right, kCtrl)}, kText, 5, "", "neu"},
      {"Ctrl+Right in the last word: to the end", 10, 10, {K(Qt::Key_Right, kCtrl)}, kText, 14, "", "neu"},
      {"Ctrl+Shift+Right: selects the word and its blank", 0, 0, {K(Qt::Key_Right, kCtrlShift)}, kText, 5, "eins ", "neu"},
      {"Ctrl+Shift+Left: selects back to the word's start", 14, 14, {K(Qt::Key_Left, kCtrlShift)}, kText, 10, "drei", "neu"},
      {"Shift+Left: selects one character back", 5, 5, {K(Qt::Key_Left, kShift)}, kText, 4, " ", "neu"},
      {"Shift+Right: selects one character on", 5, 5, {K(Qt::Key_Right, kShift)}, kText, 6, "z", "neu"},
      {"Left with a selection: the caret leaves it", 5, 9, {K(Qt::Key_Left)}, kText, -1, "", "neu"},
      {"Ctrl+A: selects the whole text", 5, 5, {K(Qt::Key_A, kCtrl)}, kText, 14, kText, "neu"},
      {"Ctrl+C: copies the selection", 5, 9, {K(Qt::Key_C, kCtrl)}, kText, 9, "zwei", "zwei"},
      {"Ctrl+Insert: copies the selection", 5, 9, {K(Qt::Key_Insert, kCtrl)}, kText, 9, "zwei", "zwei"},
      {"Ctrl+C without a selection: the clipboard is kept", 5, 5, {K(Qt::Key_C, kCtrl)}, kText, 5, "", "neu"},
      {"Ctrl+X: cuts the selection", 5, 9, {K(Qt::Key_X, kCtrl)}, "eins  drei", 5, "", "zwei"},
      {"Shift+Delete: cuts the selection", 5, 9, {K(Qt::Key_Delete, kShift)}, "eins  drei", 5, "", "zwei"},
      {"Ctrl+X without a selection: nothing", 5, 5, {K(Qt::Key_X, kCtrl)}, kText, 5, "", "neu"},
      {"Ctrl+V: pastes at the caret", 5, 5, {K(Qt::Key_V, kCtrl)}, "eins neuzwei drei", 8, "", "neu"},
      {"Shift+Insert: pastes at the caret", 5, 5, {K(Qt::Key_Insert, kShift)}, "eins neuzwei drei", 8, "", "neu"},
      {"Ctrl+V with a selection: replaces it", 5, 9, {K(Qt::Key_V, kCtrl)}, "eins neu drei", 8, "", "neu"},
      {"Ctrl+Z: takes back what was typed", 14, 14, Then(Typed("xy"), {K(Qt::Key_Z, kCtrl)}), kText, 14, nullptr, "neu"},
      {"Ctrl+Z: takes back a cut", 5, 9, {K(Qt::Key_X, kCtrl), K(Qt::Key_Z, kCtrl)}, kText, -1, nullptr, "zwei"},
      {"Delete: the character behind the caret", 5, 5, {K(Qt::Key_Delete)}, "eins wei drei", 5, "", "neu"},
      {"Delete with a selection: the selection", 5, 9, {K(Qt::Key_Delete)}, "eins  drei", 5, "", "neu"},
      {"BackSpace: the character before the caret", 5, 5, {K(Qt::Key_Backspace)}, "einszwei drei", 4, "", "neu"},
      {"BackSpace with a selection: the selection", 5, 9, {K(Qt::Key_Backspace)}, "eins  drei", 5, "", "neu"},
  };
  auto* field = Widget<QLineEdit>(IDC_TEXT);
  ASSERT_NE(field, nullptr);
  for (const TTextRow& r : rows) {
    SCOPED_TRACE(r.platform);
    ::SetDlgItemText(dlg.m_hWnd, IDC_TEXT, kText);
    // The text is set before the caret and the selection, because a new text moves the caret of a
    // QLineEdit and drops its selection.
    Focus(field);
    // setSelection takes a start and a length, not an end: 5 and 9 become 5 and 4. The caret is
    // then at 9, behind the selection, as the rows for copying expect.
    if (r.from == r.to)
      field->setCursorPosition(r.from);
    else
      field->setSelection(r.from, r.to - r.from);
    // Set again for each row, since earlier rows copy and cut. The word is not part of the field's
    // text, so a copy that happens, and one that must not, can both be seen.
    QApplication::clipboard()->setText("neu");
    Press(r.keys);
    EXPECT_EQ(field->text().toStdString(), r.shown);
    // The text is read a second time through the control's window, because the program asks there:
    // widget and window must agree after typing, pasting and undoing.
    EXPECT_EQ(std::string(wintest::ControlText(dlg.m_hWnd, IDC_TEXT).GetString()), r.shown) << "the window's text";
    if (r.caret >= 0) EXPECT_EQ(field->cursorPosition(), r.caret);
    if (r.selected) EXPECT_EQ(field->selectedText().toStdString(), r.selected);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), r.clipboard);
  }
}

// The context menu's entries do what their keys do.
TEST_F(KeysFixture, TheTextFieldsMenuEntriesActAsTheirKeys) {
  // The rows repeat cases of the key test with the same start and the same results, so a menu
  // entry that does something else than its key differs here.
  const struct {
    const char* platform;
    const char* action;
    int from, to;
    std::vector<TKey> before;  // typed first
    const char* shown;
    const char* selected;
    const char* clipboard;
  } rows[] = {
      {"Ausschneiden: as Ctrl+X", "Cu&t", 5, 9, {}, "eins  drei", "", "zwei"},
      {"Kopieren: as Ctrl+C", "&Copy", 5, 9, {}, kText, "zwei", "zwei"},
      {"Einfügen: as Ctrl+V", "&Paste", 5, 5, {}, "eins neuzwei drei", "", "neu"},
      {"Einfügen over a selection: as Ctrl+V", "&Paste", 5, 9, {}, "eins neu drei", "", "neu"},
      {"Löschen: as Delete with a selection", "Delete", 5, 9, {}, "eins  drei", "", "neu"},
      {"Alles auswählen: as Ctrl+A", "Select All", 5, 5, {}, kText, kText, "neu"},
      {"Rückgängig: as Ctrl+Z", "&Undo", 14, 14, Typed("xy"), kText, nullptr, "neu"},
  };
  auto* field = Widget<QLineEdit>(IDC_TEXT);
  ASSERT_NE(field, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.platform);
    ::SetDlgItemText(dlg.m_hWnd, IDC_TEXT, kText);
    Focus(field);
    if (r.from == r.to)
      field->setCursorPosition(r.from);
    else
      field->setSelection(r.from, r.to - r.from);
    QApplication::clipboard()->setText("neu");
    // Only the row for undo types anything: without a change to take back, that entry would be
    // greyed and MenuEntry would return false.
    Press(r.before);
    ASSERT_TRUE(MenuEntry(field, r.action));
    EXPECT_EQ(field->text().toStdString(), r.shown);
    if (r.selected) EXPECT_EQ(field->selectedText().toStdString(), r.selected);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), r.clipboard);
  }
}

// ---- the number field ---------------------------------------------------------------------------

TEST_F(KeysFixture, TheNumberFieldTakesDigits) {
  // The rows with Ctrl+Home and Ctrl+End select everything first. If the key left the selection in
  // place, the digit would replace it and "45" would become "6" instead of "456".
  const struct {
    const char* platform;
    const char* before;
    std::vector<TKey> keys;
    const char* clipboard;
    const char* shown;
  } rows[] = {
      {"digits are typed, a letter is refused", "", Typed("12a3"), "", "123"},
      {"Ctrl+End, then a digit: appended", "45", Then({K(Qt::Key_A, kCtrl), K(Qt::Key_End, kCtrl)}, Typed("6")), "", "456"},
      {"Ctrl+Home, then a digit: put in front", "45", Then({K(Qt::Key_A, kCtrl), K(Qt::Key_Home, kCtrl)}, Typed("3")), "", "345"},
      {"Home, Delete: the first digit goes", "45", {K(Qt::Key_Home), K(Qt::Key_Delete)}, "", "5"},
      {"End, BackSpace: the last digit goes", "45", {K(Qt::Key_End), K(Qt::Key_Backspace)}, "", "4"},
      {"Ctrl+V of digits: pasted", "12", {K(Qt::Key_End), K(Qt::Key_V, kCtrl)}, "34", "1234"},
      // The platform pastes any text into a number field; this field keeps to digits (the value is
      // read as a number on OK).
      {"Ctrl+V of a text with a letter: nothing pasted (kept)", "12", {K(Qt::Key_End), K(Qt::Key_V, kCtrl)}, "3x", "12"},
  };
  auto* field = Widget<QLineEdit>(IDC_NUMBER);
  ASSERT_NE(field, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.platform);
    ::SetDlgItemText(dlg.m_hWnd, IDC_NUMBER, r.before);
    Focus(field);
    // The caret starts behind the last digit, whatever the row before did; rows that need it
    // elsewhere move it with their own keys.
    field->setCursorPosition(static_cast<int>(field->text().size()));
    QApplication::clipboard()->setText(r.clipboard);
    Press(r.keys);
    EXPECT_EQ(field->text().toStdString(), r.shown);
  }
}

// ---- the address field ----------------------------------------------------------------------------

TEST_F(KeysFixture, TheAddressFieldTakesTheKeysAndTheMenuOfItsParts) {
  const struct {
    const char* platform;
    const char* before;
    std::vector<TKey> keys;
    const char* menuEntry;  // then clicked in the first part's context menu
    const char* clipboard;
    const char* shown;
  } rows[] = {
      {"typed with dots: part by part", "", Typed("10.0.0.1"), nullptr, "", "10.0.0.1"},
      {"three digits go on to the next part", "", Typed("1921681"), nullptr, "", "192.168.1.0"},
      {"Ctrl+V of a dotted address fills the parts", "", {K(Qt::Key_V, kCtrl)}, nullptr, "1.2.3.4", "1.2.3.4"},
      {"Shift+Insert of a dotted address fills the parts", "", {K(Qt::Key_Insert, kShift)}, nullptr, "1.2.3.4", "1.2.3.4"},
      {"the menu's Einfügen of a dotted address fills the parts", "", {}, "&Paste", "1.2.3.4", "1.2.3.4"},
      {"the menu's Einfügen of digits: into the part", "", {}, "&Paste", "17", "17.0.0.0"},
      {"Ctrl+End in a part, then a digit: appended", "12.0.0.0", Then({K(Qt::Key_A, kCtrl), K(Qt::Key_End, kCtrl)}, Typed("3")),
       nullptr, "", "123.0.0.0"},
      {"Ctrl+A, Delete: the part emptied", "12.3.0.0", {K(Qt::Key_A, kCtrl), K(Qt::Key_Delete)}, nullptr, "", "0.3.0.0"},
  };
  QWidget* field = Widget(IDC_ADDRESS);
  ASSERT_NE(field, nullptr);
  // The field is made of several edits and hands its focus to the first. Keys and menu clicks are
  // aimed at that part, because the context menu belongs to it and not to the field around it.
  QWidget* first = field->focusProxy();
  ASSERT_NE(first, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.platform);
    ::SetDlgItemText(dlg.m_hWnd, IDC_ADDRESS, r.before);
    Focus(first);
    QApplication::clipboard()->setText(r.clipboard);
    Press(r.keys);
    // The menu comes after the keys, and a null entry means that the row uses no menu.
    if (r.menuEntry) ASSERT_TRUE(MenuEntry(first, r.menuEntry));
    // Read through the control's window as one dotted string, so the row checks how the parts are
    // put together and not just what the first one shows.
    EXPECT_EQ(std::string(wintest::ControlText(dlg.m_hWnd, IDC_ADDRESS).GetString()), r.shown);
  }
}

// ---- the combo boxes ----------------------------------------------------------------------------

TEST_F(KeysFixture, TheComboBoxesTakeTheKeysOfTheirList) {
  // Every row starts from DINT, the second item, so Up, Down, Home and End each have to change it.
  // LINT, DINTX and UDINT are not in the list: a typed text must stay as typed and not turn into
  // an item. The rows that only open the list expect DINT still, since opening chooses nothing.
  const struct {
    const char* platform;
    int id;
    std::vector<TKey> keys;
    const char* shown;  // the chosen item (the edit's text)
    bool listOpen;
  } rows[] = {
      {"a typed letter chooses the item it begins", IDC_PICK, Typed("i"), "INT", false},
      {"another letter: the item it begins", IDC_PICK, Typed("r"), "REAL", false},
      {"letters typed one after the other: the item they begin", IDC_PICK, Typed("bo"), "BOOL", false},
      {"Down: the next item", IDC_PICK, {K(Qt::Key_Down)}, "INT", false},
      {"Up: the previous item", IDC_PICK, {K(Qt::Key_Up)}, "BOOL", false},
      {"Home: the first item", IDC_PICK, {K(Qt::Key_Home)}, "BOOL", false},
      {"End: the last item", IDC_PICK, {K(Qt::Key_End)}, "REAL", false},
      {"Alt+Down: opens the list", IDC_PICK, {K(Qt::Key_Down, kAlt)}, "DINT", true},
      {"F4: opens the list", IDC_PICK, {K(Qt::Key_F4)}, "DINT", true},
      {"in the open list Down, Return: the next item, closed", IDC_PICK,
       {K(Qt::Key_Down, kAlt), K(Qt::Key_Down), K(Qt::Key_Return)}, "INT", false},
      {"in the open list Escape: closed, the item kept", IDC_PICK, {K(Qt::Key_F4), K(Qt::Key_Escape)}, "DINT", false},
      {"an edit combo: Down the next item", IDC_TYPED, {K(Qt::Key_Down)}, "INT", false},
      {"an edit combo: Up the previous item", IDC_TYPED, {K(Qt::Key_Up)}, "BOOL", false},
      {"an edit combo: typing replaces the selected text", IDC_TYPED, Then({K(Qt::Key_A, kCtrl)}, Typed("LINT")), "LINT", false},
      {"an edit combo: End, then typing appends", IDC_TYPED, Then({K(Qt::Key_End)}, Typed("X")), "DINTX", false},
      {"an edit combo: Home, then typing puts it in front", IDC_TYPED, Then({K(Qt::Key_Home)}, Typed("U")), "UDINT", false},
      {"an edit combo: Alt+Down opens the list", IDC_TYPED, {K(Qt::Key_Down, kAlt)}, "DINT", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.platform);
    auto* combo = Widget<QComboBox>(r.id);
    ASSERT_NE(combo, nullptr);
    ::SendDlgItemMessage(dlg.m_hWnd, r.id, CB_SETCURSEL, 1, 0);  // DINT
    Focus(combo);
    // Letters typed within the type-ahead time make one search: a row starts a search of its own.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    Press(r.keys);
    EXPECT_EQ(combo->currentText().toStdString(), r.shown);
    EXPECT_EQ(combo->view()->isVisible(), r.listOpen);
    // Rows that end with the list open close it here; otherwise the popup would receive the next
    // row's keys. The wait lets it vanish before the next row chooses its item and sets the focus.
    if (combo->view()->isVisible()) combo->hidePopup();
    wintest::RunUntil([&] { return !combo->view()->isVisible(); }, 2000);
  }
}

// ---- check boxes and radio groups -------------------------------------------------------------

TEST_F(KeysFixture, CheckBoxesAndRadioGroupsTakeSpaceAndTheArrows) {
  // Arrows act differently in the two kinds of group: between check boxes they move the focus and
  // tick nothing, between radio buttons they also choose the button reached. Both go round at the
  // ends. Down, Down, Left from the first radio button runs 2, 3 and back to 2.
  const struct {
    const char* platform;
    int focused;  // before; the first radio button is chosen, no box ticked
    std::vector<TKey> keys;
    int focusAfter;
    // Listed in the order of the array buttons below, since the two vectors are compared element
    // by element.
    std::vector<int> ticked;  // the check boxes and radio buttons checked afterwards
  } rows[] = {
      {"Space ticks a check box", IDC_CHECK, {K(Qt::Key_Space)}, IDC_CHECK, {IDC_CHECK, IDC_RADIO1}},
      {"Space again unticks it", IDC_CHECK, {K(Qt::Key_Space), K(Qt::Key_Space)}, IDC_CHECK, {IDC_RADIO1}},
      {"Down: to the next control of the group", IDC_CHECK, {K(Qt::Key_Down)}, IDC_CHECK2, {IDC_RADIO1}},
      {"Right: to the next control of the group", IDC_CHECK, {K(Qt::Key_Right)}, IDC_CHECK2, {IDC_RADIO1}},
      {"Down at the group's end: round to its start", IDC_CHECK2, {K(Qt::Key_Down)}, IDC_CHECK, {IDC_RADIO1}},
      {"an arrow in a group of one: the focus stays", IDC_ALONE, {K(Qt::Key_Down)}, IDC_ALONE, {IDC_RADIO1}},
      {"Down in a radio group: the next button, chosen", IDC_RADIO1, {K(Qt::Key_Down)}, IDC_RADIO2, {IDC_RADIO2}},
      {"Right in a radio group: the next button, chosen", IDC_RADIO1, {K(Qt::Key_Right)}, IDC_RADIO2, {IDC_RADIO2}},
      {"Up at the group's start: round to its last button", IDC_RADIO1, {K(Qt::Key_Up)}, IDC_RADIO3, {IDC_RADIO3}},
      {"Left: the previous button", IDC_RADIO1, {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Left)}, IDC_RADIO2, {IDC_RADIO2}},
      {"Space on a radio button: it is chosen", IDC_RADIO3, {K(Qt::Key_Space)}, IDC_RADIO3, {IDC_RADIO3}},
  };
  const int buttons[] = {IDC_CHECK, IDC_CHECK2, IDC_ALONE, IDC_RADIO1, IDC_RADIO2, IDC_RADIO3};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.platform);
    // Ticks stay from one row to the next, so the boxes are cleared and the first radio button
    // chosen before the keys are sent.
    for (int id : {IDC_CHECK, IDC_CHECK2, IDC_ALONE}) ::CheckDlgButton(dlg.m_hWnd, id, BST_UNCHECKED);
    ::CheckRadioButton(dlg.m_hWnd, IDC_RADIO1, IDC_RADIO3, IDC_RADIO1);
    Focus(Widget(r.focused));
    Press(r.keys);
    // Compared as widgets: this catches a button that was chosen without getting the focus, or the
    // reverse.
    EXPECT_EQ(QApplication::focusWidget(), Widget(r.focusAfter));
    std::vector<int> ticked;
    for (int id : buttons)
      if (Widget<QAbstractButton>(id)->isChecked()) ticked.push_back(id);
    EXPECT_EQ(ticked, r.ticked);
  }
}

// ---- the watch and card lists ---------------------------------------------------------------------

TEST_F(KeysFixture, TheListsMoveTheSelectionAsThePlatformsList) {
  // Page results depend on font and row height, so they are not written as numbers: -2 and -3 are
  // replaced by rows measured just before the keys are pressed.
  const struct {
    const char* platform;
    int from;  // the selected row before (shown at the top)
    std::vector<TKey> keys;
    int selected;  // afterwards; -2: the last wholly shown row, -3: the row a page below that
  } rows[] = {
      {"Down: the next row", 3, {K(Qt::Key_Down)}, 4},
      {"Up: the previous row", 3, {K(Qt::Key_Up)}, 2},
      {"Up on the first row: stays", 0, {K(Qt::Key_Up)}, 0},
      {"Home: the first row", 3, {K(Qt::Key_Home)}, 0},
      {"End: the last row", 3, {K(Qt::Key_End)}, kListRows - 1},
      {"Ctrl+Home: the first row", 3, {K(Qt::Key_Home, kCtrl)}, 0},
      {"Ctrl+End: the last row", 3, {K(Qt::Key_End, kCtrl)}, kListRows - 1},
      {"Shift+Down in a one-row selection: the next row", 3, {K(Qt::Key_Down, kShift)}, 4},
      {"Shift+End: the last row", 3, {K(Qt::Key_End, kShift)}, kListRows - 1},
      {"Ctrl+Space: the row stays selected", 3, {K(Qt::Key_Space, kCtrl)}, 3},
      {"Page Down: the last row wholly shown", 0, {K(Qt::Key_PageDown)}, -2},
      {"Page Down again: the last row becomes the first", 0, {K(Qt::Key_PageDown), K(Qt::Key_PageDown)}, -3},
      {"Page Up from the last row: the first row wholly shown", 0, {K(Qt::Key_PageDown), K(Qt::Key_PageUp)}, 0},
      {"Page Up on the first row: stays", 0, {K(Qt::Key_PageUp)}, 0},
  };
  for (int id : {IDC_WATCH, IDC_CARDS}) {
    auto* list = Widget<QTreeView>(id);
    ASSERT_NE(list, nullptr);
    CListCtrl ctl;
    ctl.Attach(::GetDlgItem(dlg.m_hWnd, id));
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(id == IDC_WATCH ? "watch list: " : "card list: ") + r.platform);
      Focus(list);
      // The list is brought back to a known position first, because the row before may have left
      // it scrolled to the end.
      list->scrollToTop();
      // The focus is set along with the selection, since the keys move on from the focused row and
      // not from the selected one.
      ctl.SetItemState(r.from, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      ASSERT_EQ(ctl.GetNextItem(-1, LVNI_SELECTED), r.from);
      list->scrollTo(list->model()->index(r.from, 0), QAbstractItemView::PositionAtTop);
      // The rows wholly shown before the keys.
      const QRect area = list->viewport()->rect();
      // A row counts as whole if its rectangle lies inside the visible area from top to bottom;
      // one cut off at the lower edge does not. The rectangle is asked for at each call, so the
      // same test works again after the keys have scrolled the list.
      auto whole = [&](int row) {
        const QRect rr = list->visualRect(list->model()->index(row, 0));
        return rr.isValid() && rr.top() >= area.top() && rr.bottom() <= area.bottom();
      };
      // Walks down from the starting row while the next one is still wholly shown. With six whole
      // rows from row 0, last is 5 and page is 5: Page Down selects 5, and a second one makes 5
      // the top row and selects 10, which is last + page.
      int last = r.from;
      while (last + 1 < kListRows && whole(last + 1)) ++last;
      const int page = last - r.from;
      // With a page of one row, Page Down would land where Down does, and the page rows would
      // prove nothing.
      ASSERT_GT(page, 1) << "the list shows several rows";
      Press(r.keys);
      const int want = r.selected == -2 ? last : r.selected == -3 ? last + page : r.selected;
      EXPECT_EQ(ctl.GetNextItem(-1, LVNI_SELECTED), want);
      // GetNextItem finds the first selected row, so the count is needed to show that no other is
      // selected too. The current index then shows that the toolkit's focus went along with the
      // selection.
      EXPECT_EQ(ctl.GetSelectedCount(), 1);
      EXPECT_EQ(list->currentIndex().row(), want);
      EXPECT_TRUE(whole(want)) << "the selected row is shown";
    }
    // Lets go of the window before the wrapper ends: the list belongs to the dialog, which
    // destroys it in TearDown.
    ctl.Detach();
  }
}

}  // namespace

}  // namespace test_control_keys
