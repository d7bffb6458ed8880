/*
 * Keeps a list of named open functions and sends the three ways of opening an editor through it:
 * blank, on a command line, or with a record the caller made. Each way empties result, looks the
 * name up and calls the entry with a context that carries a registry. IDOK without lines, or
 * another return code, becomes IDCANCEL with an empty result, so callers need to test only the
 * return value.
 */
#include "editors/editorregistry.h"

#include "engine/parse/xclline.h"

CEditorRegistry& CEditorRegistry::Instance() {
  static CEditorRegistry registry;
  return registry;
}

TEditorContext CEditorRegistry::WithRegistry(const TEditorContext& ctx) const {
  TEditorContext c = ctx;
  // A registry the caller already set is kept, so editors opened from within an editor stay with
  // that one.
  if (!c.registry) c.registry = this;
  return c;
}

const CEditorRegistry::TEntry* CEditorRegistry::Find(LPCTSTR name) const {
  if (!name) return nullptr;
  for (const TEntry& e : m_Entries)
    if (e.name.CompareNoCase(name) == 0) return &e;
  return nullptr;
}

void CEditorRegistry::Register(LPCTSTR name, EditorOpenFn open) {
  // Refusing an empty function here lets the Open methods call e->open untested; calling an empty
  // std::function would throw.
  if (!name || !*name || !open) return;
  for (TEntry& e : m_Entries)
    if (e.name.CompareNoCase(name) == 0) {
      e.open = std::move(open);
      return;
    }
  m_Entries.push_back(TEntry{CString(name), std::move(open)});
}

void CEditorRegistry::Unregister(LPCTSTR name) {
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    if (it->name.CompareNoCase(name) == 0) {
      // Erasing invalidates the iterator, so the loop must end here; Register keeps names unique,
      // so no second match remains.
      m_Entries.erase(it);
      return;
    }
}

void CEditorRegistry::Clear() { m_Entries.clear(); }

bool CEditorRegistry::HasEditor(LPCTSTR name) const { return Find(name) != nullptr; }

int CEditorRegistry::OpenBlank(LPCTSTR name, const TEditorContext& ctx, CStringArray& result) const {
  result.RemoveAll();
  const TEntry* e = Find(name);
  if (!e) return IDCANCEL;
  int rc = e->open(nullptr, CString(), WithRegistry(ctx), result);
  if (rc != IDOK || result.GetSize() == 0) {
    result.RemoveAll();
    return IDCANCEL;
  }
  return IDOK;
}

int CEditorRegistry::OpenOnLine(const CString& line, const TXclParseEnv& env, const TEditorContext& ctx,
                                CStringArray& result) const {
  result.RemoveAll();
  TXclRecord rec;
  const TXclKeywordRow* row = nullptr;
  if (ParseXclLineForEditor(line, env, rec, &row) != XCL_PARSE_OK || !row) return IDCANCEL;
  const TEntry* e = Find(row->keyword);
  if (!e) return IDCANCEL;
  int rc = e->open(&rec, line, WithRegistry(ctx), result);
  if (rc != IDOK || result.GetSize() == 0) {
    result.RemoveAll();
    return IDCANCEL;
  }
  return IDOK;
}

int CEditorRegistry::OpenWithPreset(LPCTSTR name, const TXclRecord& preset, const TEditorContext& ctx,
                                    CStringArray& result) const {
  result.RemoveAll();
  const TEntry* e = Find(name);
  if (!e) return IDCANCEL;
  int rc = e->open(&preset, CString(), WithRegistry(ctx), result);
  if (rc != IDOK || result.GetSize() == 0) {
    result.RemoveAll();
    return IDCANCEL;
  }
  return IDOK;
}
