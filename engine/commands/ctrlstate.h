// The controller side of a run that the families share: the connection object, the module
// transfer, the module-list stores, and the bookkeeping that ties each asynchronous answer to the
// step that asked for it; and the helpers and calls one family gives the others. Each family keeps
// the rest of its state in a struct of its own (FamilyStateOf, engine/run/step.h).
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
#include "engine/run/registry.h"
#include "engine/run/step.h"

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
};

// The helpers every family shares: the request bookkeeping that ties an answer to its step, and
// reading answers. A family's run functions get their line parsed (engine/run/registry.h).
namespace XclControl {
// The tail of a request: XCL_ERR_NONE when it was started, else the communication error with
// its code in *commCode (the step's error tail reports it).
inline int RequestStarted(DWORD result, int* commCode) {
  if (result == 0) return XCL_ERR_NONE;
  *commCode = static_cast<int>(result);
  return XCL_ERR_COMM;
}
// An answer's failure: the library's code is reported and the step ends.
void FailStep(IXclStep& m, int code);
// The seconds of a wait argument: its decimal value as a run reads a number (text without a
// number is 0), a value below 0 taken as 0 and one too large for a timer as the largest.
int DecimalSeconds(const char* text);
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

// The connection hooks of the run (cmd_startconn.cpp); RegisterConnectionFamily sets them.
void SetConnectionHooks();

// What the connection, module and information families give the other families.
// The online state and the connection texts (cmd_startconn.cpp); the run calls it through its hook.
void FormatOnlineStatus(IXclStep& m, BOOL online);
// The CPU-state family's part of a CPU event (cmd_cpustate.cpp); FALSE for an event not theirs.
BOOL OnCpuStateEvent(IXclStep& m, const CString& keyword, int code);
// The module family (cmd_module.cpp): a module list reply into the run's module-list store, the
// name of a memory type and the text of a module version.
void StoreModuleList(IXclStep& m, const std::vector<BYTE>& data);
void GetMemoryTypeName(DWORD code, CString& name);
void FormatModuleVersion(BYTE a, BYTE b, CString& out);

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
