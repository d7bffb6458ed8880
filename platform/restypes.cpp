// The registry of resource tables (dialog templates and menus) and the string-table search.
#include "platform/restypes.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {
std::mutex g_mutex;
std::vector<const DlgTemplate*> g_dialogs;
std::vector<const MenuTemplate*> g_menus;
std::vector<const IconTemplate*> g_icons;
}  // namespace

void RegisterIconTemplates(const IconTemplate* const* list, int count) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (int i = 0; i < count; ++i)
    if (list[i] && std::find(g_icons.begin(), g_icons.end(), list[i]) == g_icons.end()) g_icons.push_back(list[i]);
}

const IconTemplate* FindIconTemplate(UINT id) {
  std::lock_guard<std::mutex> lk(g_mutex);
  for (const IconTemplate* t : g_icons)
    if (t->id == id) return t;
  return nullptr;
}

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

const DlgTemplate* GetDialogTemplateAt(int index) {
  std::lock_guard<std::mutex> lk(g_mutex);
  return index >= 0 && index < static_cast<int>(g_dialogs.size()) ? g_dialogs[static_cast<size_t>(index)] : nullptr;
}

bool FindStringInTable(const StringTableEntry* table, int count, UINT id, const char** text) {
  const StringTableEntry* end = table + count;
  const StringTableEntry* it = std::lower_bound(table, end, id, [](const StringTableEntry& e, UINT v) { return e.id < v; });
  if (it == end || it->id != id) return false;
  if (text) *text = it->text;
  return true;
}
