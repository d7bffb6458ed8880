// One command list read by every part of the program that reads lists: the run's loader (a saved
// list), the run of the rows of an unsaved list, the scanner's module list and the card editors'
// scan. Each case gives the files and the lines a run gets; every reader must see those lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/listfile.h"
#include "editors/cfgenerateeditors.h"
#include "engine/parse/listreader.h"
#include "engine/scan/xclscanner.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "resources/str_hardening.h"
#include "tests/support/testfolder.h"

namespace {

using testsupport::TestFolder;

// Writes small command lists into a test folder and reads top.xcl by four routes: CILManager from
// the file, CILManager from rows, CXCLFileScanner and ScanCFCommandList. The two CILManager routes
// must return the expected lines and refusal reasons exactly. The module paths for the scanner and
// the byte sum for the card scan are worked out from those same expected lines, so one table
// judges all four. The fixture points the global base directory at the folder for each test and
// restores it afterwards.
struct File {
  const char* name;
  std::string content;  // "<FIFO>": a pipe in the file's place
};

// One set of files with its outcome. Placeholders are expanded in the file contents as well as in
// the expected lines, so both name the same paths.
struct Case {
  const char* name;
  std::string top;           // content of top.xcl
  std::vector<File> others;  // further files
  // The lines of the run; %T stands for top.xcl's path, %O for other.xcl's, %A and %B for the
  // paths of the modules a.qv and b.qv, %D for the folder.
  std::vector<std::string> lines;
  std::vector<UINT> refused;  // the reasons of the refused Include lines, in order
};

class ListReaders : public ::testing::Test {
protected:
  // The base directory is global to the process, so its old value is kept for TearDown before the
  // test folder replaces it.
  void SetUp() override {
    savedBase_ = g_BaseDirectory;
    savedGiven_ = g_BaseDirectoryGiven;
    g_BaseDirectoryGiven = FALSE;
    g_BaseDirectory = folder_.Win();
    EngineSetOptions(FALSE, FALSE, TRUE);
    // The sizes differ so that a sum tells which modules were counted: 100 is a.qv alone, 2100 is
    // both once.
    folder_.Write("a.qv", std::string(100, 'a'));
    folder_.Write("b.qv", std::string(2000, 'b'));
  }
  void TearDown() override {
    g_BaseDirectory = savedBase_;
    g_BaseDirectoryGiven = savedGiven_;
  }
  // Replaces every occurrence of each two-character key. The search starts again at the beginning
  // after each replacement, so a path must not contain the key it replaces, or the loop would not
  // end.
  std::string Expand(std::string text) const {
    const std::pair<const char*, std::string> names[] = {{"%T", folder_.WinPath("top.xcl").str()},
                                                         {"%O", folder_.WinPath("other.xcl").str()},
                                                         {"%A", folder_.WinPath("a.qv").str()},
                                                         {"%B", folder_.WinPath("b.qv").str()},
                                                         {"%D", folder_.Win().str()}};
    for (const auto& [key, value] : names)
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 2, value);
    return text;
  }
  // Copies into a vector so that whole lists can be compared and printed in one check.
  static std::vector<std::string> Strings(const CStringArray& a) {
    std::vector<std::string> v;
    for (int i = 0; i < a.GetSize(); ++i) v.push_back(a[i].str());
    return v;
  }

  TestFolder folder_;
  CString savedBase_;
  BOOL savedGiven_ = FALSE;
};

