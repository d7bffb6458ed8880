// The module backup lists: which modules are saved, the order the restore list loads them in,
// and the two list files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generators/modulebackup.h"
#include "platform/paths.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

// Feeds CModuleBackupList with hand-made module records and compares the two list files it writes
// with expected lines. Records turns TModuleSpec rows into zeroed TModuleBackupRecord entries, and
// Build sets the folder, paths, connection line and modules before BuildRestoreSequence fills the
// rows that both writers share. Joined folds a file into one string so that a whole list can be
// compared at once. The memory codes used are 0 SYSROM, 1 SYSRAM, 2 ROM, 3 RAM, 4 MEMCARD, 5
// FIXRAM, 65 DRAM and 240 PERMMEM.
struct TModuleSpec {
  const char* name;
  DWORD memory;
  DWORD type;
  BYTE flag;  // the header's flag byte of the module data
};

std::vector<TModuleBackupRecord> Records(const std::vector<TModuleSpec>& modules) {
  std::vector<TModuleBackupRecord> r(modules.size());
  for (size_t i = 0; i < modules.size(); ++i) {
    // Zeroed first, so whatever a spec does not set reads as 0 and not as leftover memory.
    std::memset(&r[i], 0, sizeof r[i]);
    std::strncpy(r[i].entry.szName, modules[i].name, sizeof r[i].entry.szName);
    r[i].entry.dwMemoryType = modules[i].memory;
    r[i].entry.dwModuleType = modules[i].type;
    // The flag lies in the raw module data, not in the directory entry. It decides for type 18 in
    // SYSROM: "Task18" with 0 is left out, "Flagged" with 1 is saved.
    r[i].data[MODULE_BACKUP_FLAG_BYTE] = modules[i].flag;
  }
  return r;
}

