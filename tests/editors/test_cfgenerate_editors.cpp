// The CompactFlash generation and image editors: the lines they write (byte for byte, read back
// by the parser, re-opened and confirmed unchanged), the size proposals, the scan of a command
// list over fixture module and update files, the checks of OK with their focus, Cancel, the
// browse buttons and the card choice on the real disk-selection dialog.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "../compactflash/updatebuilder.h"
#include "compactflash/cfengine.h"
#include "compactflash/jtupdatefile.h"
#include "core/globals.h"
#include "editors/cfcardchoice.h"
#include "editors/cfgenerateeditors.h"
#include "line_table.h"
#include "platform/rawdisk.h"
#include "resources/dlg_cf.h"
#include "platform/win/controls.h"
#include "resources/dlg_cfeditors_gen.h"
#include "resources/dlg_editors.h"

namespace {

using edtest::Click;
using edtest::EditorLines;
using edtest::EditorTest;
using edtest::Steps;
using edtest::Tick;
using edtest::Type;
namespace fs = std::filesystem;

// The 64-bit type matters: products such as 5 * 1024 * kMiB are above 4 GiB and would not fit into
// 32 bits.
constexpr uint64_t kMiB = 1048576;

// Fixture files live under host paths, while the command lines and the editors work with Windows
// paths, so paths pass through here before they go into a line or a field.
std::string Win(const fs::path& p) { return HostToWindowsPath(p.string().c_str()).GetString(); }

// Creates the parent folders as needed and writes in binary mode, so the CR LF line ends of the
// command lists reach the file exactly as given.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// ---- the lines ------------------------------------------------------------------------------------

TEST_F(EditorLines, CFGenerate) {
  // Fields that are zero or off do not appear in the record text: DYNAMIC shows no fixedLayout,
  // NORMAL no safe, a size of 0 no entry and an unticked quick format no quick. The text "CANCEL"
  // is expected where OK stays disabled and no line can come out. The size proposals depend on
  // both choices: SAFE gives 10/10/10/0 FIXED and 30/35/35/0 DYNAMIC, NORMAL gives 30/0/0/0 and
  // 100/0/0/0.
  RunTable({
      // A new line: SAFE, FIXED, quick format on, 10/10/10/0, the dialog chooses the card.
      {nullptr, "CFGenerate", IDD_CF_GENERATE, Type(IDC_CFE_LIST, "C:\\l\\a.xcl"),
       "CFGenerate \"C:\\l\\a.xcl\", \"\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"",
       "list=C:\\l\\a.xcl|disk=-1|safe=1|fixedLayout=1|sys=10|d1=10|d2=10|quick=1"},
      // No command list: OK stays disabled.
      {nullptr, "CFGenerate", IDD_CF_GENERATE, {}, "CANCEL", nullptr},
      {nullptr, "CFGenerate", IDD_CF_GENERATE,
       Steps({Type(IDC_CFE_LIST, "a.xcl"), Click(IDC_CFE_DISK_GIVEN), Type(IDC_CFE_DISK_NUMBER, "2"),
              Tick(IDC_CFE_FIXED_DISKS)}),
       "CFGenerate \"a.xcl\", \"2, FIXED_DISKS\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"",
       "list=a.xcl|disk=2|fixed=1|safe=1|fixedLayout=1|sys=10|d1=10|d2=10|quick=1"},
      // In disk mode 0 the number is neither checked nor written; fixed disks alone.
      {nullptr, "CFGenerate", IDD_CF_GENERATE,
       Steps({Type(IDC_CFE_LIST, "a.xcl"), Type(IDC_CFE_DISK_NUMBER, "0"), Tick(IDC_CFE_FIXED_DISKS)}),
       "CFGenerate \"a.xcl\", \"FIXED_DISKS\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"",
       nullptr},
      // DYNAMIC proposes 30/35/35/0, then NORMAL 100/0/0/0.
      {nullptr, "CFGenerate", IDD_CF_GENERATE,
       Steps({Type(IDC_CFE_LIST, "a.xcl"), Click(IDC_CFE_SIZE_DYNAMIC)}),
       "CFGenerate \"a.xcl\", \"\", \"SAFE\", \"DYNAMIC\", \"QUICKFORMAT=1 SYSTEM=30 DATA1=35 DATA2=35 USER=0\"",
       "list=a.xcl|disk=-1|safe=1|sys=30|d1=35|d2=35|quick=1"},
      {nullptr, "CFGenerate", IDD_CF_GENERATE,
       Steps({Type(IDC_CFE_LIST, "a.xcl"), Click(IDC_CFE_SIZE_DYNAMIC), Click(IDC_CFE_NORMAL)}),
       "CFGenerate \"a.xcl\", \"\", \"NORMAL\", \"DYNAMIC\", \"QUICKFORMAT=1 SYSTEM=100 DATA1=0 DATA2=0 USER=0\"",
       "list=a.xcl|disk=-1|sys=100|quick=1"},
      {nullptr, "CFGenerate", IDD_CF_GENERATE, Steps({Type(IDC_CFE_LIST, "a.xcl"), Click(IDC_CFE_NORMAL)}),
       "CFGenerate \"a.xcl\", \"\", \"NORMAL\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=30 DATA1=0 DATA2=0 USER=0\"", nullptr},
      // An existing line keeps its sizes through the opening ...
      {"CFGenerate \"a.xcl\", \"3\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=7 DATA2=7 USER=4\"", "",
       IDD_CF_GENERATE, Tick(IDC_CFE_QUICK_FORMAT, 0),
       "CFGenerate \"a.xcl\", \"3\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=0 SYSTEM=20 DATA1=7 DATA2=7 USER=4\"",
       "list=a.xcl|disk=3|safe=1|fixedLayout=1|sys=20|d1=7|d2=7|user=4"},
      // ... and the next module-system click replaces them by the proposal.
      {"CFGenerate \"a.xcl\", \"3\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=7 DATA2=7 USER=4\"", "",
       IDD_CF_GENERATE, Click(IDC_CFE_SAFE),
       "CFGenerate \"a.xcl\", \"3\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"", nullptr},
      // DATA2 follows DATA1 in both columns.
      {"CFGenerate \"a.xcl\", \"\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"", "",
       IDD_CF_GENERATE, Type(IDC_CFE_MB_DATA1, "44"),
       "CFGenerate \"a.xcl\", \"\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=44 DATA2=44 USER=0\"", nullptr},
      {"CFGenerate \"a.xcl\", \"\", \"SAFE\", \"DYNAMIC\", \"QUICKFORMAT=1 SYSTEM=30 DATA1=35 DATA2=35 USER=0\"", "",
       IDD_CF_GENERATE, Type(IDC_CFE_PC_DATA1, "20"),
       "CFGenerate \"a.xcl\", \"\", \"SAFE\", \"DYNAMIC\", \"QUICKFORMAT=1 SYSTEM=30 DATA1=20 DATA2=20 USER=0\"", nullptr},
      // The folder copy: folder appended; unticked, the folder is dropped.
      {nullptr, "CFGenerate", IDD_CF_GENERATE,
       Steps({Type(IDC_CFE_LIST, "a.xcl"), Tick(IDC_CFE_COPY_FOLDER), Type(IDC_CFE_USER_FOLDER, "C:\\u x"),
              Type(IDC_CFE_MB_USER, "5")}),
       "CFGenerate \"a.xcl\", \"\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=5\", \"C:\\u x\"",
       "list=a.xcl|disk=-1|safe=1|fixedLayout=1|sys=10|d1=10|d2=10|user=5|folder=C:\\u x|quick=1"},
      {"CFGenerate \"a.xcl\", \"\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=5\", \"C:\\u\"",
       "", IDD_CF_GENERATE, Tick(IDC_CFE_COPY_FOLDER, 0),
       "CFGenerate \"a.xcl\", \"\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=5\"", nullptr},
      // The folder box ticked without a folder: OK stays disabled.
      {nullptr, "CFGenerate", IDD_CF_GENERATE, Steps({Type(IDC_CFE_LIST, "a.xcl"), Tick(IDC_CFE_COPY_FOLDER)}),
       "CANCEL", nullptr},
      // An emptied size field is written as 0.
      {nullptr, "CFGenerate", IDD_CF_GENERATE, Steps({Type(IDC_CFE_LIST, "a.xcl"), Type(IDC_CFE_MB_SYSTEM, "")}),
       "CFGenerate \"a.xcl\", \"\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=0 DATA1=10 DATA2=10 USER=0\"", nullptr},
  });
}

// The image line has no disk text and no FIXED or DYNAMIC argument; its third argument is the
// module system and the sizes follow directly. A module-system click replaces the sizes of an
// edited line, as the last row shows with 12/0/0/0 turning into 10/10/10/0, while unticking quick
// format leaves them alone.
TEST_F(EditorLines, CFCreateImage) {
  RunTable({
      {nullptr, "CFCreateImage", IDD_CF_CREATE_IMAGE,
       Steps({Type(IDC_CFE_LIST, "a.xcl"), Type(IDC_CFE_IMAGE, "C:\\img\\i.zp2")}),
       "CFCreateImage \"a.xcl\", \"C:\\img\\i.zp2\", \"SAFE\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"",
       "list=a.xcl|image=C:\\img\\i.zp2|safe=1|sys=10|d1=10|d2=10|quick=1"},
      // Both files are needed.
      {nullptr, "CFCreateImage", IDD_CF_CREATE_IMAGE, Type(IDC_CFE_LIST, "a.xcl"), "CANCEL", nullptr},
      {nullptr, "CFCreateImage", IDD_CF_CREATE_IMAGE, Type(IDC_CFE_IMAGE, "i.zp2"), "CANCEL", nullptr},
      // NORMAL proposes 30/0/0/0; DATA1 stays editable and DATA2 follows it.
      {nullptr, "CFCreateImage", IDD_CF_CREATE_IMAGE,
       Steps({Type(IDC_CFE_LIST, "a.xcl"), Type(IDC_CFE_IMAGE, "i.zp2"), Click(IDC_CFE_NORMAL)}),
       "CFCreateImage \"a.xcl\", \"i.zp2\", \"NORMAL\", \"QUICKFORMAT=1 SYSTEM=30 DATA1=0 DATA2=0 USER=0\"",
       "list=a.xcl|image=i.zp2|sys=30|quick=1"},
      {nullptr, "CFCreateImage", IDD_CF_CREATE_IMAGE,
       Steps({Type(IDC_CFE_LIST, "a.xcl"), Type(IDC_CFE_IMAGE, "i.zp2"), Click(IDC_CFE_NORMAL),
              Type(IDC_CFE_MB_DATA1, "3")}),
       "CFCreateImage \"a.xcl\", \"i.zp2\", \"NORMAL\", \"QUICKFORMAT=1 SYSTEM=30 DATA1=3 DATA2=3 USER=0\"", nullptr},
      {"CFCreateImage \"a.xcl\", \"i.zp2\", \"SAFE\", \"QUICKFORMAT=1 SYSTEM=12 DATA1=8 DATA2=8 USER=5\", \"C:\\u\"", "",
       IDD_CF_CREATE_IMAGE, Tick(IDC_CFE_QUICK_FORMAT, 0),
       "CFCreateImage \"a.xcl\", \"i.zp2\", \"SAFE\", \"QUICKFORMAT=0 SYSTEM=12 DATA1=8 DATA2=8 USER=5\", \"C:\\u\"",
       "list=a.xcl|image=i.zp2|safe=1|sys=12|d1=8|d2=8|user=5|folder=C:\\u"},
      {"CFCreateImage \"a.xcl\", \"i.zp2\", \"NORMAL\", \"QUICKFORMAT=1 SYSTEM=12 DATA1=0 DATA2=0 USER=0\"", "",
       IDD_CF_CREATE_IMAGE, Click(IDC_CFE_SAFE),
       "CFCreateImage \"a.xcl\", \"i.zp2\", \"SAFE\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"", nullptr},
  });
}

TEST_F(EditorLines, CFCreateImageFromCFAndCFRestore) {
  // The number 300 passes here although the generation editor refuses 255, because these editors
  // write the number unchecked. A CFRestore line without a third argument opens with quick format
  // on and is written back with QUICKFORMAT=1, so the argument is present after any OK in these
  // rows.
  RunTable({
      {nullptr, "CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF, Type(IDC_CFE_IMAGE_FILE, "C:\\i.zp2"),
       "CFCreateImageFromCF \"\", \"C:\\i.zp2\"", "disk=-1|image=C:\\i.zp2"},
      {nullptr, "CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF, {}, "CANCEL", nullptr},
      {nullptr, "CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF,
       Steps({Type(IDC_CFE_IMAGE_FILE, "i.zp2"), Tick(IDC_CFE_FIXED_DISKS)}), "CFCreateImageFromCF \"FIXED_DISKS\", \"i.zp2\"",
       "disk=-1|fixed=1|image=i.zp2"},
      {nullptr, "CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF,
       Steps({Type(IDC_CFE_IMAGE_FILE, "i.zp2"), Click(IDC_CFE_DISK_GIVEN), Type(IDC_CFE_DISK_NUMBER, "300"),
              Tick(IDC_CFE_FIXED_DISKS)}),
       "CFCreateImageFromCF \"300, FIXED_DISKS\", \"i.zp2\"", "disk=300|fixed=1|image=i.zp2"},
      // Disk mode 1 with an empty number writes an empty disk text.
      {nullptr, "CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF,
       Steps({Type(IDC_CFE_IMAGE_FILE, "i.zp2"), Click(IDC_CFE_DISK_GIVEN)}), "CFCreateImageFromCF \"\", \"i.zp2\"",
       nullptr},
      {"CFCreateImageFromCF \"4\", \"i.zp2\"", "", IDD_CF_CREATE_IMAGE_FROM_CF, Click(IDC_CFE_DISK_DIALOG),
       "CFCreateImageFromCF \"\", \"i.zp2\"", nullptr},
      {"CFRestore \"1\", \"i.zp2\"", "", IDD_CF_RESTORE, {}, "CFRestore \"1\", \"i.zp2\", \"QUICKFORMAT=1\"",
       "disk=1|image=i.zp2|quick=1"},
      // With the box cleared the third argument is QUICKFORMAT=0.
      {"CFRestore \"1\", \"i.zp2\", \"QUICKFORMAT=1\"", "", IDD_CF_RESTORE, Tick(IDC_CFE_QUICK_FORMAT, 0),
       "CFRestore \"1\", \"i.zp2\", \"QUICKFORMAT=0\"", "disk=1|image=i.zp2"},
      {nullptr, "CFRestore", IDD_CF_RESTORE, Type(IDC_CFE_IMAGE_FILE, "C:\\b.zp"),
       "CFRestore \"\", \"C:\\b.zp\", \"QUICKFORMAT=1\"", "disk=-1|image=C:\\b.zp|quick=1"},
  });
}

// Kept as the line's reader reads it: the image editors do not check the number, so "5x" is
// written as typed (and reads back as card 5), and the unread rest of a disk text is dropped.
TEST_F(EditorTest, ImageEditorsWriteTheDiskNumberAsTyped) {
  // Inserts a line for the keyword with a given card number; the image file is typed first because
  // OK stays disabled without one.
  auto run = [&](const char* keyword, UINT templ, const char* number) {
    return Insert(keyword, templ,
                  Steps({Type(IDC_CFE_IMAGE_FILE, "i.zp2"), Click(IDC_CFE_DISK_GIVEN), Type(IDC_CFE_DISK_NUMBER, number)}))
        .lines;
  };
  EXPECT_EQ(run("CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF, "5x"), "CFCreateImageFromCF \"5x\", \"i.zp2\"");
  EXPECT_EQ(run("CFRestore", IDD_CF_RESTORE, "0"), "CFRestore \"0\", \"i.zp2\", \"QUICKFORMAT=1\"");
  // The same "5x" ends differently when it comes from a line: opening reads it into the record as
  // the number 5, and the field is filled from that. Text typed into the field, as above, goes
  // into the line untouched.
  EXPECT_EQ(Edit("CFRestore \"5x\", \"i.zp2\"", IDD_CF_RESTORE).lines, "CFRestore \"5\", \"i.zp2\", \"QUICKFORMAT=1\"");
  // A number too large for the record is held at 2147483647, the largest 32-bit signed value, and
  // does not wrap round.
  EXPECT_EQ(Edit("CFCreateImageFromCF \"99999999999\", \"i.zp2\"", IDD_CF_CREATE_IMAGE_FROM_CF).lines,
            "CFCreateImageFromCF \"2147483647\", \"i.zp2\"");
}

// Every canonical line of these keywords comes back unchanged, with the window and without.
TEST_F(EditorTest, CanonicalLinesComeBackUnchanged) {
  const struct {
    const char* line;
    UINT templ;
  } lines[] = {
      {"CFGenerate \"C:\\a.xcl\", \"2, FIXED_DISKS\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"",
       IDD_CF_GENERATE},
      {"CFCreateImage \"a.xcl\", \"i.zp2\", \"SAFE\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=5\", \"C:\\u\"",
       IDD_CF_CREATE_IMAGE},
      {"CFCreateImageFromCF \"1\", \"i.zp2\"", IDD_CF_CREATE_IMAGE_FROM_CF},
      {"CFCreateImageFromCF \"FIXED_DISKS\", \"i.zp2\"", IDD_CF_CREATE_IMAGE_FROM_CF},
      {"CFRestore \"1, FIXED_DISKS\", \"i.zp2\", \"QUICKFORMAT=0\"", IDD_CF_RESTORE},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.line);
    // This pass opens the dialog and presses OK without a change; the call to ConfirmLineUnchanged
    // below must give the same line without a window.
    EXPECT_EQ(Edit(l.line, l.templ).lines, l.line);
    TXclParseEnv env;
    // This is the setting a line without a QUICKFORMAT item falls back to; it is set explicitly so
    // that the result does not depend on the default of a fresh environment.
    env.quickFormatDefault = 1;
    CStringArray out;
    // An assertion rather than an expectation, because the output array is worth comparing only
    // when a line was composed.
    ASSERT_EQ(ConfirmLineUnchanged(l.line, env, out), EDITOR_CONFIRM_COMPOSED);
    EXPECT_EQ(edtest::Join(out), l.line);
  }
  // The one canonical line that copies a folder onto a USER partition of 0 is refused at OK, as
  // the generation editor refuses every folder copy without a USER size; nothing is written.
  const char* refused =
      "CFGenerate \"C:\\a.xcl\", \"\", \"NORMAL\", \"DYNAMIC\", \"QUICKFORMAT=0 SYSTEM=100 DATA1=0 DATA2=0 USER=0\", \"C:\\u\"";
  // SYSTEM=100 takes the whole card and leaves USER=0, so there is no room for the folder named in
  // the last argument, and OK refuses although nothing was changed.
  edtest::TRun r = Edit(refused, IDD_CF_GENERATE);
  EXPECT_EQ(r.lines, "CANCEL");
  EXPECT_TRUE(r.refused);
  ASSERT_EQ(r.boxes.size(), 1u);
  CString text;
  // The expected text is loaded from the string resource, so the comparison follows the resource
  // if its wording changes.
  text.LoadString(IDS_CFE_USER_TOO_SMALL);
  EXPECT_EQ(r.boxes[0], text);
  TXclParseEnv env;
  CStringArray out;
  // The way without a window applies the same OK rule and reports the refusal as its own result,
  // not as a composed line.
  EXPECT_EQ(ConfirmLineUnchanged(refused, env, out), EDITOR_CONFIRM_REFUSED);
  // With a USER size it comes back as it was.
  const char* sized =
      "CFGenerate \"C:\\a.xcl\", \"\", \"NORMAL\", \"DYNAMIC\", \"QUICKFORMAT=0 SYSTEM=90 DATA1=0 DATA2=0 USER=10\", \"C:\\u\"";
  // 90 + 10 = 100 satisfies the percent limit, and a USER size above 0 satisfies the rule for the
  // folder copy, so the line passes both checks.
  EXPECT_EQ(Edit(sized, IDD_CF_GENERATE).lines, sized);
}

// ---- the proposals --------------------------------------------------------------------------------

TEST(CFSizeProposals, GenerationAndImageTables) {
  // 512 * 1048576 = 536870912 bytes, a card of exactly 512 MiB, so the expected values can be
  // worked out in whole MiB.
  const uint64_t card512 = 536870912;
  // With a target, SAFE takes SYSTEM = (update + 1 MiB) / 1 MiB, cut off and raised to an even
  // number. DATA1 and DATA2 are (modules + 1 MiB) / 1 MiB each, or half of what a known card
  // leaves: (512 - 6) / 2 = 253. NORMAL takes the whole card when it is known, else (2 * (modules
  // + 1.5 MiB) + update) / 1 MiB: for 3000000 and 5000000 bytes that is 14145728 / 1048576, cut
  // off to 13.
  const struct {
    const char* what;
    bool image;
    int system;  // 0 SAFE, 1 NORMAL
    int mode;    // 0 FIXED, 1 DYNAMIC
    // The index found by the scan, with -1 for no target. Without a target the sizes in bytes are
    // ignored and the standard values apply, even when a card is given.
    int target;
    // Already at the largest 32-bit value in one row: adding 1 MiB in 32 bits would wrap to almost
    // nothing, while the expected result is 4096.
    uint32_t update;
    // The sum of the module files in bytes. 5 GiB are 5120 MiB, which with the extra one gives
    // DATA sizes of 5121.
    uint64_t modules;
    // The card size in bytes, where 0 means that no card is known. A card no larger than SYSTEM
    // leaves DATA at 0 and not at a negative or wrapped value: 4 MiB and 6 MiB both give 0 beside
    // a SYSTEM of 6, and 8 MiB give (8 - 6) / 2 = 1.
    uint64_t card;
    // In the order SYSTEM, DATA1, DATA2, USER. Sizes beyond the signed 32-bit range are held at
    // 2147483647: 1 << 52 bytes are 1 << 32 MiB and end there.
    TCFSizes expected;
  } rows[] = {
      {"safe fixed, no target", false, 0, 0, -1, 5000000, 3000000, card512, {10, 10, 10, 0}},
      {"safe dynamic, no target", false, 0, 1, -1, 0, 0, 0, {30, 35, 35, 0}},
      {"normal fixed, no target", false, 1, 0, -1, 0, 0, card512, {30, 0, 0, 0}},
      {"normal dynamic, no target", false, 1, 1, -1, 0, 0, 0, {100, 0, 0, 0}},
      {"safe: 5.77 truncated to 5, odd, raised to 6", false, 0, 0, 3, 5000000, 0, 0, {6, 1, 1, 0}},
      {"safe with a card", false, 0, 0, 3, 5000000, 0, card512, {6, 253, 253, 0}},
      {"safe dynamic: the same", false, 0, 1, 3, 5000000, 0, card512, {6, 253, 253, 0}},
      {"safe, modules without a card", false, 0, 0, 2, 1, 3 * kMiB - 1, 0, {2, 3, 3, 0}},
      {"normal fixed without a card", false, 1, 0, 9, 5000000, 3000000, 0, {13, 0, 0, 0}},
      {"normal with a card", false, 1, 1, 9, 5000000, 3000000, card512, {512, 0, 0, 0}},
      {"card smaller than SYSTEM: DATA 0", false, 0, 0, 3, 5000000, 0, 4 * kMiB, {6, 0, 0, 0}},
      {"card exactly SYSTEM: DATA 0", false, 0, 0, 3, 5000000, 0, 6 * kMiB, {6, 0, 0, 0}},
      {"card one DATA pair above SYSTEM", false, 0, 0, 3, 5000000, 0, 8 * kMiB, {6, 1, 1, 0}},
      {"update size near 4 GiB does not wrap", false, 0, 0, 4, 0xFFFFFFFFu, 0, 0, {4096, 1, 1, 0}},
      {"module sum above 4 GiB does not wrap", false, 0, 0, 4, 0, 5 * 1024 * kMiB, 0, {2, 5121, 5121, 0}},
      {"DATA clamped to the written range", false, 0, 0, 4, 0, 1ull << 52, 0, {2, 2147483647, 2147483647, 0}},
      {"card size clamped", false, 1, 0, 9, 0, 0, 1ull << 62, {2147483647, 0, 0, 0}},
      {"normal, module sum above 4 GiB", false, 1, 0, 9, 0, 5 * 1024 * kMiB, 0, {10243, 0, 0, 0}},
      {"image safe, no target", true, 0, 0, -1, 5000000, 0, 0, {10, 10, 10, 0}},
      {"image normal, no target", true, 1, 0, -1, 5000000, 0, 0, {30, 0, 0, 0}},
      {"image safe, empty update and modules", true, 0, 0, 3, 0, 0, 0, {6, 2, 2, 0}},
      {"image normal, empty update and modules", true, 1, 0, 3, 0, 0, 0, {10, 0, 0, 0}},
      {"image safe: an odd SYSTEM stays odd", true, 0, 0, 4, 5000000, 0, 0, {5, 2, 2, 0}},
      {"image normal", true, 1, 0, 9, 5000000, 3000000, 0, {13, 0, 0, 0}},
      {"image module sum above 4 GiB", true, 0, 0, 2, 1, 5 * 1024 * kMiB, 0, {1, 5121, 5121, 0}},
  };
  for (const auto& r : rows) {
    // A fresh scan for each row, because the image proposal writes replacement values into the
    // scan it is given and they must not reach the next row.
    TCFEditorScan scan;
    scan.targetIndex = r.target;
    scan.updateSize = r.update;
    scan.moduleSum = r.modules;
    // The image proposal has neither a size mode nor a card, so the mode and card columns of its
    // rows have no effect.
    TCFSizes got = r.image ? ProposeImageSizes(r.system, scan) : ProposeGenerateSizes(r.system, r.mode, scan, r.card);
    EXPECT_TRUE(got == r.expected) << r.what << ": " << got.system << "/" << got.data1 << "/" << got.data2 << "/"
                                   << got.user;
  }
}

TEST(CFSizeProposals, ImageProposalKeepsItsReplacementValues) {
  TCFEditorScan scan;
  scan.targetIndex = 3;
  ProposeImageSizes(0, scan);
  // An empty update counts as 5 MiB and an empty module sum as 1 MiB. With the extra MiB of the
  // formulas this gives SYSTEM 6 and DATA 2, the figures of the image row with empty update and
  // modules in the table above.
  EXPECT_EQ(scan.updateSize, 5242880u);
  EXPECT_EQ(scan.moduleSum, 1048576u);
  // A scan as constructed has no target, and in that case the proposal must leave its zeros alone.
  TCFEditorScan none;
  ProposeImageSizes(0, none);
  EXPECT_EQ(none.updateSize, 0u) << "no target: nothing replaced";
  // Targets 2 and 4 lead to SAFE (0) and 5 to NORMAL (1), which pins down the boundary between 4
  // and 5. No target counts as NORMAL as well.
  EXPECT_EQ(ModuleSystemForTarget(2), 0);
  EXPECT_EQ(ModuleSystemForTarget(4), 0);
  EXPECT_EQ(ModuleSystemForTarget(5), 1);
  EXPECT_EQ(ModuleSystemForTarget(-1), 1);
}

// ---- the scan -----------------------------------------------------------------------------------------

class CFScanTest : public EditorTest {
protected:
  // The base class is set up first because the fixture files are placed below root_. The global
  // base directory then points there, so that relative paths in the command lists resolve inside
  // the fixture; the old value is kept for TearDown.
  void SetUp() override {
    EditorTest::SetUp();
    oldBase_ = g_BaseDirectory;
    g_BaseDirectory = Win(root_).c_str();
    // Two modules of known sizes, an update file, and a module of type 18 that is no update file.
    mod1_ = updtest::Module("MODA", 3000);
    mod2_ = updtest::Module("MODB", 50000);
    // One update file with a 3 MiB image is stored below under several names. The bytes are the
    // same each time, so differences in the detected target come from the file name: JT894 gives
    // 3, JT893 gives 4, TQ639 gives 9 and XX123 gives none.
    update_ = updtest::UpdateFile({updtest::VersionSection("V2.80", "img", "mp", "sp"),
                                   updtest::ImageSection(updtest::Pattern(3 * kMiB, 1))});
    fs::create_directories(root_ / "sub");
    Put("a.qv", mod1_);
    Put("sub/b.qv", mod2_);
    Put("JT894sys.qv", update_);
    Put("TQ639sys.qv", update_);
    Put("XX123sys.qv", update_);
    Put("JT893sys.qv", update_);
    // It bears a name that would give a target, but its content cannot be read as an update file,
    // so the name alone must not be enough.
    Put("JT894bad.qv", updtest::Module("FAKEUPD", 100, 0x5A, 18));
    // The expected update size is taken from the reader's total, which is a different figure from
    // the length of the file on disk that enters the module sum.
    CJTUpdateFile reader;
    EXPECT_TRUE(reader.Open(Win(root_ / "JT894sys.qv").c_str()));
    total_ = static_cast<uint32_t>(reader.GetTotalSize());
  }
  // The global is put back before the base class cleans up, so later tests do not resolve paths
  // against this fixture's folder.
  void TearDown() override {
    g_BaseDirectory = oldBase_;
    EditorTest::TearDown();
  }
  void Put(const char* name, const qvtest::Bytes& b) { ASSERT_TRUE(qvtest::WriteFileBytes((root_ / name).string(), b)); }
  // A list of the given lines (CR LF), scanned into scan.
  std::string List(const std::string& lines) {
    // Each call overwrites the same list.xcl and returns the same path. A test that needs several
    // lists must scan one before it builds the next.
    fs::path p = root_ / "list.xcl";
    WriteText(p, lines);
    return Win(p);
  }
  std::string W(const char* name) { return Win(root_ / name); }
  // The line ends with CR LF, which some rows cut off again by taking two characters from the end,
  // to get a last line without a line end. The rest argument replaces the text behind the quoted
  // path.
  std::string Dl(const char* name, const char* rest = ", \"ROM\"") {
    return "Download \"" + W(name) + "\"" + rest + "\r\n";
  }
  uint64_t Size(const qvtest::Bytes& b) { return b.size(); }

  CString oldBase_;
  qvtest::Bytes mod1_, mod2_, update_;
  // The total size of the update file as its reader reports it; it stays 0 until SetUp has opened
  // the file.
  uint32_t total_ = 0;
};

TEST_F(CFScanTest, TargetUpdateSizeAndModuleSum) {
  // These are the lengths of the files on disk. The update file counts in the sum like a module,
  // which is why the first row expects u + m1 + m2.
  const uint64_t m1 = mod1_.size(), m2 = mod2_.size(), u = update_.size();
  const struct {
    const char* what;
    std::string lines;
    // The first type-18 module settles the target. With JT893 before TQ639 the result is 4 and the
    // sum 2 * u; with the bad JT894 file first there is no target, although a good JT894 file
    // follows and is still added to the sum.
    int target;
    bool updateSize;  // the update file's total size, else 0
    // A line enters the sum when it is a Download line in either case, holds a ':' somewhere, has
    // a closed quoted path and names an existing file. Lines that fail one of these tests are
    // passed over and the scan goes on, as the rows that still count a.qv show.
    uint64_t sum;
  } rows[] = {
      {"JT894 update file and two modules", Dl("JT894sys.qv", ", \"SYSROM\"") + Dl("a.qv") + Dl("sub/b.qv"), 3, true,
       u + m1 + m2},
      {"TQ639 names target 9", Dl("TQ639sys.qv") + Dl("a.qv"), 9, true, u + m1},
      {"a name matching no five-character entry", Dl("XX123sys.qv") + Dl("a.qv"), -1, false, u + m1},
      {"the first update file counts", Dl("JT893sys.qv") + Dl("TQ639sys.qv"), 4, true, 2 * u},
      {"a type-18 module that is no update file: no target", Dl("JT894bad.qv") + Dl("JT894sys.qv"), -1, false,
       u + updtest::Module("FAKEUPD", 100, 0x5A, 18).size()},
      {"a relative path without ':' is not counted", "Download \"a.qv\", \"ROM\"\r\n" + Dl("TQ639sys.qv"), 9, true, u},
      {"a ':' elsewhere counts the line; its path resolves against the base",
       "download \"a.qv\", \"ROM\", \"MT=x:y\"\r\n", -1, false, m1},
      {"missing files are skipped", Dl("gone.qv") + Dl("a.qv"), -1, false, m1},
      {"a line without a closing quote", "Download \"C:\\a.qv\r\n" + Dl("a.qv"), -1, false, m1},
      {"a quote as the last character", "Download: \"\r\n" + Dl("a.qv"), -1, false, m1},
      {"other keywords", "Upload \"C:\\x\", \"" + W("a.qv") + "\"\r\nDownloads\r\n", -1, false, 0},
      {"the rest of an overlong line is no line of its own",
       "Remark \"" + std::string(5000, 'x') + "\"" + Dl("a.qv").substr(0, Dl("a.qv").size() - 2) + "\r\n" + Dl("a.qv"),
       -1, false, m1},
      {"a last line without line end", Dl("a.qv") + Dl("TQ639sys.qv").substr(0, Dl("TQ639sys.qv").size() - 2), 9, true,
       m1 + u},
  };
  for (const auto& r : rows) {
    TCFEditorScan scan;
    // The scan starts with leftover values that no row expects, so a field the scan forgets to
    // reset shows up as a failure.
    scan.targetIndex = 7;
    scan.updateSize = 99;
    scan.moduleSum = 12345;
    ScanCFCommandList(List(r.lines).c_str(), g_BaseDirectory, scan);
    EXPECT_EQ(scan.targetIndex, r.target) << r.what;
    EXPECT_EQ(scan.updateSize, r.updateSize ? total_ : 0u) << r.what;
    EXPECT_EQ(scan.moduleSum, r.sum) << r.what;
  }
  // A list that cannot be opened keeps the module sum, but no target is carried over.
  TCFEditorScan scan;
  scan.targetIndex = 3;
  scan.updateSize = 99;
  scan.moduleSum = 12345;
  ScanCFCommandList(W("nolist.xcl").c_str(), g_BaseDirectory, scan);
  EXPECT_EQ(scan.targetIndex, -1);
  EXPECT_EQ(scan.updateSize, 0u);
  // The earlier sum survives here, unlike the target and the update size, which are cleared even
  // when the file cannot be read.
  EXPECT_EQ(scan.moduleSum, 12345u);
}

// The scan in the editors: the module system follows the target and the proposal the sizes; a
// later scan without an update file falls back to the values for no target.
TEST_F(CFScanTest, EditorsProposeFromTheScan) {
  const uint64_t m1 = mod1_.size(), u = update_.size();
  const std::string jt894 = List(Dl("JT894sys.qv") + Dl("a.qv"));
  CCFGenerateDlg gen;
  // The opening rules run before the scan, in the order the dialog uses: they fill in the starting
  // values, and the scan then replaces them.
  gen.ApplyOpeningRules();
  gen.m_CommandList = jt894.c_str();
  gen.ScanCommandList();
  EXPECT_EQ(gen.m_ModuleSystem, 0);
  // SYSTEM for SAFE is worked out independently of the editor: the update size plus 1 MiB in whole
  // MiB, then raised by one if odd, so 5 becomes 6 and 6 stays.
  uint64_t system = (total_ + kMiB) / kMiB;
  system += system % 2;
  EXPECT_EQ(gen.m_SizeMB[0], std::to_string(system).c_str());
  // Index 1 is DATA1. Without a card it comes from the module sum, which includes the update file,
  // plus 1 MiB.
  EXPECT_EQ(gen.m_SizeMB[1], std::to_string((u + m1 + kMiB) / kMiB).c_str());
  // The card enters the proposal.
  gen.ApplyCardChoice("2", 64 * kMiB);
  // Once the card is known, the module sum no longer decides DATA1: the two DATA partitions share
  // what 64 MiB leave beside SYSTEM.
  EXPECT_EQ(gen.m_SizeMB[1], std::to_string((64 - system) / 2).c_str());
  EXPECT_EQ(gen.m_DiskNumber, "2");

  const std::string tq639 = List(Dl("TQ639sys.qv") + Dl("a.qv"));
  gen.m_CommandList = tq639.c_str();
  // The 64 MiB from the choice above would otherwise become the SYSTEM size, since NORMAL with a
  // known card proposes the whole card.
  gen.m_CardSize = 0;
  gen.ScanCommandList();
  EXPECT_EQ(gen.m_ModuleSystem, 1);
  // 1572864 bytes are 1.5 MiB. NORMAL reserves twice the module sum with this margin and adds the
  // update size once; it has no DATA partitions, so DATA1 is 0.
  EXPECT_EQ(gen.m_SizeMB[0], std::to_string((2 * (u + m1 + 1572864) + total_) / kMiB).c_str());
  EXPECT_EQ(gen.m_SizeMB[1], "0");

  // This list names one module and no update file. The target falls back to -1, and the sizes to
  // 30/0/0/0 for NORMAL with FIXED sizes.
  gen.m_CommandList = List(Dl("a.qv")).c_str();
  gen.ScanCommandList();
  EXPECT_EQ(gen.m_Scan.targetIndex, -1) << "no carry-over from the earlier list";
  EXPECT_EQ(gen.m_SizeMB[0], "30");

  CCFCreateImageDlg image;
  image.ApplyOpeningRules();
  image.m_CommandList = List(Dl("JT893sys.qv")).c_str();
  image.ScanCommandList();
  EXPECT_EQ(image.m_ModuleSystem, 0);
  // The image editor uses the same sum for SAFE but skips the raising to an even number, so the
  // plain quotient is expected here.
  EXPECT_EQ(image.m_Size[0], std::to_string((total_ + kMiB) / kMiB).c_str()) << "odd or even as computed";
}

// Keep-sizes-once: an edited line's sizes survive the opening; the first scan after it replaces
// them. A scan right after a new line's opening proposes at once.
TEST_F(CFScanTest, KeepSizesOnceHolds) {
  const std::string list = List(Dl("JT894sys.qv"));
  TXclParseEnv env;
  env.quickFormatDefault = 1;
  TCFGenerateParams p;
  // 77 is a size no proposal for this line would give, as NORMAL with FIXED sizes proposes 30, so
  // finding it later shows that it was kept and not worked out again.
  ASSERT_EQ(ParseCFGenerateLine("CFGenerate \"x\", \"\", \"NORMAL\", \"FIXED\", \"SYSTEM=77 DATA1=0\"", p, env), 0);
  CCFGenerateDlg gen;
  // The preset has to come before the opening rules: it loads the sizes from the record, and the
  // opening rules then leave them alone once.
  PresetCFGenerate(gen, &p);
  gen.ApplyOpeningRules();
  EXPECT_EQ(gen.m_SizeMB[0], "77") << "kept through the opening";
  // The opening has used up the one-time protection. From here on any proposal may overwrite the
  // sizes, which the scan below relies on.
  EXPECT_EQ(gen.m_KeepSizesOnce, 0);
  gen.m_CommandList = list.c_str();
  gen.ScanCommandList();
  EXPECT_EQ(gen.m_ModuleSystem, 0);
  // The target is found as SAFE, and the sizes now come from the update file and no longer from
  // the line.
  EXPECT_NE(gen.m_SizeMB[0], "77") << "the scan after the opening proposes";

  TCFCreateImageParams ip;
  ASSERT_EQ(ParseCFCreateImageLine("CFCreateImage \"x\", \"i\", \"NORMAL\", \"SYSTEM=77\"", ip, env), 0);
  CCFCreateImageDlg image;
  PresetCFCreateImage(image, &ip);
  // The image editor keeps its sizes by the same rule, although it has size fields of its own.
  image.ApplyOpeningRules();
  EXPECT_EQ(image.m_Size[0], "77");
  image.m_CommandList = list.c_str();
  image.ScanCommandList();
  EXPECT_NE(image.m_Size[0], "77");
}

// The browse button of the command list reads the controls back first: a box ticked without a
// change notification survives; the scan sets the module system and sizes in the window.
TEST_F(CFScanTest, BrowsingTheListKeepsWhatWasSetAndScans) {
  const std::string list = List(Dl("JT894sys.qv") + Dl("a.qv"));
  std::string sizes, sizesImage;
  bool safe = false;
  // Runs one insert for a keyword: the file dialog is answered in advance, two boxes are changed
  // behind the editor's back, the browse button is pressed, and more then looks at the window as
  // it stands after the scan.
  auto result = [&](const char* keyword, UINT templ, std::function<void(HWND)> more) {
    wintest::AnswerFileDialog({CString(list.c_str())});
    return Insert(keyword, templ, [&, more](HWND h) {
             ::CheckDlgButton(h, IDC_CFE_QUICK_FORMAT, BST_UNCHECKED);  // no notification
             ::CheckDlgButton(h, IDC_CFE_FIXED_DISKS, BST_CHECKED);
             // The scan refreshes the window from the dialog's members. Had the handler not read
             // the controls first, that refresh would put both boxes back to their old state.
             wintest::PressButton(h, IDC_CFE_BROWSE_LIST);
             more(h);
           }).lines;
  };
  std::string line = result("CFGenerate", IDD_CF_GENERATE, [&](HWND h) {
    safe = ::IsDlgButtonChecked(h, IDC_CFE_SAFE) == BST_CHECKED;
    sizes = wintest::ControlText(h, IDC_CFE_MB_SYSTEM).GetString();
  });
  EXPECT_TRUE(safe);
  // The same sum as in the scan test above: whole MiB of the update size plus one, raised to an
  // even number.
  uint64_t system = (total_ + kMiB) / kMiB;
  system += system % 2;
  EXPECT_EQ(sizes, std::to_string(system));
  // FIXED_DISKS and QUICKFORMAT=0 come from the two boxes that were set without a notification,
  // SAFE from the JT894 target.
  EXPECT_NE(line.find("\"" + list + "\", \"FIXED_DISKS\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=0 SYSTEM="), std::string::npos)
      << line;
  ASSERT_FALSE(wintest::FileDialogs().empty());
  EXPECT_EQ(wintest::FileDialogs().back().filter, "QAP-Befehlsliste (*.xcl)|*.xcl||");

  line = result("CFCreateImage", IDD_CF_CREATE_IMAGE, [&](HWND h) {
    // The image file is still needed for OK; without it the insert would end as "CANCEL" and there
    // would be no line to check.
    wintest::TypeText(h, IDC_CFE_IMAGE, "i.zp2");
    sizesImage = wintest::ControlText(h, IDC_CFE_MB_SYSTEM).GetString();
  });
  // No raising to an even number here, so the figure can be one less than in the generation editor
  // for the same list.
  EXPECT_EQ(sizesImage, std::to_string((total_ + kMiB) / kMiB));
  EXPECT_NE(line.find("\"SAFE\", \"QUICKFORMAT=0 SYSTEM="), std::string::npos) << line;
}

// ---- the checks of OK ---------------------------------------------------------------------------------

struct TCFCheckCase {
  const char* what;
  const char* line;  // nullptr: a blank insert
  const char* keyword;
  UINT templ;
  // The steps carried out in the open dialog before OK is pressed.
  edtest::Change change;
  UINT message;  // 0: the dialog closes with a line
  // The control expected to have the focus after a refusal; the accepted cases leave it at 0
  // because the dialog is gone by then.
  int focus;
};

class CFEditorChecks : public EditorTest {
protected:
  // Presses OK after the change and checks one of two outcomes. Without a message the dialog must
  // close with IDOK and no box. With one, it must stay open after exactly one box, hand back no
  // lines and put the focus on the named control.
  void Run(const TCFCheckCase& c) {
    SCOPED_TRACE(c.what);
    const TOkPress r = PressOk(c.templ, c.line, c.keyword, c.change, c.focus, TRUE);
    if (!c.message) {
      EXPECT_EQ(r.rc, IDOK);
      EXPECT_FALSE(r.stayedOpen);
      EXPECT_TRUE(r.boxes.empty());
      return;
    }
    // A refused OK leaves the dialog open, so the run has to be ended by cancelling it, and that
    // is the result seen here.
    EXPECT_EQ(r.rc, IDCANCEL);
    EXPECT_EQ(r.lines, 0);
    EXPECT_TRUE(r.stayedOpen);
    ASSERT_EQ(r.boxes.size(), 1u);
    // The framework's message for a text that is too long contains the limit, so just its first 15
    // characters are compared.
    if (c.message == AFX_IDP_PARSE_STRING_SIZE) {
      EXPECT_EQ(r.boxes[0].text.Left(15), "Bitte geben Sie") << r.boxes[0].text.GetString();
    } else {
      CString text;
      text.LoadString(c.message);
      // The string resource holds %1 as a placeholder, and the message shown names the offending
      // character there. The loaded text has to be filled in the same way before the comparison.
      if (c.message == IDS_ED_VALUE_HOLDS_DELIMITER) text.Replace("%1", "'\"'");
      EXPECT_EQ(r.boxes[0].text, text);
      EXPECT_EQ(r.boxes[0].caption, "QAP Transfer");
    }
    EXPECT_EQ(r.focused, r.expectedFocus);
  }
};

TEST_F(CFEditorChecks, RefusedValuesKeepTheDialogOpenWithTheFocusOnTheField) {
  // The sizes add up to exactly 30 + 35 + 35 + 0 = 100, the highest sum allowed. Typing 36 into
  // DATA1 also changes DATA2, which makes 102 and triggers the percent message.
  const char* gen = "CFGenerate \"a.xcl\", \"3\", \"SAFE\", \"DYNAMIC\", \"QUICKFORMAT=1 SYSTEM=30 DATA1=35 DATA2=35 USER=0\"";
  // 260 characters are more than the path fields accept; the same text serves for the command list
  // and the image file.
  const std::string longPath(260, 'p');
  // OK checks the generation line in a fixed order: the disk number, then the percent sum, then
  // the USER size for a folder copy, so a case with two wrong values expects the earlier message.
  // The number must lie between 1 and 254. 4294967297 is 2^32 + 1 and would pass as card 1 if it
  // were cut to 32 bits. The USER message puts the focus on the active column: the percent field
  // for DYNAMIC, the MB field for FIXED.
  const TCFCheckCase cases[] = {
      {"disk number 0", gen, "", IDD_CF_GENERATE, Type(IDC_CFE_DISK_NUMBER, "0"), IDS_CFE_BAD_DISK_NUMBER,
       IDC_CFE_DISK_NUMBER},
      {"disk number 255", gen, "", IDD_CF_GENERATE, Type(IDC_CFE_DISK_NUMBER, "255"), IDS_CFE_BAD_DISK_NUMBER,
       IDC_CFE_DISK_NUMBER},
      {"disk number without digits", gen, "", IDD_CF_GENERATE, Type(IDC_CFE_DISK_NUMBER, "x1"),
       IDS_CFE_BAD_DISK_NUMBER, IDC_CFE_DISK_NUMBER},
      {"disk number that would wrap", gen, "", IDD_CF_GENERATE, Type(IDC_CFE_DISK_NUMBER, "4294967297"),
       IDS_CFE_BAD_DISK_NUMBER, IDC_CFE_DISK_NUMBER},
      {"disk number 254 passes", gen, "", IDD_CF_GENERATE, Type(IDC_CFE_DISK_NUMBER, "254"), 0, 0},
      {"the disk number is checked first", gen, "", IDD_CF_GENERATE,
       Steps({Type(IDC_CFE_DISK_NUMBER, "0"), Type(IDC_CFE_PC_DATA1, "36")}), IDS_CFE_BAD_DISK_NUMBER,
       IDC_CFE_DISK_NUMBER},
      {"percentages above 100", gen, "", IDD_CF_GENERATE, Type(IDC_CFE_PC_DATA1, "36"), IDS_CFE_PERCENT_ABOVE_100,
       IDC_CFE_PC_SYSTEM},
      {"percentages of exactly 100 pass", gen, "", IDD_CF_GENERATE, Type(IDC_CFE_PC_USER, "0"), 0, 0},
      {"the percent sum before the USER size", gen, "", IDD_CF_GENERATE,
       Steps({Type(IDC_CFE_PC_DATA1, "36"), Tick(IDC_CFE_COPY_FOLDER), Type(IDC_CFE_USER_FOLDER, "C:\\u")}),
       IDS_CFE_PERCENT_ABOVE_100, IDC_CFE_PC_SYSTEM},
      {"folder copy with USER 0 (percent column)", gen, "", IDD_CF_GENERATE,
       Steps({Tick(IDC_CFE_COPY_FOLDER), Type(IDC_CFE_USER_FOLDER, "C:\\u")}), IDS_CFE_USER_TOO_SMALL, IDC_CFE_PC_USER},
      {"folder copy with an empty USER (MB column)", nullptr, "CFGenerate", IDD_CF_GENERATE,
       Steps({Type(IDC_CFE_LIST, "a"), Tick(IDC_CFE_COPY_FOLDER), Type(IDC_CFE_USER_FOLDER, "C:\\u"),
              Type(IDC_CFE_MB_USER, "")}),
       IDS_CFE_USER_TOO_SMALL, IDC_CFE_MB_USER},
      {"a quote in the command list", nullptr, "CFGenerate", IDD_CF_GENERATE, Type(IDC_CFE_LIST, "a\"b"),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CFE_LIST},
      {"a quote in the user folder", nullptr, "CFGenerate", IDD_CF_GENERATE,
       Steps({Type(IDC_CFE_LIST, "a"), Tick(IDC_CFE_COPY_FOLDER), Type(IDC_CFE_USER_FOLDER, "C:\\\"u"),
              Type(IDC_CFE_MB_USER, "5")}),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CFE_USER_FOLDER},
      {"a command list longer than its field", nullptr, "CFGenerate", IDD_CF_GENERATE,
       Type(IDC_CFE_LIST, longPath.c_str()), AFX_IDP_PARSE_STRING_SIZE, IDC_CFE_LIST},
      {"image: folder copy with USER 0", nullptr, "CFCreateImage", IDD_CF_CREATE_IMAGE,
       Steps({Type(IDC_CFE_LIST, "a"), Type(IDC_CFE_IMAGE, "i"), Tick(IDC_CFE_COPY_FOLDER),
              Type(IDC_CFE_USER_FOLDER, "C:\\u")}),
       IDS_CFE_USER_TOO_SMALL, IDC_CFE_MB_USER},
      {"image: folder copy with USER 1 passes", nullptr, "CFCreateImage", IDD_CF_CREATE_IMAGE,
       Steps({Type(IDC_CFE_LIST, "a"), Type(IDC_CFE_IMAGE, "i"), Tick(IDC_CFE_COPY_FOLDER),
              Type(IDC_CFE_USER_FOLDER, "C:\\u"), Type(IDC_CFE_MB_USER, "1")}),
       0, 0},
      {"image: a quote in the image file", nullptr, "CFCreateImage", IDD_CF_CREATE_IMAGE,
       Steps({Type(IDC_CFE_LIST, "a"), Type(IDC_CFE_IMAGE, "i\"")}), IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CFE_IMAGE},
      {"image: an image path longer than its field", nullptr, "CFCreateImage", IDD_CF_CREATE_IMAGE,
       Steps({Type(IDC_CFE_LIST, "a"), Type(IDC_CFE_IMAGE, longPath.c_str())}), AFX_IDP_PARSE_STRING_SIZE,
       IDC_CFE_IMAGE},
      {"restore: a quote in the disk number", nullptr, "CFRestore", IDD_CF_RESTORE,
       Steps({Type(IDC_CFE_IMAGE_FILE, "i"), Click(IDC_CFE_DISK_GIVEN), Type(IDC_CFE_DISK_NUMBER, "1\"")}),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CFE_DISK_NUMBER},
      {"from card: an image path longer than its field", nullptr, "CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF,
       Type(IDC_CFE_IMAGE_FILE, longPath.c_str()), AFX_IDP_PARSE_STRING_SIZE, IDC_CFE_IMAGE_FILE},
  };
  for (const auto& c : cases) Run(c);
}

// Cancel after changes hands nothing back and writes no settings.
TEST_F(EditorTest, CFEditorsCancelChangesNothing) {
  const struct {
    const char* line;
    UINT templ;
    edtest::Change change;
  } cases[] = {
      {"CFGenerate \"a.xcl\", \"3\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=7 DATA2=7 USER=4\"",
       IDD_CF_GENERATE, Steps({Click(IDC_CFE_NORMAL), Type(IDC_CFE_LIST, "b.xcl")})},
      {"CFCreateImage \"a.xcl\", \"i.zp2\", \"SAFE\", \"QUICKFORMAT=1 SYSTEM=12 DATA1=8 DATA2=8 USER=5\"",
       IDD_CF_CREATE_IMAGE, Type(IDC_CFE_IMAGE, "j.zp2")},
      {"CFCreateImageFromCF \"1\", \"i.zp2\"", IDD_CF_CREATE_IMAGE_FROM_CF, Click(IDC_CFE_DISK_DIALOG)},
      {"CFRestore \"1\", \"i.zp2\", \"QUICKFORMAT=1\"", IDD_CF_RESTORE, Tick(IDC_CFE_QUICK_FORMAT, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The false leaves the dialog by Cancel after the changes were made, so "CANCEL" shows that
    // they did not reach the caller.
    edtest::TRun r = Edit(c.line, c.templ, c.change, false);
    EXPECT_EQ(r.lines, "CANCEL");
  }
  EXPECT_EQ(Ini(), "");
}

// The enabling rules after opening and on the clicks.
TEST_F(EditorTest, CFGenerateEnablesTheActiveColumnAndTheDiskControls) {
  // Each flag stands for two controls and is true when both are enabled. A true therefore vouches
  // for both, while a false says just that at least one of them is disabled.
  struct TSeen {
    bool number = false, fixedData1 = false, percentSystem = false, percentData1 = false, folder = false;
  };
  auto look = [](HWND h) {
    TSeen s;
    s.number = wintest::ControlEnabled(h, IDC_CFE_DISK_NUMBER) && wintest::ControlEnabled(h, IDC_CFE_SELECT_DISK);
    s.fixedData1 = wintest::ControlEnabled(h, IDC_CFE_MB_DATA1_LABEL) && wintest::ControlEnabled(h, IDC_CFE_MB_DATA2);
    s.percentSystem = wintest::ControlEnabled(h, IDC_CFE_PC_SYSTEM) && wintest::ControlEnabled(h, IDC_CFE_PC_USER_UNIT);
    s.percentData1 = wintest::ControlEnabled(h, IDC_CFE_PC_DATA1) && wintest::ControlEnabled(h, IDC_CFE_PC_DATA2_UNIT);
    s.folder = wintest::ControlEnabled(h, IDC_CFE_USER_FOLDER) && wintest::ControlEnabled(h, IDC_CFE_BROWSE_FOLDER);
    return s;
  };
  TSeen opened, dynamicNormal, given;
  std::string number;
  Insert("CFGenerate", IDD_CF_GENERATE, [&](HWND h) {
    opened = look(h);
    number = wintest::ControlText(h, IDC_CFE_DISK_NUMBER).GetString();
    // DYNAMIC makes the percent column the active one, and NORMAL then disables its DATA rows, so
    // the look after both clicks shows SYSTEM enabled and DATA1 disabled in the same column.
    wintest::PressButton(h, IDC_CFE_SIZE_DYNAMIC);
    wintest::PressButton(h, IDC_CFE_NORMAL);
    dynamicNormal = look(h);
    wintest::PressButton(h, IDC_CFE_DISK_GIVEN);
    // Ticking the copy box is what enables the folder field and its browse button; at opening both
    // belong to an unticked box.
    wintest::SetCheck(h, IDC_CFE_COPY_FOLDER, 1);
    given = look(h);
  }, false);
  // The field already holds a usable number while it is disabled, so switching to the given disk
  // does not start with an empty field.
  EXPECT_EQ(number, "1");
  EXPECT_FALSE(opened.number);
  EXPECT_TRUE(opened.fixedData1);
  EXPECT_FALSE(opened.percentSystem);
  EXPECT_FALSE(opened.folder);
  EXPECT_FALSE(dynamicNormal.fixedData1);
  EXPECT_TRUE(dynamicNormal.percentSystem);
  EXPECT_FALSE(dynamicNormal.percentData1) << "NORMAL disables the DATA rows";
  EXPECT_TRUE(given.number);
  EXPECT_TRUE(given.folder);
}

// Pictures of the editors as they open (the inactive column and the card controls disabled),
// written to <build>/renders/editors for review.
TEST_F(EditorTest, CFEditorsAsTheyOpen) {
  const fs::path folder = fs::path(PROJECT_BINARY_DIR) / "renders" / "editors";
  fs::create_directories(folder);
  const struct {
    const char* line;
    UINT templ;
    const char* name;
  } cases[] = {
      {"CFGenerate \"C:\\l\\a.xcl\", \"2\", \"NORMAL\", \"DYNAMIC\", \"QUICKFORMAT=1 SYSTEM=60 DATA1=0 DATA2=0 USER=40\", "
       "\"C:\\user\"",
       IDD_CF_GENERATE, "dialog_232_normal_dynamic"},
      {"CFCreateImage \"a.xcl\", \"i.zp2\", \"SAFE\", \"QUICKFORMAT=1 SYSTEM=12 DATA1=8 DATA2=8 USER=0\"",
       IDD_CF_CREATE_IMAGE, "dialog_2062_safe"},
      {"CFRestore \"3, FIXED_DISKS\", \"C:\\img\\card.zp2\", \"QUICKFORMAT=0\"", IDD_CF_RESTORE, "dialog_230_number"},
  };
  for (const auto& c : cases) {
    const fs::path p = folder / (std::string(c.name) + ".png");
    // A picture from an earlier run is removed first; otherwise the check for its existence below
    // would pass even if nothing was written this time.
    fs::remove(p);
    // The picture is taken while the window is open with the values of the line, and the dialog is
    // then cancelled, so the run is only about the look of the editor.
    Edit(c.line, c.templ, [&](HWND h) {
      EXPECT_TRUE(wintest::GrabWindowPng(h, p.string().c_str())) << c.name;
    }, false);
    EXPECT_TRUE(fs::exists(p)) << c.name;
  }
}

// F1 asks for each editor's help topic.
TEST_F(EditorTest, CFEditorsHelpTopics) {
  const struct {
    const char* keyword;
    UINT templ;
    int help;
  } cases[] = {
      {"CFGenerate", IDD_CF_GENERATE, 142},
      {"CFCreateImage", IDD_CF_CREATE_IMAGE, 143},
      {"CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF, 144},
      {"CFRestore", IDD_CF_RESTORE, 145},
  };
  for (const auto& c : cases) {
    // The list of help requests is emptied for each editor, since the comparison below expects
    // exactly one entry, the topic of the editor just opened.
    helps_.clear();
    Insert(c.keyword, c.templ, [](HWND h) { wintest::PressKey(h, VK_F1); }, false);
    EXPECT_EQ(helps_, std::vector<int>{c.help}) << c.keyword;
  }
}

// The image file dialogs: what each editor asks, and that a chosen file fills the field.
TEST_F(EditorTest, ImageFileDialogs) {
  const struct {
    const char* keyword;
    UINT templ;
    int button, field;
    // True for a dialog that opens an existing file, false for one that names a file to save.
    // Restoring reads an image, while the other two editors write one.
    bool open;
    const char* filter;
  } cases[] = {
      {"CFCreateImage", IDD_CF_CREATE_IMAGE, IDC_CFE_BROWSE_IMAGE, IDC_CFE_IMAGE, false, "Abbilddatei V2 (*.zp2)|*.zp2||"},
      {"CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF, IDC_CFE_BROWSE_IMAGE_FILE, IDC_CFE_IMAGE_FILE, false,
       "Abbilddatei V2 (*.zp2)|*.zp2||"},
      {"CFRestore", IDD_CF_RESTORE, IDC_CFE_BROWSE_IMAGE_FILE, IDC_CFE_IMAGE_FILE, true,
       "Abbilddatei (*.zp; *.zp2)|*.zp;*.zp2||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    // Earlier dialogs are forgotten here, so that the count of one below refers to this editor
    // alone.
    wintest::ClearCommonDialogs();
    wintest::AnswerFileDialog({"C:\\img\\new.zp2"});
    std::string field;
    bool quickKept = false;
    Insert(c.keyword, c.templ, [&](HWND h) {
      ::CheckDlgButton(h, IDC_CFE_QUICK_FORMAT, BST_UNCHECKED);
      wintest::PressButton(h, c.button);
      field = wintest::ControlText(h, c.field).GetString();
      // Read after the file was chosen: the box was cleared without a notification, and refreshing
      // the window to show the new path must not tick it again.
      quickKept = ::IsDlgButtonChecked(h, IDC_CFE_QUICK_FORMAT) == BST_UNCHECKED;
    }, false);
    EXPECT_EQ(field, "C:\\img\\new.zp2");
    EXPECT_TRUE(quickKept) << "the controls were read back first";
    const auto dialogs = wintest::FileDialogs();
    // An assertion, because the next line takes the first element and would read past the end of
    // an empty list.
    ASSERT_EQ(dialogs.size(), 1u);
    const auto& asked = dialogs[0];
    EXPECT_EQ(asked.open != 0, c.open);
    EXPECT_EQ(asked.filter, c.filter);
    // A suggested name and an extension are checked just for the two saving dialogs, where the
    // user may type a new name.
    if (!c.open) {
      EXPECT_EQ(asked.initialName, "Image1.zp2");
      EXPECT_EQ(asked.defaultExt, "*.zp2");
    }
  }
}

// ---- the card choice on the real disk-selection dialog over card files of the disk table -----------

class CFCardChoiceTest : public EditorTest {
protected:
  // Replaces the real disks by one card file of 512 MiB. The environment variable has to be set
  // before the disk table is reloaded, because the reload is what makes the new entry take effect.
  void SetUp() override {
    EditorTest::SetUp();
    oldBin_ = g_BinDirectory;
    g_BinDirectory = Win(fs::path(PROJECT_BINARY_DIR) / "bin").c_str();
    SetCFAccessPolicyForTest(6, 1);
    fs::path card = root_ / "card.img";
    // The file is created empty and closed first, since resize_file works on an existing file; it
    // then brings the card to its full length without writing the contents.
    std::ofstream(card, std::ios::binary).close();
    fs::resize_file(card, 512 * kMiB);
    setenv("QAPT_DISKS", ("0=" + card.string()).c_str(), 1);
    ReloadDiskTable();
  }
  // Undoes SetUp: the variable is removed before the second reload, so that the following tests no
  // longer find the card file in the disk table.
  void TearDown() override {
    SetCFAccessPolicyForTest(-1, -1);
    g_BinDirectory = oldBin_;
    unsetenv("QAPT_DISKS");
    ReloadDiskTable();
    EditorTest::TearDown();
  }
  CString oldBin_;
};

TEST_F(CFCardChoiceTest, TheChosenCardGivesTheNumberAndEntersTheProposal) {
  std::string sizeText;
  bool lockedFixed = true;
  // Registers one answer to the selection dialog, which accepts the preselected row. It is called
  // again before each step that opens the dialog, and on the way it notes whether the fixed-disks
  // box was disabled.
  auto chooseFirst = [&] {
    wintest::RespondToDialog(IDD_SELECT_DISK, [&](HWND d) {
      lockedFixed = !wintest::ControlEnabled(d, IDC_SHOW_FIXED_DISKS);
      wintest::PressButton(d, IDOK);
    }, 1);
  };
  chooseFirst();
  // The number 9 is typed first so that the "1" in the line can only come from the chosen card.
  // The card is entry 0 of the disk table, and the numbers in the lines count from 1.
  std::string line = Insert("CFGenerate", IDD_CF_GENERATE,
                            Steps({Type(IDC_CFE_LIST, "a.xcl"), Click(IDC_CFE_DISK_GIVEN), Type(IDC_CFE_DISK_NUMBER, "9"),
                                   Click(IDC_CFE_SELECT_DISK)}))
                         .lines;
  EXPECT_TRUE(lockedFixed) << "the fixed-disks box of the disk dialog is locked";
  // No target: the card changes the number only; the proposal stays the one for no target.
  EXPECT_EQ(line, "CFGenerate \"a.xcl\", \"1\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"");

  chooseFirst();
  line = Insert("CFRestore", IDD_CF_RESTORE,
                Steps({Type(IDC_CFE_IMAGE_FILE, "i.zp2"), Click(IDC_CFE_DISK_GIVEN), Click(IDC_CFE_SELECT_DISK)}))
             .lines;
  // The restore editor takes just the number from the choice; its line has no sizes for the card
  // to influence.
  EXPECT_EQ(line, "CFRestore \"1\", \"i.zp2\", \"QUICKFORMAT=1\"");

  // The helper itself: the size in bytes of the real enumeration.
  chooseFirst();
  TCFCardChoice choice;
  // Called without an owner window and without fixed disks. The result is asserted because the
  // number and the size are meaningful only after a confirmed choice.
  ASSERT_TRUE(ChooseCFCard(nullptr, FALSE, choice));
  EXPECT_EQ(choice.numberText, "1");
  // The enumeration may report somewhat less than the length of the file, so the size is checked
  // against a range: above 500 MiB and at most the full 512 MiB.
  EXPECT_GT(choice.sizeBytes, 500 * kMiB);
  EXPECT_LE(choice.sizeBytes, 512 * kMiB);
  // Cancelled: nothing chosen, the number unchanged.
  wintest::RespondToDialog(IDD_SELECT_DISK, [](HWND d) { wintest::PressButton(d, IDCANCEL); }, 1);
  line = Insert("CFCreateImageFromCF", IDD_CF_CREATE_IMAGE_FROM_CF,
                Steps({Type(IDC_CFE_IMAGE_FILE, "i.zp2"), Click(IDC_CFE_DISK_GIVEN), Type(IDC_CFE_DISK_NUMBER, "7"),
                       Click(IDC_CFE_SELECT_DISK)}))
             .lines;
  EXPECT_EQ(line, "CFCreateImageFromCF \"7\", \"i.zp2\"");
}

// Mode 0 leaves the number out even when one is given, so "3" with fixed disks becomes just
// "FIXED_DISKS". Mode 1 puts the number first and adds ", FIXED_DISKS" if wanted; an empty number
// gives an empty text, and "5x" passes through unchecked.
TEST(CFDiskText, ComposedFromModeNumberAndFixedDisks) {
  const struct {
    int mode;
    const char* number;
    BOOL fixed;
    const char* expected;
  } rows[] = {
      {0, "3", FALSE, ""}, {0, "3", TRUE, "FIXED_DISKS"}, {1, "3", FALSE, "3"},
      {1, "3", TRUE, "3, FIXED_DISKS"}, {1, "", FALSE, ""}, {1, "5x", FALSE, "5x"},
  };
  for (const auto& r : rows) EXPECT_EQ(ComposeCFDiskText(r.mode, r.number, r.fixed), r.expected) << r.mode << r.number;
  // Leading blanks are skipped and the digits are read into more than 32 bits. A text without
  // digits gives 0, which the generation editor's check then refuses as a card number.
  EXPECT_EQ(LeadingDecimal(" 536870912"), 536870912LL);
  EXPECT_EQ(LeadingDecimal("x"), 0);
  EXPECT_GT(LeadingDecimal("99999999999999999999999"), 1000000000000LL) << "saturates, never wraps";
}

}  // namespace
