// A list control in owner-data mode as the list view shows command lines: a small modeless window
// whose list asks it for each row's text (LVN_GETDISPINFO), at most 250 characters a row, with a
// last empty row for appending, as the view has.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "platform/restypes.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

namespace testsupport {

class COwnerDataList : public CDialog {
public:
  enum : UINT { kTemplate = 9871, kList = 100 };

  explicit COwnerDataList(std::vector<std::string> rows) : m_Rows(std::move(rows)) {
    static const DlgItemTemplate items[] = {
        {CtlKind::ListView, kList, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 200, 100}};
    static const DlgTemplate tmpl = {kTemplate, "Liste", WS_POPUP, 200, 100, "MS Sans Serif", 8, items, 1};
    static const DlgTemplate* const all[] = {&tmpl};
    static bool registered = false;
    if (!registered) RegisterDialogTemplates(all, 1);
    registered = true;
    Create(kTemplate);
  }
  ~COwnerDataList() override {
    if (m_hWnd) DestroyWindow();
  }

  CListCtrl m_List;
  HWND ListHandle() const { return m_List.m_hWnd; }
  int asked = 0;

protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kList, m_List); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_List.InsertColumn(0, "Zeile", LVCFMT_LEFT, 300);
    m_List.SetItemCountEx(static_cast<int>(m_Rows.size()) + 1);
    return TRUE;
  }
  const MessageMap* GetMessageMap() const override {
    static const MessageMap map(CDialog::GetMessageMap(),
                                {msgmap::Notify(LVN_GETDISPINFO, kList, &COwnerDataList::OnGetDispInfo)});
    return &map;
  }
  void OnGetDispInfo(NMHDR* hdr, LRESULT*) {
    auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
    ++asked;
    if (!(di->item.mask & LVIF_TEXT) || !di->item.pszText || di->item.cchTextMax <= 0) return;
    size_t row = static_cast<size_t>(di->item.iItem);
    std::string text = row < m_Rows.size() ? m_Rows[row].substr(0, 250) : std::string();
    std::strncpy(di->item.pszText, text.c_str(), static_cast<size_t>(di->item.cchTextMax) - 1);
    di->item.pszText[di->item.cchTextMax - 1] = 0;
  }

private:
  std::vector<std::string> m_Rows;
};

}  // namespace testsupport
