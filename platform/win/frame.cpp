// The frame window, its menus, toolbars, status bar and accelerators; child controls of a view,
// mouse capture and popup menus. The clipboard, the drag image and the tool tips are files of
// their own (clipboard.cpp, dragimage.cpp, tooltip.cpp).
#include "platform/win/frame.h"

#include <QApplication>
#include <QStyle>
#include <QClipboard>
#include <QCursor>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#include <map>

#include "platform/topwindows.h"
#include "platform/win/controls.h"
#include "platform/win/internal.h"
#include "platform/win/themepictures.h"

// Puts the platform's frame window, menus, toolbars, status bar, accelerators, list mouse messages
// and popup menus on top of Qt widgets. LoadFrame gives a CFrameWnd a FrameHost, found again
// through HostOf. Toolbar and status bar objects record what is asked of them until EnsureChrome
// builds the widgets, then work on the widgets. Menu data lives in CMenu, whose version count
// tells the host when its menu bar is out of date. Commands for the frame pass RunGatedCommand,
// which asks the update handler before it sends WM_COMMAND. A timer in the host refreshes title,
// toolbars and menu bar.
struct FrameAccess {
  static UINT AccelTable(const CFrameWnd* f) { return f->m_nAccelTable; }
};

// ---- menus ------------------------------------------------------------------------------------

namespace {

// Builds the items of one level of a template from index i on; returns the index after them.
int BuildLevel(CMenu& menu, const MenuTemplate* t, int i, int level) {
  // An entry of a lower level ends the loop without being consumed, so the caller goes on with it.
  // With levels 0, 1, 1, 0 the outer call takes entry 0 as a popup, the inner call takes entries 1
  // and 2 and returns 3, and the outer call continues there.
  while (i < t->itemCount && t->items[i].level >= level) {
    const MenuItemTemplate& it = t->items[i];
    if (it.level > level) {  // entries without a popup above them: skip
      ++i;
      continue;
    }
    CMenu::Item item;
    item.id = it.id;
    item.text = it.text ? it.text : "";
    item.state = (it.flags & MENU_ITEM_GRAYED) ? MF_GRAYED : 0;
    if (it.flags & MENU_ITEM_CHECKED) item.state |= MF_CHECKED;
    // An id of 0 has two meanings, told apart by the text: without text it is a separator, with
    // text it is the heading of a popup whose entries follow one level deeper.
    item.separator = it.id == 0 && it.text == nullptr;
    // Moved on before the recursion, so that the inner call starts at the first entry below the
    // heading and not at the heading itself.
    ++i;
    if (it.id == 0 && it.text) {
      item.sub = std::make_unique<CMenu>();
      i = BuildLevel(*item.sub, t, i, level + 1);
    }
    menu.m_Items.push_back(std::move(item));
  }
  return i;
}

}  // namespace

// The template is looked up before the old entries are cleared, so a failed load leaves the menu
// as it was. The new version makes the host rebuild its menu bar at its next idle pass.
BOOL CMenu::LoadMenu(UINT templateId) {
  const MenuTemplate* t = FindMenuTemplate(templateId);
  if (!t) return FALSE;
  m_Items.clear();
  BuildLevel(*this, t, 0, 0);
  ++m_Version;
  return TRUE;
}

// A popup heading and a position out of range both give 0xFFFFFFFF, while a separator gives 0, so
// a caller can tell a separator from an entry that has no id to give.
UINT CMenu::GetMenuItemID(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return 0xFFFFFFFFu;
  const Item& it = m_Items[static_cast<size_t>(pos)];
  if (it.sub) return 0xFFFFFFFFu;
  return it.separator ? 0 : it.id;
}

// The sub-menu stays owned by its entry. Its address survives insertions that move the entries
// around, because an entry holds it by pointer, but it ends when the entry is deleted.
CMenu* CMenu::GetSubMenu(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return nullptr;
  return m_Items[static_cast<size_t>(pos)].sub.get();
}

// Searches depth first in menu order and returns the menu that directly holds the command, which
// may be a nested one, with the position inside that menu. The first match wins. When nothing is
// found, pos is left untouched.
CMenu* CMenu::FindCommand(UINT id, int* pos) {
  for (size_t i = 0; i < m_Items.size(); ++i) {
    Item& it = m_Items[i];
    if (it.sub) {
      if (CMenu* m = it.sub->FindCommand(id, pos)) return m;
    } else if (!it.separator && it.id == id) {
      if (pos) *pos = static_cast<int>(i);
      return this;
    }
  }
  return nullptr;
}

// A position is looked up in this menu alone, a command in the sub-menus too, so owner can differ
// from this menu. Both outputs are written only on success. The returned pointer goes into the
// entry vector and is stale after the next insertion or deletion there.
CMenu::Item* CMenu::Locate(UINT idOrPos, UINT flags, CMenu** owner, int* index) {
  if (flags & MF_BYPOSITION) {
    if (idOrPos >= m_Items.size()) return nullptr;
    if (owner) *owner = this;
    if (index) *index = static_cast<int>(idOrPos);
    return &m_Items[idOrPos];
  }
  int pos = -1;
  CMenu* m = FindCommand(idOrPos, &pos);
  if (!m) return nullptr;
  if (owner) *owner = m;
  if (index) *index = pos;
  return &m->m_Items[static_cast<size_t>(pos)];
}

int CMenu::GetMenuString(UINT idOrPos, CString& text, UINT flags) const {
  // The cast is needed because Locate hands out a changeable entry; the entry is only read here.
  // An entry that isn't found gives an empty text and length 0.
  Item* it = const_cast<CMenu*>(this)->Locate(idOrPos, flags);
  text = it ? it->text : CString();
  return text.GetLength();
}

BOOL CMenu::DeleteMenu(UINT idOrPos, UINT flags) {
  CMenu* owner = nullptr;
  int index = -1;
  if (!Locate(idOrPos, flags, &owner, &index)) return FALSE;
  owner->m_Items.erase(owner->m_Items.begin() + index);
  // Both counts rise because the owner may be a nested menu, while the host compares only the
  // version of the menu it built its bar from. When owner is this menu the count rises by two,
  // which does no harm: the host tests for a difference, not for a step of one.
  ++owner->m_Version;
  ++m_Version;
  return TRUE;
}

BOOL CMenu::InsertMenu(UINT pos, UINT flags, UINT_PTR id, LPCTSTR text) {
  Item item;
  item.separator = (flags & MF_SEPARATOR) != 0;
  item.id = item.separator ? 0 : static_cast<UINT>(id);
  item.text = text ? text : "";
  item.state = flags & (MF_GRAYED | MF_CHECKED);
  CMenu* owner = this;
  // By position, a place past the end means append, so a position of 0xFFFFFFFF adds the entry
  // last. By command, the new entry goes in front of the one with that command, in whichever menu
  // holds it, and an unknown command fails without a change.
  size_t at = m_Items.size();
  if (flags & MF_BYPOSITION) {
    if (pos < m_Items.size()) at = pos;
  } else {
    int index = -1;
    CMenu* m = nullptr;
    if (!Locate(pos, MF_BYCOMMAND, &m, &index)) return FALSE;
    owner = m;
    at = static_cast<size_t>(index);
  }
  owner->m_Items.insert(owner->m_Items.begin() + static_cast<long>(at), std::move(item));
  ++owner->m_Version;
  ++m_Version;
  return TRUE;
}

BOOL CMenu::ModifyMenu(UINT idOrPos, UINT flags, UINT_PTR newId, LPCTSTR text) {
  Item* it = Locate(idOrPos, flags);
  if (!it) return FALSE;
  if (flags & MF_SEPARATOR) {
    it->separator = true;
    it->id = 0;
  } else {
    it->id = static_cast<UINT>(newId);
    // A null text keeps the text the entry has, so a caller can change just the id and the state.
    if (text) it->text = text;
  }
  // The grey and check bits are replaced by those in flags, not added to: flags without MF_CHECKED
  // take an existing check mark away. Other state bits stay.
  it->state = (it->state & ~(MF_GRAYED | MF_CHECKED)) | (flags & (MF_GRAYED | MF_CHECKED));
  ++m_Version;
  return TRUE;
}

// MF_DISABLED is folded into MF_GRAYED, the one disabled state kept here. The result is the
// earlier grey bit, or 0xFFFFFFFF when there is no such entry. The version stays, since a popup of
// the menu bar is filled from the current states when it opens. UpdateMenuEntries sets the bit
// anew, so a value given here lasts until it next runs over the menu.
UINT CMenu::EnableMenuItem(UINT idOrPos, UINT enable) {
  Item* it = Locate(idOrPos, enable & MF_BYPOSITION);
  if (!it) return 0xFFFFFFFFu;
  UINT before = it->state & MF_GRAYED;
  it->state = (it->state & ~MF_GRAYED) | (enable & (MF_GRAYED | MF_DISABLED) ? MF_GRAYED : 0);
  return before;
}

