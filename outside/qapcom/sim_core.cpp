// The library's session: objects named by paths, links, answers and the thread that delivers them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>

#include "outside/qapcom/sim.h"
#include "outside/qapcom/simhost.h"

namespace qapsim {

namespace {

// Must stay in lower case, because it is compared with lowered path parts and begins every node
// key.
const char* kRoot = "qap";
// The name as shown to clients. Keys use its lowered form.
const char* kManagerLine = "LNORU2";

// How long before a delivery's due time the delivery thread's timed wait ends (the rest it waits
// out actively), in microseconds: the lateness of a timed wait on a loaded host.
const uint64_t kDeliveryLeadUs = 200;

// A hint to the processor while it spins in the delivery thread. On other architectures the
// function is empty and the loop simply polls the clock.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

std::string Str(LPCSTR s) { return s ? std::string(s) : std::string(); }

// "@Qap/a/b" and "@/Qap/a/b" name the same node; names are split on "/" only.
bool SplitPath(const std::string& path, std::vector<std::string>& parts) {
  parts.clear();
  if (path.empty() || path[0] != '@') return false;
  std::string p = path.substr(1);
  if (!p.empty() && p[0] == '/') p = p.substr(1);
  size_t start = 0;
  for (;;) {
    size_t slash = p.find('/', start);
    std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty()) return false;
    parts.push_back(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return Lower(parts[0]) == kRoot;
}

// Builds the key of the first count parts. Lowering each part is what makes paths
// case-insensitive, so each lookup in nodes_ has to go through this form. "@Qap/LNORU2/Dev" with
// count 2 gives "qap/lnoru2".
std::string JoinKey(const std::vector<std::string>& parts, size_t count) {
  std::string key;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i) key += '/';
    key += Lower(parts[i]);
  }
  return key;
}

bool DeviceUsable(const std::string& params) {
  std::string v = DescriptorValue(params, "/IF");
  return !v.empty();
}

}  // namespace

// Created on the first call and destroyed at program exit, where the destructor stops and joins
// the delivery thread.
Simulator& Sim() {
  static Simulator sim;
  return sim;
}

Simulator::Simulator() {
  stations.push_back(DefaultStation());
  manager = DefaultManagerDevices();
}

Simulator::~Simulator() { Shutdown(); }

