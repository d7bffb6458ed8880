// fuzz-libs: editors
// The line an editor opens on is outside input: the parser, the editor's presets, its opening
// defaults, the checks of OK and the compose step, then the parser again. Never a crash, and a
// line the editor composes is read back by the parser (or the editor refuses the values).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "editors/editorentries.h"
#include "engine/parse/keywords.h"

namespace {
// The connection editor reads its remembered texts: from an empty settings folder of its own,
// removed at the end.
struct TSettingsFolder {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fuzz_editor_load_" + std::to_string(getpid()));
  TSettingsFolder() {
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~TSettingsFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TSettingsFolder folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& ch : text)
    if (ch == '\r' || ch == '\n' || ch == 0) ch = ' ';
  TXclParseEnv env;
  env.readModuleFiles = FALSE;
  env.quickFormatDefault = 1;
  CStringArray lines;
  if (ConfirmLineUnchanged(CString(text), env, lines) != EDITOR_CONFIRM_COMPOSED) return 0;
  for (int i = 0; i < lines.GetSize(); ++i) {
    TXclRecord rec;
    if (ParseXclLineForEditor(lines[i], env, rec) != XCL_PARSE_OK) std::abort();
    // Opened again on what it wrote, the editor composes a line that parses, or refuses.
    CStringArray again;
    if (ConfirmLineUnchanged(lines[i], env, again) == EDITOR_CONFIRM_COMPOSED) {
      for (int k = 0; k < again.GetSize(); ++k)
        if (ParseXclLineForEditor(again[k], env, rec) != XCL_PARSE_OK) std::abort();
      // A line the editor wrote itself comes back identical.
      if (lines.GetSize() == 1 && (again.GetSize() != 1 || again[0] != lines[0])) std::abort();
    }
  }
  return 0;
}
