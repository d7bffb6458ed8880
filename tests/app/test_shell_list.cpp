// The list editor in the main window: placement of inserted rows, the enable flags per row kind,
// remarks, clipboard, keys, drag and drop, insert commands through the editor registry and the
// replace step of editing a row.
#include "tests/app/shell_fixture.h"

namespace test_shell_list {

using namespace shelltest;

namespace {

// Each row list below leaves out the append row, the empty last row the list keeps for itself,
// while each expected list ends with it. Row numbers count it, so {"A"} with row 1 selected means
// the append row is selected.
TEST(ShellList, InsertPlacementKeepsTheSelectionAndTheOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int select;  // -1 none
    // 1 inserts before the selected row and 2 after it; 0 is used where nothing is selected.
    int where;
    std::vector<std::string> expect;
    // An empty row that was selected moves down with its selection: "X" put before row 1 of {"A",
    // ""} leaves row 2 selected. Before a non-empty row the selection goes to the new row instead,
    // so it stays at 1.
    int selectedAfter;
  };
  const Case cases[] = {
      {"nothing selected: above the append row", {"A"}, -1, 0, {"A", "X", ""}, 2},
      {"before a non-empty row, the new row selected", {"A", "B"}, 1, 1, {"A", "X", "B", ""}, 1},
      {"before an empty row, the empty row stays selected", {"A", ""}, 1, 1, {"A", "X", "", ""}, 2},
      {"on the append row, it stays selected", {"A"}, 1, 1, {"A", "X", ""}, 2},
      {"after the selected row", {"A", "B"}, 0, 2, {"A", "X", "B", ""}, 1},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    f.SetRows(c.rows, c.select);
    f.view->InsertLine("X", c.where, TRUE);
    EXPECT_EQ(Rows(f.view), c.expect) << c.name;
    EXPECT_EQ(f.view->GetFirstSelectedRow(), c.selectedAfter) << c.name;
  }
}

// The flags depend on the text of the selected row. The test registers no editor, yet "Coldstart"
// expects edit to be 1: the flag does not tell whether an editor is registered.
TEST(ShellList, EnableFlagsFollowTheSelectedRowKind) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int select;
    // Expected flags, 1 for enabled. Clear alone does not need a selection: it is 1 with nothing
    // selected as long as the list holds a row, and 0 for the empty list.
    int cut, edit, del, setRemark, removeRemark, clear;
  };
  const Case cases[] = {
      {"command row", {"Coldstart \"30\""}, 0, 1, 1, 1, 1, 0, 1},
      {"remark row", {"Remark \"x\""}, 0, 1, 1, 1, 0, 1, 1},
      {"row without editor", {"PLCStatus"}, 0, 1, 0, 1, 1, 0, 1},
      {"empty row", {""}, 0, 0, 0, 1, 0, 0, 1},
      {"append row", {"A"}, 1, 0, 0, 0, 0, 0, 1},
      {"nothing selected", {"A"}, -1, 0, 0, 0, 0, 0, 1},
      {"empty list", {}, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    f.SetRows(c.rows, c.select);
    const int* g = g_ViewCommandFlags;
    // The indexes are put in the order of the Case fields. Flags 0 and 1 are both held against
    // cut, so the two must change together. Flag 2 is left out here; the clipboard test checks it
    // after a cut.
    EXPECT_EQ(std::vector<int>({g[0], g[1], g[3], g[4], g[6], g[7], g[5]}),
              std::vector<int>({c.cut, c.cut, c.edit, c.del, c.setRemark, c.removeRemark, c.clear}))
        << c.name;
  }
}

// Setting a remark puts quotes around the whole row and does not escape inner ones. Removing it
// must therefore reach to the last quote and not stop at the second: from "a "b" c" the inner pair
// survives. Without a quote nothing is left of the text, and the row becomes empty.
TEST(ShellList, RemarksWrapAndUnwrapTheRow) {
  struct Case {
    const char* command;
    const char* row;
    const char* expect;
  };
  const Case cases[] = {
      {"set", "Stop", "Remark \"Stop\""},
      {"remove", "Remark \"a \"b\" c\"", "a \"b\" c"},
      {"remove", "Remark ohne Anfuehrung", ""},
      // One quote only: the rest after it is kept, nothing is cut away.
      {"remove", "Remark \"offen", "offen"},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    f.SetRows({c.row}, 0);
    // Wrapping the literal in CString compares the text; two plain char pointers would compare
    // addresses. Command 2022 sets the remark, 2023 removes it.
    f.Command(CString(c.command) == "set" ? 2022 : 2023);
    EXPECT_EQ(std::string(f.view->m_Lines[0].GetString()), c.expect) << c.command << " " << c.row;
    EXPECT_TRUE(f.doc->IsModified());
  }
}

