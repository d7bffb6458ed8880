// Dialogs from templates: building, the modal loop, keys, and the dialog data exchange.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/win/appframe.h"
#include "platform/win/controls.h"
#include "platform/win/internal.h"
#include "platform/win/ctlcolor.h"
#include "platform/win/picture.h"
#include "platform/win/msgbox.h"

namespace {

// Builds dialogs and property sheets from templates as Qt widgets and runs them by window
// messages. BuildDialog makes the dialog object, its widget and its controls; RunModal and
// CDialog::Create then send WM_INITDIALOG, show the window and, for a modal one, run an event
// loop. Keys, close requests and resizes enter through DialogWidget and go on as messages.
// EndDialog stores a result and quits the loop, after which RunModal destroys the window and
// returns the result. Values pass between members and controls in DoDataExchange, where a failed
// check throws back to UpdateData.
class DialogWidget : public QDialog {
public:
  DialogWidget(HWND h, QWidget* parent) : QDialog(parent), m_hwnd(h) {}

protected:
  // Turns Escape and Enter into WM_COMMAND, so that they run the same code as the buttons. They
  // are not passed to QDialog, whose own handling would act on the widget without the dialog
  // object knowing.
  void keyPressEvent(QKeyEvent* e) override {
    WinObj* o = LookupObj(m_hwnd);
    if (!o) return;
    if (o->parent && (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
      // Qt offers an ignored key event to the parent widget next, and so it climbs from the page
      // to the sheet.
      e->ignore();  // a property page: its sheet has the buttons
      return;
    }
    switch (e->key()) {
      case Qt::Key_Escape:
        SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        // Enter presses the focused push button before the default button is considered. The
        // window check keeps a button of another window from being clicked.
        if (auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget() ? QApplication::focusWidget() : focusWidget())) {
          if (b->window() == this) {
            b->click();
            return;
          }
        }
        // Without a default button Enter counts as IDOK, even when the dialog has no control of
        // that id; the message then carries a null control handle.
        int id = o->dialog->defId ? o->dialog->defId : IDOK;
        WinObj* btn = ChildById(m_hwnd, id);
        // A disabled default button swallows Enter, so the key cannot start an action the dialog
        // has switched off.
        if (btn && btn->widget && !btn->widget->isEnabled()) return;
        SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(btn ? btn->hwnd : nullptr));
        return;
      }
      case Qt::Key_F1: {
        HELPINFO hi{};
        hi.cbSize = sizeof hi;
        hi.iContextType = HELPINFO_WINDOW;
        HWND f = GetFocus();
        // With no focused control the help request is about the dialog itself, with control id 0.
        hi.hItemHandle = f ? f : m_hwnd;
        hi.iCtrlId = f ? GetDlgCtrlID(f) : 0;
        SendMessage(m_hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
        return;
      }
      default:
        QDialog::keyPressEvent(e);
    }
  }
  // A right click that no control used: WM_CONTEXTMENU with the control under the mouse (or the
  // dialog) and the screen position.
  void contextMenuEvent(QContextMenuEvent* e) override {
    QWidget* under = childAt(e->pos());
    HWND target = under ? HandleOfWidget(under) : m_hwnd;
    SendMessage(m_hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target ? target : m_hwnd),
                MAKELPARAM(e->globalPos().x(), e->globalPos().y()));
  }
  void closeEvent(QCloseEvent* e) override {
    // The event is refused first, so Qt leaves the window open. Whether the dialog ends depends on
    // what it does with WM_CLOSE.
    e->ignore();
    WinObj* o = LookupObj(m_hwnd);
    if (o && !DialogCloseRefused(o)) SendMessage(m_hwnd, WM_CLOSE, 0, 0);
  }
  // A resizable dialog asks for its minimum size before it shows and reports its sizes.
  void showEvent(QShowEvent* e) override {
    if (Resizable()) QueryMinMax(this, m_hwnd);
    QDialog::showEvent(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QDialog::resizeEvent(e);
    if (!Resizable()) return;
    const QSize c = e->size();
    SendMessage(m_hwnd, WM_SIZE, isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(c.width()), static_cast<WORD>(c.height())));
  }

public:
  // WM_GETMINMAXINFO to the dialog; the minimum tracking size it gives is a window size.
  static void QueryMinMax(QWidget* w, HWND h) {
    // Zeroed, so a dialog that does not answer the message ends up with a minimum size of 0 by 0.
    MINMAXINFO mm{};
    const QRect screen = w->screen() ? w->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    mm.ptMaxSize = POINT{screen.width(), screen.height()};
    mm.ptMaxTrackSize = POINT{screen.width(), screen.height()};
    SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    // Qt's minimum size leaves out the window frame, which the tracking size includes. If the
    // frame adds 16 by 39 pixels, a tracking size of 400 by 300 becomes a widget minimum of 384 by
    // 261.
    const QSize frame = w->frameGeometry().size() - w->size();
    w->setMinimumSize(std::max(0, static_cast<int>(mm.ptMinTrackSize.x) - frame.width()),
                      std::max(0, static_cast<int>(mm.ptMinTrackSize.y) - frame.height()));
  }

private:
  bool Resizable() const {
    WinObj* o = LookupObj(m_hwnd);
    return o && (o->style & WS_THICKFRAME);
  }

private:
  HWND m_hwnd;
};

