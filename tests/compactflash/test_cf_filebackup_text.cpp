// The file backup engine's text rules without a card: the selection helpers, the module-file
// rule, the volume map, the path normalizing and the order of a folder's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compactflash/cffilebackup.h"

namespace {

// Brackets around each piece make empty pieces and edge blanks visible in a failure: {"a", ""}
// reads "[a],[]". An array without pieces gives "", so it can't be mistaken for one empty piece,
// "[]".
std::string Joined(const CStringArray& a) {
  std::string s;
  for (int i = 0; i < a.GetSize(); ++i) s += (i ? "," : "") + std::string("[") + a[i].GetString() + "]";
  return s;
}

// A piece without a partition prefix belongs to the entry before it, so taking DATA1 out of
// "DATA1:b | c" takes c along. No separator may dangle at either end when the first or last entry
// goes, and removing the only entry leaves an empty selection.
TEST(FileBackupSelection, RemovePartitionEntriesKeepsTheOthersSeparated) {
  struct {
    const char* selection;
    const char* partition;
    const char* expected;
  } cases[] = {
      {"SYSTEM:a | DATA1:b | c | USER:d", "DATA1", "SYSTEM:a| USER:d"},  // the "|" behind the span stays
      {"DATA1:b | USER:d", "DATA1", "USER:d"},
      {"SYSTEM:a | DATA1:b", "DATA1", "SYSTEM:a"},
      {"data1:x | SYSTEM:a | DATA1:y | z", "DATA1", "SYSTEM:a"},  // every occurrence, any case
      {"SYSTEM:a | USER:d", "DATA2", "SYSTEM:a | USER:d"},
      {"DATA1:b", "DATA1", ""},
  };
  for (const auto& c : cases) {
    // A new object per case, so no selection carries over from the case before.
    CCFFileBackup fb;
    fb.SetSelectionSpec(c.selection);
    fb.RemovePartitionEntries(c.partition);
    EXPECT_STREQ(fb.GetSelectionSpec(), c.expected) << c.selection << " without " << c.partition;
  }
}

// In SYSTEM the counterpart of a path under RPSHD is the same path under RPSHDS, and the reverse.
// Between DATA1 and DATA2 the partition changes, and the tree name with it if the path starts with
// one. USER entries have no counterpart. Counterparts go to the end of the list, behind the
// untouched originals.
TEST(FileBackupSelection, AddMirroredEntries) {
  struct {
    const char* selection;
    const char* expected;
  } cases[] = {
      {"SYSTEM:RPSHD\\USERROM\\*", "SYSTEM:RPSHD\\USERROM\\* | SYSTEM:RPSHDS\\USERROM\\*"},
      {"SYSTEM:RPSHDS\\SYSROM\\a.qv", "SYSTEM:RPSHDS\\SYSROM\\a.qv | SYSTEM:RPSHD\\SYSROM\\a.qv"},
      {"DATA1:*", "DATA1:* | DATA2:*"},
      {"DATA2:*", "DATA2:* | DATA1:*"},
      {"DATA1:* | DATA2:*", "DATA1:* | DATA2:*"},  // already there: no duplicate
      {"DATA1:RPSHD\\USERRAM\\*.qv", "DATA1:RPSHD\\USERRAM\\*.qv | DATA2:RPSHDS\\USERRAM\\*.qv"},
      {"DATA2:RPSHDS\\PERMMEM\\x", "DATA2:RPSHDS\\PERMMEM\\x | DATA1:RPSHD\\PERMMEM\\x"},
      // The test ignores case, the replacement does not: a lower-case tree names itself again.
      {"SYSTEM:rpshd\\userrom\\*", "SYSTEM:rpshd\\userrom\\*"},
      // A continuation inherits the partition of the entry before it.
      {"SYSTEM:a.txt | RPSHD\\X\\y", "SYSTEM:a.txt | RPSHD\\X\\y | SYSTEM:RPSHDS\\X\\y"},
      {"USER:RPSHD\\x | USER:*", "USER:RPSHD\\x | USER:*"},
      {"SYSTEM:   RPSHD\\a", "SYSTEM:   RPSHD\\a | SYSTEM:RPSHDS\\a"},  // blanks after the colon
      {"RPSHD\\a", "RPSHD\\a"},  // no partition yet: nothing to mirror
  };
  for (const auto& c : cases) {
    CCFFileBackup fb;
    fb.SetSelectionSpec(c.selection);
    // An appended entry spells out its partition even when its source only inherited one: at the
    // end of the list a bare "RPSHDS\X\y" would belong to whichever entry stands last.
    fb.AddMirroredEntries();
    EXPECT_STREQ(fb.GetSelectionSpec(), c.expected) << c.selection;
  }
}

// An entry counts as present when its text, partition included, is found in an existing piece,
// ignoring case. "SYSTEM:x\a" is therefore not added beside "SYSTEM:x\ab", but "SYSTEM:b" is added
// beside "SYSTEM:ab", because the partition stands directly before the path in the comparison.
TEST(FileBackupSelection, AddSelectionEntryAddsNoDuplicate) {
  struct {
    const char* selection;
    const char* entry;
    const char* expected;
  } cases[] = {
      {"SYSTEM:a", "USER:b", "SYSTEM:a | USER:b"},
      {"SYSTEM:a", "system:A", "SYSTEM:a"},                           // contained, any case
      {"SYSTEM:a | b | USER:c", "SYSTEM: b", "SYSTEM:a | b | USER:c"},  // a continuation piece of SYSTEM
      {"SYSTEM:a | USER:b", "SYSTEM:b", "SYSTEM:a | USER:b | SYSTEM:b"},  // b is USER's
      {"SYSTEM:ab | USER:c", "SYSTEM:b", "SYSTEM:ab | USER:c | SYSTEM:b"},
      {"SYSTEM:x\\ab | USER:c", "SYSTEM:x\\a", "SYSTEM:x\\ab | USER:c"},  // contained as text
      {"SYSTEM:a | USER:c", "SYSTEM:x", "SYSTEM:a | USER:c | SYSTEM:x"},
      {"", "USER:x", "USER:x"},
  };
  for (const auto& c : cases) {
    CCFFileBackup fb;
    fb.SetSelectionSpec(c.selection);
    // Blanks after the colon of the new entry don't count in the comparison, and an empty
    // selection takes the entry without a leading separator.
    fb.AddSelectionEntry(c.entry);
    EXPECT_STREQ(fb.GetSelectionSpec(), c.expected) << c.selection << " + " << c.entry;
  }
}

// Splitting trims each piece but keeps empty ones, so n separators give n + 1 pieces and empty
// text still gives one. Blanks inside a piece, as in "SYSTEM: x", stay.
TEST(FileBackupSelection, SplitAndLineBreaks) {
  struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a | b|c ", "[a],[b],[c]"},
      {"a |", "[a],[]"},
      {"", "[]"},
      {" SYSTEM: x  | | USER:*", "[SYSTEM: x],[],[USER:*]"},
  };
  for (const auto& c : cases) {
    CStringArray pieces;
    SplitSelectionList(c.text, pieces);
    EXPECT_EQ(Joined(pieces), c.expected) << c.text;
  }
  // The doubled backslashes make these visible characters, a backslash and a letter, not control
  // characters. Only the full four-character sequence is removed, so the lone \r at the end must
  // survive.
  CString t = "SYSTEM:a\\r\\n | USER:\\r\\nb\\r";
  RemoveEscapedLineBreaks(t);
  EXPECT_STREQ(t, "SYSTEM:a | USER:b\\r");
  CCFFileBackup fb;
  // A null selection is stored as empty text, so the getter still returns a string that can be
  // compared.
  fb.SetSelectionSpec(nullptr);
  EXPECT_STREQ(fb.GetSelectionSpec(), "");
  fb.SetSelectionSpec("  USER:* \t");
  EXPECT_STREQ(fb.GetSelectionSpec(), "USER:*");
}

