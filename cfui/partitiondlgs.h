// The partition dialogs: the card layout before files are restored (CPartitionsDlg, 325), the
// size of one partition in MB or percent (CCFChangePartitionSizeDlg, 324), and, for the HDD/CF
// utility, the layout of a controller's storage device (CEditPartitionsDlg, 220) with the label
// (CPartitionLabelDlg, 221) and percentage (CPartitionSizeDlg, 222) of one partition.
#pragma once
#include <cstdint>

#include "platform/cstring.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/listcelltip.h"

// The layout a controller's storage device is repartitioned to (service function 11), 73 bytes.
// The last partition's size is not written: it takes the rest of the device.
#pragma pack(push, 1)
struct TCFPartitionLayout {
  char deviceName[12];
  BYTE count;
  BYTE sizes[3][4];  // little-endian percent of partitions 2 to 4 (count - 1 of them are written)
  char labels[4][12];
};
#pragma pack(pop)
static_assert(sizeof(TCFPartitionLayout) == 73, "partition layout block");

// ---- the card layout (325) ---------------------------------------------------------------------

enum { CF_UNIT_MB = 0, CF_UNIT_PERCENT = 1 };
enum { CF_SIZE_SYSTEM = 0, CF_SIZE_DATA = 1, CF_SIZE_USER = 2 };

// The partition names of a layout index 0..3 in list order, and their number.
int GetLayoutPartitionCount(int layout);
const char* GetLayoutPartitionName(int layout, int row);
// The size-table cell (CF_SIZE_...) of a partition name (any case), -1 for none.
int GetPartitionSizeCell(const CString& name);
// The sum the percent check adds up: DATA counts twice (DATA1 and DATA2).
int GetLayoutSizeSum(int layout, const int cell[3]);
// "QUICKFORMAT=%d " ["PERCENT=1 "] and the sizes of the layout.
CString ComposePartitionText(int quickFormat, int unit, int layout, const int cell[3]);

class CPartitionsDlg : public CDialog {
public:
  explicit CPartitionsDlg(CWnd* parent = nullptr);
  void SetPartitionText(LPCTSTR text);
  CString GetPartitionText() const { return m_Result; }

  int m_QuickFormat = 1;
  int m_Layout = -1;  // 0..3: 1 to 4 partitions
  int m_Unit = -1;    // CF_UNIT_MB, CF_UNIT_PERCENT
  int m_Sizes[2][4][3];

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  const MessageMap* GetMessageMap() const override;
  const CListCellTip& GetCellTip() const { return m_CellTip; }

private:
  void FillPartitionList();
  void AddPartitionRow(int row);
  void SelectPartitionRow(int row);
  void ChangeSelectedSize();
  void UpdateChangeButton();
  void OnItemChanged(NMHDR*, LRESULT*);
  void OnDoubleClick(NMHDR*, LRESULT*);
  void OnListKey(NMHDR*, LRESULT*);
  BOOL OnHelpInfo(HELPINFO*);
  int* Cell(int which) { return &m_Sizes[m_Unit][m_Layout][which]; }

  CString m_Result;
  CListCtrl m_List;
  CImageList m_Images;
  CListCellTip m_CellTip;
};

// The tool tip of a list cell: its text when the column is narrower than the text followed by
// "aaaaaa" (widths in pixels), else empty (the tip pops).
CString GetCellToolTip(const CString& cellText, int columnWidth, int paddedTextWidth);

class CCFChangePartitionSizeDlg : public CDialog {
public:
  explicit CCFChangePartitionSizeDlg(CWnd* parent = nullptr);
  void SetPartitionName(LPCTSTR name) { m_Name = name ? name : ""; }
  void SetSize(int size) { m_Size = size; }
  void SetUnit(int unit) { m_Unit = unit; }
  int GetSize() const { return m_Size; }

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

private:
  CString m_Name;
  int m_Size = 1;
  int m_Unit = CF_UNIT_MB;
};

// ---- the controller's device (220, 221, 222) -------------------------------------------------

// The MB of a percentage of the available MB, "%f" cut three places after the point.
CString FormatPartMegabytes(double availableMB, int percent);

class CEditPartitionsDlg : public CDialog {
public:
  explicit CEditPartitionsDlg(CWnd* parent = nullptr);
  CString m_DeviceName;
  CString m_AvailableSize;  // "%s MB"
  TCFPartitionLayout m_Layout;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void Preset();
  void OnChangeSize();
  void OnItemChanged(NMHDR*, LRESULT*);
  BOOL OnHelpInfo(HELPINFO*);
  CString AvailableNumberText() const;
  CListCtrl m_List;
  CComboBox m_Count;
};

class CPartitionLabelDlg : public CDialog {
public:
  explicit CPartitionLabelDlg(CWnd* parent = nullptr);
  CString m_Letter;
  CString m_Label;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  const MessageMap* GetMessageMap() const override;

private:
  BOOL OnHelpInfo(HELPINFO*);
};

class CPartitionSizeDlg : public CDialog {
public:
  explicit CPartitionSizeDlg(CWnd* parent = nullptr);
  CString m_Letter;
  CString m_SizeText;

  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override { UpdateOkButton(); }
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void UpdateOkButton();
  BOOL OnHelpInfo(HELPINFO*);
  CButton m_OkButton;
};
