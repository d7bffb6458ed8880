// The CompactFlash commands inside a silent run: the card a line's number names among the listed
// disks, the checks and size rules of CFGenerate before anything is written, a list whose modules
// are missing, and CFInfo, CFCreatePart and CFFormatPart against the simulated station.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "compactflash/cfengine.h"
#include "engine/commands/cfstate.h"
#include "core/globals.h"
#include "outside/qapcom/qapsim.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"
#include "platform/win/seams.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/engine/card_run_fixture.h"
#include "tests/engine/run_support.h"
#include "tests/support/hostcards.h"
#include "tests/support/pausepoint.h"
#include "tests/support/smallfs.h"

namespace fs = std::filesystem;

namespace {

const unsigned long long MiB = 1048576ull;

using cardrun::AsText;

class CFRun : public cardrun::CardRunFixture {
protected:
  // A sparse card file below the test folder; its host path.
  std::string Card(const std::string& name, unsigned long long size) {
    const fs::path p = fs::path(folder.Host()) / name;
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, size);
    return p.string();
  }
  void SetDisks(const std::string& table) {
    setenv("QAPT_DISKS", table.c_str(), 1);
    ReloadDiskTable();
  }
  // The card holds a partition table (its first sector ends with the boot signature).
  bool Partitioned(const std::string& card) {
    std::ifstream in(card, std::ios::binary);
    char sector[512] = {};
    in.read(sector, sizeof sector);
    return static_cast<unsigned char>(sector[510]) == 0x55 && static_cast<unsigned char>(sector[511]) == 0xAA;
  }
  // Partition lengths of disk n, read through the library.
  std::vector<unsigned long long> Partitions(int disk) {
    CCFEngine reader;
    std::vector<unsigned long long> out;
    if (!reader.LoadDiskImageLibrary()) return out;
    TDIFunctionTable& f = *reader.GetDIFunctions();
    if (f.DI_OpenDiskImage(disk, FALSE, TRUE) != 0) return out;
    int count = 0;
    f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count);
    for (int i = 0; i < count; ++i) {
      LONGLONG length = 0;
      f.DI_GetPartitionInfo(i, nullptr, &length, nullptr);
      out.push_back(static_cast<unsigned long long>(length));
    }
    f.DI_CloseDiskImage();
    return out;
  }
  // What is left in the temporary folder (staging, extraction, temporary images); the layer's
  // own system folder and an empty folder of temporary images do not count.
  std::string TempLeft() const {
    std::string left;
    for (const auto& e : fs::directory_iterator(folder.Host() + "/tmp"))
      if (e.path().filename() != "system" && !(e.path().filename() == "Temp" && fs::is_empty(e.path())))
        left += e.path().filename().string() + " ";
    return left;
  }

};

std::string OkLine(const std::string& line) { return line + " ERFOLGREICH"; }

}  // namespace

// The line's number counts the disks the disk choice would list: removable disks and USB disks,
// and fixed disks only with FIXED_DISKS.
TEST_F(CFRun, TheNumberCountsTheListedDisks) {
  struct {
    const char* disk;
    const char* card;  // the card partitioned; "" none
  } cases[] = {
      {"1", "removable"},         {"2", "usb"},       {"3", "removable2"}, {"4", ""},
      {"1, FIXED_DISKS", "removable"}, {"2, FIXED_DISKS", "ide"}, {"3, FIXED_DISKS", "usb"},
      {"4, FIXED_DISKS", "removable2"}, {"5, FIXED_DISKS", ""},
  };
  const char* const names[] = {"removable", "ide", "usb", "removable2"};
  for (const auto& c : cases) {
    std::string cards[4];
    for (int i = 0; i < 4; ++i) cards[i] = Card(names[i], 24 * MiB);
    SetDisks("1=" + cards[0] + ";2=" + cards[1] + ",fixed,bus=3;4=" + cards[2] + ",fixed,bus=7;5=" + cards[3]);
    const std::string line = "CFService \"CreatePartitions\", \"" + std::string(c.disk) + "\", \"SYSTEM=8\"";
    const TRunOutcome o = Run("OnErrorResume\r\n" + line + "\r\n");
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Partitioned(cards[i]), std::string(names[i]) == c.card) << c.disk << ": " << names[i] << "\n"
                                                                       << Dump(o);
    if (*c.card)
      EXPECT_TRUE(HasRow(o, OkLine(line))) << c.disk << "\n" << Dump(o);
    else
      EXPECT_TRUE(HasRow(o, "Die angegeben CF existiert nicht")) << c.disk << "\n" << Dump(o);
  }
}

// Without a number the disk choice would ask; nobody is at the screen, so the run stops and no
// card is picked.
TEST_F(CFRun, WithoutANumberNobodyPicksACard) {
  const std::string card = Card("only", 24 * MiB);
  SetDisks("1=" + card);
  const TRunOutcome o = Run("CFService \"CreatePartitions\", \"\", \"SYSTEM=8\"\r\nSetVar \"Danach\", \"1\"\r\n");
  EXPECT_FALSE(Partitioned(card));
  EXPECT_NE(o.exitCode, 0) << Dump(o);
  for (const auto& row : o.rows) EXPECT_EQ(row.find("ERFOLGREICH"), std::string::npos) << row;
}

