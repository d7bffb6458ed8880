/*
 * Drives an asynchronous chain: Connect only requests the line, and the rest follows as the owner
 * window's answers are passed to OnConnectResponse. "Created" answers deliver link ids, while
 * event answers trigger the next step down to the CPU. The owner window and the device and CPU
 * parameters must therefore be set before the steps that use them. Services then work on the CPU
 * link: those using the library's "Request" calls report later under their id, while those using
 * plain Read or Write return the outcome directly.
 */
#include "controller/controllerconnection.h"
#include <cstring>
#include "platform/win/window.h"

// Set by RequestCreateLine and read by MakeCpuObjectPath and the COM device walk, so it must name
// the line before either is used.
CString g_CurrentLineName;

// Builds on the global line name, not on a connection object. A null name gives the CPU's path
// with a trailing slash.
CString MakeCpuObjectPath(LPCTSTR objectName) {
  CString path;
  path.Format("%c%c%s%c%s%c%s%c%s%c%s%c%s", '@', '/', "Qap", '/', g_CurrentLineName.GetString(), '/',
              QAP_DEVICE_OBJECT_NAME, '/', QAP_STATION_OBJECT_NAME, '/', QAP_CPU_OBJECT_NAME, '/',
              objectName ? objectName : "");
  return path;
}

CControllerConnection::CControllerConnection() = default;

void CControllerConnection::SetOwnerWindow(HWND window) { m_hOwner = window; }

// ---- the chain ----------------------------------------------------------------------------------

DWORD CControllerConnection::Connect() {
  m_ObjectPath = "@Qap";
  // The three names double as marks that a step was issued. They are cleared only for a new chain;
  // with a live line link RequestCreateLine does nothing, and the marks must stay.
  if (!m_LineLinkId) {
    // A new chain: no later step has been issued yet.
    m_DeviceName.Empty();
    m_StationName.Empty();
    m_CpuName.Empty();
  }
  return RequestCreateLine();
}

DWORD CControllerConnection::CreateStep(LPCTSTR name, DWORD type, const CString& descriptor, LPARAM eventId,
                                        LPCTSTR linkDescriptor, LPARAM answerId) {
  // The path of each step is the chain so far: "@Qap/<line>[/<device>[/<station>[/<cpu>]]]".
  CString path = "@Qap";
  // The type number decides how many parents precede the name: type 3 takes i = 0 and 1, so the
  // path is "@Qap/<line>/<device>/" plus the name. The caller must have set the parent names
  // already.
  const CString* names[] = {&m_LineName, &m_DeviceName, &m_StationName, &m_CpuName};
  for (DWORD i = 0; i + 1 < type && i < 4; ++i) path += "/" + *names[i];
  path += "/";
  path += name;
  m_ObjectPath = path;
  return QapCom().CreateRequest(path, type, descriptor, m_hOwner, WM_QAPRESPONSE, eventId, linkDescriptor, m_hOwner,
                                WM_QAPRESPONSE, answerId);
}

DWORD CControllerConnection::RequestCreateLine() {
  if (m_LineLinkId) return 0;
  // The window handle's value in the name keeps the lines of different owner windows apart. The
  // global is updated before the request, so paths built from now on already refer to this line.
  m_LineName.Format("%s_%u", QAP_LINE_OBJECT_PREFIX, HwndToValue(m_hOwner));
  g_CurrentLineName = m_LineName;
  return CreateStep(m_LineName, QAP_TYPE_LINE, "CD=\"LnOru2\"", QAPID_LINE_EVENT, "", QAPID_LINE_CREATED);
}

DWORD CControllerConnection::RequestCreateDevice() {
  if (m_DeviceLinkId) return 0;
  // Setting the name here is what makes OnConnectResponse treat later line events as already
  // handled.
  m_DeviceName = QAP_DEVICE_OBJECT_NAME;
  CString d;
  d.Format("CD=\"%s\"", m_DeviceParams.GetString());
  return CreateStep(m_DeviceName, QAP_TYPE_DEVICE, d, QAPID_DEVICE_EVENT, "", QAPID_DEVICE_CREATED);
}

DWORD CControllerConnection::RequestCreateStation() {
  if (m_StationLinkId) return 0;
  m_StationName = QAP_STATION_OBJECT_NAME;
  return CreateStep(m_StationName, QAP_TYPE_STATION, "", QAPID_STATION_EVENT, "", QAPID_STATION_CREATED);
}

DWORD CControllerConnection::RequestCreateCpu() {
  if (m_CpuLinkId) return 0;
  m_CpuName = QAP_CPU_OBJECT_NAME;
  CString d;
  d.Format("CD=\"%s\"", m_CpuParams.GetString());
  return CreateStep(m_CpuName, QAP_TYPE_CPU, d, QAPID_CPU_EVENT, "EV=esp", QAPID_CPU_CREATED);
}