// Built-in prompts for ids that the string resources do not supply; null for an id that has none
// here either.
const char* LayerString(UINT id) {
  switch (id) {
    case AFX_IDP_PARSE_INT: return "Bitte geben Sie einen Integer-Wert ein.";
    case AFX_IDP_PARSE_REAL: return "Bitte geben Sie eine Zahl ein.";
    case AFX_IDP_PARSE_INT_RANGE: return "Bitte geben Sie einen Integer-Wert zwischen %1 und %2 ein.";
    case AFX_IDP_PARSE_REAL_RANGE: return "Bitte geben Sie eine Zahl zwischen %1 und %2 ein.";
    case AFX_IDP_PARSE_STRING_SIZE: return "Bitte geben Sie nicht mehr als %1 Zeichen ein.";
    case AFX_IDP_PARSE_RADIO_BUTTON: return "Bitte wählen Sie eine Schaltfläche aus.";
    case AFX_IDP_PARSE_BYTE: return "Bitte geben Sie einen Integer-Wert zwischen 0 und 255 ein.";
    case AFX_IDP_PARSE_UINT: return "Bitte geben Sie einen positiven Integer-Wert ein.";
    case AFX_IDP_PARSE_DATETIME: return "Bitte geben Sie ein gültiges Datum und eine gültige Uhrzeit ein.";
    default: return nullptr;
  }
}

// The resource text goes before the built-in one, and an id known to neither gives an empty text.
// With "1" and "10" the built-in integer range prompt ends in "zwischen 1 und 10 ein."; a null
// argument leaves its placeholder standing.
CString PromptText(UINT id, const char* a1 = nullptr, const char* a2 = nullptr) {
  CString s;
  if (!s.LoadString(id)) s = LayerString(id) ? LayerString(id) : "";
  if (a1) s.Replace("%1", a1);
  if (a2) s.Replace("%2", a2);
  return s;
}

// A modal dialog or property sheet ended from outside (a run's break-off) ends as by its cancel,
// also before its loop runs.
void EndModalDialogAsCancelled(HWND h) {
  WinObj* e = LookupObj(h);
  if (!e) return;
  // Before the loop exists there is nothing to quit, so the flag carries the request: RunModal and
  // the sheet's DoModal test it before they start their loop.
  e->dialog->ended = true;
  e->dialog->result = IDCANCEL;
  if (e->dialog->loop) e->dialog->loop->quit();
}

}  // namespace

// ---- building ----
// The main window's widget when it is on the screen.
static QWidget* MainWindowWidget() {
  CWnd* main = AfxGetMainWnd();
  QWidget* w = main && main->m_hWnd ? TopWidgetOf(main->m_hWnd) : nullptr;
  // A hidden main window counts as none; the dialog is then centred on the screen and not over a
  // window nobody sees.
  return w && w->isVisible() ? w : nullptr;
}

// A new dialog is placed before its initialisation, as the platform places it: centred over its
// owner (on the screen without one), inside the screen. A dialog that sizes or moves itself in
// WM_INITDIALOG starts from there and keeps its place next to its owner.
static void PlaceOverOwner(QWidget* w, QWidget* owner) {
  QScreen* screen = owner && owner->screen() ? owner->screen() : w->screen();
  const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QRect area = owner ? owner->frameGeometry() : avail;
  QPoint at = area.center() - QPoint(w->width() / 2, w->height() / 2);
  // On a screen from 0 to 1919 a dialog 400 pixels wide gets an x between 0 and 1520. The left and
  // top limits are applied last, so a dialog larger than the screen keeps its upper left corner on
  // it.
  at.setX(std::max(avail.left(), std::min(at.x(), avail.right() + 1 - w->width())));
  at.setY(std::max(avail.top(), std::min(at.y(), avail.bottom() + 1 - w->height())));
  w->move(at);
}

// Horizontal units are quarters of baseX, vertical ones eighths of baseY. Sizes are differences of
// rounded edges, so neighbours meet without gap or overlap: with baseX 6, an item at x 1 with
// width 1 runs from pixel 2 to 3, and an item at x 2 starts at 3. Rounding the width alone would
// give 2.
QRect DluToPixels(const WinObj* dlg, int x, int y, int cx, int cy) {
  auto mx = [&](int v) { return static_cast<int>(std::lround(v * dlg->dialog.Peek().baseX / 4.0)); };
  auto my = [&](int v) { return static_cast<int>(std::lround(v * dlg->dialog.Peek().baseY / 8.0)); };
  return QRect(mx(x), my(y), mx(x + cx) - mx(x), my(y + cy) - my(y));
}

