// The remote-install tool of the Extras menu, driven by scripted answers: the checks of Start
// with their texts, runs into a server folder, a card folder and a USB drive of the disk table
// with the partition lines each choice gives, the settings kept for the next opening, and a
// cancel at the overwrite question that leaves the old boot-settings file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/deploytools.h"
#include "app/remoteinstalldlg.h"
#include "app/shellcommands.h"
#include "compactflash/cfengine.h"
#include "core/globals.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"
#include "platform/win/commdlg.h"
#include "platform/win/seams.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_remoteinstall.h"
#include "resources/resource.h"
#include "resources/resources.h"
#include "tests/app/run_program.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/support/filekinds.h"

namespace test_remoteinstall_tool {

using namespace apptest;

namespace {

// The number each test puts into its TToolRequest. RunRegisteredTool finds the tool by it, so it
// has to match the number RegisterDeployTools registers; RegisteredUnderItsExtrasCommand checks
// just that.
const UINT kRemoteInstallCommand = 2060;

// Copies by range, not as a C string, so the zero bytes in modules and update files survive the
// way through WriteText.
std::string Bytes(const updtest::Bytes& b) { return std::string(b.begin(), b.end()); }

// Runs the tool inside the test process. The base directory, the environment and the queued dialog
// answers are therefore shared by the whole process, and SetUp points them at this test's own
// ProgramFolder. A test queues its answers first, calls Open, and afterwards looks at the message
// boxes recorded and the files written below f.Work().
class RemoteInstallTool : public ::testing::Test {
protected:
  void SetUp() override {
    InstallResources();
    RegisterDeployTools();
    wintest::ClearResponders();
    wintest::ClearRecords();
    // Settings kept below the configuration home stay inside this test's folder. Two Open calls in
    // one test share them, which TheNextOpeningShowsTheStoredChoices needs.
    setenv("XDG_CONFIG_HOME", (f.root / "cfg").c_str(), 1);
    fs::create_directories(f.root / "tmp");
    // A std::string must not be built from the null that getenv returns for an unset variable, so
    // unset becomes an empty string here. The copy has to be taken before setenv replaces the
    // value.
    savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", (f.root / "tmp").c_str(), 1);
    savedBase = g_BaseDirectory;
    // The lists name their files without a folder, so they are looked up from here. Browsing for a
    // list moves this global, which is why TearDown puts the saved value back.
    g_BaseDirectory = f.WindowsForm(f.Work()).c_str();
    using namespace updtest;
    // Both update files get the same content. Where app.xcl and tq.xcl behave differently, for
    // example in offering partitions, the difference comes from the file name: JT894_01.qv gives
    // the target JT894 and stations such as JT894_4, TQ639_01.qv gives stations such as TQ639_3.
    for (const char* name : {"JT894_01.qv", "TQ639_01.qv"})
      WriteText(f.Work() / name, Bytes(UpdateFile({VersionSection("V4.10", "C:/BOOT/jtboot.bin", "C:\\qvm", "C:\\sys"),
                                                    ImageSection(Pattern(100, 3)),
                                                    ModuleRecords("/QvmSection", {{"qvm1.qv", Module("QVM1", 40)}})})));
    WriteText(f.Work() / "rom.qv", Bytes(Module("rom.qv", 20)));
    WriteText(f.Work() / "app.xcl", "Download \"JT894_01.qv\", \"ROM\"\r\nDownload \"rom.qv\", \"ROM\"\r\n");
    WriteText(f.Work() / "tq.xcl", "Download \"TQ639_01.qv\", \"ROM\"\r\nDownload \"rom.qv\", \"ROM\"\r\n");
    // The list without an update file: the tool finds no target in it and cannot offer a system
    // update.
    WriteText(f.Work() / "plain.xcl", "Download \"rom.qv\", \"ROM\"\r\n");
  }
  void TearDown() override {
    // An answer that a failed test never used would otherwise reply to a dialog of the next test.
    wintest::ClearResponders();
    g_BaseDirectory = savedBase;
    // Empty stands for a variable that was not set, so it is removed instead of being set to an
    // empty path.
    if (savedTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp.c_str(), 1);
  }
  std::string Win(const fs::path& p) const { return f.WindowsForm(p); }
  // Opens the tool on a list; the script acts in the dialog, then the dialog is closed.
  void Open(const std::string& list, const std::function<void(HWND)>& script) {
    // The answer is queued before the tool runs, because RunRegisteredTool comes back only when
    // the dialog is closed. Start leaves the dialog open, after a refusal as well as after a
    // finished run, so the IDCANCEL press after the script is what ends it. Dialogs that open on
    // top, such as the overwrite question, need an answer of their own.
    wintest::RespondToDialog(IDD_GENERATE_REMOTE_INSTALL, [&](HWND h) {
      script(h);
      wintest::PressButton(h, IDCANCEL);
    }, 1);
    TToolRequest r;
    r.command = kRemoteInstallCommand;
    // With an empty name the request carries no list path, as when the tool is opened without a
    // list. The browse test and the "no list" case use this.
    if (!list.empty()) r.listPath = Win(f.Work() / list).c_str();
    EXPECT_EQ(RunRegisteredTool(r), 0);
  }
  // Gives the texts in the order the boxes appeared since the last ClearRecords. Comparing the
  // whole vector also catches a box too many or one that is missing.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : wintest::MessageBoxes()) texts.push_back(b.text.GetString());
    return texts;
  }
  // The medium and its target: a server configuration file, a card folder.
  void ServerMedium(HWND h, const std::string& config = "srv/jtnbcfg.xml") {
    // The medium is chosen first, as the dialog shows the configuration field for this medium and
    // hides it for USB. The structure is written beside the configuration file, while the FTP
    // folder becomes the prefix of the Include names: station TQ639_3 lies in srv/TQ639_3 and is
    // named ftp/TQ639_3/TQ639_3.xml.
    wintest::SetCheck(h, IDC_RID_DHCP, 1);
    wintest::TypeText(h, IDC_RID_CONFIG_FILE, Win(f.Work() / config).c_str());
    wintest::TypeText(h, IDC_RID_FTP_FOLDER, "ftp");
  }
  // The folder is typed exactly as given, so callers pass the Windows form, or an empty text to
  // provoke the refusal.
  void CardMedium(HWND h, const std::string& folder) {
    wintest::SetCheck(h, IDC_RID_CF, 1);
    wintest::TypeText(h, IDC_RID_CF_FOLDER, folder.c_str());
  }
  // Fills in what both updates need. The tests call it before a case's own changes, so that a case
  // can take back a single value and leave the rest valid.
  void Versions(HWND h) {
    wintest::SetCheck(h, IDC_RID_SYSTEM_UPDATE, 1);
    wintest::TypeText(h, IDC_RID_SYSTEM_VERSION, "V4.10");
    wintest::SetCheck(h, IDC_RID_APP_UPDATE, 1);
    wintest::TypeText(h, IDC_RID_APP_VERSION, "A1");
  }
  ProgramFolder f;
  // TMPDIR as it was before the test; empty when it was not set.
  std::string savedTmp;
  CString savedBase;
};

TEST_F(RemoteInstallTool, RegisteredUnderItsExtrasCommand) { EXPECT_TRUE(IsToolRegistered(kRemoteInstallCommand)); }

TEST_F(RemoteInstallTool, StartRefusesIncompleteInputWithItsText) {
  fs::create_directories(f.Work() / "card" / "jtnbcfg.xml");  // a folder where the file must go
  // Each case spoils one thing in input that is otherwise filled in. The text is a part of the
  // expected message, since some messages also carry a path that differs from run to run.
  struct Case {
    const char* name;
    std::string list;
    std::function<void(HWND)> set;
    const char* text;
  } cases[] = {
      {"no list", "", [](HWND) {}, "Keine Quelldatei ausgewählt."},
      {"list missing", "gone.xcl", [](HWND) {}, "gone.xcl\" existiert nicht."},
      {"percent sizes not 100", "tq.xcl",
       [&](HWND h) {
         // The case uses tq.xcl because the JT894 target of app.xcl has the partition box
         // disabled. The typed sizes make 30 + 35 + 10 = 75, so the sum would be 100 only if the
         // DATA2 field, which is not typed here, held 25.
         ServerMedium(h);
         wintest::SetCheck(h, IDC_RID_CREATE_PARTITIONS, 1);
         wintest::SetCheck(h, IDC_RID_DYNAMIC_SIZES, 1);
         wintest::TypeText(h, IDC_RID_SIZE_SYSTEM, "30");
         wintest::TypeText(h, IDC_RID_SIZE_DATA1, "35");
         wintest::TypeText(h, IDC_RID_SIZE_USER, "10");
       },
       "Die Summe der Partitionsgrößen muss exakt 100% ergeben!"},
      {"user folder to copy into no USER partition", "tq.xcl",
       [&](HWND h) {
         // SetUp makes no folder named "user", yet the message expected is the one about the
         // partition size. As one box is allowed per case, the size has to be reported ahead of
         // the missing folder.
         ServerMedium(h);
         wintest::SetCheck(h, IDC_RID_CREATE_PARTITIONS, 1);
         wintest::SetCheck(h, IDC_RID_COPY_FOLDER, 1);
         wintest::TypeText(h, IDC_RID_USER_FOLDER, "user");
         wintest::TypeText(h, IDC_RID_SIZE_USER, "0");
       },
       "Die USER-Partition muss mindestens 1MB groß sein"},
      {"copy box without folder", "app.xcl", [](HWND h) { wintest::SetCheck(h, IDC_RID_COPY_FOLDER, 1); },
       "Kein Verzeichnis für die USER Partition angegeben."},
      {"system version empty", "app.xcl", [](HWND h) { wintest::TypeText(h, IDC_RID_SYSTEM_VERSION, ""); },
       "Keine Systemversion angegebem."},
      {"application version empty", "app.xcl",
       [](HWND h) {
         // Takes the system update out, so the empty application version is what Start has to
         // object to.
         wintest::SetCheck(h, IDC_RID_SYSTEM_UPDATE, 0);
         wintest::TypeText(h, IDC_RID_APP_VERSION, "");
       },
       "Keine Applikationsversion angegebem."},
      {"system update without an update file", "plain.xcl",
       [](HWND h) {
         // The opening found no target: no partitions, no system update until the user asks.
         EXPECT_FALSE(wintest::ControlEnabled(h, IDC_RID_CREATE_PARTITIONS));
         EXPECT_EQ(wintest::ControlText(h, IDC_RID_CPU_TYPE), CString(""));
       },
       "Ein JT Update mittels JT Remote Install ist nicht möglich"},
      {"no USB drive chosen", "app.xcl", [](HWND h) { wintest::SetCheck(h, IDC_RID_USB, 1); }, "Kein USB Gerät ausgewählt."},
      {"no configuration file", "app.xcl",
       [](HWND h) {
         wintest::SetCheck(h, IDC_RID_DHCP, 1);
         wintest::TypeText(h, IDC_RID_CONFIG_FILE, "");
       },
       "Keine Remote Install Konfigurationsdatei angegeben."},
      {"no card folder", "app.xcl", [&](HWND h) { CardMedium(h, ""); }, "Kein Zielverzeichnis angegeben."},
      {"boot settings not writable", "app.xcl", [&](HWND h) { CardMedium(h, Win(f.Work() / "card")); },
       "jtnbcfg.xml\" kann nicht schreibend geöffnet werden."},
      {"node 0", "app.xcl",
       [&](HWND h) {
         ServerMedium(h);
         wintest::TypeText(h, IDC_RID_IDENT, "0");
       },
       "Die angegebene Knotennummer ist ungültig."},
      {"MAC address too short", "app.xcl",
       [&](HWND h) {
         ServerMedium(h);
         // For the server medium the kinds are 0 node number, 1 MAC address, 2 host name and 3
         // default target.
         wintest::SelectComboIndex(h, IDC_RID_IDENT_KIND, 1);
         EXPECT_TRUE(wintest::ControlVisible(h, IDC_RID_MAC_EXAMPLE));
         wintest::TypeText(h, IDC_RID_IDENT, "00-11-22");
       },
       "Die angegebene MAC ID ist ungültig."},
      {"host name empty", "app.xcl",
       [&](HWND h) {
         CardMedium(h, Win(f.Work() / "card2"));
         // The list of kinds depends on the medium: index 1 is the host name for a card but the
         // MAC address for a server. Choose the medium before the index, or the wrong kind is
         // tested.
         wintest::SelectComboIndex(h, IDC_RID_IDENT_KIND, 1);
         wintest::TypeText(h, IDC_RID_IDENT, "");
       },
       "Der angegebene Hostname ist ungültig."},
  };
  // The records are cleared for each case, so the single box counted below belongs to it. Versions
  // runs before the case's own step; the other way round it would fill in again what the case has
  // emptied.
  for (const Case& c : cases) {
    wintest::ClearRecords();
    Open(c.list, [&](HWND h) {
      Versions(h);
      c.set(h);
      wintest::PressButton(h, IDC_RID_START);
      EXPECT_TRUE(wintest::ControlVisible(h, IDC_RID_START)) << c.name << ": the dialog stays open";
    });
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_NE(boxes[0].find(c.text), std::string::npos) << c.name << ": " << boxes[0];
    EXPECT_FALSE(fs::exists(f.Work() / "srv")) << c.name;
  }
  // is_empty throws for a path that does not exist, so this line also needs the "host name empty"
  // case to have made the folder.
  EXPECT_TRUE(fs::is_empty(f.Work() / "card2")) << "the card folder is made, nothing written into it";
}

// A user folder to copy that is no folder whose files can be read is refused at Start with a box
// that names it and why; nothing is made, not even the card folder. A sound folder is installed.
TEST_F(RemoteInstallTool, AUserFolderThatCannotBeReadIsRefusedBeforeAnythingIsWritten) {
  using filekinds::TKind;
  // The kinds run through one loop, with an empty cause marking the one that must succeed. That
  // case shows that the refusals come from the folder and not from the rest of the input.
  struct Case {
    TKind kind;
    const char* cause;  // empty: the folder is installed
  } cases[] = {
      {TKind::kMissing, "existiert nicht."},
      {TKind::kEmpty, "kann nicht gelesen werden: es ist kein Verzeichnis, sondern eine Datei."},
      {TKind::kDanglingLink, "verweist auf ein Ziel, das nicht vorhanden ist."},
      {TKind::kLinkLoop, "verweist im Kreis auf sich selbst."},
      {TKind::kFifo, "es ist kein Verzeichnis, sondern eine Pipe."},
      {TKind::kUnreadableFolder, "kann nicht gelesen werden: Zugriff verweigert."},
      {TKind::kFolder, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(filekinds::Name(c.kind));
    // The user folder gets a parent of its own, so one remove_all clears the last kind. It removes
    // links themselves and does not follow them, which matters for the dangling and the looping
    // one.
    const fs::path card = f.Work() / "card", user = f.root / "kinds" / "user";
    fs::remove_all(card);
    fs::remove_all(user.parent_path());
    filekinds::TMade made = filekinds::Make(c.kind, user, "", true);
    if (!made.skipped.empty()) continue;  // mode 000 is read by the administrator
    if (!*c.cause) WriteText(user / "u.txt", "user file");
    wintest::ClearRecords();
    Open("tq.xcl", [&](HWND h) {
      CardMedium(h, Win(card));
      Versions(h);
      wintest::SetCheck(h, IDC_RID_COPY_FOLDER, 1);
      wintest::TypeText(h, IDC_RID_USER_FOLDER, Win(user).c_str());
      wintest::PressButton(h, IDC_RID_START);
      EXPECT_TRUE(wintest::ControlVisible(h, IDC_RID_START)) << "the dialog stays open";
      // After a refusal the focus stands in the field to be corrected.
      if (*c.cause) EXPECT_EQ(wintest::FocusedControl(), ::GetDlgItem(h, IDC_RID_USER_FOLDER));
    });
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    if (!*c.cause) {
      EXPECT_EQ(boxes[0], "Remote Install Struktur erfolgreich erzeugt.");
      // No station is typed in this test, so the 1 in TQ639_1 is the node number the dialog itself
      // offered.
      EXPECT_EQ(ReadText(card / "TQ639_1" / "user" / "u.txt"), "user file");
      continue;
    }
    EXPECT_NE(boxes[0].find("Das Verzeichnis \"" + Win(user) + "\""), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(c.cause), std::string::npos) << boxes[0];
    // The card folder was removed at the start of this round, so finding it here would mean it was
    // made before the user folder was checked.
    EXPECT_FALSE(fs::exists(card)) << "the card folder was made";
  }
}

TEST_F(RemoteInstallTool, RunsGiveTheChosenPartitionsAndStation) {
  // The lines in present must occur in the station's image settings and those in absent must not.
  // The station is the expected folder and file name, made of the target and the node number or
  // "default".
  struct Case {
    const char* name;
    std::function<void(HWND)> set;
    const char* station;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"format boxes without partitions: SYSTEM ticked",
       [](HWND h) {
         // Without new partitions the format boxes decide the lines. A ticked SYSTEM gives
         // Size="0" with Format="yes", a clear one in the next case gives Format="no" and no Size
         // at all, and a clear USER box leaves the USER line out.
         wintest::SetCheck(h, IDC_RID_CREATE_PARTITIONS, 0);
         wintest::SetCheck(h, IDC_RID_FORMAT_SYSTEM, 1);
         wintest::SetCheck(h, IDC_RID_FORMAT_USER, 0);
       },
       "TQ639_3",
       {"<Partition Id=\"C\" Name=\"SYSTEM\" Device=\"ata0\" Size=\"0\" Format=\"yes\"/>"},
       {"Name=\"USER\""}},
      {"format boxes without partitions: SYSTEM clear",
       [](HWND h) {
         wintest::SetCheck(h, IDC_RID_CREATE_PARTITIONS, 0);
         wintest::SetCheck(h, IDC_RID_FORMAT_SYSTEM, 0);
       },
       "TQ639_3",
       {"<Partition Id=\"C\" Name=\"SYSTEM\" Device=\"ata0\" Format=\"no\"/>"},
       {}},
      {"fixed sizes with a USER size of 0",
       [](HWND h) {
         // Each click proposes sizes: the last one, safe and in MB, stays.
         wintest::SetCheck(h, IDC_RID_CREATE_PARTITIONS, 1);
         wintest::SetCheck(h, IDC_RID_FIXED_SIZES, 1);
         // Going by way of NORMAL makes SAFE a real change, whichever of the two the dialog opened
         // with.
         wintest::SetCheck(h, IDC_RID_NORMAL, 1);
         wintest::SetCheck(h, IDC_RID_SAFE, 1);
       },
       "TQ639_3",
       {"<Partition Id=\"C\" Name=\"SYSTEM\" Device=\"ata0\" Size=\"10m\" Format=\"yes\"/>",
        "<Partition Id=\"E\" Name=\"RPSHDS\" Device=\"ata0\" Size=\"10m\" Format=\"yes\"/>"},
       {"Name=\"USER\""}},
      {"percent sizes that add up to 100",
       [](HWND h) {
         wintest::SetCheck(h, IDC_RID_CREATE_PARTITIONS, 1);
         wintest::SetCheck(h, IDC_RID_NORMAL, 1);
         wintest::SetCheck(h, IDC_RID_SAFE, 1);
         // The switch to percent comes last, so the proposal read below is the one in percent.
         // DATA1 and DATA2 take 40 each, and as Start accepts only a sum of 100, SYSTEM and USER
         // share the other 20. The sizes are written as plain "40", where megabytes carry an "m"
         // as in "10m".
         wintest::SetCheck(h, IDC_RID_DYNAMIC_SIZES, 1);
         EXPECT_EQ(wintest::ControlText(h, IDC_RID_UNIT_SYSTEM), CString("% von CF-Größe"));
         EXPECT_EQ(wintest::ControlText(h, IDC_RID_SIZE_DATA2), CString("40"));
       },
       "TQ639_3",
       {"<Partition Id=\"D\" Name=\"RPSHD\" Device=\"ata0\" Size=\"40\" Format=\"yes\"/>"},
       {}},
      {"the default target",
       [](HWND h) {
         // The node number 3 typed before has no effect for this kind: the field is hidden and the
         // station is named TQ639_default.
         wintest::SelectComboIndex(h, IDC_RID_IDENT_KIND, 3);
         EXPECT_FALSE(wintest::ControlVisible(h, IDC_RID_IDENT));
       },
       "TQ639_default",
       {},
       {}},
  };
  for (const Case& c : cases) {
    // A boot-settings file left by the case before would bring up the overwrite question, for
    // which this test has no answer queued.
    fs::remove_all(f.Work() / "srv");
    wintest::ClearRecords();
    Open("tq.xcl", [&](HWND h) {
      ServerMedium(h);
      Versions(h);
      // Set openly, because the dialog opens with the choices kept from the run before.
      wintest::SelectComboIndex(h, IDC_RID_IDENT_KIND, 0);
      wintest::TypeText(h, IDC_RID_IDENT, "3");
      c.set(h);
      wintest::PressButton(h, IDC_RID_START);
    });
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Remote Install Struktur erfolgreich erzeugt."}) << c.name;
    const std::string station = c.station;
    const std::string image = ReadText(f.Work() / "srv" / station / (station + ".xml"));
    for (const std::string& line : c.present) EXPECT_NE(image.find(line), std::string::npos) << c.name << "\n" << image;
    for (const std::string& line : c.absent) EXPECT_EQ(image.find(line), std::string::npos) << c.name << "\n" << image;
    const std::string boot = ReadText(f.Work() / "srv" / "jtnbcfg.xml");
    EXPECT_NE(boot.find("<Include Name=\"ftp/" + station + "/" + station + ".xml\"/>"), std::string::npos) << c.name << boot;
    // rom.qv is the list's one Download besides the update file. Its target ROM puts it under
    // USERROM, and for this target it gets the number 2.
    EXPECT_TRUE(fs::exists(f.Work() / "srv" / station / "application" / "USERROM" / "00000002.qv")) << c.name;
  }
}

TEST_F(RemoteInstallTool, TheNextOpeningShowsTheStoredChoices) {
  Open("app.xcl", [&](HWND h) {
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_CPU_TYPE), CString("JT894"));
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_OS_VERSION), CString("V4.10"));
    // A target that keeps its partitions: none are made, SYSTEM is not formatted.
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_RID_CREATE_PARTITIONS));
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_RID_FORMAT_SYSTEM));
    ServerMedium(h);
    Versions(h);
    wintest::SelectComboIndex(h, IDC_RID_IDENT_KIND, 1);
    // Typed with colons and capitals. The boot settings hold it in small letters with hyphens,
    // while the next opening shows it as it was typed.
    wintest::TypeText(h, IDC_RID_IDENT, "00:1A:2B:3C:4D:5E");
    wintest::PressButton(h, IDC_RID_START);
  });
  EXPECT_NE(ReadText(f.Work() / "srv" / "jtnbcfg.xml").find("<Station Mac=\"00-1a-2b-3c-4d-5e\">"), std::string::npos);
  Open("app.xcl", [&](HWND h) {
    // Nothing chooses a medium in this second opening, so the visible configuration field shows
    // that DHCP was kept.
    EXPECT_TRUE(wintest::ControlVisible(h, IDC_RID_CONFIG_FILE));
    EXPECT_FALSE(wintest::ControlVisible(h, IDC_RID_USB_TEXT));
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_CONFIG_FILE), CString(Win(f.Work() / "srv/jtnbcfg.xml").c_str()));
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_FTP_FOLDER), CString("ftp"));
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_IDENT), CString("00:1A:2B:3C:4D:5E"));
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_APP_VERSION), CString("A1"));
    EXPECT_EQ(GetWindowTextString(h), CString("Erstelle Remote Install Struktur (DHCP/FTP)"));
    // Each kind keeps its own text while the user switches between them.
    wintest::SelectComboIndex(h, IDC_RID_IDENT_KIND, 2);
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_IDENT), CString(RI_PLACEHOLDER_HOST_NAME));
    wintest::TypeText(h, IDC_RID_IDENT, "plc7");
    wintest::SelectComboIndex(h, IDC_RID_IDENT_KIND, 1);
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_IDENT), CString("00:1A:2B:3C:4D:5E"));
    wintest::SelectComboIndex(h, IDC_RID_IDENT_KIND, 2);
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_IDENT), CString("plc7"));
  });
}

