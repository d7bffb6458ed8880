// End to end: a command list written only through scripted editors is saved and run by the
// program as a process against the simulated station; every line succeeds, and the module list
// and the backup lists it writes are the expected ones.
#include <ctime>

#include "../app/run_program.h"
#include "core/qvfile.h"
#include "core/qvnames.h"
#include "editor_fixture.h"
#include "resources/dlg_editors.h"

namespace {

using edtest::EditorTest;
namespace fs = std::filesystem;

// A small user module with fixed version and dates, so the controller's module list is stable.
void WriteModule(const fs::path& hostPath, const char* name, BYTE version) {
  CQVFile f;
  CQVSection* info = f.CreateSection(0);
  BYTE raw[28] = {};
  raw[0] = version;
  struct tm t {};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 8;
  EncodeModuleDateTime(&t, raw + 1);
  EncodeModuleDateTime(&t, raw + 7);
  info->WriteBytes(0, raw, sizeof raw);
  f.AddSection(info);
  CQVSection* body = f.CreateSection(1);
  BYTE code[64];
  for (int i = 0; i < 64; ++i) code[i] = static_cast<BYTE>(i * 7 + version);
  body->WriteBytes(0, code, sizeof code);
  f.AddSection(body);
  f.SetName(name);
  f.m_byModuleType = 1;
  f.SetPath(HostToWindowsPath(hostPath.c_str()));
  ASSERT_EQ(f.Save(), 0) << hostPath;
}

class EditorRun : public EditorTest {
protected:
  // Inserts through a keyword's editor; the lines are appended to the list.
  void Add(const char* keyword, UINT templateId, std::function<void(HWND)> change) {
    edtest::TRun r = Insert(keyword, templateId, std::move(change));
    ASSERT_NE(r.lines, "CANCEL") << keyword;
    list_ += r.lines;
    list_ += "\n";
  }
  std::string Saved() const {
    std::string s;
    for (char c : list_) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
  }
  std::string list_;
};

TEST_F(EditorRun, ListWrittenByTheEditorsRunsInTheProgram) {
  apptest::ProgramFolder prog;
  fs::path work = prog.Work();
  fs::create_directories(work / "Mods");
  fs::create_directories(work / "backup");
  WriteModule(work / "Mods" / "moda.qv", "MODA", 0x11);
  WriteModule(work / "Mods" / "modb.qv", "MODB", 0x12);
  WriteModule(work / "Mods" / "modc.qv", "MODC", 0x13);
  auto win = [&](const fs::path& p) { return CString(prog.WindowsForm(p).c_str()); };

  // Connection over Ethernet, its texts made by the property dialog.
  wintest::RespondToDialog(IDD_ETHERNET_PROPERTIES, [](HWND h) { wintest::PressButton(h, IDOK); }, 1);
  Add("Connection", IDD_CONNECTION, [](HWND h) {
    wintest::SelectComboIndex(h, IDC_CONN_KIND, 1);
    wintest::PressButton(h, IDC_CONN_PROPERTIES);
    wintest::TypeText(h, IDC_CONN_WAIT, "10");
  });
  // Three modules, chosen in the file dialog and written relative to "Mods".
  wintest::AnswerFileDialog({win(work / "Mods" / "modc.qv"), win(work / "Mods" / "moda.qv"),
                             win(work / "Mods" / "modb.qv")});
  wintest::RespondToDialog(IDD_PATH_TYPE, [](HWND h) {
    wintest::SetCheck(h, IDC_PATH_RELATIVE, 1);
    wintest::TypeText(h, IDC_PATH_RELATIVE_FOLDER, "Mods");
    wintest::PressButton(h, IDOK);
  }, 1);
  Add("Download", IDD_ADD_MODULE, [](HWND h) {
    wintest::PressButton(h, IDC_ED_BROWSE);
    wintest::SelectComboIndex(h, IDC_ED_MEMORY, 0);
  });
  Add("CheckModule", IDD_CHECK_MODULE, [](HWND h) { wintest::TypeText(h, IDC_ED_MODULE, "Mods\\moda.qv"); });
  Add("ModuleList", IDD_MODULE_LIST, [](HWND h) {
    wintest::SetCheck(h, IDC_ML_SAVE, 1);
    wintest::TypeText(h, IDC_ED_FILE, "modules.txt");
  });
  Add("GetModuleVersion", IDD_GET_MODULE_VERSION, [](HWND h) { wintest::TypeText(h, IDC_ED_MODULE, "MODA"); });
  Add("Upload", IDD_UPLOAD_MODULE, [](HWND h) {
    wintest::TypeText(h, IDC_ED_MODULE, "MODB");
    wintest::TypeText(h, IDC_ED_FILE, "modb_up.qv");
  });
  Add("Delete", IDD_DELETE_MODULE, [](HWND h) { wintest::TypeText(h, IDC_ED_MODULE, "MODC"); });
  Add("DeleteMemory", IDD_DELETE_MEMORY, [](HWND h) { wintest::SetCheck(h, IDC_DM_FIXRAM, 1); });
  CString backup = win(work / "backup");
  Add("BackupModules", IDD_BACKUP_MODULES, [backup](HWND h) { wintest::TypeText(h, IDC_BK_FOLDER, backup); });

  const std::string expectedList =
      "Connection \"/IF=TCPIP /SA=1\", \"/DA=2\", \"WT=10\"\n"
      "Download \"Mods\\moda.qv\", \"RAM\"\nDownload \"Mods\\modb.qv\", \"RAM\"\nDownload \"Mods\\modc.qv\", \"RAM\"\n"
      "CheckModule \"Mods\\moda.qv\", \"Q\"\n"
      "ModuleList \"modules.txt\"\n"
      "GetModuleVersion \"MODA\"\n"
      "Upload \"MODB\", \"modb_up.qv\"\n"
      "Delete \"MODC\"\n"
      "DeleteMemory FIXRAM\n"
      "BackupModules \"" + std::string(backup.GetString()) +
      "\", \"Upload=1 BackupFile='Backup.xcl' RestoreFile='Restore.xcl'\"\n";
  ASSERT_EQ(list_, expectedList);

  fs::path listFile = work / "editors.xcl", log = work / "editors.log";
  apptest::WriteText(listFile, Saved());
  // BackupModules runs where the settings enable it.
  fs::create_directories(prog.root / "cfg" / "QV" / "QAPTransfer");
  apptest::WriteText(prog.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini", "[Internal]\r\nBackupModules=1\r\n");
  // A station whose only task is a downloaded module: every listed module can be uploaded.
  apptest::WriteText(prog.root / "stations.txt", "[station S1]\nmatch = TCPIP\ntask = MODA\n");
  apptest::RunResult r = prog.Run({"-silent", listFile.string(), log.string()},
                                  {"QAPCOM_STATION_FILE=" + (prog.root / "stations.txt").string()});
  std::string text = apptest::ReadText(log);
  EXPECT_EQ(r.status, 0) << r.err << text;
  // Every line of the list succeeded.
  size_t start = 0;
  int lines = 0;
  while (start < list_.size()) {
    size_t end = list_.find('\n', start);
    std::string line = list_.substr(start, end - start);
    EXPECT_NE(text.find(line + " ERFOLGREICH"), std::string::npos) << line << "\n" << text;
    start = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 11);
  EXPECT_NE(text.find("ABLAUF FERTIG (ERFOLGREICH)"), std::string::npos) << text;

  fs::path data = fs::path(TEST_SOURCE_DIR) / "data";
  EXPECT_EQ(apptest::ReadText(work / "modules.txt"), apptest::ReadText(data / "editors_modules.txt"));
  auto masked = [&](const fs::path& p) { return apptest::MaskLog(apptest::ReadText(p), prog.WindowsForm(work)); };
  EXPECT_EQ(masked(work / "backup" / "Backup.xcl"), apptest::ReadText(data / "editors_backup.xcl"));
  EXPECT_EQ(masked(work / "backup" / "Restore.xcl"), apptest::ReadText(data / "editors_restore.xcl"));
  EXPECT_TRUE(fs::exists(work / "modb_up.qv"));
}

// The lines of the commands this version cannot run yet are read without a syntax error: each
// fails as not executable, and the run goes on.
TEST_F(EditorRun, SystemSoftwareLinesReadWithoutSyntaxError) {
  apptest::ProgramFolder prog;
  fs::path work = prog.Work();
  Add("TransferOSBTL", IDD_TRANSFER_OS_BTL, [](HWND h) { wintest::TypeText(h, IDC_ED_FILE, "os.s3"); });
  Add("JTUpdateFileGenerate", IDD_JT_UPDATE_FILE, [](HWND h) {
    wintest::TypeText(h, IDC_JTU_BASE, "base.s3");
    wintest::TypeText(h, IDC_JTU_UPDATE, "upd.qv");
    wintest::TypeText(h, IDC_JTU_LIST, "a.qv\r\nb.qv");
    wintest::SetCheck(h, IDC_JTU_CAN, 1);
  });
  Add("JT000", IDD_JT000_XCL, [](HWND h) {
    wintest::TypeText(h, IDC_JT_SOURCE, "C:\\rt src");
    wintest::TypeText(h, IDC_JT_TARGET, "D:\\rt");
  });
  fs::path listFile = work / "system.xcl", log = work / "system.log";
  apptest::WriteText(listFile, "OnErrorResume\r\n" + Saved());
  apptest::RunResult r = prog.Run({"-silent", listFile.string(), log.string()});
  std::string text = apptest::ReadText(log);
  EXPECT_EQ(text.find("Syntax-Fehler"), std::string::npos) << text;
  size_t count = 0;
  for (size_t at = text.find("nicht ausgef"); at != std::string::npos; at = text.find("nicht ausgef", at + 1)) ++count;
  EXPECT_EQ(count, 3u) << text;
}

}  // namespace