TEST_F(ListReaders, EveryReaderSeesTheLinesARunGets) {
  const std::string dlA = "Download \"%A\", \"ROM\"";
  const std::string dlB = "Download \"%B\", \"ROM\"";
  // With this tail the x lies beyond the 2047 characters kept of a line, so the cut drops it, the
  // blanks are trimmed and dlA remains. In the Remark line of the same case the keyword, blank and
  // quote take 8 characters, leaving 2047 - 8 = 2039 of the 2100 r's; the closing quote and the
  // Download behind it are lost.
  const std::string longTail(3000, ' ');
  // Each file read contributes its lines between a @START@ and an @END@ marker with its path. An
  // Include that is not followed stays as an ordinary line, and of these cases only the cycle also
  // expects a reason. The text with a NUL is joined from std::string pieces, because a plain
  // literal would end at the NUL when converted.
  const Case cases[] = {
      {"line ends: CR LF, LF, none; blanks trimmed, tabs kept",
       "  " + dlA + "  \r\n\r\n   \r\nRemark \"x\"\n\tRemark \"t\"\t\r\n" + dlB,
       {},
       {"@START@ \"%T\"", dlA, "Remark \"x\"", "\tRemark \"t\"\t", dlB, "@END@ \"%T\""},
       {}},
      {"a lone CR ends a line as CR LF and LF do",
       dlA + "\rRemark \"x\"\r\r" + dlB + "\r",
       {},
       {"@START@ \"%T\"", dlA, "Remark \"x\"", dlB, "@END@ \"%T\""},
       {}},
      {"a line holding a NUL is kept whole and no Include is followed by it",
       std::string("Include \"other.xcl") + '\0' + "x\"\r\n" + dlA + "\r\n",
       {{"other.xcl", dlB + "\r\n"}},
       {"@START@ \"%T\"", std::string("Include \"other.xcl") + '\0' + "x\"", dlA, "@END@ \"%T\""},
       {}},
      {"a tab before a keyword is no Download and no Include",
       "\t" + dlA + "\r\n\tInclude \"other.xcl\"\r\n",
       {{"other.xcl", dlB + "\r\n"}},
       {"@START@ \"%T\"", "\t" + dlA, "\tInclude \"other.xcl\"", "@END@ \"%T\""},
       {}},
      {"an over-long line is cut, its rest is no line",
       dlA + longTail + "x\r\nRemark \"" + std::string(2100, 'r') + "\"" + dlB + "\r\n",
       {},
       {"@START@ \"%T\"", dlA, "Remark \"" + std::string(2047 - 8, 'r'), "@END@ \"%T\""},
       {}},
      {"malformed Include lines stay and fail when run",
       "Include\r\nInclude \"other.xcl\r\nIncludeAll \"other.xcl\"\r\n" + dlA + "\r\n",
       {{"other.xcl", dlB + "\r\n"}},
       {"@START@ \"%T\"", "Include", "Include \"other.xcl", "IncludeAll \"other.xcl\"", dlA, "@END@ \"%T\""},
       {}},
      {"an Include is expanded between markers",
       "include \"other.xcl\"\r\n" + dlA + "\r\n",
       {{"other.xcl", dlB + "\r\n"}},
       {"@START@ \"%T\"", "@START@ \"%O\"", dlB, "@END@ \"%O\"", dlA, "@END@ \"%T\""},
       {}},
      {"a cycle is refused and read once",
       dlA + "\r\nInclude \"other.xcl\"\r\n",
       {{"other.xcl", dlB + "\r\nInclude \"top.xcl\"\r\n"}},
       {"@START@ \"%T\"", dlA, "@START@ \"%O\"", dlB, "Include \"top.xcl\"", "@END@ \"%O\"", "@END@ \"%T\""},
       {IDS_INCLUDE_REFUSED_CYCLE}},
      {"a pipe or a missing file in an Include's place stays an Include",
       "Include \"other.xcl\"\r\nInclude \"gone.xcl\"\r\n" + dlA + "\r\n",
       {{"other.xcl", "<FIFO>"}},
       {"@START@ \"%T\"", "Include \"other.xcl\"", "Include \"gone.xcl\"", dlA, "@END@ \"%T\""},
       {}},
      {"a line of a file that looks like a marker is no marker: it keeps a blank before it",
       "@START@ \"%O\"\r\n" + dlA + "\r\n@end@ \"%O\"\r\nInclude \"other.xcl\"\r\n",
       {{"other.xcl", "@END@ \"%T\"\r\n" + dlB + "\r\n"}},
       {"@START@ \"%T\"", " @START@ \"%O\"", dlA, " @end@ \"%O\"", "@START@ \"%O\"", " @END@ \"%T\"", dlB,
        "@END@ \"%O\"", "@END@ \"%T\""},
       {}},
      {"an Include named with a separator at its end is the file it names, its Includes beside it",
       "Include \"sub/x.xcl/\"\r\n",
       {{"sub/x.xcl", "Include \"y.xcl\"\r\n"}, {"sub/y.xcl", dlA + "\r\n"}},
       {"@START@ \"%T\"", "@START@ \"%D\\sub/x.xcl\"", "@START@ \"%D\\sub\\y.xcl\"", dlA,
        "@END@ \"%D\\sub\\y.xcl\"", "@END@ \"%D\\sub/x.xcl\"", "@END@ \"%T\""},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink((folder_.Host() + "/other.xcl").c_str());
    // other.xcl was removed just before: mkfifo fails on an existing name, and a file or pipe left
    // by the previous case would change what this one reads.
    for (const File& f : c.others) {
      // Nothing writes into the pipe, so a reader that opened it and waited for data would hang
      // here instead of leaving the Include unexpanded.
      if (f.content == "<FIFO>")
        ASSERT_EQ(mkfifo((folder_.Host() + "/" + f.name).c_str(), 0600), 0);
      else
        folder_.Write(f.name, Expand(f.content));
    }
    // Kept in memory as well as written, so that the file and the unsaved rows come from the same
    // bytes.
    const std::string top = Expand(c.top);
    folder_.Write("top.xcl", top);
    std::vector<std::string> lines;
    for (const std::string& l : c.lines) lines.push_back(Expand(l));
    // Expected and actual reasons are both turned into decimal text and compared as whole lists,
    // so order and number count too.
    std::vector<std::string> reasons;
    for (UINT r : c.refused) reasons.push_back(std::to_string(r));
    const CString topPath = folder_.WinPath("top.xcl");

    // The saved list as the run loads it.
    CILManager saved;
    saved.LoadCommandFile(topPath, folder_.Win(), XCL_LOAD_RUN);
    EXPECT_EQ(Strings(saved.GetRunLines()), lines) << "saved list";
    std::vector<std::string> savedReasons;
    for (int i = 0; i < saved.RunLines().RefusalReasons().GetSize(); ++i)
      savedReasons.push_back(std::to_string(saved.RunLines().RefusalReasons()[i]));
    EXPECT_EQ(savedReasons, reasons) << "saved list";

    // The same file opened in the window and run with its rows unsaved.
    CStringArray rows;
    // The length is passed along because the text may hold a NUL.
    SplitListRows(top.data(), top.size(), rows);
    CILManager unsaved;
    // The rows do not carry their file's path, yet the expected markers name top.xcl, so the path
    // is given separately.
    unsaved.LoadCommandRows(rows, topPath, folder_.Win());
    EXPECT_EQ(Strings(unsaved.GetRunLines()), lines) << "unsaved rows";
    std::vector<std::string> unsavedReasons;
    for (int i = 0; i < unsaved.RunLines().RefusalReasons().GetSize(); ++i)
      unsavedReasons.push_back(std::to_string(unsaved.RunLines().RefusalReasons()[i]));
    EXPECT_EQ(unsavedReasons, reasons) << "unsaved rows";

    // The modules the lines download.
    std::vector<std::string> modules;
    uint64_t sum = 0;
    // Only lines exactly equal to a Download line count. "\tDownload ..." differs by its tab, so
    // that case expects no module and a sum of 0, while the case of line ends expects a.qv, b.qv
    // and 2100.
    for (const std::string& l : lines) {
      if (l == Expand(dlA)) modules.push_back(folder_.WinPath("a.qv").str()), sum += 100;
      if (l == Expand(dlB)) modules.push_back(folder_.WinPath("b.qv").str()), sum += 2000;
    }
    CXCLFileScanner scanner;
    scanner.SetFilePath(topPath);
    scanner.SetNoPrompt(1);
    TModuleInfoArray found;
    // The scan has to report completion in every case, including those with a refused, malformed
    // or missing Include.
    EXPECT_EQ(scanner.GetModuleList(found), XCL_SCAN_COMPLETE);
    std::vector<std::string> foundPaths;
    for (int i = 0; i < found.GetSize(); ++i) foundPaths.push_back(found[i].path);
    EXPECT_EQ(foundPaths, modules) << "scanner";

    // This route yields a byte total instead of paths, so a module missed or read twice shows as a
    // wrong sum.
    TCFEditorScan scan;
    ScanCFCommandList(topPath, folder_.Win(), scan);
    EXPECT_EQ(scan.moduleSum, sum) << "card editors' scan";
  }
}

// A list larger than a list may be is not read, by any reader, where it used to be read in part.
TEST_F(ListReaders, AListTooLargeIsRefusedWithItsReason) {
  // The text begins with a valid Download, so reading even the first part of the file would show
  // as an extra line or a sum of 100.
  std::string big = "Download \"" + folder_.WinPath("a.qv").str() + "\", \"ROM\"\r\n";
  // Blanks fill the file to one byte above the limit, the smallest size that must be refused.
  big.resize(CListReader::kMaxFileBytes + 1, ' ');
  folder_.Write("big.xcl", big);
  // top.xcl itself is small and loads normally; only the list it includes is too large.
  folder_.Write("top.xcl", "Include \"big.xcl\"\r\n");
  CILManager m;
  m.LoadCommandFile(folder_.WinPath("top.xcl"), folder_.Win(), XCL_LOAD_RUN);
  const std::vector<std::string> expected = {"@START@ \"" + folder_.WinPath("top.xcl").str() + "\"",
                                             "Include \"big.xcl\"",
                                             "@END@ \"" + folder_.WinPath("top.xcl").str() + "\""};
  EXPECT_EQ(Strings(m.GetRunLines()), expected);
  // Stops the test when there is no reason, because the next line reads element 0.
  ASSERT_EQ(m.RunLines().RefusalReasons().GetSize(), 1);
  EXPECT_EQ(m.RunLines().RefusalReasons()[0], static_cast<UINT>(IDS_INCLUDE_REFUSED_SIZE));
  TCFEditorScan scan;
  // A start value that is neither 0 nor a.qv's 100 shows whether the scan left the field alone or
  // reset it.
  scan.moduleSum = 7;
  ScanCFCommandList(folder_.WinPath("big.xcl"), folder_.Win(), scan);
  EXPECT_EQ(scan.moduleSum, 7u) << "not read, as a list that cannot be opened";
}

}  // namespace
