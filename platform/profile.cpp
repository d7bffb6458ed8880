// Private-profile (INI) files: reading sections and values, writing them back atomically.
#include "platform/profile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/environ.h"
#include "platform/files.h"
#include "platform/hostutil.h"
#include "platform/paths.h"
#include "platform/pausepoint.h"
#include "platform/textfile.h"

namespace {

// Memory for a large file's text and lines: a block of a megabyte or more is a mapping of its own
// that may use large pages (the 50 MB of a large file are then a few dozen page faults instead of
// thousands); smaller blocks come from the heap. Elements are left as they are made (a buffer the
// file is read into is not cleared first).
template <class T>
struct TBigAllocator {
  using value_type = T;
  static constexpr size_t kMapped = size_t{1} << 20;
  TBigAllocator() = default;
  template <class U>
  TBigAllocator(const TBigAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes < kMapped) return static_cast<T*>(::operator new(bytes));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);  // a wish: refused, the block has small pages
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kMapped)
      ::operator delete(p);
    else
      munmap(p, n * sizeof(T));
  }
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
  friend bool operator==(const TBigAllocator&, const TBigAllocator&) { return true; }
};

using TTextBuffer = std::vector<char, TBigAllocator<char>>;
using TLines = std::vector<TTextLine, TBigAllocator<TTextLine>>;

// An INI file as it was read: its text (UTF-8), its lines as offsets into it, the sections found
// in it, and the identity of the file it was read from.
struct TProfileText {
  // The text: a UTF-8 file's bytes as they were read (or as they were written), else the text
  // converted from Windows-1252.
  TTextBuffer raw;
  std::string converted;
  std::string_view text;
  TTextEncoding encoding = kTextUtf8;
  bool exists = false;
  TLines lines;
  struct Section {
    std::string name;  // trimmed, as written
    size_t header;     // index of its "[name]" line
    size_t end;        // index of the next section's line (or the line count)
  };
  std::vector<Section> sections;
  // The first section of each name (names folded to upper case), and per section the first key
  // line of each key, made when the section is first asked for.
  std::unordered_map<std::string, size_t> firstSection;
  mutable std::mutex keysLock;
  mutable std::unordered_map<size_t, std::unordered_map<std::string, size_t>> keys;
  // What the file was when it was read: a file whose identity differs is read again.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  // Changed so shortly before it was read that a further change could carry the same times (file
  // times are taken from a clock that advances in steps): such a file is read again each time.
  bool recent = true;

  std::string_view Line(size_t i) const { return std::string_view(text).substr(lines[i].begin, lines[i].length); }
};

std::atomic<unsigned long long> g_ProfileReads{0};