// A list picked with the browse button: its folder becomes the base folder, and an older system
// version of the target fixes the module system.
TEST_F(RemoteInstallTool, BrowsingAListReadsItsTarget) {
  using namespace updtest;
  // Each case ticks one module system, browses for the list and looks at which is ticked
  // afterwards. TQ639 moves from SAFE to NORMAL at V2.65 but keeps SAFE at V2.66, so the limit
  // lies between the two; JT897 moves the other way at V2.65. For LM954, and without an update
  // file, the user's choice stays.
  struct Case {
    const char* name;
    const char* updateFile;  // empty: the list has no update file
    const char* version;
    int moduleSystemBefore, moduleSystemAfter;
    bool createAllowed;
  } cases[] = {
      {"one-partition target at 265", "TQ639_01.qv", "V2.65", IDC_RID_SAFE, IDC_RID_NORMAL, true},
      {"one-partition target at 266", "TQ639_01.qv", "V2.66", IDC_RID_SAFE, IDC_RID_SAFE, true},
      {"three-partition target at 265", "JT897_01.qv", "V2.65", IDC_RID_NORMAL, IDC_RID_SAFE, false},
      {"a target the table does not fix", "LM954_01.qv", "V1.00", IDC_RID_NORMAL, IDC_RID_NORMAL, true},
      {"no update file", "", "", IDC_RID_NORMAL, IDC_RID_NORMAL, false},
  };
  for (const Case& c : cases) {
    const fs::path folder = f.Work() / "lists" / c.name;
    std::string list;
    if (*c.updateFile) {
      fs::create_directories(folder);
      WriteText(folder / c.updateFile, Bytes(UpdateFile({VersionSection(c.version, "C:/BOOT/b.bin", "C:\\q", "C:\\s"),
                                                         ImageSection(Pattern(10, 1))})));
      list = "Download \"" + std::string(c.updateFile) + "\", \"ROM\"\r\n";
    }
    // Needed for the case without an update file, which skipped the block above; a folder that
    // already exists is no error. That case gets an empty list.
    fs::create_directories(folder);
    WriteText(folder / "l.xcl", list);
    // Drops the file dialogs recorded for the previous case, so that exactly one is counted below.
    // The answer must be queued before Open, as the browse button asks for it at once.
    wintest::ClearCommonDialogs();
    wintest::AnswerFileDialog({Win(folder / "l.xcl").c_str()});
    Open("", [&](HWND h) {
      // Ticked before browsing, because reading the target is the step that may change it.
      wintest::SetCheck(h, c.moduleSystemBefore, 1);
      wintest::PressButton(h, IDC_RID_BROWSE_LIST);
      EXPECT_EQ(wintest::ControlText(h, IDC_RID_LIST), CString(Win(folder / "l.xcl").c_str())) << c.name;
      EXPECT_EQ(wintest::ControlText(h, IDC_RID_OS_VERSION), CString(c.version)) << c.name;
      EXPECT_EQ(::IsDlgButtonChecked(h, c.moduleSystemAfter), static_cast<UINT>(BST_CHECKED)) << c.name;
      EXPECT_EQ(wintest::ControlEnabled(h, IDC_RID_CREATE_PARTITIONS), c.createAllowed) << c.name;
      if (!*c.updateFile) {
        EXPECT_EQ(::IsDlgButtonChecked(h, IDC_RID_SYSTEM_UPDATE), 0u) << c.name;
      }
    });
    // Checked after the dialog was cancelled: the new base folder stays even though nothing was
    // started.
    EXPECT_EQ(g_BaseDirectory, CString(Win(folder).c_str())) << c.name;
    const std::vector<wintest::FileDialogRecord> asked = wintest::FileDialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].filter, CString("QAP-Befehlsliste (*.xcl)|*.xcl||"));
    EXPECT_TRUE(asked[0].flags & OFN_FILEMUSTEXIST);
  }
}

