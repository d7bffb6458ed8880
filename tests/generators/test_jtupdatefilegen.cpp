// The update-file generator with the tool stand-ins of the build: the call lines, the three kinds
// of generation checked through the reader, each failure (the old target stays whole, no scratch
// folder is left), the tool lookup order and the stop of a tool that does not end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "compactflash/jtupdatefile.h"
#include "core/globals.h"
#include "generators/jtupdatefilegen.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/win/msgbox.h"
#include "resources/resources.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/generators/deploy_fixture.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

using deploytest::Read;
using deploytest::Win;
using deploytest::Write;

std::string Str(const qvtest::Bytes& b) { return std::string(b.begin(), b.end()); }

// A private temporary folder, tool folder and registry for each test; the stand-ins of the build.
class Generation : public ::testing::Test {
protected:
  // The folders are made before the variables point at them. A failed ASSERT here skips the test
  // body, but TearDown still runs, so the old values have to be saved before anything can fail.
  void SetUp() override {
    InstallResources();
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "reg");
    fs::create_directories(root / "work");
    // An unset TMPDIR and an empty one are both kept as "", and TearDown unsets the variable for
    // both.
    oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("QAPT_REGISTRY_DIR", (root / "reg").c_str(), 1);
    // A fault left in the caller's environment would otherwise break runs that expect success.
    unsetenv("QAPT_SYSGEN_FAULT");
    oldBin = g_BinDirectory;
    g_BinDirectory = Win(fs::path(PROJECT_BINARY_DIR) / "bin");
    // The image: 6000 bytes at 0x40000, as S-records.
    image = updtest::Pattern(6000, 17);
    Write(root / "raw.bin", Str(image));
    // The 6000 bytes (0x1770) start at 0x40000 and end at 0x4176F. The single quotes keep a path
    // with blanks as one shell word, and objcopy has to be on the PATH or the ASSERT below ends
    // the test.
    const std::string cmd = "objcopy -I binary -O srec --change-addresses 0x40000 '" + (root / "raw.bin").string() +
                            "' '" + Work("os_image_name15.s3") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // a.qv holds a module named "A", while b.qv and c.qv both hold one named "B" and differ in the
    // last argument, their first letter. The checks therefore go by file name and not by module
    // name.
    for (const char* m : {"a.qv", "b.qv", "c.qv"}) Write(Work(m), Str(updtest::Module(m[0] == 'a' ? "A" : "B", 64, m[0])));
  }
  // Runs before folder_ is destroyed, so TMPDIR and the registry variable stop naming the private
  // folders while these still exist.
  void TearDown() override {
    g_BinDirectory = oldBin;
    unsetenv("QAPT_SYSGEN_FAULT");
    unsetenv("QAPT_REGISTRY_DIR");
    if (oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp.c_str(), 1);
  }
  std::string Work(const std::string& name) const { return (root / "work" / name).string(); }
  CString WinWork(const std::string& name) const { return Win(root / "work" / name); }
  CStringArray Modules(std::initializer_list<const char*> names) const {
    CStringArray list;
    for (const char* n : names) list.Add(WinWork(n));
    return list;
  }
  // A new generator for each call keeps state of one run out of the next. The error text is
  // returned by value because g ends with the function. The defaults for baud, id and node are the
  // values looked for in SYSGEN.TXT.
  CString Generate(const std::string& base, const std::string& target, const CStringArray* modules,
                   const char* baud = "250000", const char* id = "1598", const char* node = "7") {
    CJTUpdateFileGenerator g;
    g.Generate(WinWork(base), WinWork(target), modules, baud, id, node);
    return g.GetErrorText();
  }
  // Nothing the generator made is left beside the targets or in the temporary folder.
  void ExpectNoLeftovers(const char* what) const {
    EXPECT_TRUE(fs::is_empty(root / "tmp")) << what;
    for (auto& e : fs::directory_iterator(root / "work"))
      EXPECT_NE(e.path().extension(), ".TMP") << what << ": " << e.path();
  }
  // A file that cannot be opened gives a one-element marker list instead of an empty one, so it
  // can't be mistaken for an update file without SysRom modules. The order of the names is kept
  // and is part of the comparisons.
  std::vector<std::string> SysRomNames(const std::string& file) const {
    CJTUpdateFile reader;
    std::vector<std::string> out;
    if (!reader.Open(Win(file))) return {"<not an update file>"};
    CStringArray names;
    reader.ListSysRomModules(names);
    for (int i = 0; i < names.GetSize(); ++i) out.push_back(names[i].GetString());
    return out;
  }

  // Has to stay declared above root: members are initialised in order of declaration, and root
  // reads folder_.Host().
  testsupport::TestFolder folder_{"qapt-jtupdgen"};
  fs::path root{folder_.Host()};
  std::string oldTmp;
  CString oldBin;
  qvtest::Bytes image;
};

