// The disk text of the CompactFlash lines and the card choice.
#include "editors/cfcardpick.h"

#include <cstdint>

#include "compactflash/cfdialogs.h"
#include "compactflash/cfengine.h"

CString ComposeCFDiskText(int diskMode, const CString& numberText, BOOL fixedDisks) {
  // The number counts only in number mode. There "3" with fixed disks gives "3, FIXED_DISKS".
  if (diskMode != CF_DISK_MODE_NUMBER) return fixedDisks ? CString("FIXED_DISKS") : CString();
  if (!fixedDisks) return numberText;
  CString text;
  text.Format("%s, FIXED_DISKS", numberText.GetString());
  return text;
}

long long LeadingDecimal(const CString& text) {
  const char* c = text.GetString();
  while (*c == ' ' || *c == '\t') ++c;
  bool negative = *c == '-';
  if (*c == '-' || *c == '+') ++c;
  long long value = 0;
  for (; *c >= '0' && *c <= '9'; ++c) {
    value = value * 10 + (*c - '0');
    // Capping at a hundredth of the range keeps the next multiplication by ten from overflowing.
    if (value > INT64_MAX / 100) value = INT64_MAX / 100;  // far outside every range checked
  }
  return negative ? -value : value;
}

BOOL ChooseCFCard(CWnd* owner, BOOL showFixedDisks, TCFCardChoice& choice) {
  CCFEngine engine;
  CSelectDiskDlg dlg(owner);
  // Returning here needs no unload, as nothing was loaded.
  if (!engine.LoadDiskImageLibrary()) return FALSE;
  dlg.m_Engine = &engine;
  dlg.m_ShowFixedDisks = showFixedDisks ? TRUE : FALSE;
  dlg.SetLockShowFixedDisks(TRUE);
  BOOL chosen = dlg.DoModal() == IDOK;
  // After a cancel the caller's choice is not written to.
  if (chosen) {
    choice.numberText = dlg.m_NumberText;
    long long size = LeadingDecimal(dlg.m_SizeBytesText);
    // Text without digits reads as 0, and a negative number is turned into 0 before the unsigned
    // cast.
    choice.sizeBytes = size > 0 ? static_cast<ULONGLONG>(size) : 0;
  }
  // Runs whichever way the dialog was closed.
  engine.UnloadDiskImageLibrary();
  return chosen;
}