// A module file ends in ".qv" in any case and has no "@" anywhere in its name. The dot is
// required, and nothing may follow the extension.
TEST(FileBackupRules, ModuleFileName) {
  struct {
    const char* name;
    bool module;
  } cases[] = {
      {"main.qv", true}, {"MAIN.QV", true}, {"a.Qv", true}, {"$$sysconf.qv", true}, {"x@y.qv", false},
      {"@a.qv", false},  {"a.qv@", false},  {"a.qvx", false}, {"qv", false},        {"a.txt", false},
  };
  // Comparing with FALSE turns the BOOL into a bool, so any nonzero result counts as true.
  for (const auto& c : cases) EXPECT_EQ(IsModuleFileName(c.name) != FALSE, c.module) << c.name;
}

// The index is the volume, the value its partition kind, and -1 marks an unused volume. The count
// decides what a volume means: volume 1 is USER on a card with two partitions but DATA1 from three
// on. A count above four is handled like four.
TEST(FileBackupRules, VolumeMap) {
  struct {
    int partitions;
    int kinds[4];
  } cases[] = {
      {0, {-1, -1, -1, -1}},
      {1, {CF_PARTITION_SYSTEM, -1, -1, -1}},
      {2, {CF_PARTITION_SYSTEM, CF_PARTITION_USER, -1, -1}},
      {3, {CF_PARTITION_SYSTEM, CF_PARTITION_DATA1, CF_PARTITION_DATA2, -1}},
      {4, {CF_PARTITION_SYSTEM, CF_PARTITION_DATA1, CF_PARTITION_DATA2, CF_PARTITION_USER}},
      {6, {CF_PARTITION_SYSTEM, CF_PARTITION_DATA1, CF_PARTITION_DATA2, CF_PARTITION_USER}},
  };
  for (const auto& c : cases) {
    // Left uninitialised on purpose of the check: BuildVolumeMap has to write all four slots, even
    // for zero partitions.
    int map[4];
    BuildVolumeMap(c.partitions, map);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(map[v], c.kinds[v]) << c.partitions << " partitions, volume " << v;
  }
}