// The drop row is counted before the dragged row is taken out. Dragging 1 onto 4 puts r1 just
// above r4, which is index 3 afterwards because the rows between moved up by one. Dragging
// upwards, 4 onto 0, shifts nothing before the target.
TEST(ShellList, DragMovesARowJustAboveTheDropRow) {
  struct Case {
    int from, to;  // to -1: below all rows
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {1, 4, {"r0", "r2", "r3", "r1", "r4", ""}},
      {1, -1, {"r0", "r2", "r3", "r4", "r1", ""}},
      {4, 0, {"r4", "r0", "r1", "r2", "r3", ""}},
      {5, 2, {"r0", "r1", "r2", "r3", "r4", ""}},  // the append row does not move
  };
  for (const Case& c : cases) {
    ShellFixture f;
    f.frame->ShowWindow(SW_SHOW);
    f.SetRows({"r0", "r1", "r2", "r3", "r4"}, 0);
    // True does not mean that a row moved: the drag of the append row returns true as well and
    // leaves the order as it was.
    ASSERT_TRUE(wintest::DragListRow(f.view->GetListHandle(), c.from, c.to));
    EXPECT_EQ(Rows(f.view), c.expect) << c.from << " -> " << c.to;
    // A finished drag must give back the mouse capture, the dragging state, the drag image and the
    // cursor, also when the append row was dragged and nothing moved.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(f.view->m_Dragging, 0);
    EXPECT_FALSE(f.view->m_DragImage.m_Dragging);
    EXPECT_EQ(GetCursorId(), 0u);
  }
}

// The steps share one fixture, and most start from the rows the step before left behind, so their
// order matters.
TEST(ShellList, KeysClipboardAndClearList) {
  ShellFixture f;
  f.SetRows({"A", "B"}, 0);
  // Delete removes the row; the append row is never removed.
  f.view->OnKey(VK_DELETE);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"B", ""}));
  // After the first Delete only "B" and the append row are left, so row 1 is the append row.
  f.view->SelectAndShow(1);
  f.view->OnKey(VK_DELETE);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"B", ""}));
  // Enter inserts an empty row.
  f.view->SelectAndShow(0);
  f.view->OnKey(VK_RETURN);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"", "B", ""}));
  // Cut and paste: any bytes, line ends included, become one row.
  f.SetRows({"Zeile\r\nzwei \x01\xff"}, 0);
  // 57635 cuts and 57637 pastes. The cut leaves only the append row and turns on flag 2, as there
  // is now text to paste.
  f.Command(57635);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{""}));
  EXPECT_EQ(g_ViewCommandFlags[2], 1);
  f.Command(57637);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"Zeile\r\nzwei \x01\xff", ""}));
  // Clear list asks; No keeps the rows, Yes leaves the append row.
  CString q;
  // The answer is tied to the question's text, so the text comes from the same string resource as
  // the box.
  q.LoadString(32796);
  wintest::RespondToMessageBox(q, IDNO, {}, 1);
  f.Command(32794);
  // Two rows: the pasted one and the append row.
  EXPECT_EQ(f.view->m_Lines.GetSize(), 2);
  wintest::RespondToMessageBox(q, IDYES, {}, 1);
  f.Command(32794);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{""}));
  // With one row Clear list is greyed.
  CCmdUI ui(32794);
  f.frame->UpdateCommand(ui);
  EXPECT_FALSE(ui.m_bEnabled);
}

// The second argument names a row to leave out of the search, -1 for none. With row 0 left out,
// the only row defining "Start" is gone and the name counts as free.
TEST(ShellList, LabelExistsNeedsTheExactNameAndAColon) {
  ShellFixture f;
  f.SetRows({"Label \"Start\" :", "Label \"Ende\"", "label \"klein\" :"}, -1);
  EXPECT_TRUE(f.view->LabelExists("Start", -1));
  EXPECT_FALSE(f.view->LabelExists("Start", 0));     // the skipped row
  EXPECT_FALSE(f.view->LabelExists("start", -1));    // exact case
  EXPECT_FALSE(f.view->LabelExists("Ende", -1));     // no ':' on the row (kept as the list editor has it)
  EXPECT_FALSE(f.view->LabelExists("klein", -1));    // the keyword is compared with its case
}

