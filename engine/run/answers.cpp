// The answer dispatch: every WM_QAPRESPONSE of a run arrives here on the main thread and is handed
// to the command family that sent its request (engine/commands/cmd_*.cpp). An answer whose step is
// over is read and dropped by its handler; every reply is read within the length it carries.
#include "engine/commands/ctrlstate.h"

namespace {
typedef CXCLControllerCommands C;
}  // namespace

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
  r = QapCom().AnswerData(handle, length ? data.data() : nullptr, length);
  return r;
}

CString CXCLControllerCommands::ReplyText(const std::vector<BYTE>& data, size_t offset, size_t field) {
  if (offset >= data.size()) return CString();
  size_t n = data.size() - offset;
  if (field < n) n = field;
  const char* p = reinterpret_cast<const char*>(data.data() + offset);
  size_t len = 0;
  while (len < n && p[len]) ++len;
  return CString(p, static_cast<int>(len));
}

void CXCLControllerCommands::FailStep(CILManager& m, int code) {
  m.ReportQapError(code);
  m.SetStepDone();
}

LRESULT CILManager::OnQapResponse(WPARAM wParam, LPARAM lParam) {
  DWORD h = static_cast<DWORD>(wParam);
  LPARAM id = lParam;
  const BOOL current = C::IsCurrent(*this, id);
  switch (id) {
    case QAPID_LINE_CREATED:
    case QAPID_LINE_EVENT:
    case QAPID_DEVICE_CREATED:
    case QAPID_DEVICE_EVENT:
    case QAPID_STATION_CREATED:
    case QAPID_STATION_EVENT:
    case QAPID_CPU_CREATED: C::OnConnectAnswer(*this, h, id); return 0;
    case QAPID_CPU_EVENT: C::OnCpuEvent(*this, h); return 0;
    case QAPID_COLDSTART:
    case QAPID_WARMSTART:
    case QAPID_DIAGNOSE:
    case QAPID_RESET_STATE:
    case QAPID_RESET:
    case QAPID_DIAGNOSE_NOW:
    case QAPID_WARMSTART_NOW: C::OnCpuStateAnswer(*this, h, id, current); return 0;
    case QAPID_MODULE_EVENT:
    case QAPID_DOWNLOAD:
    case QAPID_DELETE_MODULE_DIAGNOSE:
    case QAPID_DELETE_MEMORY:
    case QAPID_DELETE_MODULE:
    case QAPID_UPLOAD:
    case QAPID_MODULE_VERSION:
    case QAPID_MODULE_UNLINKED:
    case QAPID_MODULE_LIST:
    case QAPID_MODULE_LIST_CHECK:
    case QAPID_DIAGNOSE_LIST:
    case QAPID_DIAGNOSE_LIST_DELETE: C::OnModuleAnswer(*this, h, id, current); return 0;
    case QAPID_SET_DATE_TIME:
    case QAPID_TASK_LIST:
    case QAPID_CPU_TYPE:
    case QAPID_SSW_VERSION:
    case QAPID_STATUS:
    case QAPID_MEMORY_INFO:
    case QAPID_DATE_TIME: C::OnInfoAnswer(*this, h, id, current); return 0;
    case QAPID_HARDWARE_INFO: C::OnHWInfoAnswer(*this, h, current); return 0;
    case QAPID_ERROR_LOGBOOK: C::OnErrorLogBookAnswer(*this, h, current); return 0;
    case QAPID_VARIABLE_READ:
    case QAPID_VARIABLE_WRITE:
    case QAPID_VARIABLE_UNLINKED: C::OnVariableAnswer(*this, h, id, current); return 0;
    case QAPID_BACKUP: C::OnBackupAnswer(*this, h, current); return 0;
    case QAPID_MEMORY_AREAS: C::OnMemoryAreasAnswer(*this, h, current); return 0;
    case QAPID_CF_INFO:
    case QAPID_SERVICE_10:
    case QAPID_SERVICE_11:
    case QAPID_SERVICE_12: C::OnCFServiceAnswer(*this, h, id, current); return 0;
    default:
      // Answers no request of this program waits for are read and dropped.
      QapCom().AnswerData(h, nullptr, 0);
      return 0;
  }
}
