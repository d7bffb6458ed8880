// The update-file reader on crafted files: recognition, the offset table, both version-block
// forms, the sizes, each extractor, record walks that meet cut or hostile data, names that must
// not become host paths, replacement and cancel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compactflash/jtupdatefile.h"
#include "platform/paths.h"
#include "tests/support/killmidway.h"
#include "tests/support/testfolder.h"
#include "updatebuilder.h"

namespace fs = std::filesystem;

namespace test_updatefile {

using namespace updtest;

namespace {

// A temporary folder seen from both sides: Path gives host paths for the test's own checks, Win
// gives the Windows form that the reader takes. Separate objects keep the update file apart from
// the extracted files where a test needs that.
class Folder {
  testsupport::TestFolder m_dir{"qapt-updfile"};

public:
  std::string Path(const std::string& name) const { return host + "/" + name; }
  // Without a name this is the folder itself, which serves as an extraction target.
  CString Win(const std::string& name = "") const {
    return HostToWindowsPath((name.empty() ? host : Path(name)).c_str());
  }
  // Every regular file below the folder, relative, sorted.
  std::vector<std::string> Files(const std::string& sub = "") const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code passed in, a folder that does not exist gives an empty list instead of
    // an exception. Folders are not listed, so tests that care about an empty folder ask for it by
    // name.
    for (auto& e : fs::recursive_directory_iterator(Path(sub), ec))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), Path(sub)).string());
    // Directory iteration has no fixed order, so the list is sorted before it can be compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Must stay declared after m_dir: members are initialised in declaration order and this one
  // reads m_dir.
  const std::string host = m_dir.Host();
};

// Copies the list into standard strings so that a whole list can be compared, and printed on
// failure, in one expectation.
std::vector<std::string> Names(const CStringArray& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetSize(); ++i) out.push_back(list[i].GetString());
  return out;
}

// A complete update file of every section kind.
struct Sample {
  // Each payload has its own pattern or seed, so data written under the wrong name shows up in the
  // comparison. The empty f2 covers a record without data.
  Bytes image = Pattern(5000, 3);
  Bytes modA = Module("ModA", 300, 0x11);
  Bytes modB = Module("ModB", 41, 0x22);
  Bytes sysrom = Module("SysRomX", 77, 0x33);
  Bytes sys1 = Pattern(3000, 9), sys2 = Pattern(7, 1);
  Bytes f1 = Pattern(100, 4), f2 = Pattern(0, 0), f3 = Pattern(9, 8);
  // Seven sections give table entries 0 to 6, and entry 7 holds the end; the offset table test
  // relies on this order. The two files sections sit on different drives.
  Bytes Build() const {
    return UpdateFile({VersionSection("V3.21", "/os/images/jtboot.img", "C:\\mods", "C:\\sys"), ImageSection(image),
                       ModuleRecords("/QvmSection", {{"moda.qv", modA}, {"modb.qv", modB}}),
                       SystemSection({{"sys1.bin", sys1}, {"sys2.bin", sys2}}),
                       ModuleRecords("/SysRomSection", {{"sysromx.qv", sysrom}}),
                       FilesSection("C:\\web/pages", {{"index.htm", f1}, {"empty.txt", f2}}),
                       FilesSection("D:\\cfg", {{"a.cfg", f3}})});
  }
};

TEST(UpdateFileRecognition, TellsUpdateFilesFromOtherFiles) {
  Folder dir;
  Bytes update = Sample().Build();
  // The tag straddling the first 512 KiB chunk boundary.
  Bytes straddle(524288 - 5, 0);
  // The five characters "/Imag" end up before offset 524288 and the other eight behind it, so a
  // search that looks at each chunk on its own would miss the tag.
  for (char c : std::string("/ImageSection")) straddle.push_back(static_cast<uint8_t>(c));
  straddle.resize(600000, 0);
  const struct {
    const char* name;
    Bytes bytes;
    bool isUpdate;
  } cases[] = {
      {"update.qv", update, true},
      {"plain.qv", Module("Plain", 200), false},
      {"straddle.bin", straddle, true},
      {"short.bin", Bytes{'/', 'I'}, false},
      {"tagonly.bin", Bytes{'/', 'I', 'm', 'a', 'g', 'e', 'S', 'e', 'c', 't', 'i', 'o', 'n'}, true},
  };
  // The cases include a file shorter than the tag and one that is exactly the 13 bytes of the tag,
  // the shortest that counts as an update file.
  for (const auto& c : cases) {
    ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path(c.name), c.bytes));
    EXPECT_EQ(IsJTUpdateFile(dir.Win(c.name)) != FALSE, c.isUpdate) << c.name;
  }
  EXPECT_FALSE(IsJTUpdateFile(dir.Win("missing.qv")));
  // One reader is used for both files: a refused Open has to leave it closed and still able to
  // open a good file.
  CJTUpdateFile reader;
  EXPECT_FALSE(reader.Open(dir.Win("plain.qv")));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_TRUE(reader.Open(dir.Win("update.qv")));
  EXPECT_TRUE(reader.IsOpen());
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
}

