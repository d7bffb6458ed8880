// The registry of resource tables (dialog templates and menus) and the string-table search.
#include "platform/restypes.h"
#include "platform/themenames.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {
// Holds process-wide lists of pointers to resource records, filled by the Register functions and
// searched by number through the Find functions. One mutex guards all the lists. The records are
// not copied, so registered tables must stay in place for as long as lookups may happen, and the
// pointers handed out are used after the lock is released. Entries are only ever appended, so the
// search order is the registration order. The string-table search is separate: it works on the
// table passed in and touches no shared state.
std::mutex g_mutex;
std::vector<const DlgTemplate*> g_dialogs;
std::vector<const MenuTemplate*> g_menus;
}  // namespace

// Skips null entries and templates already listed. Duplicates are recognised by address, not by
// id, so a second template with a used id is stored but FindDialogTemplate does not reach it.
void RegisterDialogTemplates(const DlgTemplate* const* list, int count) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (int i = 0; i < count; ++i)
    if (list[i] && std::find(g_dialogs.begin(), g_dialogs.end(), list[i]) == g_dialogs.end()) g_dialogs.push_back(list[i]);
}

void RegisterMenuTemplates(const MenuTemplate* const* list, int count) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (int i = 0; i < count; ++i)
    if (list[i] && std::find(g_menus.begin(), g_menus.end(), list[i]) == g_menus.end()) g_menus.push_back(list[i]);
}

// Linear search from the oldest entry; nullptr when the number is unknown.
const DlgTemplate* FindDialogTemplate(UINT id) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (const DlgTemplate* t : g_dialogs)
    if (t->id == id) return t;
  return nullptr;
}

const MenuTemplate* FindMenuTemplate(UINT id) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (const MenuTemplate* t : g_menus)
    if (t->id == id) return t;
  return nullptr;
}

int GetDialogTemplateCount() {
  std::lock_guard<std::mutex> lk(g_mutex);
  return static_cast<int>(g_dialogs.size());
}

// Locks separately from GetDialogTemplateCount. As entries are never removed, an index below a
// count obtained earlier stays valid; one outside the range gives nullptr.
const DlgTemplate* GetDialogTemplateAt(int index) {
  std::lock_guard<std::mutex> lk(g_mutex);
  return index >= 0 && index < static_cast<int>(g_dialogs.size()) ? g_dialogs[static_cast<size_t>(index)] : nullptr;
}

// Binary search, so the table must be sorted by ascending id. With ids 10, 20 and 30, a search for
// 25 stops at 30, the ids differ, and the result is false with *text untouched.
bool FindStringInTable(const StringTableEntry* table, int count, UINT id, const char** text) {
  const StringTableEntry* end = table + count;
  const StringTableEntry* it = std::lower_bound(table, end, id, [](const StringTableEntry& e, UINT v) { return e.id < v; });
  if (it == end || it->id != id) return false;
  if (text) *text = it->text;
  return true;
}

// ---- pictures ---------------------------------------------------------------------------------
namespace {
std::vector<const PictureTemplate*> g_icons;
std::vector<const PictureTemplate*> g_bitmaps;

// Keeps the addresses of the array's elements, so the array itself must outlive the registry. A
// null list adds nothing, and records without picture data are left out.
void AddPictures(std::vector<const PictureTemplate*>& to, const PictureTemplate* list, int count) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (int i = 0; list && i < count; ++i)
    if (list[i].xpm && std::find(to.begin(), to.end(), &list[i]) == to.end()) to.push_back(&list[i]);
}

// Takes the mutex itself, so it must not be called with g_mutex already held.
const PictureTemplate* FindPicture(const std::vector<const PictureTemplate*>& in, UINT id) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (const PictureTemplate* t : in)
    if (t->id == id) return t;
  return nullptr;
}
}  // namespace

// Icons and bitmaps have separate lists, so the same number may be used once in each.
void RegisterIconTemplates(const PictureTemplate* list, int count) { AddPictures(g_icons, list, count); }
void RegisterBitmapTemplates(const PictureTemplate* list, int count) { AddPictures(g_bitmaps, list, count); }
const PictureTemplate* FindIconTemplate(UINT id) { return FindPicture(g_icons, id); }
const PictureTemplate* FindBitmapTemplate(UINT id) { return FindPicture(g_bitmaps, id); }

// ---- theme pictures ---------------------------------------------------------------------------
namespace {
// Command ids and icon ids are likewise kept apart, since the two may overlap.
std::vector<const ThemePictureTemplate*> g_commandPictures;
std::vector<const ThemePictureTemplate*> g_themeIcons;

void AddThemePictures(std::vector<const ThemePictureTemplate*>& to, const ThemePictureTemplate* list, int count) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (int i = 0; list && i < count; ++i)
    if (list[i].themeName && std::find(to.begin(), to.end(), &list[i]) == to.end()) to.push_back(&list[i]);
}

// Returns the theme name rather than the record; nullptr means that no picture is registered for
// the number.
const char* FindThemePicture(const std::vector<const ThemePictureTemplate*>& in, UINT id) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (const ThemePictureTemplate* t : in)
    if (t->id == id) return t->themeName;
  return nullptr;
}
}  // namespace

void RegisterCommandPictures(const ThemePictureTemplate* list, int count) { AddThemePictures(g_commandPictures, list, count); }
void RegisterThemeIcons(const ThemePictureTemplate* list, int count) { AddThemePictures(g_themeIcons, list, count); }
const char* FindCommandPicture(UINT commandId) { return FindThemePicture(g_commandPictures, commandId); }
const char* FindThemeIcon(UINT iconId) { return FindThemePicture(g_themeIcons, iconId); }
