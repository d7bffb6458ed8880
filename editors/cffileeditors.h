// The CompactFlash file editors: CFBackupFiles (files of a card into a folder) and CFRestoreFiles
// (files of a folder onto a card, optionally partitioning it first).
//
// The file list is the selection text of the file backup engine, entries separated by "|"; the
// editors do not interpret it. Its line breaks are written as the four characters "\r\n", which
// the engine removes: entries typed on two lines without "|" between them become one entry.
#pragma once
#include "editors/cfcardchoice.h"

// CFBackupFiles (template 2068).
class CCFBackupFilesDlg : public CCFCardEditorDlg {
public:
  explicit CCFBackupFilesDlg(CWnd* parent = nullptr);
  CString m_FileList;  // CR LF between lines
  CString m_TargetFolder;

  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  const MessageMap* GetMessageMap() const override;
  bool CanCompose() const override { return !m_FileList.IsEmpty() && !m_TargetFolder.IsEmpty(); }

private:
  void UpdateOK() override;
  void OnBrowse();
};

// CFRestoreFiles (template 2069).
class CCFRestoreFilesDlg : public CCFCardEditorDlg {
public:
  explicit CCFRestoreFilesDlg(CWnd* parent = nullptr);
  CString m_SourceFolder;
  CString m_FileList;  // CR LF between lines
  int m_Partition = 0;  // 1: partition the card before copying
  CString m_PartitionText;

  // The partition text of a parsed line's sizes; a SYSTEM size of 0 or less changes nothing.
  void SetPartitionSettings(int quickFormat, int system, int data1, int user, int percent);
  // The "BOOTLOADER=" and "FILESYSTEM=" items of the line's partition text: kept and written again
  // behind the partition text, unchanged.
  void SetUnshownPartitionItems(LPCTSTR optionText) { m_KeptItems = GetUnshownPartitionItems(optionText); }
  CString GetKeptItems() const { return m_KeptItems; }

  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  const MessageMap* GetMessageMap() const override;
  bool CanCompose() const override { return !m_SourceFolder.IsEmpty() && !m_FileList.IsEmpty(); }

private:
  void UpdateOK() override;
  void OnBrowse();
  void OnPartitions();

  CString m_KeptItems;
};
