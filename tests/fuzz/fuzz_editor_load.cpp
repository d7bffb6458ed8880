// fuzz-libs: editors
// The line an editor opens on is outside input: the parser, the editor's window opened on the line
// through its registry entry (presets, opening rules, the controls it shows), confirmed at once
// with OK when OK is enabled, the checks of OK and the compose step
// of the window, then the parser again. Never a crash; a line the editor writes is read back by
// the parser, written again unchanged when opened on it, and means what the line meant in the
// values the editor shows: the card number, the remote host or address and port, the conditional
// and check flags, the module names, the task, the date and time (unless the editor said in a box
// that it cannot show them).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "editors/editorentries.h"
#include "editors/editorregistry.h"
#include "engine/commands/commands.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/restypes.h"
#include "platform/win/app.h"
#include "platform/win/seams.h"
#include "resources/resources.h"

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

CEditorRegistry& Registry() {
  static CEditorRegistry registry;
  return registry;
}

// Message boxes shown while the editor opened, before OK was pressed.
size_t g_BoxesBeforeOk = 0;

// Every dialog answers as a person would at once: OK when it is enabled, else Cancel; Cancel as
// well when OK left it open.
void ConfirmEveryDialog() {
  for (UINT id = 1; id < 0x10000; ++id) {
    if (!FindDialogTemplate(id)) continue;
    wintest::RespondToDialog(id, [](HWND h) {
      g_BoxesBeforeOk = wintest::MessageBoxes().size();
      HWND ok = ::GetDlgItem(h, IDOK);
      if (ok && ::IsWindowEnabled(ok)) wintest::PressButton(h, IDOK);
      if (!wintest::DialogEnded(h)) wintest::PressButton(h, IDCANCEL);
    });
  }
}

// The real editor of line's keyword, confirmed with OK at once; IDOK with the lines it wrote, and
// whether it showed a box before OK.
int OpenAndConfirm(const CString& line, const TXclParseEnv& env, CStringArray& lines, bool* told = nullptr) {
  wintest::ClearRecords();
  g_BoxesBeforeOk = 0;
  const int rc = Registry().OpenOnLine(line, env, TEditorContext(), lines);
  if (told) *told = g_BoxesBeforeOk > 0;
  return rc;
}

bool SameNoCase(const char* a, const char* b) { return CString(a).CompareNoCase(b) == 0; }
bool Same(const char* a, const char* b) { return CString(a) == b; }

// Names the fault and the line the editor wrote, then ends the run.
[[noreturn]] void Fail(const char* what, const CString& line, const CString& written) {
  std::fprintf(stderr, "%s\n  line:    %s\n  written: %s\n", what, line.GetString(), written.GetString());
  std::abort();
}

// The IP= value of a routing item as the editor shows it: host name or address.
CString RemoteOf(const TConnectionLineParams& p) { return p.host[0] ? CString(p.host) : CString(p.ipAddress); }

// Whether the written record keeps what the editor shows of the line's record (same keyword).
bool KeepsMeaning(const TXclRecord& was, const TXclRecord& now, bool told) {
  if (was.index() != now.index()) return false;
  if (auto* a = std::get_if<TCFServiceParams>(&was)) return a->disk == std::get<TCFServiceParams>(now).disk;
  if (auto* a = std::get_if<TCFBackupFilesParams>(&was)) return a->disk == std::get<TCFBackupFilesParams>(now).disk;
  if (auto* a = std::get_if<TCFRestoreFilesParams>(&was))
    return a->disk == std::get<TCFRestoreFilesParams>(now).disk;
  if (auto* a = std::get_if<TConnectionLineParams>(&was)) {
    const auto& b = std::get<TConnectionLineParams>(now);
    return RemoteOf(*a) == RemoteOf(b) && Same(a->port, b.port) && SameNoCase(a->cFlag, "C") == SameNoCase(b.cFlag, "C");
  }
  if (auto* a = std::get_if<TDownloadParams>(&was)) {
    const auto& b = std::get<TDownloadParams>(now);
    return SameNoCase(a->check, "CHECK") == SameNoCase(b.check, "CHECK") && Same(a->moduleName, b.moduleName);
  }
  if (auto* a = std::get_if<TUploadParams>(&was)) return Same(a->moduleName, std::get<TUploadParams>(now).moduleName);
  if (auto* a = std::get_if<TVariableListLocalParams>(&was))
    return Same(a->task, std::get<TVariableListLocalParams>(now).task);
  if (auto* a = std::get_if<TSetDateAndTimeParams>(&was)) {
    if (told) return true;
    const auto& b = std::get<TSetDateAndTimeParams>(now);
    const bool pcDate = SameNoCase(a->dateText, "PCDate"), pcTime = SameNoCase(a->timeText, "PCTime");
    if (pcDate != SameNoCase(b.dateText, "PCDate") || pcTime != SameNoCase(b.timeText, "PCTime")) return false;
    if (!pcDate && (a->year != b.year || a->month != b.month || a->day != b.day)) return false;
    return pcTime || (a->hour == b.hour && a->minute == b.minute && a->second == b.second);
  }
  return true;
}
}  // namespace

// The desktop libraries keep what they allocate (fonts, caches) until the end: the test suites'
// suppressions (tests/lsan.supp).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:*libfontconfig*\nleak:*libQt6*\nleak:*libglib*\nleak:*libgobject*\nleak:*libdbus*\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static TSettingsFolder folder;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WinLayerInit(*argc, *argv);
  InstallResources();
  RegisterXclCommands();
  RegisterAllEditors(Registry());
  ConfirmEveryDialog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& ch : text)
    if (ch == '\r' || ch == '\n' || ch == 0) ch = ' ';
  // Lines reach the editors as the list reader gives them: UTF-8.
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  if (QString::fromUtf8(bytes).toUtf8() != bytes) return 0;
  TXclParseEnv env;
  env.readModuleFiles = FALSE;
  env.quickFormatDefault = 1;
  const CString line(text.c_str());
  TXclRecord was;
  if (ParseXclLineForEditor(line, env, was) != XCL_PARSE_OK) return 0;
  CStringArray lines;
  bool told = false;
  if (OpenAndConfirm(line, env, lines, &told) != IDOK) return 0;
  for (int i = 0; i < lines.GetSize(); ++i) {
    TXclRecord rec;
    if (ParseXclLineForEditor(lines[i], env, rec) != XCL_PARSE_OK) Fail("written line does not parse", line, lines[i]);
    if (i == 0 && !KeepsMeaning(was, rec, told)) Fail("written line means something else", line, lines[i]);
    // Opened again on what it wrote, the editor writes a line that parses, or nothing.
    CStringArray again;
    if (OpenAndConfirm(lines[i], env, again) == IDOK) {
      for (int k = 0; k < again.GetSize(); ++k)
        if (ParseXclLineForEditor(again[k], env, rec) != XCL_PARSE_OK) Fail("rewritten line does not parse", lines[i], again[k]);
      // A line the editor wrote itself comes back identical.
      if (lines.GetSize() == 1 && (again.GetSize() != 1 || again[0] != lines[0]))
        Fail("written line is not written again unchanged", lines[0], again.GetSize() ? again[0] : CString());
    }
  }
  return 0;
}