TEST(UpdateFileOpen, RefusesABrokenOffsetTable) {
  Folder dir;
  const Bytes good = Sample().Build();
  const uint32_t size = static_cast<uint32_t>(good.size());
  // Each case breaks one thing. Entry 2 is set 4 bytes below entry 1, entry 3 one byte past the
  // file's end, and entry 7 is the end entry. The last case raises the section count in header
  // byte 13 to 250.
  const struct {
    const char* what;
    int entry;        // table entry changed, -1: header byte 13
    uint32_t value;
  } cases[] = {
      {"decreasing offset", 2, SectionOffset(good, 1) - 4},
      {"offset past the end", 3, size + 1},
      {"end entry past the end", 7, size + 100},
      {"table past the end", -1, 250},
  };
  for (const auto& c : cases) {
    // Every case starts from an intact copy, so a refusal can be put down to the one changed
    // value.
    Bytes f = good;
    if (c.entry < 0)
      f[13] = static_cast<uint8_t>(c.value);
    else
      qvtest::Set32(f, 32 + 4 * c.entry, c.value);
    // The table starts at byte 32 with 4 bytes an entry, so 251 entries would reach byte 32 + 1004
    // = 1036, well past the 600 bytes kept.
    if (c.entry < 0) f.resize(600);  // too short for 251 entries beyond the tag
    ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("f.qv"), f));
    CJTUpdateFile reader;
    EXPECT_FALSE(reader.Open(dir.Win("f.qv"))) << c.what;
    EXPECT_FALSE(reader.IsOpen()) << c.what;
  }
}

// The third case is the full form without a system section. The block does hold C:\sys, yet the
// prefix reads as empty, because the form is told by the presence of the system section tag.
TEST(UpdateFileOpen, ReadsBothVersionBlockForms) {
  Folder dir;
  const struct {
    bool oldForm;
    bool withSystem;
    const char* systemPrefix;
  } cases[] = {{false, true, "C:\\sys"}, {true, false, ""}, {false, false, ""}};
  for (const auto& c : cases) {
    std::vector<Bytes> sections = {VersionSection("V2.80", "/a/b/boot.img", "C:\\mods", "C:\\sys", c.oldForm),
                                   ImageSection(Pattern(10, 1))};
    if (c.withSystem) sections.push_back(SystemSection({{"s", Pattern(3, 3)}}));
    // The letters make a separate file for each case: vfs.qv, vo.qv and vf.qv.
    const std::string name = std::string("v") + (c.oldForm ? "o" : "f") + (c.withSystem ? "s" : "") + ".qv";
    ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path(name), UpdateFile(sections)));
    CJTUpdateFile reader;
    ASSERT_TRUE(reader.Open(dir.Win(name)));
    CString version, image, modules, system;
    reader.GetSystemVersion(version);
    reader.GetImagePath(image);
    reader.GetModulePathPrefix(modules);
    reader.GetSystemPathPrefix(system);
    SCOPED_TRACE(c.oldForm ? "older form" : "full form");
    // The older form keeps its version text: the scanner picks the boot ROM by it.
    EXPECT_STREQ(version, "V2.80");
    EXPECT_STREQ(image, "/a/b/boot.img");
    EXPECT_STREQ(modules, "C:\\mods");
    EXPECT_STREQ(system, c.systemPrefix);
  }
}

// The full form is told by the system section tag anywhere behind the version block, also when
// no section begins with it (the tag inside the image's data).
TEST(UpdateFileOpen, SystemTagInsideTheImageMarksTheFullForm) {
  Folder dir;
  const std::string tag = "/SystemSection";
  Bytes image = Pattern(64, 5);
  // The 14 characters are inserted, not written over, so the image grows from 64 to 78 bytes and
  // the section built from it stays well formed.
  image.insert(image.begin() + 20, tag.begin(), tag.end());
  const struct {
    const char* what;
    Bytes data;
    const char* systemPrefix;
  } cases[] = {{"tag in the image", image, "C:\\sys"}, {"no tag", Pattern(64, 5), ""}};
  // Neither file has a system section and the version block is the same in both, so the tag text
  // in the image data is the one thing that can change the result.
  for (const auto& c : cases) {
    ASSERT_TRUE(qvtest::WriteFileBytes(
        dir.Path("t.qv"), UpdateFile({VersionSection("V2.80", "/boot.img", "C:\\mods", "C:\\sys"), ImageSection(c.data)})));
    CJTUpdateFile reader;
    ASSERT_TRUE(reader.Open(dir.Win("t.qv"))) << c.what;
    CString system;
    reader.GetSystemPathPrefix(system);
    EXPECT_STREQ(system, c.systemPrefix) << c.what;
  }
}

