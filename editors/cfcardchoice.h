// What the CompactFlash editors share: the card choice (the disk dialog when the line runs, or a
// fixed card number picked with the disk dialog now), the disk text it gives, and the
// partition-option items the editors keep without showing them.
#pragma once
#include "editors/editorbase.h"

// Disk modes of the card-choosing editors.
#define CF_DISK_MODE_DIALOG 0  // the disk-selection dialog is shown when the line runs
#define CF_DISK_MODE_NUMBER 1  // the card with the given number is used

// The disk text of a CompactFlash line: mode 0 gives "FIXED_DISKS" when fixed disks are included,
// else ""; mode 1 gives the number text as typed, or "<number>, FIXED_DISKS".
CString ComposeCFDiskText(int diskMode, const CString& numberText, BOOL fixedDisks);
// The same for a card number ("%d").
CString ComposeCFDiskText(int diskMode, int diskNumber, int fixedDisks);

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

// The items of a partition option text that the editors do not show ("BOOTLOADER=" and
// "FILESYSTEM="), each as written, in the order they stand, blank-separated. Only the first item of
// each key counts (the line's reader takes the first); an item that lies inside the value of an
// earlier one (behind an unclosed quote) is part of that value, not an item of its own.
CString GetUnshownPartitionItems(LPCTSTR optionText);
// The keys of the size items the editors write in front of the kept items (null-terminated). A
// kept item must not hold one where the line's reader would find it (TFieldCheck keys).
extern const char* const g_CFSizeItemKeys[];

// The base of the editors with a card choice: disk mode radios 1237/1238, the number edit 1239
// with "D&isk auswählen..." (1068), and "Festplatten berücksichtigen" (1134).
class CCFCardEditorDlg : public CLineEditorDlg {
public:
  CCFCardEditorDlg(UINT templateId, int helpId, CWnd* parent) : CLineEditorDlg(templateId, helpId, parent) {}
  int m_DiskMode = -1;   // 0 the disk dialog when the line runs, 1 the fixed number
  int m_DiskNumber = -1;  // the card's number as the line gives it (0 included); -1 none given
  int m_FixedDisks = 0;  // 1: hard disks are offered too

  // The card choice of a parsed line: no number (-1) gives disk mode 0, a number disk mode 1.
  void SetDiskSelection(int disk, int fixedDisks);
  CString DiskText() const { return ComposeCFDiskText(m_DiskMode, m_DiskNumber, m_FixedDisks); }

protected:
  // No number given becomes 1 (a line's own number, 0 too, is kept), an unset disk mode 0.
  void ApplyCardOpeningRules();
  void ExchangeCardChoice(CDataExchange* pDX);
  // Disk mode 0 disables the number and the card choice button, 1 enables them.
  void UpdateDiskControls();
  void OnDiskModeClicked();
  // The disk dialog over the disk-image library; on OK the chosen row's number becomes the disk
  // number. When the library does not load nothing changes.
  void OnSelectDisk();
  const MessageMap* GetMessageMap() const override;
};
