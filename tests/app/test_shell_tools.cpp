// The Extras launchers: greyed until their tool is registered, the save offer, the check for
// downloads into volatile memory, the base-folder guard, the CD tool's installation check and the
// HDD/CF connection record's round trip through the connection editor.
#include "core/process.h"
#include "core/settings.h"
#include "platform/registry.h"
#include "platform/win/msgbox.h"
#include "tests/app/shell_fixture.h"

namespace test_shell_tools {

using namespace shelltest;

namespace {

// The recorders are handed to RegisterTool as plain functions and cannot capture anything, so the
// requests they get are collected in this one function-local list. It outlives the fixtures, which
// is why ToolFixture empties it on construction.
std::vector<TToolRequest>& Requests() {
  static std::vector<TToolRequest> r;
  return r;
}
// Keeps a copy of the request, so a test can still examine it after the launching command has
// returned, and answers IDOK as a confirmed tool dialog would.
int RecordTool(const TToolRequest& r) {
  Requests().push_back(r);
  return IDOK;
}
// A tool that moves the base folder, as a tool dialog may.
int MovingTool(const TToolRequest& r) {
  Requests().push_back(r);
  // The change is left in place on purpose: putting the old folder back is the launcher's job, and
  // the CompactFlash test checks just that.
  g_BaseDirectory = "C:\\woanders";
  return IDOK;
}

// Gives each test its own registry folder below the fixture's root and an empty request list, so
// an installation marked by one test is not seen by the next. The base class is constructed first,
// so its folder can already be used in this constructor.
struct ToolFixture : ShellFixture {
  fs::path registry;
  ToolFixture() {
    Requests().clear();
    registry = folder.root / "registry";
    fs::create_directories(registry);
    setenv("QAPT_REGISTRY_DIR", registry.c_str(), 1);
  }
  ~ToolFixture() {
    // Tool registrations belong to the process and not to the fixture. All eight ids are taken
    // back whether or not the test registered them, because the greying test expects to start with
    // none. An id used by a new test has to be added here.
    for (UINT id : {32798u, 32800u, 2083u, 2060u, 32987u, 32988u, 32891u, 57645u}) UnregisterTool(id);
    unsetenv("QAPT_REGISTRY_DIR");
  }
  // Writes the version value that lets the CD command pass its installation check. It works on the
  // registry folder set by the constructor, so the mark vanishes from view with the fixture.
  void MarkInstalled() {
    HKEY k;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\QV_Automation\\QAP", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    // The size counts the terminating zero: three characters of "1.0" plus one make 4 bytes.
    RegSetValueEx(k, "ProgrVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.0"), 4);
    RegCloseKey(k);
  }
};

TEST(ShellTools, VolatileDownloadCheckReadsOnlyTheListsOwnLines) {
  struct Case {
    const char* name;
    const char* content;
    bool warns;
  };
  const Case cases[] = {
      {"DRAM in lower case with blanks", "Download \"a.qv\", \" dram \"\r\n", true},
      {"RAM", "DOWNLOAD \"a.qv\", \"RAM\"\r\n", true},
      {"DRAM2 is no volatile memory", "Download \"a.qv\", \"DRAM2\"\r\n", false},
      {"ROM", "Download \"a.qv\", \"ROM\"\r\n", false},
      {"an Include is not read", "Include \"inner.xcl\"\r\n", false},
      {"the last line without line end", "Stop\r\nDownload \"a.qv\", \"RAM\"", true},
  };
  ProgramFolder folder;
  // The included list does hold a download into RAM, so the Include case would warn if the check
  // followed the Include line.
  WriteText(folder.Work() / "inner.xcl", "Download \"a.qv\", \"RAM\"\r\n");
  for (const Case& c : cases) {
    WriteText(folder.Work() / "l.xcl", c.content);
    // The BOOL is turned into a bool before the comparison, so any nonzero result counts as a
    // warning.
    EXPECT_EQ(ListHasVolatileDownload(folder.WindowsForm(folder.Work() / "l.xcl").c_str()) != FALSE, c.warns) << c.name;
  }
}

// Each id is checked before and after its own registration while the earlier ids stay registered.
// So 2083 must still be grey although 32800 already has its tool, which shows that one launcher
// does not enable another.
TEST(ShellTools, LaunchersAreGreyedUntilTheirToolExists) {
  ToolFixture f;
  for (UINT id : {32798u, 32800u, 2083u, 2060u, 32987u, 32988u, 32891u, 57645u}) {
    CCmdUI ui(id);
    f.frame->UpdateCommand(ui);
    EXPECT_FALSE(ui.m_bEnabled) << id;
    RegisterTool(id, &RecordTool);
    // A fresh CCmdUI is used, so the state read here cannot be left over from the first update.
    CCmdUI now(id);
    f.frame->UpdateCommand(now);
    // The HDD/CF utility also needs the connection editor's HDD/CF mode.
    EXPECT_EQ(now.m_bEnabled != FALSE, id != 57645u) << id;
  }
}

TEST(ShellTools, CompactFlashWarnsAndGuardsTheBaseFolder) {
  ToolFixture f;
  RegisterTool(32800, &MovingTool);
  WriteText(f.folder.Work() / "cf.xcl", "Download \"a.qv\", \"DRAM\"\r\n");
  ASSERT_TRUE(f.doc->OnOpenDocument(f.Win("cf.xcl").c_str()));
  f.doc->SetPathName(f.Win("cf.xcl").c_str());
  CString before = g_BaseDirectory;
  CString q;
  q.LoadString(32946);
  // The answer must be in place before the command, because the box comes up and is answered while
  // the command runs. No stops the launch before the tool is reached; Yes, set for the second
  // launch, lets it through.
  wintest::RespondToMessageBox(q, IDNO, {}, 1);
  f.Command(32800);
  EXPECT_TRUE(Requests().empty());
  wintest::RespondToMessageBox(q, IDYES, {}, 1);
  f.Command(32800);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(std::string(Requests()[0].listPath.GetString()), f.Win("cf.xcl"));
  // MovingTool has set the folder to C:\woanders by now, so equality holds only if the launcher
  // restored the earlier value.
  EXPECT_EQ(std::string(g_BaseDirectory.GetString()), std::string(before.GetString()));
}

// The scan of the list decides: a JT000 line sends the CompactFlash command to the PC-runtime
// tool with the line's destination and the automatic flag; the PC-runtime command always opens
// that tool, without the flag.
TEST(ShellTools, GeneratorLaunchersFollowTheScannedTarget) {
  struct Case {
    const char* name;
    const char* list;
    UINT command;
    // The id expected in the recorded request, as opposed to the command sent. They differ in the
    // first case alone: 32800 is sent and 2083 is recorded.
    UINT tool;
    const char* destination;
    BOOL automatic;
  };
  const char* jt000 = "JT000 \"CreateStructure\", \"SourceFile='a.xcl' DestinationPath='rt' Start=0\"\r\n";
  // ROM is not volatile memory, so no download warning gets in the way of the launch.
  const char* plain = "Download \"a.qv\", \"ROM\"\r\n";
  const Case cases[] = {
      {"CompactFlash command on a PC-runtime list", jt000, 32800, 2083, "rt", TRUE},
      {"CompactFlash command on a controller list", plain, 32800, 32800, "", FALSE},
      {"PC-runtime command on a PC-runtime list", jt000, 2083, 2083, "rt", FALSE},
      {"PC-runtime command on a controller list", plain, 2083, 2083, "", FALSE},
  };
  for (const Case& c : cases) {
    ToolFixture f;
    // Both ids share one recorder, so the command field of the request is what tells which tool
    // was launched.
    RegisterTool(32800, &RecordTool);
    RegisterTool(2083, &RecordTool);
    WriteText(f.folder.Work() / "g.xcl", c.list);
    ASSERT_TRUE(f.doc->OnOpenDocument(f.Win("g.xcl").c_str())) << c.name;
    f.doc->SetPathName(f.Win("g.xcl").c_str());
    f.Command(c.command);
    ASSERT_EQ(Requests().size(), 1u) << c.name;
    const TToolRequest& r = Requests()[0];
    EXPECT_EQ(r.command, c.tool) << c.name;
    EXPECT_EQ(std::string(r.listPath.GetString()), f.Win("g.xcl")) << c.name;
    // The destination is resolved against the list's folder.
    std::string want = *c.destination ? f.Win(c.destination) : "";
    EXPECT_EQ(std::string(r.destination.GetString()), want) << c.name;
    EXPECT_EQ(r.automatic, c.automatic) << c.name;
  }
}

// Only 32800 has a tool here. The JT000 line redirects the command to 2083, and the launcher must
// report the absent tool instead of falling back to the CompactFlash one.
TEST(ShellTools, PCRuntimeListWithoutItsToolSaysSoAndRunsNothing) {
  ToolFixture f;
  RegisterTool(32800, &RecordTool);
  WriteText(f.folder.Work() / "g.xcl", "JT000 \"Update\", \"SourcePath='src' DestinationPath='rt' Start=1\"\r\n");
  ASSERT_TRUE(f.doc->OnOpenDocument(f.Win("g.xcl").c_str()));
  f.doc->SetPathName(f.Win("g.xcl").c_str());
  f.Command(32800);
  EXPECT_TRUE(Requests().empty());
  auto boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.Find("JT000 Runtime Struktur"), -1);
}