// Files sections fill two slots. The first goes to FILES1, the second to FILES2, and the third
// takes FILES2 over, so "two" is dropped. An unknown tag does not stop the file from opening, and
// its start still bounds the section before it.
TEST(UpdateFileOpen, SectionsByTagWithLaterOnesReplacingEarlier) {
  Folder dir;
  Bytes f = UpdateFile({VersionSection("V1", "i.img", "m", "s"), ImageSection(Pattern(4, 0)),
                        FilesSection("C:\\one", {}), FilesSection("C:\\two", {}), FilesSection("C:\\three", {}),
                        ModuleRecords("/Unknown", {})});
  ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("f.qv"), f));
  CJTUpdateFile reader;
  ASSERT_TRUE(reader.Open(dir.Win("f.qv")));
  EXPECT_EQ(reader.GetSectionStart(JTUPD_SECTION_FILES1), SectionOffset(f, 2));
  EXPECT_EQ(reader.GetSectionStart(JTUPD_SECTION_FILES2), SectionOffset(f, 4));  // the third one
  EXPECT_EQ(reader.GetSectionEnd(JTUPD_SECTION_FILES2), SectionOffset(f, 5));
  // A start of 0 means the section is not in the file.
  EXPECT_EQ(reader.GetSectionStart(JTUPD_SECTION_MODULES), 0u);
  EXPECT_EQ(reader.GetSectionStart(JTUPD_SECTION_SYSTEM), 0u);
  // The target folder does not exist yet: ExtractFiles creates it along with the section folders,
  // while ExtractImage fails when its target is missing.
  reader.ExtractFiles(dir.Win("out"));
  EXPECT_TRUE(fs::is_directory(dir.Path("out/one")));
  EXPECT_TRUE(fs::is_directory(dir.Path("out/three")));
  EXPECT_FALSE(fs::exists(dir.Path("out/two")));
  EXPECT_TRUE(dir.Files("out").empty());  // empty sections create only their folders
  EXPECT_FALSE(reader.HasFailed());
}

// The total is a reserve of 512000 bytes plus the payloads. The first case gives 512000 + 1000 +
// 2000 = 515000. The image adds to the size but is not a record, so the count there is 1.
TEST(UpdateFileSize, CountsImageModulesSystemAndFilesButNotSysRom) {
  Folder dir;
  // 40 bytes of header and table, 1944 of payload, four block checksums: 2000 bytes.
  const Bytes m2000 = Module("M", 1944);
  // The expected total of 515000 is written out as a number, so the test stops here if the module
  // builder ever gives another size.
  ASSERT_EQ(m2000.size(), 2000u);
  const struct {
    const char* what;
    std::vector<Bytes> sections;
    int total, records;
  } cases[] = {
      {"image and one module", {VersionSection("V", "i", "m", "s"), ImageSection(Pattern(1000, 1)),
                                ModuleRecords("/QvmSection", {{"m.qv", m2000}})}, 515000, 1},
      {"system and files, SysRom left out",
       {ImageSection(Pattern(10, 1)), SystemSection({{"a", Pattern(5, 0)}, {"b", Pattern(6, 0)}}),
        ModuleRecords("/SysRomSection", {{"r.qv", m2000}}), FilesSection("C:\\f", {{"c", Pattern(7, 0)}}),
        FilesSection("C:\\g", {})},
       512000 + 10 + 5 + 6 + 7, 3},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("s.qv"), UpdateFile(c.sections)));
    CJTUpdateFile reader;
    ASSERT_TRUE(reader.Open(dir.Win("s.qv"))) << c.what;
    EXPECT_EQ(reader.GetTotalSize(), c.total) << c.what;
    EXPECT_EQ(reader.GetRecordCount(), c.records) << c.what;
    EXPECT_FALSE(reader.HasFailed()) << c.what;
  }
}

