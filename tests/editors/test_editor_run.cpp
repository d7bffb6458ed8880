// End to end: a command list written only through scripted editors is saved and run by the
// program as a process against the simulated station; every line succeeds, and the module list
// and the backup lists it writes are the expected ones.
#include <ctime>

#include "../app/run_program.h"
#include "core/qvfile.h"
#include "core/qvnames.h"
#include "editor_fixture.h"
#include "outside/transferutil/loggerdata.h"
#include "resources/dlg_editors.h"
#include "platform/win/frame.h"
#include "resources/dlg_flow_var_editors.h"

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

// The system-software lines are read without a syntax error: each is run or reported as not
// executable by this version, and the run goes on to its end.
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
  // Each line was read and run (or reported as not executable by this version), the run going on.
  size_t start = 0;
  while (start < list_.size()) {
    size_t end = list_.find('\n', start);
    std::string line = list_.substr(start, end - start);
    EXPECT_NE(text.find(": " + line + "\r\n"), std::string::npos) << line << "\n" << text;
    start = end + 1;
  }
  EXPECT_NE(text.find("ABLAUF FERTIG"), std::string::npos) << text;
}

// The flow, dialog, variable and service lines, all written by their editors, run in the program:
// the jump skips a failing line, the included list runs, the message box takes its default answer,
// and the return code set at the end is the program's exit status. The log and the files the run
// writes are compared with the expected ones.
TEST_F(EditorRun, FlowDialogVariableAndServiceListRunsInTheProgram) {
  apptest::ProgramFolder prog;
  fs::path work = prog.Work();
  auto win = [&](const fs::path& p) { return CString(prog.WindowsForm(p).c_str()); };
  auto type = [](int id, CString text) { return [id, text](HWND h) { wintest::TypeText(h, id, text); }; };

  // The included list, written by an editor too.
  Add("Message", IDD_MESSAGE, type(IDC_MESSAGE_TEXT, "aus der eingebundenen Liste"));
  apptest::WriteText(work / "sub.xcl", Saved());
  list_.clear();

  Add("Title", IDD_TITLE, type(IDC_TITLE_TEXT, "Editoren"));
  Add("Remark", IDD_REMARK, type(IDC_REMARK_TEXT, "geschrieben mit den Editoren"));
  wintest::RespondToDialog(IDD_ETHERNET_PROPERTIES, [](HWND h) { wintest::PressButton(h, IDOK); }, 1);
  Add("Connection", IDD_CONNECTION, [](HWND h) {
    wintest::SelectComboIndex(h, IDC_CONN_KIND, 1);
    wintest::PressButton(h, IDC_CONN_PROPERTIES);
  });
  // The connection's result is "OK": the jump skips the failing line.
  Add("IF", IDD_IF_GOTO, [](HWND h) {
    wintest::RespondToPopupMenu(ID_IF_CONDITION_OK);
    wintest::PressButton(h, IDC_IF_CONDITION_BUTTON);
    wintest::TypeText(h, IDC_JUMP_LABEL, "Verbunden");
  });
  Add("Include", IDD_INCLUDE, type(IDC_VAR_FILE, win(work / "missing.xcl")));
  Add("Label", IDD_LABEL, type(IDC_LABEL_NAME, "Verbunden"));
  Add("Include", IDD_INCLUDE, type(IDC_VAR_FILE, win(work / "sub.xcl")));
  Add("Call", IDD_CALL, type(IDC_VAR_FILE, "C:\\bin\\true"));
  Add("SetVar", IDD_SET_VAR, [](HWND h) {
    wintest::TypeText(h, IDC_VAR_NAME, "n");
    wintest::TypeText(h, IDC_SETVAR_VALUE, "5");
  });
  Add("GetVar", IDD_GET_VAR, type(IDC_VAR_NAME, "n"));
  Add("Compare", IDD_COMPARE, [](HWND h) {
    wintest::TypeText(h, IDC_CMP_VALUE1, "5");
    wintest::TypeText(h, IDC_CMP_VALUE2, "5");
  });
  Add("IF", IDD_IF_GOTO, [](HWND h) {
    wintest::RespondToPopupMenu(ID_IF_CONDITION_JUMP_ALWAYS);
    wintest::PressButton(h, IDC_IF_CONDITION_BUTTON);
    wintest::TypeText(h, IDC_JUMP_LABEL, "Weiter");
  });
  // Skipped by the jump: it would fail.
  Add("Include", IDD_INCLUDE, type(IDC_VAR_FILE, win(work / "missing.xcl")));
  Add("Label", IDD_LABEL, type(IDC_LABEL_NAME, "Weiter"));
  Add("MessageBox", IDD_MESSAGE_BOX, [](HWND h) {
    wintest::SelectComboIndex(h, IDC_MB_TYPE, 1);
    wintest::TypeText(h, IDC_MULTILINE_TEXT, "Zeile 1\r\nZeile 2");
    wintest::TypeText(h, IDC_TITLE_TEXT, "Hinweis");
  });
  Add("Wait", IDD_WAIT, type(IDC_SECONDS, "1"));
  Add("ReadVariable", IDD_READ_VARIABLE, [&](HWND h) {
    wintest::TypeText(h, IDC_VAR_TASK, "MAINTASK");
    wintest::TypeText(h, IDC_VAR_NAME, "counter");
    wintest::SelectComboIndex(h, IDC_VAR_TYPE, 3);
    wintest::SetCheck(h, IDC_SAVE_RESULT, 1);
    wintest::TypeText(h, IDC_VAR_FILE, win(work / "counter.txt"));
    wintest::PressButton(h, IDC_RV_NEW_FILE);
  });
  Add("WriteVariable", IDD_WRITE_VARIABLE, [](HWND h) {
    wintest::TypeText(h, IDC_VAR_TASK, "MAINTASK");
    wintest::TypeText(h, IDC_VAR_NAME, "counter");
    wintest::SelectComboIndex(h, IDC_VAR_TYPE, 3);
    wintest::TypeText(h, IDC_WV_VALUE, "7");
  });
  Add("VariableListGlobal", IDD_VARIABLE_LIST, [&](HWND h) {
    wintest::PressButton(h, IDC_VL_KIND_GLOBAL);
    wintest::SetCheck(h, IDC_VL_SAVE, 1);
    wintest::TypeText(h, IDC_VAR_FILE, win(work / "globals.txt"));
  });
  Add("Coldstart", IDD_SERVICE_FUNCTION, type(IDC_SECONDS, "60"));
  Add("SetDateAndTime", IDD_SET_DATE_AND_TIME, [](HWND h) {
    wintest::PressButton(h, IDC_DT_PC_DATE);
    wintest::PressButton(h, IDC_DT_PC_TIME);
  });
  Add("HWInfo", IDD_HW_INFO, [&](HWND h) {
    wintest::SetCheck(h, IDC_HW_SAVE, 1);
    wintest::TypeText(h, IDC_VAR_FILE, win(work / "hw.txt"));
  });
  Add("ReadErrorLogBook", IDD_READ_ERROR_LOG_BOOK, type(IDC_VAR_FILE, win(work / "logbook.csv")));
  Add("SnapShot", IDD_SNAPSHOT, type(IDC_VAR_FILE, win(work / "station.snp")));
  Add("Logger", IDD_LOGGER, [&](HWND h) {
    wintest::SelectComboIndex(h, IDC_LOGGER_FORMAT, 1);
    wintest::TypeText(h, IDC_LOGGER_OUTPUT, win(work / "logger.csv"));
  });
  Add("SetReturnCode", IDD_SET_RETURN_CODE, type(IDC_RETURN_CODE, "3"));

  fs::path listFile = work / "flow.xcl", log = work / "flow.log";
  apptest::WriteText(listFile, Saved());
  // The station holds the system logger module with two entries.
  const uint32_t t0 = 1709528767;  // 2024-03-04 05:06:07
  std::vector<BYTE> logger = ZqnMakeLoggerModule("$jtlogsys", {{t0, 7, -3}, {t0 + 10, 9, 42}});
  apptest::WriteText(prog.root / "log.qv", std::string(logger.begin(), logger.end()));
  apptest::WriteText(prog.root / "stations.txt",
                     "[station S1]\nmatch = TCPIP\nmodule = Ram " + (prog.root / "log.qv").string() + "\n");
  apptest::RunResult r = prog.Run({"-silent", listFile.string(), log.string()},
                                  {"QAPCOM_STATION_FILE=" + (prog.root / "stations.txt").string()});
  std::string text = apptest::ReadText(log);
  EXPECT_EQ(r.status, 3) << r.err << text;
  std::string dir = prog.WindowsForm(work);
  auto masked = [&](const std::string& t) { return apptest::MaskLog(t, dir); };
  fs::path data = fs::path(TEST_SOURCE_DIR) / "data";
  if (std::getenv("QAPT_WRITE_EXPECTED")) {
    apptest::WriteText(data / "editors_flow.xcl", masked(Saved()));
    apptest::WriteText(data / "editors_flow.log", masked(text));
    for (const char* f : {"counter.txt", "globals.txt", "hw.txt", "logbook.csv", "station.snp", "logger.csv"})
      if (fs::exists(work / f)) apptest::WriteText(data / (std::string("editors_flow_") + f), masked(apptest::ReadText(work / f)));
  }
  EXPECT_EQ(masked(Saved()), apptest::ReadText(data / "editors_flow.xcl"));
  EXPECT_EQ(masked(text), apptest::ReadText(data / "editors_flow.log"));
  for (const char* f : {"counter.txt", "globals.txt", "hw.txt", "logbook.csv", "station.snp", "logger.csv"})
    EXPECT_EQ(masked(apptest::ReadText(work / f)), apptest::ReadText(data / (std::string("editors_flow_") + f))) << f;
}

