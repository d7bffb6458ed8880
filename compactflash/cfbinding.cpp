// The binding of the disk-image library, the access policy, progress and cancel, and the error
// texts of the CompactFlash engine.
#include <cstdlib>
#include <cstring>

#include "compactflash/cfengine.h"
#include "compactflash/cftext.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/textutil.h"
#include "platform/dynlib.h"
#include "platform/environ.h"
#include "platform/paths.h"
#include "platform/service.h"
#include "platform/shm.h"
#include "platform/sysmessage.h"
#include "platform/thread.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/str_cffiles.h"
#include "resources/str_hardening.h"

// Binds QvDiskImage.dll at run time and holds the engine's progress, cancelling and error texts.
// Loading fills a table of function pointers from these names, initialises the library, chooses
// between direct disk access and the disk service, and claims the service for a dialog's job. The
// name order is the table's slot order, so a name moved here without the same change in
// TDIFunctionTable would bind a wrong function. Failures pass through ReportError to ShowError,
// which keeps the text and shows it unless the engine is silent. Unloading closes the image and
// deinitialises before it frees the library.
const char* const g_DIFunctionNames[CF_DI_FUNCTION_COUNT] = {
    "DI_Initialize",          "DI_Deinitialize",         "DI_GetImageFilename",      "DI_SetImageFilename",
    "DI_GetImageService",     "DI_SetImageService",      "DI_GetImageClean",         "DI_SetImageClean",
    "DI_ProgressFuncReset",   "DI_ProgressFunc",         "DI_SetDiskGeometry",       "DI_GetDiskNumList",
    "DI_GetDiskInfo",         "DI_GetDiskDeviceInfo",    "DI_OpenDiskImage",         "DI_CreateDiskImage",
    "DI_RestoreDiskImage",    "DI_SaveDiskImage",        "DI_CopyDiskImage",         "DI_FlushDiskImage",
    "DI_CloseDiskImage",      "DI_CopyFilesToDiskImage", "DI_GetPartitionInfo",      "DI_GetVolumeInfo",
    "DI_GetVolumeFormatInfo", "DI_CheckVolume",          "DI_SetCurrentVolumeDir",   "DI_GetCurrentVolumeDir",
    "DI_FindNextVolumeDirEntry", "DI_GetVolumeDirEntryInfo", "DI_CreateVolumeDir",   "DI_DeleteVolumeDir",
    "DI_CopyFileToVolume",    "DI_CopyFileFromVolume",   "DI_DeleteVolumeFile",      "DI_PresetPartitionSize",
    "DI_PresetVolumeName",    "DI_PresetVolumeUndefinedConf", "DI_PresetVolumeFatConf", "DI_AdjustLoaderCode",
};

namespace {
// A value below 0 in either variable means that the real system is asked; SetCFAccessPolicyForTest
// sets both.
int g_TestVersionIndex = -1;
int g_TestAdministrator = -1;

int AccessVersionIndex() { return g_TestVersionIndex >= 0 ? g_TestVersionIndex : GetWindowsVersion(); }
BOOL AccessAdministrator() { return g_TestAdministrator >= 0 ? (g_TestAdministrator ? TRUE : FALSE) : IsUserAdministrator(); }

// The function slots of the table, in binding order.
FARPROC* TableSlots(TDIFunctionTable* table) {
  // The slots are reached by plain pointer arithmetic, so the table may hold nothing but the flag,
  // padded to the size of a pointer, and the function pointers. The assertion stops the build when
  // a member is added without its name.
  static_assert(sizeof(TDIFunctionTable) == sizeof(void*) + CF_DI_FUNCTION_COUNT * sizeof(FARPROC),
                "the table is the loaded flag and the 40 functions");
  return reinterpret_cast<FARPROC*>(reinterpret_cast<char*>(table) + sizeof(void*));
}
}  // namespace

void SetCFAccessPolicyForTest(int versionIndex, int administrator) {
  g_TestVersionIndex = versionIndex;
  g_TestAdministrator = administrator;
}