TEST_F(RemoteInstallTool, TheOtherBrowseButtons) {
  wintest::ClearCommonDialogs();
  wintest::AnswerFileDialog({"C:\\srv\\boot.xml"});
  // The folder answers are used in the order they are queued, first for the card and then for the
  // user folder, so the presses below must keep that order.
  wintest::AnswerFolderBrowser("C:\\cards\\one");
  wintest::AnswerFolderBrowser("C:\\users\\tree");
  Open("app.xcl", [&](HWND h) {
    wintest::SetCheck(h, IDC_RID_DHCP, 1);
    wintest::PressButton(h, IDC_RID_BROWSE_CONFIG);
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_CONFIG_FILE), CString("C:\\srv\\boot.xml"));
    wintest::SetCheck(h, IDC_RID_CF, 1);
    wintest::PressButton(h, IDC_RID_BROWSE_CF);
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_CF_FOLDER), CString("C:\\cards\\one"));
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_RID_BROWSE_USER)) << "only while the copy box is ticked";
    wintest::SetCheck(h, IDC_RID_COPY_FOLDER, 1);
    wintest::PressButton(h, IDC_RID_BROWSE_USER);
    EXPECT_EQ(wintest::ControlText(h, IDC_RID_USER_FOLDER), CString("C:\\users\\tree"));
  });
  const std::vector<wintest::FileDialogRecord> files = wintest::FileDialogs();
  ASSERT_EQ(files.size(), 1u);
  // A save dialog, unlike the one for the list: the configuration file is written by the run and
  // need not exist yet.
  EXPECT_FALSE(files[0].open);
  EXPECT_EQ(files[0].initialName, CString("RemoteInstall.xml"));
  EXPECT_EQ(files[0].filter, CString("Remote Install Konfigurationsdatei (*.xml)|*.xml||"));
  const std::vector<wintest::FolderBrowserRecord> folders = wintest::FolderBrowsers();
  ASSERT_EQ(folders.size(), 2u);
  for (const auto& b : folders) EXPECT_EQ(b.title, CString("Zielordner auswählen"));
}

