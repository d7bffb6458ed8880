// The answer handler: every WM_QAPRESPONSE of a run arrives here on the main thread and goes to
// the handling of its request id. An answer whose step is over is read and dropped; every reply is
// read within the length it carries.
#include <cstring>

#include "core/qvfile.h"
#include "core/qvnames.h"
#include "core/versions.h"
#include "engine/ctrlstate.h"
#include "engine/engineglue.h"
#include "engine/rundlg.h"
#include "engine/keywords.h"
#include "engine/xclline.h"
#include "platform/files.h"
#include "platform/win/msgbox.h"

namespace {

typedef CXCLControllerCommands C;

// A text of a reply: up to its NUL or the end of the data.
CString ReplyText(const std::vector<BYTE>& data, size_t offset = 0, size_t field = 0x7FFFFFFF) {
  // An offset at or past the end gives an empty text, so a short reply needs no length test in the
  // caller.
  if (offset >= data.size()) return CString();
  size_t n = data.size() - offset;
  // The field width only shortens what is left. Its default of 0x7FFFFFFF also keeps the length
  // within the int that CString takes.
  if (field < n) n = field;
  const char* p = reinterpret_cast<const char*>(data.data() + offset);
  size_t len = 0;
  while (len < n && p[len]) ++len;
  return CString(p, static_cast<int>(len));
}

// Reads a little-endian DWORD at any alignment: the bytes 78 56 34 12 give 0x12345678. It returns
// 0 when fewer than four bytes are left, so a caller that must tell a missing field from a real 0
// has to test the size first.
DWORD LE32(const std::vector<BYTE>& d, size_t off) {
  if (off + 4 > d.size()) return 0;
  // The top byte is widened to DWORD before the shift. As a promoted int, a value of 0x80 or more
  // would be shifted into the sign bit.
  return d[off] | (d[off + 1] << 8) | (d[off + 2] << 16) | (DWORD(d[off + 3]) << 24);
}

// The two connection timers belong to one attempt and are stopped together, before its step is
// ended.
void KillConnectTimers(HWND wnd) {
  ::KillTimer(wnd, XCL_TIMER_CONNECT_CHECK);
  ::KillTimer(wnd, XCL_TIMER_CONNECT_TIMEOUT);
}

}  // namespace

// Takes the length from AnswerInfo first, then fetches exactly that many bytes. Each path calls
// AnswerData once for the handle, even when the data is not wanted. A result other than 0 means
// the contents of data must not be used: after a failed fetch the vector still has the announced
// size.
DWORD CXCLControllerCommands::ReadAnswer(DWORD handle, std::vector<BYTE>& data, DWORD maxBytes) {
  DWORD word = 0, length = 0;
  BYTE info[20] = {};
  DWORD r = QapCom().AnswerInfo(handle, &word, &length, info, sizeof info);
  if (r != 0) {
    QapCom().AnswerData(handle, nullptr, 0);
    return r;
  }
  if (length > maxBytes) {
    // A reply larger than any this request can have is not taken in.
    QapCom().AnswerData(handle, nullptr, 0);
    return QAP_E_PROTOCOL;
  }
  data.assign(length, 0);
  // An empty reply is still fetched, with a null pointer and length 0, because data() of an empty
  // vector points to nothing usable.
  r = QapCom().AnswerData(handle, length ? data.data() : nullptr, length);
  return r;
}