// Makes the object, widget and controls but neither shows the window nor sends WM_INITDIALOG; the
// callers do that. Null means no handle was left for the dialog, while a control without a handle
// is merely left out. The template is kept by pointer, so it must outlive the dialog.
WinObj* BuildDialog(CDialog* dlg, const DlgTemplate* tmpl, HWND parent, bool modal) {
  auto* o = new WinObj;
  o->kind = ObjKind::Dialog;
  o->dialog->tmpl = tmpl;
  o->dialog->templateId = tmpl->id;
  o->style = tmpl->style;
  o->parent = nullptr;  // the owner is no parent: WM_HELP of a top-level dialog goes to the hook
  o->text = tmpl->caption ? tmpl->caption : "";
  if (!AllocHandle(o)) {
    delete o;
    return nullptr;
  }
  QWidget* owner = parent ? TopWidgetOf(parent) : nullptr;
  if (modal && !owner) owner = MainWindowWidget();  // as the platform: a dialog without owner gets the main window
  auto* w = new DialogWidget(o->hwnd, owner);
  w->setProperty("qapt_hwnd", QVariant::fromValue<uint>(HwndToValue(o->hwnd)));
  w->setWindowTitle(ToQ(o->text));
  QFont font = QApplication::font();
  if (tmpl->fontSize > 0) font.setPointSize(tmpl->fontSize);
  w->setFont(font);
  QFontMetrics fm(font);
  int avg = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The average letter width, rounded: 52 letters measuring 312 pixels give 312 / 26 = 12, and (12
  // + 1) / 2 = 6. DluToPixels depends on both bases, so they are set before the first conversion.
  o->dialog->baseX = (avg / 26 + 1) / 2;
  o->dialog->baseY = fm.height();
  QRect size = DluToPixels(o, 0, 0, tmpl->cx, tmpl->cy);
  if (tmpl->style & WS_THICKFRAME) {
    // Resized by its frame and by the size grip in the lower right corner.
    w->resize(size.size());
    w->setSizeGripEnabled(true);
    if (tmpl->style & WS_MAXIMIZEBOX) w->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  } else {
    w->setFixedSize(size.size());
  }
  // A modal dialog disables its owner (and the owner's owners) alone: the other top-level windows,
  // such as a modeless window a run opened, go on taking input. One without any owner blocks no
  // other window, and is still the modal window the layer's boxes and focus look for.
  if (modal) w->setWindowModality(Qt::WindowModal);
  PlaceOverOwner(w, owner);
  o->widget = w;
  if (dlg) {
    // Must be set before ApplyCtlColor below, which asks nothing of a dialog without a receiver.
    o->receiver = dlg;
    dlg->m_hWnd = o->hwnd;
  }
  QButtonGroup* group = nullptr;
  int groupFirst = 0;
  for (int i = 0; i < tmpl->itemCount; ++i) {
    const DlgItemTemplate& item = tmpl->items[i];
    auto* c = new WinObj;
    c->kind = ObjKind::Control;
    c->ctl = item.kind;
    c->id = item.id;
    c->style = item.style;
    c->parent = o->hwnd;
    c->text = item.text ? item.text : "";
    // WS_GROUP on an item of whatever kind closes the running radio group. Radio buttons 10
    // (WS_GROUP), 11 and 12 (WS_GROUP) form two groups: 10 and 11 with groupFirst 10, and 12 alone
    // with groupFirst 12.
    if (item.style & WS_GROUP) group = nullptr;
    if (item.kind == CtlKind::RadioButton) {
      if (!group) {
        group = new QButtonGroup(w);
        groupFirst = item.id;
      }
      c->radio->groupFirst = groupFirst;
    } else if (item.style & WS_GROUP) {
      group = nullptr;
    }
    if (!AllocHandle(c)) {
      delete c;
      continue;
    }
    QWidget* cw = CreateControlWidget(c, item, w);
    c->widget = cw;
    cw->setProperty("qapt_hwnd", QVariant::fromValue<uint>(HwndToValue(c->hwnd)));
    cw->setGeometry(DluToPixels(o, item.x, item.y, item.cx, item.cy));
    if (item.style & WS_DISABLED) cw->setEnabled(false);
    if (item.style & WS_NOTVISIBLE) cw->hide();
    if (item.kind == CtlKind::RadioButton && group) group->addButton(static_cast<QAbstractButton*>(cw));
    // The button type sits in the low four bits of the style. Should several push buttons have
    // this type, the last one in the template becomes the default.
    if (item.kind == CtlKind::PushButton && (item.style & 0xF) == BS_DEFPUSHBUTTON) o->dialog->defId = item.id;
    // Keeps template order, on which the first focus and the radio index in DDX_Radio rest.
    o->childOrder.push_back(c->hwnd);
  }
  InstallDialogKeyFilter();
  // The statics take the colours the dialog gives them.
  ApplyCtlColor(o);
  return o;
}

static void FocusFirstTabStop(WinObj* o) {
  for (HWND h : o->childOrder) {
    WinObj* c = LookupObj(h);
    // isHidden tells whether the control itself was hidden, whatever the state of the dialog
    // around it.
    if (c && c->widget && c->widget->isEnabled() && !c->widget->isHidden() && c->widget->focusPolicy() != Qt::NoFocus) {
      c->widget->setFocus(Qt::TabFocusReason);
      // An edit given the focus by the dialog shows its whole text selected, so that typing
      // replaces it (the focus event itself may come later, when the window is activated).
      if (auto* line = qobject_cast<QLineEdit*>(c->widget)) line->selectAll();
      return;
    }
  }
}

// ---- CDialog ----
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_nIDHelp(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

// One static map for the class, without entries of its own: it links derived maps to CWnd's, and
// OnCommand deals with IDOK and IDCANCEL.
const MessageMap* CDialog::GetMessageMap() const {
  static const MessageMap map(CWnd::GetMessageMap(), {});
  return &map;
}

// CWnd goes first, so a command it has handled does not also end the dialog. Notifications other
// than a click are left unhandled, even from a control whose id is IDOK or IDCANCEL.
BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    OnOK();
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The answer of OnInitDialog travels back through DispatchToObj as the focus decision of
  // RunModal and Create.
  if (msg == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CDialog::OnInitDialog() {
  // Copies the members into the controls, so an override that prepares members does so before
  // calling this one.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed exchange keeps the dialog open, with its result not yet set, so the user can correct
  // the input.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Records the result and stops the loop; the window is destroyed later by RunModal, so handlers
// still running keep a valid dialog. Without a loop, as in a modeless dialog or during
// WM_INITDIALOG, the widget is hidden.
void CDialog::EndDialog(int result) {
  HWND h = m_hWnd;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(h);
        if (!o) return;
        o->dialog->ended = true;
        o->dialog->result = result;
        if (o->dialog->loop) {
          o->dialog->loop->quit();
        } else if (o->widget) {
          o->widget->hide();
        }
      },
      h);
}

// Runs DoDataExchange in the given direction and turns a CUserException into FALSE. Members
// exchanged before the failing one keep their new values, as nothing is rolled back. OnDataLoaded
// follows only a load that succeeded.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  BOOL ok = FALSE;
  if (!::IsWindow(m_hWnd)) return FALSE;  // no controls to exchange with
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(m_hWnd);
        CDataExchange dx(this, saveAndValidate);
        if (!saveAndValidate) {
          ++m_loading;
          // Marks the changes that loading makes in the controls as not coming from the user.
          // Counting lets a nested load finish without ending the outer one's suppression.
          if (o) ++o->dialog->suppressNotify;
        }
        try {
          DoDataExchange(&dx);
          ok = TRUE;
        } catch (CUserException&) {
          ok = FALSE;
        }
        if (!saveAndValidate) {
          --m_loading;
          // Looked up again, because the exchange may have destroyed the dialog.
          if ((o = LookupObj(m_hWnd))) --o->dialog->suppressNotify;
          if (ok) OnDataLoaded();
        }
      },
      m_hWnd);
  return ok;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) ::SetFocus(control->m_hWnd);
}