UINT CMenu::CheckMenuItem(UINT idOrPos, UINT check) {
  Item* it = Locate(idOrPos, check & MF_BYPOSITION);
  if (!it) return 0xFFFFFFFFu;
  UINT before = it->state & MF_CHECKED;
  it->state = (it->state & ~MF_CHECKED) | (check & MF_CHECKED);
  return before;
}

UINT CMenu::GetMenuState(UINT idOrPos, UINT flags) const {
  Item* it = const_cast<CMenu*>(this)->Locate(idOrPos, flags);
  if (!it) return 0xFFFFFFFFu;
  // Separator and popup are not stored among the state bits; they are worked out here from the
  // entry's form, so the stored state holds no second copy that could disagree.
  return it->state | (it->separator ? MF_SEPARATOR : 0) | (it->sub ? MF_POPUP : 0);
}

// Takes the mnemonic marks and the shortcut text out of a menu text: "Find && &Replace", a tab and
// "Ctrl+H" become "Find & Replace". The doubled mark yields one character, the single mark goes,
// and the tab ends the loop. A null text gives an empty string.
CString MenuTextToTip(LPCTSTR menuText) {
  CString out;
  if (!menuText) return out;
  for (const char* p = menuText; *p && *p != '\t'; ++p) {
    if (*p == '&') {
      if (p[1] == '&') {
        out += '&';
        ++p;
      }
      continue;
    }
    out += *p;
  }
  return out;
}

// ---- update handlers over a menu ----------------------------------------------------------------

namespace {

// The routing target of a window: a frame or a view (both are command targets).
CCmdTarget* TargetOf(CWnd* wnd) {
  if (!wnd) return nullptr;
  if (auto* f = dynamic_cast<CFrameWnd*>(wnd)) return f;
  if (auto* v = dynamic_cast<CView*>(wnd)) return v;
  return dynamic_cast<CCmdTarget*>(wnd);
}

// Runs the update handlers of every entry of the menu (not of its sub-menus) through the
// target. An entry no target holds is greyed. Handlers may delete or insert entries: the walk
// goes on by position with the menu as it is then.
void UpdateMenuEntries(CMenu& menu, CCmdTarget* target) {
  // The count is read again on each pass because a handler may have added or removed entries.
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    CMenu::Item& it = menu.m_Items[static_cast<size_t>(i)];
    if (it.separator || it.sub) continue;
    CCmdUI ui(it.id);
    ui.m_pMenu = &menu;
    ui.m_nIndex = i;
    // The id is copied before the handler runs. If the handler changes the menu, the reference it
    // may point to freed or moved memory, so it must not be used after OnCmdMsg.
    UINT id = it.id;
    BOOL held = target ? target->OnCmdMsg(id, &ui) : FALSE;
    // The handler may have changed the menu: find the entry again at the same position.
    if (i >= menu.GetMenuItemCount()) break;
    CMenu::Item& now = menu.m_Items[static_cast<size_t>(i)];
    if (now.id != id) {
      // Stepping back cancels the loop's own step, so the same position is looked at again. With
      // entries A, B, C, where the handler of B deletes B, C now stands at position 1: i goes from
      // 1 to 0 and back to 1, and C gets its turn.
      --i;  // the entry went; the next one moved here
      if (i < -1) i = -1;
      continue;
    }
    bool enabled = held && ui.m_bEnabled;
    now.state = (now.state & ~(MF_GRAYED | MF_CHECKED)) | (enabled ? 0 : MF_GRAYED) | (ui.m_nCheck ? MF_CHECKED : 0);
    if (ui.m_bTextSet) now.text = ui.m_strText;
  }
}

QString MenuLabel(const CString& text) {
  QString s = ToQ(text);
  return s;  // "&" marks the mnemonic in Qt as on the platform; the tab separates the shortcut text
}

// A prepared answer for TrackPopupMenu. A positive times counts down and the answer leaves the
// queue at zero; with zero or a negative number it stays at the front, hiding those behind it,
// until ClearPopupMenus.
struct PopupResponder {
  UINT command;
  int times;
};
std::deque<PopupResponder> g_PopupResponders;
std::vector<wintest::PopupRecord> g_PopupRecords;

}  // namespace

// ---- the frame host ------------------------------------------------------------------------------

namespace {

const AccelTableTemplate* const* g_AccelTables = nullptr;
int g_AccelTableCount = 0;

// Null places in the registered list are skipped, and of two tables with the same id the first is
// used. Before any table is registered the count is 0 and the result is null.
const AccelTableTemplate* FindAccelTable(UINT id) {
  for (int i = 0; i < g_AccelTableCount; ++i)
    if (g_AccelTables[i] && g_AccelTables[i]->id == id) return g_AccelTables[i];
  return nullptr;
}

class FrameHost;
FrameHost* HostOf(const CFrameWnd* frame);

// The Qt window behind a CFrameWnd. It holds the frame by plain pointer, so code that can run
// late, such as timer and menu callbacks, must test FrameAlive before it touches m_frame.
class FrameHost : public QMainWindow {
public:
  FrameHost(HWND h, CFrameWnd* frame) : m_h(h), m_frame(frame) {
    setProperty("qapt_hwnd", QVariant::fromValue<uint>(HwndToValue(h)));
    resize(800, 560);
    m_idle = new QTimer(this);
    // Five passes a second: a changed title, command state or menu can show up to about 200 ms
    // late.
    m_idle->setInterval(200);
    QObject::connect(m_idle, &QTimer::timeout, this, [this] { Idle(); });
    m_idle->start();
  }
  ~FrameHost() override {
    if (m_published) WithdrawTopLevelWindow(HwndToValue(m_h));
  }
  HWND m_h;
  CFrameWnd* m_frame;
  QTimer* m_idle = nullptr;
  bool m_published = false;
  CString m_publishedTitle;
  CString m_className;
  // Starts at a value a fresh menu doesn't have, so the first comparison in UpdateToolbars finds
  // the bar out of date.
  unsigned m_builtVersion = ~0u;
  QStatusBar* m_status = nullptr;
  // The status pane that shows hints for menu entries and toolbar buttons: the first pane with
  // ID_SEPARATOR. It is null until such a label is built, so each use has to test it.
  QLabel* m_flyBy = nullptr;
  QPointer<QAction> m_hovered;  // the entry highlighted last
  int m_docked = 0;             // toolbars docked so far

  // The menu bar, the toolbars and the status bar become widgets when the window is first shown
  // (or a caller needs them): a run that never shows the window builds none of them, so it
  // measures no text and loads no style icon, icon engine or image format for them. Until then
  // the frame's parts keep what the widgets would show.
  bool m_chromeBuilt = false;
  bool m_statusWanted = false;   // CStatusBar::Create was called
  bool m_statusVisible = false;  // shown or hidden (ShowStatusBar) while not built
  void EnsureChrome();
  void MakeToolBar(CToolBar* tb);
  void MakeStatusBar();
  void DockToolBar(QToolBar* bar) {
    // Each docked bar starts a row of its own.
    if (m_docked++ > 0) addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bar);
  }

  // Asks the handle table instead of looking at m_frame, because that pointer isn't cleared when
  // the window goes.
  bool FrameAlive() const { return LookupObj(m_h) != nullptr; }

  void Publish() {
    CString title = FromQ(windowTitle());
    // Nothing is sent while the title is the same. A failed publication leaves m_published false,
    // so the next idle pass tries again even with an unchanged title.
    if (m_published && title == m_publishedTitle) return;
    m_published = PublishTopLevelWindow(HwndToValue(m_h), m_className, title) != FALSE;
    m_publishedTitle = title;
  }

  // A close request from outside is taken first, so it gets through while a modal dialog is up.
  // The refreshes below wait until the dialog has closed, and the title is brought up to date
  // before it is published.
  void Idle() {
    if (!FrameAlive()) return;
    if (TakeTopLevelWindowCloseRequest(HwndToValue(m_h))) {
      ::PostMessage(m_h, WM_CLOSE, 0, 0);
      return;
    }
    if (QApplication::activeModalWidget()) return;
    m_frame->UpdateFrameTitle();
    Publish();
    UpdateToolbars();
  }

  void UpdateToolbars();

