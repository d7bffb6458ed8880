// The CD generation through its dialogs, driven by scripted answers: the tree of a list with
// Download, two Includes, JT000 and JTUpdateFileGenerate lines against a tree staged here file by
// file, then the copied program runs the rewritten list with the start script's arguments
// against the simulated controller. Also: the runtime rows of this build, the checks of Start,
// the start-script question, stripped module files and the lists' failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/cddialogs.h"
#include "app/cdgenerator.h"
#include "app/shellcommands.h"
#include "core/globals.h"
#include "core/qvfile.h"
#include "core/settings.h"
#include "platform/registry.h"
#include "platform/win/seams.h"
#include "resources/dlg_cd.h"
#include "resources/resource.h"
#include "resources/resources.h"
#include "tests/app/run_program.h"
#include "tests/core/qvbuilder.h"
#include "tests/support/hostcards.h"

namespace test_cd_generator {

using namespace apptest;

namespace {

const fs::path kBin = fs::path(PROJECT_BINARY_DIR) / "bin";

// The runtime files of this build as the CD holds them, named here independently of the
// program's table: the shared-files folder of the tests is the build's binary folder.
const char* const kRuntimeFiles[] = {
    "QapMan.exe",       "AddSectionToJtUpdateFile.exe", "QVSYSGEN.EXE",          "CPU-ID.LST",
    "DTEXT.001",        "DTEXT.049",                    "libQVErrorLB.so",       "BOOTMGR.INI",
    "libQvDiskImage.so", "bootrom_261.sys",             "bootrom_JT894_265.sys", "bootrom_JT897_265.sys",
    "bootrom_LM599.sys", "bootrom_jtng.sys",            "VxWorks_BootLoader_V141.dat",
};

using hostcards::Quote;

void SetRegistryString(const char* key, const char* name, const std::string& value) {
  HKEY k;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

class CDGeneration : public ::testing::Test {
protected:
  void SetUp() override {
    InstallResources();
    RegisterCDTool();
    wintest::ClearResponders();
    wintest::ClearRecords();
    fs::create_directories(f.root / "reg");
    fs::create_directories(f.root / "tmp");
    fs::create_directories(Src());
    setenv("XDG_CONFIG_HOME", (f.root / "cfg").c_str(), 1);
    setenv("QAPT_REGISTRY_DIR", (f.root / "reg").c_str(), 1);
    SetRegistryString("Software\\QV_Automation\\QAP", "ProgrVersion", "1.0");
    SetRegistryString("Software\\QV_Automation", "QuVSharedFilesPath", f.WindowsForm(kBin));
    m_SavedBin = g_BinDirectory;
    m_SavedBase = g_BaseDirectory;
    g_BinDirectory = f.WindowsForm(kBin).c_str();
    g_BaseDirectory = W(Src());
  }
  void TearDown() override {
    // The runtime that the CD's JT000 update started from the temporary folder.
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::error_code ec;
      const fs::path exe = fs::read_symlink(e.path() / "exe", ec);
      if (!ec && exe.string().rfind(f.root.string() + "/", 0) == 0) kill(std::atoi(e.path().filename().c_str()), SIGKILL);
    }
    wintest::ClearResponders();
    g_BinDirectory = m_SavedBin;
    g_BaseDirectory = m_SavedBase;
    unsetenv("QAPT_REGISTRY_DIR");
  }
  fs::path Src() const { return f.Work() / "src"; }
  fs::path Cd() const { return f.Work() / "cd"; }
  fs::path Expected() const { return f.root / "expected"; }
  CString W(const fs::path& p) const { return f.WindowsForm(p).c_str(); }
  void Put(const fs::path& p, const std::string& text) const {
    fs::create_directories(p.parent_path());
    WriteText(p, text);
  }
  // The user types the target (and chooses the error mode), presses Start once, then closes.
  int Generate(const fs::path& list, const std::string& target, int errorMode = 1, int strip = 0) {
    wintest::RespondToDialog(
        IDD_GENERATE_CD,
        [=](HWND h) {
          wintest::TypeText(h, IDC_GCD_TARGET, target.c_str());
          wintest::PressButton(h, errorMode ? IDC_GCD_BREAK : IDC_GCD_CONTINUE);
          wintest::PressButton(h, IDOK);
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    TToolRequest r;
    r.command = ID_GENERATE_CD;
    r.listPath = W(list);
    r.stripLibraryInfo = strip;
    return RunRegisteredTool(r);
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& b : wintest::MessageBoxes()) texts.push_back(b.text.GetString());
    return texts;
  }
  bool Shown(const std::string& part) const {
    for (const auto& t : Boxes())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  // The runtime files, the start script and the auto-run file a CD of this list holds.
  void StageRuntime(const fs::path& into, const std::string& list) const {
    fs::create_directories(into);
    for (const char* name : kRuntimeFiles) fs::copy_file(kBin / name, into / name);
    fs::copy_file(kBin / "qaptransfer", into / "QAPTransfer.exe");
    if (fs::exists(kBin / "HWList.txt")) fs::copy_file(kBin / "HWList.txt", into / "HWList.txt");
    WriteText(into / "Start.bat", "QAPTransfer.exe -automatic -\"" + list + "\" -\"@TEMP_DIR@\\Log.txt\"\r\n");
    WriteText(into / "AutoRun.inf", "[autorun]\r\nOPEN=Start.bat\r\n");
  }
  void ExpectSameTree(const fs::path& expected, const fs::path& actual) const {
    EXPECT_EQ(Shell("diff -r " + Quote(expected) + " " + Quote(actual) + " >&2"), 0);
  }
  ProgramFolder f;
  CString m_SavedBin, m_SavedBase;
};

TEST(CDRuntimeFiles, EveryRowButTheOptionalOnesIsInAFreshBuild) {
  const CString bin = ProgramFolder().WindowsForm(kBin).c_str();
  for (int i = 0; i < GetCDRuntimeFileCount(); ++i) {
    const TCDRuntimeFile& row = GetCDRuntimeFileAt(i);
    if (IsCDOptionalDriver(row.source)) {
      EXPECT_FALSE(fs::exists(kBin / row.source)) << row.source;
      continue;
    }
    if (row.whenPresent && std::string(row.source) == "HWList.txt") continue;  // made by "-genhwlist"
    EXPECT_TRUE(fs::is_regular_file(kBin / row.source)) << row.source;
  }
  // Missing rows that are copied only when present are left out; the drivers stay listed, so the
  // copy's rule for them decides.
  CStringArray sources, destinations;
  BuildCDRuntimeFileList("C:\\no\\shared", bin, "C:\\cd", sources, destinations);
  std::vector<std::string> listed;
  for (int i = 0; i < destinations.GetSize(); ++i) listed.push_back(destinations[i].GetString());
  auto has = [&](const char* name) {
    return std::find(listed.begin(), listed.end(), std::string("C:\\cd\\") + name) != listed.end();
  };
  EXPECT_TRUE(has("QapMan.exe"));
  EXPECT_TRUE(has("DvModem.dll"));
  EXPECT_TRUE(has("DvTcpIp.dll"));
  EXPECT_FALSE(has("QVSYSGEN.EXE"));
  EXPECT_TRUE(has("QAPTransfer.exe"));
  EXPECT_FALSE(has("qaptransfer"));
}

TEST(CDScripts, StartScriptAutoRunAndListNames) {
  EXPECT_EQ(std::string(FormatCDStartScript("top.xcl").GetString()),
            "QAPTransfer.exe -automatic -\"top.xcl\" -\"@TEMP_DIR@\\Log.txt\"\r\n");
  EXPECT_EQ(std::string(FormatCDAutoRun().GetString()), "[autorun]\r\nOPEN=Start.bat\r\n");
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"top.xcl", true}, {"Anlage 1 (neu).xcl", true}, {"a\"b.xcl", false}, {"100%.xcl", false}, {"%TEMP%.xcl", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCDListNameSafe(c.name) != FALSE, c.safe) << c.name;
}

// The main path: the tree, then the CD's own program runs the rewritten list.
TEST_F(CDGeneration, TreeOfAListAndItsRunFromTheStartScript) {
  fs::create_directories(Src() / "mods");
  fs::copy_file(fs::path(PROJECT_SOURCE_DIR) / "examples" / "example.qv", Src() / "mods" / "example.qv");
  WriteText(f.root / "raw.bin", std::string(3000, '\x5a'));
  ASSERT_EQ(Shell("objcopy -I binary -O srec --change-addresses 0x80000 " + Quote(f.root / "raw.bin") + " " +
                  Quote(Src() / "os_image_name15.s3")),
            0);
  fs::copy(kSystemFiles, Src() / "rt", fs::copy_options::recursive);
  Put(Src() / "inc1.xcl", "Download \"mods\\example.qv\", \"RAM\"\r\n");
  Put(Src() / "inc2.xcl", "Remark \"zwei\"\r\n");
  const std::string connection = "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\n";
  Put(Src() / "top.xcl", connection +
                             "Download \"mods\\example.qv\", \"RAM\"\r\n"
                             "Include \"inc1.xcl\"\r\n"
                             "Include \"inc2.xcl\"\r\n"
                             "JT000 \"Update\", \"SourcePath='rt' DestinationPath='C:\\rt' Start=0\"\r\n"
                             "JTUpdateFileGenerate \"os_image_name15.s3\", \"upd.qv\", \"\"\r\n");

  EXPECT_EQ(Generate(Src() / "top.xcl", f.WindowsForm(Cd())), 0);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes[0]);
  EXPECT_EQ(boxes[0], "CD Erstellung erfolgreich abgeschlossen.");

  StageRuntime(Expected(), "top.xcl");
  WriteText(Expected() / "top.xcl", "OnErrorBreak\r\nStartQapMan \"LoadLocal\"\r\n\r\n" + connection +
                                        "Download \".\\example.qv\", \"RAM\"\r\n"
                                        "Include \".\\Inc0\\inc1.xcl\"\r\n"
                                        "Include \".\\Inc1\\inc2.xcl\"\r\n"
                                        "JT000 \"Update\", \"SourcePath='.\\JT000_0' DestinationPath='%TEMP%\\JT000_0' Start=0\"\r\n"
                                        "JTUpdateFileGenerate \".\\JTBaseFiles0\\os_image_name15.s3\", \"upd.qv\", \"\"\r\n"
                                        "StopQapMan\r\n");
  fs::copy_file(Src() / "mods" / "example.qv", Expected() / "example.qv");
  fs::create_directories(Expected() / "Inc0");
  WriteText(Expected() / "Inc0" / "inc1.xcl", "Download \".\\example.qv\", \"RAM\"\r\n");
  fs::copy_file(Src() / "mods" / "example.qv", Expected() / "Inc0" / "example.qv");
  fs::create_directories(Expected() / "Inc1");
  WriteText(Expected() / "Inc1" / "inc2.xcl", "Remark \"zwei\"\r\n");
  fs::copy(kSystemFiles, Expected() / "JT000_0", fs::copy_options::recursive);
  fs::create_directories(Expected() / "JTBaseFiles0");
  fs::copy_file(Src() / "os_image_name15.s3", Expected() / "JTBaseFiles0" / "os_image_name15.s3");
  ExpectSameTree(Expected(), Cd());

  // The start script's line, split as the command interpreter splits it, run in the CD folder by
  // the CD's copy of the program: nothing of the build is needed but the simulated controller.
  std::string line = ReadText(Cd() / "Start.bat");
  ASSERT_GE(line.size(), 2u);
  line.resize(line.size() - 2);
  std::vector<std::string> args;
  std::string word;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == ' ' && !quoted) {
      if (!word.empty()) args.push_back(word);
      word.clear();
    } else
      word += c;
  }
  if (!word.empty()) args.push_back(word);
  ASSERT_EQ(args.size(), 4u);
  ASSERT_EQ(args[0], "QAPTransfer.exe");
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "QAPCOM_STATE_DIR=" + (f.root / "state").string(),
                                  "XDG_CONFIG_HOME=" + (f.root / "cfg2").string(), "TMPDIR=" + (f.root / "tmp").string(),
                                  "QAPT_REGISTRY_DIR=" + (f.root / "reg2").string(),
                                  "HOME=" + f.root.string(), "PATH=/usr/bin:/bin",
                                  "LSAN_OPTIONS=suppressions=" + std::string(PROJECT_SOURCE_DIR) +
                                      "/tests/lsan.supp:print_suppressions=0"};
  if (const char* asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
  std::vector<char*> av, ev;
  const std::string program = (Cd() / "QAPTransfer.exe").string();
  av.push_back(const_cast<char*>(program.c_str()));
  for (size_t i = 1; i < args.size(); ++i) av.push_back(args[i].data());
  av.push_back(nullptr);
  for (auto& e : env) ev.push_back(e.data());
  ev.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, Cd().c_str());
  const std::string errFile = (f.root / "cd-run.err").string();
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, av.data(), ev.data()) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  const std::string log = ReadText(f.root / "tmp" / "Log.txt");
  EXPECT_EQ(status, 0) << ReadText(errFile) << log;
  // The runtime update (which starts the runtime) and the update file were made from the CD's copies.
  EXPECT_TRUE(fs::exists(f.root / "tmp" / "JT000_0" / "jt000loader.exe")) << log;
  EXPECT_TRUE(fs::exists(Cd() / "upd.qv")) << log;
}


