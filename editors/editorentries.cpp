// The registry entries: how each keyword's record presets its editor, and what the editor hands
// back.
#include "editors/editorentries.h"

#include "editors/connectiondlg.h"
#include "editors/editorregistry.h"
#include "editors/moduledlgs.h"
#include "editors/systemdlgs.h"
#include "engine/xclline.h"

namespace {

template <class Rec>
const Rec* As(const TXclRecord* preset) {
  return preset ? std::get_if<Rec>(preset) : nullptr;
}

CWnd* Parent(const TEditorContext& ctx) { return ctx.parent ? CWnd::FromHandle(ctx.parent) : nullptr; }

// IDOK with the one composed line, else IDCANCEL and nothing.
int OneLine(INT_PTR rc, const CString& line, CStringArray& result) {
  result.RemoveAll();
  if (rc != IDOK || line.IsEmpty()) return IDCANCEL;
  result.Add(line);
  return IDOK;
}

bool IsNoChange(const char* text) { return CString(text).CompareNoCase("NOCHANGE") == 0; }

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

int OpenConnection(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CConnectionDlg dlg(Parent(ctx));
  dlg.m_Mode = 0;
  if (const auto* p = As<TConnectionLineParams>(preset)) {
    dlg.m_DeviceParams = p->deviceDescriptor;
    dlg.m_CpuParams = p->cpuDescriptor;
    dlg.m_WaitTime = p->waitTime;
    dlg.m_Continue = CString(p->cFlag) == "C" ? 1 : 0;
    if (p->routing[0]) PresetRemote(dlg, *p);
  }
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenConnectionChange(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CConnectionDlg dlg(Parent(ctx));
  dlg.m_Mode = 2;
  if (const auto* p = As<TConnectionLineParams>(preset)) {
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
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenDownload(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CAddModuleDlg dlg(Parent(ctx));
  if (const auto* p = As<TDownloadParams>(preset)) {
    dlg.m_FileNames = p->file;
    dlg.m_Memory = p->memory;
    dlg.m_Extra = p->extra;
    dlg.m_ModuleName = p->moduleName;
    dlg.SetDownloadMode(p->downloadMode);
    dlg.m_Check = CString(p->check) == "CHECK" ? 1 : 0;
  }
  result.RemoveAll();
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  result.Copy(dlg.GetCommands());
  return result.GetSize() ? IDOK : IDCANCEL;
}

int OpenUpload(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CUploadModuleDlg dlg(Parent(ctx));
  if (const auto* p = As<TUploadParams>(preset)) {
    dlg.m_Module = p->module;
    dlg.m_File = p->file;
    dlg.m_Extra = p->extra;
    dlg.m_FileModuleName = p->moduleName;
  }
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenCheckModule(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CCheckModuleDlg dlg(Parent(ctx));
  if (const auto* p = As<TCheckModuleParams>(preset)) {
    dlg.m_Module = p->file;
    // An unknown test word keeps the editor's default.
    dlg.m_Test = CCheckModuleDlg::TestIndex(p->mode);
    dlg.m_Order = p->timeCheck ? 1 : 0;
    dlg.m_ResultMode = CString(p->option).CompareNoCase("E") == 0 ? 1 : 0;
  }
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenGetModuleVersion(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CXCLGetModuleVersionDlg dlg(Parent(ctx));
  if (const auto* p = As<TGetModuleVersionParams>(preset)) dlg.SetModuleName(p->module);
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenDelete(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CDeleteModuleDlg dlg(Parent(ctx));
  if (const auto* p = As<TDeleteParams>(preset)) dlg.m_Module = p->module;
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenDeleteMemory(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CDeleteMemoryDlg dlg(Parent(ctx));
  const auto* p = As<TDeleteMemoryParams>(preset);
  if (p) {
    dlg.EnableOKAtStart();
    dlg.CheckMemoryType(p->memory);
  }
  result.RemoveAll();
  if (dlg.DoModal() != IDOK || dlg.GetCommands().GetSize() == 0) return IDCANCEL;
  // Editing replaces the one line; inserting takes every ticked memory.
  if (p)
    result.Add(dlg.GetCommands()[0]);
  else
    result.Copy(dlg.GetCommands());
  return IDOK;
}

int OpenModuleList(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CModuleListDlg dlg(Parent(ctx));
  if (const auto* p = As<TFileParams>(preset)) {
    dlg.m_Save = p->file[0] ? 1 : 0;
    dlg.m_File = p->file;
  }
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenTransferOSBTL(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CTransferOSBTLDlg dlg(Parent(ctx));
  if (const auto* p = As<TTransferOSBTLParams>(preset)) {
    dlg.m_OSFile = p->file;
    dlg.m_ComPort = p->comPort;
    // A rate outside its table keeps the editor's default.
    dlg.m_BaudRate = CTransferOSBTLDlg::BaudIndex(p->baudRate);
    dlg.m_CanBaudRate = CTransferOSBTLDlg::CanBaudIndex(p->canBaudRate);
    dlg.m_CanId = p->canId;
    dlg.m_CanNode = p->canNode;
    dlg.m_NoClear = p->noErase ? 1 : 0;
  }
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenJTUpdateFile(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CJTUpdateFileGenerateDlg dlg(Parent(ctx));
  if (const auto* p = As<TJTUpdateFileParams>(preset)) {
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
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenJT000(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CJT000XCLDlg dlg(Parent(ctx));
  if (const auto* p = As<TJT000Params>(preset)) {
    dlg.m_Function = p->mode;
    dlg.SetTargetDir(p->destinationPath);
    dlg.m_StartAfter = p->start ? 1 : 0;
    dlg.SetSourceText(p->mode == XCL_JT000_UPDATE ? p->sourcePath : p->sourceFile);
  }
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

int OpenBackupModules(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  CBackupModulesDlg dlg(Parent(ctx));
  if (const auto* p = As<TBackupModulesParams>(preset)) {
    dlg.m_Folder = p->folder;
    dlg.m_BackupList = p->uploadListFile[0] ? 1 : 0;
    if (p->uploadListFile[0]) dlg.m_BackupFile = p->uploadListFile;
    dlg.m_RestoreList = p->downloadListFile[0] ? 1 : 0;
    if (p->downloadListFile[0]) dlg.m_RestoreFile = p->downloadListFile;
    dlg.m_Upload = p->upload ? 1 : 0;
  }
  INT_PTR rc = dlg.DoModal();
  return OneLine(rc, dlg.GetCommand(), result);
}

}  // namespace

void RegisterConnectionEditors(CEditorRegistry& registry) {
  registry.Register("Connection", &OpenConnection);
  registry.Register("ConnectionChange", &OpenConnectionChange);
}

void RegisterModuleEditors(CEditorRegistry& registry) {
  registry.Register("Download", &OpenDownload);
  registry.Register("Upload", &OpenUpload);
  registry.Register("CheckModule", &OpenCheckModule);
  registry.Register("GetModuleVersion", &OpenGetModuleVersion);
  registry.Register("Delete", &OpenDelete);
  registry.Register("DeleteMemory", &OpenDeleteMemory);
  registry.Register("ModuleList", &OpenModuleList);
}

void RegisterSystemEditors(CEditorRegistry& registry) {
  registry.Register("JTUpdateFileGenerate", &OpenJTUpdateFile);
  registry.Register("TransferOSBTL", &OpenTransferOSBTL);
  registry.Register("JT000", &OpenJT000);
  registry.Register("BackupModules", &OpenBackupModules);
}

void RegisterAllEditors(CEditorRegistry& registry) {
  RegisterConnectionEditors(registry);
  RegisterModuleEditors(registry);
  RegisterSystemEditors(registry);
}
