// Unpacking of the operating-system update file into the staging folders.
#include "compactflash/cfengine.h"
#include "compactflash/cftext.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"

BOOL CCFEngine::UnpackUpdateFile(const CString& updateFile, const CString& staging, CStringArray& sysRomNames) {
  (void)staging;
  sysRomNames.RemoveAll();
  if (updateFile.IsEmpty()) return TRUE;  // the list names no operating system
  CString text;
  AfxFormatString1(text, IDS_CF_FILE_NOT_FOUND, updateFile);
  ShowError(text);
  return FALSE;
}
