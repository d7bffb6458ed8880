// Push buttons, check boxes and radio buttons: their widgets, clicks, check state and text.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>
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
      auto* b = new QCheckBox(ToQ(o->text), parent);
      QObject::connect(b, &QCheckBox::clicked, b, [h] { WithObj(h, [](WinObj* c) { NotifyCommand(c, BN_CLICKED); }); });
      return b;
    }
    default: {
      auto* b = new QRadioButton(ToQ(o->text), parent);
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