  // The menu bar from the frame's CMenu; every popup runs its update handlers when it opens.
  // Before the window's chrome is built there is nothing to rebuild: building it reads the menu.
  void BuildMenuBar(CMenu* menu) {
    if (!m_chromeBuilt) return;
    QMenuBar* bar = menuBar();
    bar->clear();
    if (!menu) return;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      CMenu::Item& it = menu->m_Items[static_cast<size_t>(i)];
      // Top-level entries without a sub-menu get no place in the bar, so positions in the Qt bar
      // can differ from positions in the CMenu.
      if (!it.sub) continue;
      auto* qm = bar->addMenu(MenuLabel(it.text));
      CMenu* sub = it.sub.get();
      FillOnShow(qm, sub, m_frame);
    }
    m_builtVersion = menu->m_Version;
  }

  // Filling a popup when it opens: the update handlers, then the entries as they are.
  void FillOnShow(QMenu* qm, CMenu* menu, CWnd* target) {
    qm->installEventFilter(this);
    // The handlers must run before Populate, because Populate copies texts and states into Qt
    // actions and a later change would not show. Sub-menus are connected by Populate in the same
    // way, so each one is brought up to date when it opens itself.
    QObject::connect(qm, &QMenu::aboutToShow, qm, [this, qm, menu, target] {
      if (!FrameAlive()) return;
      UpdateMenuEntries(*menu, TargetOf(target));
      Populate(qm, menu, target);
    });
    QObject::connect(qm, &QMenu::hovered, qm, [this](QAction* a) {
      m_hovered = a;
      if (m_flyBy) m_flyBy->setText(ToQ(MenuTextToTip(FromQ(a->text()))));
    });
    QObject::connect(qm, &QMenu::aboutToHide, qm, [this] {
      if (m_flyBy) m_flyBy->setText(QString());
    });
  }

  // Throws the old actions away and builds new ones, so an action from an earlier opening must not
  // be kept; m_hovered is a QPointer and turns null by itself when its action is deleted.
  void Populate(QMenu* qm, CMenu* menu, CWnd* target) {
    qm->clear();
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      CMenu::Item& it = menu->m_Items[static_cast<size_t>(i)];
      if (it.separator) {
        qm->addSeparator();
        continue;
      }
      if (it.sub) {
        QMenu* sm = qm->addMenu(MenuLabel(it.text));
        FillOnShow(sm, it.sub.get(), target);
        continue;
      }
      QAction* a = qm->addAction(MenuPicture(it.id), MenuLabel(it.text));
      a->setData(it.id);
      a->setEnabled(!(it.state & MF_GRAYED));
      // Only a checked entry is made checkable, so an ordinary entry does not get a check mark
      // from Qt when it is clicked.
      if (it.state & MF_CHECKED) {
        a->setCheckable(true);
        a->setChecked(true);
      }
      UINT id = it.id;
      // The callback keeps the handle and not the window object, because the target may be
      // destroyed before the posted command runs; a handle can still be tested then.
      HWND th = target ? target->m_hWnd : nullptr;
      QObject::connect(a, &QAction::triggered, a, [this, id, th] {
        // Posted: the menu closes before the command runs (it may open a modal dialog).
        QTimer::singleShot(0, this, [this, id, th] {
          if (!FrameAlive()) return;
          // The frame's own commands are checked once more with their update handler, since the
          // state may have changed after the menu opened. Another target, such as a view, gets the
          // plain WM_COMMAND.
          if (th == m_h) m_frame->RunGatedCommand(id);
          else if (::IsWindow(th)) ::SendMessage(th, WM_COMMAND, id, 0);
        });
      });
    }
  }

  bool HelpOnMenuEntry(QMenu* qm) {
    QAction* a = qm->activeAction();
    // The entry last hovered stands in when the menu reports no active one. A popup heading, or no
    // entry at all, gives id 0, and WM_HELP is sent all the same.
    if (!a) a = m_hovered.data();
    UINT id = a && !a->menu() ? a->data().toUInt() : 0;
    // The menu closes (all of it), then the frame gets WM_HELP for the entry.
    for (QWidget* w = qm; w; w = w->parentWidget()) {
      if (auto* m = qobject_cast<QMenu*>(w)) m->close();
      else break;
    }
    if (QMenuBar* bar = menuBar()) bar->setActiveAction(nullptr);
    HELPINFO hi{};
    hi.cbSize = sizeof hi;
    hi.iContextType = HELPINFO_MENUITEM;
    hi.iCtrlId = static_cast<int>(id);
    hi.dwContextId = id;
    ::SendMessage(m_h, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
    return true;
  }

  // The pictures of the window (the program's icon, the toolbar buttons') are loaded when it is
  // first shown: a run that never shows it loads no picture, icon engine or image format.
  bool m_picturesShown = false;
  void ShowPictures();

  void setVisible(bool visible) override {
    // Built before the first show lays the window out, so it shows as if built with the frame.
    if (visible) EnsureChrome();
    QMainWindow::setVisible(visible);
  }

protected:
  void showEvent(QShowEvent* e) override {
    if (!m_picturesShown) {
      m_picturesShown = true;
      ShowPictures();
    }
    QMainWindow::showEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    // The widget refuses to close by itself. The request is posted as WM_CLOSE, so the frame's
    // message handling decides whether the window goes.
    e->ignore();
    if (FrameAlive()) ::PostMessage(m_h, WM_CLOSE, 0, 0);
  }
  // FillOnShow installs this filter on the popups of the bar. F1 is taken here, before the menu
  // sees it; other keys go on as usual.
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* qm = qobject_cast<QMenu*>(obj);
      if (qm && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) return HelpOnMenuEntry(qm);
    }
    return QMainWindow::eventFilter(obj, e);
  }
};

// Ties a frame to its widget. The QPointer turns null when Qt deletes the widget, so an entry can
// outlast its host; HostOf passes over such entries and ForgetHost removes them.
struct HostEntry {
  CFrameWnd* frame;
  QPointer<FrameHost> host;
};
std::vector<HostEntry> g_Hosts;

FrameHost* HostOf(const CFrameWnd* frame) {
  // A frame object at the address of an earlier, destroyed one finds its own host only.
  for (auto it = g_Hosts.rbegin(); it != g_Hosts.rend(); ++it)
    if (it->frame == frame && it->host) return it->host.data();
  return nullptr;
}

void ForgetHost(const CFrameWnd* frame) {
  g_Hosts.erase(std::remove_if(g_Hosts.begin(), g_Hosts.end(), [frame](const HostEntry& e) { return e.frame == frame || !e.host; }),
                g_Hosts.end());
}

// Toolbar state: the bar widget and its actions by command id. Until the frame's chrome is built
// there is no widget: the actions and what the bar is to be are kept here.
struct ToolBarImpl {
  QPointer<QToolBar> bar;
  std::vector<QAction*> actions;  // one per id, null for separators
  bool movable = false;
  bool visible = false;
  bool iconSizeSet = false;
  QSize iconSize;
  QString title;
  bool dockingSet = false;
  Qt::ToolBarAreas areas;
  int dockedAs = -1;  // the place in the frame's docking order, -1 when not docked
  // Together with bar this gives three states: not made, so the fields above count; made with a
  // live bar, so the widget counts; made with a null bar, which means the widget went with its
  // frame and the toolbar can no longer be loaded.
  bool made = false;  // the widget was made (it goes with its frame)
};

// The status bar's panes: labels once built, until then their command ids and texts.
struct StatusImpl {
  // ids and texts grow together. panes stays shorter until the labels are built, so an index
  // beyond its end means that the pane's text is still in texts.
  std::vector<QPointer<QLabel>> panes;
  std::vector<UINT> ids;
  std::vector<QString> texts;
};

// The program's icon, for every window, once the first window is shown.
bool g_ProgramIconSet = false;
void SetProgramIcon() {
  if (g_ProgramIconSet) return;
  // Set before the icon is looked up, so a missing icon is not searched for again at each window.
  g_ProgramIconSet = true;
  if (QIcon icon = ThemeIcon(IDI_PROGRAM_ICON); !icon.isNull()) QApplication::setWindowIcon(icon);
}

// Watches for the first window a person can see (a box or dialog may come before the main
// window); with no display only the main window's own show sets the icon.
class FirstShownWindow : public QObject {
public:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::Show && obj->isWidgetType() && static_cast<QWidget*>(obj)->isWindow()) {
      SetProgramIcon();
      // The object is inside its own event filter here, so it is deleted later by the event loop
      // and not at once. It is taken off the application straight away, so it sees no further
      // events.
      deleteLater();
      qApp->removeEventFilter(this);
    }
    return false;
  }
};
void WatchFirstShownWindow() {
  static bool watching = false;
  // One watcher is enough for the whole run, however many frames are made, and none is needed once
  // the icon is set.
  if (watching || g_ProgramIconSet || NoDisplay()) return;
  watching = true;
  qApp->installEventFilter(new FirstShownWindow);
}

// Runs at the first show, after setVisible has built the chrome, so the bars exist. Buttons loaded
// later get their picture in LoadToolBar, which tests m_picturesShown.
void FrameHost::ShowPictures() {
  SetProgramIcon();
  for (CToolBar* tb : m_frame->m_ToolBars) {
    auto* impl = static_cast<ToolBarImpl*>(tb->m_impl);
    if (!impl || !impl->bar) continue;
    const QSize size = impl->bar->iconSize();
    for (QAction* a : impl->actions)
      if (a) a->setIcon(CommandPicture(a->data().toUInt(), FromQ(a->toolTip()), size.width(), size.height()));
  }
}

