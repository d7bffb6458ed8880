// Tree items inserted with data and children flag, and the check state as a number, from a
// worker thread as the file backup engine does it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/app.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

namespace {
// Checks a tree control inside a modeless dialog made from a one-item template. Two tests insert
// from a worker thread while the main thread pumps messages until the worker reports done, then
// read the tree back; the third sets and reads check states on the main thread. The template has
// to be registered before the dialog is created, and each test detaches its CTreeCtrl before it
// destroys the dialog.
enum { IDD_TREE_HOST = 9291, IDC_TREE = 100 };
const DlgItemTemplate kTreeItems[] = {
    {CtlKind::TreeView, IDC_TREE, "", TVS_CHECKBOXES | WS_TABSTOP, 5, 5, 200, 120},
};
const DlgTemplate kTreeHost = {IDD_TREE_HOST, "Baum", WS_CAPTION, 210, 130, "MS Sans Serif", 8, kTreeItems, 1};
const DlgTemplate* const kTreeTemplates[] = {&kTreeHost};

// Fills the insert structure for one item and returns its handle. The item goes last under its
// parent unless 'after' says otherwise.
HTREEITEM Insert(CTreeCtrl& tree, const char* text, HTREEITEM parent, int children, LPARAM data,
                 HTREEITEM after = TVI_LAST) {
  TVINSERTSTRUCT in;
  in.hParent = parent;
  in.hInsertAfter = after;
  // The mask names the fields that count; without its bit, the data or the children flag set below
  // would be ignored.
  in.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  in.item.pszText = text;
  in.item.iImage = in.item.iSelectedImage = 1;
  in.item.cChildren = children;
  in.item.lParam = data;
  return tree.InsertItem(&in);
}

TEST(TreeViewItems, InsertedFromAWorkerWithDataAndChildrenFlag) {
  RegisterDialogTemplates(kTreeTemplates, 1);
  CDialog host;
  ASSERT_TRUE(host.Create(IDD_TREE_HOST));
  CTreeCtrl tree;
  tree.Attach(::GetDlgItem(host.m_hWnd, IDC_TREE));
  // Plain variables are enough: the worker writes them before it sets 'done', and they are read
  // only after the join.
  HTREEITEM root = nullptr, folder = nullptr, file = nullptr, first = nullptr;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    root = Insert(tree, "Partition", TVI_ROOT, 1, 10);
    folder = Insert(tree, "Ordner", root, 1, 11);
    file = Insert(tree, "Datei", root, 0, 12);
    first = Insert(tree, "Vorne", root, 0, 13, TVI_FIRST);
    tree.SetCheckState(folder, 2);
    done = true;
  });
  // The main thread pumps instead of joining at once, so the worker's calls can be served by it
  // while it waits.
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 10000));
  worker.join();
  EXPECT_EQ(tree.GetItemData(folder), 11u);
  EXPECT_EQ(tree.GetItemData(file), 12u);
  // The flag counts for an item without children yet; a file has none.
  EXPECT_TRUE(tree.ItemHasChildren(folder));
  EXPECT_FALSE(tree.ItemHasChildren(file));
  EXPECT_TRUE(tree.ItemHasChildren(root));
  // Last child unless asked otherwise.
  EXPECT_EQ(tree.GetChildItem(root), first);
  // Two steps from the first child: "Vorne", then "Ordner", then "Datei".
  EXPECT_EQ(tree.GetNextSiblingItem(tree.GetNextSiblingItem(first)), file);
  EXPECT_EQ(tree.GetItemText(file), CString("Datei"));
  tree.Detach();
  host.DestroyWindow();
}

