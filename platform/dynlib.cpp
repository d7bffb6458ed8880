// Dynamic libraries over dlopen/dlsym: loading by Windows path or bare name, symbols, freeing.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <cstring>
#include <map>
#include <vector>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "platform/environ.h"
#include "platform/hostutil.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/service.h"

namespace {

// Loads libraries by trying candidate host paths with dlopen and hands out handles that are keys
// into g_modules, not addresses. Three system names skip dlopen and become built-in entries, whose
// functions come from BuiltinProc instead of dlsym. A successful LoadLibrary ends in Register,
// which counts repeated loads in refs; FreeLibrary counts them down and closes at zero. g_modules
// and g_next are used under g_lock, while the dlopen message is kept per thread.
struct Module {
  void* dl = nullptr;     // dlopen handle, or null for a built-in module
  int builtin = 0;        // 1 kernel32, 2 psapi, 3 advapi32
  std::string host;
  unsigned refs = 0;
};

std::mutex g_lock;
std::map<uintptr_t, Module> g_modules;  // key: module handle value
// Keys go up by 16 (0x10000, then 0x10010) and are not handed out again after a free, so a stale
// handle is not mistaken for a newer module.
uintptr_t g_next = 0x10000;
thread_local std::string t_loaderError;

bool FileExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileNameOf(const std::string& s) {
  size_t sep = s.find_last_of("\\/");
  return sep == std::string::npos ? s : s.substr(sep + 1);
}

// Host candidates for a library file: the file itself, then the shared-object spellings.
void AddCandidates(std::vector<std::string>& out, const std::string& hostPath) {
  out.push_back(hostPath);
  std::string name = FileNameOf(hostPath);
  std::string dir = hostPath.substr(0, hostPath.size() - name.size());
  // More than four characters, so that a plain ".dll" yields no empty base. "/opt/Foo.DLL" gives
  // itself, "/opt/libFoo.so" and "/opt/Foo.so", tried in that order.
  if (name.size() > 4 && EqualNoCaseAscii(std::string_view(name).substr(name.size() - 4), ".dll")) {
    std::string base = name.substr(0, name.size() - 4);
    out.push_back(dir + "lib" + base + ".so");
    out.push_back(dir + base + ".so");
  }
}

// Built-in modules: the layer's own tool-help functions.
FARPROC BuiltinProc(int which, const std::string& name) {
  if (which == 1) {
    if (name == "CreateToolhelp32Snapshot") return reinterpret_cast<FARPROC>(&CreateToolhelp32Snapshot);
    if (name == "Process32First") return reinterpret_cast<FARPROC>(&Process32First);
    if (name == "Process32Next") return reinterpret_cast<FARPROC>(&Process32Next);
    if (name == "K32GetModuleFileNameExA") return reinterpret_cast<FARPROC>(&GetModuleFileNameEx);
  }
  if (which == 2 && (name == "GetModuleFileNameExA" || name == "GetModuleFileNameEx"))
    return reinterpret_cast<FARPROC>(&GetModuleFileNameEx);
  if (which == 3) {
    // The service functions over the layer's service table.
    if (name == "OpenSCManagerA") return reinterpret_cast<FARPROC>(&OpenSCManager);
    if (name == "OpenServiceA") return reinterpret_cast<FARPROC>(&OpenService);
    if (name == "CloseServiceHandle") return reinterpret_cast<FARPROC>(&CloseServiceHandle);
  }
  return nullptr;
}

// Takes over the dlopen reference in m. An entry keeps one such reference however often it is
// loaded: the second load makes refs 2 and gives the extra one back, so two FreeLibrary calls are
// needed before the library is closed.
HMODULE Register(Module m) {
  std::lock_guard<std::mutex> lk(g_lock);
  for (auto& [key, mod] : g_modules) {
    if ((m.dl && mod.dl == m.dl) || (m.builtin && mod.builtin == m.builtin)) {
      ++mod.refs;
      if (m.dl) dlclose(m.dl);  // dlopen counted it once more
      return reinterpret_cast<HMODULE>(key);
    }
  }
  uintptr_t key = g_next;
  g_next += 16;
  m.refs = 1;
  g_modules.emplace(key, std::move(m));
  return reinterpret_cast<HMODULE>(key);
}

}  // namespace