// ---- insert commands ------------------------------------------------------------------------------

TEST(ShellInsert, FixedTextsAndEditorsThroughTheRegistry) {
  ShellFixture f;
  FakeEditor upload;
  // These are the lines the fake editor hands back when a command opens it.
  upload.lines = {"Upload \"M\", \"f.qv\""};
  // Without its editor an insert command is greyed and does nothing.
  CCmdUI before(2001);
  f.frame->UpdateCommand(before);
  EXPECT_FALSE(before.m_bEnabled);
  EXPECT_FALSE(f.frame->RunGatedCommand(2001));
  RegisterFake("Upload", upload);
  CCmdUI after(2001);
  f.frame->UpdateCommand(after);
  EXPECT_TRUE(after.m_bEnabled);
  // A fixed text needs no editor, so 2007 works though only "Upload" is registered.
  f.Command(2007);  // PLCStatus, fixed
  f.Command(2001);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"PLCStatus", "Upload \"M\", \"f.qv\"", ""}));
  // Because the append row keeps the selection, the next insert lands above it again, and commands
  // given one after another stay in their order.
  EXPECT_EQ(f.view->GetFirstSelectedRow(), 2);  // the append row stays selected
  EXPECT_TRUE(f.doc->IsModified());
  // An insert opens the editor without a preset; editing a row passes the row's text, as
  // ReplaceStepPerKeyword checks.
  EXPECT_FALSE(upload.gotPreset);
  // Cancel changes nothing.
  upload.lines.clear();
  f.Command(2001);
  EXPECT_EQ(f.view->m_Lines.GetSize(), 3);
}

// Inserting before a non-empty row selects the new row, so putting each further line before the
// selection would give m3, m2, m1. The first case guards against that; on an empty row or the
// append row the selection moves down by itself.
TEST(ShellInsert, SeveralLinesKeepTheirOrderAtTheSelection) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int select;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"non-empty row selected", {"R"}, 0, {"m1", "m2", "m3", "R", ""}},
      {"empty row selected", {"A", " "}, 1, {"A", "m1", "m2", "m3", " ", ""}},
      {"append row selected", {"A"}, 1, {"A", "m1", "m2", "m3", ""}},
      {"nothing selected", {"A"}, -1, {"A", "m1", "m2", "m3", ""}},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    FakeEditor download;
    download.lines = {"m1", "m2", "m3"};
    RegisterFake("Download", download);
    f.SetRows(c.rows, c.select);
    f.Command(2000);
    EXPECT_EQ(Rows(f.view), c.expect) << c.name;
  }
}

// Yes puts extra lines around or after the editor's own, No inserts only the editor's. The whole
// block lands above the selected "X".
TEST(ShellInsert, QuestionsAddTheRecommendedLines) {
  struct Case {
    UINT command;
    const char* editor;
    UINT question;
    int answer;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {2006, "DeleteMemory", 32795, IDYES, {"Diagnose", "DeleteMemory FIXRAM", "DeleteMemory ROM", "Coldstart", "X", ""}},
      {2006, "DeleteMemory", 32795, IDNO, {"DeleteMemory FIXRAM", "DeleteMemory ROM", "X", ""}},
      {2043, "CFCreatePart", 32935, IDYES, {"DeleteMemory FIXRAM", "Warmstart", "X", ""}},
      {2043, "CFCreatePart", 32935, IDNO, {"DeleteMemory FIXRAM", "X", ""}},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    FakeEditor e;
    // Both commands get the same two lines. 2006 inserts both, while 2043 takes only the first, so
    // "DeleteMemory ROM" is missing from its expected rows.
    e.lines = {"DeleteMemory FIXRAM", "DeleteMemory ROM"};
    RegisterFake(c.editor, e);
    f.SetRows({"X"}, 0);
    CString q;
    q.LoadString(c.question);
    wintest::RespondToMessageBox(q, c.answer, {}, 1);
    f.Command(c.command);
    EXPECT_EQ(Rows(f.view), c.expect) << c.editor << " " << c.answer;
  }
}

