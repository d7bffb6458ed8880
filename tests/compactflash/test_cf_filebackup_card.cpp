// The file backup and restore commands of the engine against cards made with the real disk-image
// library: what lands in the backup folder and on the card, the messages, the bar, the overwrite
// question and the folder marker.
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <map>
#include <set>

#include "compactflash/cffilebackup.h"
#include "compactflash/cftext.h"
#include "platform/files.h"
#include "platform/restypes.h"
#include "platform/win/app.h"
#include "platform/win/dialog.h"
#include "platform/win/seams.h"
#include "resources/resource.h"
#include "tests/compactflash/cf_support.h"
#include "tests/core/qvbuilder.h"
#include "tests/support/pausepoint.h"

namespace test_cf_filebackup_card {

using namespace cftest;

namespace {

// A window with a check-box tree and a progress bar, as the dialogs give the engine.
const int kHostTemplate = 60190;
const DlgItemTemplate kHostItems[] = {
    {CtlKind::TreeView, 100, "", WS_VISIBLE | WS_TABSTOP | TVS_CHECKBOXES, 4, 4, 200, 150},
    {CtlKind::Progress, 101, "", WS_VISIBLE, 4, 160, 200, 10},
};
const DlgTemplate kHost = {kHostTemplate, "Host", WS_CAPTION, 210, 176, "MS Sans Serif", 8, kHostItems, 2};
const DlgTemplate* const kHostList[] = {&kHost};

struct CHostDialog {
  CHostDialog() {
    static const bool registered = (RegisterDialogTemplates(kHostList, 1), true);
    (void)registered;
    dialog.Create(kHostTemplate);
    tree.Attach(::GetDlgItem(dialog.m_hWnd, 100));
    bar.Attach(::GetDlgItem(dialog.m_hWnd, 101));
    bar.SetRange32(0, 1000000);
  }
  ~CHostDialog() {
    tree.Detach();
    bar.Detach();
    dialog.DestroyWindow();
  }
  CDialog dialog;
  CTreeCtrl tree;
  CProgressCtrl bar;
};

std::string ModuleFile(const std::string& name, const std::string& payload = "x") {
  qvtest::ModuleSpec spec;
  spec.name = name;
  spec.sections.push_back(qvtest::Bytes(payload.begin(), payload.end()));
  const qvtest::Bytes b = qvtest::BuildModule(spec);
  return std::string(b.begin(), b.end());
}

// Every file under a folder, relative path -> content.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = ReadFile(e.path());
  return out;
}
std::vector<std::string> TreeNames(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> n;
  for (const auto& [k, v] : tree) n.push_back(k);
  return n;
}

// The library's table with one entry of the test's added to each listing of a root folder: a
// name a card may hold but no host folder can take.
namespace planted {
TDIFunctionTable real;
std::string name;
std::string folder;
bool added = false;
TDIFunctionTable Around(const TDIFunctionTable& library, const std::string& plantedName) {
  real = library;
  name = plantedName;
  TDIFunctionTable t = library;
  t.DI_SetCurrentVolumeDir = [](int volume, LPCWSTR path) {
    folder.clear();
    for (LPCWSTR c = path; c && *c; ++c) folder += static_cast<char>(*c);
    return real.DI_SetCurrentVolumeDir(volume, path);
  };
  t.DI_FindNextVolumeDirEntry = [](int volume, BOOL first, int mask, BSTR* out, int* attributes) {
    if (first) added = false;
    const int r = real.DI_FindNextVolumeDirEntry(volume, first, mask, out, attributes);
    if (!(static_cast<unsigned>(r) & 0x80000000u) || added || folder != "\\") return r;
    added = true;
    if (*out) SysFreeString(*out);
    *out = SysAllocString(CWideText(name.c_str()));
    *attributes = 0;
    return 0;
  };
  return t;
}
}  // namespace planted

// The library's table with the size of every folder entry it is asked about replaced: a card
// whose entries claim other sizes than their files hold.
namespace claimed {
TDIFunctionTable real;
LONGLONG size = 0;
TDIFunctionTable Around(const TDIFunctionTable& library, LONGLONG claimedSize) {
  real = library;
  size = claimedSize;
  TDIFunctionTable t = library;
  t.DI_GetVolumeDirEntryInfo = [](int volume, LPCWSTR path, int* attributes, LONGLONG* entrySize, FILETIME* creation,
                                  FILETIME* lastAccess, FILETIME* lastWrite) {
    const int r = real.DI_GetVolumeDirEntryInfo(volume, path, attributes, entrySize, creation, lastAccess, lastWrite);
    if (entrySize) *entrySize = size;
    return r;
  };
  return t;
}
}  // namespace claimed

class FileBackupCardTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(engine.LoadDiskImageLibrary()) << engine.GetLastErrorText().GetString();
    TBootLoader none;
    none.type = CF_BOOT_NONE;
    engine.SetBootLoader(none);
    SetDisks("1=" + (dir / "card1.img").string() + ";2=" + (dir / "card2.img").string());
  }
  // A card on disk n with the partitions given in MB (data > 0: DATA1 and DATA2).
  void MakeCardWith(int disk, int system, int data, int user) {
    cftest::MakeCard(dir / ("card" + std::to_string(disk) + ".img"), 64 * MiB);
    ASSERT_TRUE(engine.CreatePartitionsOnly(disk, 64 * MiB, FALSE, system, data, user))
        << engine.GetLastErrorText().GetString();
  }
  TDIFunctionTable& DI() { return *engine.GetDIFunctions(); }
  // Writes files onto a volume ("\\A\\b.txt" -> content), creating their folders.
  void Put(int disk, int volume, const std::map<std::string, std::string>& files) {
    ASSERT_EQ(DI().DI_OpenDiskImage(disk, TRUE, FALSE), 0);
    int n = 0;
    for (const auto& [path, content] : files) {
      std::string folder;
      for (size_t at = path.find('\\', 1); at != std::string::npos; at = path.find('\\', at + 1))
        DI().DI_CreateVolumeDir(volume, CWideText(path.substr(0, at).c_str()));
      const fs::path src = dir / ("put" + std::to_string(n++));
      WriteFile(src, content);
      EXPECT_EQ(DI().DI_CopyFileToVolume(volume, CWideText(Win(src).c_str()), CWideText(path.c_str()), TRUE), 0) << path;
    }
    DI().DI_CloseDiskImage();
  }
  // The files of a volume folder, recursively: path -> content ("<missing>" when unreadable).
  std::map<std::string, std::string> CardTree(int disk, int volume) {
    std::map<std::string, std::string> out;
    if (DI().DI_OpenDiskImage(disk, TRUE, TRUE) != 0) return out;
    std::vector<std::string> folders{""};
    while (!folders.empty()) {
      const std::string folder = folders.back();
      folders.pop_back();
      DI().DI_SetCurrentVolumeDir(volume, CWideText((folder.empty() ? std::string("\\") : folder).c_str()));
      std::vector<std::pair<std::string, int>> listed;
      for (BOOL first = TRUE;; first = FALSE) {
        BSTR name = nullptr;
        int attr = 0;
        if (DI().DI_FindNextVolumeDirEntry(volume, first, 0, &name, &attr) != 0) {
          TakeSystemString(name);
          break;
        }
        listed.emplace_back(TakeSystemString(name).GetString(), attr);
      }
      for (const auto& [name, attr] : listed) {
        const std::string path = folder + "\\" + name;
        if (attr & 0x10) {
          folders.push_back(path);
          continue;
        }
        const fs::path out_file = dir / "read.bin";
        fs::remove(out_file);
        const int r = DI().DI_CopyFileFromVolume(volume, CWideText(Win(out_file).c_str()), CWideText(path.c_str()), TRUE);
        out[path] = r == 0 ? ReadFile(out_file) : "<missing>";
      }
    }
    DI().DI_CloseDiskImage();
    return out;
  }
  void Prepare(CCFFileBackup& fb, int disk, const std::string& selection) {
    fb.SetDIFunctions(engine.GetDIFunctions(), engine.GetReadVolumeFile());
    fb.SetDiskNumber(disk);
    fb.SetOverwriteWithoutPrompt(TRUE);
    fb.SetSelectionSpec(selection.c_str());
    fb.SetBackupDir(Win(dir / "backup").c_str());
    fb.SetSourceDir(Win(dir / "backup").c_str());
  }
  std::string Backup(int disk, const std::string& selection) {
    CCFFileBackup fb;
    Prepare(fb, disk, selection);
    fb.ExecuteCFBackupFiles();
    return fb.GetMessageText().GetString();
  }
  std::string Restore(int disk, const std::string& selection, BOOL overwrite = TRUE) {
    CCFFileBackup fb;
    Prepare(fb, disk, selection);
    fb.SetOverwriteWithoutPrompt(overwrite);
    fb.ExecuteCFRestoreFiles();
    return fb.GetMessageText().GetString();
  }
};