// The flag is set under the lock so that the thread cannot check it and then miss the wake-up. The
// lock is released before the join, because the thread needs it to see the flag and return.
void Simulator::Shutdown() {
  {
    std::lock_guard<std::mutex> lk(mutex);
    stop_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  threadRunning_ = false;
}

// Called with the mutex held; the new thread waits for that mutex before its first pass. Session
// and instances share this one thread, which is why a second call does nothing and Deinitialize
// leaves it running.
void Simulator::StartThread() {
  if (threadRunning_) return;
  stop_ = false;
  threadRunning_ = true;
  thread_ = std::thread([this] { ThreadMain(); });
}

// The first source that is set wins: a folder set on the object, QAPCOM_STATE_DIR, XDG_STATE_HOME,
// then HOME. Empty variables count as unset. Without HOME the folder lies under /tmp.
std::string Simulator::StateDir() {
  if (stateDirSet) return stateDir;
  const char* env = std::getenv("QAPCOM_STATE_DIR");
  if (env && *env) return env;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/qapcom";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/state/qapcom";
}

Station* Simulator::FindStation(const std::string& name) {
  for (auto& s : stations)
    if (Lower(s.name) == Lower(name)) return &s;
  return nullptr;
}

// ---- session ------------------------------------------------------------------------------------

DWORD Simulator::Initialize(DWORD, DWORD, LPCSTR initText, DWORD) {
  std::lock_guard<std::mutex> lk(mutex);
  if (initialized) return QAP_E_NOTINIT;
  if (!stationFileLoaded) {
    // Set before the file is read, so the file is tried once per process even if reading fails.
    stationFileLoaded = true;
    const char* file = std::getenv("QAPCOM_STATION_FILE");
    std::string text;
    if (file && *file) {
      // A station file that cannot be used stops the simulator's start: its stations would
      // otherwise be replaced silently by the built-in one.
      int line = 0;
      std::string why;
      if (!ReadHostTextFile(file, text))
        why = "the file cannot be read";
      else
        line = ParseStationText(text, stations, manager, &why);
      if (!why.empty()) {
        // The line number is added only when the parser gave one; a file that cannot be read has
        // none.
        stationFileError = "QAPCOM_STATION_FILE \"" + std::string(file) + "\"" +
                           (line ? ", line " + std::to_string(line) : std::string()) + ": " + why;
        std::fprintf(stderr, "%s\n", stationFileError.c_str());
      }
    }
  }
  // The error text is kept, so each later start fails in the same way and does not run with a
  // partly read configuration.
  if (!stationFileError.empty()) return QAP_E_NOTINIT;
  lastInitText = Str(initText);
  if (initFailure) return initFailure;
  if (remoteUnreachable && ContainsNoCase(lastInitText, "IP=")) return QAP_E_NOCONNECTION;
  initialized = true;
  // The root, the manager's line and its devices exist without being created by a client. They are
  // what CreateObject finds as parents and what a read of the children lists.
  Node root;
  root.type = 0;
  root.name = "Qap";
  root.key = kRoot;
  nodes_[root.key] = root;
  Node line;
  line.type = QAP_TYPE_LINE;
  line.name = kManagerLine;
  line.key = std::string(kRoot) + "/" + Lower(kManagerLine);
  nodes_[line.key] = line;
  for (const auto& d : manager) {
    Node dev;
    dev.type = QAP_TYPE_DEVICE;
    dev.name = d.name;
    dev.key = line.key + "/" + Lower(d.name);
    dev.params = d.params;
    nodes_[dev.key] = dev;
  }
  StartThread();
  return 0;
}

DWORD Simulator::Deinitialize() {
  // The delivery mutex is taken before the state mutex, in the same order as in the delivery
  // thread; the reverse could deadlock. Holding it means that a delivery pass in progress has
  // ended, so no message of the session follows after the return. It is recursive, so a callback
  // on the delivery thread may call this.
  std::lock_guard<std::recursive_mutex> dl(deliveryMutex_);
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  initialized = false;
  // What the session downloaded is in the state folder when it ends.
  FlushStores();
  // Callback deliveries belong to instances and outlive the session. Window messages are dropped,
  // because the answers their handles name are cleared below.
  for (auto it = queue_.begin(); it != queue_.end();) it = it->second.callback ? std::next(it) : queue_.erase(it);
  lastDue_.clear();
  answers.clear();
  for (auto it = links.begin(); it != links.end();) it = it->second.instance ? std::next(it) : links.erase(it);
  // Only nodes that the remaining instance links point to are carried over, so that NodeOf still
  // works for those links.
  std::map<std::string, Node> kept;
  for (const auto& l : links) {
    auto n = nodes_.find(l.second.node);
    if (n != nodes_.end()) kept.insert(*n);
  }
  nodes_ = std::move(kept);
  return 0;
}

// ---- objects and links ----------------------------------------------------------------------------

Station* Simulator::StationOf(const Node& node) {
  if (node.station < 0 || node.station >= static_cast<int>(stations.size())) return nullptr;
  Station& st = stations[node.station];
  if (!st.storeLoaded) LoadStore(st, StateDir());
  return &st;
}

// Checks the number of path parts, finds the parent node, then verifies that the module, task or
// variable exists in the station. Nothing is stored in the tree until all checks have passed.
// nodeKey is set only on success, and the callers pass it to NewLink under the same lock.
DWORD Simulator::CreateObject(const std::string& path, DWORD type, const std::string& descriptor,
                              std::string& nodeKey) {
  std::vector<std::string> parts;
  if (!SplitPath(path, parts)) return QAP_E_IDENTIFICATION;
  size_t want = 0;
  DWORD parentType = 0;
  switch (type) {
    case QAP_TYPE_LINE: want = 2; parentType = 0; break;
    case QAP_TYPE_DEVICE: want = 3; parentType = QAP_TYPE_LINE; break;
    case QAP_TYPE_STATION: want = 4; parentType = QAP_TYPE_DEVICE; break;
    case QAP_TYPE_CPU: want = 5; parentType = QAP_TYPE_STATION; break;
    case QAP_TYPE_MODULE:
    case QAP_TYPE_TASK: want = 6; parentType = QAP_TYPE_CPU; break;
    // A variable has seven parts when it belongs to a task (.../cpu/task/name) and six when it is
    // global. Any other count falls back to 6 and fails the comparison below.
    case QAP_TYPE_VARIABLE: want = parts.size() == 7 ? 7 : 6; parentType = QAP_TYPE_CPU; break;
    default: return QAP_E_PROTOCOL;
  }
  if (parts.size() != want) return QAP_E_IDENTIFICATION;
  // Modules, tasks and variables hang directly under the CPU, the first five parts. The task in a
  // seven-part variable path therefore needs no node of its own. The comparison relies on these
  // types having the highest numbers.
  std::string parentKey = JoinKey(parts, type >= QAP_TYPE_MODULE ? 5 : want - 1);
  auto pit = nodes_.find(parentKey);
  if (pit == nodes_.end() || pit->second.type != parentType) return QAP_E_IDENTIFICATION;
  Node parent = pit->second;
  Node node;
  node.type = type;
  node.name = parts.back();
  node.key = JoinKey(parts, want);
  node.descriptor = DescriptorValue(descriptor, "CD");
  // Everything below a device inherits its station, so the choice made for the device holds for
  // the whole branch.
  node.station = parent.station;
  switch (type) {
    case QAP_TYPE_DEVICE: {
      node.params = node.descriptor;
      node.station = -1;
      // The first station whose match text occurs in the device's parameters is taken, then the
      // first one without a match text, and finally station 0. Specific entries therefore win over
      // a general one, wherever it stands in the list.
      for (size_t i = 0; i < stations.size() && node.station < 0; ++i)
        if (!stations[i].match.empty() && ContainsNoCase(node.params, stations[i].match))
          node.station = static_cast<int>(i);
      for (size_t i = 0; i < stations.size() && node.station < 0; ++i)
        if (stations[i].match.empty()) node.station = static_cast<int>(i);
      if (node.station < 0) node.station = 0;
      break;
    }
    case QAP_TYPE_CPU: node.params = node.descriptor; break;
    case QAP_TYPE_MODULE: {
      Station* st = StationOf(parent);
      if (!st) return QAP_E_IDENTIFICATION;
      // For an upload the last path part is this fixed text and the module's name comes from the
      // CD entry of the descriptor. Otherwise the path part is the module's name.
      node.upload = Lower(node.name) == "task ot=module";
      node.moduleName = node.upload ? node.descriptor : node.name;
      bool found = false;
      for (const auto& m : st->modules) found |= Lower(m.name) == Lower(node.moduleName);
      // A listed task without a module of its own is uploaded as the module made for it.
      ModuleRec taskModule;
      if (!found && node.upload) found = FixtureTaskModule(*st, node.moduleName, taskModule);
      if (!found) return QAP_E_IDENTIFICATION;
      // Uploads of different modules share one path, so the id the next link will get is added to
      // keep their nodes apart. With nextLink_ at 12 the key ends in "#12". NewLink must follow
      // before another link is made, and DropLink removes the node again.
      if (node.upload) node.key += "#" + std::to_string(nextLink_);
      break;
    }
    case QAP_TYPE_TASK: {
      Station* st = StationOf(parent);
      if (!st || !TaskExists(*st, node.name)) return QAP_E_IDENTIFICATION;
      node.task = node.name;
      break;
    }
    case QAP_TYPE_VARIABLE: {
      Station* st = StationOf(parent);
      if (!st) return QAP_E_IDENTIFICATION;
      if (want == 7) {
        node.task = parts[5];
        if (!TaskExists(*st, node.task)) return QAP_E_IDENTIFICATION;
      }
      // In the six-part form node.task stays empty, which makes ResolveVariable look for a global
      // variable.
      node.varName = parts.back();
      VarRef ref;
      if (!ResolveVariable(*st, node.task, node.varName, ref)) return QAP_E_IDENTIFICATION;
      break;
    }
    default: break;
  }
  auto existing = nodes_.find(node.key);
  // A node of the same type is kept as it is, so opening a path again does not change the
  // parameters from its first opening, and existing links see no change.
  if (existing == nodes_.end() || existing->second.type != type) nodes_[node.key] = node;
  nodeKey = node.key;
  return 0;
}

// Registers the link without sending anything; events start with AfterLink. Links of the session
// have instance 0, and Deinitialize tells them from instance links by that.
DWORD Simulator::NewLink(const std::string& nodeKey, const std::string& descriptor, HWND eventWindow,
                         UINT eventMessage, LPARAM eventId, const std::string& linkDescriptor, DWORD instance,
                         QapCallback cb, DWORD user) {
  LinkRec l;
  l.id = nextLink_++;
  // After the counter wraps, 0 is skipped, because the calls return 0 as the id when no link was
  // made.
  if (nextLink_ == 0) nextLink_ = 1;
  l.node = nodeKey;
  l.eventWindow = eventWindow;
  l.eventMessage = eventMessage;
  l.eventId = eventId;
  l.linkDescriptor = linkDescriptor;
  l.instance = instance;
  l.eventCallback = cb;
  l.eventUser = user;
  // A refresh period may stand in the descriptor or in the link descriptor.
  std::string rf = DescriptorValue(linkDescriptor, "RF");
  // The link descriptor takes precedence. Without an RF entry the text is empty, strtoul gives 0,
  // and Tick sends no periodic reports.
  if (rf.empty()) rf = DescriptorValue(descriptor, "RF");
  l.refreshMs = static_cast<DWORD>(std::strtoul(rf.c_str(), nullptr, 10));
  links[l.id] = l;
  return l.id;
}

// Returns null for an unknown link and also when the link's node has gone. The pointer refers into
// nodes_ and must not be used once the lock is released.
Node* Simulator::NodeOf(DWORD linkId) {
  auto l = links.find(linkId);
  if (l == links.end()) return nullptr;
  auto n = nodes_.find(l->second.node);
  return n == nodes_.end() ? nullptr : &n->second;
}

void Simulator::DropLink(DWORD linkId) {
  auto l = links.find(linkId);
  if (l == links.end()) return;
  // The key is copied first, since erasing the link destroys the string it came from.
  std::string key = l->second.node;
  links.erase(l);
  auto n = nodes_.find(key);
  // Only upload nodes are removed with their last link, as each has a key of its own and would
  // pile up. Other nodes stay, so their paths can still be linked and listed.
  if (n != nodes_.end() && n->second.upload) {
    bool used = false;
    for (const auto& x : links) used |= x.second.node == key;
    if (!used) nodes_.erase(n);
  }
}

// Events that follow a new link: the create events of the chain and the first CPU and value reports.
void Simulator::AfterLink(LinkRec& link) {
  Node* node = NodeOf(link.id);
  if (!node) return;
  Bytes small(8, 0);
  PutLE32(small, 0, node->type);
  switch (node->type) {
    case QAP_TYPE_LINE: PostEvent(link, 0, 0, small); break;
    // Creating a device without an interface entry succeeds; the problem is reported only by the
    // result of this event.
    case QAP_TYPE_DEVICE: PostEvent(link, DeviceUsable(node->params) ? 0u : DWORD(QAP_E_STATION), 0, small); break;
    case QAP_TYPE_STATION: {
      Station* st = StationOf(*node);
      // lastCode records what the client has been told, and Tick then sends an event only when the
      // code differs from it.
      link.lastCode = st && st->reachable ? 0u : DWORD(QAP_E_STATION);
      PostEvent(link, link.lastCode, 0, small);
      break;
    }
    case QAP_TYPE_CPU: {
      Station* st = StationOf(*node);
      link.lastCode = st ? st->CurrentCode(NowMs()) : QAP_E_STATION;
      // Takes over the present count, so that restarts from before the link are not reported to it
      // as new ones.
      link.restartsSeen = st ? st->restarts : 0;
      PostEvent(link, link.lastCode, 0, small);
      break;
    }
    case QAP_TYPE_VARIABLE:
      if (link.linkDescriptor.find('d') != std::string::npos) {
        Station* st = StationOf(*node);
        VarRef ref;
        if (st && ResolveVariable(*st, node->task, node->varName, ref))
          PostEvent(link, 0, 0,
                    Bytes(ref.var->value.begin() + ref.offset,
                          ref.var->value.begin() + ref.offset + ref.elementLength * ref.count));
        // The first value goes out at once and the periodic ones start one period later.
        link.nextReport = NowMs() + link.refreshMs;
      }
      break;
    default: break;
  }
}

// ---- answers ------------------------------------------------------------------------------------

DWORD Simulator::NewAnswer(Answer a) {
  a.expires = NowMs() + answerExpiry;
  DWORD h = nextHandle_++;
  if (nextHandle_ == 0) nextHandle_ = 1;
  answers[h] = std::move(a);
  return h;
}

// Queues a window message for the delivery thread. Delays are in milliseconds and due times in
// microseconds. The delay counts from fromUs if given: a request arriving at 1,000,000 with a
// delay of 5 is due at 1,005,000, however long serving it took.
void Simulator::Post(HWND window, UINT message, LPARAM id, DWORD handle, uint64_t extraDelay, uint64_t fromUs) {
  uint64_t due = (fromUs ? fromUs : NowUs()) + (static_cast<uint64_t>(answerDelay) + extraDelay) * 1000;
  uint64_t& last = lastDue_[window];
  // A message is never due before an earlier one to the same window, so a shorter delay cannot
  // change their order. If the last was due at 1,007,000, this one moves to 1,007,000 too. For
  // equal times the sequence number in the queue key decides.
  if (due < last) due = last;
  last = due;
  Delivery d;
  d.due = due;
  d.window = window;
  d.message = message;
  d.id = id;
  d.handle = handle;
  queue_.insert({{due, seq_++}, d});
  cv_.notify_all();
}

// All callbacks share one last due time, so they run in the order they were posted, across
// instances. The values are copied because the caller's array is gone by the time of delivery; the
// size is taken from the member, since the parameter is only a pointer.
void Simulator::PostCallback(QapCallback cb, const DWORD values[5], DWORD user) {
  uint64_t due = std::max(NowUs() + static_cast<uint64_t>(answerDelay) * 1000, lastCallbackDue_);
  lastCallbackDue_ = due;
  Delivery d;
  d.due = due;
  d.callback = cb;
  std::memcpy(d.values, values, sizeof(d.values));
  d.user = user;
  queue_.insert({{due, seq_++}, d});
  cv_.notify_all();
}

void Simulator::PostEvent(const LinkRec& link, DWORD result, DWORD subkind, Bytes data) {
  // Instance links get a callback that carries only the length of the data, not the bytes. The
  // client has to read the value itself.
  if (link.instance) {
    if (!link.eventCallback) return;
    Node* node = NodeOf(link.id);
    DWORD kind = node && node->type == QAP_TYPE_CPU ? 3 : 11;
    DWORD v[5] = {result, 1, kind, link.id, static_cast<DWORD>(data.size())};
    PostCallback(link.eventCallback, v, link.eventUser);
    return;
  }
  // A link without a window or message wants no events. Returning before the answer is made keeps
  // unfetchable answers from collecting.
  if (!link.eventMessage || !link.eventWindow) return;
  Answer a;
  a.kind = AnswerKind::Event;
  a.result = result;
  a.word = link.id;
  a.info[0] = link.id;
  a.info[1] = QAP_KIND_EVENT;
  a.info[2] = subkind;
  a.data = std::move(data);
  a.linkId = link.id;
  DWORD h = NewAnswer(std::move(a));
  Post(link.eventWindow, link.eventMessage, link.eventId, h);
}

void Simulator::PostLinkAnswer(DWORD linkId, AnswerKind kind, DWORD access, DWORD result, Bytes data, HWND window,
                               UINT message, LPARAM id, uint64_t fromUs) {
  // Simulates a request that is accepted but stays unanswered. Access 0, which unlink answers use,
  // can never match, so those are always sent.
  if (neverAnswer && access == neverAnswer) return;
  Answer a;
  a.kind = kind;
  a.result = result;
  a.word = access;
  a.info[0] = linkId;
  a.info[1] = QAP_KIND_ANSWER;
  a.info[3] = access;
  a.data = std::move(data);
  a.linkId = linkId;
  DWORD h = NewAnswer(std::move(a));
  Post(window, message, id, h, 0, fromUs);
}

// ---- the ordinals -----------------------------------------------------------------------------

DWORD Simulator::CreateRequest(LPCSTR path, DWORD type, LPCSTR descriptor, HWND eventWindow, UINT eventMessage,
                               LPARAM eventId, LPCSTR linkDescriptor, HWND answerWindow, UINT answerMessage,
                               LPARAM answerId) {
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  std::string key;
  DWORD rc = CreateObject(Str(path), type, Str(descriptor), key);
  // A failed creation is returned here directly and no answer message follows.
  if (rc) return rc;
  DWORD id = NewLink(key, Str(descriptor), eventWindow, eventMessage, eventId, Str(linkDescriptor), 0, nullptr, 0);
  Answer a;
  a.kind = AnswerKind::Create;
  a.word = type;
  a.info[0] = id;
  a.linkId = id;
  DWORD h = NewAnswer(std::move(a));
  // The answer is queued before the events of AfterLink, so a window that receives both learns the
  // link's id before its first event.
  Post(answerWindow, answerMessage, answerId, h);
  AfterLink(links[id]);
  return 0;
}

// Takes the result and uses up the handle; a second call with it fails. A handle of another kind
// is refused and its answer stays available. linkId is cleared first, so it is 0 on each failure.
DWORD Simulator::CreateAnswer(DWORD answerHandle, DWORD* linkId) {
  std::lock_guard<std::mutex> lk(mutex);
  if (linkId) *linkId = 0;
  if (!initialized) return QAP_E_NOTINIT;
  auto it = answers.find(answerHandle);
  if (it == answers.end() || it->second.kind != AnswerKind::Create) return QAP_E_PROTOCOL;
  DWORD rc = it->second.result;
  if (linkId && rc == 0) *linkId = it->second.linkId;
  answers.erase(it);
  return rc;
}

// The synchronous counterpart of CreateRequest: the id is returned at once, while the first events
// still go through the queue.
DWORD Simulator::CreateAndLink(DWORD* linkId, LPCSTR path, DWORD type, LPCSTR descriptor, HWND eventWindow,
                               UINT eventMessage, LPARAM eventId, LPCSTR linkDescriptor) {
  std::lock_guard<std::mutex> lk(mutex);
  if (linkId) *linkId = 0;
  if (!initialized) return QAP_E_NOTINIT;
  std::string key;
  DWORD rc = CreateObject(Str(path), type, Str(descriptor), key);
  if (rc) return rc;
  DWORD id = NewLink(key, Str(descriptor), eventWindow, eventMessage, eventId, Str(linkDescriptor), 0, nullptr, 0);
  if (linkId) *linkId = id;
  AfterLink(links[id]);
  return 0;
}

// Links to a node already in the tree and creates none. The link has no window and no descriptor,
// so it can be used for reads and writes but receives no events.
DWORD Simulator::Link(DWORD* linkId, LPCSTR path, HWND, DWORD, DWORD, DWORD) {
  std::lock_guard<std::mutex> lk(mutex);
  if (linkId) *linkId = 0;
  if (!initialized) return QAP_E_NOTINIT;
  std::vector<std::string> parts;
  if (!SplitPath(Str(path), parts)) return QAP_E_IDENTIFICATION;
  std::string key = JoinKey(parts, parts.size());
  if (nodes_.find(key) == nodes_.end()) return QAP_E_IDENTIFICATION;
  DWORD id = NewLink(key, std::string(), nullptr, 0, 0, std::string(), 0, nullptr, 0);
  if (linkId) *linkId = id;
  return 0;
}

DWORD Simulator::UnlinkRequest(DWORD linkId, HWND window, UINT message, LPARAM id) {
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized || !links.count(linkId)) return QAP_E_NOTINIT;
  // The link is gone when the call returns, not when the answer arrives. PostLinkAnswer uses the
  // id only as a value, so it works without the link.
  DropLink(linkId);
  PostLinkAnswer(linkId, AnswerKind::Unlink, 0, 0, {}, window, message, id);
  return 0;
}

