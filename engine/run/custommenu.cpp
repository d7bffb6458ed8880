// Menu lines to the user-mode window's menu bar. Popups are looked up by path in hash maps, so
// building stays linear in the number of Menu lines however many repeat their popups.
#include "engine/run/custommenu.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/parse/xclline.h"
#include "engine/parse/xclparams.h"
#include "platform/win/dialogmenu.h"

namespace {

// Cuts the text to size - 1 characters and always terminates it; size must be at least 1, or size
// - 1 would wrap around.
void CopyBounded(char* out, size_t size, const char* in) {
  size_t n = strnlen(in, size - 1);
  std::memcpy(out, in, n);
  out[n] = 0;
}

std::string Lower(const char* s, size_t n) {
  std::string out(s, n);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

const char* LastColon(const char* s) { return std::strrchr(s, ':'); }

}  // namespace

// Works in place: the steps only remove characters, so the result fits the caller's buffer. " File
// : Open: " loses its outer blanks, then the last colon, and ends as "File:Open".
void NormalizeMenuName(char* name) {
  std::string s = name;
  auto trim = [&](char c) {
    size_t a = s.find_first_not_of(c);
    if (a == std::string::npos) {
      s.clear();
      return;
    }
    size_t b = s.find_last_not_of(c);
    s = s.substr(a, b - a + 1);
  };
  trim(' ');
  trim(':');
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') {
      size_t j = i;
      while (j < s.size() && s[j] == ' ') ++j;
      bool beforeColon = j < s.size() && s[j] == ':';
      bool afterColon = !out.empty() && out.back() == ':';
      if (beforeColon || afterColon) {
        // The loop's own increment then lands on j, the first character after the blanks. Blanks
        // between words do not come here and are copied as they are.
        i = j - 1;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  std::memcpy(name, out.c_str(), out.size() + 1);
}

void CollectMenuCommands(const CStringArray& lines, TCustomMenuCommands& commands) {
  for (int i = 0; i < lines.GetSize(); ++i) {
    if (ExtractKeyword(lines[i]).CompareNoCase("Menu") != 0) continue;
    auto p = std::make_unique<TMenuParams>();
    if (ParseMenuLine(lines[i], *p) != 0) continue;
    auto c = std::make_unique<TCustomMenuCommand>();
    std::memset(c.get(), 0, sizeof *c);
    // Skipped lines use up no id, so id - CUSTOM_MENU_FIRST_ID is the record's index in commands,
    // which the window relies on to find the command of a menu click.
    c->id = CUSTOM_MENU_FIRST_ID + static_cast<int>(commands.size());
    CopyBounded(c->name, sizeof c->name, p->name);
    CopyBounded(c->command, sizeof c->command, p->command);
    c->connectionOnly = p->connectionOnly ? 1 : 0;
    c->enabled = !c->connectionOnly;
    // Done after the cut to 511 characters, which may itself leave a blank or colon at the end.
    NormalizeMenuName(c->name);
    commands.push_back(std::move(c));
  }
}

void CollectPopupMenus(const TCustomMenuCommands& commands, TCustomPopupMenus& popups) {
  std::unordered_set<std::string> seen;
  // Paths already recorded count as seen, so popups handed in are not added twice.
  for (const auto& p : popups) seen.insert(Lower(p->path, std::strlen(p->path)));
  for (const auto& c : commands) {
    for (const char* colon = std::strchr(c->name, ':'); colon; colon = std::strchr(colon + 1, ':')) {
      size_t n = static_cast<size_t>(colon - c->name);
      // The first spelling met is kept: after "File:Open", the name "FILE:Save" adds no second
      // popup.
      if (!seen.insert(Lower(c->name, n)).second) continue;
      auto r = std::make_unique<TCustomPopupMenu>();
      std::memset(r.get(), 0, sizeof *r);
      std::memcpy(r->path, c->name, n);
      r->path[n] = 0;
      popups.push_back(std::move(r));
    }
  }
}

void SortPopupMenus(TCustomPopupMenus& popups) {
  // The records are already in the order of first appearance: a path's parent path is a prefix
  // of it met at an earlier colon of the same name, so every parent comes first.
  (void)popups;
}

void BuildPopupMenus(CMenu& bar, TCustomPopupMenus& popups) {
  // Popups by path ignoring case: each record's parent is the popup of its path before its last
  // colon.
  std::unordered_map<std::string, TCustomPopupMenu*> byPath;
  // Needs every parent ahead of its children: "File:Recent" looks up "file", which is in the map
  // only if the record "File" has been handled before.
  for (auto& r : popups) {
    const char* colon = LastColon(r->path);
    const char* label = r->path;
    if (!colon) {
      r->parent = &bar;
    } else {
      label = colon + 1;
      auto it = byPath.find(Lower(r->path, static_cast<size_t>(colon - r->path)));
      r->parent = it != byPath.end() ? it->second->menu : nullptr;
    }
    // A record without a parent keeps the null menu it was created with and stays out of the map,
    // so the popups below it are left out too.
    if (r->parent) r->menu = AppendPopupMenu(r->parent, label);
    if (r->menu) byPath.emplace(Lower(r->path, std::strlen(r->path)), r.get());
  }
}

void PlaceMenuCommands(CMenu& bar, const TCustomMenuCommands& commands, const TCustomPopupMenus& popups) {
  std::unordered_map<std::string, CMenu*> exact;
  for (const auto& r : popups)
    if (r->menu) exact.emplace(r->path, r->menu);
  for (const auto& c : commands) {
    const char* colon = LastColon(c->name);
    if (!colon) {
      bar.AppendMenu(MF_STRING, static_cast<UINT_PTR>(c->id), c->name);
      continue;
    }
    auto it = exact.find(std::string(c->name, static_cast<size_t>(colon - c->name)));
    // Only the last level becomes the label: "File:Open" appears as "Open" in the popup File.
    if (it != exact.end()) it->second->AppendMenu(MF_STRING, static_cast<UINT_PTR>(c->id), colon + 1);
  }
}

// The order of the steps is fixed: popup paths are cut from the normalised command names, and
// commands can be placed only once the popups have their menus. The popup records point into menus
// held by the bar, so those pointers are good only as long as the bar's menus exist.
void BuildCustomMenuBar(const CStringArray& lines, CMenu& bar, TCustomMenuCommands& commands,
                        TCustomPopupMenus& popups) {
  CollectMenuCommands(lines, commands);
  CollectPopupMenus(commands, popups);
  SortPopupMenus(popups);
  BuildPopupMenus(bar, popups);
  PlaceMenuCommands(bar, commands, popups);
}
