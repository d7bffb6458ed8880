// The tree view: items by handle (the item's address), their texts, data, images, check boxes,
// selection and expansion, and its selection and double-click notifications.
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/win/controlfamily.h"

// Creates the tree widget and turns its Qt signals into notifications for the parent window, while
// the CTreeCtrl methods below work on the same widget through the control's handle. An item handle
// is the address of a QTreeWidgetItem, so it stays valid only until that item is deleted. Methods
// that take an item check that it belongs to this tree before they use it, and return null, 0,
// FALSE or an empty text when the check fails. The item itself stores its caller's data and its
// image index, under two separate roles.
QWidget* CreateTreeViewControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent) {
  // The handlers capture the handle instead of o and look the object up through WithObj when a
  // signal arrives.
  HWND h = o->hwnd;
  auto* t = new QTreeWidget(parent);
  t->setHeaderHidden(true);
  t->setRootIsDecorated((item.style & TVS_LINESATROOT) != 0);
  // Qt also sends this signal when code changes the current item, so SelectItem causes
  // TVN_SELCHANGED just as a click does. Either handle is null when there is no item on that side.
  QObject::connect(t, &QTreeWidget::currentItemChanged, t, [h](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    WithObj(h, [&](WinObj* w) {
      NMTREEVIEW nm{};
      nm.hdr.code = TVN_SELCHANGED;
      nm.itemNew = reinterpret_cast<HTREEITEM>(now);
      nm.itemOld = reinterpret_cast<HTREEITEM>(before);
      NotifyParent(w, &nm.hdr);
    });
  });
  InstallTreeNotifications(t, h);
  QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [h] {
    WithObj(h, [](WinObj* w) {
      NMHDR hdr{};
      hdr.code = NM_DBLCLK;
      NotifyParent(w, &hdr);
    });
  });
  return t;
}