DWORD Simulator::UnlinkAnswer(DWORD answerHandle) {
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  auto it = answers.find(answerHandle);
  if (it == answers.end() || it->second.kind != AnswerKind::Unlink) return QAP_E_PROTOCOL;
  DWORD rc = it->second.result;
  answers.erase(it);
  return rc;
}

DWORD Simulator::Unlink(DWORD linkId) {
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized || !links.count(linkId)) return QAP_E_NOTINIT;
  DropLink(linkId);
  return 0;
}

DWORD Simulator::ReadRequest(DWORD linkId, DWORD access, HWND window, UINT message, LPARAM id) {
  // Taken before the lock, so that time spent waiting for it counts towards the answer delay and
  // does not lengthen it.
  const uint64_t arrived = NowUs();
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  Node* node = NodeOf(linkId);
  if (!node) return QAP_E_NOTINIT;
  Bytes out;
  DWORD rc = ServeRead(*node, linkId, access, nullptr, 0, out, true);
  // Once the link is valid the call returns 0, and the access's own error travels in the answer. A
  // failed read carries no data.
  PostLinkAnswer(linkId, AnswerKind::Data, access, rc, rc ? Bytes() : std::move(out), window, message, id, arrived);
  return 0;
}

DWORD Simulator::ReadWithArgumentRequest(DWORD linkId, DWORD access, const void* argument, DWORD argumentLength,
                                         HWND window, UINT message, LPARAM id) {
  const uint64_t arrived = NowUs();
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  Node* node = NodeOf(linkId);
  if (!node) return QAP_E_NOTINIT;
  Bytes out;
  // A null argument is passed with length 0, whatever length the caller gave, so that ServeRead's
  // length checks refuse it.
  DWORD rc = ServeRead(*node, linkId, access, static_cast<const BYTE*>(argument), argument ? argumentLength : 0,
                       out, true);
  PostLinkAnswer(linkId, AnswerKind::Data, access, rc, rc ? Bytes() : std::move(out), window, message, id, arrived);
  return 0;
}

