// The tool tip of a report list's cells: a cell whose column is too narrow for its text shows
// the whole text as a tip while the mouse rests on it.
#pragma once
#include <functional>

#include "platform/win/controls.h"

class CListCellTip {
public:
  // The text of a cell; owner-data lists give it here, other lists need none.
  using CellTextFn = std::function<CString(int row, int column)>;

  // Creates the tip over the list of a dialog. A column shows its cell's text without a tip
  // only when it is at least as wide as the text with the margin appended. A negative delay or
  // width leaves the tip's own.
  void Attach(CWnd* parent, CListCtrl* list, LPCTSTR margin, int initialDelayMs = -1, int maxWidth = -1);
  void SetCellText(CellTextFn text) { m_CellText = std::move(text); }
  // From the dialog's PreTranslateMessage, with every message.
  void RelayMessage(const MSG* msg);

  BOOL IsAttached() const { return m_List != nullptr; }
  CString GetMargin() const { return m_Margin; }
  const CToolTipCtrl& GetToolTip() const { return m_Tip; }
  // The last message passed on to the tip, 0 for none.
  UINT GetLastRelayed() const { return m_LastRelayed; }

private:
  void UpdateCell(POINT clientPoint);
  void Hide();

  CToolTipCtrl m_Tip;
  CListCtrl* m_List = nullptr;
  CString m_Margin;
  CellTextFn m_CellText;
  UINT m_LastRelayed = 0;
};