// Record heads and small records are read through a window of the file: records of every size
// around the window's limits, heads that fall on every offset against its edge and a record
// longer than the window come out whole, and each listed name has the host path it went to,
// spelled as on disk (an entry there already in another case is the one replaced).
TEST(UpdateFileExtract, RecordsOfEverySizeComeOutWholeWhereTheListSaysTheyWent) {
  Folder dir;
  // The sizes lie just below, at and just above 65536 and 262144. A record head takes 44 bytes, 40
  // for the name and 4 for the length, so 262100 bytes of data fill exactly 262144 together with
  // their head.
  const size_t sizes[] = {0, 1, 44, 65535, 65536, 65537, 131072, 262100, 262144, 262145, 600000, 3};
  std::vector<Record> records;
  for (size_t i = 0; i < std::size(sizes); ++i)
    records.push_back({"r" + std::to_string(i) + ".bin", Pattern(sizes[i], static_cast<uint8_t>(i + 1))});
  // The lengths run from 97 to 109 bytes in turn, so the heads do not settle into a fixed step and
  // meet a buffer edge at varying offsets.
  for (int i = 0; i < 3000; ++i)
    records.push_back({"s" + std::to_string(i) + ".dat", Pattern(97 + i % 13, static_cast<uint8_t>(i))});
  records.push_back({"Mixed.Case", Pattern(10, 7)});
  ASSERT_TRUE(qvtest::WriteFileBytes(
      dir.Path("u.qv"), UpdateFile({VersionSection("V1.00", "/boot.img", "C:\\mods", "C:\\sys"),
                                    ImageSection(Pattern(10, 1)), SystemSection(records)})));
  fs::create_directories(dir.Path("out"));
  // The old file differs from the record in the case of its name, in length and in content, so the
  // test can tell whether it was replaced or a second file was made.
  ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("out/MIXED.CASE"), Bytes(3, 0x55)));
  CJTUpdateFile reader;
  ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
  size_t total = 512000 + 10;  // the reserve and the image
  for (const Record& r : records) total += r.second.size();
  EXPECT_EQ(reader.GetTotalSize(), static_cast<int>(total));
  EXPECT_EQ(reader.GetRecordCount(), static_cast<int>(records.size()));
  // The sizes were walked just before with the same reader; the extraction must start again from
  // the first record regardless.
  reader.ExtractSystemSection(dir.Win("out"));
  EXPECT_FALSE(reader.HasFailed()) << reader.GetFailedPath().GetString();
  const std::vector<std::string> names = Names(*reader.GetNameList());
  const std::vector<std::string>& hosts = reader.GetHostNameList();
  // The two lists run in parallel, and both lengths are asserted because the loop below indexes
  // them by record number.
  ASSERT_EQ(names.size(), records.size());
  ASSERT_EQ(hosts.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // The name list keeps the spelling of the record, while the host list gives the spelling found
    // on disk. For this record they differ.
    const std::string onDisk = records[i].first == "Mixed.Case" ? "MIXED.CASE" : records[i].first;
    EXPECT_EQ(names[i], "C:\\sys\\" + records[i].first);
    EXPECT_EQ(hosts[i], dir.Path("out/" + onDisk));
    EXPECT_EQ(qvtest::ReadFileBytes(dir.Path("out/" + onDisk)), records[i].second) << records[i].first;
  }
  EXPECT_EQ(dir.Files("out").size(), records.size());  // no second spelling, nothing left over
}

TEST(UpdateFileExtract, WritesEverySectionAndListsTheTargetNames) {
  Folder dir;
  Sample s;
  ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("u.qv"), s.Build()));
  fs::create_directories(dir.Path("out"));
  CJTUpdateFile reader;
  ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
  CStringArray sysromNames, listed;
  // The return value is the total size in bytes, not the number of modules. Listing and extracting
  // have to agree on both size and names.
  EXPECT_EQ(reader.ListSysRomModules(listed), static_cast<int>(s.sysrom.size()));
  reader.ExtractImage(dir.Win("out"));
  reader.ExtractModuleSection(dir.Win("out"));
  reader.ExtractSystemSection(dir.Win("out"));
  EXPECT_EQ(reader.ExtractSysRomModules(dir.Win("out"), sysromNames), static_cast<int>(s.sysrom.size()));
  reader.ExtractFiles(dir.Win("out"));
  EXPECT_FALSE(reader.HasFailed()) << reader.GetFailedPath().GetString();

  EXPECT_EQ(Names(listed), std::vector<std::string>{"sysromx.qv"});
  EXPECT_EQ(Names(sysromNames), std::vector<std::string>{"sysromx.qv"});
  // The names follow the order of the extract calls and keep the prefix as stored, with its drive
  // and mixed slashes. The SysRom module is missing because its name goes to the caller's array
  // instead.
  EXPECT_EQ(Names(*reader.GetNameList()),
            (std::vector<std::string>{"/os/images/jtboot.img", "C:\\mods\\moda.qv", "C:\\mods\\modb.qv",
                                      "C:\\sys\\sys1.bin", "C:\\sys\\sys2.bin", "C:\\web/pages\\index.htm",
                                      "C:\\web/pages\\empty.txt", "D:\\cfg\\a.cfg"}));
  // On disk the image keeps just the last part of its path, and modules and system files go
  // straight into the target without their prefix. Files sections keep their folders but lose the
  // drive, so C:\web/pages becomes web/pages.
  const struct {
    const char* file;
    const Bytes* content;
  } expected[] = {{"jtboot.img", &s.image}, {"moda.qv", &s.modA},          {"modb.qv", &s.modB},
                  {"sys1.bin", &s.sys1},    {"sys2.bin", &s.sys2},          {"sysromx.qv", &s.sysrom},
                  {"web/pages/index.htm", &s.f1}, {"web/pages/empty.txt", &s.f2}, {"cfg/a.cfg", &s.f3}};
  std::vector<std::string> want;
  for (const auto& e : expected) {
    want.push_back(e.file);
    EXPECT_EQ(qvtest::ReadFileBytes(dir.Path(std::string("out/") + e.file)), *e.content) << e.file;
  }
  std::sort(want.begin(), want.end());
  // Comparing the complete listing also proves that no temporary or extra file is left behind.
  EXPECT_EQ(dir.Files("out"), want);
}

