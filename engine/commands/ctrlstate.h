// The controller side of a run: the connection object, the module transfer, the module-list
// stores, and the bookkeeping that ties each asynchronous answer to the step that asked for it.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "controller/btlsession.h"
#include "compactflash/cfengine.h"
#include "compactflash/cffilebackup.h"
#include "compactflash/cfpartrecord.h"
#include "controller/controllerconnection.h"
#include "controller/moduleentries.h"
#include "controller/moduletransfer.h"
#include "controller/variablelist.h"
#include "controller/variablewatchdlg.h"
#include "engine/commands/cfprogress.h"
#include "engine/parse/keywords.h"
#include "platform/byteorder.h"
#include "engine/parse/xclparams.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"
#include "engine/run/step.h"
#include "engine/commands/xclc_variablelist.h"
#include "generators/modulebackup.h"

// Answers larger than this are read and dropped (a reply's length comes from outside).
#define XCL_MAX_ANSWER_BYTES (16u * 1024u * 1024u)
// Request ids the interpreter uses (100..149) get one slot each.
#define XCL_REQUEST_SLOTS 160

class CJTUpdateFileGenerator;
class CRemoteInstallGenerator;

// JTUpdateFileGenerate: the CAN texts answer 149 fills, and the generator a stop may end.
struct TJTUpdateFileState {
  std::mutex mutex;
  CString canBaudText, canIdText, canNodeText;
  CJTUpdateFileGenerator* generator = nullptr;
};

// RemoteInstallGenerate: the generator a stop may cancel while the line runs.
struct TRemoteInstallState {
  std::mutex mutex;
  CRemoteInstallGenerator* generator = nullptr;
};

// One partition of the controller's card as service function 10 returns it (47 bytes).
#define XCL_CF_RECORD_SIZE 47
struct TCFCommRes {
  BYTE bytes[XCL_CF_RECORD_SIZE];
  const TCFPartitionRecord& Record() const { return LayoutAt<TCFPartitionRecord>(bytes); }
};
static_assert(sizeof(TCFPartitionRecord) == XCL_CF_RECORD_SIZE);

