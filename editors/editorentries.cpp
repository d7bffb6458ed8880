// The registry entries: how each keyword's record presets its editor, and what the editor hands
// back. The same presets serve the windowless confirmation (ConfirmLineUnchanged).
#include "editors/editorentries.h"

#include "editors/connectiondlg.h"
#include "editors/editorregistry.h"
#include "editors/moduledlgs.h"
#include "editors/systemdlgs.h"
#include "engine/parse/xclline.h"

namespace {

CWnd* Parent(const TEditorContext& ctx) { return ctx.parent ? CWnd::FromHandle(ctx.parent) : nullptr; }

bool IsNoChange(const char* text) { return CString(text).CompareNoCase("NOCHANGE") == 0; }

// ---- presets, one per keyword (the edit table's preset column) ----

// The remote part of a connection record: host (host kind), else IP address (IP kind), port.
void PresetRemote(CConnectionDlg& dlg, const TConnectionLineParams& p) {
  dlg.m_Remote = 1;
  if (p.host[0]) {
    dlg.m_RemoteKind = 0;
    dlg.m_HostName = p.host;
  } else if (p.ipAddress[0]) {
    dlg.m_RemoteKind = 1;
    dlg.m_IPAddress = p.ipAddress;
  } else {
    dlg.m_RemoteKind = 0;
  }
  dlg.m_Port = p.port;
}

void PresetConnection(CConnectionDlg& dlg, const TConnectionLineParams* p) {
  dlg.m_Mode = 0;
  if (!p) return;
  dlg.m_DeviceParams = p->deviceDescriptor;
  dlg.m_CpuParams = p->cpuDescriptor;
  dlg.m_WaitTime = p->waitTime;
  dlg.m_Continue = CString(p->cFlag) == "C" ? 1 : 0;
  if (p->routing[0]) PresetRemote(dlg, *p);
}

void PresetConnectionChange(CConnectionDlg& dlg, const TConnectionLineParams* p) {
  dlg.m_Mode = 2;
  if (!p) return;
  if (!IsNoChange(p->deviceDescriptor)) {
    dlg.m_ChangeDevice = 1;
    dlg.m_DeviceParams = p->deviceDescriptor;
  }
  if (!IsNoChange(p->cpuDescriptor)) {
    dlg.m_ChangeCpu = 1;
    dlg.m_CpuParams = p->cpuDescriptor;
  }
  if (!IsNoChange(p->waitTime)) {
    dlg.m_ChangeWait = 1;
    dlg.m_WaitTime = p->waitTime;
  }
  dlg.m_Continue = CString(p->cFlag).CompareNoCase("C") == 0 ? 1 : 0;
  if (!IsNoChange(p->routing)) {
    dlg.m_ChangeRemote = 1;
    if (p->routing[0]) PresetRemote(dlg, *p);
  }
}

void PresetDownload(CAddModuleDlg& dlg, const TDownloadParams* p) {
  if (!p) return;
  dlg.m_FileNames = p->file;
  dlg.m_Memory = p->memory;
  dlg.m_Extra = p->extra;
  dlg.m_ModuleName = p->moduleName;
  dlg.SetDownloadMode(p->downloadMode);
  dlg.m_Check = CString(p->check) == "CHECK" ? 1 : 0;
}

void PresetUpload(CUploadModuleDlg& dlg, const TUploadParams* p) {
  if (!p) return;
  dlg.m_Module = p->module;
  dlg.m_File = p->file;
  dlg.m_Extra = p->extra;
  dlg.m_FileModuleName = p->moduleName;
}

void PresetCheckModule(CCheckModuleDlg& dlg, const TCheckModuleParams* p) {
  if (!p) return;
  dlg.m_Module = p->file;
  // An unknown test word keeps the editor's default.
  dlg.m_Test = CCheckModuleDlg::TestIndex(p->mode);
  dlg.m_Order = p->timeCheck ? 1 : 0;
  dlg.m_ResultMode = CString(p->option).CompareNoCase("E") == 0 ? 1 : 0;
}

void PresetGetModuleVersion(CXCLGetModuleVersionDlg& dlg, const TGetModuleVersionParams* p) {
  if (p) dlg.SetModuleName(p->module);
}

void PresetDelete(CDeleteModuleDlg& dlg, const TDeleteParams* p) {
  if (p) dlg.m_Module = p->module;
}

void PresetDeleteMemory(CDeleteMemoryDlg& dlg, const TDeleteMemoryParams* p) {
  if (!p) return;
  dlg.EnableOKAtStart();
  dlg.CheckMemoryType(p->memory);
}

void PresetModuleList(CModuleListDlg& dlg, const TFileParams* p) {
  if (!p) return;
  dlg.m_Save = p->file[0] ? 1 : 0;
  dlg.m_File = p->file;
}

void PresetTransferOSBTL(CTransferOSBTLDlg& dlg, const TTransferOSBTLParams* p) {
  if (!p) return;
  dlg.m_OSFile = p->file;
  dlg.m_ComPort = p->comPort;
  // A rate outside its table keeps the editor's default.
  dlg.m_BaudRate = CTransferOSBTLDlg::BaudIndex(p->baudRate);
  dlg.m_CanBaudRate = CTransferOSBTLDlg::CanBaudIndex(p->canBaudRate);
  dlg.m_CanId = p->canId;
  dlg.m_CanNode = p->canNode;
  dlg.m_NoClear = p->noErase ? 1 : 0;
}

void PresetJTUpdateFile(CJTUpdateFileGenerateDlg& dlg, const TJTUpdateFileParams* p) {
  if (!p) return;
  dlg.m_BaseFile = p->baseFile;
  dlg.m_UpdateFile = p->updateFile;
  CString list;
  for (int i = 0; i < p->moduleFiles.GetSize(); ++i) list += (i ? "\r\n" : "") + p->moduleFiles[i];
  dlg.m_FileList = list;
  bool can = false;
  if (p->canBaudRate[0]) {
    dlg.SetCanBaudrate(p->canBaudRate);
    can = true;
  }
  if (p->canId[0]) {
    dlg.SetCanBaseId(p->canId);
    can = true;
  }
  if (p->canNode[0]) {
    dlg.SetCanNode(p->canNode);
    can = true;
  }
  if (can) dlg.m_CanOptions = 1;
}

void PresetJT000(CJT000XCLDlg& dlg, const TJT000Params* p) {
  if (!p) return;
  dlg.m_Function = p->mode;
  dlg.SetTargetDir(p->destinationPath);
  dlg.m_StartAfter = p->start ? 1 : 0;
  dlg.SetSourceText(p->mode == XCL_JT000_UPDATE ? p->sourcePath : p->sourceFile);
}

void PresetBackupModules(CBackupModulesDlg& dlg, const TBackupModulesParams* p) {
  if (!p) return;
  dlg.m_Folder = p->folder;
  dlg.m_BackupList = p->uploadListFile[0] ? 1 : 0;
  if (p->uploadListFile[0]) dlg.m_BackupFile = p->uploadListFile;
  dlg.m_RestoreList = p->downloadListFile[0] ? 1 : 0;
  if (p->downloadListFile[0]) dlg.m_RestoreFile = p->downloadListFile;
  dlg.m_Upload = p->upload ? 1 : 0;
}

// ---- results ----

// The lines an editor hands back after OK (windowed) or after its compose step (windowless).
void TakeLines(const CConnectionDlg& dlg, bool windowed, CStringArray& out) {
  out.Add(windowed ? dlg.GetCommand() : dlg.Compose());
}
void TakeLines(const CAddModuleDlg& dlg, bool windowed, CStringArray& out) {
  if (windowed) {
    out.Copy(dlg.GetCommands());
  } else {
    dlg.Compose(out);
  }
}
void TakeLines(const CDeleteMemoryDlg& dlg, bool windowed, CStringArray& out) {
  CStringArray lines;
  if (windowed)
    lines.Copy(dlg.GetCommands());
  else
    dlg.Compose(lines);
  out.Copy(lines);
}
template <class Dlg>
void TakeLines(const Dlg& dlg, bool windowed, CStringArray& out) {
  out.Add(windowed ? dlg.GetCommand() : dlg.Compose());
}

// Editing a DeleteMemory line replaces it by the first line; every other result is taken whole.
template <class Dlg>
void KeepForEdit(const Dlg&, CStringArray&) {}
void KeepForEdit(const CDeleteMemoryDlg&, CStringArray& out) {
  if (out.GetSize() > 1) out.SetSize(1);
}

void BeforeCompose(CConnectionDlg& dlg) { dlg.MergeRoutingIntoCpu(); }
template <class Dlg>
void BeforeCompose(Dlg&) {}

// One entry: the editor of a keyword with its record type and preset.
template <class Dlg, class Rec, void (*Preset)(Dlg&, const Rec*)>
struct TEntry {
  static int Open(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
    result.RemoveAll();
    Dlg dlg(Parent(ctx));
    const Rec* rec = preset ? std::get_if<Rec>(preset) : nullptr;
    Preset(dlg, rec);
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    TakeLines(dlg, true, result);
    if (rec) KeepForEdit(dlg, result);
    for (int i = result.GetSize() - 1; i >= 0; --i)
      if (result[i].IsEmpty()) result.RemoveAt(i);
    return result.GetSize() ? IDOK : IDCANCEL;
  }
  static int Confirm(const TXclRecord& record, CStringArray& result) {
    result.RemoveAll();
    const Rec* rec = std::get_if<Rec>(&record);
    if (!rec) return EDITOR_CONFIRM_NO_EDITOR;
    Dlg dlg;
    Preset(dlg, rec);
    dlg.ApplyOpeningRules();
    if (!dlg.WouldCompose()) return EDITOR_CONFIRM_REFUSED;
    BeforeCompose(dlg);
    TakeLines(dlg, false, result);
    KeepForEdit(dlg, result);
    return result.GetSize() ? EDITOR_CONFIRM_COMPOSED : EDITOR_CONFIRM_REFUSED;
  }
};

using ConnectionEntry = TEntry<CConnectionDlg, TConnectionLineParams, &PresetConnection>;
using ConnectionChangeEntry = TEntry<CConnectionDlg, TConnectionLineParams, &PresetConnectionChange>;
using DownloadEntry = TEntry<CAddModuleDlg, TDownloadParams, &PresetDownload>;
using UploadEntry = TEntry<CUploadModuleDlg, TUploadParams, &PresetUpload>;
using CheckModuleEntry = TEntry<CCheckModuleDlg, TCheckModuleParams, &PresetCheckModule>;
using GetModuleVersionEntry = TEntry<CXCLGetModuleVersionDlg, TGetModuleVersionParams, &PresetGetModuleVersion>;
using DeleteEntry = TEntry<CDeleteModuleDlg, TDeleteParams, &PresetDelete>;
using DeleteMemoryEntry = TEntry<CDeleteMemoryDlg, TDeleteMemoryParams, &PresetDeleteMemory>;
using ModuleListEntry = TEntry<CModuleListDlg, TFileParams, &PresetModuleList>;
using TransferOSBTLEntry = TEntry<CTransferOSBTLDlg, TTransferOSBTLParams, &PresetTransferOSBTL>;
using JTUpdateFileEntry = TEntry<CJTUpdateFileGenerateDlg, TJTUpdateFileParams, &PresetJTUpdateFile>;
using JT000Entry = TEntry<CJT000XCLDlg, TJT000Params, &PresetJT000>;
using BackupModulesEntry = TEntry<CBackupModulesDlg, TBackupModulesParams, &PresetBackupModules>;

// The windowless side of every entry, by keyword.
const struct {
  const char* keyword;
  int (*confirm)(const TXclRecord&, CStringArray&);
} kConfirms[] = {
    {"Connection", &ConnectionEntry::Confirm},
    {"ConnectionChange", &ConnectionChangeEntry::Confirm},
    {"Download", &DownloadEntry::Confirm},
    {"Upload", &UploadEntry::Confirm},
    {"CheckModule", &CheckModuleEntry::Confirm},
    {"GetModuleVersion", &GetModuleVersionEntry::Confirm},
    {"Delete", &DeleteEntry::Confirm},
    {"DeleteMemory", &DeleteMemoryEntry::Confirm},
    {"ModuleList", &ModuleListEntry::Confirm},
    {"TransferOSBTL", &TransferOSBTLEntry::Confirm},
    {"JTUpdateFileGenerate", &JTUpdateFileEntry::Confirm},
    {"JT000", &JT000Entry::Confirm},
    {"BackupModules", &BackupModulesEntry::Confirm},
};

}  // namespace

