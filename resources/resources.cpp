// The list of all resource tables. Each area of the program keeps its tables in its own file
// here and adds them to the lists below.
#include "resources/resources.h"

#include <string>

#include "platform/cstring.h"
#include "resources/dlg_btl.h"
#include "resources/dlg_editors.h"
#include "resources/dlg_flow_var_editors.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cfeditors_gen.h"
#include "resources/dlg_cftools.h"
#include "resources/dlg_cfeditors_part.h"
#include "resources/dlg_deploy.h"
#include "resources/dlg_remoteinstall.h"
#include "resources/dlg_cd.h"
#include "resources/dlg_custommode.h"
#include "resources/dlg_hwlist.h"
#include "resources/dlg_options.h"
#include "resources/dlg_remoteinstalleditor.h"
#include "resources/dlg_run.h"
#include "resources/menu_main.h"
#include "resources/pictures.h"
#include "resources/str_cfengine.h"
#include "resources/str_cffiles.h"
#include "resources/tables.h"

namespace {
// Refers to a table defined elsewhere and owns nothing. The count has to travel along, because the
// pointer no longer knows the array's size.
struct StringTable {
  const StringTableEntry* entries;
  int count;
};
// The order matters: the search stops at the first hit, so a number present in two tables yields
// the text of the earlier one. The counts are defined in other source files, so this list may be
// filled only during start-up; look-ups belong after static initialisation.
const StringTable kStringTables[] = {
    {g_SharedStrings, g_SharedStringCount},
    {g_GenericStrings, g_GenericStringCount},
    {g_EngineStrings, g_EngineStringCount},
    {g_VariableStrings, g_VariableStringCount},
    {g_HardwareListStrings, g_HardwareListStringCount},
    {g_BtlStrings, g_BtlStringCount},
    {g_HardeningStrings, g_HardeningStringCount},
    {g_EditorStrings, g_EditorStringCount},
    {g_FlowVarEditorStrings, g_FlowVarEditorStringCount},
    {g_ShellStrings, g_ShellStringCount},
    {g_CompactFlashStrings, g_CompactFlashStringCount},
    {g_CompactFlashToolStrings, g_CompactFlashToolStringCount},
    {g_CFFileStrings, g_CFFileStringCount},
    {g_CFGenerateEditorStrings, g_CFGenerateEditorStringCount},
    {g_CFEngineStrings, g_CFEngineStringCount},
    {g_DeployStrings, g_DeployStringCount},
    {g_RemoteInstallStrings, g_RemoteInstallStringCount},
    {g_CDStrings, g_CDStringCount},
    {g_CustomModeStrings, g_CustomModeStringCount},
    {g_RemoteInstallEditorStrings, g_RemoteInstallEditorStringCount},
};

// Adapts FindResourceString to the form the layer's hook takes. On a miss it returns false and
// leaves out as it was.
bool Lookup(UINT id, std::string& out) {
  const char* t = FindResourceString(id);
  // Assigning a null pointer to a std::string is undefined, hence the test before the copy.
  if (!t) return false;
  out = t;
  return true;
}
}  // namespace

// Works without InstallResources, since it reads kStringTables directly.
const char* FindResourceString(UINT id) {
  const char* text = nullptr;
  for (const StringTable& t : kStringTables)
    if (FindStringInTable(t.entries, t.count, id, &text)) return text;
  return nullptr;
}

// Valid indexes for GetStringTableAt run from 0 to this value minus 1, now 0 to 19.
int GetStringTableCount() { return static_cast<int>(sizeof(kStringTables) / sizeof(kStringTables[0])); }

// An index out of range gives nullptr and leaves *count untouched. Pass a null count if only the
// entries are wanted.
const StringTableEntry* GetStringTableAt(int index, int* count) {
  if (index < 0 || index >= GetStringTableCount()) return nullptr;
  if (count) *count = kStringTables[index].count;
  return kStringTables[index].entries;
}

// A new area needs its dialogs and menus registered here, but its strings only a row in
// kStringTables.
void InstallResources() {
  RegisterDialogTemplates(g_GenericDialogs, g_GenericDialogCount);
  RegisterDialogTemplates(g_EngineDialogTemplates, g_EngineDialogTemplateCount);
  RegisterDialogTemplates(g_HardwareListDialogs, g_HardwareListDialogCount);
  RegisterDialogTemplates(g_BtlDialogs, g_BtlDialogCount);
  RegisterDialogTemplates(g_EditorDialogs, g_EditorDialogCount);
  RegisterDialogTemplates(g_FlowVarEditorDialogs, g_FlowVarEditorDialogCount);
  RegisterMenuTemplates(g_FlowVarEditorMenus, g_FlowVarEditorMenuCount);
  RegisterDialogTemplates(g_OptionsDialogs, g_OptionsDialogCount);
  RegisterMenuTemplates(g_MainMenus, g_MainMenuCount);
  RegisterDialogTemplates(g_CompactFlashDialogs, g_CompactFlashDialogCount);
  RegisterDialogTemplates(g_CompactFlashToolDialogs, g_CompactFlashToolDialogCount);
  RegisterDialogTemplates(g_CFGenerateEditorDialogs, g_CFGenerateEditorDialogCount);
  // Pictures are registered by their own function, which keeps those tables out of this file.
  InstallPictures();
  RegisterDialogTemplates(g_DeployDialogs, g_DeployDialogCount);
  RegisterDialogTemplates(g_RemoteInstallDialogs, g_RemoteInstallDialogCount);
  RegisterDialogTemplates(g_CDDialogs, g_CDDialogCount);
  RegisterDialogTemplates(g_CustomModeDialogs, g_CustomModeDialogCount);
  RegisterDialogTemplates(g_CFEditorPartDialogs, g_CFEditorPartDialogCount);
  RegisterMenuTemplates(g_CustomModeMenus, g_CustomModeMenuCount);
  RegisterDialogTemplates(g_RemoteInstallEditorDialogs, g_RemoteInstallEditorDialogCount);
  RegisterVersionResource(&g_ProgramVersion);
  // Only from here on do string requests through the layer reach the tables above.
  SetStringTableLookup(&Lookup);
}