void CDialog::NextDlgCtrl() {
  RunOnMainThread([&] {
    if (QWidget* w = WidgetOf(m_hWnd)) {
      QWidget* f = w->focusWidget();
      // Moves on from the widget that holds the dialog's focus; if there is none, nothing happens.
      if (f) f->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    }
  });
}

void CDialog::SetDefID(UINT id) {
  RunOnMainThread([&] {
    if (WinObj* o = LookupObj(m_hWnd)) o->dialog->defId = static_cast<int>(id);
  });
}

DWORD CDialog::GetDefID() const {
  DWORD id = 0;
  RunOnMainThread([&] {
    if (WinObj* o = LookupObj(m_hWnd)) id = static_cast<DWORD>(o->dialog->defId);
  });
  return id;
}

void CDialog::MapDialogRect(LPRECT r) const {
  RunOnMainThread([&] {
    WinObj* o = LookupObj(m_hWnd);
    if (!o || !r) return;
    // The result is built from left plus width because QRect::right() is one less than a RECT's
    // right edge: left 10 and width 30 must give 40, while right() gives 39.
    QRect q = DluToPixels(o, r->left, r->top, r->right - r->left, r->bottom - r->top);
    *r = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
  });
}

// The first size query of a resizable dialog comes as it is created, before WM_INITDIALOG.
static void QueryMinMaxOnCreate(WinObj* o) {
  if ((o->style & WS_THICKFRAME) && o->widget) DialogWidget::QueryMinMax(o->widget, o->hwnd);
}

// The button to press when nobody is there: the default button, else IDOK if such a control
// exists. With 0 no answer is given and the dialog runs its loop.
static int NoDisplayAnswer(WinObj* o) {
  if (o->dialog->defId) return o->dialog->defId;
  if (ChildById(o->hwnd, IDOK)) return IDOK;
  return 0;
}

// The whole life of a modal dialog, from template to destruction. Any handler called on the way
// may destroy the dialog, so the object is fetched again by handle after the steps that send
// messages. A missing template or handle gives -1.
static INT_PTR RunModal(CDialog* dlg, UINT templateId, HWND parent) {
  const DlgTemplate* tmpl = FindDialogTemplate(templateId);
  if (!tmpl) return -1;
  WinObj* o = BuildDialog(dlg, tmpl, parent, true);
  if (!o) return -1;
  HWND h = o->hwnd;
  WinLayerAccess::Impl(dlg) = o;
  // Ended from outside (EndModalsSince) as by its cancel, also before its loop runs.
  const ModalScope modal([h] { EndModalDialogAsCancelled(h); });
  QueryMinMaxOnCreate(o);
  // FALSE from the initialisation: the dialog has placed the focus itself.
  const bool focusFirst = DispatchToObj(o, WM_INITDIALOG, 0, 0) != 0;
  if (!(o = LookupObj(h))) return -1;
  // BuildDialog has already asked once, before WM_INITDIALOG; the members on which the handler
  // bases its colours may have changed since.
  ApplyCtlColor(o);
  RecordDialogShown(templateId);
  // A dialog that ended itself in WM_INITDIALOG is neither shown nor run; its result is returned
  // below.
  if (!o->dialog->ended) {
    DialogResponse resp = TakeDialogResponder(templateId);
    o->dialog->scripted = resp.found;
    QWidget* w = o->widget;
    if (!dlg->IsModalUnseen()) {
      w->show();
      w->activateWindow();
      if (focusFirst) FocusFirstTabStop(o);
    }
    if (resp.found) {
      // The timer fires from the loop started below, so the script meets a running dialog. With
      // the widget as context Qt drops the call if the widget is gone.
      QTimer::singleShot(0, w, [h, script = resp.script] {
        if (IsWindow(h)) script(h);
      });
    } else if (NoDisplay()) {
      int id = NoDisplayAnswer(o);
      if (id) {
        // Only a dialog that took a default answer is told: one without a default button (a
        // window that runs by itself, such as a run's) is no prompt that nobody answered.
        CString line;
        line.Format("dialog %u \"%s\": nobody at the screen, answered %d", templateId, o->text.GetString(), id);
        WriteNoDisplayLog(line);
        WinObj* btn = ChildById(h, id);
        // The message a click would send, so the dialog's own checks run and may refuse.
        SendMessage(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(btn ? btn->hwnd : nullptr));
        o = LookupObj(h);
        if (o && !o->dialog->ended) {  // the dialog refused its default answer: never wait for nobody
          o->dialog->ended = true;
          o->dialog->result = IDCANCEL;
        }
      }
    }
    o = LookupObj(h);
    if (o && !o->dialog->ended) {
      QEventLoop loop;
      o->dialog->loop = &loop;
      loop.exec(QEventLoop::DialogExec);
      // The loop lives on this stack frame; a pointer left behind would let a later EndDialog call
      // quit on a dead object.
      if ((o = LookupObj(h))) o->dialog->loop = nullptr;
    }
  }
  // Remains the answer when the dialog was destroyed while it ran and no stored result can be
  // read.
  int result = IDCANCEL;
  if ((o = LookupObj(h))) {
    result = o->dialog->result;
    DestroyObj(o);
  }
  WinLayerAccess::Impl(dlg) = nullptr;
  return result;
}

