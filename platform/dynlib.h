// Dynamic libraries over dlopen/dlsym.
//
// LoadLibrary takes Windows path text or a bare file name. A bare name is looked for in the
// program folder first, then by the host's own search. When the named file does not exist, a name
// ending in ".dll" is also tried as "lib<base>.so" and "<base>.so" in the same folder (the host's
// spelling of a shared object). The names kernel32.dll and psapi.dll (any folder, any case) give
// built-in modules whose GetProcAddress yields the layer's own tool-help functions
// (CreateToolhelp32Snapshot, Process32First, Process32Next, GetModuleFileNameExA); advapi32.dll
// gives OpenSCManagerA, OpenServiceA and CloseServiceHandle over the layer's service table.
#pragma once
#include "platform/types.h"

typedef void (*FARPROC)();

// Null with ERROR_MOD_NOT_FOUND when it cannot be loaded.
HMODULE LoadLibrary(LPCTSTR name);
// TRUE when LoadLibrary of this path (Windows path text with a folder) would find a file: the
// file itself or one of its shared-object spellings.
BOOL LibraryFileExists(LPCTSTR path);
// Null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// Owner of a loaded library: frees it once, when destroyed, given another or closed; moved, not
// copied.
class CLibrary {
public:
  CLibrary() = default;
  explicit CLibrary(HMODULE module) : m_module(module) {}
  ~CLibrary() { Reset(); }
  CLibrary(const CLibrary&) = delete;
  CLibrary& operator=(const CLibrary&) = delete;
  CLibrary(CLibrary&& other) noexcept : m_module(other.Release()) {}
  CLibrary& operator=(CLibrary&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  HMODULE Get() const { return m_module; }
  explicit operator bool() const { return m_module != nullptr; }
  HMODULE Release() {
    HMODULE m = m_module;
    m_module = nullptr;
    return m;
  }
  void Reset(HMODULE module = nullptr) {
    HMODULE old = Release();
    m_module = module;
    if (old) ::FreeLibrary(old);
  }
  // Frees the library now; FALSE when that fails or none was held.
  BOOL Close() {
    HMODULE old = Release();
    return old ? ::FreeLibrary(old) : FALSE;
  }

private:
  HMODULE m_module = nullptr;
};
// The last loader message (dlerror text) of this thread, for diagnostics.
const char* GetLastLoaderError();
