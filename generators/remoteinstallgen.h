// The remote-install generator: writes what a controller needs to install its operating system
// and application at boot from a server, a USB stick or a CompactFlash card: the boot-settings
// file listing the stations, and per station an image-settings file with the system files of an
// update file, the application's module files of a command list and an optional user tree.
// One object serves many runs; each run is one Generate call. An empty error text after
// Generate means success, unless IsCancelled.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "compactflash/jtupdatefile.h"
#include "core/outputsink.h"
#include "generators/deployscan.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CProgressCtrl;
class CProgressDlg;
class CWnd;

// Partition layouts and size units.
#define RI_LAYOUT_ONE_DRIVE 0  // module partitions on C, user partition on D
#define RI_SIZE_NONE 0
#define RI_SIZE_MB 1
#define RI_SIZE_PLAIN 2
#define RI_PARTITION_SYSTEM 0
#define RI_PARTITION_RPSHD 1
#define RI_PARTITION_RPSHDS 2
#define RI_PARTITION_USER 3

struct TRemoteInstallPartitions {
  int layout = 0;
  int sizeUnit = 0;
  int size[4] = {-1, -1, -1, -1};  // -1: the partition is not formatted
  char userDirectory[260] = {};
};

// The identification of the station a remote install is for, as the dialog and the editor keep
// it (one text per kind).
struct TRemoteTargetIdent {
  CString node = "1";
  CString macAddress;
  CString hostName;
};
// The host name the editor and the dialog offer before one is typed.
#define RI_PLACEHOLDER_HOST_NAME "Hostname"

// The boot-settings merge: the old file's text (empty when there is none) and the station's
// element give the new file's text. Lines end with CR LF; the station attribute (already in XML
// form) selects the old element that is replaced.
struct TBootSettingsMerge {
  std::string head;  // everything before the station's new element
  std::string tail;  // everything after it
};
TBootSettingsMerge MergeBootSettings(const std::string& oldText, bool oldExists, const CString& stationAttribute);

// "&", "<", ">" and '"' written as XML entities; other characters unchanged.
CString EscapeXmlAttribute(LPCTSTR text);

class CRemoteInstallGenerator {
public:
  CRemoteInstallGenerator();
  ~CRemoteInstallGenerator();
  CRemoteInstallGenerator(const CRemoteInstallGenerator&) = delete;
  CRemoteInstallGenerator& operator=(const CRemoteInstallGenerator&) = delete;

  void SetPartitionSettings(const TRemoteInstallPartitions& partitions) { m_Partitions = partitions; }
  void SetPromptParent(CWnd* parent) { m_PromptParent = parent; }
  void SetProgressDialog(CProgressDlg* dialog) { m_ProgressDialog = dialog; }
  void SetProgressCtrl(CProgressCtrl* control) { m_ProgressCtrl = control; }
  // Receives the position when neither a progress dialog nor a bar is set.
  void SetProgressCallback(std::function<void(int position)> callback) { m_Callback = std::move(callback); }
  void SetSilent(BOOL silent) { m_Silent = silent ? 1 : 0; }
  // The output of the run whose line this is (the scanner's lines go there; modules missing in the
  // list fail the line), or null outside a run.
  void SetOutput(IOutputSink* output) { m_Output = output; }
  // The reader of the command list (owned by the caller, alive while the object runs).
  void SetScanner(IDeployListScanner* scanner) { m_Scanner = scanner; }
  void SetSourcePrefix(LPCTSTR prefix) { m_SourcePrefix = prefix ? prefix : ""; }
  void SetSectionVersions(LPCTSTR system, LPCTSTR application);
  void SetCommandListFile(LPCTSTR path) { m_CommandList = path ? path : ""; }
  // The boot-settings path; its folder is the target folder.
  void SetTargetPath(LPCTSTR path);
  // "Node=", "MACID=" or "HostName=" and a value: the station attribute and the station name.
  void SetTargetIdentification(LPCTSTR text);

  void Generate();
  CString GetErrorText() const { return m_ErrorText; }
  BOOL IsCancelled() const { return m_Cancel.load() ? TRUE : FALSE; }
  // Any thread: stops the run at its next cancel point.
  void Cancel();

  CString GetStationName() const { return m_StationName; }
  CString GetStationAttribute() const { return m_StationAttribute; }
  void SetProgress(int position);
  int GetProgress();

private:
  struct Run;
  BOOL ReadList(Run& run);
  BOOL PrepareRun(Run& run);
  BOOL WriteSystemSection(Run& run);
  BOOL WriteApplicationSection(Run& run);
  BOOL WriteUserFiles(Run& run, const CString& folder, const CString& destination);
  BOOL CopyWithPrompt(const CString& source, const CString& destination);
  BOOL MakeTreeFolder(const CString& folder);
  CString SourceName(const CString& path) const;
  // The same for the file at the host path 'full' (the path's look-up).
  CString SourceNameOfHost(const std::string& full, const CString& path) const;
  BOOL CopyModule(const CString& source, const CString& destination, const CString& privateFolder);
  void Line(Run& run, const CString& text);
  void FailCopy(const CString& source, const CString& destination, DWORD error);

  std::atomic<int> m_Cancel{0};
  int m_OverwriteAll = 0;
  int m_Silent = 0;
  CString m_CommandList;
  CString m_BootSettingsPath;
  CString m_SourcePrefix;
  CString m_TargetFolder;
  std::string m_TargetHost;  // the target folder's host path during a run
  CString m_StationName;
  CString m_SystemVersion;
  CString m_ApplicationVersion;
  CString m_ErrorText;
  CStringArray m_NotCopied;  // the user files a run could not copy, named when it ends
  // Host paths of user files left out because another of their folder has the same name in
  // another case (the card that gets the tree holds one of them).
  std::unordered_set<std::string> m_LeftOutForCase;
  DWORD m_CopyError = 0;     // the system's code of the last failed copy
  CString m_StationAttribute;
  CString m_IdentValue;
  IDeployListScanner* m_Scanner = nullptr;
  CWnd* m_PromptParent = nullptr;
  CProgressDlg* m_ProgressDialog = nullptr;
  CProgressCtrl* m_ProgressCtrl = nullptr;
  TRemoteInstallPartitions m_Partitions;
  IOutputSink* m_Output = nullptr;
  std::function<void(int position)> m_Callback;
  int m_Position = 0;
  CJTUpdateFile m_Reader;
};