std::string_view TrimView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string Folded(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Section name of a "[name]" line, or false.
bool SectionOf(std::string_view text, std::string_view& name) {
  std::string_view t = TrimView(text);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  name = TrimView(t.substr(1, close - 1));
  return true;
}

// Key and raw value of a "key=value" line, or false (comments and lines without "=").
bool KeyOf(std::string_view text, std::string_view& key, std::string_view& value) {
  std::string_view t = TrimView(text);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimView(t.substr(0, eq));
  value = TrimView(t.substr(eq + 1));
  return true;
}

std::string Unquote(std::string_view v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return std::string(v.substr(1, v.size() - 2));
  return std::string(v);
}

// Appends the lines of text[from, to) as SplitTextLines makes them (offsets into the whole text);
// 'to' is the end of the text or the start of a line. TRUE when none of its bytes is above 0x7F.
// Eight bytes are looked at in one step: a large file is split in one quick pass.
bool AppendLines(std::string_view text, size_t from, size_t to, TLines& lines) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kLow = 0x7F7F7F7F7F7F7F7FULL;
  // 0x80 in each byte of v that is zero, nothing else.
  auto zeroBytes = [](uint64_t v) { return ~(((v & kLow) + kLow) | v | kLow); };
  const char* s = text.data();
  uint64_t seen = 0;
  size_t line = from;  // where the current line begins
  auto endAt = [&](size_t at) {
    const size_t endSize = s[at] == '\r' && at + 1 < to && s[at + 1] == '\n' ? 2 : 1;
    lines.push_back({line, at - line, endSize});
    line = at + endSize;
  };
  size_t i = from;
  for (; i + 8 <= to; i += 8) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    seen |= w;
    uint64_t ends = zeroBytes(w ^ (kOnes * '\r')) | zeroBytes(w ^ (kOnes * '\n'));
    while (ends) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(ends) : std::countl_zero(ends);
      const size_t at = i + static_cast<size_t>(bit / 8);
      ends &= std::endian::native == std::endian::little ? ends - 1 : ~(1ULL << (63 - bit));
      if (at >= line) endAt(at);  // else the LF of a CR LF already taken
    }
  }
  for (; i < to; ++i) {
    seen |= static_cast<unsigned char>(s[i]);
    if ((s[i] == '\r' || s[i] == '\n') && i >= line) endAt(i);
  }
  if (line < to) lines.push_back({line, to - line, 0});
  return (seen & (kOnes * 0x80)) == 0;
}

// Sections are taken in the order of their header lines; their ends and the index of names are
// made once all are known.
void AddSection(TProfileText& p, std::string_view name, size_t header) {
  p.sections.push_back({std::string(name), header, 0});
}

void FinishSections(TProfileText& p) {
  for (size_t k = 0; k < p.sections.size(); ++k) {
    p.sections[k].end = k + 1 < p.sections.size() ? p.sections[k + 1].header : p.lines.size();
    p.firstSection.emplace(Folded(p.sections[k].name), k);
  }
}

void FindSections(TProfileText& p, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    std::string_view name;
    if (SectionOf(p.Line(i), name)) AddSection(p, name, i);
  }
}

// A replacement of the old text's range [from, to) by 'insert'.
struct TEdit {
  size_t from, to;
  std::string insert;
};

