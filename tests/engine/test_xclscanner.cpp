// The command-list scanner on generated modules and update files: the module list with its
// memories, Includes and missing files (output line or question), the target scan with its
// sizes and target names, and the boot ROM table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../compactflash/updatebuilder.h"
#include "core/textutil.h"
#include "engine/run/ilmanager.h"
#include "engine/scan/xclscanner.h"
#include "platform/win/seams.h"
#include "resources/resource.h"
#include "run_support.h"
#include "tests/support/filekinds.h"

namespace test_xclscanner {

using namespace updtest;

namespace {

// Copies the range by iterators, so zero bytes inside a module or update file stay in the string.
// A copy by C string would end at the first one.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An update file with a SysRom section of the given modules, an image of 1000 bytes and one
// module of 2000 bytes: its GetTotalSize is 515,000.
Bytes UpdateWith(const std::string& version, const std::vector<Record>& sysrom) {
  // The version section, the image and the single module m.qv are the same in each file built
  // here. Only the version text and the SysRom modules differ, so a test can vary those two
  // without moving the other sizes.
  std::vector<Bytes> sections = {VersionSection(version, "/boot.img", "C:\\m", "C:\\s"),
                                 ImageSection(Pattern(1000, 1)),
                                 ModuleRecords("/QvmSection", {{"m.qv", Module("M", 1944)}})};
  // Without SysRom modules the section is left out altogether instead of being written empty.
  if (!sysrom.empty()) sections.push_back(ModuleRecords("/SysRomSection", sysrom));
  return UpdateFile(sections);
}

// What one target scan gives back. target starts at -2 because -1 is a real answer (no target
// found), so a scan that left it untouched would fail the comparison instead of passing as "none".
struct ScanResult {
  CString updateFile, targetName, version;
  int target = -2;
  DWORD system = 0, application = 0;
  std::vector<std::string> names;
  TJT000Params jt000{};
};

// Runs one target scan with a scanner of its own. A scanner keeps its reading of a list until
// SetFilePath names one again, so a fresh one lets a test rewrite the same list file and scan it
// anew. The names move from the CStringArray into a vector that EXPECT_EQ can compare and print.
ScanResult Scan(const CString& list) {
  ScanResult r;
  CXCLFileScanner scanner;
  scanner.SetFilePath(list);
  CStringArray names;
  scanner.ScanXCLFileTarget(list, r.updateFile, r.target, r.targetName, r.version, r.system, r.application, &names,
                            &r.jt000);
  for (int i = 0; i < names.GetSize(); ++i) r.names.push_back(names[i].GetString());
  return r;
}

// Turns the module list into pairs of path and memory type. Paths below the test folder lose its
// prefix, so expectations can be written as "sub\\f.qv". A path that does not start with the
// prefix stays whole and shows up in the failed comparison.
std::vector<std::pair<std::string, int>> Modules(const TModuleInfoArray& modules, const TestFolder& dir) {
  std::vector<std::pair<std::string, int>> out;
  const std::string prefix = std::string(dir.Win()) + "\\";
  for (int i = 0; i < modules.GetSize(); ++i) {
    std::string p = modules[i].path;
    if (p.compare(0, prefix.size(), prefix) == 0) p = p.substr(prefix.size());
    out.push_back({p, modules[i].memoryType});
  }
  return out;
}

// Follows one list through its memory words, an update file and nested Includes. The order of the
// result matters: modules of an Include stand where the Include line is, between the modules
// before and after it.
TEST(XclScannerModules, MemoriesIncludesAndUpdateFilesInLineOrder) {
  TestFolder dir;
  for (const char* m : {"a.qv", "b.qv", "c.qv", "d.qv", "e.qv", "sub/f.qv", "sub/g.qv"}) dir.Write(m, Str(Module("A", 20)));
  // The update file is told by its content, not by its memory: os.qv goes to SYSROM just as
  // plain18.qv does, but only plain18.qv ends up in the module list.
  dir.Write("os.qv", Str(UpdateWith("V2.90", {})));
  dir.Write("plain18.qv", Str(Module("Sys", 20, 0, 18)));  // type 18 but no update file
  dir.Write("main.xcl",
            "Download \"a.qv\", \"Memcard\"\r\n"     // other memory first: type 0
            "  download \"b.qv\" , \" rom \"  \r\n"  // blanks trimmed, case ignored
            "Download \"c.qv\", \"RAM\"\r\n"
            "Download \"d.qv\", \"DRAM\"\n"          // LF alone ends a line too
            "Download \"os.qv\", \"SYSROM\"\r\n"
            "Download \"e.qv\", \"FIXRAM\"\r\n"      // keeps the type before: ROM
            "Download \"plain18.qv\", \"SYSROM\"\r\n"
            "Include \"sub\\inc.xcl\"\r\n"
            "Include \"nowhere.xcl\"\r\n"
            "Download \"a.qv\", \"ROM\"");
  // Paths count from the folder of the list that holds the line. In sub, "f.qv" means sub\f.qv and
  // "..\main2.xcl" leads back up, while main2.xcl has to write "sub\g.qv".
  dir.Write("sub/inc.xcl", "Download \"f.qv\", \"SYSROM\"\r\nInclude \"..\\main2.xcl\"\r\n");
  dir.Write("main2.xcl", "Download \"sub\\g.qv\", \"ROM\"\r\n");
  CXCLFileScanner scanner;
  scanner.SetFilePath(dir.WinPath("main.xcl"));
  // The folder is known as soon as the path is set, before a scan, and has no backslash at its
  // end.
  EXPECT_STREQ(scanner.GetFolder(), dir.Win());
  TModuleInfoArray modules;
  // The missing nowhere.xcl does not change the result code. Only a missing Download file does
  // that, as the tests further down show.
  EXPECT_EQ(scanner.GetModuleList(modules), XCL_SCAN_COMPLETE);
  // Type 0 is other memory, 2 ROM and 3 SYSROM. e.qv gets 2 from b.qv, so the RAM, DRAM and update
  // file lines in between leave the remembered type alone. a.qv appears twice because duplicates
  // are kept, the second time from a last line that has no line end.
  const std::vector<std::pair<std::string, int>> expected = {
      {"a.qv", 0}, {"b.qv", 2}, {"e.qv", 2}, {"plain18.qv", 3}, {"sub\\f.qv", 3}, {"sub\\g.qv", 2}, {"a.qv", 2}};
  EXPECT_EQ(Modules(modules, dir), expected);

  // With RAM lines included they get type 0; DRAM stays out.
  CXCLFileScanner withRam;
  // The RAM switch is set before the list is read. c.qv then comes third, behind a.qv and b.qv,
  // and the count grows by exactly one because d.qv in DRAM is still left out.
  withRam.SetFilePath(dir.WinPath("main.xcl"));
  withRam.SetIncludeRam(TRUE);
  TModuleInfoArray all;
  EXPECT_EQ(withRam.GetModuleList(all), XCL_SCAN_COMPLETE);
  // Stops the test here if the list is too short, since the next line reads index 2.
  ASSERT_GE(all.GetSize(), 3);
  EXPECT_EQ(Modules(all, dir)[2], (std::pair<std::string, int>{"c.qv", 0}));
  EXPECT_EQ(all.GetSize(), modules.GetSize() + 1);
}

// a.xcl gives m.qv for ROM, then b.xcl is entered. Its Include of a.xcl would close the circle,
// and B.XCL is its own name in other case. Neither adds a module, so only b.xcl's SYSROM line
// follows: types 2 and 3.
TEST(XclScannerModules, AnIncludeCycleEndsAndEachFileIsReadOncePerPath) {
  TestFolder dir;
  dir.Write("m.qv", Str(Module("M", 8)));
  dir.Write("a.xcl", "Download \"m.qv\", \"ROM\"\r\nInclude \"b.xcl\"\r\n");
  dir.Write("b.xcl", "Include \"a.xcl\"\r\nInclude \"B.XCL\"\r\nDownload \"m.qv\", \"SYSROM\"\r\n");
  CXCLFileScanner scanner;
  scanner.SetFilePath(dir.WinPath("a.xcl"));
  TModuleInfoArray modules;
  EXPECT_EQ(scanner.GetModuleList(modules), XCL_SCAN_COMPLETE);
  EXPECT_EQ(Modules(modules, dir), (std::vector<std::pair<std::string, int>>{{"m.qv", 2}, {"m.qv", 3}}));

  // A chain deeper than the loader's limit stops at the limit.
  for (int i = 0; i < 40; ++i)
    dir.Write("deep" + std::to_string(i) + ".xcl",
              "Download \"m.qv\", \"ROM\"\r\nInclude \"deep" + std::to_string(i + 1) + ".xcl\"\r\n");
  // The same scanner takes a new list, and nothing of a.xcl is carried over into the result.
  scanner.SetFilePath(dir.WinPath("deep0.xcl"));
  TModuleInfoArray deep;
  EXPECT_EQ(scanner.GetModuleList(deep), XCL_SCAN_COMPLETE);
  // Each file of the chain adds one module, so the module count is the number of files read. The
  // 40 files written must stay more than XCL_MAX_INCLUDE_DEPTH. With a higher limit the chain
  // would end by itself and the test would prove nothing about it.
  EXPECT_EQ(deep.GetSize(), XCL_MAX_INCLUDE_DEPTH);
}

// The target scan reads the list and GetModuleList works from that same reading, so both answers
// describe one state of the file even if it changes in between. SetFilePath is what drops the
// reading.
TEST(XclScannerModules, TheTargetAndModuleScansOfOneListShareOneReading) {
  TestFolder dir;
  for (const char* m : {"a.qv", "b.qv"}) dir.Write(m, Str(Module("A", 8)));
  dir.Write("l.xcl", "Download \"a.qv\", \"ROM\"\r\nInclude \"nowhere.xcl\"\r\n");
  CXCLFileScanner scanner;
  scanner.SetFilePath(dir.WinPath("l.xcl"));
  CString update, name, version;
  int target = 0;
  DWORD system = 0, application = 0;
  scanner.ScanXCLFileTarget(dir.WinPath("l.xcl"), update, target, name, version, system, application);
  // Kept as a copy, to be compared after the list on disk no longer has the Include.
  const CString unread = scanner.GetUnreadInclude();
  EXPECT_NE(unread.Find("nowhere.xcl"), -1) << unread.GetString();

  // The list changes between the two scans: the modules are those of the list the target came from,
  // and the Include it could not follow is still named.
  dir.Write("l.xcl", "Download \"b.qv\", \"ROM\"\r\n");
  // No SetFilePath before this call: that would read the new content and give b.qv.
  TModuleInfoArray modules;
  EXPECT_EQ(scanner.GetModuleList(modules), XCL_SCAN_COMPLETE);
  EXPECT_EQ(Modules(modules, dir), (std::vector<std::pair<std::string, int>>{{"a.qv", 2}}));
  EXPECT_STREQ(scanner.GetUnreadInclude(), unread);

  // Naming the list again reads it again.
  scanner.SetFilePath(dir.WinPath("l.xcl"));
  // The new reading has no Include, so the name of the unread one must be gone as well, not left
  // from the reading before.
  TModuleInfoArray again;
  EXPECT_EQ(scanner.GetModuleList(again), XCL_SCAN_COMPLETE);
  EXPECT_EQ(Modules(again, dir), (std::vector<std::pair<std::string, int>>{{"b.qv", 2}}));
  EXPECT_STREQ(scanner.GetUnreadInclude(), "");
}

// An Include the scan cannot follow is named with what stands in its place: a missing file as
// not found, a folder, a pipe or a link loop as what it is (a pipe is never waited for).
TEST(XclScannerModules, AnIncludeThatIsNoFileIsNamedAsWhatItIs) {
  using filekinds::TKind;
  // text is the end of the message, from the quote that closes the path. The part before it is the
  // same for each kind and is put together in the loop.
  const struct {
    TKind kind;
    const char* text;
  } cases[] = {
      {TKind::kMissing, "\" nicht gefunden."},
      {TKind::kFolder, "\" wird nicht gelesen: sie ist keine Datei, sondern ein Verzeichnis."},
      {TKind::kFifo, "\" wird nicht gelesen: sie ist keine Datei, sondern eine Pipe."},
      {TKind::kLinkLoop, "\" wird nicht gelesen: die symbolische Verknüpfung verweist im Kreis auf sich selbst."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(filekinds::Name(c.kind));
    TestFolder dir;
    dir.Write("a.qv", Str(Module("A", 8)));
    dir.Write("l.xcl", "Download \"a.qv\", \"ROM\"\r\nInclude \"sub/inc.xcl\"\r\n");
    const filekinds::TMade made = filekinds::Make(c.kind, dir.Path("sub/inc.xcl"), "", true);
    CXCLFileScanner scanner;
    scanner.SetFilePath(dir.WinPath("l.xcl"));
    TModuleInfoArray modules;
    // The result code is not looked at here. The call is needed because the Include is only tried,
    // and its message made, while the list is read.
    scanner.GetModuleList(modules);
    // The list writes "sub/inc.xcl" with a slash. The message names the full path with
    // backslashes.
    EXPECT_EQ(std::string(scanner.GetUnreadInclude()),
              std::string("Datei \"") + dir.WinPath("sub\\inc.xcl").GetString() + c.text);
  }
}

// With prompts off, a missing module is reported to the output and the scan goes on to the next
// line: gone.qv gives the one output line, and a.qv behind it is still listed. The result is
// XCL_SCAN_MISSING, so a caller can tell the list is incomplete.
TEST(XclScannerModules, MissingFileWithoutPromptsIsAnOutputLine) {
  TestFolder dir;
  dir.Write("a.qv", Str(Module("A", 8)));
  dir.Write("l.xcl", "Download \"gone.qv\", \"ROM\"\r\nDownload \"a.qv\", \"ROM\"\r\n");
  // Declared before the scanner, so it is destroyed after the scanner that was given its address.
  CILManager manager;
  CXCLFileScanner scanner;
  scanner.SetFilePath(dir.WinPath("l.xcl"));
  scanner.SetNoPrompt(1);
  scanner.SetOutput(&manager);
  // The record of dialogs is shared by the tests. Emptied here, it shows only what this scan
  // opens.
  wintest::ClearRecords();
  TModuleInfoArray modules;
  EXPECT_EQ(scanner.GetModuleList(modules), XCL_SCAN_MISSING);
  EXPECT_TRUE(scanner.HasMissingFiles());
  EXPECT_EQ(modules.GetSize(), 1);
  ASSERT_EQ(manager.GetOutputLines().GetSize(), 1);
  EXPECT_STREQ(manager.GetOutputLines()[0], "Datei \"" + dir.WinPath("gone.qv") + "\" nicht gefunden.");
  EXPECT_TRUE(wintest::DialogsShown().empty());
}

// The two missing files stand between two lines for a.qv. Keeping asks for each and lists both
// a.qv lines. Ignoring all asks once and lists the same two. Cancelling stops at gone1.qv, so only
// the first a.qv is there. Once the user has been asked, HasMissingFiles stays false whatever the
// answer, unlike in the run without prompts.
TEST(XclScannerModules, MissingFileQuestionAnswers) {
  const struct {
    const char* what;
    int button;         // pressed on the question; 0: closed with Escape
    int result;
    int modules;        // listed in the end
    size_t questions;   // asked for the two missing files
  } cases[] = {
      {"do not change", IDC_KEEP, XCL_SCAN_COMPLETE, 2, 2},
      {"ignore all", IDC_IGNORE_ALL, XCL_SCAN_COMPLETE, 2, 1},
      {"cancel", 0, XCL_SCAN_CANCELLED, 1, 1},
  };
  TestFolder dir;
  dir.Write("a.qv", Str(Module("A", 8)));
  dir.Write("l.xcl",
            "Download \"a.qv\", \"ROM\"\r\nDownload \"gone1.qv\", \"ROM\"\r\nDownload \"gone2.qv\", \"ROM\"\r\n"
            "Download \"a.qv\", \"ROM\"\r\n");
  for (const auto& c : cases) {
    // Without this the responder of the case before would still be registered, with its own
    // button.
    wintest::ClearResponders();
    wintest::ClearRecords();
    const int button = c.button;
    // Registered without a count, so it also answers the second question of the "do not change"
    // case.
    wintest::RespondToDialog(IDD_IGNORE_FILE, [button](HWND h) {
      if (button)
        wintest::PressButton(h, button);
      else
        wintest::PressKey(h, VK_ESCAPE);
    });
    CXCLFileScanner scanner;
    scanner.SetFilePath(dir.WinPath("l.xcl"));
    TModuleInfoArray modules;
    EXPECT_EQ(scanner.GetModuleList(modules), c.result) << c.what;
    EXPECT_EQ(modules.GetSize(), c.modules) << c.what;
    EXPECT_EQ(wintest::DialogsShown().size(), c.questions) << c.what;
    EXPECT_FALSE(scanner.HasMissingFiles()) << c.what;
  }
  // Responders outlive the test, so the last one is removed before another test opens this dialog.
  wintest::ClearResponders();
}

// Checks two sums. The system size takes the update file, or the system modules in whole
// megabytes. The application size takes real file sizes plus the modules inside the update file's
// SysRom section.
TEST(XclScannerTarget, TargetNamesAndSizes) {
  TestFolder dir;
  const Bytes app1 = Module("App1", 300), app2 = Module("App2", 500), shared = Module("Shared", 100);
  // Same name and content as shared.qv on disk, which is what lets the scan see that the update
  // file already holds that module.
  const Bytes sysromShared = Module("Shared", 100);
  const DWORD vdSize = 1500000;
  dir.Write("app1.qv", Str(app1));
  dir.Write("app2.qv", Str(app2));
  dir.Write("shared.qv", Str(shared));
  dir.Write("VdHwd.qv", std::string(vdSize, 'h'));
  dir.Write("sub/vdfw.QV", std::string(100, 'f'));
  dir.Write("jtnc0man.qv", Str(Module("Rt", 4)));
  const std::vector<Record> sysrom = {{"shared.qv", sysromShared}, {"other.qv", Module("Other", 50)}};
  const DWORD sysromSum = static_cast<DWORD>(sysromShared.size() + Module("Other", 50).size());
  // These files have identical content, so differences in target and name between their cases can
  // only come from the file name.
  const char* const updateNames[] = {"TQ429sys.qv", "6TQ679_39-8sys.qv", "LM777sys.qv", "k79abcsys.qv",
                                     "jt801sys.qv", "xy1sys.qv",          "a.qv"};
  for (const char* n : updateNames) dir.Write(n, Str(UpdateWith("V2.90", sysrom)));
  dir.Write("tagonly.qv", "/ImageSection");  // recognised, but no update file the reader opens

  const DWORD update = 515000;
  const DWORD apps = static_cast<DWORD>(app1.size() + app2.size());
  // The target name is the file name without its last six characters ("sys.qv"), in capitals:
  // "k79abcsys.qv" gives "K79ABC". "tagonly.qv" gives "TAGO" even though the reader refuses the
  // file, and "a.qv" is too short and gives an empty name. An unknown family still gets target 12,
  // while -1 means no usable update file. names holds bare file names without folders and never
  // the update file. shared.qv is listed there although its size is not added again.
  const struct {
    const char* what;
    std::string list;
    int target;
    const char* name;
    const char* version;
    DWORD system, application;
    std::vector<std::string> names;
  } cases[] = {
      {"exact name, update file first", "Download \"TQ429sys.qv\", \"SYSROM\"\r\nDownload \"app1.qv\", \"ROM\"\r\n"
       "Download \"app2.qv\", \"ROM\"\r\n", 21, "TQ429", "V2.90", update, apps + sysromSum, {"app1.qv", "app2.qv"}},
      {"underscore read as dot", "Download \"6TQ679_39-8sys.qv\", \"SYSROM\"\r\n", 7, "6TQ679.39-8", "V2.90", update,
       sysromSum, {}},
      {"LM family", "Download \"LM777sys.qv\", \"SYSROM\"\r\n", 20, "LM777", "V2.90", update, sysromSum, {}},
      {"K79 family", "Download \"k79abcsys.qv\", \"SYSROM\"\r\n", 28, "K79ABC", "V2.90", update, sysromSum, {}},
      {"JT family", "Download \"jt801sys.qv\", \"SYSROM\"\r\n", 5, "JT801", "V2.90", update, sysromSum, {}},
      {"unknown family", "Download \"xy1sys.qv\", \"SYSROM\"\r\n", 12, "XY1", "V2.90", update, sysromSum, {}},
      {"name under six characters", "Download \"a.qv\", \"SYSROM\"\r\n", 12, "", "V2.90", update, sysromSum, {}},
      {"module the update file holds counted once",
       "Download \"app1.qv\", \"ROM\"\r\nDownload \"TQ429sys.qv\", \"SYSROM\"\r\nDownload \"shared.qv\", \"ROM\"\r\n",
       21, "TQ429", "V2.90", update, static_cast<DWORD>(app1.size()) + sysromSum, {"app1.qv", "shared.qv"}},
      {"system modules rounded, runtime module one megabyte",
       "Download \"VdHwd.qv\", \"SYSROM\"\r\nDownload \"jtnc0man.qv\", \"SYSROM\"\r\n", -1, "", "", 3u * 1048576 + 1048576,
       static_cast<DWORD>(vdSize + Module("Rt", 4).size()), {"VdHwd.qv", "jtnc0man.qv"}},
      {"firmware module rounded up to one megabyte", "Download \"sub\\vdfw.QV\", \"SYSROM\"\r\n", -1, "", "",
       1048576, 100, {"vdfw.QV"}},
      {"update file the reader refuses", "Download \"tagonly.qv\", \"SYSROM\"\r\n", -1, "TAGO", "", 0, 0, {}},
      {"included sizes added, target at the end",
       "Download \"app1.qv\", \"ROM\"\r\nInclude \"inc.xcl\"\r\nDownload \"app2.qv\", \"ROM\"\r\n", 21, "TQ429",
       "V2.90", update, apps + sysromSum, {"app1.qv", "app2.qv"}},
      {"JT000 line: the update file is not examined",
       "Download \"TQ429sys.qv\", \"SYSROM\"\r\nJT000 \"Update\", \"SourcePath=sys DestinationPath=rt\"\r\n", 1, "",
       "", 0, 0, {}},
  };
  // Written once before the loop, as only one case includes it. That case expects the same values
  // as the first, so it makes no difference that the update file comes from an Include.
  dir.Write("inc.xcl", "Download \"TQ429sys.qv\", \"SYSROM\"\r\n");
  for (const auto& c : cases) {
    // Each case overwrites the same list, which works because Scan starts with a new scanner.
    dir.Write("l.xcl", c.list);
    const ScanResult r = Scan(dir.WinPath("l.xcl"));
    EXPECT_EQ(r.target, c.target) << c.what;
    EXPECT_STREQ(r.targetName, c.name) << c.what;
    EXPECT_STREQ(r.version, c.version) << c.what;
    EXPECT_EQ(r.system, c.system) << c.what;
    EXPECT_EQ(r.application, c.application) << c.what;
    EXPECT_EQ(r.names, c.names) << c.what;
  }
}

// Relative paths in a JT000 line count from the folder of the list, here sub: "..\rt" becomes rt
// beside it. Single quotes hold a value with a blank together. A path the line does not give stays
// empty and does not turn into the list's folder.
TEST(XclScannerTarget, JT000LinePathsResolvedAgainstTheListFolder) {
  TestFolder dir;
  dir.Write("sub/l.xcl", "JT000 \"CreateStructure\", \"SourceFile='x y.xcl' DestinationPath='..\\rt'\"\r\n");
  ScanResult r = Scan(dir.WinPath("sub/l.xcl"));
  EXPECT_EQ(r.target, 1);
  EXPECT_EQ(r.jt000.mode, XCL_JT000_CREATE_STRUCTURE);
  EXPECT_STREQ(r.jt000.sourceFile, dir.WinPath("sub/x y.xcl"));
  EXPECT_STREQ(r.jt000.destinationPath, dir.WinPath("rt"));
  EXPECT_STREQ(r.jt000.sourcePath, "");

  // An absolute destination is taken as it stands, while the relative source in the same line
  // still gets the list's folder.
  dir.Write("sub/l.xcl", "JT000 \"Update\", \"SourcePath=sys DestinationPath=C:\\abs\\rt Start=0\"\r\n");
  r = Scan(dir.WinPath("sub/l.xcl"));
  EXPECT_STREQ(r.jt000.sourcePath, dir.WinPath("sub/sys"));
  EXPECT_STREQ(r.jt000.destinationPath, "C:\\abs\\rt");
  EXPECT_EQ(r.jt000.start, 0);
}

TEST(XclScannerBootRom, FileNameByVersionAndTarget) {
  // The rows sit on both sides of the version limits. Target 2 changes file between V2.62 and
  // V2.65, target 18 between V3.99 and V4.00. Y0.00 counts as new enough for the 265 file but not
  // for the jtng one. An empty or incomplete version falls back to the 261 file for targets 2 and
  // 3. An empty name means there is no boot ROM file for that pair.
  const struct {
    const char* version;
    int target;
    const char* name;
  } cases[] = {
      {"V2.61", 0, "bootrom_261.sys"},       {"V2.62", 2, "bootrom_261.sys"},
      {"V2.65", 2, "bootrom_JT897_265.sys"}, {"V2.65", 3, "bootrom_JT894_265.sys"},
      {"V2.65", 6, ""},                      {"Y0.00", 2, "bootrom_JT897_265.sys"},
      {"V2.50", 9, "bootrom_261.sys"},       {"V2.90", 2, "bootrom_JT897_265.sys"},
      {"V2.90", 3, "bootrom_JT894_265.sys"}, {"V2.90", 12, ""},
      {"V2.80", 18, "bootrom_LM599.sys"},    {"V2.80", 14, "bootrom_LM599.sys"},
      {"V2.61", 17, "bootrom_LM599.sys"},    {"V2.90", 4, "bootrom_JT894_265.sys"},
      {"V2.61", 5, "bootrom_JT894_265.sys"}, {"V4.02", 2, "bootrom_jtng.sys"},
      {"V4.00", 18, "bootrom_jtng.sys"},     {"V3.99", 18, "bootrom_LM599.sys"},
      {"Y0.00", 18, "bootrom_LM599.sys"},    {"", 3, "bootrom_261.sys"},
      {"V2.6 ", 2, "bootrom_261.sys"},
  };
  for (const auto& c : cases) {
    // Starts with text so that the rows expecting an empty name prove that the function clears the
    // string, not merely that it leaves it alone.
    CString name = "stale";
    CXCLFileScanner::GetBootRomFileName(name, c.target, c.version);
    EXPECT_STREQ(name, c.name) << c.version << " target " << c.target;
  }
}

}  // namespace

}  // namespace test_xclscanner
