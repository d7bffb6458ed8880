// Message boxes, with scripted answers (seams.h) and the default answer with nobody at the screen.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "platform/win/internal.h"
#include "platform/win/msgbox.h"
#include "platform/showntext.h"

namespace {
CString g_appName;

std::vector<int> Buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

QMessageBox::StandardButton StdButton(int id) {
  switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
  }
}

// The German names of the buttons, for where Qt's catalogue does not give one: a button whose text
// is still Qt's English default gets the name here.
struct TButtonName {
  QMessageBox::StandardButton button;
  const char* english;  // Qt's untranslated text
  const char* german;
};
const TButtonName kButtonNames[] = {
    {QMessageBox::Ok, "OK", "OK"},
    {QMessageBox::Cancel, "Cancel", "Abbrechen"},
    {QMessageBox::Abort, "Abort", "&Abbrechen"},
    {QMessageBox::Retry, "Retry", "&Wiederholen"},
    {QMessageBox::Ignore, "Ignore", "&Ignorieren"},
    {QMessageBox::Yes, "&Yes", "&Ja"},
    {QMessageBox::No, "&No", "&Nein"},
};

void NameButton(QAbstractButton* b, QMessageBox::StandardButton which) {
  for (const TButtonName& n : kButtonNames) {
    if (n.button != which) continue;
    const QString shown = b->text();
    if (shown.isEmpty() || shown == QLatin1String(n.english) || shown == QString(QLatin1String(n.english)).remove('&'))
      b->setText(QString::fromUtf8(n.german));
  }
}

QMessageBox* MakeBox(HWND owner, const CString& text, const CString& caption, UINT type) {
  QWidget* parent = owner ? TopWidgetOf(owner) : nullptr;
  if (!parent) parent = QApplication::activeModalWidget();
  auto* box = new QMessageBox(parent);
  box->setWindowTitle(ToQ(caption));
  box->setText(ToQ(text));
  box->setTextFormat(Qt::PlainText);
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box->setIcon(QMessageBox::Information); break;
    default: break;
  }
  std::vector<int> ids = Buttons(type);
  for (int id : ids) NameButton(box->addButton(StdButton(id)), StdButton(id));
  box->setDefaultButton(StdButton(MessageBoxDefaultAnswer(type)));
  for (int id : ids)
    if (id == IDCANCEL || (ids.size() == 1 && id == IDOK)) box->setEscapeButton(StdButton(id));
  // As a modal dialog, a box with an owner disables its owner (and the owner's owners) alone: a
  // modeless window a run opened beside it, such as the watch window, goes on taking input. A box
  // with no window at all to belong to blocks the whole program, as the program's own boxes expect.
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  return box;
}

// The answer of a box closed without a button: its cancel, or the one button of a box with one.
int EndedAnswer(UINT type) {
  std::vector<int> ids = Buttons(type);
  for (int id : ids)
    if (id == IDCANCEL) return IDCANCEL;
  return ids.size() == 1 ? ids[0] : IDCANCEL;
}

int AnswerOf(QMessageBox* box, UINT type) {
  QAbstractButton* clicked = box->clickedButton();
  for (int id : Buttons(type))
    if (clicked && box->button(StdButton(id)) == clicked) return id;
  return EndedAnswer(type);
}

int ShowBox(HWND owner, const CString& text, const CString& caption, UINT type) {
  BoxResponse resp = TakeMessageBoxResponder(text);
  int answer;
  if (resp.found && !resp.waitFor) {
    answer = resp.answer;
  } else if (resp.found) {
    QMessageBox* box = MakeBox(owner, text, caption, type);
    bool ended = false;
    const ModalScope modal([&ended] { ended = true; });
    box->show();
    PumpUntil([&] { return ended || resp.waitFor(); }, 24 * 3600 * 1000);
    box->hide();
    box->deleteLater();
    answer = ended ? EndedAnswer(type) : resp.answer;
  } else if (NoDisplay()) {
    answer = MessageBoxDefaultAnswer(type);
    CString line;
    line.Format("%s: %s", caption.GetString(), text.GetString());
    WriteNoDisplayLog(line);
  } else {
    QMessageBox* box = MakeBox(owner, text, caption, type);
    {
      const ModalScope modal([box] { box->done(QMessageBox::Cancel); });
      box->exec();
    }
    answer = AnswerOf(box, type);
    box->deleteLater();
  }
  RecordMessageBox(caption, text, type, answer, owner);
  return answer;
}
}  // namespace

int MessageBoxDefaultAnswer(UINT type) {
  std::vector<int> ids = Buttons(type);
  size_t def = (type & MB_DEFMASK) >> 8;
  return ids[def < ids.size() ? def : 0];
}

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  CString t = ShownText(text);
  CString c = caption ? CString(caption) : g_appName;
  int answer = 0;
  RunOnMainThread([&] { answer = ShowBox(owner, t, c, type); }, owner);
  return answer;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) { return MessageBox(nullptr, text, g_appName, type); }

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
  CString s;
  s.LoadString(stringId);
  return AfxMessageBox(s, type, helpId);
}

// One pass over the text: "%1".."%9" are replaced, inserted text is not looked at again.
static CString FormatStrings(UINT stringId, const char* const* args, int count) {
  CString fmt;
  fmt.LoadString(stringId);
  CString out;
  for (int i = 0; i < fmt.GetLength(); ++i) {
    char c = fmt[i];
    if (c == '%' && i + 1 < fmt.GetLength() && fmt[i + 1] >= '1' && fmt[i + 1] <= '9') {
      int n = fmt[i + 1] - '1';
      if (n < count) {
        // An insert is a name or a value from outside: it never breaks the text's lines.
        out += ShownName(args[n]);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

void AfxFormatString1(CString& out, UINT stringId, LPCTSTR arg1) {
  const char* args[] = {arg1};
  out = FormatStrings(stringId, args, 1);
}

void AfxFormatString2(CString& out, UINT stringId, LPCTSTR arg1, LPCTSTR arg2) {
  const char* args[] = {arg1, arg2};
  out = FormatStrings(stringId, args, 2);
}

void SetAppName(LPCTSTR name) {
  RunOnMainThread([&] { g_appName = name ? name : ""; });
}

CString GetAppName() {
  CString n;
  RunOnMainThread([&] { n = g_appName; });
  return n;
}
