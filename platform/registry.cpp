// The registry in a file-backed store of the layer: keys, values and their files.
#include "platform/registry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "platform/environ.h"
#include "platform/hostutil.h"
#include "platform/kernelobj.h"
#include "platform/paths.h"

namespace {

// Keeps no registry data in memory between calls. A call that reads or changes data turns its
// handle into a root index and a path with Resolve, parses that root's whole text file into a
// Store with Load, and works on this copy. Calls that change something take a StoreLock before
// Load and hold it until Save has replaced the file, since a change made to a copy loaded earlier
// would overwrite what another process saved in between. Handles carry only a root and a path, so
// a key deleted elsewhere is noticed at the next lookup.
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};
// The list is flat: a key's place in the tree is given by its path alone. The entry with an empty
// path, where there is one, holds the values set directly on the root.
struct Key {
  std::string path;  // below the root, components joined by "\"
  std::vector<Value> values;
};
struct Store {
  std::vector<Key> keys;
};

// What a key handle refers to. It holds no pointer into a Store, because each call builds its own
// Store and drops it at the end.
class KeyObject : public KObject {
public:
  KeyObject(int root, std::string path) : KObject(KObjectKind::RegKey), root(root), path(std::move(path)) {}
  int root;
  std::string path;
};

// Indexed by RootIndex, so the order must follow the numeric order of the HKEY_ constants; the
// names also become the file names.
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Maps the four predefined handles to 0..3, e.g. 0x80000002 to 2, which is HKEY_LOCAL_MACHINE in
// kRootNames. Other handles give -1 and have to be looked up as kernel objects.
int RootIndex(HKEY key) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  if (v >= 0x80000000u && v <= 0x80000003u) return static_cast<int>(v - 0x80000000u);
  return -1;
}

// Root index and path of a key handle; false for an unknown handle.
bool Resolve(HKEY key, int& root, std::string& path) {
  // A predefined root needs no object and stands for the empty path. For an unknown handle, root
  // stays -1 and must not be used as an index.
  root = RootIndex(key);
  if (root >= 0) {
    path.clear();
    return true;
  }
  auto k = LookupKObjectAs<KeyObject>(key, KObjectKind::RegKey);
  if (!k) return false;
  root = k->root;
  path = k->path;
  return true;
}

// Drops empty components, so leading, trailing and doubled backslashes do not matter:
// "\Software\\Demo\" becomes "Software\Demo". Null gives an empty path, which means the key
// itself.
std::string NormalizePath(const char* sub) {
  std::string r, comp;
  std::string s = sub ? sub : "";
  // Runs one step past the last character so that the final component is flushed like the others.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\\') {
      if (!comp.empty()) {
        if (!r.empty()) r += '\\';
        r += comp;
      }
      comp.clear();
    } else {
      comp += s[i];
    }
  }
  return r;
}

// An empty side adds no separator, so paths directly below a root do not start with a backslash.
std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "\\" + b;
}

std::string StoreFolder() {
  const char* d = getenv("QAPT_REGISTRY_DIR");
  // Only an absolute path is accepted from the environment; an empty or relative one falls through
  // to the default folder.
  if (d && *d == '/') return d;
  return GetHostAppDataFolder() + "/qaptransfer/registry";
}

std::string StoreFile(int root) { return StoreFolder() + "/" + kRootNames[root] + ".reg"; }

// Encodes the characters that would break the line and tab structure of the file, and '%' itself
// so that Unescape can reverse it. A tab in a name becomes "%09" and "50%" becomes "50%25".
std::string Escape(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r' || c == '\0') {
      // Room for '%', two hex digits and the terminating NUL.
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      r += buf;
    } else {
      r += c;
    }
  }
  return r;
}

std::string Unescape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' with fewer than two characters after it is kept as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      r += static_cast<char>(strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

// Two digits per byte, high half first, so 0x4F becomes "4f". Value data can then hold tabs,
// newlines and NULs without any escaping.
std::string ToHex(const std::string& data) {
  static const char hex[] = "0123456789abcdef";
  std::string r;
  for (unsigned char c : data) {
    r += hex[c >> 4];
    r += hex[c & 15];
  }
  return r;
}