// Accepts answers of each kind, since event data are fetched here as well. The handle is used up
// even if the buffer is missing or too short, so the needed length has to be asked from AnswerInfo
// beforehand.
DWORD Simulator::AnswerData(DWORD answerHandle, void* buffer, DWORD length) {
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  auto it = answers.find(answerHandle);
  if (it == answers.end()) return QAP_E_PROTOCOL;
  if (buffer && length) {
    size_t n = std::min<size_t>(length, it->second.data.size());
    if (n) std::memcpy(buffer, it->second.data.data(), n);
  }
  DWORD rc = it->second.result;
  answers.erase(it);
  return rc;
}

// Serves the read within the call and makes no answer. At most bufferLength bytes are copied; the
// rest of a larger buffer is left as it was, and the true length is not returned.
DWORD Simulator::Read(DWORD linkId, DWORD access, const void* argument, DWORD argumentLength, void* buffer,
                      DWORD bufferLength) {
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  Node* node = NodeOf(linkId);
  if (!node) return QAP_E_NOTINIT;
  Bytes out;
  DWORD rc = ServeRead(*node, linkId, access, static_cast<const BYTE*>(argument), argument ? argumentLength : 0,
                       out, false);
  if (rc == 0 && buffer && bufferLength) {
    size_t n = std::min<size_t>(bufferLength, out.size());
    if (n) std::memcpy(buffer, out.data(), n);
  }
  return rc;
}

