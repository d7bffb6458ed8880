// The flow, dialog, variable and controller-service editors as the list editor uses them: a line,
// a scripted change, OK, and the line that comes back byte for byte, which the parser reads back to
// the expected record; opened again on that line and confirmed, it comes back identical.
#include "line_table.h"
#include "resources/dlg_flow_var_editors.h"

namespace {

using edtest::Click;
using edtest::EditorLines;
using edtest::Pick;
using edtest::Steps;
using edtest::Tick;
using edtest::Type;

// Blank editors differ in whether they can be confirmed untouched. SetReturnCode proposes 0 and
// composes at once, while Label, GOTO and Include give CANCEL until their one field is filled. IF
// needs only its target: a label alone gives an empty condition, a condition alone gives CANCEL.
// The return code is tried at 2147483647, the largest signed 32-bit value.
TEST_F(EditorLines, FlowControl) {
  // A row holds the line to open, or nullptr plus the keyword for a blank editor, then the dialog
  // template, the scripted input, the expected line and the expected record. CANCEL stands for no
  // line, because OK could not be pressed. A nullptr record means the row states none, whereas an
  // empty string expects a record with no field worth listing. In the Call rows HideWindow=1 moves
  // up to second place when there are no parameters, and must still be read back as hide=1 and not
  // as args.
  RunTable({
      {"Label: \"Loop\"", "", IDD_LABEL, Type(IDC_LABEL_NAME, "Next"), "Label: \"Next\"", "text=Next"},
      {nullptr, "Label", IDD_LABEL, Type(IDC_LABEL_NAME, "A"), "Label: \"A\"", "text=A"},
      // Blank: OK stays disabled until a name is typed.
      {nullptr, "Label", IDD_LABEL, {}, "CANCEL", nullptr},
      {"GOTO \"Loop\"", "", IDD_GOTO, {}, "GOTO \"Loop\"", "label=Loop"},
      {nullptr, "GOTO", IDD_GOTO, Type(IDC_JUMP_LABEL, "Anywhere"), "GOTO \"Anywhere\"", "label=Anywhere"},
      {nullptr, "GOTO", IDD_GOTO, {}, "CANCEL", nullptr},
      {"IF \"OK\" GOTO \"End\"", "", IDD_IF_GOTO, Type(IDC_IF_CONDITION, "E#5"), "IF \"E#5\" GOTO \"End\"",
       "cond=E#5|label=End"},
      // An empty condition is allowed while a target is given.
      {nullptr, "IF", IDD_IF_GOTO, Type(IDC_JUMP_LABEL, "L"), "IF \"\" GOTO \"L\"", "label=L"},
      {nullptr, "IF", IDD_IF_GOTO, Type(IDC_IF_CONDITION, "OK"), "CANCEL", nullptr},
      {"Call \"tool.exe\"", "", IDD_CALL, Type(IDC_CALL_PARAMETERS, "-a, -b"), "Call \"tool.exe\", \"-a, -b\"",
       "program=tool.exe|args=-a, -b"},
      {"Call \"tool.exe\", \"-a, -b\"", "", IDD_CALL, Tick(IDC_CALL_HIDE_WINDOW),
       "Call \"tool.exe\", \"-a, -b\", \"HideWindow=1\"", "program=tool.exe|args=-a, -b|hide=1"},
      // Hidden without parameters: the item follows the program file.
      {nullptr, "Call", IDD_CALL, Steps({Type(IDC_VAR_FILE, "C:\\t\\run.bat"), Tick(IDC_CALL_HIDE_WINDOW)}),
       "Call \"C:\\t\\run.bat\", \"HideWindow=1\"", "program=C:\\t\\run.bat|hide=1"},
      {"Call \"tool.exe\", \"HideWindow=1\"", "", IDD_CALL, Tick(IDC_CALL_HIDE_WINDOW, 0), "Call \"tool.exe\"",
       "program=tool.exe"},
      {"Include \"C:\\lists\\b.xcl\"", "", IDD_INCLUDE, Type(IDC_VAR_FILE, "sub\\c.xcl"), "Include \"sub\\c.xcl\"",
       "file=sub\\c.xcl"},
      {nullptr, "Include", IDD_INCLUDE, {}, "CANCEL", nullptr},
      {nullptr, "SetReturnCode", IDD_SET_RETURN_CODE, {}, "SetReturnCode \"0\"", nullptr},
      {"SetReturnCode \"3\"", "", IDD_SET_RETURN_CODE, Type(IDC_RETURN_CODE, "2147483647"),
       "SetReturnCode \"2147483647\"", "code=2147483647"},
  });
}

// Quotes inside a text are not escaped: Remark "He said "yes"" must give the text He said "yes"
// and be written with the same quotes. A line break travels as the four characters \r\n spelled
// with backslashes, not as control characters, so a command stays on one line. Wait is tried at
// 65535; the table of odd lines shows 70000 refused.
TEST_F(EditorLines, DialogCommands) {
  // List positions picked by the script are the numbers in the record: position 3 of the message
  // box types gives Error and icon=3, position 4 of the buttons gives YES_NO_CANCEL and buttons=4.
  // Reordering either list would break that match. The record text leaves out default values, so
  // an Integer comparison shows only v1 and v2, while UnsignedInteger adds type=1. InputBox writes
  // all four arguments even when no result is saved; the last one is then empty.
  RunTable({
      {"Remark \"He said \"yes\"\"", "", IDD_REMARK, {}, "Remark \"He said \"yes\"\"", "text=He said \"yes\""},
      {"Remark \"\"", "", IDD_REMARK, {}, "CANCEL", nullptr},
      {"Remark \"\"", "", IDD_REMARK, Type(IDC_REMARK_TEXT, "x"), "Remark \"x\"", "text=x"},
      {nullptr, "Message", IDD_MESSAGE, Type(IDC_MESSAGE_TEXT, "Bitte warten"), "Message \"Bitte warten\"",
       "text=Bitte warten"},
      {"Title \"Update\"", "", IDD_TITLE, Type(IDC_TITLE_TEXT, "Neu"), "Title \"Neu\"", "text=Neu"},
      {nullptr, "Wait", IDD_WAIT, {}, "Wait \"0\"", nullptr},
      {"Wait \"5\"", "", IDD_WAIT, Type(IDC_SECONDS, "65535"), "Wait \"65535\"", "seconds=65535"},
      {"Choice \"Pick\\r\\none\", \"A-C, 5\"", "", IDD_CHOICE, Type(IDC_CHOICE_CHOICES, "Y, N"),
       "Choice \"Pick\\r\\none\", \"Y, N\"", nullptr},
      {nullptr, "Choice", IDD_CHOICE, Type(IDC_MULTILINE_TEXT, "Frage"), "CANCEL", nullptr},
      {nullptr, "MessageBox", IDD_MESSAGE_BOX, {}, "MessageBox \"Simple\", \"\", \"\", \"OK\"", nullptr},
      {"MessageBox \"Warning\", \"Text\\r\\nmore\", \"Title\", \"YES_NO\"", "", IDD_MESSAGE_BOX,
       Steps({Pick(IDC_MB_TYPE, 3), Pick(IDC_MB_BUTTONS, 4)}),
       "MessageBox \"Error\", \"Text\\r\\nmore\", \"Title\", \"YES_NO_CANCEL\"",
       "icon=3|text=Text\\r\\nmore|caption=Title|buttons=4"},
      {"InputBox \"Name?\", \"Eingabe\", \"x\", \"name\"", "", IDD_EDIT_INPUT_BOX, Type(IDC_IB_DEFAULT, "y"),
       "InputBox \"Name?\", \"Eingabe\", \"y\", \"name\"", "prompt=Name?|caption=Eingabe|default=y|var=name"},
      // Unticked, the typed name is not written.
      {"InputBox \"Name?\", \"Eingabe\", \"x\", \"name\"", "", IDD_EDIT_INPUT_BOX, Tick(IDC_SAVE_RESULT, 0),
       "InputBox \"Name?\", \"Eingabe\", \"x\", \"\"", nullptr},
      // Ticked with no name: OK stays disabled.
      {nullptr, "InputBox", IDD_EDIT_INPUT_BOX, Tick(IDC_SAVE_RESULT), "CANCEL", nullptr},
      {nullptr, "InputBox", IDD_EDIT_INPUT_BOX, Steps({Tick(IDC_SAVE_RESULT), Type(IDC_VAR_NAME, "v")}),
       "InputBox \"\", \"\", \"\", \"v\"", nullptr},
      {"SetVar \"n\", \"v\"", "", IDD_SET_VAR, Type(IDC_SETVAR_VALUE, "w x"), "SetVar \"n\", \"w x\"",
       "name=n|value=w x"},
      {nullptr, "SetVar", IDD_SET_VAR, Type(IDC_SETVAR_VALUE, "1"), "CANCEL", nullptr},
      {"GetVar \"n\"", "", IDD_GET_VAR, Type(IDC_VAR_NAME, "m"), "GetVar \"m\"", "name=m"},
      {nullptr, "Compare", IDD_COMPARE, Steps({Type(IDC_CMP_VALUE1, "1"), Type(IDC_CMP_VALUE2, "2")}),
       "Compare \"Integer\", \"1\", \"2\"", "v1=1|v2=2"},
      {"Compare \"Integer\", \"1\", \"2\"", "", IDD_COMPARE, Pick(IDC_CMP_TYPE, 1),
       "Compare \"UnsignedInteger\", \"1\", \"2\"", "type=1|v1=1|v2=2"},
      {nullptr, "CustomModeSettings", IDD_CUSTOM_MODE_SETTINGS, {}, "CustomModeSettings \"ShowOnlineStatus=1\"",
       "online=1"},
      {nullptr, "CustomModeSettings", IDD_CUSTOM_MODE_SETTINGS, Tick(IDC_CUSTOM_ONLINE_STATUS, 0),
       "CustomModeSettings \"ShowOnlineStatus=0\"", ""},
      {nullptr, "StartQapMan", IDD_START_QAP_MANAGER, {}, "StartQapMan", ""},
      {"StartQapMan", "", IDD_START_QAP_MANAGER, Click(IDC_QAPMAN_LOCAL), "StartQapMan \"LoadLocal\"", "local=1"},
      {"StartQapMan \"LoadLocal\"", "", IDD_START_QAP_MANAGER, Click(IDC_QAPMAN_INSTALLED), "StartQapMan", ""},
  });
}

// The first argument joins task and variable with a backslash, so Task1\Speed is read as task
// Task1 and variable Speed; clearing the task also drops the backslash. For TIME the editor puts
// T# in front of a value that lacks it: 5s becomes T#5s, but t#5s is left alone because the prefix
// is recognised in either case. A value taken from a file leaves the third argument empty, which
// keeps the file name in fourth place.
TEST_F(EditorLines, Variables) {
  // One dialog serves the four VariableList keywords, and the keyword written follows the chosen
  // kind, not the one it was opened with: a blank VariableListGlobal with task t1 composes
  // VariableListLocal t1, the task unquoted. The kind also decides what file means in the record.
  // For Global, All and Local it is the output file; for VariableListFile it is the template, and
  // the output moves to second. Switching VariableListAll "a.txt" to the file kind with t.tpl
  // therefore gives file=t.tpl and second=a.txt.
  RunTable({
      {"ReadVariable \"Task1\\Speed\", \"INT\", \"out.txt\", \"APPEND\"", "", IDD_READ_VARIABLE,
       Click(IDC_RV_NEW_FILE), "ReadVariable \"Task1\\Speed\", \"INT\", \"out.txt\"",
       "task=Task1|var=Speed|type=INT|file=out.txt"},
      {"ReadVariable \"Task1\\Speed\", \"INT\", \"out.txt\", \"APPEND\"", "", IDD_READ_VARIABLE,
       Tick(IDC_SAVE_RESULT, 0), "ReadVariable \"Task1\\Speed\", \"INT\"", "task=Task1|var=Speed|type=INT"},
      {nullptr, "ReadVariable", IDD_READ_VARIABLE,
       Steps({Type(IDC_VAR_NAME, "g"), Tick(IDC_SAVE_RESULT), Type(IDC_VAR_FILE, "v.txt")}),
       "ReadVariable \"g\", \"BOOL\", \"v.txt\", \"APPEND\"", "var=g|type=BOOL|file=v.txt|append=1"},
      // Saving without a file name leaves OK disabled.
      {nullptr, "ReadVariable", IDD_READ_VARIABLE, Steps({Type(IDC_VAR_NAME, "g"), Tick(IDC_SAVE_RESULT)}), "CANCEL",
       nullptr},
      // A lower-case type selects nothing: OK waits for a type.
      {"ReadVariable \"g\", \"int\"", "", IDD_READ_VARIABLE, {}, "CANCEL", nullptr},
      {"ReadVariable \"g\", \"int\"", "", IDD_READ_VARIABLE, Pick(IDC_VAR_TYPE, 3), "ReadVariable \"g\", \"INT\"",
       "var=g|type=INT"},
      {"WriteVariable \"T\\v\", \"DINT\", \"5\"", "", IDD_WRITE_VARIABLE, Type(IDC_WV_VALUE, "-7"),
       "WriteVariable \"T\\v\", \"DINT\", \"-7\"", "task=T|var=v|type=DINT|value=-7"},
      {"WriteVariable \"v\", \"DINT\", \"\", \"vals.txt\"", "", IDD_WRITE_VARIABLE, {},
       "WriteVariable \"v\", \"DINT\", \"\", \"vals.txt\"", "var=v|type=DINT|file=vals.txt"},
      {"WriteVariable \"v\", \"TIME\", \"5s\"", "", IDD_WRITE_VARIABLE, {}, "WriteVariable \"v\", \"TIME\", \"T#5s\"",
       "var=v|type=TIME|value=T#5s"},
      {"WriteVariable \"v\", \"TIME\", \"t#5s\"", "", IDD_WRITE_VARIABLE, {}, "WriteVariable \"v\", \"TIME\", \"t#5s\"",
       nullptr},
      // The prefix follows the type chosen at OK.
      {"WriteVariable \"v\", \"DINT\", \"2008-06-15-10:00:00\"", "", IDD_WRITE_VARIABLE, Pick(IDC_VAR_TYPE, 1),
       "WriteVariable \"v\", \"DATE_AND_TIME\", \"DT#2008-06-15-10:00:00\"", nullptr},
      {"WriteVariable \"v\", \"DINT\", \"5\"", "", IDD_WRITE_VARIABLE,
       Steps({Click(IDC_WV_FROM_FILE), Type(IDC_VAR_FILE, "in.txt")}), "WriteVariable \"v\", \"DINT\", \"\", \"in.txt\"",
       nullptr},
      {"WriteVariableUser \"T\\v\", \"REAL\", \"Neuer Wert\"", "", IDD_EDIT_WRITE_VARIABLE_USER, Type(IDC_VAR_TASK, ""),
       "WriteVariableUser \"v\", \"REAL\", \"Neuer Wert\"", "var=v|type=REAL|prompt=Neuer Wert"},
      // Opened blank, OK starts disabled and follows the variable name.
      {nullptr, "WriteVariableUser", IDD_EDIT_WRITE_VARIABLE_USER, {}, "CANCEL", nullptr},
      {nullptr, "WriteVariableUser", IDD_EDIT_WRITE_VARIABLE_USER, Type(IDC_VAR_NAME, "v"),
       "WriteVariableUser \"v\", \"BOOL\", \"\"", nullptr},
      {nullptr, "VariableListGlobal", IDD_VARIABLE_LIST, Type(IDC_VAR_TASK, "t1"), "VariableListLocal t1", "task=t1"},
      {nullptr, "VariableListGlobal", IDD_VARIABLE_LIST, {}, "CANCEL", nullptr},
      {"VariableListLocal Task1", "", IDD_VARIABLE_LIST, Steps({Tick(IDC_VL_SAVE), Type(IDC_VAR_FILE, "out.txt")}),
       "VariableListLocal Task1, \"out.txt\"", "task=Task1|file=out.txt"},
      {"VariableListGlobal", "", IDD_VARIABLE_LIST, Steps({Tick(IDC_VL_SAVE), Type(IDC_VAR_FILE, "g.txt")}),
       "VariableListGlobal \"g.txt\"", "file=g.txt"},
      {"VariableListGlobal \"g.txt\"", "", IDD_VARIABLE_LIST, Click(IDC_VL_KIND_ALL), "VariableListAll \"g.txt\"",
       "file=g.txt"},
      {"VariableListAll \"a.txt\"", "", IDD_VARIABLE_LIST, Steps({Click(IDC_VL_KIND_FILE), Type(IDC_VL_TEMPLATE, "t.tpl")}),
       "VariableListFile \"t.tpl\", \"a.txt\"", "file=t.tpl|second=a.txt"},
      {"VariableListFile \"t.txt\", \"o.txt\"", "", IDD_VARIABLE_LIST, Tick(IDC_VL_SAVE, 0), "VariableListFile \"t.txt\"",
       "file=t.txt"},
      {"WriteVariableListToPLC \"vars.txt\"", "", IDD_WRITE_VARIABLE_LIST_TO_PLC, Type(IDC_VAR_FILE, "b.txt"),
       "WriteVariableListToPLC \"b.txt\"", "file=b.txt"},
      {nullptr, "VariableWatch", IDD_EDIT_VARIABLE_WATCH, Type(IDC_VAR_FILE, "w.tpl"), "VariableWatch \"w.tpl\", \"1000\"",
       "file=w.tpl|period=1000"},
      {"VariableWatch \"w.tpl\", \"500\"", "", IDD_EDIT_VARIABLE_WATCH, Type(IDC_WATCH_PERIOD, "2147483647"),
       "VariableWatch \"w.tpl\", \"2147483647\"", "file=w.tpl|period=2147483647"},
  });
}

// Coldstart, Warmstart, Diagnose and Stop share one dialog, so the keyword has to be carried
// through from the opened line or the blank request. A timeout of 0 is not kept: Coldstart "0"
// comes back as "65535", the same value a blank editor proposes. HWInfo likewise falls back to
// ALL, and ticking its save box without naming a file gives CANCEL.
TEST_F(EditorLines, ControllerServices) {
  // Choosing a logger format rewrites the extension of the output file, whatever it was before:
  // position 2 turns C:\x\data.csv into C:\x\data.html although the line's own format was .jtl.
  // Only the extension changes, the folder and base name stay. Switching the kind away and back
  // replaces mylog with $jtlogsys, so a name in the line survives only while the kind is left
  // alone. System and .jtl are the defaults the record text omits; .csv is format=1 and .html
  // format=2.
  RunTable({
      {nullptr, "Coldstart", IDD_SERVICE_FUNCTION, {}, "Coldstart \"65535\"", "timeout=65535"},
      {"Coldstart \"0\"", "", IDD_SERVICE_FUNCTION, {}, "Coldstart \"65535\"", nullptr},
      {"Warmstart \"30\"", "", IDD_SERVICE_FUNCTION, Type(IDC_SECONDS, "20"), "Warmstart \"20\"", "timeout=20"},
      {"Diagnose \"10\"", "", IDD_SERVICE_FUNCTION, {}, "Diagnose \"10\"", nullptr},
      {nullptr, "Stop", IDD_SERVICE_FUNCTION, Type(IDC_SECONDS, "7"), "Stop \"7\"", nullptr},
      {"SetDateAndTime \"2024-03-05\", \"12:30:00\"", "", IDD_SET_DATE_AND_TIME, {},
       "SetDateAndTime \"2024-03-05\", \"12:30:00\"", nullptr},
      {"SetDateAndTime \"2024-03-05\", \"12:30:00\"", "", IDD_SET_DATE_AND_TIME,
       Steps({Click(IDC_DT_PC_DATE), Click(IDC_DT_PC_TIME)}), "SetDateAndTime \"PCDate\", \"PCTime\"",
       "date=PCDate|time=PCTime"},
      {"SetDateAndTime \"PCDate\", \"PCTime\"", "", IDD_SET_DATE_AND_TIME, {}, "SetDateAndTime \"PCDate\", \"PCTime\"",
       nullptr},
      {nullptr, "HWInfo", IDD_HW_INFO, {}, "HWInfo \"ALL\"", "desc=ALL"},
      {"HWInfo \"SL3.SS1\", \"hw.txt\"", "", IDD_HW_INFO, Tick(IDC_HW_SAVE, 0), "HWInfo \"SL3.SS1\"", "desc=SL3.SS1"},
      {nullptr, "HWInfo", IDD_HW_INFO, Tick(IDC_HW_SAVE), "CANCEL", nullptr},
      {nullptr, "HWInfo", IDD_HW_INFO, Steps({Tick(IDC_HW_SAVE), Type(IDC_VAR_FILE, "hw.txt")}),
       "HWInfo \"ALL\", \"hw.txt\"", "desc=ALL|out=hw.txt"},
      {"ReadErrorLogBook \"log.txt\"", "", IDD_READ_ERROR_LOG_BOOK, Type(IDC_VAR_FILE, "lb.csv"),
       "ReadErrorLogBook \"lb.csv\"", "file=lb.csv"},
      {nullptr, "SnapShot", IDD_SNAPSHOT, {}, "CANCEL", nullptr},
      {"SnapShot \"snap.txt\"", "", IDD_SNAPSHOT, {}, "SnapShot \"snap.txt\"", "file=snap.txt"},
      {nullptr, "Logger", IDD_LOGGER, Type(IDC_LOGGER_OUTPUT, "out.html"),
       "Logger \"System\", \"$jtlogsys\", \".html\", \"out.html\"", "names=$jtlogsys|format=2|out=out.html"},
      // The preset module name survives the opening; switching kinds proposes the kind's name.
      {"Logger \"System\", \"mylog\", \".jtl\", \"out.jtl\"", "", IDD_LOGGER, {},
       "Logger \"System\", \"mylog\", \".jtl\", \"out.jtl\"", nullptr},
      {"Logger \"System\", \"mylog\", \".jtl\", \"out.jtl\"", "", IDD_LOGGER,
       Steps({Pick(IDC_LOGGER_KIND, 1), Pick(IDC_LOGGER_KIND, 0)}),
       "Logger \"System\", \"$jtlogsys\", \".jtl\", \"out.jtl\"", nullptr},
      {"Logger \"System\", \"$jtlogsys\", \".jtl\", \"C:\\x\\data.csv\"", "", IDD_LOGGER, Pick(IDC_LOGGER_FORMAT, 2),
       "Logger \"System\", \"$jtlogsys\", \".html\", \"C:\\x\\data.html\"", nullptr},
      {"Logger \"QVFile\", \"C:\\log.qv\", \".html\", \"out.html\"", "", IDD_LOGGER, Pick(IDC_LOGGER_FORMAT, 1),
       "Logger \"QVFile\", \"C:\\log.qv\", \".csv\", \"out.csv\"", "source=3|names=C:\\log.qv|format=1|out=out.csv"},
      {nullptr, "Logger", IDD_LOGGER, Steps({Pick(IDC_LOGGER_KIND, 2), Type(IDC_LOGGER_OUTPUT, "o.html")}),
       "Logger \"SelfGenerated\", \"newlog\", \".html\", \"o.html\"", nullptr},
  });
}

// Every canonical line of these keywords comes back unchanged when it is confirmed without a
// change, windowed and windowless, the lossy forms in their canonical form.
TEST_F(EditorLines, CanonicalFlowDialogVariableAndServiceLines) {
  // No row here has a script: what is checked is that opening and confirming alone does not alter
  // a line. The Menu row with Download is the hardest to split, since its command holds quotes and
  // a comma of its own and is still followed by CONN_ONLY.
  const struct {
    const char* line;
    // Used by the windowed pass only; the windowless one is given nothing but the line and has to
    // find the editor from its keyword.
    UINT templateId;
    // Set for lines that are accepted but written differently: Wait: loses its colon and Label
    // gains one, integer becomes Integer, and x LoadLocal shrinks to LoadLocal. CANCEL is expected
    // where no line may come out.
    const char* expected;  // nullptr: the line itself
  } cases[] = {
      {"Label: \"Loop\"", IDD_LABEL, nullptr},
      {"GOTO \"Loop\"", IDD_GOTO, nullptr},
      {"IF \"OK\" GOTO \"End\"", IDD_IF_GOTO, nullptr},
      {"Call \"tool.exe\"", IDD_CALL, nullptr},
      {"Call \"tool.exe\", \"-a, -b\"", IDD_CALL, nullptr},
      {"Call \"tool.exe\", \"-a, -b\", \"HideWindow=1\"", IDD_CALL, nullptr},
      {"Call \"tool.exe\", \"HideWindow=1\"", IDD_CALL, nullptr},
      {"Include \"C:\\lists\\b.xcl\"", IDD_INCLUDE, nullptr},
      {"SetReturnCode \"3\"", IDD_SET_RETURN_CODE, nullptr},
      {"Remark \"He said \"yes\"\"", IDD_REMARK, nullptr},
      {"Message \"Bitte warten\"", IDD_MESSAGE, nullptr},
      {"Title \"Update\"", IDD_TITLE, nullptr},
      {"Wait \"5\"", IDD_WAIT, nullptr},
      {"Choice \"Pick\\r\\none\", \"A-C, 5\"", IDD_CHOICE, nullptr},
      {"MessageBox \"Warning\", \"Text\\r\\nmore\", \"Title\", \"YES_NO\"", IDD_MESSAGE_BOX, nullptr},
      {"InputBox \"Name?\", \"Eingabe\", \"x\", \"name\"", IDD_EDIT_INPUT_BOX, nullptr},
      {"InputBox \"Name?\", \"Eingabe\", \"\", \"\"", IDD_EDIT_INPUT_BOX, nullptr},
      {"SetVar \"n\", \"v\"", IDD_SET_VAR, nullptr},
      {"GetVar \"n\"", IDD_GET_VAR, nullptr},
      {"Compare \"UnsignedInteger\", \"<XCLLastResult>\", \"5\"", IDD_COMPARE, nullptr},
      {"CustomModeSettings \"ShowOnlineStatus=0\"", IDD_CUSTOM_MODE_SETTINGS, nullptr},
      {"StartQapMan", IDD_START_QAP_MANAGER, nullptr},
      {"StartQapMan \"LoadLocal\"", IDD_START_QAP_MANAGER, nullptr},
      {"Menu \"Start\", \"Download \"a.qv\", \"ROM\"\", \"CONN_ONLY\"", IDD_MENU_DEFINITION, nullptr},
      {"Menu \"Stop\", \"Stop\"", IDD_MENU_DEFINITION, nullptr},
      {"ReadVariable \"Task1\\Speed\", \"INT\", \"out.txt\", \"APPEND\"", IDD_READ_VARIABLE, nullptr},
      // A path of two levels: the variable "b\c" of the task "a".
      {"ReadVariable \"a\\b\\c\", \"INT\", \"o.txt\", \"APPEND\"", IDD_READ_VARIABLE, nullptr},
      {"WriteVariable \"a\\b\\c\", \"DINT\", \"5\"", IDD_WRITE_VARIABLE, nullptr},
      {"WriteVariableUser \"a\\b\\c\", \"REAL\", \"Wert\"", IDD_EDIT_WRITE_VARIABLE_USER, nullptr},
      {"ReadVariable \"g\", \"BOOL\", \"out.txt\"", IDD_READ_VARIABLE, nullptr},
      {"ReadVariable \"g\", \"BOOL\"", IDD_READ_VARIABLE, nullptr},
      {"WriteVariable \"T\\v\", \"DINT\", \"5\"", IDD_WRITE_VARIABLE, nullptr},
      {"WriteVariable \"v\", \"DINT\", \"\", \"vals.txt\"", IDD_WRITE_VARIABLE, nullptr},
      {"WriteVariableUser \"T\\v\", \"REAL\", \"Neuer Wert\"", IDD_EDIT_WRITE_VARIABLE_USER, nullptr},
      {"VariableListLocal Task1", IDD_VARIABLE_LIST, nullptr},
      {"VariableListLocal Task1, \"out.txt\"", IDD_VARIABLE_LIST, nullptr},
      {"VariableListGlobal", IDD_VARIABLE_LIST, nullptr},
      {"VariableListGlobal \"g.txt\"", IDD_VARIABLE_LIST, nullptr},
      {"VariableListAll \"a.txt\"", IDD_VARIABLE_LIST, nullptr},
      {"VariableListFile \"t.txt\", \"o.txt\"", IDD_VARIABLE_LIST, nullptr},
      {"WriteVariableListToPLC \"vars.txt\"", IDD_WRITE_VARIABLE_LIST_TO_PLC, nullptr},
      {"VariableWatch \"w.tpl\", \"500\"", IDD_EDIT_VARIABLE_WATCH, nullptr},
      {"Coldstart \"65535\"", IDD_SERVICE_FUNCTION, nullptr},
      {"Warmstart \"30\"", IDD_SERVICE_FUNCTION, nullptr},
      {"Diagnose \"10\"", IDD_SERVICE_FUNCTION, nullptr},
      {"Stop \"65535\"", IDD_SERVICE_FUNCTION, nullptr},
      {"SetDateAndTime \"2024-03-05\", \"12:30:00\"", IDD_SET_DATE_AND_TIME, nullptr},
      {"SetDateAndTime \"PCDate\", \"PCTime\"", IDD_SET_DATE_AND_TIME, nullptr},
      {"HWInfo \"ALL\"", IDD_HW_INFO, nullptr},
      {"HWInfo \"SL3.SS1\", \"hw.txt\"", IDD_HW_INFO, nullptr},
      {"ReadErrorLogBook \"log.txt\"", IDD_READ_ERROR_LOG_BOOK, nullptr},
      {"SnapShot \"snap.txt\"", IDD_SNAPSHOT, nullptr},
      {"Logger \"System\", \"$jtlogsys\", \".jtl\", \"out.jtl\"", IDD_LOGGER, nullptr},
      {"Logger \"QVFile\", \"C:\\log.qv\", \".html\", \"out.html\"", IDD_LOGGER, nullptr},
      {"Wait: \"5\"", IDD_WAIT, "Wait \"5\""},
      {"Label \"Loop\"", IDD_LABEL, "Label: \"Loop\""},
      {"Coldstart", IDD_SERVICE_FUNCTION, "Coldstart \"65535\""},
      {"Compare \"integer\", \"1\", \"2\"", IDD_COMPARE, "Compare \"Integer\", \"1\", \"2\""},
      {"CustomModeSettings \"\"", IDD_CUSTOM_MODE_SETTINGS, "CustomModeSettings \"ShowOnlineStatus=1\""},
      {"StartQapMan \"x LoadLocal\"", IDD_START_QAP_MANAGER, "StartQapMan \"LoadLocal\""},
      // Kept as specified: a lower-case type name selects no type, so the line is not confirmed.
      {"ReadVariable \"g\", \"bool\"", IDD_READ_VARIABLE, "CANCEL"},
      {"WriteVariable \"v\", \"TIME\", \"5s\"", IDD_WRITE_VARIABLE, "WriteVariable \"v\", \"TIME\", \"T#5s\""},
  };
  // Each line takes two routes, through the dialog and through the windowless confirmation, and
  // both must agree with the same expected text. A change to one route that is not made in the
  // other shows up here.
  for (const auto& c : cases) {
    // All rows run inside one test body, so what was recorded for the previous row is dropped
    // before the next dialog opens.
    wintest::ClearRecords();
    // Held as std::string so that the comparisons below go by content and not by pointer.
    std::string expected = c.expected ? c.expected : c.line;
    EXPECT_EQ(Edit(c.line, c.templateId).lines, expected);
    CStringArray lines;
    TXclParseEnv env;
    // The rows name files such as C:\log.qv that this loop does not create, so module files are
    // not to be read while parsing.
    env.readModuleFiles = FALSE;
    int rc = ConfirmLineUnchanged(c.line, env, lines);
    // Every result other than a composed line counts as CANCEL, to match what the windowed pass
    // reports. A refusal by the editor and a line without an editor are therefore not told apart
    // here; the odd lines test does that.
    EXPECT_EQ(rc == EDITOR_CONFIRM_COMPOSED ? edtest::Join(lines) : std::string("CANCEL"), expected) << c.line;
  }
}

// A menu entry carries a whole command as its second argument. Both name and command are required,
// so a name alone gives CANCEL.
TEST_F(EditorLines, MenuDefinition) {
  // The typed command is embedded without escaping, so the Download row ends in two quotes: the
  // first closes "ROM", the second closes the menu argument. Reading it back must return the
  // command with its inner quotes and comma intact. The colon in Service:Stop is plain text to the
  // record, which keeps the name in one piece.
  RunTable({
      {"Menu \"Stop\", \"Stop\"", "", IDD_MENU_DEFINITION, Type(IDC_MENU_NAME, "Service:Stop"),
       "Menu \"Service:Stop\", \"Stop\"", "name=Service:Stop|command=Stop"},
      {"Menu \"Stop\", \"Stop\"", "", IDD_MENU_DEFINITION, Tick(IDC_MENU_CONN_ONLY),
       "Menu \"Stop\", \"Stop\", \"CONN_ONLY\"", "name=Stop|command=Stop|conn=1"},
      {nullptr, "Menu", IDD_MENU_DEFINITION,
       Steps({Type(IDC_MENU_NAME, "A:Laden"), Type(IDC_MENU_COMMAND, "Download \"C:\\m\\a.qv\", \"ROM\"")}),
       "Menu \"A:Laden\", \"Download \"C:\\m\\a.qv\", \"ROM\"\"", "name=A:Laden|command=Download \"C:\\m\\a.qv\", \"ROM\""},
      {nullptr, "Menu", IDD_MENU_DEFINITION, Type(IDC_MENU_NAME, "A:Laden"), "CANCEL", nullptr},
  });
}

// Odd lines: refused by the parser or the editor, or written in a form that comes back identical.
TEST_F(EditorLines, OddLinesAreRefusedOrComeBackStable) {
  // With keyword and quotes the line is 1109 characters long, and it fails as a syntax error
  // before an editor is involved.
  const std::string remark1100 = "Remark \"" + std::string(1100, 'x') + "\"";
  // The length of 300 lies between the two limits noted in the table, 255 and 511. The line
  // therefore parses and is turned down only by the editor, giving REFUSED and not NO_EDITOR. A
  // length above 511 would no longer test the field limit.
  const std::string label300 = "Label: \"" + std::string(300, 'l') + "\"";
  const struct {
    // A std::string and not a plain pointer, because the two long lines are built at run time and
    // the table has to own its copies.
    std::string line;
    const char* expected;  // the composed line, "REFUSED" or "NO_EDITOR" (a syntax error)
  } cases[] = {
      {remark1100, "NO_EDITOR"},
      // The parser takes 511 characters, the label field of the jump commands 255.
      {label300, "REFUSED"},
      {"Choice \"Pick\", \"A\"B\"", "REFUSED"},
      {"IF \"OK\" \"End\"", "NO_EDITOR"},
      {"IF \"a GOTO b\" GOTO \"c\"", "NO_EDITOR"},
      {"MessageBox \"Fatal\", \"t\", \"c\", \"OK\"", "NO_EDITOR"},
      {"MessageBox \"Info\", \"t\", \"c\", \"MAYBE\"", "NO_EDITOR"},
      {"SetDateAndTime \"2008-13-15\", \"25:61:61\"", "REFUSED"},
      {"SetDateAndTime \"PCDate\", \"23:59:59\"", "SetDateAndTime \"PCDate\", \"23:59:59\""},
      {"Wait \"70000\"", "REFUSED"},
      {"VariableWatch \"w.tpl\", \"-5\"", "REFUSED"},
      {"VariableWatch \"w.tpl\", \"0\"", "VariableWatch \"w.tpl\", \"1000\""},
      {"WriteVariable \"v\", \"DATE_AND_TIME\", \"\", \"f.txt\"", "WriteVariable \"v\", \"DATE_AND_TIME\", \"\", \"f.txt\""},
      {"Logger \"SelfGenerated\", \"\", \".csv\", \"C:\\v1.2\\data\"", "REFUSED"},
      {"InputBox \"p\", \"c\", \"d\", \"v\"x\"", "InputBox \"p\", \"c\", \"d\", \"v\""},
      {"Coldstart \"-1\"", "Coldstart \"65535\""},
      {"SetReturnCode \"-2147483648\"", "SetReturnCode \"-2147483648\""},
      {"HWInfo \"\", \"f.txt\"", "HWInfo \"ALL\", \"f.txt\""},
  };
  // One environment serves all rows and also the second confirmation of each composed line, so
  // both passes parse under the same settings.
  TXclParseEnv env;
  env.readModuleFiles = FALSE;
  for (const auto& c : cases) {
    CStringArray lines;
    // Out of range numbers are not treated alike: Wait "70000" and a watch period of -5 are
    // refused, a period of 0 becomes 1000, Coldstart "-1" becomes 65535, and the return code
    // -2147483648 is kept as it is.
    int rc = ConfirmLineUnchanged(c.line.c_str(), env, lines);
    // The three outcomes are kept apart; any code that is neither composed nor refused is reported
    // as NO_EDITOR.
    std::string got = rc == EDITOR_CONFIRM_COMPOSED ? edtest::Join(lines)
                      : rc == EDITOR_CONFIRM_REFUSED ? "REFUSED"
                                                     : "NO_EDITOR";
    // The message shows at most 60 characters of the line, which keeps a failure of the 1109
    // character remark readable; shorter lines are shown whole.
    EXPECT_EQ(got, c.expected) << c.line.substr(0, 60);
    // A refused line has nothing to open again, and the skip also keeps lines[0] below from
    // indexing an empty array.
    if (rc != EDITOR_CONFIRM_COMPOSED) continue;
    CStringArray again;
    // The composed line, not the original, goes in the second time. VariableWatch "0" first yields
    // "1000", and that line must then yield "1000" again.
    EXPECT_EQ(ConfirmLineUnchanged(lines[0], env, again), EDITOR_CONFIRM_COMPOSED);
    // One pass may normalise a line, but a second must change nothing, or a list would drift each
    // time it is opened and confirmed. Since only lines[0] is fed back, this also fails if a row
    // ever composes more than one line.
    EXPECT_EQ(edtest::Join(again), got);
  }
}

}  // namespace