TEST(ShellTools, SaveOfferAnsweredNoRunsOnTheSavedFile) {
  ToolFixture f;
  RegisterTool(2060, &RecordTool);
  WriteText(f.folder.Work() / "r.xcl", "Stop\r\n");
  ASSERT_TRUE(f.doc->OnOpenDocument(f.Win("r.xcl").c_str()));
  f.doc->SetPathName(f.Win("r.xcl").c_str());
  // The insertion makes the document differ from its file, which is what triggers the save offer
  // on launch.
  f.view->InsertLines("Coldstart \"5\"");
  CString q;
  q.LoadString(32839);
  wintest::RespondToMessageBox(q, IDNO, {}, 1);
  f.Command(2060);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(ReadText(f.folder.Work() / "r.xcl"), "Stop\r\n");
  // Declining the offer must not clear the modified state, otherwise the second launch would have
  // nothing to offer and the Yes branch would go untested.
  EXPECT_TRUE(f.doc->IsModified());
  wintest::RespondToMessageBox(q, IDYES, {}, 1);
  f.Command(2060);
  // The rows are Stop, Coldstart and the empty last row, each written with its own line end, hence
  // the two line ends at the close.
  EXPECT_EQ(ReadText(f.folder.Work() / "r.xcl"), "Stop\r\nColdstart \"5\"\r\n\r\n");
}

