// Tool tips: a control's tip whose mouse messages reach its window's PreTranslateMessage
// (CToolTipCtrl), and the tracking tip a view moves with the mouse (CTrackingToolTip).
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include "platform/win/controls.h"
#include "platform/win/frame.h"
#include "platform/win/internal.h"

// ---- a control's tool tip ----
namespace {
// The mouse messages of a tool handed to its top-level window's PreTranslateMessage.
struct ToolMouseFilter : QObject {
  // Keeps the handle, not the widget, so each event looks the tool up again and passes through
  // untouched once it has gone.
  explicit ToolMouseFilter(HWND tool) : m_tool(tool) {}
  HWND m_tool;
  bool eventFilter(QObject*, QEvent* e) override {
    const auto type = e->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::Leave)
      return false;
    WinObj* tool = LookupObj(m_tool);
    if (!tool || !tool->widget) return false;
    HWND top = HandleOfWidget(tool->widget->window());
    CWnd* receiver = top ? CWnd::FromHandlePermanent(top) : nullptr;
    if (!receiver) return false;
    MSG msg{m_tool, WM_MOUSEMOVE, 0, 0};
    if (type == QEvent::Leave) {
      // A leave is sent as a WM_MOUSEMOVE that carries the top-level window's handle. RelayEvent
      // compares the handle with m_tool and so starts no tip for it.
      msg.hwnd = top;  // the mouse left the tool
    } else {
      auto* me = static_cast<QMouseEvent*>(e);
      QWidget* w = tool->widget;
      QPoint p = me->position().toPoint();
      // The filter of a scroll area sits on its viewport, so the position is moved into the outer
      // widget's coordinates, which RelayEvent maps from. With the viewport at (2, 2), a move at
      // (10, 5) is reported as (12, 7).
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) p = area->viewport()->mapTo(w, p);
      if (type == QEvent::MouseButtonPress) msg.message = me->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
      if (type == QEvent::MouseButtonRelease) msg.message = me->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
      msg.wParam = (me->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
      // The casts through short keep the sign of positions outside the tool: -3 is packed as
      // 0xFFFD, and RelayEvent reads it back as -3.
      msg.lParam = MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())), static_cast<WORD>(static_cast<short>(p.y())));
    }
    // A TRUE from PreTranslateMessage stops the event here, and the widget never receives it.
    return receiver->PreTranslateMessage(&msg) != FALSE;
  }
};
}  // namespace

BOOL CToolTipCtrl::Create(CWnd* parent) {
  m_hWnd = parent ? parent->m_hWnd : nullptr;
  return TRUE;
}
BOOL CToolTipCtrl::AddTool(CWnd* control, LPCTSTR text) {
  if (!control) return FALSE;
  BOOL ok = FALSE;
  HWND h = control->m_hWnd;
  // Only one handle is kept, so after several calls RelayEvent reacts to the tool added last.
  m_tool = h;
  RunOnMainThread(
      [&] {
        QWidget* w = WidgetOf(h);
        if (!w) return;
        // This text becomes the widget's own Qt tip; the text that RelayEvent shows is m_text, set
        // by UpdateTipText.
        if (text && *text) w->setToolTip(ToQ(text));
        // The property marks a widget that already has its filter. A second one would hand over
        // mouse messages twice.
        if (!w->property("qapt_tooltool").toBool()) {
          w->setProperty("qapt_tooltool", true);
          QWidget* target = w;
          if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) target = area->viewport();
          // Without tracking, Qt reports moves only while a button is held down.
          target->setMouseTracking(true);
          auto* filter = new ToolMouseFilter(h);
          filter->setParent(w);
          target->installEventFilter(filter);
        }
        ok = TRUE;
      },
      h);
  return ok;
}
void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd*) { m_text = text ? text : ""; }
void CToolTipCtrl::Activate(BOOL active) {
  m_active = active;
  if (!active) Pop();
}
void CToolTipCtrl::Pop() {
  RunOnMainThread([] { QToolTip::hideText(); });
}
void CToolTipCtrl::RelayEvent(const MSG* msg) {
  if (!msg || msg->message != WM_MOUSEMOVE || msg->hwnd != m_tool || !m_active || m_text.IsEmpty()) return;
  HWND tool = m_tool;
  QString text = ToQ(m_text);
  const int delay = m_delay;
  const QPoint at(static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam)));
  RunOnMainThread(
      [&] {
        QWidget* w = WidgetOf(tool);
        if (!w) return;
        QPointer<QWidget> guard(w);
        const QPoint global = w->mapToGlobal(at);
        QTimer::singleShot(delay, w, [guard, global, text] {
          // The tip appears after the delay, so the mouse may have left by then; in that case
          // nothing is shown.
          if (guard && guard->underMouse()) QToolTip::showText(global, text, guard);
        });
      },
      tool);
}

// ---- tracking tool tip ----

BOOL CTrackingToolTip::Create(CWnd* owner, DWORD) {
  m_Owner = owner ? owner->m_hWnd : nullptr;
  return TRUE;
}

BOOL CTrackingToolTip::AddTool(CWnd* tool) {
  m_Tool = tool ? tool->m_hWnd : nullptr;
  return m_Tool != nullptr;
}

void CTrackingToolTip::UpdateTipText(LPCTSTR text, CWnd*) { m_Text = text ? text : ""; }

void CTrackingToolTip::Activate(BOOL active) {
  m_Active = active;
  if (!active) Pop();
}

void CTrackingToolTip::Pop() {
  RunOnMainThread([] { QToolTip::hideText(); });
}

void CTrackingToolTip::RelayEvent(UINT msg, POINT clientPoint) {
  // Any message other than a move, such as a click, hides the tip.
  if (msg != WM_MOUSEMOVE) {
    Pop();
    return;
  }
  if (!m_Active || m_Text.IsEmpty()) {
    Pop();
    return;
  }
  HWND tool = m_Tool;
  CString text = m_Text;
  int width = m_MaxWidth;
  RunOnMainThread([&] {
    QWidget* w = WidgetOf(tool);
    if (!w) return;
    // For a tree the point is relative to the viewport, so it must be mapped from there and not
    // from the outer widget.
    if (auto* v = qobject_cast<QTreeView*>(w)) w = v->viewport();
    QPoint global = w->mapToGlobal(QPoint(clientPoint.x, clientPoint.y));
    QString t = ToQ(text).replace("\r\n", "\n");
    (void)width;  // the text arrives wrapped; Qt keeps its line breaks
    // The lambda runs after this method has returned and therefore captures copies. With w as its
    // context object, the timer is dropped if the widget is destroyed first.
    QTimer::singleShot(m_Delay, w, [global, t, w] { QToolTip::showText(global, t, w); });
  });
}
