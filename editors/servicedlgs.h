// The controller service editors: Coldstart, Warmstart, Diagnose and Stop, SetDateAndTime,
// HWInfo, ReadErrorLogBook, SnapShot and Logger.
#pragma once
#include "editors/editorbase.h"
#include "platform/win/controls.h"

// Coldstart, Warmstart, Diagnose, Stop (template 195): the mode picks keyword, caption and help.
class CServiceFuncDlg : public CLineEditorDlg {
public:
  explicit CServiceFuncDlg(CWnd* parent = nullptr);
  int m_Mode = 0;      // 0 Coldstart, 1 Warmstart, 2 Diagnose, 3 Stop
  int m_Timeout = -1;  // seconds; -1 and 0 become 65535
  CString Compose() const override;
  void ApplyOpeningRules() override;
  static LPCTSTR KeywordOfMode(int mode);  // nullptr outside the four

protected:
  bool CanCompose() const override { return KeywordOfMode(m_Mode) != nullptr; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

// SetDateAndTime (template 158). The date and the time are two values of which only the date
// fields, or only the time fields, are written.
class CSetDateAndTimeDlg : public CLineEditorDlg {
public:
  explicit CSetDateAndTimeDlg(CWnd* parent = nullptr);
  DATETIMEPARTS m_Date;  // the local time when constructed
  DATETIMEPARTS m_Time;
  int m_DateSource = -1;  // 0 the own date, 1 the PC's date
  int m_TimeSource = -1;
  void SetDate(int year, int month, int day);
  void SetTime(int hour, int minute, int second);
  // The date and time of a line: "PCDate" / "PCTime" (any case) choose the PC's clock; a date or
  // time the run takes is shown; any other text (one the run refuses) is one the fields cannot
  // show: it is noted, the field keeps its value, and the editor says so as it opens.
  void PresetDate(const CString& text, int year, int month, int day);
  void PresetTime(const CString& text, int hour, int minute, int second);
  // The texts of the line the fields cannot show, blank-separated quoted; empty when none.
  CString UnshownTexts() const { return m_Unshown; }
  CString Compose() const override;
  void ApplyOpeningRules() override;

protected:
  bool CanCompose() const override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  const MessageMap* GetMessageMap() const override;

private:
  void ApplySources();
  void OnReadDate();
  void OnReadTime();
  void NoteUnshown(const CString& text);

  CString m_Unshown;
};

// HWInfo (template 268).
class CHWInfoDlg : public CLineEditorDlg {
public:
  explicit CHWInfoDlg(CWnd* parent = nullptr);
  CString m_Description;
  int m_SaveToFile = 0;
  CString m_File;
  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_Description.IsEmpty() && (!m_SaveToFile || !m_File.IsEmpty()); }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnBrowse();
};

// One output file written as the line's only argument (ReadErrorLogBook, SnapShot).
class COutputFileDlg : public CLineEditorDlg {
public:
  CString m_File;
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  COutputFileDlg(UINT templateId, int helpId, CWnd* parent, LPCTSTR keyword);
  bool CanCompose() const override { return !m_File.IsEmpty(); }
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;
  virtual void OnBrowse() = 0;
  void Browse(LPCTSTR defExt, LPCTSTR initialName, UINT filterString, LPCTSTR filterText);

private:
  LPCTSTR m_Keyword;
};

// ReadErrorLogBook (template 227).
class CReadErrorLBDlg : public COutputFileDlg {
public:
  explicit CReadErrorLBDlg(CWnd* parent = nullptr);

protected:
  void OnBrowse() override;
};

// SnapShot (template 265).
class CSnapShotDlg : public COutputFileDlg {
public:
  explicit CSnapShotDlg(CWnd* parent = nullptr);
  // The save dialog's filter: the snapshot files of both extensions, then all files.
  static CString SnapshotFilter();

protected:
  void OnBrowse() override;
};

// Logger (template 315). Its form follows the kind; the output file's extension follows the format.
class CLoggerConfigDlg : public CLineEditorDlg {
public:
  explicit CLoggerConfigDlg(CWnd* parent = nullptr);
  void SetLoggerKind(int kind);
  void SetLoggerModule(LPCTSTR module);
  void SetOutputFormat(int format);
  void SetOutputFile(LPCTSTR file);
  int m_PresetFlag = 0;
  CString m_OutputFile;
  CString m_LoggerModule;
  int m_LoggerKind = -1;    // 0 System, 1 User, 2 SelfGenerated, 3 QVFile
  int m_OutputFormat = -1;  // 0 ".jtl", 1 ".csv", 2 ".html"
  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;
  // The module name a kind proposes; nullptr outside the table.
  static LPCTSTR ProposedModule(int kind);
  // The output file with the format's extension: a dot after the last folder separator starts the
  // old extension, which is replaced unless it equals the format (any case).
  static CString WithFormatExtension(const CString& file, int format);

protected:
  bool CanCompose() const override;
  bool CheckBeforeCompose() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const MessageMap* GetMessageMap() const override;

private:
  void ApplyKind();
  void OnKindSelected();
  void OnFormatSelected();
  void OnBrowseModule();
  void OnBrowseOutput();
  CRect m_ModuleRect;
};
