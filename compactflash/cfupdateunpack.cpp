// Unpacking of the operating-system update file into the staging folders.
#include "compactflash/cfengine.h"
#include "compactflash/cftext.h"
#include "compactflash/jtupdatefile.h"
#include "core/fileutil.h"
#include "platform/sysmessage.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

namespace {

// The folder a path prefix of the update file names below Part0: the prefix without its first
// three characters (a drive part such as "C:\"). Every component must be a plain name, so the
// folder stays inside the staging folder; FALSE otherwise.
BOOL PrefixFolder(const CString& part0, const CString& prefix, CString& folder) {
  folder = part0;
  const CString rest = prefix.Mid(3);
  int pos = 0;
  for (CString component = rest.Tokenize("\\/", pos); pos >= 0; component = rest.Tokenize("\\/", pos)) {
    if (!IsPlainUpdateFileName(component)) return FALSE;
    folder += "\\";
    folder += component;
  }
  return TRUE;
}

}  // namespace

BOOL CCFEngine::UnpackUpdateFile(const CString& updateFile, const CString& staging, CStringArray& sysRomNames) {
  sysRomNames.RemoveAll();
  if (updateFile.IsEmpty()) return TRUE;  // the list names no operating system
  CJTUpdateFile file;
  if (!file.Open(updateFile)) {
    CString text;
    AfxFormatString1(text, IDS_FILE_NOT_FOUND, updateFile);
    ShowError(text);
    return FALSE;
  }
  SetPercent(25);
  const CString part0 = staging + "\\Part0";
  CreateDirectoryPath(part0);
  file.ExtractImage(part0);
  SetPercent(50);
  CString prefix, folder;
  file.GetModulePathPrefix(prefix);
  BOOL safeNames = PrefixFolder(part0, prefix, folder);
  if (safeNames) {
    CreateDirectoryPath(folder);
    file.ExtractModuleSection(folder);
  }
  SetPercent(75);
  file.GetSystemPathPrefix(prefix);
  if (safeNames && !prefix.IsEmpty() && prefix.CompareNoCase("nosystem") != 0) {
    safeNames = PrefixFolder(part0, prefix, folder);
    if (safeNames) {
      CreateDirectoryPath(folder);
      file.ExtractSystemSection(folder);
    }
  }
  if (safeNames) {
    file.ExtractFiles(part0);
    const CString sysRom = staging + "\\SysRom";
    CreateDirectoryPath(sysRom);
    file.ExtractSysRomModules(sysRom, sysRomNames);
  }
  file.Close();
  // A section that could not be written completely leaves the card without its system: the
  // generation stops instead of writing an incomplete card.
  if (!safeNames || file.HasFailed() || m_Cancelled.load()) {
    if (m_Cancelled.load()) return FALSE;
    CString text;
    AfxFormatString1(text, IDS_CF_UPDATE_FILE_BROKEN, updateFile);
    // A part that could not be written to the staging folder (a full or read-only temporary
    // folder) is no fault of the update file: the text names that file and the system's cause.
    if (file.GetFailedWriteError() != 0) {
      CString cause;
      AfxFormatString2(cause, IDS_FILE_NOT_WRITTEN_CAUSE, file.GetFailedPath(),
                       SystemMessageText(file.GetFailedWriteError()));
      text += "\n";
      text += cause;
    }
    ShowError(text);
    return FALSE;
  }
  return TRUE;
}
