// The wrapping menu bar of dialogs: layout over several lines, drawing, keys and mouse.
#include "platform/win/wrapmenubar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionMenuItem>

WrapMenuBar::WrapMenuBar(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);  // only Alt, F10 or a mnemonic bring the keys here
  setAttribute(Qt::WA_NoMouseReplay);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Alt alone and F10 are seen before the focused control gets them.
  qApp->installEventFilter(this);
}

WrapMenuBar::~WrapMenuBar() {
  if (qApp) qApp->removeEventFilter(this);
  // The popups go with the bar; one that is open closes then and must not call back.
  for (QAction* entry : m_entries)
    if (QMenu* menu = entry->menu()) {
      menu->removeEventFilter(this);
      disconnect(menu, nullptr, this, nullptr);
    }
}

QMenu* WrapMenuBar::addMenu(const QString& text) {
  auto* menu = new QMenu(text, this);
  QAction* entry = menu->menuAction();
  m_entries.append(entry);
  connect(menu, &QMenu::aboutToHide, this, [this, menu] { PopupHidden(menu); });
  connect(entry, &QAction::changed, this, [this] { Relayout(); });
  Relayout();
  return menu;
}

QAction* WrapMenuBar::addAction(const QString& text) {
  auto* entry = new QAction(text, this);
  m_entries.append(entry);
  connect(entry, &QAction::changed, this, [this] { Relayout(); });
  Relayout();
  return entry;
}

void WrapMenuBar::clear() {
  // A bar built again keeps the keys on the same place (the entries' states changed); an open
  // popup closes, its entries go.
  ClosePopup();
  const QList<QAction*> old = m_entries;
  m_entries.clear();
  if (!m_keyboard) m_current = -1;
  for (QAction* entry : old) {
    disconnect(entry, nullptr, this, nullptr);
    if (QMenu* menu = entry->menu()) {
      disconnect(menu, nullptr, this, nullptr);
      menu->deleteLater();
    } else {
      entry->deleteLater();
    }
  }
  Relayout();
}

WrapMenuBar::Metrics WrapMenuBar::StyleMetrics() const {
  Metrics m;
  QStyle* s = style();
  m.frame = s->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
  m.hmargin = s->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
  m.vmargin = s->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, this);
  m.spacing = s->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
  return m;
}

QSize WrapMenuBar::EntrySize(QAction* entry) const {
  QStyleOptionMenuItem opt;
  opt.initFrom(this);
  opt.menuItemType = QStyleOptionMenuItem::Normal;
  opt.checkType = QStyleOptionMenuItem::NotCheckable;
  opt.text = entry->text();
  opt.fontMetrics = fontMetrics();
  const QSize text = fontMetrics().size(Qt::TextShowMnemonic, entry->text());
  return style()->sizeFromContents(QStyle::CT_MenuBarItem, &opt, text, this);
}

QList<QRect> WrapMenuBar::Layout(int width, int* lines) const {
  const Metrics m = StyleMetrics();
  QList<QSize> sizes;
  int itemHeight = 0;
  for (QAction* entry : m_entries) {
    sizes.append(EntrySize(entry));
    itemHeight = std::max(itemHeight, sizes.back().height());
  }
  // As on one line of the toolkit's bar; an entry that would pass the right margin starts the
  // next line (the first of a line stays even when it is wider than the bar).
  const int left = m.frame + m.hmargin + m.spacing;
  const int right = width - m.frame - m.hmargin;
  int x = left, y = m.frame + m.vmargin, n = m_entries.isEmpty() ? 0 : 1;
  QList<QRect> rects;
  for (const QSize& sz : sizes) {
    if (x > left && x + sz.width() > right) {
      x = left;
      y += itemHeight;
      ++n;
    }
    rects.append(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1 << 16), QRect(x, y, sz.width(), itemHeight)));
    x += sz.width() + m.spacing;
  }
  if (lines) *lines = n;
  return rects;
}

