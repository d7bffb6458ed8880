// The tree view's hit test on the check box, its click and key notifications, and the caret item.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidget>
#include <atomic>

#include "platform/win/controls.h"
#include "platform/win/internal.h"
#include "platform/win/seams.h"

namespace {

// Screen position of the latest mouse press on a tree's viewport, x in the low word and y in the
// high word; 0 before the first press. It is atomic because GetMessagePos reads it on the caller's
// thread, without going through the main thread.
std::atomic<DWORD> g_LastMessagePos{0};

QTreeWidget* TreeOf(HWND h) {
  WinObj* o = LookupObj(h);
  return o ? qobject_cast<QTreeWidget*>(o->widget.data()) : nullptr;
}

// A tree item handle is the item's address itself, so it is usable only while the item exists.
QTreeWidgetItem* ItemOf(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }

// The check box of an item: at the left of the item's cell, the style's indicator and margins.
QRect CheckBoxRect(QTreeWidget* t, QTreeWidgetItem* item) {
  // visualItemRect gives viewport coordinates, the same space as mouse positions in the viewport.
  // With an indicator 13 wide and a margin of 3, the box spans 13 + 2 * 3 = 19 pixels over the
  // full height of the cell.
  const QRect cell = t->visualItemRect(item);
  QStyle* st = t->style();
  const int margin = st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
  const int width = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, t);
  return QRect(cell.left(), cell.top(), width + 2 * margin, cell.height());
}

// Filters the viewport for mouse presses and the tree for keys, since Qt delivers them to
// different widgets. The tree is its QObject parent and deletes it.
class CTreeNotifier : public QObject {
public:
  CTreeNotifier(QTreeWidget* tree, HWND h) : QObject(tree), m_Tree(tree), m_Viewport(tree->viewport()), m_H(h) {}

  bool eventFilter(QObject* watched, QEvent* e) override {
    // Only the two events are looked at: others also come while the tree is taken down.
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::KeyPress) return false;
    if (watched == m_Viewport && e->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(e);
      const QPoint global = m_Viewport->mapToGlobal(me->position().toPoint());
      // Stored before NM_CLICK goes out, so the parent's handler can already read this click with
      // GetMessagePos. Each coordinate keeps 16 bits: an x of -5 becomes 0xFFFB and has to be read
      // back as a signed word.
      g_LastMessagePos = static_cast<DWORD>(MAKELONG(global.x(), global.y()));
      if (me->button() == Qt::LeftButton) Notify(NM_CLICK);
    } else if (watched == m_Tree && e->type() == QEvent::KeyPress) {
      const TKeyPress k = TranslateKeyEvent(static_cast<QKeyEvent*>(e));
      if (!k.virtualKey) return false;  // a modifier key alone
      NMTVKEYDOWN kd{};
      kd.hdr.code = TVN_KEYDOWN;
      kd.wVKey = k.virtualKey;
      if (WinObj* o = LookupObj(m_H)) NotifyParent(o, &kd.hdr);
    }
    // False lets the event go on to the tree, which therefore acts on it after the parent was
    // notified: a handler still sees the old check state.
    return false;
  }

private:
  void Notify(UINT code) {
    NMHDR hdr{};
    hdr.code = code;
    if (WinObj* o = LookupObj(m_H)) NotifyParent(o, &hdr);
  }
  QTreeWidget* m_Tree;
  QWidget* m_Viewport;
  HWND m_H;
};

}  // namespace

UINT TreeHitFlags(QTreeWidget* tree, QTreeWidgetItem* item, const QPoint& at) {
  if (!tree || !item) return TVHT_NOWHERE;
  // The flag alone is not enough: Qt sets it on new items by default, while a box is drawn only
  // once the item has a check state.
  const bool checkable = (item->flags() & Qt::ItemIsUserCheckable) && item->data(0, Qt::CheckStateRole).isValid();
  if (checkable && CheckBoxRect(tree, item).contains(at)) return TVHT_ONITEMSTATEICON;
  return TVHT_ONITEMLABEL;
}

// Call once per tree; a second call would add another notifier and send every notification twice.
void InstallTreeNotifications(QTreeWidget* tree, HWND h) {
  auto* notifier = new CTreeNotifier(tree, h);
  tree->installEventFilter(notifier);
  tree->viewport()->installEventFilter(notifier);
}

DWORD GetMessagePos() { return g_LastMessagePos.load(); }

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  HTREEITEM r = nullptr;
  RunOnMainThread([&] {
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!t) return;
    QTreeWidgetItem* i = ItemOf(item);
    if (i && i->treeWidget() != t) i = nullptr;
    QTreeWidgetItem* found = nullptr;
    switch (code) {
      case TVGN_CARET: found = t->currentItem(); break;
      case TVGN_ROOT: found = t->topLevelItemCount() ? t->topLevelItem(0) : nullptr; break;
      case TVGN_CHILD:
        if (!item || item == TVI_ROOT) found = t->topLevelItemCount() ? t->topLevelItem(0) : nullptr;
        else if (i) found = i->childCount() ? i->child(0) : nullptr;
        break;
      case TVGN_PARENT: found = i ? i->parent() : nullptr; break;
      case TVGN_NEXT:
      case TVGN_PREVIOUS:
        if (i) {
          QTreeWidgetItem* p = i->parent();
          const int at = p ? p->indexOfChild(i) : t->indexOfTopLevelItem(i);
          // No wrap-around: with three siblings, the next of index 2 is 3 and the previous of
          // index 0 is -1, and both give null.
          const int want = code == TVGN_NEXT ? at + 1 : at - 1;
          const int n = p ? p->childCount() : t->topLevelItemCount();
          if (want >= 0 && want < n) found = p ? p->child(want) : t->topLevelItem(want);
        }
        break;
      default: break;
    }
    r = reinterpret_cast<HTREEITEM>(found);
  });
  return r;
}

// ---- seams (platform/win/seams.h) -------------------------------------------------------------
namespace wintest {

void ClickTreeCheckBox(HWND dlg, int id, HTREEITEM item) {
  RunOnMainThread([&] {
    QTreeWidget* t = TreeOf(::GetDlgItem(dlg, id));
    QTreeWidgetItem* i = ItemOf(item);
    if (!t || !i || i->treeWidget() != t) return;
    // Scroll first, because the rectangle taken next depends on the scroll position.
    t->scrollToItem(i);
    const QPoint at = CheckBoxRect(t, i).center();
    const QPointF local(at);
    const QPointF global(t->viewport()->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns only after the filter and the tree have handled the press, so NM_CLICK is
    // delivered before the release that toggles the box.
    QApplication::sendEvent(t->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &release);
  });
}

void PressTreeSpace(HWND dlg, int id, HTREEITEM item) {
  RunOnMainThread([&] {
    QTreeWidget* t = TreeOf(::GetDlgItem(dlg, id));
    QTreeWidgetItem* i = ItemOf(item);
    if (!t || !i || i->treeWidget() != t) return;
    // The space key toggles the current item, so the item must be made current before the key is
    // sent.
    t->setCurrentItem(i);
    t->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(t, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(t, &release);
  });
}

}  // namespace wintest
