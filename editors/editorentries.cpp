// The registry entries: how each keyword's record presets its editor, and what the editor hands
// back. The same presets serve the windowless confirmation (ConfirmLineUnchanged).
#include "editors/editorentries.h"

#include "editors/cfgenerateeditors.h"
#include "editors/cfeditorentries.h"
#include "editors/connectiondlg.h"
#include "editors/dialogcmddlgs.h"
#include "editors/editorregistry.h"
#include "editors/flowdlgs.h"
#include "editors/menudlg.h"
#include "editors/moduledlgs.h"
#include "editors/remoteinstalleditor.h"
#include "editors/servicedlgs.h"
#include "editors/systemdlgs.h"
#include "editors/variabledlgs.h"
#include "engine/parse/keywords.h"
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
  // The run takes the flag in any case.
  dlg.m_Continue = CString(p->cFlag).CompareNoCase("C") == 0 ? 1 : 0;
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
  // The run checks the module when the item reads CHECK in any case.
  dlg.m_Check = CString(p->check).CompareNoCase("CHECK") == 0 ? 1 : 0;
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


// ---- the menu editor's variants ----

void PresetConnectionMenu(CConnectionDlg& dlg, const TConnectionLineParams* p) {
  PresetConnection(dlg, p);
  dlg.m_HideContinue = 1;
}
void PresetConnectionChangeMenu(CConnectionDlg& dlg, const TConnectionLineParams* p) {
  PresetConnectionChange(dlg, p);
  dlg.m_HideContinue = 1;
}
void PresetDeleteMemoryMenu(CDeleteMemoryDlg& dlg, const TDeleteMemoryParams* p) {
  PresetDeleteMemory(dlg, p);
  dlg.EnableOKAtStart();
}

// ---- flow control ----

void PresetLabel(CLabelDlg& dlg, const TTitleParams* p) {
  if (p) dlg.m_LabelName = p->text;
}
void PresetGoto(CXCLGotoDlg& dlg, const TGotoParams* p) {
  if (p) dlg.SetLabel(p->label);
}
void PresetIf(CIfGotoDlg& dlg, const TIfParams* p) {
  if (!p) return;
  dlg.SetLabel(p->label);
  dlg.SetCondition(p->condition);
}
void PresetCall(CCallDlg& dlg, const TCallParams* p) {
  if (!p) return;
  dlg.m_Program = p->program;
  dlg.m_Parameters = p->arguments;
  dlg.SetHideWindow(p->hideWindow ? 1 : 0);
}
void PresetInclude(CIncludeDlg& dlg, const TIncludeParams* p) {
  if (p) dlg.m_File = p->file;
}
void PresetSetReturnCode(CSetReturnCodeDlg& dlg, const TSetReturnCodeParams* p) {
  if (p) dlg.m_ReturnCode = p->code;
}

// ---- dialog commands ----

