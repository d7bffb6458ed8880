// The registry entries: how each keyword's record presets its editor, and what the editor hands
// back. The same presets serve the windowless confirmation (ConfirmLineUnchanged). At the end, the
// table of the keywords' window side (keywordwindows.h), whose rows name these entries.
#include "editors/editorentries.h"

#include <cstring>

#include "editors/cfgenerateeditors.h"
#include "editors/cffileeditors.h"
#include "editors/cfpartitioneditors.h"
#include "editors/connectiondlg.h"
#include "editors/dialogcmddlgs.h"
#include "editors/editorregistry.h"
#include "editors/flowdlgs.h"
#include "editors/keywordwindows.h"
#include "editors/menudlg.h"
#include "editors/moduledlgs.h"
#include "editors/remoteinstalleditor.h"
#include "editors/servicedlgs.h"
#include "editors/systemdlgs.h"
#include "editors/variabledlgs.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "resources/commands.h"

namespace {

// The shell passes a raw window handle, while the dialog constructors take a CWnd pointer.
// FromHandle makes a wrapper when MFC has no object for the window, so the handle may belong to a
// window MFC did not create. Without a parent the constructor gets null.
CWnd* Parent(const TEditorContext& ctx) { return ctx.parent ? CWnd::FromHandle(ctx.parent) : nullptr; }

// Compares the whole text in any case, so "NoChange" matches too. An empty text does not match,
// which means an empty item on a ConnectionChange line counts as a change, namely to an empty
// value.
bool IsNoChange(const char* text) { return CString(text).CompareNoCase("NOCHANGE") == 0; }

// ---- presets, one per keyword (the edit table's preset column) ----

// The remote part of a connection record: host (host kind), else IP address (IP kind), port.
void PresetRemote(CConnectionDlg& dlg, const TConnectionLineParams& p) {
  // Set before the address is looked at, so a record whose routing names neither a host nor an IP
  // address still opens with the remote connection on.
  dlg.m_Remote = 1;
  // The host name wins when the record carries both a host and an IP address; the IP address is
  // then not shown.
  if (p.host[0]) {
    dlg.m_RemoteKind = 0;
    dlg.m_HostName = p.host;
  } else if (p.ipAddress[0]) {
    dlg.m_RemoteKind = 1;
    dlg.m_IPAddress = p.ipAddress;
  } else {
    // With neither address the kind falls back to host, so the choice never depends on what the
    // dialog held before.
    dlg.m_RemoteKind = 0;
  }
  dlg.m_Port = p.port;
}

void PresetConnection(CConnectionDlg& dlg, const TConnectionLineParams* p) {
  // The mode is set before the null test because a new line is opened without a record and needs
  // it as well. OpenConnectionHDDCF relies on this preset and then puts its own mode over it, so
  // it has to assign after this call.
  dlg.m_Mode = 0;
  if (!p) return;
  dlg.m_DeviceParams = p->deviceDescriptor;
  dlg.m_CpuParams = p->cpuDescriptor;
  dlg.m_WaitTime = p->waitTime;
  // The run takes the flag in any case.
  dlg.m_Continue = CString(p->cFlag).CompareNoCase("C") == 0 ? 1 : 0;
  // The routing text decides whether there is a remote part. When it is empty, the host, IP
  // address and port of the record are not copied and the dialog keeps its own values for them.
  if (p->routing[0]) PresetRemote(dlg, *p);
}

void PresetConnectionChange(CConnectionDlg& dlg, const TConnectionLineParams* p) {
  // As in PresetConnection, the mode comes first so that an editor opened without a record is
  // still the change variant.
  dlg.m_Mode = 2;
  if (!p) return;
  // Each item has a flag and a value that are set together. A device of NOCHANGE leaves both
  // m_ChangeDevice and m_DeviceParams as the constructor made them, while any other text sets the
  // flag to 1 and shows the text. The CPU and wait time items follow the same pattern.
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
  // The continue flag has no NOCHANGE form, so it is taken from the record each time, as in
  // PresetConnection.
  dlg.m_Continue = CString(p->cFlag).CompareNoCase("C") == 0 ? 1 : 0;
  // Routing has three cases. NOCHANGE leaves the remote part alone. An empty text sets
  // m_ChangeRemote but skips PresetRemote, so the line changes the routing without giving a remote
  // address. Any other text sets the flag and fills in the address and port.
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
  // Only the option "E", in either case, selects result mode 1; every other text, the empty one
  // included, gives 0.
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
  // Reached only with a record, that is when an existing line is edited or confirmed. An editor
  // opened for a new line returns above and keeps its own starting state for OK;
  // PresetDeleteMemoryMenu is the variant that makes this call without a record too.
  dlg.EnableOKAtStart();
  dlg.CheckMemoryType(p->memory);
}

void PresetModuleList(CModuleListDlg& dlg, const TFileParams* p) {
  if (!p) return;
  // The save flag follows the file name in both directions: a record without a file clears it,
  // whatever the dialog started with.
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
  // The separator goes before each name but the first, so the text has no blank line at its end.
  // The names a, b and c become "a\r\nb\r\nc", and an empty list gives an empty text.
  for (int i = 0; i < p->moduleFiles.GetSize(); ++i) list += (i ? "\r\n" : "") + p->moduleFiles[i];
  dlg.m_FileList = list;
  // One CAN item is enough to switch the CAN options on: a line with only a node number sets the
  // node and then m_CanOptions. Empty items skip their setter, so the dialog's own value stays for
  // them, and when all three are empty m_CanOptions is not touched.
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
  // The record keeps the source in two fields and the mode tells which one applies: the path for
  // an update, the file for every other mode. Both end up in the same text of the editor.
  dlg.SetSourceText(p->mode == XCL_JT000_UPDATE ? p->sourcePath : p->sourceFile);
}

void PresetBackupModules(CBackupModulesDlg& dlg, const TBackupModulesParams* p) {
  if (!p) return;
  dlg.m_Folder = p->folder;
  dlg.m_BackupList = p->uploadListFile[0] ? 1 : 0;
  // The name is copied only when there is one. Otherwise the flag above is cleared but the
  // dialog's own file name stays in place, so it is there if the user switches the list on. The
  // restore list below works the same way.
  if (p->uploadListFile[0]) dlg.m_BackupFile = p->uploadListFile;
  dlg.m_RestoreList = p->downloadListFile[0] ? 1 : 0;
  if (p->downloadListFile[0]) dlg.m_RestoreFile = p->downloadListFile;
  dlg.m_Upload = p->upload ? 1 : 0;
}


// ---- the menu editor's variants ----

void PresetConnectionMenu(CConnectionDlg& dlg, const TConnectionLineParams* p) {
  // The menu variants run the keyword's ordinary preset and add their own setting after it, so a
  // change to the ordinary preset reaches the menu editor as well.
  PresetConnection(dlg, p);
  // This stands outside the null test of PresetConnection, so the continue option is hidden for a
  // new menu command too, not only for an existing one.
  dlg.m_HideContinue = 1;
}
void PresetConnectionChangeMenu(CConnectionDlg& dlg, const TConnectionLineParams* p) {
  PresetConnectionChange(dlg, p);
  dlg.m_HideContinue = 1;
}
void PresetDeleteMemoryMenu(CDeleteMemoryDlg& dlg, const TDeleteMemoryParams* p) {
  PresetDeleteMemory(dlg, p);
  // PresetDeleteMemory returns early without a record, so the call is made here for that case.
  // With a record it simply runs a second time.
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
  // Without a file name the dialog keeps its own settings for saving. With one, the append flag of
  // the record maps to file mode 0 and a cleared flag to 1; the numbers run opposite to the flag,
  // so take care when changing either side.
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
  // The text must not be null, since its first character is read. The four callers return before
  // this call when they have no record. An empty name leaves the save settings of the dialog
  // untouched.
  if (!file[0]) return;
  dlg.m_SaveToFile = 1;
  dlg.m_OutputFile = file;
}
void PresetVariableListLocal(CVariableListDlg& dlg, const TVariableListLocalParams* p) {
  if (!p) return;
  // One dialog class serves four keywords, and m_Kind tells them apart: 0 local, 1 global, 2 all,
  // 3 file. It is set after the null test, so an editor opened for a new line starts with the
  // dialog's own kind.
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
  // This record has two files: the first is the template read for the list, the second the output.
  // Only the second belongs to the shared save settings.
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
  // TEntry takes its preset as a plain function pointer with no room for further arguments, so the
  // mode is a template parameter: 0 for coldstart, 1 for warmstart, 2 for diagnose and 3 for stop.
  // It is set without a record as well, because the four keywords share one dialog class and a new
  // line would otherwise not know its keyword.
  dlg.m_Mode = Mode;
  // The record holds the timeout as text while the dialog holds a number. Without a record the
  // dialog's own timeout stays.
  if (p) dlg.m_Timeout = XclAtoi(p->timeout);
}
void PresetSetDateAndTime(CSetDateAndTimeDlg& dlg, const TSetDateAndTimeParams* p) {
  if (!p) return;
  // The record counts years from 1900 and months from 0, as the C library's struct tm does, while
  // the dialog takes calendar values. A year of 124 and a month of 0 are passed as 2024 and 1; the
  // day and the times go through unchanged.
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
  // FromHandlePermanent returns only objects already attached to a window and never creates a
  // temporary one, which would be a plain CWnd and fail the cast. The result is null when there is
  // no handle, when no MFC object belongs to it, or when that object is not a CListCtrl.
  return ctx.listControl ? dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(ctx.listControl)) : nullptr;
}
// The default does nothing, for the dialogs that need only a parent. The plain overloads below win
// over it for their own dialog type. They must stay declared above TEntry: an overload added
// further down would not be found from inside that template, and this empty one would run without
// any message from the compiler.
template <class Dlg>
void FromContext(Dlg&, const TEditorContext&) {}
// The labels are collected anew each time a jump editor opens, so the choice reflects the list as
// it stands at that moment.
void JumpLabelsFromContext(CJumpEditorDlg& dlg, const TEditorContext& ctx) {
  CStringArray labels;
  CLabelCollector(ListOf(ctx)).CollectLabels(labels);
  dlg.SetLabels(labels);
}
// The two jump editors each need an overload of their own. One FromContext taking their base class
// CJumpEditorDlg would lose to the template, which matches the derived type exactly, and the
// labels would never be set.
void FromContext(CXCLGotoDlg& dlg, const TEditorContext& ctx) { JumpLabelsFromContext(dlg, ctx); }
void FromContext(CIfGotoDlg& dlg, const TEditorContext& ctx) { JumpLabelsFromContext(dlg, ctx); }
void FromContext(CMenuDefinitionDlg& dlg, const TEditorContext& ctx) {
  dlg.m_List = ListOf(ctx);
  // Both pointers are borrowed from the context, and the dialog is a local object of TEntry::Open,
  // so it ends before the call returns. Confirm does not call FromContext, so whatever the dialog
  // does there must work without a list and a registry.
  dlg.m_Registry = ctx.registry;
}