BOOL IsAnsweredByNobody(HWND dlg) {
  BOOL nobody = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(dlg);
        // A scripted dialog does get an answer, so it does not count even without a display. An
        // unknown handle gives FALSE.
        nobody = o && NoDisplay() && !o->dialog->scripted;
      },
      dlg);
  return nobody;
}

INT_PTR CDialog::DoModal() {
  INT_PTR r = -1;
  HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  m_modal = true;
  // The result is also -1 when the call could not be run on the main thread.
  if (!RunOnMainThread([&] { r = RunModal(this, m_nIDTemplate, parent); }, parent)) r = -1;
  m_modal = false;
  return r;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  BOOL ok = FALSE;
  // A help id that was unset or followed the old template moves to the new one; an id chosen by
  // the dialog class stays.
  if (m_nIDHelp == 0 || m_nIDHelp == m_nIDTemplate) m_nIDHelp = templateId;  // the template's topic
  m_nIDTemplate = templateId;
  m_pParentWnd = parent;
  RunOnMainThread([&] {
    const DlgTemplate* tmpl = FindDialogTemplate(templateId);
    if (!tmpl) return;
    WinObj* o = BuildDialog(this, tmpl, parent ? parent->m_hWnd : nullptr, false);
    if (!o) return;
    HWND h = o->hwnd;
    QueryMinMaxOnCreate(o);
    const bool focusFirst = DispatchToObj(o, WM_INITDIALOG, 0, 0) != 0;
    if (!(o = LookupObj(h))) return;
    ApplyCtlColor(o);
    // A scripted answer for the template (seams.h) drives the modeless window as well, once shown.
    DialogResponse resp = TakeDialogResponder(templateId);
    o->dialog->scripted = resp.found;
    // Ending during WM_INITDIALOG finds no loop and hides the widget; showing it here would bring
    // it back.
    if (!o->dialog->ended) {
      o->widget->show();
      if (focusFirst) FocusFirstTabStop(o);
    }
    if (resp.found)
      QTimer::singleShot(0, o->widget, [h, script = resp.script] {
        if (::IsWindow(h)) script(h);
      });
    ok = TRUE;
  });
  return ok;
}

// ---- data exchange ----
HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  // Fail puts the focus on the control remembered here, so a DDV check belongs directly after the
  // DDX call of its own control.
  m_hWndLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