int WrapMenuBar::lineCount(int width) const {
  int lines = 0;
  Layout(width, &lines);
  return lines;
}

int WrapMenuBar::heightForWidth(int width) const {
  const Metrics m = StyleMetrics();
  int lines = 0;
  const QList<QRect> rects = Layout(width, &lines);
  int height = 0;
  if (!rects.isEmpty()) {
    height = lines * rects.front().height() + style()->styleHint(QStyle::SH_MainWindow_SpaceBelowMenuBar, nullptr, this);
  }
  height += 2 * m.frame + 2 * m.vmargin;
  QStyleOptionMenuItem opt;
  opt.initFrom(this);
  opt.menuRect = rect();
  opt.state = QStyle::State_None;
  opt.menuItemType = QStyleOptionMenuItem::Normal;
  opt.checkType = QStyleOptionMenuItem::NotCheckable;
  return style()->sizeFromContents(QStyle::CT_MenuBar, &opt, QSize(width, height), this).height();
}

QSize WrapMenuBar::sizeHint() const {
  const int w = parentWidget() ? parentWidget()->width() : width();
  return {w, heightForWidth(w)};
}

QSize WrapMenuBar::minimumSizeHint() const { return sizeHint(); }

QRect WrapMenuBar::actionGeometry(QAction* entry) const {
  const int i = static_cast<int>(m_entries.indexOf(entry));
  return i >= 0 && i < m_rects.size() ? m_rects[i] : QRect();
}

QAction* WrapMenuBar::activeAction() const {
  return m_current >= 0 && m_current < m_entries.size() ? m_entries[m_current] : nullptr;
}

void WrapMenuBar::Relayout() {
  m_rects = Layout(width(), nullptr);
  RegrabShortcuts();
  updateGeometry();
  update();
}

// Alt+letter of each entry's mnemonic, in the bar's window.
void WrapMenuBar::RegrabShortcuts() {
  for (int id : m_shortcuts) releaseShortcut(id);
  m_shortcuts.clear();
  for (QAction* entry : m_entries) {
    const QKeySequence key = QKeySequence::mnemonic(entry->text());
    m_shortcuts.append(key.isEmpty() ? 0 : grabShortcut(key));
  }
}

int WrapMenuBar::IndexAt(const QPoint& pos) const {
  for (int i = 0; i < m_rects.size(); ++i)
    if (m_rects[i].contains(pos)) return i;
  return -1;
}

// The next entry after `after` (in bar order, round) whose mnemonic is the letter.
int WrapMenuBar::MnemonicIndex(QChar letter, int after) const {
  const int n = static_cast<int>(m_entries.size());
  for (int k = 1; k <= n; ++k) {
    const int i = (after + k + n) % n;
    const QKeySequence key = QKeySequence::mnemonic(m_entries[i]->text());
    if (!key.isEmpty() && (key[0].key() & ~Qt::KeyboardModifierMask) == QChar(letter).toUpper().unicode()) return i;
  }
  return -1;
}

void WrapMenuBar::EnterBar(int index) {
  if (m_entries.isEmpty()) return;
  if (!m_keyboard) {
    QWidget* focus = QApplication::focusWidget();
    m_focusBefore = focus && focus->window() == window() && focus != this ? focus : nullptr;
    m_keyboard = true;
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::MenuBarFocusReason);
  }
  SetCurrent(index < 0 ? 0 : index);
}

void WrapMenuBar::LeaveBar() {
  m_keyboard = false;
  m_altArmed = false;
  SetCurrent(-1);
  const bool hadFocus = hasFocus();
  setFocusPolicy(Qt::NoFocus);
  if (hadFocus) {
    if (m_focusBefore) m_focusBefore->setFocus(Qt::MenuBarFocusReason);
    else
      for (QWidget* w = window()->nextInFocusChain(); w && w != window(); w = w->nextInFocusChain())
        if (w != this && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
          w->setFocus(Qt::MenuBarFocusReason);
          break;
        }
  }
  m_focusBefore = nullptr;
}