// ---- results ----

// The lines an editor hands back after OK (windowed) or after its compose step (windowless).
void TakeLines(const CConnectionDlg& dlg, bool windowed, CStringArray& out) {
  out.Add(windowed ? dlg.GetCommand() : dlg.Compose());
}
// The editors that can yield several lines need their own overload, because they return an array
// from GetCommands and fill one in Compose. The overload is chosen by the dialog type and, like
// those of FromContext, has to stand above TEntry.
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
  // Copy replaces whatever the target held, while the one-line version below appends to it. Both
  // give the same result only because Open and Confirm empty the array before they come here.
  out.Copy(lines);
}
template <class Dlg>
void TakeLines(const Dlg& dlg, bool windowed, CStringArray& out) {
  // An empty command is added like any other. TEntry::Open sorts it out afterwards, so this
  // function does not have to report a failure.
  out.Add(windowed ? dlg.GetCommand() : dlg.Compose());
}

// Editing a DeleteMemory line replaces it by the first line; every other result is taken whole.
template <class Dlg>
void KeepForEdit(const Dlg&, CStringArray&) {}
void KeepForEdit(const CDeleteMemoryDlg&, CStringArray& out) {
  // If the memory types ticked in the editor yield three lines, only the first is kept and the
  // other two are dropped. Open applies this only when it was given a record, so inserting new
  // lines keeps all three.
  if (out.GetSize() > 1) out.SetSize(1);
}

