// Host access of the simulator: the window layer's PostMessage and file calls.
#include <fstream>
#include <sstream>
#include "outside/qapcom/simhost.h"
#include "platform/win/window.h"

namespace qapsim {

bool ReadHostTextFile(const std::string& hostPath, std::string& text) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

bool WriteHostFile(const std::string& programPath, const std::string& content) {
  std::string p = programPath;
  if (p.size() >= 2 && (p[1] == ':') && (p[0] == 'C' || p[0] == 'c')) p = p.substr(2);
  for (auto& c : p)
    if (c == '\\') c = '/';
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << content;
  return static_cast<bool>(out.flush());
}

bool DefaultPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(window, message, wParam, lParam) != FALSE;
}

}  // namespace qapsim