TEST_F(FileBackupCardTest, WholeTwoPartitionCardGoesToSystemAndUserWithModuleNames) {
  MakeCardWith(1, 20, 0, 20);
  Put(1, 0,
      {{"\\RPSHD\\USERROM\\0000001a.qv", ModuleFile("Motor")},
       {"\\RPSHD\\USERROM\\0000001b.qv", ModuleFile("$$SysConf")},
       {"\\RPSHD\\USERROM\\x@y.qv", ModuleFile("Other")},
       {"\\RPSHD\\USERROM\\broken.qv", "not a module"},
       {"\\boot.txt", "b"}});
  Put(1, 1, {{"\\data\\deep\\f.txt", "deep"}, {"\\top.bin", "t"}});
  EXPECT_EQ(Backup(1, "*"), "");
  const auto tree = Tree(dir / "backup");
  EXPECT_EQ(TreeNames(tree), (std::vector<std::string>{"SYSTEM/RPSHD/USERROM/Motor.qv", "SYSTEM/RPSHD/USERROM/broken.qv",
                                                       "SYSTEM/RPSHD/USERROM/sysconf.qv", "SYSTEM/RPSHD/USERROM/x@y.qv",
                                                       "SYSTEM/boot.txt", "USER/data/deep/f.txt", "USER/top.bin"}));
  EXPECT_EQ(tree.at("SYSTEM/RPSHD/USERROM/Motor.qv"), ModuleFile("Motor"));
  EXPECT_EQ(tree.at("SYSTEM/RPSHD/USERROM/x@y.qv"), ModuleFile("Other"));  // "@": no module file, own name
  // The private copies the module names were read from are gone.
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
}

TEST_F(FileBackupCardTest, SelectionsCollectWhatTheyName) {
  MakeCardWith(1, 20, 0, 20);
  Put(1, 0,
      {{"\\RPSHD\\USERROM\\00000001.qv", ModuleFile("Alpha")},
       {"\\RPSHD\\USERROM\\note.txt", "n"},
       {"\\RPSHD\\USERROM\\SUB\\s.qv", ModuleFile("Sub")},
       {"\\RPSHDS\\USERROM\\00000002.qv", ModuleFile("Beta")},
       {"\\RPSHDS\\USERROM\\00000003.qv", ModuleFile("Alpha")},
       {"\\a.txt", "a"},
       {"\\a..b.txt", "ab"},
       {"\\docs\\d.txt", "d"},
       {"\\b.txt", "b"}});
  struct {
    const char* selection;
    std::vector<std::string> files;
    std::string messages;
  } cases[] = {
      // The mirrored tree comes along; only ".qv" files, no sub-folders.
      {"SYSTEM:RPSHD\\USERROM\\*.qv",
       {"SYSTEM/RPSHD/USERROM/Alpha.qv", "SYSTEM/RPSHDS/USERROM/Alpha.qv", "SYSTEM/RPSHDS/USERROM/Beta.qv"},
       ""},
      // A file and a continuation entry, both from SYSTEM.
      {"SYSTEM:a.txt | b.txt", {"SYSTEM/a.txt", "SYSTEM/b.txt"}, ""},
      // ".." inside a name is a name; an empty part of a path is skipped.
      {"SYSTEM:a..b.txt", {"SYSTEM/a..b.txt"}, ""},
      {"SYSTEM:docs\\\\d.txt", {"SYSTEM/docs/d.txt"}, ""},
      {"SYSTEM:*.txt", {"SYSTEM/a..b.txt", "SYSTEM/a.txt", "SYSTEM/b.txt"}, ""},
      // A module named by its module name: the numbered card file under that name.
      {"SYSTEM:RPSHD\\USERROM\\Alpha.qv", {"SYSTEM/RPSHD/USERROM/Alpha.qv", "SYSTEM/RPSHDS/USERROM/Alpha.qv"}, ""},
      {"SYSTEM", {}, "Syntaxfehler in der Dateiliste der Partition \"SYSTEM\". Folgender Syntax muss verwendet "
                     "werden: SYSTEM:<Datei/Verzeichnis/Platzhalter>"},
      {"SYSTEM:nothere.txt", {}, "Datei/Verzeichnis \"SYSTEM:\\nothere.txt\" nicht vorhanden."},
      {"SYSTEM:NOFOLDER\\*.qv", {}, "Datei/Verzeichnis \"SYSTEM:\\NOFOLDER\" nicht vorhanden."},
      // DATA1 on a two-partition card: 144 for both halves, nothing copied.
      {"DATA1:x.txt", {}, "DATA1 Partition ist nicht vorhanden.\nDATA2 Partition ist nicht vorhanden."},
      // A path that would leave the partition's folder is named and never joined.
      {"SYSTEM:..\\..\\up.txt | a.txt", {"SYSTEM/a.txt"}, "Datei/Verzeichnis \"SYSTEM:\\..\\..\\up.txt\" nicht vorhanden."},
      {"SYSTEM:C:\\x\\*", {}, "Datei/Verzeichnis \"SYSTEM:\\C:\\x\\*\" nicht vorhanden."},
      // Nothing to continue at the very start.
      {"a.txt | USER:*", {}, "Syntaxfehler in der Dateiliste: vor dem Eintrag \"a.txt\" steht keine Partition. "
                             "Folgender Syntax muss verwendet werden: <Partition>:<Datei/Verzeichnis/Platzhalter>"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir / "backup");
    EXPECT_EQ(Backup(1, c.selection), c.messages) << c.selection;
    EXPECT_EQ(TreeNames(Tree(dir / "backup")), c.files) << c.selection;
  }
}

