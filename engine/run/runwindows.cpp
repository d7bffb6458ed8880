// The windows of a run: what the run window, the user-mode window and their controls show of it.
#include "engine/run/runwindows.h"

#include <algorithm>

#include "engine/run/custommodedlg.h"
#include "engine/run/engineglue.h"
#include "engine/run/rundlg.h"
#include "engine/run/step.h"
#include "platform/win/controls.h"

int CXclRunWindows::s_SelectedOutputRow = -1;

void CXclRunWindows::SetStatusControls(CWnd* statusLine, CWnd* connectionStatus, CWnd* plcInfo) {
  m_StatusLine = statusLine;
  m_ConnectionStatus = connectionStatus;
  m_PlcInfo = plcInfo;
}

void CXclRunWindows::Bind(CListCtrl* outputList, int columnWidth, CProgressCtrl* commandBar, CProgressCtrl* totalBar,
                          CWnd* stopButton) {
  m_OutputList = outputList;
  m_OutputColumnWidth = columnWidth;
  m_OutputCharWidths.fill(0);
  m_CommandBar = commandBar;
  m_TotalBar = totalBar;
  m_StopButton = static_cast<CButton*>(stopButton);
}

void CXclRunWindows::ResetControls() {
  if (m_OutputList && m_OutputList->IsWindow()) {
    m_OutputList->SetItemCount(0);
    // The column fills the list from the start: where the list is wider than the column's
    // starting width (larger screen fonts) it starts at the list's width less its frame and
    // the scroll bar the rows will bring, and grows from there.
    CRect client;
    m_OutputList->GetClientRect(&client);
    const int fill = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - 4;
    if (fill > m_OutputColumnWidth) {
      m_OutputColumnWidth = fill;
      m_OutputList->SetColumnWidth(0, m_OutputColumnWidth);
    }
    m_OutputList->Invalidate();
  }
  if (m_CommandBar && m_CommandBar->IsWindow()) {
    m_CommandBar->SetRange32(0, XCL_PROGRESS_MAX);
    m_CommandBar->SetPos(0);
  }
  if (m_TotalBar && m_TotalBar->IsWindow()) {
    m_TotalBar->SetRange32(0, XCL_PROGRESS_MAX);
    m_TotalBar->SetPos(0);
  }
}

CWnd* CXclRunWindows::DialogOwner() const {
  return m_CustomModeWnd ? m_CustomModeWnd : static_cast<CWnd*>(m_RunDlg);
}

CWnd* CXclRunWindows::PromptOwner() const {
  return m_RunDlg ? static_cast<CWnd*>(m_RunDlg) : m_CustomModeWnd ? m_CustomModeWnd : m_Owner;
}

HWND CXclRunWindows::CustomModeHwnd() const { return m_CustomModeWnd ? m_CustomModeWnd->GetSafeHwnd() : nullptr; }

void CXclRunWindows::ShowTitle(const CString& text, BOOL userMode) {
  if (userMode) {
    if (m_CustomModeWnd && m_CustomModeWnd->IsWindow()) m_CustomModeWnd->SetWindowText(text);
    if (m_Owner && m_Owner->IsWindow()) m_Owner->SetWindowText(text);
  } else if (m_RunDlg && m_RunDlg->IsWindow()) {
    m_RunDlg->SetWindowText(text);
  }
}

void CXclRunWindows::SetStopButton(UINT stringId, BOOL enable) {
  if (!m_StopButton || !m_StopButton->IsWindow()) return;
  CString text;
  text.LoadString(stringId);
  m_StopButton->SetWindowText(text);
  m_StopButton->EnableWindow(enable);
}

void CXclRunWindows::ShowStatusLine(const CString& text) {
  if (m_StatusLine && m_StatusLine->IsWindow()) m_StatusLine->SetWindowText(text);
}

void CXclRunWindows::SetCustomModeReady(int ready) {
  if (m_CustomModeDlg && m_CustomModeDlg->IsWindow()) m_CustomModeDlg->SetReady(ready);
}

void CXclRunWindows::CloseCustomMode() {
  if (m_CustomModeWnd && m_CustomModeWnd->IsWindow()) m_CustomModeWnd->SendMessage(WM_CLOSE);
}

void CXclRunWindows::ShowUserModeStatus(BOOL online, const CString& connection, const CString& controller) {
  if (m_CustomModeDlg && m_CustomModeDlg->IsWindow()) m_CustomModeDlg->SetOnline(online);
  if (m_ConnectionStatus && m_ConnectionStatus->IsWindow()) m_ConnectionStatus->SetWindowText(connection);
  if (m_PlcInfo && m_PlcInfo->IsWindow()) m_PlcInfo->SetWindowText(controller);
}

void CXclRunWindows::SetCommandBar(int position) {
  if (m_CommandBar && m_CommandBar->IsWindow()) m_CommandBar->SetPos(position);
}

void CXclRunWindows::SetTotalBar(int position) {
  if (m_TotalBar && m_TotalBar->IsWindow()) m_TotalBar->SetPos(position);
}

int CXclRunWindows::CommandBarPosition() const {
  return m_CommandBar && m_CommandBar->IsWindow() ? m_CommandBar->GetPos() : 0;
}

void CXclRunWindows::ShowOutputRows(const CStringArray& rows, int first, int dropped) {
  if (!m_OutputList || !m_OutputList->IsWindow()) return;
  // One update for all new rows: the count, the newest row selected and in view, the column
  // as wide as the widest row.
  const int count = rows.GetSize();
  m_OutputList->SetItemCount(count);
  m_OutputList->Invalidate();
  SelectOutputRow(count - 1);
  if (dropped > 0) FitOutputColumn(rows, 0);
  for (int row = std::max(first - dropped, dropped > 0 ? 1 : 0); row < count; ++row) FitOutputColumn(rows, row);
}

void CXclRunWindows::SelectOutputRow(int row) {
  if (s_SelectedOutputRow != -1 && s_SelectedOutputRow < m_OutputList->GetItemCount())
    m_OutputList->SetItemState(s_SelectedOutputRow, 0, LVIS_SELECTED | LVIS_FOCUSED);
  m_OutputList->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_OutputList->EnsureVisible(row, FALSE);
  s_SelectedOutputRow = row;
}

void CXclRunWindows::FitOutputColumn(const CStringArray& rows, int row) {
  if (row < 0 || row >= rows.GetSize()) return;
  // Measuring a row shapes its text, the main thread's largest cost per row. A row of printable
  // ASCII characters is at most as wide as its characters' widths, one pixel each added for
  // kerning, together: a row within the column by that bound is not measured.
  const CString& text = rows[row];
  int bound = 0;
  for (int i = 0; i < text.GetLength() && bound >= 0; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) {
      bound = -1;
      break;
    }
    int& w = m_OutputCharWidths[c];
    if (w == 0) w = std::max(1, EngineTextWidth(m_OutputList->GetSafeHwnd(), CString(static_cast<char>(c))));
    bound += w + 1;
  }
  if (bound >= 0 && bound + 20 <= m_OutputColumnWidth) return;
  int width = EngineTextWidth(m_OutputList->GetSafeHwnd(), text) + 20;
  if (width > m_OutputColumnWidth) {
    m_OutputList->SetColumnWidth(0, width);
    m_OutputColumnWidth = width;
  }
}
