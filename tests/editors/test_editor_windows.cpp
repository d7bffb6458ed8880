// The editors as windows: F1 calls each one's help, and the opened editors are grabbed as PNG
// files for review (build-test/editor_pngs).
#include "editor_fixture.h"
#include "editors/connectiondlg.h"
#include "editors/propertydlgs.h"
#include "resources/dlg_editors.h"

namespace {

using edtest::EditorTest;
namespace fs = std::filesystem;

// Opens editors while scripted responses work their dialogs. A response has to be registered with
// RespondToDialog before the modal call that opens the dialog, and it ends by pressing Cancel so
// that this call can return. The help test empties helps_ before each opening and compares it
// afterwards; the picture test lets each response save a PNG and checks the files at the end.
class EditorWindows : public EditorTest {};

TEST_F(EditorWindows, F1CallsTheEditorsHelp) {
  const struct {
    const char* keyword;
    UINT templateId;
    int help;  // 0: the editor has no help of its own
  } cases[] = {
      {"Connection", IDD_CONNECTION, 100},        {"ConnectionChange", IDD_CONNECTION, 102},
      {"Download", IDD_ADD_MODULE, 104},          {"Upload", IDD_UPLOAD_MODULE, 105},
      {"Delete", IDD_DELETE_MODULE, 109},         {"CheckModule", IDD_CHECK_MODULE, 107},
      {"ModuleList", IDD_MODULE_LIST, 125},       {"GetModuleVersion", IDD_GET_MODULE_VERSION, 108},
      {"DeleteMemory", IDD_DELETE_MEMORY, 115},   {"TransferOSBTL", IDD_TRANSFER_OS_BTL, 110},
      {"JTUpdateFileGenerate", IDD_JT_UPDATE_FILE, 106}, {"JT000", IDD_JT000_XCL, 147},
      {"BackupModules", IDD_BACKUP_MODULES, 0},
  };
  for (const auto& c : cases) {
    // Numbers left from the previous keyword would otherwise be counted for this one.
    helps_.clear();
    wintest::RespondToDialog(
        c.templateId,
        [](HWND h) {
          wintest::PressKey(h, VK_F1);
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray result;
    registry_.OpenBlank(c.keyword, TEditorContext(), result);
    // The whole vector is compared, so help called twice fails just as a wrong number does;
    // BackupModules, with 0, must leave it empty.
    if (c.help)
      EXPECT_EQ(helps_, std::vector<int>{c.help}) << c.keyword;
    else
      EXPECT_TRUE(helps_.empty()) << c.keyword;
  }
  for (int kind = 0; kind <= 5; ++kind) {
    helps_.clear();
    // The index is the interface kind, so the order matters: kind 3 opens the CAN dialog and
    // expects help 283.
    const UINT templates[] = {IDD_SERIAL_PROPERTIES, IDD_ETHERNET_PROPERTIES, IDD_MODEM_PROPERTIES,
                              IDD_CAN_PROPERTIES,    IDD_JT000_PROPERTIES,    IDD_SHARED_PROPERTIES};
    wintest::RespondToDialog(
        templates[kind],
        [](HWND h) {
          wintest::PressKey(h, VK_F1);
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    CString device, cpu;
    RunInterfaceProperties(kind, nullptr, device, cpu);
    EXPECT_EQ(helps_, std::vector<int>{280 + kind}) << kind;
  }
  // The last round left 285 here, which would fail the check for no help at all.
  helps_.clear();
  wintest::RespondToDialog(
      IDD_PATH_TYPE,
      [](HWND h) {
        wintest::PressKey(h, VK_F1);
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  CPathTypeDlg question;
  question.DoModal();
  EXPECT_TRUE(helps_.empty());
}

// The editors after opening, grabbed for review by eye.
TEST_F(EditorWindows, GrabsOfTheOpenedEditors) {
  fs::path out = fs::path(PROJECT_BINARY_DIR) / "editor_pngs";
  fs::create_directories(out);
  // Only registers the response and returns the path; the picture is written when the caller then
  // opens the dialog.
  auto grab = [&](UINT templateId, const std::string& name, std::function<void(HWND)> before = {}) {
    std::string path = (out / (name + ".png")).string();
    // A picture from an earlier run must not satisfy the size check at the end.
    fs::remove(path);
    // Captured by copy, because the response runs after grab has returned and its locals are gone.
    wintest::RespondToDialog(
        templateId,
        [=](HWND h) {
          if (before) before(h);
          EXPECT_TRUE(wintest::GrabWindowPng(h, path.c_str())) << name;
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    return path;
  };
  std::vector<std::string> files;
  for (int mode : {0, 1, 2}) {
    files.push_back(grab(IDD_CONNECTION, "connection_mode" + std::to_string(mode)));
    CConnectionDlg dlg;
    dlg.m_Mode = mode;
    if (mode == 2) {
      dlg.m_ChangeWait = 1;
      dlg.m_WaitTime = "30";
      dlg.m_ChangeRemote = 1;
      dlg.m_Remote = 1;
      dlg.m_HostName = "station";
    }
    dlg.DoModal();
  }
  const char* names[] = {"serial", "ethernet", "modem", "can", "jt000", "shared"};
  const UINT templates[] = {IDD_SERIAL_PROPERTIES, IDD_ETHERNET_PROPERTIES, IDD_MODEM_PROPERTIES,
                            IDD_CAN_PROPERTIES,    IDD_JT000_PROPERTIES,    IDD_SHARED_PROPERTIES};
  for (int kind = 0; kind <= 5; ++kind) {
    files.push_back(grab(templates[kind], std::string("properties_") + names[kind]));
    CString device, cpu;
    CString routing;
    // The dialog is pictured with its kind's default texts; routing is filled too but not used
    // here.
    CConnectionDlg::KindDefaults(kind, device, cpu, routing);
    RunInterfaceProperties(kind, nullptr, device, cpu);
  }
  files.push_back(grab(IDD_JT_UPDATE_FILE, "jtupdatefile_can", [](HWND h) { wintest::SetCheck(h, IDC_JTU_CAN, 1); }));
  CStringArray result;
  registry_.OpenBlank("JTUpdateFileGenerate", TEditorContext(), result);
  // A missing file counts as 0 bytes, since file_size would throw on it.
  for (const auto& f : files) EXPECT_GT(fs::exists(f) ? fs::file_size(f) : 0u, 1000u) << f;
}

}  // namespace
