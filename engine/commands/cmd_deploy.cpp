// The deployment commands: RemoteInstallGenerate (the remote-install structure, through the
// remote-install generator, on the worker; into a folder, a card folder or onto a USB drive the
// user picks) and JT000 (the PC-runtime folder, through its command
// object). The user's stop cancels a running generator; the line then writes nothing.
#include "compactflash/cfdialogs.h"
#include "core/fileutil.h"
#include "core/textutil.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/deployscanner.h"
#include "engine/commands/xclc_jt000.h"
#include "engine/parse/xclparams.h"
#include "engine/run/engineglue.h"
#include "generators/remoteinstallgen.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_deploy.h"
#include "resources/dlg_remoteinstall.h"
#include "resources/str_hardening.h"
#include "resources/str_variables.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

const char kUsbTarget[] = "<USB>";
const char kCardTarget[] = "<CF>";
const char kBootSettingsName[] = "jtnbcfg.xml";

// RemoteInstallGenerate: the generator a stop may cancel while the line runs.
struct TRemoteInstallState {
  std::mutex mutex;
  CRemoteInstallGenerator* generator = nullptr;
};

// Registers the running generator for the stop, and withdraws it at the end of the line.
class CRunningRemoteInstall {
public:
  CRunningRemoteInstall(TRemoteInstallState& state, CRemoteInstallGenerator* generator) : m_State(state) {
    std::lock_guard<std::mutex> lock(m_State.mutex);
    m_State.generator = generator;
  }
  ~CRunningRemoteInstall() {
    std::lock_guard<std::mutex> lock(m_State.mutex);
    m_State.generator = nullptr;
  }
  CRunningRemoteInstall(const CRunningRemoteInstall&) = delete;
  CRunningRemoteInstall& operator=(const CRunningRemoteInstall&) = delete;

private:
  TRemoteInstallState& m_State;
};

void ReportMissingFile(IXclStep& m, const CString& path) {
  CString text;
  AfxFormatString1(text, IDS_FILE_NOT_FOUND, path);
  m.ReportFailure(text, 0);
}

// The USB medium: the user picks the drive; its root holds the boot-settings file. A cancelled
// choice stops the run; an OK without a drive (an empty list) fails the line.
bool ChooseUsbBootSettings(IXclStep& m, CString& bootSettings) {
  CSelectUSBDeviceDlg dialog;
  if (m.RunPrompt([&dialog]() { return dialog.DoModal(); }) != IDOK) {
    m.AbortRun();
    return false;
  }
  CString root = dialog.GetTargetDirectory();
  if (root.IsEmpty()) {
    CString text;
    text.LoadString(IDS_RID_NO_USB_DEVICE);
    m.ReportFailure(text, 0);
    return false;
  }
  if (root.Right(1) != "\\" && root.Right(1) != "/") root += "\\";
  bootSettings = root + kBootSettingsName;
  return true;
}