TEST(UpdateFileExtract, ImageFoundByTheTableNotByTheTagText) {
  Folder dir;
  // The tag text occurs once only (no earlier stray text), and a stray copy follows inside a
  // module, which must not be taken for the image head.
  Bytes stray = Module("Stray", 0);
  Bytes tagged = Pattern(64, 2);
  const std::string tag = "/ImageSection";
  // The payload of the module now begins with the text of the image tag, so a search that took the
  // last match would read the image from inside the module.
  std::copy(tag.begin(), tag.end(), tagged.begin());
  qvtest::ModuleSpec m;
  m.name = "Stray";
  m.sections.push_back(tagged);
  stray = qvtest::BuildModule(m);
  const Bytes image = Pattern(4097, 5);
  ASSERT_TRUE(qvtest::WriteFileBytes(
      dir.Path("u.qv"), UpdateFile({VersionSection("V", "boot.img", "m", "s"), ImageSection(image),
                                    ModuleRecords("/QvmSection", {{"stray.qv", stray}})})));
  CJTUpdateFile reader;
  ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
  reader.ExtractImage(dir.Win());
  EXPECT_FALSE(reader.HasFailed());
  EXPECT_EQ(qvtest::ReadFileBytes(dir.Path("boot.img")), image);
}

// The last record ends at byte 90 of a section that is 92 bytes long. The two bytes left over are
// padding and too few for another head; the walk has to stop there without reporting a cut record.
TEST(UpdateFileExtract, RecordChainingEndsAtTheAlignedSectionEnd) {
  Folder dir;
  // 40 + 40 + 4 + 6 = 90 bytes: the data ends 2 bytes before the section's aligned end.
  ASSERT_TRUE(qvtest::WriteFileBytes(
      dir.Path("u.qv"), UpdateFile({ImageSection(Pattern(1, 0)), SystemSection({{"last.bin", Pattern(6, 1)}})})));
  CJTUpdateFile reader;
  ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
  EXPECT_EQ(reader.GetSectionEnd(JTUPD_SECTION_SYSTEM) - reader.GetSectionStart(JTUPD_SECTION_SYSTEM), 92u);
  reader.ExtractSystemSection(dir.Win());
  EXPECT_FALSE(reader.HasFailed());
  // Without a version section the prefix is empty, but the separator is still put in front of the
  // name.
  EXPECT_EQ(Names(*reader.GetNameList()), std::vector<std::string>{"\\last.bin"});
  EXPECT_EQ(reader.GetTotalSize(), 512000 + 1 + 6);
  EXPECT_EQ(reader.GetRecordCount(), 1);
}