// The node goes out as two hex digits (7 gives 0x07, 10 gives 0x0A, 255 gives 0xFF). An id or baud
// rate that is no number becomes 0, as "abc" gives /I0 and "" gives /S0. /FMODLIST.LST appears
// only when the list flag is set, and the base name is quoted when it has a blank.
TEST(GeneratorCallLines, ArgumentsOfBothTools) {
  const struct {
    const char* base;
    BOOL list;
    const char *baud, *id, *node;
    const char* expected;
  } sysgen[] = {
      {"os_image.s3", TRUE, "250000", "1598", "7", "os_image.s3 /FMODLIST.LST /N0x07 /I1598 /S250000"},
      {"x.s3", FALSE, "", "abc", "10", "x.s3 /N0x0A /I0 /S0"},
      {"my os.s3", FALSE, "500000", "1598", "255", "\"my os.s3\" /N0xFF /I1598 /S500000"},
  };
  for (const auto& c : sysgen)
    EXPECT_STREQ(CJTUpdateFileGenerator::SysgenArguments(c.base, c.list, c.baud, c.id, c.node), c.expected) << c.base;
  // All three arguments of this tool are quoted, blank or not. An empty folder and a null one both
  // give "nosysrom", and a quote inside a path gets a backslash in front.
  const struct {
    const char *file, *folder, *expected;
  } addsection[] = {
      {"C:\\w\\upd.qv", "C:\\t\\SysRom", "\"C:\\w\\upd.qv\" \"C:\\t\\SysRom\" \"nouserrom\""},
      {"C:\\a b\\u.qv", "", "\"C:\\a b\\u.qv\" \"nosysrom\" \"nouserrom\""},
      {"C:\\q\"x.qv", nullptr, "\"C:\\q\\\"x.qv\" \"nosysrom\" \"nouserrom\""},
  };
  for (const auto& c : addsection)
    EXPECT_STREQ(CJTUpdateFileGenerator::AddSectionArguments(c.file, c.folder), c.expected) << c.file;
}

// The runs build on each other: upd1.qv comes from the S-records, is the base of upd2.qv, which is
// then changed in place and becomes the base of upd3.qv. A failure early on shows again in the
// later checks.
TEST_F(Generation, FromSRecordsThenFromUpdateFilesThenInPlace) {
  CStringArray two = Modules({"a.qv", "b.qv"});
  EXPECT_STREQ(Generate("os_image_name15.s3", "upd1.qv", &two), "");
  EXPECT_EQ(SysRomNames(Work("upd1.qv")), (std::vector<std::string>{"a.qv", "b.qv"}));
  {
    CJTUpdateFile reader;
    ASSERT_TRUE(reader.Open(WinWork("upd1.qv")));
    fs::create_directories(root / "out");
    reader.ExtractImage(Win(root / "out"));
    reader.ExtractFiles(Win(root / "out"));
    // Asked once after both extractions, so it covers the image as well as the files.
    EXPECT_FALSE(reader.HasFailed()) << reader.GetFailedPath().GetString();
    CString version;
    reader.GetSystemVersion(version);
    // The version is no argument of Generate. It comes with the tool, as the shared-folder test
    // shows by getting V9.99 from its own CPU-ID.LST.
    EXPECT_STREQ(version, "V2.90");
  }
  EXPECT_EQ(Read(root / "out" / "jtos.img"), Str(image));
  const std::string record = Read(root / "out" / "SYSGEN" / "SYSGEN.TXT");
  for (const char* line : {"argv[1]=os_image.s3\r\n", "argv[2]=/FMODLIST.LST\r\n", "argv[3]=/N0x07\r\n",
                           "argv[4]=/I1598\r\n", "argv[5]=/S250000\r\n", "node=7\r\nid=1598\r\nbaud=250000\r\n",
                           "module=a.qv\r\nmodule=b.qv\r\n"})
    EXPECT_NE(record.find(line), std::string::npos) << line << " in\n" << record;
  ExpectNoLeftovers("S-record base");

  CStringArray one = Modules({"c.qv"});
  EXPECT_STREQ(Generate("upd1.qv", "upd2.qv", &one), "");
  // c.qv stands alone: the new modules replace a.qv and b.qv of the base and are not added to
  // them.
  EXPECT_EQ(SysRomNames(Work("upd2.qv")), std::vector<std::string>{"c.qv"});
  ExpectNoLeftovers("update-file base");

  // Base and target one file, named in another case: changed in place.
  CStringArray other = Modules({"a.qv"});
  EXPECT_STREQ(Generate("UPD2.QV", "upd2.qv", &other), "");
  EXPECT_EQ(SysRomNames(Work("upd2.qv")), std::vector<std::string>{"a.qv"});
  // On a host with case-sensitive names, a result written under the base's spelling would show up
  // here as a second file.
  EXPECT_FALSE(fs::exists(root / "work" / "UPD2.QV"));

  // No modules: the section tool runs with "nosysrom" and the SysRom section stays.
  EXPECT_STREQ(Generate("upd2.qv", "upd3.qv", nullptr), "");
  EXPECT_EQ(SysRomNames(Work("upd3.qv")), std::vector<std::string>{"a.qv"});
  ExpectNoLeftovers("in place");
}