// Converts from the ANSI code page; null counts as an empty text. With length -1 the call counts
// the terminator too, so "AB" needs 3 elements, and the last resize brings the text back to its 2
// characters.
CWideText::CWideText(LPCTSTR text) {
  const char* s = text ? text : "";
  const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  // A failed conversion leaves one zero element, which the last line turns into an empty text.
  m_Text.resize(n > 0 ? static_cast<size_t>(n) : 1);
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s, -1, m_Text.data(), n);
  m_Text.resize(WideLength(m_Text.c_str()));
}

// Takes over the BSTR and frees it, so the caller must not use or free it afterwards. Null gives
// an empty string.
CString TakeSystemString(BSTR text) {
  CString out;
  if (!text) return out;
  const int len = static_cast<int>(SysStringLen(text));
  const int n = WideCharToMultiByte(CP_ACP, 0, text, len, nullptr, 0, nullptr, nullptr);
  if (n > 0) {
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, len, s.data(), n, nullptr, nullptr);
    // Assigning through c_str ends the text at the first embedded zero character, although the
    // conversion covered the BSTR's full length.
    out = s.c_str();
  }
  SysFreeString(text);
  return out;
}

CCFEngine::CCFEngine() = default;

CCFEngine::~CCFEngine() { UnloadDiskImageLibrary(); }

// Can return FALSE with the library still loaded, for instance when a function or the service is
// missing. The next load or the destructor cleans that up.
BOOL CCFEngine::LoadDiskImageLibrary() {
  // A second load releases the first binding instead of dropping it.
  if (m_Functions || m_Library) UnloadDiskImageLibrary();
  if (!IsWindowsNT()) {
    ReportError(0, LoadText(IDS_CF_NT_ONLY));
    return FALSE;
  }
  CString path;
  path.Format("%s\\QvDiskImage.dll", g_BinDirectory.GetString());
  m_Library.Reset(LoadLibrary(path));
  if (!m_Library) {
    ReportError(0, LoadText(IDS_CF_LIBRARY_LOAD_FAILED));
    return FALSE;
  }
  m_Functions = new TDIFunctionTable;
  // The zeroed table keeps the loaded flag at 0 while the functions are being bound, so an unload
  // after a missing function does not call into a half-bound table.
  std::memset(m_Functions, 0, sizeof *m_Functions);
  FARPROC* slots = TableSlots(m_Functions);
  for (int i = 0; i < CF_DI_FUNCTION_COUNT; ++i) {
    slots[i] = GetProcAddress(m_Library.Get(), g_DIFunctionNames[i]);
    if (!slots[i]) {
      // The library and the table stay until the next unload.
      ReportError(0, LoadText(IDS_CF_LIBRARY_LOAD_FAILED));
      return FALSE;
    }
  }
  // These three are looked up outside the table and may stay null: their absence does not fail the
  // load.
  m_ReadVolumeFile = reinterpret_cast<TDI_ReadVolumeFile>(GetProcAddress(m_Library.Get(), "DI_ReadVolumeFile"));
  m_CopyVolumeFiles = reinterpret_cast<TDI_CopyVolumeFiles>(GetProcAddress(m_Library.Get(), "DI_CopyVolumeFiles"));
  m_OpenDiskDevice = reinterpret_cast<TDI_OpenDiskDevice>(GetProcAddress(m_Library.Get(), "DI_OpenDiskDevice"));
  m_Functions->DI_Initialize();
  // Set only after DI_Initialize, because UnloadDiskImageLibrary takes it as the sign that
  // DI_CloseDiskImage and DI_Deinitialize must be called.
  m_Functions->loaded = 1;
  // Below version index 8 an administrator works on the disk directly and the service is switched
  // off. In the other cases the service has to be installed.
  if (AccessVersionIndex() < 8 && AccessAdministrator()) {
    m_Functions->DI_SetImageService(FALSE);
  } else if (!IsDiskServiceInstalled()) {
    // The layer's system folder lies in the temporary folder: where no file can be made there,
    // the system's libraries are not found, and that folder is the cause, not a missing service.
    char system[MAX_PATH + 1] = {};
    CString marker;
    if (GetSystemDirectory(system, sizeof system)) marker.Format("%s\\advapi32.dll", system);
    const DWORD tempError = marker.IsEmpty() || !FileExists(marker) ? TempFolderWriteError() : 0;
    if (tempError)
      ReportTempFailure(0, tempError);
    else
      ReportError(0, LoadText(IDS_CF_NO_DISK_SERVICE));
    return FALSE;
  }
  // Passes on the quick format setting, which may have been made before there was a library to
  // tell.
  SetImageClean(m_QuickFormat);
  CSettingsStore store;
  TOptionsCFCreation options;
  store.ReadOptionsCFCreation(options);
  m_KeepTempFiles = options.KeepTempFiles ? TRUE : FALSE;
  // A dialog's job takes the service with the library; a list's card line takes it itself, once
  // it knows that it works on a card.
  return m_Silent ? TRUE : ClaimDiskService();
}

