// Module store of a simulated station: real module files in the state folder, with an index.
//   <state folder>/<station>/index.txt   one line per module: "<file> <memory code>", in list order
//   <state folder>/<station>/m<n>.qv     the module files as downloaded
// Module names never become part of a path; the station name is used only when it is a plain name.
// The files are written by a writer thread of their own, in the order of the changes: a change
// answers after the answer delay like a controller's, not after the host's disk, and every read
// of a store and the end of a session wait until what was changed before is written.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include "outside/qapcom/sim.h"

namespace fs = std::filesystem;

namespace qapsim {

namespace {

std::string StationFolder(const Station& st, const std::string& stateDir) {
  std::string name;
  bool plain = !st.name.empty() && st.name != "." && st.name != "..";
  for (char c : st.name) plain &= std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  if (plain) {
    name = st.name;
  } else {
    static const char* hex = "0123456789abcdef";
    name = "x";
    for (unsigned char c : st.name) {
      name += hex[c >> 4];
      name += hex[c & 15];
    }
  }
  return stateDir + "/" + name;
}

bool WriteBytesAtomically(const std::string& path, const void* data, size_t size) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

// One change of a station's store: the new module files, the index, and the module files that
// stay (every other one is removed).
struct TStoreChange {
  std::string folder;
  std::vector<std::pair<std::string, Bytes>> files;
  std::string index;
  std::set<std::string> used;
};

void WriteChange(const TStoreChange& c) {
  std::error_code ec;
  fs::create_directories(c.folder, ec);
  for (const auto& [name, bytes] : c.files)
    if (!WriteBytesAtomically(c.folder + "/" + name, bytes.data(), bytes.size())) return;
  if (!WriteBytesAtomically(c.folder + "/index.txt", c.index.data(), c.index.size())) return;
  for (const auto& e : fs::directory_iterator(c.folder, ec)) {
    std::string name = e.path().filename().string();
    if (name.size() > 3 && name[0] == 'm' && name.substr(name.size() - 3) == ".qv" && !c.used.count(name))
      fs::remove(e.path(), ec);
  }
}

class CStoreWriter {
 public:
  CStoreWriter() = default;
  CStoreWriter(const CStoreWriter&) = delete;
  CStoreWriter& operator=(const CStoreWriter&) = delete;
  ~CStoreWriter() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void Add(TStoreChange change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back(std::move(change));
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
  }
  // Returns once every change added before is written.
  void Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
      if (pending_.empty()) return;  // stopped with nothing left to write
      TStoreChange change = std::move(pending_.front());
      pending_.pop_front();
      busy_ = true;
      lock.unlock();
      WriteChange(change);
      lock.lock();
      busy_ = false;
      if (pending_.empty()) idle_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<TStoreChange> pending_;
  bool busy_ = false, stop_ = false;
  std::thread thread_;
};

CStoreWriter& Writer() {
  static CStoreWriter writer;
  return writer;
}

// Addresses follow from the order: each memory's modules lie one after the other from its base.
void Relayout(Station& st) {
  std::map<DWORD, DWORD> next;
  for (const auto& m : st.memories) next[m.code] = m.base;
  for (auto& mod : st.modules) {
    DWORD& a = next[mod.memCode];
    mod.address = a;
    a += static_cast<DWORD>((mod.bytes.size() + 15) / 16 * 16);
  }
}

DWORD NextFileNumber(const Station& st) {
  DWORD n = 0;
  for (const auto& m : st.modules) {
    if (m.file.size() > 4 && m.file[0] == 'm') n = std::max<DWORD>(n, static_cast<DWORD>(std::strtoul(m.file.c_str() + 1, nullptr, 10)));
  }
  return n + 1;
}

}  // namespace

bool ReadBytes(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void FlushStores() { Writer().Flush(); }

void LoadStore(Station& st, const std::string& stateDir) {
  Writer().Flush();
  st.storeLoaded = true;
  st.modules.clear();
  std::string folder = StationFolder(st, stateDir);
  std::ifstream index(folder + "/index.txt");
  if (!index) {
    // First use of this station: its preloaded modules ("<memory word> <host path>").
    for (const auto& p : st.preload) {
      std::stringstream ss(p);
      std::string word, path;
      ss >> word;
      std::getline(ss, path);
      path.erase(0, path.find_first_not_of(" \t"));
      Bytes bytes;
      ModuleRec rec;
      bool known = false;
      DWORD mem = MemoryCodeOfWord(word, known);
      if (ReadBytes(path, bytes) && MakeModuleRecord(bytes, rec)) PlaceModule(st, std::move(rec), mem, stateDir);
    }
    return;
  }
  std::string line;
  while (std::getline(index, line)) {
    std::stringstream ss(line);
    std::string file;
    DWORD mem = 0;
    if (!(ss >> file >> mem)) continue;
    if (file.find('/') != std::string::npos || file.find("..") != std::string::npos) continue;
    Bytes bytes;
    ModuleRec rec;
    if (!ReadBytes(folder + "/" + file, bytes) || !MakeModuleRecord(bytes, rec)) continue;
    rec.memCode = mem;
    rec.file = file;
    st.modules.push_back(std::move(rec));
  }
  Relayout(st);
}

bool SaveStore(const Station& cst, const std::string& stateDir) {
  Station& st = const_cast<Station&>(cst);
  Relayout(st);
  TStoreChange change;
  change.folder = StationFolder(st, stateDir);
  for (auto& m : st.modules) {
    if (m.file.empty()) {
      m.file = "m" + std::to_string(NextFileNumber(st)) + ".qv";
      change.files.emplace_back(m.file, m.bytes);
    }
    change.used.insert(m.file);
    change.index += m.file + " " + std::to_string(m.memCode) + "\n";
  }
  Writer().Add(std::move(change));
  return true;
}

bool PlaceModule(Station& st, ModuleRec rec, DWORD memCode, const std::string& stateDir) {
  const MemoryDef* mem = nullptr;
  for (const auto& m : st.memories)
    if (m.code == memCode) mem = &m;
  if (!mem) return false;
  uint64_t used = 0;
  for (const auto& m : st.modules)
    if (m.memCode == memCode && Lower(m.name) != Lower(rec.name)) used += (m.bytes.size() + 15) / 16 * 16;
  if (used + rec.bytes.size() > mem->size) return false;
  rec.memCode = memCode;
  rec.file.clear();
  auto it = std::find_if(st.modules.begin(), st.modules.end(),
                         [&](const ModuleRec& m) { return Lower(m.name) == Lower(rec.name); });
  if (it != st.modules.end()) {
    *it = std::move(rec);
  } else {
    st.modules.push_back(std::move(rec));
  }
  return SaveStore(st, stateDir);
}

}  // namespace qapsim
