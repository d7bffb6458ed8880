// The variable watch: the variables a watch template names, linked with a refresh time so that the
// library reports their values on its own; each report becomes the value text of a row. The load
// runs on the thread that starts the watch; the reports arrive on the owner window's thread.
#pragma once
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CControllerConnection;
class CListCtrl;

struct TWatchItem {
  char szSection[32];    // task name or "Global Variables"
  char szVariable[512];
  char szAlias[256];     // shown instead of the name (empty: none)
  char szType[251];      // type name or "N/A"
  char szScope[32];      // "global", "local", "N/A", or empty while not known
  char szValue[253];     // value text or "N/A"
  DWORD dwTaskLinkId;    // only in the first item of each task
  DWORD dwVariableLinkId;
};

// The text of a library code in the error table ("" when unknown); set by the program's error
// texts, none by default.
typedef BOOL (*PFN_QAP_ERROR_TEXT)(int code, CString& text);
void SetWatchErrorTextLookup(PFN_QAP_ERROR_TEXT lookup);

class CVariableWatchList {
 public:
  CVariableWatchList() = default;
  // Deletes the items without unlinking them.
  ~CVariableWatchList() = default;
  CVariableWatchList(const CVariableWatchList&) = delete;
  CVariableWatchList& operator=(const CVariableWatchList&) = delete;

  void SetTemplateFile(LPCTSTR file) { m_TemplateFile = file ? file : ""; }
  void SetRefreshTime(int milliseconds) { m_RefreshTime = milliseconds; }
  void SetOwnerWindow(HWND window) { m_hOwner = window; }
  void SetListControl(CListCtrl* list) { m_List = list; }
  void SetConnection(CControllerConnection* connection) { m_Connection = connection; }

  // Clears, reads the template, links every item and asks for the first values. A template that
  // cannot be opened changes nothing.
  void LoadTemplate();
  // Every WM_QAPRESPONSE of the owner window: -1 is a write's answer, an item index a value report.
  void OnResponse(DWORD handle, LPARAM id);
  DWORD WriteItemValue(int item, LPCTSTR valueText);
  void UnlinkAll();
  void Clear();

  const std::vector<std::unique_ptr<TWatchItem>>& GetItems() const { return m_Items; }
  const CString& GetErrorText() const { return m_ErrorText; }
  int GetFirstError() const { return m_FirstError; }
  void SetFirstError(int code) {
    if (m_FirstError == 0) m_FirstError = code;
  }
  void AppendError(LPCTSTR text);

 private:
  void Repaint(int count);
  void Mark(TWatchItem& item);
  CString ErrorText(int code) const;

  CString m_TemplateFile;
  CString m_ErrorText;
  int m_RefreshTime = 0;
  HWND m_hOwner = nullptr;
  int m_FirstError = 0;
  CListCtrl* m_List = nullptr;
  std::vector<std::unique_ptr<TWatchItem>> m_Items;
  CControllerConnection* m_Connection = nullptr;
};
