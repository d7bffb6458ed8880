// Shared pieces of the CompactFlash tools' tests: list rows of a dialog's list control and the
// message boxes shown since a point.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/seams.h"

namespace cfttest {

// A list control's wrapper over the handle only (the dialog keeps receiving its messages).
class CListView : public CListCtrl {
public:
  CListView(HWND dlg, int id) { m_hWnd = ::GetDlgItem(dlg, id); }
  ~CListView() override { m_hWnd = nullptr; }
};

// Every row of a list as "col0|col1|...".
inline std::vector<std::string> ListRows(HWND dlg, int id, int columns) {
  std::vector<std::string> rows;
  CListView l(dlg, id);
  for (int r = 0; r < l.GetItemCount(); ++r) {
    std::string row;
    for (int c = 0; c < columns; ++c) row += (c ? "|" : "") + std::string(l.GetItemText(r, c).GetString());
    rows.push_back(row);
  }
  return rows;
}

inline void SelectRow(HWND dlg, int id, int row) { wintest::SelectListItem(dlg, id, row); }

// The texts of the message boxes recorded since the last ClearRecords.
inline std::vector<std::string> BoxTexts() {
  std::vector<std::string> texts;
  for (const auto& b : wintest::MessageBoxes()) texts.push_back(b.text.GetString());
  return texts;
}

inline std::string Text(UINT id) {
  CString s;
  s.LoadString(id);
  return s.GetString();
}

class DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    wintest::ClearResponders();
    wintest::ClearRecords();
  }
  void TearDown() override { wintest::ClearResponders(); }
};

}  // namespace cfttest
