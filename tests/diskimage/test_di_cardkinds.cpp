// The library's write calls over every kind of card of tests/support/cardkinds.h: each call either
// does its job, fsck.fat finding nothing afterwards that it did not find before on each volume the
// card holds whole, or is refused with the card byte for byte as before.
#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "tests/diskimage/di_harness.h"
#include "tests/support/cardkinds.h"

namespace test_di_cardkinds {

using namespace ditest;
using cardkinds::TShape;

namespace {

// The write calls, each on a freshly made card.
struct TCall {
  const char* name;
  std::function<int(TFunctions& f, const fs::path& dir)> run;
};

std::vector<std::string> KindNames() {
  std::vector<std::string> names;
  for (const cardkinds::TCardKind& kind : cardkinds::Kinds()) names.push_back(kind.name);
  return names;
}

// One test per kind, so the kinds run side by side.
class WriteCalls : public DiskTest, public ::testing::WithParamInterface<std::string> {};

}  // namespace

TEST_P(WriteCalls, OnTheKindOfCard) {
  const fs::path one = dir / "one.bin", many = dir / "many.bin";
  WriteBytes(one, RandomBytes(700, 1));
  WriteBytes(many, RandomBytes(5 * 512, 2));
  auto in = [](TFunctions& f, const fs::path& from, int volume, const char16_t* to, BOOL overwrite) {
    return f.DI_CopyFileToVolume(volume, W(Win(from)).c_str(), to, overwrite);
  };
  const TCall calls[] = {
      {"new", [&](TFunctions& f, const fs::path&) {
         int r = in(f, one, 0, u"\\NEW.BIN", FALSE);
         if (!r) r = f.DI_CreateVolumeDir(0, u"\\NEWDIR");
         return r ? r : in(f, many, 0, u"\\NEWDIR\\NEW2.BIN", FALSE);
       }},
      {"overwriteA", [&](TFunctions& f, const fs::path&) { return in(f, many, 0, u"\\A.BIN", TRUE); }},
      {"deleteA", [&](TFunctions& f, const fs::path&) { return f.DI_DeleteVolumeFile(0, u"\\A.BIN"); }},
      {"deleteB", [&](TFunctions& f, const fs::path&) { return f.DI_DeleteVolumeFile(0, u"\\B.BIN"); }},
      {"deleteSUB", [&](TFunctions& f, const fs::path&) { return f.DI_DeleteVolumeDir(0, u"\\SUB"); }},
      {"userNew", [&](TFunctions& f, const fs::path&) { return in(f, one, 1, u"\\NEW.BIN", FALSE); }},
  };
  constexpr int kCalls = sizeof calls / sizeof calls[0];
  // Per kind, the result of each call in the order above (0: done; else the code of the refusal).
  const int k7 = DI_RESULT(ERROR_ARENA_TRASHED), kRo = DI_RESULT(ERROR_WRITE_PROTECT),
            kNone = DI_RESULT(ERROR_NOT_DOS_DISK), kAbsent = DI_RESULT(ERROR_FILE_NOT_FOUND);
  // A volume the card does not hold whole is none (26), one the table does not name is not found
  // (2); a folder whose entry names its own cluster (no dot entry) is met only from inside.
  const std::map<std::string, std::array<int, kCalls>> expected = {
      {"tools", {0, 0, 0, 0, 0, 0}},
      {"lowercase", {0, 0, 0, 0, 0, 0}},
      {"cut", {0, 0, 0, 0, 0, kNone}},
      {"zeroed", {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent}},
      {"pastend", {0, 0, 0, 0, 0, kRo}},
      {"garbled", {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kNone}},
      {"loop", {0, k7, k7, 0, 0, 0}},
      {"crosslink", {0, 0, 0, k7, 0, 0}},
      {"freelink", {0, k7, k7, 0, 0, 0}},
      {"folderlink", {0, k7, k7, 0, k7, 0}},
      {"baddot", {0, 0, 0, 0, 0, 0}},
      {"duplicate", {0, 0, 0, 0, 0, 0}},
      {"fsinfo", {0, 0, 0, 0, 0, 0}},
  };
  const fs::path card = dir / "card.img", made = dir / "made.img";
  setenv("QAPT_DISKS", ("0=" + card.string() + ",fixed").c_str(), 1);
  for (const cardkinds::TCardKind& kind : cardkinds::Kinds()) {
    if (kind.name != GetParam()) continue;
    SCOPED_TRACE(kind.what);
    ASSERT_EQ(cardkinds::MakeCard(kind, made, dir / "tools"), "");
    const auto row = expected.find(kind.name);
    ASSERT_NE(row, expected.end()) << "no row for the kind " << kind.name;
    // The volumes fsck can judge: those the card holds whole, with what it finds on them as made.
    std::vector<std::pair<unsigned long long, unsigned long long>> whole;
    if (kind.shape != TShape::kNoVolume) whole.emplace_back(cardkinds::kSystemStart, cardkinds::kSystemSectors);
    if (kind.shape != TShape::kNoVolume && kind.shape != TShape::kCut)
      whole.emplace_back(cardkinds::kUserStart, cardkinds::kUserSectors);
    std::vector<std::vector<std::string>> before;
    for (const auto& [start, sectors] : whole) before.push_back(cardkinds::Findings(made, start, sectors, dir / "part.bin"));
    for (int c = 0; c < kCalls; ++c) {
      SCOPED_TRACE(calls[c].name);
      ASSERT_TRUE(cardkinds::CopyCard(made, card));
      const int opened = f.DI_OpenDiskImage(0, FALSE, FALSE);
      const int result = opened ? opened : calls[c].run(f, dir);
      if (!opened) EXPECT_EQ(f.DI_CloseDiskImage(), 0);
      EXPECT_EQ(result, row->second[static_cast<size_t>(c)]);
      if (result != 0) {
        EXPECT_TRUE(cardkinds::SameCard(card, made)) << "a refused call changed the card";
        continue;
      }
      for (size_t v = 0; v < whole.size(); ++v) {
        for (const std::string& line : cardkinds::Findings(card, whole[v].first, whole[v].second, dir / "part.bin"))
          EXPECT_NE(std::find(before[v].begin(), before[v].end(), line), before[v].end())
              << "volume " << v << " has a new finding: " << line;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteCalls, ::testing::ValuesIn(KindNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace test_di_cardkinds
