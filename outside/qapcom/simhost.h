// What the simulator needs of the host: files named by the program and posting to windows.
#pragma once
#include <string>
#include "platform/types.h"

namespace qapsim {

// Reads a file named by a host path (environment values, fixtures).
bool ReadHostTextFile(const std::string& hostPath, std::string& text);
// Writes a file named by the program (Windows path text, mapped by the layer).
bool WriteHostFile(const std::string& programPath, const std::string& content);
// Posts an answer with the window layer; false when the window is gone.
bool DefaultPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qapsim