void CDataExchange::Fail() {
  // Loading involves no user input, so the focus is left alone and the exchange is just abandoned.
  if (!m_bSaveAndValidate) throw CUserException();
  if (m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  // Leaves the rest of DoDataExchange undone; UpdateData catches this and returns FALSE.
  throw CUserException();
}

// Shows the prompt and then throws, so code after a call to it does not run. The numeric DDX
// functions store after their check and thus keep the old member on failure, whereas a DDV check
// fails when its DDX has already stored the value.
static void DataFail(CDataExchange* pDX, UINT id, const char* a1 = nullptr, const char* a2 = nullptr) {
  AfxMessageBox(PromptText(id, a1, a2), MB_ICONEXCLAMATION);
  pDX->Fail();
}

// Whole text (blanks around allowed) as a signed 64-bit decimal number.
static bool ParseSigned(const CString& text, long long& v) {
  CString t = text;
  t.Trim();
  if (t.IsEmpty()) return false;
  // strtoll reports overflow through errno but does not clear it, so an old error would otherwise
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  v = std::strtoll(t.GetString(), &end, 10);
  // Parsing must have reached the end of the text: "12" passes, "12a" stops at the letter and
  // fails, and a number beyond 64 bits fails through errno.
  return errno == 0 && end && *end == 0;
}

static bool ParseUnsigned(const CString& text, unsigned long long& v) {
  CString t = text;
  t.Trim();
  // strtoull accepts a minus sign and wraps the value round, so "-1" would come out as the largest
  // 64-bit number.
  if (t.IsEmpty() || t[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  v = std::strtoull(t.GetString(), &end, 10);
  return errno == 0 && end && *end == 0;
}

// Shared by the signed DDX_Text overloads. Parsing in 64 bits and checking the limits before the
// cast keeps a value from being cut: for a short, "40000" parses but exceeds 32767, so the prompt
// comes and the member keeps its value.
template <class T>
static void TextSigned(CDataExchange* pDX, int id, T& value, long long lo, long long hi, UINT msgId) {
  HWND h = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    if (!ParseSigned(GetWindowTextString(h), v) || v < lo || v > hi) DataFail(pDX, msgId);
    value = static_cast<T>(v);
  } else {
    CString s;
    s.Format("%lld", static_cast<long long>(value));
    SetWindowText(h, s);
  }
}

template <class T>
static void TextUnsigned(CDataExchange* pDX, int id, T& value, unsigned long long hi, UINT msgId) {
  HWND h = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    unsigned long long v = 0;
    // No lower limit is needed, since ParseUnsigned refuses negative input; for a BYTE "255" is
    // stored and "256" brings the prompt.
    if (!ParseUnsigned(GetWindowTextString(h), v) || v > hi) DataFail(pDX, msgId);
    value = static_cast<T>(v);
  } else {
    CString s;
    s.Format("%llu", static_cast<unsigned long long>(value));
    SetWindowText(h, s);
  }
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  HWND h = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate)
    value = GetWindowTextString(h);
  else
    SetWindowText(h, value);
}
void DDX_Text(CDataExchange* pDX, int id, int& value) { TextSigned(pDX, id, value, INT32_MIN, INT32_MAX, AFX_IDP_PARSE_INT); }
// Held to 32 bits whatever the size of long on the platform, so the accepted input is the same as
// for int.
void DDX_Text(CDataExchange* pDX, int id, long& value) { TextSigned(pDX, id, value, INT32_MIN, INT32_MAX, AFX_IDP_PARSE_INT); }
void DDX_Text(CDataExchange* pDX, int id, short& value) { TextSigned(pDX, id, value, INT16_MIN, INT16_MAX, AFX_IDP_PARSE_INT); }
void DDX_Text(CDataExchange* pDX, int id, UINT& value) { TextUnsigned(pDX, id, value, UINT32_MAX, AFX_IDP_PARSE_UINT); }
void DDX_Text(CDataExchange* pDX, int id, unsigned long& value) { TextUnsigned(pDX, id, value, UINT32_MAX, AFX_IDP_PARSE_UINT); }
void DDX_Text(CDataExchange* pDX, int id, unsigned short& value) { TextUnsigned(pDX, id, value, UINT16_MAX, AFX_IDP_PARSE_UINT); }
void DDX_Text(CDataExchange* pDX, int id, BYTE& value) { TextUnsigned(pDX, id, value, 255, AFX_IDP_PARSE_BYTE); }

void DDX_Text(CDataExchange* pDX, int id, double& value) {
  HWND h = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    CString t = GetWindowTextString(h);
    t.Trim();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.GetString(), &end);
    // An empty text needs its own test: strtod would return 0 for it with the end pointer already
    // at the terminator.
    if (t.IsEmpty() || errno != 0 || !end || *end != 0) DataFail(pDX, AFX_IDP_PARSE_REAL);
    value = v;
  } else {
    CString s;
    // Fifteen significant digits give back a decimal number as typed: 0.1 shows as 0.1, without
    // the tail of its binary form.
    s.Format("%.15g", value);
    SetWindowText(h, s);
  }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  HWND h = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate)
    value = static_cast<int>(SendMessage(h, BM_GETCHECK, 0, 0));
  else
    SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The value is the position of the checked button within its group, counted in template order, and
// not a control id. If the second of three buttons is checked, it is 1.
void DDX_Radio(CDataExchange* pDX, int id, int& value) {
  HWND first = pDX->PrepareCtrl(id);
  RunOnMainThread([&] {
    WinObj* f = LookupObj(first);
    WinObj* dlg = f ? LookupObj(f->parent) : nullptr;
    if (!f || !dlg) return;
    std::vector<WinObj*> group;
    for (HWND h : dlg->childOrder) {
      WinObj* c = LookupObj(h);
      if (c && c->ctl == CtlKind::RadioButton && c->radio.Peek().groupFirst == f->radio.Peek().groupFirst)
        group.push_back(c);
    }
    if (pDX->m_bSaveAndValidate) {
      // Stays -1 when no button of the group is checked. In the other direction -1 matches no
      // position, so each button is unchecked.
      value = -1;
      for (size_t i = 0; i < group.size(); ++i)
        if (SendMessage(group[i]->hwnd, BM_GETCHECK, 0, 0)) value = static_cast<int>(i);
    } else {
      for (size_t i = 0; i < group.size(); ++i)
        SendMessage(group[i]->hwnd, BM_SETCHECK, static_cast<int>(i) == value ? 1 : 0, 0);
    }
  });
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
  HWND h = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate)
    index = static_cast<int>(SendMessage(h, CB_GETCURSEL, 0, 0));
  else
    SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value) {
  HWND h = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    value = GetWindowTextString(h);
  } else {
    // Searches for the whole string, with -1 to begin at the first entry. A text missing from the
    // list is written as the control's text.
    LRESULT i = SendMessage(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
    if (i >= 0)
      SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    else
      SetWindowText(h, value);
  }
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& index) {
  HWND h = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate)
    index = static_cast<int>(SendMessage(h, LB_GETCURSEL, 0, 0));
  else
    SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // Binds the control on the first exchange only. Later exchanges return before PrepareCtrl, so
  // the control remembered for Fail does not change.
  if (control.m_hWnd) return;
  HWND h = pDX->PrepareCtrl(id);
  if (h) control.Attach(h);
}