TEST_F(FileBackupCardTest, ACardThatCannotBeOpenedFailsWithItsText) {
  CCFFileBackup fb;
  Prepare(fb, 7, "*");  // no such disk
  fb.ExecuteCFBackupFiles();
  EXPECT_FALSE(fb.GetMessageText().IsEmpty());
  EXPECT_FALSE(fs::exists(dir / "backup"));
}

TEST_F(FileBackupCardTest, ACopyThatCannotBeWrittenFailsTheBackup) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\a.txt", "a"}, {"\\b.txt", "b"}});
  // A folder where the file must go: the copy of that one file fails and is named.
  fs::create_directories(dir / "backup" / "SYSTEM" / "a.txt");
  const std::string messages = Backup(1, "SYSTEM:*");
  EXPECT_NE(messages.find("konnte nicht kopiert werden"), std::string::npos) << messages;
  EXPECT_NE(messages.find("a.txt"), std::string::npos) << messages;
  EXPECT_EQ(ReadFile(dir / "backup" / "SYSTEM" / "b.txt"), "b");
}

TEST_F(FileBackupCardTest, RestoreReplacesTheCardFileOfTheModuleAndMarksTheFolderOnce) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\RPSHD\\USERROM\\0000000a.qv", ModuleFile("Motor", "old")}, {"\\RPSHD\\USERROM\\plain.txt", "p"}});
  WriteFile(dir / "backup" / "SYSTEM" / "RPSHD" / "USERROM" / "Motor.qv", ModuleFile("Motor", "new"));
  WriteFile(dir / "backup" / "SYSTEM" / "RPSHD" / "USERROM" / "Fresh.qv", ModuleFile("Fresh"));
  WriteFile(dir / "backup" / "SYSTEM" / "RPSHD" / "USERROM" / "copy@1.qv", ModuleFile("Motor", "at"));
  WriteFile(dir / "backup" / "SYSTEM" / "top.txt", "t");
  EXPECT_EQ(Restore(1, "SYSTEM:*"), "");
  const auto card = CardTree(1, 0);
  std::vector<std::string> names;
  for (const auto& [k, v] : card) names.push_back(k);
  // Motor over the numbered file, Fresh under its module name, the "@" file under its own name.
  EXPECT_EQ(names, (std::vector<std::string>{"\\RPSHD\\USERROM\\0000000a.qv", "\\RPSHD\\USERROM\\Fresh.qv",
                                              "\\RPSHD\\USERROM\\LOGFILE.TXT", "\\RPSHD\\USERROM\\copy@1.qv",
                                              "\\RPSHD\\USERROM\\plain.txt", "\\top.txt"}));
  EXPECT_EQ(card.at("\\RPSHD\\USERROM\\0000000a.qv"), ModuleFile("Motor", "new"));
  EXPECT_EQ(card.at("\\RPSHD\\USERROM\\LOGFILE.TXT"), "C");
}

TEST_F(FileBackupCardTest, RestoreWithoutOverwriteAsksAndMarksOnlyAReplacedFile) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\RPSHD\\USERROM\\0000000a.qv", ModuleFile("Motor", "old")}, {"\\RPSHD\\USERRAM\\keep.qv", ModuleFile("Keep")}});
  WriteFile(dir / "backup" / "SYSTEM" / "RPSHD" / "USERROM" / "Motor.qv", ModuleFile("Motor", "new"));
  WriteFile(dir / "backup" / "SYSTEM" / "RPSHD" / "USERRAM" / "New.qv", ModuleFile("New"));
  // The mirrored trees, empty in this backup.
  fs::create_directories(dir / "backup" / "SYSTEM" / "RPSHDS" / "USERROM");
  fs::create_directories(dir / "backup" / "SYSTEM" / "RPSHDS" / "USERRAM");
  std::vector<std::string> asked;
  wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
    asked.push_back("asked");
    wintest::PressButton(h, IDYES);
  });
  EXPECT_EQ(Restore(1, "SYSTEM:RPSHD\\USERROM\\* | RPSHD\\USERRAM\\*", FALSE), "");
  EXPECT_EQ(asked.size(), 1u);
  const auto card = CardTree(1, 0);
  EXPECT_EQ(card.at("\\RPSHD\\USERROM\\0000000a.qv"), ModuleFile("Motor", "new"));
  EXPECT_EQ(card.count("\\RPSHD\\USERROM\\LOGFILE.TXT"), 1u);  // replaced after Yes
  EXPECT_EQ(card.count("\\RPSHD\\USERRAM\\New.qv"), 1u);
  EXPECT_EQ(card.count("\\RPSHD\\USERRAM\\LOGFILE.TXT"), 0u);  // written at the first attempt
}

TEST_F(FileBackupCardTest, TwoPCFilesOfOneModuleGoToOneCardFile) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\RPSHD\\USERROM\\0000000a.qv", ModuleFile("Motor", "old")}});
  WriteFile(dir / "backup" / "SYSTEM" / "RPSHD" / "USERROM" / "Motor.qv", ModuleFile("Motor", "first"));
  WriteFile(dir / "backup" / "SYSTEM" / "RPSHD" / "USERROM" / "Motor_b.qv", ModuleFile("Motor", "second"));
  fs::create_directories(dir / "backup" / "SYSTEM" / "RPSHDS" / "USERROM");
  struct {
    BOOL overwrite;
    size_t questions;
  } cases[] = {{TRUE, 0}, {FALSE, 2}};
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
      asked.push_back("asked");
      wintest::PressButton(h, IDYES);
    });
    EXPECT_EQ(Restore(1, "SYSTEM:RPSHD\\USERROM\\*.qv", c.overwrite), "");
    wintest::ClearResponders();
    EXPECT_EQ(asked.size(), c.questions) << "overwrite " << c.overwrite;
    const auto card = CardTree(1, 0);
    std::vector<std::string> names;
    for (const auto& [k, v] : card) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"\\RPSHD\\USERROM\\0000000a.qv", "\\RPSHD\\USERROM\\LOGFILE.TXT"}));
    // The folder's listing order decides which of the two is written last.
    const std::string held = card.at("\\RPSHD\\USERROM\\0000000a.qv");
    EXPECT_TRUE(held == ModuleFile("Motor", "first") || held == ModuleFile("Motor", "second"));
  }
}

