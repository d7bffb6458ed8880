// The connections of the transfer utility. Each connection has its own worker thread that runs
// its jobs (open, upload, names) one after another and calls their callbacks; the communication
// library is used synchronously from that thread. No lock of the library is held while a
// callback runs.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/qvfile.h"
#include "outside/qapcom/qapcom.h"
#include "outside/transferutil/loggerdata.h"
#include "outside/transferutil/qaptransutil.h"
#include "platform/files.h"
#include "platform/byteorder.h"

namespace {

// Entries of the controller's module list (access 258).
const size_t kEntrySize = 164;
const size_t kListBytes = 1u << 20;
// Largest module the upload takes, and the bytes read per memory request.
const uint32_t kMaxModule = 64u << 20;
const uint32_t kChunk = 16u << 10;

struct TModuleEntry {
  std::string name;
  uint32_t address = 0;
  uint32_t length = 0;
  uint32_t type = 0;
};

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

struct Connection {
  int handle = 0;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  bool stop = false;
  bool busy = false;      // a job is queued or running
  bool opened = false;    // the open job has ended with success
  std::atomic<bool> cancel{false};
  std::set<void*> users;  // user pointers of its callbacks
  std::set<void*> released;
  void* inCallback = nullptr;  // the user whose callback runs now
  std::thread::id workerId;
  bool finished = false;  // the worker has unlinked everything and ended
  DWORD links[4] = {};  // line, device, station, CPU
  bool ownsSession = false;
  // Callbacks of released users, and every callback after the close, are dropped.
  bool Deliver(void* user, const std::function<void()>& call) {
    {
      std::lock_guard<std::mutex> lk(mu);
      if (stop || released.count(user)) return false;
      inCallback = user;
    }
    call();
    std::lock_guard<std::mutex> lk(mu);
    inCallback = nullptr;
    cv.notify_all();
    return true;
  }
};

// The registry outlives every connection worker: workers are detached and may still be ending
// while the process exits, so these are never destroyed.
std::mutex& g_Mutex = *new std::mutex;
std::map<int, std::shared_ptr<Connection>>& Connections() {
  static auto* map = new std::map<int, std::shared_ptr<Connection>>;
  return *map;
}
int g_NextHandle = 1;
// Connections out of the registry whose worker has not ended yet.
std::set<std::shared_ptr<Connection>>& g_Closing = *new std::set<std::shared_ptr<Connection>>;

std::shared_ptr<Connection> Find(int handle) {
  std::lock_guard<std::mutex> lk(g_Mutex);
  auto it = Connections().find(handle);
  return it == Connections().end() ? nullptr : it->second;
}

void Teardown(Connection& c) {
  IQapCom* lib = QapComLibrary();
  for (int i = 3; i >= 0; --i)
    if (c.links[i]) lib->Unlink(c.links[i]);
  if (c.ownsSession) lib->Deinitialize();
}

void WorkerMain(std::shared_ptr<Connection> c) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lk(c->mu);
      c->cv.wait(lk, [&] { return c->stop || !c->jobs.empty(); });
      if (c->stop) break;
      job = std::move(c->jobs.front());
      c->jobs.pop_front();
    }
    job();
  }
  Teardown(*c);
  {
    std::lock_guard<std::mutex> lk(c->mu);
    c->finished = true;
    c->cv.notify_all();
  }
  std::lock_guard<std::mutex> lk(g_Mutex);
  g_Closing.erase(c);
}

// Stops the connection (it must be out of the registry already): queued jobs go, a running job
// is cancelled and no callback follows.
void Stop(Connection& c) {
  std::lock_guard<std::mutex> lk(c.mu);
  c.stop = true;
  c.cancel = true;
  c.jobs.clear();
  c.cv.notify_all();
}

// Queues a job; false when the connection is stopping or runs another job.
bool Queue(Connection& c, std::function<void()> job, void* user) {
  std::lock_guard<std::mutex> lk(c.mu);
  if (c.stop || c.busy) return false;
  c.busy = true;
  c.cancel = false;
  c.users.insert(user);
  c.released.erase(user);
  c.jobs.push_back(std::move(job));
  c.cv.notify_all();
  return true;
}