void DDX_IPAddress(CDataExchange* pDX, int id, DWORD& address) {
  HWND h = pDX->PrepareCtrl(id);
  CIPAddressCtrl* c = static_cast<CIPAddressCtrl*>(CWnd::FromHandle(h));
  if (!c) return;
  if (pDX->m_bSaveAndValidate)
    c->GetAddress(address);
  else
    c->SetAddress(address);
}

static CString Num(long long v) {
  CString s;
  s.Format("%lld", v);
  return s;
}

// The DDV range checks act only when saving, with both limits allowed: for 1 to 10, the value 10
// passes and 11 brings the prompt. Values loaded from members are not checked.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
    DataFail(pDX, AFX_IDP_PARSE_INT_RANGE, Num(minVal), Num(maxVal));
}
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
    DataFail(pDX, AFX_IDP_PARSE_INT_RANGE, Num(minVal), Num(maxVal));
}
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
    DataFail(pDX, AFX_IDP_PARSE_INT_RANGE, Num(minVal), Num(maxVal));
}
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) {
  DDV_MinMaxUInt(pDX, value, minVal, maxVal);
}
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) {
  DDV_MinMaxUInt(pDX, value, minVal, maxVal);
}
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
    CString a, b;
    a.Format("%g", minVal);
    b.Format("%g", maxVal);
    DataFail(pDX, AFX_IDP_PARSE_REAL_RANGE, a, b);
  }
}
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int maxChars) {
  if (pDX->m_bSaveAndValidate && value.GetLength() > maxChars) {
    DataFail(pDX, AFX_IDP_PARSE_STRING_SIZE, Num(maxChars));
  } else if (!pDX->m_bSaveAndValidate && pDX->m_hWndLastControl) {
    // On loading, the limit goes to the control that the preceding DDX prepared, so that typing is
    // already held to the length checked on saving.
    SendMessage(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
  }
}

// ---- property sheets ----
CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
  // Without a caption id the caption stays empty, and the sheet labels the tab with the template's
  // caption.
  if (captionId) m_caption.LoadString(captionId);
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : m_caption(caption ? caption : ""), m_pParentWnd(parent), m_active(static_cast<int>(selectPage)) {}

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page) return;
  page->m_sheet = this;
  // The sheet keeps a plain pointer and does not delete the page, so the page must live until
  // DoModal has returned. The order of the calls is the order of the tabs.
  m_pages.push_back(page);
}

BOOL CPropertySheet::SetActivePage(int index) {
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    if (index < 0 || index >= GetPageCount()) return;
    auto* tabs = static_cast<QTabWidget*>(m_impl);
    if (!tabs)
      if (WinObj* so = LookupObj(m_hWnd)) tabs = qobject_cast<QTabWidget*>(so->widget.data());  // a child sheet
    if (!tabs) {
      // Before the sheet is open the index is only stored; DoModal opens with that page.
      m_active = index;
      ok = TRUE;
      return;
    }
    tabs->setCurrentIndex(index);
    // Compared afterwards, because the page being left can refuse through OnKillActive; the change
    // handler then puts the old tab back and the answer is FALSE.
    ok = tabs->currentIndex() == index;
  });
  return ok;
}

static BOOL ApplyPages(std::vector<CPropertyPage*>& pages, QTabWidget* tabs) {
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!pages[i]->OnApply()) {
      // Brings the refusing page to the front, where the user can correct it. Pages before it have
      // been applied by then and later ones have not.
      if (tabs) tabs->setCurrentIndex(static_cast<int>(i));
      return FALSE;
    }
  }
  return TRUE;
}

// Handles OK, Cancel and Apply of the sheet. TRUE means only that the command was dealt with: a
// page that refuses also gives TRUE, and the sheet stays open.
BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  WinObj* o = LookupObj(m_hWnd);
  auto* tabs = static_cast<QTabWidget*>(m_impl);
  if (!o) return FALSE;
  auto end = [&](int r) {
    o->dialog->ended = true;
    o->dialog->result = r;
    if (o->dialog->loop) o->dialog->loop->quit();
  };
  switch (LOWORD(wParam)) {
    case IDOK:
      if (m_active >= 0 && m_active < GetPageCount() && !m_pages[static_cast<size_t>(m_active)]->OnKillActive()) return TRUE;
      if (!ApplyPages(m_pages, tabs)) return TRUE;
      // Runs only after each page has accepted OnApply, so one refusal keeps the pages from being
      // closed with OK.
      for (CPropertyPage* p : m_pages) p->OnOK();
      end(IDOK);
      return TRUE;
    case IDCANCEL:
      for (CPropertyPage* p : m_pages) p->OnCancel();
      end(IDCANCEL);
      return TRUE;
    case ID_APPLY_NOW:
      // Same checks as OK, but the sheet stays open and the pages get no OnOK.
      if (m_active >= 0 && m_active < GetPageCount() && m_pages[static_cast<size_t>(m_active)]->OnKillActive()) ApplyPages(m_pages, tabs);
      return TRUE;
    default:
      return FALSE;
  }
}

