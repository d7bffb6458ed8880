// The insert commands, the edit of a row and the tool registry.
#include <map>

#include "app/qaptransfer.h"
#include "app/shellcommands.h"
#include "editors/editorregistry.h"
#include "editors/keywordwindows.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/win/msgbox.h"

namespace {

// Turns insert commands into new rows of the command list, replaces a row with what its editor
// returns, and keeps a table from command id to tool function. RunInsertCommand looks up the
// command's keyword, opens that keyword's editor on blank input and adjusts the returned lines by
// insert kind before they go to the view. Tools() holds the shared tool table; as a function-local
// static it is built at its first use, so a registration during static start-up finds it ready.
std::map<UINT, PFN_RUN_TOOL>& Tools() {
  static std::map<UINT, PFN_RUN_TOOL> tools;
  return tools;
}

int AskQuestion(HWND owner, UINT stringId) {
  CString text;
  text.LoadString(stringId);
  return ::MessageBox(owner, text, "QAP Transfer", MB_YESNO | MB_ICONQUESTION);
}

// The label name of a composed Label line: its first quoted argument.
CString LabelNameOf(const CString& line) {
  // In X "Start": the quotes stand at 2 and 8, so Mid(3, 5) gives Start. Fewer than two quotes
  // give an empty name.
  int a = line.Find('"');
  if (a < 0) return CString();
  int b = line.Find('"', a + 1);
  if (b < 0) return CString();
  return line.Mid(a + 1, b - a - 1);
}

// Inserts several lines so that they keep their order at the selection.
void InsertInOrder(CQAPTransferView* view, const CStringArray& lines) {
  int sel = view->GetFirstSelectedRow();
  if (sel < 0) {
    // Without a selection the lines go above the last row, which is selected here so that the
    // loops below have a row to start from.
    sel = view->m_Lines.GetSize() - 1;
    view->SelectAndShow(sel);
  }
  CString row = view->m_Lines[sel];
  row.Remove(' ');
  bool forward = sel == view->m_Lines.GetSize() - 1 || row.IsEmpty();
  if (forward) {
    // Each row goes above the selected row, which stays selected (also a row of blanks, which the
    // row insert alone would leave for the new row, reversing the order).
    for (int i = 0; i < lines.GetSize(); ++i) {
      view->InsertLines(lines[i]);
      view->SelectAndShow(sel + i + 1);
    }
  } else {
    // A filled row hands the selection to each new row above it, so the last line goes in first:
    // for A, B, C the inserts are C, then B above C, then A above B.
    for (int i = lines.GetSize() - 1; i >= 0; --i) view->InsertLines(lines[i]);
  }
}

}  // namespace

BOOL IsInsertCommandAvailable(UINT id) {
  const TKeywordWindow* c = FindInsertCommandWindow(id);
  if (!c) return FALSE;
  return c->insert == INSERT_FIXED || CEditorRegistry::Instance().HasEditor(XclKeywordName(c->keyword));
}

void RunInsertCommand(CQAPTransferView* view, UINT id) {
  const TKeywordWindow* c = FindInsertCommandWindow(id);
  if (!view || !c) return;
  CQAPTransferDoc* doc = view->GetDocument();
  if (c->insert == INSERT_FIXED) {
    view->InsertLines(XclKeywordName(c->keyword));
    if (doc) doc->SetModifiedTitle(TRUE);
    return;
  }
  TEditorContext ctx;
  ctx.listLines = &view->m_Lines;
  ctx.listControl = view->GetListHandle();
  CStringArray lines;
  if (CEditorRegistry::Instance().OpenBlank(XclKeywordName(c->keyword), ctx, lines) != IDOK) return;
  switch (c->insert) {
    case INSERT_LABEL: {
      CString name = LabelNameOf(lines[0]);
      // The -1 leaves no row out of the search, as the new label has no row of its own yet.
      if (view->LabelExists(name, -1)) {
        CString text;
        AfxFormatString1(text, IDS_LABEL_EXISTS, name);
        ::MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, text, "QAP Transfer", MB_OK | MB_ICONERROR);
        return;
      }
      view->InsertLines(lines[0]);
      break;
    }
    case INSERT_SEVERAL:
      InsertInOrder(view, lines);
      break;
    case INSERT_DELETEMEMORY: {
      if (AskQuestion(view->m_hWnd, IDS_RECOMMEND_DIAGNOSE) == IDYES) {
        // After Yes the editor's lines stand between the diagnose keyword and the cold start
        // keyword.
        lines.InsertAt(0, CString(XclKeywordName(XCLK_DIAGNOSE)));
        lines.Add(XclKeywordName(XCLK_COLDSTART));
      }
      InsertInOrder(view, lines);
      break;
    }
    case INSERT_CFCREATEPART: {
      CStringArray one;
      one.Add(lines[0]);
      if (AskQuestion(view->m_hWnd, IDS_RECOMMEND_WARMSTART) == IDYES) one.Add(XclKeywordName(XCLK_WARMSTART));
      InsertInOrder(view, one);
      break;
    }
    default:
      view->InsertLines(lines[0]);
      break;
  }
  if (doc) doc->SetModifiedTitle(TRUE);
}

// ---- editing a row ------------------------------------------------------------------------------

const TKeywordWindow* CQAPTransferView::RowEditor(const CString& text) {
  TXclParseEnv env;
  env.baseFolder = g_BaseDirectory.GetString();
  return EditorWindowOfLine(text, env);
}

BOOL CQAPTransferView::EditSelectedLine(const CString& text, int row) {
  if (row < 0 || row >= m_Lines.GetSize()) return FALSE;
  const TKeywordWindow* keyword = RowEditor(text);
  if (!keyword) return FALSE;
  TXclParseEnv env;
  env.baseFolder = g_BaseDirectory.GetString();
  TEditorContext ctx;
  ctx.listLines = &m_Lines;
  ctx.listControl = m_List.m_hWnd;
  CStringArray result;
  if (CEditorRegistry::Instance().OpenOnLine(text, env, ctx, result) != IDOK || result.GetSize() == 0) return FALSE;
  bool several = keyword->insert == INSERT_SEVERAL && result.GetSize() > 1;
  if (several) {
    // With row 4 and three lines, the result takes rows 4 to 6 and the old row 5 moves to 7. The
    // parameter text may refer to the row removed here (EditSelection passes m_Lines[a]), so it
    // must not be read from here on.
    m_Lines.RemoveAt(row);
    for (int i = 0; i < result.GetSize(); ++i) m_Lines.InsertAt(row + i, result[i]);
  } else {
    // One line; of the DeleteMemory editor's lines only the first.
    m_Lines[row] = result[0];
  }
  RefreshList();
  return TRUE;
}

// ---- tools --------------------------------------------------------------------------------------

void RegisterTool(UINT command, PFN_RUN_TOOL run) {
  // A null function is ignored; a second registration of a command replaces the first.
  if (run) Tools()[command] = run;
}
void UnregisterTool(UINT command) { Tools().erase(command); }
BOOL IsToolRegistered(UINT command) { return Tools().count(command) ? TRUE : FALSE; }
int RunRegisteredTool(const TToolRequest& request) {
  auto it = Tools().find(request.command);
  // A command without a registered tool gives the same result as a cancelled dialog.
  return it == Tools().end() ? IDCANCEL : it->second(request);
}