DWORD Simulator::WriteRequest(DWORD linkId, DWORD access, const void* data, DWORD length, HWND window, UINT message,
                              LPARAM id) {
  const uint64_t arrived = NowUs();
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  Node* node = NodeOf(linkId);
  if (!node) return QAP_E_NOTINIT;
  // The data are consumed before the call returns, so the caller may reuse its buffer at once. As
  // with reads, an error of the access comes with the answer.
  DWORD rc = ServeWrite(*node, linkId, access, static_cast<const BYTE*>(data), data ? length : 0, true);
  PostLinkAnswer(linkId, AnswerKind::Write, access, rc, {}, window, message, id, arrived);
  return 0;
}

DWORD Simulator::WriteAnswer(DWORD answerHandle) {
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  auto it = answers.find(answerHandle);
  if (it == answers.end() || it->second.kind != AnswerKind::Write) return QAP_E_PROTOCOL;
  DWORD rc = it->second.result;
  answers.erase(it);
  return rc;
}

DWORD Simulator::Write(DWORD linkId, DWORD access, const void* data, DWORD length, DWORD, DWORD) {
  std::unique_lock<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  Node* node = NodeOf(linkId);
  if (!node) return QAP_E_NOTINIT;
  if ((access == QAP_ACC_COMOFF || access == QAP_ACC_COMON) && node->type == QAP_TYPE_DEVICE) {
    // The manager answers over its socket; the lock is not held meanwhile.
    std::string params = Upper(node->params);
    bool managerLine = node->key.rfind(std::string(kRoot) + "/" + Lower(kManagerLine) + "/", 0) == 0;
    // The parameters, the folder and the line test are all taken before the unlock, because node
    // may be invalid once another thread can change the tree.
    std::string dir = StateDir();
    size_t pos = params.find("/IF=COM");
    // Devices without a COM interface, or on another line, have nothing to switch, and the call
    // reports success.
    if (pos == std::string::npos || !managerLine) return 0;
    std::string port = "COM";
    // Appends the digits after "/IF=COM", which is 7 characters long. "/IF=COM2 /X" gives "COM2".
    for (size_t i = pos + 7; i < params.size() && std::isdigit(static_cast<unsigned char>(params[i])); ++i)
      port += params[i];
    lk.unlock();
    return ManagerComRequest(dir, access, port);
  }
  return ServeWrite(*node, linkId, access, static_cast<const BYTE*>(data), data ? length : 0, false);
}

