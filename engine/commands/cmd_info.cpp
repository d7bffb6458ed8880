// Information commands: CPUType, SSWVersion, PLCStatus, MemoryInfo, GetDateAndTime, TaskList
// (one read each, ended by its answer), SetDateAndTime and SnapShot, with their answers.
#include <ctime>

#include "core/qvnames.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/showntext.h"
#include "platform/thread.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

// Starts one of the six plain reads. Each case names the answer it expects before it sends the
// request, so the answer cannot come in ahead of it. "OK" stands as the result until OnInfoAnswer
// replaces it with the reply's text; TaskList and MemoryInfo write their own lines and keep "OK".
int DoInfoRead(IXclStep& m, int keywordId, int* commCode) {
  TControllerState& s = State(m);
  m.SetResult("OK");
  LPARAM id;
  DWORD r;
  switch (keywordId) {
    case XCLK_CPU_TYPE: Expect(m, id = QAPID_CPU_TYPE); r = s.connection.RequestCpuType(); break;
    case XCLK_SSW_VERSION: Expect(m, id = QAPID_SSW_VERSION); r = s.connection.RequestSSWVersion(); break;
    case XCLK_PLC_STATUS: Expect(m, id = QAPID_STATUS); r = s.connection.RequestPlcStatus(); break;
    case XCLK_MEMORY_INFO: Expect(m, id = QAPID_MEMORY_INFO); r = s.connection.RequestMemoryInfo(); break;
    case XCLK_GET_DATE_AND_TIME: Expect(m, id = QAPID_DATE_TIME); r = s.connection.RequestDateAndTime(); break;
    // TaskList is the one remaining keyword registered with this function.
    default: Expect(m, id = QAPID_TASK_LIST); r = s.connection.RequestTaskList(); break;
  }
  (void)id;
  return RequestStarted(r, commCode);
}

int DoSetDateAndTime(IXclStep& m, const TSetDateAndTimeParams& p, int* commCode) {
  TControllerState& s = State(m);
  m.SetResult("OK");
  // A working copy, because the PC's clock may replace the date, the time or both. Month counts
  // from 0 and year from 1900, as in struct tm.
  TSetDateAndTimeParams v = p;
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  // SYSTEMTIME counts months from 1 and holds the full year, so March 2024 becomes month 2, year
  // 124. Date and time are replaced independently: a line may join a fixed date with the PC's
  // time.
  if (CString(v.dateText).CompareNoCase("PCDate") == 0) {
    v.day = now.wDay;
    v.month = now.wMonth - 1;
    v.year = now.wYear - 1900;
  }
  if (CString(v.timeText).CompareNoCase("PCTime") == 0) {
    v.hour = now.wHour;
    v.minute = now.wMinute;
    v.second = now.wSecond;
  }
  // A value out of range is a syntax error of the line; nothing is sent.
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first because it indexes kDays. April is month 3 with 30 days, so a 31
  // April is refused. Years 70 to 1100 stand for 1970 to 3000.
  if (v.month < 0 || v.month > 11 || v.day < 1 || v.day > kDays[v.month] || v.year < 70 || v.year > 1100 ||
      v.hour < 0 || v.hour > 23 || v.minute < 0 || v.minute > 59 || v.second < 0 || v.second > 59)
    return XCL_ERR_SYNTAX;
  // Seconds come first and the year last, the same order in which ResultOfReply reads the
  // controller's date and time.
  DWORD block[6] = {static_cast<DWORD>(v.second), static_cast<DWORD>(v.minute), static_cast<DWORD>(v.hour),
                    static_cast<DWORD>(v.day),    static_cast<DWORD>(v.month),  static_cast<DWORD>(v.year)};
  Expect(m, QAPID_SET_DATE_TIME);
  return RequestStarted(s.connection.RequestSetDateAndTime(block), commCode);
}

// No answer is awaited here: TakeSnapShot's return code is already the outcome, so the step is
// ended at once either way. A failure has been reported by then, hence XCL_ERR_NONE.
int DoSnapShot(IXclStep& m, const TFileParams& p) {
  TControllerState& s = State(m);
  m.SetResult("OK");
  CString file = EngineResolvePath(p.file, EngineBaseDirectory());
  DWORD r = s.connection.TakeSnapShot(file);
  if (r != 0)
    m.ReportQapError(static_cast<int>(r));
  else
    m.WriteLineSucceeded();
  m.SetStepDone();
  return XCL_ERR_NONE;
}

