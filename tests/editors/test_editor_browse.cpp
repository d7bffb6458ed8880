// File and folder browsing: what each dialog is asked, and what the answer does to the fields.
#include "editor_fixture.h"
#include "resources/dlg_editors.h"

namespace {

using edtest::EditorTest;
namespace fs = std::filesystem;

// Runs editor dialogs through their browse buttons with scripted answers instead of a user. A test
// first queues the answer for the file dialog, folder browser or path question and registers a
// response for the editor, then calls OpenBlank; the responses run inside that call, so they must
// be in place before it. Results come back as control texts copied out within the response, as
// composed lines in result, and as the requests that wintest recorded. Answers and records are
// shared state held by wintest, so the loops clear them before each case and a count of one means
// this case's request.
class EditorBrowse : public EditorTest {
protected:
  // Opens Download blank, browses with the scripted answers, then either reads the field and
  // cancels (ok false) or presses OK.
  std::string Download(const std::vector<CString>& chosen, int filter, int relative, const char* folder,
                       bool cancelQuestion, CString* field = nullptr, CString* extra = nullptr,
                       const char* before = "") {
    wintest::AnswerFileDialog(chosen, filter);
    // The question about absolute or relative paths belongs to a choice of two or more files. A
    // single path goes into the field as it is, so no response is registered for it.
    if (chosen.size() > 1) {
      wintest::RespondToDialog(
          IDD_PATH_TYPE,
          [=](HWND h) {
            wintest::SetCheck(h, IDC_PATH_RELATIVE, relative);
            // The folder field is disabled until the relative box is ticked, so the tick has to
            // come first and an absolute run skips the typing.
            if (relative) wintest::TypeText(h, IDC_PATH_RELATIVE_FOLDER, folder);
            wintest::PressButton(h, cancelQuestion ? IDCANCEL : IDOK);
          },
          1);
    }
    // The capture copies the pointers field and extra, not the strings, so the response writes
    // straight into the caller's variables.
    wintest::RespondToDialog(
        IDD_ADD_MODULE,
        [=](HWND h) {
          // Typed before browsing so that a caller can see whether the answer replaced the old
          // text or left it alone.
          wintest::TypeText(h, IDC_ED_FILE, before);
          wintest::PressButton(h, IDC_ED_BROWSE);
          // The controls are read before OK because they are gone once the dialog has closed.
          if (field) *field = wintest::ControlText(h, IDC_ED_FILE);
          if (extra) *extra = wintest::ControlText(h, IDC_ED_EXTRA);
          wintest::PressButton(h, IDOK);
          // If OK did not close the editor, Cancel ends it, so that OpenBlank can return; the
          // caller then gets "CANCEL".
          if (!wintest::DialogEnded(h)) wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray result;
    int rc = registry_.OpenBlank("Download", TEditorContext(), result);
    return rc == IDOK ? edtest::Join(result) : "CANCEL";
  }
};

TEST_F(EditorBrowse, SeveralDownloadFilesAreSortedAndWrittenAsAsked) {
  // The files are chosen as c, a, b and expected as a, b, c, one line each, so the test passes
  // only if the editor sorts them.
  const std::vector<CString> chosen = {"C:\\mods\\c.qv", "C:\\mods\\a.qv", "C:\\mods\\b.qv"};
  // Folder and file name are joined by exactly one backslash: "Mods" and "Mods\" both give
  // Mods\a.qv. An empty folder gives the bare a.qv, with no backslash in front.
  const struct {
    const char* what;
    int relative;
    const char* folder;
    const char* expected;
  } cases[] = {
      {"absolute", 0, "",
       "Download \"C:\\mods\\a.qv\", \"ROM\"\nDownload \"C:\\mods\\b.qv\", \"ROM\"\nDownload \"C:\\mods\\c.qv\", \"ROM\""},
      {"relative", 1, "Mods",
       "Download \"Mods\\a.qv\", \"ROM\"\nDownload \"Mods\\b.qv\", \"ROM\"\nDownload \"Mods\\c.qv\", \"ROM\""},
      {"relative with backslash", 1, "Mods\\",
       "Download \"Mods\\a.qv\", \"ROM\"\nDownload \"Mods\\b.qv\", \"ROM\"\nDownload \"Mods\\c.qv\", \"ROM\""},
      {"empty relative folder", 1, "",
       "Download \"a.qv\", \"ROM\"\nDownload \"b.qv\", \"ROM\"\nDownload \"c.qv\", \"ROM\""},
  };
  for (const auto& c : cases) {
    wintest::ClearCommonDialogs();
    EXPECT_EQ(Download(chosen, 1, c.relative, c.folder, false), c.expected) << c.what;
  }
  auto asked = wintest::FileDialogs();
  // Four cases ran, but each one began by clearing the records, so the single request left is that
  // of the last case. ASSERT stops here on a wrong count, before asked[0] is read.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].open);
  EXPECT_EQ(asked[0].defaultExt, "QV");
  EXPECT_EQ(asked[0].initialName, "*.QV");
  EXPECT_EQ(asked[0].flags, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT);
  CString filter;
  filter.LoadString(IDS_FILTER_DOWNLOAD);
  EXPECT_EQ(asked[0].filter, filter);
}

TEST_F(EditorBrowse, CancelledQuestionKeepsTheField) {
  CString field, extra;
  // The relative box is ticked and a folder typed before the question is cancelled, and neither
  // may reach the field. The derived name is a although b.txt was chosen first: the files are
  // sorted before the first one is taken for the parameters.
  Download({"C:\\m\\b.txt", "C:\\m\\a.txt"}, 2, 1, "Mods", true, &field, &extra, "old.qv");
  EXPECT_EQ(field, "old.qv");
  // The parameters of the chosen filter stay set.
  EXPECT_EQ(extra, "MT=QVT MN=a MV=1.0");
  // A cancelled file dialog changes nothing at all.
  wintest::ClearCommonDialogs();
  wintest::CancelFileDialog();
  wintest::RespondToDialog(
      IDD_ADD_MODULE,
      [&](HWND h) {
        wintest::TypeText(h, IDC_ED_FILE, "keep.qv");
        wintest::PressButton(h, IDC_ED_BROWSE);
        field = wintest::ControlText(h, IDC_ED_FILE);
        // The text was copied after browsing, so the editor can be cancelled; the composed line
        // does not matter here.
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  CStringArray result;
  registry_.OpenBlank("Download", TEditorContext(), result);
  EXPECT_EQ(field, "keep.qv");
}

// The chosen filter derives the module's additional parameters from the first file's name.
TEST_F(EditorBrowse, FilterDerivesTheDownloadParameters) {
  // The module name is the file name up to its first dot, without blanks, hyphens and brackets,
  // cut to 8 characters. "Motor Data (1).txt" becomes MotorData1 and then MotorDat, and "x.y.zpo"
  // becomes x. Filters 2 and 10 also add a version, and filter 1 leaves the parameters empty.
  const struct {
    const char* path;
    int filter;
    const char* extra;
  } cases[] = {
      {"C:\\d\\Motor Data (1).txt", 2, "MT=QVT MN=MotorDat MV=1.0"},
      {"C:\\d\\prog-[a]{b}.cnc", 3, "MT=NC_CNC MN=progab"},
      {"C:\\d\\x.y.zpo", 4, "MT=NC_ZPO MN=x"},
      {"C:\\d\\init.nci", 9, "MT=NC_INI MN=init"},
      {"C:\\d\\any.bin", 10, "MT=??? MN=any MV=1.0"},
      {"C:\\d\\m.qv", 1, ""},
  };
  for (const auto& c : cases) {
    wintest::ClearCommonDialogs();
    CString extra;
    std::string line = Download({c.path}, c.filter, 0, "", false, nullptr, &extra);
    EXPECT_EQ(extra, c.extra) << c.path;
    std::string expected = std::string("Download \"") + c.path + "\", \"ROM\"";
    // Empty parameters leave no trace in the line: the third value is written together with its
    // comma or not at all.
    if (*c.extra) expected += std::string(", \"") + c.extra + "\"";
    EXPECT_EQ(line, expected);
  }
}

TEST_F(EditorBrowse, UploadFilterSetsTheParameters) {
  // Browsing replaces the parameters even when the filter has none to offer: "old" is typed first,
  // and filters 1 and 3 must leave the field empty.
  const struct {
    int filter;
    const char* extra;
  } cases[] = {{1, ""}, {2, "MT=QVT"}, {3, ""}};
  for (const auto& c : cases) {
    wintest::ClearCommonDialogs();
    wintest::AnswerFileDialog({"C:\\up\\m.qv"}, c.filter);
    CString extra;
    wintest::RespondToDialog(
        IDD_UPLOAD_MODULE,
        [&](HWND h) {
          // A blank Upload editor has OK disabled, so the module is typed here and the browse
          // answer supplies the file.
          wintest::TypeText(h, IDC_ED_MODULE, "m");
          wintest::TypeText(h, IDC_ED_EXTRA, "old");
          wintest::PressButton(h, IDC_ED_BROWSE);
          extra = wintest::ControlText(h, IDC_ED_EXTRA);
          wintest::PressButton(h, IDOK);
        },
        1);
    CStringArray result;
    ASSERT_EQ(registry_.OpenBlank("Upload", TEditorContext(), result), IDOK);
    EXPECT_EQ(extra, c.extra) << c.filter;
    auto asked = wintest::FileDialogs();
    ASSERT_EQ(asked.size(), 1u);
    // Upload names a file to be written, so it asks with a save dialog that warns before
    // overwriting instead of demanding an existing file.
    EXPECT_FALSE(asked[0].open);
    EXPECT_EQ(asked[0].flags, OFN_OVERWRITEPROMPT);
  }
}

// What the other browse buttons ask, and where the answer goes.
TEST_F(EditorBrowse, FileDialogsOfTheOtherEditors) {
  // Rows that open a file demand that it exists, rows that save one ask before overwriting, and
  // just the module list of the update file allows several files. The last column is a string
  // resource, loaded below for the comparison.
  const struct {
    const char* keyword;
    UINT templateId;
    std::vector<std::pair<int, int>> ticks;  // boxes ticked before browsing
    int button;
    int field;
    BOOL open;
    const char* defExt;
    const char* initialName;
    DWORD flags;
    UINT filter;
  } cases[] = {
      {"CheckModule", IDD_CHECK_MODULE, {}, IDC_ED_BROWSE, IDC_ED_MODULE, TRUE, "qv", "*.qv", OFN_FILEMUSTEXIST,
       IDS_FILTER_QV},
      {"ModuleList", IDD_MODULE_LIST, {{IDC_ML_SAVE, 1}}, IDC_ED_BROWSE, IDC_ED_FILE, FALSE, "txt", "ModuleList1",
       OFN_OVERWRITEPROMPT, IDS_FILTER_TEXT},
      {"TransferOSBTL", IDD_TRANSFER_OS_BTL, {}, IDC_ED_BROWSE, IDC_ED_FILE, TRUE, "s*", "*.s*", OFN_FILEMUSTEXIST,
       IDS_FILTER_OS},
      {"JTUpdateFileGenerate", IDD_JT_UPDATE_FILE, {}, IDC_JTU_BROWSE_BASE, IDC_JTU_BASE, TRUE, "s*", "*.s*",
       OFN_FILEMUSTEXIST, IDS_FILTER_OS},
      {"JTUpdateFileGenerate", IDD_JT_UPDATE_FILE, {}, IDC_JTU_BROWSE_UPDATE, IDC_JTU_UPDATE, FALSE, "qv",
       "JTUpdate.qv", OFN_OVERWRITEPROMPT, IDS_FILTER_QV},
      {"JTUpdateFileGenerate", IDD_JT_UPDATE_FILE, {}, IDC_JTU_BROWSE_LIST, IDC_JTU_LIST, TRUE, "qv", "*.qv",
       OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT, IDS_FILTER_QV},
  };
  for (const auto& c : cases) {
    // The three JTUpdateFileGenerate rows share keyword and template, so the button is what tells
    // them apart in a failure.
    SCOPED_TRACE(c.button);
    wintest::ClearCommonDialogs();
    // One file is answered even for the row that allows several, so no path question comes up and
    // the full path lands in the field.
    wintest::AnswerFileDialog({"C:\\f\\chosen.x"}, 1);
    CString field;
    wintest::RespondToDialog(
        c.templateId,
        [&](HWND h) {
          for (auto [id, state] : c.ticks) wintest::SetCheck(h, id, state);
          wintest::PressButton(h, c.button);
          field = wintest::ControlText(h, c.field);
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray result;
    registry_.OpenBlank(c.keyword, TEditorContext(), result);
    EXPECT_EQ(field, "C:\\f\\chosen.x");
    auto asked = wintest::FileDialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].open, c.open);
    EXPECT_EQ(asked[0].defaultExt, c.defExt);
    EXPECT_EQ(asked[0].initialName, c.initialName);
    EXPECT_EQ(asked[0].flags, c.flags);
    CString filter;
    filter.LoadString(c.filter);
    EXPECT_EQ(asked[0].filter, filter);
  }
}

// Several update-file modules are written one a line, in the order chosen (no sorting).
TEST_F(EditorBrowse, UpdateFileListTakesSeveralFilesUnsorted) {
  wintest::AnswerFileDialog({"C:\\q\\z.qv", "C:\\q\\a.qv"}, 1);
  wintest::RespondToDialog(
      IDD_PATH_TYPE,
      [](HWND h) {
        // Ticking the relative box must both enable the folder field and move the focus into it,
        // so the user can type at once.
        EXPECT_FALSE(wintest::ControlEnabled(h, IDC_PATH_RELATIVE_FOLDER));
        wintest::SetCheck(h, IDC_PATH_RELATIVE, 1);
        EXPECT_TRUE(wintest::ControlEnabled(h, IDC_PATH_RELATIVE_FOLDER));
        EXPECT_EQ(wintest::FocusedControl(), ::GetDlgItem(h, IDC_PATH_RELATIVE_FOLDER));
        wintest::TypeText(h, IDC_PATH_RELATIVE_FOLDER, "sub");
        wintest::PressButton(h, IDOK);
      },
      1);
  wintest::RespondToDialog(
      IDD_JT_UPDATE_FILE,
      [](HWND h) {
        // Base and update file are filled in because OK is refused without either of them.
        wintest::TypeText(h, IDC_JTU_BASE, "b.s3");
        wintest::TypeText(h, IDC_JTU_UPDATE, "u.qv");
        wintest::PressButton(h, IDC_JTU_BROWSE_LIST);
        wintest::PressButton(h, IDOK);
      },
      1);
  CStringArray result;
  ASSERT_EQ(registry_.OpenBlank("JTUpdateFileGenerate", TEditorContext(), result), IDOK);
  // In the composed line the files share one quoted parameter, separated by " | ". z stays ahead
  // of a, where Download would have sorted them.
  EXPECT_EQ(edtest::Join(result), "JTUpdateFileGenerate \"b.s3\", \"u.qv\", \"sub\\z.qv | sub\\a.qv\"");
}

// Folder browsing opens at the field's folder only when it exists.
TEST_F(EditorBrowse, FolderBrowserStartsAtAnExistingFolder) {
  // The folder is really created under root_, and its path is converted to the Windows form that
  // the field holds.
  fs::create_directories(root_ / "bk");
  CString existing = HostToWindowsPath((root_ / "bk").c_str());
  // A missing folder and an empty field both open the browser with nothing preselected; the chosen
  // folder is taken over in all three cases.
  const struct {
    CString field;
    CString preselected;
  } cases[] = {{existing, existing}, {"C:\\no\\such\\folder", ""}, {"", ""}};
  for (const auto& c : cases) {
    wintest::ClearCommonDialogs();
    wintest::AnswerFolderBrowser("C:\\chosen");
    CString after;
    wintest::RespondToDialog(
        IDD_BACKUP_MODULES,
        [&](HWND h) {
          wintest::TypeText(h, IDC_BK_FOLDER, c.field);
          wintest::PressButton(h, IDC_ED_BROWSE);
          after = wintest::ControlText(h, IDC_BK_FOLDER);
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray result;
    registry_.OpenBlank("BackupModules", TEditorContext(), result);
    auto asked = wintest::FolderBrowsers();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Zielordner auswählen");
    EXPECT_EQ(asked[0].preselected, c.preselected) << c.field.GetString();
    EXPECT_EQ(after, "C:\\chosen");
  }
  // Cancelled: the field stays.
  wintest::ClearCommonDialogs();
  wintest::CancelFolderBrowser();
  CString after;
  wintest::RespondToDialog(
      IDD_JT000_XCL,
      [&](HWND h) {
        wintest::TypeText(h, IDC_JT_TARGET, "D:\\keep");
        wintest::PressButton(h, IDC_JT_BROWSE_TARGET);
        after = wintest::ControlText(h, IDC_JT_TARGET);
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  CStringArray result;
  registry_.OpenBlank("JT000", TEditorContext(), result);
  EXPECT_EQ(after, "D:\\keep");
}

// Nobody at the screen and no script: both dialogs cancel, nothing changes.
TEST_F(EditorBrowse, WithoutAScriptTheDialogsCancel) {
  CString file, folder;
  wintest::RespondToDialog(
      IDD_JT000_XCL,
      [&](HWND h) {
        wintest::TypeText(h, IDC_JT_TARGET, "D:\\t");
        wintest::PressButton(h, IDC_JT_BROWSE_TARGET);
        folder = wintest::ControlText(h, IDC_JT_TARGET);
        // With this function chosen, the source button asks for a file instead of a folder. The
        // counts at the end, one file dialog and one folder browser, rely on it.
        wintest::SelectComboIndex(h, IDC_JT_FUNCTION, 1);
        wintest::TypeText(h, IDC_JT_SOURCE, "a.xcl");
        wintest::PressButton(h, IDC_JT_BROWSE_SOURCE);
        file = wintest::ControlText(h, IDC_JT_SOURCE);
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  CStringArray result;
  registry_.OpenBlank("JT000", TEditorContext(), result);
  EXPECT_EQ(folder, "D:\\t");
  EXPECT_EQ(file, "a.xcl");
  // A cancelled dialog is still recorded, which proves that the buttons did ask and that the texts
  // did not stay merely because nothing happened.
  EXPECT_EQ(wintest::FileDialogs().size(), 1u);
  EXPECT_EQ(wintest::FolderBrowsers().size(), 1u);
}

}  // namespace
