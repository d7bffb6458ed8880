// The CompactFlash file editors: CFBackupFiles and CFRestoreFiles compose their lines (file lists
// with their line breaks as "\r\n", the disk text, the partition text of the partition dialog and
// the kept boot-loader items), read back as their records, re-open unchanged; the OK rules, the
// length and delimiter refusals with the focus, the folder browsing and the card choice.
#include <filesystem>

#include "cf_editor_support.h"
#include "cfui/partitiondlgs.h"
#include "compactflash/cfdialogs.h"
#include "editors/cffileeditors.h"
#include "platform/win/seams.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cfeditors_part.h"
#include "resources/dlg_cftools.h"
#include "resources/dlg_editors.h"

namespace test_cffile_editors {

namespace {

using namespace edtest;

using CFFileEditors = CFEditorTest;

// Rows with a null first column insert a new line for the keyword in the second column; rows with
// a line there edit that line. After the typed changes come the expected line and the record as
// text, and a null record text leaves that comparison out. The disk text reads back as disk=-1
// when it holds no number, so both "" and "FIXED_DISKS" give -1, and the latter adds fixed=1.
TEST_F(CFFileEditors, BackupFilesLines) {
  // The last two rows start from existing lines. Choosing the given disk and typing 4 turns an
  // empty disk text into "4", while changing just the target of "2, FIXED_DISKS" must leave the
  // disk text and the file list as they were.
  RunTable({
      {nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES,
       Steps({Type(IDC_CFF_FILE_LIST, "SYSTEM:*|DATA1:*.qv"), Type(IDC_CFF_TARGET, "C:\\b")}),
       "CFBackupFiles \"\", \"SYSTEM:*|DATA1:*.qv\", \"C:\\b\"", "disk=-1|files=SYSTEM:*|DATA1:*.qv|target=C:\\b"},
      // Line breaks are written as the four characters "\r\n".
      {nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES,
       Steps({Type(IDC_CFF_FILE_LIST, "SYSTEM:*\r\nUSER:*"), Type(IDC_CFF_TARGET, "C:\\b")}),
       "CFBackupFiles \"\", \"SYSTEM:*\\r\\nUSER:*\", \"C:\\b\"", "disk=-1|files=SYSTEM:*\\r\\nUSER:*|target=C:\\b"},
      {nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES,
       Steps({Tick(IDC_CFE_FIXED_DISKS), Type(IDC_CFF_FILE_LIST, "*"), Type(IDC_CFF_TARGET, "C:\\b")}),
       "CFBackupFiles \"FIXED_DISKS\", \"*\", \"C:\\b\"", "disk=-1|fixed=1|files=*|target=C:\\b"},
      {"CFBackupFiles \"\", \"*\", \"C:\\b\"", "", IDD_CF_BACKUP_FILES,
       Steps({Click(IDC_CFE_DISK_FIXED), Type(IDC_CFE_DISK_NUMBER, "4")}), "CFBackupFiles \"4\", \"*\", \"C:\\b\"",
       "disk=4|files=*|target=C:\\b"},
      {"CFBackupFiles \"2, FIXED_DISKS\", \"USER:*\", \"C:\\b\"", "", IDD_CF_BACKUP_FILES,
       Type(IDC_CFF_TARGET, "D:\\saved"), "CFBackupFiles \"2, FIXED_DISKS\", \"USER:*\", \"D:\\saved\"", nullptr},
  });
}

TEST_F(CFFileEditors, RestoreFilesLines) {
  // Two rows edit this line: one cancels the partition dialog and expects the very same text, the
  // other unticks partitioning and expects the fourth argument to be gone.
  const char* kLine = "CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=20 DATA1=40\"";
  // The composed sizes come first in the partition text and the kept items follow, whatever their
  // place in the edited line: FILESYSTEM=AUTO stood before SYSTEM=20 and ends up behind SYSTEM=30.
  // A text without QUICKFORMAT is written back with QUICKFORMAT=1. In the record, boot=6 stands
  // where no BOOTLOADER item was given, VXWORKS gives 2, and own.bin gives 256 with the name in
  // bootName.
  RunTable({
      {nullptr, "CFRestoreFiles", IDD_CF_RESTORE_FILES,
       Steps({Type(IDC_CFF_SOURCE, "C:\\b"), Type(IDC_CFF_FILE_LIST, "SYSTEM:*\r\nUSER:*")}),
       "CFRestoreFiles \"C:\\b\", \"SYSTEM:*\\r\\nUSER:*\", \"\"", "source=C:\\b|files=SYSTEM:*\\r\\nUSER:*|disk=-1|boot=6"},
      // The partition dialog's text, written only while partitioning is ticked.
      {nullptr, "CFRestoreFiles", IDD_CF_RESTORE_FILES,
       Steps({Type(IDC_CFF_SOURCE, "C:\\b"), Type(IDC_CFF_FILE_LIST, "*"), Tick(IDC_CFF_PARTITION), Partitions(1, 1)}),
       "CFRestoreFiles \"C:\\b\", \"*\", \"\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=80 USER=20\"",
       "source=C:\\b|files=*|disk=-1|quick=1|percent=1|sys=80|user=20|boot=6"},
      // Unticking drops the argument; the text stays for a later tick in the same run.
      {nullptr, "CFRestoreFiles", IDD_CF_RESTORE_FILES,
       Steps({Type(IDC_CFF_SOURCE, "C:\\b"), Type(IDC_CFF_FILE_LIST, "*"), Tick(IDC_CFF_PARTITION), Partitions(0, 0),
              Tick(IDC_CFF_PARTITION, 0)}),
       "CFRestoreFiles \"C:\\b\", \"*\", \"\"", nullptr},
      {nullptr, "CFRestoreFiles", IDD_CF_RESTORE_FILES,
       Steps({Type(IDC_CFF_SOURCE, "C:\\b"), Type(IDC_CFF_FILE_LIST, "*"), Tick(IDC_CFF_PARTITION), Partitions(0, 0),
              Tick(IDC_CFF_PARTITION, 0), Tick(IDC_CFF_PARTITION)}),
       "CFRestoreFiles \"C:\\b\", \"*\", \"\", \"QUICKFORMAT=1 SYSTEM=30\"", nullptr},
      // The edited line's partition text goes to the dialog; its Cancel keeps the text.
      {kLine, "", IDD_CF_RESTORE_FILES, Partitions(-1, -1, false), kLine, nullptr},
      {kLine, "", IDD_CF_RESTORE_FILES, Tick(IDC_CFF_PARTITION, 0), "CFRestoreFiles \"C:\\b\", \"*\", \"2\"", nullptr},
      // The unshown boot-loader and file-system items stay behind the partition text.
      {"CFRestoreFiles \"C:\\b\", \"*\", \"1\", \"FILESYSTEM=AUTO SYSTEM=20 USER=5 BOOTLOADER=VXWORKS\"", "",
       IDD_CF_RESTORE_FILES, Partitions(0, -1),
       "CFRestoreFiles \"C:\\b\", \"*\", \"1\", \"QUICKFORMAT=1 SYSTEM=30 FILESYSTEM=AUTO BOOTLOADER=VXWORKS\"",
       "source=C:\\b|files=*|disk=1|quick=1|sys=30|boot=2"},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"1\", \"SYSTEM=20 BOOTLOADER=own.bin\"", "", IDD_CF_RESTORE_FILES,
       Type(IDC_CFF_SOURCE, "C:\\c"), "CFRestoreFiles \"C:\\c\", \"*\", \"1\", \"QUICKFORMAT=1 SYSTEM=20 BOOTLOADER=own.bin\"",
       "source=C:\\c|files=*|disk=1|quick=1|sys=20|boot=256|bootName=own.bin"},
  });
}

// Kept as specified, lines that open again in another spelling of the same run: an empty
// partition argument (no partition text, so partitioning opens unticked), and the partition
// dialog's DATA2 item, which the record does not hold (the preset text writes SYSTEM, DATA1, USER).
TEST_F(CFFileEditors, RestoreLinesThatReopenInAnotherSpelling) {
  // Partitioning is ticked here but the partition dialog is not opened, so there is no text to
  // write and the fourth argument is present but empty.
  const TRun empty = Insert("CFRestoreFiles", IDD_CF_RESTORE_FILES,
                            Steps({Type(IDC_CFF_SOURCE, "C:\\b"), Type(IDC_CFF_FILE_LIST, "*"), Tick(IDC_CFF_PARTITION)}));
  EXPECT_EQ(empty.lines, "CFRestoreFiles \"C:\\b\", \"*\", \"\", \"\"");
  // The empty argument counts as no partition text when the line is opened again, so the second
  // line has three arguments and stays that way.
  EXPECT_EQ(Confirmed(empty.lines), "CFRestoreFiles \"C:\\b\", \"*\", \"\"");
  // The edited line already carries PERCENT=1, and the dialog step leaves that setting in place
  // while the preset replaces the sizes.
  const TRun four = Edit("CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=20 DATA1=40\"",
                         IDD_CF_RESTORE_FILES, Partitions(3, -1));
  EXPECT_EQ(four.lines,
            "CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=20 DATA1=30 DATA2=30 USER=20\"");
  // The written line holds four sizes, 20 + 30 + 30 + 20 = 100 percent, but the record carries
  // sys, d1 and user, with nothing for DATA2.
  EXPECT_EQ(parsetest::ParseToText(four.lines.c_str()),
            "source=C:\\b|files=*|disk=2|quick=1|percent=1|sys=20|d1=30|user=20|boot=6");
  // Opening composes the preset text from the record, so what the record lacks cannot reappear:
  // DATA2=30 is gone while the other three sizes keep their values.
  EXPECT_EQ(Confirmed(four.lines),
            "CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=20 DATA1=30 USER=20\"");
}

// Opening shows the stored "\r\n" as line breaks, ticks partitioning for a partition argument and
// applies the OK rules.
TEST_F(CFFileEditors, OpeningAndOkRules) {
  std::vector<std::string> seen;
  // Appends one string per call, with a 1 or 0 for each control in the order given, so "1111"
  // means that four controls were enabled at that moment.
  auto state = [&](HWND h, std::initializer_list<int> ids) {
    std::string s;
    for (int id : ids) s += wintest::ControlEnabled(h, id) ? "1" : "0";
    seen.push_back(s);
  };
  // The false at the end of the call leaves the dialog by Cancel. The line itself does not matter
  // here; the states are collected in seen while the window is open.
  Edit("CFRestoreFiles \"C:\\b\", \"SYSTEM:*\\r\\nUSER:*\", \"1, FIXED_DISKS\", \"SYSTEM=20\"", IDD_CF_RESTORE_FILES,
       [&](HWND h) {
         seen.push_back(wintest::ControlText(h, IDC_CFF_FILE_LIST).str());
         seen.push_back(::IsDlgButtonChecked(h, IDC_CFF_PARTITION) == BST_CHECKED ? "ticked" : "clear");
         state(h, {IDC_CFF_PARTITIONS, IDC_CFE_DISK_NUMBER, IDC_CFE_SELECT_DISK, IDOK});
         wintest::TypeText(h, IDC_CFF_FILE_LIST, "");
         state(h, {IDOK});
         // The list is filled again before the source is emptied, so that the disabled OK that
         // follows comes from the empty source alone.
         wintest::TypeText(h, IDC_CFF_FILE_LIST, "*");
         wintest::TypeText(h, IDC_CFF_SOURCE, "");
         state(h, {IDOK});
         wintest::SetCheck(h, IDC_CFF_PARTITION, 0);
         state(h, {IDC_CFF_PARTITIONS});
         wintest::PressButton(h, IDC_CFE_DISK_DIALOG);
         state(h, {IDC_CFE_DISK_NUMBER, IDC_CFE_SELECT_DISK});
       },
       false);
  // Read in order: the list with real line breaks, the ticked partition box, four enabled
  // controls, OK off for the empty list, OK off for the empty source, the partitions button off
  // after unticking, and both disk controls off once the dialog is to choose the card.
  EXPECT_EQ(seen, (std::vector<std::string>{"SYSTEM:*\r\nUSER:*", "ticked", "1111", "0", "0", "0", "00"}));

  // The state helper keeps appending to the same vector, so it has to be emptied before the second
  // dialog.
  seen.clear();
  Insert("CFBackupFiles", IDD_CF_BACKUP_FILES, [&](HWND h) {
    state(h, {IDOK, IDC_CFE_DISK_NUMBER});
    // The number field of a new line already shows 1 although it is disabled, because the dialog
    // is to choose the card.
    seen.push_back(wintest::ControlText(h, IDC_CFE_DISK_NUMBER).str());
    wintest::TypeText(h, IDC_CFF_FILE_LIST, "*");
    state(h, {IDOK});
    wintest::TypeText(h, IDC_CFF_TARGET, "C:\\b");
    state(h, {IDOK});
    wintest::TypeText(h, IDC_CFF_FILE_LIST, "");
    state(h, {IDOK});
  }, false);
  // OK needs both the list and the target: it is 0 at opening and with the list alone, 1 with
  // both, and 0 again once the list is emptied. The "1" in second place is the text of the number
  // field, not a state.
  EXPECT_EQ(seen, (std::vector<std::string>{"00", "1", "0", "1", "0"}));
}

TEST_F(CFFileEditors, RefusedValuesKeepTheDialogOpen) {
  // A list of 8191 characters is the longest accepted; one more is refused with the limit named in
  // the message.
  const std::string list8191(8191, 'f');
  const std::string list8192(8192, 'f');
  // 8186 characters and one line break: 8190 as written, with the break as four characters.
  const std::string broken8190 = std::string(8186, 'f') + "\r\nx";
  // In the control this text has 8188 + 2 + 1 = 8191 characters and would fit. Written out, the
  // break takes four characters, which makes 8188 + 4 + 1 = 8193, so the refusal shows that the
  // written form is measured.
  const std::string broken8192 = std::string(8188, 'f') + "\r\nx";
  // "C:\" has 3 characters and 257 follow, 260 in all: one above the 259 that the message for the
  // folder fields names.
  const std::string folder260 = "C:\\" + std::string(257, 'd');
  auto backup = [](const std::string& list, const std::string& target) {
    return Steps({Type(IDC_CFF_FILE_LIST, list.c_str()), Type(IDC_CFF_TARGET, target.c_str())});
  };
  auto restore = [](const std::string& source, const std::string& list) {
    return Steps({Type(IDC_CFF_SOURCE, source.c_str()), Type(IDC_CFF_FILE_LIST, list.c_str())});
  };
  // The columns are a label, the line to edit or null, the keyword, the template, the change, the
  // expected message with 0 for acceptance, the control that gets the focus, and a text the
  // message must contain. "source before the list" breaks both fields and expects the source to be
  // reported. In the last row nothing is typed: the quoted loader name contains "DATA1=", which
  // would look like a size item, so OK refuses and points to the partitions button.
  RunChecks({
      {"list of 8191", nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES, backup(list8191, "C:\\b"), 0, 0},
      {"list of 8192", nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES, backup(list8192, "C:\\b"),
       AFX_IDP_PARSE_STRING_SIZE, IDC_CFF_FILE_LIST, "8191"},
      {"break counted as written", nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES, backup(broken8190, "C:\\b"), 0, 0},
      {"break beyond the field", nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES, backup(broken8192, "C:\\b"),
       AFX_IDP_PARSE_STRING_SIZE, IDC_CFF_FILE_LIST, "8191"},
      {"quote in the list", nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES, backup("a\"b", "C:\\b"),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CFF_FILE_LIST, "'\"'"},
      {"quote in the target", nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES, backup("*", "C:\\\"b"),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CFF_TARGET, "'\"'"},
      {"target of 260", nullptr, "CFBackupFiles", IDD_CF_BACKUP_FILES, backup("*", folder260),
       AFX_IDP_PARSE_STRING_SIZE, IDC_CFF_TARGET, "259"},
      {"source of 260", nullptr, "CFRestoreFiles", IDD_CF_RESTORE_FILES, restore(folder260, "*"),
       AFX_IDP_PARSE_STRING_SIZE, IDC_CFF_SOURCE, "259"},
      {"source before the list", nullptr, "CFRestoreFiles", IDD_CF_RESTORE_FILES, restore("C:\\\"", list8192),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CFF_SOURCE, "'\"'"},
      {"list of 8192 restored", nullptr, "CFRestoreFiles", IDD_CF_RESTORE_FILES, restore("C:\\b", list8192),
       AFX_IDP_PARSE_STRING_SIZE, IDC_CFF_FILE_LIST, "8191"},
      {"disk number not a number", nullptr, "CFRestoreFiles", IDD_CF_RESTORE_FILES,
       Steps({restore("C:\\b", "*"), Click(IDC_CFE_DISK_FIXED), Type(IDC_CFE_DISK_NUMBER, "99999999999")}),
       AFX_IDP_PARSE_INT, IDC_CFE_DISK_NUMBER},
      {"kept item holding a size key",
       "CFRestoreFiles \"C:\\b\", \"*\", \"1\", \"SYSTEM=20 BOOTLOADER='a DATA1=3'\"", "", IDD_CF_RESTORE_FILES, {},
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CFF_PARTITIONS, "\"DATA1=\""},
  });
}

// Everything typed before the browse button is pressed must still be in the composed line
// afterwards: the list, the disk mode and the number for the backup, the list for the restore.
TEST_F(CFFileEditors, FolderBrowsingKeepsWhatTheUserSet) {
  const fs::path folder = root_ / "picked";
  fs::create_directories(folder);
  const std::string win = cftest::Win(folder);
  const TRun backup = Insert("CFBackupFiles", IDD_CF_BACKUP_FILES, [&](HWND h) {
    wintest::TypeText(h, IDC_CFF_FILE_LIST, "USER:*");
    wintest::PressButton(h, IDC_CFE_DISK_FIXED);
    wintest::TypeText(h, IDC_CFE_DISK_NUMBER, "3");
    // The answer has to be in place before the button is pressed, because the press itself brings
    // up the folder browser.
    wintest::AnswerFolderBrowser(win.c_str());
    wintest::PressButton(h, IDC_CFF_BROWSE);
  });
  EXPECT_EQ(backup.lines, "CFBackupFiles \"3\", \"USER:*\", \"" + win + "\"");
  const TRun restore = Insert("CFRestoreFiles", IDD_CF_RESTORE_FILES, [&](HWND h) {
    wintest::TypeText(h, IDC_CFF_FILE_LIST, "*");
    wintest::AnswerFolderBrowser(win.c_str());
    wintest::PressButton(h, IDC_CFF_BROWSE);
  });
  EXPECT_EQ(restore.lines, "CFRestoreFiles \"" + win + "\", \"*\", \"\"");
}

TEST_F(CFFileEditors, CardChoiceTakesTheChosenRowsNumber) {
  // Three cards give rows 0 to 2. Row 2 is the third card, and the line carries its number counted
  // from 1, so "1" becomes "3".
  SetCards({32ull << 20, 64ull << 20, 128ull << 20});
  const TRun r = Edit("CFBackupFiles \"1\", \"*\", \"C:\\b\"", IDD_CF_BACKUP_FILES, ChooseCard(2));
  EXPECT_EQ(r.lines, "CFBackupFiles \"3\", \"*\", \"C:\\b\"");
  // A cancelled choice keeps the number.
  const TRun kept = Edit("CFRestoreFiles \"C:\\b\", \"*\", \"2\"", IDD_CF_RESTORE_FILES, [&](HWND h) {
    // The reply to the selection dialog is registered first, since pressing the button opens that
    // dialog and the press would otherwise have nobody to answer it.
    wintest::RespondToDialog(IDD_SELECT_DISK, [&](HWND d) { wintest::PressButton(d, IDCANCEL); }, 1);
    wintest::PressButton(h, IDC_CFE_SELECT_DISK);
  });
  EXPECT_EQ(kept.lines, "CFRestoreFiles \"C:\\b\", \"*\", \"2\"");
}

TEST_F(CFFileEditors, CancelChangesNothing) {
  EXPECT_EQ(Edit("CFBackupFiles \"\", \"*\", \"C:\\b\"", IDD_CF_BACKUP_FILES, Type(IDC_CFF_TARGET, "C:\\x"), false).lines,
            "CANCEL");
  // The partition dialog is confirmed on its own here, yet its result is dropped with the rest
  // when the outer dialog is cancelled.
  EXPECT_EQ(Edit("CFRestoreFiles \"C:\\b\", \"*\", \"2\"", IDD_CF_RESTORE_FILES, Partitions(1, 0), false).lines,
            "CANCEL");
  // The settings text stays empty, so neither of the cancelled dialogs has stored anything.
  EXPECT_EQ(Ini(), "");
}

// The canonical lines of these keywords come back unchanged; odd lines are refused or stable.
TEST_F(CFFileEditors, LinesComeBackUnchangedOrStable) {
  const std::pair<const char*, UINT> canonical[] = {
      {"CFBackupFiles \"\", \"SYSTEM:*|DATA1:*.qv\", \"C:\\b\"", IDD_CF_BACKUP_FILES},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=20 DATA1=40\"", IDD_CF_RESTORE_FILES},
      {"CFRestoreFiles \"C:\\b\", \"SYSTEM:*\\r\\nUSER:*\", \"1, FIXED_DISKS\"", IDD_CF_RESTORE_FILES},
  };
  for (const auto& [line, id] : canonical) {
    wintest::ClearRecords();
    EXPECT_EQ(Edit(line, id).lines, line);
    EXPECT_EQ(Confirmed(line), line);
  }
  // With 9000 characters the list exceeds the 8191 of the field and the line gets no editor at
  // all, whereas the list of exactly 8191 below is expected back unchanged.
  const std::string list9000 = "CFBackupFiles \"\", \"" + std::string(9000, 'f') + "\", \"C:\\b\"";
  const std::string list8191 = "CFBackupFiles \"\", \"" + std::string(8191, 'f') + "\", \"C:\\b\"";
  // A null expectation means the line comes back as it was. "REFUSED" and "NO_EDITOR" are results,
  // not lines. Of repeated BOOTLOADER or FILESYSTEM items the first is kept, and a loader value
  // with an unclosed quote is carried along as it stands.
  const struct {
    std::string line;
    const char* expected;
  } odd[] = {
      {list9000, "NO_EDITOR"},
      {list8191, nullptr},
      // A number without digits reads as card 0 (for the run as well), which is kept.
      {"CFBackupFiles \"x, FIXED_DISKS\", \"*\", \"C:\\b\"", "CFBackupFiles \"0, FIXED_DISKS\", \"*\", \"C:\\b\""},
      {"CFBackupFiles \"99999999999\", \"*\", \"C:\\b\"", "CFBackupFiles \"2147483647\", \"*\", \"C:\\b\""},
      {"CFBackupFiles \"\", \"a\\r\\n\\r\\nb\\r\", \"C:\\b\"", nullptr},
      {"CFBackupFiles \"\", \"\", \"C:\\b\"", "REFUSED"},
      {"CFRestoreFiles \"\", \"*\", \"\"", "REFUSED"},
      // A SYSTEM size of 0 gives no partition text: the line then does not partition.
      {"CFRestoreFiles \"C:\\b\", \"*\", \"\", \"SYSTEM=0 USER=5\"", "CFRestoreFiles \"C:\\b\", \"*\", \"\""},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"\", \"SYSTEM=5 BOOTLOADER='x\"",
       "CFRestoreFiles \"C:\\b\", \"*\", \"\", \"QUICKFORMAT=1 SYSTEM=5 BOOTLOADER='x\""},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"\", \"SYSTEM=5 FILESYSTEM=FAT\"", "NO_EDITOR"},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"\", \"SYSTEM=5 BOOTLOADER=a BOOTLOADER=b FILESYSTEM=AUTO FILESYSTEM=x\"",
       "CFRestoreFiles \"C:\\b\", \"*\", \"\", \"QUICKFORMAT=1 SYSTEM=5 BOOTLOADER=a FILESYSTEM=AUTO\""},
  };
  // Each odd line is confirmed once against its expectation and then once more: whatever the first
  // pass wrote must be a fixed point, so repeated opening cannot change a line further.
  for (const auto& c : odd) {
    const std::string got = Confirmed(c.line);
    // The failure text is cut to 80 characters because two of the lines are thousands of
    // characters long.
    EXPECT_EQ(got, c.expected ? c.expected : c.line) << c.line.substr(0, 80);
    // These two results are not lines and cannot be confirmed a second time.
    if (got == "REFUSED" || got == "NO_EDITOR") continue;
    EXPECT_EQ(Confirmed(got), got) << c.line.substr(0, 80);
  }
}

