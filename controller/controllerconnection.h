// The connection to one controller CPU: the chain of line, device, station and CPU objects in the
// communication library, and one request per controller service of the command list.
#pragma once
#include "controller/moduleentries.h"
#include "controller/qapcomlib.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Request ids of the system (lParam of WM_QAPRESPONSE).
enum : LPARAM {
  QAPID_LINE_CREATED = 100,
  QAPID_LINE_EVENT = 101,
  QAPID_DEVICE_CREATED = 102,
  QAPID_DEVICE_EVENT = 103,
  QAPID_STATION_CREATED = 104,
  QAPID_STATION_EVENT = 105,
  QAPID_CPU_CREATED = 106,
  QAPID_CPU_EVENT = 107,
  QAPID_MODULE_EVENT = 108,
  QAPID_COLDSTART = 109,
  QAPID_WARMSTART = 110,
  QAPID_DIAGNOSE = 111,
  QAPID_CPU_TYPE = 112,
  QAPID_HARDWARE_INFO = 113,
  QAPID_STATUS = 114,
  QAPID_DELETE_MEMORY = 115,
  QAPID_RESET_STATE = 116,
  QAPID_RESET = 117,
  QAPID_DIAGNOSE_NOW = 118,
  QAPID_WARMSTART_NOW = 119,
  QAPID_DOWNLOAD = 120,
  QAPID_UPLOAD = 121,
  QAPID_BACKUP = 122,
  QAPID_DELETE_MODULE = 123,
  QAPID_DELETE_MODULE_DIAGNOSE = 124,
  QAPID_MODULE_UNLINKED = 125,
  QAPID_MODULE_LIST = 126,
  QAPID_MODULE_LIST_CHECK = 127,
  QAPID_DIAGNOSE_LIST = 128,
  QAPID_DIAGNOSE_LIST_DELETE = 129,
  QAPID_TASK_LIST = 130,
  QAPID_ERROR_LOGBOOK = 131,
  QAPID_MEMORY_INFO = 132,
  QAPID_SSW_VERSION = 133,
  QAPID_MODULE_VERSION = 136,
  QAPID_DATE_TIME = 140,
  QAPID_SET_DATE_TIME = 141,
  QAPID_VARIABLE_READ = 142,
  QAPID_VARIABLE_WRITE = 143,
  QAPID_VARIABLE_UNLINKED = 144,
  QAPID_CF_INFO = 145,
  QAPID_SERVICE_10 = 146,
  QAPID_SERVICE_12 = 147,
  QAPID_SERVICE_11 = 148,
  QAPID_MEMORY_AREAS = 149,
};

// Names of the chain's objects.
#define QAP_LINE_OBJECT_PREFIX "LINE_QAP_TRANSFER"
#define QAP_DEVICE_OBJECT_NAME "DEVICE_QAP_TRANSFER"
#define QAP_STATION_OBJECT_NAME "STATION_QAP_TRANSFER"
#define QAP_CPU_OBJECT_NAME "CPU_QAP_TRANSFER"

// Memory codes of RequestDeleteMemory.
enum : DWORD { QAP_MEM_ROM = 2, QAP_MEM_MEMCARD = 4, QAP_MEM_FIXRAM = 5, QAP_MEM_PERMMEM = 240, QAP_MEM_NONVOLATILE = 243 };

#pragma pack(push, 1)
// Argument of a service request (access 268), 260 bytes.
struct TServiceRequest {
  WORD wGroup;     // always 0xFE03
  BYTE byFunction; // 10 to 13
  BYTE bySubCode;  // always 3
  BYTE byLength;   // data length n
  BYTE data[255];
};
#pragma pack(pop)
static_assert(sizeof(TServiceRequest) == 260, "service request layout");

// The line object the connection currently uses ("" before the first connection).
extern CString g_CurrentLineName;
// "@/Qap/<current line>/DEVICE_QAP_TRANSFER/STATION_QAP_TRANSFER/CPU_QAP_TRANSFER/<name>".
CString MakeCpuObjectPath(LPCTSTR objectName);

class CControllerConnection {
 public:
  CControllerConnection();

