// Edit fields: single- and multi-line edits with the platform's Enter, Escape and Tab keys, IP
// address fields of four parts, and the spin arrows that step the number in the edit beside them.
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QAction>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "platform/win/controlfamily.h"

namespace {

class EditLine : public QLineEdit {
public:
  EditLine(HWND h, QWidget* p) : QLineEdit(p), m_h(h) {}

protected:
  void focusInEvent(QFocusEvent* e) override {
    QLineEdit::focusInEvent(e);
    WithObj(m_h, [](WinObj* o) { NotifyCommand(o, EN_SETFOCUS); });
  }
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    WithObj(m_h, [](WinObj* o) { NotifyCommand(o, EN_KILLFOCUS); });
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
      e->ignore();  // the dialog's default and cancel buttons
      return;
    }
    // Ctrl+Home and Ctrl+End go to the start and the end of the text, as Home and End do in one
    // line (Shift extends the selection); the toolkit's line edit has no action for them and
    // would keep the selection, so that the next key replaced the whole text.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Home || e->key() == Qt::Key_End) &&
        (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
      const bool mark = (mods & Qt::ShiftModifier) != 0;
      if (e->key() == Qt::Key_Home)
        home(mark);
      else
        end(mark);
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
  // The context menu's entries act as their keys do: its paste is the paste of Ctrl+V.
  void contextMenuEvent(QContextMenuEvent* e) override {
    QMenu* menu = createStandardContextMenu();
    // The entry is known by the toolkit's own text of it (translated as the menu shows it).
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction* a : menu->actions()) {
      if (!a->text().startsWith(pasteText)) continue;
      QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
      QObject::connect(a, &QAction::triggered, this, [this] { MenuPaste(); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
  }
  virtual void MenuPaste() { paste(); }

private:
  HWND m_h;
};

// Multi-line edit: Enter goes to the default button unless the edit wants it; Ctrl+Enter always
// gives a new line.
class EditBox : public QPlainTextEdit {
public:
  EditBox(HWND h, QWidget* p, bool wantReturn) : QPlainTextEdit(p), m_h(h), m_wantReturn(wantReturn) {}
  int maxLength = 0;

protected:
  void keyPressEvent(QKeyEvent* e) override {
    bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & Qt::ControlModifier)) {
      if (!isReadOnly()) insertPlainText("\n");
      return;
    }
    if ((enter && !m_wantReturn) || e->key() == Qt::Key_Escape) {
      e->ignore();
      return;
    }
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
      e->ignore();
      if (e->key() == Qt::Key_Tab)
        focusNextChild();
      else
        focusPreviousChild();
      return;
    }
    QPlainTextEdit::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusInEvent(e);
    WithObj(m_h, [](WinObj* o) { NotifyCommand(o, EN_SETFOCUS); });
  }
  void focusOutEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusOutEvent(e);
    WithObj(m_h, [](WinObj* o) { NotifyCommand(o, EN_KILLFOCUS); });
  }

private:
  HWND m_h;
  bool m_wantReturn;
};

class IpField;

// One of the four parts of an IP address field: its keys are the field's first, and Tab leaves the
// whole field, which is one stop of the dialog's Tab order.
class IpPart : public EditLine {
public:
  IpPart(HWND h, IpField* field, int index, QWidget* p) : EditLine(h, p), m_field(field), m_index(index) {}

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  void MenuPaste() override;

private:
  IpField* m_field;
  int m_index;
};

constexpr int kIpPartMax = 255;

// A part's text as the field holds it: digits, at most 255.
QString ClampedPart(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok);
  return ok && v > kIpPartMax ? QString::number(kIpPartMax) : text;
}