// The text with the edits made (sorted, never overlapping), with its lines and sections. The
// text is built in one buffer of its size. Lines the edits do not touch are the old lines moved
// by what the edits before them added or took away; only the lines an edit touches, and the line
// before it (whose end may join the changed text: a lone CR before an LF), are split anew.
std::shared_ptr<TProfileText> Spliced(const TProfileText& p, const std::vector<TEdit>& edits) {
  auto q = std::make_shared<TProfileText>();
  q->exists = true;
  q->encoding = p.encoding;
  size_t size = p.text.size(), moreLines = 2;
  for (const TEdit& e : edits) {
    size = size - (e.to - e.from) + e.insert.size();
    moreLines += 2 + static_cast<size_t>(std::count_if(e.insert.begin(), e.insert.end(),
                                                       [](char c) { return c == '\r' || c == '\n'; }));
  }
  q->raw.resize(size);
  size_t at = 0, done = 0;
  auto put = [&](std::string_view piece) {
    if (piece.empty()) return;  // (an empty text may have no place at all)
    std::memcpy(q->raw.data() + at, piece.data(), piece.size());
    at += piece.size();
  };
  for (const TEdit& e : edits) {
    put(p.text.substr(done, e.from - done));
    put(e.insert);
    done = e.to;
  }
  put(p.text.substr(done));
  q->text = std::string_view(q->raw.data(), size);

  const TLines& old = p.lines;
  // The old line holding a position: the last one that begins at or before it (0 when none).
  auto lineAt = [&](size_t pos) {
    auto it = std::upper_bound(old.begin(), old.end(), pos, [](size_t v, const TTextLine& l) { return v < l.begin; });
    return it == old.begin() ? size_t{0} : static_cast<size_t>(it - old.begin()) - 1;
  };
  auto startOf = [&](size_t line) { return line < old.size() ? old[line].begin : p.text.size(); };
  q->lines.reserve(old.size() + moreLines);
  size_t copied = 0;        // the old lines before it are taken
  size_t nextSection = 0;   // the first old section not yet taken or dropped
  long long shift = 0;      // new offset minus old offset behind the edits so far
  auto keepLines = [&](size_t to) {
    const long long moved = static_cast<long long>(q->lines.size()) - static_cast<long long>(copied);
    for (size_t i = copied; i < to; ++i)
      q->lines.push_back(
          {static_cast<size_t>(static_cast<long long>(old[i].begin) + shift), old[i].length, old[i].endSize});
    for (; nextSection < p.sections.size() && p.sections[nextSection].header < to; ++nextSection)
      if (p.sections[nextSection].header >= copied)
        AddSection(*q, p.sections[nextSection].name,
                   static_cast<size_t>(static_cast<long long>(p.sections[nextSection].header) + moved));
    copied = to;
  };
  for (size_t k = 0; k < edits.size();) {
    // The old lines [first, last) that this edit and the ones touching the same lines change.
    auto firstOf = [&](const TEdit& e) {
      const size_t l = lineAt(e.from);
      return l > 0 ? l - 1 : l;
    };
    const size_t first = std::max(firstOf(edits[k]), copied);
    size_t last = std::min(lineAt(edits[k].to) + 1, old.size());
    long long grow = 0;
    size_t m = k;
    do {
      grow += static_cast<long long>(edits[m].insert.size()) - static_cast<long long>(edits[m].to - edits[m].from);
      last = std::max(last, std::min(lineAt(edits[m].to) + 1, old.size()));
      ++m;
    } while (m < edits.size() && firstOf(edits[m]) < last);
    keepLines(first);
    // The sections whose headers are among the changed lines are found in them anew.
    while (nextSection < p.sections.size() && p.sections[nextSection].header < last) ++nextSection;
    const size_t from = static_cast<size_t>(static_cast<long long>(startOf(first)) + shift);
    const size_t to = static_cast<size_t>(static_cast<long long>(startOf(last)) + shift + grow);
    const size_t made = q->lines.size();
    AppendLines(q->text, from, to, q->lines);
    FindSections(*q, made, q->lines.size());
    shift += grow;
    copied = last;
    k = m;
  }
  keepLines(old.size());
  FinishSections(*q);
  return q;
}

// The first section of that name, or null.
const TProfileText::Section* FindSection(const TProfileText& p, std::string_view section) {
  auto it = p.firstSection.find(Folded(TrimView(section)));
  return it == p.firstSection.end() ? nullptr : &p.sections[it->second];
}

// The line of the first key of that name in a section, or npos.
size_t FindKey(const TProfileText& p, const TProfileText::Section& s, std::string_view key) {
  std::lock_guard<std::mutex> hold(p.keysLock);
  const size_t id = static_cast<size_t>(&s - p.sections.data());
  auto made = p.keys.find(id);
  if (made == p.keys.end()) {
    std::unordered_map<std::string, size_t> index;
    for (size_t i = s.header + 1; i < s.end; ++i) {
      std::string_view k, v;
      if (KeyOf(p.Line(i), k, v)) index.emplace(Folded(k), i);
    }
    made = p.keys.emplace(id, std::move(index)).first;
  }
  auto it = made->second.find(Folded(TrimView(key)));
  return it == made->second.end() ? std::string::npos : it->second;
}

