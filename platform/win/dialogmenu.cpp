// The menu bar of a dialog (a bar above a client widget that holds the controls), the system
// menu's close command, and the key filter that gives dialogs their PreTranslateMessage.
#include "platform/win/dialogmenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include "platform/win/internal.h"
#include "platform/win/wrapmenubar.h"

// Builds a dialog's menu bar from a CMenu and keeps the rest of the dialog below it. SetMenu first
// moves the controls into a client widget, then stores the menu, fills the bar and lays both out;
// a later resize repeats only the layout. Popups are filled each time they open, after the dialog
// has been asked, while the bar's own entries change only through SetMenu or DrawMenuBar. The
// per-dialog state also holds the system menu, whose greyed close entry makes the key filter
// swallow Alt+F4 without closing. The wintest functions walk the same CMenu data without showing a
// popup.
struct DialogMenuState {
  CMenu* bar = nullptr;
  QPointer<WrapMenuBar> qbar;
  CMenu system;
  bool systemBuilt = false;
  int barHeight = 0;
};

namespace {

// Null for an unknown handle and for a window of another kind, so callers may use o->dialog after
// this one test.
WinObj* DialogObj(HWND h) {
  WinObj* o = LookupObj(h);
  return o && o->kind == ObjKind::Dialog ? o : nullptr;
}

// Creates the state on first use. Code that only asks tests menus itself, so a query leaves a
// dialog without menus as it was.
DialogMenuState& StateOf(WinObj* o) {
  if (!o->dialog->menus) o->dialog->menus = std::make_shared<DialogMenuState>();
  return *o->dialog->menus;
}

// Places the bar at the top and the client widget below it, over the dialog's whole width; the
// bar takes as many lines as its entries need at that width.
void Layout(WinObj* o) {
  if (!o->widget || !o->dialog.Peek().client || !o->dialog.Peek().menus) return;
  DialogMenuState& s = *o->dialog->menus;
  int w = o->widget->width(), h = o->widget->height();
  s.barHeight = s.qbar ? s.qbar->heightForWidth(w) : 0;
  if (s.qbar) s.qbar->setGeometry(0, 0, w, s.barHeight);
  // The client's height stops at 0: a bar of 44 in a dialog 30 high gives 0, not -14.
  o->dialog->client->setGeometry(0, s.barHeight, w, h > s.barHeight ? h - s.barHeight : 0);
}

// Keeps the layout when the dialog's size changes.
class ResizeFollower : public QObject {
public:
  // Holds the handle, not the WinObj, and looks the object up at each resize, so a dialog that is
  // already gone is skipped.
  ResizeFollower(HWND h, QObject* parent) : QObject(parent), m_hwnd(h) {}
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::Resize)
      if (WinObj* o = DialogObj(m_hwnd)) Layout(o);
    return QObject::eventFilter(obj, e);
  }

private:
  HWND m_hwnd;
};

// The controls move into a client widget below the bar, keeping their client positions.
void EnsureClient(WinObj* o) {
  // The move happens once; the client widget stays when the bar is removed later, and Layout then
  // gives it the full height.
  if (o->dialog->client) return;
  auto* client = new QWidget(o->widget);
  client->setGeometry(0, 0, o->widget->width(), o->widget->height());
  for (HWND h : o->childOrder) {
    WinObj* c = LookupObj(h);
    // Only direct children of the dialog's widget move; a control inside another widget goes along
    // with its parent.
    if (!c || !c->widget || c->widget->parentWidget() != o->widget) continue;
    QRect g = c->widget->geometry();
    // Read before setParent, which hides the widget and moves it to 0,0. isHidden is also false
    // for a shown control whose dialog is not visible yet, so such a control is shown again.
    bool hidden = c->widget->isHidden();
    c->widget->setParent(client);
    c->widget->setGeometry(g);
    if (!hidden) c->widget->show();
  }
  client->show();
  o->dialog->client = client;
  o->widget->installEventFilter(new ResizeFollower(o->hwnd, o->widget));
}

// Fill and AddEntries call each other: each submenu gets its own aboutToShow handler and is filled
// only when it opens.
void Fill(QMenu* qm, CMenu* menu, HWND dlg, int pos);

