// The answer handler's rules on replies of the communication library: an answer whose step is
// over is read and dropped, and every reply is read within its length.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "controller/qapcomlib.h"
#include "platform/byteorder.h"
#include "platform/restypes.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "engine/run/ilmanager.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "resources/resources.h"
#include "tests/controller/fakeqapcom.h"
#include "tests/engine/run_support.h"

namespace {

// Replies by answer handle: the data and the result each collector returns.
class ReplyQapCom : public FakeQapCom {
public:
  std::map<DWORD, std::vector<BYTE>> data;
  std::map<DWORD, std::vector<BYTE>> info;  // the information block of an answer (zeros when absent)
  std::map<DWORD, DWORD> result;
  DWORD AnswerInfo(DWORD h, DWORD* word, DWORD* len, void* block, DWORD blockLen) override {
    if (word) *word = 0;
    if (len) *len = static_cast<DWORD>(data[h].size());
    if (block) std::memset(block, 0, blockLen);
    if (block && info.count(h)) std::memcpy(block, info[h].data(), std::min<size_t>(blockLen, info[h].size()));
    return 0;
  }
  DWORD AnswerData(DWORD h, void* buf, DWORD len) override {
    const auto& d = data[h];
    if (buf) std::memcpy(buf, d.data(), std::min<size_t>(len, d.size()));
    return result[h];
  }
  DWORD WriteAnswer(DWORD h) override { return result[h]; }
  DWORD UnlinkAnswer(DWORD h) override { return result[h]; }
};

// The keyword's registered run function on the interpreter's current line.
int RunKeyword(CILManager& m, int keywordId, int* commCode) {
  return RunXclKeyword(m, g_XclKeywords[keywordId], commCode);
}

struct Fixture {
  ReplyQapCom lib;
  CILManager m;
  Fixture() {
    SetQapComLibrary(&lib);
    // The program's own string table (a superset of the test table, same texts).
    InstallResources();
    EngineSetOptions(FALSE, FALSE, TRUE);
  }
  ~Fixture() { SetQapComLibrary(nullptr); }
  // A request of the current step.
  void Ask(LPARAM id) {
    TControllerState& s = XclControl::State(m);
    s.stepSerial = s.stepSerial.load() + 1;
    m.ResetStepDone();
    XclControl::Expect(m, id);
  }
  std::string Rows() const {
    std::string all;
    for (int i = 0; i < m.GetOutputLines().GetSize(); ++i) all += std::string(m.GetOutputLines()[i].GetString()) + "|";
    return all;
  }
};

TEST(RoadAnswers, AnAnswerOfAnEndedStepNeverEndsTheNextLine) {
  for (LPARAM id : {LPARAM(QAPID_DOWNLOAD), LPARAM(QAPID_MODULE_UNLINKED), LPARAM(QAPID_STATUS)}) {
    Fixture f;
    f.lib.result[7] = 4816;
    f.Ask(id);
    // The step ends (a stop) and the next line's step begins before the answer arrives.
    TControllerState& s = XclControl::State(f.m);
    s.stepSerial = s.stepSerial.load() + 1;
    f.m.ResetStepDone();
    f.m.OnQapResponse(7, id);
    EXPECT_EQ(f.m.IsStepDone(), 0) << id;
    EXPECT_EQ(f.Rows(), "") << id;
    // The same answer for the step that asked ends it with the library's code.
    f.Ask(id);
    f.m.OnQapResponse(7, id);
    EXPECT_EQ(f.m.IsStepDone(), 1) << id;
    EXPECT_EQ(f.m.GetResult(), CString("E#4816")) << id;
  }
}

TEST(RoadAnswers, RepliesAreReadWithinTheirLength) {
  auto status = [](DWORD state, DWORD second, size_t size) {
    std::vector<BYTE> d(size, 0);
    if (size >= 155) {
      std::memcpy(d.data() + 146, &state, 4);
      std::memcpy(d.data() + 150, &second, 4);
    }
    return d;
  };
  // The date record: seconds, minutes, hours, day, month from 0, year from 1900 (32 bits each).
  auto date = [](int year, int month, int day, int hour, int minute, int second) {
    std::vector<BYTE> d(24, 0);
    const int fields[] = {second, minute, hour, day, month, year};
    for (int i = 0; i < 6; ++i) std::memcpy(d.data() + 4 * i, &fields[i], 4);
    return d;
  };
  auto text = [](const char* t, bool nul) {
    std::vector<BYTE> d(t, t + std::strlen(t));
    if (nul) d.push_back(0);
    return d;
  };
  struct Case {
    LPARAM id;
    std::vector<BYTE> reply;
    const char* result;
  };
  const Case cases[] = {
      {QAPID_CPU_TYPE, text("CT=QCPU100", true), "QCPU100"},
      {QAPID_CPU_TYPE, text("CT=QCPU100", false), "QCPU100"},  // no terminator
      {QAPID_CPU_TYPE, text("QCPU9", true), "QCPU9"},          // no "CT="
      {QAPID_SSW_VERSION, text("B3.05", false), "B3.05"},
      {QAPID_STATUS, status(0, 2, 155), "Stop"},
      {QAPID_STATUS, status(2, 0, 155), "ColdStart"},
      {QAPID_STATUS, status(0, 0, 155), "Unknown"},
      {QAPID_STATUS, status(1, 0, 40), "E#13228"},  // shorter than the record
      {QAPID_DATE_TIME, {}, "E#13228"},
      {QAPID_DATE_TIME, date(126, 11, 16, 10, 5, 9), "2026-12-16, 10:05:09"},
      // Values no controller sends are shown as they are, without overflow.
      {QAPID_DATE_TIME, date(0x7FFFFFFF, 0x7FFFFFFF, -1, 0, 0, 0), "2147485547-2147483648--1, 00:00:00"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.lib.data[9] = c.reply;
    f.Ask(c.id);
    f.m.OnQapResponse(9, c.id);
    EXPECT_EQ(f.m.IsStepDone(), 1) << c.id;
    EXPECT_STREQ(f.m.GetResult().GetString(), c.result) << c.id << " " << f.Rows();
  }
}

TEST(RoadAnswers, MemoryInfoWritesOneBlockPerArea) {
  Fixture f;
  const char* reply = "{MT=UserRAM SL=1000 SF=500}{MT=FixRAM SL=64 SF=0}";
  f.lib.data[3].assign(reply, reply + std::strlen(reply) + 1);
  f.Ask(QAPID_MEMORY_INFO);
  f.m.OnQapResponse(3, QAPID_MEMORY_INFO);
  EXPECT_EQ(f.Rows(),
            "[USERRAM]|Speichergr\xC3\xB6\xC3\x9F" "e=1000|FreierSpeicher=500||[FIXRAM]|Speichergr\xC3\xB6\xC3\x9F"
            "e=64|FreierSpeicher=0|| ERFOLGREICH|");
}

}  // namespace

namespace {

TEST(RoadCommands, DateAndTimeOutOfRangeIsASyntaxErrorAndNothingIsSent) {
  const struct {
    const char* line;
    int error;
  } cases[] = {
      {"SetDateAndTime \"2024-13-01\", \"10:00:00\"", XCL_ERR_SYNTAX},
      {"SetDateAndTime \"2024-02-30\", \"10:00:00\"", XCL_ERR_SYNTAX},
      {"SetDateAndTime \"2024-05-01\", \"24:00:00\"", XCL_ERR_SYNTAX},
      {"SetDateAndTime \"\", \"10:00:00\"", XCL_ERR_SYNTAX},
      {"SetDateAndTime \"2024-05-01\", \"23:59:59\"", XCL_ERR_NONE},
      {"SetDateAndTime \"PCDate\", \"PCTime\"", XCL_ERR_NONE},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.m.SetLine(c.line);
    int code = 0;
    EXPECT_EQ(RunKeyword(f.m, XCLK_SET_DATE_AND_TIME, &code), c.error) << c.line;
    EXPECT_EQ(f.lib.Count(22), c.error == XCL_ERR_NONE ? 1 : 0) << c.line;
  }
}

TEST(RoadCommands, UploadWhoseFileCannotBeCreatedFailsAndStillUnlinks) {
  Fixture f;
  f.m.SetLine("Upload \"MOD\", \"C:\\no\\such\\folder\\up.qv\"");
  int code = 0;
  ASSERT_EQ(RunKeyword(f.m, XCLK_UPLOAD, &code), XCL_ERR_NONE);
  f.lib.data[5] = {1, 2, 3, 4};
  int unlinks = f.lib.Count(16);
  f.m.OnQapResponse(5, QAPID_UPLOAD);
  EXPECT_EQ(f.lib.Count(16), unlinks + 1);  // the module object is released
  EXPECT_EQ(f.m.Step().transferFailed.load(), 1);
  EXPECT_EQ(f.m.GetRunSucceeded(), 0);
  // The unlink answer ends the step without a success line.
  f.m.OnQapResponse(6, QAPID_MODULE_UNLINKED);
  EXPECT_EQ(f.m.IsStepDone(), 1);
  EXPECT_EQ(f.Rows().find("ERFOLGREICH"), std::string::npos) << f.Rows();
}

// ModuleList with a file: the file gets the module list whole (a previous file is replaced, never
// appended to), and a file that cannot be written fails the line instead of passing unnoticed.
TEST(RoadCommands, ModuleListFileIsReplacedWholeOrFailsTheLine) {
  TModuleListEntry e{};
  std::strcpy(e.szName, "MAIN");
  e.byVersion1 = 1;
  e.byVersion2 = 2;
  e.dwModuleType = 17;
  std::vector<BYTE> reply(sizeof e);
  std::memcpy(reply.data(), &e, sizeof e);
  // A file that cannot be written says why: only a write-protected one is told as such.
  const struct {
    const char* name;
    bool folderExists;
    bool lineSucceeds;
    const char* why;  // the end of the failure row
  } cases[] = {{"list.txt", true, true, ""},
               {"missing\\list.txt", false, false, "\" konnte nicht geschrieben werden: Das Verzeichnis ist nicht vorhanden."},
               {"ro.txt", false, false, "\" kann nicht zugegriffen werden.|Datei ist schreibgeschützt."},  // two rows
               {"dir.txt", false, false, "\" konnte nicht geschrieben werden: Zugriff verweigert."}};
  for (const auto& c : cases) {
    Fixture f;
    TestFolder folder;
    folder.Write("list.txt", "old contents that must go away\r\nmore old text\r\n");
    folder.Write("ro.txt", "protected");
    chmod((folder.Host() + "/ro.txt").c_str(), 0444);
    std::filesystem::create_directories(folder.Host() + "/dir.txt");
    CString line;
    line.Format("ModuleList \"%s\"", folder.WinPath(c.name).GetString());
    f.m.SetLine(line);
    int code = 0;
    ASSERT_EQ(RunKeyword(f.m, XCLK_MODULE_LIST, &code), XCL_ERR_NONE) << c.name;
    f.lib.data[4] = reply;
    f.m.OnQapResponse(4, QAPID_MODULE_LIST);
    EXPECT_EQ(f.m.IsStepDone(), 1) << c.name;
    EXPECT_EQ(f.Rows().find("ERFOLGREICH") != std::string::npos, c.lineSucceeds) << c.name << ": " << f.Rows();
    EXPECT_EQ(f.m.GetRunSucceeded(), c.lineSucceeds ? 1 : 0) << c.name;
    if (c.folderExists) {
      std::string text = folder.Read(c.name);
      EXPECT_EQ(text.find("old contents"), std::string::npos) << text;
      EXPECT_EQ(text.rfind("[", 0), 0u) << text;  // the header line comes first
      EXPECT_NE(text.find("MAIN"), std::string::npos) << text;
    } else {
      EXPECT_NE(f.Rows().find(std::string(folder.WinPath(c.name).GetString()) + c.why), std::string::npos)
          << c.name << ": " << f.Rows();
    }
    chmod((folder.Host() + "/ro.txt").c_str(), 0644);
  }
}

// Upload over an existing file replaces it with exactly the module's bytes.
TEST(RoadCommands, UploadReplacesAnExistingFileWithTheModulesBytes) {
  Fixture f;
  TestFolder folder;
  folder.Write("up.qv", std::string(64, 'x'));
  CString line;
  line.Format("Upload \"MOD\", \"%s\"", folder.WinPath("up.qv").GetString());
  f.m.SetLine(line);
  int code = 0;
  ASSERT_EQ(RunKeyword(f.m, XCLK_UPLOAD, &code), XCL_ERR_NONE);
  f.lib.data[5] = {1, 2, 3, 4};
  f.m.OnQapResponse(5, QAPID_UPLOAD);
  EXPECT_EQ(folder.Read("up.qv"), std::string("\x01\x02\x03\x04"));
  EXPECT_EQ(f.m.Step().transferFailed.load(), 0);
  f.m.OnQapResponse(6, QAPID_MODULE_UNLINKED);
  EXPECT_NE(f.Rows().find("ERFOLGREICH"), std::string::npos) << f.Rows();
}

// Upload: the progress events of the upload object (108) move the command progress bar while the
// step is open; events of another type or of an ended step leave it.
TEST(RoadCommands, UploadProgressEventsMoveTheCommandBar) {
  static const DlgItemTemplate items[] = {{CtlKind::Progress, 50, "", 0, 5, 5, 100, 10}};
  static const DlgTemplate t = {9711, "", 0, 120, 30, "MS Sans Serif", 8, items, 1};
  static const DlgTemplate* const list[] = {&t};
  RegisterDialogTemplates(list, 1);
  const struct {
    DWORD type, percent;
    bool stepEnded;
    int position;
  } cases[] = {
      {QAP_PROGRESS_MODULE, 40, false, 400000},
      {QAP_PROGRESS_MODULE, 100, false, 1000000},
      {QAP_PROGRESS_CPU, 40, false, 0},      // a CPU link's type on the module object
      {QAP_PROGRESS_MODULE, 140, false, 0},  // no percentage
      {QAP_PROGRESS_MODULE, 40, true, 0},
  };
  for (const auto& c : cases) {
    Fixture f;
    CDialog dlg(9711);
    ASSERT_TRUE(dlg.Create(9711));
    CProgressCtrl bar;
    bar.Attach(GetDlgItem(dlg.m_hWnd, 50));
    bar.SetRange32(0, 1000000);
    f.m.BindControls(nullptr, 0, &bar, nullptr, nullptr);
    f.m.SetLine("Upload \"MOD\", \"C:\\tmp\\up.qv\"");
    TControllerState& s = XclControl::State(f.m);
    s.stepSerial = s.stepSerial.load() + 1;
    int code = 0;
    ASSERT_EQ(RunKeyword(f.m, XCLK_UPLOAD, &code), XCL_ERR_NONE);
    if (c.stepEnded) f.m.SetStepDone();
    std::vector<BYTE> info(20, 0), data(8, 0);
    PutLE32(info.data() + 4, 1);     // an event of a linked object
    PutLE32(info.data() + 8, 0x80);  // progress
    PutLE32(data.data(), c.type);
    PutLE32(data.data() + 4, c.percent);
    f.lib.info[9] = info;
    f.lib.data[9] = data;
    f.m.OnQapResponse(9, QAPID_MODULE_EVENT);
    EXPECT_EQ(bar.GetPos(), c.position) << c.type << "/" << c.percent << "/" << c.stepEnded;
    f.m.BindControls(nullptr, 0, nullptr, nullptr, nullptr);
    dlg.DestroyWindow();
  }
}

}  // namespace