TEST_F(RemoteInstallTool, CancelAtTheOverwriteQuestionKeepsTheOldBootSettings) {
  // The same input is used twice. The first run finds no srv folder and asks nothing; the second
  // meets the file of the first.
  auto run = [&] {
    Open("app.xcl", [&](HWND h) {
      ServerMedium(h);
      Versions(h);
      wintest::TypeText(h, IDC_RID_IDENT, "3");
      wintest::PressButton(h, IDC_RID_START);
    });
  };
  run();
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Remote Install Struktur erfolgreich erzeugt."});
  // An older file with another station: the second run would put station 3 beside it.
  const std::string old = ReadText(f.Work() / "srv" / "jtnbcfg.xml") + "<!-- kept -->\r\n";
  // The added line is something a new file would not contain, so the comparison at the end notices
  // any rewriting.
  WriteText(f.Work() / "srv" / "jtnbcfg.xml", old);
  // Removes the success box of the first run, so the check for no boxes concerns the cancelled run
  // alone.
  wintest::ClearRecords();
  int asked = 0;
  wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
    ++asked;
    wintest::PressButton(h, IDCANCEL);
  });
  run();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(BoxTexts().empty()) << "a cancelled run reports nothing";
  EXPECT_EQ(ReadText(f.Work() / "srv" / "jtnbcfg.xml"), old);
  EXPECT_TRUE(fs::is_empty(f.root / "tmp")) << "scratch files left";
}