// Leaves the answer in place, so it can be called before the function that fetches the result. The
// block is cut to the shorter of the caller's length and the stored info.
DWORD Simulator::AnswerInfo(DWORD answerHandle, DWORD* word, DWORD* dataLength, void* infoBlock,
                            DWORD infoBlockLength) {
  std::lock_guard<std::mutex> lk(mutex);
  if (!initialized) return QAP_E_NOTINIT;
  auto it = answers.find(answerHandle);
  if (it == answers.end()) return QAP_E_PROTOCOL;
  if (word) *word = it->second.word;
  if (dataLength) *dataLength = static_cast<DWORD>(it->second.data.size());
  if (infoBlock && infoBlockLength)
    std::memcpy(infoBlock, it->second.info, std::min<size_t>(infoBlockLength, sizeof(it->second.info)));
  return 0;
}

// ---- instances ------------------------------------------------------------------------------

DWORD Simulator::CreateInstance(DWORD* instance, DWORD, DWORD, LPCSTR initText, DWORD) {
  // Instances do not depend on Initialize, so neither this call nor the other instance calls test
  // initialized. The root node is added here in case no session has made it.
  std::lock_guard<std::mutex> lk(mutex);
  if (!instance) return QAP_E_PROTOCOL;
  *instance = 0;
  if (initFailure) return initFailure;
  DWORD id = nextInstance_++;
  instances_[id] = Str(initText);
  *instance = id;
  if (nodes_.find(kRoot) == nodes_.end()) {
    Node root;
    root.name = "Qap";
    root.key = kRoot;
    nodes_[root.key] = root;
  }
  StartThread();
  return 0;
}