void PresetRemark(CRemarkDlg& dlg, const TRemarkParams* p) {
  if (p) dlg.m_Text = p->text;
}
void PresetMessage(CMessageDlg& dlg, const TRemarkParams* p) {
  if (p) dlg.m_Text = p->text;
}
void PresetTitle(CTitleDlg& dlg, const TTitleParams* p) {
  if (p) dlg.m_Text = p->text;
}
void PresetWait(CWaitDlg& dlg, const TWaitParams* p) {
  if (p) dlg.m_Seconds = p->seconds;
}
void PresetChoice(CChoiceDlg& dlg, const TChoiceParams* p) {
  if (!p) return;
  dlg.m_Question = p->question;
  dlg.m_Choices = p->choiceText;
}
void PresetMessageBox(CXCLMessageBoxDlg& dlg, const TMessageBoxParams* p) {
  if (!p) return;
  dlg.SetBoxType(p->icon);
  dlg.SetText(p->text);
  dlg.SetTitle(p->caption);
  dlg.SetButtons(p->buttons);
}
void PresetInputBox(CXCLInputBoxDlg& dlg, const TInputBoxParams* p) {
  if (!p) return;
  dlg.SetText(p->prompt);
  dlg.SetTitle(p->caption);
  dlg.SetDefaultValue(p->defaultValue);
  dlg.SetVariableName(p->variable);
}
void PresetSetVar(CXCLSetVarDlg& dlg, const TSetVarParams* p) {
  if (!p) return;
  dlg.SetVariableName(p->name);
  dlg.SetValue(p->value);
}
void PresetGetVar(CXCLGetVarDlg& dlg, const TGetVarParams* p) {
  if (p) dlg.SetVariableName(p->name);
}
void PresetCompare(CXCLCompareDlg& dlg, const TCompareParams* p) {
  if (!p) return;
  dlg.SetCompareType(p->type);
  dlg.SetValue1(p->value1);
  dlg.SetValue2(p->value2);
}
void PresetCustomMode(CCustomModeSettingsDlg& dlg, const TCustomModeSettingsParams* p) {
  if (p) dlg.SetShowOnlineStatus(p->showOnlineStatus);
}
void PresetStartQapMan(CXCLStartQAPManagerDlg& dlg, const TStartQapManParams* p) {
  if (p) dlg.SetStartLocal(p->loadLocal != 0);
}
void PresetMenu(CMenuDefinitionDlg& dlg, const TMenuParams* p) {
  if (!p) return;
  dlg.m_MenuName = p->name;
  dlg.m_MenuCommand = p->command;
  dlg.m_ConnectedOnly = p->connectionOnly ? 1 : 0;
}

// ---- variables ----

void PresetReadVariable(CReadVariableDlg& dlg, const TReadVariableParams* p) {
  if (!p) return;
  dlg.m_Task = p->task;
  dlg.m_Variable = p->variable;
  dlg.m_Type = p->type;
  if (p->file[0]) {
    dlg.m_SaveToFile = 1;
    dlg.m_File = p->file;
    dlg.m_FileMode = p->append ? 0 : 1;
  }
}
void PresetWriteVariable(CWriteVariableDlg& dlg, const TWriteVariableParams* p) {
  if (!p) return;
  dlg.m_Task = p->task;
  dlg.m_Variable = p->variable;
  dlg.m_Type = p->type;
  dlg.m_Value = p->value;
  dlg.m_File = p->file;
}
void PresetWriteVariableUser(CWriteVariableUserDlg& dlg, const TWriteVariableUserParams* p) {
  if (!p) return;
  dlg.m_Task = p->task;
  dlg.m_Variable = p->variable;
  dlg.m_Type = p->type;
  dlg.m_Prompt = p->prompt;
}
void PresetOutputFile(CVariableListDlg& dlg, const char* file) {
  if (!file[0]) return;
  dlg.m_SaveToFile = 1;
  dlg.m_OutputFile = file;
}
void PresetVariableListLocal(CVariableListDlg& dlg, const TVariableListLocalParams* p) {
  if (!p) return;
  dlg.m_Kind = 0;
  dlg.m_Task = p->task;
  PresetOutputFile(dlg, p->file);
}
void PresetVariableListGlobal(CVariableListDlg& dlg, const TFileParams* p) {
  if (!p) return;
  dlg.m_Kind = 1;
  PresetOutputFile(dlg, p->file);
}
void PresetVariableListAll(CVariableListDlg& dlg, const TFileParams* p) {
  if (!p) return;
  dlg.m_Kind = 2;
  PresetOutputFile(dlg, p->file);
}
void PresetVariableListFile(CVariableListDlg& dlg, const TVariableListFileParams* p) {
  if (!p) return;
  dlg.m_Kind = 3;
  dlg.m_TemplateFile = p->file;
  PresetOutputFile(dlg, p->secondFile);
}
void PresetWriteVariableList(CWriteVariableListToPLCDlg& dlg, const TFileParams* p) {
  if (p) dlg.m_File = p->file;
}
void PresetVariableWatch(CVariableWatchConfigDlg& dlg, const TVariableWatchParams* p) {
  if (!p) return;
  dlg.m_File = p->file;
  dlg.m_Period = static_cast<UINT>(p->period);
}