// The USB drive comes from the disk table: an image file on the USB bus whose letter the drive
// table maps to a folder.
class RemoteInstallUsb : public RemoteInstallTool {
protected:
  void SetUp() override {
    // The base comes first, since the image file below lies in the folder it prepares. TearDown
    // goes the opposite way and calls the base last.
    RemoteInstallTool::SetUp();
    oldBin = g_BinDirectory;
    g_BinDirectory = Win(fs::path(PROJECT_BINARY_DIR) / "bin").c_str();
    SetCFAccessPolicyForTest(6, 1);
    // resize_file needs a file that exists, so an empty one is made first and then extended to 64
    // << 20 = 67108864 bytes.
    std::ofstream(f.root / "stick.img").close();
    fs::resize_file(f.root / "stick.img", 64ull << 20);
    // Describes disk 0 by its image file. Vendor and product appear in the dialog as "Acme Stick",
    // and the letter E is what QAPT_DRIVES maps to a folder in each test. The table takes up the
    // new value with the ReloadDiskTable that follows.
    setenv("QAPT_DISKS", ("0=" + (f.root / "stick.img").string() + ",removable,bus=7,vendor=Acme,product=Stick,letters=E").c_str(), 1);
    ReloadDiskTable();
  }
  void TearDown() override {
    unsetenv("QAPT_DISKS");
    unsetenv("QAPT_DRIVES");
    // Has to follow the unsetenv calls, or the table would keep the stick for later tests.
    ReloadDiskTable();
    SetCFAccessPolicyForTest(-1, -1);
    g_BinDirectory = oldBin;
    RemoteInstallTool::TearDown();
  }
  // Queues the answer for the device dialog, so it must be called before the button that opens it
  // is pressed. QAPT_DISKS names one disk, so entry 0 is the stick.
  void ChooseTheStick(int times = 1) {
    wintest::RespondToDialog(IDD_SELECT_USB_DEVICE, [](HWND h) {
      wintest::SelectListItem(h, IDC_USB_LIST, 0);
      wintest::PressButton(h, IDOK);
    }, times);
  }
  CString oldBin;
};