bool SameFile(const TProfileText& p, const struct stat& st) {
  return p.exists && !p.recent && p.dev == st.st_dev && p.ino == st.st_ino && p.size == st.st_size &&
         p.mtime.tv_sec == st.st_mtim.tv_sec && p.mtime.tv_nsec == st.st_mtim.tv_nsec &&
         p.ctime.tv_sec == st.st_ctim.tv_sec && p.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

long long Nanoseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// 'before' is a time taken before the file was looked at.
void TakeIdentity(TProfileText& p, const struct stat& st, const struct timespec& before) {
  p.dev = st.st_dev;
  p.ino = st.st_ino;
  p.size = st.st_size;
  p.mtime = st.st_mtim;
  p.ctime = st.st_ctim;
  const long long kSettled = 200LL * 1000 * 1000;  // well above the step of the file-time clock
  const long long last = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  p.recent = last >= Nanoseconds(before) - kSettled;
}

struct timespec Now() {
  struct timespec t {};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// The INI files read in this process, by host path: a file is read again only when it changed
// (another inode, size, modification or change time).
std::mutex g_CacheLock;
std::unordered_map<std::string, std::shared_ptr<const TProfileText>>& Cache() {
  static auto* cache = new std::unordered_map<std::string, std::shared_ptr<const TProfileText>>();
  return *cache;
}

// The file as it is now: from the cache when it has not changed since it was read, else read
// afresh (a missing file is an empty text that does not exist). Null when it cannot be read.
// A read-modify-write under the file's lock passes fromDisk: its text is always read from the
// file. The cache knows a file only by its identity and times, and a file written by another
// store or process within one step of the file-time clock, in a reused inode of the same size,
// looks unchanged; a write that started from such a copy would put back the old values of every
// other key.
std::shared_ptr<const TProfileText> LoadText(const std::string& host, bool fromDisk = false) {
  const struct timespec before = Now();
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return nullptr;
    std::lock_guard<std::mutex> hold(g_CacheLock);
    Cache().erase(host);
    return std::make_shared<const TProfileText>();
  }
  if (!fromDisk) {
    std::lock_guard<std::mutex> hold(g_CacheLock);
    auto it = Cache().find(host);
    if (it != Cache().end() && SameFile(*it->second, st)) return it->second;
  }
  // Only a regular file is a settings file: a pipe, socket or device in its place is never
  // waited for. The open does not wait (a pipe without a writer would hold it for ever); the
  // opened file is judged by its descriptor, and the read waits as a file's read does.
  if (!S_ISREG(st.st_mode)) {
    errno = EACCES;
    return nullptr;
  }
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  TTextBuffer bytes;
  size_t have = 0;
  // The identity is taken before the read: a change made while it reads shows at the next call.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) errno = EACCES;
  if (ok) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (ok) {
    // Read in place into a buffer of the file's size (grown when the file grows meanwhile).
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    for (;;) {
      if (have == bytes.size()) bytes.resize(bytes.size() * 2);
      const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      have += static_cast<size_t>(n);
    }
  }
  const int readError = errno;
  ::close(fd);
  if (!ok) {
    errno = readError;
    return nullptr;
  }
  ++g_ProfileReads;
  auto p = std::make_shared<TProfileText>();
  p->exists = true;
  TakeIdentity(*p, st, before);
  // An ASCII file (the common case) is split while it is looked at; a file that is not UTF-8 is
  // split once it is converted.
  const std::string_view read(bytes.data(), have);
  p->lines.reserve(have / 32 + 1);
  if (AppendLines(read, 0, read.size(), p->lines) || IsValidUtf8(read)) {
    p->raw = std::move(bytes);
    p->text = std::string_view(p->raw.data(), have);
  } else {
    p->lines.clear();
    p->converted = TextFromFileBytes(read, &p->encoding);
    p->text = p->converted;
    AppendLines(p->text, 0, p->text.size(), p->lines);
  }
  FindSections(*p, 0, p->lines.size());
  FinishSections(*p);
  std::lock_guard<std::mutex> hold(g_CacheLock);
  Cache()[host] = p;
  return p;
}

// Keeps the text just written as the file's content, with the identity of the written file.
void StoreWritten(const std::string& host, std::shared_ptr<TProfileText> p) {
  const struct timespec before = Now();
  struct stat st {};
  const bool there = ::stat(host.c_str(), &st) == 0;
  if (there) {
    TakeIdentity(*p, st, before);
    // The file was written whole under a name of its own and renamed into place, under the lock:
    // its text is known, and a writer after it puts another file in its place.
    p->recent = false;
  }
  std::lock_guard<std::mutex> hold(g_CacheLock);
  if (there)
    Cache()[host] = std::move(p);
  else
    Cache().erase(host);
}

bool ProfileHostPath(LPCTSTR file, std::string& host) {
  if (!file || !*file) return false;
  std::string f = file;
  if (f.find_first_of("\\/") == std::string::npos && !(f.size() >= 2 && f[1] == ':')) {
    host = GetHostSystemFolder() + "/" + f;
    return true;
  }
  DWORD err = 0;
  if (!WindowsToHostPath(file, host, &err)) {
    SetLastError(err);
    return false;
  }
  return true;
}

std::shared_ptr<const TProfileText> LoadProfile(LPCTSTR file) {
  std::string host;
  if (!ProfileHostPath(file, host)) return nullptr;
  return LoadText(host);
}

// Copies a NUL-separated list; size-2 when it had to be cut.
DWORD CopyList(const std::vector<std::string>& items, LPTSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  std::string all;
  for (const auto& s : items) {
    all += s;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    memcpy(buf, all.data(), all.size());
    buf[all.size()] = '\0';
    if (all.empty()) {
      buf[0] = '\0';
      buf[1] = '\0';
    }
    return static_cast<DWORD>(all.size());
  }
  memcpy(buf, all.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

DWORD CopyDefault(LPCTSTR def, LPTSTR buf, DWORD size) {
  std::string d = def ? def : "";
  while (!d.empty() && d.back() == ' ') d.pop_back();
  return CopyOutTruncated(d, buf, size);
}

// Holds the advisory lock of an INI file's read-modify-write.
class ProfileLock {
public:
  explicit ProfileLock(const std::string& host) {
    m_fd = open((host + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd >= 0)
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~ProfileLock() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Held() const { return m_fd >= 0; }

private:
  int m_fd = -1;
};

}  // namespace

unsigned long long GetProfileFileReads() { return g_ProfileReads.load(); }

DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR def, LPTSTR buf, DWORD size, LPCTSTR file) {
  if (!buf || size == 0) return 0;
  auto p = LoadProfile(file);
  if (!section) {
    std::vector<std::string> names;
    if (p)
      for (const auto& s : p->sections) names.push_back(s.name);
    return CopyList(names, buf, size);
  }
  const TProfileText::Section* s = p ? FindSection(*p, section) : nullptr;
  if (!key) {
    std::vector<std::string> keys;
    if (s)
      for (size_t i = s->header + 1; i < s->end; ++i) {
        std::string_view k, v;
        if (KeyOf(p->Line(i), k, v)) keys.emplace_back(k);
      }
    return CopyList(keys, buf, size);
  }
  if (s) {
    const size_t at = FindKey(*p, *s, key);
    if (at != std::string::npos) {
      std::string_view k, v;
      KeyOf(p->Line(at), k, v);
      return CopyOutTruncated(Unquote(v), buf, size);
    }
  }
  return CopyDefault(def, buf, size);
}

UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT def, LPCTSTR file) {
  char buf[256];
  DWORD n = GetPrivateProfileString(section, key, "", buf, sizeof buf, file);
  if (n == 0) return static_cast<UINT>(def);
  const char* p = buf;
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;
  }
  return static_cast<UINT>(neg ? -v : v);
}

DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buf, DWORD size, LPCTSTR file) {
  if (!buf || size == 0) return 0;
  std::vector<std::string> items;
  auto p = section ? LoadProfile(file) : nullptr;
  if (const TProfileText::Section* s = p ? FindSection(*p, section) : nullptr)
    for (size_t i = s->header + 1; i < s->end; ++i) {
      std::string_view k, v;
      if (KeyOf(p->Line(i), k, v)) items.push_back(std::string(k) + "=" + std::string(v));
    }
  return CopyList(items, buf, size);
}

