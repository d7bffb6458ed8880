// The record of painted texts: with QAPT_PAINT_LOG naming a file, every text a window paints (its
// title, labels, buttons, edit fields, list rows with their cells joined by " | ", the entries of
// a dialog's menu bar) is added to that file once, as "<window title>\t<kind>\t<text>". A script
// driving the program on a real display reads it to know that a window shows its text, not only
// that it exists; shortening the file (emptying it, or keeping some of its lines) starts the
// record afresh.
#include "platform/win/paintlog.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTextStream>

#include "platform/win/internal.h"
#include "platform/win/wrapmenubar.h"

namespace {
class PaintLog : public QObject {
public:
  explicit PaintLog(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
  }
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::Paint && m_file.isOpen())
      if (auto* w = qobject_cast<QWidget*>(obj)) Record(w);
    return false;
  }

private:
  void Add(QWidget* w, const char* kind, const QString& text) {
    if (text.isEmpty()) return;
    // A reader that shortened the file asks for what is painted from then on.
    if (m_file.size() < m_written) m_seen.clear();
    QWidget* top = w->window();
    QString line = top->windowTitle() + '\t' + kind + '\t' + QString(text).replace('\n', ' ');
    if (m_seen.contains(line)) return;
    m_seen.insert(line);
    QTextStream(&m_file) << line << '\n';
    m_file.flush();
    m_written = m_file.size();
  }
  void Record(QWidget* w) {
    if (w->isWindow()) Add(w, "window", w->windowTitle());
    if (auto* l = qobject_cast<QLabel*>(w)) Add(w, "label", l->text());
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) Add(w, "button", b->text());
    else if (auto* g = qobject_cast<QGroupBox*>(w)) Add(w, "group", g->title());
    else if (auto* ed = qobject_cast<QLineEdit*>(w)) Add(w, "edit", ed->text());
    else if (auto* bar = qobject_cast<WrapMenuBar*>(w)) RecordMenuBar(bar);
    else if (auto* v = qobject_cast<QAbstractItemView*>(w->parentWidget())) RecordRows(v);
  }
  // The entries a dialog's menu bar shows ("menu", the label without its mnemonic mark) and the
  // middle of each in window coordinates ("menupos", "<x> <y> <label>").
  void RecordMenuBar(WrapMenuBar* bar) {
    for (QAction* a : bar->entries()) {
      const QRect r = bar->actionGeometry(a);
      if (r.isEmpty() || !bar->rect().contains(r)) continue;
      const QString label = StripMnemonic(a->text());
      Add(bar, "menu", label);
      const QPoint mid = bar->mapTo(bar->window(), r.center());
      Add(bar, "menupos", QStringLiteral("%1 %2 %3").arg(mid.x()).arg(mid.y()).arg(label));
    }
  }
  // The rows a list or tree shows in its viewport (its first column), and where each row's
  // middle is in window coordinates ("rowpos", "<row> <x> <y>"), for a script's clicks.
  void RecordRows(QAbstractItemView* v) {
    QAbstractItemModel* m = v->model();
    if (!m) return;
    QWidget* vp = v->viewport();
    for (int r = 0; r < m->rowCount(); ++r) {
      QModelIndex i = m->index(r, 0);
      QRect rect = v->visualRect(i);
      if (!rect.intersects(vp->rect())) continue;
      QString text;
      for (int c = 0; c < m->columnCount(); ++c) {
        const QString cell = m->index(r, c).data().toString();
        if (!cell.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral(" | ")) + cell;
      }
      Add(v, "row", text);
      const QPoint mid = vp->mapTo(v->window(), QPoint(std::min(rect.center().x(), vp->width() / 2), rect.center().y()));
      Add(v, "rowpos", QStringLiteral("%1 %2 %3").arg(r).arg(mid.x()).arg(mid.y()));
    }
  }
  QFile m_file;
  qint64 m_written = 0;  // the file's size after the last line written
  QSet<QString> m_seen;
};
}  // namespace

void InstallPaintLog() {
  const QByteArray path = qgetenv("QAPT_PAINT_LOG");
  if (path.isEmpty() || !QCoreApplication::instance()) return;
  auto* log = new PaintLog(QString::fromLocal8Bit(path));
  log->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(log);
}