void AddEntries(QMenu* qm, CMenu* menu, HWND dlg) {
  qm->clear();
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    CMenu::Item& it = menu->m_Items[static_cast<size_t>(i)];
    if (it.separator) {
      qm->addSeparator();
      continue;
    }
    if (it.sub) {
      QMenu* sm = qm->addMenu(ToQ(it.text));
      sm->setEnabled(!(it.state & (MF_GRAYED | MF_DISABLED)));
      Fill(sm, it.sub.get(), dlg, i);
      continue;
    }
    QAction* a = qm->addAction(ToQ(it.text));
    a->setEnabled(!(it.state & (MF_GRAYED | MF_DISABLED)));
    // The id is copied, so the action does not depend on the Item, which may be gone when the
    // entry is chosen.
    UINT id = it.id;
    QObject::connect(a, &QAction::triggered, a, [dlg, id] { PostMessage(dlg, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
  }
}

// The popup asks the dialog first, then shows the entries as they are then.
void Fill(QMenu* qm, CMenu* menu, HWND dlg, int pos) {
  QObject::connect(qm, &QMenu::aboutToShow, qm, [qm, menu, dlg, pos] {
    // Sent, not posted: the dialog's handler must have finished its changes to the menu before
    // AddEntries reads it.
    SendMessage(dlg, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(pos, FALSE));
    AddEntries(qm, menu, dlg);
  });
}

void BuildBar(WinObj* o) {
  DialogMenuState& s = StateOf(o);
  if (!s.bar) {
    // The QPointer becomes null with the delete, so Layout below finds no bar and gives the client
    // the whole height.
    delete s.qbar.data();
    s.barHeight = 0;
    Layout(o);
    return;
  }
  if (!s.qbar) s.qbar = new WrapMenuBar(o->widget);
  WrapMenuBar* qb = s.qbar;
  qb->clear();
  HWND dlg = o->hwnd;
  for (int i = 0; i < s.bar->GetMenuItemCount(); ++i) {
    CMenu::Item& it = s.bar->m_Items[static_cast<size_t>(i)];
    // Skipped on the bar but still counted in i: with File, a separator and Help, Help reports
    // position 2, its index in the CMenu.
    if (it.separator) continue;
    bool enabled = !(it.state & (MF_GRAYED | MF_DISABLED));
    if (it.sub) {
      QMenu* qm = qb->addMenu(ToQ(it.text));
      qm->setEnabled(enabled);
      qm->menuAction()->setEnabled(enabled);
      Fill(qm, it.sub.get(), dlg, i);
    } else {
      QAction* a = qb->addAction(ToQ(it.text));
      a->setEnabled(enabled);
      UINT id = it.id;
      QObject::connect(a, &QAction::triggered, a, [dlg, id] { PostMessage(dlg, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
    }
  }
  qb->show();
  // Must follow the filling, because the bar's height depends on its entries.
  Layout(o);
}

// Keys of a dialog go to its PreTranslateMessage; Alt+F4 that it lets through is the close box.
class DialogKeyFilter : public QObject {
public:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w || !w->window()) return false;
    HWND h = HandleOfWidget(w->window());
    WinObj* o = DialogObj(h);
    if (!o || !o->receiver) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    const TKeyPress k = TranslateKeyEvent(ke);
    const int vk = k.virtualKey;
    // A key without a virtual key code goes on to the toolkit untouched.
    if (!vk) return false;
    const bool alt = k.alt;
    if (!alt && qobject_cast<WrapMenuBar*>(w)) return false;  // the menu bar has the keys
    MSG msg{h, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), 0};
    if (o->receiver->PreTranslateMessage(&msg)) return true;
    if (alt && vk == VK_F4) {
      // Looked up again, since PreTranslateMessage may have destroyed the dialog. The key counts
      // as taken even when closing is refused, so the toolkit does not act on it.
      if ((o = DialogObj(h)) && !DialogCloseRefused(o)) SendMessage(h, WM_CLOSE, 0, 0);
      return true;
    }
    return false;
  }
};

}  // namespace

void InstallDialogKeyFilter() {
  static DialogKeyFilter* filter = nullptr;
  // Without an application nothing is stored, so a later call can still install the filter; once
  // installed, further calls do nothing.
  if (filter || !qApp) return;
  filter = new DialogKeyFilter;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

bool DialogCloseRefused(WinObj* dlg) {
  // Until GetSystemMenu has built the menu, nobody can have greyed its close entry, so closing is
  // allowed.
  if (!dlg || !dlg->dialog->menus || !dlg->dialog->menus->systemBuilt) return false;
  return (dlg->dialog->menus->system.GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

CMenu* AppendPopupMenu(CMenu* parent, LPCTSTR label) {
  if (!parent) return nullptr;
  CMenu::Item item;
  item.text = label ? label : "";
  item.sub = std::make_unique<CMenu>();
  // Taken before the item is moved; moving the unique_ptr leaves the CMenu at its address, so the
  // returned pointer stays valid.
  CMenu* popup = item.sub.get();
  parent->m_Items.push_back(std::move(item));
  ++parent->m_Version;
  return popup;
}

BOOL SetMenu(HWND dlg, CMenu* menu) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = DialogObj(dlg);
        if (!o || !o->widget) return;
        EnsureClient(o);
        StateOf(o).bar = menu;
        BuildBar(o);
        ok = TRUE;
      },
      dlg);
  return ok;
}

CMenu* GetMenu(HWND dlg) {
  CMenu* m = nullptr;
  RunOnMainThread(
      [&] {
        WinObj* o = DialogObj(dlg);
        if (o && o->dialog->menus) m = o->dialog->menus->bar;
      },
      dlg);
  return m;
}

BOOL DrawMenuBar(HWND dlg) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = DialogObj(dlg);
        if (!o || !o->dialog->menus || !o->dialog->menus->bar) return;
        BuildBar(o);
        ok = TRUE;
      },
      dlg);
  return ok;
}