void WrapMenuBar::SetCurrent(int index) {
  if (index == m_current) return;
  m_current = index;
  update();
}

void WrapMenuBar::Activate(int index, bool firstActive) {
  if (index < 0 || index >= m_entries.size()) return;
  SetCurrent(index);
  QAction* entry = m_entries[index];
  if (!entry->isEnabled()) return;
  if (entry->menu()) OpenPopup(index, firstActive);
  else RunCommand(index);
}

void WrapMenuBar::OpenPopup(int index, bool firstActive) {
  QMenu* menu = m_entries[index]->menu();
  if (!menu || !m_entries[index]->isEnabled()) return;
  if (m_open == menu) return;
  if (!m_keyboard && !m_open) {
    // Escape in the popup hands the keys to the bar; they come back here when it is left.
    QWidget* focus = QApplication::focusWidget();
    m_focusBefore = focus && focus->window() == window() && focus != this ? focus : nullptr;
  }
  if (m_open) {
    m_switching = true;
    m_open->hide();
    m_switching = false;
  }
  SetCurrent(index);
  m_escaped = false;
  m_open = menu;
  menu->installEventFilter(this);
  const QRect r = m_rects[index];
  menu->popup(mapToGlobal(layoutDirection() == Qt::RightToLeft ? r.bottomRight() : r.bottomLeft() + QPoint(0, 1)));
  if (firstActive) {
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->isVisible()) {
        menu->setActiveAction(a);
        break;
      }
  }
  update();
}

void WrapMenuBar::ClosePopup() {
  if (!m_open) return;
  QMenu* menu = m_open;
  m_switching = true;
  menu->hide();
  m_switching = false;
  PopupHidden(menu);
}

void WrapMenuBar::RunCommand(int index) {
  QAction* entry = m_entries[index];
  LeaveBar();
  if (entry->isEnabled()) entry->trigger();
}

// Left/Right across the entries, from the end of a line to the start of the next, round.
void WrapMenuBar::Step(int delta) {
  const int n = static_cast<int>(m_entries.size());
  if (!n) return;
  const int from = m_current < 0 ? 0 : m_current;
  const int to = ((from + delta) % n + n) % n;
  if (m_open) OpenPopup(to, true);
  else SetCurrent(to);
}

// A popup closed: by Escape the bar keeps the keys on its entry; by a chosen command or a click
// elsewhere the bar is left. A popup that closes for another one changes nothing.
void WrapMenuBar::PopupHidden(QMenu* menu) {
  if (menu != m_open) return;
  menu->removeEventFilter(this);
  if (m_switching) {
    m_open = nullptr;
    return;
  }
  m_open = nullptr;
  if (m_escaped && m_keyboard) {
    // The keys come to the bar once the popup is gone: closing, it gives the focus back to the
    // control that had it before.
    m_escaped = false;
    m_refocus = true;
    setFocusPolicy(Qt::StrongFocus);
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_refocus = false;
          if (m_keyboard) setFocus(Qt::MenuBarFocusReason);
        },
        Qt::QueuedConnection);
    update();
    return;
  }
  m_escaped = false;
  if (m_keyboard) LeaveBar();
  else SetCurrent(underMouse() ? IndexAt(mapFromGlobal(QCursor::pos())) : -1);
}

bool WrapMenuBar::event(QEvent* e) {
  if (e->type() == QEvent::Shortcut) {
    auto* se = static_cast<QShortcutEvent*>(e);
    const int i = static_cast<int>(m_shortcuts.indexOf(se->shortcutId()));
    if (i >= 0 && se->shortcutId() != 0) {
      m_altArmed = false;
      if (!isEnabled() || !isVisible()) return true;
      // Two entries with one letter: the key goes from one to the next, as in the bar.
      int target = i;
      if (se->isAmbiguous()) {
        const QKeySequence key = QKeySequence::mnemonic(m_entries[i]->text());
        const int next = MnemonicIndex(QChar(key[0].key() & ~Qt::KeyboardModifierMask), m_current);
        if (next >= 0) target = next;
        EnterBar(target);
        return true;
      }
      EnterBar(target);
      Activate(target, true);
      return true;
    }
  }
  return QWidget::event(e);
}

