// The window side of the keywords: one row per keyword the user sees, with its insert command, how
// that command inserts, its help topic, its editor, what the menu editor's popup does with its
// command, and whether a line that begins with it can be edited. The table stands in
// editorentries.cpp beside the editors its rows name, with its order rules; the insert commands,
// the help topics, the edit table, the menu editor's popup, the editor registry and the editable
// test all read it, so a keyword of the windows is one row.
//
// The engine never sees this table: the keyword's id and its engine row (engine/parse/keywords.h)
// are all it knows.
#pragma once
#include <span>

#include "editors/editorregistry.h"
#include "engine/parse/keywords.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// How an insert command puts its lines into the list.
enum EInsertKind {
  INSERT_NONE,          // the keyword has no insert command
  INSERT_FIXED,         // the keyword alone
  INSERT_EDITOR,        // the editor's one line
  INSERT_SEVERAL,       // the editor's lines (Download); editing a row also takes them all
  INSERT_DELETEMEMORY,  // the editor's lines, then the question 32795 (Diagnose before, Coldstart after)
  INSERT_CFCREATEPART,  // the editor's line, then the question 32935 (Warmstart after)
  INSERT_LABEL,         // the editor's line unless its label exists (32938)
};

// What the menu editor's popup entry of the insert command does.
enum EMenuPopupUse {
  POPUP_NOTHING,          // the entry is shown and does nothing
  POPUP_REMOVED,          // the entry is taken out of the popup
  POPUP_REMOVED_SUBMENU,  // the entry has no handler, and the submenu holding it is taken out of the popup
  POPUP_BARE_KEYWORD,     // the keyword alone becomes the command
  POPUP_EDITOR,           // the editor (or its menu mode) opens blank; its first line becomes the command
};

// Whether a line that begins with the keyword (case-sensitively, as a prefix) can be edited.
enum ELineEditRule {
  LINE_NOT_EDITABLE,    // the keyword makes no line editable (one beginning with another keyword may be)
  LINE_EDITABLE,        // a line beginning with the keyword is editable
  LINE_NEVER_EDITABLE,  // not editable, although the line also begins with an editable keyword
};

// An editor opened blank or on a line (as the registry opens it), and its windowless side for
// ConfirmLineUnchanged (line and its parsed record; EDITOR_CONFIRM_* of editorentries.h).
typedef int (*PFN_OPEN_EDITOR)(const TXclRecord* preset, const CString& line, const TEditorContext& ctx,
                               CStringArray& result);
typedef int (*PFN_CONFIRM_LINE)(const CString& line, const TXclRecord& record, CStringArray& result);

// A variant of an editor under a registry name of its own.
struct TEditorMode {
  const char* name;
  PFN_OPEN_EDITOR open;
};

struct TKeywordWindow {
  EXclKeyword keyword;
  UINT insertCommand;          // the command that inserts the keyword; 0: none
  EInsertKind insert;          // how it inserts (INSERT_NONE without a command)
  UINT helpTopic;              // the help topic of F1 (the number is the help file's); 0: none
  PFN_OPEN_EDITOR open;        // registered under the keyword's name; null: rows of the keyword open none
  PFN_CONFIRM_LINE confirm;    // the same editor without a window; null with open
  EMenuPopupUse popup;         // what the menu editor's popup entry of the insert command does
  const TEditorMode* menuMode; // POPUP_EDITOR: the editor's menu mode the popup opens; null: the editor itself
  ELineEditRule lineEdit;
};

// The rows, in the table's order.
std::span<const TKeywordWindow> KeywordWindows();
// The row of a keyword id; null for a keyword the user does not see (the include markers).
const TKeywordWindow* FindKeywordWindow(EXclKeyword keyword);
// The row of a keyword as a line writes it (whole word, ignoring case); null when there is none.
const TKeywordWindow* FindKeywordWindowByName(LPCTSTR keyword);
// The row whose insert command is id; null when id is no insert command.
const TKeywordWindow* FindInsertCommandWindow(UINT id);

// TRUE when the line can be edited: of the keywords the line begins with (case-sensitively), the
// longest decides by its rule; FALSE when it begins with none.
BOOL IsEditableCommandLine(LPCTSTR line);

// The row whose editor editing the line opens: the line's keyword (whole word, ignoring case) has an
// editor and the keyword's parser reads the line. Null when editing the line opens nothing. Space,
// a double click and Edit selection ask this one rule, and the command is enabled by it.
const TKeywordWindow* EditorWindowOfLine(const CString& line, const TXclParseEnv& env);