// The variable counts only as a whole number of seconds from 0 to 86400, which is one day. "30"
// gives 30, while "30s", "-1" or an empty value fall back to 600. With 0 the wait ends at its
// first check.
DWORD CCFEngine::DiskServiceWaitSeconds() {
  const char* env = std::getenv("QAPT_DISKSVC_WAIT");
  if (env && *env) {
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    if (end && !*end && v >= 0 && v <= 86400) return static_cast<DWORD>(v);
  }
  return 600;
}

// Returns TRUE at once when the library works without the service. Otherwise the test itself makes
// the claim, since a listing that is answered also takes the service. A dialog gets an immediate
// error when another client holds it; a silent engine repeats the listing until it succeeds, is
// cancelled or runs out of time.
BOOL CCFEngine::ClaimDiskService() {
  if (!m_Functions || !m_Functions->DI_GetImageService || !m_Functions->DI_GetImageService()) return TRUE;
  // The library keeps the service from its first command to its end: a listing takes it. The
  // library answers 5010 while another client holds it; any other failure is left to the job's
  // first operation, which reports it in its own words.
  constexpr int kHeldByAnother = 5010;
  auto held = [this]() {
    int mask = 0;
    // The error number is in the low 16 bits of the result; the upper bits must be masked off
    // before comparing.
    return (m_Functions->DI_GetDiskNumList(&mask, 0) & 0xFFFF) == kHeldByAnother;
  };
  if (!held()) return TRUE;
  if (!m_Silent) {
    // A dialog does not wait: its user tries again.
    ReportError(0, LoadText(IDS_CF_DISK_SERVICE_IN_USE));
    return FALSE;
  }
  if (m_Output) m_Output->WriteOutput(LoadText(IDS_CF_DISK_SERVICE_WAIT));
  // Clears a cancel left from an earlier job, which would otherwise end this wait in its first
  // round.
  m_Cancelled = 0;
  const DWORD limit = DiskServiceWaitSeconds();
  const DWORD start = GetTickCount();
  while (held()) {
    if (m_Cancelled.load() || (m_AbortFlag && m_AbortFlag->load())) {
      // Also set when the abort flag ended the wait, so that GetProgress reports -1 in both cases.
      m_Cancelled = 1;
      m_ErrorText.Empty();
      return FALSE;  // broken off: no text, as for a cancelled operation
    }
    // The unsigned difference stays right when the tick count wraps around to 0 during the wait.
    if (GetTickCount() - start >= limit * 1000ull) {
      CString seconds, text;
      seconds.Format("%lu", static_cast<unsigned long>(limit));
      AfxFormatString1(text, IDS_CF_DISK_SERVICE_WAIT_ENDED, seconds);
      ReportError(0, text);
      return FALSE;
    }
    // Five tries a second at most; a cancel is noticed after the current pause and listing.
    Sleep(200);
  }
  return TRUE;
}

// May be called with nothing loaded and then returns FALSE; otherwise the result is that of
// freeing the library.
BOOL CCFEngine::UnloadDiskImageLibrary() {
  // A borrowed table belongs to someone else: the pointer is dropped here, before the branch below
  // could deinitialise and delete it.
  if (m_TableBorrowed) {
    m_Functions = nullptr;
    m_TableBorrowed = FALSE;
  }
  if (m_Functions) {
    if (m_Functions->loaded) {
      // Both calls run code inside the library, so they have to come before m_Library is closed.
      m_Functions->DI_CloseDiskImage();
      m_Functions->DI_Deinitialize();
    }
    m_Functions->loaded = 0;
    delete m_Functions;
    m_Functions = nullptr;
  }
  BOOL result = FALSE;
  // These pointers lead into the library and must not outlive it; a null pointer also marks a
  // function as not available.
  m_ReadVolumeFile = nullptr;
  m_CopyVolumeFiles = nullptr;
  m_OpenDiskDevice = nullptr;
  if (m_Library) result = m_Library.Close();
  return result;
}