DWORD GetPrivateProfileSectionNames(LPTSTR buf, DWORD size, LPCTSTR file) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, buf, size, file);
}

// Replaces the file with the old text edited, in the file's encoding (through the atomic
// writer), and keeps it as the text read; a failed write leaves no text of the file kept. A
// UTF-8 text is written as it is kept, in one piece.
static BOOL ReplaceProfileText(const std::string& host, const TProfileText& p, const std::vector<TEdit>& edits) {
  std::shared_ptr<TProfileText> q = Spliced(p, edits);
  std::string encoded;
  std::string_view bytes = q->text;
  if (q->encoding != kTextUtf8) {
    encoded = TextToFileBytes(q->text, q->encoding);
    bytes = encoded;
  }
  std::string win = HostToWindowsPath(host.c_str()).GetString();
  if (!WriteFileAtomically(win.c_str(), bytes.data(), bytes.size())) {
    const DWORD error = GetLastError();
    std::lock_guard<std::mutex> hold(g_CacheLock);
    Cache().erase(host);
    SetLastError(error);
    return FALSE;
  }
  StoreWritten(host, std::move(q));
  return TRUE;
}

namespace {

// One key to write: its section, its name and its value.
struct TKeyWrite {
  LPCTSTR section, key, value;
};

// Writes keys of one or more sections in one rewrite of the file: a key the file holds gets its
// new value in place; the keys a section lacks follow its last key in their order, and the
// sections the file lacks follow its last line in the order they are first named. The keys are
// distinct in their sections, the values not null; nothing holds a line end
// (ERROR_INVALID_PARAMETER otherwise, nothing written).
BOOL WriteProfileKeysLocked(const std::vector<TKeyWrite>& writes, const std::string& host);

BOOL WriteProfileKeys(const std::vector<TKeyWrite>& writes, LPCTSTR file) {
  for (size_t i = 0; i < writes.size(); ++i) {
    const TKeyWrite& w = writes[i];
    if (!w.section || !*w.section || !w.key || !*w.key || !w.value) return Fail(ERROR_INVALID_PARAMETER);
    // A line end inside a name or a value would make lines of its own: other keys, other sections.
    if (std::strpbrk(w.section, "\r\n") || std::strpbrk(w.key, "\r\n") || std::strpbrk(w.value, "\r\n"))
      return Fail(ERROR_INVALID_PARAMETER);
    for (size_t j = 0; j < i; ++j)
      if (Folded(TrimView(w.key)) == Folded(TrimView(writes[j].key)) &&
          Folded(TrimView(w.section)) == Folded(TrimView(writes[j].section)))
        return Fail(ERROR_INVALID_PARAMETER);
  }
  if (writes.empty()) return TRUE;
  std::string host;
  if (!ProfileHostPath(file, host)) return FALSE;
  ProfileLock lock(host);
  if (!lock.Held()) return FailErrno();
  return WriteProfileKeysLocked(writes, host);
}

// The rewrite of WriteProfileKeys, with the file's lock held by the caller.
BOOL WriteProfileKeysLocked(const std::vector<TKeyWrite>& writes, const std::string& host) {
  auto p = LoadText(host, true);
  if (!p) return FailErrno();
  const std::string_view text = p->text;
  const std::string eol = p->lines.empty() || p->lines.front().endSize == 0 ? "\r\n" : FirstLineEnd(text);
  auto lineEnd = [&](size_t i) { return p->lines[i].begin + p->lines[i].length; };
  // The edits as ranges [from, to) of the old text replaced by their text; they never overlap.
  std::vector<TEdit> edits;
  // The sections in the order they are first named, with the keys each lacks.
  struct Group {
    std::string name;  // folded
    LPCTSTR section;
    const TProfileText::Section* s;
    std::string added;
  };
  std::vector<Group> groups;
  for (const TKeyWrite& w : writes) {
    const std::string name = Folded(TrimView(w.section));
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.name == name; });
    if (g == groups.end()) g = groups.insert(groups.end(), Group{name, w.section, FindSection(*p, w.section), {}});
    const size_t at = g->s ? FindKey(*p, *g->s, w.key) : std::string::npos;
    if (at == std::string::npos) {
      g->added += Trim(w.key) + "=" + w.value + eol;
      continue;
    }
    // The key keeps its spelling and its line its end.
    std::string_view k, v;
    KeyOf(p->Line(at), k, v);
    std::string insert = std::string(k) + "=" + w.value;
    if (text.compare(p->lines[at].begin, lineEnd(at) - p->lines[at].begin, insert) != 0)
      edits.push_back({p->lines[at].begin, lineEnd(at), std::move(insert)});
  }
  // What goes after the last line: the keys of the section that ends with it, then the new
  // sections; a last line without its end gets one first.
  std::string atEnd, newSections;
  for (const Group& g : groups) {
    if (g.added.empty()) continue;
    if (!g.s) {
      newSections += "[" + Trim(g.section) + "]" + eol + g.added;
      continue;
    }
    size_t lastKey = g.s->header;
    for (size_t i = g.s->header + 1; i < g.s->end; ++i) {
      std::string_view k, v;
      if (KeyOf(p->Line(i), k, v)) lastKey = i;
    }
    const size_t at = lineEnd(lastKey) + p->lines[lastKey].endSize;
    if (at == text.size())
      atEnd += g.added;
    else
      edits.push_back({at, at, g.added});
  }
  if (!atEnd.empty() || !newSections.empty()) {
    const bool openEnd = !p->lines.empty() && p->lines.back().endSize == 0;
    edits.push_back({text.size(), text.size(), (openEnd ? eol : std::string()) + atEnd + newSections});
  }
  if (p->exists && edits.empty()) return TRUE;
  std::sort(edits.begin(), edits.end(), [](const TEdit& a, const TEdit& b) { return a.from < b.from; });
  return ReplaceProfileText(host, *p, edits);
}

}  // namespace

