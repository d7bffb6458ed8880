// Every kind of file a user can give against the variable files, the Logger's files, the CD
// generation's target and lists, and against the lines that copy a host folder onto a target
// that folds case (see file_kinds_table.h). The CD generation has no batch form: it is run in
// this process through its dialogs, with scripted answers, as a user starts it from the menu.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/cddialogs.h"
#include "app/shellcommands.h"
#include "core/globals.h"
#include "outside/transferutil/loggerdata.h"
#include "platform/registry.h"
#include "platform/win/seams.h"
#include "resources/dlg_cd.h"
#include "resources/resource.h"
#include "resources/resources.h"
#include "tests/app/file_kinds_table.h"
#include "tests/support/cardlist.h"
#include "tests/support/diskservice.h"

namespace test_file_kinds_more {

using namespace apptest;
using namespace file_kinds_table;
using filekinds::TKind;

namespace {

const char* const kCDDone = "CD Erstellung erfolgreich abgeschlossen.";
// The CD's texts of a target folder it cannot make and of a list it cannot take.
const char* const kNotMade = "Pfad kann nicht erstellt werden";
const char* const kNoSource = "Quelldatei existiert nicht";
const char* const kCaseText = "unterscheiden sich nur in der Gro\xC3\x9F-/Kleinschreibung";

void SetRegistryString(const char* key, const char* name, const std::string& value) {
  HKEY k;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

// Ends the test process when the generation it watches has not returned within the row's limit:
// a generation that waits fails its row instead of holding the suite.
class TWatchdog {
public:
  explicit TWatchdog(const char* what) : m_Thread([this, what] {
      std::unique_lock<std::mutex> lock(m_Mutex);
      if (!m_Done.wait_for(lock, std::chrono::milliseconds(kRunLimitMs), [this] { return m_Returned; })) {
        std::fprintf(stderr, "%s waited: no return after %d ms\n", what, kRunLimitMs);
        std::_Exit(1);
      }
    }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Returned = true;
    }
    m_Done.notify_all();
    m_Thread.join();
  }

private:
  std::mutex m_Mutex;
  std::condition_variable m_Done;
  bool m_Returned = false;
  std::thread m_Thread;
};

// The CD generation of list into target as a user runs it: the list and the target typed, "break on error"
// chosen, Start pressed; the first question is answered No (a file the CD cannot take ends the
// generation). Its run is judged by its message boxes: exit 0 when the last one says it is done.
TRun GenerateCD(ProgramFolder& f, const fs::path& list, const fs::path& target) {
  InstallResources();
  RegisterCDTool();
  wintest::ClearResponders();
  wintest::ClearRecords();
  fs::create_directories(f.root / "reg");
  setenv("XDG_CONFIG_HOME", (f.root / "cfg").c_str(), 1);
  setenv("QAPT_REGISTRY_DIR", (f.root / "reg").c_str(), 1);
  const fs::path bin = fs::path(PROJECT_BINARY_DIR) / "bin";
  SetRegistryString("Software\\QV_Automation\\QAP", "ProgrVersion", "1.0");
  SetRegistryString("Software\\QV_Automation", "QuVSharedFilesPath", f.WindowsForm(bin));
  const CString savedBin = g_BinDirectory, savedBase = g_BaseDirectory;
  g_BinDirectory = f.WindowsForm(bin).c_str();
  g_BaseDirectory = f.WindowsForm(list.parent_path()).c_str();
  const std::string typed = f.WindowsForm(target), source = f.WindowsForm(list);
  wintest::RespondToDialog(
      IDD_GENERATE_CD,
      [typed, source](HWND h) {
        wintest::TypeText(h, IDC_GCD_SOURCE, source.c_str());
        wintest::TypeText(h, IDC_GCD_TARGET, typed.c_str());
        wintest::PressButton(h, IDC_GCD_BREAK);
        wintest::PressButton(h, IDOK);
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  wintest::RespondToMessageBox(nullptr, IDNO, {}, 1);
  TToolRequest request;
  request.command = ID_GENERATE_CD;
  request.listPath = f.WindowsForm(list).c_str();
  {
    TWatchdog watch("the CD generation");
    RunRegisteredTool(request);
  }
  TRun r;
  r.ended = true;
  std::string last;
  for (const auto& box : wintest::MessageBoxes()) {
    r.text += std::string(box.text.GetString()) + "\n";
    last = box.text.GetString();
  }
  r.status = last == kCDDone ? 0 : 1;
  wintest::ClearResponders();
  g_BinDirectory = savedBin;
  g_BaseDirectory = savedBase;
  unsetenv("QAPT_REGISTRY_DIR");
  return r;
}

// The kinds of a list the CD takes: what cannot be read as a regular file is asked about as a
// missing one is (answered No, the generation ends); an empty or cut list is copied as it is.
std::vector<TRow> CDListKinds() {
  const std::vector<std::string> asked = {"existiert nicht"};
  return {{TKind::kMissing, TWant::kFailsNaming, asked},       {TKind::kFolder, TWant::kFailsNaming, asked},
          {TKind::kDanglingLink, TWant::kFailsNaming, asked},  {TKind::kLinkLoop, TWant::kFailsNaming, asked},
          {TKind::kFifo, TWant::kFailsNaming, asked},          {TKind::kSocket, TWant::kFailsNaming, asked},
          {TKind::kUnreadable, TWant::kFailsNaming, asked},    {TKind::kEmpty, TWant::kDoesItsJob, {}},
          {TKind::kCutShort, TWant::kDoesItsJob, {}},          {TKind::kInReadOnlyFolder, TWant::kDoesItsJob, {}},
          {TKind::kOnFullFileSystem, TWant::kDoesItsJob, {}}};
}

// Rows of one kind.
std::vector<TRow> Only(TKind kind, TWant want, std::vector<std::string> cause) { return {{kind, want, std::move(cause)}}; }

std::string LoggerModule() {
  const std::vector<BYTE> bytes = ZqnMakeLoggerModule("newlog", {{1709528767, 7, -3}, {1709528777, 9, 42}});
  return std::string(bytes.begin(), bytes.end());
}

// The environment of a run with cards of the disk table (sparse files) and the disk service.
std::vector<std::string> CardEnvironment(ProgramFolder& f) {
  for (const char* d : {"reg", "glob", "rt"}) fs::create_directories(f.root / d);
  fs::permissions(f.root / "rt", fs::perms::owner_all, fs::perm_options::replace);
  WriteText(f.root / "services.txt",
            "QvDiskImageSvcx|Disk service|" + std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx\n");
  std::ofstream(f.root / "card1", std::ios::binary).close();
  fs::resize_file(f.root / "card1", 128ull << 20);
  return {"XDG_RUNTIME_DIR=" + (f.root / "rt").string(), "QAPT_GLOBAL_DIR=" + (f.root / "glob").string(),
          "QAPT_SERVICE_TABLE=" + (f.root / "services.txt").string(), "QAPT_DISKSVC_USER=" + std::to_string(getuid()),
          "QAPT_DISKS=1=" + (f.root / "card1").string()};
}

// A run with cards: the disk service it started is ended with it.
TRun RunWithCards(ProgramFolder& f, const std::string& lines) {
  const std::vector<std::string> env = CardEnvironment(f);
  TRun r = RunList(f, lines, env);
  testsupport::StopDiskService(f.root / "rt");
  return r;
}

class TOsList : protected hostcards::TCardList {
public:
  void Write(const fs::path& os, const fs::path& user) { WriteCardList(os, user); }
};

std::vector<TLine> Lines() {
  const std::string module = ReadText(fs::path(PROJECT_SOURCE_DIR) / "examples" / "example.qv");
  const std::string list = "Remark \"a list\"\r\n";
  std::vector<TLine> lines;

  // The file ReadVariable writes the value to, replaced and appended to.
  lines.push_back({"the file of ReadVariable", "ReadVariable", false, "", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     return RunList(f, std::string(kConnection) + "ReadVariable \"gTemp\", \"REAL\", \"" + Win(p) + "\"\r\n");
                   },
                   ReplacedKinds()});
  {
    std::vector<TRow> rows = ReplacedKinds();
    // Appended to, a pipe or a socket is no file the line can add its line to.
    for (TRow& r : rows)
      if (r.kind == TKind::kFifo || r.kind == TKind::kSocket) r = {r.kind, TWant::kFailsNaming, {}};
    lines.push_back({"the file of ReadVariable APPEND", "ReadVariable", false, "", 0,
                     [](ProgramFolder& f, const fs::path& p) {
                       return RunList(f, std::string(kConnection) + "ReadVariable \"gTemp\", \"REAL\", \"" + Win(p) +
                                             "\", \"APPEND\"\r\n");
                     },
                     rows});
  }
  // The value file of WriteVariable: a file without the variable's line (empty, cut before it)
  // fails naming the file, as one that lacks the variable does.
  {
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kFailsNaming, TWant::kFailsNaming);
    for (TRow& r : rows) {
      // A folder or a link to nothing is no file of the name; a pipe, a socket or a file that may
      // not be read is there and cannot be read; an empty or cut file lacks the variable.
      if (r.kind == TKind::kFolder || r.kind == TKind::kDanglingLink || r.kind == TKind::kLinkLoop)
        r.cause = {"nicht gefunden"};
      if (r.kind == TKind::kFifo || r.kind == TKind::kSocket || r.kind == TKind::kUnreadable)
        r.cause = {"kann nicht gelesen werden"};
      if (r.kind == TKind::kEmpty || r.kind == TKind::kCutShort) r.cause = {"wurde in der angef"};
    }
    lines.push_back({"the value file of WriteVariable", "WriteVariable", true, "gTemp, GLOBAL, REAL, 22.5\r\n", 0,
                     [](ProgramFolder& f, const fs::path& p) {
                       return RunList(f, std::string(kConnection) + "WriteVariable \"gTemp\", \"REAL\", \"\", \"" + Win(p) +
                                             "\"\r\n");
                     },
                     rows});
  }
  // The variable list a WriteVariableListToPLC line writes to the controller: a list that is no
  // file of the name is missing, one that cannot be read is named with its cause (never as a
  // failed write to the controller); an empty list holds no value to write and the line
  // succeeds; a list cut inside its value line names a variable the controller does not know,
  // which the line reports as a failed write.
  {
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kDoesItsJob, TWant::kFailsNaming);
    for (TRow& r : rows) {
      if (r.kind == TKind::kFolder || r.kind == TKind::kDanglingLink || r.kind == TKind::kLinkLoop)
        r.cause = {"nicht gefunden"};
      if (r.kind == TKind::kFifo || r.kind == TKind::kSocket || r.kind == TKind::kUnreadable)
        r.cause = {"kann nicht gelesen werden"};
    }
    // A list cut short is read: its failure names the entry that failed (the list itself stands in
    // the line above), so that row is a line of its own that counts the repeated line as naming it.
    std::vector<TRow> cut;
    for (auto r = rows.begin(); r != rows.end();)
      if (r->kind == TKind::kCutShort) {
        cut.push_back({TKind::kCutShort, TWant::kFailsNaming, {"gTem FEHLGESCHLAGEN", "nicht richtig beschrieben"}});
        r = rows.erase(r);
      } else {
        ++r;
      }
    auto run = [](ProgramFolder& f, const fs::path& p) {
      return RunList(f, std::string(kConnection) + "WriteVariableListToPLC \"" + Win(p) + "\"\r\n");
    };
    const std::string good = "[Global Variables]\r\ngTemp, GLOBAL, REAL, 4, 1.5\r\n";
    lines.push_back({"the list of WriteVariableListToPLC", "WriteVariableListToPLC", true, good, 0, run, rows});
    lines.push_back(
        {"the entries of WriteVariableListToPLC", "WriteVariableListToPLC", true, good, 0, run, cut, "", nullptr, false});
  }
  // The variable list a VariableListGlobal line writes.
  lines.push_back({"the file of VariableListGlobal", "VariableListGlobal", false, "", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     return RunList(f, std::string(kConnection) + "VariableListGlobal \"" + Win(p) + "\"\r\n");
                   },
                   ReplacedKinds()});
  // The output file of a Logger line converting a logger module file, and that module file.
  lines.push_back({"the output of Logger", "Logger", false, "", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     WriteText(f.Work() / "log.qv", LoggerModule());
                     return RunList(f, "Logger \"QVFile\", \"" + Win(f.Work() / "log.qv") + "\", \".csv\", \"" + Win(p) +
                                           "\"\r\n");
                   },
                   ReplacedKinds()});
  {
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kFailsNaming, TWant::kFailsNaming);
    for (TRow& r : rows) {
      if (r.kind == TKind::kFolder || r.kind == TKind::kDanglingLink || r.kind == TKind::kLinkLoop)
        r.cause = {"nicht gefunden"};
      if (r.kind == TKind::kFifo || r.kind == TKind::kSocket || r.kind == TKind::kEmpty || r.kind == TKind::kCutShort)
        r.cause = {"kein g\xC3\xBCltiges Loggermodul"};
    }
    lines.push_back({"the module file of Logger", "Logger", true, LoggerModule(), 0,
                     [](ProgramFolder& f, const fs::path& p) {
                       return RunList(f, "Logger \"QVFile\", \"" + Win(p) + "\", \".csv\", \"" + Win(f.Work() / "out.csv") +
                                             "\"\r\n");
                     },
                     rows});
  }

  // The CD generation: its target folder, the list it is given and an Include of that list.
  lines.push_back({"the target folder of the CD", "", false, "", 0,
                   [list](ProgramFolder& f, const fs::path& p) {
                     WriteText(f.Work() / "top.xcl", list);
                     return GenerateCD(f, f.Work() / "top.xcl", p);
                   },
                   {{TKind::kMissing, TWant::kDoesItsJob, {}},
                    {TKind::kFolder, TWant::kDoesItsJob, {}},
                    {TKind::kEmpty, TWant::kFailsNaming, {kNotMade}},  // a file where the folder goes
                    {TKind::kDanglingLink, TWant::kFailsNaming, {kNotMade}},
                    {TKind::kLinkLoop, TWant::kFailsNaming, {kNotMade}},
                    {TKind::kFifo, TWant::kFailsNaming, {kNotMade}},
                    {TKind::kSocket, TWant::kFailsNaming, {kNotMade}},
                    {TKind::kOnFullFileSystem, TWant::kFailsNaming, {"Speicherplatz"}},
                    {TKind::kInReadOnlyFolder, TWant::kFailsNaming, {kNotMade}}},
                   "", kCDDone});
  lines.push_back({"the list of the CD", "", true, list, 0,
                   [](ProgramFolder& f, const fs::path& p) { return GenerateCD(f, p, f.Work() / "cd"); },
                   {{TKind::kMissing, TWant::kFailsNaming, {kNoSource}},
                    {TKind::kFolder, TWant::kFailsNaming, {kNoSource}},
                    {TKind::kDanglingLink, TWant::kFailsNaming, {kNoSource}},
                    {TKind::kLinkLoop, TWant::kFailsNaming, {kNoSource}},
                    {TKind::kFifo, TWant::kFailsNaming, {kNoSource}},
                    {TKind::kSocket, TWant::kFailsNaming, {kNoSource}},
                    {TKind::kUnreadable, TWant::kFailsNaming, {kNoSource}},
                    {TKind::kEmpty, TWant::kDoesItsJob, {}},
                    {TKind::kCutShort, TWant::kDoesItsJob, {}}},
                   "", kCDDone});
  lines.push_back({"an Include on the CD", "", true, list, 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     WriteText(f.Work() / "top.xcl", "Remark \"top\"\r\nInclude \"" + Win(p) + "\"\r\n");
                     return GenerateCD(f, f.Work() / "top.xcl", f.Work() / "cd");
                   },
                   CDListKinds(), "", kCDDone});
  // The lists of a card line and of a remote-install line that the CD collects.
  lines.push_back({"the list of CFGenerate on the CD", "", true, list, 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     WriteText(f.Work() / "top.xcl", "CFGenerate \"" + Win(p) + "\", \"1\"\r\n");
                     return GenerateCD(f, f.Work() / "top.xcl", f.Work() / "cd");
                   },
                   CDListKinds(), "", kCDDone});
  lines.push_back({"the list of RemoteInstallGenerate on the CD", "", true, list, 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     WriteText(f.Work() / "top.xcl", "RemoteInstallGenerate \"" + Win(p) +
                                                         "\", \"out\\jtnbcfg.xml\", \"\", \"\", \"A1\", \"Node=3\", \"SAFE\", \"\"\r\n");
                     return GenerateCD(f, f.Work() / "top.xcl", f.Work() / "cd");
                   },
                   CDListKinds(), "", kCDDone});

  // Two names of one folder that differ only in case, on their way onto a target that folds
  // case: each line names both (the second as not copied where it lists such files) and does
  // not succeed.
  const std::vector<std::string> twin = {"GIVEN.XCL", kCaseText};
  lines.push_back({"the user folder of CFGenerate", "CFGenerate", true, "one", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     TOsList().Write(f.Work() / "os", f.Work() / "unused");
                     return RunWithCards(f, "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", "
                                            "\"SYSTEM=40 DATA1=20 DATA2=20 USER=30\", \"" +
                                                Win(p.parent_path()) + "\"\r\n");
                   },
                   Only(TKind::kCaseTwin, TWant::kFailsNaming, twin), "user/given.xcl"});
  lines.push_back({"the user folder of CFCreateImage", "CFCreateImage", true, "one", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     TOsList().Write(f.Work() / "os", f.Work() / "unused");
                     return RunWithCards(f, "CFCreateImage \"os\\os.xcl\", \"" + Win(f.Work() / "card.zp2") +
                                                "\", \"SAFE\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\", \"" +
                                                Win(p.parent_path()) + "\"\r\n");
                   },
                   Only(TKind::kCaseTwin, TWant::kFailsNaming, twin), "user/given.xcl"});
  // The remote install copies the first of the pair by its bytes ("GIVEN.XCL") and lists the
  // second with the files it could not copy.
  lines.push_back({"the user folder of RemoteInstallGenerate", "RemoteInstallGenerate", true, "one", 0,
                   [module](ProgramFolder& f, const fs::path& p) {
                     WriteText(f.Work() / "rom.qv", module);
                     WriteText(f.Work() / "app.xcl", "Download \"rom.qv\", \"ROM\"\r\n");
                     return RunList(f, "RemoteInstallGenerate \"app.xcl\", \"<CF>TargetDirectory=" + Win(f.Work() / "tgt") +
                                           "\", \"\", \"\", \"A1\", \"Node=3\", \"SAFE\", "
                                           "\"SYSTEM=50MB DATA1=20MB DATA2=20MB\", \"" +
                                           Win(p.parent_path()) + "\"\r\n");
                   },
                   Only(TKind::kCaseTwin, TWant::kFailsNaming, {"konnten nicht kopiert werden"}), "user/given.xcl"});
  lines.push_back({"the system folder of JT000", "JT000", true, "one", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     return RunList(f, "JT000 \"Update\", \"SourcePath='" + Win(p.parent_path()) + "' DestinationPath='" +
                                           Win(f.Work() / "rt") + "' Start=0\"\r\n");
                   },
                   Only(TKind::kCaseTwin, TWant::kFailsNaming, twin), "System/given.xcl"});
  // A restore of files from a backup folder onto a card made by the same list: the later entry
  // of the pair is left out and named.
  lines.push_back({"the backup folder of CFRestoreFiles", "CFRestoreFiles", true, "one", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     return RunWithCards(f, "CFService \"CreatePartitions\", \"1\", \"SYSTEM=16 DATA1=6 USER=4\"\r\n"
                                            "CFRestoreFiles \"" +
                                                Win(p.parent_path().parent_path()) + "\", \"*\", \"1\"\r\n");
                   },
                   Only(TKind::kCaseTwin, TWant::kFailsNaming, {}), "bk/USER/given.xcl"});
  // The folders the CD copies whole: a backup folder of a CFRestoreFiles line, the system folder
  // of a JT000 line.
  lines.push_back({"a backup folder on the CD", "", true, "one", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     WriteText(f.Work() / "top.xcl",
                               "CFRestoreFiles \"" + Win(p.parent_path().parent_path()) + "\", \"*\", \"1\"\r\n");
                     return GenerateCD(f, f.Work() / "top.xcl", f.Work() / "cd");
                   },
                   Only(TKind::kCaseTwin, TWant::kFailsNaming, twin), "bk/USER/given.xcl", kCDDone});
  lines.push_back({"a system folder on the CD", "", true, "one", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     WriteText(f.Work() / "top.xcl", "JT000 \"Update\", \"SourcePath='" + Win(p.parent_path()) +
                                                         "' DestinationPath='C:\\rt' Start=0\"\r\n");
                     return GenerateCD(f, f.Work() / "top.xcl", f.Work() / "cd");
                   },
                   Only(TKind::kCaseTwin, TWant::kFailsNaming, twin), "System/given.xcl", kCDDone});
  return lines;
}

}  // namespace

FILE_KINDS_TABLE(FileKindsMore, Lines);

}  // namespace test_file_kinds_more