// What Start checks before anything is written. The last two cases generate.
TEST_F(CDGeneration, ChecksOfStart) {
  Put(Src() / "top.xcl", "Remark \"x\"\r\n");
  Put(Src() / "100%.xcl", "Remark \"x\"\r\n");
  Put(Cd() / "sub" / "in.xcl", "Remark \"x\"\r\n");
  struct Case {
    const char* name;
    fs::path source;
    std::string target;
    const char* box;  // a part of the only message box
    bool generated;
  } cases[] = {
      {"missing source", Src() / "none.xcl", f.WindowsForm(Cd()), "Quelldatei existiert nicht \"", false},
      {"source in the target", Src() / "top.xcl", f.WindowsForm(Src()), "nicht gleich wie der Zielpfad", false},
      {"target with a final backslash is the source folder", Src() / "top.xcl", f.WindowsForm(Src()) + "\\",
       "nicht gleich wie der Zielpfad", false},
      {"relative target naming the source folder", Src() / "top.xcl", ".", "nicht gleich wie der Zielpfad", false},
      {"percent sign in the list name", Src() / "100%.xcl", f.WindowsForm(Cd()), "Prozentzeichen", false},
      {"source in a subfolder of the target", Cd() / "sub" / "in.xcl", f.WindowsForm(Cd()),
       "CD Erstellung erfolgreich abgeschlossen.", true},
      {"target with a final backslash", Src() / "top.xcl", f.WindowsForm(Cd()) + "\\",
       "CD Erstellung erfolgreich abgeschlossen.", true},
  };
  for (const Case& c : cases) {
    fs::remove(Cd() / "Start.bat");
    fs::remove(Cd() / "AutoRun.inf");
    wintest::ClearRecords();
    const std::string source = f.WindowsForm(c.source);
    wintest::RespondToDialog(
        IDD_GENERATE_CD,
        [&](HWND h) {
          wintest::TypeText(h, IDC_GCD_SOURCE, source.c_str());
          wintest::TypeText(h, IDC_GCD_TARGET, c.target.c_str());
          wintest::PressButton(h, IDOK);
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    TToolRequest r;
    r.command = ID_GENERATE_CD;
    RunRegisteredTool(r);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_NE(boxes[0].find(c.box), std::string::npos) << c.name << ": " << boxes[0];
    EXPECT_EQ(fs::exists(Cd() / "Start.bat"), c.generated) << c.name;
    EXPECT_EQ(fs::exists(Cd() / "AutoRun.inf"), c.generated) << c.name;
    EXPECT_FALSE(fs::exists(Src() / "Start.bat")) << c.name;
  }
  EXPECT_EQ(ReadText(Cd() / "Start.bat"), "QAPTransfer.exe -automatic -\"top.xcl\" -\"@TEMP_DIR@\\Log.txt\"\r\n");
}

TEST_F(CDGeneration, StartIsEnabledOnlyWithSourceAndTarget) {
  std::vector<bool> enabled;
  wintest::RespondToDialog(
      IDD_GENERATE_CD,
      [&](HWND h) {
        wintest::TypeText(h, IDC_GCD_SOURCE, "");
        wintest::TypeText(h, IDC_GCD_TARGET, "");
        enabled.push_back(wintest::ControlEnabled(h, IDOK));
        wintest::TypeText(h, IDC_GCD_SOURCE, "a.xcl");
        enabled.push_back(wintest::ControlEnabled(h, IDOK));
        wintest::TypeText(h, IDC_GCD_TARGET, "C:\\cd");
        enabled.push_back(wintest::ControlEnabled(h, IDOK));
        wintest::TypeText(h, IDC_GCD_SOURCE, "");
        enabled.push_back(wintest::ControlEnabled(h, IDOK));
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  TToolRequest r;
  r.command = ID_GENERATE_CD;
  RunRegisteredTool(r);
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, false}));
}

// Browsing: the chosen list becomes the source and its folder the base folder; the chosen target
// is stored at once and comes back with the next dialog, as does the error mode of the options.
TEST_F(CDGeneration, BrowsingAndTheStoredTarget) {
  Put(Src() / "lists" / "top.xcl", "Remark \"x\"\r\n");
  fs::create_directories(Cd());
  const std::string list = f.WindowsForm(Src() / "lists" / "top.xcl"), target = f.WindowsForm(Cd());
  std::vector<std::string> seen;
  wintest::AnswerFileDialog({list.c_str()});
  wintest::AnswerFolderBrowser(target.c_str());
  wintest::RespondToDialog(
      IDD_GENERATE_CD,
      [&](HWND h) {
        wintest::TypeText(h, IDC_GCD_TARGET, "");
        wintest::PressButton(h, IDC_GCD_BROWSE_SOURCE);
        seen.push_back(wintest::ControlText(h, IDC_GCD_SOURCE).GetString());
        seen.push_back(wintest::ControlEnabled(h, IDOK) ? "enabled" : "disabled");
        wintest::PressButton(h, IDC_GCD_BROWSE_TARGET);
        seen.push_back(wintest::ControlText(h, IDC_GCD_TARGET).GetString());
        seen.push_back(wintest::ControlEnabled(h, IDOK) ? "enabled" : "disabled");
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  TToolRequest r;
  r.command = ID_GENERATE_CD;
  RunRegisteredTool(r);
  EXPECT_EQ(seen, (std::vector<std::string>{list, "disabled", target, "enabled"}));
  EXPECT_STREQ(g_BaseDirectory.GetString(), f.WindowsForm(Src() / "lists").c_str());

  // The next dialog: the stored target, the error mode of [OptionsGeneral], the open list.
  for (int breakOnError : {0, 1}) {
    CSettingsStore store;
    TOptionsGeneral general{};
    store.ReadOptionsGeneral(general);
    general.OnErrorBreak = breakOnError;
    store.WriteOptionsGeneral(general);
    seen.clear();
    wintest::RespondToDialog(
        IDD_GENERATE_CD,
        [&](HWND h) {
          seen.push_back(wintest::ControlText(h, IDC_GCD_SOURCE).GetString());
          seen.push_back(wintest::ControlText(h, IDC_GCD_TARGET).GetString());
          seen.push_back(IsDlgButtonChecked(h, IDC_GCD_BREAK) ? "break" : "");
          seen.push_back(IsDlgButtonChecked(h, IDC_GCD_CONTINUE) ? "continue" : "");
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    r.listPath = list.c_str();
    RunRegisteredTool(r);
    EXPECT_EQ(seen, (std::vector<std::string>{list, target, breakOnError ? "break" : "", breakOnError ? "" : "continue"}))
        << breakOnError;
  }
}

// An existing start script: Yes replaces it, No keeps it and the generation goes on, Cancel keeps
// it and ends the generation without the auto-run file or the success message.
TEST_F(CDGeneration, TheStartScriptQuestion) {
  Put(Src() / "top.xcl", "Remark \"x\"\r\n");
  const std::string fresh = "QAPTransfer.exe -automatic -\"top.xcl\" -\"@TEMP_DIR@\\Log.txt\"\r\n";
  struct Case {
    const char* name;
    int answer;
    std::string script;
    bool autorun;
  } cases[] = {
      {"Yes", IDYES, fresh, true},
      {"No", IDNO, "old\r\n", true},
      {"Cancel", IDCANCEL, "old\r\n", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(Cd());
    Put(Cd() / "Start.bat", "old\r\n");
    wintest::ClearRecords();
    wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) { wintest::PressButton(h, c.answer); }, 1);
    Generate(Src() / "top.xcl", f.WindowsForm(Cd()));
    EXPECT_EQ(ReadText(Cd() / "Start.bat"), c.script) << c.name;
    EXPECT_EQ(fs::exists(Cd() / "AutoRun.inf"), c.autorun) << c.name;
    EXPECT_EQ(Shown("CD Erstellung erfolgreich"), c.autorun) << c.name;
    EXPECT_TRUE(fs::exists(Cd() / "top.xcl")) << c.name;
  }
}

// With the strip flag a module file lands on the CD without its library sections; the user's
// file is never changed, also when the copy is cancelled at the overwrite question.
TEST_F(CDGeneration, ModuleFilesAreStrippedFromACopy) {
  qvtest::ModuleSpec spec;
  for (int i = 0; i < 10; ++i) spec.sections.push_back(qvtest::Bytes(8, static_cast<uint8_t>(0x10 + i)));
  spec.byte27 = 1;  // library sections from index 1
  spec.byte25 = 9;  // the retained section behind them
  const qvtest::Bytes module = qvtest::BuildModule(spec);
  const std::string bytes(module.begin(), module.end());
  Put(Src() / "lib.QV", bytes);
  Put(Src() / "top.xcl", "Download \"lib.QV\", \"ROM\"\r\n");

  EXPECT_EQ(Generate(Src() / "top.xcl", f.WindowsForm(Cd()), 1, 1), 0);
  EXPECT_EQ(ReadText(Src() / "lib.QV"), bytes);
  const std::string copied = ReadText(Cd() / "lib.QV");
  CQVFile file;
  ASSERT_EQ(file.Parse(reinterpret_cast<const BYTE*>(copied.data()), static_cast<DWORD>(copied.size())), QV_OK);
  EXPECT_EQ(file.GetSectionCount(), 3);
  EXPECT_EQ(file.GetLibrarySectionIndex(), 0);

  // Again into the same folder: Yes to all the runtime files, then Cancel at the module.
  wintest::ClearRecords();
  Put(Cd() / "lib.QV", "old");
  fs::remove(Cd() / "AutoRun.inf");
  int asked = 0;
  wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
    wintest::PressButton(h, ++asked == 1 ? IDC_YES_TO_ALL : IDCANCEL);
  });
  // Yes to all holds for the rest of the generation: the module is overwritten unasked.
  Generate(Src() / "top.xcl", f.WindowsForm(Cd()), 1, 1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadText(Src() / "lib.QV"), bytes);
  EXPECT_NE(ReadText(Cd() / "lib.QV"), "old");

  wintest::ClearResponders();
  Put(Cd() / "lib.QV", "old");
  fs::remove(Cd() / "AutoRun.inf");
  // Runtime files answered one by one with Yes, the module with Cancel.
  const int runtimeFiles = static_cast<int>(std::size(kRuntimeFiles)) + 1 + (fs::exists(kBin / "HWList.txt") ? 1 : 0);
  asked = 0;
  wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
    wintest::PressButton(h, ++asked <= runtimeFiles ? IDYES : IDCANCEL);
  });
  Generate(Src() / "top.xcl", f.WindowsForm(Cd()), 1, 1);
  EXPECT_EQ(asked, runtimeFiles + 1);
  EXPECT_EQ(ReadText(Cd() / "lib.QV"), "old");
  EXPECT_EQ(ReadText(Src() / "lib.QV"), bytes);
  EXPECT_FALSE(fs::exists(Cd() / "AutoRun.inf"));
}

