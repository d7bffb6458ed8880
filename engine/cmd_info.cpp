// Information commands: CPUType, SSWVersion, PLCStatus, MemoryInfo, GetDateAndTime, TaskList
// (one read each, ended by its answer), SetDateAndTime and SnapShot.
#include "engine/ctrlstate.h"
#include "engine/engineglue.h"
#include "engine/keywords.h"
#include "engine/xclline.h"
#include "platform/thread.h"

// Sends one read and leaves the step open for its answer. commCode is written only when the
// request is refused, together with XCL_ERR_COMM.
int CXCLControllerCommands::DoInfoRead(CILManager& m, int keywordId, int* commCode) {
  TControllerState& s = State(m);
  m.SetResult("OK");
  LPARAM id;
  DWORD r;
  // In each case Expect comes before the request, so the answer cannot arrive unregistered. The
  // default is the task list; another information keyword needs its own case or it would read
  // that.
  switch (keywordId) {
    case XCLK_CPU_TYPE: Expect(m, id = QAPID_CPU_TYPE); r = s.connection.RequestCpuType(); break;
    case XCLK_SSW_VERSION: Expect(m, id = QAPID_SSW_VERSION); r = s.connection.RequestSSWVersion(); break;
    case XCLK_PLC_STATUS: Expect(m, id = QAPID_STATUS); r = s.connection.RequestPlcStatus(); break;
    case XCLK_MEMORY_INFO: Expect(m, id = QAPID_MEMORY_INFO); r = s.connection.RequestMemoryInfo(); break;
    case XCLK_GET_DATE_AND_TIME: Expect(m, id = QAPID_DATE_TIME); r = s.connection.RequestDateAndTime(); break;
    default: Expect(m, id = QAPID_TASK_LIST); r = s.connection.RequestTaskList(); break;
  }
  (void)id;
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

int CXCLControllerCommands::DoSetDateAndTime(CILManager& m, int* commCode) {
  TControllerState& s = State(m);
  TXclParseEnv env;
  TXclRecord rec;
  if (ParseXclLine(m.m_Line, env, rec) != XCL_PARSE_OK) return XCL_ERR_SYNTAX;
  const TSetDateAndTimeParams* p = std::get_if<TSetDateAndTimeParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;
  m.SetResult("OK");
  // The parsed record is const, so the PC values go into a copy. The clock is read once, so date
  // and time come from the same moment.
  TSetDateAndTimeParams v = *p;
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  // Months count from 0 and years from 1900: 5 March 2024 becomes day 5, month 2, year 124.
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
  // The month is tested first because it indexes kDays. 31 April, month 3, fails against 30, while
  // 29 February passes in every year. Years 70 to 1100 stand for 1970 to 3000.
  if (v.month < 0 || v.month > 11 || v.day < 1 || v.day > kDays[v.month] || v.year < 70 || v.year > 1100 ||
      v.hour < 0 || v.hour > 23 || v.minute < 0 || v.minute > 59 || v.second < 0 || v.second > 59)
    return XCL_ERR_SYNTAX;
  // The order is second, minute, hour, day, month, year, with month and year still in their offset
  // form.
  DWORD block[6] = {static_cast<DWORD>(v.second), static_cast<DWORD>(v.minute), static_cast<DWORD>(v.hour),
                    static_cast<DWORD>(v.day),    static_cast<DWORD>(v.month),  static_cast<DWORD>(v.year)};
  Expect(m, QAPID_SET_DATE_TIME);
  DWORD r = s.connection.RequestSetDateAndTime(block);
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

// Ends within the call. A failed snapshot is reported, yet the step is still marked done and
// XCL_ERR_NONE returned.
int CXCLControllerCommands::DoSnapShot(CILManager& m) {
  TControllerState& s = State(m);
  TXclParseEnv env;
  TXclRecord rec;
  if (ParseXclLine(m.m_Line, env, rec) != XCL_PARSE_OK) return XCL_ERR_SYNTAX;
  const TFileParams* p = std::get_if<TFileParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;
  m.SetResult("OK");
  CString file = EngineResolvePath(p->file, EngineBaseDirectory());
  DWORD r = s.connection.TakeSnapShot(file);
  if (r != 0)
    m.ReportQapError(static_cast<int>(r));
  else
    m.WriteLineSucceeded();
  m.SetStepDone();
  return XCL_ERR_NONE;
}