DWORD CControllerConnection::OnConnectResponse(DWORD answerHandle, LPARAM requestId) {
  switch (requestId) {
    case QAPID_LINE_CREATED:
    case QAPID_DEVICE_CREATED:
    case QAPID_STATION_CREATED:
    case QAPID_CPU_CREATED: {
      DWORD link = 0;
      // The link id is stored only when the library reports success; otherwise it stays 0 and the
      // same step can be requested again.
      DWORD rc = QapCom().CreateAnswer(answerHandle, &link);
      if (rc) return rc;
      if (requestId == QAPID_LINE_CREATED) m_LineLinkId = link;
      else if (requestId == QAPID_DEVICE_CREATED) m_DeviceLinkId = link;
      else if (requestId == QAPID_STATION_CREATED) m_StationLinkId = link;
      else m_CpuLinkId = link;
      return 0;
    }
    case QAPID_LINE_EVENT:
    case QAPID_DEVICE_EVENT:
    case QAPID_STATION_EVENT: {
      DWORD word = 0, length = 0;
      BYTE info[20] = {};
      BYTE data[20] = {};
      QapCom().AnswerInfo(answerHandle, &word, &length, info, sizeof info);
      // At most 20 bytes are taken, whatever length the library announces. The answer is fetched
      // even if its content is not used, and its result decides below whether the chain goes on.
      DWORD rc = QapCom().AnswerData(answerHandle, data, length < sizeof data ? length : sizeof data);
      // An event of a step whose successor was already issued (a line or station lost later on)
      // is read and dropped: the CPU event reports the connection's state.
      const CString& next = requestId == QAPID_LINE_EVENT     ? m_DeviceName
                            : requestId == QAPID_DEVICE_EVENT ? m_StationName
                                                              : m_CpuName;
      // This test comes before the one of rc, so a failing late event is dropped as well and
      // cannot restart a step.
      if (!next.IsEmpty()) return 0;
      if (rc) return rc;
      if (requestId == QAPID_LINE_EVENT) return RequestCreateDevice();
      if (requestId == QAPID_DEVICE_EVENT) return RequestCreateStation();
      return RequestCreateCpu();
    }
    default:
      return 0;
  }
}

void CControllerConnection::ClearLinkIds() { m_LineLinkId = m_DeviceLinkId = m_StationLinkId = m_CpuLinkId = 0; }

// Only forgets the ids, without unlinking each object, and then closes the library session. With
// the line id at 0 the next Connect starts a new chain.
DWORD CControllerConnection::Deinitialize() {
  ClearLinkIds();
  return QapCom().Deinitialize();
}

BOOL CControllerConnection::CpuParametersContainCN() const {
  CString p = m_CpuParams;
  p.MakeUpper();
  return p.Find("/CN=") >= 0 ? 1 : 0;
}

// Asks the CPU directly and compares the text behind the first "=", so "ST=Diagnose" gives 1. A
// missing link, a failed read or an answer without "=" also gives 0, so 0 does not prove that the
// CPU is in another state.
BOOL CControllerConnection::IsCpuInDiagnose() {
  if (!m_CpuLinkId) return 0;
  char buffer[128] = {};
  // One byte less than the zeroed buffer is offered, which leaves a terminator for strchr.
  if (QapCom().Read(m_CpuLinkId, QAP_ACC_CPUSTATE, nullptr, 0, buffer, sizeof buffer - 1) != 0) return 0;
  const char* eq = std::strchr(buffer, '=');
  if (!eq) return 0;
  return CString(eq + 1).CompareNoCase("Diagnose") == 0 ? 1 : 0;
}

// ---- requests -------------------------------------------------------------------------------------

DWORD CControllerConnection::Read(DWORD access, LPARAM id) {
  return QapCom().ReadRequest(m_CpuLinkId, access, m_hOwner, WM_QAPRESPONSE, id);
}

// The length decides whether the terminator is sent: "ST=Reset" is 8 bytes without it and 9 with
// it.
DWORD CControllerConnection::WriteText(DWORD access, const CString& text, bool withNul, LPARAM id) {
  DWORD length = static_cast<DWORD>(text.GetLength()) + (withNul ? 1 : 0);
  return QapCom().WriteRequest(m_CpuLinkId, access, text.GetString(), length, m_hOwner, WM_QAPRESPONSE, id);
}