// Turns the recorded state into a widget. It does nothing when the bar exists already, so it may
// be called again. Docking is left to the caller, because the order of docking can differ from the
// order of creation.
void FrameHost::MakeToolBar(CToolBar* tb) {
  auto* impl = static_cast<ToolBarImpl*>(tb->m_impl);
  if (!impl || impl->bar) return;
  auto* bar = new QToolBar(this);
  impl->made = true;
  bar->setMovable(impl->movable);
  bar->setVisible(impl->visible);
  if (impl->iconSizeSet) bar->setIconSize(impl->iconSize);
  bar->setWindowTitle(impl->title);
  for (QAction* a : impl->actions) {
    if (!a) {
      bar->addSeparator();
      continue;
    }
    // Until now the host owned the action; the bar takes it over, so the two are deleted together.
    // A null in the list stands for a separator and has no action to hand over.
    a->setParent(bar);
    bar->addAction(a);
  }
  if (impl->dockingSet) {
    bar->setAllowedAreas(impl->areas);
    bar->setFloatable(true);
  }
  impl->bar = bar;
}

void FrameHost::MakeStatusBar() {
  m_status = statusBar();
  m_status->setVisible(m_statusVisible);
  CStatusBar* sb = m_frame->m_pStatusBar;
  auto* impl = sb ? static_cast<StatusImpl*>(sb->m_impl) : nullptr;
  if (!impl) return;
  for (size_t i = 0; i < impl->ids.size(); ++i) {
    auto* label = new QLabel(m_status);
    if (impl->ids[i] == ID_SEPARATOR) {
      // The stretch of 1 gives this pane the free width, while the permanent panes keep to the
      // right with their own size.
      m_status->addWidget(label, 1);
      if (!m_flyBy) m_flyBy = label;
    } else {
      // The lock panes: the platform gives no lock state here, so they stay blank.
      label->setMinimumWidth(40);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      m_status->addPermanentWidget(label);
    }
    // Text set before the labels existed is brought over here; from now on the label holds the
    // text and texts is no longer read for this pane.
    label->setText(impl->texts[i]);
    impl->panes.push_back(label);
  }
}

// In the order the frame made them: the menu bar, the toolbars (docked in the order they were
// docked), the status bar.
void FrameHost::EnsureChrome() {
  if (m_chromeBuilt) return;
  // Set before the steps below, because BuildMenuBar returns without doing anything while the flag
  // is false.
  m_chromeBuilt = true;
  BuildMenuBar(m_frame->GetMenu());
  std::vector<CToolBar*> docked;
  for (CToolBar* tb : m_frame->m_ToolBars) {
    MakeToolBar(tb);
    // CreateEx fills m_impl before it adds the bar to the frame's list, which is why it is used
    // here without a test.
    if (static_cast<ToolBarImpl*>(tb->m_impl)->dockedAs >= 0) docked.push_back(tb);
  }
  if (m_statusWanted) MakeStatusBar();
  // With bars A and B made in that order but B docked first, B has dockedAs 0 and A has 1, so B
  // gets the upper row. Bars that were not docked are made but take no part in this.
  std::stable_sort(docked.begin(), docked.end(), [](CToolBar* a, CToolBar* b) {
    return static_cast<ToolBarImpl*>(a->m_impl)->dockedAs < static_cast<ToolBarImpl*>(b->m_impl)->dockedAs;
  });
  for (CToolBar* tb : docked) DockToolBar(static_cast<ToolBarImpl*>(tb->m_impl)->bar);
}

// The menu text of a command (for tips), searched in the frame's menu; empty when not there.
CString CommandText(CFrameWnd* frame, UINT id) {
  CMenu* menu = frame ? frame->GetMenu() : nullptr;
  int pos = -1;
  CMenu* m = menu ? menu->FindCommand(id, &pos) : nullptr;
  return m ? MenuTextToTip(m->m_Items[static_cast<size_t>(pos)].text) : CString();
}

// Runs the update handler of each button of the visible bars; a command no handler holds is
// disabled, as in the menus. The menu version is compared afterwards, so a change made by one of
// these handlers reaches the menu bar in the same pass.
void FrameHost::UpdateToolbars() {
  for (CToolBar* tb : m_frame->m_ToolBars) {
    auto* impl = static_cast<ToolBarImpl*>(tb->m_impl);
    if (!impl || !impl->bar || !impl->bar->isVisible()) continue;
    for (QAction* a : impl->actions) {
      if (!a) continue;
      CCmdUI ui(a->data().toUInt());
      BOOL held = m_frame->OnCmdMsg(ui.m_nID, &ui);
      a->setEnabled(held && ui.m_bEnabled);
    }
  }
  if (CMenu* menu = m_frame->GetMenu())
    if (menu->m_Version != m_builtVersion) BuildMenuBar(menu);
}

// ---- accelerators ----
struct KeyFilter : QObject {
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w || QApplication::activeModalWidget() || qobject_cast<QMenu*>(w)) return false;
    auto* host = dynamic_cast<FrameHost*>(w->window());
    if (!host || !host->FrameAlive()) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    // F1 is answered with WM_HELP before the accelerator table is asked, so a table entry for
    // plain F1 has no effect on this path.
    if (ke->key() == Qt::Key_F1) {
      HELPINFO hi{};
      hi.cbSize = sizeof hi;
      hi.iContextType = HELPINFO_WINDOW;
      ::SendMessage(host->m_h, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
      return true;
    }
    const TKeyPress p = TranslateKeyEvent(ke);
    if (p.modifierOnly) return false;
    TKeyStroke k;
    k.virtualKey = p.virtualKey;
    k.scanDigit = p.scanDigit;
    k.character = p.character;
    k.ctrl = p.ctrl;
    k.shift = p.shift;
    k.alt = p.alt;
    return wintest::SendFrameKey(host->m_frame, k);
  }
};
KeyFilter* g_KeyFilter = nullptr;

}  // namespace

BOOL RegisterAcceleratorTables(const AccelTableTemplate* const* list, int count) {
  // Only the pointer is kept. The list and its tables must stay in place for as long as frames
  // look up accelerators.
  g_AccelTables = list;
  g_AccelTableCount = count;
  return TRUE;
}

// Returns the command of the first entry that fits, or 0 for none, so the order of the table
// decides between entries that overlap. A Ctrl+Shift+2 that arrives without a digit position, as
// the character '@', is found at place 2 of kShifted and matches the entry for the digit 2.
UINT MatchAccelerator(const AccelTableTemplate& table, const TKeyStroke& key) {
  // The digit a Ctrl+Shift key stands for: its position on the digit row, else the key itself,
  // else the character Shift makes of the digit on the common layouts.
  int digit = key.scanDigit;
  if (digit < 0 && key.virtualKey >= '0' && key.virtualKey <= '9') digit = key.virtualKey - '0';
  if (digit < 0 && key.character) {
    static const char kShifted[] = ")!@#$%^&*(";  // 0..9 on the US layout
    for (int d = 0; d < 10; ++d)
      if (key.character == kShifted[d]) digit = d;
  }
  for (int i = 0; i < table.count; ++i) {
    const AccelTemplate& a = table.entries[i];
    if (!(a.fVirt & FVIRTKEY)) {
      // An entry without FVIRTKEY is compared by character, with upper and lower case distinct.
      // Shift isn't tested on its own, as it already shows in the character.
      if (key.character && key.character == static_cast<char>(a.key) && !key.ctrl && !key.alt) return a.cmd;
      continue;
    }
    bool ctrl = a.fVirt & FCONTROL, shift = a.fVirt & FSHIFT, alt = a.fVirt & FALT;
    // The modifiers have to agree exactly: Ctrl+Shift+S does not run an entry for Ctrl+S.
    if (ctrl != key.ctrl || shift != key.shift || alt != key.alt) continue;
    if (a.key >= '0' && a.key <= '9') {
      if (digit == a.key - '0') return a.cmd;
      continue;
    }
    if (key.virtualKey == a.key) return a.cmd;
  }
  return 0;
}

// ---- CFrameWnd ----------------------------------------------------------------------------------

CFrameWnd::~CFrameWnd() {
  if (m_hWnd) DestroyWindow();
  ForgetHost(this);
  delete m_pMenu;
  m_pMenu = nullptr;
}

// LoadFrame reads the class and the title back from cs after this call, so changes made to them
// take effect. FALSE ends LoadFrame before a window exists.
BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  (void)cs;
  return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR title) { return LoadFrame(0, title); }

