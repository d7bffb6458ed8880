// Shared pieces of the CompactFlash editor tests: the checks at OK with the focus they leave, the
// windowless confirmation as one text, and a disk table of card image files for the card choice.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cfui/partitiondlgs.h"
#include "compactflash/cfengine.h"
#include "core/globals.h"
#include "line_table.h"
#include "platform/rawdisk.h"
#include "platform/win/dialog.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cfeditors_part.h"
#include "resources/dlg_cftools.h"
#include "tests/compactflash/cf_support.h"

namespace edtest {

// Script steps of the CompactFlash editors (besides Type, Tick, Pick and Click of line_table.h).
// CFService: selects a row of the partition list.
inline Change SelectRow(int row) { return [=](HWND h) { wintest::SelectListItem(h, IDC_CSE_LIST, row); }; }
// CFService: "&Größe ändern..." with the size dialog (324) answered once with a size.
inline Change ChangeSizeTo(const char* size) {
  return [=](HWND h) {
    wintest::RespondToDialog(IDD_CHANGE_PARTITION_SIZE, [=](HWND d) {
      wintest::TypeText(d, IDC_CPS_SIZE, size);
      wintest::PressButton(d, IDOK);
    }, 1);
    wintest::PressButton(h, IDC_CSE_CHANGE_SIZE);
  };
}
// CFRestoreFiles: "&Partitionen..." with the partition dialog (325) answered once: the layout
// index and unit (-1 each: as preset), then OK or Cancel.
inline Change Partitions(int layout, int unit, bool ok = true) {
  return [=](HWND h) {
    wintest::RespondToDialog(IDD_PARTITIONS, [=](HWND d) {
      if (layout >= 0) wintest::SelectComboIndex(d, IDC_PART_LAYOUT, layout);
      if (unit >= 0) wintest::SelectComboIndex(d, IDC_PART_UNIT, unit);
      wintest::PressButton(d, ok ? IDOK : IDCANCEL);
    }, 1);
    wintest::PressButton(h, IDC_CFF_PARTITIONS);
  };
}
// The card choice: the disk dialog (184) answered with a row of the disk table's list.
inline Change ChooseCard(int row) {
  return [=](HWND h) {
    wintest::RespondToDialog(IDD_SELECT_DISK, [=](HWND d) {
      wintest::SelectListItem(d, IDC_DISK_LIST, row);
      wintest::PressButton(d, IDOK);
    }, 1);
    wintest::PressButton(h, IDC_CFE_SELECT_DISK);
  };
}

// What ConfirmLineUnchanged gives: the line, "REFUSED" or "NO_EDITOR".
inline std::string Confirmed(const std::string& line) {
  TXclParseEnv env;
  env.readModuleFiles = FALSE;
  env.quickFormatDefault = 1;
  CStringArray lines;
  const int rc = ConfirmLineUnchanged(line.c_str(), env, lines);
  return rc == EDITOR_CONFIRM_COMPOSED ? Join(lines) : rc == EDITOR_CONFIRM_REFUSED ? "REFUSED" : "NO_EDITOR";
}

// One check at OK: fields typed (or other steps) before OK, the message it shows, the focus after.
struct TOkCheck {
  const char* what;
  const char* line;  // nullptr: a blank insert of keyword
  const char* keyword;
  UINT templateId;
  Change change;
  UINT message;      // 0: OK composes and closes
  int focus;         // the control with the focus after the refusal
  const char* shown = "";  // the number of a length message, the character of a delimiter message
};

class CFEditorTest : public EditorLines {
protected:
  void SetUp() override {
    EditorLines::SetUp();
    m_OldBin = g_BinDirectory;
    g_BinDirectory = cftest::Win(fs::path(PROJECT_BINARY_DIR) / "bin").c_str();
    SetCFAccessPolicyForTest(6, 1);  // the direct path: an administrator on an older system
  }
  void TearDown() override {
    SetCFAccessPolicyForTest(-1, -1);
    g_BinDirectory = m_OldBin;
    unsetenv("QAPT_DISKS");
    ReloadDiskTable();
    EditorLines::TearDown();
  }
  // A disk table of removable card image files of the given sizes (disks 1, 2, ...).
  void SetCards(const std::vector<unsigned long long>& sizes) {
    std::string table;
    for (size_t i = 0; i < sizes.size(); ++i) {
      const fs::path card = root_ / ("card" + std::to_string(i + 1) + ".img");
      cftest::MakeCard(card, sizes[i]);
      table += (i ? ";" : "") + std::to_string(i + 1) + "=" + card.string() + ",removable";
    }
    setenv("QAPT_DISKS", table.c_str(), 1);
    ReloadDiskTable();
  }

  void RunChecks(const std::vector<TOkCheck>& cases) {
    for (const TOkCheck& c : cases) {
      SCOPED_TRACE(c.what);
      const TOkPress r = PressOk(c.templateId, c.line, c.keyword, c.change, c.focus);
      if (!c.message) {
        EXPECT_EQ(r.rc, IDOK);
        EXPECT_FALSE(r.stayedOpen);
        EXPECT_TRUE(r.boxes.empty());
        continue;
      }
      EXPECT_EQ(r.rc, IDCANCEL);
      EXPECT_TRUE(r.stayedOpen);
      ASSERT_EQ(r.boxes.size(), 1u);
      if (c.message >= AFX_IDP_PARSE_INT) {
        EXPECT_EQ(r.boxes[0].text.Left(15), "Bitte geben Sie") << r.boxes[0].text.GetString();
        EXPECT_GE(r.boxes[0].text.Find(c.shown), 0) << r.boxes[0].text.GetString();
      } else {
        CString expected = StringText(c.message);
        expected.Replace("%1", c.shown);
        EXPECT_EQ(r.boxes[0].text, expected);
        EXPECT_EQ(r.boxes[0].caption, "QAP Transfer");
      }
      EXPECT_EQ(r.focused, r.expectedFocus);
    }
  }

private:
  CString m_OldBin;
};

}  // namespace edtest