// kind indexes both tables, so their order must stay in step: 2 sends "ST=Diagnose" and answers
// under QAPID_DIAGNOSE. An offline connection is refused before kind is checked.
DWORD CControllerConnection::RequestCpuState(int kind) {
  static const char* const kStates[] = {"ColdStart", "WarmStart", "Diagnose", "Reset"};
  static const LPARAM kIds[] = {QAPID_COLDSTART, QAPID_WARMSTART, QAPID_DIAGNOSE, QAPID_RESET_STATE};
  if (!m_Online) return QAP_E_NOCONNECTION;
  if (kind < 0 || kind > 3) return QAP_E_PROTOCOL;
  CString text;
  text.Format("ST=%s", kStates[kind]);
  return WriteText(QAP_ACC_CPUSTATE, text, true, kIds[kind]);
}

// Unlike RequestCpuState(3), this does not look at the online flag, sends no terminator and
// answers under its own id. RequestDiagnose and RequestWarmStart below follow the same pattern.
DWORD CControllerConnection::RequestReset() {
  CString text;
  text.Format("ST=%s", "Reset");
  return WriteText(QAP_ACC_CPUSTATE, text, false, QAPID_RESET);
}

DWORD CControllerConnection::RequestDiagnose() {
  CString text;
  text.Format("ST=%s", "Diagnose");
  return WriteText(QAP_ACC_CPUSTATE, text, false, QAPID_DIAGNOSE_NOW);
}

DWORD CControllerConnection::RequestWarmStart() {
  CString text;
  text.Format("ST=%s", "WarmStart");
  return WriteText(QAP_ACC_CPUSTATE, text, false, QAPID_WARMSTART_NOW);
}

DWORD CControllerConnection::RequestCpuType() { return Read(QAP_ACC_CPUTYPE, QAPID_CPU_TYPE); }
DWORD CControllerConnection::RequestHardwareInfo() { return Read(QAP_ACC_HARDWARE, QAPID_HARDWARE_INFO); }
DWORD CControllerConnection::RequestPlcStatus() { return Read(QAP_ACC_STATUS, QAPID_STATUS); }

DWORD CControllerConnection::RequestDeleteMemory(DWORD memoryCode) {
  // The code is sent low byte first, independent of the host's byte order: 240 becomes F0 00 00
  // 00.
  BYTE data[4] = {static_cast<BYTE>(memoryCode), static_cast<BYTE>(memoryCode >> 8),
                  static_cast<BYTE>(memoryCode >> 16), static_cast<BYTE>(memoryCode >> 24)};
  return QapCom().WriteRequest(m_CpuLinkId, QAP_ACC_DELMEMORY, data, sizeof data, m_hOwner, WM_QAPRESPONSE,
                               QAPID_DELETE_MEMORY);
}

// The controller is given the entry's index rather than the name, so the list should be a current
// one. The first entry with the name wins, and a name that is not found returns an error without
// sending anything.
DWORD CControllerConnection::RequestDeleteModuleInDiagnose(LPCTSTR name, const TDiagnoseModuleEntry* list,
                                                           int count) {
  if (count <= 0 || !list || !name) return QAP_E_IDENTIFICATION;
  for (int i = 0; i < count; ++i) {
    if (EntryName(list[i].szName) != name) continue;
    WORD index = list[i].wIndex;
    BYTE data[2] = {static_cast<BYTE>(index), static_cast<BYTE>(index >> 8)};
    return QapCom().WriteRequest(m_CpuLinkId, QAP_ACC_DIAGDELETE, data, sizeof data, m_hOwner, WM_QAPRESPONSE,
                                 QAPID_DELETE_MODULE_DIAGNOSE);
  }
  return QAP_E_IDENTIFICATION;
}

DWORD CControllerConnection::RequestModuleList() { return Read(QAP_ACC_MODULES, QAPID_MODULE_LIST); }
// Same access as RequestModuleList; only the id differs, so that the receiver of the answer can
// tell which operation asked.
DWORD CControllerConnection::RequestModuleListForCheck() { return Read(QAP_ACC_MODULES, QAPID_MODULE_LIST_CHECK); }
DWORD CControllerConnection::RequestDiagnoseModuleList() { return Read(QAP_ACC_DIAGLIST, QAPID_DIAGNOSE_LIST); }
DWORD CControllerConnection::RequestDiagnoseModuleListForDelete() {
  return Read(QAP_ACC_DIAGLIST, QAPID_DIAGNOSE_LIST_DELETE);
}
// There is no separate task access here: the module list is read again under an id of its own.
DWORD CControllerConnection::RequestTaskList() { return Read(QAP_ACC_MODULES, QAPID_TASK_LIST); }

