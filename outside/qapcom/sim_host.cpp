// Host access of the simulator: the window layer's PostMessage and file calls.
#include <fstream>
#include <sstream>
#include "outside/qapcom/simhost.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/win/window.h"

namespace qapsim {

// Reads a host file whole in binary mode, writes one through the window layer's file calls and
// posts window messages; each call reports its outcome as a bool.
bool ReadHostTextFile(const std::string& hostPath, std::string& text) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

bool WriteHostFile(const std::string& programPath, const std::string& content) {
  CHandle h(CreateFile(programPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  // Close stands first so that it runs even after a failed write, and a failed close alone is
  // enough to make the result false.
  ok = h.Close() && ok;
  return ok && written == content.size();
}

bool DefaultPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(window, message, wParam, lParam) != FALSE;
}

}  // namespace qapsim