BOOL WritePrivateProfileKeys(LPCTSTR section, const LPCTSTR* keys, const LPCTSTR* values, int count, LPCTSTR file) {
  if (!section || !*section || count < 0 || (count && (!keys || !values))) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<TKeyWrite> writes;
  for (int i = 0; i < count; ++i) writes.push_back({section, keys[i], values[i]});
  if (std::strpbrk(section, "\r\n")) return Fail(ERROR_INVALID_PARAMETER);
  return WriteProfileKeys(writes, file);
}

BOOL UpdatePrivateProfileKeys(LPCTSTR section, const LPCTSTR* keys, int count, LPCTSTR file,
                              const std::function<bool(std::vector<std::string>& values)>& update) {
  if (!section || !*section || count < 0 || (count && !keys) || !update) return Fail(ERROR_INVALID_PARAMETER);
  if (std::strpbrk(section, "\r\n")) return Fail(ERROR_INVALID_PARAMETER);
  for (int i = 0; i < count; ++i)
    if (!keys[i] || !*keys[i] || std::strpbrk(keys[i], "\r\n")) return Fail(ERROR_INVALID_PARAMETER);
  std::string host;
  if (!ProfileHostPath(file, host)) return FALSE;
  ProfileLock lock(host);
  if (!lock.Held()) return FailErrno();
  std::vector<std::string> values(static_cast<size_t>(count));
  {
    auto p = LoadText(host, true);
    if (!p) return FailErrno();
    if (const TProfileText::Section* s = FindSection(*p, section))
      for (int i = 0; i < count; ++i) {
        const size_t at = FindKey(*p, *s, keys[i]);
        if (at == std::string::npos) continue;
        std::string_view k, v;
        KeyOf(p->Line(at), k, v);
        values[static_cast<size_t>(i)] = Unquote(v);
      }
  }
  // The moment between the read and the write that another writer would have to hit.
  PausePoint("profile-keys-read");
  if (!update(values)) return TRUE;
  if (values.size() > static_cast<size_t>(count)) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<TKeyWrite> writes;
  for (size_t i = 0; i < values.size(); ++i) {
    if (std::strpbrk(values[i].c_str(), "\r\n")) return Fail(ERROR_INVALID_PARAMETER);
    writes.push_back({section, keys[i], values[i].c_str()});
  }
  if (writes.empty()) return TRUE;
  return WriteProfileKeysLocked(writes, host);
}