// A section whose record fields lie: the walk ends there with the failure set and writes
// nothing for the bad record; earlier records are written.
TEST(UpdateFileExtract, CutOrLyingRecordsEndTheWalk) {
  Folder dir;
  // Both records in the module case hold this same module, so the second one is sound except for
  // the length that is overwritten later.
  const Bytes good = Module("Good", 10);
  const struct {
    const char* what;
    int slot;
    uint32_t badLength;  // written into the second record's length field
  } cases[] = {
      {"module length below the header", JTUPD_SECTION_MODULES, 31},
      {"module longer than the section", JTUPD_SECTION_MODULES, 100000},
      {"system record longer than the section", JTUPD_SECTION_SYSTEM, 100000},
      {"files record longer than the section", JTUPD_SECTION_FILES1, 0xFFFFFFF0u},
  };
  for (const auto& c : cases) {
    Bytes section;
    size_t lengthAt = 0;
    if (c.slot == JTUPD_SECTION_MODULES) {
      section = ModuleRecords("/QvmSection", {{"first.qv", good}, {"second.qv", good}});
      // Skips the 40-byte section tag, the first record's name and module, and the second record's
      // 40-byte name. Module records have no length field of their own; the length is taken from
      // byte 14 of the module itself.
      lengthAt = 40 + 40 + good.size() + 40 + 14;
    } else if (c.slot == JTUPD_SECTION_SYSTEM) {
      section = SystemSection({{"first.qv", Pattern(8, 0)}, {"second.qv", Pattern(8, 0)}});
      // Section tag, first record of 44 + 8 bytes, then the second record's name: the length lies
      // at byte 132.
      lengthAt = 40 + 44 + 8 + 40;
    } else {
      section = FilesSection("C:\\f", {{"first.qv", Pattern(8, 0)}, {"second.qv", Pattern(8, 0)}});
      // A files section has a longer head, 168 bytes, because it also holds the folder, so the
      // same field lies at byte 260.
      lengthAt = 168 + 44 + 8 + 40;
    }
    // The value 0xFFFFFFF0 is there for bounds checks made by adding: in 32 bits, any offset of 16
    // or more plus this length wraps round to a small number that looks valid.
    qvtest::Set32(section, lengthAt, c.badLength);
    Folder out;
    ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("u.qv"), UpdateFile({ImageSection(Pattern(4, 0)), section})));
    CJTUpdateFile reader;
    ASSERT_TRUE(reader.Open(dir.Win("u.qv"))) << c.what;
    // The file holds just one of the three sections, and extracting one that is absent writes
    // nothing, so the same three calls serve every case.
    reader.ExtractModuleSection(out.Win());
    reader.ExtractSystemSection(out.Win());
    reader.ExtractFiles(out.Win());
    EXPECT_TRUE(reader.HasFailed()) << c.what;
    std::vector<std::string> files = out.Files();
    EXPECT_EQ(files.size(), 1u) << c.what;
    if (!files.empty()) {
      // The file name alone is compared, because a files section puts its record in a sub-folder
      // and the other two do not.
      EXPECT_EQ(fs::path(files[0]).filename().string(), "first.qv") << c.what;
    }
    // A new reader starts without the failure from the extraction, so the flag checked below can
    // come from the size walk alone. The total still holds the reserve and what was counted before
    // the bad record.
    CJTUpdateFile sizes;
    ASSERT_TRUE(sizes.Open(dir.Win("u.qv")));
    EXPECT_GT(sizes.GetTotalSize(), 0) << c.what;
    EXPECT_TRUE(sizes.HasFailed()) << c.what;
  }
}

TEST(UpdateFileExtract, NamesThatAreNoPlainFileNamesNeverBecomePaths) {
  // The list covers climbing with either slash, a drive letter, an empty name, "..", a control
  // character, and a dot hidden between spaces.
  const char* const badNames[] = {"../escape.bin", "sub/../../x.bin", "sub\\..\\..\\x.bin", "C:x.bin", "", "..",
                                  "a\x01.bin", " . "};
  for (const char* bad : badNames) {
    Folder dir;
    Folder out;
    // Each bad name is tried as image, system record, module, folder and files record. Names with
    // "/" are not used for the image, since its path is cut to the last part and "../escape.bin"
    // would leave a plain escape.bin; an empty path is tried instead.
    ASSERT_TRUE(qvtest::WriteFileBytes(
        dir.Path("u.qv"),
        UpdateFile({VersionSection("V", std::strchr(bad, '/') ? std::string() : std::string("/x/") + bad, "m", "s"),
                    ImageSection(Pattern(4, 0)),
                    SystemSection({{bad, Pattern(3, 0)}, {"ok.bin", Pattern(3, 1)}}),
                    ModuleRecords("/QvmSection", {{bad, Module("B", 4)}}),
                    FilesSection(std::string("C:\\") + (std::strpbrk(bad, "/\\") || !*bad ? ".." : bad) + "\\y",
                                 {{"f.bin", Pattern(2, 0)}}),
                    FilesSection("C:\\fine", {{bad, Pattern(2, 0)}})})));
    CJTUpdateFile reader;
    ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
    reader.ExtractImage(out.Win());
    reader.ExtractSystemSection(out.Win());
    reader.ExtractModuleSection(out.Win());
    reader.ExtractFiles(out.Win());
    EXPECT_TRUE(reader.HasFailed()) << "name \"" << bad << "\"";
    // The record behind the bad one is still written: a bad name costs that record alone, whereas
    // a bad length ends the walk, since the next record can no longer be found.
    EXPECT_EQ(out.Files(), std::vector<std::string>{"ok.bin"}) << "name \"" << bad << "\"";
    // Nothing appeared beside the target folder.
    std::vector<std::string> around = dir.Files();
    EXPECT_EQ(around, std::vector<std::string>{"u.qv"}) << "name \"" << bad << "\"";
  }
}