// A folder's items handed over at once: each as one insert would make it, in their order; an
// item may follow one of the same batch; an item whose parent is not of this tree is refused alone.
TEST(TreeViewItems, ABatchFromAWorkerInsertsInItsOrder) {
  RegisterDialogTemplates(kTreeTemplates, 1);
  CDialog host, other;
  ASSERT_TRUE(host.Create(IDD_TREE_HOST));
  ASSERT_TRUE(other.Create(IDD_TREE_HOST));
  CTreeCtrl tree, foreign;
  tree.Attach(::GetDlgItem(host.m_hWnd, IDC_TREE));
  foreign.Attach(::GetDlgItem(other.m_hWnd, IDC_TREE));
  HTREEITEM stranger = Insert(foreign, "Fremd", TVI_ROOT, 0, 99);
  HTREEITEM root = Insert(tree, "Partition", TVI_ROOT, 1, 10);
  const char* texts[] = {"Ordner", "Datei", "Verloren", "Vorne"};
  TVINSERTSTRUCT batch[4];
  for (int i = 0; i < 4; ++i) {
    batch[i].hParent = root;
    batch[i].hInsertAfter = TVI_LAST;
    batch[i].item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    batch[i].item.pszText = texts[i];
    batch[i].item.iImage = batch[i].item.iSelectedImage = 1;
    // Only "Ordner" gets the children flag; the data numbers run from 20 to 23 by index.
    batch[i].item.cChildren = i == 0;
    batch[i].item.lParam = 20 + i;
  }
  // "Verloren" gets a parent from the other dialog's tree, so it alone must be refused.
  batch[2].hParent = stranger;
  // "Vorne" is last in the batch but asks for the first place, so it ends up before "Ordner".
  batch[3].hInsertAfter = TVI_FIRST;
  HTREEITEM items[4] = {};
  // Starts at -1, which differs from every count expected here.
  int inserted = -1;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    inserted = tree.InsertItems(batch, 4, items);
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 10000));
  worker.join();
  EXPECT_EQ(inserted, 3);
  // The results keep the batch's indexes: the refused item leaves null in its own slot, and
  // "Vorne" is still at 3.
  EXPECT_EQ(items[2], nullptr);
  std::vector<CString> shown;
  for (HTREEITEM i = tree.GetChildItem(root); i; i = tree.GetNextSiblingItem(i)) shown.push_back(tree.GetItemText(i));
  EXPECT_EQ(shown, (std::vector<CString>{"Vorne", "Ordner", "Datei"}));
  EXPECT_EQ(tree.GetChildItem(root), items[3]);
  EXPECT_EQ(tree.GetItemData(items[0]), 20u);
  EXPECT_EQ(tree.GetItemData(items[1]), 21u);
  EXPECT_TRUE(tree.ItemHasChildren(items[0]));
  EXPECT_FALSE(tree.ItemHasChildren(items[1]));
  EXPECT_EQ(tree.GetCheckState(items[1]), 0);
  // The refused item must not turn up in the other tree either.
  EXPECT_EQ(foreign.GetChildItem(stranger), nullptr);
  // An empty batch is no error; it inserts nothing and returns 0.
  EXPECT_EQ(tree.InsertItems(batch, 0, items), 0);
  tree.Detach();
  foreign.Detach();
  host.DestroyWindow();
  other.DestroyWindow();
}

TEST(TreeViewItems, CheckStateAsANumber) {
  RegisterDialogTemplates(kTreeTemplates, 1);
  CDialog host;
  ASSERT_TRUE(host.Create(IDD_TREE_HOST));
  CTreeCtrl tree;
  tree.Attach(::GetDlgItem(host.m_hWnd, IDC_TREE));
  HTREEITEM item = Insert(tree, "Eintrag", TVI_ROOT, 0, 1);
  // Every state reads back as the number set, but only 1 counts as checked for GetCheck; 2 and 3
  // don't. The last row goes from 3 back to 1, so an earlier state must not stick.
  struct {
    int set;
    int read;
    BOOL checked;
  } cases[] = {{1, 1, TRUE}, {0, 0, FALSE}, {2, 2, FALSE}, {3, 3, FALSE}, {1, 1, TRUE}};
  for (const auto& c : cases) {
    EXPECT_TRUE(tree.SetCheckState(item, c.set));
    EXPECT_EQ(tree.GetCheckState(item), c.read) << c.set;
    EXPECT_EQ(tree.GetCheck(item), c.checked) << c.set;
  }
  // A change made otherwise (as by a click) reads back as that state.
  tree.SetCheckState(item, 3);
  tree.SetCheck(item, TRUE);
  EXPECT_EQ(tree.GetCheckState(item), 1);
  tree.SetCheck(item, FALSE);
  EXPECT_EQ(tree.GetCheckState(item), 0);
  tree.Detach();
  host.DestroyWindow();
}

}  // namespace
