/*
 * Builds a connection to a CPU as a chain of asynchronous requests. Execute creates a library
 * instance and asks for the line object; each creation callback then stores the link it receives
 * and asks for the next object, from line to device, station and CPU. The callbacks are static and
 * get only a number, which a table under a mutex turns back into the object. The first failure
 * ends the chain through Fail, while success is reported by CpuCreated. Events of all four objects
 * enter through one callback, which sorts them into two receiver maps.
 */
#include "engine/commands/xclc_cpuconnection.h"

#include <map>
#include <mutex>

#include "controller/qapcomlib.h"
#include "platform/win/window.h"

namespace {

// The library's user data is 32 bits wide: objects are named by a number of their own, and a
// callback for an object that is gone finds nothing.
std::mutex g_ObjectsMutex;
// Built at the first call, so it does not depend on the order in which static objects are set up.
// Callers hold g_ObjectsMutex.
std::map<DWORD, CXCLC_CpuConnection*>& Objects() {
  static std::map<DWORD, CXCLC_CpuConnection*> objects;
  return objects;
}
// Starts at 1 because EventCallback takes user data 0 to mean no object.
DWORD g_NextToken = 1;

CXCLC_CpuConnection* Find(DWORD token) {
  std::lock_guard<std::mutex> lock(g_ObjectsMutex);
  auto it = Objects().find(token);
  return it == Objects().end() ? nullptr : it->second;
}

}  // namespace

CXCLC_CpuConnection::CXCLC_CpuConnection(DWORD timeoutSeconds, DWORD retrySeconds, LPCTSTR instanceText,
                                         LPCTSTR cpuDescriptor, LPCTSTR deviceDescriptor, int lineIndex,
                                         HWND ownerWindow)
    : CXCLCommand(lineIndex, ownerWindow),
      m_DeviceDescriptor(deviceDescriptor ? deviceDescriptor : ""),
      m_CpuDescriptor(cpuDescriptor ? cpuDescriptor : ""),
      m_InstanceText(instanceText ? instanceText : ""),
      m_Timeout(timeoutSeconds),
      m_Retry(retrySeconds) {
  // Each name extends the one above it. For a window value of 1234 the line is
  // "@Qap/LINE_QAP_TRANSFER_1234" and the device is that text plus "/DEVICE_QAP_TRANSFER". The
  // window value keeps the names of different owner windows apart.
  m_LineName.Format("%c%s%c%s_%u", '@', "Qap", '/', "LINE_QAP_TRANSFER", HwndToValue(ownerWindow));
  m_DeviceName = m_LineName + "/DEVICE_QAP_TRANSFER";
  m_StationName = m_DeviceName + "/STATION_QAP_TRANSFER";
  m_CpuName = m_StationName + "/CPU_QAP_TRANSFER";
}

CXCLC_CpuConnection::~CXCLC_CpuConnection() {
  {
    // The entry goes before the instance is released, so a callback during the release finds no
    // object. The lock ends with this block, because such a callback takes the same mutex in Find.
    std::lock_guard<std::mutex> lock(g_ObjectsMutex);
    for (auto it = Objects().begin(); it != Objects().end(); ++it)
      if (it->second == this) {
        Objects().erase(it);
        break;
      }
  }
  if (m_Instance) QapCom().ReleaseInstance(m_Instance);
}

// Registers the object at the first call and returns the same number afterwards, so the table
// holds at most one entry for each object.
DWORD CXCLC_CpuConnection::UserData() const {
  std::lock_guard<std::mutex> lock(g_ObjectsMutex);
  for (const auto& e : Objects())
    if (e.second == this) return e.first;
  DWORD token = g_NextToken++;
  Objects()[token] = const_cast<CXCLC_CpuConnection*>(this);
  return token;
}

// Ends the object with a code and a text such as 5 = ConnectLine("@Qap/..."). The code is shown
// signed: 0xFFFFFFFF reads as -1.
void CXCLC_CpuConnection::Fail(LPCTSTR step, const CString& name, DWORD code) {
  m_ResultCode = static_cast<int32_t>(code);
  m_ResultText.Format("%d = %s(\"%s\")", static_cast<int>(code), step, name.GetString());
  NotifyDone();
}

int CXCLC_CpuConnection::Execute() {
  m_ResultCode = static_cast<int32_t>(QapCom().CreateInstance(&m_Instance, m_Timeout, m_Retry, m_InstanceText, 0));
  if (m_ResultCode != 0) {
    // Without an instance nothing will answer: the object completes with the code.
    m_Instance = 0;
    // Copied first, so the return value needs no member once the end has been reported.
    int code = m_ResultCode;
    NotifyDone();
    return code;
  }
  // The number must be in the table before the request goes out, or LineCreated could not find its
  // object.
  DWORD me = UserData();
  m_ResultCode = static_cast<int32_t>(QapCom().CreateInInstance(m_Instance, m_LineName, 1, "CD=\"LnOru2\"",
                                                                &EventCallback, QAP_CALLBACK_MODE, me, "EV=e",
                                                                &LineCreated, QAP_CALLBACK_MODE, me));
  if (m_ResultCode != 0) {
    int code = m_ResultCode;
    Fail("ConnectLine", m_LineName, static_cast<DWORD>(code));
    return code;
  }
  // 0 means only that the line was requested; the outcome arrives through the callbacks.
  return 0;
}