// ".." inside a name is a plain name, a record may name a file in a sub-folder, and an empty part
// of a folder path is skipped: all of them are extracted below the target folder.
TEST(UpdateFileExtract, NamesWithDotsSubFoldersAndEmptyPartsAreExtracted) {
  Folder dir;
  Folder out;
  ASSERT_TRUE(qvtest::WriteFileBytes(
      dir.Path("u.qv"),
      UpdateFile({VersionSection("V", "/x/boot..img", "m", "s"), ImageSection(Pattern(4, 0)),
                  SystemSection({{"v1..2.bin", Pattern(3, 1)}, {"sub\\deep.dat", Pattern(3, 2)},
                                 {"sub//two\\\\x.dat", Pattern(3, 3)}}),
                  FilesSection("C:\\CFG\\\\x..y\\", {{"f.bin", Pattern(2, 4)}})})));
  CJTUpdateFile reader;
  ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
  reader.ExtractImage(out.Win());
  reader.ExtractSystemSection(out.Win());
  reader.ExtractFiles(out.Win());
  EXPECT_FALSE(reader.HasFailed()) << reader.GetFailedPath().GetString();
  std::vector<std::string> files = out.Files();
  std::sort(files.begin(), files.end());
  // Byte order puts the capital letters of CFG first. The double separators in the folder and in
  // "sub//two\\x.dat" leave no trace in the paths.
  EXPECT_EQ(files, (std::vector<std::string>{"CFG/x..y/f.bin", "boot..img", "sub/deep.dat", "sub/two/x.dat",
                                             "v1..2.bin"}));
  EXPECT_EQ(qvtest::ReadFileBytes(out.Path("sub/deep.dat")), Pattern(3, 2));
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"u.qv"});
}

TEST(UpdateFileExtract, ReplacesOldFilesAndReportsATargetItCannotWrite) {
  Folder dir;
  Sample s;
  ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("u.qv"), s.Build()));
  // The old file is far longer than the 3000 bytes that replace it, so a write that did not
  // shorten it would leave a visible tail.
  ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("sys1.bin"), Bytes(100000, 0xEE)));
  CJTUpdateFile reader;
  ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
  reader.ExtractSystemSection(dir.Win());
  EXPECT_EQ(qvtest::ReadFileBytes(dir.Path("sys1.bin")), s.sys1);
  EXPECT_FALSE(reader.HasFailed());

  // The missing folder makes the write fail; it is not created for the image.
  reader.ExtractImage(dir.Win("no such folder"));
  EXPECT_TRUE(reader.HasFailed());
  EXPECT_NE(reader.GetFailedPath().Find("jtboot.img"), -1) << reader.GetFailedPath().GetString();
  // The list carries over from call to call, so the two system files are still in it.
  EXPECT_EQ(reader.GetNameList()->GetSize(), 2);  // the image is not listed
}

// The extraction never writes through a link planted in its target: a link where a record's file
// goes is replaced by the file, a link where a files section's folder goes fails that section
// (the others are still written).
TEST(UpdateFileExtract, PlantedLinksInTheTargetAreNeverWrittenThrough) {
  Folder dir, outside;
  Sample s;
  ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("u.qv"), s.Build()));
  ASSERT_TRUE(qvtest::WriteFileBytes(outside.Path("victim.bin"), Bytes(5, 0x99)));
  fs::create_directories(dir.Path("out"));
  // One link stands where a record's file goes and the other where the first folder of
  // C:\web/pages goes. Both lead to the outside folder, where any write through them would show.
  fs::create_symlink(outside.Path("victim.bin"), dir.Path("out/sys1.bin"));
  fs::create_directory_symlink(outside.host, dir.Path("out/web"));
  CJTUpdateFile reader;
  ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
  reader.ExtractSystemSection(dir.Win("out"));
  // Checked before ExtractFiles runs, so the failure expected further down can be put down to the
  // linked folder.
  EXPECT_FALSE(reader.HasFailed());
  EXPECT_FALSE(fs::is_symlink(dir.Path("out/sys1.bin")));
  EXPECT_EQ(qvtest::ReadFileBytes(dir.Path("out/sys1.bin")), s.sys1);
  reader.ExtractFiles(dir.Win("out"));
  EXPECT_TRUE(reader.HasFailed());
  EXPECT_NE(reader.GetFailedPath().Find("web"), -1) << reader.GetFailedPath().GetString();
  // The second files section is written although the first one failed.
  EXPECT_EQ(qvtest::ReadFileBytes(dir.Path("out/cfg/a.cfg")), s.f3);
  EXPECT_EQ(qvtest::ReadFileBytes(outside.Path("victim.bin")), Bytes(5, 0x99));
  EXPECT_EQ(outside.Files(), std::vector<std::string>{"victim.bin"});
}