// Only the windowless path calls this, between the WouldCompose test and the composing. The
// template below does nothing for the other dialogs; this overload must stay above TEntry to be
// chosen for the connection editor.
void BeforeCompose(CConnectionDlg& dlg) { dlg.MergeRoutingIntoCpu(); }
template <class Dlg>
void BeforeCompose(Dlg&) {}

// One entry: the editor of a keyword with its record type and preset.
template <class Dlg, class Rec, void (*Preset)(Dlg&, const Rec*)>
struct TEntry {
  // Opens the editor modally and collects its lines. A null preset means a new line, a record
  // means editing an existing one. The line text is not used here; editors that need it go through
  // TLineEntry. IDOK is returned only with at least one line in the result, so a caller never has
  // to handle an OK with nothing to insert.
  static int Open(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
    result.RemoveAll();
    Dlg dlg(Parent(ctx));
    // When the record in the variant is of another type, get_if gives null instead of throwing.
    // The editor then opens as for a new line, and the result is not cut by KeepForEdit either.
    const Rec* rec = preset ? std::get_if<Rec>(preset) : nullptr;
    // The presets fill member variables, so they have to run before DoModal creates the window and
    // its controls take their first contents from them.
    Preset(dlg, rec);
    FromContext(dlg, ctx);
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    TakeLines(dlg, true, result);
    // The test is on rec and not on preset, so the cut to one line happens only when the editor
    // really was filled from a line.
    if (rec) KeepForEdit(dlg, result);
    // Runs from the end because RemoveAt moves the later elements down. With the lines "x", "" and
    // "", index 2 goes, then index 1, and index 0 stays; a forward loop would step over the second
    // empty line.
    for (int i = result.GetSize() - 1; i >= 0; --i)
      if (result[i].IsEmpty()) result.RemoveAt(i);
    return result.GetSize() ? IDOK : IDCANCEL;
  }
  // Finds out what the editor would write for the record if the user changed nothing, without
  // showing a window. The steps repeat those of Open with DoModal replaced by ApplyOpeningRules
  // and WouldCompose, so a new step in Open usually needs its counterpart here.
  static int Confirm(const CString&, const TXclRecord& record, CStringArray& result) {
    result.RemoveAll();
    const Rec* rec = std::get_if<Rec>(&record);
    // A record of another type ends the confirmation here, unlike in Open, which goes on with an
    // empty editor: there is no unchanged line to compose without the values of the record.
    if (!rec) return EDITOR_CONFIRM_NO_EDITOR;
    Dlg dlg;
    Preset(dlg, rec);
    // The rules have to run after the preset and before WouldCompose, because the test and the
    // composing must both see the values as the opened editor would hold them.
    dlg.ApplyOpeningRules();
    if (!dlg.WouldCompose()) return EDITOR_CONFIRM_REFUSED;
    BeforeCompose(dlg);
    TakeLines(dlg, false, result);
    // No test of the record is needed as in Open, since this point is reached only with one. A
    // confirmed line stands for exactly one existing line, so the DeleteMemory result is always
    // cut to its first.
    KeepForEdit(dlg, result);
    return result.GetSize() ? EDITOR_CONFIRM_COMPOSED : EDITOR_CONFIRM_REFUSED;
  }
};

// ---- the CompactFlash partition and file editors ----
// Their presets also read the line, where the editor keeps items it does not show.

// The line's argument n, empty when it has none.
CString Argument(const CString& line, int n) {
  CString text;
  GetQuotedArgument(line, n, text);
  return text;
}

