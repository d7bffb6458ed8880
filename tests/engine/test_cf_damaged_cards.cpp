// Card lines against cards in doubt, inside a silent run against card files of the disk table: a
// card of four volumes made by the FAT tools (a primary SYSTEM volume and three logical ones in an
// extended partition, as the program lays them out), cut short with head -c or zero-filled. A
// whole-card backup saves every volume that lies on the card and fails naming each one that does
// not; an image is saved only of a card whose table lies on it; the card stays byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/engine/card_run_fixture.h"
#include "tests/engine/run_support.h"
#include "tests/support/hostcards.h"

namespace test_cf_damaged_cards {

namespace fs = std::filesystem;

namespace {

using hostcards::Quote;
using hostcards::Sh;

// The volumes of the reference card: start sector, sectors, label and the file each holds.
struct TVolume {
  unsigned long long start, sectors;
  const char* label;
  const char* file;
};
const TVolume kVolumes[] = {
    {32, 20448, "SYSTEM", "SYS.TXT"},
    {20512, 20448, "DATA1", "D1.TXT"},
    {40992, 20448, "DATA2", "D2.TXT"},
    {61472, 40928, "USER", "USER.TXT"},
};

class CFDamagedCards : public cardrun::CardRunFixture {
protected:
  std::string Path(const std::string& name) const { return folder.Host() + "/" + name; }
  std::string Win(const std::string& name) const { return folder.WinPath(name).GetString(); }
  // A 64 MiB card of four FAT16 volumes with one file each, made by sfdisk, mkfs.fat and mcopy.
  bool MakeReferenceCard(const std::string& card) {
    std::ofstream(card, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(card, 64ull << 20);
    const std::string table =
        "label: dos\n32,20448,6\n20480,81920,5\n20512,20448,6\n40992,20448,6\n61472,40928,6\n";
    std::ofstream(Path("table.sfdisk")) << table;
    if (Sh("sfdisk -q " + Quote(card) + " < " + Quote(Path("table.sfdisk"))).status != 0) return false;
    for (const TVolume& v : kVolumes) {
      if (Sh("mkfs.fat -F 16 -n " + std::string(v.label) + " --offset=" + std::to_string(v.start) + " " + Quote(card) +
             " " + std::to_string(v.sectors / 2)).status != 0)
        return false;
      std::ofstream(Path(v.file)) << "content of " << v.label << "\r\n";
      if (Sh("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(card) + "@@" + std::to_string(v.start * 512) + " " +
             Quote(Path(v.file)) + " ::/" + v.file).status != 0)
        return false;
    }
    return true;
  }
  void UseCard(const std::string& card) {
    setenv("QAPT_DISKS", ("1=" + card).c_str(), 1);
    ReloadDiskTable();
  }
};

std::string Expected(const TVolume& v) { return std::string("content of ") + v.label + "\r\n"; }

}  // namespace

// Cut to 20 MiB, SYSTEM and DATA1 lie on the card and the extended boot record of DATA2 lies past
// its end; cut to 15 MiB, only SYSTEM is whole and DATA1 runs past the end. Zero-filled, the card
// has no table. Each whole-card backup saves the whole volumes under their own partition names
// and fails naming the others; a selection of a whole volume still succeeds; the image of a cut
// card is refused naming the card (no file written), that of the zero-filled card is taken.
TEST_F(CFDamagedCards, AWholeCardBackupSavesWhatLiesOnTheCardAndAnImageNeedsItsWholeTable) {
  if (!hostcards::ToolsPresent() || Sh("command -v mkfs.fat && command -v head").status != 0)
    GTEST_SKIP() << "sfdisk, mkfs.fat, mtools or head missing";
  ASSERT_TRUE(MakeReferenceCard(Path("ref.img")));
  const struct {
    const char* what;
    std::string make;
    std::vector<int> saved;           // the volumes backed up whole
    std::vector<const char*> named;   // the partitions named as not on the card
    bool imageRefused;
  } cases[] = {
      {"cut to 20 MiB", "head -c 20M " + Quote(Path("ref.img")), {0, 1}, {"DATA2"}, true},
      {"cut to 15 MiB", "head -c 15M " + Quote(Path("ref.img")), {0}, {"DATA1", "DATA2"}, true},
      {"zero-filled", "head -c 64M /dev/zero", {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string card = Path("card.img");
    ASSERT_EQ(Sh(c.make + " > " + Quote(card)).status, 0);
    const std::string before = hostcards::Content(card);
    UseCard(card);
    fs::remove_all(Path("bk"));
    fs::remove_all(Path("sys"));
    fs::remove(Path("img.zp2"));
    const std::string whole = "CFBackupFiles \"1\", \"*\", \"" + Win("bk") + "\"";
    const std::string system = "CFBackupFiles \"1\", \"SYSTEM:*\", \"" + Win("sys") + "\"";
    const std::string image = "CFCreateImageFromCF \"1\", \"" + Win("img.zp2") + "\"";
    const TRunOutcome o = Run("OnErrorResume\r\n" + whole + "\r\n" + system + "\r\n" + image + "\r\n");
    const std::string dump = Dump(o);
    EXPECT_FALSE(HasRow(o, whole + " ERFOLGREICH")) << dump;
    hostcards::TTree expected;
    for (int v : c.saved) expected[std::string(kVolumes[v].label) + "/" + kVolumes[v].file] = Expected(kVolumes[v]);
    EXPECT_EQ(hostcards::TreeOf(Path("bk")), expected) << dump;
    for (const char* partition : c.named)
      EXPECT_NE(dump.find("Die " + std::string(partition) + " Partition kann nicht gelesen werden: sie reicht über das "
                          "Ende der Karte \"" + Win("card.img") + "\" hinaus"),
                std::string::npos)
          << partition << "\n" << dump;
    if (c.saved.empty()) {
      EXPECT_NE(dump.find("Auf der Karte \"" + Win("card.img") + "\" ist keine Partition zu finden"),
                std::string::npos)
          << dump;
      EXPECT_FALSE(HasRow(o, system + " ERFOLGREICH")) << dump;
    } else {
      EXPECT_TRUE(HasRow(o, system + " ERFOLGREICH")) << dump;
      EXPECT_EQ(hostcards::TreeOf(Path("sys")),
                (hostcards::TTree{{std::string("SYSTEM/") + kVolumes[0].file, Expected(kVolumes[0])}}));
    }
    if (c.imageRefused) {
      EXPECT_FALSE(HasRow(o, image + " ERFOLGREICH")) << dump;
      EXPECT_NE(dump.find("Von der Karte \"" + Win("card.img") + "\" wird kein Abbild erstellt"),
                std::string::npos)
          << dump;
      EXPECT_FALSE(fs::exists(Path("img.zp2")));
    } else {
      EXPECT_TRUE(HasRow(o, image + " ERFOLGREICH")) << dump;
    }
    EXPECT_TRUE(hostcards::Content(card) == before) << "the card was changed";
  }
}

}  // namespace test_cf_damaged_cards