bool WrapMenuBar::eventFilter(QObject* watched, QEvent* e) {
  // The open popup: Left/Right go to the neighbouring entries, the mouse over the bar moves the
  // popup to the entry under it, a click on the bar closes or moves it.
  if (m_open && watched == m_open) {
    switch (e->type()) {
      case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Escape) {
          m_escaped = true;
          m_keyboard = true;
          return false;
        }
        if (ke->key() == Qt::Key_Left) {
          Step(-1);
          return true;
        }
        if (ke->key() == Qt::Key_Right) {
          QAction* a = m_open->activeAction();
          if (a && a->menu() && a->isEnabled()) return false;  // the sub-popup opens
          Step(1);
          return true;
        }
        return false;
      }
      case QEvent::MouseMove: {
        const QPoint pos = mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        const int i = rect().contains(pos) ? IndexAt(pos) : -1;
        if (i >= 0 && i != m_current && m_entries[i]->menu() && m_entries[i]->isEnabled()) OpenPopup(i, false);
        return false;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        const QPoint pos = mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        if (!rect().contains(pos)) return false;
        const int i = IndexAt(pos);
        if (i == m_current || i < 0) {
          m_keyboard = false;
          ClosePopup();
        } else {
          Activate(i, false);
        }
        return true;
      }
      default:
        return false;
    }
  }
  if (!isVisible() || !isEnabled()) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !w->isWidgetType() || w->window() != window()) return false;
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto* ke = static_cast<QKeyEvent*>(e);
      if (ke->key() == Qt::Key_Alt || ke->key() == Qt::Key_Meta) {
        if (ke->key() == Qt::Key_Alt && !ke->isAutoRepeat()) m_altArmed = true;
        return false;
      }
      m_altArmed = false;
      if (ke->key() == Qt::Key_F10 && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_keyboard) LeaveBar();
        else EnterBar(0);
        return true;
      }
      return false;
    }
    case QEvent::KeyRelease: {
      auto* ke = static_cast<QKeyEvent*>(e);
      if (ke->key() != Qt::Key_Alt || ke->isAutoRepeat()) return false;
      const bool armed = m_altArmed;
      m_altArmed = false;
      if (!armed) return false;
      if (m_keyboard) LeaveBar();
      else EnterBar(0);
      return true;
    }
    case QEvent::ShortcutOverride:
      if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Alt) m_altArmed = false;  // Alt+letter
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
      m_altArmed = false;
      if (e->type() == QEvent::MouseButtonPress && m_keyboard && w != this) LeaveBar();
      return false;
    default:
      return false;
  }
}

void WrapMenuBar::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  QRegion empty(rect());
  for (int i = 0; i < m_entries.size() && i < m_rects.size(); ++i) {
    const QRect r = m_rects[i];
    if (!e->rect().intersects(r)) continue;
    empty -= r;
    QAction* entry = m_entries[i];
    QStyleOptionMenuItem opt;
    opt.initFrom(this);
    opt.state = QStyle::State_None;
    if (isEnabled() && entry->isEnabled()) opt.state |= QStyle::State_Enabled;
    else opt.palette.setCurrentColorGroup(QPalette::Disabled);
    opt.fontMetrics = fontMetrics();
    // The entry with the keys or the open popup is drawn pressed: styles that highlight only a
    // pressed entry show it too.
    if (i == m_current) {
      opt.state |= QStyle::State_Selected;
      if (m_open || m_keyboard) opt.state |= QStyle::State_Sunken;
    }
    if (hasFocus() || m_current >= 0) opt.state |= QStyle::State_HasFocus;
    opt.rect = r;
    opt.menuRect = rect();
    opt.menuItemType = QStyleOptionMenuItem::Normal;
    opt.checkType = QStyleOptionMenuItem::NotCheckable;
    opt.text = entry->text();
    opt.icon = entry->icon();
    p.setClipRect(r);
    style()->drawControl(QStyle::CE_MenuBarItem, &opt, &p, this);
  }
  p.setClipping(false);
  if (const int fw = StyleMetrics().frame) {
    QStyleOptionFrame frame;
    frame.rect = rect();
    frame.palette = palette();
    frame.state = QStyle::State_None;
    frame.lineWidth = fw;
    frame.midLineWidth = 0;
    style()->drawPrimitive(QStyle::PE_PanelMenuBar, &frame, &p, this);
  }
  p.setClipRegion(empty);
  QStyleOptionMenuItem area;
  area.palette = palette();
  area.state = QStyle::State_None;
  area.menuItemType = QStyleOptionMenuItem::EmptyArea;
  area.checkType = QStyleOptionMenuItem::NotCheckable;
  area.rect = rect();
  area.menuRect = rect();
  style()->drawControl(QStyle::CE_MenuBarEmptyArea, &area, &p, this);
}

void WrapMenuBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int i = IndexAt(e->position().toPoint());
  if (i < 0) {
    if (m_keyboard) LeaveBar();
    return;
  }
  // A click on the entry whose popup is open closes it.
  if (m_open && i == m_current) {
    m_keyboard = false;
    ClosePopup();
    SetCurrent(i);
    return;
  }
  SetCurrent(i);
  QAction* entry = m_entries[i];
  if (entry->menu() && entry->isEnabled()) OpenPopup(i, false);
}

// A command entry runs when the button comes up over it, as in a menu bar.
void WrapMenuBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int i = IndexAt(e->position().toPoint());
  if (i < 0 || i != m_current || m_entries[i]->menu()) return;
  if (m_entries[i]->isEnabled()) RunCommand(i);
}

void WrapMenuBar::mouseMoveEvent(QMouseEvent* e) {
  if (m_keyboard || m_open) return;
  SetCurrent(IndexAt(e->position().toPoint()));
}

void WrapMenuBar::leaveEvent(QEvent*) {
  if (!m_keyboard && !m_open) SetCurrent(-1);
}

void WrapMenuBar::keyPressEvent(QKeyEvent* e) {
  if (!m_keyboard) {
    e->ignore();
    return;
  }
  switch (e->key()) {
    case Qt::Key_Left:
      Step(layoutDirection() == Qt::RightToLeft ? 1 : -1);
      return;
    case Qt::Key_Right:
      Step(layoutDirection() == Qt::RightToLeft ? -1 : 1);
      return;
    case Qt::Key_Down:
    case Qt::Key_Up:
      if (m_current >= 0 && m_entries[m_current]->menu()) Activate(m_current, true);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Activate(m_current, true);
      return;
    case Qt::Key_Escape:
      LeaveBar();
      return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      LeaveBar();
      return;
    default:
      break;
  }
  // A letter alone chooses the entry with that mnemonic; of several, the next one.
  const QString text = e->text();
  if (text.size() == 1 && text[0].isLetterOrNumber() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    const int first = MnemonicIndex(text[0], m_current);
    if (first >= 0) {
      const int second = MnemonicIndex(text[0], first);
      if (second == first) Activate(first, true);
      else SetCurrent(first);
    }
    return;
  }
}

void WrapMenuBar::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  // The keys went to another control (a click, a mnemonic): the bar is left. Its own popup and
  // the window's activation going to and fro as a popup closes take them only for a while.
  const bool forAWhile = e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason;
  if (m_keyboard && !m_open && !m_refocus && !forAWhile) {
    m_keyboard = false;
    m_focusBefore = nullptr;
    setFocusPolicy(Qt::NoFocus);
    SetCurrent(-1);
  }
}

void WrapMenuBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_rects = Layout(width(), nullptr);
}

void WrapMenuBar::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange || e->type() == QEvent::LayoutDirectionChange)
    Relayout();
}
