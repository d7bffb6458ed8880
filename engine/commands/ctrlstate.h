// The controller side of a run: the connection object, the module transfer, the module-list
// stores, and the bookkeeping that ties each asynchronous answer to the step that asked for it.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "controller/controllerconnection.h"
#include "controller/moduleentries.h"
#include "controller/moduletransfer.h"
#include "engine/parse/keywords.h"
#include "platform/byteorder.h"
#include "engine/parse/xclparams.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"
#include "engine/run/step.h"
#include "generators/modulebackup.h"

// Answers larger than this are read and dropped (a reply's length comes from outside).
#define XCL_MAX_ANSWER_BYTES (16u * 1024u * 1024u)
// Request ids the interpreter uses (100..149) get one slot each.
#define XCL_REQUEST_SLOTS 160

struct TControllerState {
  CControllerConnection connection;
  CModuleTransfer transfer;
  std::vector<TModuleListEntry> moduleList;
  std::vector<TDiagnoseModuleEntry> diagnoseList;
  // Serial number of the current controller step (worker), and for each request id the step that
  // sent it. An answer whose step is over is read and dropped.
  std::atomic<unsigned> stepSerial{0};
  std::atomic<unsigned> owner[XCL_REQUEST_SLOTS] = {};
  // The file of ModuleList between request and answer, and the text it gets (the module list, then
  // in diagnose mode the diagnose list), written whole through the atomic writer.
  CString moduleListFile;
  CString moduleListText;
  // The upload file of the running Upload line (empty when none).
  CString uploadFile;
  // A Download with stripped library information sends this temporary copy; removed at the answer.
  CString tempDownloadFile;
  // The HWInfo slot and file, the logbook file.
  int lastOfflineReported = 0;
  // BackupModules: the builder of the backup and restore lists.
  CModuleBackupList m_ModuleBackupList;
};

// The helpers every family shares: parsing the step's line, the request bookkeeping that ties
// an answer to its step, and reading answers.
namespace XclControl {
// Parses the current line into rec (paths resolved against the base folder); the record of the
// keyword's type, or nullptr for a syntax error.
template <class T>
const T* ParseLine(IXclStep& m, TXclRecord& rec) {
  TXclParseEnv env;
  CString base = EngineBaseDirectory();
  env.baseFolder = base;
  if (ParseXclLine(m.Line(), env, rec) != XCL_PARSE_OK) return nullptr;
  return std::get_if<T>(&rec);
}
// The tail of a request: XCL_ERR_NONE when it was started, else the communication error with
// its code in *commCode (the step's error tail reports it).
inline int RequestStarted(DWORD result, int* commCode) {
  if (result == 0) return XCL_ERR_NONE;
  *commCode = static_cast<int>(result);
  return XCL_ERR_COMM;
}
// An answer's failure: the library's code is reported and the step ends.
void FailStep(IXclStep& m, int code);
// The decimal seconds of an argument; no number, 0 or a value too large gives the default.
int SecondsOrDefault(const char* text, int fallback);
// A text of a reply: up to its NUL, the field's length or the end of the data.
CString ReplyText(const std::vector<BYTE>& data, size_t offset = 0, size_t field = 0x7FFFFFFF);
// The CPU state name of a PLC status reply of 155 bytes (as PLCStatus shows it).
CString PlcStateName(const std::vector<BYTE>& reply);
// The controller side of the run (made at the first call).
TControllerState& State(IXclStep& m);
// Marks the request id as belonging to the current step (call before the request is sent).
void Expect(IXclStep& m, LPARAM id);
// TRUE when the answer's step is still open.
BOOL IsCurrent(IXclStep& m, LPARAM id);
// The owner window of the connection and the module transfer: the run's notify window.
void BindWindow(IXclStep& m);
// The start of every controller step (each family's step start): the window bound, a new step
// serial, so the answers of earlier steps are dropped.
void StartStep(IXclStep& m);
// Reads the answer's data (bounded by XCL_MAX_ANSWER_BYTES); returns the result code.
DWORD ReadAnswer(DWORD handle, std::vector<BYTE>& data, DWORD maxBytes = XCL_MAX_ANSWER_BYTES);
inline void EndStep(IXclStep& m) { m.SetStepDone(); }
inline BOOL IsOfflineCode(int code) { return code == 4808 || code == 13097; }
}  // namespace XclControl

