// Seams (platform/win/seams.h): scripted answers for dialogs and message boxes, records, user-like
// actions and window grabs.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTreeView>
#include <map>
#include <mutex>

#include "platform/win/internal.h"
#include "platform/win/seams.h"

namespace {
struct DialogEntry {
  wintest::DialogScript script;
  // Uses left; zero or less is never counted down, so the entry stays until it is replaced or
  // cleared.
  int times;
};
struct BoxEntry {
  // Set when the box was registered with null text; text is then not compared.
  bool any;
  CString text;
  int answer;
  std::function<bool()> waitFor;
  int times;
};
// Guards all the containers below. It is not recursive, so no function here calls a script or
// another locking function while holding it.
std::mutex g_mutex;
std::map<UINT, DialogEntry> g_dialogs;
std::vector<BoxEntry> g_boxes;
std::vector<wintest::MessageBoxRecord> g_boxRecords;
std::vector<wintest::HelpRecord> g_helpRecords;
std::vector<UINT> g_shown;

WinObj* Ctl(HWND dlg, int id) { return ChildById(dlg, id); }
}  // namespace

// Hands the script back instead of running it, so it can run without the lock and may itself
// register answers or read records.
DialogResponse TakeDialogResponder(UINT templateId) {
  std::lock_guard<std::mutex> lk(g_mutex);
  DialogResponse r;
  auto it = g_dialogs.find(templateId);
  if (it == g_dialogs.end()) return r;
  r.found = true;
  // Copied before the count-down, because erasing the entry destroys its script. With times 2, the
  // first call leaves 1, the second erases the entry and a third finds nothing.
  r.script = it->second.script;
  if (it->second.times > 0 && --it->second.times == 0) g_dialogs.erase(it);
  return r;
}

BoxResponse TakeMessageBoxResponder(const CString& text) {
  std::lock_guard<std::mutex> lk(g_mutex);
  BoxResponse r;
  // The earliest registered match wins, so an any-box entry added first hides a later entry for an
  // exact text.
  for (auto it = g_boxes.begin(); it != g_boxes.end(); ++it) {
    if (!it->any && it->text != text) continue;
    r.found = true;
    r.answer = it->answer;
    r.waitFor = it->waitFor;
    // Erasing invalidates the iterator; the break that follows keeps the loop from stepping it.
    if (it->times > 0 && --it->times == 0) g_boxes.erase(it);
    break;
  }
  return r;
}

void RecordMessageBox(const CString& caption, const CString& text, UINT type, int answer, HWND owner) {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_boxRecords.push_back({caption, text, type, answer, owner});
}

void RecordHelp(const CString& file, UINT command, DWORD_PTR data) {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_helpRecords.push_back({file, command, data});
}

void RecordDialogShown(UINT templateId) {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_shown.push_back(templateId);
}