// ---- controller services ----

template <int Mode>
void PresetServiceFunction(CServiceFuncDlg& dlg, const TCpuStateParams* p) {
  dlg.m_Mode = Mode;
  if (p) dlg.m_Timeout = XclAtoi(p->timeout);
}
void PresetSetDateAndTime(CSetDateAndTimeDlg& dlg, const TSetDateAndTimeParams* p) {
  if (!p) return;
  dlg.PresetDate(p->dateText, p->year + 1900, p->month + 1, p->day);
  dlg.PresetTime(p->timeText, p->hour, p->minute, p->second);
}
void PresetHWInfo(CHWInfoDlg& dlg, const THWInfoParams* p) {
  if (!p) return;
  dlg.m_Description = p->description;
  if (p->outputFile[0]) {
    dlg.m_SaveToFile = 1;
    dlg.m_File = p->outputFile;
  }
}
void PresetReadErrorLogBook(CReadErrorLBDlg& dlg, const TFileParams* p) {
  if (p) dlg.m_File = p->file;
}
void PresetSnapShot(CSnapShotDlg& dlg, const TFileParams* p) {
  if (p) dlg.m_File = p->file;
}
void PresetLogger(CLoggerConfigDlg& dlg, const TLoggerParams* p) {
  if (!p) return;
  dlg.SetLoggerKind(p->source);
  dlg.SetLoggerModule(p->names);
  dlg.SetOutputFormat(p->format);
  dlg.SetOutputFile(p->outputFile);
}

// ---- what an editor takes from the shell's context ----