CMenu* GetSystemMenu(HWND dlg, BOOL revert) {
  CMenu* m = nullptr;
  RunOnMainThread(
      [&] {
        WinObj* o = DialogObj(dlg);
        if (!o) return;
        DialogMenuState& s = StateOf(o);
        if (!s.systemBuilt || revert) {
          s.system.CreatePopupMenu();
          // The literal is split because a hex escape takes every hex digit that follows: the e of
          // "en" would otherwise join \x9F.
          s.system.AppendMenu(MF_STRING, SC_CLOSE, "Schlie\xC3\x9F" "en\tAlt+F4");
          s.systemBuilt = true;
        }
        m = &s.system;
      },
      dlg);
  return m;
}

// ---- seams (platform/win/seams.h) -------------------------------------------------------------
namespace wintest {

namespace {
void Flatten(HWND dlg, CMenu* menu, int pos, std::vector<MenuEntryState>& out) {
  // Each popup is announced before its entries are read, as on a real opening. The list runs depth
  // first: a popup's entry, then its contents, then the next entry.
  SendMessage(dlg, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(pos, FALSE));
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const CMenu::Item& it = menu->m_Items[static_cast<size_t>(i)];
    bool enabled = !(it.state & (MF_GRAYED | MF_DISABLED));
    if (it.separator) {
      out.push_back({0, CString(), true, false});
    } else if (it.sub) {
      out.push_back({0xFFFFFFFFu, it.text, enabled, false});
      Flatten(dlg, it.sub.get(), i, out);
    } else {
      out.push_back({it.id, it.text, enabled, (it.state & MF_CHECKED) != 0});
    }
  }
}

// The popups from the bar down to the command's menu, and the command's position there.
bool PathTo(CMenu* menu, UINT id, std::vector<std::pair<CMenu*, int>>& path, int* at) {
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const CMenu::Item& it = menu->m_Items[static_cast<size_t>(i)];
    if (it.sub) {
      path.push_back({it.sub.get(), i});
      if (PathTo(it.sub.get(), id, path, at)) return true;
      // Drops a popup that does not hold the command, so on success the path has only the menus
      // leading to it. With duplicate ids the first one found wins.
      path.pop_back();
    } else if (!it.separator && it.id == id) {
      *at = i;
      return true;
    }
  }
  return false;
}
}  // namespace

std::vector<MenuEntryState> OpenDialogPopup(HWND dlg, int pos) {
  std::vector<MenuEntryState> out;
  RunOnMainThread(
      [&] {
        CMenu* bar = GetMenu(dlg);
        CMenu* popup = bar ? bar->GetSubMenu(pos) : nullptr;
        if (popup) Flatten(dlg, popup, pos, out);
      },
      dlg);
  return out;
}

bool ChooseDialogMenuCommand(HWND dlg, UINT id) {
  bool chosen = false;
  RunOnMainThread(
      [&] {
        CMenu* bar = GetMenu(dlg);
        if (!bar) return;
        std::vector<std::pair<CMenu*, int>> path;
        int at = -1;
        if (!PathTo(bar, id, path, &at)) return;
        CMenu* holder = bar;
        for (auto& step : path) {
          // Follows a user's way down: a greyed popup cannot be opened, and each popup is
          // announced before the next level is tested, so the states are those the dialog has just
          // set.
          if (holder->GetMenuState(static_cast<UINT>(step.second), MF_BYPOSITION) & MF_GRAYED) return;
          SendMessage(dlg, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(step.first), MAKELPARAM(step.second, FALSE));
          // The handler may have closed the dialog, and its menus with it.
          if (!IsWindow(dlg)) return;
          holder = step.first;
        }
        if (holder->GetMenuState(static_cast<UINT>(at), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) return;
        chosen = true;
      },
      dlg);
  // Sent, unlike the bar's own actions, which post: the dialog has handled the command when this
  // returns.
  if (chosen) SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return chosen;
}

int DialogMenuBarHeight(HWND dlg) {
  int h = 0;
  RunOnMainThread(
      [&] {
        WinObj* o = DialogObj(dlg);
        if (o && o->dialog->menus && o->dialog->menus->bar) h = o->dialog->menus->barHeight;
      },
      dlg);
  return h;
}

HWND DialogOwner(HWND dlg) {
  HWND owner = nullptr;
  RunOnMainThread([&] {
    QWidget* w = WidgetOf(dlg);
    if (w && w->parentWidget()) owner = HandleOfWidget(w->parentWidget());
  });
  return owner;
}

void PressAltKey(HWND dlg, int virtualKey) {
  RunOnMainThread([&] {
    QWidget* top = WidgetOf(dlg);
    if (!top) return;
    QWidget* target = QApplication::focusWidget();
    // The key goes to the focus widget if it is in this dialog, else to the one the dialog
    // remembers, else to the dialog itself.
    if (!target || target->window() != top) target = top->focusWidget();
    if (!target) target = top;
    const int key = QtKeyOfVirtualKey(virtualKey);
    QKeyEvent press(QEvent::KeyPress, key ? key : virtualKey, Qt::AltModifier);
    // sendEvent passes the application's event filters, so the press takes the same way through
    // DialogKeyFilter as a typed key.
    QCoreApplication::sendEvent(target, &press);
  });
}

}  // namespace wintest