// The kept part is copied as written, with its case, quotes and the tab between two items. Keys
// match in either case but as whole words, so XBOOTLOADER is not taken. A quoted value may contain
// blanks, an unclosed quote runs to the end of the text and swallows the FILESYSTEM item behind
// it, and a second BOOTLOADER is dropped.
TEST_F(CFFileEditors, KeptItemsOfAnOptionText) {
  const struct {
    const char* text;
    const char* kept;
  } cases[] = {
      {"", ""},
      {"QUICKFORMAT=1 SYSTEM=20", ""},
      {"BOOTLOADER=MSDOS SYSTEM=20", "BOOTLOADER=MSDOS"},
      {"SYSTEM=20 filesystem=auto bootloader='a b'", "filesystem=auto bootloader='a b'"},
      {"SYSTEM=20\tBOOTLOADER=x\tFILESYSTEM=AUTO", "BOOTLOADER=x\tFILESYSTEM=AUTO"},
      {"XBOOTLOADER=x SYSTEM=1", ""},
      {"BOOTLOADER='open FILESYSTEM=AUTO", "BOOTLOADER='open FILESYSTEM=AUTO"},
      {"FILESYSTEM=AUTO BOOTLOADER=a BOOTLOADER=b", "FILESYSTEM=AUTO BOOTLOADER=a"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetUnshownPartitionItems(c.text).str(), c.kept) << c.text;
}

}  // namespace

}  // namespace test_cffile_editors