TEST_F(FileBackupCardTest, OverwriteAnswersOfTheBackup) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\a.txt", "a"}, {"\\b.txt", "b"}, {"\\c.txt", "c"}});
  struct {
    const char* what;
    std::vector<int> answers;
    std::string a, b, c;
    bool cancelled;
    size_t questions;
  } cases[] = {
      {"yes, no, yes", {IDYES, IDNO, IDYES}, "a", "old", "c", false, 3},
      {"yes to all after the first", {IDC_YES_TO_ALL}, "a", "b", "c", false, 1},
      {"cancel at the second", {IDYES, IDCANCEL}, "a", "old", "old", true, 2},
  };
  for (const auto& c : cases) {
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir / "backup" / "SYSTEM" / n, "old");
    size_t asked = 0;
    wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
      const int answer = asked < c.answers.size() ? c.answers[asked] : IDNO;
      ++asked;
      wintest::PressButton(h, answer);
    });
    CCFFileBackup fb;
    Prepare(fb, 1, "SYSTEM:*.*");
    fb.SetOverwriteWithoutPrompt(FALSE);
    fb.ExecuteCFBackupFiles();
    EXPECT_EQ(ReadFile(dir / "backup" / "SYSTEM" / "a.txt"), c.a) << c.what;
    EXPECT_EQ(ReadFile(dir / "backup" / "SYSTEM" / "b.txt"), c.b) << c.what;
    EXPECT_EQ(ReadFile(dir / "backup" / "SYSTEM" / "c.txt"), c.c) << c.what;
    EXPECT_EQ(fb.IsCancelled() != FALSE, c.cancelled) << c.what;
    EXPECT_EQ(asked, c.questions) << c.what;
    wintest::ClearResponders();
    // "Yes to all" lasts one operation: the next asks again.
    if (c.answers[0] == IDC_YES_TO_ALL) {
      bool again = false;
      wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
        again = true;
        wintest::PressButton(h, IDNO);
      });
      fb.ExecuteCFBackupFiles();
      EXPECT_TRUE(again);
      wintest::ClearResponders();
    }
  }
}

TEST_F(FileBackupCardTest, PartitionsTheCardOrTheFolderLacks) {
  MakeCardWith(1, 10, 10, 10);  // SYSTEM, DATA1, DATA2, USER
  Put(1, 1, {{"\\d1.txt", "1"}});
  Put(1, 2, {{"\\d2.txt", "2"}});
  WriteFile(dir / "backup" / "USER" / "u.txt", "u");
  // No SYSTEM folder in the backup: 149, the rest goes on.
  EXPECT_EQ(Restore(1, "SYSTEM:x.txt | USER:*"), "Das Sicherungsverzeichnis für die SYSTEM Partition ist nicht vorhanden.");
  EXPECT_EQ(CardTree(1, 3).count("\\u.txt"), 1u);
  // A DATA1 file on a four-partition card comes from volume 1.
  EXPECT_EQ(Backup(1, "DATA1:d1.txt"), "");
  EXPECT_EQ(ReadFile(dir / "backup" / "DATA1" / "d1.txt"), "1");

  MakeCardWith(2, 20, 0, 0);  // SYSTEM only
  EXPECT_EQ(Restore(2, "USER:*"), "USER Partition ist nicht vorhanden.");
  // The whole folder onto a smaller card: what the card lacks is skipped without a message.
  EXPECT_EQ(Restore(2, "*"), "");
}

TEST_F(FileBackupCardTest, TheBarRunsThroughTheSecondHalfAfterARepartition) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\f0.txt", "old"}, {"\\f1.txt", "old"}});
  for (int i = 0; i < 2; ++i) WriteFile(dir / "backup" / "SYSTEM" / ("f" + std::to_string(i) + ".txt"), "new");
  struct {
    BOOL secondHalf;
    std::vector<int> atQuestions;
  } cases[] = {{FALSE, {0, 500000}}, {TRUE, {500000, 750000}}};
  for (const auto& c : cases) {
    CHostDialog host;
    std::vector<int> seen;
    // Each file meets the question; the bar shows how far the copy phase got before it.
    wintest::RespondToDialog(IDD_OVERWRITE_PROMPT, [&](HWND h) {
      seen.push_back(host.bar.GetPos());
      wintest::PressButton(h, IDYES);
    });
    CCFFileBackup fb;
    Prepare(fb, 1, "SYSTEM:*.*");
    fb.SetOverwriteWithoutPrompt(FALSE);
    fb.SetProgressCtrl(&host.bar);
    fb.SetProgressMode(c.secondHalf);
    fb.ExecuteCFRestoreFiles();
    wintest::ClearResponders();
    EXPECT_EQ(seen, c.atQuestions) << "second half " << c.secondHalf;
    EXPECT_EQ(host.bar.GetPos(), 1000000);
  }
}

// The tree as text: one line per item, "text (image)" indented by depth, with "*" for checked.
std::string Dump(CTreeCtrl& tree, HTREEITEM parent = TVI_ROOT, int depth = 0) {
  std::string out;
  for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) {
    const auto* record = reinterpret_cast<const TFileBackupItem*>(tree.GetItemData(i));
    out += std::string(2 * depth, ' ') + tree.GetItemText(i).GetString() + " (" +
           std::to_string(record ? record->image : -1) + ")\n";
    out += Dump(tree, i, depth + 1);
  }
  return out;
}
HTREEITEM FindItem(CTreeCtrl& tree, const std::string& text, HTREEITEM parent = TVI_ROOT) {
  for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) {
    if (text == tree.GetItemText(i).GetString()) return i;
    if (HTREEITEM found = FindItem(tree, text, i)) return found;
  }
  return nullptr;
}
// Runs one engine operation on a worker while the window thread keeps handling events, as the
// dialogs do.
void OnWorker(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 60000));
  worker.join();
}