// Creates the message window first, because the host needs its handle, and runs OnCreate last,
// when host, menu and the standard view commands are in place. A missing menu or accelerator table
// is no failure: the frame goes without. The host isn't shown here, so no chrome is built yet.
BOOL CFrameWnd::LoadFrame(UINT resourceId, LPCTSTR title) {
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    m_nIDResource = resourceId;
    CREATESTRUCT cs;
    cs.lpszClass = AFX_FRAME_CLASS;
    cs.lpszName = title ? title : "";
    if (!PreCreateWindow(cs)) return;
    m_ClassName = cs.lpszClass;
    if (!CreateMessageWindow(cs.lpszName)) return;
    WinObj* o = LookupObj(m_hWnd);
    auto* host = new FrameHost(m_hWnd, this);
    WatchFirstShownWindow();
    host->m_className = m_ClassName;
    host->setWindowTitle(ToQ(cs.lpszName));
    o->widget = host;
    o->text = cs.lpszName;
    g_Hosts.push_back({this, host});
    // One filter serves all frames; it finds the right one from the window that holds the key's
    // widget.
    if (!g_KeyFilter) {
      g_KeyFilter = new KeyFilter;
      g_KeyFilter->setParent(qApp);
      qApp->installEventFilter(g_KeyFilter);
    }
    if (resourceId) {
      auto* menu = new CMenu;
      if (menu->LoadMenu(resourceId)) m_pMenu = menu;
      else delete menu;
      if (FindAccelTable(resourceId)) m_nAccelTable = resourceId;
    }
    AddCommand(ID_VIEW_TOOLBAR, [this] { ShowToolbars(!AreToolbarsVisible()); });
    AddUpdate(ID_VIEW_TOOLBAR, [this](CCmdUI* ui) { ui->SetCheck(AreToolbarsVisible() ? 1 : 0); });
    AddCommand(ID_VIEW_STATUS_BAR, [this] { ShowStatusBar(!IsStatusBarVisible()); });
    AddUpdate(ID_VIEW_STATUS_BAR, [this](CCmdUI* ui) { ui->SetCheck(IsStatusBarVisible() ? 1 : 0); });
    host->BuildMenuBar(m_pMenu);
    // A result of -1 means the frame doesn't want to exist: the window is destroyed again and the
    // caller gets FALSE. The host is published only after this test, so a refused frame is not
    // announced.
    if (OnCreate() == -1) {
      ::DestroyWindow(m_hWnd);
      return;
    }
    host->Publish();
    ok = TRUE;
  });
  return ok;
}

CMenu* CFrameWnd::GetMenu() { return m_pMenu; }

void CFrameWnd::DrawMenuBar() {
  if (FrameHost* h = HostOf(this)) h->BuildMenuBar(m_pMenu);
}

BOOL CFrameWnd::LoadAccelTable(UINT id) {
  // An unknown id leaves the table in use as it was.
  if (!FindAccelTable(id)) return FALSE;
  m_nAccelTable = id;
  return TRUE;
}

void CFrameWnd::DockControlBar(CToolBar* bar) {
  FrameHost* h = HostOf(this);
  auto* impl = bar ? static_cast<ToolBarImpl*>(bar->m_impl) : nullptr;
  if (!h || !impl) return;
  if (impl->bar) {
    h->DockToolBar(impl->bar);
  } else if (!impl->made && impl->dockedAs < 0) {
    impl->dockedAs = h->m_docked++;
  }
}

void CFrameWnd::ShowToolbars(BOOL show) {
  for (CToolBar* tb : m_ToolBars)
    if (auto* impl = static_cast<ToolBarImpl*>(tb->m_impl)) {
      if (impl->bar) impl->bar->setVisible(show != FALSE);
      else if (!impl->made) impl->visible = show != FALSE;
    }
}

// One visible bar is enough for TRUE. The toolbar command therefore hides all bars when at least
// one shows, and shows all of them only when none does.
BOOL CFrameWnd::AreToolbarsVisible() const {
  for (CToolBar* tb : m_ToolBars)
    if (tb->IsVisible()) return TRUE;
  return FALSE;
}

void CFrameWnd::ShowStatusBar(BOOL show) {
  if (FrameHost* h = HostOf(this)) {
    if (h->m_status) h->m_status->setVisible(show != FALSE);
    else if (h->m_statusWanted) h->m_statusVisible = show != FALSE;
  }
}

BOOL CFrameWnd::IsStatusBarVisible() const {
  FrameHost* h = HostOf(this);
  if (h && !h->m_status) return h->m_statusWanted && h->m_statusVisible;
  // isHidden is asked and not isVisible: a bar in a frame that isn't on screen yet would not be
  // visible for Qt, though nobody has hidden it.
  return h && h->m_status && !h->m_status->isHidden();
}

void CFrameWnd::UpdateFrameTitle() {
  CDocument* doc = m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
  CWinApp* app = AfxGetApp();
  CString appName = app ? app->m_strAppName : CString();
  if (!doc) return;
  CString title = doc->GetTitle();
  // A document "Report" in a program "Editor" gives "Report - Editor", and a document without a
  // title gives "Editor" alone. Without a document the window keeps its title.
  if (!appName.IsEmpty()) title = title.IsEmpty() ? appName : title + " - " + appName;
  // Compared first because the idle pass comes here several times a second and would otherwise set
  // the same text each time.
  if (GetWindowTextString(m_hWnd) != title) SetWindowText(title);
}

// OnCmdMsg with a CCmdUI runs only the update handler. A command that no one holds or that is
// disabled gives FALSE and is not sent, so a click or key that comes after the state has changed
// does nothing.
BOOL CFrameWnd::RunGatedCommand(UINT id) {
  CCmdUI ui(id);
  if (!OnCmdMsg(id, &ui) || !ui.m_bEnabled) return FALSE;
  SendMessage(WM_COMMAND, id, 0);
  return TRUE;
}

// Gives the view an empty widget in the middle of the frame. It fails when the view has no window,
// but succeeds without a widget when the frame has no host. CreateChildControl needs this widget,
// so the view is attached before its controls are made.
BOOL FrameAttachView(CFrameWnd* frame, CView* view) {
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    FrameHost* h = HostOf(frame);
    WinObj* vo = LookupObj(view->m_hWnd);
    if (!vo) return;
    if (!h) {  // a frame without window (kept for message-only use)
      ok = TRUE;
      return;
    }
    auto* client = new QWidget(h);
    // CreateChildControl puts the view's controls into this layout; without margins they fill the
    // whole client area.
    auto* lay = new QVBoxLayout(client);
    lay->setContentsMargins(0, 0, 0, 0);
    client->setProperty("qapt_hwnd", QVariant::fromValue<uint>(HwndToValue(view->m_hWnd)));
    h->setCentralWidget(client);
    vo->widget = client;
    vo->parent = frame->m_hWnd;
    ok = TRUE;
  });
  return ok;
}

// ---- toolbars -----------------------------------------------------------------------------------

CToolBar::~CToolBar() {
  if (m_pFrame) {
    auto& bars = m_pFrame->m_ToolBars;
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
  }
  delete static_cast<ToolBarImpl*>(m_impl);
}

BOOL CToolBar::CreateEx(CFrameWnd* frame, DWORD ctrlStyle, DWORD style, UINT id) {
  (void)ctrlStyle;
  (void)id;
  FrameHost* h = HostOf(frame);
  if (!h) return FALSE;
  m_pFrame = frame;
  auto* impl = new ToolBarImpl;
  impl->movable = (style & CBRS_GRIPPER) != 0;
  impl->visible = (style & WS_VISIBLE) != 0;
  m_impl = impl;
  frame->m_ToolBars.push_back(this);
  if (h->m_chromeBuilt) h->MakeToolBar(this);
  return TRUE;
}

BOOL CToolBar::LoadToolBar(const ToolbarTemplate& tmpl) {
  auto* impl = static_cast<ToolBarImpl*>(m_impl);
  FrameHost* host = HostOf(m_pFrame);
  // A bar that was made needs its widget to be still alive; one not made yet needs the host, which
  // will own the actions until then.
  if (!impl || (impl->made ? !impl->bar : !host)) return FALSE;
  if (impl->bar) {
    impl->bar->clear();
  } else {
    // These actions were not put into a widget yet, so nothing but the host refers to them and
    // they can be deleted directly.
    for (QAction* a : impl->actions) delete a;
  }
  impl->actions.clear();
  m_Ids.assign(tmpl.ids, tmpl.ids + tmpl.count);
  impl->iconSizeSet = true;
  impl->iconSize = QSize(tmpl.cx, tmpl.cy);
  impl->title = ToQ(tmpl.title);
  if (impl->bar) {
    impl->bar->setIconSize(impl->iconSize);
    impl->bar->setWindowTitle(impl->title);
  }
  for (UINT id : m_Ids) {
    if (id == 0) {
      if (impl->bar) impl->bar->addSeparator();
      // The null keeps actions and m_Ids in step, so an index means the same in both. Ids 10, 0,
      // 11 give an action, a null and an action, and CommandToIndex(11) is 2.
      impl->actions.push_back(nullptr);
      continue;
    }
    // The tip comes from the frame's menu, so the menu has to be loaded by now; a command that
    // isn't in it gets an empty tip.
    CString tip = CommandText(m_pFrame, id);
    // The picture comes with the window's first show (at once when it is already shown).
    const QIcon picture = host && host->m_picturesShown ? CommandPicture(id, tip, tmpl.cx, tmpl.cy) : QIcon();
    QAction* a = impl->bar ? impl->bar->addAction(picture, ToQ(tip)) : new QAction(picture, ToQ(tip), host);
    a->setData(id);
    a->setToolTip(ToQ(tip));
    a->setStatusTip(ToQ(tip));
    CFrameWnd* frame = m_pFrame;
    QObject::connect(a, &QAction::triggered, a, [frame, id, host] {
      // Posted, so the click is finished before the command runs. With the host as the context Qt
      // drops the call if the host is deleted first.
      QTimer::singleShot(0, host, [frame, id] { frame->RunGatedCommand(id); });
    });
    QObject::connect(a, &QAction::hovered, a, [host, tip] {
      if (host && host->m_flyBy) host->m_flyBy->setText(ToQ(tip));
    });
    impl->actions.push_back(a);
  }
  return TRUE;
}