DWORD CXCLC_CpuConnection::LineCreated(DWORD result, DWORD link, DWORD, DWORD, DWORD, DWORD userData) {
  CXCLC_CpuConnection* o = Find(userData);
  if (!o) return 0;
  o->m_ResultCode = static_cast<int32_t>(result);
  if (result != 0) {
    o->Fail("ConnectLine", o->m_LineName, result);
    return 0;
  }
  o->m_LineLinkId = link;
  CString descriptor;
  descriptor.Format("CD=\"%s\"", o->m_DeviceDescriptor.GetString());
  DWORD r = QapCom().CreateInInstance(o->m_Instance, o->m_DeviceName, 2, descriptor, &EventCallback,
                                      QAP_CALLBACK_MODE, userData, "EV=e", &DeviceCreated, QAP_CALLBACK_MODE,
                                      userData);
  // A request refused at once ends the object here, under the name of the device and not of the
  // line that was just created.
  if (r != 0) o->Fail("ConnectDevice", o->m_DeviceName, r);
  return 0;
}

DWORD CXCLC_CpuConnection::DeviceCreated(DWORD result, DWORD link, DWORD, DWORD, DWORD, DWORD userData) {
  CXCLC_CpuConnection* o = Find(userData);
  if (!o) return 0;
  if (result != 0) {
    o->Fail("ConnectDevice", o->m_DeviceName, result);
    return 0;
  }
  o->m_DeviceLinkId = link;
  DWORD r = QapCom().CreateInInstance(o->m_Instance, o->m_StationName, 3, "", &EventCallback, QAP_CALLBACK_MODE,
                                      userData, "EV=e", &StationCreated, QAP_CALLBACK_MODE, userData);
  if (r != 0) o->Fail("ConnectStation", o->m_StationName, r);
  return 0;
}

DWORD CXCLC_CpuConnection::StationCreated(DWORD result, DWORD link, DWORD, DWORD, DWORD, DWORD userData) {
  CXCLC_CpuConnection* o = Find(userData);
  if (!o) return 0;
  if (result != 0) {
    o->Fail("ConnectStation", o->m_StationName, result);
    return 0;
  }
  o->m_StationLinkId = link;
  CString descriptor;
  descriptor.Format("CD=\"%s\"", o->m_CpuDescriptor.GetString());
  DWORD r = QapCom().CreateInInstance(o->m_Instance, o->m_CpuName, 4, descriptor, &EventCallback, QAP_CALLBACK_MODE,
                                      userData, "EV=edlfp", &CpuCreated, QAP_CALLBACK_MODE, userData);
  if (r != 0) o->Fail("ConnectCpu", o->m_CpuName, r);
  return 0;
}

DWORD CXCLC_CpuConnection::CpuCreated(DWORD result, DWORD link, DWORD, DWORD, DWORD, DWORD userData) {
  CXCLC_CpuConnection* o = Find(userData);
  if (!o) return 0;
  o->m_ResultCode = static_cast<int32_t>(result);
  if (result != 0) {
    o->Fail("ConnectCpu", o->m_CpuName, result);
    return 0;
  }
  // Stored before the done call, so whoever is told of the end can already read GetCpuLinkId.
  o->m_CpuLinkId = link;
  o->NotifyDone();
  return 0;
}

DWORD CXCLC_CpuConnection::EventCallback(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD userData) {
  CXCLC_CpuConnection* o = userData ? Find(userData) : nullptr;
  // Only events with v1 equal to 1 pass; of these, v2 of 11 goes to the event receivers and 3 to
  // the state receivers, and other values are dropped.
  if (!o || v1 != 1) return 0;
  if (v2 == 11)
    o->DispatchEvent(v0, v1, v2, v3, v4);
  else if (v2 == 3)
    o->DispatchStateEvent(v0, v1, v2, v3, v4);
  return 0;
}

void CXCLC_CpuConnection::DispatchEvent(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4) {
  m_Events.InvokeAll(v0, v1, v2, v3, v4);
}

void CXCLC_CpuConnection::DispatchStateEvent(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4) {
  m_StateEvents.InvokeAll(v0, v1, v2, v3, v4);
}

int CXCLC_CpuConnection::AddEventReceiver(CQapEventReciver* receiver) { return m_Events.Add(receiver); }
int CXCLC_CpuConnection::AddStateEventReceiver(CQapEventReciver* receiver) { return m_StateEvents.Add(receiver); }
BOOL CXCLC_CpuConnection::RemoveEventReceiver(CQapEventReciver* receiver) { return m_Events.Remove(receiver); }
BOOL CXCLC_CpuConnection::RemoveStateEventReceiver(CQapEventReciver* receiver) {
  return m_StateEvents.Remove(receiver);
}

int CXCLC_CpuConnection::Cancel() {
  DWORD r = 0;
  // Unlinks in the reverse order of creation, from the CPU up to the line. Each call overwrites r,
  // so the result is the line's code, or 0 without an instance. The instance itself stays until
  // the destructor.
  for (DWORD link : {m_CpuLinkId, m_StationLinkId, m_DeviceLinkId, m_LineLinkId})
    if (m_Instance) r = QapCom().UnlinkInInstance(m_Instance, link);
  m_ResultCode = static_cast<int32_t>(r);
  return m_ResultCode;
}