void JobEnded(Connection& c) {
  std::lock_guard<std::mutex> lk(c.mu);
  c.busy = false;
}

DWORD ReadModuleList(const Connection& c, std::vector<TModuleEntry>& out) {
  out.clear();
  std::vector<BYTE> list(kListBytes, 0);
  DWORD rc = QapComLibrary()->Read(c.links[3], QAP_ACC_MODULES, nullptr, 0, list.data(),
                                   static_cast<DWORD>(list.size()));
  if (rc != 0) return rc;
  for (size_t at = 0; at + kEntrySize <= list.size(); at += kEntrySize) {
    const BYTE* e = list.data() + at;
    if (e[0] == 0 && e[1] == 0) break;  // indexes start at 1: zeros end the list
    TModuleEntry m;
    m.name.assign(reinterpret_cast<const char*>(e + 21), strnlen(reinterpret_cast<const char*>(e + 21), 36));
    m.address = GetLE32(e + 13);
    m.length = GetLE32(e + 17);
    m.type = GetLE32(e + 160);
    out.push_back(m);
  }
  return 0;
}

TZqnProgressText ProgressText(const char* name) {
  TZqnProgressText t;
  std::memset(t.text, 0, sizeof t.text);
  std::strncpy(t.text, name, sizeof t.text);
  return t;
}

int Upload(Connection& c, const std::string& name, const std::string& outputFile, void* user,
           ZQN_PROGRESS_CALLBACK progress) {
  std::vector<TModuleEntry> modules;
  DWORD rc = ReadModuleList(c, modules);
  if (rc != 0) return static_cast<int>(rc);
  const TModuleEntry* found = nullptr;
  for (const TModuleEntry& m : modules)
    if (EqualNoCase(m.name, name.c_str())) found = &m;
  if (!found || found->type != ZQN_LOGGER_MODULE_TYPE) return ZQN_E_NOTLOGGER;
  // Progress texts carry the module's name as the controller spells it.
  auto report = [&](int phase, uint32_t done, int percent) {
    if (progress)
      c.Deliver(user,
                [&] { progress(user, phase, static_cast<int>(done), percent, ProgressText(found->name.c_str())); });
  };
  report(1, 0, 0);
  if (found->length < QV_HEADER_SIZE || found->length > kMaxModule) return ZQN_E_FORMAT;
  std::vector<BYTE> bytes(found->length);
  for (uint32_t done = 0; done < found->length;) {
    if (c.cancel) return ZQN_E_CANCELLED;
    uint32_t n = std::min(kChunk, found->length - done);
    BYTE arg[8];
    uint32_t addr = found->address + done;
    for (int i = 0; i < 4; ++i) {
      arg[i] = static_cast<BYTE>(addr >> (8 * i));
      arg[4 + i] = static_cast<BYTE>(n >> (8 * i));
    }
    rc = QapComLibrary()->Read(c.links[3], QAP_ACC_MEMREAD, arg, sizeof arg, bytes.data() + done, n);
    if (rc != 0) return static_cast<int>(rc);
    done += n;
    report(2, done, static_cast<int>(uint64_t(done) * 99 / found->length));
  }
  // What arrived must be the whole logger module.
  TZqnLoggerData data;
  if (ZqnReadLoggerModule(bytes.data(), bytes.size(), data) != ZQN_OK) return ZQN_E_FORMAT;
  if (c.cancel) return ZQN_E_CANCELLED;
  if (!::WriteFileAtomically(outputFile.c_str(), bytes.data(), bytes.size())) return ZQN_E_WRITE;
  report(3, found->length, 100);
  return ZQN_OK;
}