// The sizes of a CFGenerate line against the card: DYNAMIC values are percentages cut to whole
// megabytes; DATA2 counts in the check; a card too small is refused before anything is written.
TEST_F(CFRun, SizesAreCheckedAgainstTheCardBeforeWriting) {
  struct {
    const char* what;
    unsigned long long card;
    const char* layout;
    const char* sizes;
    const char* need;  // "" when the check passes
  } cases[] = {
      {"fixed sizes above the card", 24 * MiB, "FIXED", "SYSTEM=10 DATA1=6 DATA2=6 USER=3", "26214400"},
      {"DATA2 counts", 24 * MiB, "FIXED", "SYSTEM=10 DATA1=4 DATA2=11", "26214400"},
      // 1001 MiB: q = 10.01; 50 % -> 500.5 -> 500, 33 % -> 330.33 -> 330.
      {"percent cut toward zero", 1001 * MiB, "DYNAMIC", "SYSTEM=50 DATA1=33 DATA2=33 USER=1", "1226833920"},
      {"percent of a small card", 24 * MiB, "DYNAMIC", "SYSTEM=90 DATA1=10 DATA2=10", "26214400"},
  };
  WriteStagedList();
  for (const auto& c : cases) {
    const std::string card = Card("card", c.card);
    SetDisks("1=" + card);
    const std::string line = "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"" + std::string(c.layout) + "\", \"" +
                             c.sizes + "\"";
    const TRunOutcome o = Run("OnErrorResume\r\n" + line + "\r\n");
    const std::string text = "Disk ist für die voreingestellten Partitionen zu klein und kann daher nicht erstellt "
                             "werden. Disk: " + std::to_string(c.card) + " Byte, Benötigt: " + c.need + " Byte";
    EXPECT_TRUE(HasRow(o, text)) << c.what << "\n" << Dump(o);
    EXPECT_FALSE(HasRow(o, OkLine(line))) << c.what;
    EXPECT_FALSE(Partitioned(card)) << c.what;
    EXPECT_EQ(TempLeft(), "") << c.what << ": nothing staged";
  }
}

// A 64 MB card that reports no vendor: with nobody at the screen the card-type question takes its
// Cancel, the run ends and the log says why. The card's vendor text in the disk table lets a batch
// run go on without the question (the 64 MB rule reads the type from it).
TEST_F(CFRun, ASixtyFourMBCardTypeIsTakenFromItsVendorText) {
  WriteStagedList();
  const std::string card = Card("card64", 62 * MiB);
  const std::string line = "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=6 DATA2=6 USER=3\"";
  SetDisks("1=" + card);
  TRunOutcome o = Run(line + "\r\n");
  EXPECT_EQ(o.exitCode, 28331) << Dump(o);
  EXPECT_TRUE(HasRow(o, "Compact Flash Typenauswahl: Das verwendete CF Lesegerät liefert keine Herstellerinformationen "
                        "über die gesteckte CF. Um eine lauffähige CF zu erzeugen, muss der CF Typ manuell ausgewählt "
                        "werden. Antwort: Abbrechen"))
      << Dump(o);
  EXPECT_NE(folder.Read("Log.txt").find("Antwort: Abbrechen\r\n"), std::string::npos) << folder.Read("Log.txt");
  EXPECT_FALSE(Partitioned(card));
  for (const char* vendor : {"SanDisk", "SILICONSYSTEMS"}) {
    SetDisks("1=" + card + ",vendor=" + vendor);
    o = Run(line + "\r\n");
    EXPECT_TRUE(HasRow(o, OkLine(line))) << vendor << "\n" << Dump(o);
    EXPECT_EQ(o.exitCode, 0) << vendor;
  }
}

// DYNAMIC percentages become the card's partitions.
TEST_F(CFRun, DynamicPercentagesBecomeThePartitions) {
  WriteStagedList();
  const std::string card = Card("card", 128 * MiB);
  SetDisks("1=" + card);
  const std::string line = "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"DYNAMIC\", \"SYSTEM=25 DATA1=25 DATA2=25 USER=20\"";
  const TRunOutcome o = Run(line + "\r\n");
  ASSERT_TRUE(HasRow(o, OkLine(line))) << Dump(o);
  EXPECT_EQ(o.exitCode, 0);
  const std::vector<unsigned long long> parts = Partitions(1);
  ASSERT_EQ(parts.size(), 4u);
  // 32, 32, 32 and 25 MB, up to the reserve and the cylinder rounding.
  const unsigned long long expected[] = {32 * MiB, 32 * MiB, 32 * MiB, 25 * MiB};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(static_cast<double>(parts[i]), static_cast<double>(expected[i]), 3.0 * MiB) << i;
  EXPECT_EQ(TempLeft(), "") << "the staging folder is removed";
}

// A module the list downloads is missing: the scanner names it and the line fails, though the
// card was written with what was there.
TEST_F(CFRun, MissingModulesFailTheLine) {
  WriteStagedList("Download \"gone.qv\", \"ROM\"\r\n");
  const std::string card = Card("card", 32 * MiB);
  SetDisks("1=" + card);
  const std::string line = "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=5 USER=4\"";
  const std::string image = "CFCreateImage \"os\\os.xcl\", \"img.zp2\", \"SAFE\", \"SYSTEM=10 DATA1=5 USER=4\"";
  const TRunOutcome o = Run("OnErrorResume\r\n" + line + "\r\n" + image + "\r\n");
  const std::string missing = "Datei \"" + std::string(folder.WinPath("os/gone.qv")) + "\" nicht gefunden.";
  EXPECT_TRUE(HasRow(o, missing)) << Dump(o);
  EXPECT_FALSE(HasRow(o, OkLine(line))) << Dump(o);
  EXPECT_FALSE(HasRow(o, OkLine(image))) << Dump(o);
  EXPECT_TRUE(HasRow(o, "CFGenerate FEHLGESCHLAGEN")) << Dump(o);
  EXPECT_TRUE(HasRow(o, "CFCreateImage FEHLGESCHLAGEN")) << Dump(o);
  EXPECT_NE(o.exitCode, 0);
}