// Tree view. Items are the widget's items; a handle is the item's address.
static QTreeWidget* TV(WinObj* o) { return qobject_cast<QTreeWidget*>(o->widget.data()); }
static QTreeWidgetItem* TI(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
static HTREEITEM TH(QTreeWidgetItem* i) { return reinterpret_cast<HTREEITEM>(i); }
// Reads through the pointer, so i must be null or an item that still exists. TVI_ROOT is no item
// address and has to be dealt with before this call.
static bool Owns(QTreeWidget* t, QTreeWidgetItem* i) { return i && i->treeWidget() == t; }

// An image of -1 means none: SetImageList skips negative indexes.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) { return InsertItem(text, -1, -1, parent, after); }
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int, HTREEITEM parent, HTREEITEM after) {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    // Null and TVI_ROOT both mean the top level, and p stays null for it throughout the method.
    QTreeWidgetItem* p = (parent == TVI_ROOT || !parent) ? nullptr : TI(parent);
    if (p && !Owns(t, p)) return;
    auto* it = new QTreeWidgetItem(QStringList(ToQ(text)));
    // Kept for SetImageList, which reads it to pick the icon. Qt::UserRole itself is taken by
    // SetItemData.
    it->setData(0, Qt::UserRole + 1, image);
    int n = p ? p->childCount() : t->topLevelItemCount();
    int at = n;
    if (after == TVI_FIRST) {
      at = 0;
    } else if (after == TVI_SORT) {
      // Walks past each sibling that sorts before or equal to the new text, ignoring case, and so
      // relies on the siblings being in order already. Inserting "b" among "a", "B", "c" passes
      // two of them and lands at 2, behind its equal.
      at = 0;
      while (at < n && QString::compare((p ? p->child(at) : t->topLevelItem(at))->text(0), ToQ(text), Qt::CaseInsensitive) <= 0) ++at;
    } else if (after != TVI_LAST && after) {
      QTreeWidgetItem* a = TI(after);
      int idx = p ? p->indexOfChild(a) : t->indexOfTopLevelItem(a);
      // When after is not a child of this parent the index is -1, and the item goes to the end.
      if (idx >= 0) at = idx + 1;
    }
    if (p)
      p->insertChild(at, it);
    else
      t->insertTopLevelItem(at, it);
    // Qt draws a check box only for an item that has a check state, so even an unchecked box needs
    // this call.
    if ((o->style & TVS_CHECKBOXES)) it->setCheckState(0, Qt::Unchecked);
    r = TH(it);
  });
  return r;
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    // Must come before Owns, which would read TVI_ROOT as an address.
    if (item == TVI_ROOT) {
      t->clear();
      ok = TRUE;
      return;
    }
    if (!Owns(t, TI(item))) return;
    // The destructor takes the item out of the tree and deletes its children too, so the handles
    // of the whole branch become invalid.
    delete TI(item);
    ok = TRUE;
  });
  return ok;
}
BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }
CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  CString s;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) s = FromQ(TI(item)->text(0));
  });
  return s;
}
BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) {
      TI(item)->setText(0, ToQ(text));
      ok = TRUE;
    }
  });
  return ok;
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  DWORD_PTR d = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    // An item whose data was never set gives an empty QVariant, which converts to 0.
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) d = TI(item)->data(0, Qt::UserRole).value<qulonglong>();
  });
  return d;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) {
      TI(item)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
      ok = TRUE;
    }
  });
  return ok;
}
HTREEITEM CTreeCtrl::GetRootItem() const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && t->topLevelItemCount()) r = TH(t->topLevelItem(0));
  });
  return r;
}
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    // Null and TVI_ROOT ask for the first top-level item, the same one GetRootItem returns.
    if (item == TVI_ROOT || !item) {
      if (t->topLevelItemCount()) r = TH(t->topLevelItem(0));
    } else if (Owns(t, TI(item)) && TI(item)->childCount()) {
      r = TH(TI(item)->child(0));
    }
  });
  return r;
}
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t || !Owns(t, TI(item))) return;
    QTreeWidgetItem* i = TI(item);
    QTreeWidgetItem* p = i->parent();
    // Qt items know no sibling, so the position is looked up in the parent, or in the tree for a
    // top-level item. Of three siblings, index 1 leads to 2, while index 2 has no successor and
    // gives null.
    int idx = p ? p->indexOfChild(i) : t->indexOfTopLevelItem(i);
    int n = p ? p->childCount() : t->topLevelItemCount();
    if (idx + 1 < n) r = TH(p ? p->child(idx + 1) : t->topLevelItem(idx + 1));
  });
  return r;
}
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    // The parent of a top-level item is null, so the result is null and not TVI_ROOT.
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) r = TH(TI(item)->parent());
  });
  return r;
}
HTREEITEM CTreeCtrl::GetSelectedItem() const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o)) r = TH(t->currentItem());
  });
  return r;
}
BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    // A null item is allowed and leaves the tree without a current item; an item of another tree
    // is refused.
    if (!t || (item && !Owns(t, TI(item)))) return;
    t->setCurrentItem(TI(item));
    ok = TRUE;
  });
  return ok;
}
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t || !Owns(t, TI(item))) return;
    QTreeWidgetItem* i = TI(item);
    // Every code other than TVE_EXPAND and TVE_TOGGLE collapses the item. A toggle expands only an
    // item that is collapsed now.
    bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !i->isExpanded());
    i->setExpanded(expand);
    ok = TRUE;
  });
  return ok;
}
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  BOOL r = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    // The children flag of an inserted item counts as well (a folder without content yet).
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item)))
      r = TI(item)->childCount() > 0 || TI(item)->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
  });
  return r;
}
UINT CTreeCtrl::GetCount() const {
  UINT n = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    // The iterator goes through all levels, so items inside collapsed branches count as well.
    for (QTreeWidgetItemIterator it(t); *it; ++it) ++n;
  });
  return n;
}
BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
  BOOL r = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    // A partially checked item reads as FALSE.
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) r = TI(item)->checkState(0) == Qt::Checked;
  });
  return r;
}
BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) {
      TI(item)->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
      ok = TRUE;
    }
  });
  return ok;
}
BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) t->scrollToItem(TI(item));
  });
  return TRUE;
}
CImageList* CTreeCtrl::SetImageList(CImageList* list, int) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t || !list) return;
    std::vector<QIcon>* icons = ImageListIcons(list->m_hImageList);
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
      int img = (*it)->data(0, Qt::UserRole + 1).toInt();
      // An index outside the list, such as -1 or 4 in a list of 4 icons, leaves the item's icon as
      // it is.
      if (img >= 0 && static_cast<size_t>(img) < icons->size()) (*it)->setIcon(0, (*icons)[static_cast<size_t>(img)]);
    }
  });
  return nullptr;
}
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* flags) const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    // The point comes relative to the tree widget, but itemAt expects viewport coordinates.
    const QPoint at = t->viewport()->mapFrom(t, QPoint(pt.x, pt.y));
    r = TH(t->itemAt(at));
    if (flags) *flags = TreeHitFlags(t, t->itemAt(at), at);
  });
  // Also covers the case in which the lambda found no tree, so flags is set whenever the result is
  // null.
  if (flags && !r) *flags = TVHT_NOWHERE;
  return r;
}
