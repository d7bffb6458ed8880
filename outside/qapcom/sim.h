// Inner model of the simulated controllers: stations, objects, links, answers and the timer thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "outside/qapcom/qapcom.h"
#include "platform/byteorder.h"
#include "outside/qapcom/qapsim.h"

namespace qapsim {

using Bytes = std::vector<BYTE>;
uint64_t NowMs();
// Microseconds of the same clock: deliveries are due to the microsecond, so an answer delay
// is kept as given and not stretched by up to a millisecond of rounding.
uint64_t NowUs();
std::string Lower(std::string s);
std::string Upper(std::string s);
bool ContainsNoCase(const std::string& text, const std::string& part);
// Value of "KEY=" in a descriptor text (quotes around the value removed); empty when absent.
std::string DescriptorValue(const std::string& text, const std::string& key);
// Writes v little-endian at off, growing b when it is shorter.
void PutLE16(Bytes& b, size_t off, uint32_t v);
void PutLE32(Bytes& b, size_t off, uint32_t v);
using ::GetLE32;

// ---- station model --------------------------------------------------------------------------

struct MemoryDef {
  std::string name;  // "UserRAM"
  DWORD code = 3;    // memory type code of module entries
  DWORD size = 0;
  DWORD base = 0;    // first address of the memory in the controller's address space
};

struct ModuleRec {
  std::string name;
  DWORD memCode = 3;
  DWORD address = 0;
  DWORD moduleType = 0;
  BYTE ver1 = 0, ver2 = 0;
  DWORD ts1 = 0, ts2 = 0;
  DWORD headerValue = 0;
  Bytes bytes;          // the module file
  std::string file;     // file name in the station's state folder (empty for entries without file)
};

struct StructMember {
  std::string name;
  std::string type;  // elementary code or structure name
  DWORD count = 1;
  DWORD stringLength = 0;
};

struct VariableDef {
  std::string task;  // empty = global
  std::string name;
  std::string type;  // elementary code ("i16") or structure name
  DWORD count = 1;
  DWORD stringLength = 0;
  Bytes value;       // count × element length bytes
};

struct CfDevice {
  std::string device = "CF0";
  DWORD bytesPerSector = 512;
  DWORD sectors = 2000000;
  BYTE letter = 'C';
  std::string label = "QAPCF";
  DWORD partSectors = 2000000;
  DWORD freeSectors = 1500000;
};

struct Station {
  std::string name = QapSim::kDefaultStation;
  std::string match;  // part of the device parameters that selects this station (empty = any)
  bool reachable = true;
  bool plugged = true;
  std::string cpuType = "QCPU100";
  std::string osVersion = "B305";
  std::string cpuName = "CPU_SIM";
  std::string sswVersion = "B3.05";
  DWORD restartMs = 1500;
  bool neverReturns = false;
  bool serviceMode = false;
  bool partitionsChangeable = true;
  // Services 11 and 12 answer status 1 (the controller was not started in its boot mode).
  bool cardServiceFails = false;
  std::string state = "WarmStart";
  uint64_t offlineFrom = 0;   // a restart: offline from this tick ...
  uint64_t bootUntil = 0;     // ... until this tick
  DWORD restarts = 0;         // number of restarts so far
  int64_t clockOffset = 0;    // seconds added to the host clock
  std::vector<MemoryDef> memories;
  std::vector<std::string> tasks;
  std::map<std::string, std::vector<StructMember>> structs;  // by lower-case name
  std::vector<VariableDef> variables;
  Bytes logbook;
  Bytes hardware;
  BYTE xNode = 0xFF;
  WORD xBaud = 0xFFFF, xCanId = 0xFFFF;
  std::vector<CfDevice> cards{CfDevice{}};
  std::vector<std::string> preload;  // module files copied in when the state folder has none
  std::vector<int> preloadLine;      // the station-file line of each
  // The module store, read from the state folder on first use.
  bool storeLoaded = false;
  std::vector<ModuleRec> modules;