// The checks of the list and the folders come first; nothing is staged or written after them.
TEST_F(CFRun, ListAndFolderChecks) {
  WriteStagedList();
  folder.Write("os/user/u.txt", "u");
  const std::string card = Card("card", 32 * MiB);
  SetDisks("1=" + card);
  struct {
    const char* what;
    std::string line;
    std::string text;
  } cases[] = {
      {"no list", "CFGenerate \"none.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=5\"",
       "Datei \"" + std::string(folder.WinPath("none.xcl")) + "\" nicht gefunden."},
      {"no user folder", "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=5 USER=4\", \"nouser\"",
       "Das Verzeichnis \"" + std::string(folder.WinPath("nouser")) + "\" existiert nicht."},
      {"user folder holds the list",
       "CFCreateImage \"os\\os.xcl\", \"i.zp2\", \"SAFE\", \"SYSTEM=10 DATA1=5 USER=4\", \"os\"",
       "Der angegebene Pfad für die USER Partition ist ungültig."},
      {"no image to restore", "CFRestore \"1\", \"none.zp2\"",
       "Datei \"" + std::string(folder.WinPath("none.zp2")) + "\" nicht gefunden."},
  };
  for (const auto& c : cases) {
    const TRunOutcome o = Run("OnErrorResume\r\n" + c.line + "\r\n");
    bool found = false;
    for (const auto& row : o.rows) found = found || row.rfind(c.text, 0) == 0;
    EXPECT_TRUE(found) << c.what << "\n" << Dump(o);
    EXPECT_FALSE(HasRow(o, OkLine(c.line))) << c.what;
    EXPECT_FALSE(Partitioned(card)) << c.what;
    EXPECT_FALSE(fs::exists(folder.Host() + "/i.zp2")) << c.what;
    fs::remove(folder.Host() + "/i.zp2");
    EXPECT_EQ(TempLeft(), "") << c.what;
  }
}

// CFInfo, CFCreatePart and CFFormatPart against the simulated station's card.
TEST_F(CFRun, CardServicesOfTheStation) {
  struct {
    const char* what;
    const char* station;
    std::string list;
    std::vector<std::string> rows;  // rows the output holds
    std::string run = "";           // rows that follow one another in the output
  } cases[] = {
      {"no card service", "[station S]\nservice = no\n", "CFInfo\r\n", {"Dieser Dienst wird nicht unterstützt."}},
      {"two cards",
       "[station S]\nservice = yes\nnocards = yes\ncard = CF0 2000000 SYS 1000000 C\ncard = CF1 1000000 DATA 1000000 D\n",
       "CFInfo\r\n",
       {"Device: CF0", "Size: 976.562 MB", "Number Of Partitions: 2", "Partition C:", "Label: SYS",
        "Free: 488.281 MB", "Device: CF1", "Partition D:", "Label: DATA", "CFInfo ERFOLGREICH"}},
      {"a new layout shows in the next CFInfo", "[station S]\nservice = yes\n",
       "CFCreatePart \"CF0\", \"2\", \"60, 'SYS'\", \"40, 'DATA'\"\r\nCFInfo\r\n",
       {"CFCreatePart \"CF0\", \"2\", \"60, 'SYS'\", \"40, 'DATA'\" ERFOLGREICH", "Number Of Partitions: 2",
        "Partition C:", "Label: SYS", "Partition D:", "Label: DATA", "CFInfo ERFOLGREICH"}},
      {"unequal partitions keep their order", "[station S]\nservice = yes\n",
       "CFCreatePart \"CF0\", \"3\", \"20, 'SYS'\", \"30, 'DATA'\", \"50, 'USER'\"\r\nCFInfo\r\n",
       {"Number Of Partitions: 3", "CFInfo ERFOLGREICH"},
       "Partition C:\nLabel: SYS\nSize: 195.312 MB\nFree: 195.312 MB\n\nPartition D:\nLabel: DATA\nSize: 292.968 MB\n"
       "Free: 292.968 MB\n\nPartition E:\nLabel: USER\nSize: 488.281 MB\n"},
      {"what the sizes leave goes to the first partition", "[station S]\nservice = yes\n",
       "CFCreatePart \"CF0\", \"2\", \"60, 'SYS'\", \"30, 'DATA'\"\r\nCFInfo\r\n",
       {"Number Of Partitions: 2", "CFInfo ERFOLGREICH"},
       "Partition C:\nLabel: SYS\nSize: 683.593 MB\nFree: 683.593 MB\n\nPartition D:\nLabel: DATA\nSize: 292.968 MB\n"},
      {"format", "[station S]\nservice = yes\n", "CFFormatPart \"CF0\", \"C\", \"NEU\"\r\n",
       {"CFFormatPart \"CF0\", \"C\", \"NEU\" ERFOLGREICH"}},
      {"the station refuses the layout", "[station S]\nservice = yes\ncardservicefails = yes\n",
       "CFCreatePart \"CF0\", \"1\", \"100\"\r\n",
       {"SPS wurde nicht im BOOT-Modus gestartet, oder der Dienst wird nicht unterstützt."}},
      {"the station refuses the format", "[station S]\nservice = yes\ncardservicefails = yes\n",
       "CFFormatPart \"CF0\", \"D\", \"X\"\r\n",
       {"Die Partition existiert nicht oder der Dienst wird nicht unterstützt."}},
  };
  for (const auto& c : cases) {
    QapSim::ResetStations();
    ASSERT_EQ(QapSim::LoadStationText(c.station), 0) << c.what;
    const TRunOutcome o = Run(std::string("OnErrorResume\r\n") + kConnection + c.list);
    for (const auto& row : c.rows) EXPECT_TRUE(HasRow(o, row)) << c.what << ": " << row << "\n" << Dump(o);
    EXPECT_NE(Dump(o).find(c.run), std::string::npos) << c.what << "\n" << Dump(o);
    const bool fails = c.rows.back().find("ERFOLGREICH") == std::string::npos;
    EXPECT_EQ(o.exitCode != 0, fails) << c.what << "\n" << Dump(o);
  }
}

