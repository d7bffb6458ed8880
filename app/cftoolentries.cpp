// The CompactFlash tools' entries of the tool registry.
#include "app/cftoolentries.h"

#include "app/shellcommands.h"
#include "cfui/cffilesdlg.h"
#include "cfui/generatecfdlg.h"
#include "cfui/hddcfutility.h"
#include "resources/commands.h"

namespace {

// The generation dialog on the request's list; with nobody at the screen it ends at once.
int RunGenerateCF(const TToolRequest& request) {
  CGenerateCFDlg dlg;
  dlg.m_ListPath = request.listPath;
  return static_cast<int>(dlg.DoModal());
}

int RunBackupFiles(const TToolRequest&) {
  CBackupFilesFromCFDlg dlg;
  return static_cast<int>(dlg.DoModal());
}

int RunRestoreFiles(const TToolRequest&) {
  CRestoreFilesToCFDlg dlg;
  return static_cast<int>(dlg.DoModal());
}

int RunHDDCFUtility(const TToolRequest& request) {
  CHDDCFUtilityDlg dlg;
  dlg.m_DeviceParam = request.deviceParam;
  dlg.m_CpuParam = request.cpuParam;
  dlg.m_InitText = request.remoteText;
  return static_cast<int>(dlg.DoModal());
}

struct TToolEntry {
  UINT command;
  PFN_RUN_TOOL run;
};
const TToolEntry kTools[] = {
    {ID_GENERATE_CF, &RunGenerateCF},
    {ID_BACKUP_CF_FILES, &RunBackupFiles},
    {ID_RESTORE_CF_FILES, &RunRestoreFiles},
    {ID_HDDCF_UTILITY, &RunHDDCFUtility},
};

}  // namespace

void RegisterCompactFlashTools() {
  for (const TToolEntry& t : kTools) RegisterTool(t.command, t.run);
}
