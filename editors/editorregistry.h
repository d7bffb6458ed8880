// The editor registry: for each keyword of a command line, the dialog that composes that line.
//
// The list view's insert commands open an editor blank; editing a row opens it preset from the row's
// parsed record. The shell knows editors only through this registry: a keyword without an entry has
// its insert command greyed, and editing such a row changes nothing. Each editor family registers its
// entries (RegisterAll... functions of the editor files); any caller may register entries of its own.
#pragma once
#include <functional>
#include <vector>

#include "engine/parse/keywords.h"
#include "engine/parse/xclparams.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/win/window.h"

// What the shell lends an editor besides the parsed record.
struct TEditorContext {
  HWND parent = nullptr;                     // owner window; editors are built without one as a rule
  const CStringArray* listLines = nullptr;   // the rows of the list being edited (labels for IF, GOTO)
  HWND listControl = nullptr;                // the view's list control (the Menu editor reads it)
  // The registry that opened the editor (set by the registry): an editor opens further editors
  // through it.
  const class CEditorRegistry* registry = nullptr;
};

// Opens one editor modally. preset is null for a blank insert, else the record the keyword's parser
// filled from the edited line (line is that line's text, empty for an insert). Returns IDOK with the
// composed lines in result (in order), or IDCANCEL with result empty.
typedef std::function<int(const TXclRecord* preset, const CString& line, const TEditorContext& ctx,
                          CStringArray& result)>
    EditorOpenFn;

class CEditorRegistry {
public:
  static CEditorRegistry& Instance();

  // Registers the editor of a name: a keyword as the edit table writes it ("Connection", "Coldstart"),
  // or a name of a special mode that is no keyword ("Connection/HDDCF"). Replaces an entry of the
  // same name (case-insensitive).
  void Register(LPCTSTR name, EditorOpenFn open);
  void Unregister(LPCTSTR name);
  void Clear();

  // TRUE when name has an entry (whole name, ASCII case-insensitive).
  bool HasEditor(LPCTSTR name) const;

  // Opens name's editor blank. IDCANCEL (nothing shown) when there is no entry. An IDOK with an empty
  // result is reported as IDCANCEL: an editor that composed nothing changes nothing.
  int OpenBlank(LPCTSTR name, const TEditorContext& ctx, CStringArray& result) const;

  // Opens the editor of line's keyword on that line: the line is parsed with ParseXclLineForEditor;
  // an unknown keyword, a keyword without an entry or a syntax error shows nothing and returns
  // IDCANCEL. IDOK only with at least one composed line.
  int OpenOnLine(const CString& line, const TXclParseEnv& env, const TEditorContext& ctx,
                 CStringArray& result) const;

  // Opens name's editor preset from a record the caller made (a mode of an editor that edits no
  // line, such as the HDD/CF connection). IDOK only with at least one composed line.
  int OpenWithPreset(LPCTSTR name, const TXclRecord& preset, const TEditorContext& ctx, CStringArray& result) const;

private:
  struct TEntry {
    CString name;
    EditorOpenFn open;
  };
  const TEntry* Find(LPCTSTR name) const;
  TEditorContext WithRegistry(const TEditorContext& ctx) const;
  std::vector<TEntry> m_Entries;
};