TEST_F(FileBackupCardTest, CardTreeImagesOrderAndTexts) {
  MakeCardWith(1, 10, 10, 10);
  Put(1, 0,
      {{"\\bootrom.sys", "b"}, {"\\JT897", "j"}, {"\\app.bin", "x"}, {"\\other.txt", "o"},
       {"\\System\\s.cfg", "s"}, {"\\LOGFILE.TXT", "C"}, {"\\Crm.nvs", "c"}, {"\\jtmemstamp.sys", "j"},
       {"\\Work\\USERROM\\w.qv", ModuleFile("W")}});
  Put(1, 1,
      {{"\\RPSHD\\USERROM\\00000002.qv", ModuleFile("Beta")},
       {"\\RPSHD\\USERROM\\00000001.qv", ModuleFile("Zeta")},
       {"\\RPSHD\\USERROM\\readme.txt", "r"},
       {"\\RPSHD\\USERROM\\Deeper\\RPSHD\\d.qv", ModuleFile("D")}});
  Put(1, 3, {{"\\bootrom.sys", "b"}});
  CHostDialog host;
  CCFFileBackup fb;
  fb.SetTreeCtrl(&host.tree);
  fb.SetDIFunctions(engine.GetDIFunctions(), engine.GetReadVolumeFile());
  fb.SetDiskNumber(1);
  OnWorker([&] { fb.ReadCardTree(); });
  EXPECT_EQ(fb.GetMessageText(), "");
  EXPECT_EQ(Dump(host.tree),
            "SYSTEM Partition (0)\n"
            "  System (3)\n"
            "    s.cfg (4)\n"
            "  Work (1)\n"
            "    USERROM (1)\n"
            "      w.qv (2)\n"
            "  app.bin (4)\n"
            "  bootrom.sys (4)\n"
            "  JT897 (4)\n"
            "  other.txt (2)\n"
            "  jtmemstamp.sys (2)\n"
            "  Crm.nvs (2)\n"
            "  LOGFILE.TXT (2)\n"
            "DATA1 Partition (0)\n"
            "  RPSHD (5)\n"
            "    USERROM (5)\n"
            "      Deeper (1)\n"
            "        RPSHD (5)\n"
            "          D.qv (6)\n"
            "      Beta.qv (6)\n"
            "      readme.txt (4)\n"
            "      Zeta.qv (6)\n"
            "DATA2 Partition (0)\n"
            "USER Partition (0)\n"
            "  bootrom.sys (2)\n");
  // An empty partition still shows the expand mark (children flag).
  EXPECT_TRUE(host.tree.ItemHasChildren(FindItem(host.tree, "DATA2 Partition")));
  EXPECT_FALSE(host.tree.ItemHasChildren(FindItem(host.tree, "other.txt")));
  const auto* zeta = reinterpret_cast<const TFileBackupItem*>(host.tree.GetItemData(FindItem(host.tree, "Zeta.qv")));
  ASSERT_NE(zeta, nullptr);
  EXPECT_STREQ(zeta->path, "\\RPSHD\\USERROM\\00000001.qv");
  EXPECT_STREQ(zeta->shownPath, "\\RPSHD\\USERROM\\Zeta.qv");
}

TEST_F(FileBackupCardTest, CheckedCardItemsGoToTheBackupFolderUnderModuleNames) {
  MakeCardWith(1, 10, 10, 10);
  Put(1, 0, {{"\\sys.txt", "s"}});
  Put(1, 1,
      {{"\\RPSHD\\USERROM\\00000001.qv", ModuleFile("Zeta")},
       {"\\RPSHD\\USERROM\\00000002.qv", ModuleFile("Beta")},
       {"\\RPSHD\\empty\\keep.txt", "k"}});
  Put(1, 3, {{"\\u.txt", "u"}});
  CHostDialog host;
  CCFFileBackup fb;
  fb.SetTreeCtrl(&host.tree);
  fb.SetDIFunctions(engine.GetDIFunctions(), engine.GetReadVolumeFile());
  fb.SetDiskNumber(1);
  fb.SetFileProgressCtrl(&host.bar);
  fb.SetBackupDir(Win(dir / "backup").c_str());
  OnWorker([&] { fb.ReadCardTree(); });
  // DATA1 checked with one module and the folder "empty" without its file; SYSTEM not checked
  // although its file is; USER with the further state 2 of a partition item: not checked.
  host.tree.SetCheckState(FindItem(host.tree, "DATA1 Partition"), 1);
  host.tree.SetCheckState(FindItem(host.tree, "RPSHD"), 1);
  host.tree.SetCheckState(FindItem(host.tree, "USERROM"), 2);
  host.tree.SetCheckState(FindItem(host.tree, "Zeta.qv"), 1);
  host.tree.SetCheckState(FindItem(host.tree, "empty"), 1);
  host.tree.SetCheckState(FindItem(host.tree, "sys.txt"), 1);
  host.tree.SetCheckState(FindItem(host.tree, "USER Partition"), 2);
  host.tree.SetCheckState(FindItem(host.tree, "u.txt"), 1);
  host.bar.SetPos(0);
  OnWorker([&] { fb.BackupCheckedItems(); });
  EXPECT_EQ(fb.GetMessageText(), "");
  EXPECT_EQ(TreeNames(Tree(dir / "backup")), (std::vector<std::string>{"DATA1/RPSHD/USERROM/Zeta.qv"}));
  EXPECT_TRUE(fs::is_directory(dir / "backup" / "DATA1" / "RPSHD" / "empty"));
  EXPECT_FALSE(fs::exists(dir / "backup" / "SYSTEM" / "sys.txt"));
  EXPECT_EQ(host.bar.GetPos(), 1);  // one file copied
  // The records stay valid for the next copy.
  EXPECT_EQ(fb.GetItems().size(), 12u);
}

