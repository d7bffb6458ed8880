/*
 * Requests leave through a replaceable table of library functions and carry the connection handle
 * kept in m_Handle. Their results come back through the static callbacks, which turn the user
 * pointer back into the object, store what arrived and then call the matching virtual
 * notification. OpenConnection has to come first, because the handle used by the other requests is
 * set only by its callback. Teardown runs the other way round: callbacks are cut off, then the
 * connection is closed, then the module list is freed.
 */
#include "controller/zqnbutility.h"

#include <cstring>

#include "platform/thread.h"
#include "platform/win/app.h"

namespace {

int ReleaseUserOfLibrary(void* user) { return ZQN_ReleaseUser(user); }

// The entries are matched by position, so their order must follow the fields of TZqnFunctions.
// CloseConnection and Cancel have the same type, so swapping them would still compile.
const TZqnFunctions kLibrary = {ZQN_OpenConnection, ZQN_UploadLoggers, ZQN_GetLoggerNames, ZQN_Convert,
                                ZQN_CloseConnection, ZQN_Cancel, ReleaseUserOfLibrary};
// Atomic because one thread may swap the table while another makes a call. Only the pointer is
// held, so a table put in place must outlive its use.
std::atomic<const TZqnFunctions*> g_Functions{&kLibrary};

// The cast is valid only for a pointer that was passed as CZQNBUtility*, as "this" is in the
// requests below.
CZQNBUtility* Self(void* user) { return static_cast<CZQNBUtility*>(user); }

}  // namespace

const TZqnFunctions& ZqnLibrary() { return *g_Functions.load(); }
void SetZqnLibrary(const TZqnFunctions* functions) { g_Functions = functions ? functions : &kLibrary; }

Debug::~Debug() = default;
void DebugTrace(LPCTSTR format, ...) { (void)format; }

CModuleInfo::~CModuleInfo() = default;

CModuleInfoArray::~CModuleInfoArray() { RemoveAndDeleteAll(); }

void CModuleInfoArray::RemoveAndDeleteAll() {
  for (int i = 0; i < GetSize(); ++i) delete GetAt(i);
  RemoveAll();
}

// The old elements go in every case, so null records or a count of 0 leave an empty array.
void CModuleInfoArray::Fill(const TLoggerModuleRecord* records, int count) {
  RemoveAndDeleteAll();
  for (int i = 0; records && i < count; ++i) {
    // strnlen stops at the end of the field, so a name that fills it without a terminating NUL is
    // still read within bounds.
    CString name(records[i].name, static_cast<int>(strnlen(records[i].name, sizeof records[i].name)));
    Add(new CModuleInfo(name, records[i].value));
  }
}

// Commas stand only between names: A, B and C give "A,B,C", and an empty array gives an empty
// text.
CString CModuleInfoArray::GetNamesText() const {
  CString text;
  for (int i = 0; i < GetSize(); ++i) {
    if (i) text += ",";
    text += GetAt(i)->GetName();
  }
  return text;
}

CZQNBUtility::CZQNBUtility() = default;

// When this runs, the derived part is already gone and a late callback would reach only the base
// notifications, which is why a derived destructor must release the callbacks itself. Releasing
// them before the rest also keeps a callback from storing a handle after the close or adding
// modules while the list is being deleted.
CZQNBUtility::~CZQNBUtility() {
  ReleaseCallbacks();
  CloseConnection();
  m_ModuleInfos.RemoveAndDeleteAll();
}

void CZQNBUtility::ReleaseCallbacks() {
  // A result above 0 means the object is still in use, so the call is repeated after a pause of 1
  // ms. Message handlers can run inside this loop when it is on the main thread.
  while (ZqnLibrary().ReleaseUser(this) > 0) {
    if (WinLayerReady() && IsMainThread())
      PumpMessages();
    ::Sleep(1);
  }
}

void CZQNBUtility::OnQapConnectionOpened(int result) { DebugTrace("OnQapConnectionOpened(%d)", result); }
void CZQNBUtility::OnModulesUploaded(int result) { DebugTrace("OnModulesUploaded(%d)", result); }
void CZQNBUtility::OnModuleUploaded(int result) { DebugTrace("OnModuleUploaded(%d)", result); }
void CZQNBUtility::OnAllUploaded(int result) { DebugTrace("OnAllUploaded(%d)", result); }
void CZQNBUtility::OnProceedingInfo(int a, int b, int c, CString text) {
  // A CString object cannot go through the variable arguments as %s, hence GetString.
  DebugTrace("OnProceedingInfo(%d, %d, %d, %s)", a, b, c, text.GetString());
}
void CZQNBUtility::OnNamesGot(int result) { DebugTrace("OnNamesGot(%d)", result); }

