// What the CompactFlash editors share about the card a line names: the disk text of the line and
// the card choice through the disk-selection dialog.
#pragma once
#include "platform/cstring.h"
#include "platform/types.h"

class CWnd;

// Disk modes of the card-choosing editors.
#define CF_DISK_MODE_DIALOG 0  // the disk-selection dialog is shown when the line runs
#define CF_DISK_MODE_NUMBER 1  // the card with the given number is used

// The disk text of a CompactFlash line: mode 0 gives "FIXED_DISKS" when fixed disks are included,
// else ""; mode 1 gives the number text as typed, or "<number>, FIXED_DISKS".
CString ComposeCFDiskText(int diskMode, const CString& numberText, BOOL fixedDisks);

// The number of a decimal text as the card-number checks read it: blanks, an optional sign and
// the leading digits; saturates instead of wrapping; 0 when there are no digits.
long long LeadingDecimal(const CString& text);

// A card chosen in the disk-selection dialog.
struct TCFCardChoice {
  CString numberText;     // the first column of the chosen row (the card's 1-based number)
  ULONGLONG sizeBytes = 0;  // its size in bytes
};

// Loads the disk-image library into an engine of its own, shows the disk-selection dialog with
// the include-fixed-disks value (its box locked) and unloads the library again. TRUE with the
// chosen card on OK; FALSE when the library does not load (the engine has reported it) or the
// user cancelled.
BOOL ChooseCFCard(CWnd* owner, BOOL showFixedDisks, TCFCardChoice& choice);
