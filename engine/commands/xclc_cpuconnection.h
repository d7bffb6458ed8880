// CXCLC_CpuConnection: builds the chain of line, device, station and CPU objects in an instance
// of its own of the communication library, with callbacks instead of window messages, and hands
// the library's events to registered receivers.
#pragma once
#include "controller/eventreceiver.h"
#include "engine/run/xclcommand.h"

class CXCLC_CpuConnection : public CXCLCommand {
public:
  CXCLC_CpuConnection(DWORD timeoutSeconds, DWORD retrySeconds, LPCTSTR instanceText, LPCTSTR cpuDescriptor,
                      LPCTSTR deviceDescriptor, int lineIndex, HWND ownerWindow);
  ~CXCLC_CpuConnection() override;
  int Execute() override;
  int Cancel() override;
  virtual CString GetName() const { return "CXCLC_CpuConnection "; }
  virtual void DispatchEvent(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4);
  virtual void DispatchStateEvent(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4);

  int AddEventReceiver(CQapEventReciver* receiver);
  int AddStateEventReceiver(CQapEventReciver* receiver);
  BOOL RemoveEventReceiver(CQapEventReciver* receiver);
  BOOL RemoveStateEventReceiver(CQapEventReciver* receiver);

  const CString& GetLineName() const { return m_LineName; }
  const CString& GetCpuName() const { return m_CpuName; }
  DWORD GetCpuLinkId() const { return m_CpuLinkId; }

  // The library's callbacks (user data: the object).
  static DWORD EventCallback(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD userData);
  static DWORD LineCreated(DWORD result, DWORD link, DWORD, DWORD, DWORD, DWORD userData);
  static DWORD DeviceCreated(DWORD result, DWORD link, DWORD, DWORD, DWORD, DWORD userData);
  static DWORD StationCreated(DWORD result, DWORD link, DWORD, DWORD, DWORD, DWORD userData);
  static DWORD CpuCreated(DWORD result, DWORD link, DWORD, DWORD, DWORD, DWORD userData);

private:
  DWORD UserData() const;
  void Fail(LPCTSTR step, const CString& name, DWORD code);
  CQapEventReciverMap m_Events, m_StateEvents;
  CString m_LineName, m_DeviceName, m_StationName, m_CpuName;
  CString m_DeviceDescriptor, m_CpuDescriptor, m_InstanceText;
  DWORD m_Timeout, m_Retry;
  DWORD m_Instance = 0;
  DWORD m_LineLinkId = 0, m_DeviceLinkId = 0, m_StationLinkId = 0, m_CpuLinkId = 0;
};