// The user-mode lines are read without a syntax error and skipped with the text that they belong to
// the user mode.
TEST_F(EditorRun, UserModeLinesFailWithTheClearText) {
  apptest::ProgramFolder prog;
  fs::path work = prog.Work();
  Add("Menu", IDD_MENU_DEFINITION, [](HWND h) {
    wintest::TypeText(h, IDC_MENU_NAME, "Service:Stopp");
    wintest::TypeText(h, IDC_MENU_COMMAND, "Stop \"10\"");
    wintest::SetCheck(h, IDC_MENU_CONN_ONLY, 1);
  });
  Add("CustomModeSettings", IDD_CUSTOM_MODE_SETTINGS, {});
  fs::path listFile = work / "user.xcl", log = work / "user.log";
  apptest::WriteText(listFile, "OnErrorResume\r\n" + Saved());
  prog.Run({"-silent", listFile.string(), log.string()});
  std::string text = apptest::ReadText(log);
  EXPECT_EQ(text.find("Syntax-Fehler"), std::string::npos) << text;
  size_t start = 0;
  while (start < list_.size()) {
    size_t end = list_.find('\n', start);
    std::string line = list_.substr(start, end - start);
    EXPECT_NE(text.find(": " + line + "\r\n"), std::string::npos) << line << "\n" << text;
    start = end + 1;
  }
  for (const char* keyword : {"Menu", "CustomModeSettings"})
    EXPECT_NE(text.find(std::string("Befehl \"") + keyword + "\" \xC3\xBC" "bersprungen"), std::string::npos) << text;
  EXPECT_NE(text.find("ABLAUF FERTIG (ERFOLGREICH)"), std::string::npos) << text;
}

}  // namespace
