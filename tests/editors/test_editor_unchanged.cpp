// An editor opened on a line and confirmed at once with OK (a click on the button or the Enter
// key) writes a line that means what the line meant: a card number 0, a host name with dots or an
// address the address field cannot show, a task with a comma or with blanks at an end, flags in
// lower case, module names longer than the field's 8 characters. A date or time the fields cannot
// show is told in a box as the editor opens, before OK can write what the fields show.
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "line_table.h"
#include "resources/dlg_cfeditors_part.h"
#include "resources/dlg_editors.h"
#include "resources/dlg_flow_var_editors.h"

namespace test_editor_unchanged {

namespace {

enum EConfirm { kClickOk, kEnterKey };

struct TUnchangedCase {
  const char* line;
  UINT templateId;
  EConfirm confirm;
  const char* saved;    // the line written
  const char* told;     // nullptr: no box; else a text the box that opened with the editor names
};

class EditorUnchanged : public edtest::EditorTest {
protected:
  // Opens the line's editor through its registry entry and confirms it as a person does; the
  // saved line ("CANCEL" when none), the boxes shown before OK and whether OK left the dialog open.
  struct TConfirmed {
    std::string saved;
    std::vector<CString> boxesBeforeOk;
    size_t boxesAfterOk = 0;
    bool stayedOpen = false;
  };
  TConfirmed Confirm(const TUnchangedCase& c) {
    TConfirmed r;
    wintest::ClearRecords();
    wintest::RespondToDialog(
        c.templateId,
        [&](HWND h) {
          for (const auto& b : wintest::MessageBoxes()) r.boxesBeforeOk.push_back(b.text);
          auto* ok = qobject_cast<QAbstractButton*>(wintest::WidgetOfWindow(::GetDlgItem(h, IDOK)));
          ASSERT_TRUE(ok);
          ASSERT_TRUE(ok->isEnabled());
          if (c.confirm == kClickOk) {
            QTest::mouseClick(ok, Qt::LeftButton);
          } else {
            QWidget* focused = wintest::WidgetOfWindow(wintest::FocusedControl());
            ASSERT_TRUE(focused);
            QTest::keyClick(focused, Qt::Key_Return);
          }
          r.boxesAfterOk = wintest::MessageBoxes().size() - r.boxesBeforeOk.size();
          if (wintest::DialogEnded(h)) return;
          r.stayedOpen = true;
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray result;
    TXclParseEnv env;
    env.readModuleFiles = FALSE;
    const int rc = registry_.OpenOnLine(c.line, env, TEditorContext(), result);
    r.saved = rc == IDOK ? edtest::Join(result) : "CANCEL";
    return r;
  }
};

TEST_F(EditorUnchanged, ConfirmedAtOnceTheLineMeansWhatItMeant) {
  const TUnchangedCase cases[] = {
      // Card number 0 is a card of its own, not the unset number.
      {"CFService \"CreatePartitions\", \"0\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"", IDD_CF_SERVICE, kClickOk,
       "CFService \"CreatePartitions\", \"0\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"", nullptr},
      {"CFService \"CreatePartitions\", \"0, FIXED_DISKS\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"",
       IDD_CF_SERVICE, kClickOk,
       "CFService \"CreatePartitions\", \"0, FIXED_DISKS\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"", nullptr},
      {"CFBackupFiles \"0\", \"SYSTEM:*\", \"C:\\b\"", IDD_CF_BACKUP_FILES, kClickOk,
       "CFBackupFiles \"0\", \"SYSTEM:*\", \"C:\\b\"", nullptr},
      {"CFRestoreFiles \"C:\\b\", \"SYSTEM:*\", \"0\"", IDD_CF_RESTORE_FILES, kClickOk,
       "CFRestoreFiles \"C:\\b\", \"SYSTEM:*\", \"0\"", nullptr},
      // No number given still opens with 1 in the field and writes no number in dialog mode.
      {"CFBackupFiles \"\", \"SYSTEM:*\", \"C:\\b\"", IDD_CF_BACKUP_FILES, kClickOk,
       "CFBackupFiles \"\", \"SYSTEM:*\", \"C:\\b\"", nullptr},
      // A host name with dots is a host name; an address the field cannot show is kept as a host.
      {"Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=plc.local PN=11159\"", IDD_CONNECTION, kClickOk,
       "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=plc.local PN=11159\"", nullptr},
      {"Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=10.0.0.256 PN=11159\"", IDD_CONNECTION, kEnterKey,
       "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=10.0.0.256 PN=11159\"", nullptr},
      {"Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=10.0.0.2 PN=11159\"", IDD_CONNECTION, kClickOk,
       "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=10.0.0.2 PN=11159\"", nullptr},
      {"ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\", \"IP=plc.local PN=11159\"", IDD_CONNECTION,
       kClickOk, "ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\", \"IP=plc.local PN=11159\"", nullptr},
      {"ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\", \"IP=10.0.0.256 PN=11159\"", IDD_CONNECTION,
       kClickOk, "ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\", \"IP=10.0.0.256 PN=11159\"", nullptr},
      // The conditional flag in lower case, as the run takes it.
      {"Connection \"/IF=tcpip\", \"/DA=1\", \"WT=30\", \"c\"", IDD_CONNECTION, kClickOk,
       "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=30\", \"C\"", nullptr},
      {"ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\", \"c\"", IDD_CONNECTION, kClickOk,
       "ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\", \"C\", \"\"", nullptr},
      // The check in any case, and a module name longer than 8 characters.
      {"Download \"a.qv\", \"ROM\", \"check\"", IDD_ADD_MODULE, kClickOk, "Download \"a.qv\", \"ROM\", \"CHECK\"", nullptr},
      {"Download \"a.qv\", \"ROM\", \"Check\", \"ModuleName=abcdefghij\"", IDD_ADD_MODULE, kEnterKey,
       "Download \"a.qv\", \"ROM\", \"CHECK\", \"ModuleName=abcdefghij\"", nullptr},
      {"Upload \"mod\", \"m.qv\", \"ModuleName=abcdefghij\"", IDD_UPLOAD_MODULE, kClickOk,
       "Upload \"mod\", \"m.qv\", \"ModuleName=abcdefghij\"", nullptr},
      {"Upload \"mod\", \"m.qv\", \"ModuleName=abcd\"", IDD_UPLOAD_MODULE, kClickOk,
       "Upload \"mod\", \"m.qv\", \"ModuleName=abcd\"", nullptr},
      // A task the bare form would read otherwise is written in quotes; a plain one stays bare.
      {"VariableListLocal \"ab  \"", IDD_VARIABLE_LIST, kClickOk, "VariableListLocal \"ab  \"", nullptr},
      {"VariableListLocal \"Task,1\"", IDD_VARIABLE_LIST, kClickOk, "VariableListLocal \"Task,1\"", nullptr},
      {"VariableListLocal \"  ab\", \"out.txt\"", IDD_VARIABLE_LIST, kClickOk,
       "VariableListLocal \"  ab\", \"out.txt\"", nullptr},
      {"VariableListLocal \"Task1\"", IDD_VARIABLE_LIST, kEnterKey, "VariableListLocal Task1", nullptr},
      // A task path of two levels: the variable "b\c" of the task "a".
      {"ReadVariable \"a\\b\\c\", \"INT\", \"o.txt\", \"APPEND\"", IDD_READ_VARIABLE, kEnterKey,
       "ReadVariable \"a\\b\\c\", \"INT\", \"o.txt\", \"APPEND\"", nullptr},
      // A date or time the run refuses is told before OK; a valid one is shown and kept.
      {"SetDateAndTime \"2024-02-29\", \"23:59:59\"", IDD_SET_DATE_AND_TIME, kClickOk,
       "SetDateAndTime \"2024-02-29\", \"23:59:59\"", nullptr},
      {"SetDateAndTime \"pcdate\", \"PCTIME\"", IDD_SET_DATE_AND_TIME, kClickOk,
       "SetDateAndTime \"PCDate\", \"PCTime\"", nullptr},
      {"SetDateAndTime \"PCDate  \", \"PCTime\"", IDD_SET_DATE_AND_TIME, kClickOk, nullptr, "\"PCDate  \""},
      {"SetDateAndTime \"2024-02-30\", \"12:00:00\"", IDD_SET_DATE_AND_TIME, kClickOk, nullptr, "\"2024-02-30\""},
      {"SetDateAndTime \"2023-02-29\", \"12:00:00\"", IDD_SET_DATE_AND_TIME, kClickOk, nullptr, "\"2023-02-29\""},
      {"SetDateAndTime \"2024-01-01\", \"24:00:00\"", IDD_SET_DATE_AND_TIME, kClickOk, nullptr, "\"24:00:00\""},
      {"SetDateAndTime \"1601-01-01\", \"12:00:60\"", IDD_SET_DATE_AND_TIME, kClickOk, nullptr,
       "\"1601-01-01\" \"12:00:60\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const TConfirmed r = Confirm(c);
    EXPECT_FALSE(r.stayedOpen);
    EXPECT_EQ(r.boxesAfterOk, 0u);
    if (!c.told) {
      EXPECT_EQ(r.saved, c.saved);
      EXPECT_TRUE(r.boxesBeforeOk.empty()) << r.boxesBeforeOk[0].GetString();
      continue;
    }
    // Told: the box names the line's value as it opened; OK then writes the values shown.
    ASSERT_EQ(r.boxesBeforeOk.size(), 1u);
    EXPECT_NE(r.boxesBeforeOk[0].Find(c.told), -1) << r.boxesBeforeOk[0].GetString();
    EXPECT_EQ(r.saved.rfind("SetDateAndTime \"", 0), 0u) << r.saved;
    EXPECT_EQ(r.saved.find(c.told), std::string::npos) << r.saved;
  }
}

}  // namespace

}  // namespace test_editor_unchanged