TEST(ShellTools, CDNeedsTheCommunicationSoftware) {
  ToolFixture f;
  RegisterTool(32798, &RecordTool);
  f.Command(32798);
  EXPECT_TRUE(Requests().empty());
  auto boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.Find("ist nicht installiert"), -1);
  f.MarkInstalled();
  // The same frame now launches the tool, so the installation check is made anew at each command
  // and not remembered from the refusal.
  f.Command(32798);
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_TRUE(Requests()[0].listPath.IsEmpty());  // the list was never saved
}

// Follows the record through the whole chain: the stored record becomes the editor's preset, the
// line the editor returns is split into the tool request, and the same values are written back to
// the store. The editor is replaced by a callback, registered anew for each of the three outcomes.
TEST(ShellTools, HddCfConnectionRecordRoundTrip) {
  ToolFixture f;
  RegisterTool(57645, &RecordTool);
  fs::create_directories(f.folder.root / "cfg" / "QV" / "QAPTransfer");
  THDDCFConnection rec{};
  snprintf(rec.Connection.DeviceParam, sizeof rec.Connection.DeviceParam, "/IF=COM2");
  snprintf(rec.Connection.CPUParam, sizeof rec.Connection.CPUParam, "/CN=3");
  rec.RemoteConnection = 1;
  rec.HostType = 0;
  snprintf(rec.IPAddress, sizeof rec.IPAddress, "10.1.2.3");
  rec.Port = 8000;
  {
    CSettingsStore store;
    ASSERT_TRUE(store.WriteHDDCFConnection(rec));
  }
  TConnectionLineParams seen{};
  bool opened = false;
  // This callback refers to locals of the test, so it must not stay registered after the test
  // ends. The later registrations under the same key take its place, and the last one captures
  // nothing.
  CEditorRegistry::Instance().Register(EDITOR_CONNECTION_HDDCF, [&](const TXclRecord* preset, const CString&,
                                                                     const TEditorContext&, CStringArray& out) {
    opened = preset && std::holds_alternative<TConnectionLineParams>(*preset);
    if (opened) seen = std::get<TConnectionLineParams>(*preset);
    out.Add("Connection \"/IF=COM4\", \"/CN=5\", \"WT=30\", \"IP=plc-host PN=9000\"");
    return IDOK;
  });
  f.Command(57645);
  ASSERT_TRUE(opened);
  EXPECT_STREQ(seen.deviceDescriptor, "/IF=COM2");
  EXPECT_STREQ(seen.cpuDescriptor, "/CN=3");
  EXPECT_STREQ(seen.ipAddress, "10.1.2.3");  // host type 0: the address goes to the IP field
  EXPECT_STREQ(seen.port, "8000");
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(std::string(Requests()[0].deviceParam.GetString()), "/IF=COM4");
  EXPECT_EQ(std::string(Requests()[0].cpuParam.GetString()), "/CN=5");
  EXPECT_EQ(std::string(Requests()[0].remoteText.GetString()), "IP=plc-host PN=9000");
  CSettingsStore store;
  THDDCFConnection back{};
  store.ReadHDDCFConnection(back);
  EXPECT_STREQ(back.Connection.DeviceParam, "/IF=COM4");
  EXPECT_EQ(back.RemoteConnection, 1);
  EXPECT_EQ(back.HostType, 1);
  EXPECT_STREQ(back.IPAddress, "plc-host");
  EXPECT_EQ(back.Port, 9000);
  // With the remote connection off the address and port shown are kept from the fields line.
  Requests().clear();
  CEditorRegistry::Instance().Register(EDITOR_CONNECTION_HDDCF, [](const TXclRecord*, const CString&,
                                                                    const TEditorContext&, CStringArray& out) {
    out.Add("Connection \"/IF=COM4\", \"/CN=5\", \"WT=30\"");
    out.Add("Connection \"/IF=COM4\", \"/CN=5\", \"WT=30\", \"IP=10.1.2.3 PN=20000\"");
    return IDOK;
  });
  f.Command(57645);
  ASSERT_EQ(Requests().size(), 1u);
  // The first returned line has no remote part, so the tool gets an empty text; the second line
  // serves only to fill the stored address and port, here 20000.
  EXPECT_EQ(std::string(Requests()[0].remoteText.GetString()), "");
  store.ReadHDDCFConnection(back);
  EXPECT_EQ(back.RemoteConnection, 0);
  EXPECT_EQ(back.HostType, 0);
  EXPECT_STREQ(back.IPAddress, "10.1.2.3");
  EXPECT_EQ(back.Port, 20000);
  // Cancel: nothing runs, nothing is written.
  Requests().clear();
  CEditorRegistry::Instance().Register(EDITOR_CONNECTION_HDDCF, [](const TXclRecord*, const CString&,
                                                                    const TEditorContext&, CStringArray&) { return IDCANCEL; });
  f.Command(57645);
  EXPECT_TRUE(Requests().empty());
}

