// The RemoteInstallGenerate editor: lines edited and read back, its canonical lines confirmed
// unchanged, the checks of OK in their order with the focus, the ways of identifying kept per
// way, the format boxes and the DATA mirrors, the medium's controls in their places, Cancel.
#include <filesystem>
#include <string>

#include "editors/remoteinstalleditor.h"
#include "line_table.h"
#include "platform/win/dialog.h"
#include "resources/dlg_editors.h"
#include "resources/dlg_remoteinstalleditor.h"

namespace {

namespace fs = std::filesystem;
using edtest::Change;
using edtest::Click;
using edtest::EditorLines;
using edtest::EditorTest;
using edtest::Pick;
using edtest::PngPath;
using edtest::Steps;
using edtest::StringText;
using edtest::Tick;
using edtest::Type;

// Each test opens the dialog on a line, plays scripted actions on its controls and compares the
// line, message or layout that comes out. The line tables run through EditorLines. The
// RemoteInstallEditor tests either press OK through RunOk or register a responder and then call
// registry_.OpenOnLine. The responder has to be registered first, because it does its work while
// that call is still running. The constants below are the shared starting lines, and the expected
// lines repeat their arguments, so a change to one of them reaches many rows. The last test asks
// the dialog class for its way positions without opening a window.
const UINT T = IDD_REMOTE_INSTALL_GENERATE;
// The arguments are command list, target, FTP folder, system version, application version,
// identification, mode, partitions and, optionally, the user folder. Percentages must sum to 100,
// here 50+25+25.
const char* const kUsbLine =
    "RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"1.0\", \"\", \"Node=5\", \"SAFE\", \"SYSTEM=50% DATA1=25% DATA2=25%\"";
// This line covers what the others leave out: an FTP folder, NORMAL mode, a USER partition and the
// user folder as ninth argument. It has no DATA partitions, so both DATA sizes read back as -1.
const char* const kDhcpLine =
    "RemoteInstallGenerate \"a.xcl\", \"cfg.xml\", \"sub\", \"\", \"2.0\", \"HostName=plc\", \"NORMAL\", "
    "\"SYSTEM=100MB USER=20MB\", \"C:\\u\"";
// The card's folder is nested in the target argument in single quotes, so a single quote inside
// the folder would end it early. FORMAT stands in the place of a size and reads back as 0.
const char* const kCardLine =
    "RemoteInstallGenerate \"a.xcl\", \"<CF>, TargetDirectory='D:\\t'\", \"\", \"\", \"\", \"MACID=00-11-22-33-44-55\", "
    "\"SAFE\", \"SYSTEM=FORMAT DATA1=FORMAT DATA2=FORMAT\"";
// A server line with sizes, and one that only formats SYSTEM.
const char* const kServerLine =
    "RemoteInstallGenerate \"a.xcl\", \"srv.xml\", \"\", \"V1\", \"V2\", \"Node=3\", \"SAFE\", \"SYSTEM=10MB DATA1=10MB DATA2=10MB\"";
// Only SYSTEM is named. The record therefore tells two cases apart: SYSTEM has size 0, to be
// formatted, and the other three partitions have -1, not mentioned.
const char* const kFormatLine =
    "RemoteInstallGenerate \"a.xcl\", \"srv.xml\", \"\", \"V1\", \"\", \"Node=3\", \"SAFE\", \"SYSTEM=FORMAT\"";

// The tail starts at the system version, the fourth argument, and must bring its own quotes and
// commas.
std::string Server(const char* tail) {
  return std::string("RemoteInstallGenerate \"a.xcl\", \"srv.xml\", \"\", ") + tail;
}

// Prepares the answer to the file dialog and touches no control itself, so it must stand before
// the click on the browse button in Steps. The lambda keeps the bare pointer, so the path must
// outlive the step; a literal does.
Change AnswerFile(const char* path) {
  return [path](HWND) { wintest::AnswerFileDialog({path}, 1); };
}

TEST_F(EditorLines, RemoteInstallGenerate) {
  // A piece and not a whole line: it ends after the comma behind SAFE, and the next two strings
  // add their partition argument to it. The expected lines are named locals because the rows take
  // their c_str(), which must stay valid until RunTable is done.
  const std::string formatOnly = Server("\"V1\", \"\", \"Node=3\", \"SAFE\", ");
  const std::string sysUser = formatOnly + "\"SYSTEM=FORMAT USER=FORMAT\"";
  const std::string data = formatOnly + "\"DATA1=FORMAT DATA2=FORMAT\"";
  // Changing to percentages does not convert 10MB each. It puts in the proposal 20, 40 and 40,
  // which sums to 100.
  const std::string percent = Server("\"V1\", \"V2\", \"Node=3\", \"SAFE\", \"SYSTEM=20% DATA1=40% DATA2=40%\"");
  const std::string serverDefault = Server("\"V1\", \"V2\", \"Node=default\", \"SAFE\", \"SYSTEM=10MB DATA1=10MB DATA2=10MB\"");
  const std::string serverMac = Server("\"V1\", \"V2\", \"MACID=00:80:4F:34:FE:43\", \"SAFE\", \"SYSTEM=10MB DATA1=10MB DATA2=10MB\"");
  // NORMAL mode has no DATA partitions, so its proposal is a single SYSTEM size of 30MB.
  const std::string normal = Server("\"V1\", \"V2\", \"Node=3\", \"NORMAL\", \"SYSTEM=30MB\"");
  const std::string copied =
      Server("\"V1\", \"V2\", \"Node=3\", \"SAFE\", \"SYSTEM=10MB DATA1=10MB DATA2=10MB USER=5MB\", \"C:\\user\"");
  // Starting from SYSTEM=FORMAT alone, ticking the application update also ticks both DATA boxes.
  // That row types V2 as well, since an application version left empty would be refused.
  const std::string allFormats = Server("\"V1\", \"V2\", \"Node=3\", \"SAFE\", \"SYSTEM=FORMAT DATA1=FORMAT DATA2=FORMAT\"");
  // Clearing the system update takes away both the version and the SYSTEM format. Nothing is left
  // to format, and the partition argument is written as an empty string, not dropped.
  const std::string noSystem = Server("\"\", \"\", \"Node=3\", \"SAFE\", \"\"");
  const std::string browsed =
      "RemoteInstallGenerate \"C:\\lists\\b.xcl\", \"srv.xml\", \"\", \"V1\", \"V2\", \"Node=9\", \"SAFE\", "
      "\"SYSTEM=10MB DATA1=10MB DATA2=10MB\"";
  const std::string usbMac =
      "RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"\", \"\", \"MACID=00:80:4F:34:FE:43\", \"NORMAL\", \"SYSTEM=30MB\"";
  // A row holds the starting line (nullptr for a new one), the keyword for a new line, the dialog,
  // the actions, the line expected and the record expected, or nullptr where no record text is
  // given. The record text leaves out zeros: kDhcpLine shows unit=1, sys=100 and user=20 but no
  // safe, because NORMAL gives 0. Unit 1 is MB, 2 is percent, and a missing unit goes with lines
  // that only format. A size of -1 means that the partition is not named.
  RunTable({
      // A new line with a command list only: the defaults.
      {nullptr, "RemoteInstallGenerate", T, Type(IDC_RIG_COMMAND_LIST, "C:\\l\\app.xcl"),
       "RemoteInstallGenerate \"C:\\l\\app.xcl\", \"<USB>\", \"\", \"V1.00.0\", \"V1.00.0\", \"Node=1\", \"SAFE\", "
       "\"SYSTEM=10MB DATA1=10MB DATA2=10MB\"",
       "list=C:\\l\\app.xcl|target=<USB>|sysver=V1.00.0|appver=V1.00.0|ident=Node=1|safe=1|unit=1|sys=10|d1=10|d2=10|"
       "user=-1"},
      {kUsbLine, "", T, Type(IDC_RIG_IDENT, "7"),
       "RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"1.0\", \"\", \"Node=7\", \"SAFE\", "
       "\"SYSTEM=50% DATA1=25% DATA2=25%\"",
       "list=a.xcl|target=<USB>|sysver=1.0|ident=Node=7|safe=1|unit=2|sys=50|d1=25|d2=25|user=-1"},
      {kDhcpLine, "", T, {}, kDhcpLine,
       "list=a.xcl|target=cfg.xml|prefix=sub|appver=2.0|ident=HostName=plc|unit=1|sys=100|d1=-1|d2=-1|user=20|"
       "folder=C:\\u"},
      // To the card folder: no partitions are created there, the way becomes the node.
      {kDhcpLine, "", T, Steps({Click(IDC_RIG_CF), Type(IDC_RIG_TARGET_FOLDER, "D:\\card")}),
       "RemoteInstallGenerate \"a.xcl\", \"<CF>, TargetDirectory='D:\\card'\", \"\", \"\", \"2.0\", \"Node=1\", "
       "\"NORMAL\", \"\", \"C:\\u\"",
       nullptr},
      // A MAC address on the card or USB stays a MAC address.
      {kCardLine, "", T, {}, kCardLine,
       "list=a.xcl|target=<CF>, TargetDirectory='D:\\t'|ident=MACID=00-11-22-33-44-55|safe=1|user=-1"},
      {usbMac.c_str(), "", T, {}, usbMac.c_str(), nullptr},
      // Only the partitions the line formats are formatted again.
      {kFormatLine, "", T, {}, kFormatLine, "list=a.xcl|target=srv.xml|sysver=V1|ident=Node=3|safe=1|d1=-1|d2=-1|user=-1"},
      {kFormatLine, "", T, Tick(IDC_RIG_FORMAT_USER), sysUser.c_str(), nullptr},
      {kFormatLine, "", T, Steps({Tick(IDC_RIG_FORMAT_SYSTEM, 0), Tick(IDC_RIG_FORMAT_DATA1)}), data.c_str(),
       "list=a.xcl|target=srv.xml|sysver=V1|ident=Node=3|safe=1|sys=-1|user=-1"},
      // The update boxes tick and clear the format boxes while no partitions are created.
      {kFormatLine, "", T, Steps({Tick(IDC_RIG_APP_UPDATE), Type(IDC_RIG_APP_VERSION, "V2")}), allFormats.c_str(),
       nullptr},
      {kFormatLine, "", T, Tick(IDC_RIG_SYSTEM_UPDATE, 0), noSystem.c_str(), nullptr},
      // Any click of a size radio proposes sizes.
      {kServerLine, "", T, Click(IDC_RIG_DYNAMIC_SIZES), percent.c_str(),
       "list=a.xcl|target=srv.xml|sysver=V1|appver=V2|ident=Node=3|safe=1|unit=2|sys=20|d1=40|d2=40|user=-1"},
      {kUsbLine, "", T, Steps({Tick(IDC_RIG_CREATE_PARTITIONS, 0), Tick(IDC_RIG_CREATE_PARTITIONS)}),
       "RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"1.0\", \"\", \"Node=5\", \"SAFE\", "
       "\"SYSTEM=20% DATA1=40% DATA2=40%\"",
       nullptr},
      {kServerLine, "", T, Click(IDC_RIG_NORMAL), normal.c_str(), nullptr},
      {kServerLine, "", T,
       Steps({Tick(IDC_RIG_COPY_FOLDER), Type(IDC_RIG_SIZE_USER, "5"), Type(IDC_RIG_USER_FOLDER, "C:\\user")}),
       copied.c_str(), nullptr},
      // The default way writes Node=default on every medium.
      {kUsbLine, "", T, Pick(IDC_RIG_IDENT_KIND, 2),
       "RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"1.0\", \"\", \"Node=default\", \"SAFE\", "
       "\"SYSTEM=50% DATA1=25% DATA2=25%\"",
       nullptr},
      {kServerLine, "", T, Pick(IDC_RIG_IDENT_KIND, 3), serverDefault.c_str(), nullptr},
      {kCardLine, "", T, Pick(IDC_RIG_IDENT_KIND, 2),
       "RemoteInstallGenerate \"a.xcl\", \"<CF>, TargetDirectory='D:\\t'\", \"\", \"\", \"\", \"Node=default\", "
       "\"SAFE\", \"SYSTEM=FORMAT DATA1=FORMAT DATA2=FORMAT\"",
       nullptr},
      {kServerLine, "", T, Steps({Pick(IDC_RIG_IDENT_KIND, 1), Type(IDC_RIG_IDENT, "00:80:4F:34:FE:43")}),
       serverMac.c_str(), nullptr},
      {kUsbLine, "", T, Steps({Pick(IDC_RIG_IDENT_KIND, 1), Type(IDC_RIG_IDENT, "plc7")}),
       "RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"1.0\", \"\", \"HostName=plc7\", \"SAFE\", "
       "\"SYSTEM=50% DATA1=25% DATA2=25%\"",
       nullptr},
      // The browse buttons read the controls back first: the node typed before stays.
      {kServerLine, "", T,
       Steps({Type(IDC_RIG_IDENT, "9"), AnswerFile("C:\\lists\\b.xcl"), Click(IDC_RIG_BROWSE_LIST)}), browsed.c_str(),
       nullptr},
  });
}

// Every canonical line of the reader's round trip comes back unchanged, with and without a window.
TEST_F(EditorLines, CanonicalRemoteInstallLinesComeBackUnchanged) {
  // Both routes must agree: Edit goes through the dialog, ConfirmLineUnchanged composes the line
  // again without one. A difference in spacing, case or argument count fails here even if the
  // record would be the same.
  for (const char* line : {kUsbLine, kDhcpLine, kCardLine, kServerLine, kFormatLine}) {
    // The window layer's records outlast one pass of the loop, so they are emptied before the next
    // dialog.
    wintest::ClearRecords();
    EXPECT_EQ(Edit(line, T).lines, line);
    CStringArray lines;
    TXclParseEnv env;
    env.readModuleFiles = FALSE;
    // The joined lines mean something only after a composed result, so this is an ASSERT. It ends
    // the whole test, leaving the later lines untried, and so the message names the line.
    ASSERT_EQ(ConfirmLineUnchanged(line, env, lines), EDITOR_CONFIRM_COMPOSED) << line;
    EXPECT_EQ(edtest::Join(lines), line);
  }
}

// One press of OK. The default member initializer lets rows without a delimiter or length leave
// out the last value.
struct TOkCase {
  const char* what;
  const char* line;  // nullptr: a blank insert
  Change change;
  UINT message;      // 0: the dialog closes with a line
  // The control that must hold the focus after a refusal. Rows that are accepted give 0, since
  // RunOk returns before it looks at the focus.
  int focus;
  const char* shown = "";  // the character of a delimiter message, the length of a length message
};

class RemoteInstallEditor : public EditorTest {
protected:
  // Plays the change, presses OK through PressOk and judges the outcome. A message id of 0 asks
  // for IDOK and no message box; another id asks for exactly one box, a dialog still open and the
  // focus on the control at fault.
  void RunOk(const TOkCase& c) {
    SCOPED_TRACE(c.what);
    const TOkPress r = PressOk(T, c.line, "RemoteInstallGenerate", c.change, c.focus);
    if (!c.message) {
      EXPECT_EQ(r.rc, IDOK);
      EXPECT_TRUE(r.boxes.empty());
      return;
    }
    // A refused OK does not end the dialog. It stays open and is left by Cancel afterwards, so the
    // return code is IDCANCEL and stayedOpen tells this apart from a dialog that closed at once.
    EXPECT_EQ(r.rc, IDCANCEL);
    EXPECT_TRUE(r.stayedOpen);
    // The lines below read boxes[0], so the helper must stop here if there is no box.
    ASSERT_EQ(r.boxes.size(), 1u);
    // The wording of this message belongs to the framework, so only the permitted length is looked
    // for in it, such as 63 for a version of 64 characters.
    if (c.message == AFX_IDP_PARSE_STRING_SIZE) {
      EXPECT_GE(r.boxes[0].text.Find(c.shown), 0) << r.boxes[0].text.GetString();
    } else {
      // The expected text is built from the string resource, so rewording the resource does not
      // break the rows. Messages without %1 pass through Replace unchanged.
      CString text = StringText(c.message);
      text.Replace("%1", c.shown);
      EXPECT_EQ(r.boxes[0].text, text);
      EXPECT_EQ(r.boxes[0].caption, "QAP Transfer");
    }
    EXPECT_EQ(r.focused, r.expectedFocus);
  }
};

TEST_F(RemoteInstallEditor, OkChecksInTheirOrderWithTheFocus) {
  // Each string is one character over its limit of 63, 54 or 235. The two odd limits count the
  // text written around the value: HostName= has 9 characters and 9+54 is 63, while the target
  // text around the card folder has 24 and 24+235 is 259.
  const std::string longVersion(64, 'v'), longHost(55, 'h'), longFolder(236, 'f');
  // Rows with two faults fix the order of the checks: a missing command list is reported before
  // node 0, the system version before the application version, the percentages before the user
  // folder. In the first sum row DATA2 follows DATA1, so 30+35+35+10 gives 110; in the second the
  // proposal 20+40+40 plus USER 10 gives 110 again. Nodes are accepted up to 255, and 0, 256 and
  // an empty field are refused. A single quote is refused in the card folder but accepted in the
  // configuration file, which is not nested in single quotes.
  const TOkCase cases[] = {
      {"no command list", nullptr, {}, IDS_NO_SOURCE_LIST, IDC_RIG_COMMAND_LIST},
      {"no list before a bad node", nullptr, Type(IDC_RIG_IDENT, "0"), IDS_NO_SOURCE_LIST, IDC_RIG_COMMAND_LIST},
      {"percentages summing to 110", kServerLine,
       Steps({Click(IDC_RIG_DYNAMIC_SIZES), Type(IDC_RIG_SIZE_SYSTEM, "30"), Type(IDC_RIG_SIZE_DATA1, "35"),
              Type(IDC_RIG_SIZE_USER, "10")}),
       IDS_CFT_SUM_NOT_100, IDC_RIG_SIZE_SYSTEM},
      {"percentages before the user folder", kServerLine,
       Steps({Click(IDC_RIG_DYNAMIC_SIZES), Tick(IDC_RIG_COPY_FOLDER), Type(IDC_RIG_SIZE_USER, "10")}),
       IDS_CFT_SUM_NOT_100, IDC_RIG_SIZE_SYSTEM},
      {"copied folder without a USER size", kServerLine,
       Steps({Tick(IDC_RIG_COPY_FOLDER), Type(IDC_RIG_USER_FOLDER, "C:\\u")}), IDS_CFE_USER_TOO_SMALL,
       IDC_RIG_SIZE_USER},
      {"copied folder not named", kFormatLine, Tick(IDC_RIG_COPY_FOLDER), IDS_CFT_NO_USER_FOLDER, IDC_RIG_USER_FOLDER},
      {"system version empty", kServerLine, Steps({Type(IDC_RIG_SYSTEM_VERSION, ""), Type(IDC_RIG_APP_VERSION, "")}),
       IDS_RID_NO_SYSTEM_VERSION, IDC_RIG_SYSTEM_VERSION},
      {"application version empty", kServerLine, Type(IDC_RIG_APP_VERSION, ""), IDS_RID_NO_APP_VERSION,
       IDC_RIG_APP_VERSION},
      {"no configuration file before a bad node", kServerLine,
       Steps({Type(IDC_RIG_CONFIG_FILE, ""), Type(IDC_RIG_IDENT, "0")}), IDS_RID_NO_CONFIG_FILE, IDC_RIG_CONFIG_FILE},
      {"no card folder", kCardLine, Type(IDC_RIG_TARGET_FOLDER, ""), IDS_RID_NO_CF_FOLDER, IDC_RIG_TARGET_FOLDER},
      {"node 0", kUsbLine, Type(IDC_RIG_IDENT, "0"), IDS_RID_BAD_NODE, IDC_RIG_IDENT},
      {"node 256", kUsbLine, Type(IDC_RIG_IDENT, "256"), IDS_RID_BAD_NODE, IDC_RIG_IDENT},
      {"node empty", kServerLine, Type(IDC_RIG_IDENT, ""), IDS_RID_BAD_NODE, IDC_RIG_IDENT},
      {"node 255", kUsbLine, Type(IDC_RIG_IDENT, "255"), 0, 0},
      {"MAC address cut short", kServerLine,
       Steps({Pick(IDC_RIG_IDENT_KIND, 1), Type(IDC_RIG_IDENT, "00-80-4f-34-fe")}), IDS_RID_BAD_MAC, IDC_RIG_IDENT},
      {"MAC address with dashes", kServerLine,
       Steps({Pick(IDC_RIG_IDENT_KIND, 1), Type(IDC_RIG_IDENT, "00-80-4f-34-fe-43")}), 0, 0},
      {"host name empty", kUsbLine, Steps({Pick(IDC_RIG_IDENT_KIND, 1), Type(IDC_RIG_IDENT, "")}), IDS_RID_BAD_HOST,
       IDC_RIG_IDENT},
      // Values that would end their argument early, and values longer than their record field.
      {"quote in the command list", kUsbLine, Type(IDC_RIG_COMMAND_LIST, "a\"b.xcl"), IDS_ED_VALUE_HOLDS_DELIMITER,
       IDC_RIG_COMMAND_LIST, "'\"'"},
      {"quote in the configuration file", kServerLine, Type(IDC_RIG_CONFIG_FILE, "c\"fg.xml"),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_RIG_CONFIG_FILE, "'\"'"},
      {"quote in the FTP folder", kServerLine, Type(IDC_RIG_FTP_FOLDER, "s\"ub"), IDS_ED_VALUE_HOLDS_DELIMITER,
       IDC_RIG_FTP_FOLDER, "'\"'"},
      {"single quote in the card folder", kCardLine, Type(IDC_RIG_TARGET_FOLDER, "D:\\it's"),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_RIG_TARGET_FOLDER, "\"'\""},
      {"single quote in a server folder", kServerLine, Type(IDC_RIG_CONFIG_FILE, "it's.xml"), 0, 0},
      {"quote in the host name", kUsbLine, Steps({Pick(IDC_RIG_IDENT_KIND, 1), Type(IDC_RIG_IDENT, "p\"lc")}),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_RIG_IDENT, "'\"'"},
      {"quote in the user folder", kDhcpLine, Type(IDC_RIG_USER_FOLDER, "C:\\\"u"), IDS_ED_VALUE_HOLDS_DELIMITER,
       IDC_RIG_USER_FOLDER, "'\"'"},
      {"version of 64", kServerLine, Type(IDC_RIG_SYSTEM_VERSION, longVersion.c_str()), AFX_IDP_PARSE_STRING_SIZE,
       IDC_RIG_SYSTEM_VERSION, "63"},
      {"host name of 55", kUsbLine, Steps({Pick(IDC_RIG_IDENT_KIND, 1), Type(IDC_RIG_IDENT, longHost.c_str())}),
       AFX_IDP_PARSE_STRING_SIZE, IDC_RIG_IDENT, "54"},
      {"card folder of 236", kCardLine, Type(IDC_RIG_TARGET_FOLDER, longFolder.c_str()), AFX_IDP_PARSE_STRING_SIZE,
       IDC_RIG_TARGET_FOLDER, "235"},
      {"unused fields are not checked", kUsbLine, Type(IDC_RIG_CONFIG_FILE, "c\"fg.xml"), 0, 0},
  };
  // An ASSERT inside RunOk leaves only that call, so the remaining rows still run.
  for (const TOkCase& c : cases) RunOk(c);
}

TEST_F(RemoteInstallEditor, CancelChangesNothing) {
  // The edits go as far as another list and another medium, so a dialog that wrote its values back
  // before OK would show up below.
  wintest::RespondToDialog(T, [](HWND h) {
    wintest::TypeText(h, IDC_RIG_COMMAND_LIST, "other.xcl");
    wintest::PressButton(h, IDC_RIG_CF);
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  CStringArray result;
  TXclParseEnv env;
  env.readModuleFiles = FALSE;
  EXPECT_EQ(registry_.OpenOnLine(kServerLine, env, TEditorContext(), result), IDCANCEL);
  // Cancel must hand back no line at all, not the old line once more. The two checks after it make
  // sure that no setting and no folder was left behind either.
  EXPECT_EQ(result.GetSize(), 0);
  EXPECT_EQ(Ini(), "");
  EXPECT_FALSE(fs::exists(root_ / "config" / "QV"));
}

// Each way of identifying keeps its own text while the way and the medium change.
TEST_F(RemoteInstallEditor, WaysOfIdentifyingKeepTheirTexts) {
  // The checks in the lambda count for nothing if the dialog never opens. This flag, tested after
  // the call, turns that case into a failure.
  bool seen = false;
  wintest::RespondToDialog(T, [&](HWND h) {
    seen = true;
    EXPECT_EQ(wintest::ControlText(h, IDC_RIG_IDENT), CString("3"));
    // Positions depend on the medium. For DHCP 0 is the node, 1 the MAC address, 2 the host name
    // and 3 the default.
    wintest::SelectComboIndex(h, IDC_RIG_IDENT_KIND, 1);
    // The line names a node, so the MAC address has no text yet; the host name further down starts
    // with its placeholder instead.
    EXPECT_EQ(wintest::ControlText(h, IDC_RIG_IDENT), CString(""));
    EXPECT_TRUE(wintest::ControlVisible(h, IDC_RIG_MAC_EXAMPLE));
    wintest::TypeText(h, IDC_RIG_IDENT, "00-80-4f-34-fe-43");
    wintest::SelectComboIndex(h, IDC_RIG_IDENT_KIND, 2);
    EXPECT_EQ(wintest::ControlText(h, IDC_RIG_IDENT), CString(RI_PLACEHOLDER_HOST_NAME));
    EXPECT_FALSE(wintest::ControlVisible(h, IDC_RIG_MAC_EXAMPLE));
    wintest::TypeText(h, IDC_RIG_IDENT, "plc9");
    wintest::SelectComboIndex(h, IDC_RIG_IDENT_KIND, 1);
    EXPECT_EQ(wintest::ControlText(h, IDC_RIG_IDENT), CString("00-80-4f-34-fe-43"));
    wintest::SelectComboIndex(h, IDC_RIG_IDENT_KIND, 3);
    // The default way takes no text, so its edit field is hidden. It must come back with the
    // node's own text when position 0 is chosen.
    EXPECT_FALSE(wintest::ControlVisible(h, IDC_RIG_IDENT));
    wintest::SelectComboIndex(h, IDC_RIG_IDENT_KIND, 0);
    EXPECT_TRUE(wintest::ControlVisible(h, IDC_RIG_IDENT));
    EXPECT_EQ(wintest::ControlText(h, IDC_RIG_IDENT), CString("3"));
    // The MAC address is left chosen on purpose before the medium changes: USB does not offer it
    // for this line, so the dialog has to fall back to the node.
    wintest::SelectComboIndex(h, IDC_RIG_IDENT_KIND, 1);
    // To USB: the node is chosen again, the list has three ways; the host name is kept.
    wintest::PressButton(h, IDC_RIG_USB);
    EXPECT_EQ(::SendDlgItemMessage(h, IDC_RIG_IDENT_KIND, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(::SendDlgItemMessage(h, IDC_RIG_IDENT_KIND, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(wintest::ControlText(h, IDC_RIG_IDENT), CString("3"));
    // The same index now means the host name, because the USB list has no MAC address in between.
    wintest::SelectComboIndex(h, IDC_RIG_IDENT_KIND, 1);
    EXPECT_EQ(wintest::ControlText(h, IDC_RIG_IDENT), CString("plc9"));
    wintest::PressButton(h, IDC_RIG_DHCP);
    EXPECT_EQ(::SendDlgItemMessage(h, IDC_RIG_IDENT_KIND, CB_GETCOUNT, 0, 0), 4);
    // The MAC address typed before the visit to USB must still be there, although that medium had
    // no entry for it.
    wintest::SelectComboIndex(h, IDC_RIG_IDENT_KIND, 1);
    EXPECT_EQ(wintest::ControlText(h, IDC_RIG_IDENT), CString("00-80-4f-34-fe-43"));
    wintest::PressButton(h, IDOK);
  }, 1);
  CStringArray result;
  TXclParseEnv env;
  env.readModuleFiles = FALSE;
  ASSERT_EQ(registry_.OpenOnLine(kServerLine, env, TEditorContext(), result), IDOK);
  EXPECT_TRUE(seen);
  // Only the text of the way chosen last is written. The node 3 and the host name plc9, kept in
  // the dialog until OK, leave no trace in the line.
  EXPECT_EQ(edtest::Join(result), Server("\"V1\", \"V2\", \"MACID=00-80-4f-34-fe-43\", \"SAFE\", "
                                         "\"SYSTEM=10MB DATA1=10MB DATA2=10MB\""));
}

TEST_F(RemoteInstallEditor, DataTwoFollowsDataOne) {
  wintest::RespondToDialog(T, [](HWND h) {
    // The size is mirrored while typing, without OK or a change of focus: 17 in DATA1 appears in
    // DATA2 at once.
    wintest::TypeText(h, IDC_RIG_SIZE_DATA1, "17");
    EXPECT_EQ(wintest::ControlText(h, IDC_RIG_SIZE_DATA2), CString("17"));
    // The format boxes take the place of the sizes when no partitions are created, so this must be
    // cleared before they are tried.
    wintest::SetCheck(h, IDC_RIG_CREATE_PARTITIONS, 0);
    // Unlike the size, which is tried from DATA1 only, the tick must carry over from either box to
    // the other, both when set and when cleared.
    for (int box : {IDC_RIG_FORMAT_DATA1, IDC_RIG_FORMAT_DATA2}) {
      const int other = box == IDC_RIG_FORMAT_DATA1 ? IDC_RIG_FORMAT_DATA2 : IDC_RIG_FORMAT_DATA1;
      for (int state : {1, 0}) {
        wintest::SetCheck(h, box, state);
        EXPECT_EQ(::IsDlgButtonChecked(h, other), static_cast<UINT>(state)) << box;
      }
    }
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  CStringArray result;
  TXclParseEnv env;
  env.readModuleFiles = FALSE;
  EXPECT_EQ(registry_.OpenOnLine(kServerLine, env, TEditorContext(), result), IDCANCEL);
}

// Shared edges count as inside, so a control that exactly fills its group passes.
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// Per medium, partitions created and only formatted: the caption, the medium's controls in the
// medium group, the unit labels in the places of the format boxes. Grabbed for review.
TEST_F(RemoteInstallEditor, MediumControlsAndUnitLabelsInPlace) {
  // The name does double duty: it is the file name of the picture, and its beginning tells the
  // checks which medium to expect. A row whose name starts with neither usb nor cf is checked as
  // DHCP.
  const struct {
    const char* name;
    const char* line;
    const char* caption;
    bool created;
  } cases[] = {
      {"usb_created", kUsbLine, "Erstelle Remote Install Struktur (USB)", true},
      {"usb_formatted", "RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"V1\", \"\", \"Node=5\", \"SAFE\", "
                        "\"SYSTEM=FORMAT USER=FORMAT\"",
       "Erstelle Remote Install Struktur (USB)", false},
      {"dhcp_created", kServerLine, "Erstelle Remote Install Struktur (DHCP/FTP)", true},
      {"dhcp_formatted", kFormatLine, "Erstelle Remote Install Struktur (DHCP/FTP)", false},
      {"cf_formatted", kCardLine, "Erstelle Remote Install Struktur (Compact Flash)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    wintest::RespondToDialog(T, [&](HWND h) {
      seen = true;
      EXPECT_EQ(GetWindowTextString(h), c.caption);
      const RECT group = wintest::ControlRect(h, IDC_RIG_MEDIUM_GROUP);
      const bool usb = std::string(c.name).rfind("usb", 0) == 0;
      const bool cf = std::string(c.name).rfind("cf", 0) == 0;
      EXPECT_EQ(wintest::ControlVisible(h, IDC_RIG_USB_GROUP), usb);
      EXPECT_EQ(wintest::ControlVisible(h, IDC_RIG_USB_TEXT), usb);
      EXPECT_EQ(wintest::ControlVisible(h, IDC_RIG_CONFIG_FILE), !usb && !cf);
      EXPECT_EQ(wintest::ControlVisible(h, IDC_RIG_FTP_FOLDER), !usb && !cf);
      EXPECT_EQ(wintest::ControlVisible(h, IDC_RIG_TARGET_FOLDER), cf);
      if (usb) {
        // The USB group must keep the same margin of 10 on all four sides of the medium group. The
        // differences are taken so that each is positive when it lies inside.
        const RECT g = wintest::ControlRect(h, IDC_RIG_USB_GROUP);
        EXPECT_EQ(g.left - group.left, 10);
        EXPECT_EQ(group.right - g.right, 10);
        EXPECT_EQ(g.top - group.top, 10);
        EXPECT_EQ(group.bottom - g.bottom, 10);
        EXPECT_TRUE(Inside(wintest::ControlRect(h, IDC_RIG_USB_TEXT), g));
      }
      if (cf) {
        // The folder controls stand where the configuration-file controls are for the server.
        EXPECT_EQ(wintest::ControlRect(h, IDC_RIG_TARGET_FOLDER).top, wintest::ControlRect(h, IDC_RIG_CONFIG_FILE).top);
        EXPECT_EQ(wintest::ControlRect(h, IDC_RIG_TARGET_FOLDER).left, wintest::ControlRect(h, IDC_RIG_CONFIG_FILE).left);
        EXPECT_EQ(wintest::ControlRect(h, IDC_RIG_BROWSE_TARGET).left, wintest::ControlRect(h, IDC_RIG_BROWSE_CONFIG).left);
        EXPECT_EQ(wintest::ControlRect(h, IDC_RIG_LABEL_TARGET).top, wintest::ControlRect(h, IDC_RIG_LABEL_CONFIG).top);
        EXPECT_TRUE(Inside(wintest::ControlRect(h, IDC_RIG_BROWSE_TARGET), group));
        // No partitions are created on a card, so neither the switch for creating them nor the
        // USER format box can be used.
        EXPECT_FALSE(wintest::ControlEnabled(h, IDC_RIG_CREATE_PARTITIONS));
        EXPECT_FALSE(wintest::ControlEnabled(h, IDC_RIG_FORMAT_USER));
      }
      const int formats[] = {IDC_RIG_FORMAT_SYSTEM, IDC_RIG_FORMAT_DATA1, IDC_RIG_FORMAT_DATA2, IDC_RIG_FORMAT_USER};
      const int units[] = {IDC_RIG_UNIT_SYSTEM, IDC_RIG_UNIT_DATA1, IDC_RIG_UNIT_DATA2, IDC_RIG_UNIT_USER};
      // In each pair exactly one control is visible, yet both rectangles are compared. A control
      // out of place is thus found even in the state that hides it.
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wintest::ControlVisible(h, units[i]), c.created) << i;
        EXPECT_EQ(wintest::ControlVisible(h, formats[i]), !c.created) << i;
        const RECT u = wintest::ControlRect(h, units[i]), f = wintest::ControlRect(h, formats[i]);
        EXPECT_EQ(u.left, f.left);
        EXPECT_EQ(u.top, f.top);
        EXPECT_EQ(u.right, f.right);
        EXPECT_EQ(u.bottom, f.bottom);
      }
      // Comparing pointers is enough here, since the table holds kUsbLine itself; that is the one
      // created row with percentages. The label is UTF-8, and its literal is split before the last
      // e because a hex escape would otherwise take that letter in as another digit.
      if (c.created)
        EXPECT_EQ(wintest::ControlText(h, IDC_RIG_UNIT_SYSTEM), c.line == kUsbLine ? "% von CF-Gr\xC3\xB6\xC3\x9F" "e" : "MB");
      // The picture has to be taken before Cancel, while the window still exists.
      EXPECT_TRUE(wintest::GrabWindowPng(h, PngPath("remote_install_" + std::string(c.name)).c_str()));
      wintest::PressButton(h, IDCANCEL);
    }, 1);
    CStringArray result;
    TXclParseEnv env;
    env.readModuleFiles = FALSE;
    EXPECT_EQ(registry_.OpenOnLine(c.line, env, TEditorContext(), result), IDCANCEL);
    EXPECT_TRUE(seen);
  }
}

// The way positions of each medium, with the MAC address offered to USB and the card only for a
// line that names one.
TEST(RemoteInstallWays, PositionsByMedium) {
  CRemoteInstallGenerateDlg dlg;
  // USB and the card share one list of three ways. Its fourth position is None until the MAC
  // address is offered there, whereas DHCP fills all four.
  const TRigIdent usb[] = {TRigIdent::Node, TRigIdent::HostName, TRigIdent::Default, TRigIdent::None};
  const TRigIdent dhcp[] = {TRigIdent::Node, TRigIdent::MacId, TRigIdent::HostName, TRigIdent::Default};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(dlg.IdentAt(RIG_MEDIUM_USB, k), usb[k]) << k;
    EXPECT_EQ(dlg.IdentAt(RIG_MEDIUM_CF, k), usb[k]) << k;
    EXPECT_EQ(dlg.IdentAt(RIG_MEDIUM_DHCP, k), dhcp[k]) << k;
  }
  // Media outside the known range must give None at each position tried, inside the list or not.
  for (int medium : {-1, 3})
    for (int k : {-1, 0, 4}) EXPECT_EQ(dlg.IdentAt(medium, k), TRigIdent::None) << medium << " " << k;
  EXPECT_EQ(dlg.IdentAt(RIG_MEDIUM_DHCP, 4), TRigIdent::None);
  // KindOf is the way back from IdentAt. It gives -1 for a way that the medium does not offer.
  EXPECT_EQ(dlg.KindOf(RIG_MEDIUM_USB, TRigIdent::MacId), -1);
  // With the flag set, the MAC address goes to the end, at 3. The default stays at 2, so the
  // positions of the other ways do not move.
  dlg.m_MacForEveryMedium = 1;
  EXPECT_EQ(dlg.KindOf(RIG_MEDIUM_USB, TRigIdent::MacId), 3);
  EXPECT_EQ(dlg.KindOf(RIG_MEDIUM_CF, TRigIdent::Default), 2);
}

}  // namespace