TEST_F(FileBackupCardTest, FolderTreeAndTheRestoreOfCheckedItems) {
  MakeCardWith(1, 20, 0, 0);  // SYSTEM only
  Put(1, 0, {{"\\RPSHD\\USERROM\\0000000c.qv", ModuleFile("Motor", "old")}});
  WriteFile(dir / "backup" / "USER" / "u.txt", "u");
  WriteFile(dir / "backup" / "SYSTEM" / "RPSHD" / "USERROM" / "Motor.qv", ModuleFile("Motor", "new"));
  WriteFile(dir / "backup" / "SYSTEM" / "RPSHD" / "USERROM" / "a@b.qv", ModuleFile("Other"));
  WriteFile(dir / "backup" / "SYSTEM" / "top.bin", "t");
  CHostDialog host;
  CCFFileBackup fb;
  fb.SetTreeCtrl(&host.tree);
  fb.SetDIFunctions(engine.GetDIFunctions(), engine.GetReadVolumeFile());
  fb.SetDiskNumber(1);
  fb.SetSourceDir(Win(dir / "backup").c_str());
  fb.SetOverwriteWithoutPrompt(TRUE);
  OnWorker([&] { fb.ReadFolderTree(); });
  EXPECT_EQ(Dump(host.tree),
            "SYSTEM Partition (0)\n"
            "  RPSHD (5)\n"
            "    USERROM (5)\n"
            "      a@b.qv (4)\n"
            "      Motor.qv (6)\n"
            "  top.bin (4)\n"
            "USER Partition (0)\n"
            "  u.txt (2)\n");
  const auto* motor = reinterpret_cast<const TFileBackupItem*>(host.tree.GetItemData(FindItem(host.tree, "Motor.qv")));
  ASSERT_NE(motor, nullptr);
  EXPECT_STREQ(motor->path, "RPSHD\\USERROM\\Motor.qv");
  for (const char* item : {"SYSTEM Partition", "RPSHD", "USERROM", "Motor.qv", "USER Partition", "u.txt"})
    host.tree.SetCheckState(FindItem(host.tree, item), 1);
  OnWorker([&] { fb.RestoreCheckedItems(); });
  // USER is not on the card: skipped without a message.
  EXPECT_EQ(fb.GetMessageText(), "");
  const auto card = CardTree(1, 0);
  std::vector<std::string> names;
  for (const auto& [k, v] : card) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"\\RPSHD\\USERROM\\0000000c.qv", "\\RPSHD\\USERROM\\LOGFILE.TXT"}));
  EXPECT_EQ(card.at("\\RPSHD\\USERROM\\0000000c.qv"), ModuleFile("Motor", "new"));
}

TEST_F(FileBackupCardTest, CardTreeOfACardThatCannotBeOpened) {
  CHostDialog host;
  CCFFileBackup fb;
  fb.SetTreeCtrl(&host.tree);
  fb.SetDIFunctions(engine.GetDIFunctions(), engine.GetReadVolumeFile());
  fb.SetDiskNumber(7);
  OnWorker([&] { fb.ReadCardTree(); });
  EXPECT_EQ(fb.GetMessageText(),
            "Auf die ausgewählte Disk kann nicht zugegriffen werden, da sie von einem anderen Prozess verwendet wird:");
  EXPECT_EQ(Dump(host.tree), "");
}

// ---- damaged cards and planted links ------------------------------------------------------

