// The main window in the test process: frame, document and list view made by the document
// template in interactive mode, settings in a temporary folder, fake editors and recorded help.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/qaptransfer.h"
#include "app/shellcommands.h"
#include "core/globals.h"
#include "editors/editorregistry.h"
#include "platform/win/seams.h"
#include "tests/app/run_program.h"

namespace shelltest {

using namespace apptest;

inline std::vector<int>& Topics() {
  static std::vector<int> topics;
  return topics;
}
inline void RecordTopic(int topic) { Topics().push_back(topic); }

// An editor that answers with fixed lines (IDOK) or cancels (no lines); it records the preset it got.
struct FakeEditor {
  std::vector<std::string> lines;
  int opened = 0;
  bool gotPreset = false;
  CString line;
  TEditorContext ctx;
};

inline void RegisterFake(const char* name, FakeEditor& fake) {
  CEditorRegistry::Instance().Register(name, [&fake](const TXclRecord* preset, const CString& line,
                                                      const TEditorContext& ctx, CStringArray& result) {
    ++fake.opened;
    fake.gotPreset = preset != nullptr;
    fake.line = line;
    fake.ctx = ctx;
    for (const auto& l : fake.lines) result.Add(l.c_str());
    return fake.lines.empty() ? IDCANCEL : IDOK;
  });
}

inline std::vector<std::string> Rows(const CQAPTransferView* view) {
  std::vector<std::string> out;
  for (int i = 0; i < view->m_Lines.GetSize(); ++i) out.push_back(view->m_Lines[i].GetString());
  return out;
}

struct ShellFixture {
  ProgramFolder folder;
  CSingleDocTemplate* t = nullptr;
  CQAPTransferDoc* doc = nullptr;
  CQAPTransferView* view = nullptr;
  CMainFrame* frame = nullptr;
  std::string savedConfig;
  CString savedBase;
  PFN_ASK_LIST_PATH savedAsk = CQAPTransferDoc::s_AskPath;

  explicit ShellFixture(int backupModules = 0) {
    const char* c = std::getenv("XDG_CONFIG_HOME");
    savedConfig = c ? c : "";
    setenv("XDG_CONFIG_HOME", (folder.root / "cfg").c_str(), 1);
    savedBase = g_BaseDirectory;
    g_BaseDirectory = Win("").c_str();
    g_BaseDirectoryGiven = FALSE;
    g_StartMode = START_INTERACTIVE;
    g_BackupModulesEnabled = backupModules;
    CEditorRegistry::Instance().Clear();
    wintest::ClearResponders();
    wintest::ClearRecords();
    wintest::ClearPopupMenus();
    Topics().clear();
    CMainFrame::s_ShowTopic = &RecordTopic;
    t = new CSingleDocTemplate(
        129, []() -> CDocument* { return new CQAPTransferDoc(); }, []() -> CFrameWnd* { return new CMainFrame(); },
        []() -> CView* { return new CQAPTransferView(); });
    doc = static_cast<CQAPTransferDoc*>(t->OpenDocumentFile(nullptr));
    view = static_cast<CQAPTransferView*>(t->GetView());
    frame = static_cast<CMainFrame*>(t->GetFrame());
  }
  ~ShellFixture() {
    delete t;
    CEditorRegistry::Instance().Clear();
    wintest::ClearResponders();
    wintest::ClearPopupMenus();
    CQAPTransferDoc::s_AskPath = savedAsk;
    if (savedConfig.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    g_BaseDirectory = savedBase;
    g_StartMode = START_INTERACTIVE;
  }
  std::string Win(const char* name) const { return folder.WindowsForm(folder.Work() / name); }
  // Sets the rows (the append row is added) and selects a row (-1: none).
  void SetRows(const std::vector<std::string>& rows, int select) {
    view->m_Lines.RemoveAll();
    for (const auto& r : rows) view->m_Lines.Add(r.c_str());
    view->m_Lines.Add("");
    view->RefreshList();
    if (select >= 0) {
      view->SelectAndShow(select);
    } else {
      // No row selected (the list may keep its current row selected over a new count).
      CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(view->GetListHandle()));
      if (list) list->SetItemState(-1, 0, LVIS_SELECTED);
    }
    view->UpdateCommandUIFlags();
  }
  void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
};

}  // namespace shelltest