class IpField : public QWidget {
public:
  IpField(HWND h, QWidget* p) : QWidget(p) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
      auto* e = new IpPart(h, this, i, this);
      e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), e));
      e->setAlignment(Qt::AlignCenter);
      e->setFrame(false);
      // Only the first part is reached by Tab; Tab in any part leaves the field.
      if (i > 0) e->setFocusPolicy(Qt::ClickFocus);
      parts[i] = e;
      lay->addWidget(e);
      if (i < 3) lay->addWidget(new QLabel(".", this));
      QObject::connect(e, &QLineEdit::textChanged, this, [h] { WithObj(h, [](WinObj* o) { NotifyCommand(o, EN_CHANGE); }); });
      QObject::connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) {
        // A value above 255 becomes 255 as it is typed or pasted.
        if (ClampedPart(t) != t) parts[i]->setText(ClampedPart(t));
        if (parts[i]->text().size() == 3 && i < 3) EnterPart(i + 1);
      });
    }
    setFocusProxy(parts[0]);
    setAutoFillBackground(true);
  }
  QLineEdit* parts[4];

  // The part i takes the caret with its text selected, as a person typing on expects.
  void EnterPart(int i) {
    parts[i]->setFocus(Qt::TabFocusReason);
    parts[i]->selectAll();
  }
  // The part i takes the caret at its start or end, nothing selected.
  void CaretInto(int i, bool atEnd) {
    parts[i]->setFocus(atEnd ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    parts[i]->deselect();
    parts[i]->setCursorPosition(atEnd ? static_cast<int>(parts[i]->text().size()) : 0);
  }
  void ClampPart(int i) {
    const QString t = parts[i]->text();
    if (ClampedPart(t) != t) parts[i]->setText(ClampedPart(t));
  }

  // Tab and Shift+Tab go to the next or previous tab stop outside the field.
  void Leave(bool next) {
    QWidget* from = next ? parts[3] : parts[0];
    for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
      if (w == this || isAncestorOf(w) || w->window() != window()) continue;
      if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window()) || !w->isEnabled()) continue;
      if (w->focusProxy()) continue;  // its proxy has a place of its own in the chain
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }

  // The keys the platform's address field gives its parts. "." or a blank goes on to the next part
  // when the part holds text, the caret is not at its start and nothing is selected; Right at a
  // part's end and Left at its start cross into the neighbouring part; Backspace at a part's start
  // deletes the last digit of the previous part and goes there; a pasted dotted address fills the
  // parts from the first on, each part at most 255. True when the key was taken.
  bool PartKey(int i, QKeyEvent* e) {
    QLineEdit* part = parts[i];
    const bool plain = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    const bool atStart = part->cursorPosition() == 0 && !part->hasSelectedText();
    const bool atEnd = part->cursorPosition() == part->text().size() && !part->hasSelectedText();
    if (e->text() == QLatin1String(".") || e->text() == QLatin1String(" ")) {
      if (i < 3 && !part->text().isEmpty() && part->cursorPosition() > 0 && !part->hasSelectedText()) EnterPart(i + 1);
      return true;  // no digit of a part
    }
    if (plain && e->key() == Qt::Key_Right && atEnd && i < 3) {
      CaretInto(i + 1, false);
      return true;
    }
    if (plain && e->key() == Qt::Key_Left && atStart && i > 0) {
      CaretInto(i - 1, true);
      return true;
    }
    if (e->key() == Qt::Key_Backspace && atStart && i > 0) {
      QString before = parts[i - 1]->text();
      if (!before.isEmpty()) {
        before.chop(1);
        parts[i - 1]->setText(before);
      }
      CaretInto(i - 1, true);
      return true;
    }
    if (e->matches(QKeySequence::Paste)) return PasteAddress();
    return false;
  }

  // A dotted address on the clipboard fills the parts from the first on (text without a dot goes
  // into the part as typed: false). True when the paste was taken, also when it pasted nothing
  // because the text is no address.
  bool PasteAddress() {
    const QString text = QApplication::clipboard() ? QApplication::clipboard()->text().trimmed() : QString();
    if (!text.contains('.')) return false;
    const QStringList given = text.split('.');
    if (given.size() > 4) return true;
    QString values[4];
    for (int k = 0; k < given.size(); ++k) {
      const QString g = given[k].trimmed();
      bool ok = false;
      g.toUInt(&ok);
      if (!ok || g.size() > 3 || g.startsWith('+')) return true;  // no address: nothing pasted
      values[k] = ClampedPart(QString::number(g.toUInt()));
    }
    for (int k = 0; k < 4; ++k) parts[k]->setText(values[k]);
    EnterPart(std::min(3, static_cast<int>(given.size()) - 1));
    return true;
  }
};

void IpPart::keyPressEvent(QKeyEvent* e) {
  if (m_field->PartKey(m_index, e)) return;
  EditLine::keyPressEvent(e);
}

void IpPart::focusOutEvent(QFocusEvent* e) {
  m_field->ClampPart(m_index);
  EditLine::focusOutEvent(e);
}

// The menu's paste is Ctrl+V's: a dotted address fills the parts, other text goes into the part.
void IpPart::MenuPaste() {
  if (!m_field->PasteAddress()) EditLine::MenuPaste();
}