std::string FromHex(const std::string& h) {
  std::string r;
  // Takes whole pairs only; a single digit left at the end is ignored.
  for (size_t i = 0; i + 1 < h.size(); i += 2) r += static_cast<char>(strtoul(h.substr(i, 2).c_str(), nullptr, 16));
  return r;
}

// Returns at least one field, even for an empty line, which is why Load may look at f[0]
// unchecked. Adjacent tabs give an empty field, as needed for the default value, whose name is
// empty.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> f;
  size_t pos = 0;
  for (;;) {
    size_t t = line.find('\t', pos);
    f.push_back(line.substr(pos, t == std::string::npos ? std::string::npos : t - pos));
    if (t == std::string::npos) break;
    pos = t + 1;
  }
  return f;
}

// Text form: "K<tab>path" lines, each followed by "V<tab>name<tab>type<tab>hex" lines.
Store Load(int root) {
  Store st;
  std::string data;
  // A root that has never been saved has no file and reads as an empty store.
  if (!ReadHostFile(StoreFile(root), data)) return st;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    // The last line may lack its newline; it then runs to the end of the data.
    if (nl == std::string::npos) nl = data.size();
    std::string line = data.substr(pos, nl - pos);
    pos = nl + 1;
    auto f = SplitTabs(line);
    // Lines of another kind, such as the heading that Save writes, match neither branch and are
    // skipped.
    if (f[0] == "K" && f.size() >= 2) {
      // A value line belongs to the key line most recently read, so the order of lines carries
      // meaning. Value lines before the first key are dropped.
      st.keys.push_back({Unescape(f[1]), {}});
    } else if (f[0] == "V" && f.size() >= 4 && !st.keys.empty()) {
      Value v;
      v.name = Unescape(f[1]);
      v.type = static_cast<DWORD>(strtoul(f[2].c_str(), nullptr, 10));
      v.data = FromHex(f[3]);
      st.keys.back().values.push_back(std::move(v));
    }
  }
  return st;
}

// Writes the complete store, not just the change, so the Store passed in must come from a Load
// made under the same StoreLock.
bool Save(int root, const Store& st) {
  std::string out = "# registry store of the layer\n";
  for (const auto& k : st.keys) {
    out += "K\t" + Escape(k.path) + "\n";
    for (const auto& v : k.values) out += "V\t" + Escape(v.name) + "\t" + std::to_string(v.type) + "\t" + ToHex(v.data) + "\n";
  }
  if (!MakeHostDirs(StoreFolder(), 0700)) return false;
  // The atomic writer is given a Windows path, so the host path is converted first.
  std::string win = HostToWindowsPath(StoreFile(root).c_str()).GetString();
  return WriteFileAtomically(win.c_str(), out.data(), out.size());
}

