// Tree view items inserted with their data and children flag in one step, and the check state as
// a number. Every call runs on the main thread (a worker's call is handed over and waits).
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "platform/win/controls.h"
#include "platform/win/internal.h"

namespace {

// The role that holds the number given to SetCheckState (the widget knows three states only).
const int kCheckNumberRole = Qt::UserRole + 2;

QTreeWidgetItem* Item(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }

template <class F>
void OnTree(HWND h, F fn) {
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(h);
        if (!o || !o->widget) return;
        if (QTreeWidget* t = qobject_cast<QTreeWidget*>(o->widget.data())) {
          ++o->inCode;
          fn(o, t);
          if (WinObj* again = LookupObj(h)) --again->inCode;
        }
      },
      h);
}

bool Owns(QTreeWidget* t, HTREEITEM h) { return h && Item(h)->treeWidget() == t; }

Qt::CheckState QtStateOf(int state) {
  if (state == 0) return Qt::Unchecked;
  if (state == 1) return Qt::Checked;
  return Qt::PartiallyChecked;
}

}  // namespace

namespace {

// One item as TVINSERTSTRUCT describes it, on the main thread; nullptr when its parent is not an
// item of this tree.
HTREEITEM InsertOne(WinObj* o, QTreeWidget* t, const TVINSERTSTRUCT& insert) {
  const TVITEM& in = insert.item;
  HTREEITEM parent = insert.hParent;
  HTREEITEM after = insert.hInsertAfter ? insert.hInsertAfter : TVI_LAST;
  const int image = (in.mask & TVIF_IMAGE) ? in.iImage : -1;
  const int selected = (in.mask & TVIF_SELECTEDIMAGE) ? in.iSelectedImage : image;
  QTreeWidgetItem* p = (parent == TVI_ROOT || !parent) ? nullptr : Item(parent);
  if (p && p->treeWidget() != t) return nullptr;
  auto* it = new QTreeWidgetItem(QStringList(ToQ((in.mask & TVIF_TEXT) && in.pszText ? in.pszText : "")));
  it->setData(0, Qt::UserRole + 1, image);
  it->setData(0, Qt::UserRole + 3, selected);
  if (in.mask & TVIF_PARAM) it->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(in.lParam)));
  if ((in.mask & TVIF_CHILDREN) && in.cChildren) it->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  const int n = p ? p->childCount() : t->topLevelItemCount();
  int at = n;
  if (after == TVI_FIRST) {
    at = 0;
  } else if (after != TVI_LAST && after != TVI_SORT) {
    const int idx = p ? p->indexOfChild(Item(after)) : t->indexOfTopLevelItem(Item(after));
    if (idx >= 0) at = idx + 1;
  }
  if (p)
    p->insertChild(at, it);
  else
    t->insertTopLevelItem(at, it);
  if (o->style & TVS_CHECKBOXES) it->setCheckState(0, Qt::Unchecked);
  return reinterpret_cast<HTREEITEM>(it);
}

}  // namespace

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* insert) {
  if (!insert) return nullptr;
  HTREEITEM r = nullptr;
  OnTree(m_hWnd, [&](WinObj* o, QTreeWidget* t) { r = InsertOne(o, t, *insert); });
  return r;
}

int CTreeCtrl::InsertItems(const TVINSERTSTRUCT* inserts, int count, HTREEITEM* items) {
  if (items)
    for (int i = 0; i < count; ++i) items[i] = nullptr;
  if (!inserts || count <= 0) return 0;
  int inserted = 0;
  OnTree(m_hWnd, [&](WinObj* o, QTreeWidget* t) {
    for (int i = 0; i < count; ++i) {
      HTREEITEM r = InsertOne(o, t, inserts[i]);
      if (items) items[i] = r;
      if (r) ++inserted;
    }
  });
  return inserted;
}

int CTreeCtrl::GetCheckState(HTREEITEM item) const {
  int r = 0;
  OnTree(m_hWnd, [&](WinObj*, QTreeWidget* t) {
    if (!Owns(t, item)) return;
    const Qt::CheckState shown = Item(item)->checkState(0);
    const QVariant stored = Item(item)->data(0, kCheckNumberRole);
    // The stored number stands as long as the widget still shows what it was set to.
    if (stored.isValid() && QtStateOf(stored.toInt()) == shown)
      r = stored.toInt();
    else
      r = shown == Qt::Unchecked ? 0 : shown == Qt::Checked ? 1 : 2;
  });
  return r;
}

BOOL CTreeCtrl::SetCheckState(HTREEITEM item, int state) {
  BOOL ok = FALSE;
  OnTree(m_hWnd, [&](WinObj*, QTreeWidget* t) {
    if (!Owns(t, item)) return;
    Item(item)->setData(0, kCheckNumberRole, state);
    Item(item)->setCheckState(0, QtStateOf(state));
    ok = TRUE;
  });
  return ok;
}
