// Push buttons, check boxes and radio buttons: their widgets, clicks, check state and text.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdlib>

#include "platform/win/controlfamily.h"

namespace {

// A push button with BS_NOTIFY reports gaining and losing the focus.
class PushButton : public QPushButton {
public:
  PushButton(HWND h, QWidget* p) : QPushButton(p), m_h(h) {}

protected:
  void focusInEvent(QFocusEvent* e) override {
    QPushButton::focusInEvent(e);
    Report(BN_SETFOCUS);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QPushButton::focusOutEvent(e);
    Report(BN_KILLFOCUS);
  }

private:
  void Report(UINT code) {
    WithObj(m_h, [code](WinObj* o) {
      if (o->style & BS_NOTIFY) NotifyCommand(o, code);
    });
  }
  HWND m_h;
};

// Up and Left go to the previous control of the button's group, Down and Right to the next one (a
// group runs from an item with WS_GROUP to the item before the next one), round from the group's
// end to its start, as the platform's dialogs move; a radio button reached so is chosen. True
// when the key was one of the four arrows.
bool MoveInGroup(HWND h, QKeyEvent* e) {
  const int key = e->key();
  if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right) return false;
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) return false;
  WinObj* o = LookupObj(h);
  WinObj* dlg = o ? LookupObj(o->parent) : nullptr;
  if (!dlg) return true;
  const std::vector<HWND>& order = dlg->childOrder;
  const auto at = std::find(order.begin(), order.end(), h);
  if (at == order.end()) return true;
  const int self = static_cast<int>(at - order.begin());
  auto starts = [&](int i) {
    WinObj* c = LookupObj(order[static_cast<size_t>(i)]);
    return c && (c->style & WS_GROUP);
  };
  int first = self;
  while (first > 0 && !starts(first)) --first;
  int end = self + 1;
  while (end < static_cast<int>(order.size()) && !starts(end)) ++end;
  const int count = end - first;
  const int step = key == Qt::Key_Up || key == Qt::Key_Left ? count - 1 : 1;
  for (int k = 1; k < count; ++k) {
    const int i = first + (self - first + step * k) % count;
    WinObj* c = LookupObj(order[static_cast<size_t>(i)]);
    QWidget* w = c ? c->widget.data() : nullptr;
    if (!w || !w->isEnabled() || !w->isVisibleTo(w->window()) || w->focusPolicy() == Qt::NoFocus) continue;
    w->setFocus(step == 1 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (c->ctl == CtlKind::RadioButton)
      if (auto* radio = qobject_cast<QRadioButton*>(w); radio && !radio->isChecked()) radio->click();
    break;
  }
  e->accept();
  return true;
}

// Check boxes and radio buttons: Space as the toolkit has it, the arrows as the platform's dialogs.
template <class Base>
class GroupButton : public Base {
public:
  GroupButton(HWND h, const QString& text, QWidget* p) : Base(text, p), m_h(h) {}

protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (!MoveInGroup(m_h, e)) Base::keyPressEvent(e);
  }

private:
  HWND m_h;
};

}  // namespace

QWidget* CreateButtonControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent) {
  HWND h = o->hwnd;
  switch (item.kind) {
    case CtlKind::PushButton: {
      auto* b = new PushButton(h, parent);
      b->setAutoDefault(false);
      if (item.style & BS_ICON) {
        b->setIcon(IconFor(static_cast<UINT>(std::atoi(o->text))));
      } else {
        b->setText(ToQ(o->text));
      }
      if ((item.style & 0xF) == BS_DEFPUSHBUTTON) b->setDefault(true);
      QObject::connect(b, &QPushButton::clicked, b, [h] { WithObj(h, [](WinObj* c) { NotifyCommand(c, BN_CLICKED); }); });
      return b;
    }
    case CtlKind::CheckBox: {
      auto* b = new GroupButton<QCheckBox>(h, ToQ(o->text), parent);
      QObject::connect(b, &QCheckBox::clicked, b, [h] { WithObj(h, [](WinObj* c) { NotifyCommand(c, BN_CLICKED); }); });
      return b;
    }
    default: {
      auto* b = new GroupButton<QRadioButton>(h, ToQ(o->text), parent);
      QObject::connect(b, &QRadioButton::clicked, b, [h] { WithObj(h, [](WinObj* c) { NotifyCommand(c, BN_CLICKED); }); });
      return b;
    }
  }
}

LRESULT ButtonProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM) {
  QWidget* w = o->widget;
  switch (msg) {
    case BM_GETCHECK:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (auto* cb = qobject_cast<QCheckBox*>(b)) return cb->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE : cb->isChecked();
        return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
      }
      return 0;
    case BM_SETCHECK:
      if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        cb->setTristate(wParam == BST_INDETERMINATE || cb->isTristate());
        cb->setCheckState(wParam == BST_CHECKED ? Qt::Checked : wParam == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
      } else if (auto* rb = qobject_cast<QRadioButton*>(w)) {
        if (rb->group() && !wParam && rb->isChecked()) {
          rb->group()->setExclusive(false);
          rb->setChecked(false);
          rb->group()->setExclusive(true);
        } else {
          rb->setChecked(wParam == BST_CHECKED);
        }
      }
      return 0;
    case BM_CLICK:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        --o->inCode;
        b->click();
        ++o->inCode;
      }
      return 0;
    default:
      return 0;
  }
}

void SetButtonText(WinObj* o, const QString& t) {
  QWidget* w = o->widget;
  if (o->ctl == CtlKind::PushButton && (o->style & BS_BITMAP)) {
    // A picture button shows its bitmap; the text is what a screen reader says.
    w->setAccessibleName(StripMnemonic(t));
    return;
  }
  static_cast<QAbstractButton*>(w)->setText(t);
}

HICON CButton::SetIcon(HICON icon) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* b = qobject_cast<QAbstractButton*>(o->widget)) b->setIcon(IconFor(IconNumber(icon)));
  });
  return nullptr;
}