BOOL WritePrivateProfileEntries(const LPCTSTR* sections, const LPCTSTR* keys, const LPCTSTR* values, int count,
                                LPCTSTR file) {
  if (count < 0 || (count && (!sections || !keys || !values))) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<TKeyWrite> writes;
  for (int i = 0; i < count; ++i) writes.push_back({sections[i], keys[i], values[i]});
  return WriteProfileKeys(writes, file);
}

BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR file) {
  if (!section || !*section) return Fail(ERROR_INVALID_PARAMETER);
  // A line end inside a name or a value would make lines of its own: other keys, other sections.
  for (LPCTSTR text : {section, key, value})
    if (text && std::strpbrk(text, "\r\n")) return Fail(ERROR_INVALID_PARAMETER);
  std::string host;
  if (!ProfileHostPath(file, host)) return FALSE;
  ProfileLock lock(host);
  if (!lock.Held()) return FailErrno();
  auto p = LoadText(host, true);
  if (!p) return FailErrno();
  const std::string_view text = p->text;
  // The new text: the old one with the range [from, to) replaced by 'insert'.
  size_t from = 0, to = 0;
  std::string insert;
  const std::string eol = p->lines.empty() || p->lines.front().endSize == 0 ? "\r\n" : FirstLineEnd(text);
  auto lineStart = [&](size_t i) { return i < p->lines.size() ? p->lines[i].begin : text.size(); };
  auto lineEnd = [&](size_t i) { return p->lines[i].begin + p->lines[i].length; };
  const TProfileText::Section* s = FindSection(*p, section);
  if (!key) {
    if (!s) return TRUE;
    from = lineStart(s->header);
    to = lineStart(s->end);
  } else if (!value) {
    if (!s) return TRUE;
    const size_t at = FindKey(*p, *s, key);
    if (at == std::string::npos) return TRUE;
    from = lineStart(at);
    to = lineStart(at + 1);
  } else if (!s) {
    from = to = text.size();
    if (!p->lines.empty() && p->lines.back().endSize == 0) insert = eol;
    insert += "[" + Trim(section) + "]" + eol + Trim(key) + "=" + value + eol;
  } else {
    const size_t at = FindKey(*p, *s, key);
    if (at != std::string::npos) {
      // The key keeps its spelling and its line its end.
      std::string_view k, v;
      KeyOf(p->Line(at), k, v);
      from = lineStart(at);
      to = lineEnd(at);
      insert = std::string(k) + "=" + value;
    } else {
      size_t lastKey = s->header;
      for (size_t i = s->header + 1; i < s->end; ++i) {
        std::string_view k, v;
        if (KeyOf(p->Line(i), k, v)) lastKey = i;
      }
      from = to = lineEnd(lastKey) + p->lines[lastKey].endSize;
      if (p->lines[lastKey].endSize == 0) insert = eol;
      insert += Trim(key) + "=" + value + eol;
    }
  }
  if (p->exists && text.compare(from, to - from, insert) == 0) return TRUE;
  return ReplaceProfileText(host, *p, {TEdit{from, to, std::move(insert)}});
}
