// The tool tip of a report list's cells whose column is too narrow for their text.
#include "platform/win/listcelltip.h"

namespace {

// The mouse messages of a window's client area, and the double clicks among them: a double
// click opens or edits a row and is no business of the tip.
const UINT kFirstMouseMessage = 0x0200u;
const UINT kLastMouseMessage = 0x020Eu;
const UINT kDoubleClicks[] = {0x0203u, 0x0206u, 0x0209u, 0x020Du};
const UINT kMouseMove = 0x0200u;

bool PassesToTip(UINT message) {
  if (message < kFirstMouseMessage || message > kLastMouseMessage) return false;
  for (UINT d : kDoubleClicks)
    if (message == d) return false;
  return true;
}

}  // namespace

void CListCellTip::Attach(CWnd* parent, CListCtrl* list, LPCTSTR margin, int initialDelayMs, int maxWidth) {
  m_List = list;
  m_Margin = margin ? margin : "";
  m_Tip.Create(parent);
  m_Tip.AddTool(list, "");
  if (initialDelayMs >= 0) m_Tip.SetDelayTime(TTDT_INITIAL, initialDelayMs);
  if (maxWidth >= 0) m_Tip.SetMaxTipWidth(maxWidth);
  m_Tip.Activate(FALSE);
}

void CListCellTip::RelayMessage(const MSG* msg) {
  if (!msg || !m_List) return;
  const bool overList = msg->hwnd == m_List->m_hWnd;
  if (msg->message == kMouseMove) {
    if (overList) {
      UpdateCell(POINT{static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))});
    } else {
      m_Tip.UpdateTipText("", m_List);
      m_Tip.Pop();
    }
  }
  if (overList && PassesToTip(msg->message)) {
    m_LastRelayed = msg->message;
    m_Tip.RelayEvent(msg);
  }
}

void CListCellTip::UpdateCell(POINT clientPoint) {
  LVHITTESTINFO hit{};
  hit.pt = clientPoint;
  if (m_List->HitTest(&hit) < 0 || hit.iItem < 0) {
    Hide();
    return;
  }
  const CString text = m_CellText ? m_CellText(hit.iItem, hit.iSubItem) : m_List->GetItemText(hit.iItem, hit.iSubItem);
  if (m_List->GetColumnWidth(hit.iSubItem) < m_List->GetStringWidth(text + m_Margin)) {
    m_Tip.UpdateTipText(text, m_List);
    m_Tip.Activate(TRUE);
  } else {
    Hide();
  }
}

void CListCellTip::Hide() {
  m_Tip.UpdateTipText("", m_List);
  m_Tip.Activate(FALSE);
}