// The list's labels for the jump editors, the list control and registry for the menu editor.
CListCtrl* ListOf(const TEditorContext& ctx) {
  return ctx.listControl ? dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(ctx.listControl)) : nullptr;
}
template <class Dlg>
void FromContext(Dlg&, const TEditorContext&) {}
void JumpLabelsFromContext(CJumpEditorDlg& dlg, const TEditorContext& ctx) {
  CStringArray labels;
  CLabelCollector(ListOf(ctx)).CollectLabels(labels);
  dlg.SetLabels(labels);
}
void FromContext(CXCLGotoDlg& dlg, const TEditorContext& ctx) { JumpLabelsFromContext(dlg, ctx); }
void FromContext(CIfGotoDlg& dlg, const TEditorContext& ctx) { JumpLabelsFromContext(dlg, ctx); }
void FromContext(CMenuDefinitionDlg& dlg, const TEditorContext& ctx) {
  dlg.m_List = ListOf(ctx);
  dlg.m_Registry = ctx.registry;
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
    FromContext(dlg, ctx);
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
using CFGenerateEntry = TEntry<CCFGenerateDlg, TCFGenerateParams, &PresetCFGenerate>;
using CFCreateImageEntry = TEntry<CCFCreateImageDlg, TCFCreateImageParams, &PresetCFCreateImage>;
using CFCreateImageFromCFEntry = TEntry<CCFCreateImageFromCFDlg, TCFCreateImageFromCFParams, &PresetCFCreateImageFromCF>;
using CFRestoreEntry = TEntry<CCFRestoreDlg, TCFRestoreParams, &PresetCFRestore>;
using RemoteInstallGenerateEntry =
    TEntry<CRemoteInstallGenerateDlg, TRemoteInstallGenerateParams, &PresetRemoteInstallGenerate>;

using ConnectionMenuEntry = TEntry<CConnectionDlg, TConnectionLineParams, &PresetConnectionMenu>;
using ConnectionChangeMenuEntry = TEntry<CConnectionDlg, TConnectionLineParams, &PresetConnectionChangeMenu>;
using DeleteMemoryMenuEntry = TEntry<CDeleteMemoryDlg, TDeleteMemoryParams, &PresetDeleteMemoryMenu>;
using LabelEntry = TEntry<CLabelDlg, TTitleParams, &PresetLabel>;
using GotoEntry = TEntry<CXCLGotoDlg, TGotoParams, &PresetGoto>;
using IfEntry = TEntry<CIfGotoDlg, TIfParams, &PresetIf>;
using CallEntry = TEntry<CCallDlg, TCallParams, &PresetCall>;
using IncludeEntry = TEntry<CIncludeDlg, TIncludeParams, &PresetInclude>;
using SetReturnCodeEntry = TEntry<CSetReturnCodeDlg, TSetReturnCodeParams, &PresetSetReturnCode>;
using RemarkEntry = TEntry<CRemarkDlg, TRemarkParams, &PresetRemark>;
using MessageEntry = TEntry<CMessageDlg, TRemarkParams, &PresetMessage>;
using TitleEntry = TEntry<CTitleDlg, TTitleParams, &PresetTitle>;
using WaitEntry = TEntry<CWaitDlg, TWaitParams, &PresetWait>;
using ChoiceEntry = TEntry<CChoiceDlg, TChoiceParams, &PresetChoice>;
using MessageBoxEntry = TEntry<CXCLMessageBoxDlg, TMessageBoxParams, &PresetMessageBox>;
using InputBoxEntry = TEntry<CXCLInputBoxDlg, TInputBoxParams, &PresetInputBox>;
using SetVarEntry = TEntry<CXCLSetVarDlg, TSetVarParams, &PresetSetVar>;
using GetVarEntry = TEntry<CXCLGetVarDlg, TGetVarParams, &PresetGetVar>;
using CompareEntry = TEntry<CXCLCompareDlg, TCompareParams, &PresetCompare>;
using CustomModeEntry = TEntry<CCustomModeSettingsDlg, TCustomModeSettingsParams, &PresetCustomMode>;
using StartQapManEntry = TEntry<CXCLStartQAPManagerDlg, TStartQapManParams, &PresetStartQapMan>;
using MenuEntry = TEntry<CMenuDefinitionDlg, TMenuParams, &PresetMenu>;
using ReadVariableEntry = TEntry<CReadVariableDlg, TReadVariableParams, &PresetReadVariable>;
using WriteVariableEntry = TEntry<CWriteVariableDlg, TWriteVariableParams, &PresetWriteVariable>;
using WriteVariableUserEntry = TEntry<CWriteVariableUserDlg, TWriteVariableUserParams, &PresetWriteVariableUser>;
using VariableListLocalEntry = TEntry<CVariableListDlg, TVariableListLocalParams, &PresetVariableListLocal>;
using VariableListGlobalEntry = TEntry<CVariableListDlg, TFileParams, &PresetVariableListGlobal>;
using VariableListAllEntry = TEntry<CVariableListDlg, TFileParams, &PresetVariableListAll>;
using VariableListFileEntry = TEntry<CVariableListDlg, TVariableListFileParams, &PresetVariableListFile>;
using WriteVariableListEntry = TEntry<CWriteVariableListToPLCDlg, TFileParams, &PresetWriteVariableList>;
using VariableWatchEntry = TEntry<CVariableWatchConfigDlg, TVariableWatchParams, &PresetVariableWatch>;
using ColdstartEntry = TEntry<CServiceFuncDlg, TCpuStateParams, &PresetServiceFunction<0>>;
using WarmstartEntry = TEntry<CServiceFuncDlg, TCpuStateParams, &PresetServiceFunction<1>>;
using DiagnoseEntry = TEntry<CServiceFuncDlg, TCpuStateParams, &PresetServiceFunction<2>>;
using StopEntry = TEntry<CServiceFuncDlg, TCpuStateParams, &PresetServiceFunction<3>>;
using SetDateAndTimeEntry = TEntry<CSetDateAndTimeDlg, TSetDateAndTimeParams, &PresetSetDateAndTime>;
using HWInfoEntry = TEntry<CHWInfoDlg, THWInfoParams, &PresetHWInfo>;
using ReadErrorLogBookEntry = TEntry<CReadErrorLBDlg, TFileParams, &PresetReadErrorLogBook>;
using SnapShotEntry = TEntry<CSnapShotDlg, TFileParams, &PresetSnapShot>;
using LoggerEntry = TEntry<CLoggerConfigDlg, TLoggerParams, &PresetLogger>;

// The entries of the flow, dialog, variable and service editors, by keyword.
const struct {
  EXclKeyword keyword;
  EditorOpenFn open;
  int (*confirm)(const TXclRecord&, CStringArray&);
} kLineEditors[] = {
    {XCLK_LABEL, &LabelEntry::Open, &LabelEntry::Confirm},
    {XCLK_GOTO, &GotoEntry::Open, &GotoEntry::Confirm},
    {XCLK_IF, &IfEntry::Open, &IfEntry::Confirm},
    {XCLK_CALL, &CallEntry::Open, &CallEntry::Confirm},
    {XCLK_INCLUDE, &IncludeEntry::Open, &IncludeEntry::Confirm},
    {XCLK_SET_RETURN_CODE, &SetReturnCodeEntry::Open, &SetReturnCodeEntry::Confirm},
    {XCLK_REMARK, &RemarkEntry::Open, &RemarkEntry::Confirm},
    {XCLK_MESSAGE, &MessageEntry::Open, &MessageEntry::Confirm},
    {XCLK_TITLE, &TitleEntry::Open, &TitleEntry::Confirm},
    {XCLK_WAIT, &WaitEntry::Open, &WaitEntry::Confirm},
    {XCLK_CHOICE, &ChoiceEntry::Open, &ChoiceEntry::Confirm},
    {XCLK_MESSAGE_BOX, &MessageBoxEntry::Open, &MessageBoxEntry::Confirm},
    {XCLK_INPUT_BOX, &InputBoxEntry::Open, &InputBoxEntry::Confirm},
    {XCLK_SET_VAR, &SetVarEntry::Open, &SetVarEntry::Confirm},
    {XCLK_GET_VAR, &GetVarEntry::Open, &GetVarEntry::Confirm},
    {XCLK_COMPARE, &CompareEntry::Open, &CompareEntry::Confirm},
    {XCLK_CUSTOM_MODE_SETTINGS, &CustomModeEntry::Open, &CustomModeEntry::Confirm},
    {XCLK_START_QAPMAN, &StartQapManEntry::Open, &StartQapManEntry::Confirm},
    {XCLK_MENU, &MenuEntry::Open, &MenuEntry::Confirm},
    {XCLK_READ_VARIABLE, &ReadVariableEntry::Open, &ReadVariableEntry::Confirm},
    {XCLK_WRITE_VARIABLE, &WriteVariableEntry::Open, &WriteVariableEntry::Confirm},
    {XCLK_WRITE_VARIABLE_USER, &WriteVariableUserEntry::Open, &WriteVariableUserEntry::Confirm},
    {XCLK_VARIABLE_LIST_LOCAL, &VariableListLocalEntry::Open, &VariableListLocalEntry::Confirm},
    {XCLK_VARIABLE_LIST_GLOBAL, &VariableListGlobalEntry::Open, &VariableListGlobalEntry::Confirm},
    {XCLK_VARIABLE_LIST_ALL, &VariableListAllEntry::Open, &VariableListAllEntry::Confirm},
    {XCLK_VARIABLE_LIST_FILE, &VariableListFileEntry::Open, &VariableListFileEntry::Confirm},
    {XCLK_WRITE_VARIABLE_LIST_TO_PLC, &WriteVariableListEntry::Open, &WriteVariableListEntry::Confirm},
    {XCLK_VARIABLE_WATCH, &VariableWatchEntry::Open, &VariableWatchEntry::Confirm},
    {XCLK_COLDSTART, &ColdstartEntry::Open, &ColdstartEntry::Confirm},
    {XCLK_WARMSTART, &WarmstartEntry::Open, &WarmstartEntry::Confirm},
    {XCLK_DIAGNOSE, &DiagnoseEntry::Open, &DiagnoseEntry::Confirm},
    {XCLK_STOP, &StopEntry::Open, &StopEntry::Confirm},
    {XCLK_SET_DATE_AND_TIME, &SetDateAndTimeEntry::Open, &SetDateAndTimeEntry::Confirm},
    {XCLK_HWINFO, &HWInfoEntry::Open, &HWInfoEntry::Confirm},
    {XCLK_READ_ERROR_LOGBOOK, &ReadErrorLogBookEntry::Open, &ReadErrorLogBookEntry::Confirm},
    {XCLK_SNAPSHOT, &SnapShotEntry::Open, &SnapShotEntry::Confirm},
    {XCLK_LOGGER, &LoggerEntry::Open, &LoggerEntry::Confirm},
};

// The windowless side of every entry, by keyword.
const struct {
  EXclKeyword keyword;
  int (*confirm)(const TXclRecord&, CStringArray&);
} kConfirms[] = {
    {XCLK_CONNECTION, &ConnectionEntry::Confirm},
    {XCLK_CONNECTION_CHANGE, &ConnectionChangeEntry::Confirm},
    {XCLK_DOWNLOAD, &DownloadEntry::Confirm},
    {XCLK_UPLOAD, &UploadEntry::Confirm},
    {XCLK_CHECK_MODULE, &CheckModuleEntry::Confirm},
    {XCLK_GET_MODULE_VERSION, &GetModuleVersionEntry::Confirm},
    {XCLK_DELETE, &DeleteEntry::Confirm},
    {XCLK_DELETE_MEMORY, &DeleteMemoryEntry::Confirm},
    {XCLK_MODULE_LIST, &ModuleListEntry::Confirm},
    {XCLK_TRANSFER_OS_BTL, &TransferOSBTLEntry::Confirm},
    {XCLK_JT_UPDATE_FILE_GENERATE, &JTUpdateFileEntry::Confirm},
    {XCLK_JT000, &JT000Entry::Confirm},
    {XCLK_BACKUP_MODULES, &BackupModulesEntry::Confirm},
    {XCLK_CF_GENERATE, &CFGenerateEntry::Confirm},
    {XCLK_CF_CREATE_IMAGE, &CFCreateImageEntry::Confirm},
    {XCLK_CF_CREATE_IMAGE_FROM_CF, &CFCreateImageFromCFEntry::Confirm},
    {XCLK_CF_RESTORE, &CFRestoreEntry::Confirm},
    {XCLK_REMOTE_INSTALL_GENERATE, &RemoteInstallGenerateEntry::Confirm},
};

}  // namespace