void PresetCreatePart(CCreatePartitionsDlg& dlg, const TCFCreatePartParams* p, const CString&) {
  if (!p) return;
  dlg.m_Device = p->device;
  // The dialog counts from 0 and the record from 1: three partitions in the record become 2 here.
  // Code that reads m_Count back has to add the one again.
  dlg.m_Count = p->count - 1;
  // All four slots are copied whatever the count is, so slots beyond it show what the record holds
  // for them. The arrays on both sides must keep at least four elements.
  for (int i = 0; i < 4; ++i) {
    dlg.m_Names[i] = p->labels[i];
    dlg.m_Sizes[i].Format("%d", p->sizes[i]);
  }
}

void PresetFormatPart(CFormatPartitionDlg& dlg, const TCFFormatPartParams* p, const CString&) {
  if (!p) return;
  dlg.m_Device = p->device;
  // A letter outside C to F (or none) selects no letter: OK composes nothing until one is chosen.
  dlg.m_Letter = p->driveLetter[0] - 'C';
  // The subtraction turns 'C' to 'F' into 0 to 3. 'G' gives 4 and an empty text gives 0 - 67 =
  // -67, so both become -2. The comparison is by character code: a small 'c' gives 32 and is
  // treated the same way.
  if (dlg.m_Letter < 0 || dlg.m_Letter > 3) dlg.m_Letter = -2;
  dlg.m_Name = p->label;
}

void PresetCFService(CCFServiceDlg& dlg, const TCFServiceParams* p, const CString& line) {
  if (!p) return;
  dlg.SetFunction(p->function);
  dlg.SetDiskSelection(p->disk, p->fixedDisks);
  dlg.SetPartitionSizes(p->quickFormat, p->systemSize, p->data1Size, p->userSize, p->percent);
  // The editor has no fields for some items of the partition argument. They are taken from the
  // line's own text and handed over, so that composing the line again can write them back; from
  // the record alone they would be lost.
  dlg.SetUnshownPartitionItems(Argument(line, 3));
}

void PresetBackupFiles(CCFBackupFilesDlg& dlg, const TCFBackupFilesParams* p, const CString&) {
  if (!p) return;
  dlg.SetDiskSelection(p->disk, p->fixedDisks);
  dlg.m_FileList = p->fileList;
  dlg.m_TargetFolder = p->targetFolder;
}

void PresetRestoreFiles(CCFRestoreFilesDlg& dlg, const TCFRestoreFilesParams* p, const CString& line) {
  if (!p) return;
  dlg.SetDiskSelection(p->disk, p->fixedDisks);
  dlg.m_SourceFolder = p->sourceFolder;
  dlg.m_FileList = p->fileList;
  dlg.SetPartitionSettings(p->quickFormat, p->systemSize, p->data1Size, p->userSize, p->percent);
  // The same hand-over as in PresetCFService, but the partition settings are argument 4 of this
  // command instead of 3. If the arguments of either command are reordered, its number has to
  // follow.
  dlg.SetUnshownPartitionItems(Argument(line, 4));
}

