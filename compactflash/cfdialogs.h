// The disk choice (184), the USB-drive choice (303) and the 64 MB card-type question (284).
// With nobody at the screen none of them picks anything: they end as cancelled.
#pragma once
#include "compactflash/cfengine.h"
#include "platform/win/controls.h"
#include "platform/win/ctlcolor.h"
#include "platform/win/dialog.h"
#include "platform/win/listcelltip.h"
#include "platform/win/picture.h"

// The caller sets m_Engine, may lock the check box, runs the dialog and reads the result members
// after IDOK.
class CSelectDiskDlg : public CDialog {
public:
  explicit CSelectDiskDlg(CWnd* parent = nullptr);
  // Call it before the dialog is run, since OnInitDialog looks at the lock only once.
  void SetLockShowFixedDisks(BOOL lock) { m_LockShowFixedDisks = lock ? TRUE : FALSE; }

  // Set by the caller.
  CCFEngine* m_Engine = nullptr;
  // Counts as input only when locked; otherwise the stored setting replaces it. FillList then
  // keeps it equal to the check box.
  BOOL m_ShowFixedDisks = FALSE;
  // Results after IDOK.
  int m_DiskNumber = -1;
  // The row number as shown, counted from 1 over the listed disks; it is not m_DiskNumber.
  CString m_NumberText;
  // The size in bytes as decimal digits, unlike the display text in m_SizeText.
  CString m_SizeBytesText;
  CString m_SizeText;
  CString m_DeviceName;

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  const MessageMap* GetMessageMap() const override;
  const CListCellTip& GetCellTip() const { return m_CellTip; }

private:
  void FillList();
  void UpdateOkButton();
  void OnShowFixedDisks();
  void OnItemChanged(NMHDR* hdr, LRESULT* result);
  void OnDoubleClick(NMHDR* hdr, LRESULT* result);

  BOOL m_LockShowFixedDisks = FALSE;
  // Runs parallel to m_DiskSizes and the list rows, so the list must not be sorted or edited on
  // its own.
  CArray<int> m_DiskNumbers;
  CStringArray m_DiskSizes;
  CListCtrl m_List;
  CListCellTip m_CellTip;
};

class CSelectUSBDeviceDlg : public CDialog {
public:
  explicit CSelectUSBDeviceDlg(CWnd* parent = nullptr);
  ~CSelectUSBDeviceDlg() override;
  CString GetTargetDirectory() const { return m_TargetDirectory; }
  CString GetDeviceName() const { return m_DeviceName; }
  BOOL UsesLibrary() const { return m_UseLibrary; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  const MessageMap* GetMessageMap() const override;
  const CListCellTip& GetCellTip() const { return m_CellTip; }

private:
  void UpdateOkButton();
  void OnItemChanged(NMHDR* hdr, LRESULT* result);
  void OnDoubleClick(NMHDR* hdr, LRESULT* result);

  CCFEngine m_Engine;
  // Settled in the constructor; from then on TRUE means the library is loaded and must be
  // unloaded.
  BOOL m_UseLibrary = TRUE;
  CString m_TargetDirectory;
  CString m_DeviceName;
  CListCtrl m_List;
  CImageList m_Images;  // the icon of every root path
  CListCellTip m_CellTip;
};

// Ends with the id of the chosen picture button rather than IDOK.
class CWarning64MBCFDlg : public CDialog {
public:
  explicit CWarning64MBCFDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;
  // The control that last received the focus (IDCANCEL until one did).
  int GetFocusId() const { return m_FocusId; }

private:
  void OnFourHeads();
  void OnEightHeads();
  void OnFocusReceived(UINT id);
  LRESULT OnFocusSanDisk(WPARAM, LPARAM);
  HBRUSH OnCtlColor(CCtlColorDC* dc, CWnd* control, UINT ctlColor);
  void OnDestroy();

  CBitmap m_FourHeadsPicture;   // 286, on 1282
  CBitmap m_EightHeadsPicture;  // 292, on 1283
  COLORREF m_BackgroundColor = 0;
  // OnCtlColor returns this brush to the system for painting, so it must outlive the call.
  CBrush m_BackgroundBrush;
  int m_FocusId = IDCANCEL;
};

// Posted by the dialog to itself. The offset must stay clear of DM_GETDEFID and DM_SETDEFID, which
// occupy WM_USER and WM_USER + 1.
#define WM_CF_FOCUS_SANDISK (WM_USER + 60)