// Looks up the service functions at run time and tries to open the service for reading. It tells
// whether the service is registered, not whether it runs. A missing library, function or right to
// open it counts as not installed.
BOOL CCFEngine::IsDiskServiceInstalled() {
  char system[MAX_PATH + 1] = {};
  if (!GetSystemDirectory(system, sizeof system)) return FALSE;
  CString path;
  path.Format("%s\\advapi32.dll", system);
  if (!FileExists(path)) return FALSE;
  // The owner frees the library on return, so the function pointers below are good only inside
  // this method.
  CLibrary owner(LoadLibrary(path));
  if (!owner) return FALSE;
  HMODULE library = owner.Get();
  typedef SC_HANDLE (*TOpenSCManager)(LPCTSTR, LPCTSTR, DWORD);
  typedef SC_HANDLE (*TOpenService)(SC_HANDLE, LPCTSTR, DWORD);
  typedef BOOL (*TCloseServiceHandle)(SC_HANDLE);
  auto openManager = reinterpret_cast<TOpenSCManager>(GetProcAddress(library, "OpenSCManagerA"));
  auto openService = reinterpret_cast<TOpenService>(GetProcAddress(library, "OpenServiceA"));
  auto closeHandle = reinterpret_cast<TCloseServiceHandle>(GetProcAddress(library, "CloseServiceHandle"));
  BOOL installed = FALSE;
  if (openManager && openService && closeHandle) {
    const DWORD kGenericRead = 0x80000000u;
    if (SC_HANDLE manager = openManager(nullptr, nullptr, kGenericRead)) {
      if (SC_HANDLE service = openService(manager, "QvDiskImageSvcx", kGenericRead)) {
        installed = TRUE;
        closeHandle(service);
      }
      closeHandle(manager);
    }
  }
  return installed;
}

// Keeps the setting even without a library; LoadDiskImageLibrary calls this again once the
// functions are bound. The library's flag has the opposite sense: quick format TRUE sends FALSE.
void CCFEngine::SetImageClean(BOOL quickFormat) {
  m_QuickFormat = quickFormat ? TRUE : FALSE;
  // Quick formatting leaves unused areas unfilled.
  if (m_Functions && m_Functions->DI_SetImageClean) m_Functions->DI_SetImageClean(m_QuickFormat ? FALSE : TRUE);
}

// Fills percent and phase, where wanted, even after a cancel. The result is -1 once cancelled, 0
// without a library, and otherwise the library's own answer.
int CCFEngine::GetProgress(int* percent, int* phase) {
  if (percent) *percent = m_Percent.load();
  if (phase) *phase = m_Phase.load();
  if (m_Cancelled.load()) return -1;
  if (!m_Functions || !m_Functions->DI_ProgressFunc) return 0;
  // FALSE only asks for the state; Cancel passes TRUE to the same function to stop the operation.
  return m_Functions->DI_ProgressFunc(FALSE);
}

// The engine's own flag is set first, so GetProgress and the wait in ClaimDiskService see the
// cancel even when no library is bound.
void CCFEngine::Cancel() {
  m_Cancelled = 1;
  if (m_Functions && m_Functions->DI_ProgressFunc) m_Functions->DI_ProgressFunc(TRUE);
}

// The text is kept in either mode; for a silent engine m_ErrorText is the only place where the
// error appears.
void CCFEngine::ShowError(const CString& text) {
  m_ErrorText = text;
  if (!m_Silent) MessageBox(GetDesktopWindow(), m_ErrorText, "QAP Transfer", MB_OK | MB_ICONERROR);
}

// A given text wins and the code is then ignored; with null the text is made from the code.
void CCFEngine::ReportError(int code, LPCTSTR text) { ShowError(text ? CString(text) : ErrorMessage(code)); }

