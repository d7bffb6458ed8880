// End to end: the program as a process prepares cards of its disk table (sparse image files)
// through the disk service running as the current user. One list generates a card from a staged
// list, writes the same as an image file, saves the card, restores it onto a larger card, only
// partitions a third one and asks the simulated station about its own card. The cards are judged
// with the host's tools: sfdisk (the layout), fsck.fat (clean volumes) and mcopy (exactly the
// staged trees). A second list fails on a missing module and on a card too small.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <thread>

#include "tests/app/run_program.h"
#include "tests/support/cardlist.h"
#include "tests/support/smallfs.h"
#include "tests/support/diskservice.h"

namespace test_cf_endtoend {

using namespace apptest;
using namespace hostcards;

namespace {

const unsigned long long MiB = 1048576ull;

class CFEndToEnd : public ::testing::Test, protected TCardList {
protected:
  void SetUp() override {
    if (!ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing (scripts/deps.sh installs them)";
    for (const char* d : {"tmp", "reg", "glob", "rt"}) fs::create_directories(f.root / d);
    fs::permissions(f.root / "rt", fs::perms::owner_all, fs::perm_options::replace);
    WriteText(f.root / "services.txt",
              "QvDiskImageSvcx|Disk service|" + std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx\n");
    WriteText(f.root / "stations.txt", "[station S1]\nmatch = COM1\nservice = yes\n");
    StageList();
    for (const auto& [name, size] : std::vector<std::pair<std::string, unsigned long long>>{
             {"card1", 128 * MiB}, {"card2", 256 * MiB}, {"card3", 32 * MiB}, {"card4", 128 * MiB}}) {
      std::ofstream(f.root / name, std::ios::binary).close();
      fs::resize_file(f.root / name, size);
    }
  }
  void TearDown() override {
    // The service the library started runs on after the program: it is ended here.
    testsupport::StopDiskService(f.root / "rt");
  }

  // The list the cards are made from (tests/support/cardlist.h), a list naming a module that is
  // not there, and the user folder.
  void StageList() {
    const fs::path os = f.Work() / "os";
    WriteCardList(os, f.Work() / "user");
    WriteText(os / "bad.xcl", "Download \"jt801sys.qv\", \"SYSROM\"\r\nDownload \"gone.qv\", \"ROM\"\r\n");
  }

  // What each volume of a card generated from the list holds.
  std::vector<TTree> ExpectedTrees() const {
    return ExpectedVolumes(fs::path(PROJECT_BINARY_DIR) / "bin" / "bootrom_JT894_265.sys", f.Work() / "user");
  }

  // Checks each volume of a card with fsck.fat and reads it back with mcopy.
  std::vector<TTree> Volumes(const fs::path& card, const std::vector<TPartition>& parts) {
    return hostcards::Volumes(card, parts, f.root);
  }

  // extra: "NAME=value" settings that replace the defaults.
  RunResult RunList(const std::string& name, const std::string& list, const std::vector<std::string>& extra = {}) {
    WriteText(f.Work() / name, list);
    const std::string disks = "1=" + (f.root / "card1").string() + ";2=" + (f.root / "card2").string() + ";3=" +
                              (f.root / "card3").string() + ";4=" + (f.root / "card4").string();
    std::vector<std::string> env = {"TMPDIR=" + (f.root / "tmp").string(), "QAPT_REGISTRY_DIR=" + (f.root / "reg").string(),
                                    "XDG_RUNTIME_DIR=" + (f.root / "rt").string(),
                                    "QAPT_GLOBAL_DIR=" + (f.root / "glob").string(),
                                    "QAPT_SERVICE_TABLE=" + (f.root / "services.txt").string(),
                                    "QAPT_DISKSVC_USER=" + std::to_string(getuid()),
                                    "QAPCOM_STATION_FILE=" + (f.root / "stations.txt").string(), "QAPT_DISKS=" + disks};
    for (const std::string& e : extra) {
      const std::string key = e.substr(0, e.find('=') + 1);
      for (std::string& v : env)
        if (v.rfind(key, 0) == 0) v = e;
    }
    return f.Run({"-silent", (f.Work() / name).string(), (f.Work() / (name + ".log")).string()}, env);
  }

  // Nothing of the runs is left in the temporary folder but the layer's own system and runtime
  // folders and an empty folder of temporary images.
  std::string TempLeft() const {
    std::string left;
    for (const auto& e : fs::directory_iterator(f.root / "tmp")) {
      const std::string name = e.path().filename().string();
      if (name == "system" || name == "runtime" || (name == "Temp" && fs::is_empty(e.path()))) continue;
      left += name + " ";
    }
    return left;
  }

  ProgramFolder f;
};

}  // namespace

TEST_F(CFEndToEnd, CardsOfOneListJudgedByTheHostTools) {
  const std::string list =
      "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\", \"user\"\r\n"
      "CFCreateImage \"os\\os.xcl\", \"gen.zp2\", \"SAFE\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\", \"user\"\r\n"
      "CFCreateImageFromCF \"1\", \"card1.zp2\"\r\n"
      "CFRestore \"2\", \"card1.zp2\"\r\n"
      "CFRestore \"4\", \"gen.zp2\"\r\n"
      "CFService \"CreatePartitions\", \"3\", \"SYSTEM=16 DATA1=6 USER=4\"\r\n"
      "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\n"
      "CFInfo\r\n"
      "CFCreatePart \"CF0\", \"2\", \"60, 'SYS'\", \"40, 'DATA'\"\r\n"
      "CFFormatPart \"CF0\", \"D\", \"DATA\"\r\n"
      "CFInfo\r\n";
  const RunResult r = RunList("cards.xcl", list);
  const std::string log = ReadText(f.Work() / "cards.xcl.log");
  ASSERT_EQ(r.status, 0) << r.err << log;
  EXPECT_EQ(MaskLog(log, f.WindowsForm(f.Work())), ReadText(fs::path(TEST_SOURCE_DIR) / "data" / "cf_cards.log"));
  EXPECT_EQ(TempLeft(), "");

  // Card 1: SYSTEM, DATA1, DATA2 and USER of the asked sizes one after another inside the card,
  // each volume clean and holding exactly its staged tree.
  const std::vector<TPartition> card1 = Layout(f.root / "card1");
  ASSERT_EQ(card1.size(), 4u) << Sh("sfdisk -J " + Quote(f.root / "card1")).out;
  const unsigned long long wanted[] = {40, 20, 20, 30};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(static_cast<double>(card1[i].size) * 512, static_cast<double>(wanted[i] * MiB), 4.0 * MiB) << i;
    if (i > 0) EXPECT_GT(card1[i].start, card1[i - 1].start + card1[i - 1].size - 1) << i;
  }
  EXPECT_LE(card1[3].start + card1[3].size, 128 * MiB / 512);
  const std::vector<TTree> expected = ExpectedTrees();
  const std::vector<TTree> trees1 = Volumes(f.root / "card1", card1);
  ASSERT_EQ(trees1.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(trees1[i], expected[i]) << "card 1 volume " << i << ":\n" << Names(trees1[i]) << "expected:\n"
                                      << Names(expected[i]);

  // Card 2 (larger, another geometry): the same content, SYSTEM and USER kept, DATA1/DATA2 grown.
  const std::vector<TPartition> card2 = Layout(f.root / "card2");
  ASSERT_EQ(card2.size(), 4u) << Sh("sfdisk -J " + Quote(f.root / "card2")).out;
  EXPECT_NEAR(static_cast<double>(card2[0].size), static_cast<double>(card1[0].size), 2.0 * MiB / 512);
  EXPECT_NEAR(static_cast<double>(card2[3].size), static_cast<double>(card1[3].size), 2.0 * MiB / 512);
  EXPECT_GT(card2[1].size, card1[1].size + 32 * MiB / 512);
  EXPECT_EQ(card2[1].size, card2[2].size);
  // The grown data volumes are FAT16 above 32 MB; SYSTEM and USER keep their types.
  EXPECT_EQ(card2[0].type, card1[0].type);
  EXPECT_EQ(card2[3].type, card1[3].type);
  EXPECT_EQ(card2[1].type, "6");
  EXPECT_EQ(card2[2].type, "6");
  const std::vector<TTree> trees2 = Volumes(f.root / "card2", card2);
  EXPECT_EQ(trees2, trees1);

  // Card 4 from the image file of the same list: the layout and the trees of card 1.
  const std::vector<TPartition> card4 = Layout(f.root / "card4");
  ASSERT_EQ(card4.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(card4[i].start, card1[i].start) << i;
    EXPECT_EQ(card4[i].size, card1[i].size) << i;
  }
  EXPECT_EQ(Volumes(f.root / "card4", card4), trees1);

  // Card 3: partitioned only, empty clean volumes SYSTEM, DATA1, DATA2, USER.
  const std::vector<TPartition> card3 = Layout(f.root / "card3");
  ASSERT_EQ(card3.size(), 4u) << Sh("sfdisk -J " + Quote(f.root / "card3")).out;
  for (const TTree& t : Volumes(f.root / "card3", card3)) EXPECT_EQ(Names(t), "");
}

// A 128 MiB card partitioned by sfdisk in cylinders of 8 x 32 sectors, its last volume to the
// card's last sector and filled: the image of the card and its restore onto a card of the same
// size keep every sector, the volumes stay clean and hold their files.
TEST_F(CFEndToEnd, ACardPartitionedElsewhereKeepsItsLastSectorsThroughItsImage) {
  const fs::path card = f.root / "card1", target = f.root / "card4";
  const unsigned long long sectors = 128 * MiB / 512;
  ASSERT_EQ(Sh("printf 'label: dos\nstart=256, size=65280, type=6\nstart=65536, type=6\n' | sfdisk -q " +
               Quote(card)).status, 0);
  const std::vector<TPartition> parts = Layout(card);
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_EQ(parts[1].start + parts[1].size, sectors);
  std::vector<std::string> contents;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string at = std::to_string(parts[i].start * 512);
    ASSERT_EQ(Sh("mkfs.fat -F 16 -s 4 -h " + std::to_string(parts[i].start) + " --offset " +
                 std::to_string(parts[i].start) + " " + Quote(card) + " " + std::to_string(parts[i].size / 2))
                  .status, 0);
    const TShell free = Sh("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mdir -i " + Quote(card) + "@@" + at +
                           " ::/ | grep 'bytes free' | tr -dc 0-9");
    ASSERT_EQ(free.status, 0) << free.out;
    // The second volume is filled to its last cluster, the first holds a small file.
    std::string content(i == 1 ? std::stoull(free.out) : 5000, '\0');
    for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>((k * 131 + i * 7 + k / 4099) & 0xFF);
    const fs::path file = f.root / ("fill" + std::to_string(i) + ".bin");
    std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_EQ(Sh("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(card) + "@@" + at + " " + Quote(file) +
                 " ::/FILL.BIN").status, 0);
    contents.push_back(content);
  }
  const std::string before = Content(card);
  const RunResult r = RunList("other.xcl", "CFCreateImageFromCF \"1\", \"other.zp2\"\r\nCFRestore \"4\", \"other.zp2\"\r\n");
  const std::string log = ReadText(f.Work() / "other.xcl.log");
  ASSERT_EQ(r.status, 0) << r.err << log;
  const std::string after = Content(target);
  ASSERT_EQ(after.size(), before.size());
  size_t firstDiff = std::string::npos;
  for (size_t k = 0; k < after.size() && firstDiff == std::string::npos; ++k)
    if (after[k] != before[k]) firstDiff = k;
  EXPECT_EQ(firstDiff, std::string::npos) << "first different byte " << firstDiff;
  const std::vector<TTree> trees = Volumes(target, Layout(target));
  ASSERT_EQ(trees.size(), 2u);
  for (size_t i = 0; i < trees.size(); ++i) {
    ASSERT_EQ(trees[i].count("FILL.BIN"), 1u) << "volume " << i << ":\n" << Names(trees[i]);
    EXPECT_TRUE(trees[i].at("FILL.BIN") == contents[i]) << "volume " << i;
  }
  EXPECT_EQ(TempLeft(), "");
}

TEST_F(CFEndToEnd, AMissingModuleAndATooSmallCardFail) {
  const std::string list =
      "OnErrorResume\r\n"
      "CFGenerate \"os\\bad.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\"\r\n"
      "CFGenerate \"os\\os.xcl\", \"3\", \"SAFE\", \"FIXED\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\"\r\n";
  const RunResult r = RunList("bad.xcl", list);
  const std::string log = ReadText(f.Work() / "bad.xcl.log");
  EXPECT_NE(r.status, 0) << log;
  EXPECT_EQ(MaskLog(log, f.WindowsForm(f.Work())), ReadText(fs::path(TEST_SOURCE_DIR) / "data" / "cf_failures.log"));
  EXPECT_TRUE(Layout(f.root / "card3").empty()) << "the small card is left alone";
  EXPECT_EQ(TempLeft(), "");
}

// A user folder holding two names that differ only in case (two files, or a folder below it with
// two): the card's USER volume holds one, so CFGenerate and CFCreateImage fail naming both before
// anything is written; the card stays untouched and no image is made.
TEST_F(CFEndToEnd, AUserFolderWithNamesThatDifferOnlyInCaseFailsBeforeTheCardIsWritten) {
  struct Case {
    const char* folder;
    std::vector<std::pair<std::string, std::string>> files;
    const char* first;
    const char* second;
  } cases[] = {
      {"dup", {{"Dup.txt", "one"}, {"DUP.TXT", "two"}}, "dup\\DUP.TXT", "dup\\Dup.txt"},
      {"deep", {{"a/b/Notes.txt", "one"}, {"a/b/NOTES.txt", "two"}, {"top.txt", "t"}}, "deep\\a\\b\\NOTES.txt",
       "deep\\a\\b\\Notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    for (const auto& [name, text] : c.files) {
      fs::create_directories((f.Work() / c.folder / name).parent_path());
      WriteText(f.Work() / c.folder / name, text);
    }
    const std::string sizes = "\"SYSTEM=40 DATA1=20 DATA2=20 USER=30\"";
    const std::string list = std::string("OnErrorResume\r\n") + "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", " +
                             sizes + ", \"" + c.folder + "\"\r\n" + "CFCreateImage \"os\\os.xcl\", \"case.zp2\", \"SAFE\", " +
                             sizes + ", \"" + c.folder + "\"\r\n";
    fs::remove(f.Work() / "case.xcl.log");
    const RunResult r = RunList("case.xcl", list);
    const std::string log = MaskLog(ReadText(f.Work() / "case.xcl.log"), f.WindowsForm(f.Work()));
    EXPECT_NE(r.status, 0) << log;
    const std::string text = std::string("Die Namen \"<DIR>\\") + c.first + "\" und \"<DIR>\\" + c.second +
                             "\" unterscheiden sich nur in der Groß-/Kleinschreibung: das Ziel kann nur einen davon aufnehmen.";
    const size_t at = log.find(text);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(text, at + 1), std::string::npos) << "both lines name the clash\n" << log;
    EXPECT_EQ(log.find(" ERFOLGREICH", log.find("CFGenerate")), std::string::npos) << log;
    EXPECT_TRUE(Layout(f.root / "card1").empty()) << "the card is left alone";
    EXPECT_FALSE(fs::exists(f.Work() / "case.zp2"));
    EXPECT_EQ(TempLeft(), "");
  }
}

// A full host disk is told as such, naming the file that found no room, never as partitions too
// small: the card's image file on a full file system, and the staging folder on one that runs
// full while the generation stages its last files (the memory folders' markers). A card's
// partition too small for the user's files keeps the text that asks for larger partitions.
TEST_F(CFEndToEnd, AFullHostDiskIsToldAsSuchAndAFullPartitionKeepsItsText) {
  const char* const kHostFull = "geschrieben wird, ist voll.";
  const char* const kPartitions = "Stellen Sie sicher, dass die Partitionen nicht kleiner sind";
  const std::string generate = "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=%s\", \"%s\"\r\n";
  auto line = [&](const char* user, const char* folder) {
    char text[256];
    std::snprintf(text, sizeof text, generate.c_str(), user, folder);
    return std::string(text);
  };
  // User files larger than the host disks below have room for; on the card they fit USER=30 and
  // not USER=1.
  fs::create_directories(f.Work() / "big");
  WriteText(f.Work() / "big" / "big.bin", std::string(3 * MiB, 'b'));
  {
    SCOPED_TRACE("the card's image file on a full host disk");
    TSmallFileSystem small(f.root / "small", "1m");
    if (!small.mounted) GTEST_SKIP() << "no right to mount a file system";
    const fs::path card = small.folder / "card.img";
    std::ofstream(card).close();
    fs::resize_file(card, 128 * MiB);
    const RunResult r = RunList("image.xcl", line("30", "big"), {"QAPT_DISKS=1=" + card.string()});
    const std::string log = ReadText(f.Work() / "image.xcl.log");
    EXPECT_NE(r.status, 0) << log;
    EXPECT_NE(log.find(std::string("\"") + f.WindowsForm(card) + "\" " + kHostFull), std::string::npos) << log;
    EXPECT_EQ(log.find(kPartitions), std::string::npos) << log;
  }
  {
    SCOPED_TRACE("the staging folder on a host disk that runs full");
    // What a generation stages, measured on a roomy file system of the same kind.
    unsigned long long staged = 0;
    {
      TSmallFileSystem roomy(f.root / "roomy", "64m");
      ASSERT_TRUE(roomy.mounted);
      const unsigned long long before = roomy.FreeBytes();
      fs::create_directories(f.root / "cfg" / "QV" / "QAPTransfer");
      WriteText(f.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini", "[OptionsCFCreation]\r\nKeepTempFiles=1\r\n");
      const RunResult kept = RunList("kept.xcl", line("30", "user"), {"TMPDIR=" + roomy.folder.string()});
      ASSERT_EQ(kept.status, 0) << ReadText(f.Work() / "kept.xcl.log");
      staged = before - roomy.FreeBytes();
      fs::remove(f.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini");
    }
    TSmallFileSystem small(f.root / "small2", "4m");
    ASSERT_TRUE(small.mounted);
    // Room for all but the last few pages of what is staged.
    const unsigned long long room = staged - 3 * 4096;
    {
      std::ofstream fill(small.folder / "fill.bin", std::ios::binary);
      const std::string block(4096, 'x');
      while (small.FreeBytes() > room + 4096) fill.write(block.data(), block.size()), fill.flush();
    }
    std::ofstream(f.root / "card1", std::ios::binary | std::ios::trunc).close();
    fs::resize_file(f.root / "card1", 128 * MiB);
    const RunResult r = RunList("staged.xcl", line("30", "user"), {"TMPDIR=" + small.folder.string()});
    const std::string log = ReadText(f.Work() / "staged.xcl.log");
    EXPECT_NE(r.status, 0) << log;
    EXPECT_NE(log.find(std::string("LOGFILE.TXT\" ") + kHostFull), std::string::npos) << log;
    EXPECT_EQ(log.find(kPartitions), std::string::npos) << log;
    EXPECT_TRUE(Layout(f.root / "card1").empty()) << "the card is left alone";
  }
  {
    SCOPED_TRACE("a partition too small for the user's files");
    const RunResult r = RunList("part.xcl", line("1", "big"));
    const std::string log = ReadText(f.Work() / "part.xcl.log");
    EXPECT_NE(r.status, 0) << log;
    EXPECT_NE(log.find(kPartitions), std::string::npos) << log;
    EXPECT_EQ(log.find(kHostFull), std::string::npos) << log;
  }
}

// A host file the card lines write that cannot take the write is named with the system's cause:
// an image saved into a folder that is not there, and an update file unpacked into a temporary
// folder that has no room left.
TEST_F(CFEndToEnd, AHostTargetThatCannotBeWrittenIsNamedWithTheCause) {
  const std::string generate = "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\", \"user\"\r\n";
  {
    SCOPED_TRACE("an image saved into a folder that is not there");
    const std::string target = f.WindowsForm(f.root / "nowhere" / "sub" / "card.zp2");
    const RunResult r = RunList("save.xcl", generate + "CFCreateImageFromCF \"1\", \"" + target + "\"\r\n");
    const std::string log = ReadText(f.Work() / "save.xcl.log");
    EXPECT_NE(r.status, 0) << log;
    EXPECT_NE(log.find("Betriebssystemfehler Nr "), std::string::npos) << log;
    EXPECT_NE(log.find("Betroffene Datei: \"" + target + "\""), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(f.root / "nowhere")) << "nothing is made on the way";
  }
  {
    SCOPED_TRACE("the update file unpacked into a full temporary folder");
    TSmallFileSystem small(f.root / "fulltmp", "1m");
    if (!small.mounted) GTEST_SKIP() << "no right to mount a file system";
    {
      std::ofstream fill(small.folder / "fill.bin", std::ios::binary);
      const std::string block(4096, 'x');
      while (small.FreeBytes() > 2 * 4096) fill.write(block.data(), block.size()), fill.flush();
    }
    std::ofstream(f.root / "card1", std::ios::binary | std::ios::trunc).close();
    fs::resize_file(f.root / "card1", 128 * MiB);
    const RunResult r = RunList("unpack.xcl", generate, {"TMPDIR=" + small.folder.string()});
    const std::string log = ReadText(f.Work() / "unpack.xcl.log");
    EXPECT_NE(r.status, 0) << log;
    EXPECT_NE(log.find("Speicherplatz"), std::string::npos) << log;
    EXPECT_NE(log.find(f.WindowsForm(small.folder)), std::string::npos) << "the temporary folder is named\n" << log;
    EXPECT_TRUE(Layout(f.root / "card1").empty()) << "the card is left alone";
  }
}

}  // namespace test_cf_endtoend