  DWORD CurrentCode(uint64_t now) const;  // 0 online, 4808 booting or unplugged, 13097 unreachable
  bool Booting(uint64_t now) const;
};

struct ManagerDevice {
  std::string name;    // "SER1"
  std::string params;  // "/IF=COM1 /BD=57600"
};

// Variable resolved by name: where its bytes lie and what it is.
struct VarRef {
  VariableDef* var = nullptr;
  size_t offset = 0;
  std::string type;  // elementary code or structure name
  DWORD elementLength = 0;
  DWORD count = 1;
  bool isStruct = false;
};

// Elementary type length (0 = not elementary).
DWORD ElementaryLength(const std::string& type, DWORD stringLength);
DWORD TypeLength(const Station& st, const std::string& type, DWORD stringLength, int depth = 0);
bool ResolveVariable(Station& st, const std::string& task, const std::string& name, VarRef& out);
std::string DescribeVariable(Station& st, const VarRef& ref, const std::string& name);
std::string VariableListText(Station& st, const std::string& task);
std::string TaskListText(Station& st);
bool TaskExists(Station& st, const std::string& task);

// Station file and default station.
Station DefaultStation();
std::vector<ManagerDevice> DefaultManagerDevices();
// Returns 0, or the number of the first line that cannot be used (why, when given, says why);
// nothing is changed then. Preloaded modules are checked here: readable module files, a memory of
// the station, room in it.
int ParseStationText(const std::string& text, std::vector<Station>& stations, std::vector<ManagerDevice>& manager,
                     std::string* why = nullptr);

// Module store in the state folder.
void LoadStore(Station& st, const std::string& stateDir);
bool SaveStore(const Station& st, const std::string& stateDir);
// Waits until every store change made so far is in the state folder.
void FlushStores();
// Builds the entry of a module file; false when the bytes are no module file.
bool MakeModuleRecord(const Bytes& file, ModuleRec& rec);
// The module of a station task that has no module of its own (a task of the station file or the
// built-in station): a task module (type 17, version 1.0, dated 1990-01-01) made for it, listed in the
// module list and given by its upload like any other module. FALSE when the station has no such
// task or it has a module.
bool FixtureTaskModule(Station& st, const std::string& name, ModuleRec& rec);
// The whole content of a host file; FALSE when it cannot be read.
bool ReadBytes(const std::string& path, Bytes& out);
// Places a module into memory memCode: replaces a module of the same name; false = memory full.
bool PlaceModule(Station& st, ModuleRec rec, DWORD memCode, const std::string& stateDir);
DWORD MemoryCodeOfWord(const std::string& word, bool& known);

// Talks to a running manager program: release (287) or retake (288) a COM port.
DWORD ManagerComRequest(const std::string& stateDir, DWORD access, const std::string& port);
std::string ManagerSocketPath(const std::string& stateDir);

// ---- session objects ------------------------------------------------------------------------

struct Node {
  DWORD type = 0;
  std::string name;        // last component
  std::string key;         // lower-case path "qap/line/..."
  std::string descriptor;  // CD value
  std::string params;      // device parameters (device) or CPU parameters (cpu)
  int station = -1;        // index of the station (cpu and below; device after matching)
  std::string task;        // task of a variable object
  std::string varName;     // variable name (dotted) of a variable object
  std::string moduleName;  // module of a module / upload object
  bool upload = false;
};

struct LinkRec {
  DWORD id = 0;
  std::string node;  // node key
  HWND eventWindow = nullptr;
  UINT eventMessage = 0;
  LPARAM eventId = 0;
  std::string linkDescriptor;
  DWORD refreshMs = 0;
  uint64_t nextReport = 0;
  DWORD lastCode = 0xFFFFFFFFu;  // CPU links: last reported state code
  DWORD restartsSeen = 0;        // CPU links: restarts already reported
  DWORD instance = 0;
  QapCallback eventCallback = nullptr;
  DWORD eventUser = 0;
};

enum class AnswerKind { Create, Data, Write, Unlink, Event };

struct Answer {
  AnswerKind kind = AnswerKind::Data;
  DWORD result = 0;
  DWORD word = 0;
  DWORD info[5] = {0, 0, 0, 0, 0};
  Bytes data;
  DWORD linkId = 0;      // the created link (create) or the request's link
  uint64_t expires = 0;
};

struct Delivery {
  uint64_t due = 0;  // microseconds (NowUs)
  HWND window = nullptr;
  UINT message = 0;
  LPARAM id = 0;
  DWORD handle = 0;
  QapCallback callback = nullptr;
  DWORD values[5] = {0, 0, 0, 0, 0};
  DWORD user = 0;
};

class Simulator : public IQapCom {
 public:
  Simulator();
  ~Simulator() override;

  DWORD Initialize(DWORD timeoutSeconds, DWORD retrySeconds, LPCSTR initText, DWORD reserved) override;
  DWORD Deinitialize() override;
  DWORD CreateRequest(LPCSTR path, DWORD type, LPCSTR descriptor, HWND eventWindow, UINT eventMessage,
                      LPARAM eventId, LPCSTR linkDescriptor, HWND answerWindow, UINT answerMessage,
                      LPARAM answerId) override;
  DWORD CreateAnswer(DWORD answerHandle, DWORD* linkId) override;
  DWORD CreateAndLink(DWORD* linkId, LPCSTR path, DWORD type, LPCSTR descriptor, HWND eventWindow,
                      UINT eventMessage, LPARAM eventId, LPCSTR linkDescriptor) override;
  DWORD Link(DWORD* linkId, LPCSTR path, HWND window, DWORD, DWORD, DWORD) override;
  DWORD UnlinkRequest(DWORD linkId, HWND window, UINT message, LPARAM id) override;
  DWORD UnlinkAnswer(DWORD answerHandle) override;
  DWORD Unlink(DWORD linkId) override;
  DWORD ReadRequest(DWORD linkId, DWORD access, HWND window, UINT message, LPARAM id) override;
  DWORD AnswerData(DWORD answerHandle, void* buffer, DWORD length) override;
  DWORD Read(DWORD linkId, DWORD access, const void* argument, DWORD argumentLength, void* buffer,
             DWORD bufferLength) override;
  DWORD WriteRequest(DWORD linkId, DWORD access, const void* data, DWORD length, HWND window, UINT message,
                     LPARAM id) override;
  DWORD WriteAnswer(DWORD answerHandle) override;
  DWORD Write(DWORD linkId, DWORD access, const void* data, DWORD length, DWORD, DWORD) override;
  DWORD ReadWithArgumentRequest(DWORD linkId, DWORD access, const void* argument, DWORD argumentLength,
                                HWND window, UINT message, LPARAM id) override;
  DWORD AnswerInfo(DWORD answerHandle, DWORD* word, DWORD* dataLength, void* infoBlock,
                   DWORD infoBlockLength) override;
  DWORD CreateInstance(DWORD* instance, DWORD timeoutSeconds, DWORD retrySeconds, LPCSTR initText,
                       DWORD reserved) override;
  DWORD ReleaseInstance(DWORD instance) override;
  DWORD CreateInInstance(DWORD instance, LPCSTR path, DWORD type, LPCSTR descriptor, QapCallback eventCallback,
                         LONG eventMessage, DWORD eventUserData, LPCSTR linkDescriptor,
                         QapCallback answerCallback, LONG answerMessage, DWORD answerUserData) override;
  DWORD UnlinkInInstance(DWORD instance, DWORD linkId) override;