DWORD Simulator::ReleaseInstance(DWORD instance) {
  // Locked in the same order as in Deinitialize. A callback pass running on the delivery thread
  // ends before the instance's links are erased.
  std::lock_guard<std::recursive_mutex> dl(deliveryMutex_);
  std::lock_guard<std::mutex> lk(mutex);
  if (!instances_.erase(instance)) return QAP_E_NOTINIT;
  for (auto it = links.begin(); it != links.end();) it = it->second.instance == instance ? links.erase(it) : std::next(it);
  for (auto it = queue_.begin(); it != queue_.end();) it = it->second.callback ? queue_.erase(it) : std::next(it);
  return 0;
}

DWORD Simulator::CreateInInstance(DWORD instance, LPCSTR path, DWORD type, LPCSTR descriptor,
                                  QapCallback eventCallback, LONG, DWORD eventUserData, LPCSTR linkDescriptor,
                                  QapCallback answerCallback, LONG, DWORD answerUserData) {
  std::lock_guard<std::mutex> lk(mutex);
  if (!instances_.count(instance)) return QAP_E_NOTINIT;
  std::string key;
  DWORD rc = CreateObject(Str(path), type, Str(descriptor), key);
  DWORD id = 0;
  if (rc == 0)
    id = NewLink(key, Str(descriptor), nullptr, 0, 0, Str(linkDescriptor), instance, eventCallback, eventUserData);
  // The answer callback is sent for a failure too, with the error as first value and link id 0;
  // the same error is also returned. It is posted before AfterLink, so it runs ahead of the link's
  // own events.
  if (answerCallback) {
    DWORD v[5] = {rc, id, 0, 0, 0};
    PostCallback(answerCallback, v, answerUserData);
  }
  if (rc == 0) AfterLink(links[id]);
  return rc;
}

DWORD Simulator::UnlinkInInstance(DWORD instance, DWORD linkId) {
  std::lock_guard<std::mutex> lk(mutex);
  auto it = links.find(linkId);
  // A link that exists but belongs to another instance is refused like an unknown one.
  if (!instances_.count(instance) || it == links.end() || it->second.instance != instance) return QAP_E_NOTINIT;
  DropLink(linkId);
  return 0;
}

// ---- the delivery thread --------------------------------------------------------------------------