// Every failure ends the generation before the start script, with the files so far left.
TEST_F(CDGeneration, FailuresEndTheGeneration) {
  Put(Src() / "a" / "m.qv", "1");
  Put(Src() / "b" / "m.qv", "2");
  fs::create_directories(f.root / "emptyshared");
  struct Case {
    const char* name;
    std::string list;
    bool emptyShared;
    const char* box;
    bool listWritten;
  } cases[] = {
      {"a runtime file missing", "Remark \"x\"\r\n", true, "QapMan.exe\" nicht gefunden.", false},
      {"a missing Download answered No", "Download \"gone.qv\", \"ROM\"\r\n", false, "gone.qv\" existiert nicht.", true},
      {"two files of one name", "Download \"a\\m.qv\", \"ROM\"\r\nDownload \"b\\m.qv\", \"ROM\"\r\n", false,
       "unter demselben Namen", true},
  };
  for (const Case& c : cases) {
    fs::remove_all(Cd());
    wintest::ClearRecords();
    SetRegistryString("Software\\QV_Automation", "QuVSharedFilesPath",
                      f.WindowsForm(c.emptyShared ? f.root / "emptyshared" : kBin));
    wintest::RespondToMessageBox(nullptr, IDNO, {}, 1);
    Put(Src() / "top.xcl", c.list);
    Generate(Src() / "top.xcl", f.WindowsForm(Cd()));
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_NE(boxes[0].find(c.box), std::string::npos) << c.name << ": " << boxes[0];
    EXPECT_FALSE(fs::exists(Cd() / "Start.bat")) << c.name;
    EXPECT_FALSE(fs::exists(Cd() / "AutoRun.inf")) << c.name;
    EXPECT_EQ(fs::exists(Cd() / "top.xcl"), c.listWritten) << c.name;
  }
}