int RunRemoteInstallGenerate(IXclStep& m, const TRemoteInstallGenerateParams& p) {
  m.SetResult("OK");
  const CString base = EngineBaseDirectory();
  const CString list = EngineResolvePath(p.commandList, base);

  CString target = p.target;
  target.Trim();
  CString bootSettings, prefix;
  // The USB drive is chosen once the list is known to exist; the line names no path for it.
  const bool usb = target.CompareNoCase(kUsbTarget) == 0;
  if (target.GetLength() >= 4 && target.Left(4).CompareNoCase(kCardTarget) == 0) {
    CString folder;
    if (!GetParamValueString(target.Mid(4), "TargetDirectory=", folder) || folder.IsEmpty()) {
      // The list may well exist: the target names no folder to write to.
      CString text;
      AfxFormatString1(text, IDS_RI_CF_NO_TARGET_FOLDER, target);
      m.ReportFailure(text, 0);
      return XCL_ERR_REPORTED;
    }
    folder = EngineResolvePath(folder, base);
    while (folder.GetLength() > 3 && (folder.Right(1) == "\\" || folder.Right(1) == "/"))
      folder = folder.Left(folder.GetLength() - 1);
    bootSettings = folder + "\\" + kBootSettingsName;
  } else if (!usb) {
    bootSettings = EngineResolvePath(target, base);
    prefix = p.sourcePrefix;
  }
  if (!FileExists(list)) {
    ReportMissingFile(m, list);
    return XCL_ERR_REPORTED;
  }
  if (usb && !ChooseUsbBootSettings(m, bootSettings)) return XCL_ERR_REPORTED;

  CXclDeployScanner scanner;
  CRemoteInstallGenerator generator;
  generator.SetScanner(&scanner);
  generator.SetSilent(TRUE);
  generator.SetCommandListFile(list);
  generator.SetTargetPath(bootSettings);
  generator.SetSourcePrefix(prefix);
  generator.SetTargetIdentification(p.targetIdentification);
  generator.SetSectionVersions(p.systemVersion, p.applicationVersion);
  generator.SetProgressCallback([&m](int position) { m.SetCommandProgress(position); });
  generator.SetOutput(&m);
  TRemoteInstallPartitions partitions;
  partitions.layout = p.safeMode ? 1 : RI_LAYOUT_ONE_DRIVE;  // the safe module system has three partitions
  partitions.sizeUnit = p.sizeUnit;
  partitions.size[RI_PARTITION_SYSTEM] = p.systemSize;
  partitions.size[RI_PARTITION_RPSHD] = p.data1Size;
  partitions.size[RI_PARTITION_RPSHDS] = p.data2Size;
  partitions.size[RI_PARTITION_USER] = p.userSize;
  const CString userFolder = p.userFolder[0] ? EngineResolvePath(p.userFolder, base) : CString();
  std::snprintf(partitions.userDirectory, sizeof partitions.userDirectory, "%s", userFolder.GetString());
  generator.SetPartitionSettings(partitions);
  EngineDebugLog("RemoteInstallGenerate \"%s\" -> \"%s\" as %s", list.GetString(), bootSettings.GetString(),
                 generator.GetStationName().GetString());
  {
    CRunningRemoteInstall running(FamilyStateOf<TRemoteInstallState>(m), &generator);
    generator.Generate();
  }
  if (generator.IsCancelled() || m.IsAborted()) return XCL_ERR_REPORTED;
  const CString error = generator.GetErrorText();
  if (error.IsEmpty()) {
    m.WriteLineSucceeded();
  } else {
    CString failed, text;
    failed.LoadString(IDS_RESULT_FAILED);
    text.Format("%s\n%s %s", error.GetString(), m.GetKeyword().GetString(), failed.GetString());
    m.ReportFailure(text, 0);
  }
  m.SetStepDone();
  return XCL_ERR_NONE;
}

BOOL CancelRemoteInstallGenerate(IXclStep& m) {
  TRemoteInstallState& s = FamilyStateOf<TRemoteInstallState>(m);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.generator) return FALSE;
  s.generator->Cancel();
  return TRUE;
}

int RunJT000(IXclStep& m, const TJT000Params& line) {
  TJT000Params p = line;  // its paths are resolved in place
  m.SetResult("OK");
  const CString base = EngineBaseDirectory();
  char* const paths[] = {p.sourceFile, p.sourcePath, p.destinationPath};
  for (char* path : paths) {
    if (!*path) continue;
    const CString resolved = EngineResolvePath(path, base);
    std::snprintf(path, 260, "%s", resolved.GetString());
  }
  m.PostCommand(new XCLC_JT000(p, m.LineIndex(), m.NotifyWindow()));
  return XCL_ERR_NONE;
}

}  // namespace

void RegisterDeployFamily() {
  static const TXclKeywordRun runs[] = {
      {XCLK_REMOTE_INSTALL_GENERATE,
       [](IXclStep& m, int, const TXclRecord& rec, int*) {
         return RunRemoteInstallGenerate(m, std::get<TRemoteInstallGenerateParams>(rec));
       }},
      {XCLK_JT000, [](IXclStep& m, int, const TXclRecord& rec, int*) { return RunJT000(m, std::get<TJT000Params>(rec)); }},
  };
  static const TXclCancel cancels[] = {
      {XCLK_REMOTE_INSTALL_GENERATE, [](IXclStep& m) { return CancelRemoteInstallGenerate(m); }},
      // A running JT000 object ends its step when its generator has stopped.
      {XCLK_JT000, [](IXclStep& m) { return JT000CommandRunning(m.Commands(), m.CommandsMutex()); }},
  };
  RegisterXclFamily({"deploy", runs, {}, {}, cancels, XclControl::StartStep, XclControl::IsCurrent});
}