CString CCFEngine::ErrorMessage(int code) {
  CString message;
  // Tested before the code is reduced to 16 bits, because this case also depends on the top bit.
  if (IsDiskServiceUnmet(code)) {
    message = GetDiskServiceUnmetText(code);
  } else {
    // A code may carry a plain error number or wrap it in a larger value: 0x80070020 gives 0x20,
    // which is 32, and so the text for a busy disk.
    const DWORD low = static_cast<DWORD>(code) & 0xFFFFu;
    switch (low) {
      case 26: message = LoadText(IDS_CF_NO_ACCESS); break;
      case 32: message = LoadText(IDS_CF_DISK_BUSY); break;
      case 112: message = LoadText(IDS_CF_NO_SPACE); break;
      case 1062: message = LoadText(IDS_CF_DISK_SERVICE_ENDED); break;  // the disk service ended
      default: {
        CString number;
        number.Format("%u", low);
        AfxFormatString1(message, IDS_CF_SYSTEM_ERROR, number);
        char system[1024] = {};
        // No arguments are passed, so inserts in the system's text must be left alone. If the
        // system knows no text, the message ends with the number.
        if (FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, low,
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), system, sizeof system, nullptr)) {
          message += "\n\n";
          message += LoadText(IDS_CF_DETAILS);
          message += "\n";
          message += system;
        }
        break;
      }
    }
  }
  return message;
}

namespace {
const DWORD kServiceEndedAtStart = 1067;   // the service a client started ended before it served
const DWORD kServiceObjectsUnmet = 1066;  // the running service's objects are not found
}  // namespace

// The top bit must be set as well as the number match: 0x8007042B has 1067 in its low half and
// counts, while a plain 1067 does not and is reported as an ordinary system error.
BOOL IsDiskServiceUnmet(int code) {
  const DWORD low = static_cast<DWORD>(code) & 0xFFFFu;
  return (static_cast<DWORD>(code) & 0x80000000u) != 0 && (low == kServiceEndedAtStart || low == kServiceObjectsUnmet);
}

// Meant for codes that IsDiskServiceUnmet accepts. A refusal text, if there is one, takes
// precedence over both numbers; without it 1067 points to the service's log and the other number
// is named as it is.
CString GetDiskServiceUnmetText(int code) {
  const DWORD low = static_cast<DWORD>(code) & 0xFFFFu;
  // The refusal the service met in its meeting folder, told in the same words; else what the
  // library found.
  CString why = GetGlobalFolderRefusal().c_str();
  if (why.IsEmpty() && low == kServiceEndedAtStart) {
    const CString log = HostToWindowsPath((GetHostRuntimeFolder() + "/QvDiskImageSvcx.log").c_str());
    AfxFormatString1(why, IDS_CF_DISK_SERVICE_ENDED_AT_START, log);
  } else if (why.IsEmpty()) {
    CString number;
    number.Format("%u", low);
    AfxFormatString1(why, IDS_CF_DISK_SERVICE_OBJECTS_UNMET, number);
  }
  CString text;
  AfxFormatString1(text, IDS_CF_DISK_SERVICE_UNMET, why);
  return text;
}

// Differs from ErrorMessage in that an unlisted code gives an empty string instead of a general
// system text, so the caller can tell that there are no special words for it.
CString GetDiskErrorText(int code) {
  if (IsDiskServiceUnmet(code)) return GetDiskServiceUnmetText(code);
  switch (static_cast<DWORD>(code) & 0xFFFFu) {
    case 2: return LoadText(IDS_CF_NO_SUCH_CARD);
    case 26: return LoadText(IDS_CF_NO_ACCESS);
    case 32: return LoadText(IDS_CF_DISK_BUSY);
    case 112: return LoadText(IDS_CF_NO_SPACE);
    default: return CString();
  }
}

// Gives the size in bytes, or 0 when there is no library, the disk cannot be opened or the query
// fails; 0 therefore means unknown.
ULONGLONG CCFEngine::GetDiskSize(int disk) {
  if (!m_Functions) return 0;
  LONGLONG size = 0;
  const int opened = OpenForInformation(disk);
  // The size is asked for only if opening succeeded; the image is closed after either outcome.
  BOOL ok = !Failed(opened) && !Failed(m_Functions->DI_GetDiskInfo(nullptr, nullptr, nullptr, &size, nullptr, nullptr,
                                                                   nullptr, nullptr));
  m_Functions->DI_CloseDiskImage();
  // The sign is checked before the cast, since a negative value would become a huge unsigned size.
  return ok && size > 0 ? static_cast<ULONGLONG>(size) : 0;
}