// Exclusive lock on one root, held for the object's lifetime. It uses a separate ".lock" file
// because saving replaces the data file by a rename, and a lock on the old file would not stop
// someone who opens the new one. Each object opens its own descriptor, so two threads of one
// process exclude each other too.
class StoreLock {
public:
  explicit StoreLock(int root) {
    MakeHostDirs(StoreFolder(), 0700);
    m_fd = open((StoreFile(root) + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd >= 0)
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~StoreLock() {
    // Closing the descriptor releases the flock.
    if (m_fd >= 0) close(m_fd);
  }

private:
  int m_fd = -1;
};

// The pointer leads into st.keys and is invalid once a key is added or erased. An empty path finds
// only the stored entry for the root's own values.
Key* FindKey(Store& st, const std::string& path) {
  for (auto& k : st.keys)
    if (EqualNoCaseAscii(k.path, path)) return &k;
  return nullptr;
}

// Null and "" both mean the default value, which is stored under an empty name.
Value* FindValue(Key& k, const char* name) {
  std::string n = name ? name : "";
  for (auto& v : k.values)
    if (EqualNoCaseAscii(v.name, n)) return &v;
  return nullptr;
}

// The root exists even when no entry for it is stored.
bool KeyExists(Store& st, const std::string& path) { return path.empty() || FindKey(st, path) != nullptr; }

// Direct subkey names of 'path' in creation order.
std::vector<std::string> SubKeys(const Store& st, const std::string& path) {
  std::vector<std::string> r;
  for (const auto& k : st.keys) {
    std::string rest;
    if (path.empty()) {
      // The root's own entry gives an empty rest here and is filtered out below.
      rest = k.path;
    } else {
      // Requires the parent's path, a backslash and at least one more character. For parent
      // "Soft", the key "Software\X" fails because position 4 holds 'w'.
      if (k.path.size() <= path.size() + 1 || k.path[path.size()] != '\\' ||
          !EqualNoCaseAscii(std::string_view(k.path).substr(0, path.size()), path))
        continue;
      rest = k.path.substr(path.size() + 1);
    }
    // A backslash in the rest means a deeper descendant, not a direct subkey.
    if (!rest.empty() && rest.find('\\') == std::string::npos) r.push_back(rest);
  }
  return r;
}

HKEY NewKeyHandle(int root, const std::string& path) {
  return static_cast<HKEY>(RegisterKObject(std::make_shared<KeyObject>(root, path)));
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  int root;
  std::string base;
  if (!Resolve(key, root, base)) return ERROR_INVALID_HANDLE;
  // An empty subKey opens the same key again under a new handle.
  std::string path = Join(base, NormalizePath(subKey));
  Store st = Load(root);
  Key* k = path.empty() ? nullptr : FindKey(st, path);
  if (!path.empty() && !k) return ERROR_FILE_NOT_FOUND;
  *result = NewKeyHandle(root, k ? k->path : path);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD, LPTSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                    LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  int root;
  std::string base;
  if (!Resolve(key, root, base)) return ERROR_INVALID_HANDLE;
  std::string rel = NormalizePath(subKey);
  std::string path = Join(base, rel);
  StoreLock lock(root);
  Store st = Load(root);
  bool created = false;
  std::string built;
  std::string actual;
  size_t pos = 0;
  // Walks the path one component at a time and adds every missing ancestor. 'actual' collects the
  // path in its stored case: creating "software\Demo" below an existing "Software" adds
  // "Software\Demo". After the last component pos is size + 1, which ends the loop.
  while (pos <= path.size() && !path.empty()) {
    size_t sep = path.find('\\', pos);
    if (sep == std::string::npos) sep = path.size();
    std::string comp = path.substr(pos, sep - pos);
    built = Join(built, comp);
    Key* k = FindKey(st, built);
    if (!k) {
      st.keys.push_back({Join(actual, comp), {}});
      created = true;
      actual = Join(actual, comp);
    } else {
      actual = k->path;
    }
    built = actual;
    pos = sep + 1;
  }
  // When nothing was added the file is not rewritten.
  if (created && !Save(root, st)) return ERROR_ACCESS_DENIED;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewKeyHandle(root, actual);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (RootIndex(key) >= 0) return ERROR_SUCCESS;
  // The lookup by kind ensures that a handle to some other kind of object is refused rather than
  // unregistered.
  auto k = LookupKObjectAs<KeyObject>(key, KObjectKind::RegKey);
  if (!k) return ERROR_INVALID_HANDLE;
  UnregisterKObject(key);
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCTSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  int root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  Store st = Load(root);
  Key* k = FindKey(st, path);
  if (!k) return ERROR_FILE_NOT_FOUND;
  Value* v = FindValue(*k, name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  std::string bytes = v->data;
  // Strings are stored without their NUL; it is added back here and counted in the size, so "abc"
  // needs 4 bytes.
  if (v->type == REG_SZ || v->type == REG_EXPAND_SZ) bytes.push_back('\0');
  if (type) *type = v->type;
  // The type has already been delivered, so a caller may ask for it alone with data and size both
  // null.
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD need = static_cast<DWORD>(bytes.size());
  if (!data) {
    *size = need;
    return ERROR_SUCCESS;
  }
  if (*size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  memcpy(data, bytes.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, LPCTSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  int root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Drops the terminator and whatever follows it, matching the query side, which appends exactly
    // one NUL.
    size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
  } else if (type == REG_DWORD && size != 4) {
    return ERROR_INVALID_PARAMETER;
  }
  StoreLock lock(root);
  Store st = Load(root);
  Key* k = FindKey(st, path);
  if (!k) {
    if (!path.empty()) return ERROR_FILE_NOT_FOUND;  // the key was deleted meanwhile
    // The first value set on a root itself creates the entry with the empty path. The insertion
    // moves the other keys, so k is taken afterwards.
    st.keys.insert(st.keys.begin(), Key{"", {}});
    k = &st.keys.front();
  }
  Value* v = FindValue(*k, name);
  if (!v) {
    k->values.push_back({name ? name : "", type, bytes});
  } else {
    // Overwriting keeps the value's position and the case of its original name.
    v->type = type;
    v->data = bytes;
  }
  return Save(root, st) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegDeleteValue(HKEY key, LPCTSTR name) {
  int root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  StoreLock lock(root);
  Store st = Load(root);
  Key* k = FindKey(st, path);
  if (!k) return ERROR_FILE_NOT_FOUND;
  for (auto it = k->values.begin(); it != k->values.end(); ++it) {
    if (EqualNoCaseAscii(it->name, name ? name : "")) {
      // The erase invalidates the iterator, so the function returns without continuing the loop.
      k->values.erase(it);
      return Save(root, st) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKey(HKEY key, LPCTSTR subKey) {
  int root;
  std::string base;
  if (!Resolve(key, root, base)) return ERROR_INVALID_HANDLE;
  std::string path = Join(base, NormalizePath(subKey));
  // A root itself cannot be deleted.
  if (path.empty()) return ERROR_ACCESS_DENIED;
  StoreLock lock(root);
  Store st = Load(root);
  Key* k = FindKey(st, path);
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (!SubKeys(st, k->path).empty()) return ERROR_ACCESS_DENIED;
  // Turns the pointer from FindKey into an index, as erase needs an iterator. The key's values are
  // stored inside it and go with it.
  st.keys.erase(st.keys.begin() + (k - st.keys.data()));
  return Save(root, st) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, LPDWORD nameLen, LPDWORD, LPTSTR cls, LPDWORD clsLen,
                  LPFILETIME lastWrite) {
  int root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  if (!name || !nameLen) return ERROR_INVALID_PARAMETER;
  Store st = Load(root);
  if (!KeyExists(st, path)) return ERROR_FILE_NOT_FOUND;
  auto subs = SubKeys(st, path);
  if (index >= subs.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& s = subs[index];
  // The buffer must also hold the NUL: a name of 5 characters needs *nameLen of at least 6, and 5
  // is returned.
  if (*nameLen < s.size() + 1) return ERROR_MORE_DATA;
  memcpy(name, s.c_str(), s.size() + 1);
  *nameLen = static_cast<DWORD>(s.size());
  if (cls && clsLen && *clsLen) {
    cls[0] = '\0';
    *clsLen = 0;
  }
  // The store keeps no modification times, so a zero time is reported.
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPTSTR name, LPDWORD nameLen, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD dataLen) {
  int root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  if (!name || !nameLen) return ERROR_INVALID_PARAMETER;
  Store st = Load(root);
  Key* k = FindKey(st, path);
  // A root without its own entry exists but has no values, whereas any other missing key has been
  // deleted.
  if (!k) return path.empty() ? ERROR_NO_MORE_ITEMS : ERROR_FILE_NOT_FOUND;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = k->values[index];
  if (*nameLen < v.name.size() + 1) return ERROR_MORE_DATA;
  memcpy(name, v.name.c_str(), v.name.size() + 1);
  *nameLen = static_cast<DWORD>(v.name.size());
  if (type) *type = v.type;
  std::string bytes = v.data;
  if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) bytes.push_back('\0');
  if (dataLen) {
    // The name and type have already been written by this point; only the data is held back when
    // its buffer is too small.
    if (data && *dataLen < bytes.size()) {
      *dataLen = static_cast<DWORD>(bytes.size());
      return ERROR_MORE_DATA;
    }
    if (data) memcpy(data, bytes.data(), bytes.size());
    *dataLen = static_cast<DWORD>(bytes.size());
  }
  return ERROR_SUCCESS;
}