  // Set-up and inspection (QapSim namespace forwards here).
  std::mutex mutex;
  std::vector<Station> stations;
  std::vector<ManagerDevice> manager;
  QapSim::Poster poster;
  DWORD answerDelay = 5;
  DWORD answerExpiry = 60000;
  std::string stateDir;
  bool stateDirSet = false;
  bool stationFileLoaded = false;
  // Why the station file of QAPCOM_STATION_FILE cannot be used (empty: it can); the simulator
  // then does not start.
  std::string stationFileError;
  DWORD initFailure = 0;
  bool remoteUnreachable = false;
  DWORD neverAnswer = 0;
  std::string lastInitText;
  bool initialized = false;
  std::map<DWORD, Answer> answers;
  std::map<DWORD, LinkRec> links;

  Station* FindStation(const std::string& name);
  std::string StateDir();
  void Shutdown();

 private:
  // Everything below runs with `mutex` held.
  DWORD CreateObject(const std::string& path, DWORD type, const std::string& descriptor, std::string& nodeKey);
  DWORD NewLink(const std::string& nodeKey, const std::string& descriptor, HWND eventWindow, UINT eventMessage,
                LPARAM eventId, const std::string& linkDescriptor, DWORD instance, QapCallback cb, DWORD user);
  void AfterLink(LinkRec& link);
  void DropLink(DWORD linkId);
  DWORD NewAnswer(Answer a);
  // The delivery is due the answer delay (and extraDelay) after fromUs, the request's arrival
  // (0: now), so the station's own work on a request lies inside the delay, not after it.
  void Post(HWND window, UINT message, LPARAM id, DWORD handle, uint64_t extraDelay = 0, uint64_t fromUs = 0);
  void PostCallback(QapCallback cb, const DWORD values[5], DWORD user);
  void PostEvent(const LinkRec& link, DWORD result, DWORD subkind, Bytes data);
  void PostLinkAnswer(DWORD linkId, AnswerKind kind, DWORD access, DWORD result, Bytes data, HWND window,
                      UINT message, LPARAM id, uint64_t fromUs = 0);
  Node* NodeOf(DWORD linkId);
  Station* StationOf(const Node& node);
  DWORD ServeRead(Node& node, DWORD linkId, DWORD access, const BYTE* arg, size_t argLen, Bytes& out,
                  bool async);
  DWORD ServeWrite(Node& node, DWORD linkId, DWORD access, const BYTE* data, size_t len, bool async);
  DWORD Download(Station& st, DWORD linkId, const BYTE* data, size_t len);
  DWORD Service(Station& st, const BYTE* arg, size_t argLen, Bytes& out);
  void ApplyCardLayout(Station& st, const BYTE* data);
  Bytes ModuleList(Station& st);
  Bytes DiagnoseList(Station& st);
  Bytes MemoryRead(Station& st, DWORD address, DWORD length);
  Bytes MemoryAreas(Station& st);
  void ReportVariable(Station& st, const std::string& task, const std::string& name);
  void Tick(uint64_t now);
  void ThreadMain();
  void StartThread();

  std::map<std::string, Node> nodes_;
  std::multimap<std::pair<uint64_t, uint64_t>, Delivery> queue_;
  std::map<HWND, uint64_t> lastDue_;
  uint64_t lastCallbackDue_ = 0;
  uint64_t seq_ = 0;
  DWORD nextHandle_ = 0x00A10001u;
  DWORD nextLink_ = 0x00010001u;
  DWORD nextInstance_ = 1;
  std::map<DWORD, std::string> instances_;
  std::recursive_mutex deliveryMutex_;
  std::condition_variable cv_;
  std::thread thread_;
  bool stop_ = false;
  bool threadRunning_ = false;
};

Simulator& Sim();

}  // namespace qapsim