// The controller keyword handlers, one family per file (engine/commands/cmd_*.cpp), each with its
// answers, timer ticks and CPU events; all static, working through the interpreter's public step
// services and its step-state record (CILManager::m_Step).
class CXCLControllerCommands {
public:
  // Handlers (worker thread).
  static int DoConnection(CILManager& m, BOOL change);
  static int DoCurrentConnection(CILManager& m);
  static int DoWaitForReconnection(CILManager& m);
  static int DoCpuState(CILManager& m, int keywordId);
  static int DoDownload(CILManager& m, int* commCode);
  static int DoUpload(CILManager& m, int* commCode);
  static int DoDelete(CILManager& m, int* commCode);
  static int DoDeleteMemory(CILManager& m, int* commCode);
  static int DoCheckModule(CILManager& m, int* commCode);
  static int DoModuleList(CILManager& m, int* commCode);
  static int DoInfoRead(CILManager& m, int keywordId, int* commCode);
  static int DoSetDateAndTime(CILManager& m, int* commCode);
  static int DoSnapShot(CILManager& m);
  static int DoHWInfo(CILManager& m, int* commCode);
  static int DoReadErrorLogBook(CILManager& m, int* commCode);
  static int DoBackupModules(CILManager& m, int* commCode);
  static int DoLogger(CILManager& m, int* commCode);
  // GetModuleVersion's request (window thread, from its command object); 0 when started.
  static int RequestModuleVersion(CILManager& m, const CString& module);

  // Answers, timer ticks and CPU events (main thread); 'current' is FALSE for an answer whose step
  // is over (it is read and dropped).
  // Connection (cmd_connection.cpp): the answers of the connect chain, the connect timers, and
  // every event of the CPU link (handed on to the CPU-state family where it is theirs).
  static void OnConnectAnswer(CILManager& m, DWORD handle, LPARAM id);
  static void OnConnectTimer(CILManager& m, UINT_PTR id);
  static void OnCpuEvent(CILManager& m, DWORD handle);
  // CPU state (cmd_cpustate.cpp): the state requests' answers, the one-second wait tick, and the
  // CPU events of a state change; OnCpuStateEvent returns FALSE for an event that is not theirs.
  static void OnCpuStateAnswer(CILManager& m, DWORD handle, LPARAM id, BOOL current);
  static void OnCpuStateTimer(CILManager& m);
  static BOOL OnCpuStateEvent(CILManager& m, const CString& keyword, int code);
  // Stores a module list reply in the run's module-list store.
  static void StoreModuleList(CILManager& m, const std::vector<BYTE>& data);
  // Information (cmd_info.cpp): CPUType, SSWVersion, PLCStatus, MemoryInfo, GetDateAndTime,
  // TaskList and SetDateAndTime.
  static void OnInfoAnswer(CILManager& m, DWORD handle, LPARAM id, BOOL current);
  // BackupModules' parts of the module answers: the module list it reads (FALSE when the list
  // could not be read) and the end of one module's upload.
  static void OnBackupModuleList(CILManager& m, DWORD result, BOOL empty);
  static void OnBackupUnlinked(CILManager& m, int result);
  // HWInfo's answer (113) and ReadErrorLogBook's answer (131); 'current' as for every answer.
  static void OnHWInfoAnswer(CILManager& m, DWORD handle, BOOL current);
  static void OnErrorLogBookAnswer(CILManager& m, DWORD handle, BOOL current);
  // BackupModules' upload (122).
  static void OnBackupAnswer(CILManager& m, DWORD handle, BOOL current);
  // Writes one module-list row to the output and, when fileText is given, appends it to the text
  // of the module list file.
  static void WriteModuleEntry(CILManager& m, const TModuleListEntry& e, BOOL converted, CString* fileText);
};

// The connection hooks of the run (cmd_startconn.cpp); RegisterConnectionFamily sets them.
void SetConnectionHooks();

// The families' registrations with the run, one per handler file (RegisterXclCommands calls them).
void RegisterConnectionFamily();     // cmd_connection.cpp, with the run's connection hooks
void RegisterCpuStateFamily();       // cmd_cpustate.cpp
void RegisterModuleFamily();         // cmd_module.cpp
void RegisterInfoFamily();           // cmd_info.cpp
void RegisterHWInfoFamily();         // cmd_hwinfo.cpp
void RegisterErrorLogBookFamily();   // cmd_errorlogbook.cpp
void RegisterBackupModulesFamily();  // cmd_backupmodules.cpp
void RegisterLoggerFamily();         // cmd_logger.cpp
void RegisterTransferOSBTLFamily();  // cmd_transferosbtl.cpp
void RegisterJTUpdateFileFamily();   // cmd_jtupdatefile.cpp
void RegisterDeployFamily();         // cmd_deploy.cpp
void RegisterCFJobFamily();          // cmd_cfjob.cpp
void RegisterCFInfoFamily();         // cmd_cfinfo.cpp
void RegisterCFFilesFamily();        // cmd_cffiles.cpp
void RegisterVariableFamily();       // cmd_variables.cpp
void RegisterQapManFamily();         // cmd_qapman.cpp