// Handles progress first, then treats the event's code as the connection state and lets the
// current line's keyword decide what that means. The order of the keyword tests matters: the
// connection commands and WaitForReconnection come before the service request, and the last block
// serves the keywords no earlier test took.
void CXCLControllerCommands::OnCpuEvent(CILManager& m, DWORD handle) {
  DWORD word = 0, length = 0;
  BYTE info[20] = {};
  QapCom().AnswerInfo(handle, &word, &length, info, sizeof info);
  // The info block carries its numbers little-endian: kind in bytes 4 to 7, sub in bytes 8 to 11.
  // The block starts zeroed, so if nothing is filled in, kind is 0 and the event is read and
  // ignored below.
  DWORD kind = info[4] | (info[5] << 8) | (info[6] << 16) | (DWORD(info[7]) << 24);
  DWORD sub = info[8] | (info[9] << 8) | (info[10] << 16) | (DWORD(info[11]) << 24);
  if (kind == 1 && sub == QAP_SUBKIND_PROGRESS) {
    BYTE buf[40] = {};
    // At most 40 bytes are copied whatever length the event announces; a shorter one leaves zeros
    // behind its data.
    QapCom().AnswerData(handle, buf, length < sizeof buf ? length : sizeof buf);
    DWORD type = buf[0] | (buf[1] << 8) | (buf[2] << 16) | (DWORD(buf[3]) << 24);
    DWORD pct = buf[4] | (buf[5] << 8) | (buf[6] << 16) | (DWORD(buf[7]) << 24);
    // The progress scale has 10000 steps to the percent: 37 becomes 370000 and 100 becomes
    // 1000000. Higher percentages are ignored.
    if (type == QAP_PROGRESS_CPU && pct <= 100) m.SetCommandProgress(static_cast<int>(pct) * 10000);
    return;
  }
  // The return value of AnswerData is the event's code: 0 is handled as online, and IsOfflineCode
  // tells the offline codes from other errors. It is fetched before kind is tested, so an event of
  // another kind is consumed too.
  int e = static_cast<int>(QapCom().AnswerData(handle, nullptr, 0));
  if (kind != 1) return;
  m.m_LastCpuEventCode = e;
  CString keyword = m.GetCurrentKeyword();
  BOOL offline = IsOfflineCode(e);
  if (m.m_RunFinished.load()) return;
  // With no line running, an event can only change the online display, and only in user mode.
  // Codes that are neither 0 nor offline change nothing.
  if (keyword.IsEmpty()) {
    if (m.IsUserMode() && (e == 0 || offline)) m.FormatOnlineStatus(e == 0);
    return;
  }
  if (keyword.CompareNoCase("Connection") == 0 || keyword.CompareNoCase("ConnectionChange") == 0) {
    // Once the step is over, later connection events must not report it a second time.
    if (m.m_StepDone.load()) return;
    if (e == 0) {
      // The timers go first, so that neither of them acts on a step that has already succeeded.
      KillConnectTimers(m.m_NotifyWnd);
      if (m.m_Conditional.load()) {
        m.m_Conditional = 0;
        // The success is remembered only when the next connection belongs to the same conditional
        // group; otherwise there is nothing left to skip.
        if (m.NextConnectionContinues()) m.m_ConditionalSucceeded = 1;
      }
      // The startup connection is not a line of the run, so no success line is written for it. If
      // it comes up after its timeout had passed, the exit code is put back to 0.
      if (m.m_StartupConnection.load()) {
        m.m_StartupConnection = 0;
        if (m.m_ConnectTimedOut.load()) g_ExitCode = 0;
        m.FormatOnlineStatus(TRUE);
        m.SetStepDone();
        return;
      }
      m.FormatOnlineStatus(TRUE);
      m.WriteLineSucceeded();
      m.SetStepDone();
      return;
    }
    // An error before the timeout does not fail the step. It only sets m_ConnectArmed, and the
    // timers keep running, so a later event with code 0 can still complete the connection. After
    // the timeout the next error is final.
    if (!m.m_ConnectTimedOut.load()) {
      m.m_ConnectArmed = 1;
      return;
    }
    KillConnectTimers(m.m_NotifyWnd);
    // In a conditional group a failed attempt is just a message while another connection follows;
    // the last one fails the line. The step ends either way.
    if (m.m_Conditional.load()) {
      m.m_Conditional = 0;
      CString text;
      if (m.NextConnectionContinues()) {
        AfxFormatString1(text, 32849, m.m_Line);
        m.WriteOutput(text);
      } else {
        text.LoadString(32840);
        m.ReportFailure(text, 0);
      }
      m.m_StartupConnection = 0;
      m.SetStepDone();
      return;
    }
    // Without the startup connection there is nothing to run: the run dialog is closed with 1
    // outside user mode, the exit code is set and the main window is asked to close. The step is
    // not marked done here.
    if (m.m_StartupConnection.load()) {
      if (!m.IsUserMode() && m.m_RunDlg) m.m_RunDlg->CloseRun(1);
      SetExitCode(e, 0);
      EnginePostCloseToMainWindow();
      return;
    }
    m.ReportQapError(e);
    if (m.IsUserMode()) m.FormatOnlineStatus(FALSE);
    m.SetStepDone();
    return;
  }
  // Going offline is expected while this command waits: it is written out but leaves the step
  // open. Only code 0 ends the wait, and other errors are ignored.
  if (keyword.CompareNoCase("WaitForReconnection") == 0) {
    if (e == 0) {
      CString text;
      text.LoadString(32847);
      m.WriteOutput(text);
      m.WriteLineSucceeded();
      m.FormatOnlineStatus(TRUE);
      m.SetStepDone();
    } else if (offline) {
      CString text;
      text.LoadString(32848);
      m.WriteOutput(text);
      m.FormatOnlineStatus(FALSE);
    }
    return;
  }
  // A pending service request takes the event before the line's keyword is looked at. Only code 0
  // signals the waiting side; an offline code just updates the display and the wait goes on.
  if (m.m_ServiceMode && m.m_ServiceRequestPending.load()) {
    if (e == 0) {
      m.FormatOnlineStatus(TRUE);
      m.SignalFlag(m.m_ServiceStateReached);
    } else if (offline) {
      m.FormatOnlineStatus(FALSE);
    }
    return;
  }
  // These commands change the CPU state, so losing the connection on the way is no failure. The
  // step ends when the CPU is back with code 0; a refusal of the request itself is reported by
  // OnQapResponse from the request's own answer.
  if (keyword.CompareNoCase("Coldstart") == 0 || keyword.CompareNoCase("Warmstart") == 0 ||
      keyword.CompareNoCase("Diagnose") == 0 || keyword.CompareNoCase("Stop") == 0) {
    if (offline) {
      m.FormatOnlineStatus(FALSE);
    } else if (e == 0 && !m.m_StepDone.load()) {
      ::KillTimer(m.m_NotifyWnd, XCL_TIMER_CPU_STATE);
      m.WriteLineSucceeded();
      m.FormatOnlineStatus(TRUE);
      m.SetStepDone();
    }
    return;
  }
  // For the remaining keywords code 0 completes the line in user mode only. An offline code
  // changes the display, and any other error fails a step that is still open.
  if (e == 0) {
    if (m.IsUserMode() && !m.m_StepDone.load()) {
      m.WriteLineSucceeded();
      m.FormatOnlineStatus(TRUE);
      m.SetStepDone();
    }
  } else if (offline) {
    m.FormatOnlineStatus(FALSE);
  } else if (!m.m_StepDone.load()) {
    m.ReportQapError(e);
    m.SetStepDone();
  }
}