// The HDD/CF utility's connection parameters: the editor in mode 1, preset from the device, CPU
// and remote texts of a connection record; its fields come back as a Connection line, followed
// by the same line with the remote fields as shown (also while the remote connection is off).
int OpenConnectionHDDCF(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  result.RemoveAll();
  CConnectionDlg dlg(Parent(ctx));
  PresetConnection(dlg, preset ? std::get_if<TConnectionLineParams>(preset) : nullptr);
  dlg.m_Mode = 1;
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  result.Add(dlg.ComposeConnection());
  result.Add(dlg.ComposeConnection(true));
  return IDOK;
}

void RegisterConnectionEditors(CEditorRegistry& registry) {
  registry.Register(XclKeywordName(XCLK_CONNECTION), &ConnectionEntry::Open);
  registry.Register(XclKeywordName(XCLK_CONNECTION_CHANGE), &ConnectionChangeEntry::Open);
  registry.Register(EDITOR_NAME_CONNECTION_HDDCF, &OpenConnectionHDDCF);
}

void RegisterModuleEditors(CEditorRegistry& registry) {
  registry.Register(XclKeywordName(XCLK_DOWNLOAD), &DownloadEntry::Open);
  registry.Register(XclKeywordName(XCLK_UPLOAD), &UploadEntry::Open);
  registry.Register(XclKeywordName(XCLK_CHECK_MODULE), &CheckModuleEntry::Open);
  registry.Register(XclKeywordName(XCLK_GET_MODULE_VERSION), &GetModuleVersionEntry::Open);
  registry.Register(XclKeywordName(XCLK_DELETE), &DeleteEntry::Open);
  registry.Register(XclKeywordName(XCLK_DELETE_MEMORY), &DeleteMemoryEntry::Open);
  registry.Register(XclKeywordName(XCLK_MODULE_LIST), &ModuleListEntry::Open);
}

