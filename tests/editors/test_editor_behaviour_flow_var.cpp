// How the flow, dialog, variable, service and menu editors behave beyond their lines: the label and
// menu-prefix collection over an owner-data list, the IF and menu popups, multi-line texts, the
// date and time with a fixed clock, the logger's form and extensions, the message-box preview and
// each editor's help.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../support/ownerdatalist.h"
#include "editors/dialogcmddlgs.h"
#include "editors/flowdlgs.h"
#include "editors/menudlg.h"
#include "editors/servicedlgs.h"
#include "line_table.h"
#include "platform/thread.h"
#include "platform/win/frame.h"
#include "resources/dlg_cfeditors_gen.h"
#include "resources/dlg_cfeditors_part.h"
#include "resources/dlg_editors.h"
#include "resources/dlg_flow_var_editors.h"

namespace {

using edtest::EditorTest;
using edtest::PngPath;
namespace fs = std::filesystem;

using testsupport::COwnerDataList;

// Copies an MFC-style array into a vector so that EXPECT_EQ can compare and print a whole list at
// once. Order and duplicates are kept, which the label tests rely on.
std::vector<std::string> Strings(const CStringArray& a) {
  std::vector<std::string> v;
  for (int i = 0; i < a.GetSize(); ++i) v.push_back(a[i].str());
  return v;
}

// Shared by the tests below: WithList builds the context an editor finds its list through, and
// Open drives one editor from opening to result. The registry and the help record used further
// down come from the base fixture.
class EditorBehaviour : public EditorTest {
protected:
  // Only the list's handle goes into the context, so the COwnerDataList has to stay alive until
  // the editor opened with it has closed.
  TEditorContext WithList(const COwnerDataList& list) {
    TEditorContext ctx;
    ctx.listControl = list.ListHandle();
    return ctx;
  }
  // Opens line's editor (or keyword's blank) with the context, runs script, and returns the lines.
  std::string Open(const char* line, const char* keyword, UINT templateId, const TEditorContext& ctx,
                   std::function<void(HWND)> script) {
    // The script has to be registered before the editor is opened: the opening call below comes
    // back only with the dialog's result, so nothing could operate the window afterwards.
    wintest::RespondToDialog(templateId, script, 1);
    CStringArray result;
    TXclParseEnv env;
    // Lines in these tests name files such as a.qv that no test here creates, so the parse is told
    // not to read module files.
    env.readModuleFiles = FALSE;
    // A null line selects the blank editor of the keyword. With a line given the keyword is not
    // looked at, which is why such callers pass "".
    int rc = line ? registry_.OpenOnLine(line, env, ctx, result) : registry_.OpenBlank(keyword, ctx, result);
    // Every result other than IDOK becomes the single word CANCEL, and whatever the array holds is
    // then ignored. A test that expects a line therefore fails visibly when its editor was
    // cancelled.
    return rc == IDOK ? edtest::Join(result) : "CANCEL";
  }
};

// ---- labels ----

TEST_F(EditorBehaviour, LabelCollectorTakesEveryLabelLineInListOrder) {
  // The rows pin down what counts as a label: the keyword in either case, with no colon, one or
  // two, followed by a name in closed quotes. A longer word such as Labels, a bare name, an open
  // quote and a label quoted inside a remark all give none.
  const struct {
    const char* row;
    const char* label;  // nullptr: the row gives none
  } rows[] = {
      {"Label: \"Start\"", "Start"},
      {"LABEL \"Second\"", "Second"},
      {"Labels \"Not\"", nullptr},
      {"Label: Unquoted", nullptr},
      {"Label: \"open", nullptr},
      {"Remark \"Label: \\\"x\\\"\"", nullptr},
      {"label:: \"Third\"", "Third"},
      // The same name on two lines is taken twice.
      {"Label: \"Start\"", "Start"},
  };
  // One table feeds two checks: each row goes through LabelOfRow alone, and all rows together form
  // the list for CollectLabels, with the names of the accepted rows as its expected result.
  std::vector<std::string> lines, expected;
  for (const auto& r : rows) {
    CString name;
    EXPECT_EQ(CLabelCollector::LabelOfRow(r.row, name), r.label != nullptr) << r.row;
    // The name is compared only for accepted rows; what a refused row leaves in it is not laid
    // down here.
    if (r.label) EXPECT_EQ(name, r.label) << r.row;
    lines.push_back(r.row);
    if (r.label) expected.push_back(r.label);
  }
  COwnerDataList list(lines);
  CStringArray labels;
  CLabelCollector(&list.m_List).CollectLabels(labels);
  // Four names are expected in row order: Start, Second, Third, Start. Sorting is left to the jump
  // editors' box, not to the collector.
  EXPECT_EQ(Strings(labels), expected);
  // Shows that the row texts were requested from the owner-data list during the collection and not
  // obtained some other way.
  EXPECT_GT(list.asked, 0);
  // A row longer than the view supplies: the name past 250 characters is not read.
  COwnerDataList longRow({"Label: \"" + std::string(260, 'n') + "\""});
  // The row has 8 characters before the name, 260 in it and a closing quote, 269 in all. Cut off
  // inside the name, it has lost that quote and is refused like the open-quote row above. The
  // array still holds the four names of the previous call, so a count of 0 also proves that
  // collecting starts by emptying it.
  CLabelCollector(&longRow.m_List).CollectLabels(labels);
  EXPECT_EQ(labels.GetSize(), 0);
  // An editor can be opened without a list, so a null list must simply yield no labels.
  CLabelCollector(nullptr).CollectLabels(labels);
  EXPECT_EQ(labels.GetSize(), 0);
}

// The jump editors offer the list's labels sorted, a name picked becomes the target, and a name
// outside the list can be typed.
TEST_F(EditorBehaviour, JumpEditorsOfferTheLabelsOfTheList) {
  // The names stand unsorted, with zeta twice and a GOTO row in between. The box must sort them,
  // keep the double and leave out the GOTO target x.
  COwnerDataList list({"Label: \"zeta\"", "GOTO \"x\"", "Label: \"alpha\"", "Label: \"zeta\""});
  std::vector<std::string> offered;
  std::string line = Open(nullptr, "GOTO", IDD_GOTO, WithList(list), [&](HWND h) {
    HWND combo = ::GetDlgItem(h, IDC_JUMP_LABEL);
    int n = static_cast<int>(::SendMessage(combo, CB_GETCOUNT, 0, 0));
    CComboBox box;
    // The box object only borrows the dialog's combo for GetLBText. Detach has to come before it
    // leaves scope, because an MFC window object that still holds a handle destroys that window in
    // its destructor.
    box.Attach(combo);
    for (int i = 0; i < n; ++i) {
      CString t;
      box.GetLBText(i, t);
      offered.push_back(t.str());
    }
    box.Detach();
    // Index 0 is alpha, the third row of the list, so the line written shows that the index refers
    // to the sorted order.
    wintest::SelectComboIndex(h, IDC_JUMP_LABEL, 0);
    wintest::PressButton(h, IDOK);
  });
  EXPECT_EQ(offered, (std::vector<std::string>{"alpha", "zeta", "zeta"}));
  EXPECT_EQ(line, "GOTO \"alpha\"");
  // Here the editor starts from a line with its own target, which must be shown before it is
  // overwritten. The condition "OK" is not touched and must survive the change.
  EXPECT_EQ(Open("IF \"OK\" GOTO \"zeta\"", "", IDD_IF_GOTO, WithList(list),
                 [](HWND h) {
                   EXPECT_EQ(wintest::ControlText(h, IDC_JUMP_LABEL), "zeta");
                   wintest::TypeText(h, IDC_JUMP_LABEL, "elsewhere");
                   wintest::PressButton(h, IDOK);
                 }),
            "IF \"OK\" GOTO \"elsewhere\"");
}

// Opened blank from the insert menu, a jump editor names no target and OK stays disabled until the
// operator types one or picks one with the arrow key: a click on OK before that writes nothing.
TEST_F(EditorBehaviour, BlankJumpEditorsWaitForATarget) {
  // Start comes before alpha in the list, so a Down key that lands on alpha proves that it follows
  // the sorted box and not the list's order.
  COwnerDataList list({"Label: \"start\"", "Label: \"alpha\""});
  // Both jump editors are run both ways. A blank IF has no condition either, and that does not
  // hold OK back: it is written as an empty pair of quotes.
  const struct {
    const char* keyword;
    UINT templateId;
    const char* typed;  // nullptr: the Down key picks the first name offered
    const char* line;
  } cases[] = {
      {"GOTO", IDD_GOTO, "weiter", "GOTO \"weiter\""},
      {"IF", IDD_IF_GOTO, "weiter", "IF \"\" GOTO \"weiter\""},
      {"GOTO", IDD_GOTO, nullptr, "GOTO \"alpha\""},
      {"IF", IDD_IF_GOTO, nullptr, "IF \"\" GOTO \"alpha\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + (c.typed ? " typed" : " picked"));
    // Starts as true so that a script that never runs, or that stops at the ASSERT_TRUE below, is
    // reported after Open. That assertion leaves only the lambda, not the test.
    bool endedEarly = true;
    std::string line = Open(nullptr, c.keyword, c.templateId, WithList(list), [&](HWND h) {
      // The Qt widgets behind the handles are fetched so that the test can send genuine mouse and
      // key events, which a disabled button ignores just as it would for an operator.
      auto* combo = qobject_cast<QComboBox*>(wintest::WidgetOfWindow(::GetDlgItem(h, IDC_JUMP_LABEL)));
      auto* ok = qobject_cast<QAbstractButton*>(wintest::WidgetOfWindow(::GetDlgItem(h, IDOK)));
      ASSERT_TRUE(combo && ok);
      EXPECT_EQ(combo->count(), 2);
      EXPECT_EQ(combo->currentText(), "");
      // Two names are offered but none is current. A preselected first entry would let a hasty OK
      // write a jump nobody chose.
      EXPECT_EQ(combo->currentIndex(), -1);
      EXPECT_FALSE(ok->isEnabled());
      QTest::mouseClick(ok, Qt::LeftButton);
      endedEarly = !::IsWindow(h);
      // Once the window is gone, the combo and button pointers may no longer be used, so the
      // script has to stop here.
      if (endedEarly) return;
      combo->setFocus();
      if (c.typed) {
        QTest::keyClicks(combo->lineEdit(), c.typed);
      } else {
        // From index -1 the Down key moves to index 0, which is alpha. That alone must enable OK,
        // without any text typed.
        QTest::keyClick(combo, Qt::Key_Down);
      }
      EXPECT_TRUE(ok->isEnabled());
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_FALSE(endedEarly);
    EXPECT_EQ(line, c.line);
  }
}

// An editor that places the focus itself keeps it there: what the operator types at once lands in
// the field the editor chose.
TEST_F(EditorBehaviour, TypingAtOnceFillsTheFieldTheEditorFocused) {
  const struct {
    const char* line;  // nullptr: keyword's editor opened blank
    const char* keyword;
    UINT templateId;
    int field;
  } cases[] = {
      {nullptr, "WriteVariable", IDD_WRITE_VARIABLE, IDC_WV_VALUE},
      {"WriteVariable \"v\", \"DINT\", \"\", \"vals.txt\"", "", IDD_WRITE_VARIABLE, IDC_VAR_FILE},
      {nullptr, "VariableListLocal", IDD_VARIABLE_LIST, IDC_VAR_TASK},
      {"CFCreateImageFromCF \"4\", \"i.zp2\"", "", IDD_CF_CREATE_IMAGE_FROM_CF, IDC_CFE_DISK_NUMBER},
      {"CFRestore \"1\", \"i.zp2\"", "", IDD_CF_RESTORE, IDC_CFE_DISK_NUMBER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line ? c.line : c.keyword);
    // Both handles start as null and would compare equal if the script never ran; the check that
    // the text ends in 42 catches that case.
    HWND focused = nullptr, field = nullptr;
    CString text;
    Open(c.line, c.keyword, c.templateId, TEditorContext(), [&](HWND h) {
      field = ::GetDlgItem(h, c.field);
      focused = wintest::FocusedControl();
      if (QWidget* w = wintest::WidgetOfWindow(focused)) {
        // End drops a selection and puts the cursor behind existing text, so the digits are
        // appended: vals.txt becomes vals.txt42. That is why only the last two characters are
        // compared below.
        QTest::keyClick(w, Qt::Key_End);
        QTest::keyClicks(w, "42");
      }
      // The text is read from the field the case names, not from the focused one, so digits that
      // landed elsewhere do not count.
      text = wintest::ControlText(h, c.field);
      wintest::PressButton(h, IDCANCEL);
    });
    EXPECT_EQ(focused, field);
    EXPECT_TRUE(text.Right(2) == "42") << text.GetString();
  }
}

// ---- the IF condition popup ----

TEST_F(EditorBehaviour, ConditionPopupReplacesTheCondition) {
  // Each case starts from the condition "typed", so a choice must replace that text completely,
  // while closing the popup must leave it as it was.
  const struct {
    UINT choice;  // 0: the popup is closed without a choice
    const char* line;
  } cases[] = {
      {ID_IF_CONDITION_OK, "IF \"OK\" GOTO \"L\""},
      {ID_IF_CONDITION_JUMP_ALWAYS, "IF \"@JUMP_ALWAYS@\" GOTO \"L\""},
      {ID_IF_CONDITION_ERROR_NUMBER, "IF \"E#\" GOTO \"L\""},
      {0, "IF \"typed\" GOTO \"L\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    wintest::ClearPopupMenus();
    // The answer is set before the editor opens because the popup appears during the button press
    // in the script, and the press returns only when the popup is done.
    wintest::RespondToPopupMenu(c.choice);
    bool focusInCondition = false;
    std::string line = Open("IF \"typed\" GOTO \"L\"", "", IDD_IF_GOTO, TEditorContext(), [&](HWND h) {
      wintest::PressButton(h, IDC_IF_CONDITION_BUTTON);
      // Read between the two presses: the focus must be back in the condition field as soon as the
      // popup closes, and after OK there is no window left to ask.
      focusInCondition = wintest::FocusedControl() == ::GetDlgItem(h, IDC_IF_CONDITION);
      wintest::PressButton(h, IDOK);
    });
    EXPECT_EQ(line, c.line);
    // A popup closed without a choice makes no promise about the focus, so only real choices are
    // checked.
    if (c.choice) EXPECT_TRUE(focusInCondition);
    auto popups = wintest::PopupMenus();
    ASSERT_EQ(popups.size(), 1u);
    // The same three entries are expected in every case, whatever the current condition and the
    // later choice are.
    EXPECT_EQ(popups[0].entries, (std::vector<std::pair<UINT, bool>>{
                                     {ID_IF_CONDITION_OK, true}, {ID_IF_CONDITION_JUMP_ALWAYS, true},
                                     {ID_IF_CONDITION_ERROR_NUMBER, true}}));
  }
  // With nobody at the screen and no scripted answer the popup chooses nothing.
  wintest::ClearPopupMenus();
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_IF_CONDITION));
  // With TPM_RETURNCMD the call returns the id of the picked entry instead of a success flag, so 0
  // means that nothing was picked.
  EXPECT_EQ(menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 0);
}

// ---- multi-line texts ----

TEST_F(EditorBehaviour, MultiLineTextsWriteCrLfAsEscapes) {
  // The typed text holds real CR and LF characters, while the expected line holds a backslash and
  // a letter for each. One break of 2 characters thus becomes 4, and an empty line in between
  // gives two escapes in a row.
  const struct {
    const char* typed;
    const char* line;
  } cases[] = {
      {"one\r\ntwo", "MessageBox \"Simple\", \"one\\r\\ntwo\", \"\", \"OK\""},
      {"a\r\n\r\nb", "MessageBox \"Simple\", \"a\\r\\n\\r\\nb\", \"\", \"OK\""},
      {"single", "MessageBox \"Simple\", \"single\", \"\", \"OK\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Open(nullptr, "MessageBox", IDD_MESSAGE_BOX, TEditorContext(),
                   [&](HWND h) {
                     wintest::TypeText(h, IDC_MULTILINE_TEXT, c.typed);
                     wintest::PressButton(h, IDOK);
                   }),
              c.line);
  }
  // Only CR LF pairs are escaped: a lone LF stays as it is (the composing step, without a window).
  CXCLMessageBoxDlg dlg;
  // The dialog is never shown, so its fields come from the opening rules and from the assignment
  // after them. In a LF b CR LF c the first break stays one raw character and the second becomes
  // the four of the escape.
  dlg.ApplyOpeningRules();
  dlg.m_Text = "a\nb\r\nc";
  EXPECT_EQ(dlg.Compose(), "MessageBox \"Simple\", \"a\nb\\r\\nc\", \"\", \"OK\"");
  // Reopened, the escapes are line breaks again.
  EXPECT_EQ(Open("InputBox \"Zeile 1\\r\\nZeile 2\", \"T\", \"\", \"\"", "", IDD_EDIT_INPUT_BOX, TEditorContext(),
                 [](HWND h) {
                   EXPECT_EQ(wintest::ControlText(h, IDC_MULTILINE_TEXT), "Zeile 1\r\nZeile 2");
                   wintest::PressButton(h, IDOK);
                 }),
            "InputBox \"Zeile 1\\r\\nZeile 2\", \"T\", \"\", \"\"");
}

// The two meanings of the Return key are tried one after the other in the same dialog, first the
// one that must leave it open.
TEST_F(EditorBehaviour, EnterPressesOKAndCtrlEnterBreaksTheLine) {
  std::string line = Open(nullptr, "Choice", IDD_CHOICE, TEditorContext(), [](HWND h) {
    wintest::TypeText(h, IDC_CHOICE_CHOICES, "Y, N");
    wintest::TypeText(h, IDC_MULTILINE_TEXT, "Frage");
    ::SetFocus(::GetDlgItem(h, IDC_MULTILINE_TEXT));
    ::SendDlgItemMessage(h, IDC_MULTILINE_TEXT, EM_SETSEL, 5, 5);
    // The cursor stands behind the five letters of Frage, so the break goes to the end of the text
    // and shows up in the line as a trailing escape. The dialog must still be open afterwards.
    wintest::PressKey(h, VK_RETURN, true);
    EXPECT_FALSE(wintest::DialogEnded(h));
    wintest::PressKey(h, VK_RETURN);
    // Keeps the test from hanging if Return did not end the dialog: cancelling makes Open return
    // CANCEL, and the comparison below fails instead.
    if (!wintest::DialogEnded(h)) wintest::PressButton(h, IDCANCEL);
  });
  EXPECT_EQ(line, "Choice \"Frage\\r\\n\", \"Y, N\"");
}

// ---- date and time ----

TEST_F(EditorBehaviour, SetDateAndTimeReadsThePcClock) {
  // SYSTEMTIME puts the day of the week between month and day: the 0 is Sunday, followed by day 15
  // and 09:41:07. The expected lines below are built from these values.
  SYSTEMTIME fixed = {2008, 6, 0, 15, 9, 41, 7, 0};
  SetTestClock(&fixed);
  // The cases that start from 2001-02-03 04:05:06 use a time far from the fixed clock, so each
  // half of the result shows whether it was kept or read from the clock.
  const struct {
    const char* what;
    const char* line;  // nullptr: blank
    std::function<void(HWND)> change;
    const char* expected;
  } cases[] = {
      // Blank: the own date and time, taken from the clock when the editor is made.
      {"blank", nullptr, {}, "SetDateAndTime \"2008-06-15\", \"09:41:07\""},
      {"read-out buttons", "SetDateAndTime \"2001-02-03\", \"04:05:06\"",
       [](HWND h) {
         // Both buttons are needed to replace the whole value; the next case presses only the
         // first and keeps 04:05:06.
         wintest::PressButton(h, IDC_DT_READ_DATE);
         wintest::PressButton(h, IDC_DT_READ_TIME);
       },
       "SetDateAndTime \"2008-06-15\", \"09:41:07\""},
      {"only the date read", "SetDateAndTime \"2001-02-03\", \"04:05:06\"",
       [](HWND h) { wintest::PressButton(h, IDC_DT_READ_DATE); }, "SetDateAndTime \"2008-06-15\", \"04:05:06\""},
      {"pc date only", "SetDateAndTime \"2001-02-03\", \"04:05:06\"",
       [](HWND h) {
         // Taking the PC's date at run time makes the date field and its read-out button
         // pointless, so both are disabled, and the line gets the word PCDate in place of a date.
         // The time half stays editable, as the two are independent.
         wintest::PressButton(h, IDC_DT_PC_DATE);
         EXPECT_FALSE(wintest::ControlEnabled(h, IDC_DT_DATE));
         EXPECT_FALSE(wintest::ControlEnabled(h, IDC_DT_READ_DATE));
         EXPECT_TRUE(wintest::ControlEnabled(h, IDC_DT_TIME));
       },
       "SetDateAndTime \"PCDate\", \"04:05:06\""},
      {"pc time shown disabled", "SetDateAndTime \"2001-02-03\", \"PCTime\"",
       [](HWND h) { EXPECT_FALSE(wintest::ControlEnabled(h, IDC_DT_TIME)); },
       "SetDateAndTime \"2001-02-03\", \"PCTime\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.line, "SetDateAndTime", IDD_SET_DATE_AND_TIME, TEditorContext(),
                   [&](HWND h) {
                     // Calling an empty std::function throws, and the blank case has none, so it
                     // goes straight to OK.
                     if (c.change) c.change(h);
                     wintest::PressButton(h, IDOK);
                   }),
              c.expected);
  }
  // 15 June 2008 through the record's tm-style fields (month from 0, years since 1900).
  TXclRecord rec;
  TXclParseEnv env;
  // Has to be an ASSERT: after a failed parse the record need not hold the date and time
  // alternative, and std::get would throw.
  ASSERT_EQ(ParseXclLine("SetDateAndTime \"2008-06-15\", \"23:59:58\"", env, rec), XCL_PARSE_OK);
  const auto& p = std::get<TSetDateAndTimeParams>(rec);
  // 2008 less 1900 gives 108, and June counted from 0 gives 5, while the day is kept as it is
  // written.
  EXPECT_EQ(p.year, 108);
  EXPECT_EQ(p.month, 5);
  EXPECT_EQ(p.day, 15);
  CStringArray lines;
  // The line is composed anew from the record without opening an editor, so both offsets must be
  // undone: 108 back to 2008 and 5 back to 06. An offset missed on one side would show here.
  EXPECT_EQ(ConfirmLineUnchanged("SetDateAndTime \"2008-06-15\", \"23:59:58\"", env, lines), EDITOR_CONFIRM_COMPOSED);
  EXPECT_EQ(edtest::Join(lines), "SetDateAndTime \"2008-06-15\", \"23:59:58\"");
  // Month 13 is no date: the editor does not confirm it unchanged.
  EXPECT_EQ(ConfirmLineUnchanged("SetDateAndTime \"2008-13-15\", \"23:59:58\"", env, lines), EDITOR_CONFIRM_REFUSED);
  // Takes the fixed time away again so that tests running later in the same process do not see
  // June 2008.
  SetTestClock(nullptr);
}

// ---- logger ----

TEST_F(EditorBehaviour, LoggerKeepsTheExtensionInStepWithTheFormat) {
  // An extension that already fits is kept in its own spelling, as with data.HTML; otherwise only
  // the last one is exchanged, so data.tar.gz becomes data.tar.csv. A name without one gets it
  // appended, an empty name stays empty, and the format numbers 3 and -1 leave the name alone.
  const struct {
    const char* file;
    int format;
    const char* expected;
  } cases[] = {
      {"C:\\x\\data.csv", XCL_LOGGER_FORMAT_HTML, "C:\\x\\data.html"},
      {"C:\\x\\data", XCL_LOGGER_FORMAT_HTML, "C:\\x\\data.html"},
      {"C:\\x\\data.HTML", XCL_LOGGER_FORMAT_HTML, "C:\\x\\data.HTML"},
      {"C:\\x\\data.jtl", XCL_LOGGER_FORMAT_CSV, "C:\\x\\data.csv"},
      // Only a dot after the last separator starts an extension.
      {"C:\\v1.2\\data", XCL_LOGGER_FORMAT_HTML, "C:\\v1.2\\data.html"},
      {"C:/v1.2/data", XCL_LOGGER_FORMAT_JTL, "C:/v1.2/data.jtl"},
      {"C:\\v1.2\\data.tar.gz", XCL_LOGGER_FORMAT_CSV, "C:\\v1.2\\data.tar.csv"},
      {"", XCL_LOGGER_FORMAT_CSV, ""},
      {"C:\\x\\data.csv", 3, "C:\\x\\data.csv"},
      {"C:\\x\\data.csv", -1, "C:\\x\\data.csv"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CLoggerConfigDlg::WithFormatExtension(c.file, c.format), c.expected) << c.file << " " << c.format;
}

TEST_F(EditorBehaviour, LoggerFormFollowsTheKind) {
  // The first three kinds name a module on the controller and differ only in the name proposed.
  // The fourth takes a file path instead, so it gets another label, an empty field and a browse
  // button.
  const struct {
    int kind;
    bool button;
    const char* label;
    const char* module;
  } cases[] = {
      {0, false, "Name des Loggermodules auf der SPS", "$jtlogsys"},
      {1, false, "Name des Loggermodules auf der SPS", "$jtlogusr"},
      {2, false, "Name des Loggermodules auf der SPS", "newlog"},
      {3, true, "Pfad auf die .qv Datei", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Open(nullptr, "Logger", IDD_LOGGER, TEditorContext(), [&](HWND h) {
      // Taken before the kind is selected, as the reference for the check that the field's left
      // and top edges do not move when the form changes.
      RECT before = wintest::ControlRect(h, IDC_LOGGER_MODULE);
      wintest::SelectComboIndex(h, IDC_LOGGER_KIND, c.kind);
      EXPECT_EQ(wintest::ControlText(h, IDC_LOGGER_MODULE_LABEL), c.label);
      EXPECT_EQ(wintest::ControlText(h, IDC_LOGGER_MODULE), c.module);
      EXPECT_EQ(wintest::ControlVisible(h, IDC_LOGGER_BROWSE_MODULE), c.button);
      RECT field = wintest::ControlRect(h, IDC_LOGGER_MODULE);
      RECT button = wintest::ControlRect(h, IDC_LOGGER_BROWSE_MODULE);
      EXPECT_EQ(field.left, before.left);
      EXPECT_EQ(field.top, before.top);
      // With the button shown the field ends 7 units before it. Without it the field runs on past
      // the button's left edge and uses the free space; the hidden button's position still serves
      // as the measure.
      if (c.button) EXPECT_EQ(field.right, button.left - 7);
      if (!c.button) EXPECT_GT(field.right, button.left);
      EXPECT_TRUE(wintest::GrabWindowPng(h, PngPath("logger_kind" + std::to_string(c.kind)).c_str()));
      wintest::PressButton(h, IDCANCEL);
    });
  }
}

// ---- message box preview ----

TEST_F(EditorBehaviour, MessageBoxPreviewShowsTheTypesIcon) {
  // Type 0 has no icon, and neither have the values just outside the range on either side, -1 and
  // 5, so a caller needs no range check of its own.
  EXPECT_EQ(CXCLMessageBoxDlg::IconOfType(0), nullptr);
  EXPECT_EQ(CXCLMessageBoxDlg::IconOfType(3), ::LoadIcon(IDI_ERROR_ICON));
  EXPECT_EQ(CXCLMessageBoxDlg::IconOfType(5), nullptr);
  EXPECT_EQ(CXCLMessageBoxDlg::IconOfType(-1), nullptr);
  for (int type = 0; type < 5; ++type) {
    CString line;
    // The line is built from the type's own name, so opening it and pressing OK at once must give
    // back the same text. This ties the names to the types in both directions for all five.
    line.Format("MessageBox \"%s\", \"Text\", \"Titel\", \"OK\"", GetMessageBoxIconName(type).GetString());
    EXPECT_EQ(Open(line, "", IDD_MESSAGE_BOX, TEditorContext(),
                   [&](HWND h) {
                     // The picture has to be taken before OK, while the window still exists.
                     EXPECT_TRUE(wintest::GrabWindowPng(h, PngPath("messagebox_type" + std::to_string(type)).c_str()));
                     wintest::PressButton(h, IDOK);
                   }),
              line.str());
  }
}

// ---- help ----

TEST_F(EditorBehaviour, F1CallsTheEditorsHelp) {
  // The help number belongs to the command, not to the dialog template: the variable list template
  // alone answers with 127 to 130, and the service function template with 111 to 114.
  const struct {
    const char* line;  // opened on this line
    UINT templateId;
    int help;          // 0: none of its own
  } cases[] = {
      {"Label: \"x\"", IDD_LABEL, 166},          {"GOTO \"x\"", IDD_GOTO, 168},
      {"IF \"\" GOTO \"x\"", IDD_IF_GOTO, 167},  {"Call \"a\"", IDD_CALL, 157},
      {"Include \"a\"", IDD_INCLUDE, 158},       {"SetReturnCode \"1\"", IDD_SET_RETURN_CODE, 160},
      {"Remark \"x\"", IDD_REMARK, 151},         {"Message \"x\"", IDD_MESSAGE, 152},
      {"Title \"x\"", IDD_TITLE, 155},           {"Wait \"1\"", IDD_WAIT, 156},
      {"Choice \"q\", \"1\"", IDD_CHOICE, 159},  {"MessageBox \"Info\", \"t\", \"c\", \"OK\"", IDD_MESSAGE_BOX, 153},
      {"InputBox \"p\", \"c\", \"\", \"\"", IDD_EDIT_INPUT_BOX, 154}, {"SetVar \"n\", \"v\"", IDD_SET_VAR, 161},
      {"GetVar \"n\"", IDD_GET_VAR, 162},        {"Compare \"String\", \"a\", \"b\"", IDD_COMPARE, 169},
      {"CustomModeSettings \"ShowOnlineStatus=1\"", IDD_CUSTOM_MODE_SETTINGS, 171},
      {"StartQapMan", IDD_START_QAP_MANAGER, 0},
      {"ReadVariable \"v\", \"INT\"", IDD_READ_VARIABLE, 132},
      {"WriteVariable \"v\", \"INT\", \"1\"", IDD_WRITE_VARIABLE, 133},
      {"WriteVariableUser \"v\", \"INT\", \"p\"", IDD_EDIT_WRITE_VARIABLE_USER, 134},
      {"VariableListLocal t", IDD_VARIABLE_LIST, 128},  {"VariableListGlobal", IDD_VARIABLE_LIST, 127},
      {"VariableListAll", IDD_VARIABLE_LIST, 129},      {"VariableListFile \"t.tpl\"", IDD_VARIABLE_LIST, 130},
      {"WriteVariableListToPLC \"v.txt\"", IDD_WRITE_VARIABLE_LIST_TO_PLC, 131},
      {"VariableWatch \"w.tpl\", \"10\"", IDD_EDIT_VARIABLE_WATCH, 135},
      {"Coldstart \"1\"", IDD_SERVICE_FUNCTION, 111}, {"Warmstart \"1\"", IDD_SERVICE_FUNCTION, 112},
      {"Diagnose \"1\"", IDD_SERVICE_FUNCTION, 113},  {"Stop \"1\"", IDD_SERVICE_FUNCTION, 114},
      {"SetDateAndTime \"PCDate\", \"PCTime\"", IDD_SET_DATE_AND_TIME, 124},
      {"HWInfo \"ALL\"", IDD_HW_INFO, 119},           {"ReadErrorLogBook \"a.csv\"", IDD_READ_ERROR_LOG_BOOK, 120},
      {"SnapShot \"a.snp\"", IDD_SNAPSHOT, 136},      {"Logger \"User\", \"m\", \".csv\", \"o.csv\"", IDD_LOGGER, 121},
      {"Menu \"A:b\", \"Stop\"", IDD_MENU_DEFINITION, 170},
  };
  for (const auto& c : cases) {
    // The record is emptied for each case, and the comparison is with a list of exactly one
    // number, so a help call made twice fails as well as a wrong one.
    helps_.clear();
    Open(c.line, "", c.templateId, TEditorContext(), [](HWND h) {
      wintest::PressKey(h, VK_F1);
      // The editor is cancelled because only the help call matters; the string Open returns is
      // ignored.
      wintest::PressButton(h, IDCANCEL);
    });
    if (c.help)
      EXPECT_EQ(helps_, std::vector<int>{c.help}) << c.line;
    else
      EXPECT_TRUE(helps_.empty()) << c.line;
  }
  // The service editor's caption follows its mode.
  Open("Diagnose \"1\"", "", IDD_SERVICE_FUNCTION, TEditorContext(), [](HWND h) {
    char caption[64] = {};
    ::GetWindowText(h, caption, sizeof caption);
    EXPECT_STREQ(caption, "Diagnose");
    wintest::PressButton(h, IDCANCEL);
  });
}


// ---- the menu definition editor ----

namespace menutest {

// Adds nothing to the fixture; it gives the menu editor's tests a suite name of their own.
class MenuEditor : public EditorBehaviour {};

TEST_F(MenuEditor, OffersEachMenuPathPrefixOnce) {
  // The prefix is the path up to and including its last colon, so D:E:F gives D:E:, and a path
  // without a colon is taken whole. Quotes inside the command of the second row must not disturb
  // reading the first argument.
  const struct {
    const char* row;
    const char* prefix;  // nullptr: no Menu line
  } rows[] = {
      {"Menu \"A:B\", \"Stop\"", "A:"},
      {"Menu \"A:C\", \"Download \"a.qv\", \"ROM\"\", \"CONN_ONLY\"", "A:"},
      {"Menu \"D:E:F\", \"Stop\"", "D:E:"},
      {"menu \"Solo\", \"Stop\"", "Solo"},
      {"Menus \"X:Y\", \"Stop\"", nullptr},
      {"Menu \"unclosed", nullptr},
      {"Remark \"Menu \\\"Q:R\\\"\"", nullptr},
  };
  std::vector<std::string> lines;
  for (const auto& r : rows) {
    CString prefix;
    EXPECT_EQ(CMenuDefinitionDlg::MenuPrefixOfRow(r.row, prefix), r.prefix != nullptr) << r.row;
    if (r.prefix) EXPECT_EQ(prefix, r.prefix) << r.row;
    lines.push_back(r.row);
  }
  COwnerDataList list(lines);
  CStringArray prefixes;
  CMenuDefinitionDlg::CollectMenuPrefixes(&list.m_List, prefixes);
  // Four rows give a prefix but only three are collected, because A: occurs twice. Labels are
  // treated differently and keep their doubles.
  EXPECT_EQ(Strings(prefixes), (std::vector<std::string>{"A:", "D:E:", "Solo"}));
  // The box shows them sorted; a picked prefix alone leaves OK to the command.
  std::vector<std::string> offered;
  // Both flags start at the opposite of what is expected, so a script that does not run cannot
  // pass.
  bool okWithoutCommand = true, okWithCommand = false;
  std::string line = Open(nullptr, "Menu", IDD_MENU_DEFINITION, WithList(list), [&](HWND h) {
    CComboBox box;
    box.Attach(::GetDlgItem(h, IDC_MENU_NAME));
    for (int i = 0; i < box.GetCount(); ++i) {
      CString t;
      box.GetLBText(i, t);
      offered.push_back(t.str());
    }
    box.Detach();
    // Index 1 is D:E:, the prefix expected in the line. OK is sampled before and after the command
    // is typed to show that the command is what enables it.
    wintest::SelectComboIndex(h, IDC_MENU_NAME, 1);
    okWithoutCommand = wintest::ControlEnabled(h, IDOK);
    wintest::TypeText(h, IDC_MENU_COMMAND, "Stop");
    okWithCommand = wintest::ControlEnabled(h, IDOK);
    wintest::PressButton(h, IDOK);
  });
  EXPECT_EQ(offered, (std::vector<std::string>{"A:", "D:E:", "Solo"}));
  EXPECT_FALSE(okWithoutCommand);
  EXPECT_TRUE(okWithCommand);
  EXPECT_EQ(line, "Menu \"D:E:\", \"Stop\"");
}

// Each popup entry: a bare keyword, an editor whose line becomes the command, or nothing.
TEST_F(MenuEditor, PopupEntriesSetTheCommand) {
  // Every case opens the same menu line with the command "was". That word coming back means the
  // entry was not offered, has no handler, had its editor cancelled, or that the popup was closed.
  const struct {
    const char* what;
    UINT entry;
    UINT editorTemplate;                 // 0: no editor is opened
    std::function<void(HWND)> inEditor;  // then OK
    const char* command;                 // the command afterwards ("was" unchanged)
  } cases[] = {
      {"bare keyword", 2007, 0, {}, "PLCStatus"},
      {"the manager's bare keyword", 2025, 0, {}, "StartQapMan"},
      {"CF info", 2045, 0, {}, "CFInfo"},
      {"download of three files: the first line", 2000, IDD_ADD_MODULE,
       [](HWND h) { wintest::TypeText(h, IDC_ED_FILE, "a.qv | b.qv | c.qv"); }, "Download \"a.qv\", \"ROM\""},
      {"delete memory: one box", 2006, IDD_DELETE_MEMORY,
       [](HWND h) {
         // ROM is ticked first and FIXRAM second, yet the command names FIXRAM alone: in this form
         // of the editor the later tick replaces the earlier one.
         wintest::SetCheck(h, IDC_DM_ROM, 1);
         wintest::SetCheck(h, IDC_DM_FIXRAM, 1);
       },
       "DeleteMemory FIXRAM"},
      {"coldstart", 2002, IDD_SERVICE_FUNCTION, {}, "Coldstart \"65535\""},
      {"stop", 2005, IDD_SERVICE_FUNCTION, [](HWND h) { wintest::TypeText(h, IDC_SECONDS, "9"); }, "Stop \"9\""},
      {"connection without its continue box", 2019, IDD_CONNECTION,
       [](HWND h) { EXPECT_FALSE(wintest::ControlVisible(h, IDC_CONN_CONTINUE)); },
       "Connection \"/IF=COM1 /BD=57600 /PA=2 /IT=1\", \"\", \"WT=30\""},
      // GOTO and Compare have handlers, but their entries stand in the removed popup.
      {"goto is not offered", 2088, 0, {}, "was"},
      {"compare is not offered", 2087, 0, {}, "was"},
      {"logger", 2075, IDD_LOGGER, [](HWND h) { wintest::TypeText(h, IDC_LOGGER_OUTPUT, "o.html"); },
       "Logger \"System\", \"$jtlogsys\", \".html\", \"o.html\""},
      {"editor cancelled", 2027, IDD_WAIT, [](HWND h) { wintest::PressButton(h, IDCANCEL); }, "was"},
      {"set return code has no handler", 2067, 0, {}, "was"},
      {"backup modules has no handler", 2071, 0, {}, "was"},
      {"the partition format", 2044, IDD_FORMAT_PARTITION, {}, "CFFormatPart \"HD0\", \"C\", \"\""},
      {"the CompactFlash generation", 2051, IDD_CF_GENERATE,
       [](HWND h) { wintest::TypeText(h, IDC_CFE_LIST, "a.xcl"); },
       "CFGenerate \"a.xcl\", \"\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\""},
      {"popup closed", 0, 0, {}, "was"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The dialogs and popups recorded for the previous case are dropped first, so the counts below
    // belong to this case alone.
    wintest::ClearRecords();
    wintest::ClearPopupMenus();
    wintest::RespondToPopupMenu(c.entry);
    // Up to two dialogs are open at once: the menu editor, whose script Open registers, and the
    // editor started from its popup. The inner one needs its answer in advance, since the button
    // press in the outer script waits for it.
    if (c.editorTemplate)
      wintest::RespondToDialog(
          c.editorTemplate,
          [&](HWND h) {
            if (c.inEditor) c.inEditor(h);
            // The cancelling case has already ended the editor in its own script, so OK is pressed
            // only while the dialog is still open.
            if (!wintest::DialogEnded(h)) wintest::PressButton(h, IDOK);
          },
          1);
    CString shown;
    std::string line = Open("Menu \"A:x\", \"was\"", "", IDD_MENU_DEFINITION, TEditorContext(), [&](HWND h) {
      wintest::PressButton(h, IDC_MENU_COMMAND_BUTTON);
      // The command is read from the field before OK and again from the finished line, so a value
      // that is shown but not written, or the reverse, is noticed.
      shown = wintest::ControlText(h, IDC_MENU_COMMAND);
      wintest::PressButton(h, IDOK);
    });
    EXPECT_EQ(shown, c.command);
    EXPECT_EQ(line, "Menu \"A:x\", \"" + std::string(c.command) + "\"");
    std::vector<UINT> shownDialogs = wintest::DialogsShown();
    // An editor named by the case must have been shown exactly once.
    EXPECT_EQ(std::count(shownDialogs.begin(), shownDialogs.end(), c.editorTemplate ? c.editorTemplate : 0u),
              c.editorTemplate ? 1 : 0);
    // The popup is the insert menu without the branch popup, the menu definition and the remark.
    auto popups = wintest::PopupMenus();
    ASSERT_EQ(popups.size(), 1u);
    std::vector<UINT> ids;
    for (const auto& e : popups[0].all) ids.push_back(e.first);
    // The ids 2087 and 2088 are missing from the popup although PopupAction knows them, as the
    // next test shows; this is why choosing them above leaves the command unchanged.
    for (UINT absent : {2032u, 2033u, 2087u, 2088u, 2053u, 2021u})
      EXPECT_EQ(std::count(ids.begin(), ids.end(), absent), 0) << absent;
    // The ids 2067 and 2071 are the opposite case: they stand in the popup, but PopupAction has
    // nothing for them, so choosing them also changes nothing.
    for (UINT present : {2019u, 2000u, 2006u, 2025u, 2067u, 2071u, 2079u, 32807u})
      EXPECT_EQ(std::count(ids.begin(), ids.end(), present), 1) << present;
  }
}

TEST_F(MenuEditor, HandlersOfTheEntries) {
  // An entry yields either a bare keyword, used as the command itself, or the name of an editor to
  // open. The other string is empty, and that is how the two kinds are told apart.
  const struct {
    UINT id;
    const char* keyword;
    const char* editor;
  } cases[] = {
      {2058, "CurrentConnection", ""}, {2026, "StopQapMan", ""},   {2019, "", EDITOR_NAME_CONNECTION_MENU},
      {2006, "", EDITOR_NAME_DELETE_MEMORY_MENU}, {2088, "", "GOTO"}, {2087, "", "Compare"},
      {2015, "", "VariableListGlobal"}, {32807, "", "SnapShot"}, {32831, "", "CFRestoreFiles"},
  };
  for (const auto& c : cases) {
    // Fresh strings for each case, so that nothing left from the previous entry can be taken for
    // an answer.
    CString keyword, editor;
    EXPECT_TRUE(CMenuDefinitionDlg::PopupAction(c.id, keyword, editor)) << c.id;
    EXPECT_EQ(keyword, c.keyword) << c.id;
    EXPECT_EQ(editor, c.editor) << c.id;
  }
  CString keyword, editor;
  // The value 0 is what a popup closed without a choice gives, so it must be refused like the
  // entries that have no action.
  for (UINT none : {2067u, 2071u, 2021u, 2053u, 2033u, 2032u, 0u}) EXPECT_FALSE(CMenuDefinitionDlg::PopupAction(none, keyword, editor)) << none;
}

TEST_F(MenuEditor, ConnectedOnlyComesBackTicked) {
  // The command contains quotes of its own that are not escaped, so its end cannot be found at the
  // next quote. It must come back whole, with CONN_ONLY recognised as a separate argument after
  // it.
  const char* line = "Menu \"Start\", \"Download \"a.qv\", \"ROM\"\", \"CONN_ONLY\"";
  bool ticked = false;
  EXPECT_EQ(Open(line, "", IDD_MENU_DEFINITION, TEditorContext(),
                 [&](HWND h) {
                   ticked = ::IsDlgButtonChecked(h, IDC_MENU_CONN_ONLY) == BST_CHECKED;
                   EXPECT_EQ(wintest::ControlText(h, IDC_MENU_COMMAND), "Download \"a.qv\", \"ROM\"");
                   wintest::PressButton(h, IDOK);
                 }),
            line);
  EXPECT_TRUE(ticked);
  EXPECT_EQ(Open(line, "", IDD_MENU_DEFINITION, TEditorContext(),
                 [](HWND h) {
                   // Removing the tick drops the third argument together with its comma; no empty
                   // pair of quotes is left behind.
                   wintest::SetCheck(h, IDC_MENU_CONN_ONLY, 0);
                   wintest::PressButton(h, IDOK);
                 }),
            "Menu \"Start\", \"Download \"a.qv\", \"ROM\"\"");
}

}  // namespace menutest

}  // namespace