TEST_F(RemoteInstallUsb, TheChosenDriveReceivesTheStructure) {
  fs::create_directories(f.Work() / "stick");
  setenv("QAPT_DRIVES", ("E=" + (f.Work() / "stick").string()).c_str(), 1);
  ChooseTheStick();
  Open("app.xcl", [&](HWND h) {
    EXPECT_TRUE(wintest::ControlVisible(h, IDC_RID_SELECT_USB));
    EXPECT_FALSE(wintest::ControlVisible(h, IDC_RID_CONFIG_FILE));
    Versions(h);
    wintest::TypeText(h, IDC_RID_IDENT, "4");
    wintest::PressButton(h, IDC_RID_SELECT_USB);
    EXPECT_EQ(wintest::ControlLines(h, IDC_RID_USB_TEXT),
              (std::vector<CString>{"Zielverzeichnis:\t\tE:\\", "Herstellerbezeichnung:\tAcme Stick"}));
    wintest::PressButton(h, IDC_RID_START);
  });
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Remote Install Struktur erfolgreich erzeugt."});
  const std::string boot = ReadText(f.Work() / "stick" / "jtnbcfg.xml");
  // The Include name has no prefix here, unlike "ftp/" for a server: on the drive the station
  // folder lies beside jtnbcfg.xml.
  EXPECT_NE(boot.find("<Include Name=\"JT894_4/JT894_4.xml\"/>"), std::string::npos) << boot;
  EXPECT_TRUE(fs::exists(f.Work() / "stick" / "JT894_4" / "system" / "qvm" / "qvm1.qv"));
}

TEST_F(RemoteInstallUsb, ADriveWhoseFolderIsGoneIsRefused) {
  // The folder is deliberately not created. The disk can still be chosen, because the disk table
  // and the letter's folder are set separately, and the refusal comes at Start with the drive's
  // path in the text.
  setenv("QAPT_DRIVES", ("E=" + (f.Work() / "unplugged").string()).c_str(), 1);
  ChooseTheStick();
  Open("app.xcl", [&](HWND h) {
    Versions(h);
    wintest::PressButton(h, IDC_RID_SELECT_USB);
    wintest::PressButton(h, IDC_RID_START);
  });
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Das Verzeichnis \"E:\\\" existiert nicht."});
}

}  // namespace

}  // namespace test_remoteinstall_tool