int Open(Connection& c, int timeoutSeconds, const std::string& remote, const std::string& device,
         const std::string& cpu) {
  IQapCom* lib = QapComLibrary();
  DWORD timeout = timeoutSeconds > 0 ? static_cast<DWORD>(timeoutSeconds) : 0;
  // The program's session serves when it is there; otherwise the connection opens its own.
  DWORD rc = lib->Initialize(timeout, 0, remote.c_str(), 0);
  if (rc == 0)
    c.ownsSession = true;
  else if (rc != QAP_E_NOTINIT)
    return static_cast<int>(rc);
  char base[64];
  std::snprintf(base, sizeof base, "@/Qap/LINE_QAP_TRANSUTIL_%d", c.handle);
  std::string path = base;
  struct {
    const char* name;
    DWORD type;
    std::string descriptor;
  } steps[] = {{"", QAP_TYPE_LINE, "CD=\"LnOru2\""},
               {"/DEVICE_QAP_TRANSUTIL", QAP_TYPE_DEVICE, "CD=\"" + device + "\""},
               {"/STATION_QAP_TRANSUTIL", QAP_TYPE_STATION, ""},
               {"/CPU_QAP_TRANSUTIL", QAP_TYPE_CPU, "CD=\"" + cpu + "\""}};
  for (int i = 0; i < 4; ++i) {
    if (c.cancel) return ZQN_E_CANCELLED;
    path += steps[i].name;
    rc = lib->CreateAndLink(&c.links[i], path.c_str(), steps[i].type, steps[i].descriptor.c_str(), nullptr, 0, 0,
                            "");
    if (rc != 0) return static_cast<int>(rc);
  }
  // The CPU answers its state: offline or unreachable CPUs answer every access with that code.
  char type[64] = {};
  rc = lib->Read(c.links[3], QAP_ACC_CPUTYPE, nullptr, 0, type, sizeof type - 1);
  return static_cast<int>(rc);
}

}  // namespace

int ZQN_OpenConnection(int timeoutSeconds, const char* remoteText, const char* deviceParameters,
                       const char* cpuParameters, ZQN_OPEN_CALLBACK callback, void* user) {
  if (!callback || !deviceParameters || !cpuParameters) return ZQN_E_PARAMETER;
  auto c = std::make_shared<Connection>();
  {
    std::lock_guard<std::mutex> lk(g_Mutex);
    c->handle = g_NextHandle++;
    if (g_NextHandle <= 0) g_NextHandle = 1;
    Connections()[c->handle] = c;
  }
  std::string remote = remoteText ? remoteText : "", device = deviceParameters, cpu = cpuParameters;
  Connection* raw = c.get();
  Queue(*c,
        [raw, timeoutSeconds, remote, device, cpu, callback, user] {
          int rc = Open(*raw, timeoutSeconds, remote, device, cpu);
          {
            std::lock_guard<std::mutex> lk(raw->mu);
            raw->opened = rc == 0;
            raw->busy = false;
          }
          int handle = raw->handle;
          raw->Deliver(user, [&] { callback(rc, handle, user); });
        },
        user);
  // The worker holds the connection until it has ended; nobody joins it.
  std::lock_guard<std::mutex> lk(c->mu);
  std::thread worker(WorkerMain, c);
  c->workerId = worker.get_id();
  worker.detach();
  return ZQN_OK;
}

int ZQN_UploadLoggers(int handle, const char* name, ZQN_RESULT_CALLBACK callback, void* user,
                      const char* outputFile, ZQN_PROGRESS_CALLBACK progress) {
  if (!name || !*name || !outputFile || !*outputFile || !callback) return ZQN_E_PARAMETER;
  std::shared_ptr<Connection> c = Find(handle);
  if (!c) return ZQN_E_HANDLE;
  {
    std::lock_guard<std::mutex> lk(c->mu);
    if (!c->opened) return ZQN_E_HANDLE;
  }
  Connection* raw = c.get();
  std::string module = name, output = outputFile;
  if (!Queue(*c,
             [raw, module, output, callback, user, progress] {
               int rc = Upload(*raw, module, output, user, progress);
               JobEnded(*raw);
               raw->Deliver(user, [&] { callback(rc, user); });
             },
             user))
    return ZQN_E_BUSY;
  return ZQN_OK;
}