// update.qv is first built by a good run, then serves as the target of each case, and its bytes
// must be the same afterwards.
TEST_F(Generation, EveryFailureLeavesTheOldTargetWhole) {
  CStringArray two = Modules({"a.qv", "b.qv"});
  ASSERT_STREQ(Generate("os_image_name15.s3", "update.qv", &two), "");
  fs::create_directories(root / "emptybin");
  fs::create_directories(root / "work" / "sub");
  // These three hold a proper module and are wrong by name alone: A.QV meets a.qv when case is
  // ignored, cpu-id.lst meets a file of the tool, and os_image.s3 meets the name the base gets for
  // the run.
  Write(Work("sub/A.QV"), Read(Work("a.qv")));
  Write(Work("sub/cpu-id.lst"), Read(Work("a.qv")));
  Write(Work("sub/os_image.s3"), Read(Work("a.qv")));
  Write(Work("notabase.txt"), "neither S-records nor an update file");
  // The S0 record is correct (03+00+00 gives the checksum FC). The S1 record announces 0x13, that
  // is 19 bytes, but only the address and the non-hex "ZZ" follow.
  Write(Work("bad.s3"), "S0030000FC\r\nS1130000ZZ\r\n");

  const CString emptyBin = Win(root / "emptybin");
  auto message = [](UINT id, LPCTSTR a, LPCTSTR b) {
    CString text;
    AfxFormatString2(text, id, a, b);
    return text;
  };
  const struct {
    const char* what;
    const char* base;
    std::vector<const char*> modules;
    const char* fault;  // QAPT_SYSGEN_FAULT
    bool emptyToolFolder;
    // Left empty, it stands for message 184 with the target's path, which the loop fills in. The
    // cases that spell out a text are those for a missing tool and for a base of no known kind.
    CString expected;
  } cases[] = {
      {"no system generator anywhere", "os_image_name15.s3", {}, "", true,
       message(153, "QVSYSGEN.EXE", emptyBin + "\\QVSYSGEN.EXE")},
      {"no section tool anywhere", "update.qv", {}, "", true,
       message(153, "AddSectionToJtUpdateFile.exe", emptyBin + "\\AddSectionToJtUpdateFile.exe")},
      {"base of no kind", "notabase.txt", {}, "", false, message(181, WinWork("notabase.txt"), "")},
      {"system generator fails", "os_image_name15.s3", {"a.qv"}, "qvsysgen:exit=3", false, ""},
      {"system generator leaves no result", "os_image_name15.s3", {"a.qv"}, "qvsysgen:noresult", false, ""},
      {"system generator leaves a cut result", "os_image_name15.s3", {}, "qvsysgen:cut", false, ""},
      {"bad S-record", "bad.s3", {}, "", false, ""},
      {"section tool fails", "update.qv", {"c.qv"}, "addsection:exit=1", false, ""},
      {"section tool changes nothing", "update.qv", {"c.qv"}, "addsection:noresult", false, ""},
      {"section tool cuts the file", "update.qv", {"c.qv"}, "addsection:cut", false, ""},
      {"two modules of one file name", "update.qv", {"a.qv", "sub/A.QV"}, "", false, ""},
      {"two modules of one file name (S-records)", "os_image_name15.s3", {"b.qv", "sub/A.QV", "a.qv"}, "", false, ""},
      {"a module named as a file of the tool", "os_image_name15.s3", {"a.qv", "sub/cpu-id.lst"}, "", false, ""},
      {"a module named as the base", "os_image_name15.s3", {"sub/os_image.s3"}, "", false, ""},
  };
  const std::string old = Read(Work("update.qv"));
  for (const auto& c : cases) {
    CStringArray modules;
    for (const char* m : c.modules) modules.Add(WinWork(m));
    // Without a fault the variable stays unset instead of being set to an empty text.
    if (*c.fault) setenv("QAPT_SYSGEN_FAULT", c.fault, 1);
    // Set again for each case, because the first two leave the empty folder behind. The kind of
    // base decides which tool is missed: S-records need QVSYSGEN.EXE, an update file needs
    // AddSectionToJtUpdateFile.exe.
    g_BinDirectory = c.emptyToolFolder ? emptyBin : Win(fs::path(PROJECT_BINARY_DIR) / "bin");
    // The target is the existing update file (for an update-file base: itself).
    const CString error = Generate(c.base, "update.qv", &modules);
    unsetenv("QAPT_SYSGEN_FAULT");
    CString expected = c.expected;
    if (expected.IsEmpty()) AfxFormatString1(expected, 184, WinWork("update.qv"));
    EXPECT_STREQ(error, expected) << c.what;
    EXPECT_EQ(Read(Work("update.qv")), old) << c.what;
    ExpectNoLeftovers(c.what);
  }
  // A target in a folder that does not exist: the line's text, then the file and the system's cause.
  g_BinDirectory = Win(fs::path(PROJECT_BINARY_DIR) / "bin");
  CString expected;
  AfxFormatString1(expected, 184, WinWork("nofolder\\x.qv"));
  expected += "\nDie Datei \"" + WinWork("nofolder\\x.qv") +
              "\" konnte nicht geschrieben werden: Das System kann den angegebenen Pfad nicht finden.";
  EXPECT_STREQ(Generate("os_image_name15.s3", "nofolder\\x.qv", nullptr), expected);
  ExpectNoLeftovers("missing target folder");
}