bool IpPart::focusNextPrevChild(bool next) {
  m_field->Leave(next);
  return true;
}

class SpinArrows : public QWidget {
public:
  SpinArrows(HWND h, QWidget* p) : QWidget(p), m_h(h) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    up->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    down->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lay->addWidget(up);
    lay->addWidget(down);
    QObject::connect(up, &QToolButton::clicked, this, [this] { Step(+1); });
    QObject::connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
    setFocusPolicy(Qt::NoFocus);
  }
  int pos = 0;
  void Step(int delta);

private:
  HWND m_h;
};

void SpinArrows::Step(int delta) {
  WinObj* o = LookupObj(m_h);
  if (!o) return;
  struct {
    NMHDR hdr;
    int iPos;
    int iDelta;
  } nm{};
  nm.hdr.code = UDN_DELTAPOS;
  nm.iPos = pos;
  nm.iDelta = delta;
  if (NotifyParent(o, &nm.hdr)) return;
  if (!(o = LookupObj(m_h))) return;
  int lo = std::min(o->range->rangeLo, o->range->rangeHi), hi = std::max(o->range->rangeLo, o->range->rangeHi);
  int step = o->range->rangeLo > o->range->rangeHi ? -nm.iDelta : nm.iDelta;
  pos = std::max(lo, std::min(hi, pos + step));
  if ((o->style & UDS_SETBUDDYINT) && o->range->buddy) {
    CString s;
    s.Format("%d", pos);
    SetWindowText(o->range->buddy, s);
  }
}

}  // namespace

QWidget* CreateEditControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent) {
  HWND h = o->hwnd;
  switch (item.kind) {
    case CtlKind::Spin: {
      auto* s = new SpinArrows(h, parent);
      o->range->rangeLo = 100;  // the platform's default range runs downwards
      o->range->rangeHi = 0;
      if (item.style & UDS_AUTOBUDDY) {
        WinObj* dlg = LookupObj(o->parent);
        if (dlg && !dlg->childOrder.empty()) o->range->buddy = dlg->childOrder.back();
      }
      return s;
    }
    case CtlKind::IPAddress:
      return new IpField(h, parent);
    default: {
      if (item.style & ES_MULTILINE) {
        auto* e = new EditBox(h, parent, (item.style & ES_WANTRETURN) != 0);
        e->setReadOnly(item.style & ES_READONLY);
        e->setPlainText(ToQ(o->text));
        e->setLineWrapMode((item.style & WS_HSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [h, e] {
          if (e->maxLength > 0 && e->toPlainText().toUtf8().size() > e->maxLength) {
            e->undo();
            return;
          }
          WithObj(h, [](WinObj* c) { NotifyCommand(c, EN_CHANGE); });
        });
        return e;
      }
      auto* e = new EditLine(h, parent);
      e->setReadOnly(item.style & ES_READONLY);
      if (item.style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
      if (item.style & ES_NUMBER) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
      if (item.style & ES_RIGHT) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      else if (item.style & ES_CENTER) e->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
      e->setText(ToQ(o->text));
      QObject::connect(e, &QLineEdit::textChanged, e, [h] { WithObj(h, [](WinObj* c) { NotifyCommand(c, EN_CHANGE); }); });
      return e;
    }
  }
}

LRESULT EditProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam) {
  QWidget* w = o->widget;
  switch (msg) {
    case EM_SETSEL:
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        int len = static_cast<int>(e->text().size());
        int s = static_cast<int>(wParam), t = static_cast<int>(lParam);
        if (s == -1) {
          e->deselect();
        } else {
          if (t < 0 || t > len) t = len;
          if (s > len) s = len;
          e->setSelection(s, t - s);
        }
      } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        if (static_cast<int>(wParam) == 0 && static_cast<int>(lParam) == -1) e->selectAll();
      }
      return 0;
    case EM_REPLACESEL:
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->insert(ToQ(reinterpret_cast<const char*>(lParam)));
      else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->insertPlainText(ToQ(reinterpret_cast<const char*>(lParam)).replace("\r\n", "\n"));
      return 0;
    case EM_LIMITTEXT:
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
      else if (auto* e = dynamic_cast<EditBox*>(w)) e->maxLength = static_cast<int>(wParam);
      return 0;
    case EM_SETREADONLY:
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(wParam != 0);
      else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setReadOnly(wParam != 0);
      return TRUE;
    default:
      return 0;
  }
}