// Runs of backslashes shrink to one. The mode only matters at the front: mode 0 keeps exactly two
// there, as a network path needs, while mode 1 leaves one.
TEST(FileBackupRules, NormalizePath) {
  struct {
    const char* path;
    int mode;
    const char* expected;
  } cases[] = {
      {"\\\\RPSHD\\USERROM", 1, "\\RPSHD\\USERROM"},
      {"\\\\\\a\\\\b", 1, "\\a\\b"},
      {"\\\\\\\\a", 1, "\\a"},
      {"\\\\server\\share\\\\x", 0, "\\\\server\\share\\x"},
      {"C:\\backup\\SYSTEM\\\\RPSHD", 0, "C:\\backup\\SYSTEM\\RPSHD"},
      {"C:\\b\\\\\\x", 0, "C:\\b\\x"},
      {"\\\\\\x", 0, "\\x"},  // three in front: one
      {"a\\b", 0, "a\\b"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(CCFFileBackup::NormalizePath(c.path, c.mode), c.expected) << c.path << " mode " << c.mode;
}

// The sort key is the module name where there is one, otherwise the file name, compared without
// case. The three bookkeeping files follow in a fixed order that isn't alphabetical. Since "x" and
// "X" are equal keys, the sort has to be stable to keep them as they came.
TEST(FileBackupRules, SortFolderEntriesPutsBookkeepingFilesLast) {
  struct {
    std::vector<std::pair<const char*, const char*>> in;  // name, module name
    const char* expected;
  } cases[] = {
      {{{"LOGFILE.TXT", ""}, {"Crm.nvs", ""}, {"b.txt", ""}, {"jtmemstamp.sys", ""}, {"A.txt", ""}},
       "A.txt,b.txt,jtmemstamp.sys,Crm.nvs,LOGFILE.TXT"},
      // By module name where one was read; equal keys keep their order.
      {{{"00000002.qv", "zeta.qv"}, {"00000001.qv", "Alpha.qv"}, {"m.qv", "beta.qv"}},
       "00000001.qv,m.qv,00000002.qv"},
      {{{"x", ""}, {"X", ""}, {"a", ""}}, "a,x,X"},
  };
  for (const auto& c : cases) {
    std::vector<TFileBackupFolderEntry> entries;
    for (const auto& [name, module] : c.in) entries.push_back({name, module});
    CCFFileBackup::SortFolderEntries(entries);
    std::string got;
    // The result lists file names even where the module name decided the order, so "00000001.qv"
    // leads because its key is "Alpha.qv".
    for (const auto& e : entries) got += (got.empty() ? "" : ",") + std::string(e.name.GetString());
    EXPECT_EQ(got, c.expected);
  }
}

// Reset clears what belongs to one run, the messages and the cancel flag, and keeps the selection.
// Both are set and checked first, so the checks after Reset prove a change.
TEST(FileBackupRules, MessagesAndResetKeepSettings) {
  CCFFileBackup fb;
  fb.AddMessage("one");
  fb.AddMessage("two");
  EXPECT_STREQ(fb.GetMessageText(), "one\ntwo");
  fb.SetSelectionSpec("USER:*");
  fb.Cancel();
  EXPECT_TRUE(fb.IsCancelled());
  fb.Reset();
  EXPECT_FALSE(fb.IsCancelled());
  EXPECT_STREQ(fb.GetMessageText(), "");
  EXPECT_STREQ(fb.GetSelectionSpec(), "USER:*");
}

}  // namespace