// The binary folder still holds working tools, so success alone would not tell which copy ran. The
// version does: V9.99 is written in the shared folder's list only.
TEST_F(Generation, SharedFilesFolderComesBeforeTheBinaryFolder) {
  // A copy of the tools in the shared-files folder, with a version of its own.
  const fs::path shared = root / "shared";
  fs::create_directories(shared);
  for (const char* f : {"QVSYSGEN.EXE", "AddSectionToJtUpdateFile.exe", "DTEXT.001", "DTEXT.049"})
    fs::copy_file(fs::path(PROJECT_BINARY_DIR) / "bin" / f, shared / f);
  Write(shared / "CPU-ID.LST", "QVSYSGEN CPU-ID 1\r\nVERSION=V9.99\r\nIMAGE=x.img\r\nFILES=C:\\F\r\n");
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\QV_Automation", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            0);
  const std::string value = std::string(Win(shared));
  // The size counts the closing zero, as REG_SZ data requires, hence the + 1.
  RegSetValueEx(key, "QuVSharedFilesPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  EXPECT_STREQ(Generate("os_image_name15.s3", "upd.qv", nullptr), "");
  CJTUpdateFile reader;
  ASSERT_TRUE(reader.Open(WinWork("upd.qv")));
  CString version;
  reader.GetSystemVersion(version);
  EXPECT_STREQ(version, "V9.99");
}

// Generate blocks the calling thread until the run ends, so Cancel has to come from a second
// thread, here after 500 ms.
TEST_F(Generation, StopEndsAToolThatDoesNotEnd) {
  Write(Work("update.qv"), "old");
  for (const char* fault : {"qvsysgen:hang", "addsection:hang"}) {
    setenv("QAPT_SYSGEN_FAULT", fault, 1);
    CStringArray modules = Modules({"a.qv"});
    if (std::string(fault).rfind("addsection", 0) == 0) {
      // The fault is already set, yet this run has to succeed: it makes the update file that the
      // section tool then hangs on.
      ASSERT_STREQ(Generate("os_image_name15.s3", "base.qv", nullptr), "") << "(the fault is the section tool's)";
    }
    CJTUpdateFileGenerator g;
    std::thread stopper([&g]() {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      g.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    g.Generate(std::string(fault).rfind("qvsysgen", 0) == 0 ? WinWork("os_image_name15.s3") : WinWork("base.qv"),
               WinWork("update.qv"), &modules, "", "", "");
    // The thread holds a reference to g, so it is joined before g is read and goes out of scope.
    stopper.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsetenv("QAPT_SYSGEN_FAULT");
    EXPECT_TRUE(g.IsCancelled()) << fault;
    // A cancelled run reports a text as well, so callers that need to tell a stop from a failure
    // have to ask IsCancelled.
    EXPECT_FALSE(g.GetErrorText().IsEmpty()) << fault;
    EXPECT_LT(seconds, 10.0) << fault;
    EXPECT_EQ(Read(Work("update.qv")), "old") << fault;
    ExpectNoLeftovers(fault);
  }
}

}  // namespace