// Bytes of a card file at an offset.
std::string ReadAt(const fs::path& card, unsigned long long at, size_t n) {
  std::ifstream f(card, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(at));
  std::string out(n, '\0');
  f.read(out.data(), static_cast<std::streamsize>(n));
  return out;
}
void WriteAt(const fs::path& card, unsigned long long at, const std::string& bytes) {
  std::fstream f(card, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Byte offsets of the card's volumes in order (primary partitions, then the logical ones of an
// extended partition), read from the partition tables in the card file.
std::vector<unsigned long long> VolumeOffsets(const fs::path& card) {
  auto le32 = [](const std::string& s, size_t at) {
    return static_cast<unsigned long long>(static_cast<unsigned char>(s[at])) |
           static_cast<unsigned long long>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<unsigned long long>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<unsigned long long>(static_cast<unsigned char>(s[at + 3])) << 24;
  };
  const std::string mbr = ReadAt(card, 0, 512);
  std::vector<unsigned long long> out;
  for (int i = 0; i < 4; ++i) {
    const size_t e = 446 + 16 * static_cast<size_t>(i);
    const unsigned char type = static_cast<unsigned char>(mbr[e + 4]);
    if (type == 0) continue;
    const unsigned long long start = le32(mbr, e + 8);
    if (type != 0x05 && type != 0x0F) {
      out.push_back(start * 512);
      continue;
    }
    for (unsigned long long ebr = start, guard = 0; guard < 16; ++guard) {
      const std::string table = ReadAt(card, ebr * 512, 512);
      out.push_back((ebr + le32(table, 446 + 8)) * 512);
      const unsigned long long next = le32(table, 446 + 16 + 8);
      if (next == 0) break;
      ebr = start + next;
    }
  }
  return out;
}

// The card offset of the 32-byte directory entry of a short name ("B       TXT") in a volume's
// first MiB.
unsigned long long FindShortEntry(const fs::path& card, unsigned long long volume, const char name[12]) {
  const std::string head = ReadAt(card, volume, static_cast<size_t>(MiB));
  for (size_t at = 0; at + 32 <= head.size(); at += 32)
    if (head.compare(at, 11, name) == 0) return volume + at;
  return 0;
}

TEST_F(FileBackupCardTest, APartitionThatCannotBeReadFailsTheBackupAndTheOthersAreStillBackedUp) {
  MakeCardWith(1, 20, 0, 20);
  Put(1, 0, {{"\\boot.txt", "b"}});
  Put(1, 1, {{"\\data\\f.txt", "f"}});
  // The USER volume's boot sector is gone: the library cannot mount it.
  const fs::path card = dir / "card1.img";
  const auto volumes = VolumeOffsets(card);
  ASSERT_EQ(volumes.size(), 2u);
  WriteAt(card, volumes[1], std::string(512, '\0'));
  const std::string messages = Backup(1, "*");
  EXPECT_NE(messages.find("USER Partition kann nicht gelesen werden"), std::string::npos) << messages;
  EXPECT_EQ(TreeNames(Tree(dir / "backup")), std::vector<std::string>{"SYSTEM/boot.txt"});
  EXPECT_FALSE(fs::exists(dir / "backup" / "USER")) << "no empty folder that looks like an empty partition";
}

TEST_F(FileBackupCardTest, CrossLinkedFilesFailTheirCopiesAndTheOthersGoOn) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\a.txt", std::string(3000, 'A')}, {"\\b.txt", std::string(3000, 'B')}, {"\\c.txt", "C"}});
  // b.txt's entry is made to start in a.txt's first cluster: both chains share it.
  const fs::path card = dir / "card1.img";
  const unsigned long long volume = VolumeOffsets(card).at(0);
  const unsigned long long a = FindShortEntry(card, volume, "A       TXT");
  const unsigned long long b = FindShortEntry(card, volume, "B       TXT");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  WriteAt(card, b + 20, ReadAt(card, a + 20, 2));
  WriteAt(card, b + 26, ReadAt(card, a + 26, 2));
  const std::string messages = Backup(1, "SYSTEM:*");
  EXPECT_NE(messages.find("SYSTEM Partition meldet schwere Fehler"), std::string::npos) << messages;
  EXPECT_NE(messages.find("MultipleClusters=1"), std::string::npos) << messages;
  for (const char* name : {"a.txt", "b.txt"}) {
    EXPECT_NE(messages.find(std::string(name) + "\": Die Datei belegt Cluster"), std::string::npos) << name << messages;
  }
  EXPECT_EQ(TreeNames(Tree(dir / "backup")), std::vector<std::string>{"SYSTEM/c.txt"});
}

TEST_F(FileBackupCardTest, BackupNeverWritesThroughALinkPlantedForAFolder) {
  MakeCardWith(1, 20, 0, 20);
  Put(1, 0, {{"\\RPSHD\\USERROM\\0000000a.qv", ModuleFile("Motor")}, {"\\boot.txt", "b"}});
  Put(1, 1, {{"\\data\\f.txt", "f"}, {"\\top.txt", "t"}});
  const fs::path elsewhere = dir / "elsewhere";
  struct {
    const char* link;        // below the backup folder
    const char* stillThere;  // a file outside the link that is backed up all the same
  } cases[] = {{"USER", "SYSTEM/boot.txt"}, {"SYSTEM/RPSHD", "USER/data/f.txt"}, {"USER/data", "USER/top.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove_all(dir / "backup");
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    fs::create_directories((dir / "backup" / c.link).parent_path());
    fs::create_directory_symlink(elsewhere, dir / "backup" / c.link);
    const std::string messages = Backup(1, "*");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_NE(messages.find("Verknüpfung"), std::string::npos) << messages;
    EXPECT_NE(messages.find(fs::path(c.link).filename().string()), std::string::npos) << messages;
    EXPECT_TRUE(fs::is_symlink(dir / "backup" / c.link));
    EXPECT_TRUE(fs::is_regular_file(dir / "backup" / c.stillThere));
  }
}

TEST_F(FileBackupCardTest, RestoreCopiesNothingALinkInTheSourceFolderLeadsTo) {
  MakeCardWith(1, 20, 0, 20);
  const fs::path outside = dir / "outside";
  WriteFile(outside / "secret" / "key.pem", "private");
  WriteFile(outside / "file.txt", "outside");
  const fs::path source = dir / "backup";
  WriteFile(source / "USER" / "ok.txt", "ok");
  fs::create_directory_symlink(outside / "secret", source / "USER" / "keys");
  fs::create_symlink(outside / "file.txt", source / "USER" / "f.txt");
  fs::create_directory_symlink(outside / "secret", source / "SYSTEM");
  // The link is skipped and named; the line fails, the regular files are still copied.
  std::string messages = Restore(1, "*");
  for (const char* name : {"keys", "f.txt", "SYSTEM"})
    EXPECT_NE(messages.find(std::string(name) + "\""), std::string::npos) << name << ": " << messages;
  EXPECT_EQ(CardTree(1, 1), (std::map<std::string, std::string>{{"\\ok.txt", "ok"}}));
  EXPECT_EQ(CardTree(1, 0), (std::map<std::string, std::string>{}));
  // Named on its own, a link is refused as well.
  messages = Restore(1, "USER:f.txt");
  EXPECT_NE(messages.find("f.txt\" ist eine Verknüpfung"), std::string::npos) << messages;
  EXPECT_EQ(CardTree(1, 1), (std::map<std::string, std::string>{{"\\ok.txt", "ok"}}));
}

TEST_F(FileBackupCardTest, ACardNameNoHostFolderCanTakeIsRefusedAsSuch) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\a.txt", "a"}});
  struct {
    const char* name;
    const char* shown;  // as the message names it: one line, its control characters escaped
  } cases[] = {{"x:y.txt", "SYSTEM:\\x:y.txt"}, {"b\n\x1B[2Jc.txt", "SYSTEM:\\b\\x0A\\x1B[2Jc.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    fs::remove_all(dir / "backup");
    TDIFunctionTable table = planted::Around(*engine.GetDIFunctions(), c.name);
    CCFFileBackup fb;
    Prepare(fb, 1, "*");
    fb.SetDIFunctions(&table, engine.GetReadVolumeFile());
    fb.ExecuteCFBackupFiles();
    EXPECT_EQ(std::string(fb.GetMessageText().GetString()),
              std::string("Der Eintrag \"") + c.shown +
                  "\" der Karte wird übergangen: sein Name kann nicht als Dateiname verwendet werden.");
    EXPECT_EQ(TreeNames(Tree(dir / "backup")), (std::vector<std::string>{"SYSTEM/a.txt"}));
  }
}

// What the tree read had to say was shown when it ended: each later backup of the dialog reports
// only its own messages, and a card name with ".." inside it is in the tree and backed up.
TEST_F(FileBackupCardTest, ATreeReadMessageIsNotLeftForTheBackupsAfterIt) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\a.txt", "a"}, {"\\a..b.txt", "ab"}});
  TDIFunctionTable table = planted::Around(*engine.GetDIFunctions(), "x:y.txt");
  CHostDialog host;
  CCFFileBackup fb;
  fb.SetTreeCtrl(&host.tree);
  fb.SetDIFunctions(&table, engine.GetReadVolumeFile());
  fb.SetDiskNumber(1);
  fb.SetFileProgressCtrl(&host.bar);
  fb.SetBackupDir(Win(dir / "backup").c_str());
  OnWorker([&] { fb.ReadCardTree(); });
  EXPECT_NE(std::string(fb.GetMessageText().GetString()).find("x:y.txt"), std::string::npos);
  ASSERT_NE(FindItem(host.tree, "a..b.txt"), nullptr);
  host.tree.SetCheckState(FindItem(host.tree, "SYSTEM Partition"), 1);
  host.tree.SetCheckState(FindItem(host.tree, "a.txt"), 1);
  host.tree.SetCheckState(FindItem(host.tree, "a..b.txt"), 1);
  for (int round = 0; round < 2; ++round) {
    fs::remove_all(dir / "backup");
    OnWorker([&] { fb.BackupCheckedItems(); });
    EXPECT_EQ(fb.GetMessageText(), "") << round;
    EXPECT_EQ(TreeNames(Tree(dir / "backup")), (std::vector<std::string>{"SYSTEM/a..b.txt", "SYSTEM/a.txt"})) << round;
  }
}

TEST_F(FileBackupCardTest, ABackupTargetThatCannotBeWrittenSaysWhy) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\a.txt", "a"}});
  fs::create_directories(dir / "backup");
  fs::permissions(dir / "backup", fs::perms::owner_read | fs::perms::owner_exec);
  if (geteuid() == 0) {
    // The administrator writes into a folder without write bits; an immutable one refuses him.
    if (std::system(("chattr +i '" + (dir / "backup").string() + "' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "runs as the administrator and the scratch folder cannot be made immutable";
  }
  const std::string messages = Backup(1, "SYSTEM:*");
  if (geteuid() == 0) std::system(("chattr -i '" + (dir / "backup").string() + "'").c_str());
  fs::permissions(dir / "backup", fs::perms::owner_all);
  EXPECT_NE(messages.find("SYSTEM\": Zugriff verweigert"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("Fehler 2"), std::string::npos) << messages;
}

}  // namespace

// A backed-up file that replaces one keeps that file's mode, a link in its place is replaced (the
// file it names stays), a new file gets the mode of a new file; no temporary name is left behind.
TEST_F(FileBackupCardTest, BackupFilesTakeTheModeOfWhatTheyReplaceAndLeaveNoTemporaryName) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\kept.txt", "kept"}, {"\\linked.txt", "linked"}, {"\\new.txt", "new"}});
  const fs::path folder = dir / "backup" / "SYSTEM";
  fs::create_directories(folder);
  WriteFile(folder / "kept.txt", "old");
  fs::permissions(folder / "kept.txt", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  WriteFile(dir / "outside.txt", "outside");
  fs::create_symlink(dir / "outside.txt", folder / "linked.txt");
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(Backup(1, "SYSTEM:*"), "");
  struct {
    const char* name;
    const char* content;
    unsigned mode;
  } expected[] = {{"kept.txt", "kept", 0600}, {"linked.txt", "linked", 0666 & ~mask}, {"new.txt", "new", 0666 & ~mask}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_FALSE(fs::is_symlink(folder / e.name));
    EXPECT_EQ(ReadFile(folder / e.name), e.content);
    EXPECT_EQ(static_cast<unsigned>(fs::status(folder / e.name).permissions()), e.mode);
  }
  EXPECT_EQ(ReadFile(dir / "outside.txt"), "outside");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"kept.txt", "linked.txt", "new.txt"}));
}

