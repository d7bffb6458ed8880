// The window of the VariableWatch command: a list of watched variables that updates itself, in
// which a value can be changed, and three ways to end the command; and the change-value dialog.
// The window belongs to the main thread; a worker calls its setters and polls its result.
#pragma once
#include <atomic>
#include <functional>

#include "controller/variablewatch.h"
#include "core/settings.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/listcelltip.h"
#include "resources/dlg_variables.h"

// Results of the watch: -1 while the command waits.
#define WATCH_RESULT_WAITING (-1)
#define WATCH_RESULT_CONTINUE 3
#define WATCH_RESULT_CLOSE 1304
#define WATCH_RESULT_ABORT 2

void RegisterVariableDialogTemplates();

class CChangeVariableValueDlg : public CDialog {
 public:
  explicit CChangeVariableValueDlg(CWnd* parent = nullptr);
  void SetVariableName(LPCTSTR name) { m_VariableName = name ? name : ""; }
  void SetDataType(LPCTSTR type) { m_DataType = type ? type : ""; }
  // One leading and one trailing double quote go when the text has two characters or more.
  void SetValue(LPCTSTR value);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* pDX) override;

  CString m_VariableName;
  CString m_DataType;
  CFont m_Font;
  CString m_Value;
};

class CVariableWatchDlg : public CDialog {
 public:
  CVariableWatchDlg();
  ~CVariableWatchDlg() override;

  // Result -1, layout from the settings, sizing off.
  void InitState();
  void SetTemplateFile(LPCTSTR file) { m_Watch.SetTemplateFile(file); }
  void SetRefreshTime(int milliseconds) { m_Watch.SetRefreshTime(milliseconds); }
  void SetConnection(CControllerConnection* connection) { m_Watch.SetConnection(connection); }
  int GetFirstError() const { return m_Watch.GetFirstError(); }
  CString GetErrorText() const { return m_Watch.GetErrorText(); }
  void UnlinkAll() { m_Watch.UnlinkAll(); }
  // Sizing on, the stored layout (or the default one) applied.
  void ApplyWindowState();
  // Buttons for a waiting command, the template loaded and linked, row 0 selected.
  void StartWatch();
  int GetResult() const { return m_Result.load(); }
  // As the abort button (the run's stop).
  void Abort();
  // Called on the main thread whenever the result changes from -1.
  void SetResultNotify(std::function<void()> notify) { m_Notify = std::move(notify); }
  CVariableWatchList& GetWatchList() { return m_Watch; }

  const MessageMap* GetMessageMap() const override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const CToolTipCtrl& GetToolTip() const { return m_CellTip.GetToolTip(); }
  CListCtrl& GetListControl() { return m_List; }

 protected:
  void OnContinue();
  void OnCloseWatch();
  void OnAbortRun();
  void OnGetDispInfo(NMHDR* hdr, LRESULT* result);
  void OnDoubleClick(NMHDR* hdr, LRESULT* result);
  void OnListKey(NMHDR* hdr, LRESULT* result);
  void EditSelectedRow();
  void Finish(int result);
  void Relayout();
  int DefaultColumnWidth(int column) const;
  void SaveLayout();
  void OnGetMinMaxInfo(MINMAXINFO* info);
  CString RowText(int row, int column) const;

  std::atomic<int> m_Result{WATCH_RESULT_WAITING};
  HICON m_hIcon = nullptr;
  int m_FirstSize = 1;
  int m_FirstMinMax = 1;
  int m_SizingEnabled = 0;
  TVariableWatchLayout m_Layout{};
  CVariableWatchList m_Watch;
  CImageList m_Images;  // 0: a row with a value, 1: a row without one
  CListCellTip m_CellTip;  // the list's rows are owner data: the text comes from RowText
  CListCtrl m_List;
  std::function<void()> m_Notify;
};
