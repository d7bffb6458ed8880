// The Extras launchers: each checks what its tool needs, offers to save the list, prepares the
// tool's request and starts the tool registered for the command (greyed while none is).
#include "app/btltool.h"
#include "app/deploytools.h"
#include "app/qaptransfer.h"
#include "app/shellcommands.h"
#include "core/fileutil.h"
#include "core/process.h"
#include "core/settings.h"
#include "editors/editorregistry.h"
#include "engine/parse/keywords.h"
#include "engine/scan/xclscanner.h"
#include "platform/handle.h"
#include "resources/dlg_custommode.h"
#include "platform/files.h"
#include "platform/win/msgbox.h"

namespace {

// The base folder as it was before a tool ran comes back after it, whatever the tool did.
class CBaseFolderGuard {
public:
  CBaseFolderGuard() : m_Saved(g_BaseDirectory) {}
  ~CBaseFolderGuard() { g_BaseDirectory = m_Saved; }
  // Copying is barred because a second guard's destructor would write the saved folder back once
  // more, at another time.
  CBaseFolderGuard(const CBaseFolderGuard&) = delete;
  CBaseFolderGuard& operator=(const CBaseFolderGuard&) = delete;

private:
  CString m_Saved;
};

// Answering No does not stop the launch: the caller goes on and the tool gets the list as it is on
// disk. SendMessage returns only after the save command was handled, so a path read afterwards is
// the one the save left.
void OfferSave(CQAPTransferView* view, UINT icon) {
  CQAPTransferDoc* doc = view->GetDocument();
  if (!doc || !doc->IsModified()) return;
  CString q;
  q.LoadString(IDS_SAVE_OPENED_FILE);
  if (::MessageBox(view->m_hWnd, q, "QAP Transfer", MB_YESNO | icon) == IDYES) view->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
}

// Empty when there is no document, it was never saved, or its file is gone from disk. DocumentPath
// gives the path without that disk check.
CString ExistingListPath(CQAPTransferView* view) {
  CQAPTransferDoc* doc = view->GetDocument();
  CString path = doc ? doc->GetPathName() : CString();
  if (path.IsEmpty() || ::GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) return CString();
  return path;
}

void LaunchCD(CQAPTransferView* view) {
  // Tested first, so nobody is asked to save for a launch that cannot happen.
  if (!IsQapInstalled()) {
    CString text;
    text.LoadString(IDS_QAP_NOT_INSTALLED);
    ::MessageBox(view->m_hWnd, text, "QAP Transfer", MB_OK | MB_ICONERROR);
    return;
  }
  OfferSave(view, 0);
  TToolRequest r;
  r.command = ID_GENERATE_CD;
  // Must follow OfferSave: a first save is what gives a new list its path and file.
  r.listPath = ExistingListPath(view);
  CSettingsStore store;
  TOptionsGeneral general{};
  store.ReadOptionsGeneral(general);
  r.stripLibraryInfo = general.StripLibraryInfo;
  CBaseFolderGuard guard;
  RunRegisteredTool(r);
}

// Runs the request's tool; a tool this program does not have is reported, never skipped silently.
void RunToolOrReport(CQAPTransferView* view, const TToolRequest& r) {
  // The menu greys by its own command, but LaunchCF is enabled by the CF tool and may end up with
  // a PC-runtime request, so the final command is tested again here.
  if (!IsToolRegistered(r.command)) {
    ::MessageBox(view->m_hWnd, MissingToolText(r), "QAP Transfer", MB_OK | MB_ICONERROR);
    return;
  }
  RunRegisteredTool(r);
}

CString DocumentPath(CQAPTransferView* view) {
  CQAPTransferDoc* doc = view->GetDocument();
  return doc ? doc->GetPathName() : CString();
}

void LaunchCF(CQAPTransferView* view) {
  OfferSave(view, MB_ICONQUESTION);
  // The scan reads the file, not the open document, so the save offer has to come before it for
  // new edits to decide the target.
  TToolRequest r = ScanGenerateRequest(DocumentPath(view));
  if (r.command == ID_GENERATE_PCRUNTIME) {
    RunToolOrReport(view, r);
    return;
  }
  // Replaces the scanned path with one checked on disk. An empty result skips the RAM question,
  // and the tool is still started without a list.
  r.listPath = ExistingListPath(view);
  if (!r.listPath.IsEmpty() && ListHasVolatileDownload(r.listPath)) {
    CString q;
    q.LoadString(IDS_RAM_MODULES_WARNING);
    if (::MessageBox(view->m_hWnd, q, "QAP Transfer", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  CBaseFolderGuard guard;
  RunToolOrReport(view, r);
}

// The PC-runtime structure, whatever the list's target: the destination of its JT000 line.
void LaunchPCRuntime(CQAPTransferView* view) {
  TToolRequest r = ScanGenerateRequest(DocumentPath(view));
  // Overrides the scan's choice. For a JT000 list automatic was TRUE; clearing it tells this menu
  // request from one LaunchCF derived from the list.
  r.command = ID_GENERATE_PCRUNTIME;
  r.automatic = FALSE;
  RunToolOrReport(view, r);
}

void LaunchRemoteInstall(CQAPTransferView* view) {
  OfferSave(view, MB_ICONQUESTION);
  TToolRequest r;
  r.command = ID_REMOTE_INSTALL;
  CQAPTransferDoc* doc = view->GetDocument();
  r.listPath = doc ? doc->GetPathName() : CString();
  CBaseFolderGuard guard;
  RunRegisteredTool(r);
}

void LaunchPlain(UINT command) {
  TToolRequest r;
  r.command = command;
  RunRegisteredTool(r);
}

}  // namespace

namespace {
// A Download line whose target memory (the first quoted text after the first comma, blanks and
// quotes removed, any case) is DRAM or RAM.
bool IsVolatileDownload(const CString& line) {
  const CString download = XclKeywordName(XCLK_DOWNLOAD);
  if (line.Left(download.GetLength()).CompareNoCase(download) != 0) return false;
  int comma = line.Find(',');
  if (comma < 0) return false;
  int a = line.Find('"', comma + 1);
  // One test of b covers both missing quotes, since b stays -1 without an opening one. With the
  // comma at 10 and quotes at 12 and 17, Mid(13, 4) takes the four characters between them.
  int b = a >= 0 ? line.Find('"', a + 1) : -1;
  if (b < 0) return false;
  CString memory = line.Mid(a + 1, b - a - 1);
  memory.Remove(' ');
  memory.Remove('"');
  memory.MakeUpper();
  // The whole text must match: "d ram" becomes DRAM and counts, while SRAM does not although it
  // ends in RAM.
  return memory == "DRAM" || memory == "RAM";
}
}  // namespace

TToolRequest ScanGenerateRequest(const CString& listPath) {
  TToolRequest r;
  r.listPath = listPath;
  CXCLFileScanner scanner;
  scanner.SetFilePath(listPath);
  CString updateFile, targetName, version;
  // Starts as no target, so a scan that sets nothing falls to the CF branch below.
  int target = XCL_TARGET_NONE;
  DWORD systemSize = 0, applicationSize = 0;
  TJT000Params jt000{};
  scanner.ScanXCLFileTarget(listPath, updateFile, target, targetName, version, systemSize, applicationSize, nullptr,
                            &jt000);
  if (target == XCL_TARGET_JT000) {
    r.command = ID_GENERATE_PCRUNTIME;
    r.destination = jt000.destinationPath;
    r.automatic = TRUE;
  } else {
    r.command = ID_GENERATE_CF;
  }
  return r;
}

CString MissingToolText(const TToolRequest& request) {
  CString text;
  // Every command other than PC runtime gets the CF text, so another tool reported through
  // RunToolOrReport needs its own case here.
  text.LoadString(request.command == ID_GENERATE_PCRUNTIME ? IDS_PCRUNTIME_TOOL_MISSING : IDS_CF_TOOL_MISSING);
  return text;
}

BOOL ListHasVolatileDownload(const CString& path) {
  // Only the list's own lines: Include files are not read.
  std::vector<CString> lines;
  // An unreadable list counts as having no such line, and LaunchCF then goes on without asking.
  if (!ReadFileLines(path, lines)) return FALSE;
  for (const CString& line : lines)
    if (IsVolatileDownload(line)) return TRUE;
  return FALSE;
}

// Stored settings become a Connection record, the editor turns it into text lines, and the parsed
// lines fill both the settings and the tool's request. FALSE means the editor was left without OK
// or its line was unusable; nothing is stored or started then.
BOOL LaunchHDDCFUtility(HWND owner) {
  (void)owner;
  CSettingsStore store;
  THDDCFConnection rec{};
  store.ReadHDDCFConnection(rec);
  TConnectionLineParams preset{};
  snprintf(preset.deviceDescriptor, sizeof preset.deviceDescriptor, "%s", rec.Connection.DeviceParam);
  snprintf(preset.cpuDescriptor, sizeof preset.cpuDescriptor, "%s", rec.Connection.CPUParam);
  snprintf(preset.routing, sizeof preset.routing, "%s", rec.Connection.RoutingParam);
  if (rec.RemoteConnection) {
    // The store has one address field and HostType tells which of the two record fields it belongs
    // to; the way back below reverses this.
    if (rec.HostType)
      snprintf(preset.host, sizeof preset.host, "%s", rec.IPAddress);
    else
      snprintf(preset.ipAddress, sizeof preset.ipAddress, "%s", rec.IPAddress);
    snprintf(preset.port, sizeof preset.port, "%d", rec.Port);
  }
  TXclRecord record = preset;
  CStringArray result;
  if (!OpenHDDCFConnectionEditor(record, result)) return FALSE;
  // The editor gives back a Connection line; its fields rebuild the record.
  TXclRecord back;
  TXclParseEnv env;
  if (ParseXclLine(result[0], env, back) != XCL_PARSE_OK) return FALSE;
  // Points into back, so back must stay unchanged while p is used; the second line is parsed into
  // a record of its own for that reason.
  const auto* p = std::get_if<TConnectionLineParams>(&back);
  if (!p) return FALSE;
  // The remote fields as the dialog showed them, kept while the remote connection is off.
  TXclRecord fieldsBack;
  const TConnectionLineParams* fields = p;
  if (result.GetSize() > 1 && ParseXclLine(result[1], env, fieldsBack) == XCL_PARSE_OK)
    if (const auto* f = std::get_if<TConnectionLineParams>(&fieldsBack)) fields = f;
  THDDCFConnection out{};
  snprintf(out.Connection.DeviceParam, sizeof out.Connection.DeviceParam, "%s", p->deviceDescriptor);
  snprintf(out.Connection.CPUParam, sizeof out.Connection.CPUParam, "%s", p->cpuDescriptor);
  snprintf(out.Connection.RoutingParam, sizeof out.Connection.RoutingParam, "%s", p->routing);
  // A filled routing text is what marks the connection as remote.
  out.RemoteConnection = p->routing[0] ? 1 : 0;
  out.HostType = fields->host[0] ? 1 : 0;
  // The host name wins when both fields are filled, in step with HostType.
  snprintf(out.IPAddress, sizeof out.IPAddress, "%s", fields->host[0] ? fields->host : fields->ipAddress);
  out.Port = atoi(fields->port);
  store.WriteHDDCFConnection(out);
  TToolRequest r;
  r.command = ID_HDDCF_UTILITY;
  r.deviceParam = p->deviceDescriptor;
  r.cpuParam = p->cpuDescriptor;
  // Host plc1 with port 5000 gives "IP=plc1 PN=5000"; a local connection leaves the text unset.
  if (out.RemoteConnection) r.remoteText.Format("IP=%s PN=%s", out.IPAddress, p->port);
  RunRegisteredTool(r);
  return TRUE;
}

BOOL OpenHDDCFConnectionEditor(const TXclRecord& preset, CStringArray& result) {
  // The connection editor in its HDD/CF mode, preset from the record; registered by the editors.
  result.RemoveAll();
  TEditorContext ctx;
  return CEditorRegistry::Instance().OpenWithPreset(EDITOR_CONNECTION_HDDCF, preset, ctx, result) == IDOK;
}

void AddToolLaunchers(CQAPTransferView* view) {
  struct TLauncher {
    UINT id;
    void (*run)(CQAPTransferView*);
  };
  static const TLauncher kLaunchers[] = {
      {ID_GENERATE_CD, &LaunchCD},
      {ID_GENERATE_CF, &LaunchCF},
      {ID_GENERATE_PCRUNTIME, &LaunchPCRuntime},
      {ID_REMOTE_INSTALL, &LaunchRemoteInstall},
      {ID_BACKUP_CF_FILES, [](CQAPTransferView*) { LaunchPlain(ID_BACKUP_CF_FILES); }},
      {ID_RESTORE_CF_FILES, [](CQAPTransferView*) { LaunchPlain(ID_RESTORE_CF_FILES); }},
      {ID_TRANSFER_OS_BTL, [](CQAPTransferView*) { LaunchPlain(ID_TRANSFER_OS_BTL); }},
      {ID_HDDCF_UTILITY, [](CQAPTransferView* v) { LaunchHDDCFUtility(v->m_hWnd); }},
  };
  for (const TLauncher& l : kLaunchers) {
    // Copied so the handlers, which run long after this loop, hold their own values.
    UINT id = l.id;
    auto run = l.run;
    view->AddCommand(id, [view, run] { run(view); });
    view->AddUpdate(id, [id](CCmdUI* ui) {
      // Asked at each menu update, so a tool registered later enables its command without adding
      // it again.
      BOOL ready = IsToolRegistered(id);
      // This launcher opens the connection editor before its tool, so it needs both.
      if (id == ID_HDDCF_UTILITY) ready = ready && CEditorRegistry::Instance().HasEditor(EDITOR_CONNECTION_HDDCF);
      ui->Enable(ready);
    });
  }
}
