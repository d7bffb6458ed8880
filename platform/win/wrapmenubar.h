// A dialog's menu bar that puts its entries on as many lines as its width needs.
//
// The entries are measured and drawn by the style as the toolkit's own bar does, so a bar that
// fits on one line looks and measures the same; entries that do not fit go on the next line
// instead of behind an overflow button. It is used the way a menu bar is: Alt (pressed and
// released alone) or F10 enters it, Left/Right go across the entries and from one line to the
// next, Down, Up or Return opens the popup (Return runs a command entry), Alt+letter and, inside
// the bar, the letter alone choose the entry with that mnemonic, Escape closes the popup and
// then leaves the bar. A click opens the popup or runs the command; while a popup is open,
// moving the mouse onto another entry opens that one's popup. Disabled entries are drawn grey
// and neither open nor run.
#pragma once
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class QAction;

class WrapMenuBar : public QWidget {
  Q_OBJECT

public:
  explicit WrapMenuBar(QWidget* parent);
  ~WrapMenuBar() override;

  // A popup entry (the menu belongs to the bar) or a command entry at the end of the bar.
  QMenu* addMenu(const QString& text);
  QAction* addAction(const QString& text);
  void clear();
  const QList<QAction*>& entries() const { return m_entries; }

  // The height the entries take at a width, and the lines they take there.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  int lineCount(int width) const;
  // The entry's rectangle at the bar's present width (empty for no entry of the bar).
  QRect actionGeometry(QAction* entry) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The highlighted entry (keyboard, hover or open popup) and the popup that is open.
  QAction* activeAction() const;
  QMenu* openPopup() const { return m_open.data(); }

protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  struct Metrics {
    int frame = 0, hmargin = 0, vmargin = 0, spacing = 0;
  };
  Metrics StyleMetrics() const;
  QSize EntrySize(QAction* entry) const;
  // The entries' rectangles at a width; lines gets the number of lines.
  QList<QRect> Layout(int width, int* lines) const;
  void Relayout();
  int IndexAt(const QPoint& pos) const;
  int MnemonicIndex(QChar letter, int after) const;
  void RegrabShortcuts();

  void EnterBar(int index);
  void LeaveBar();
  void SetCurrent(int index);
  // Opens the popup of the entry (a command entry runs); firstActive: its first entry
  // highlighted, as the keyboard opens it.
  void Activate(int index, bool firstActive);
  void OpenPopup(int index, bool firstActive);
  void ClosePopup();
  void RunCommand(int index);
  void Step(int delta);
  void PopupHidden(QMenu* menu);

  QList<QAction*> m_entries;
  QList<QRect> m_rects;
  QList<int> m_shortcuts;
  int m_current = -1;        // highlighted entry
  bool m_keyboard = false;   // the bar has the keys (entered by Alt, F10 or a mnemonic)
  bool m_altArmed = false;   // Alt is down with no other key since
  bool m_escaped = false;    // the open popup was closed by Escape
  bool m_switching = false;  // one popup closes because another opens
  bool m_refocus = false;    // the keys come back to the bar after its popup closed
  QPointer<QMenu> m_open;
  QPointer<QWidget> m_focusBefore;
};