// Builds the sheet around a tab widget, builds and initialises its pages, then runs a loop as
// RunModal does. Without pages or a handle the answer is -1.
INT_PTR CPropertySheet::DoModal() {
  INT_PTR result = -1;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  RunOnMainThread([&] {
    if (m_pages.empty()) return;
    auto* o = new WinObj;
    o->kind = ObjKind::Sheet;
    o->text = m_caption;
    o->dialog->defId = IDOK;
    // The sheet has no template of its own, so it is recorded and scripted under the id of its
    // first page.
    o->dialog->templateId = m_pages[0]->m_nIDTemplate;
    if (!AllocHandle(o)) {
      delete o;
      return;
    }
    HWND h = o->hwnd;
    o->receiver = this;
    m_hWnd = h;
    auto* w = new DialogWidget(h, owner ? TopWidgetOf(owner) : nullptr);
    w->setProperty("qapt_hwnd", QVariant::fromValue<uint>(HwndToValue(h)));
    w->setWindowTitle(ToQ(m_caption));
    w->setWindowModality(Qt::ApplicationModal);
    o->widget = w;
    auto* tabs = new QTabWidget(w);
    m_impl = tabs;
    auto* lay = new QVBoxLayout(w);
    lay->addWidget(tabs);
    auto* row = new QHBoxLayout;
    row->addStretch();
    lay->addLayout(row);
    auto addButton = [&](int id, const char* text) {
      auto* b = new QPushButton(ToQ(text), w);
      // In a QDialog an auto-default button becomes the default when it gets the focus; switching
      // this off leaves OK as the default.
      b->setAutoDefault(false);
      row->addWidget(b);
      QObject::connect(b, &QPushButton::clicked, b, [h, id] { ::SendMessage(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); });
      return b;
    };
    addButton(IDOK, "OK")->setDefault(true);
    addButton(IDCANCEL, "Abbrechen");
    if (!(m_dwFlags & PSH_NOAPPLYNOW)) addButton(ID_APPLY_NOW, "Ü&bernehmen");
    for (CPropertyPage* p : m_pages) {
      const DlgTemplate* t = FindDialogTemplate(p->m_nIDTemplate);
      if (!t) continue;
      WinObj* po = BuildDialog(p, t, nullptr, false);
      if (!po) continue;
      // With a parent set, the page's DialogWidget leaves Escape and Enter to the sheet.
      po->parent = h;
      // Changing the window type to Qt::Widget turns the page from a window of its own into
      // content of the tab.
      po->widget->setParent(tabs, Qt::Widget);
      tabs->addTab(po->widget, ToQ(p->m_caption.IsEmpty() ? CString(t->caption ? t->caption : "") : p->m_caption));
      // Pages are initialised when the sheet opens and not when their tab is first shown, so OK
      // finds loaded controls also on pages the user never visited.
      DispatchToObj(po, WM_INITDIALOG, 0, 0);
    }
    // An out-of-range start page falls back to the first one.
    if (m_active < 0 || m_active >= tabs->count()) m_active = 0;
    tabs->setCurrentIndex(m_active);
    if (m_active < GetPageCount()) m_pages[static_cast<size_t>(m_active)]->OnSetActive();
    // Connected after the start page was chosen, so that choice does not pass through here and
    // OnSetActive is called for it once, above.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this, tabs](int now) {
      if (now == m_active) return;
      int before = m_active;
      if (before >= 0 && before < GetPageCount() && !m_pages[static_cast<size_t>(before)]->OnKillActive()) {
        // Going back to the refused page would itself report a change; the blocker keeps that from
        // calling this handler again.
        QSignalBlocker block(tabs);
        tabs->setCurrentIndex(before);
        return;
      }
      m_active = now;
      if (now >= 0 && now < GetPageCount()) m_pages[static_cast<size_t>(now)]->OnSetActive();
    });
    RecordDialogShown(o->dialog->templateId);
    DialogResponse resp = TakeDialogResponder(o->dialog->templateId);
    const ModalScope modal([h] { EndModalDialogAsCancelled(h); });
    w->show();
    if (resp.found) {
      QTimer::singleShot(0, w, [h, script = resp.script] {
        if (::IsWindow(h)) script(h);
      });
    } else if (NoDisplay()) {
      WriteNoDisplayLog("property sheet: nobody at the screen, answered 1");
      ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      if ((o = LookupObj(h)) && !o->dialog->ended) {
        // A page can refuse the OK. With nobody there to correct it, the sheet ends as cancelled
        // and does not wait.
        o->dialog->ended = true;
        o->dialog->result = IDCANCEL;
      }
    }
    if ((o = LookupObj(h)) && !o->dialog->ended) {
      QEventLoop loop;
      o->dialog->loop = &loop;
      loop.exec(QEventLoop::DialogExec);
      if ((o = LookupObj(h))) o->dialog->loop = nullptr;
    }
    if ((o = LookupObj(h))) {
      result = o->dialog->result;
      // The pages go before the sheet: their widgets are children of the tab widget, and Qt
      // deletes children along with their parent.
      for (CPropertyPage* p : m_pages)
        if (WinObj* po = LookupObj(p->m_hWnd)) DestroyObj(po);
      o->widget->hide();
      DestroyObj(o);
    }
    // Keeps SetActivePage and OnCommand from using the tab widget of a closed sheet.
    m_impl = nullptr;
  });
  return result;
}