// Lines that the CD only carries (a bootstrap transfer, a card generation): their files and
// lists in numbered folders, the list's own Download files next to it.
TEST_F(CDGeneration, RewriteOnlyListWithBootstrapAndCardLines) {
  Put(Src() / "os.s3", "S0");
  Put(Src() / "m.qv", "M");
  Put(Src() / "card" / "cf.xcl", "Download \"m2.qv\", \"ROM\"\r\nRemark \"karte\"\r\n");
  Put(Src() / "card" / "m2.qv", "M2");
  Put(Src() / "top.xcl",
      "TransferOSBTL \"os.s3\", \"COM1\"\r\n"
      "CFGenerate \"card\\cf.xcl\", \"1\"\r\n"
      "Download \"m.qv\", \"ROM\"\r\n");
  EXPECT_EQ(Generate(Src() / "top.xcl", f.WindowsForm(Cd()), 0), 0);
  EXPECT_TRUE(Shown("CD Erstellung erfolgreich"));
  StageRuntime(Expected(), "top.xcl");
  WriteText(Expected() / "top.xcl",
            "OnErrorResume\r\nStartQapMan \"LoadLocal\"\r\n\r\n"
            "TransferOSBTL \".\\BTL0\\os.s3\", \"COM1\"\r\n"
            "CFGenerate \".\\CF0\\cf.xcl\", \"1\"\r\n"
            "Download \".\\m.qv\", \"ROM\"\r\n"
            "StopQapMan\r\n");
  fs::create_directories(Expected() / "BTL0");
  WriteText(Expected() / "BTL0" / "os.s3", "S0");
  fs::create_directories(Expected() / "CF0");
  WriteText(Expected() / "CF0" / "cf.xcl", "Download \".\\m2.qv\", \"ROM\"\r\nRemark \"karte\"\r\n");
  WriteText(Expected() / "CF0" / "m2.qv", "M2");
  WriteText(Expected() / "m.qv", "M");
  ExpectSameTree(Expected(), Cd());
}