// The size a folder entry gives only sizes the first read: a file is backed up whole whatever
// size its entry claims, a module under its module name.
TEST_F(FileBackupCardTest, ABackupReadsEveryFileWholeWhateverSizeItsEntryClaims) {
  MakeCardWith(1, 20, 0, 0);
  const std::string module = ModuleFile("M1", std::string(70000, 'm'));
  const std::string text(3000, 't');
  Put(1, 0, {{"\\a.qv", module}, {"\\b.txt", text}});
  const LONGLONG real = static_cast<LONGLONG>(module.size());
  const LONGLONG claims[] = {0, 1, real / 2, real - 1, real + 1, 5 * real, LONGLONG(1) << 40};
  for (const LONGLONG claim : claims) {
    SCOPED_TRACE(claim);
    fs::remove_all(dir / "backup");
    TDIFunctionTable table = claimed::Around(DI(), claim);
    CCFFileBackup fb;
    Prepare(fb, 1, "SYSTEM:*");
    fb.SetDIFunctions(&table, engine.GetReadVolumeFile());
    fb.ExecuteCFBackupFiles();
    EXPECT_EQ(fb.GetMessageText(), "");
    EXPECT_EQ(Tree(dir / "backup" / "SYSTEM"), (std::map<std::string, std::string>{{"M1.qv", module}, {"b.txt", text}}));
  }
}

// A folder that was listed before a file was written into it may get a file or a link under that
// name meanwhile: the backup's file replaces it whole, never writes through the link, and leaves
// no temporary name.
TEST_F(FileBackupCardTest, ABackupReplacesWhatCameUnderItsNameAfterTheFolderWasListed) {
  MakeCardWith(1, 20, 0, 0);
  Put(1, 0, {{"\\a.txt", "card a"}, {"\\b.txt", "card b"}});
  const fs::path folder = dir / "backup" / "SYSTEM";
  WriteFile(dir / "outside.txt", "outside");
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"a file", [](const fs::path& at) { WriteFile(at, "planted"); }},
      {"a link", [this](const fs::path& at) { fs::create_symlink(dir / "outside.txt", at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "backup");
    fs::create_directories(folder);
    WriteFile(folder / "other.txt", "other");  // the folder is listed, not made by the backup
    testsupport::HeldPausePoint writing("host-file-being-written");
    writing.HoldHere();
    std::atomic<bool> ended{false}, planted{false};
    std::thread planter([&] {
      if (!writing.WaitReached([&] { return ended.load(); })) return;
      c.plant(folder / "a.txt");
      planted = true;
      writing.Release();
    });
    const std::string message = Backup(1, "SYSTEM:*");
    ended = true;
    planter.join();
    ASSERT_TRUE(planted) << "the backup never wrote its first file";
    EXPECT_EQ(message, "");
    EXPECT_FALSE(fs::is_symlink(folder / "a.txt"));
    EXPECT_EQ(Tree(folder),
              (std::map<std::string, std::string>{{"a.txt", "card a"}, {"b.txt", "card b"}, {"other.txt", "other"}}));
    EXPECT_EQ(ReadFile(dir / "outside.txt"), "outside");
  }
}

}  // namespace test_cf_filebackup_card

namespace test_cf_filebackup_card {

// What a backup makes on the host is flushed before it reports success: its files, and the
// folders it makes also when no file goes into them (a card of empty folders); a backup that
// finds its folders there and writes nothing has nothing to flush.
TEST_F(FileBackupCardTest, EveryFolderABackupMakesIsFlushedEvenWithoutAFileInIt) {
  MakeCardWith(1, 20, 0, 0);
  ASSERT_EQ(DI().DI_OpenDiskImage(1, TRUE, FALSE), 0);
  ASSERT_EQ(DI().DI_CreateVolumeDir(0, CWideText("\\EMPTY")), 0);
  ASSERT_EQ(DI().DI_CreateVolumeDir(0, CWideText("\\EMPTY\\DEEPER")), 0);
  DI().DI_CloseDiskImage();
  const struct {
    const char* what;
    std::function<void()> before;
    bool flushed;
  } cases[] = {
      {"the backup folder made", [this] { fs::remove_all(dir / "backup"); }, true},
      {"the partition's folder made", [this] {
         fs::remove_all(dir / "backup");
         fs::create_directories(dir / "backup");
       }, true},
      {"only the card's folders made", [this] {
         fs::remove_all(dir / "backup");
         fs::create_directories(dir / "backup" / "SYSTEM");
       }, true},
      {"everything there", [this] { fs::create_directories(dir / "backup" / "SYSTEM" / "EMPTY" / "DEEPER"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    testsupport::HeldPausePoint flush("host-tree-flushed");
    flush.HoldHere();
    std::atomic<bool> ended{false};
    std::thread releaser([&] {
      if (flush.WaitReached([&] { return ended.load(); })) flush.Release();
    });
    EXPECT_EQ(Backup(1, "SYSTEM:*"), "");
    ended = true;
    releaser.join();
    EXPECT_TRUE(fs::is_directory(dir / "backup" / "SYSTEM" / "EMPTY" / "DEEPER"));
    EXPECT_EQ(flush.Reached(), c.flushed);
  }
}

}  // namespace test_cf_filebackup_card