// The CompactFlash commands: the interpreter's engine, the list source its staging reads the
// command list through, and the controller card's partitions that CFInfo collects.
struct TCFState {
  CCFEngine engine;
  CCFFileBackup fileBackup;  // CFBackupFiles, CFRestoreFiles
  std::unique_ptr<ICFListSource> source;
  std::vector<TCFCommRes> partitions;
};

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
  // The variable commands: the ReadVariable record and its resolved file between the request and
  // the answer, and the task and variable links of the running line.
  TReadVariableParams readVariableParams{};
  CString readVariableFile;
  CTaskLink taskLink;
  CVariableLink variableLink;
  // The variable-list commands' reader.
  CVariableListReader variableListReader;
  // VariableWatch: its window (made at the first use, on the main thread) and the flag its answer sets.
  std::unique_ptr<CVariableWatchDlg> watchDlg;
  std::atomic<int> watchDone{0};
  // TransferOSBTL: the bootstrap-loader session of the run.
  CBtlSession btlSession;
  TJTUpdateFileState jtUpdate;
  TRemoteInstallState remoteInstall;
  TCFState cf;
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
  // JTUpdateFileGenerate (cmd_jtupdatefile.cpp), its answer 149 and its stop.
  static int DoJTUpdateFileGenerate(CILManager& m, int* commCode);
  static void OnMemoryAreasAnswer(CILManager& m, DWORD handle, BOOL current);
  static BOOL CancelJTUpdateFileGenerate(CILManager& m);
  // RemoteInstallGenerate and JT000 (engine/cmd_deploy.cpp) and their stop.
  static int DoRemoteInstallGenerate(CILManager& m);
  static int DoJT000(CILManager& m);
  static BOOL CancelRemoteInstallGenerate(CILManager& m);
  // The CompactFlash commands on a PC disk (engine/cmd_cfjob.cpp) and on the controller's card
  // (engine/cmd_cfinfo.cpp, answers 145 to 148).
  static int DoCFJob(CILManager& m, int keywordId);
  static int DoCFInfo(CILManager& m, int* commCode);
  static int DoCFCreatePart(CILManager& m, int* commCode);
  static int DoCFFormatPart(CILManager& m, int* commCode);
  static void OnCFServiceAnswer(CILManager& m, DWORD handle, LPARAM id, BOOL current);
  // The disk of a CompactFlash line: chosen, the user cancelled the choice, or the line's number
  // names no card of the list.
  enum class ECardChoice { Chosen, Cancelled, NoSuchCard };
  static ECardChoice SelectCFTargetDisk(CILManager& m, int disk, BOOL fixedDisks, int* diskId, ULONGLONG* diskSize,
                                CString& diskText);
  static void PrepareCFEngine(CILManager& m);
  // The progress tick of a CompactFlash operation (the timers of cmd_cfjob.cpp and cmd_cffiles.cpp):
  // moves the command bar along the operation's curve while it runs, else stops its timer.
  static void OnCFProgressTimer(CILManager& m, UINT_PTR id, TCFProgressCurve curve);
  // CFBackupFiles and CFRestoreFiles (engine/cmd_cffiles.cpp).
  static int DoCFFiles(CILManager& m, int keywordId);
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
  // The variable answers (142 read, 143 write, 144 unlink) and BackupModules' upload (122).
  static void OnVariableAnswer(CILManager& m, DWORD handle, LPARAM id, BOOL current);
  static void OnBackupAnswer(CILManager& m, DWORD handle, BOOL current);
  // Writes one module-list row to the output and, when fileText is given, appends it to the text
  // of the module list file.
  static void WriteModuleEntry(CILManager& m, const TModuleListEntry& e, BOOL converted, CString* fileText);

  // The variable keywords' parts (engine/cmd_variables*.cpp).
  static int DoReadVariable(CILManager& m, int* commCode);
  static int DoWriteVariable(CILManager& m, int* commCode);
  static int DoWriteVariableUser(CILManager& m, int* commCode);
  static int DoWriteVariableListToPLC(CILManager& m);
  // Links the variable (and its task, when one is named) synchronously; 0 or the library's code.
  static DWORD LinkVariable(CILManager& m, const char* task, const char* variable);
  // Releases the variable and task links of a line that ends before its unlink answer.
  static void ReleaseVariableLinks(CILManager& m);
  // Links the variable and sends one request on it (answer 'id', then the unlink answer); a
  // request that cannot be started releases the links again and is the communication error.
  static int SendVariableRequest(CILManager& m, const char* task, const char* variable, LPARAM id, int* commCode,
                                 const std::function<DWORD()>& request);
  // The value of the variable ("task\name" or "name") of the type in a value file as ReadVariable
  // writes it; 1 when found (at most 511 characters are kept), 0 when the file cannot be read or
  // holds no matching line.
  static int ReadVariableValueFromFile(const CString& file, const CString& variable, const CString& type,
                                       CString& value);
  // Writes the values of a variable list file to the controller: 0 when every line was written,
  // -1 when the run was stopped, else the code of the first failure.
  static int WriteVariableListToPLC(CILManager& m, const CString& file);
  // VariableListGlobal, VariableListLocal, VariableListAll and VariableListFile.
  static int DoVariableList(CILManager& m, int keywordId);
  // Collects the variables of the request with their values into the output and its file, and
  // reports the line's end by itself.
  static void WriteVariableListFile(CILManager& m, const TVariableListRequest& request);
  // VariableWatch: shows the watch window and waits for its answer.
  static int DoVariableWatch(CILManager& m);

  // TransferOSBTL (engine/cmd_transferosbtl.cpp): the handler, the progress that timer 13 reads
  // (TRUE once the erase has passed), and the stop.
  static int DoTransferOSBTL(CILManager& m);
  static BOOL BtlTransferProgress(CILManager& m, int* percent);
  static BOOL CancelTransferOSBTL(CILManager& m);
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