TEST(ShellInsert, LabelNamesMustBeNewAndGotoGetsTheList) {
  ShellFixture f;
  FakeEditor label, gotoEditor, menu;
  RegisterFake("Label", label);
  RegisterFake("GOTO", gotoEditor);
  RegisterFake("Menu", menu);
  f.SetRows({"Label \"Start\" :"}, -1);
  label.lines = {"Label \"Start\" :"};
  f.Command(2033);
  // The refused label leaves the count at 2, the existing label and the append row.
  EXPECT_EQ(f.view->m_Lines.GetSize(), 2);
  auto boxes = wintest::MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().text.Find("\"Start\" existiert bereits"), -1);
  label.lines = {"Label \"start\" :"};  // another case is another label
  f.Command(2033);
  EXPECT_EQ(f.view->m_Lines.GetSize(), 3);
  gotoEditor.lines = {"GOTO \"Start\""};
  f.Command(2088);
  // The addresses are compared: the editor gets the view's own line array, not a copy of it.
  EXPECT_EQ(gotoEditor.ctx.listLines, &f.view->m_Lines);
  menu.lines = {"Menu \"a\", \"b\""};
  f.Command(2053);
  EXPECT_EQ(menu.ctx.listControl, f.view->GetListHandle());
}

TEST(ShellInsert, EveryInsertCommandHasItsMenuEntryAndTopic) {
  ShellFixture f;
  int commands = 0, fixed = 0, edited = 0;
  for (const TKeywordWindow& w : KeywordWindows()) {
    // Counted before the continue, so an entry with an editor but no insert command is included.
    // The three totals therefore need not add up.
    edited += w.open != nullptr;
    if (!w.insertCommand) continue;
    ++commands;
    fixed += w.insert == INSERT_FIXED;
    const char* name = XclKeywordName(w.keyword);
    int pos = -1;
    // Command 2071 is the one exception: it may lack a menu entry, and its help topic must be 0.
    EXPECT_TRUE(f.frame->GetMenu()->FindCommand(w.insertCommand, &pos) || w.insertCommand == 2071) << name;
    UINT topic = HelpTopicOfCommand(w.insertCommand);
    if (w.insertCommand == 2071)
      EXPECT_EQ(topic, 0u);
    else
      EXPECT_GE(topic, 100u) << name;
  }
  // These totals pin the keyword table; an entry added or removed there has to be matched here.
  EXPECT_EQ(commands, 70);
  EXPECT_EQ(fixed, 13);
  EXPECT_EQ(edited, 60);
}

// ---- editing a row --------------------------------------------------------------------------------

TEST(ShellEdit, ReplaceStepPerKeyword) {
  struct Case {
    const char* name;
    const char* row;
    const char* editor;
    std::vector<std::string> result;
    bool changed;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"one line replaces the row", "Coldstart \"30\"", "Coldstart", {"Coldstart \"60\""}, true, {"A", "Coldstart \"60\"", "B", ""}},
      {"Download: three lines at the row's place", "Download \"a.qv\", \"RAM\"", "Download", {"d1", "d2", "d3"}, true,
       {"A", "d1", "d2", "d3", "B", ""}},
      {"DeleteMemory keeps the first line", "DeleteMemory FIXRAM", "DeleteMemory", {"DeleteMemory ROM", "DeleteMemory PERMMEM"},
       true, {"A", "DeleteMemory ROM", "B", ""}},
      {"a keyword in other case is edited", "coldstart \"30\"", "Coldstart", {"Coldstart \"5\""}, true, {"A", "Coldstart \"5\"", "B", ""}},
      {"Cancel", "Coldstart \"30\"", "Coldstart", {}, false, {"A", "Coldstart \"30\"", "B", ""}},
      {"keyword outside the edit table", "PLCStatus", "PLCStatus", {"X"}, false, {"A", "PLCStatus", "B", ""}},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    FakeEditor e;
    e.lines = c.result;
    RegisterFake(c.editor, e);
    f.SetRows({"A", c.row, "B"}, 1);
    BOOL changed = f.view->EditSelection();
    EXPECT_EQ(changed != FALSE, c.changed) << c.name;
    EXPECT_EQ(Rows(f.view), c.expect) << c.name;
    // The preset is checked only if the editor opened. It must be the row as written, so
    // "coldstart" arrives in lower case although the editor is registered as "Coldstart".
    if (e.opened) {
      EXPECT_TRUE(e.gotPreset) << c.name;
      EXPECT_EQ(std::string(e.line.GetString()), c.row) << c.name;
    }
  }
}

// The Edit flag is on for such a row, so EditSelection itself must cope with the absent editor: it
// returns FALSE and does not mark the document as modified.
TEST(ShellEdit, RowWithoutRegisteredEditorIsUnchanged) {
  ShellFixture f;
  f.SetRows({"Coldstart \"30\""}, 0);
  EXPECT_FALSE(f.view->EditSelection());
  EXPECT_FALSE(f.doc->IsModified());
}

}  // namespace

}  // namespace test_shell_list