// A list or module the CD would take that is no readable regular file (a link to nothing, a pipe)
// is asked about as a missing one is: answered No the generation ends, answered Yes the line is
// left out; the CD never holds an empty list in its place.
TEST_F(CDGeneration, ListsAndModulesThatAreNoFilesAreAskedAbout) {
  Put(Src() / "real.xcl", "Remark \"r\"\r\n");
  fs::create_symlink(Src() / "nowhere.xcl", Src() / "dangling.xcl");
  ASSERT_EQ(mkfifo((Src() / "pipe.xcl").c_str(), 0600), 0);
  fs::create_symlink(Src() / "nowhere.qv", Src() / "dangling.qv");
  struct Case {
    const char* name;
    std::string line;
    const char* asked;  // the file the question names
    const char* left;   // what the CD must not hold
  } cases[] = {
      {"an Include of a link to nothing", "Include \"dangling.xcl\"", "dangling.xcl", "Inc1"},
      {"an Include of a pipe", "Include \"pipe.xcl\"", "pipe.xcl", "Inc1"},
      {"the list of a card line, a link to nothing", "CFGenerate \"dangling.xcl\", \"1\"", "dangling.xcl", "CF0"},
      {"the list of a remote install, a pipe",
       "RemoteInstallGenerate \"pipe.xcl\", \"out\\jtnbcfg.xml\", \"\", \"\", \"A1\", \"Node=3\", \"SAFE\", \"\"",
       "pipe.xcl", "RemoteInstall0"},
      {"a module, a link to nothing", "Download \"dangling.qv\", \"ROM\"", "dangling.qv", "dangling.qv"},
  };
  for (const Case& c : cases) {
    for (int answer : {IDNO, IDYES}) {
      const std::string what = std::string(c.name) + (answer == IDYES ? ", answered Yes" : ", answered No");
      fs::remove_all(Cd());
      wintest::ClearRecords();
      wintest::ClearResponders();
      wintest::RespondToMessageBox(nullptr, answer, {}, 1);
      Put(Src() / "top.xcl", "Include \"real.xcl\"\r\n" + c.line + "\r\n");
      Generate(Src() / "top.xcl", f.WindowsForm(Cd()));
      const std::vector<std::string> boxes = Boxes();
      ASSERT_GE(boxes.size(), 1u) << what;
      EXPECT_NE(boxes[0].find(std::string(c.asked) + "\" existiert nicht."), std::string::npos) << what << ": " << boxes[0];
      EXPECT_FALSE(fs::exists(Cd() / c.left)) << what;
      EXPECT_EQ(Shown("CD Erstellung erfolgreich"), answer == IDYES) << what;
      if (answer == IDYES) {
        // The line is left out, the rest of the list is on the CD.
        EXPECT_EQ(ReadText(Cd() / "top.xcl"),
                  "OnErrorBreak\r\nStartQapMan \"LoadLocal\"\r\n\r\nInclude \".\\Inc0\\real.xcl\"\r\nStopQapMan\r\n")
            << what;
      }
    }
  }
}

