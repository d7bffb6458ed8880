// fuzz-libs: engine
// The user-mode window's menu bar from arbitrary Menu lines: random names with colons and blanks
// (nested, repeated in any case), long names and commands, CONN_ONLY options, lines of other
// keywords. The build must end, keep every name and command inside its record, give the ids in
// line order and put every command at most once into the menus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/run/custommenu.h"
#include "platform/win/frame.h"

namespace {

void Count(const CMenu& menu, size_t& commands, int depth) {
  if (depth > 600) abort();  // deeper than a name of 511 characters can nest
  for (const CMenu::Item& it : menu.m_Items) {
    if (it.sub)
      Count(*it.sub, commands, depth + 1);
    else if (it.id >= CUSTOM_MENU_FIRST_ID)
      ++commands;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CStringArray lines;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Most lines become Menu lines, so the builder sees many.
    if (!line.empty() && (static_cast<unsigned char>(line[0]) & 1)) line = "Menu " + line.substr(1);
    lines.Add(line.c_str());
    start = end + 1;
  }
  CMenu bar;
  TCustomMenuCommands commands;
  TCustomPopupMenus popups;
  BuildCustomMenuBar(lines, bar, commands, popups);
  for (size_t i = 0; i < commands.size(); ++i) {
    if (commands[i]->id != CUSTOM_MENU_FIRST_ID + static_cast<int>(i)) abort();
    if (strnlen(commands[i]->name, sizeof commands[i]->name) >= sizeof commands[i]->name) abort();
    if (strnlen(commands[i]->command, sizeof commands[i]->command) >= sizeof commands[i]->command) abort();
  }
  for (const auto& p : popups)
    if (!p->menu || !p->parent || strnlen(p->path, sizeof p->path) >= sizeof p->path) abort();
  size_t placed = 0;
  Count(bar, placed, 0);
  if (placed > commands.size()) abort();
  return 0;
}