std::optional<QString> EditShownText(WinObj* o) {
  QWidget* w = o->widget;
  if (o->ctl == CtlKind::IPAddress) {
    if (auto* ip = static_cast<IpField*>(w)) {
      QStringList parts;
      for (auto* p : ip->parts) parts << (p->text().isEmpty() ? "0" : ClampedPart(p->text()));
      return parts.join('.');
    }
    return std::nullopt;
  }
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText().replace("\n", "\r\n");
  return std::nullopt;
}

void SetEditText(WinObj* o, const QString& t) {
  QWidget* w = o->widget;
  if (o->ctl == CtlKind::IPAddress) {
    auto* ip = static_cast<IpField*>(w);
    QStringList parts = t.split('.');
    for (int i = 0; i < 4; ++i) ip->parts[i]->setText(i < parts.size() ? ClampedPart(parts[i].trimmed()) : QString());
    return;
  }
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    if (e->text() == t) {
      NotifyCommand(o, EN_CHANGE);  // the platform reports a set text even when it is equal
    } else {
      e->setText(t);
    }
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    QString plain = t;
    plain.replace("\r\n", "\n");
    e->setPlainText(plain);
  }
}

// Spin.
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    o->range->rangeLo = lower;
    o->range->rangeHi = upper;
  });
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
  lower = upper = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    lower = o->range->rangeLo;
    upper = o->range->rangeHi;
  });
}
int CSpinButtonCtrl::SetPos32(int pos) {
  int old = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    auto* s = static_cast<SpinArrows*>(o->widget.data());
    old = s->pos;
    int lo = std::min(o->range->rangeLo, o->range->rangeHi), hi = std::max(o->range->rangeLo, o->range->rangeHi);
    s->pos = std::max(lo, std::min(hi, pos));
    if ((o->style & UDS_SETBUDDYINT) && o->range->buddy) {
      CString t;
      t.Format("%d", s->pos);
      ::SetWindowText(o->range->buddy, t);
    }
  });
  return old;
}
int CSpinButtonCtrl::GetPos32(BOOL* error) const {
  int pos = 0;
  if (error) *error = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    auto* s = static_cast<SpinArrows*>(o->widget.data());
    pos = s->pos;
    if ((o->style & UDS_SETBUDDYINT) && o->range->buddy) {  // the buddy's text is the position
      BOOL ok = FALSE;
      CString t = GetWindowTextString(o->range->buddy);
      char* end = nullptr;
      long v = std::strtol(t.GetString(), &end, 10);
      ok = !t.IsEmpty() && end && *end == 0;
      if (ok) pos = s->pos = static_cast<int>(v);
      if (error) *error = !ok;
    }
  });
  return pos;
}
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  OnCtl(m_hWnd, [&](WinObj* o) { o->range->buddy = buddy ? buddy->m_hWnd : nullptr; });
  return nullptr;
}

// IP address.
void CIPAddressCtrl::SetAddress(DWORD address) {
  CString s;
  s.Format("%u.%u.%u.%u", (address >> 24) & 255, (address >> 16) & 255, (address >> 8) & 255, address & 255);
  SetWindowText(s);
}
int CIPAddressCtrl::GetAddress(DWORD& address) const {
  int filled = 0;
  address = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (o->ctl != CtlKind::IPAddress) return;
    auto* ip = static_cast<IpField*>(o->widget.data());
    for (int i = 0; i < 4; ++i) {
      QString t = ip->parts[i]->text();
      if (!t.isEmpty()) ++filled;
      address = (address << 8) | std::min<DWORD>(t.toUInt(), kIpPartMax);
    }
  });
  return filled;
}
int CIPAddressCtrl::GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const {
  DWORD a = 0;
  int n = GetAddress(a);
  f0 = static_cast<BYTE>(a >> 24);
  f1 = static_cast<BYTE>(a >> 16);
  f2 = static_cast<BYTE>(a >> 8);
  f3 = static_cast<BYTE>(a);
  return n;
}
BOOL CIPAddressCtrl::IsBlank() const {
  DWORD a;
  return GetAddress(a) == 0;
}
void CIPAddressCtrl::ClearAddress() {
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (o->ctl != CtlKind::IPAddress) return;
    for (auto* p : static_cast<IpField*>(o->widget.data())->parts) p->clear();
  });
}