// TaskList: the tasks of the module list, each with version, memory and time stamp.
void WriteTaskList(IXclStep& m) {
  // Reads the module list held in the controller state, not the reply, so OnInfoAnswer has to
  // store a new list before calling this.
  for (const TModuleListEntry& e : XclControl::State(m).moduleList) {
    DWORD t = e.dwModuleType;
    if (t != 17 && t != 19 && t != 20 && t != 21 && t != 22) continue;
    CString version, memory;
    FormatModuleVersion(e.byVersion1, e.byVersion2, version);
    GetMemoryTypeName(e.dwMemoryType, memory);
    struct tm tt {};
    // After the filter above, only type 19 takes its time from the second stamp.
    DWORD stamp = (t == 17 || t == 20 || t == 21 || t == 22) ? e.dwTimeStamp1 : e.dwTimeStamp2;
    SecondsToTm(static_cast<int32_t>(stamp), &tt);
    CString line;
    line.Format("%s %s, %s, %d-%02d-%02d %02d:%02d:%02d", ShownName(EntryName(e.szName)).GetString(), version.GetString(),
                memory.GetString(), tt.tm_year + 1900, tt.tm_mon + 1, tt.tm_mday, tt.tm_hour, tt.tm_min, tt.tm_sec);
    m.WriteOutput(line);
  }
}

// MemoryInfo: one block "{... =NAME ... SL n SF text}" per memory, each as its name and two lines.
void WriteMemoryInfo(IXclStep& m, const CString& text) {
  // For "{a =Dram SL 1000 SF 800}" this writes "[DRAM]", the size line with 1000, the free-memory
  // line with 800 and an empty line. Text outside braces is skipped.
  int pos = 0;
  for (;;) {
    int open = text.Find('{', pos);
    if (open < 0) break;
    int close = text.Find('}', open);
    CString block = close >= 0 ? text.Mid(open + 1, close - open - 1) : text.Mid(open + 1);
    // A block without its closing brace runs to the end of the text; the next search then finds
    // nothing and the loop ends.
    pos = close >= 0 ? close + 1 : text.GetLength();
    int eq = block.Find('=');
    // Without "=" the name is empty and the tag search below starts at the block's end, so just
    // "[]" and the empty line are written.
    int blank = eq >= 0 ? block.Find(' ', eq) : -1;
    CString name = eq >= 0 ? (blank >= 0 ? block.Mid(eq + 1, blank - eq - 1) : block.Mid(eq + 1)) : CString();
    name.MakeUpper();
    CString line;
    line.Format("[%s]", name.GetString());
    m.WriteOutput(line);
    int after = blank >= 0 ? blank : block.GetLength();
    // The search starts behind the name, so an "SL" within the name is not taken for the tag. The
    // offset of 3 skips the two letters and their blank.
    int sl = block.Find("SL", after);
    if (sl >= 0) {
      int end = block.Find(' ', sl + 3);
      CString v = end >= 0 ? block.Mid(sl + 3, end - sl - 3) : block.Mid(sl + 3);
      AfxFormatString1(line, IDS_MEMORY_SIZE, v);
      m.WriteOutput(line);
      after = sl + 3;
    }
    int sf = block.Find("SF", after);
    if (sf >= 0) {
      AfxFormatString1(line, IDS_FREE_MEMORY, block.Mid(sf + 3));
      m.WriteOutput(line);
    }
    m.WriteOutput("");
  }
}

// The longest reply each read uses (a longer one is cut to it).
DWORD ReplyLimit(LPARAM id) {
  // The limits for the status (155) and for date and time (24) equal the lengths ResultOfReply
  // demands, so cutting a longer reply never makes it too short.
  switch (id) {
    case QAPID_CPU_TYPE: return 4096;
    case QAPID_SSW_VERSION: return 128;
    case QAPID_STATUS: return 155;
    case QAPID_MEMORY_INFO: return 256;
    default: return 24;
  }
}

// The result text of a read; FALSE when the reply is too short for it.
BOOL ResultOfReply(IXclStep& m, LPARAM id, const std::vector<BYTE>& data, CString& result) {
  switch (id) {
    case QAPID_CPU_TYPE: {
      CString text = XclControl::ReplyText(data);
      // "CT=" is dropped along with anything before it: "A=1 CT=ABC" gives "ABC".
      int at = text.Find("CT=");
      // A reply without "CT=" gives its whole text.
      result = at >= 0 ? text.Mid(at + 3) : text;
      return TRUE;
    }
    case QAPID_SSW_VERSION: result = XclControl::ReplyText(data); return TRUE;
    case QAPID_STATUS: {
      if (data.size() < 155) return FALSE;
      result = XclControl::PlcStateName(data);
      return TRUE;
    }
    // The lines are written here and the result stays unset, which is why OnInfoAnswer skips its
    // own output for this id.
    case QAPID_MEMORY_INFO: WriteMemoryInfo(m, XclControl::ReplyText(data)); return TRUE;
    default: {
      if (data.size() < 24) return FALSE;
      const BYTE* d = data.data();
      // Year (from 1900) and month (from 0) are shifted in 64 bits: a reply's values are not
      // checked, and an extreme one must not overflow.
      auto field = [d](int at) { return static_cast<long long>(static_cast<int>(GetLE32(d + at))); };
      // Six 32-bit values, seconds at offset 0 and year at 20. Year 124, month 2 and day 15 are
      // shown as 2024-03-15.
      result.Format("%4lld-%02lld-%02lld, %02lld:%02lld:%02lld", field(20) + 1900, field(16) + 1, field(12), field(8),
                    field(4), field(0));
      return TRUE;
    }
  }
}