void Simulator::Tick(uint64_t now) {
  for (auto it = answers.begin(); it != answers.end();) it = it->second.expires <= now ? answers.erase(it) : std::next(it);
  for (auto& [id, link] : links) {
    Node* node = NodeOf(id);
    if (!node) continue;
    if (node->type == QAP_TYPE_CPU) {
      Station* st = StationOf(*node);
      DWORD code = st ? st->CurrentCode(now) : QAP_E_STATION;
      // A restart not yet seen by this link is reported once its offline time has come. An
      // offlineFrom of 0 means the restart has already been closed, perhaps while another link was
      // handled, and it still has to be reported.
      if (st && link.restartsSeen != st->restarts && (st->offlineFrom == 0 || now >= st->offlineFrom)) {
        // A restart goes offline even when it was over before this tick came.
        link.restartsSeen = st->restarts;
        if (link.lastCode != QAP_E_NOCONNECTION) {
          link.lastCode = QAP_E_NOCONNECTION;
          Bytes small(8, 0);
          PutLE32(small, 0, QAP_TYPE_CPU);
          PostEvent(link, link.lastCode, 0, small);
        }
      }
      // Leaves offlineFrom and bootUntil set while neverReturns is on, so the restart is not
      // closed.
      if (st && !st->Booting(now) && st->offlineFrom && now >= st->bootUntil && !st->neverReturns) {
        // The restart has ended: the CPU runs in the state it was sent to.
        st->offlineFrom = st->bootUntil = 0;
        if (st->state == "Reset") st->state = "WarmStart";
      }
      // If the restart is already over, code is 0 while lastCode was just set to
      // QAP_E_NOCONNECTION. The client then gets the loss and the return in the same tick.
      if (code != link.lastCode) {
        link.lastCode = code;
        Bytes small(8, 0);
        PutLE32(small, 0, QAP_TYPE_CPU);
        PostEvent(link, code, 0, small);
      }
    } else if (node->type == QAP_TYPE_STATION) {
      // Unplugging and replugging the station is reported to its links as well.
      Station* st = StationOf(*node);
      DWORD code = !st || !st->reachable ? DWORD(QAP_E_STATION) : st->plugged ? 0u : DWORD(QAP_E_NOCONNECTION);
      if (code != link.lastCode) {
        link.lastCode = code;
        Bytes small(8, 0);
        PutLE32(small, 0, QAP_TYPE_STATION);
        PostEvent(link, code, 0, small);
      }
    } else if (node->type == QAP_TYPE_VARIABLE && link.refreshMs && now >= link.nextReport &&
               link.linkDescriptor.find('d') != std::string::npos) {
      // The next period counts from this tick and not from the planned time, so missed reports are
      // not made up. With a period of 500 due at 10,000 and a tick at 10,004, the next is due at
      // 10,504.
      link.nextReport = now + link.refreshMs;
      Station* st = StationOf(*node);
      VarRef ref;
      if (st && ResolveVariable(*st, node->task, node->varName, ref))
        PostEvent(link, 0, 0,
                  Bytes(ref.var->value.begin() + ref.offset,
                        ref.var->value.begin() + ref.offset + ref.elementLength * ref.count));
    }
  }
}

// Each pass ticks the stations, collects what is due, then either waits or delivers. The delivery
// mutex is held from collecting to the end of delivering, which is what Deinitialize and
// ReleaseInstance rely on.
void Simulator::ThreadMain() {
  // Answers are due at their delay: the thread's timed waits end at the due time, not up to the
  // default 50 us of timer slack later.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  for (;;) {
    std::unique_lock<std::recursive_mutex> dl(deliveryMutex_);
    std::unique_lock<std::mutex> lk(mutex);
    if (stop_) return;
    Tick(NowMs());
    const uint64_t now = NowUs();
    std::vector<Delivery> due;
    // The queue is ordered by due time and then by sequence number, so taking from its front keeps
    // the order of posting among equal times.
    while (!queue_.empty() && queue_.begin()->first.first <= now) {
      due.push_back(queue_.begin()->second);
      queue_.erase(queue_.begin());
    }
    if (due.empty()) {
      // Released before waiting, otherwise Deinitialize and ReleaseInstance would be held up for
      // the length of the wait.
      dl.unlock();
      // The next delivery, or the next tick (10 ms) of the stations.
      uint64_t next = now + 10000;
      const bool delivery = !queue_.empty() && queue_.begin()->first.first < next;
      if (delivery) next = queue_.begin()->first.first;
      if (delivery && next - now <= kDeliveryLeadUs) {
        // The last stretch before a delivery is waited out here, without the lock: a timed
        // wait ends up to a few hundred microseconds late on a busy host, the answer would
        // come after its delay.
        lk.unlock();
        while (NowUs() < next) CpuRelax();
        // Both locks are taken afresh and the queue is read again, since it may have changed
        // during the spin.
        continue;
      }
      // A delivery's wait ends its lead ahead of it.
      const uint64_t wake = delivery ? next - kDeliveryLeadUs : next;
      cv_.wait_for(lk, std::chrono::microseconds(wake > now ? wake - now : 1));
      continue;
    }
    // Copied under the lock, because it is called after the lock is released and the member could
    // be replaced meanwhile.
    QapSim::Poster post = poster;
    // The state mutex is not recursive, and a callback may call back into the simulator, which
    // would deadlock if it were still held here.
    lk.unlock();
    std::vector<DWORD> dropped;
    for (const auto& d : due) {
      if (d.callback) {
        d.callback(d.values[0], d.values[1], d.values[2], d.values[3], d.values[4], d.user);
        continue;
      }
      bool ok = post ? post(d.window, d.message, static_cast<WPARAM>(d.handle), d.id)
                     : DefaultPost(d.window, d.message, static_cast<WPARAM>(d.handle), d.id);
      // The window never learns this handle, so its answer could not be fetched. It is erased now
      // and does not wait for its expiry.
      if (!ok) dropped.push_back(d.handle);
    }
    if (!dropped.empty()) {
      // The delivery mutex is still held, so the order of the two locks is kept.
      lk.lock();
      for (DWORD h : dropped) answers.erase(h);
    }
  }
}

}  // namespace qapsim