HMODULE LoadLibrary(LPCTSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string n = name;
  std::string file = FileNameOf(n);
  // Compared by file name alone and before any path is resolved, so a real file of that name is
  // not loaded.
  if (EqualNoCaseAscii(file, "kernel32.dll") || EqualNoCaseAscii(file, "psapi.dll") ||
      EqualNoCaseAscii(file, "advapi32.dll")) {
    Module m;
    m.builtin = EqualNoCaseAscii(file, "kernel32.dll") ? 1 : EqualNoCaseAscii(file, "psapi.dll") ? 2 : 3;
    m.host = GetHostSystemFolder() + "/" + LowerAscii(file);
    return Register(std::move(m));
  }
  std::vector<std::string> candidates;
  // A drive prefix such as "C:x.dll" makes it a path even without a separator.
  bool bare = n.find_first_of("\\/") == std::string::npos && !(n.size() >= 2 && n[1] == ':');
  if (bare) {
    AddCandidates(candidates, GetHostProgramFolder() + "/" + n);
  } else {
    std::string host;
    if (WindowsToHostPath(n.c_str(), host)) AddCandidates(candidates, host);
  }
  for (const auto& c : candidates) {
    if (!FileExists(c)) continue;
    // RTLD_NOW makes unresolved functions fail here, where the next candidate can still be tried,
    // not at their first call.
    void* dl = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
      const char* e = dlerror();
      t_loaderError = e ? e : "";
      continue;
    }
    Module m;
    m.dl = dl;
    m.host = c;
    return Register(std::move(m));
  }
  if (bare) {
    if (void* dl = dlopen(n.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      Module m;
      m.dl = dl;
      m.host = n;
      return Register(std::move(m));
    }
    const char* e = dlerror();
    t_loaderError = e ? e : "";
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL LibraryFileExists(LPCTSTR path) {
  if (!path || !*path) return FALSE;
  std::string host;
  if (!WindowsToHostPath(path, host)) return FALSE;
  std::vector<std::string> candidates;
  AddCandidates(candidates, host);
  for (const auto& c : candidates)
    if (FileExists(c)) return TRUE;
  return FALSE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Held through dlsym so that a FreeLibrary on another thread cannot close the library between
  // the two steps.
  std::lock_guard<std::mutex> lk(g_lock);
  auto it = g_modules.find(reinterpret_cast<uintptr_t>(module));
  if (it == g_modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FARPROC p = nullptr;
  if (it->second.builtin) {
    p = BuiltinProc(it->second.builtin, name);
  } else {
    void* sym = dlsym(it->second.dl, name);
    static_assert(sizeof(sym) == sizeof(p));
    // The bytes are copied because dlsym returns an object pointer and a function pointer is
    // wanted.
    memcpy(&p, &sym, sizeof p);
  }
  if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
  return p;
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto it = g_modules.find(reinterpret_cast<uintptr_t>(module));
  if (it == g_modules.end()) return Fail(ERROR_INVALID_HANDLE);
  if (--it->second.refs == 0) {
    if (it->second.dl) dlclose(it->second.dl);
    g_modules.erase(it);
  }
  return TRUE;
}

// The pointer is good until a later failed dlopen on this thread replaces the text; a successful
// load does not clear it.
const char* GetLastLoaderError() { return t_loaderError.c_str(); }

bool GetLoadedModuleHostPath(HMODULE module, std::string& host) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto it = g_modules.find(reinterpret_cast<uintptr_t>(module));
  if (it == g_modules.end()) return false;
  // For a library found by the host's own search this is the bare name that was loaded, not a
  // path.
  host = it->second.host;
  return true;
}