void RegisterConnectionEditors(CEditorRegistry& registry) {
  registry.Register("Connection", &ConnectionEntry::Open);
  registry.Register("ConnectionChange", &ConnectionChangeEntry::Open);
}

void RegisterModuleEditors(CEditorRegistry& registry) {
  registry.Register("Download", &DownloadEntry::Open);
  registry.Register("Upload", &UploadEntry::Open);
  registry.Register("CheckModule", &CheckModuleEntry::Open);
  registry.Register("GetModuleVersion", &GetModuleVersionEntry::Open);
  registry.Register("Delete", &DeleteEntry::Open);
  registry.Register("DeleteMemory", &DeleteMemoryEntry::Open);
  registry.Register("ModuleList", &ModuleListEntry::Open);
}

void RegisterSystemEditors(CEditorRegistry& registry) {
  registry.Register("JTUpdateFileGenerate", &JTUpdateFileEntry::Open);
  registry.Register("TransferOSBTL", &TransferOSBTLEntry::Open);
  registry.Register("JT000", &JT000Entry::Open);
  registry.Register("BackupModules", &BackupModulesEntry::Open);
}

void RegisterAllEditors(CEditorRegistry& registry) {
  RegisterConnectionEditors(registry);
  RegisterModuleEditors(registry);
  RegisterSystemEditors(registry);
}

int ConfirmLineUnchanged(const CString& line, const TXclParseEnv& env, CStringArray& result) {
  result.RemoveAll();
  TXclRecord rec;
  const TXclKeywordRow* row = nullptr;
  if (ParseXclLineForEditor(line, env, rec, &row) != XCL_PARSE_OK || !row) return EDITOR_CONFIRM_NO_EDITOR;
  for (const auto& c : kConfirms)
    if (CString(row->keyword).CompareNoCase(c.keyword) == 0) return c.confirm(rec, result);
  return EDITOR_CONFIRM_NO_EDITOR;
}