namespace wintest {

void RespondToDialog(UINT templateId, DialogScript script, int times) {
  std::lock_guard<std::mutex> lk(g_mutex);
  // One entry for each template: registering again replaces the old script and its remaining
  // count.
  g_dialogs[templateId] = DialogEntry{std::move(script), times};
}

void RespondToMessageBox(LPCTSTR text, int answer, std::function<bool()> waitFor, int times) {
  std::lock_guard<std::mutex> lk(g_mutex);
  // Entries are appended, never replaced, so several answers for the same text are used up in
  // order.
  g_boxes.push_back(BoxEntry{text == nullptr, text ? text : "", answer, std::move(waitFor), times});
}

// Drops pending answers only; the records stay until ClearRecords, which in turn leaves the
// answers alone.
void ClearResponders() {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_dialogs.clear();
  g_boxes.clear();
}

std::vector<MessageBoxRecord> MessageBoxes() {
  std::lock_guard<std::mutex> lk(g_mutex);
  // Returns a copy, so the caller can walk it while further boxes are being recorded.
  return g_boxRecords;
}

std::vector<HelpRecord> HelpCalls() {
  std::lock_guard<std::mutex> lk(g_mutex);
  return g_helpRecords;
}

std::vector<UINT> DialogsShown() {
  std::lock_guard<std::mutex> lk(g_mutex);
  return g_shown;
}

void ClearRecords() {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_boxRecords.clear();
  g_helpRecords.clear();
  g_shown.clear();
}

void TypeText(HWND dlg, int id, LPCTSTR text) {
  RunOnMainThread([&] {
    WinObj* o = Ctl(dlg, id);
    if (!o || !o->widget) return;
    QString t = ToQ(text);
    if (auto* e = qobject_cast<QLineEdit*>(o->widget)) {
      e->setFocus();
      e->setText(t);
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(o->widget)) {
      e->setFocus();
      e->setPlainText(t);
      e->moveCursor(QTextCursor::End);  // as after typing
    } else if (auto* c = qobject_cast<QComboBox*>(o->widget)) {
      // A combo box without an edit field is left alone and sends nothing. For an editable one the
      // notification is sent here, after the text is in place, so a handler reads the new text.
      if (c->isEditable()) {
        c->lineEdit()->setText(t);
        NotifyCommand(o, CBN_EDITCHANGE);
      }
    }
  });
}

void SetCheck(HWND dlg, int id, int check) {
  RunOnMainThread([&] {
    WinObj* o = Ctl(dlg, id);
    auto* b = o ? qobject_cast<QAbstractButton*>(o->widget) : nullptr;
    // click() toggles the button and raises its clicked signal, which setChecked() would not. Any
    // non-zero check counts as checked, and a disabled button ignores the click.
    if (b && b->isChecked() != (check != 0)) b->click();
  });
}

void SelectComboIndex(HWND dlg, int id, int index) {
  RunOnMainThread([&] {
    WinObj* o = Ctl(dlg, id);
    auto* c = o ? qobject_cast<QComboBox*>(o->widget) : nullptr;
    // A user can't open a disabled combo box, so neither the selection nor the notification
    // happens.
    if (!c || !c->isEnabled()) return;
    c->setCurrentIndex(index);
    // Sent even when index is already the current one.
    NotifyCommand(o, CBN_SELCHANGE);
  });
}

void SelectListItem(HWND dlg, int id, int index) {
  RunOnMainThread([&] {
    WinObj* o = Ctl(dlg, id);
    if (!o || !o->widget) return;
    if (auto* l = qobject_cast<QListWidget*>(o->widget)) {
      l->setCurrentRow(index);
    } else if (auto* v = qobject_cast<QTreeView*>(o->widget)) {
      // For a tree view, index counts top-level rows only. Both flags together replace the old
      // selection with the whole row, not just its first cell.
      v->selectionModel()->setCurrentIndex(v->model()->index(index, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  });
}

void PressButton(HWND dlg, int id) {
  RunOnMainThread([&] {
    WinObj* o = Ctl(dlg, id);
    // Qt ignores click() on a disabled button, so a script can't press what a user couldn't.
    if (auto* b = o ? qobject_cast<QAbstractButton*>(o->widget) : nullptr) b->click();
  });
}

void PressKey(HWND dlg, int virtualKey) { PressKey(dlg, virtualKey, false); }

void PressKey(HWND dlg, int virtualKey, bool ctrl) {
  RunOnMainThread([&] {
    QWidget* top = WidgetOf(dlg);
    if (!top) return;
    QWidget* target = QApplication::focusWidget();
    // With the focus in another window, or nowhere, the key goes to the widget this dialog
    // remembers as its focus, and failing that to the dialog itself.
    if (!target || target->window() != top) target = top->focusWidget();
    if (!target) target = top;
    const int key = QtKeyOfVirtualKey(virtualKey);
    // A key without a mapping is passed with its own number, which suits letters: 0x41 is A in
    // both numberings. Only the press is sent, no release.
    QKeyEvent press(QEvent::KeyPress, key ? key : virtualKey, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
  });
}

void RightClick(HWND dlg, int id) {
  RunOnMainThread([&] {
    WinObj* o = Ctl(dlg, id);
    if (!o || !o->widget) return;
    // A point just inside the control's corner. The event needs it in both local and screen
    // coordinates, since a menu is usually placed by the latter.
    QPoint local(2, 2);
    QContextMenuEvent e(QContextMenuEvent::Mouse, local, o->widget->mapToGlobal(local));
    QCoreApplication::sendEvent(o->widget, &e);
  });
}

void CloseWindow(HWND wnd) {
  RunOnMainThread([&] {
    // Goes through the widget's close event, so the window can still refuse to close.
    if (QWidget* w = WidgetOf(wnd)) w->close();
  });
}

CString ControlText(HWND dlg, int id) { return GetWindowTextString(GetDlgItem(dlg, id)); }

bool ControlEnabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

bool ControlVisible(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE; }

HWND FocusedControl() { return GetFocus(); }

std::vector<CString> ControlLines(HWND dlg, int id) {
  std::vector<CString> lines;
  CString t = ControlText(dlg, id);
  int pos = 0;
  while (true) {
    int nl = t.Find('\n', pos);
    CString line = nl < 0 ? t.Mid(pos) : t.Mid(pos, nl - pos);
    // Drops the CR of a CR LF pair: "a\r\nb" gives "a" and "b". Text ending in a line break yields
    // a last empty line, and empty text yields one empty line.
    line.TrimRight("\r");
    lines.push_back(line);
    if (nl < 0) break;
    pos = nl + 1;
  }
  return lines;
}

RECT ControlRect(HWND dlg, int id) {
  RECT r{0, 0, 0, 0};
  RunOnMainThread([&] {
    WinObj* o = Ctl(dlg, id);
    if (!o || !o->widget) return;
    QRect g = o->widget->geometry();
    // Right and bottom are exclusive, as in a platform RECT. QRect::right() would be one less:
    // left 10 and width 50 give 60 here, not 59.
    r = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  });
  return r;
}

QWidget* WidgetOfWindow(HWND wnd) {
  QWidget* w = nullptr;
  RunOnMainThread([&] { w = WidgetOf(wnd); });
  return w;
}

bool RunUntil(const std::function<bool()>& cond, int timeoutMs) { return PumpUntil(cond, timeoutMs); }

bool GrabWindowPng(HWND wnd, LPCTSTR hostPath) {
  bool ok = false;
  RunOnMainThread([&] {
    QWidget* w = WidgetOf(wnd);
    if (!w) return;
    // grab() renders the widget itself, so other windows covering it don't show in the picture.
    ok = w->grab().save(ToQ(hostPath), "PNG");
  });
  return ok;
}

bool RenderTemplatePng(UINT templateId, LPCTSTR hostPath) {
  bool ok = false;
  RunOnMainThread([&] {
    const DlgTemplate* t = FindDialogTemplate(templateId);
    if (!t) return;
    WinObj* o = BuildDialog(nullptr, t, nullptr, false);
    if (!o) return;
    o->widget->show();
    // Lets pending layout and paint events run, so the picture shows the settled dialog.
    QCoreApplication::processEvents();
    ok = o->widget->grab().save(ToQ(hostPath), "PNG");
    // Destroyed whether or not the file could be saved, so rendering many templates leaves no
    // windows behind.
    DestroyObj(o);
  });
  return ok;
}

bool DialogEnded(HWND dlg) {
  bool ended = true;
  RunOnMainThread([&] {
    WinObj* o = LookupObj(dlg);
    // A handle with no object behind it counts as ended, so a script may ask after the window is
    // gone.
    ended = !o || o->dialog.Peek().ended;
  });
  return ended;
}

}  // namespace wintest
