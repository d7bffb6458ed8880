// The checks at OK: a refused value shows its message, keeps the dialog open with the focus on the
// field, and composes nothing; a disabled OK ignores Enter; Cancel changes nothing.
#include <functional>
#include <string>

#include "editor_fixture.h"
#include "platform/win/dialog.h"
#include "resources/dlg_editors.h"
#include "resources/dlg_flow_var_editors.h"

namespace {

using edtest::EditorTest;
using edtest::StringText;
using Change = std::function<void(HWND)>;

// Checks what editors do with typed values when OK is pressed, mostly from tables whose rows name
// the editor, the texts to type and the expected outcome. Run passes a row to PressOk and compares
// the reported return code, line count, message boxes and focus with the row. Tests that need
// steps a row cannot express register their own response, which must happen before the editor is
// opened because it runs inside that call. Such a response copies what it saw into local
// variables, and it has to end a dialog that stayed open, or the call would not return.
struct TCheckCase {
  const char* what;
  const char* line;     // nullptr: a blank insert of keyword
  // Rows that give a line leave this empty, since the line already starts with its keyword.
  const char* keyword;
  UINT templateId;
  // Typed in the order listed.
  std::vector<std::pair<int, std::string>> typed;  // fields typed before OK
  UINT message;         // string shown; 0: the dialog closes with a line
  int focus;            // the field that has the focus afterwards
  // For a delimiter message this is inserted as it stands, so it carries its own quotation marks,
  // for example '"' for a double quote.
  const char* limit = "";  // the length named by a length message, the character of a delimiter message
};

class EditorChecks : public EditorTest {
protected:
  // Runs a case: types the fields, presses OK and looks at the dialog before cancelling it.
  void Run(const TCheckCase& c) {
    SCOPED_TRACE(c.what);
    // The focus field is passed along so that its window handle can be looked up while the dialog
    // still exists; afterwards there is nothing left to ask. The response may refer to c because
    // it runs before PressOk returns.
    const TOkPress r = PressOk(c.templateId, c.line, c.keyword, [&](HWND h) {
      for (const auto& [id, text] : c.typed) wintest::TypeText(h, id, text.c_str());
    }, c.focus);
    // An accepted row must close without any message. It returns here, so its focus value of 0 is
    // never compared.
    if (!c.message) {
      EXPECT_EQ(r.rc, IDOK);
      EXPECT_FALSE(r.stayedOpen);
      EXPECT_TRUE(r.boxes.empty());
      return;
    }
    EXPECT_EQ(r.rc, IDCANCEL);
    EXPECT_EQ(r.lines, 0);
    EXPECT_TRUE(r.stayedOpen);
    ASSERT_EQ(r.boxes.size(), 1u);
    // The framework's parse messages have IDs from AFX_IDP_PARSE_INT upwards, and the editors' own
    // strings must stay below that for this split to work. Of a framework message just the first
    // 15 characters, "Bitte geben Sie", are compared.
    if (c.message >= AFX_IDP_PARSE_INT) {
      // The layer's own data-exchange messages.
      EXPECT_EQ(r.boxes[0].text.Left(15), "Bitte geben Sie") << r.boxes[0].text.GetString();
      // A length message has to name the limit, so a row with "511" also fails if the field was
      // given another maximum length.
      if (c.message == AFX_IDP_PARSE_STRING_SIZE) EXPECT_GE(r.boxes[0].text.Find(c.limit), 0) << c.limit;
    } else {
      CString expected = StringText(c.message);
      // The resource text has a placeholder for the offending character or word, filled here in
      // the same way before the whole message is compared.
      if (c.message == IDS_ED_VALUE_HOLDS_DELIMITER) expected.Replace("%1", c.limit);
      EXPECT_EQ(r.boxes[0].text, expected);
      EXPECT_EQ(r.boxes[0].caption, "QAP Transfer");
    }
    EXPECT_EQ(r.focused, r.expectedFocus);
  }
};

// A value is refused when the reader of the line would end it early or take part of it for another
// item. Keys count regardless of case, as "modulename=x" shows, but not inside a word:
// "C:\NoStart=0" passes while "C:\a Start=0" does not. In the download parameters an option word
// matters at the start, so "MT=x CHECK" is accepted.
TEST_F(EditorChecks, RefusedValuesKeepTheDialogOpen) {
  // 306 characters in all, against the 259 that a path field accepts.
  const std::string longPath = "C:\\" + std::string(300, 'p') + ".qv";
  // 612 characters in all, against the limit of 511 for the device text.
  const std::string longDevice = "/IF=COM1 /X=" + std::string(600, 'x');
  // Limits are tested on both sides: a wait of 4 or 65536 is refused, 5 and 65535 pass; an upload
  // module name of 15 characters passes, one of 16 does not. A wait of "30x" gets the range
  // message too, not the framework's number message. A row with two faults would show just the
  // first message, so each row otherwise holds valid values, or names the field that is checked
  // first.
  const TCheckCase cases[] = {
      {"wait 4", nullptr, "Connection", IDD_CONNECTION, {{IDC_CONN_WAIT, "4"}}, IDS_CONN_WAIT_RANGE, IDC_CONN_WAIT},
      {"wait 65536", nullptr, "Connection", IDD_CONNECTION, {{IDC_CONN_WAIT, "65536"}}, IDS_CONN_WAIT_RANGE,
       IDC_CONN_WAIT},
      {"wait 30x", nullptr, "Connection", IDD_CONNECTION, {{IDC_CONN_WAIT, "30x"}}, IDS_CONN_WAIT_RANGE,
       IDC_CONN_WAIT},
      {"wait 5", nullptr, "Connection", IDD_CONNECTION, {{IDC_CONN_WAIT, "5"}}, 0, 0},
      {"wait 65535", nullptr, "Connection", IDD_CONNECTION, {{IDC_CONN_WAIT, "65535"}}, 0, 0},
      {"change wait 3", "ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"WT=30\", \"NOCHANGE\"", "", IDD_CONNECTION,
       {{IDC_CONN_WAIT, "3"}}, IDS_CONN_WAIT_RANGE, IDC_CONN_WAIT},
      {"quote in device", nullptr, "Connection", IDD_CONNECTION, {{IDC_CONN_DEVICE, "/IF=\"COM1"}},
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CONN_DEVICE, "'\"'"},
      {"device of 600", nullptr, "Connection", IDD_CONNECTION, {{IDC_CONN_DEVICE, longDevice}},
       AFX_IDP_PARSE_STRING_SIZE, IDC_CONN_DEVICE, "511"},
      // The reader ends host and port at a blank, where the next item follows.
      {"blank in the port", "Connection \"/IF=COM1\", \"\", \"WT=30\", \"IP=plc PN=11159\"", "", IDD_CONNECTION,
       {{IDC_CONN_PORT, "1 PN=2"}}, IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CONN_PORT, "\" \""},
      {"blank in the host", "Connection \"/IF=COM1\", \"\", \"WT=30\", \"IP=plc PN=11159\"", "", IDD_CONNECTION,
       {{IDC_CONN_HOST, "plc x"}}, IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CONN_HOST, "\" \""},
      {"no base file", nullptr, "JTUpdateFileGenerate", IDD_JT_UPDATE_FILE, {{IDC_JTU_UPDATE, "u.qv"}},
       IDS_JTU_NO_BASE_FILE, IDC_JTU_BASE},
      {"no update file", nullptr, "JTUpdateFileGenerate", IDD_JT_UPDATE_FILE, {{IDC_JTU_BASE, "b.s3"}},
       IDS_JTU_NO_UPDATE_FILE, IDC_JTU_UPDATE},
      {"no source folder", nullptr, "JT000", IDD_JT000_XCL, {{IDC_JT_TARGET, "D:\\t"}}, IDS_JT_NO_SOURCE_FOLDER,
       IDC_JT_SOURCE},
      {"no source file", "JT000 \"CreateStructure\", \"SourceFile='C:\\a.xcl' DestinationPath='D:\\rt' Start=0\"", "",
       IDD_JT000_XCL, {{IDC_JT_SOURCE, ""}}, IDS_JT_NO_SOURCE_FILE, IDC_JT_SOURCE},
      {"no target", nullptr, "JT000", IDD_JT000_XCL, {{IDC_JT_SOURCE, "C:\\s"}}, IDS_JT_NO_TARGET, IDC_JT_TARGET},
      // A single quote would end the path early and "Start=0" would be read as an option.
      {"quote in JT000 folder", nullptr, "JT000", IDD_JT000_XCL,
       {{IDC_JT_SOURCE, "C:\\a' Start=0 x='"}, {IDC_JT_TARGET, "D:\\t"}}, IDS_ED_VALUE_HOLDS_DELIMITER, IDC_JT_SOURCE, "\"'\""},
      // Without a quote the key of a further item would still be read as that item.
      {"item key in JT000 folder", nullptr, "JT000", IDD_JT000_XCL,
       {{IDC_JT_SOURCE, "C:\\a Start=0"}, {IDC_JT_TARGET, "D:\\t"}}, IDS_ED_VALUE_HOLDS_DELIMITER, IDC_JT_SOURCE,
       "\"Start=\""},
      {"key inside a name", nullptr, "JT000", IDD_JT000_XCL,
       {{IDC_JT_SOURCE, "C:\\NoStart=0"}, {IDC_JT_TARGET, "D:\\t"}}, 0, 0},
      {"download extra read as an option", nullptr, "Download", IDD_ADD_MODULE,
       {{IDC_ED_FILE, "a.qv"}, {IDC_ED_EXTRA, "modulename=x"}}, IDS_ED_VALUE_HOLDS_DELIMITER, IDC_ED_EXTRA,
       "\"ModuleName=\""},
      {"download extra with an option later", nullptr, "Download", IDD_ADD_MODULE,
       {{IDC_ED_FILE, "a.qv"}, {IDC_ED_EXTRA, "MT=x CHECK"}}, 0, 0},
      {"quote in backup list", nullptr, "BackupModules", IDD_BACKUP_MODULES,
       {{IDC_BK_FOLDER, "C:\\bk"}, {IDC_BK_BACKUP_FILE, "b' RestoreFile='x.xcl"}}, IDS_ED_VALUE_HOLDS_DELIMITER,
       IDC_BK_BACKUP_FILE, "\"'\""},
      {"quote in download file", nullptr, "Download", IDD_ADD_MODULE, {{IDC_ED_FILE, "a\".qv"}},
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_ED_FILE, "'\"'"},
      {"download path of 300", nullptr, "Download", IDD_ADD_MODULE, {{IDC_ED_FILE, longPath}},
       AFX_IDP_PARSE_STRING_SIZE, IDC_ED_FILE, "259"},
      {"extra of 300", nullptr, "Download", IDD_ADD_MODULE, {{IDC_ED_FILE, "a.qv"}, {IDC_ED_EXTRA, std::string(300, 'e')}},
       AFX_IDP_PARSE_STRING_SIZE, IDC_ED_EXTRA, "255"},
      {"upload module of 16", nullptr, "Upload", IDD_UPLOAD_MODULE,
       {{IDC_ED_MODULE, "ABCDEFGHIJKLMNOP"}, {IDC_ED_FILE, "x.qv"}}, AFX_IDP_PARSE_STRING_SIZE, IDC_ED_MODULE, "15"},
      {"upload module of 15", nullptr, "Upload", IDD_UPLOAD_MODULE,
       {{IDC_ED_MODULE, "ABCDEFGHIJKLMNO"}, {IDC_ED_FILE, "x.qv"}}, 0, 0},
      {"delete module of 16", nullptr, "Delete", IDD_DELETE_MODULE, {{IDC_ED_MODULE, "ABCDEFGHIJKLMNOP"}},
       AFX_IDP_PARSE_STRING_SIZE, IDC_ED_MODULE, "15"},
      {"CAN id not a number", nullptr, "TransferOSBTL", IDD_TRANSFER_OS_BTL,
       {{IDC_ED_FILE, "os.s3"}, {IDC_BTL_CAN_ID, "x"}}, AFX_IDP_PARSE_INT, IDC_BTL_CAN_ID},
  };
  // An ASSERT that fails in Run leaves that row alone, and the loop goes on with the next one.
  for (const TCheckCase& c : cases) Run(c);
}

TEST_F(EditorChecks, BackupWithoutAnyOptionIsRefused) {
  // The counterpart to the refusal below: with Upload=1 as the single option, the same line is
  // accepted.
  Run({"nothing ticked", "BackupModules \"C:\\bk\", \"Upload=1\"", "", IDD_BACKUP_MODULES,
       {{IDC_BK_FOLDER, "C:\\bk"}}, 0, 0});
  bool stayedOpen = false;
  wintest::RespondToDialog(
      IDD_BACKUP_MODULES,
      [&](HWND h) {
        // The line ticks the upload box, so both boxes are cleared to reach a state without
        // options. With the backup list off, the restore list is disabled as well and cannot count
        // as one.
        wintest::SetCheck(h, IDC_BK_UPLOAD, 0);
        wintest::SetCheck(h, IDC_BK_BACKUP_LIST, 0);
        EXPECT_FALSE(wintest::ControlEnabled(h, IDC_BK_RESTORE_LIST));
        wintest::PressButton(h, IDOK);
        // Must be read before Cancel is pressed, which ends the dialog in any case.
        stayedOpen = !wintest::DialogEnded(h);
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  // Called after the response was registered, so it has to drop the records and leave waiting
  // responses alone. The count of one message box below then covers just this opening.
  wintest::ClearRecords();
  CStringArray result;
  EXPECT_EQ(registry_.OpenOnLine("BackupModules \"C:\\bk\", \"Upload=1\"", TXclParseEnv(), TEditorContext(), result),
            IDCANCEL);
  EXPECT_TRUE(stayedOpen);
  auto boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, StringText(IDS_BACKUP_NO_OPTION));
}

// Enter on a disabled OK does nothing; the user must cancel.
TEST_F(EditorChecks, DisabledOKIgnoresEnter) {
  // Opened blank, these editors still lack a value they need, so OK starts out disabled.
  const struct {
    const char* keyword;
    UINT templateId;
  } cases[] = {
      {"Delete", IDD_DELETE_MODULE},       {"Upload", IDD_UPLOAD_MODULE},   {"Download", IDD_ADD_MODULE},
      {"DeleteMemory", IDD_DELETE_MEMORY}, {"GetModuleVersion", IDD_GET_MODULE_VERSION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    // Both start with the value that fails the test, so a response that never ran cannot pass for
    // a good result.
    bool okEnabled = true, endedByEnter = true;
    wintest::RespondToDialog(
        c.templateId,
        [&](HWND h) {
          okEnabled = wintest::ControlEnabled(h, IDOK);
          // Enter would normally press the default button. Here it must neither close the dialog
          // nor compose a line.
          wintest::PressKey(h, VK_RETURN);
          endedByEnter = wintest::DialogEnded(h);
          // Cancel is pressed only if the dialog is still there; the IDCANCEL expected below comes
          // from this press.
          if (!endedByEnter) wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray result;
    EXPECT_EQ(registry_.OpenBlank(c.keyword, TEditorContext(), result), IDCANCEL);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(endedByEnter);
  }
}

// Cancel after changes: no line, and the remembered interface texts are not written.
TEST_F(EditorChecks, CancelAfterChangesChangesNothing) {
  wintest::RespondToDialog(
      IDD_CONNECTION,
      [](HWND h) {
        // Both texts would be accepted at OK, as 99 lies between 5 and 65535. The missing line is
        // therefore due to Cancel and not to a refused value.
        wintest::TypeText(h, IDC_CONN_DEVICE, "/IF=COM2");
        wintest::TypeText(h, IDC_CONN_WAIT, "99");
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  CStringArray result;
  EXPECT_EQ(registry_.OpenOnLine("Connection \"/IF=COM1\", \"\", \"WT=30\"", TXclParseEnv(), TEditorContext(), result),
            IDCANCEL);
  EXPECT_EQ(result.GetSize(), 0);
  EXPECT_EQ(Ini(), "");
  // Escape is Cancel too.
  wintest::RespondToDialog(
      IDD_ADD_MODULE,
      [](HWND h) {
        wintest::TypeText(h, IDC_ED_FILE, "b.qv");
        // No Cancel follows: if Escape did not close the dialog, nothing else in this response
        // would.
        wintest::PressKey(h, VK_ESCAPE);
      },
      1);
  // The same result array is passed again; it was empty after the first opening and has to stay
  // empty after this one.
  EXPECT_EQ(registry_.OpenOnLine("Download \"a.qv\", \"ROM\"", TXclParseEnv(), TEditorContext(), result), IDCANCEL);
  EXPECT_EQ(result.GetSize(), 0);
}

// What counts as a delimiter depends on how the line is read back. A double quote is refused in a
// label or message text but accepted in a condition, a remark or a title; a condition must not
// hold GOTO behind a quote instead. For a variable it is the backslash: "\v" without a task would
// be split into an empty task and v, whereas "b\c" behind task a gives a\b\c, which splits
// correctly into a and b\c.
TEST_F(EditorChecks, FlowDialogVariableAndServiceValues) {
  // Longer than the 1023 characters a remark may have.
  const std::string remark1100(1100, 'r');
  // Longer than the 511 characters a title may have.
  const std::string title600(600, 't');
  // Number fields distinguish two refusals: "x" is not a number and gets the plain number message,
  // while 70000 seconds is a number beyond 65535 and gets the range message. The largest accepted
  // values, 65535 seconds and a period of 2147483647, are tested as well.
  const TCheckCase cases[] = {
      {"wait 70000", nullptr, "Wait", IDD_WAIT, {{IDC_SECONDS, "70000"}}, AFX_IDP_PARSE_INT_RANGE, IDC_SECONDS},
      {"wait 65535", nullptr, "Wait", IDD_WAIT, {{IDC_SECONDS, "65535"}}, 0, 0},
      {"return code x", nullptr, "SetReturnCode", IDD_SET_RETURN_CODE, {{IDC_RETURN_CODE, "x"}}, AFX_IDP_PARSE_INT,
       IDC_RETURN_CODE},
      {"time-out x", nullptr, "Coldstart", IDD_SERVICE_FUNCTION, {{IDC_SECONDS, "x"}}, AFX_IDP_PARSE_INT, IDC_SECONDS},
      // The engine would end the condition at GOTO and jump elsewhere.
      {"GOTO in the condition", nullptr, "IF", IDD_IF_GOTO,
       {{IDC_IF_CONDITION, "OK\" GOTO \"x"}, {IDC_JUMP_LABEL, "L"}}, IDS_ED_VALUE_HOLDS_DELIMITER, IDC_IF_CONDITION,
       "\"GOTO\""},
      {"quote in a condition", nullptr, "IF", IDD_IF_GOTO, {{IDC_IF_CONDITION, "a\"b"}, {IDC_JUMP_LABEL, "L"}}, 0, 0},
      {"quote in a label", nullptr, "Label", IDD_LABEL, {{IDC_LABEL_NAME, "a\"b"}}, IDS_ED_VALUE_HOLDS_DELIMITER,
       IDC_LABEL_NAME, "'\"'"},
      {"quote in a message box text", nullptr, "MessageBox", IDD_MESSAGE_BOX, {{IDC_MULTILINE_TEXT, "say \"hi\""}},
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_MULTILINE_TEXT, "'\"'"},
      {"quote in an input box title", nullptr, "InputBox", IDD_EDIT_INPUT_BOX, {{IDC_TITLE_TEXT, "T\""}},
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_TITLE_TEXT, "'\"'"},
      {"quote in the choices", nullptr, "Choice", IDD_CHOICE, {{IDC_CHOICE_CHOICES, "\"Y\", N"}},
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CHOICE_CHOICES, "'\"'"},
      {"quote in a value", nullptr, "SetVar", IDD_SET_VAR, {{IDC_VAR_NAME, "n"}, {IDC_SETVAR_VALUE, "a\"b"}},
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_SETVAR_VALUE, "'\"'"},
      {"quote in a name", nullptr, "GetVar", IDD_GET_VAR, {{IDC_VAR_NAME, "n\""}}, IDS_ED_VALUE_HOLDS_DELIMITER,
       IDC_VAR_NAME, "'\"'"},
      {"quote in a compare value", nullptr, "Compare", IDD_COMPARE, {{IDC_CMP_VALUE2, "\"5\""}},
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CMP_VALUE2, "'\"'"},
      {"quote in a variable file", nullptr, "WriteVariableListToPLC", IDD_WRITE_VARIABLE_LIST_TO_PLC,
       {{IDC_VAR_FILE, "a\".txt"}}, IDS_ED_VALUE_HOLDS_DELIMITER, IDC_VAR_FILE, "'\"'"},
      // The readers of these texts take them up to the line's last quote.
      {"quote in a remark", nullptr, "Remark", IDD_REMARK, {{IDC_REMARK_TEXT, "a \"b\""}}, 0, 0},
      {"quote in a title", nullptr, "Title", IDD_TITLE, {{IDC_TITLE_TEXT, "a \"b\""}}, 0, 0},
      {"remark of 1100", nullptr, "Remark", IDD_REMARK, {{IDC_REMARK_TEXT, remark1100}}, AFX_IDP_PARSE_STRING_SIZE,
       IDC_REMARK_TEXT, "1023"},
      {"title of 600", nullptr, "Title", IDD_TITLE, {{IDC_TITLE_TEXT, title600}}, AFX_IDP_PARSE_STRING_SIZE,
       IDC_TITLE_TEXT, "511"},
      // The reader splits "task\variable" at the first backslash.
      {"backslash in a variable name", nullptr, "WriteVariable", IDD_WRITE_VARIABLE,
       {{IDC_VAR_NAME, "\\v"}, {IDC_WV_VALUE, "1"}}, IDS_ED_VALUE_HOLDS_DELIMITER, IDC_VAR_NAME, "\"\\\""},
      {"backslash in a task", nullptr, "ReadVariable", IDD_READ_VARIABLE, {{IDC_VAR_TASK, "a\\b"}, {IDC_VAR_NAME, "v"}},
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_VAR_TASK, "\"\\\""},
      {"backslash in a variable name behind a task", nullptr, "ReadVariable", IDD_READ_VARIABLE,
       {{IDC_VAR_TASK, "a"}, {IDC_VAR_NAME, "b\\c"}}, 0, 0},
      {"task of 16", nullptr, "ReadVariable", IDD_READ_VARIABLE,
       {{IDC_VAR_TASK, "ABCDEFGHIJKLMNOP"}, {IDC_VAR_NAME, "v"}}, AFX_IDP_PARSE_STRING_SIZE, IDC_VAR_TASK, "15"},
      {"label of 256", nullptr, "GOTO", IDD_GOTO, {{IDC_JUMP_LABEL, std::string(256, 'l')}}, AFX_IDP_PARSE_STRING_SIZE,
       IDC_JUMP_LABEL, "255"},
      // "%d" would write 2^31 as a negative period.
      {"period 2147483648", nullptr, "VariableWatch", IDD_EDIT_VARIABLE_WATCH,
       {{IDC_VAR_FILE, "w.tpl"}, {IDC_WATCH_PERIOD, "2147483648"}}, AFX_IDP_PARSE_INT_RANGE, IDC_WATCH_PERIOD},
      {"period 2147483647", nullptr, "VariableWatch", IDD_EDIT_VARIABLE_WATCH,
       {{IDC_VAR_FILE, "w.tpl"}, {IDC_WATCH_PERIOD, "2147483647"}}, 0, 0},
      {"logger self-made without a module", nullptr, "Logger", IDD_LOGGER,
       {{IDC_LOGGER_MODULE, ""}, {IDC_LOGGER_OUTPUT, ""}}, IDS_LOGGER_NO_MODULE, IDC_LOGGER_MODULE},
      {"logger module file missing", "Logger \"QVFile\", \"C:\\log.qv\", \".html\", \"out.html\"", "", IDD_LOGGER,
       {{IDC_LOGGER_MODULE, ""}, {IDC_LOGGER_OUTPUT, ""}}, IDS_LOGGER_NO_QV_FILE, IDC_LOGGER_MODULE},
      {"logger without output", nullptr, "Logger", IDD_LOGGER, {}, IDS_LOGGER_NO_OUTPUT, IDC_LOGGER_OUTPUT},
  };
  for (const TCheckCase& c : cases) {
    // The self-made kind is chosen before the fields are typed.
    if (std::string(c.what) == "logger self-made without a module") {
      wintest::ClearRecords();
      bool stayedOpen = false;
      // The handles are kept as plain values for the comparison after the dialog has closed; they
      // no longer stand for windows by then.
      HWND focused = nullptr, expected = nullptr;
      wintest::RespondToDialog(
          IDD_LOGGER,
          [&](HWND h) {
            wintest::SelectComboIndex(h, IDC_LOGGER_KIND, 2);
            wintest::TypeText(h, IDC_LOGGER_MODULE, "");
            // No output file is entered either, so two values are missing at this point and the
            // test also fixes which one is reported.
            wintest::PressButton(h, IDOK);
            stayedOpen = !wintest::DialogEnded(h);
            focused = wintest::FocusedControl();
            // Looked up before Cancel, while the dialog still has its controls.
            expected = ::GetDlgItem(h, IDC_LOGGER_MODULE);
            if (stayedOpen) wintest::PressButton(h, IDCANCEL);
          },
          1);
      CStringArray result;
      EXPECT_EQ(registry_.OpenBlank("Logger", TEditorContext(), result), IDCANCEL);
      EXPECT_TRUE(stayedOpen);
      auto boxes = wintest::MessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, StringText(IDS_LOGGER_NO_MODULE));  // before the missing output file
      EXPECT_EQ(focused, expected);
      // The steps above replace Run for this row; its typed list, message and focus are not read.
      continue;
    }
    Run(c);
  }
}

// A ticked file box without a file name leaves OK disabled: the dialog stays open.
TEST_F(EditorChecks, SavingWithoutAFileKeepsOKDisabled) {
  // Each row names the box that makes a file name necessary. The file field stays empty
  // throughout.
  const struct {
    const char* keyword;
    UINT templateId;
    int box;
  } cases[] = {
      {"HWInfo", IDD_HW_INFO, IDC_HW_SAVE},
      {"ReadVariable", IDD_READ_VARIABLE, IDC_SAVE_RESULT},
      {"VariableListGlobal", IDD_VARIABLE_LIST, IDC_VL_SAVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    // Each flag starts with the opposite of what is expected below, so the test fails if the
    // response does not run.
    bool enabledBefore = false, enabledAfter = true, ended = true;
    wintest::RespondToDialog(
        c.templateId,
        [&](HWND h) {
          // These two editors need a variable or a task before OK is enabled, whereas HWInfo needs
          // nothing. With OK enabled first, the tick is shown to be what disables it.
          if (c.templateId == IDD_READ_VARIABLE) wintest::TypeText(h, IDC_VAR_NAME, "v");
          if (c.templateId == IDD_VARIABLE_LIST) wintest::TypeText(h, IDC_VAR_TASK, "t");
          enabledBefore = wintest::ControlEnabled(h, IDOK);
          wintest::SetCheck(h, c.box, 1);
          enabledAfter = wintest::ControlEnabled(h, IDOK);
          // OK is pressed although it is disabled, to show that the press has no effect either.
          wintest::PressButton(h, IDOK);
          ended = wintest::DialogEnded(h);
          if (!ended) wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray result;
    EXPECT_EQ(registry_.OpenBlank(c.keyword, TEditorContext(), result), IDCANCEL);
    EXPECT_TRUE(enabledBefore);
    EXPECT_FALSE(enabledAfter);
    EXPECT_FALSE(ended);
  }
}

// A line with a syntax error, an unknown keyword or a keyword without an editor shows nothing.
TEST_F(EditorChecks, UnreadableLinesShowNothing) {
  // In order: a Download that ends after its first value, an unknown keyword, a keyword that has
  // no editor, and a quote that is never closed.
  for (const char* line : {"Download \"a.qv\"", "Nonsense \"x\"", "PLCStatus", "Connection \"unclosed"}) {
    // Clears what earlier lines may have recorded, so the check for shown dialogs speaks for this
    // line alone.
    wintest::ClearRecords();
    CStringArray result;
    // IDCANCEL is also what a user's Cancel returns, so the return code alone does not prove that
    // nothing was shown. The empty list of dialogs does.
    EXPECT_EQ(registry_.OpenOnLine(line, TXclParseEnv(), TEditorContext(), result), IDCANCEL) << line;
    EXPECT_TRUE(wintest::DialogsShown().empty()) << line;
  }
}

}  // namespace