void CToolBar::SetWindowText(LPCTSTR title) {
  if (auto* impl = static_cast<ToolBarImpl*>(m_impl)) {
    impl->title = ToQ(title);
    if (impl->bar) impl->bar->setWindowTitle(impl->title);
  }
}

CString CToolBar::GetWindowText() const {
  auto* impl = static_cast<ToolBarImpl*>(m_impl);
  if (!impl || (impl->made && !impl->bar)) return CString();
  return FromQ(impl->bar ? impl->bar->windowTitle() : impl->title);
}

// Id 0 marks a separator and is not found, even when the bar has separators.
int CToolBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < m_Ids.size(); ++i)
    if (m_Ids[i] == id && id != 0) return static_cast<int>(i);
  return -1;
}

UINT CToolBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_Ids[static_cast<size_t>(index)] : 0;
}

int CToolBar::GetCount() const { return static_cast<int>(m_Ids.size()); }

void CToolBar::HideButton(int index, BOOL hide) {
  auto* impl = static_cast<ToolBarImpl*>(m_impl);
  if (!impl || index < 0 || index >= static_cast<int>(impl->actions.size())) return;
  // The visibility is kept by the action, not by the bar, so a button hidden before the widget is
  // made stays hidden when the bar takes the action over.
  if (QAction* a = impl->actions[static_cast<size_t>(index)]) a->setVisible(!hide);
}

BOOL CToolBar::IsButtonHidden(int index) const {
  auto* impl = static_cast<ToolBarImpl*>(m_impl);
  // A separator, a bad index and a bar that was not created all count as hidden.
  if (!impl || index < 0 || index >= static_cast<int>(impl->actions.size())) return TRUE;
  QAction* a = impl->actions[static_cast<size_t>(index)];
  return !a || !a->isVisible();
}

BOOL CToolBar::IsButtonEnabled(int index) const {
  auto* impl = static_cast<ToolBarImpl*>(m_impl);
  if (!impl || index < 0 || index >= static_cast<int>(impl->actions.size())) return FALSE;
  QAction* a = impl->actions[static_cast<size_t>(index)];
  if (!a) return FALSE;
  // The update handler is asked afresh instead of reading the action, whose state is refreshed
  // only in the idle pass and only while the bar is visible.
  CCmdUI ui(a->data().toUInt());
  BOOL held = m_pFrame->OnCmdMsg(ui.m_nID, &ui);
  return held && ui.m_bEnabled;
}

CString CToolBar::GetButtonTip(int index) const {
  auto* impl = static_cast<ToolBarImpl*>(m_impl);
  if (!impl || index < 0 || index >= static_cast<int>(impl->actions.size())) return CString();
  QAction* a = impl->actions[static_cast<size_t>(index)];
  return a ? FromQ(a->toolTip()) : CString();
}