void RegisterSystemEditors(CEditorRegistry& registry) {
  registry.Register(XclKeywordName(XCLK_JT_UPDATE_FILE_GENERATE), &JTUpdateFileEntry::Open);
  registry.Register(XclKeywordName(XCLK_TRANSFER_OS_BTL), &TransferOSBTLEntry::Open);
  registry.Register(XclKeywordName(XCLK_JT000), &JT000Entry::Open);
  registry.Register(XclKeywordName(XCLK_BACKUP_MODULES), &BackupModulesEntry::Open);
  registry.Register(XclKeywordName(XCLK_REMOTE_INSTALL_GENERATE), &RemoteInstallGenerateEntry::Open);
}

void RegisterCFGenerateEditors(CEditorRegistry& registry) {
  registry.Register(XclKeywordName(XCLK_CF_GENERATE), &CFGenerateEntry::Open);
  registry.Register(XclKeywordName(XCLK_CF_CREATE_IMAGE), &CFCreateImageEntry::Open);
  registry.Register(XclKeywordName(XCLK_CF_CREATE_IMAGE_FROM_CF), &CFCreateImageFromCFEntry::Open);
  registry.Register(XclKeywordName(XCLK_CF_RESTORE), &CFRestoreEntry::Open);
}

void RegisterLineEditors(CEditorRegistry& registry) {
  for (const auto& e : kLineEditors) registry.Register(XclKeywordName(e.keyword), e.open);
  registry.Register(EDITOR_NAME_CONNECTION_MENU, &ConnectionMenuEntry::Open);
  registry.Register(EDITOR_NAME_CONNECTION_CHANGE_MENU, &ConnectionChangeMenuEntry::Open);
  registry.Register(EDITOR_NAME_DELETE_MEMORY_MENU, &DeleteMemoryMenuEntry::Open);
}

void RegisterAllEditors(CEditorRegistry& registry) {
  RegisterConnectionEditors(registry);
  RegisterModuleEditors(registry);
  RegisterSystemEditors(registry);
  RegisterCFGenerateEditors(registry);
  RegisterLineEditors(registry);
  RegisterCFPartitionAndFileEditors(registry);
}

int ConfirmLineUnchanged(const CString& line, const TXclParseEnv& env, CStringArray& result) {
  result.RemoveAll();
  TXclRecord rec;
  const TXclKeywordRow* row = nullptr;
  if (ParseXclLineForEditor(line, env, rec, &row) != XCL_PARSE_OK || !row) return EDITOR_CONFIRM_NO_EDITOR;
  for (const auto& c : kConfirms)
    if (row->id == c.keyword) return c.confirm(rec, result);
  for (const auto& c : kLineEditors)
    if (row->id == c.keyword) return c.confirm(rec, result);
  const int cf = ConfirmCFPartitionAndFileLine(row->id, line, rec, result);
  if (cf != EDITOR_CONFIRM_NO_EDITOR) return cf;
  return EDITOR_CONFIRM_NO_EDITOR;
}