// An extraction killed in the middle leaves no file under its name that is not whole.
TEST(UpdateFileExtract, KilledExtractionLeavesNoPartFileUnderItsName) {
  Folder dir;
  std::vector<Record> records;
  // 24 files of 3 MiB each, 72 MiB in all, leave plenty still to write when the second file
  // appears and the extraction is killed.
  for (int i = 0; i < 24; ++i) records.push_back({"s" + std::to_string(i) + ".bin", Pattern(3 << 20, uint8_t(i))});
  ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("u.qv"), UpdateFile({VersionSection("V1", "/a.img", "C:\\m", "C:\\s"),
                                                                    ImageSection(Pattern(10, 1)), SystemSection(records)})));
  fs::create_directories(dir.Path("out"));
  testsupport::KillWhenFilesAppear(dir.Path("out"), 2, [&] {
    CJTUpdateFile reader;
    if (reader.Open(dir.Win("u.qv"))) reader.ExtractSystemSection(dir.Win("out"));
  });
  // How many files were finished depends on timing, so the count is not checked; each name found
  // must belong to a record and hold all of its data.
  for (const std::string& f : testsupport::VisibleFiles(dir.Path("out"))) {
    const auto r = std::find_if(records.begin(), records.end(), [&](const Record& x) { return x.first == f; });
    ASSERT_NE(r, records.end()) << f;
    EXPECT_TRUE(qvtest::ReadFileBytes(dir.Path("out/" + f)) == r->second) << f;
  }
}

TEST(UpdateFileExtract, CancelLeavesNoPartialFileAndClosesTheFile) {
  Folder dir;
  Sample s;
  ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("u.qv"), s.Build()));
  // An old image stands at the target so that the test sees whether a cancelled extraction damages
  // or removes it.
  ASSERT_TRUE(qvtest::WriteFileBytes(dir.Path("jtboot.img"), Bytes(10, 0x77)));
  const struct {
    const char* what;
    void (*extract)(CJTUpdateFile&, LPCTSTR);
  } cases[] = {
      {"image", [](CJTUpdateFile& r, LPCTSTR f) { r.ExtractImage(f); }},
      {"system", [](CJTUpdateFile& r, LPCTSTR f) { r.ExtractSystemSection(f); }},
      {"files", [](CJTUpdateFile& r, LPCTSTR f) { r.ExtractFiles(f); }},
  };
  for (const auto& c : cases) {
    // Each case needs a new reader, because the cancelled extraction closes the file and the
    // cancel stays set until Reset.
    CJTUpdateFile reader;
    ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
    // The cancel comes after Open and before the extraction, so the extraction finds it already
    // set and must stop without listing a name.
    reader.Cancel();
    c.extract(reader, dir.Win());
    EXPECT_FALSE(reader.IsOpen()) << c.what;
    EXPECT_EQ(reader.GetNameList()->GetSize(), 0) << c.what;
  }
  // The old image stays whole, no system file, no second files section.
  EXPECT_EQ(qvtest::ReadFileBytes(dir.Path("jtboot.img")), Bytes(10, 0x77));
  EXPECT_FALSE(fs::exists(dir.Path("sys1.bin")));
  // The folder is asked for by name because the listing below shows files and would not reveal an
  // empty one.
  EXPECT_FALSE(fs::exists(dir.Path("cfg")));
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"jtboot.img", "u.qv"}));
  // Reset clears the cancel.
  CJTUpdateFile reader;
  // Here the cancel is set before any file is open; after Reset the same reader has to open and
  // extract as usual.
  reader.Cancel();
  reader.Reset();
  ASSERT_TRUE(reader.Open(dir.Win("u.qv")));
  reader.ExtractSystemSection(dir.Win());
  EXPECT_TRUE(fs::exists(dir.Path("sys1.bin")));
}

}  // namespace

}  // namespace test_updatefile