TEST(ShellTools, LogFileCommandsResolveAgainstTheBaseFolder) {
  ToolFixture f;
  // The log name is a process-wide global, so it is saved here and put back at the end for the
  // tests that follow.
  CString savedLog = g_LogFileName;
  g_LogFileName = "Log.txt";
  g_BaseDirectory = f.Win("").c_str();
  WriteText(f.folder.Work() / "Log.txt", "log");
  EXPECT_EQ(std::string(CQAPTransferView::LogFilePath().GetString()), f.Win("Log.txt"));
  CString q;
  q.LoadString(32820);
  wintest::RespondToMessageBox(q, IDYES, {}, 1);
  f.Command(32805);
  EXPECT_FALSE(fs::exists(f.folder.Work() / "Log.txt"));
  // Missing now: 32806 with the name.
  f.Command(32804);
  auto boxes = wintest::MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  // The delete question came up earlier in this test, so the last box is the one to look at.
  EXPECT_NE(boxes.back().text.Find("Log-Datei"), -1);
  g_LogFileName = savedLog;
}

// Show log file on a desktop that shows nothing: a box says that the log could not be shown and
// where it is. The desktop's opener is a script that notes the name it got and ends with the code
// a desktop without a viewer gives, or is missing.
TEST(ShellTools, ShowLogFileSaysWhereTheLogIsWhenNoViewerShowsIt) {
  struct Case {
    const char* what;
    int exitCode;  // -1: no opener at all
    bool told;
  } cases[] = {{"a viewer showed it", 0, false}, {"no viewer for the file", 3, true}, {"no opener", -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case brings a new folder, so a seen.txt written in one case cannot
    // satisfy the wait in another.
    ToolFixture f;
    CString savedLog = g_LogFileName;
    g_LogFileName = "Log.txt";
    g_BaseDirectory = f.Win("").c_str();
    WriteText(f.folder.Work() / "Log.txt", "log");
    const fs::path opener = f.folder.root / "opener.sh", seen = f.folder.root / "seen.txt";
    const fs::path failing = f.folder.root / "failing.sh";
    // The name is written beside and moved in place, so the file the test waits for is whole once it
    // exists, however slowly the opener runs.
    WriteText(opener, "#!/bin/sh\necho \"$1\" > '" + seen.string() + ".part' && mv '" + seen.string() + ".part' '" +
                          seen.string() + "'\nexit " + std::to_string(c.exitCode) + "\n");
    WriteText(failing, "#!/bin/sh\nexit 4\n");
    fs::permissions(opener, fs::perms::owner_all);
    fs::permissions(failing, fs::perms::owner_all);
    // The name no-opener is never created, so starting it fails outright, whereas the script with
    // code 3 starts, notes the name and then reports failure.
    wintest::SetDesktopOpener(c.exitCode < 0 ? (f.folder.root / "no-opener").c_str() : opener.c_str());
    wintest::ClearRecords();
    f.Command(32804);
    if (c.told) {
      // The opener's result arrives after the command has returned, so the test keeps the message
      // loop running until a box appears, for 30 seconds at most.
      wintest::RunUntil([] { return !wintest::MessageBoxes().empty(); }, 30000);
      const auto boxes = wintest::MessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].text.Find("konnte nicht angezeigt werden"), -1) << boxes[0].text.GetString();
      EXPECT_NE(boxes[0].text.Find(f.Win("Log.txt").c_str()), -1) << "the box says where the log is";
      // The type also carries the button bits; the mask leaves the icon alone for the comparison.
      EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
    } else {
      wintest::RunUntil([&] { return fs::exists(seen); }, 30000);
      ASSERT_TRUE(fs::exists(seen));
      EXPECT_EQ(ReadText(seen), (f.folder.Work() / "Log.txt").string() + "\n") << "the opener got the log's name";
      // A failing opener afterwards is told once: the shown log told nothing.
      wintest::SetDesktopOpener(failing.c_str());
      f.Command(32804);
      wintest::RunUntil([] { return !wintest::MessageBoxes().empty(); }, 30000);
      EXPECT_EQ(wintest::MessageBoxes().size(), 1u);
    }
    // The opener setting outlives the fixture, so it is reset before the scripts' folder goes
    // away.
    wintest::SetDesktopOpener(nullptr);
    g_LogFileName = savedLog;
  }
}

}  // namespace

}  // namespace test_shell_tools