// The sides are recorded in any case and applied at once when the widget exists; otherwise
// MakeToolBar applies them. CBRS_ALIGN_TOP with CBRS_ALIGN_BOTTOM, for example, allows the top and
// bottom areas.
void CToolBar::EnableDocking(DWORD sides) {
  m_Docking = sides;
  auto* impl = static_cast<ToolBarImpl*>(m_impl);
  if (!impl) return;
  Qt::ToolBarAreas areas;
  if (sides & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
  if (sides & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
  if (sides & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
  if (sides & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
  impl->dockingSet = true;
  impl->areas = areas;
  if (!impl->bar) return;
  impl->bar->setAllowedAreas(areas);
  impl->bar->setFloatable(true);
}

BOOL CToolBar::IsVisible() const {
  auto* impl = static_cast<ToolBarImpl*>(m_impl);
  if (impl && !impl->made) return impl->visible;
  return impl && impl->bar && !impl->bar->isHidden();
}

// ---- status bar ---------------------------------------------------------------------------------

CStatusBar::~CStatusBar() {
  // The frame's pointer is cleared only if it still names this bar; a status bar created later may
  // have taken the place.
  if (m_pFrame && m_pFrame->m_pStatusBar == this) m_pFrame->m_pStatusBar = nullptr;
  delete static_cast<StatusImpl*>(m_impl);
}

BOOL CStatusBar::Create(CFrameWnd* frame, DWORD style, UINT id) {
  (void)id;
  FrameHost* h = HostOf(frame);
  if (!h) return FALSE;
  m_pFrame = frame;
  m_impl = new StatusImpl;
  frame->m_pStatusBar = this;
  h->m_statusWanted = true;
  h->m_statusVisible = (style & WS_VISIBLE) != 0;
  if (h->m_chromeBuilt) {
    if (h->m_status) h->m_status->setVisible(h->m_statusVisible);
    else h->MakeStatusBar();
  }
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  FrameHost* h = HostOf(m_pFrame);
  auto* impl = static_cast<StatusImpl*>(m_impl);
  if (!h || !impl) return FALSE;
  m_Ids.assign(ids, ids + count);
  // Panes are added behind those already there. With two panes present and three new ids, first is
  // 2 and labels are made for places 2 to 4.
  const size_t first = impl->ids.size();
  impl->ids.insert(impl->ids.end(), ids, ids + count);
  impl->texts.resize(impl->ids.size());
  if (!h->m_status) return TRUE;  // the labels come with the window's chrome
  for (size_t i = first; i < impl->ids.size(); ++i) {
    auto* label = new QLabel(h->m_status);
    if (impl->ids[i] == ID_SEPARATOR) {
      h->m_status->addWidget(label, 1);
      if (!h->m_flyBy) h->m_flyBy = label;
    } else {
      // The lock panes: the platform gives no lock state here, so they stay blank.
      label->setMinimumWidth(40);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      h->m_status->addPermanentWidget(label);
    }
    impl->panes.push_back(label);
  }
  return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
  auto* impl = static_cast<StatusImpl*>(m_impl);
  if (!impl || index < 0 || index >= static_cast<int>(impl->ids.size())) return CString();
  const size_t i = static_cast<size_t>(index);
  if (i >= impl->panes.size()) return FromQ(impl->texts[i]);
  // A null pane means the label was deleted with its window; the text is then gone too, and the
  // result is empty.
  return impl->panes[i] ? FromQ(impl->panes[i]->text()) : CString();
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text) {
  auto* impl = static_cast<StatusImpl*>(m_impl);
  if (!impl || index < 0 || index >= static_cast<int>(impl->ids.size())) return FALSE;
  const size_t i = static_cast<size_t>(index);
  if (i >= impl->panes.size()) {
    impl->texts[i] = ToQ(text);
    return TRUE;
  }
  if (!impl->panes[i]) return FALSE;
  impl->panes[i]->setText(ToQ(text));
  return TRUE;
}

BOOL CStatusBar::IsVisible() const {
  FrameHost* h = HostOf(m_pFrame);
  if (h && !h->m_status) return h->m_statusWanted && h->m_statusVisible;
  return h && h->m_status && !h->m_status->isHidden();
}

// ---- child controls, capture, cursor ----------------------------------------------------------

namespace {

// The capture is only a note of which window wants the mouse; Qt's own mouse grab isn't used.
// ListMouseFilter sends its messages to this window instead of to the list's parent.
HWND g_Capture = nullptr;
UINT g_CursorId = 0;

// Turns mouse events of a list into window messages and starts a row drag. A left press notes the
// place and row, the first move beyond the drag distance sends LVN_BEGINDRAG once, and the left
// release clears the state for the next press.
struct ListMouseFilter : QObject {
  explicit ListMouseFilter(HWND list) : m_list(list) {}
  HWND m_list;
  bool m_pressed = false;
  bool m_dragSent = false;
  QPoint m_pressAt;
  int m_pressRow = -1;

  static LPARAM Point(const QPoint& p) {
    // The casts to short keep the low 16 bits of a negative coordinate, so -5 is packed as 0xFFFB
    // and reads as -5 again when taken as a signed word. Such values occur when the mouse leaves
    // the list with the button held.
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())), static_cast<WORD>(static_cast<short>(p.y())));
  }
  bool eventFilter(QObject* obj, QEvent* e) override {
    // Set while PassReleaseKeepingSelection sends the release again: that event comes back through
    // this filter and must reach the list untouched.
    if (m_passing) return false;
    WinObj* o = LookupObj(m_list);
    if (!o) return false;
    auto* view = qobject_cast<QTreeView*>(o->widget.data());
    if (!view || obj != view->viewport()) return false;
    auto type = e->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(e);
    // The control's client coordinates: the list with its header.
    QPoint p = view->viewport()->mapTo(view, me->position().toPoint());
    HWND target = g_Capture ? g_Capture : o->parent;
    UINT msg = WM_MOUSEMOVE;
    if (type == QEvent::MouseButtonPress)
      msg = me->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    else if (type == QEvent::MouseButtonRelease)
      msg = me->button() == Qt::RightButton ? WM_RBUTTONUP : me->button() == Qt::MiddleButton ? WM_MBUTTONUP : WM_LBUTTONUP;
    WPARAM keys = (me->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
    if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
      m_pressed = true;
      m_dragSent = false;
      m_pressAt = p;
      QModelIndex idx = view->indexAt(me->position().toPoint());
      // A press beside the rows gives -1, and then the test further down starts no drag.
      m_pressRow = idx.isValid() ? idx.row() : -1;
    }
    // Read before a message goes out, because its handler may take or release the capture; whether
    // the list sees this event depends on the state in which the event arrived.
    bool captured = g_Capture != nullptr;
    if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton && m_dragSent) {
      m_pressed = false;
      m_dragSent = false;
      // The list saw the press of the drag: it sees the release too, or it goes on waiting for
      // it and the next click on a row is lost. A drop is no click on the row under it, so the
      // list's selection stays as it was; then the window that took the drag hears of the
      // release and may select the row it moved.
      PassReleaseKeepingSelection(view, obj, me);
      if (target && ::IsWindow(target)) ::SendMessage(target, msg, keys, Point(p));
      return true;
    }
    if (target && ::IsWindow(target)) ::SendMessage(target, msg, keys, Point(p));
    // The distance is the sum of both directions. With a drag distance of 10, a press at 5,5 and a
    // move to 9,12 give 4 + 7 = 11, and the drag begins.
    if (type == QEvent::MouseMove && m_pressed && !m_dragSent && m_pressRow >= 0 &&
        (p - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
      m_dragSent = true;
      // Looked up again, since the handler of the message just sent may have destroyed the list.
      if ((o = LookupObj(m_list))) {
        NMLISTVIEW nm{};
        nm.hdr.code = LVN_BEGINDRAG;
        nm.iItem = m_pressRow;
        // The point of the press is reported, not the present one, so that it lies on the row that
        // is dragged.
        nm.ptAction = POINT{m_pressAt.x(), m_pressAt.y()};
        NotifyParent(o, &nm.hdr);
      }
      return true;
    }
    if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) m_pressed = false;
    // While a window holds the capture the list itself does not act on the mouse.
    return captured || m_dragSent;
  }
  void PassReleaseKeepingSelection(QTreeView* view, QObject* viewport, QMouseEvent* release) {
    QItemSelectionModel* model = view->selectionModel();
    const QItemSelection selected = model ? model->selection() : QItemSelection();
    // Persistent, so that it still names the same row if rows are inserted or moved while the
    // release is handled.
    const QPersistentModelIndex current = model ? QPersistentModelIndex(model->currentIndex()) : QPersistentModelIndex();
    m_passing = true;
    QCoreApplication::sendEvent(viewport, release);
    m_passing = false;
    // If the list got another selection model meanwhile, the saved selection belongs to the old
    // one and is dropped.
    if (!model || view->selectionModel() != model) return;
    if (model->selection() != selected) model->select(selected, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without touching the selection restored just before.
    if (model->currentIndex() != current) model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  }
  bool m_passing = false;
};

// The list's focus reported to its parent (NM_SETFOCUS, NM_KILLFOCUS).
struct ListFocusFilter : QObject {
  explicit ListFocusFilter(HWND list) : m_list(list) {}
  HWND m_list;
  bool eventFilter(QObject*, QEvent* e) override {
    // The filter only listens: the event goes on to the list in each case, so its own focus
    // handling is unchanged.
    if (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut) return false;
    if (WinObj* o = LookupObj(m_list)) {
      NMHDR hdr{};
      hdr.code = e->type() == QEvent::FocusIn ? NM_SETFOCUS : NM_KILLFOCUS;
      NotifyParent(o, &hdr);
    }
    return false;
  }
};

}  // namespace

HWND CreateChildControl(HWND parent, CtlKind kind, DWORD style, int id, LPCTSTR text) {
  HWND result = nullptr;
  RunOnMainThread(
      [&] {
        WinObj* p = LookupObj(parent);
        // The parent must have a widget already, as a view has after FrameAttachView; without one
        // the result is null.
        if (!p || !p->widget) return;
        auto* c = new WinObj;
        c->kind = ObjKind::Control;
        c->ctl = kind;
        c->id = id;
        c->style = style;
        c->parent = parent;
        c->text = text ? text : "";
        // The handle comes before the widget, since the widget's property and the list filters
        // below are given it. When none can be had, the object is deleted and nothing is left
        // behind.
        if (!AllocHandle(c)) {
          delete c;
          return;
        }
        // Position and size are only fillers: where the parent has a layout, as a view's client
        // has, the layout places the control.
        DlgItemTemplate item{kind, id, text ? text : "", style, 0, 0, 10, 10};
        QWidget* w = CreateControlWidget(c, item, p->widget);
        c->widget = w;
        w->setProperty("qapt_hwnd", QVariant::fromValue<uint>(HwndToValue(c->hwnd)));
        if (auto* lay = p->widget->layout()) lay->addWidget(w);
        if (kind == CtlKind::ListView)
          if (auto* v = qobject_cast<QTreeView*>(w)) {
            // Without tracking Qt reports moves only while a button is down, and the parent would
            // miss the WM_MOUSEMOVE of a mouse that just passes over.
            v->viewport()->setMouseTracking(true);
            auto* filter = new ListMouseFilter(c->hwnd);
            filter->setParent(v);
            v->viewport()->installEventFilter(filter);
            auto* focus = new ListFocusFilter(c->hwnd);
            focus->setParent(v);
            v->installEventFilter(focus);
          }
        p->childOrder.push_back(c->hwnd);
        result = c->hwnd;
      },
      parent);
  return result;
}

HWND SetCapture(HWND hWnd) {
  HWND before = g_Capture;
  g_Capture = hWnd;
  return before;
}

BOOL ReleaseCapture() {
  g_Capture = nullptr;
  return TRUE;
}

HWND GetCapture() {
  // A window destroyed while it held the capture is forgotten here, so a caller doesn't get a dead
  // handle.
  if (g_Capture && !::IsWindow(g_Capture)) g_Capture = nullptr;
  return g_Capture;
}

HWND WindowFromPoint(POINT screen) {
  HWND r = nullptr;
  RunOnMainThread([&] {
    QWidget* w = QApplication::widgetAt(QPoint(screen.x, screen.y));
    if (!w) {
      // Offscreen there is no window system to ask: look through the layer's top-level windows.
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        QPoint local = top->mapFromGlobal(QPoint(screen.x, screen.y));
        if (!top->rect().contains(local)) continue;
        QWidget* c = top->childAt(local);
        w = c ? c : top;
        break;
      }
    }
    r = w ? HandleOfWidget(w) : nullptr;
  });
  return r;
}

BOOL GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  QPoint q = QCursor::pos();
  p->x = q.x();
  p->y = q.y();
  return TRUE;
}

// Nothing is loaded: the handle is the resource number itself, and SetCursor turns it back into
// the number.
HCURSOR LoadCursor(UINT id) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id)); }

HCURSOR SetCursor(HCURSOR cursor) {
  UINT before = g_CursorId;
  g_CursorId = static_cast<UINT>(reinterpret_cast<uintptr_t>(cursor));
  RunOnMainThread([&] {
    // Qt keeps override cursors on a stack. The old one is taken off before a new one goes on, so
    // repeated calls don't pile them up; a null cursor just takes it off.
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    // Cursor 174 (the drag cursor) is shown as the platform's move cursor.
    if (g_CursorId) QApplication::setOverrideCursor(QCursor(g_CursorId == 174 ? Qt::DragMoveCursor : Qt::ArrowCursor));
  });
  return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(before));
}

UINT GetCursorId() { return g_CursorId; }

int GetSystemMetrics(int index) {
  int r = 0;
  RunOnMainThread([&] {
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen a size of 1024 by 768 is assumed, so callers that compute with it don't get
    // zero. An index not listed below gives 0.
    QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
    QRect work = s ? s->availableGeometry() : g;
    const int scroll = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    switch (index) {
      case SM_CXSCREEN: r = g.width(); break;
      case SM_CYSCREEN: r = g.height(); break;
      case SM_CXFULLSCREEN: r = work.width(); break;
      case SM_CYFULLSCREEN: r = work.height(); break;
      case SM_CXVSCROLL:
      case SM_CYHSCROLL: r = scroll; break;
      case SM_CYSIZE: r = QApplication::style()->pixelMetric(QStyle::PM_TitleBarButtonSize); break;
      default: r = 0;
    }
  });
  return r;
}

