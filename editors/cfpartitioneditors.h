// The CompactFlash partition editors: CFCreatePart (partitions of a device in percent),
// CFFormatPart (one partition by drive letter) and CFService (partitions of a card in MB or
// percent, sizes changed in a list).
#pragma once
#include "editors/cfcardchoice.h"
#include "platform/win/controls.h"
#include "platform/win/listcelltip.h"

// CFCreatePart (template 223).
class CCreatePartitionsDlg : public CLineEditorDlg {
public:
  explicit CCreatePartitionsDlg(CWnd* parent = nullptr);
  CString m_Device;
  int m_Count = -1;       // index 0..3 for 1 to 4 partitions
  CString m_Sizes[4];     // percent of the device
  CString m_Names[4];     // at most 11 characters each

  // The sizes and names the count proposes (index 0..3; another index changes nothing).
  void ApplyCountRule();
  // The four sizes, each read as a leading decimal integer, added up.
  long long SizeSum() const;
  CString Compose() const override;
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  bool CheckBeforeCompose() override;
  const MessageMap* GetMessageMap() const override;
  bool CanCompose() const override { return !m_Device.IsEmpty(); }

private:
  void UpdateOK() override;
  void OnCountChanged();
  void UpdatePartitionControls();
};

// CFFormatPart (template 224).
class CFormatPartitionDlg : public CLineEditorDlg {
public:
  explicit CFormatPartitionDlg(CWnd* parent = nullptr);
  CString m_Device;
  int m_Letter = -1;  // index of "C" .. "F"
  CString m_Name;     // at most 11 characters

  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const MessageMap* GetMessageMap() const override;
  bool CanCompose() const override { return !m_Device.IsEmpty() && !Compose().IsEmpty(); }

private:
  void UpdateOK() override;
};

// CFService (template 322): creating 1 to 4 partitions on a card.
class CCFServiceDlg : public CCFCardEditorDlg {
public:
  explicit CCFServiceDlg(CWnd* parent = nullptr);
  int m_Function = -1;  // index: 0 "Partitionen erstellen"
  int m_Count = -1;     // index 0..3 for 1 to 4 partitions
  int m_Unit = -1;      // 0 MB, 1 percent
  int m_QuickFormat = 1;
  int m_Sizes[2][4][3];  // unit x count x (SYSTEM, DATA, USER)

  void SetFunction(int number) { m_Function = number - 1; }
  void SetPartitionSizes(int quickFormat, int system, int data1, int user, int percent);
  // The "BOOTLOADER=" and "FILESYSTEM=" items of the line's option text: kept and written again
  // behind the sizes, unchanged.
  void SetUnshownPartitionItems(LPCTSTR optionText) { m_KeptItems = GetUnshownPartitionItems(optionText); }
  CString GetKeptItems() const { return m_KeptItems; }

  // The size text for the current unit and count (without the kept items).
  CString ComposeSizeText() const;
  // The sum the percent check adds up (DATA twice).
  long long SizeSum() const;
  CString Compose() const override;
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;
  const CListCellTip& GetCellTip() const { return m_CellTip; }
  BOOL PreTranslateMessage(MSG* msg) override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  bool CheckBeforeCompose() override;
  const MessageMap* GetMessageMap() const override;

private:
  bool InTable() const { return m_Unit >= 0 && m_Unit < 2 && m_Count >= 0 && m_Count < 4; }
  void FillPartitionList();
  void AddPartitionRow(int row);
  void SelectPartitionRow(int row);
  void UpdateChangeButton();
  void OnChangeSize();
  void OnItemChanged(NMHDR*, LRESULT*);
  void OnDoubleClick(NMHDR*, LRESULT*);
  void OnListKey(NMHDR*, LRESULT*);

  CString m_KeptItems;
  CListCtrl m_List;
  CImageList m_Images;
  CListCellTip m_CellTip;
};
