// CZQNBUtility: the wrapper of the transfer-utility library. It passes itself as the user pointer
// of every library call and turns each callback into one of its six virtual notifications, so a
// derived class receives the library's events as overrides. The notifications run on the
// library's thread; the base versions only trace.
#pragma once
#include <atomic>
#include <cstdint>

#include "outside/transferutil/qaptransutil.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The trace facility: the class of its trace objects and the trace function (no output).
class Debug {
public:
  virtual ~Debug();
};
void DebugTrace(LPCTSTR format, ...) __attribute__((format(printf, 1, 2)));

class CModuleInfo {
public:
  CModuleInfo() = default;
  CModuleInfo(LPCTSTR name, int value) : m_Value(value), m_Name(name ? name : "") {}
  virtual ~CModuleInfo();
  CString GetName() const { return m_Name; }
  int32_t m_Value = 0;
  CString m_Name;
};

// Owns its elements.
class CModuleInfoArray : public CArray<CModuleInfo*> {
public:
  CModuleInfoArray() = default;
  ~CModuleInfoArray();
  CModuleInfoArray(const CModuleInfoArray&) = delete;
  CModuleInfoArray& operator=(const CModuleInfoArray&) = delete;
  void RemoveAndDeleteAll();
  void Fill(const TLoggerModuleRecord* records, int count);
  CString GetNamesText() const;
};

// The library's functions, as the wrapper calls them. Another table may be put in place
// (null restores the library).
struct TZqnFunctions {
  int (*OpenConnection)(int, const char*, const char*, const char*, ZQN_OPEN_CALLBACK, void*);
  int (*UploadLoggers)(int, const char*, ZQN_RESULT_CALLBACK, void*, const char*, ZQN_PROGRESS_CALLBACK);
  int (*GetLoggerNames)(int, ZQN_NAMES_CALLBACK, void*);
  int (*Convert)(int, int, const char*, const char*, const char*);
  int (*CloseConnection)(int);
  int (*Cancel)(int);
  int (*ReleaseUser)(void*);
};
const TZqnFunctions& ZqnLibrary();
void SetZqnLibrary(const TZqnFunctions* functions);

class CZQNBUtility {
public:
  CZQNBUtility();
  virtual ~CZQNBUtility();
  CZQNBUtility(const CZQNBUtility&) = delete;
  CZQNBUtility& operator=(const CZQNBUtility&) = delete;

  // Notifications (library thread).
  virtual void OnQapConnectionOpened(int result);
  virtual void OnModulesUploaded(int result);
  virtual void OnModuleUploaded(int result);
  virtual void OnAllUploaded(int result);
  virtual void OnProceedingInfo(int a, int b, int c, CString text);
  virtual void OnNamesGot(int result);

  int OpenConnection(int timeOut, LPCTSTR remoteText, LPCTSTR deviceParameters, LPCTSTR cpuParameters);
  int UploadLoggers(LPCTSTR name, LPCTSTR outputFile);
  int GetLoggerNames();
  int ConvertToJTL(LPCTSTR inputFile, LPCTSTR outputFile, LPCTSTR logTextFile);
  int ConvertToCSV(LPCTSTR inputFile, LPCTSTR outputFile, LPCTSTR logTextFile);
  int ConvertToHTM(LPCTSTR inputFile, LPCTSTR outputFile, LPCTSTR logTextFile);
  void CloseConnection();
  int Cancel();
  void ClearModuleInfos();
  void AddModuleInfo(const TLoggerModuleRecord& record);
  int UploadAll(int value, LPCTSTR a, LPCTSTR b, LPCTSTR c, LPCTSTR d);
  int UploadLogger(LPCTSTR name, int value, LPCTSTR a, LPCTSTR b, LPCTSTR c, LPCTSTR d);

  int GetHandle() const { return m_Handle.load(); }
  const CModuleInfoArray& GetModuleInfos() const { return m_ModuleInfos; }

  // The library's callbacks; user is the wrapper.
  static int OpenConnectionCallback(int result, int handle, void* user);
  static int ModulesUploadedCallback(int result, void* user);
  static int ProceedingInfoCallback(void* user, int a, int b, int c, TZqnProgressText text);
  static int NamesGotCallback(int result, void* user, int count, const TLoggerModuleRecord* records);
  static int ModuleUploadedCallback(int result, void* user);
  static int AllUploadedCallback(int result, void* user, int count, const TLoggerModuleRecord* records);

protected:
  // After this no callback reaches the object; one running on another thread is waited for
  // (the main thread keeps handling messages meanwhile, so a callback that sends to a window
  // of this thread ends). A derived class calls it first in its destructor.
  void ReleaseCallbacks();

  // Written by the open callback (library thread), read by the owner's thread.
  std::atomic<int32_t> m_Handle{0};
  CModuleInfoArray m_ModuleInfos;
};
