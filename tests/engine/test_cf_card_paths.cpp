// The paths and texts the card lines take, inside a silent run against card files of the disk
// table: a user folder, a backup folder and a selection written with "/" select what the same
// written with "\" selects; a refusal names its partition and folder; the partition services of
// the station's own card send only what the controller can take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "compactflash/cfengine.h"
#include "core/globals.h"
#include "outside/qapcom/qapsim.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"
#include "platform/win/seams.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/engine/card_run_fixture.h"
#include "tests/engine/run_support.h"
#include "tests/support/hostcards.h"

namespace test_cf_card_paths {

namespace fs = std::filesystem;

namespace {

const unsigned long long MiB = 1048576ull;

using cardrun::AsText;
std::string OkLine(const std::string& line) { return line + " ERFOLGREICH"; }

class CFCardPaths : public cardrun::CardRunFixture {
protected:
  // The base folder the card lines resolve against is given back too.
  void SetUp() override {
    CardRunFixture::SetUp();
    savedBase = g_BaseDirectory;
    savedGiven = g_BaseDirectoryGiven;
  }
  void TearDown() override {
    g_BaseDirectory = savedBase;
    g_BaseDirectoryGiven = savedGiven;
    CardRunFixture::TearDown();
  }
  // Fresh sparse card files 1 and 2 of the disk table.
  void FreshCards(unsigned long long size = 32 * MiB) {
    for (const char* name : {"card1", "card2"}) {
      const fs::path p = fs::path(folder.Host()) / name;
      std::ofstream(p, std::ios::binary | std::ios::trunc).close();
      fs::resize_file(p, size);
    }
    setenv("QAPT_DISKS", ("1=" + Card(1) + ";2=" + Card(2)).c_str(), 1);
    ReloadDiskTable();
  }
  std::string Card(int n) const { return folder.Host() + "/card" + std::to_string(n); }
  // What each volume of a card holds, read with the host's tools.
  std::vector<hostcards::TTree> Trees(int n) {
    fs::create_directories(folder.Host() + "/scratch");
    return hostcards::Volumes(Card(n), hostcards::Layout(Card(n)), folder.Host() + "/scratch");
  }
  CString savedBase;
  BOOL savedGiven = FALSE;
};

}  // namespace

// The user folder goes onto the USER partition whole, of a card (CFGenerate) and of an image file
// (CFCreateImage, restored onto a second card), however its path is written: an absolute path
// with "/", one with a trailing "/", "\" and "/" mixed, a relative one beside the list and one
// relative to the base folder "-DIR:" fixes.
TEST_F(CFCardPaths, AUserFolderIsCopiedWholeHoweverItsPathIsWritten) {
  if (!hostcards::ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing";
  WriteStagedList();
  const hostcards::TTree user = {{"readme.txt", "user partition\r\n"},
                                 {"docs/manual.pdf", std::string(70000, 'm')},
                                 {"docs/deep/n.dat", "n"}};
  for (const char* at : {"user", "u/user", "base/u/user"}) hostcards::WriteTree(folder.Path(at), user);
  const std::string win(folder.Win());
  struct {
    const char* what;
    std::string folder;
    bool fixedBase;
  } cases[] = {
      {"backslashes", win + "\\user", false},
      {"slashes", folder.Host() + "/user", false},
      {"a trailing slash", folder.Host() + "/user/", false},
      {"mixed", win + "/user", false},
      {"relative beside the list", "u/user", false},
      {"relative to the fixed base folder", "u/user", true},
  };
  const std::string list(folder.WinPath("os/os.xcl"));
  for (const auto& c : cases) {
    FreshCards();
    fs::remove(folder.Path("img.zp2"));
    fs::remove(folder.Path("base/img.zp2"));
    g_BaseDirectoryGiven = c.fixedBase ? TRUE : FALSE;
    g_BaseDirectory = c.fixedBase ? folder.WinPath("base") : savedBase;
    const std::string generate = "CFGenerate \"" + list + "\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=5 USER=6\", \"" +
                                 c.folder + "\"";
    const std::string image = "CFCreateImage \"" + list + "\", \"img.zp2\", \"SAFE\", \"SYSTEM=10 DATA1=5 USER=6\", \"" +
                              c.folder + "\"";
    const std::string restore = "CFRestore \"2\", \"img.zp2\"";
    const TRunOutcome o = Run(generate + "\r\n" + image + "\r\n" + restore + "\r\n");
    g_BaseDirectory = savedBase;
    g_BaseDirectoryGiven = savedGiven;
    for (const std::string& line : {generate, image, restore})
      EXPECT_TRUE(HasRow(o, OkLine(line))) << c.what << ": " << line << "\n" << Dump(o);
    EXPECT_EQ(o.exitCode, 0) << c.what;
    for (int card : {1, 2}) {
      const std::vector<hostcards::TTree> trees = Trees(card);
      ASSERT_EQ(trees.size(), 4u) << c.what << ": card " << card;
      EXPECT_EQ(trees[3], user) << c.what << ": USER of card " << card << "\n" << hostcards::Names(trees[3]);
    }
  }
}

// A selection written with "/" (after the colon, between folders, before the mask) backs up and
// restores what the same written with "\" does; the backup and source folders may be written with
// "/" too. A mask that matches no file of a folder that is there copies nothing and the line
// succeeds, as an empty selection does.
TEST_F(CFCardPaths, SelectionsWrittenWithSlashesCopyWhatBackslashesCopy) {
  if (!hostcards::ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing";
  FreshCards();
  const std::string partitions = "CFService \"CreatePartitions\", \"1\", \"SYSTEM=8 DATA1=4 USER=6\"\r\n";
  const hostcards::TTree staged = {{"SYSTEM/SYS/DTEXT.001", "one"},   {"SYSTEM/SYS/DTEXT.049", "forty-nine"},
                                   {"SYSTEM/TOP.TXT", "top"},         {"USER/SUB/NOTE.TXT", "note"},
                                   {"USER/SUB/MORE.TXT", "more"},     {"USER/SUB/OTHER.DAT", "other"}};
  hostcards::WriteTree(folder.Path("stage"), staged);
  const TRunOutcome made = Run(partitions + "CFRestoreFiles \"stage\", \"*\", \"1\"\r\n");
  ASSERT_EQ(made.exitCode, 0) << Dump(made);

  const hostcards::TTree sys = {{"SYSTEM/SYS/DTEXT.001", "one"}, {"SYSTEM/SYS/DTEXT.049", "forty-nine"}};
  const hostcards::TTree txt = {{"USER/SUB/NOTE.TXT", "note"}, {"USER/SUB/MORE.TXT", "more"}};
  hostcards::TTree both = sys;
  both["USER/SUB/NOTE.TXT"] = "note";
  const struct {
    const char* selection;
    hostcards::TTree backup;
  } backups[] = {
      {"SYSTEM:\\SYS\\*.*", sys},
      {"SYSTEM:/SYS/*.*", sys},
      {"SYSTEM:SYS/*.*", sys},
      {"SYSTEM:\\SYS/*.*", sys},
      {"USER:/SUB/*.txt", txt},
      {"USER:SUB//*.TXT", txt},
      {"SYSTEM:/SYS/*.*|USER:/SUB/NOTE.TXT", both},
      {"USER:SUB/NOTE.TXT", {{"USER/SUB/NOTE.TXT", "note"}}},
      {"USER:/SUB/*.xyz", {}},
  };
  std::string list = "OnErrorResume\r\n";
  std::vector<std::string> lines;
  for (size_t i = 0; i < std::size(backups); ++i) {
    lines.push_back("CFBackupFiles \"1\", \"" + std::string(backups[i].selection) + "\", \"" + folder.Host() + "/bk/" +
                    std::to_string(i) + "\"");
    list += lines.back() + "\r\n";
  }
  const TRunOutcome o = Run(list);
  for (size_t i = 0; i < std::size(backups); ++i) {
    EXPECT_TRUE(HasRow(o, OkLine(lines[i]))) << backups[i].selection << "\n" << Dump(o);
    EXPECT_EQ(hostcards::TreeOf(folder.Path("bk/" + std::to_string(i))), backups[i].backup) << backups[i].selection;
  }
  EXPECT_EQ(o.exitCode, 0) << Dump(o);

  // Restores onto the second card, each onto a card partitioned anew.
  hostcards::WriteTree(folder.Path("in"), {{"USER/NSUB/N1.TXT", "n1"}, {"USER/NSUB/N2.TXT", "n2"},
                                           {"USER/NSUB/N3.DAT", "n3"}});
  const hostcards::TTree restoredTxt = {{"NSUB/N1.TXT", "n1"}, {"NSUB/N2.TXT", "n2"}};
  const struct {
    const char* selection;
    hostcards::TTree user;
  } restores[] = {
      {"USER:\\NSUB\\*.txt", restoredTxt},
      {"USER:/NSUB/*.txt", restoredTxt},
      {"USER:NSUB/*.txt", restoredTxt},
      {"USER:\\NSUB/*.txt", restoredTxt},
      {"USER:NSUB/N2.TXT", {{"NSUB/N2.TXT", "n2"}}},
      {"USER:NSUB/*.xyz", {}},
  };
  for (const auto& c : restores) {
    const std::string line = "CFRestoreFiles \"" + folder.Host() + "/in/\", \"" + c.selection + "\", \"2\"";
    const TRunOutcome r = Run("CFService \"CreatePartitions\", \"2\", \"SYSTEM=8 DATA1=4 USER=6\"\r\n" + line + "\r\n");
    EXPECT_TRUE(HasRow(r, OkLine(line))) << c.selection << "\n" << Dump(r);
    const std::vector<hostcards::TTree> trees = Trees(2);
    ASSERT_EQ(trees.size(), 4u) << c.selection;
    EXPECT_EQ(trees[3], c.user) << c.selection << "\n" << hostcards::Names(trees[3]);
  }
}

// A folder that is not there is named with its partition and its path in "\" form, whichever
// separators the line used: on the card for a backup, in the backup folder for a restore (the
// DATA1 folder of a backup that holds DATA2 only among them). A file the card refuses to take is
// named with its partition, its path on the card and the file it came from.
TEST_F(CFCardPaths, AMissingFolderIsNamedWithItsPartitionAndPath) {
  FreshCards();
  hostcards::WriteTree(folder.Path("in"), {{"USER/NSUB/N1.TXT", "n1"}, {"DATA2/X.TXT", "x"}});
  hostcards::WriteTree(folder.Path("odd"), {{"USER/NSUB/BAD?.TXT", "b"}});
  const std::string in(folder.WinPath("in"));
  const struct {
    std::string line;
    std::string text;
  } cases[] = {
      {"CFBackupFiles \"1\", \"USER:/gone/*.txt\", \"" + folder.Host() + "/bk\"",
       "Datei/Verzeichnis \"USER:\\gone\" nicht vorhanden."},
      {"CFRestoreFiles \"" + folder.Host() + "/in\", \"USER:/gone/*.txt\", \"1\"",
       "Datei/Verzeichnis \"" + in + "\\USER\\gone\" nicht vorhanden."},
      {"CFRestoreFiles \"" + folder.Host() + "/in\", \"DATA1:*\", \"1\"",
       "Datei/Verzeichnis \"" + in + "\\DATA1\" nicht vorhanden."},
      {"CFRestoreFiles \"" + folder.Host() + "/in\", \"USER:gone/N1.TXT\", \"1\"",
       "Datei/Verzeichnis \"" + in + "\\USER\\gone\\N1.TXT\" nicht vorhanden."},
      {"CFRestoreFiles \"" + folder.Host() + "/odd\", \"USER:NSUB/*\", \"1\"",
       "USER:\\NSUB\\BAD?.TXT (" + std::string(folder.WinPath("odd")) + "\\USER\\NSUB\\BAD?.TXT)"},
  };
  for (const auto& c : cases) {
    const TRunOutcome o = Run("CFService \"CreatePartitions\", \"1\", \"SYSTEM=8 DATA1=4 USER=6\"\r\n" + c.line + "\r\n");
    EXPECT_TRUE(HasRow(o, c.text)) << c.line << "\n" << Dump(o);
    EXPECT_FALSE(HasRow(o, OkLine(c.line))) << c.line;
    EXPECT_NE(o.exitCode, 0) << c.line;
  }
}

// CFCreatePart sends only sizes of 1 to 100 percent that sum to at most 100, CFFormatPart only a
// label the controller's field holds (11 characters); any other line fails with its text before
// anything is sent, and the station's card keeps its layout.
TEST_F(CFCardPaths, PartitionServicesSendOnlyWhatTheControllerTakes) {
  const std::string station = "[station S]\nservice = yes\n";
  QapSim::ResetStations();
  ASSERT_EQ(QapSim::LoadStationText(station), 0);
  const TRunOutcome fresh = Run(std::string(kConnection) + "CFInfo\r\n");
  ASSERT_EQ(fresh.exitCode, 0) << Dump(fresh);
  // The rows of the CFInfo line's answer, up to its result.
  auto infoOf = [](const TRunOutcome& o) {
    std::string rows;
    bool in = false;
    for (const std::string& row : o.rows) {
      if (in) rows += row + "\n";
      if (row == "CFInfo ERFOLGREICH") break;
      if (row.size() > 8 && row.compare(row.size() - 8, 8, ": CFInfo") == 0) in = true;
    }
    return rows;
  };
  const std::string before = infoOf(fresh);
  const std::string range = " liegt nicht zwischen 1 und 100%. Die CF wurde nicht verändert.";
  const struct {
    std::string line;
    std::string text;   // the failure; "" when the line succeeds
    std::string shows;  // a row of the CFInfo that follows, when it succeeds
  } cases[] = {
      {"CFCreatePart \"CF0\", \"2\", \"-20, 'SYS'\", \"120, 'DATA'\"", "Die Größe -20 der Partition 1" + range, ""},
      {"CFCreatePart \"CF0\", \"2\", \"60, 'SYS'\", \"0, 'DATA'\"", "Die Größe 0 der Partition 2" + range, ""},
      {"CFCreatePart \"CF0\", \"1\", \"101, 'SYS'\"", "Die Größe 101 der Partition 1" + range, ""},
      {"CFCreatePart \"CF0\", \"3\", \"50, 'A'\", \"40, 'B'\", \"20, 'C'\"",
       "FEHLER: Die Summer aller Partitionsgrößen darf nicht größer als 100% sein.", ""},
      {"CFCreatePart \"CF0\", \"2\", \"1, 'SYS'\", \"99, 'DATA'\"", "", "Label: DATA"},
      {"CFFormatPart \"CF0\", \"C\", \"LABEL_TOO_LONG_X\"",
       "Der Name \"LABEL_TOO_LONG_X\" der Partition ist zu lang (höchstens 11 Zeichen). Die Partition wurde nicht "
       "formatiert.", ""},
      {"CFFormatPart \"CF0\", \"C\", \"TWELVE_CHARS\"",
       "Der Name \"TWELVE_CHARS\" der Partition ist zu lang (höchstens 11 Zeichen). Die Partition wurde nicht "
       "formatiert.", ""},
      {"CFFormatPart \"CF0\", \"C\", \"ELEVENCHARS\"", "", "Label: ELEVENCHARS"},
      {"CFFormatPart \"" + std::string(40, 'D') + "\", \"C\", \"NEU\"", "", "Label: NEU"},
  };
  for (const auto& c : cases) {
    QapSim::ResetStations();
    ASSERT_EQ(QapSim::LoadStationText(station), 0);
    const TRunOutcome o = Run(std::string("OnErrorResume\r\n") + kConnection + c.line + "\r\nCFInfo\r\n");
    if (c.text.empty()) {
      EXPECT_TRUE(HasRow(o, OkLine(c.line))) << c.line << "\n" << Dump(o);
      EXPECT_TRUE(HasRow(o, c.shows)) << c.line << "\n" << Dump(o);
      EXPECT_EQ(o.exitCode, 0) << c.line;
    } else {
      EXPECT_TRUE(HasRow(o, c.text)) << c.line << "\n" << Dump(o);
      EXPECT_FALSE(HasRow(o, OkLine(c.line))) << c.line;
      EXPECT_NE(o.exitCode, 0) << c.line;
      EXPECT_EQ(infoOf(o), before) << c.line << ": the card keeps its layout";
    }
  }
}

}  // namespace test_cf_card_paths
