// Each editor as the list editor uses it: a line, a scripted change, OK, and the line that comes
// back byte for byte, which the parser reads back to the expected record; opened again on that line
// and confirmed unchanged, it comes back identical.
#include <functional>

#include "line_table.h"
#include "resources/dlg_editors.h"

namespace {

using edtest::EditorLines;
using edtest::Steps;
using edtest::Type;
using edtest::Tick;
using edtest::Pick;
using edtest::Click;

TEST_F(EditorLines, Connection) {
  RunTable({
      {"Connection \"/IF=COM3 /BD=19200 /PA=0 /IT=1\", \"/CN=Station1 /DA=5\", \"WT=30\"", "", IDD_CONNECTION, {},
       "Connection \"/IF=COM3 /BD=19200 /PA=0 /IT=1\", \"/CN=Station1 /DA=5\", \"WT=30\"",
       "dev=/IF=COM3 /BD=19200 /PA=0 /IT=1|cpu=/CN=Station1 /DA=5|wt=30"},
      {nullptr, "Connection", IDD_CONNECTION, {}, "Connection \"/IF=COM1 /BD=57600 /PA=2 /IT=1\", \"\", \"WT=30\"",
       nullptr},
      {"Connection \"/IF=COM1\", \"/DA=1\", \"WT=30\"", "", IDD_CONNECTION,
       Steps({Type(IDC_CONN_WAIT, "60"), Tick(IDC_CONN_CONTINUE), Type(IDC_CONN_ROUTING, "CN=Cpu2")}),
       "Connection \"/IF=COM1\", \"/CN=Cpu2 /DA=1\", \"WT=60\", \"C\"", "dev=/IF=COM1|cpu=/CN=Cpu2 /DA=1|wt=60|c=C"},
      // The routing path alone, with an empty CPU text: no blank after the item.
      {"Connection \"/IF=COM1\", \"\", \"WT=30\"", "", IDD_CONNECTION, Type(IDC_CONN_ROUTING, "Cpu2"),
       "Connection \"/IF=COM1\", \"/CN=Cpu2\", \"WT=30\"", nullptr},
      // Only the item "/CN=" is the routing: "/CNO=5" stays in the CPU text.
      {"Connection \"/IF=ORUCAN1\", \"/CNO=5 /CN=x /DA=2\", \"WT=30\"", "", IDD_CONNECTION,
       Type(IDC_CONN_ROUTING, "y"), "Connection \"/IF=ORUCAN1\", \"/CN=y /CNO=5 /DA=2\", \"WT=30\"", nullptr},
      {"Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"C\", \"IP=10.0.0.2 PN=11159\"", "", IDD_CONNECTION, {},
       "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"C\", \"IP=10.0.0.2 PN=11159\"",
       "dev=/IF=tcpip|cpu=/DA=1|wt=10|c=C|routing=IP=10.0.0.2 PN=11159|ip=10.0.0.2|port=11159"},
      {"Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=plc1 PN=11159\"", "", IDD_CONNECTION,
       Steps({Type(IDC_CONN_HOST, "plc2"), Type(IDC_CONN_PORT, "20001")}),
       "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=plc2 PN=20001\"", nullptr},
      {"Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=plc1 PN=11159\"", "", IDD_CONNECTION,
       Tick(IDC_CONN_REMOTE, 0), "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\"", nullptr},
      {"Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=30\"", "", IDD_CONNECTION, {},
       "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=30\"", nullptr},
      // The lossy form gets the default wait time.
      {"Connection \"d\", \"c\"", "", IDD_CONNECTION, {}, "Connection \"d\", \"c\", \"WT=30\"", nullptr},
  });
}

TEST_F(EditorLines, ConnectionChange) {
  RunTable({
      {"ConnectionChange \"/IF=com2\", \"/CN=2\", \"WT=20\", \"C\", \"IP=plc PN=11160\"", "", IDD_CONNECTION, {},
       "ConnectionChange \"/IF=com2\", \"/CN=2\", \"WT=20\", \"C\", \"IP=plc PN=11160\"",
       "dev=/IF=com2|cpu=/CN=2|wt=20|c=C|routing=IP=plc PN=11160|host=plc|port=11160"},
      {"ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\"", "", IDD_CONNECTION,
       Steps({Tick(IDC_CONN_CHANGE_WAIT), Type(IDC_CONN_WAIT, "45")}),
       "ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"WT=45\", \"NOCHANGE\"", nullptr},
      {"ConnectionChange \"NOCHANGE\", \"/CN=1\", \"WT=5\", \"\"", "", IDD_CONNECTION, {},
       "ConnectionChange \"NOCHANGE\", \"/CN=1\", \"WT=5\", \"\"", nullptr},
      // The remote part switched on without the remote flag: an empty last argument.
      {"ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"WT=5\", \"NOCHANGE\"", "", IDD_CONNECTION,
       Tick(IDC_CONN_CHANGE_REMOTE), "ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"WT=5\", \"\"", nullptr},
      // Nothing changed at all: OK stays disabled.
      {"ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"WT=5\", \"NOCHANGE\"", "", IDD_CONNECTION,
       Tick(IDC_CONN_CHANGE_WAIT, 0), "CANCEL", nullptr},
      // Opened and confirmed unchanged, the CPU text stays as the line has it: the routing item is
      // not moved to the front, nor is a quoted, empty or "CN"-holding value of it rewritten.
      {"ConnectionChange \"NOCHANGE\", \"\x03 /DA=1 /CN=1\", \"WT=5\", \"\"", "", IDD_CONNECTION, {},
       "ConnectionChange \"NOCHANGE\", \"\x03 /DA=1 /CN=1\", \"WT=5\", \"\"", nullptr},
      {"ConnectionChange \"NOCHANGE\", \"/DA=1 /CN='Station 2'\", \"WT=5\", \"\"", "", IDD_CONNECTION, {},
       "ConnectionChange \"NOCHANGE\", \"/DA=1 /CN='Station 2'\", \"WT=5\", \"\"", "dev=NOCHANGE|cpu=/DA=1 /CN='Station 2'|wt=5"},
      {"ConnectionChange \"NOCHANGE\", \"/CN=StaCN= ;30\", \"WT=5\", \"\"", "", IDD_CONNECTION, {},
       "ConnectionChange \"NOCHANGE\", \"/CN=StaCN= ;30\", \"WT=5\", \"\"", nullptr},
      {"ConnectionChange \"NOCHANGE\", \"/DA=1 /CN=\", \"WT=5\", \"\"", "", IDD_CONNECTION, {},
       "ConnectionChange \"NOCHANGE\", \"/DA=1 /CN=\", \"WT=5\", \"\"", nullptr},
      // An edited CPU text gets the routing item in front; the value taken from the line is kept
      // whole (in its quotes, with its "CN=").
      {"ConnectionChange \"NOCHANGE\", \"/DA=1 /CN='Station 2'\", \"WT=5\", \"\"", "", IDD_CONNECTION,
       Type(IDC_CONN_CPU, "/DA=2"), "ConnectionChange \"NOCHANGE\", \"/CN='Station 2' /DA=2\", \"WT=5\", \"\"",
       "dev=NOCHANGE|cpu=/CN='Station 2' /DA=2|wt=5"},
      {"ConnectionChange \"NOCHANGE\", \"/DA=1 /CN=StaCN=x\", \"WT=5\", \"\"", "", IDD_CONNECTION,
       Type(IDC_CONN_CPU, "/DA=2"), "ConnectionChange \"NOCHANGE\", \"/CN=StaCN=x /DA=2\", \"WT=5\", \"\"", nullptr},
      // A typed routing path follows the merge rule: "CN=" in front of it is dropped.
      {"ConnectionChange \"NOCHANGE\", \"/DA=1 /CN=5\", \"WT=5\", \"\"", "", IDD_CONNECTION,
       Type(IDC_CONN_ROUTING, "CN=Cpu2"), "ConnectionChange \"NOCHANGE\", \"/CN=Cpu2 /DA=1\", \"WT=5\", \"\"", nullptr},
  });
}

TEST_F(EditorLines, ModuleTransfer) {
  RunTable({
      {"Download \"C:\\m\\a.qv\", \"ROM\"", "", IDD_ADD_MODULE, Pick(IDC_ED_MEMORY, 4),
       "Download \"C:\\m\\a.qv\", \"FIXRAM\"", "file=C:\\m\\a.qv|mem=4"},
      {"Download \"C:\\m\\a.qv\", \"ROM\"", "", IDD_ADD_MODULE,
       Steps({Tick(IDC_DL_CHECK), Type(IDC_ED_MODULE, "abc"), Click(IDC_DL_MODE_COPY), Type(IDC_ED_EXTRA, "MT=x")}),
       "Download \"C:\\m\\a.qv\", \"ROM\", \"MT=x\", \"CHECK\", \"ModuleName=abc\", \"DLMode=COPY_MODE\"",
       "file=C:\\m\\a.qv|mem=2|extra=MT=x|check=CHECK|name=abc|dlmode=1"},
      {"Download \"a.qv\", \"DRAM\", \"DLMode=ONE_CYCLE_MODE\"", "", IDD_ADD_MODULE, Click(IDC_DL_MODE_OVERLOAD),
       "Download \"a.qv\", \"DRAM\"", nullptr},
      {nullptr, "Download", IDD_ADD_MODULE, Type(IDC_ED_FILE, "a.qv | | b.qv"),
       "Download \"a.qv\", \"ROM\"\nDownload \"b.qv\", \"ROM\"", nullptr},
      // Several files write no module name.
      {nullptr, "Download", IDD_ADD_MODULE, Steps({Type(IDC_ED_FILE, "a.qv|b.qv"), Type(IDC_ED_MODULE, "m")}),
       "Download \"a.qv\", \"ROM\"\nDownload \"b.qv\", \"ROM\"", nullptr},
      // A field of separators only would compose nothing: OK stays disabled.
      {nullptr, "Download", IDD_ADD_MODULE, Type(IDC_ED_FILE, " | | "), "CANCEL", nullptr},
      // The module-name field takes no ninth character.
      {nullptr, "Download", IDD_ADD_MODULE, Steps({Type(IDC_ED_FILE, "a.qv"), Type(IDC_ED_MODULE, "ABCDEFGHI")}),
       "Download \"a.qv\", \"ROM\", \"ModuleName=ABCDEFGH\"", nullptr},
      {"Upload \"mod\", \"C:\\x.qv\", \"MT=QVT\", \"ModuleName=new\"", "", IDD_UPLOAD_MODULE,
       Type(IDC_ED_FILE, "C:\\y.qv"), "Upload \"mod\", \"C:\\y.qv\", \"MT=QVT\", \"ModuleName=new\"",
       "module=mod|file=C:\\y.qv|name=new|extra=MT=QVT"},
      {nullptr, "Upload", IDD_UPLOAD_MODULE, Type(IDC_ED_MODULE, "mod"), "CANCEL", nullptr},
      {"Delete \"mod\"", "", IDD_DELETE_MODULE, Type(IDC_ED_MODULE, "other"), "Delete \"other\"", "module=other"},
      {"CheckModule \"C:\\a.qv\", \"Q\"", "", IDD_CHECK_MODULE,
       Steps({Click(IDC_CHK_TEST_CHANGED), Click(IDC_CHK_ORDER_TARGET), Click(IDC_CHK_RESULT_ERROR)}),
       "CheckModule \"C:\\a.qv\", \"QMT\", \"E\"", "file=C:\\a.qv|name=a|mode=QM|time=1|option=E"},
      {"CheckModule \"C:\\a.qv\", \"QCT\", \"E\"", "", IDD_CHECK_MODULE, {}, "CheckModule \"C:\\a.qv\", \"QCT\", \"E\"",
       nullptr},
      // Kept as specified: an unknown test word keeps the default test.
      {"CheckModule \"C:\\a.qv\", \"QX\"", "", IDD_CHECK_MODULE, {}, "CheckModule \"C:\\a.qv\", \"Q\"", nullptr},
      {"ModuleList", "", IDD_MODULE_LIST, Steps({Tick(IDC_ML_SAVE), Type(IDC_ED_FILE, "C:\\l.txt")}),
       "ModuleList \"C:\\l.txt\"", "file=C:\\l.txt"},
      {"ModuleList \"C:\\ModuleList1.txt\"", "", IDD_MODULE_LIST, Tick(IDC_ML_SAVE, 0), "ModuleList", ""},
      {nullptr, "ModuleList", IDD_MODULE_LIST, Tick(IDC_ML_SAVE), "CANCEL", nullptr},
      {"GetModuleVersion \"mod\"", "", IDD_GET_MODULE_VERSION, Type(IDC_ED_MODULE, "m2"), "GetModuleVersion \"m2\"",
       "module=m2"},
      {nullptr, "DeleteMemory", IDD_DELETE_MEMORY, Steps({Tick(IDC_DM_MEMCARD), Tick(IDC_DM_FIXRAM)}),
       "DeleteMemory FIXRAM\nDeleteMemory MEMCARD", nullptr},
      {nullptr, "DeleteMemory", IDD_DELETE_MEMORY, {}, "CANCEL", nullptr},
      // Editing one line: ticking a second box unticks the first.
      {"DeleteMemory ROM", "", IDD_DELETE_MEMORY, Tick(IDC_DM_PERMMEM), "DeleteMemory PERMMEM", "mem=240"},
      // ... and unticking the only box leaves OK disabled.
      {"DeleteMemory ROM", "", IDD_DELETE_MEMORY, Tick(IDC_DM_ROM, 0), "CANCEL", nullptr},
      {"DeleteMemory NONVOLATILE", "", IDD_DELETE_MEMORY, {}, "DeleteMemory NONVOLATILE", nullptr},
  });
}

TEST_F(EditorLines, SystemSoftware) {
  RunTable({
      {nullptr, "TransferOSBTL", IDD_TRANSFER_OS_BTL, Type(IDC_ED_FILE, "os.s3"),
       "TransferOSBTL \"os.s3\", \"COM1\", \"9600\", \"500000\", \"1598\", \"1\"",
       "file=os.s3|baud=9600|canBaud=500000|canId=1598|canNode=1"},
      {"TransferOSBTL \"C:\\os.s3\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\", \"NC\"", "", IDD_TRANSFER_OS_BTL,
       Steps({Pick(IDC_ED_COM_PORT, 7), Pick(IDC_ED_BAUD, 4), Tick(IDC_BTL_NO_CLEAR, 0)}),
       "TransferOSBTL \"C:\\os.s3\", \"COM8\", \"115200\", \"500000\", \"1598\", \"0\"", nullptr},
      // Rates outside the tables become the defaults when the line is saved again.
      {"TransferOSBTL \"os\", \"COM1\", \"4800\", \"333\", \"7\", \"2\"", "", IDD_TRANSFER_OS_BTL, {},
       "TransferOSBTL \"os\", \"COM1\", \"9600\", \"500000\", \"7\", \"2\"", nullptr},
      // A port outside the list selects nothing, and OK stays disabled until one is chosen.
      {"TransferOSBTL \"os\", \"COM9\", \"9600\", \"500000\", \"7\", \"2\"", "", IDD_TRANSFER_OS_BTL, {}, "CANCEL",
       nullptr},
      {"TransferOSBTL \"os\", \"COM9\", \"9600\", \"500000\", \"7\", \"2\"", "", IDD_TRANSFER_OS_BTL,
       Pick(IDC_ED_COM_PORT, 2), "TransferOSBTL \"os\", \"COM3\", \"9600\", \"500000\", \"7\", \"2\"", nullptr},
      {nullptr, "JTUpdateFileGenerate", IDD_JT_UPDATE_FILE,
       Steps({Type(IDC_JTU_BASE, "base.s3"), Type(IDC_JTU_UPDATE, "upd.qv"), Type(IDC_JTU_LIST, "a.qv\r\nb.qv\r\nc.qv")}),
       "JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"a.qv | b.qv | c.qv\"",
       "base=base.s3|update=upd.qv|modules=[a.qv][b.qv][c.qv]"},
      {nullptr, "JTUpdateFileGenerate", IDD_JT_UPDATE_FILE,
       Steps({Type(IDC_JTU_BASE, "b"), Type(IDC_JTU_UPDATE, "u"), Tick(IDC_JTU_CAN), Tick(IDC_JTU_LOAD_BAUD)}),
       "JTUpdateFileGenerate \"b\", \"u\", \"\", \"CANBaud=UPLOAD CANID=1598 CANNode=0\"",
       "base=b|update=u|baud=UPLOAD|id=1598|node=0"},
      {"JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"a.qv | b.qv\"", "", IDD_JT_UPDATE_FILE, {},
       "JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"a.qv | b.qv\"", nullptr},
      {"JTUpdateFileGenerate \"b\", \"u\", \"\", \"CANBaud=125000 CANID=UPLOAD CANNode=3\"", "", IDD_JT_UPDATE_FILE, {},
       "JTUpdateFileGenerate \"b\", \"u\", \"\", \"CANBaud=125000 CANID=UPLOAD CANNode=3\"", nullptr},
      // A CAN rate outside the table: the default 500000.
      {"JTUpdateFileGenerate \"b\", \"u\", \"\", \"CANBaud=333 CANID=5 CANNode=3\"", "", IDD_JT_UPDATE_FILE, {},
       "JTUpdateFileGenerate \"b\", \"u\", \"\", \"CANBaud=500000 CANID=5 CANNode=3\"", nullptr},
      {"JTUpdateFileGenerate \"b\", \"u\", \"\", \"CANBaud=UPLOAD CANID=1598 CANNode=0\"", "", IDD_JT_UPDATE_FILE,
       Tick(IDC_JTU_CAN, 0), "JTUpdateFileGenerate \"b\", \"u\", \"\"", nullptr},
      {"JT000 \"Update\", \"SourcePath='C:\\rt src' DestinationPath='D:\\rt' Start=1\"", "", IDD_JT000_XCL,
       Type(IDC_JT_TARGET, "D:\\rt2"), "JT000 \"Update\", \"SourcePath='C:\\rt src' DestinationPath='D:\\rt2' Start=1\"",
       "src=C:\\rt src|dest=D:\\rt2|start=1"},
      {"JT000 \"CreateStructure\", \"SourceFile='C:\\a.xcl' DestinationPath='D:\\rt' Start=0\"", "", IDD_JT000_XCL, {},
       "JT000 \"CreateStructure\", \"SourceFile='C:\\a.xcl' DestinationPath='D:\\rt' Start=0\"",
       "mode=1|file=C:\\a.xcl|dest=D:\\rt"},
      // The update function always starts the runtime.
      {"JT000 \"CreateStructure\", \"SourceFile='C:\\a.xcl' DestinationPath='D:\\rt' Start=0\"", "", IDD_JT000_XCL,
       Pick(IDC_JT_FUNCTION, 0), "JT000 \"Update\", \"SourcePath='C:\\a.xcl' DestinationPath='D:\\rt' Start=1\"",
       nullptr},
      {nullptr, "JT000", IDD_JT000_XCL,
       Steps({Pick(IDC_JT_FUNCTION, 1), Type(IDC_JT_SOURCE, "C:\\l.xcl"), Type(IDC_JT_TARGET, "D:\\t"),
              Tick(IDC_JT_START, 0)}),
       "JT000 \"CreateStructure\", \"SourceFile='C:\\l.xcl' DestinationPath='D:\\t' Start=0\"", nullptr},
      {"BackupModules \"C:\\bk\", \"Upload=1 BackupFile='C:\\bk\\up.xcl' RestoreFile='C:\\bk\\down.xcl'\"", "",
       IDD_BACKUP_MODULES, {},
       "BackupModules \"C:\\bk\", \"Upload=1 BackupFile='C:\\bk\\up.xcl' RestoreFile='C:\\bk\\down.xcl'\"",
       "folder=C:\\bk|backup=C:\\bk\\up.xcl|restore=C:\\bk\\down.xcl|upload=1"},
      {nullptr, "BackupModules", IDD_BACKUP_MODULES,
       Steps({Type(IDC_BK_FOLDER, "C:\\bk"), Tick(IDC_BK_BACKUP_LIST, 0), Tick(IDC_BK_RESTORE_LIST, 0)}),
       "BackupModules \"C:\\bk\", \"Upload=1\"", "folder=C:\\bk|upload=1"},
      {nullptr, "BackupModules", IDD_BACKUP_MODULES, Type(IDC_BK_FOLDER, "C:\\bk"),
       "BackupModules \"C:\\bk\", \"Upload=1 BackupFile='Backup.xcl' RestoreFile='Restore.xcl'\"", nullptr},
      // Without the uploads the restore list is cleared.
      {nullptr, "BackupModules", IDD_BACKUP_MODULES, Steps({Type(IDC_BK_FOLDER, "C:\\bk"), Tick(IDC_BK_UPLOAD, 0)}),
       "BackupModules \"C:\\bk\", \"Upload=0 BackupFile='Backup.xcl'\"", nullptr},
  });
}

// Every canonical line of the parser's round trip for these keywords comes back unchanged when it
// is confirmed without a change, the lossy forms in their canonical form.
TEST_F(EditorLines, CanonicalLinesComeBackUnchanged) {
  const struct {
    const char* line;
    UINT templateId;
    const char* expected;  // nullptr: the line itself
  } cases[] = {
      {"Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=30\"", IDD_CONNECTION, nullptr},
      {"Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"C\", \"IP=10.0.0.2 PN=11159\"", IDD_CONNECTION, nullptr},
      {"Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=plc1 PN=11159\"", IDD_CONNECTION, nullptr},
      {"ConnectionChange \"/IF=com2\", \"/CN=2\", \"WT=20\", \"C\", \"IP=plc PN=11160\"", IDD_CONNECTION, nullptr},
      {"ConnectionChange \"NOCHANGE\", \"/CN=1\", \"WT=5\", \"\"", IDD_CONNECTION, nullptr},
      {"Download \"C:\\m\\a.qv\", \"ROM\"", IDD_ADD_MODULE, nullptr},
      {"Download \"C:\\m\\a.qv\", \"MEMCARD\", \"MT=x\", \"CHECK\", \"ModuleName=abc\", \"DLMode=COPY_MODE\"",
       IDD_ADD_MODULE, nullptr},
      {"Download \"a.qv\", \"DRAM\", \"DLMode=ONE_CYCLE_MODE\"", IDD_ADD_MODULE, nullptr},
      {"Upload \"mod\", \"C:\\x.qv\", \"MT=QVT\", \"ModuleName=new\"", IDD_UPLOAD_MODULE, nullptr},
      {"Delete \"mod\"", IDD_DELETE_MODULE, nullptr},
      {"CheckModule \"C:\\a.qv\", \"QCT\", \"E\"", IDD_CHECK_MODULE, nullptr},
      {"CheckModule \"C:\\a.qv\", \"Q\"", IDD_CHECK_MODULE, nullptr},
      {"ModuleList", IDD_MODULE_LIST, nullptr},
      {"ModuleList \"C:\\ModuleList1.txt\"", IDD_MODULE_LIST, nullptr},
      {"GetModuleVersion \"mod\"", IDD_GET_MODULE_VERSION, nullptr},
      {"DeleteMemory FIXRAM", IDD_DELETE_MEMORY, nullptr},
      {"DeleteMemory NONVOLATILE", IDD_DELETE_MEMORY, nullptr},
      {"TransferOSBTL \"C:\\os.s3\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\", \"NC\"", IDD_TRANSFER_OS_BTL,
       nullptr},
      {"TransferOSBTL \"C:\\os.s3\", \"COM1\", \"115200\", \"250000\", \"1598\", \"3\"", IDD_TRANSFER_OS_BTL, nullptr},
      {"JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"a.qv | b.qv\"", IDD_JT_UPDATE_FILE, nullptr},
      {"JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"\", \"CANBaud=UPLOAD CANID=1598 CANNode=0\"",
       IDD_JT_UPDATE_FILE, nullptr},
      {"JT000 \"Update\", \"SourcePath='C:\\rt src' DestinationPath='D:\\rt' Start=1\"", IDD_JT000_XCL, nullptr},
      {"JT000 \"CreateStructure\", \"SourceFile='C:\\a.xcl' DestinationPath='D:\\rt' Start=0\"", IDD_JT000_XCL,
       nullptr},
      {"BackupModules \"C:\\bk\", \"Upload=1 BackupFile='C:\\bk\\up.xcl' RestoreFile='C:\\bk\\down.xcl'\"",
       IDD_BACKUP_MODULES, nullptr},
      // Upload=0 with no list names no backup option: the editor refuses it (string 167).
      {"BackupModules \"C:\\bk\", \"Upload=0\"", IDD_BACKUP_MODULES, "CANCEL"},
      {"Download \"a.qv\",\"ROM\"", IDD_ADD_MODULE, "Download \"a.qv\", \"ROM\""},
      {"download \"a.qv\", \"rom\"", IDD_ADD_MODULE, "Download \"a.qv\", \"ROM\""},
      {"Download \"a.qv\", \"ROM\", \"CHECKX\"", IDD_ADD_MODULE, "Download \"a.qv\", \"ROM\""},
      {"JTUpdateFileGenerate \"b\", \"u\", \" a.qv|b.qv \"", IDD_JT_UPDATE_FILE,
       "JTUpdateFileGenerate \"b\", \"u\", \"a.qv | b.qv\""},
      // A blank behind a TAB, which the reader leaves, goes with the TAB.
      {"JTUpdateFileGenerate \"b\", \"u\", \"a.qv| \t b.qv\t \"", IDD_JT_UPDATE_FILE,
       "JTUpdateFileGenerate \"b\", \"u\", \"a.qv | b.qv\""},
      {"JT000 \"update\", \"SourcePath=C:\\a DestinationPath=D:\\b\"", IDD_JT000_XCL,
       "JT000 \"Update\", \"SourcePath='C:\\a' DestinationPath='D:\\b' Start=1\""},
      {"TransferOSBTL \"os\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\", \"nc\"", IDD_TRANSFER_OS_BTL,
       "TransferOSBTL \"os\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\", \"NC\""},
  };
  for (const auto& c : cases) {
    wintest::ClearRecords();
    std::string expected = c.expected ? c.expected : c.line;
    EXPECT_EQ(Edit(c.line, c.templateId).lines, expected);
    // The windowless confirmation gives the same.
    CStringArray lines;
    TXclParseEnv env;
    env.readModuleFiles = FALSE;
    int rc = ConfirmLineUnchanged(c.line, env, lines);
    EXPECT_EQ(rc == EDITOR_CONFIRM_COMPOSED ? edtest::Join(lines) : std::string("CANCEL"), expected) << c.line;
  }
}

}  // namespace