  void SetOwnerWindow(HWND window);
  HWND GetOwnerWindow() const { return m_hOwner; }
  void SetDeviceParameters(LPCTSTR text) { m_DeviceParams = text; }
  void SetCpuParameters(LPCTSTR text) { m_CpuParams = text; }
  void SetOnline(DWORD flag) { m_Online = flag; }
  DWORD IsOnline() const { return m_Online; }
  DWORD GetCpuLinkId() const { return m_CpuLinkId; }
  DWORD GetLineLinkId() const { return m_LineLinkId; }
  DWORD GetDeviceLinkId() const { return m_DeviceLinkId; }
  DWORD GetStationLinkId() const { return m_StationLinkId; }
  const CString& GetLineName() const { return m_LineName; }
  const CString& GetDeviceName() const { return m_DeviceName; }
  const CString& GetStationName() const { return m_StationName; }
  const CString& GetCpuName() const { return m_CpuName; }
  const CString& GetDeviceParameters() const { return m_DeviceParams; }
  const CString& GetCpuParameters() const { return m_CpuParams; }
  const CString& GetLogbookFile() const { return m_LogbookFile; }
  const CString& GetObjectPath() const { return m_ObjectPath; }

  // The chain. Each create returns 0 without a request when its link id is already set.
  DWORD Connect();
  DWORD RequestCreateLine();
  DWORD RequestCreateDevice();
  DWORD RequestCreateStation();
  DWORD RequestCreateCpu();
  // Answers 100 to 106 of the chain; other ids return 0.
  DWORD OnConnectResponse(DWORD answerHandle, LPARAM requestId);
  void ClearLinkIds();
  DWORD Deinitialize();

  BOOL CpuParametersContainCN() const;
  BOOL IsCpuInDiagnose();

  // Requests; each returns the library's result (0 = accepted).
  DWORD RequestCpuState(int kind);
  DWORD RequestReset();
  DWORD RequestDiagnose();
  DWORD RequestWarmStart();
  DWORD RequestCpuType();
  DWORD RequestHardwareInfo();
  DWORD RequestPlcStatus();
  DWORD RequestDeleteMemory(DWORD memoryCode);
  DWORD RequestDeleteModuleInDiagnose(LPCTSTR name, const TDiagnoseModuleEntry* list, int count);
  DWORD RequestModuleList();
  DWORD RequestModuleListForCheck();
  DWORD RequestDiagnoseModuleList();
  DWORD RequestDiagnoseModuleListForDelete();
  DWORD RequestTaskList();
  DWORD RequestErrorLogBook(LPCTSTR file);
  DWORD RequestMemoryInfo();
  DWORD RequestSSWVersion();
  DWORD RequestDateAndTime();
  // block: second, minute, hour, day, month, year.
  DWORD RequestSetDateAndTime(const DWORD block[6]);
  DWORD RequestServiceFunction(WORD group, BYTE function, BYTE subCode, const void* data, DWORD length,
                               HWND window, UINT message, LPARAM id);
  DWORD RequestCfInfo();
  DWORD RequestMemoryAreas();
  DWORD ReadCpuMemory(DWORD address, void* buffer, DWORD length);
  DWORD ReadCpuMemory32(DWORD address, void* buffer);
  DWORD WriteZeroToAccess128();
  DWORD TakeSnapShot(LPCTSTR text);

 private:
  DWORD CreateStep(LPCTSTR name, DWORD type, const CString& descriptor, LPARAM eventId, LPCTSTR linkDescriptor,
                   LPARAM answerId);
  DWORD Read(DWORD access, LPARAM id);
  DWORD WriteText(DWORD access, const CString& text, bool withNul, LPARAM id);

  CString m_ObjectPath;
  CString m_LineName;
  CString m_DeviceName;
  CString m_StationName;
  CString m_CpuName;
  CString m_DeviceParams;
  CString m_CpuParams;
  DWORD m_LineLinkId = 0;
  DWORD m_DeviceLinkId = 0;
  DWORD m_StationLinkId = 0;
  DWORD m_CpuLinkId = 0;
  HWND m_hOwner = nullptr;
  DWORD m_Online = 1;
  CString m_LogbookFile;
};