int ZQN_GetLoggerNames(int handle, ZQN_NAMES_CALLBACK callback, void* user) {
  if (!callback) return ZQN_E_PARAMETER;
  std::shared_ptr<Connection> c = Find(handle);
  if (!c) return ZQN_E_HANDLE;
  {
    std::lock_guard<std::mutex> lk(c->mu);
    if (!c->opened) return ZQN_E_HANDLE;
  }
  Connection* raw = c.get();
  if (!Queue(*c,
             [raw, callback, user] {
               std::vector<TModuleEntry> modules;
               int rc = static_cast<int>(ReadModuleList(*raw, modules));
               std::vector<TLoggerModuleRecord> records;
               for (const TModuleEntry& m : modules) {
                 if (m.type != ZQN_LOGGER_MODULE_TYPE) continue;
                 TLoggerModuleRecord r;
                 std::memset(&r, 0, sizeof r);
                 std::strncpy(r.name, m.name.c_str(), sizeof r.name - 1);
                 r.value = static_cast<int32_t>(std::min<uint32_t>(m.length, 0x7FFFFFFF));
                 records.push_back(r);
               }
               if (rc != 0) records.clear();
               JobEnded(*raw);
               raw->Deliver(user, [&] {
                 callback(rc, user, static_cast<int>(records.size()), records.empty() ? nullptr : records.data());
               });
             },
             user))
    return ZQN_E_BUSY;
  return ZQN_OK;
}

int ZQN_Convert(int handle, int kind, const char* inputFile, const char* outputFile, const char* logTextFile) {
  (void)handle;
  if (kind < ZQN_CONVERT_JTL || kind > ZQN_CONVERT_HTML || !inputFile || !outputFile || !*outputFile)
    return ZQN_E_PARAMETER;
  TByteBuffer* buf = nullptr;
  DWORD length = 0;
  if (ReadFileToBuffer(inputFile, &buf, &length) != 0 || !buf) {
    if (buf) FreeByteBuffer(buf);
    return ZQN_E_READ;
  }
  TZqnLoggerData data;
  int rc = ZqnReadLoggerModule(buf->pData, std::min<DWORD>(length, buf->dwSize), data);
  FreeByteBuffer(buf);
  if (rc != ZQN_OK) return rc;
  std::map<uint32_t, std::string> texts;
  TByteBuffer* textBuf = nullptr;
  DWORD textLength = 0;
  if (logTextFile && *logTextFile && ReadFileToBuffer(logTextFile, &textBuf, &textLength) == 0 && textBuf)
    texts = ZqnParseLogTexts(std::string(reinterpret_cast<const char*>(textBuf->pData),
                                         std::min<DWORD>(textLength, textBuf->dwSize)));
  if (textBuf) FreeByteBuffer(textBuf);
  std::string out = ZqnFormatLogger(data, kind, texts);
  if (!::WriteFileAtomically(outputFile, out.data(), out.size())) return ZQN_E_WRITE;
  return ZQN_OK;
}

int ZQN_CloseConnection(int handle) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard<std::mutex> lk(g_Mutex);
    auto it = Connections().find(handle);
    if (it == Connections().end()) return ZQN_E_HANDLE;
    c = it->second;
    Connections().erase(it);
    g_Closing.insert(c);
  }
  Stop(*c);
  // The worker ends its job (cancelled) and unlinks the connection's objects; a close from
  // inside one of its callbacks cannot wait for that.
  std::unique_lock<std::mutex> lk(c->mu);
  if (std::this_thread::get_id() != c->workerId) c->cv.wait(lk, [&] { return c->finished; });
  return ZQN_OK;
}

int ZQN_Cancel(int handle) {
  std::shared_ptr<Connection> c = Find(handle);
  if (!c) return ZQN_E_HANDLE;
  c->cancel = true;
  return ZQN_OK;
}

int ZQN_ReleaseUser(void* user) {
  std::vector<std::shared_ptr<Connection>> mine;
  {
    std::lock_guard<std::mutex> lk(g_Mutex);
    for (auto it = Connections().begin(); it != Connections().end();) {
      bool users;
      {
        std::lock_guard<std::mutex> clk(it->second->mu);
        users = it->second->users.count(user) != 0;
      }
      if (users) {
        g_Closing.insert(it->second);
        it = Connections().erase(it);
      } else {
        ++it;
      }
    }
    for (auto& c : g_Closing) mine.push_back(c);
  }
  int running = 0;
  for (auto& c : mine) {
    Stop(*c);
    std::lock_guard<std::mutex> lk(c->mu);
    if (!c->users.count(user)) continue;
    c->released.insert(user);
    if (c->inCallback == user && std::this_thread::get_id() != c->workerId) ++running;
  }
  return running;
}
