// The card lines of a silent run over every kind of card of tests/support/cardkinds.h (and a card
// the program made): each line either does its job, fsck.fat finding nothing afterwards on the
// card's volumes that it did not find before (nothing at all where the line made the card anew),
// its backup holding what mtools reads from the card; or it fails with a text that names the
// reason, the card byte for byte as before. One test per line, each over the kinds. CFCreateImage
// makes an image from a list and reads no card, CFInfo and CFFormatPart work on the controller's
// card through its station: none of them meets these kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/rawdisk.h"
#include "tests/engine/card_run_fixture.h"
#include "tests/engine/run_support.h"
#include "tests/support/cardkinds.h"
#include "tests/support/hostcards.h"

namespace test_cf_cardkinds {

namespace fs = std::filesystem;
using cardkinds::TShape;

namespace {

// What a line does with a card of a kind: its job (kDone); it fails with a text holding 'reason'
// and leaves the card as it was (kRefused); or it fails with that text after writing what it
// could, fsck finding nothing new on the card (kPartly).
enum class TDoes { kDone, kRefused, kPartly };
struct TExpect {
  TDoes does;
  const char* reason = "";
};

// fsck.fat -n of each partition of a card that lies on it whole: its lines of findings.
std::vector<std::vector<std::string>> Findings(const fs::path& card, const fs::path& scratch) {
  std::vector<std::vector<std::string>> all;
  const auto size = fs::file_size(card);
  for (const hostcards::TPartition& p : hostcards::Layout(card))
    if ((p.start + p.size) * 512 <= size) all.push_back(cardkinds::Findings(card, p.start, p.size, scratch));
  return all;
}

struct TLine {
  const char* name;
  std::string text;       // the line, "%CARD%" for the card's number, "%OUT%" for a fresh output path
  bool writesCard;        // the line writes the card (fsck judges it afterwards)
  bool makesCardAnew;     // ... and makes it anew (fsck then finds nothing at all)
  const char* backupOf;   // the partition a backup holds ("" none, "*" all)
};

class CFCardKinds : public cardrun::CardRunFixture {
protected:
  void SetUp() override {
    cardrun::CardRunFixture::SetUp();
    if (!hostcards::ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing";
    scratch = fs::path(folder.Host()) / "scratch";
    fs::create_directories(scratch);
  }
  void SetDisks(const std::string& table) {
    setenv("QAPT_DISKS", table.c_str(), 1);
    ReloadDiskTable();
  }
  // The input a line needs: the image (%IMAGE%) or the whole backup (%BACKUP%) of a good card of
  // the tools, or the staged list of a generation.
  void MakeInputs(const std::string& text) {
    if (text.find("os.xcl") != std::string::npos) WriteStagedList();
    std::string lines;
    if (text.find("%IMAGE%") != std::string::npos)
      lines = "CFCreateImageFromCF \"1\", \"" + std::string(folder.WinPath("good.zp2")) + "\"";
    if (text.find("%BACKUP%") != std::string::npos)
      lines = "CFBackupFiles \"1\", \"*\", \"" + std::string(folder.WinPath("goodbk")) + "\"";
    if (lines.empty()) return;
    const fs::path good = fs::path(folder.Host()) / "good.img";
    ASSERT_EQ(cardkinds::MakeCard(cardkinds::Kinds()[0], good, scratch / "kinds"), "");
    SetDisks("1=" + good.string() + ",vendor=SanDisk");
    const TRunOutcome o = Run(lines + "\r\n");
    ASSERT_TRUE(HasRow(o, lines + " ERFOLGREICH")) << Dump(o);
  }
  // Runs one line over every kind (the kinds it has no row for are not run) and a card the
  // program made.
  void RunOverKinds(const TLine& line, const std::map<std::string, TExpect>& rows) {
    const fs::path card = fs::path(folder.Host()) / "card.img";
    SetDisks("1=" + card.string() + ",vendor=SanDisk");
    int out = 0;
    std::vector<cardkinds::TCardKind> kinds = cardkinds::Kinds();
    kinds.push_back({"program", "a card the program partitioned, a file copied onto it by mtools", TShape::kGood, nullptr});
    for (const cardkinds::TCardKind& kind : kinds) {
      const auto row = rows.find(kind.name);
      if (row == rows.end()) continue;
      SCOPED_TRACE(std::string(kind.name) + ": " + kind.what);
      const fs::path made = scratch / (std::string(kind.name) + ".img");
      if (kind.name == std::string("program")) {
        MakeProgramCard(made);
        SetDisks("1=" + card.string() + ",vendor=SanDisk");
        if (HasFailure()) return;
      } else {
        ASSERT_EQ(cardkinds::MakeCard(kind, made, scratch / "kinds"), "");
      }
      ASSERT_TRUE(cardkinds::CopyCard(made, card));
      const auto before = line.writesCard && !line.makesCardAnew ? Findings(card, scratch / "part.bin")
                                                                 : std::vector<std::vector<std::string>>();
      std::string text = line.text;
      const std::string outPath = std::string(folder.WinPath(("out" + std::to_string(++out)).c_str()));
      for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%CARD%", "1"}, {"%OUT%", outPath},
                                        {"%IMAGE%", std::string(folder.WinPath("good.zp2"))},
                                        {"%BACKUP%", std::string(folder.WinPath("goodbk"))}})
        for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
      const TRunOutcome o = Run(text + "\r\n");
      const std::string rows = Dump(o);
      if (row->second.does != TDoes::kDone) {
        EXPECT_FALSE(HasRow(o, text + " ERFOLGREICH")) << rows;
        EXPECT_NE(o.exitCode, 0) << rows;
        EXPECT_NE(rows.find(row->second.reason), std::string::npos) << rows;
        if (row->second.does == TDoes::kRefused) {
          EXPECT_TRUE(cardkinds::SameCard(card, made)) << "the card was changed";
          continue;
        }
      } else {
        EXPECT_TRUE(HasRow(o, text + " ERFOLGREICH")) << rows;
      }
      const auto after = line.writesCard ? Findings(card, scratch / "part.bin") : std::vector<std::vector<std::string>>();
      if (line.makesCardAnew) {
        for (const auto& v : after) EXPECT_TRUE(v.empty()) << v.front();
      } else if (line.writesCard || row->second.does == TDoes::kPartly) {
        ASSERT_EQ(after.size(), before.size());
        for (size_t v = 0; v < after.size(); ++v)
          for (const std::string& f : after[v])
            EXPECT_NE(std::find(before[v].begin(), before[v].end(), f), before[v].end()) << "new finding: " << f;
      } else {
        EXPECT_TRUE(cardkinds::SameCard(card, made)) << "a reading line changed the card";
      }
      if (*line.backupOf && row->second.does == TDoes::kDone) ExpectBackupOfCard(card, *line.backupOf == '*', fs::path(folder.Host()) / ("out" + std::to_string(out)));
    }
  }
  // A card of the program's own layout: partitioned by a CFService line, A.BIN put on SYSTEM.
  void MakeProgramCard(const fs::path& made) {
    fs::remove(made);
    std::ofstream(made, std::ios::binary).close();
    fs::resize_file(made, cardkinds::kCardBytes);
    SetDisks("1=" + made.string() + ",vendor=SanDisk");
    const std::string line = "CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 USER=20\"";
    const TRunOutcome o = Run(line + "\r\n");
    ASSERT_TRUE(HasRow(o, line + " ERFOLGREICH")) << Dump(o);
    const std::vector<hostcards::TPartition> layout = hostcards::Layout(made);
    ASSERT_FALSE(layout.empty());
    cardkinds::Write(scratch / "A.BIN", std::string(1500, 'a'));
    int status = -1;
    const std::string out = cardkinds::Sh(cardkinds::Mtools("mcopy -i " + cardkinds::Quote(made) + "@@" +
                                                            std::to_string(layout[0].start * 512) + " " +
                                                            cardkinds::Quote(scratch / "A.BIN") + " ::/"),
                                          &status);
    ASSERT_EQ(status, 0) << out;
  }
  // A backup holds the files mtools reads from SYSTEM (and USER), names and bytes.
  void ExpectBackupOfCard(const fs::path& card, bool whole, const fs::path& backup) {
    const std::vector<hostcards::TPartition> layout = hostcards::Layout(card);
    const hostcards::TTree got = hostcards::TreeOf(backup);
    const char* names[] = {"SYSTEM/", "USER/"};
    for (size_t v = 0; v < layout.size() && v < (whole ? 2u : 1u); ++v) {
      const fs::path read = scratch / ("read" + std::to_string(v));
      fs::remove_all(read);
      fs::create_directories(read);
      const hostcards::TShell mc = hostcards::Sh(cardkinds::Mtools("mcopy -s -n -i " + hostcards::Quote(card) + "@@" +
                                                                   std::to_string(layout[v].start * 512) + " '::*' " +
                                                                   hostcards::Quote(read)));
      const hostcards::TTree expected = hostcards::TreeOf(read);
      EXPECT_TRUE(mc.status == 0 || expected.empty()) << mc.out;  // an empty volume: nothing to copy
      EXPECT_EQ(hostcards::Names(hostcards::Below(got, names[v])), hostcards::Names(expected)) << names[v];
      EXPECT_TRUE(hostcards::Below(got, names[v]) == expected) << names[v];
    }
  }
  fs::path scratch;
};

const TExpect kDone{TDoes::kDone};
// A card cut short is too small for the layout a line makes.
const TExpect kTooSmall{TDoes::kRefused, "Die CF ist für die angegebene Partitionsgrößen zu klein."};
// A backup of a damaged SYSTEM volume saves what it can read and fails with the check's finding.
const TExpect kDamaged{TDoes::kRefused, "Die Prüfung der SYSTEM Partition meldet schwere Fehler (Schweregrad 3)"};
const TExpect kDamagedNotWritten{TDoes::kRefused, "es wird nichts in sie wiederhergestellt."};

// The lines and what each does with each kind it runs over. A line that makes the card anew runs
// over one damaged volume of the kinds (the damage inside a volume is all one to it).
struct TLineRows {
  TLine line;
  std::map<std::string, TExpect> rows;
};
const std::vector<TLineRows>& Lines() {
  static const std::vector<TLineRows> lines = {
      // Reading lines: the card stays as it was, whatever it holds.
      {{"BackupOfAPartition", "CFBackupFiles \"%CARD%\", \"SYSTEM:*\", \"%OUT%\"", false, false, "SYSTEM"},
       {{"program", kDone}, {"tools", kDone}, {"lowercase", kDone}, {"cut", kDone}, {"pastend", kDone},
        {"fsinfo", kDone}, {"zeroed", {TDoes::kRefused, "SYSTEM Partition ist nicht vorhanden."}},
        {"garbled", {TDoes::kRefused, "Die SYSTEM Partition kann nicht gelesen werden"}},
        {"loop", kDamaged}, {"crosslink", kDamaged}, {"freelink", kDamaged}, {"folderlink", kDamaged},
        {"baddot", kDamaged}, {"duplicate", kDamaged}}},
      // The whole card of the kinds whose volumes are all whole (a card cut short, zero-filled or
      // without a readable table is another matter).
      {{"BackupOfTheWholeCard", "CFBackupFiles \"%CARD%\", \"*\", \"%OUT%\"", false, false, "*"},
       {{"program", kDone}, {"tools", kDone}, {"lowercase", kDone}, {"fsinfo", kDone}, {"crosslink", kDamaged},
        {"baddot", kDamaged},
        // A card in doubt: the volumes that lie on it are saved and the line fails naming the others;
        // a card with no partition fails instead of saving an empty folder.
        {"cut", {TDoes::kRefused, "Partition kann nicht gelesen werden: sie reicht über das Ende der Karte"}},
        {"pastend", {TDoes::kRefused, "Partition kann nicht gelesen werden: sie reicht über das Ende der Karte"}},
        {"zeroed", {TDoes::kRefused, "ist keine Partition zu finden: es wurde nichts gesichert."}},
        {"garbled", {TDoes::kRefused, "Partition kann nicht gelesen werden"}}}},
      // An image is saved only of a card whose whole table lies on it, so that it can be restored.
      {{"ImageOfTheCard", "CFCreateImageFromCF \"%CARD%\", \"%OUT%.zp2\"", false, false, ""},
       {{"program", kDone}, {"tools", kDone}, {"crosslink", kDone}, {"fsinfo", kDone}, {"zeroed", kDone},
        {"cut", {TDoes::kRefused, "wird kein Abbild erstellt"}},
        {"pastend", {TDoes::kRefused, "wird kein Abbild erstellt"}},
        {"garbled", {TDoes::kRefused, "wird kein Abbild erstellt"}}}},
      // Writing lines.
      {{"RestoreOfFilesIntoAPartition", "CFRestoreFiles \"%BACKUP%\", \"SYSTEM:*\", \"%CARD%\"", true, false, ""},
       {{"program", kDone}, {"tools", kDone}, {"lowercase", kDone}, {"cut", kDone}, {"pastend", kDone},
        {"fsinfo", kDone}, {"zeroed", {TDoes::kRefused, "SYSTEM"}}, {"garbled", {TDoes::kRefused, "SYSTEM"}},
        // A volume whose check reports severe damage gets nothing written into it.
        {"loop", kDamagedNotWritten}, {"crosslink", kDamagedNotWritten}, {"freelink", kDamagedNotWritten},
        {"folderlink", kDamagedNotWritten}, {"baddot", kDamagedNotWritten}, {"duplicate", kDamagedNotWritten}}},
      {{"RestoreOfAnImage", "CFRestore \"%CARD%\", \"%IMAGE%\"", true, true, ""},
       {{"tools", kDone}, {"cut", {TDoes::kRefused, "Die aktuelle CF ist zu klein, um das Image wiederherzustellen"}},
        {"zeroed", kDone}, {"pastend", kDone}, {"garbled", kDone}, {"crosslink", kDone}}},
      {{"GenerateOntoTheCard", "CFGenerate \"os\\os.xcl\", \"%CARD%\", \"SAFE\", \"FIXED\", \"SYSTEM=10 DATA1=5 USER=4\"", true,
        true, ""},
       {{"tools", kDone}, {"cut", kTooSmall}, {"zeroed", kDone}, {"pastend", kDone}, {"garbled", kDone},
        {"crosslink", kDone}}},
      {{"NewPartitionsOnTheCard", "CFService \"CreatePartitions\", \"%CARD%\", \"SYSTEM=20 USER=20\"", true, true, ""},
       {{"tools", kDone}, {"cut", kTooSmall}, {"zeroed", kDone}, {"pastend", kDone}, {"garbled", kDone},
        {"crosslink", kDone}}},
  };
  return lines;
}

// One test per line and kind, so they run side by side.
std::vector<std::pair<size_t, std::string>> LineKinds() {
  std::vector<std::pair<size_t, std::string>> all;
  for (size_t l = 0; l < Lines().size(); ++l)
    for (const auto& [kind, expect] : Lines()[l].rows) all.emplace_back(l, kind);
  return all;
}
class CFCardKind : public CFCardKinds, public ::testing::WithParamInterface<std::pair<size_t, std::string>> {};

}  // namespace

TEST_P(CFCardKind, LineOverKind) {
  const TLineRows& l = Lines()[GetParam().first];
  MakeInputs(l.line.text);
  if (HasFailure()) return;
  RunOverKinds(l.line, {{GetParam().second, l.rows.at(GetParam().second)}});
}

INSTANTIATE_TEST_SUITE_P(Lines, CFCardKind, ::testing::ValuesIn(LineKinds()),
                         [](const ::testing::TestParamInfo<std::pair<size_t, std::string>>& p) {
                           return std::string(Lines()[p.param.first].line.name) + "_" + p.param.second;
                         });

}  // namespace test_cf_cardkinds