// wParam is the answer's handle and lParam the request id. Every case has to consume the answer,
// even one that is no longer current, and only then may it return without touching the step. The
// connection and CPU events do not use current; their handling tests m_StepDone instead.
LRESULT CILManager::OnQapResponse(WPARAM wParam, LPARAM lParam) {
  DWORD h = static_cast<DWORD>(wParam);
  LPARAM id = lParam;
  TControllerState& s = C::State(*this);
  const BOOL current = C::IsCurrent(*this, id);
  switch (id) {
    case QAPID_LINE_CREATED:
    case QAPID_LINE_EVENT:
    case QAPID_DEVICE_CREATED:
    case QAPID_DEVICE_EVENT:
    case QAPID_STATION_CREATED:
    case QAPID_STATION_EVENT:
    case QAPID_CPU_CREATED: {
      DWORD r = s.connection.OnConnectResponse(h, id);
      if (id == QAPID_LINE_EVENT || id == QAPID_DEVICE_EVENT || id == QAPID_STATION_EVENT) {
        // The next create was issued from the event; a failure there fails as the create would.
      }
      // The connection object has already taken the answer. Its error counts only while a
      // connection line is still open, so a late failure cannot be charged to another command.
      if (r == 0 || m_StepDone.load() || m_RunFinished.load()) return 0;
      CString keyword = GetCurrentKeyword();
      if (keyword.CompareNoCase("Connection") != 0 && keyword.CompareNoCase("ConnectionChange") != 0) return 0;
      KillConnectTimers(m_NotifyWnd);
      ReportQapError(static_cast<int>(r));
      if (m_StartupConnection.load()) {
        if (!IsUserMode() && m_RunDlg) m_RunDlg->CloseRun(1);
        SetExitCode(static_cast<int>(r), 0);
        EnginePostCloseToMainWindow();
        return 0;
      }
      SetStepDone();
      return 0;
    }
    case QAPID_CPU_EVENT:
      C::OnCpuEvent(*this, h);
      return 0;
    case QAPID_MODULE_EVENT: {
      DWORD word = 0, length = 0;
      BYTE info[20] = {};
      QapCom().AnswerInfo(h, &word, &length, info, sizeof info);
      BYTE buf[40] = {};
      QapCom().AnswerData(h, buf, length < sizeof buf ? length : sizeof buf);
      DWORD kind = info[4] | (info[5] << 8), sub = info[8] | (info[9] << 8);
      DWORD type = buf[0] | (buf[1] << 8), pct = buf[4] | (buf[5] << 8);
      // Progress is shown only for the request being waited for, so a stale transfer cannot move
      // the bar of the next line.
      if (current && kind == 1 && sub == QAP_SUBKIND_PROGRESS && type == QAP_PROGRESS_MODULE && pct <= 100)
        SetCommandProgress(static_cast<int>(pct) * 10000);
      return 0;
    }
    case QAPID_COLDSTART:
    case QAPID_WARMSTART:
    case QAPID_DIAGNOSE:
    case QAPID_RESET_STATE: {
      // This answer only says whether the request was accepted. Success is not reported here but
      // in OnCpuEvent, when the CPU comes back with code 0. An offline code is no refusal, since
      // the state change may cut the connection.
      int r = static_cast<int>(QapCom().WriteAnswer(h));
      if (!current) return 0;
      if (r != 0 && !C::IsOfflineCode(r)) {
        ::KillTimer(m_NotifyWnd, XCL_TIMER_CPU_STATE);
        ReportQapError(r);
        SetStepDone();
      }
      m_StateAcknowledged = 1;
      return 0;
    }
    case QAPID_RESET:
    case QAPID_DIAGNOSE_NOW:
    case QAPID_WARMSTART_NOW:
      // The result of these requests is not looked at and no step depends on it, but the answer
      // still has to be fetched.
      QapCom().WriteAnswer(h);
      return 0;
    case QAPID_DOWNLOAD:
    case QAPID_DELETE_MODULE_DIAGNOSE:
    case QAPID_SET_DATE_TIME: {
      // For these requests the answer is the whole outcome, so it writes the result and ends the
      // step itself.
      int r = static_cast<int>(QapCom().WriteAnswer(h));
      if (!current) return 0;
      if (r == 0)
        WriteLineSucceeded();
      else
        ReportQapError(r);
      SetStepDone();
      return 0;
    }
    case QAPID_DELETE_MEMORY: {
      int r = static_cast<int>(QapCom().WriteAnswer(h));
      if (!current) return 0;
      // An offline code counts as success here only if CpuParametersContainCN says so; for other
      // CPUs it is reported as an error.
      BOOL ok = r == 0 || (C::IsOfflineCode(r) && s.connection.CpuParametersContainCN());
      if (ok)
        WriteLineSucceeded();
      else
        ReportQapError(r);
      SetStepDone();
      return 0;
    }
    case QAPID_DELETE_MODULE: {
      int r = static_cast<int>(QapCom().WriteAnswer(h));
      if (current && r != 0) {
        // The error is reported now, and the flag makes the unlink answer end the step without
        // writing a success line.
        m_TransferFailed = 1;
        ReportQapError(r);
      }
      // The module object is released in every case; its answer ends the step.
      s.transfer.RequestUnlink();
      return 0;
    }
    case QAPID_UPLOAD: {
      std::vector<BYTE> data;
      // The whole module is received before the file is opened. CREATE_ALWAYS empties an existing
      // file, so a failed upload must not get that far.
      DWORD r = C::ReadAnswer(h, data);
      if (current) {
        if (r != 0) {
          m_TransferFailed = 1;
          ReportQapError(static_cast<int>(r));
        } else {
          CString file = s.transfer.GetUploadFile();
          HANDLE f = ::CreateFile(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
          BOOL written = FALSE;
          if (f != INVALID_HANDLE_VALUE) {
            DWORD n = 0;
            // An empty module needs no write and counts as written. Otherwise the byte count must
            // match too, because WriteFile can succeed with fewer bytes.
            written = data.empty() || (::WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) &&
                                       n == data.size());
            // CloseHandle stands first in the condition so that the handle is closed even when the
            // write has failed.
            written = ::CloseHandle(f) && written;
          }
          if (written && !s.transfer.GetNewModuleName().IsEmpty()) {
            CQVFile qv;
            // The new name is cut to 32 characters and set in the file just written, which is
            // loaded, renamed and saved again. Any step returning other than 0 fails the line.
            CString name = s.transfer.GetNewModuleName().Left(32);
            written = qv.Load(file) == 0 && qv.SetName(name) == 0 && qv.Save() == 0;
          }
          if (!written) {
            // The upload file cannot be written (or the renamed module not saved): the line fails.
            m_TransferFailed = 1;
            CString text;
            AfxFormatString1(text, 32821, file);
            ReportFailure(text, 0);
          }
        }
      }
      s.transfer.RequestUnlink();
      return 0;
    }
    case QAPID_MODULE_VERSION: {
      std::vector<BYTE> data;
      DWORD r = C::ReadAnswer(h, data, 4096);
      if (current) {
        if (r != 0) {
          m_TransferFailed = 1;
          ReportQapError(static_cast<int>(r));
        } else {
          QVModuleVersion version(ReplyText(data));
          SetResult(version.GetFormattedText());
          WriteOutput(m_Result);
        }
      }
      s.transfer.RequestUnlink();
      return 0;
    }
    case QAPID_MODULE_UNLINKED: {
      // This is the second half of delete, upload and version requests: the first answer does the
      // work and asks for the unlink, and this one ends the step.
      int r = static_cast<int>(QapCom().UnlinkAnswer(h));
      if (!current) return 0;
      if (GetCurrentKeyword().CompareNoCase("BackupModules") == 0) {
        // One module of the backup is done; the waiting handler goes on with the next.
        if (r != 0) {
          ReportQapError(r);
          m_BackupFailed = 1;
        }
        SignalFlag(m_BackupArrived);
        return 0;
      }
      // An unlink error is reported by itself. If the unlink went well but the transfer had
      // failed, nothing more is written, as the error is already out.
      if (r != 0)
        ReportQapError(r);
      else if (!m_TransferFailed.load())
        WriteLineSucceeded();
      SetStepDone();
      return 0;
    }
    case QAPID_MODULE_LIST:
    case QAPID_MODULE_LIST_CHECK:
    case QAPID_TASK_LIST: {
      std::vector<BYTE> data;
      DWORD r = C::ReadAnswer(h, data);
      if (!current) return 0;
      if (r == 0 && !data.empty()) {
        // Only whole entries are taken; a partial entry at the end of the reply is dropped.
        size_t n = data.size() / sizeof(TModuleListEntry);
        s.moduleList.resize(n);
        if (n) std::memcpy(s.moduleList.data(), data.data(), n * sizeof(TModuleListEntry));
        m_ModuleCount = static_cast<int>(n);
      }
      if (id == QAPID_MODULE_LIST_CHECK) {
        if (GetCurrentKeyword().CompareNoCase("BackupModules") == 0) {
          // A backup describes what the controller holds now: a failed read fails the command
          // instead of saving an older list, and an empty list means no modules.
          if (r != 0) {
            ReportQapError(static_cast<int>(r));
            m_BackupFailed = 1;
          } else if (data.empty()) {
            s.moduleList.clear();
            m_ModuleCount = 0;
          }
        }
        // A failed read keeps the previous store; the waiting handler goes on.
        SignalFlag(m_ModuleListArrived);
        return 0;
      }
      if (r != 0) {
        ReportQapError(static_cast<int>(r));
        SetStepDone();
        return 0;
      }
      CString title, header;
      title.LoadString(id == QAPID_TASK_LIST ? 32854 : 32853);
      header.Format("[%s]", title.GetString());
      WriteOutput(header);
      if (id == QAPID_TASK_LIST) {
        for (const TModuleListEntry& e : s.moduleList) {
          // Only these five module types are listed as tasks. Of them, type 19 shows dwTimeStamp2
          // and the others dwTimeStamp1.
          DWORD t = e.dwModuleType;
          if (t != 17 && t != 19 && t != 20 && t != 21 && t != 22) continue;
          CString version, memory;
          FormatModuleVersion(e.byVersion1, e.byVersion2, version);
          GetMemoryTypeName(e.dwMemoryType, memory);
          struct tm tt {};
          DWORD stamp = (t == 17 || t == 20 || t == 21 || t == 22) ? e.dwTimeStamp1 : e.dwTimeStamp2;
          SecondsToTm(static_cast<int32_t>(stamp), &tt);
          CString line;
          line.Format("%s %s, %s, %d-%02d-%02d %02d:%02d:%02d", EntryName(e.szName).GetString(), version.GetString(),
                      memory.GetString(), tt.tm_year + 1900, tt.tm_mon + 1, tt.tm_mday, tt.tm_hour, tt.tm_min,
                      tt.tm_sec);
          WriteOutput(line);
        }
        WriteLineSucceeded();
        SetStepDone();
        return 0;
      }
      HANDLE f = INVALID_HANDLE_VALUE;
      if (!s.moduleListFile.IsEmpty()) {
        // The list file is started anew here; the diagnose list that may follow opens the same
        // file and appends to it.
        f = ::CreateFile(s.moduleListFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
          CString line = header + "\r\n";
          DWORD n = 0;
          ::WriteFile(f, line.GetString(), static_cast<DWORD>(line.GetLength()), &n, nullptr);
        }
      }
      for (const TModuleListEntry& e : s.moduleList) C::WriteModuleEntry(*this, e, FALSE, f);
      if (f != INVALID_HANDLE_VALUE) ::CloseHandle(f);
      // In diagnose mode this list is only the first half. The step stays open for the
      // QAPID_DIAGNOSE_LIST answer, which writes the success line. If the request cannot be sent
      // no answer will come, so the step is ended here.
      if (m_InDiagnose.load()) {
        C::Expect(*this, QAPID_DIAGNOSE_LIST);
        DWORD q = s.connection.RequestDiagnoseModuleList();
        if (q != 0) {
          ReportQapError(static_cast<int>(q));
          SetStepDone();
        }
        return 0;
      }
      WriteLineSucceeded();
      SetStepDone();
      return 0;
    }
    case QAPID_DIAGNOSE_LIST:
    case QAPID_DIAGNOSE_LIST_DELETE: {
      std::vector<BYTE> data;
      DWORD r = C::ReadAnswer(h, data);
      if (!current) return 0;
      if (r != 0) {
        ReportQapError(static_cast<int>(r));
        SetStepDone();
        // The handler waiting for the list is signalled on failure as well, or it would go on
        // waiting for an answer that has already arrived.
        if (id == QAPID_DIAGNOSE_LIST_DELETE) SignalFlag(m_DiagnoseListArrived);
        return 0;
      }
      size_t n = data.size() / sizeof(TDiagnoseModuleEntry);
      std::vector<TDiagnoseModuleEntry> list(n);
      if (n) std::memcpy(list.data(), data.data(), n * sizeof(TDiagnoseModuleEntry));
      if (id == QAPID_DIAGNOSE_LIST_DELETE) {
        // An empty reply leaves the previous diagnose list in place.
        if (!data.empty()) s.diagnoseList = list;
        SignalFlag(m_DiagnoseListArrived);
        return 0;
      }
      HANDLE f = INVALID_HANDLE_VALUE;
      if (!s.moduleListFile.IsEmpty()) {
        // OPEN_ALWAYS keeps what the module list has written, and the seek to the end puts these
        // entries after it.
        f = ::CreateFile(s.moduleListFile, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
          LARGE_INTEGER zero{};
          ::SetFilePointerEx(f, zero, nullptr, FILE_END);
        }
      }
      for (const TDiagnoseModuleEntry& d : list) {
        // Each diagnose entry is recast as a module entry so that the same writer and the same
        // store serve both lists. Fields not set below, such as dwModuleType, stay 0.
        TModuleListEntry e{};
        e.wWord0 = d.wIndex;
        e.wWord2 = 0xFFFF;
        e.dwValue4 = d.byByte56;
        e.dwAddress = d.dwAddress;
        std::memcpy(e.szName, d.szName, sizeof e.szName);
        e.byVersion1 = d.byVersion1;
        e.byVersion2 = d.byVersion2;
        e.dwTimeStamp1 = d.dwTimeStamp1;
        e.dwTimeStamp2 = d.dwTimeStamp2;
        e.dwMemoryType = d.dwMemoryType;
        C::WriteModuleEntry(*this, e, TRUE, f);
        s.moduleList.push_back(e);
      }
      if (f != INVALID_HANDLE_VALUE) ::CloseHandle(f);
      // The count covers the whole store: with 12 modules already in it, 2 diagnose entries make
      // 14.
      m_ModuleCount = static_cast<int>(s.moduleList.size());
      WriteLineSucceeded();
      SetStepDone();
      return 0;
    }
    case QAPID_CPU_TYPE:
    case QAPID_SSW_VERSION:
    case QAPID_STATUS:
    case QAPID_MEMORY_INFO:
    case QAPID_DATE_TIME: {
      std::vector<BYTE> data;
      // These limits cut a reply instead of rejecting it. The read accepts up to
      // XCL_MAX_ANSWER_BYTES and the rest is dropped afterwards: a status reply of 200 bytes is
      // used as 155, whereas passing 155 to ReadAnswer would make it a protocol error.
      DWORD limit = id == QAPID_CPU_TYPE ? 4096u : id == QAPID_SSW_VERSION ? 128u : id == QAPID_STATUS ? 155u
                    : id == QAPID_MEMORY_INFO ? 256u : 24u;
      DWORD r = C::ReadAnswer(h, data, XCL_MAX_ANSWER_BYTES);
      if (!current) return 0;
      if (r != 0) {
        ReportQapError(static_cast<int>(r));
        SetStepDone();
        return 0;
      }
      if (data.size() > limit) data.resize(limit);
      if (id == QAPID_CPU_TYPE) {
        CString text = ReplyText(data);
        int at = text.Find("CT=");
        // A reply without "CT=" gives its whole text.
        SetResult(at >= 0 ? text.Mid(at + 3) : text);
        WriteOutput(m_Result);
      } else if (id == QAPID_SSW_VERSION) {
        SetResult(ReplyText(data));
        WriteOutput(m_Result);
      } else if (id == QAPID_STATUS) {
        // The two state words lie at bytes 146 to 149 and 150 to 153. A shorter reply must be
        // refused here, because LE32 would return 0 and the state would read as "Unknown".
        if (data.size() < 155) {
          ReportQapError(QAP_E_PROTOCOL);
          SetStepDone();
          return 0;
        }
        DWORD state = LE32(data, 146), second = LE32(data, 150);
        // The second word counts only when the first is none of 1, 2, 32 and 128: first 0 and
        // second 2 give "Stop", but first 1 gives "WarmStart" whatever the second holds.
        CString name = state == 1 ? "WarmStart" : state == 2 ? "ColdStart" : state == 32 ? "Diagnose"
                       : state == 128 ? "Boot" : second == 1 ? "Service" : second == 2 ? "Stop" : "Unknown";
        SetResult(name);
        WriteOutput(m_Result);
      } else if (id == QAPID_MEMORY_INFO) {
        // The reply is a row of blocks in braces. From "{M=ram SL 100 SF 40}" the name runs from
        // "=" to the blank and gives "[RAM]", the SL value is "100" up to the next blank, and the
        // SF value is "40", the rest of the block.
        CString text = ReplyText(data);
        int pos = 0;
        for (;;) {
          int open = text.Find('{', pos);
          if (open < 0) break;
          int close = text.Find('}', open);
          CString block = close >= 0 ? text.Mid(open + 1, close - open - 1) : text.Mid(open + 1);
          // A block without its closing brace takes the rest of the text, and the position moves
          // to the end so that the loop stops.
          pos = close >= 0 ? close + 1 : text.GetLength();
          int eq = block.Find('=');
          int blank = eq >= 0 ? block.Find(' ', eq) : -1;
          CString name = eq >= 0 ? (blank >= 0 ? block.Mid(eq + 1, blank - eq - 1) : block.Mid(eq + 1)) : CString();
          name.MakeUpper();
          CString line;
          line.Format("[%s]", name.GetString());
          WriteOutput(line);
          // The search for SL starts behind the name, so the same letters inside the name are not
          // taken for the key. SF is then looked for only after SL, if that was found.
          int after = blank >= 0 ? blank : block.GetLength();
          int sl = block.Find("SL", after);
          if (sl >= 0) {
            int end = block.Find(' ', sl + 3);
            CString v = end >= 0 ? block.Mid(sl + 3, end - sl - 3) : block.Mid(sl + 3);
            AfxFormatString1(line, 32856, v);
            WriteOutput(line);
            after = sl + 3;
          }
          int sf = block.Find("SF", after);
          if (sf >= 0) {
            AfxFormatString1(line, 32857, block.Mid(sf + 3));
            WriteOutput(line);
          }
          WriteOutput("");
        }
      } else {
        // The reply holds six DWORDs in the order seconds, minutes, hours, day, month, year. The
        // month counts from 0 and the year from 1900: 4 is printed as 05 and 124 as 2024.
        if (data.size() < 24) {
          ReportQapError(QAP_E_PROTOCOL);
          SetStepDone();
          return 0;
        }
        CString text;
        text.Format("%4d-%02d-%02d, %02d:%02d:%02d", static_cast<int>(LE32(data, 20)) + 1900,
                    static_cast<int>(LE32(data, 16)) + 1, static_cast<int>(LE32(data, 12)),
                    static_cast<int>(LE32(data, 8)), static_cast<int>(LE32(data, 4)), static_cast<int>(LE32(data, 0)));
        SetResult(text);
        WriteOutput(m_Result);
      }
      // All five requests meet here once their text is out; the protocol errors above have
      // returned before this point.
      WriteLineSucceeded();
      SetStepDone();
      return 0;
    }
    // The answers from here on are handed over together with current instead of being dropped
    // here, because a stale answer still has to be read.
    case QAPID_HARDWARE_INFO:
      C::OnHWInfoAnswer(*this, h, current);
      return 0;
    case QAPID_ERROR_LOGBOOK:
      C::OnErrorLogBookAnswer(*this, h, current);
      return 0;
    case QAPID_VARIABLE_READ:
    case QAPID_VARIABLE_WRITE:
    case QAPID_VARIABLE_UNLINKED:
      C::OnVariableAnswer(*this, h, id, current);
      return 0;
    case QAPID_BACKUP:
      C::OnBackupAnswer(*this, h, current);
      return 0;
    case QAPID_MEMORY_AREAS:
      C::OnMemoryAreasAnswer(*this, h, current);
      return 0;
    case QAPID_CF_INFO:
    case QAPID_SERVICE_10:
    case QAPID_SERVICE_11:
    case QAPID_SERVICE_12:
      C::OnCFServiceAnswer(*this, h, id, current);
      return 0;
    default:
      // Answers no request of this program waits for are read and dropped.
      QapCom().AnswerData(h, nullptr, 0);
      return 0;
  }
}