// A folder the CD copies whole (a CFRestoreFiles backup, a JT000 system folder) that holds two
// names differing only in case is refused naming both: the card or runtime the CD's list writes
// to would hold one of them.
TEST_F(CDGeneration, AFolderWithNamesThatDifferOnlyInCaseIsRefused) {
  Put(Src() / "bk" / "USER" / "Dup.txt", "one");
  Put(Src() / "bk" / "USER" / "DUP.TXT", "two");
  Put(Src() / "sys" / "Sub" / "a.dat", "a");
  Put(Src() / "sys" / "SUB" / "b.dat", "b");
  struct Case {
    const char* line;
    const char* first;
    const char* second;
  } cases[] = {
      {"CFRestoreFiles \"bk\", \"*\", \"1\"", "USER\\DUP.TXT", "USER\\Dup.txt"},
      {"JT000 \"Update\", \"SourcePath='sys' DestinationPath='C:\\rt' Start=0\"", "sys\\SUB", "sys\\Sub"},
  };
  for (const Case& c : cases) {
    fs::remove_all(Cd());
    wintest::ClearRecords();
    Put(Src() / "top.xcl", std::string(c.line) + "\r\n");
    Generate(Src() / "top.xcl", f.WindowsForm(Cd()));
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.line;
    EXPECT_NE(boxes[0].find(std::string(c.first) + "\" und \""), std::string::npos) << c.line << ": " << boxes[0];
    EXPECT_NE(boxes[0].find(std::string(c.second) + "\" unterscheiden sich nur in der Groß-/Kleinschreibung"),
              std::string::npos)
        << c.line << ": " << boxes[0];
    EXPECT_FALSE(Shown("CD Erstellung erfolgreich")) << c.line;
    EXPECT_FALSE(fs::exists(Cd() / "Start.bat")) << c.line;
  }
}

}  // namespace

}  // namespace test_cd_generator