// ---- popup menus --------------------------------------------------------------------------------

namespace {
// Lists the entries of all levels in menu order. A popup heading isn't listed itself, only what is
// below it; a separator appears with id 0.
void RecordFlat(const CMenu& menu, std::vector<std::pair<UINT, bool>>& out) {
  for (const CMenu::Item& it : menu.m_Items) {
    if (it.sub)
      RecordFlat(*it.sub, out);
    else
      out.push_back({it.separator ? 0u : it.id, !(it.state & MF_GRAYED)});
  }
}

void AddQtEntries(QMenu& qm, const CMenu& menu) {
  for (const CMenu::Item& it : menu.m_Items) {
    if (it.separator) {
      qm.addSeparator();
    } else if (it.sub) {
      AddQtEntries(*qm.addMenu(ToQ(it.text)), *it.sub);
    } else {
      QAction* a = qm.addAction(MenuPicture(it.id), ToQ(it.text));
      a->setData(it.id);
      a->setEnabled(!(it.state & MF_GRAYED));
    }
  }
}
}  // namespace

// The answer comes from a prepared responder if there is one, else from a Qt menu, and without a
// display it is 0, as if the menu had been dismissed. The menu is recorded beforehand, so
// PopupMenus reports it even when nothing is chosen.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* target, LPCRECT) {
  CCmdTarget* route = TargetOf(target);
  // A window without command routing (a dialog) shows the entries as the menu holds them.
  if (route) UpdateMenuEntries(*this, route);
  wintest::PopupRecord rec;
  rec.at = POINT{x, y};
  for (const Item& it : m_Items) rec.entries.push_back({it.separator ? 0u : it.id, !(it.state & MF_GRAYED)});
  RecordFlat(*this, rec.all);
  g_PopupRecords.push_back(rec);
  UINT chosen = 0;
  if (!g_PopupResponders.empty()) {
    PopupResponder& r = g_PopupResponders.front();
    // Copied before pop_front, which destroys the element r refers to.
    chosen = r.command;
    if (r.times > 0 && --r.times == 0) g_PopupResponders.pop_front();
    // A greyed entry cannot be chosen.
    int pos = -1;
    CMenu* m = FindCommand(chosen, &pos);
    // A command that isn't in the menu counts as no choice too, so a prepared answer cannot run
    // something the menu didn't offer.
    if (!m || (m->m_Items[static_cast<size_t>(pos)].state & MF_GRAYED)) chosen = 0;
  } else if (!NoDisplay()) {
    RunOnMainThread([&] {
      QMenu menu;
      AddQtEntries(menu, *this);
      QAction* a = menu.exec(QPoint(x, y));
      chosen = a ? a->data().toUInt() : 0;
    });
  }
  if (!chosen) return 0;
  // With TPM_RETURNCMD the caller gets the command id and nothing is posted. Otherwise the result
  // only says that something was chosen, and the command arrives later as WM_COMMAND.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (target && target->m_hWnd) ::PostMessage(target->m_hWnd, WM_COMMAND, chosen, 0);
  return TRUE;
}

// ---- seams (platform/win/seams.h) -------------------------------------------------------------

namespace wintest {

// Answers are used in the order they were given: after (5, 2) and (7, 1) the first two popups get
// command 5 and the third gets 7.
void RespondToPopupMenu(UINT command, int times) { g_PopupResponders.push_back({command, times}); }

std::vector<PopupRecord> PopupMenus() { return g_PopupRecords; }

void ClearPopupMenus() {
  g_PopupRecords.clear();
  g_PopupResponders.clear();
}

bool SendFrameKey(CFrameWnd* frame, const TKeyStroke& key) {
  if (!frame || QApplication::activeModalWidget()) return false;
  UINT table = FrameAccess::AccelTable(frame);
  const AccelTableTemplate* t = table ? FindAccelTable(table) : nullptr;
  if (!t) return false;
  UINT cmd = MatchAccelerator(*t, key);
  if (!cmd) return false;
  frame->RunGatedCommand(cmd);
  return true;  // the key is taken also when the command is disabled
}

// Gives the entries as a user would see them, without building a widget: the update handlers of a
// level run before it is read, and the entries of sub-menus follow in place of their heading. A
// position without a popup gives an empty list.
std::vector<MenuEntryState> OpenFramePopup(CFrameWnd* frame, int pos) {
  std::vector<MenuEntryState> out;
  CMenu* bar = frame ? frame->GetMenu() : nullptr;
  CMenu* popup = bar ? bar->GetSubMenu(pos) : nullptr;
  if (!popup) return out;
  std::function<void(CMenu*)> walk = [&](CMenu* m) {
    UpdateMenuEntries(*m, frame);
    for (const CMenu::Item& it : m->m_Items) {
      if (it.sub) {
        walk(it.sub.get());
        continue;
      }
      out.push_back({it.separator ? 0u : it.id, it.text, !(it.state & MF_GRAYED), (it.state & MF_CHECKED) != 0});
    }
  };
  walk(popup);
  return out;
}

bool PressF1OnMenuEntry(CFrameWnd* frame, UINT command) {
  FrameHost* h = HostOf(frame);
  CMenu* bar = frame ? frame->GetMenu() : nullptr;
  if (!h || !bar) return false;
  h->EnsureChrome();
  // Find the top popup holding the command and open the path to it.
  QMenuBar* qbar = h->menuBar();
  for (QAction* top : qbar->actions()) {
    QMenu* qm = top->menu();
    if (!qm) continue;
    std::function<QMenu*(QMenu*)> open = [&](QMenu* m) -> QMenu* {
      // Opening fires aboutToShow, which fills the menu; read before this, actions would be empty
      // or left from an earlier opening.
      m->popup(QPoint(0, 0));
      for (QAction* a : m->actions()) {
        if (a->menu()) {
          if (QMenu* found = open(a->menu())) return found;
        } else if (a->data().toUInt() == command) {
          // The highlight as the mouse or the arrow keys make it.
          m->setActiveAction(a);
          h->m_hovered = a;
          return m;
        }
      }
      // The command isn't in this branch, so its popup is closed before the search goes on. On the
      // path to a found entry the popups stay open for HelpOnMenuEntry to close.
      m->close();
      return nullptr;
    };
    if (QMenu* m = open(qm)) {
      QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
      QCoreApplication::sendEvent(m, &f1);
      return true;
    }
  }
  return false;
}

// The path is taken as UTF-8. The result is false without a screen, when the grab is empty, or
// when the picture can't be written.
bool GrabScreenPng(LPCTSTR hostPath) {
  bool ok = false;
  RunOnMainThread([&] {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return;
    QPixmap pm = s->grabWindow(0);
    ok = !pm.isNull() && pm.save(QString::fromUtf8(hostPath), "PNG");
  });
  return ok;
}

bool ClickFrameCommand(CFrameWnd* frame, UINT command) { return frame && frame->RunGatedCommand(command); }

bool DragListRow(HWND list, int fromRow, int toRow) {
  bool ok = false;
  RunOnMainThread([&] {
    WinObj* o = LookupObj(list);
    auto* v = o ? qobject_cast<QTreeView*>(o->widget.data()) : nullptr;
    if (!v) return;
    QWidget* vp = v->viewport();
    QRect from = v->visualRect(v->model()->index(fromRow, 0));
    if (!from.isValid()) return;
    QPoint to;
    if (toRow >= 0) {
      QRect r = v->visualRect(v->model()->index(toRow, 0));
      if (!r.isValid()) return;
      to = r.center();
    } else {
      int n = v->model()->rowCount();
      QRect last = v->visualRect(v->model()->index(n - 1, 0));
      // A negative toRow drops below the last row: with its bottom at 59 and a height of 20, the
      // point is at 59 + 40 = 99. The check of fromRow above makes sure that there is a last row.
      to = QPoint(last.center().x(), last.bottom() + 2 * last.height());
    }
    QPoint a = from.center();
    auto send = [&](QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
      QMouseEvent e(t, QPointF(p), QPointF(vp->mapToGlobal(p)), b, bs, Qt::NoModifier);
      QCoreApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    // With a start at y 10, a goal at y 90 and a drag distance of 10, the moves go to 21, 61 and
    // 90. The first is one pixel over the distance and so starts the drag; the others let the
    // window that takes it follow the mouse.
    QPoint mid = a + QPoint(0, (to.y() - a.y()) / 2 + QApplication::startDragDistance() + 1);
    send(QEvent::MouseMove, a + QPoint(0, QApplication::startDragDistance() + 1), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, mid, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    // Says that the events were sent, not that a drag was accepted or a row moved.
    ok = true;
  });
  return ok;
}

}  // namespace wintest