// Takes the answers of all this family's requests. Each path first reads the answer from its
// handle and only then checks whether it is still current, so an outdated one is consumed but
// changes neither result nor step.
void OnInfoAnswer(IXclStep& m, DWORD handle, LPARAM id, BOOL current) {
  if (id == QAPID_SET_DATE_TIME) {
    int r = static_cast<int>(QapCom().WriteAnswer(handle));
    if (!current) return;
    if (r == 0)
      m.WriteLineSucceeded();
    else
      m.ReportQapError(r);
    m.SetStepDone();
    return;
  }
  std::vector<BYTE> data;
  DWORD r = ReadAnswer(handle, data);
  if (!current) return;
  if (id == QAPID_TASK_LIST) {
    if (r != 0) {
      FailStep(m, static_cast<int>(r));
      return;
    }
    // An empty reply leaves the stored module list as it was, and that list is then written.
    if (!data.empty()) StoreModuleList(m, data);
    CString title, header;
    title.LoadString(IDS_TASK_LIST);
    header.Format("[%s]", title.GetString());
    m.WriteOutput(header);
    WriteTaskList(m);
    m.WriteLineSucceeded();
    m.SetStepDone();
    return;
  }
  if (r != 0) {
    FailStep(m, static_cast<int>(r));
    return;
  }
  DWORD limit = ReplyLimit(id);
  if (data.size() > limit) data.resize(limit);
  CString result;
  // A reply too short for its fields fails the step as a protocol error instead of being read past
  // its end.
  if (!ResultOfReply(m, id, data, result)) {
    FailStep(m, QAP_E_PROTOCOL);
    return;
  }
  if (id != QAPID_MEMORY_INFO) {
    m.SetResult(result);
    m.WriteOutput(m.GetResult());
  }
  m.WriteLineSucceeded();
  m.SetStepDone();
}

}  // namespace

// The value at offset 146 decides first; the one at 150 counts only if the first is none of the
// four known states. So 0 and 2 give "Stop", while 1 and 2 give "WarmStart". The length check
// covers both reads, which end at byte 154.
CString XclControl::PlcStateName(const std::vector<BYTE>& reply) {
  if (reply.size() < 155) return "Unknown";
  DWORD state = GetLE32(reply.data() + 146), second = GetLE32(reply.data() + 150);
  return state == 1 ? "WarmStart" : state == 2 ? "ColdStart" : state == 32 ? "Diagnose" : state == 128 ? "Boot"
         : second == 1 ? "Service" : second == 2 ? "Stop" : "Unknown";
}

void RegisterInfoFamily() {
  auto read = [](IXclStep& m, int id, const TXclRecord&, int* c) { return DoInfoRead(m, id, c); };
  static const TXclKeywordRun runs[] = {
      {XCLK_CPU_TYPE, read},        {XCLK_SSW_VERSION, read},           {XCLK_PLC_STATUS, read},
      {XCLK_MEMORY_INFO, read},     {XCLK_GET_DATE_AND_TIME, read},     {XCLK_TASK_LIST, read},
      {XCLK_SET_DATE_AND_TIME,
       [](IXclStep& m, int, const TXclRecord& rec, int* c) {
         return DoSetDateAndTime(m, std::get<TSetDateAndTimeParams>(rec), c);
       }},
      {XCLK_SNAPSHOT,
       [](IXclStep& m, int, const TXclRecord& rec, int*) { return DoSnapShot(m, std::get<TFileParams>(rec)); }},
  };
  auto answer = [](IXclStep& m, DWORD h, LPARAM id, BOOL c) { OnInfoAnswer(m, h, id, c); };
  // SnapShot has no entry here because it finishes within DoSnapShot. An id added to this table
  // also needs its branch in OnInfoAnswer or ResultOfReply, whose default reads the reply as date
  // and time.
  static const TXclAnswer answers[] = {
      {QAPID_SET_DATE_TIME, answer}, {QAPID_TASK_LIST, answer},   {QAPID_CPU_TYPE, answer},
      {QAPID_SSW_VERSION, answer},   {QAPID_STATUS, answer},      {QAPID_MEMORY_INFO, answer},
      {QAPID_DATE_TIME, answer},
  };
  RegisterXclFamily({"info", runs, answers, {}, {}, XclControl::StartStep, XclControl::IsCurrent});
}