// The return value is the library's direct answer, not the handle. Until OpenConnectionCallback
// has stored one, the other requests pass 0.
int CZQNBUtility::OpenConnection(int timeOut, LPCTSTR remoteText, LPCTSTR deviceParameters, LPCTSTR cpuParameters) {
  return ZqnLibrary().OpenConnection(timeOut, remoteText, deviceParameters, cpuParameters, &OpenConnectionCallback,
                                     this);
}

int CZQNBUtility::UploadLoggers(LPCTSTR name, LPCTSTR outputFile) {
  return ZqnLibrary().UploadLoggers(m_Handle.load(), name, &ModulesUploadedCallback, this, outputFile,
                                    &ProceedingInfoCallback);
}

int CZQNBUtility::GetLoggerNames() { return ZqnLibrary().GetLoggerNames(m_Handle.load(), &NamesGotCallback, this); }

int CZQNBUtility::ConvertToJTL(LPCTSTR inputFile, LPCTSTR outputFile, LPCTSTR logTextFile) {
  return ZqnLibrary().Convert(m_Handle.load(), ZQN_CONVERT_JTL, inputFile, outputFile, logTextFile);
}

int CZQNBUtility::ConvertToCSV(LPCTSTR inputFile, LPCTSTR outputFile, LPCTSTR logTextFile) {
  return ZqnLibrary().Convert(m_Handle.load(), ZQN_CONVERT_CSV, inputFile, outputFile, logTextFile);
}

int CZQNBUtility::ConvertToHTM(LPCTSTR inputFile, LPCTSTR outputFile, LPCTSTR logTextFile) {
  return ZqnLibrary().Convert(m_Handle.load(), ZQN_CONVERT_HTML, inputFile, outputFile, logTextFile);
}

void CZQNBUtility::CloseConnection() {
  // Reading and clearing in one step lets just one caller get the handle, so a second call, such
  // as the destructor's after an explicit close, finds 0 and does nothing.
  int handle = m_Handle.exchange(0);
  if (handle != 0) ZqnLibrary().CloseConnection(handle);
}

int CZQNBUtility::Cancel() { return ZqnLibrary().Cancel(m_Handle.load()); }

void CZQNBUtility::ClearModuleInfos() { m_ModuleInfos.RemoveAndDeleteAll(); }

void CZQNBUtility::AddModuleInfo(const TLoggerModuleRecord& record) {
  CString name(record.name, static_cast<int>(strnlen(record.name, sizeof record.name)));
  m_ModuleInfos.Add(new CModuleInfo(name, record.value));
}

int CZQNBUtility::UploadAll(int, LPCTSTR, LPCTSTR, LPCTSTR, LPCTSTR) { return 0; }
int CZQNBUtility::UploadLogger(LPCTSTR, int, LPCTSTR, LPCTSTR, LPCTSTR, LPCTSTR) { return 0; }

int CZQNBUtility::OpenConnectionCallback(int result, int handle, void* user) {
  if (!user) return 0;
  // Stored before the notification, so that an override can already start a request on the
  // connection. The result is not looked at here; judging it is left to the override.
  Self(user)->m_Handle = handle;
  Self(user)->OnQapConnectionOpened(result);
  return 0;
}

int CZQNBUtility::ModulesUploadedCallback(int result, void* user) {
  if (user) Self(user)->OnModulesUploaded(result);
  return 0;
}

int CZQNBUtility::ProceedingInfoCallback(void* user, int a, int b, int c, TZqnProgressText text) {
  if (!user) return 0;
  CString t(text.text, static_cast<int>(strnlen(text.text, sizeof text.text)));
  Self(user)->OnProceedingInfo(a, b, c, t);
  return 0;
}

int CZQNBUtility::NamesGotCallback(int result, void* user, int count, const TLoggerModuleRecord* records) {
  if (!user) return 0;
  CZQNBUtility* self = Self(user);
  // The list is replaced before OnNamesGot, so an override finds the new names in GetModuleInfos.
  // This happens whatever the result is: a callback with null records empties the list.
  self->ClearModuleInfos();
  for (int i = 0; records && i < count; ++i) self->AddModuleInfo(records[i]);
  self->OnNamesGot(result);
  return 0;
}

int CZQNBUtility::ModuleUploadedCallback(int result, void* user) {
  if (user) Self(user)->OnModuleUploaded(result);
  return 0;
}

int CZQNBUtility::AllUploadedCallback(int result, void* user, int count, const TLoggerModuleRecord* records) {
  if (!user) return 0;
  CZQNBUtility* self = Self(user);
  self->ClearModuleInfos();
  for (int i = 0; records && i < count; ++i) self->AddModuleInfo(records[i]);
  self->OnAllUploaded(result);
  return 0;
}