// One entry whose preset reads the line beside the record: the editor's one command line.
template <class Dlg, class Rec, void (*Preset)(Dlg&, const Rec*, const CString&)>
struct TLineEntry {
  // Works as TEntry::Open does, with two differences: the line goes to the preset together with
  // the record, and the result is a single command, so no list has to be cut or cleared of empty
  // lines. Only the parent window is taken from the context; a dialog needing the list or the
  // registry would not get them here.
  static int Open(const TXclRecord* preset, const CString& line, const TEditorContext& ctx, CStringArray& result) {
    result.RemoveAll();
    Dlg dlg(Parent(ctx));
    Preset(dlg, preset ? std::get_if<Rec>(preset) : nullptr, line);
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    const CString command = dlg.GetCommand();
    // OK with nothing composed is reported as a cancel, for instance after no valid drive letter
    // was chosen in the format editor. The result stays empty in that case.
    if (command.IsEmpty()) return IDCANCEL;
    result.Add(command);
    return IDOK;
  }
  // Follows the order of TEntry::Confirm: preset, opening rules, test, compose. The line must be
  // the one the record was parsed from, since the preset takes some items from the record and
  // others directly from the text.
  static int Confirm(const CString& line, const TXclRecord& record, CStringArray& result) {
    result.RemoveAll();
    const Rec* rec = std::get_if<Rec>(&record);
    if (!rec) return EDITOR_CONFIRM_NO_EDITOR;
    Dlg dlg;
    Preset(dlg, rec, line);
    dlg.ApplyOpeningRules();
    if (!dlg.WouldCompose()) return EDITOR_CONFIRM_REFUSED;
    const CString command = dlg.Compose();
    // WouldCompose may pass and the command still come out empty, so the text is tested as well.
    // The caller then gets a refusal and an empty result, never an empty command line.
    if (command.IsEmpty()) return EDITOR_CONFIRM_REFUSED;
    result.Add(command);
    return EDITOR_CONFIRM_COMPOSED;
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

using CreatePartEntry = TLineEntry<CCreatePartitionsDlg, TCFCreatePartParams, &PresetCreatePart>;
using FormatPartEntry = TLineEntry<CFormatPartitionDlg, TCFFormatPartParams, &PresetFormatPart>;
using CFServiceEntry = TLineEntry<CCFServiceDlg, TCFServiceParams, &PresetCFService>;
using BackupFilesEntry = TLineEntry<CCFBackupFilesDlg, TCFBackupFilesParams, &PresetBackupFiles>;
using RestoreFilesEntry = TLineEntry<CCFRestoreFilesDlg, TCFRestoreFilesParams, &PresetRestoreFiles>;

// The menu editor's variants of three editors.
const TEditorMode kConnectionMenu = {EDITOR_NAME_CONNECTION_MENU, &ConnectionMenuEntry::Open};
// The menu variants have only an Open function. Confirmation works from the keyword of a line, and
// a line leads to its ordinary entry, so no Confirm is listed for them.
const TEditorMode kConnectionChangeMenu = {EDITOR_NAME_CONNECTION_CHANGE_MENU, &ConnectionChangeMenuEntry::Open};
const TEditorMode kDeleteMemoryMenu = {EDITOR_NAME_DELETE_MEMORY_MENU, &DeleteMemoryMenuEntry::Open};

// Fills two neighbouring columns of a row, the open and the confirm function, from one entry name.
// Both thus come from the same dialog, record and preset, and a row cannot pair functions of
// different editors by mistake.
#define EDITOR(entry) &entry::Open, &entry::Confirm
// Two nulls, to keep the later columns in place. Code that uses a row has to test open and confirm
// before calling them.
#define NO_EDITOR nullptr, nullptr
// The popup's use of the insert command (EMenuPopupUse, with the menu mode where it has one).
#define P_EDITOR POPUP_EDITOR, nullptr
// The row stores the address of the mode, so the argument must be an object that lives as long as
// the table, such as the constants above. The other popup macros put null there, which
// RegisterAllEditors tests for.
#define P_MODE(mode) POPUP_EDITOR, &mode
#define P_BARE POPUP_BARE_KEYWORD, nullptr
#define P_NOTHING POPUP_NOTHING, nullptr
#define P_REMOVED POPUP_REMOVED, nullptr
#define P_REMOVED_SUBMENU POPUP_REMOVED_SUBMENU, nullptr

// The window side of every keyword the user sees (keywordwindows.h), one row each.
//
// Order: the rows with an insert command stand in the order of the insert command table (by command
// id, the order of the insert menu's commands); a keyword without one follows the row it shares its
// editor's command with (the variable lists after VariableListGlobal). Lookups are by id, command or
// whole name, so nothing else depends on the order; the editable test walks the rows longest keyword
// first, so a longer keyword ("ConnectionChange", "WaitForReconnection") is always tried before its
// prefix ("Connection", "Wait").
//
// keyword, insert command, how it inserts, help topic, editor, menu popup, editable line
const TKeywordWindow kKeywordWindows[] = {
    {XCLK_DOWNLOAD, ID_INSERT_DOWNLOAD, INSERT_SEVERAL, 104, EDITOR(DownloadEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_UPLOAD, ID_INSERT_UPLOAD, INSERT_EDITOR, 105, EDITOR(UploadEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_COLDSTART, ID_INSERT_COLDSTART, INSERT_EDITOR, 111, EDITOR(ColdstartEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_WARMSTART, ID_INSERT_WARMSTART, INSERT_EDITOR, 112, EDITOR(WarmstartEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_DIAGNOSE, ID_INSERT_DIAGNOSE, INSERT_EDITOR, 113, EDITOR(DiagnoseEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_STOP, ID_INSERT_STOP, INSERT_EDITOR, 114, EDITOR(StopEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_DELETE_MEMORY, ID_INSERT_DELETE_MEMORY, INSERT_DELETEMEMORY, 115, EDITOR(DeleteMemoryEntry),
     P_MODE(kDeleteMemoryMenu), LINE_EDITABLE},
    {XCLK_PLC_STATUS, ID_INSERT_PLC_STATUS, INSERT_FIXED, 118, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_READ_ERROR_LOGBOOK, ID_INSERT_READ_ERROR_LOG_BOOK, INSERT_EDITOR, 120, EDITOR(ReadErrorLogBookEntry),
     P_EDITOR, LINE_EDITABLE},
    {XCLK_MEMORY_INFO, ID_INSERT_MEMORY_INFO, INSERT_FIXED, 122, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_SSW_VERSION, ID_INSERT_SSW_VERSION, INSERT_FIXED, 117, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_GET_DATE_AND_TIME, ID_INSERT_GET_DATE_AND_TIME, INSERT_FIXED, 123, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_SET_DATE_AND_TIME, ID_INSERT_SET_DATE_AND_TIME, INSERT_EDITOR, 124, EDITOR(SetDateAndTimeEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_MODULE_LIST, ID_INSERT_MODULE_LIST, INSERT_EDITOR, 125, EDITOR(ModuleListEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_TASK_LIST, ID_INSERT_TASK_LIST, INSERT_FIXED, 126, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    // The one variable-list command opens VariableListGlobal's editor, which writes all four.
    {XCLK_VARIABLE_LIST_GLOBAL, ID_INSERT_VARIABLE_LIST, INSERT_EDITOR, 127, EDITOR(VariableListGlobalEntry),
     P_EDITOR, LINE_EDITABLE},
    {XCLK_VARIABLE_LIST_LOCAL, 0, INSERT_NONE, 128, EDITOR(VariableListLocalEntry), P_NOTHING, LINE_EDITABLE},
    {XCLK_VARIABLE_LIST_ALL, 0, INSERT_NONE, 129, EDITOR(VariableListAllEntry), P_NOTHING, LINE_EDITABLE},
    {XCLK_VARIABLE_LIST_FILE, 0, INSERT_NONE, 130, EDITOR(VariableListFileEntry), P_NOTHING, LINE_EDITABLE},
    {XCLK_READ_VARIABLE, ID_INSERT_READ_VARIABLE, INSERT_EDITOR, 132, EDITOR(ReadVariableEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_WRITE_VARIABLE, ID_INSERT_WRITE_VARIABLE, INSERT_EDITOR, 133, EDITOR(WriteVariableEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_MESSAGE, ID_INSERT_MESSAGE, INSERT_EDITOR, 152, EDITOR(MessageEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_CONNECTION, ID_INSERT_CONNECTION, INSERT_EDITOR, 100, EDITOR(ConnectionEntry), P_MODE(kConnectionMenu),
     LINE_EDITABLE},
    {XCLK_CALL, ID_INSERT_CALL, INSERT_EDITOR, 157, EDITOR(CallEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_REMARK, ID_INSERT_REMARK, INSERT_EDITOR, 151, EDITOR(RemarkEntry), P_REMOVED, LINE_EDITABLE},
    {XCLK_DELETE, ID_INSERT_DELETE, INSERT_EDITOR, 109, EDITOR(DeleteEntry), P_EDITOR, LINE_EDITABLE},
    // The popup writes the bare keyword; a LoadLocal variant can only be typed.
    {XCLK_START_QAPMAN, ID_INSERT_START_QAP_MAN, INSERT_EDITOR, 137, EDITOR(StartQapManEntry), P_BARE,
     LINE_EDITABLE},
    {XCLK_STOP_QAPMAN, ID_INSERT_STOP_QAP_MAN, INSERT_FIXED, 138, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_WAIT, ID_INSERT_WAIT, INSERT_EDITOR, 156, EDITOR(WaitEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_WAIT_FOR_RECONNECTION, ID_INSERT_WAIT_FOR_RECONNECTION, INSERT_FIXED, 103, NO_EDITOR, P_BARE,
     LINE_NEVER_EDITABLE},
    {XCLK_ON_ERROR_RESUME, ID_INSERT_ON_ERROR_RESUME, INSERT_FIXED, 163, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_ON_ERROR_BREAK, ID_INSERT_ON_ERROR_BREAK, INSERT_FIXED, 164, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_CPU_TYPE, ID_INSERT_CPU_TYPE, INSERT_FIXED, 116, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_IF, ID_INSERT_IF_GOTO, INSERT_EDITOR, 167, EDITOR(IfEntry), P_REMOVED_SUBMENU, LINE_EDITABLE},
    {XCLK_LABEL, ID_INSERT_LABEL, INSERT_LABEL, 166, EDITOR(LabelEntry), P_REMOVED_SUBMENU, LINE_EDITABLE},
    {XCLK_WRITE_VARIABLE_LIST_TO_PLC, ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC, INSERT_EDITOR, 131,
     EDITOR(WriteVariableListEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_CHECK_MODULE, ID_INSERT_CHECK_MODULE, INSERT_EDITOR, 107, EDITOR(CheckModuleEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_TITLE, ID_INSERT_TITLE, INSERT_EDITOR, 155, EDITOR(TitleEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_INCLUDE, ID_INSERT_INCLUDE, INSERT_EDITOR, 158, EDITOR(IncludeEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_TRANSFER_OS_BTL, ID_INSERT_TRANSFER_OS_BTL, INSERT_EDITOR, 110, EDITOR(TransferOSBTLEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_CF_CREATE_PART, ID_INSERT_CF_CREATE_PART, INSERT_CFCREATEPART, 140, EDITOR(CreatePartEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_CF_FORMAT_PART, ID_INSERT_CF_FORMAT_PART, INSERT_EDITOR, 141, EDITOR(FormatPartEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_CF_INFO, ID_INSERT_CF_INFO, INSERT_FIXED, 139, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_CHOICE, ID_INSERT_CHOICE, INSERT_EDITOR, 159, EDITOR(ChoiceEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_WRITE_VARIABLE_USER, ID_INSERT_WRITE_VARIABLE_USER, INSERT_EDITOR, 134, EDITOR(WriteVariableUserEntry),
     P_EDITOR, LINE_EDITABLE},
    {XCLK_CF_RESTORE, ID_INSERT_CF_RESTORE, INSERT_EDITOR, 145, EDITOR(CFRestoreEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_CF_CREATE_IMAGE, ID_INSERT_CF_CREATE_IMAGE, INSERT_EDITOR, 143, EDITOR(CFCreateImageEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_CF_CREATE_IMAGE_FROM_CF, ID_INSERT_CF_CREATE_IMAGE_FROM_CF, INSERT_EDITOR, 144,
     EDITOR(CFCreateImageFromCFEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_CF_GENERATE, ID_INSERT_CF_GENERATE, INSERT_EDITOR, 142, EDITOR(CFGenerateEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_CONNECTION_CHANGE, ID_INSERT_CONNECTION_CHANGE, INSERT_EDITOR, 102, EDITOR(ConnectionChangeEntry),
     P_MODE(kConnectionChangeMenu), LINE_EDITABLE},
    {XCLK_MENU, ID_INSERT_MENU, INSERT_EDITOR, 170, EDITOR(MenuEntry), P_REMOVED, LINE_EDITABLE},
    {XCLK_HWINFO, ID_INSERT_HW_INFO, INSERT_EDITOR, 119, EDITOR(HWInfoEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_CURRENT_CONNECTION, ID_INSERT_CURRENT_CONNECTION, INSERT_FIXED, 101, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_CLEAR_ERROR, ID_INSERT_CLEAR_ERROR, INSERT_FIXED, 165, NO_EDITOR, P_BARE, LINE_NOT_EDITABLE},
    {XCLK_REMOTE_INSTALL_GENERATE, ID_INSERT_REMOTE_INSTALL_GENERATE, INSERT_EDITOR, 148,
     EDITOR(RemoteInstallGenerateEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_VARIABLE_WATCH, ID_INSERT_VARIABLE_WATCH, INSERT_EDITOR, 135, EDITOR(VariableWatchEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_SET_RETURN_CODE, ID_INSERT_SET_RETURN_CODE, INSERT_EDITOR, 160, EDITOR(SetReturnCodeEntry), P_NOTHING,
     LINE_EDITABLE},
    {XCLK_BACKUP_MODULES, ID_INSERT_BACKUP_MODULES, INSERT_EDITOR, 0, EDITOR(BackupModulesEntry), P_NOTHING,
     LINE_EDITABLE},
    {XCLK_JT_UPDATE_FILE_GENERATE, ID_INSERT_JT_UPDATE_FILE_GENERATE, INSERT_EDITOR, 106, EDITOR(JTUpdateFileEntry),
     P_EDITOR, LINE_EDITABLE},
    {XCLK_LOGGER, ID_INSERT_LOGGER, INSERT_EDITOR, 121, EDITOR(LoggerEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_CF_SERVICE, ID_INSERT_CF_SERVICE, INSERT_EDITOR, 146, EDITOR(CFServiceEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_CUSTOM_MODE_SETTINGS, ID_INSERT_CUSTOM_MODE_SETTINGS, INSERT_EDITOR, 171, EDITOR(CustomModeEntry),
     P_EDITOR, LINE_EDITABLE},
    {XCLK_JT000, ID_INSERT_JT000, INSERT_EDITOR, 147, EDITOR(JT000Entry), P_EDITOR, LINE_EDITABLE},
    {XCLK_GET_MODULE_VERSION, ID_INSERT_GET_MODULE_VERSION, INSERT_EDITOR, 108, EDITOR(GetModuleVersionEntry),
     P_EDITOR, LINE_EDITABLE},
    {XCLK_SET_VAR, ID_INSERT_SET_VAR, INSERT_EDITOR, 161, EDITOR(SetVarEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_GET_VAR, ID_INSERT_GET_VAR, INSERT_EDITOR, 162, EDITOR(GetVarEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_COMPARE, ID_INSERT_COMPARE, INSERT_EDITOR, 169, EDITOR(CompareEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_GOTO, ID_INSERT_GOTO, INSERT_EDITOR, 168, EDITOR(GotoEntry), P_EDITOR, LINE_NOT_EDITABLE},
    {XCLK_MESSAGE_BOX, ID_INSERT_MESSAGE_BOX, INSERT_EDITOR, 153, EDITOR(MessageBoxEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_INPUT_BOX, ID_INSERT_INPUT_BOX, INSERT_EDITOR, 154, EDITOR(InputBoxEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_SNAPSHOT, ID_INSERT_SNAPSHOT, INSERT_EDITOR, 136, EDITOR(SnapShotEntry), P_EDITOR, LINE_EDITABLE},
    {XCLK_CF_BACKUP_FILES, ID_INSERT_CF_BACKUP_FILES, INSERT_EDITOR, 149, EDITOR(BackupFilesEntry), P_EDITOR,
     LINE_EDITABLE},
    {XCLK_CF_RESTORE_FILES, ID_INSERT_CF_RESTORE_FILES, INSERT_EDITOR, 150, EDITOR(RestoreFilesEntry), P_EDITOR,
     LINE_EDITABLE},
};

#undef EDITOR
#undef NO_EDITOR
#undef P_EDITOR
#undef P_MODE
#undef P_BARE
#undef P_NOTHING
#undef P_REMOVED
#undef P_REMOVED_SUBMENU

}  // namespace

// The HDD/CF utility's connection parameters: the editor in mode 1, preset from the device, CPU
// and remote texts of a connection record; its fields come back as a Connection line, followed
// by the same line with the remote fields as shown (also while the remote connection is off).
int OpenConnectionHDDCF(const TXclRecord* preset, const CString&, const TEditorContext& ctx, CStringArray& result) {
  // Emptied first, so that a cancelled editor leaves no lines of an earlier call with the caller.
  result.RemoveAll();
  CConnectionDlg dlg(Parent(ctx));
  PresetConnection(dlg, preset ? std::get_if<TConnectionLineParams>(preset) : nullptr);
  // Has to follow PresetConnection, which sets the mode to 0 with or without a record. Placed
  // before it, the assignment would be lost and the ordinary connection editor would open.
  dlg.m_Mode = 1;
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  result.Add(dlg.ComposeConnection());
  // The two lines are told apart by position alone: index 0 is the plain line, index 1 the one
  // with the remote fields. That is why empty lines are not removed here as they are in
  // TEntry::Open.
  result.Add(dlg.ComposeConnection(true));
  return IDOK;
}

// The table itself is private to the unnamed namespace, and this view is how other code walks it.
// The array has static storage, so the view and pointers to its rows stay valid for the whole run.
std::span<const TKeywordWindow> KeywordWindows() { return kKeywordWindows; }

// Returns a pointer into the static table, which the caller must not free and may keep. Null means
// that the keyword has no row, so callers have to test the result before using it.
const TKeywordWindow* FindKeywordWindow(EXclKeyword keyword) {
  for (const TKeywordWindow& w : kKeywordWindows)
    if (w.keyword == keyword) return &w;
  return nullptr;
}

// Goes from the name to the keyword's id and from there to the row, so the rules for matching
// names stay with FindXclKeyword. Null comes back for a null name, for an unknown one, and for a
// known keyword that has no row here.
const TKeywordWindow* FindKeywordWindowByName(LPCTSTR keyword) {
  const TXclKeywordRow* row = keyword ? FindXclKeyword(keyword) : nullptr;
  return row ? FindKeywordWindow(row->id) : nullptr;
}

const TKeywordWindow* FindInsertCommandWindow(UINT id) {
  // Zero marks a row without an insert command, as with the local, all and file variable lists.
  // Without this test an id of 0 would match the first of them and return VariableListLocal as if
  // it had been asked for.
  if (id == 0) return nullptr;
  for (const TKeywordWindow& w : kKeywordWindows)
    if (w.insertCommand == id) return &w;
  return nullptr;
}

// Judges a line by its beginning only, without parsing it. The text is compared as it stands, with
// no blanks skipped and with case respected, and no separator is required after the keyword. A
// null line, or one that no considered keyword begins, is not editable.
BOOL IsEditableCommandLine(LPCTSTR line) {
  if (!line) return FALSE;
  const TKeywordWindow* longest = nullptr;
  size_t longestLength = 0;
  for (const TKeywordWindow& w : kKeywordWindows) {
    // These rows take no part in the search, so they cannot outrank a shorter keyword that also
    // begins the line. LINE_NEVER_EDITABLE rows do take part, and that is the difference between
    // the two values: they can win the search and so block the shorter keyword.
    if (w.lineEdit == LINE_NOT_EDITABLE) continue;
    const char* keyword = XclKeywordName(w.keyword);
    const size_t length = std::strlen(keyword);
    // The rows are walked in table order and the longest match is kept, so a longer keyword beats
    // its prefix wherever the two rows stand. For "WaitForReconnection", "Wait" matches first with
    // length 4 and is then replaced by the full keyword with length 19.
    if (length > longestLength && std::strncmp(line, keyword, length) == 0) {
      longest = &w;
      longestLength = length;
    }
  }
  // The winner may be a row that is never editable. In the example above it is, so the answer is
  // FALSE although "Wait" alone would have given TRUE.
  return longest && longest->lineEdit == LINE_EDITABLE ? TRUE : FALSE;
}

const TKeywordWindow* EditorWindowOfLine(const CString& line, const TXclParseEnv& env) {
  TXclRecord rec;
  const TXclKeywordRow* row = nullptr;
  // A parse that succeeds without naming a keyword row is treated like a failed one. The record is
  // needed only to satisfy the parser and is dropped; the caller gets the row, not the values.
  if (ParseXclLineForEditor(line, env, rec, &row) != XCL_PARSE_OK || !row) return nullptr;
  const TKeywordWindow* w = FindKeywordWindow(row->id);
  // A keyword that is inserted as fixed text has a row but no open function. It is answered with
  // null too, so a caller may call open on the returned row without a further test.
  return w && w->open ? w : nullptr;
}

// Makes the editors reachable by name. Each row gives up to two entries, one under the keyword and
// one under the name of its menu variant, so a new keyword needs only its row in the table and no
// change here.
void RegisterAllEditors(CEditorRegistry& registry) {
  for (const TKeywordWindow& w : kKeywordWindows) {
    if (w.open) registry.Register(XclKeywordName(w.keyword), w.open);
    // The variant has a name of its own because it shares the dialog and record type with the
    // ordinary editor; under the keyword it would collide with the entry registered just above.
    if (w.menuMode) registry.Register(w.menuMode->name, w.menuMode->open);
  }
  // This editor belongs to no keyword and therefore has no row, so the loop cannot reach it and it
  // is registered by hand.
  registry.Register(EDITOR_NAME_CONNECTION_HDDCF, &OpenConnectionHDDCF);
}

int ConfirmLineUnchanged(const CString& line, const TXclParseEnv& env, CStringArray& result) {
  // Cleared before anything can fail, so each early return leaves an empty result and the return
  // value alone tells the caller why.
  result.RemoveAll();
  TXclRecord rec;
  const TXclKeywordRow* row = nullptr;
  // A line that does not parse gives the same answer as one whose keyword has no editor.
  // EDITOR_CONFIRM_REFUSED is kept for an editor that was found but would not compose the line.
  if (ParseXclLineForEditor(line, env, rec, &row) != XCL_PARSE_OK || !row) return EDITOR_CONFIRM_NO_EDITOR;
  const TKeywordWindow* w = FindKeywordWindow(row->id);
  // Both the line and its record go on, since the TLineEntry editors read items from the text. The
  // record was parsed from this very line just above, which keeps the two in step as those entries
  // need.
  return w && w->confirm ? w->confirm(line, rec, result) : EDITOR_CONFIRM_NO_EDITOR;
}