class Folder {
  testsupport::TestFolder m_dir{"qapt-modbackup"};

public:
  CString Win() const { return HostToWindowsPath(host.c_str()); }
  // A file that can't be opened gives "<missing>", which keeps it apart from an empty one.
  std::string Read(const std::string& name) const {
    std::ifstream in(host + "/" + name, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Initialised from m_dir, so it has to stay declared below it.
  const std::string host = m_dir.Host();
};

// Runs the interpreter's calling order and returns the two files, lines joined by "|" after a
// check that every line ends with CR LF.
struct Lists {
  std::string upload, restore;
  bool uploadOk = true, restoreOk = true;
  CStringArray rejected;
};

// "A\r\nB\r\n" becomes "A|B". A last line without CR LF adds a marker that no expected text
// contains, and "<missing>" is passed through unchanged.
std::string Joined(const std::string& file) {
  if (file == "<missing>") return file;
  std::string out;
  size_t at = 0;
  while (at < file.size()) {
    size_t end = file.find("\r\n", at);
    if (end == std::string::npos) return out + "<no CR LF>";
    if (!out.empty()) out += "|";
    out += file.substr(at, end - at);
    at = end + 2;
  }
  return out;
}

Lists Build(const std::vector<TModuleSpec>& modules, const char* uploadPath = "backup.xcl",
            const char* restorePath = "restore.xcl") {
  Folder f;
  std::vector<TModuleBackupRecord> records = Records(modules);
  CModuleBackupList list;
  list.SetBaseDirectory(f.Win());
  list.SetUploadListPath(uploadPath);
  list.SetDownloadListPath(restorePath);
  list.SetConnectionLine("\"/IF=COM1\", \"/CN=1\", \"WT=10\"");
  // Hands over a pointer and a count, so the vector is kept alive until both lists are written.
  list.SetModules(records.data(), static_cast<int>(records.size()));
  CModuleInfoBackupArray rows;
  list.BuildRestoreSequence(rows);
  Lists l;
  l.uploadOk = list.WriteUploadList(rows);
  l.restoreOk = list.WriteDownloadList(rows);
  // Reads the fixed names whatever paths were passed in. A test that gives another upload path
  // therefore sees "<missing>" here.
  l.upload = Joined(f.Read("backup.xcl"));
  l.restore = Joined(f.Read("restore.xcl"));
  l.rejected.Copy(list.GetRejectedModules());
  return l;
}

const std::string kConn = "Connection \"/IF=COM1\", \"/CN=1\", \"WT=10\"";

// System modules load between the two Coldstarts, the others after Stop, and DRAM modules behind
// Warmstart. The upload list follows this restore order and not the order of the input: "Lib"
// comes first in its table but is uploaded last. FIXRAM and MEMCARD are deleted only when a module
// lies there, inside OnErrorResume and OnErrorBreak.
TEST(ModuleBackupList, RestoreOrderAndUploads) {
  struct Case {
    const char* what;
    std::vector<TModuleSpec> modules;
    std::string restore;  // after the Connection line
    // Starts with its own bar, unlike the restore text, because without modules the upload list
    // ends after the Connection line.
    std::string upload;   // after the Connection line
  };
  const Case cases[] = {
      {"no module",
       {},
       "Diagnose|DeleteMemory ROM|Coldstart|Coldstart|Stop|Warmstart",
       ""},
      {"a FIXRAM module guards the deletion of its memory",
       {{"Main", 3, 17, 0}, {"Retain", 5, 65, 0}},
       "Diagnose|DeleteMemory ROM|OnErrorResume|DeleteMemory FIXRAM|ClearError|OnErrorBreak|Coldstart|Coldstart|Stop|"
       "Download \".\\Main.qv\", \"RAM\"|Download \".\\Retain.qv\", \"FIXRAM\"|Warmstart",
       "|Upload \"Main\", \".\\Main.qv\"|Upload \"Retain\", \".\\Retain.qv\""},
      {"FIXRAM and MEMCARD",
       {{"Card", 4, 65, 0}, {"Retain", 5, 65, 0}},
       "Diagnose|DeleteMemory ROM|OnErrorResume|DeleteMemory FIXRAM|DeleteMemory MEMCARD|ClearError|OnErrorBreak|"
       "Coldstart|Coldstart|Stop|Download \".\\Card.qv\", \"MEMCARD\"|Download \".\\Retain.qv\", \"FIXRAM\"|Warmstart",
       "|Upload \"Card\", \".\\Card.qv\"|Upload \"Retain\", \".\\Retain.qv\""},
      {"system modules first in their order, $$sysconf in sysconf.qv, other $ modules left out",
       {{"Lib", 2, 38, 0}, {"VdHwd", 0, 67, 0}, {"$$SysConf", 2, 129, 0}, {"$temp", 3, 65, 0},
        {"JTCONFIG", 2, 129, 0}},
       "Diagnose|DeleteMemory ROM|Coldstart|Download \".\\VdHwd.qv\", \"SYSROM\"|Download \".\\sysconf.qv\", \"ROM\"|"
       "Download \".\\JTCONFIG.qv\", \"ROM\"|Coldstart|Stop|Download \".\\Lib.qv\", \"ROM\"|Warmstart",
       "|Upload \"VdHwd\", \".\\VdHwd.qv\"|Upload \"$$SysConf\", \".\\sysconf.qv\""
       "|Upload \"JTCONFIG\", \".\\JTCONFIG.qv\"|Upload \"Lib\", \".\\Lib.qv\""},
      {"DRAM modules behind Warmstart in their order",
       {{"D2", 65, 65, 0}, {"Main", 3, 17, 0}, {"D1", 65, 65, 0}},
       "Diagnose|DeleteMemory ROM|Coldstart|Coldstart|Stop|Download \".\\Main.qv\", \"RAM\"|Warmstart|"
       "Download \".\\D2.qv\", \"DRAM\"|Download \".\\D1.qv\", \"DRAM\"",
       "|Upload \"Main\", \".\\Main.qv\"|Upload \"D2\", \".\\D2.qv\"|Upload \"D1\", \".\\D1.qv\""},
      {"left out: SYSRAM, FF., dbtracer, other types, unknown memory, system task in SYSROM without flag",
       {{"Sys", 1, 17, 0}, {"ff.tmp", 3, 17, 0}, {"DBTracer", 3, 17, 0}, {"Other", 3, 19, 0},
        {"NoMem", 7, 17, 0}, {"Task18", 0, 18, 0}, {"GCLoader", 0, 18, 0}, {"Flagged", 0, 18, 1},
        {"InRom", 2, 18, 0}, {"Perm", 240, 50, 0}},
       "Diagnose|DeleteMemory ROM|Coldstart|Coldstart|Stop|Download \".\\GCLoader.qv\", \"SYSROM\"|"
       "Download \".\\Flagged.qv\", \"SYSROM\"|Download \".\\InRom.qv\", \"ROM\"|Download \".\\Perm.qv\", \"PERMMEM\"|"
       "Warmstart",
       "|Upload \"GCLoader\", \".\\GCLoader.qv\"|Upload \"Flagged\", \".\\Flagged.qv\"|Upload \"InRom\", "
       "\".\\InRom.qv\"|Upload \"Perm\", \".\\Perm.qv\""},
  };
  for (const Case& c : cases) {
    Lists l = Build(c.modules);
    EXPECT_TRUE(l.uploadOk && l.restoreOk) << c.what;
    EXPECT_EQ(l.restore, kConn + "|" + c.restore) << c.what;
    EXPECT_EQ(l.upload, kConn + c.upload) << c.what;
    // Modules left out by memory, type or name rule are not reported. The rejected list is for
    // names that can't be used as a file, as the next test shows.
    EXPECT_EQ(l.rejected.GetSize(), 0) << c.what;
  }
}

// Of the nine modules two are saved. When two names lead to one file, ignoring case, the first
// wins: Main keeps Main.qv and MAIN is rejected, and sysconf keeps sysconf.qv from the later
// $$sysconf.
TEST(ModuleBackupList, NamesThatCannotNameAFileAreNotSaved) {
  // A controller's names become files in the backup folder and quoted arguments of both lists.
  Lists l = Build({{"..\\..\\evil", 3, 17, 0},
                   {"a/b", 3, 17, 0},
                   {"q\"uote", 3, 17, 0},
                   {"..", 3, 17, 0},
                   {"Main", 3, 17, 0},
                   {"MAIN", 2, 17, 0},       // the same file as Main
                   {"sysconf", 2, 129, 0},   // the file of $$sysconf, which comes later
                   {"$$sysconf", 2, 129, 0},
                   {"tab\there", 3, 17, 0}});
  // The plain name sysconf loads after Stop like an ordinary module, while $$SysConf in the test
  // above loads between the Coldstarts.
  EXPECT_EQ(l.restore, kConn + "|Diagnose|DeleteMemory ROM|Coldstart|Coldstart|Stop|Download \".\\Main.qv\", \"RAM\"|"
                               "Download \".\\sysconf.qv\", \"ROM\"|Warmstart");
  EXPECT_EQ(l.upload, kConn + "|Upload \"Main\", \".\\Main.qv\"|Upload \"sysconf\", \".\\sysconf.qv\"");
  std::string rejected;
  for (int i = 0; i < l.rejected.GetSize(); ++i) rejected += std::string(l.rejected[i].GetString()) + "|";
  // The rejected names keep the order of the input and are reported unchanged, with their
  // separators, quote and tab.
  EXPECT_EQ(rejected, "..\\..\\evil|a/b|q\"uote|..|MAIN|$$sysconf|tab\there|");
}

TEST(ModuleBackupList, ListFiles) {
  // An empty path writes no file; the other list is still written.
  Lists l = Build({{"Main", 3, 17, 0}}, "", "restore.xcl");
  // Leaving out a list on purpose counts as success, in contrast to the path that can't be written
  // further down.
  EXPECT_TRUE(l.uploadOk);
  EXPECT_EQ(l.upload, "<missing>");
  // The 9 added characters are "|Diagnose", enough to show that the restore list goes on behind
  // its Connection line.
  EXPECT_EQ(l.restore.substr(0, kConn.size() + 9), kConn + "|Diagnose");

  // A list that cannot be written is a failure; the other one is written.
  l = Build({{"Main", 3, 17, 0}}, "no\\such\\folder\\backup.xcl", "restore.xcl");
  EXPECT_FALSE(l.uploadOk);
  EXPECT_TRUE(l.restoreOk);
  EXPECT_NE(l.restore, "<missing>");

  // An existing list is replaced whole; paths are resolved against the base folder.
  Folder f;
  // 5000 characters are far more than the new list needs, so any rest of the old text would show
  // in the comparison. The temporary stream closes the file at the end of the statement.
  std::ofstream(f.host + "/old.xcl") << std::string(5000, 'x');
  fs::create_directory(f.host + "/sub");
  std::vector<TModuleBackupRecord> records = Records({{"Main", 3, 17, 0}});
  CModuleBackupList list;
  list.SetBaseDirectory(f.Win());
  list.SetUploadListPath("old.xcl");
  list.SetDownloadListPath("sub\\r.xcl");
  list.SetConnectionLine("\"a\", \"b\", \"WT=5\"");
  list.SetModules(records.data(), 1);
  CModuleInfoBackupArray rows;
  list.BuildRestoreSequence(rows);
  EXPECT_TRUE(list.WriteUploadList(rows));
  EXPECT_TRUE(list.WriteDownloadList(rows));
  EXPECT_EQ(f.Read("old.xcl"), "Connection \"a\", \"b\", \"WT=5\"\r\nUpload \"Main\", \".\\Main.qv\"\r\n");
  // The Connection line has 27 characters and "|Di" has 3, which makes the 30 compared.
  EXPECT_EQ(Joined(f.Read("sub/r.xcl")).substr(0, 30), "Connection \"a\", \"b\", \"WT=5\"|Di");
}

// Index -1 appends and index 1 inserts, so "Stop" pushes B from place 1 to place 2. A null line
// and an empty one both mean a module entry, which needs a known memory code. The refused entry
// "C" leaves the array at three rows.
TEST(ModuleBackupList, AddEntry) {
  CModuleInfoBackupArray rows;
  EXPECT_TRUE(CModuleBackupList::AddEntry("A", 3, nullptr, rows, -1));
  EXPECT_TRUE(CModuleBackupList::AddEntry("B", 65, "", rows, -1));
  EXPECT_TRUE(CModuleBackupList::AddEntry("ignored", 99, "Stop", rows, 1));  // a line needs no memory
  EXPECT_FALSE(CModuleBackupList::AddEntry("C", 99, nullptr, rows, 0));      // no memory word
  ASSERT_EQ(rows.GetSize(), 3);
  EXPECT_STREQ(rows[0].name, "A");
  EXPECT_STREQ(rows[0].memory, "RAM");
  EXPECT_STREQ(rows[1].line, "Stop");
  EXPECT_STREQ(rows[1].name, "");
  EXPECT_STREQ(rows[2].memory, "DRAM");
}

}  // namespace