// A list of module downloads that names no operating-system update file has no target: the line
// fails with a text that says so, and nothing is staged or written.
TEST_F(CFRun, AListWithoutATargetFailsWithItsText) {
  folder.Write("os/a.qv", AsText(updtest::Module("A", 300)));
  folder.Write("os/b.qv", AsText(updtest::Module("B", 400)));
  folder.Write("os/os.xcl", "Download \"a.qv\", \"ROM\"\r\nDownload \"b.qv\", \"ROM\"\r\n");
  const std::string card = Card("card", 32 * MiB);
  SetDisks("1=" + card);
  const std::string text = "Die Befehlsliste \"" + std::string(folder.WinPath("os/os.xcl")) + "\" nennt kein Zielsystem";
  const std::string lines[] = {
      "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=5 USER=4\"",
      "CFCreateImage \"os\\os.xcl\", \"img.zp2\", \"SAFE\", \"SYSTEM=10 DATA1=5 USER=4\"",
  };
  for (const std::string& line : lines) {
    const TRunOutcome o = Run("OnErrorResume\r\n" + line + "\r\n");
    bool found = false;
    for (const auto& row : o.rows) found = found || row.rfind(text, 0) == 0;
    EXPECT_TRUE(found) << line << "\n" << Dump(o);
    EXPECT_FALSE(HasRow(o, OkLine(line))) << Dump(o);
    EXPECT_NE(o.exitCode, 0) << line;
    EXPECT_FALSE(Partitioned(card)) << line;
    EXPECT_FALSE(fs::exists(folder.Host() + "/img.zp2")) << line;
    EXPECT_EQ(TempLeft(), "") << line;
  }
}