DWORD CControllerConnection::RequestErrorLogBook(LPCTSTR file) {
  // The name is only remembered for GetLogbookFile; nothing is written to the file here.
  m_LogbookFile = file;
  BYTE zero[4] = {0, 0, 0, 0};
  return QapCom().ReadWithArgumentRequest(m_CpuLinkId, QAP_ACC_LOGBOOK, zero, sizeof zero, m_hOwner, WM_QAPRESPONSE,
                                          QAPID_ERROR_LOGBOOK);
}

DWORD CControllerConnection::RequestMemoryInfo() { return Read(QAP_ACC_MEMINFO, QAPID_MEMORY_INFO); }
DWORD CControllerConnection::RequestSSWVersion() { return Read(QAP_ACC_VERSION, QAPID_SSW_VERSION); }
DWORD CControllerConnection::RequestDateAndTime() { return Read(QAP_ACC_DATETIME, QAPID_DATE_TIME); }

DWORD CControllerConnection::RequestSetDateAndTime(const DWORD block[6]) {
  BYTE data[24];
  // Each value takes four bytes, low byte first, at offset 4 * i. A year of 2024 in block[5] fills
  // bytes 20 to 23 with E8 07 00 00.
  for (int i = 0; i < 6; ++i)
    for (int b = 0; b < 4; ++b) data[4 * i + b] = static_cast<BYTE>(block[i] >> (8 * b));
  return QapCom().WriteRequest(m_CpuLinkId, QAP_ACC_DATETIME, data, sizeof data, m_hOwner, WM_QAPRESPONSE,
                               QAPID_SET_DATE_TIME);
}

DWORD CControllerConnection::RequestServiceFunction(WORD group, BYTE function, BYTE subCode, const void* data,
                                                    DWORD length, HWND window, UINT message, LPARAM id) {
  // The limit is the 255-byte data field, which also guarantees that the length fits into
  // byLength. Null data is accepted only with length 0.
  if (length > sizeof(TServiceRequest::data) || (length && !data)) return QAP_E_PROTOCOL;
  TServiceRequest request;
  // All 260 bytes are sent whatever the data length, so the unused tail must be zero rather than
  // stack contents.
  std::memset(&request, 0, sizeof request);
  request.wGroup = group;
  request.byFunction = function;
  request.bySubCode = subCode;
  request.byLength = static_cast<BYTE>(length);
  if (length) std::memcpy(request.data, data, length);
  return QapCom().ReadWithArgumentRequest(m_CpuLinkId, QAP_ACC_SERVICE, &request, sizeof request, window, message,
                                          id);
}

DWORD CControllerConnection::RequestCfInfo() {
  return RequestServiceFunction(0xFE03, 13, 3, nullptr, 0, m_hOwner, WM_QAPRESPONSE, QAPID_CF_INFO);
}

DWORD CControllerConnection::RequestMemoryAreas() { return Read(QAP_ACC_MEMAREAS, QAPID_MEMORY_AREAS); }

// Reads directly, without a window message; buffer must have room for length bytes. The argument
// is the address followed by the length, both low byte first: 0x12000 and 32 give 00 20 01 00 20
// 00 00 00.
DWORD CControllerConnection::ReadCpuMemory(DWORD address, void* buffer, DWORD length) {
  BYTE arg[8];
  for (int b = 0; b < 4; ++b) {
    arg[b] = static_cast<BYTE>(address >> (8 * b));
    arg[4 + b] = static_cast<BYTE>(length >> (8 * b));
  }
  return QapCom().Read(m_CpuLinkId, QAP_ACC_MEMREAD, arg, sizeof arg, buffer, length);
}

DWORD CControllerConnection::ReadCpuMemory32(DWORD address, void* buffer) { return ReadCpuMemory(address, buffer, 32); }

DWORD CControllerConnection::WriteZeroToAccess128() {
  BYTE zero[4] = {0, 0, 0, 0};
  return QapCom().Write(m_CpuLinkId, QAP_ACC_USERRUNEND, zero, sizeof zero, 0, 0);
}

DWORD CControllerConnection::TakeSnapShot(LPCTSTR text) {
  DWORD link = 0;
  // The snapshot belongs to the library's root object, not to the CPU, so a temporary link is made
  // and no connected chain is needed.
  DWORD rc = QapCom().Link(&link, "@Qap", m_hOwner, 0, 0, 0);
  // Without a link there is nothing to write to and nothing to unlink.
  if (rc) return rc;
  CString t = text ? text : "";
  // The length includes the terminator, so an empty or null text still sends one byte. The result
  // of this write is what the caller gets, not that of the unlink.
  rc = QapCom().Write(link, QAP_ACC_SNAPSHOT, t.GetString(), static_cast<DWORD>(t.GetLength()) + 1, 0, 0);
  QapCom().Unlink(link);
  return rc;
}
