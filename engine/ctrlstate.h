// The controller side of a run: the connection object, the module transfer, the module-list
// stores, and the bookkeeping that ties each asynchronous answer to the step that asked for it.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "compactflash/cfengine.h"
#include "controller/controllerconnection.h"
#include "controller/moduleentries.h"
#include "controller/moduletransfer.h"
#include "controller/variablelist.h"
#include "controller/variablewatchdlg.h"
#include "engine/ilmanager.h"
#include "engine/xclc_variablelist.h"
#include "engine/xclparams.h"
#include "generators/modulebackup.h"

// Answers larger than this are read and dropped (a reply's length comes from outside).
#define XCL_MAX_ANSWER_BYTES (16u * 1024u * 1024u)
// Request ids the interpreter uses (100..149) get one slot each.
#define XCL_REQUEST_SLOTS 160

class CJTUpdateFileGenerator;

// JTUpdateFileGenerate: the CAN texts answer 149 fills, and the generator a stop may end.
struct TJTUpdateFileState {
  std::mutex mutex;
  CString canBaudText, canIdText, canNodeText;
  CJTUpdateFileGenerator* generator = nullptr;
};

// One partition of the controller's card as service function 10 returns it (47 bytes).
#define XCL_CF_RECORD_SIZE 47
struct TCFCommRes {
  BYTE bytes[XCL_CF_RECORD_SIZE];
};

// The CompactFlash commands: the interpreter's engine, the list source its staging reads the
// command list through, and the controller card's partitions that CFInfo collects.
struct TCFState {
  CCFEngine engine;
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
  // The memory and file of ModuleList between request and answer.
  CString moduleListFile;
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
  TJTUpdateFileState jtUpdate;
  TCFState cf;
};

// The controller keyword handlers and the answer handler's parts; all static, working on an
// interpreter's members (friend of CILManager).
class CXCLControllerCommands {
public:
  static TControllerState& State(CILManager& m);
  // Marks the request id as belonging to the current step (call before the request is sent).
  static void Expect(CILManager& m, LPARAM id);
  // TRUE when the answer's step is still open.
  static BOOL IsCurrent(CILManager& m, LPARAM id);
  // The owner window of the connection and the module transfer: the run's notify window.
  static void BindWindow(CILManager& m);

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
  // JTUpdateFileGenerate (engine/cmd_jtupdatefile.cpp), its answer 149 and its stop.
  static int DoJTUpdateFileGenerate(CILManager& m, int* commCode);
  static void OnMemoryAreasAnswer(CILManager& m, DWORD handle, BOOL current);
  static BOOL CancelJTUpdateFileGenerate(CILManager& m);
  // The CompactFlash commands on a PC disk (engine/cmd_cfjob.cpp) and on the controller's card
  // (engine/cmd_cfinfo.cpp, answers 145 to 148).
  static int DoCFJob(CILManager& m, int keywordId);
  static int DoCFInfo(CILManager& m, int* commCode);
  static int DoCFCreatePart(CILManager& m, int* commCode);
  static int DoCFFormatPart(CILManager& m, int* commCode);
  static void OnCFServiceAnswer(CILManager& m, DWORD handle, LPARAM id, BOOL current);
  // The disk of a CompactFlash line: 0 chosen, 5 cancelled, 8 no such card.
  static int SelectCFTargetDisk(CILManager& m, int disk, BOOL fixedDisks, int* diskId, ULONGLONG* diskSize,
                                CString& diskText);
  static void PrepareCFEngine(CILManager& m);
  // The variable keywords (ReadVariable, WriteVariable, ...); -1 for a keyword it does not run.
  static int DoVariableCommand(CILManager& m, int keywordId, int* commCode);
  // GetModuleVersion's request (window thread, from its command object); 0 when started.
  static int RequestModuleVersion(CILManager& m, const CString& module);

  // Answers (main thread).
  static void OnCpuEvent(CILManager& m, DWORD handle);
  static void OnCpuStateAnswer(CILManager& m, DWORD handle);
  static void OnModuleAnswer(CILManager& m, DWORD handle, LPARAM id);
  static void OnInfoAnswer(CILManager& m, DWORD handle, LPARAM id);
  // HWInfo's answer (113) and ReadErrorLogBook's answer (131); 'current' as for every answer.
  static void OnHWInfoAnswer(CILManager& m, DWORD handle, BOOL current);
  static void OnErrorLogBookAnswer(CILManager& m, DWORD handle, BOOL current);
  // The variable answers (142 read, 143 write, 144 unlink) and BackupModules' upload (122).
  static void OnVariableAnswer(CILManager& m, DWORD handle, LPARAM id, BOOL current);
  static void OnBackupAnswer(CILManager& m, DWORD handle, BOOL current);
  // Reads the answer's data (bounded by XCL_MAX_ANSWER_BYTES); returns the result code.
  static DWORD ReadAnswer(DWORD handle, std::vector<BYTE>& data, DWORD maxBytes = XCL_MAX_ANSWER_BYTES);
  static void WriteModuleEntry(CILManager& m, const TModuleListEntry& e, BOOL converted, HANDLE file);
  static void EndStep(CILManager& m) { m.SetStepDone(); }
  static BOOL IsOfflineCode(int code) { return code == 4808 || code == 13097; }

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
};