// An entry of the user folder that cannot be copied fails the line with its name and error, before
// anything is written; the staging folder goes. (A file without read permission is readable to a
// process with every right: that row is left out then.)
TEST_F(CFRun, AUserFolderThatCannotBeCopiedFailsTheLine) {
  WriteStagedList();
  const std::string card = Card("card", 32 * MiB);
  SetDisks("1=" + card);
  const bool everyRight = geteuid() == 0;
  struct {
    const char* what;
    const char* entry;
    unsigned error;
    bool needsLimitedRights;
  } cases[] = {
      {"a pipe", "pipe", 5, false},
      {"a link to nothing", "dangling", 2, false},
      {"a link to a file of the folder", "linked", 5, false},
      {"a file without read permission", "secret.txt", 5, true},
  };
  for (const auto& c : cases) {
    if (c.needsLimitedRights && everyRight) continue;
    fs::remove_all(folder.Host() + "/user");
    folder.Write("user/keep.txt", "k");
    const fs::path bad = fs::path(folder.Host()) / "user" / c.entry;
    if (std::string(c.entry) == "pipe") {
      ASSERT_EQ(mkfifo(bad.c_str(), 0600), 0);
    } else if (std::string(c.entry) == "dangling") {
      fs::create_symlink(bad.parent_path() / "nothing", bad);
    } else if (std::string(c.entry) == "linked") {
      fs::create_symlink(bad.parent_path() / "keep.txt", bad);
    } else {
      std::ofstream(bad) << "s";
      fs::permissions(bad, fs::perms::none);
    }
    const std::string text = "Die Datei \"" + std::string(folder.WinPath((std::string("user/") + c.entry).c_str())) +
                             "\" konnte nicht kopiert werden (Fehler " + std::to_string(c.error) + ").";
    for (const std::string line :
         {"CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=5 USER=4\", \"user\"",
          "CFCreateImage \"os\\os.xcl\", \"img.zp2\", \"SAFE\", \"SYSTEM=10 DATA1=5 USER=4\", \"user\""}) {
      const TRunOutcome o = Run("OnErrorResume\r\n" + line + "\r\n");
      EXPECT_TRUE(HasRow(o, text)) << c.what << ": " << line << "\n" << Dump(o);
      EXPECT_FALSE(HasRow(o, OkLine(line))) << c.what;
      EXPECT_FALSE(Partitioned(card)) << c.what << ": " << line;
      EXPECT_FALSE(fs::exists(folder.Host() + "/img.zp2")) << c.what;
      EXPECT_EQ(TempLeft(), "") << c.what << ": " << line;
    }
    std::error_code ec;
    fs::permissions(bad, fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

namespace {

// The module files in the USERROM folders of a card's volumes, read with the host's tools.
std::vector<std::string> UserRomModules(const std::string& card, const fs::path& scratch) {
  std::vector<std::string> modules;
  fs::create_directories(scratch);
  for (const hostcards::TTree& tree : hostcards::Volumes(card, hostcards::Layout(card), scratch))
    for (const auto& [name, content] : tree)
      if (name.find("USERROM/") != std::string::npos && name.size() > 3 && name.substr(name.size() - 3) == ".qv")
        modules.push_back(content);
  return modules;
}

}  // namespace

// An Include of the staged list is read from the folder of the file that holds it, also when the
// run's base folder is fixed elsewhere; an Include that cannot be read fails the line with the
// file's name before the card is written.
TEST_F(CFRun, IncludesOfTheStagedListAreReadBesideTheirFile) {
  if (!hostcards::ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing";
  folder.Write("os/sub/m.qv", AsText(updtest::Module("M", 600)));
  folder.Write("os/sub/mods.xcl", "Download \"m.qv\", \"ROM\"\r\n");
  folder.Write("os/sub/self.xcl", "Include \"self.xcl\"\r\n");
  fs::create_directories(folder.Host() + "/elsewhere");
  const CString savedBase = g_BaseDirectory;
  const BOOL savedGiven = g_BaseDirectoryGiven;
  struct {
    const char* what;
    const char* include;
    bool fixedBase;
    std::string failure;  // "" when the line succeeds
  } cases[] = {
      {"beside the list", "sub/mods.xcl", false, ""},
      {"beside the list with a fixed base folder", "sub/mods.xcl", true, ""},
      {"a missing Include", "sub/gone.xcl", true,
       "Datei \"" + std::string(folder.WinPath("os/sub/gone.xcl")) + "\" nicht gefunden."},
      {"an Include of itself", "sub/self.xcl", false,
       "Datei \"" + std::string(folder.WinPath("os/sub/self.xcl")) +
           "\" wird nicht eingebunden: sie bindet sich selbst ein (direkt oder über andere Dateien)."},
  };
  for (const auto& c : cases) {
    WriteStagedList("Include \"" + std::string(c.include) + "\"\r\n");
    const std::string card = Card("card", 32 * MiB);
    SetDisks("1=" + card);
    g_BaseDirectoryGiven = c.fixedBase ? TRUE : FALSE;
    g_BaseDirectory = c.fixedBase ? folder.WinPath("elsewhere") : savedBase;
    // The card list stands in the test folder; with a fixed base its path is given in full.
    const std::string line = "CFGenerate \"" + std::string(folder.WinPath("os/os.xcl")) +
                             "\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=5 USER=4\"";
    const TRunOutcome o = Run("OnErrorResume\r\n" + line + "\r\n");
    g_BaseDirectory = savedBase;
    g_BaseDirectoryGiven = savedGiven;
    if (c.failure.empty()) {
      EXPECT_TRUE(HasRow(o, OkLine(line))) << c.what << "\n" << Dump(o);
      // app.qv of the list and m.qv of its Include, in both module trees of a SAFE card.
      const std::vector<std::string> modules = UserRomModules(card, folder.Host() + "/scratch");
      EXPECT_EQ(modules.size(), 4u) << c.what;
      EXPECT_EQ(std::count(modules.begin(), modules.end(), AsText(updtest::Module("M", 600))), 2) << c.what;
    } else {
      EXPECT_TRUE(HasRow(o, c.failure)) << c.what << "\n" << Dump(o);
      EXPECT_FALSE(HasRow(o, OkLine(line))) << c.what;
      EXPECT_NE(o.exitCode, 0) << c.what;
      EXPECT_FALSE(Partitioned(card)) << c.what << ": the card is left alone";
    }
    EXPECT_EQ(TempLeft(), "") << c.what;
  }
}

// A CFService line that names no partition size, a SYSTEM size of 0 or a size below 0 fails with
// its text before the card is chosen: the card keeps its partitions.
TEST_F(CFRun, CreatePartitionsWithoutAPartitionLeavesTheCard) {
  const std::string card = Card("card", 32 * MiB);
  SetDisks("1=" + card);
  const TRunOutcome made = Run("CFService \"CreatePartitions\", \"1\", \"SYSTEM=8 DATA1=6 USER=4\"\r\n");
  ASSERT_EQ(made.exitCode, 0) << Dump(made);
  const std::vector<unsigned long long> before = Partitions(1);
  ASSERT_EQ(before.size(), 4u);
  const std::string none = "Keine Partitionsgröße angegeben: die SYSTEM-Partition braucht eine Größe über 0. "
                           "Die CF wurde nicht verändert.";
  const std::string negative = "Eine Partitionsgröße darf nicht kleiner als 0 sein. Die CF wurde nicht verändert.";
  const struct {
    const char* options;
    const std::string& text;
  } cases[] = {
      {"", none},
      {"SYSTEM=0 DATA1=10", none},
      {"PERCENT=1 SYSTEM=0 USER=50", none},
      {"QUICKFORMAT=1 SYSTEM=-5 DATA1=10 DATA2=10", negative},
      {"SYSTEM=10 DATA1=-1", negative},
      {"SYSTEM=10 USER=-3", negative},
  };
  for (const auto& c : cases) {
    const std::string line = "CFService \"CreatePartitions\", \"1\", \"" + std::string(c.options) + "\"";
    const TRunOutcome o = Run(line + "\r\nSetVar \"Danach\", \"1\"\r\n");
    EXPECT_TRUE(HasRow(o, c.text)) << c.options << "\n" << Dump(o);
    EXPECT_FALSE(HasRow(o, OkLine(line))) << c.options;
    EXPECT_NE(o.exitCode, 0) << c.options;
    EXPECT_EQ(Partitions(1), before) << c.options;
  }
}
// Every card job ends with its operation: with the progress timer's period at an hour, no tick
// comes while the list runs, and each line still ends (the tick would only move the bar).
TEST_F(CFRun, CardJobsEndWithTheirOperationNotAtTheNextTick) {
  WriteStagedList();
  const std::string card = Card("card", 32 * MiB);
  const std::string big = Card("big", 96 * MiB);
  SetDisks("1=" + card + ";2=" + big);
  SetCFProgressPeriodForTest(3600 * 1000);
  const std::vector<std::string> lines = {
      "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=5 USER=4\"",
      "CFCreateImage \"os\\os.xcl\", \"img.zp2\", \"SAFE\", \"SYSTEM=10 DATA1=5 USER=4\"",
      "CFCreateImageFromCF \"1\", \"card.zp2\"",
      "CFService \"CreatePartitions\", \"2\", \"SYSTEM=20 DATA1=10 USER=5\"",
      "CFRestore \"2\", \"card.zp2\"",
      "CFRestoreFiles \"" + std::string(folder.WinPath("files")) + "\", \"*\", \"2\", \"SYSTEM=20 DATA1=10\"",
  };
  folder.Write("files/SYSTEM/a.txt", "a");
  std::string list;
  for (const std::string& l : lines) list += l + "\r\n";
  const TRunOutcome o = Run(list);
  SetCFProgressPeriodForTest(0);
  for (const std::string& l : lines) EXPECT_TRUE(HasRow(o, OkLine(l))) << l << "\n" << Dump(o);
  EXPECT_EQ(o.exitCode, 0) << Dump(o);
}


namespace {

// A card of another tool (sfdisk, mkfs.fat, mcopy): two FAT16 partitions at the given sectors,
// the first volume named by the runtime's OEM name as a card with its system is, and a file of
// the given size in each volume (0: none; kFull: all its free room). Returns the files' contents.
const size_t kFull = ~size_t{0};
std::vector<std::string> MakeCardOfAnotherTool(const std::string& card, const std::vector<std::pair<unsigned, unsigned>>& parts,
                                               const std::vector<size_t>& fill, const std::string& scratch) {
  std::string table = "label: dos\n";
  for (const auto& [start, size] : parts)
    table += "start=" + std::to_string(start) + ", size=" + std::to_string(size) + ", type=6\n";
  EXPECT_EQ(hostcards::Sh("printf '" + table + "' | sfdisk -q '" + card + "'").status, 0);
  std::vector<std::string> contents;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string start = std::to_string(parts[i].first);
    EXPECT_EQ(hostcards::Sh("mkfs.fat -F 16 --offset " + start + " '" + card + "' " + std::to_string(parts[i].second / 2)).status, 0);
    size_t size = fill[i];
    if (size == kFull) {
      const hostcards::TShell free = hostcards::Sh("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mdir -i '" + card + "@@" +
                                                   std::to_string(parts[i].first * 512ull) +
                                                   "' ::/ | grep 'bytes free' | tr -dc 0-9");
      size = std::stoull("0" + free.out);
    }
    std::string content(size, '\0');
    for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>((k * 167 + i * 13 + k / 7919) & 0xFF);
    if (!content.empty()) {
      const std::string file = scratch + "/fill" + std::to_string(i) + ".bin";
      std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
      const hostcards::TShell cp = hostcards::Sh("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -i '" + card + "@@" +
                                                 std::to_string(parts[i].first * 512ull) + "' '" + file + "' ::/FILL.BIN");
      EXPECT_EQ(cp.status, 0) << cp.out;
    }
    contents.push_back(content);
  }
  // The OEM name of the first volume's boot sector.
  EXPECT_EQ(hostcards::Sh("printf WINDRIVR | dd of='" + card + "' bs=1 seek=" + std::to_string(parts[0].first * 512ull + 3) +
                          " conv=notrunc status=none").status, 0);
  return contents;
}

}  // namespace

// An image of a card partitioned by another tool restored onto a card of another geometry: every
// partition keeps at least the room its files take (the card's whole cylinders round a
// partition up, never below it), the spare goes to the first partition, and the files come back
// byte for byte. Where the card's cylinders leave no room for that, the restore is refused
// before the card is touched, and the card keeps every byte.
TEST_F(CFRun, ARestoreOntoAnotherGeometryKeepsTheRoomOfEachPartition) {
  if (!hostcards::ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing";
  fs::create_directories(folder.Host() + "/scratch");
  const struct {
    const char* what;
    unsigned long long imageSize, cardSize;
    std::vector<std::pair<unsigned, unsigned>> parts;
    std::vector<size_t> fill;
    bool fits;
  } cases[] = {
      // USER nearly full, onto a card eight times larger (16 x 63 cylinders).
      {"a nearly full USER onto 512 MiB", 64 * MiB, 512 * MiB, {{63, 81855}, {81920, 49152}}, {5000, 25079808}, true},
      // Onto a card of 16 x 32 cylinders whose whole cylinders hold no more than the image: the
      // second partition takes a cylinder more than its length, which a nearly empty first one
      // gives and a full one cannot.
      {"room taken from an empty first partition", 128 * MiB, 128 * MiB + 128 * 1024, {{256, 130816}, {131072, 131072}},
       {5000, 66000000}, true},
      {"no room left in a full first partition", 128 * MiB, 128 * MiB + 128 * 1024, {{256, 130816}, {131072, 131072}},
       {kFull, kFull}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = Card("source", c.imageSize);
    fs::remove(folder.Host() + "/target");
    const std::string target = Card("target", c.cardSize);
    const std::vector<std::string> contents = MakeCardOfAnotherTool(source, c.parts, c.fill, folder.Host() + "/scratch");
    if (::testing::Test::HasFailure()) return;
    fs::remove(folder.Host() + "/c.zp2");
    SetDisks("1=" + source + ";2=" + target);
    const std::string save = "CFCreateImageFromCF \"1\", \"" + std::string(folder.WinPath("c.zp2")) + "\"";
    const std::string restore = "CFRestore \"2\", \"" + std::string(folder.WinPath("c.zp2")) + "\"";
    ASSERT_TRUE(HasRow(Run(save + "\r\n"), OkLine(save)));
    if (c.fits) {
      const TRunOutcome o = Run(restore + "\r\n");
      EXPECT_TRUE(HasRow(o, OkLine(restore))) << Dump(o);
      const std::vector<hostcards::TPartition> layout = hostcards::Layout(target);
      ASSERT_EQ(layout.size(), 2u);
      EXPECT_GE(layout[1].size, c.parts[1].second);
      const std::vector<hostcards::TTree> trees = hostcards::Volumes(target, layout, folder.Host() + "/scratch");
      ASSERT_EQ(trees.size(), 2u);
      for (size_t i = 0; i < trees.size(); ++i) {
        ASSERT_EQ(trees[i].count("FILL.BIN"), 1u) << "volume " << i << ":\n" << hostcards::Names(trees[i]);
        EXPECT_TRUE(trees[i].at("FILL.BIN") == contents[i]) << "volume " << i;
      }
    } else {
      const std::string before = hostcards::Content(target);
      const TRunOutcome o = Run(restore + "\r\n");
      EXPECT_FALSE(HasRow(o, OkLine(restore))) << Dump(o);
      EXPECT_NE(o.exitCode, 0);
      EXPECT_NE(Dump(o).find("Die CF wurde nicht verändert."), std::string::npos) << Dump(o);
      EXPECT_TRUE(hostcards::Content(target) == before) << "the card was changed";
    }
    EXPECT_EQ(TempLeft(), "");
  }
}

// The temporary image a restore unpacks into takes its room before the first byte is unpacked:
// a host disk that fills up after the room was checked is found at once, and the text names the
// temporary file that found no room (not the card), which is left as it was.
TEST_F(CFRun, ARestoreWhoseTemporaryDiskRunsFullNamesTheTemporaryFile) {
  if (!hostcards::ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing";
  fs::create_directories(folder.Host() + "/scratch");
  const std::string source = Card("source", 64 * MiB), target = Card("target", 512 * MiB);
  MakeCardOfAnotherTool(source, {{63, 81855}, {81920, 49152}}, {5000, 3000000}, folder.Host() + "/scratch");
  SetDisks("1=" + source + ";2=" + target);
  const std::string save = "CFCreateImageFromCF \"1\", \"" + std::string(folder.WinPath("c.zp2")) + "\"";
  ASSERT_TRUE(HasRow(Run(save + "\r\n"), OkLine(save)));
  // Room for the unpacked image when it is checked; a filler takes most of it before the unpack.
  TSmallFileSystem small(folder.Host() + "/small", "80m");
  if (!small.mounted) GTEST_SKIP() << "no right to mount a file system";
  setenv("TMPDIR", small.folder.c_str(), 1);
  testsupport::HeldPausePoint unpack("cf-restore-unpack-begins");
  unpack.HoldHere();
  std::atomic<bool> ended{false};
  bool reached = false;
  std::thread filler([&] {
    reached = unpack.WaitReached([&] { return ended.load(); });
    if (reached)
      hostcards::Sh("fallocate -l " + std::to_string(small.FreeBytes() - 8 * MiB) + " '" + (small.folder / "filler").string() + "'");
    unpack.Release();
  });
  const std::string restore = "CFRestore \"2\", \"" + std::string(folder.WinPath("c.zp2")) + "\"";
  const TRunOutcome o = Run(restore + "\r\n");
  ended = true;
  filler.join();
  EXPECT_TRUE(reached);
  EXPECT_FALSE(HasRow(o, OkLine(restore))) << Dump(o);
  EXPECT_NE(o.exitCode, 0);
  const std::string text = Dump(o);
  EXPECT_NE(text.find("Der Datenträger, auf den \"" + std::string(folder.WinPath("small")) + "\\"), std::string::npos) << text;
  EXPECT_NE(text.find("_Temp2.tmp\" geschrieben wird, ist voll."), std::string::npos) << text;
  EXPECT_FALSE(Partitioned(target)) << "the card was written";
  for (const auto& e : fs::recursive_directory_iterator(small.folder))
    EXPECT_EQ(e.path().filename().string().find("Temp2.tmp"), std::string::npos) << e.path();
  setenv("TMPDIR", (folder.Host() + "/tmp").c_str(), 1);
}

// The trial format of a restore's new layout asks the temporary folder for the room its tables
// take (a 4096th of the card) before it writes its file: a temporary disk that filled up after the
// unpack fails the line with the text of the missing room and the temporary folder's name, the
// card untouched and no trial file left. The card is a sparse file of 16 GiB, whose trial needs
// 4 MiB of tables.
TEST_F(CFRun, ARestoreWhoseTrialLayoutFindsNoRoomNamesTheTemporaryFolder) {
  if (!hostcards::ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing";
  fs::create_directories(folder.Host() + "/scratch");
  const std::string source = Card("source", 64 * MiB), target = Card("target", 16384 * MiB);
  MakeCardOfAnotherTool(source, {{63, 81855}, {81920, 49152}}, {5000, 3000000}, folder.Host() + "/scratch");
  SetDisks("1=" + source + ";2=" + target);
  const std::string save = "CFCreateImageFromCF \"1\", \"" + std::string(folder.WinPath("c.zp2")) + "\"";
  ASSERT_TRUE(HasRow(Run(save + "\r\n"), OkLine(save)));
  // Room for the unpacked image; once it is unpacked, a filler leaves 2 MiB, less than the trial's
  // 4 MiB and the 1 MiB every temporary file keeps free.
  TSmallFileSystem small(folder.Host() + "/small", "100m");
  if (!small.mounted) GTEST_SKIP() << "no right to mount a file system";
  setenv("TMPDIR", small.folder.c_str(), 1);
  testsupport::HeldPausePoint trial("cf-restore-trial-begins");
  trial.HoldHere();
  std::atomic<bool> ended{false};
  bool reached = false;
  std::thread filler([&] {
    reached = trial.WaitReached([&] { return ended.load(); });
    if (reached)
      hostcards::Sh("fallocate -l " + std::to_string(small.FreeBytes() - 2 * MiB) + " '" + (small.folder / "filler").string() + "'");
    trial.Release();
  });
  const std::string restore = "CFRestore \"2\", \"" + std::string(folder.WinPath("c.zp2")) + "\"";
  const TRunOutcome o = Run(restore + "\r\n");
  ended = true;
  filler.join();
  setenv("TMPDIR", (folder.Host() + "/tmp").c_str(), 1);
  EXPECT_TRUE(reached) << "the restore never came to its trial layout\n" << Dump(o);
  EXPECT_FALSE(HasRow(o, OkLine(restore))) << Dump(o);
  EXPECT_NE(o.exitCode, 0);
  const std::string text = Dump(o);
  EXPECT_NE(text.find("Fehler beim Erstellen einer temporären Datei."), std::string::npos) << text;
  EXPECT_NE(text.find("Eine temporäre Datei mit 4.0 MB muss"), std::string::npos) << text;
  EXPECT_NE(text.find("Im temporären Ordner \"" + std::string(folder.WinPath("small")) +
                      "\\\" kann keine Datei angelegt werden: Nicht genügend Speicherplatz auf dem Datenträger."),
            std::string::npos)
      << text;
  EXPECT_FALSE(Partitioned(target)) << "the card was written";
  for (const auto& e : fs::recursive_directory_iterator(small.folder))
    EXPECT_EQ(e.path().filename().string().find("Temp3.tmp"), std::string::npos) << e.path();
}

// The room for a restore's temporary image is the room this user may write to: on a host disk
// whose free blocks are mostly kept for the system, the restore is refused before the unpack,
// with the text that asks for room, and the card is left alone.
TEST_F(CFRun, ARestoreCountsOnlyTheRoomTheUserMayWrite) {
  if (!hostcards::ToolsPresent() || hostcards::Sh("command -v mkfs.ext4").status != 0)
    GTEST_SKIP() << "sfdisk, fsck.fat, mcopy or mkfs.ext4 missing";
  fs::create_directories(folder.Host() + "/scratch");
  const std::string source = Card("source", 128 * MiB), target = Card("target", 256 * MiB);
  MakeCardOfAnotherTool(source, {{256, 130816}, {131072, 131072}}, {5000, 30000}, folder.Host() + "/scratch");
  SetDisks("1=" + source + ";2=" + target);
  const std::string save = "CFCreateImageFromCF \"1\", \"" + std::string(folder.WinPath("c.zp2")) + "\"";
  ASSERT_TRUE(HasRow(Run(save + "\r\n"), OkLine(save)));
  // 200 MiB with half of it kept for the system: more free blocks than the 129 MiB the
  // unpacked image needs, fewer that a user may write to.
  const std::string disk = folder.Host() + "/kept.img", mount = folder.Host() + "/kept";
  fs::create_directories(mount);
  ASSERT_EQ(hostcards::Sh("truncate -s 200M '" + disk + "' && mkfs.ext4 -q -m 50 '" + disk + "'").status, 0);
  if (hostcards::Sh("mount -o loop '" + disk + "' '" + mount + "'").status != 0) GTEST_SKIP() << "no right to mount";
  struct statvfs v;
  ASSERT_EQ(statvfs(mount.c_str(), &v), 0);
  EXPECT_GT(v.f_bfree * v.f_frsize, 130 * MiB);
  EXPECT_LT(v.f_bavail * v.f_frsize, 129 * MiB);
  setenv("TMPDIR", mount.c_str(), 1);
  const std::string restore = "CFRestore \"2\", \"" + std::string(folder.WinPath("c.zp2")) + "\"";
  const TRunOutcome o = Run(restore + "\r\n");
  setenv("TMPDIR", (folder.Host() + "/tmp").c_str(), 1);
  hostcards::Sh("umount '" + mount + "'");
  EXPECT_FALSE(HasRow(o, OkLine(restore))) << Dump(o);
  EXPECT_TRUE(HasRow(o, "Fehler beim Erstellen einer temporären Datei.")) << Dump(o);
  EXPECT_NE(o.exitCode, 0);
  EXPECT_FALSE(Partitioned(target)) << "the card was written";
}
