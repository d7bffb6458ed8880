// The fixture of the editor tests: every editor registered in a registry of its own, the settings
// in a temporary folder, scripted answers cleared, help calls recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editors/editorbase.h"
#include "editors/editorentries.h"
#include "editors/editorregistry.h"
#include "platform/win/seams.h"
#include "platform/paths.h"
#include "platform/win/commdlg.h"
#include "platform/win/window.h"
#include "tests/support/testfolder.h"

namespace edtest {

namespace fs = std::filesystem;

// What a scripted editor run ended with: the lines, or "CANCEL" when nothing changed; refused is
// set when OK left the dialog open (the script then cancelled it).
struct TRun {
  std::string lines;
  bool refused = false;
  std::vector<CString> boxes;  // texts of the message boxes shown
};

inline std::string Join(const CStringArray& a) {
  std::string s;
  for (int i = 0; i < a.GetSize(); ++i) s += (i ? "\n" : "") + a[i].str();
  return s;
}

inline CString StringText(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// Where a test writes the picture of a window for review (build-test/editor_pngs).
inline std::string PngPath(const std::string& name) {
  fs::path out = fs::path(PROJECT_BINARY_DIR) / "editor_pngs";
  fs::create_directories(out);
  return (out / (name + ".png")).string();
}

class EditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(root_ / "config");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    wintest::ClearResponders();
    wintest::ClearRecords();
    wintest::ClearCommonDialogs();
    RegisterAllEditors(registry_);
    SetEditorHelpHandler([this](int id) { helps_.push_back(id); });
  }
  void TearDown() override {
    SetEditorHelpHandler(nullptr);
    wintest::ClearResponders();
    wintest::ClearCommonDialogs();
  }

  // Answers the next dialog of a template: the change, then OK; when OK leaves it open, Cancel.
  void Script(UINT templateId, std::function<void(HWND)> change, bool* refused, bool pressOk = true) {
    wintest::RespondToDialog(
        templateId,
        [change, refused, pressOk](HWND h) {
          if (change) change(h);
          if (wintest::DialogEnded(h)) return;
          if (pressOk) wintest::PressButton(h, IDOK);
          if (!wintest::DialogEnded(h)) {
            if (refused && pressOk) *refused = true;
            wintest::PressButton(h, IDCANCEL);
          }
        },
        1);
  }

  TRun Finish(int rc, const CStringArray& result, bool refused) {
    TRun r;
    r.lines = rc == IDOK ? Join(result) : "CANCEL";
    r.refused = refused;
    for (const auto& b : wintest::MessageBoxes()) r.boxes.push_back(b.text);
    return r;
  }

  // Opens the editor of line's keyword on line, applies change and presses OK.
  TRun Edit(const char* line, UINT templateId, std::function<void(HWND)> change = {}, bool pressOk = true) {
    bool refused = false;
    Script(templateId, change, &refused, pressOk);
    CStringArray result;
    TXclParseEnv env;
    env.readModuleFiles = FALSE;
    int rc = registry_.OpenOnLine(line, env, TEditorContext(), result);
    return Finish(rc, result, refused);
  }

  // Opens a keyword's editor blank (an insert).
  TRun Insert(const char* keyword, UINT templateId, std::function<void(HWND)> change = {}, bool pressOk = true) {
    bool refused = false;
    Script(templateId, change, &refused, pressOk);
    CStringArray result;
    int rc = registry_.OpenBlank(keyword, TEditorContext(), result);
    return Finish(rc, result, refused);
  }

  // One press of OK in an editor opened on line (or blank for keyword when line is null): the
  // editor's answer, the number of lines, the message boxes, and, when OK left the dialog open
  // (it is then cancelled), the control that had the focus and the control focusId names.
  struct TOkPress {
    int rc = 0;
    int lines = 0;
    bool stayedOpen = false;
    HWND focused = nullptr, expectedFocus = nullptr;
    std::vector<wintest::MessageBoxRecord> boxes;
  };
  TOkPress PressOk(UINT templateId, const char* line, const char* keyword, std::function<void(HWND)> change,
                   int focusId, BOOL readModuleFiles = FALSE) {
    wintest::ClearRecords();
    TOkPress r;
    wintest::RespondToDialog(
        templateId,
        [&](HWND h) {
          if (change) change(h);
          wintest::PressButton(h, IDOK);
          if (wintest::DialogEnded(h)) return;
          r.stayedOpen = true;
          r.focused = wintest::FocusedControl();
          r.expectedFocus = ::GetDlgItem(h, focusId);
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray result;
    TXclParseEnv env;
    env.readModuleFiles = readModuleFiles;
    r.rc = line ? registry_.OpenOnLine(line, env, TEditorContext(), result)
                : registry_.OpenBlank(keyword, TEditorContext(), result);
    r.lines = static_cast<int>(result.GetSize());
    r.boxes = wintest::MessageBoxes();
    return r;
  }

  std::string Ini() const {
    fs::path p = root_ / "config" / "QV" / "QAPTransfer" / "QAPTransfer.ini";
    if (!fs::exists(p)) return "";
    std::string s;
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return "";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }

  testsupport::TestFolder folder_{"qapt-editors"};
  fs::path root_{folder_.Host()};
  CEditorRegistry registry_;
  std::vector<int> helps_;
};

}  // namespace edtest
