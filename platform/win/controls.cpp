// The controls: widgets for template items, their messages and notifications.
#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QTimer>
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QImage>
#include <QPixmap>
#include <QElapsedTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>
#include <map>

#include "platform/win/controls.h"
#include "platform/win/frame.h"
#include "platform/win/internal.h"
#include "platform/win/themepictures.h"

// ---- notifications ----
bool NotifySuppressed(WinObj* ctl) {
  WinObj* p = LookupObj(ctl->parent);
  return !p || p->suppressNotify > 0;
}

void NotifyCommand(WinObj* ctl, UINT code) {
  if (NotifySuppressed(ctl)) return;
  SendMessage(ctl->parent, WM_COMMAND, MAKEWPARAM(ctl->id, code), reinterpret_cast<LPARAM>(ctl->hwnd));
}

LRESULT NotifyParent(WinObj* ctl, NMHDR* hdr) {
  if (NotifySuppressed(ctl)) return 0;
  hdr->hwndFrom = ctl->hwnd;
  hdr->idFrom = static_cast<UINT_PTR>(ctl->id);
  return SendMessage(ctl->parent, WM_NOTIFY, static_cast<WPARAM>(ctl->id), reinterpret_cast<LPARAM>(hdr));
}

// Calls fn for a handle's object when it is still there (widget signals capture handles only).
template <class F>
static void WithObj(HWND h, F fn) {
  if (WinObj* o = LookupObj(h)) fn(o);
}

// ---- icons ----
// The program's own icon (129) where the icon theme has none: a blue tile with the letters "QT".
static QIcon ProgramIcon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 70, 160));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  QFont f = QApplication::font();
  f.setBold(true);
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("QT"));
  return QIcon(pm);
}

static QIcon IconFor(UINT id) {
  if (const PictureTemplate* own = FindIconTemplate(id)) return QIcon(QPixmap(own->xpm));
  if (QIcon themed = ThemeIcon(id); !themed.isNull()) return themed;
  QStyle* st = QApplication::style();
  switch (id) {
    case IDI_PROGRAM_ICON: return ProgramIcon();
    case IDI_ERROR_ICON: return st->standardIcon(QStyle::SP_MessageBoxCritical);
    case IDI_WARNING_ICON: return st->standardIcon(QStyle::SP_MessageBoxWarning);
    case IDI_INFORMATION_ICON: return st->standardIcon(QStyle::SP_MessageBoxInformation);
    case IDI_QUESTION_ICON: return st->standardIcon(QStyle::SP_MessageBoxQuestion);
    default: return st->standardIcon(QStyle::SP_MessageBoxQuestion);
  }
}

// A bitmap of the program's own (empty when the number has none).
QPixmap BitmapPixmap(UINT id) {
  const PictureTemplate* own = FindBitmapTemplate(id);
  return own ? QPixmap(own->xpm) : QPixmap();
}

HICON LoadIcon(UINT iconId) { return reinterpret_cast<HICON>(static_cast<uintptr_t>(iconId)); }
static UINT IconNumber(HICON h) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(h)); }

// ---- widget classes with the platform's keyboard and focus behaviour ----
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
    QLineEdit::keyPressEvent(e);
  }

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

class IpField : public QWidget {
public:
  IpField(HWND h, QWidget* p) : QWidget(p) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
      auto* e = new EditLine(h, this);
      e->setValidator(new QIntValidator(0, 255, e));
      e->setAlignment(Qt::AlignCenter);
      e->setFrame(false);
      parts[i] = e;
      lay->addWidget(e);
      if (i < 3) lay->addWidget(new QLabel(".", this));
      QObject::connect(e, &QLineEdit::textChanged, this, [h] { WithObj(h, [](WinObj* o) { NotifyCommand(o, EN_CHANGE); }); });
      QObject::connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) {
        if (t.size() == 3 && i < 3) parts[i + 1]->setFocus();
      });
    }
    setFocusProxy(parts[0]);
    setAutoFillBackground(true);
  }
  QLineEdit* parts[4];
};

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

// The list view's rows: stored items, or (owner data) a count whose texts come from the parent.
struct ListRow {
  std::vector<CString> texts;
  DWORD_PTR data = 0;
  int image = -1;
  bool checked = false;
};

class ListModel : public QAbstractTableModel {
public:
  explicit ListModel(HWND h, bool ownerData, QObject* parent) : QAbstractTableModel(parent), m_h(h), ownerData(ownerData) {}
  int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : (ownerData ? ownerCount : static_cast<int>(rows.size())); }
  int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : std::max<int>(1, static_cast<int>(headers.size())); }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || section < 0 || section >= static_cast<int>(headers.size())) return {};
    if (role == Qt::DisplayRole) return headers[static_cast<size_t>(section)].text;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(int(headers[static_cast<size_t>(section)].align | Qt::AlignVCenter));
    return {};
  }
  QVariant data(const QModelIndex& idx, int role) const override;
  bool setData(const QModelIndex& idx, const QVariant& v, int role) override {
    if (role != Qt::CheckStateRole || ownerData || idx.column() != 0) return false;
    rows[static_cast<size_t>(idx.row())].checked = v.toInt() == Qt::Checked;
    emit dataChanged(idx, idx);
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex& idx) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(idx);
    if (checkBoxes && idx.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
  }
  using QAbstractItemModel::beginInsertRows;
  using QAbstractItemModel::beginRemoveRows;
  using QAbstractItemModel::endInsertRows;
  using QAbstractItemModel::endRemoveRows;
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  struct Header {
    QString text;
    Qt::Alignment align;
  };
  HWND m_h;
  bool ownerData;
  bool checkBoxes = false;
  int ownerCount = 0;
  std::vector<ListRow> rows;
  std::vector<Header> headers;
  std::vector<QIcon>* images = nullptr;
};

// Paints a row's cell as the style does and keeps the text it painted in the first column: what
// the screen shows, for the test seam (wintest::ListPaintedTexts).
class PaintRecorder : public QStyledItemDelegate {
public:
  explicit PaintRecorder(QObject* parent) : QStyledItemDelegate(parent) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (index.column() == 0) painted[index.row()] = opt.text;
    const QWidget* w = opt.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
  }
  mutable std::map<int, QString> painted;
};

class ListView : public QTreeView {
public:
  ListView(HWND h, QWidget* p) : QTreeView(p), m_h(h) {
    m_followTimer.setSingleShot(true);
    QObject::connect(&m_followTimer, &QTimer::timeout, this, [this] { ApplyFollow(); });
  }
  ListModel* model_ = nullptr;
  PaintRecorder* recorder = nullptr;
  DWORD exStyle = 0;
  int selectionMark = -1;

  // A single-selection owner-data list that follows its newest row (an output list) gets a
  // new row count, a row to select and focus and a row to scroll to with every row. The tree
  // view lays out all its rows when rows were added and a row's place is asked for, so these
  // are kept here and applied together after a short interval: a row then costs the same at
  // row 100 000 as at row 10. Every other call applies them first, so what it sees is current.
  bool CanFollow() const { return model_->ownerData && selectionMode() == QAbstractItemView::SingleSelection; }
  int RowCount() const { return m_follow.count >= 0 ? m_follow.count : model_->ownerCount; }
  void FollowCount(int count) {
    m_follow.count = count;
    Schedule();
  }
  // select: the row becomes the only selected row (and with focus the current one);
  // otherwise the row is no longer selected.
  // The parent hears of the change at once (LVN_ITEMCHANGED, as the applied change would tell
  // it: the row that loses the selection first); applying it later tells nothing more.
  void FollowSelection(int row, bool select, bool focus) {
    if (!m_follow.selectionSet) {
      m_follow.selectionSet = true;
      const QModelIndexList now = selectionModel()->selectedRows();
      m_follow.selected = now.isEmpty() ? -1 : now.first().row();
    }
    const int before = m_follow.selected;
    if (select) {
      m_follow.selected = row;
      if (focus) m_follow.focus = row;
    } else if (m_follow.selected == row) {
      m_follow.selected = -1;
    }
    if (before != m_follow.selected) {
      if (before >= 0) NotifySelection(before, false);
      if (m_follow.selected >= 0) NotifySelection(m_follow.selected, true);
    }
    Schedule();
  }
  // Whether the selection model's changes are told to the parent (not while applying).
  bool TellsSelection() const { return !m_applying; }
  void FollowScroll(int row) {
    m_follow.scroll = row;
    Schedule();
  }
  void ApplyFollow() {
    m_followTimer.stop();
    if (!m_follow.Pending()) return;
    QElapsedTimer took;
    took.start();
    const TFollow f = m_follow;
    m_follow = TFollow();
    const int now = model_->ownerCount;
    if (f.count > now) {  // only growth is kept here
      model_->beginInsertRows(QModelIndex(), now, f.count - 1);
      model_->ownerCount = f.count;
      model_->endInsertRows();
    }
    const int rows = model_->ownerCount;
    if (f.selectionSet) {
      m_applying = true;
      if (f.selected >= 0 && f.selected < rows)
        selectionModel()->select(model_->index(f.selected, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      else
        selectionModel()->clearSelection();
      m_applying = false;
    }
    if (f.focus >= 0 && f.focus < rows) selectionModel()->setCurrentIndex(model_->index(f.focus, 0), QItemSelectionModel::NoUpdate);
    // A hidden list is scrolled when it is shown (scrolling lays out every row).
    if (f.scroll >= 0 && f.scroll < rows) {
      if (isVisible())
        scrollTo(model_->index(f.scroll, 0));
      else
        m_scrollWhenShown = f.scroll;
    }
    // The next batch waits at least ten times as long as this one took.
    m_interval = std::max<qint64>(kFollowMs, 10 * took.elapsed());
  }

protected:
  void showEvent(QShowEvent* e) override {
    QTreeView::showEvent(e);
    const int row = m_scrollWhenShown;
    m_scrollWhenShown = -1;
    if (row >= 0 && row < model_->rowCount(QModelIndex())) scrollTo(model_->index(row, 0));
  }
  static constexpr int kFollowMs = 30;
  struct TFollow {
    int count = -1;   // row count not yet given to the model
    bool selectionSet = false;
    int selected = -1;  // with selectionSet: the only selected row (-1 none)
    int focus = -1;     // row to make current
    int scroll = -1;    // row to scroll into view
    bool Pending() const { return count >= 0 || selectionSet || focus >= 0 || scroll >= 0; }
  };
  void Schedule() {
    if (!m_followTimer.isActive()) m_followTimer.start(static_cast<int>(m_interval));
  }
  void NotifySelection(int row, bool selected) {
    WithObj(m_h, [&](WinObj* w) {
      NMLISTVIEW nm{};
      nm.hdr.code = LVN_ITEMCHANGED;
      nm.iItem = row;
      nm.uNewState = selected ? LVIS_SELECTED : 0;
      nm.uOldState = selected ? 0 : LVIS_SELECTED;
      nm.uChanged = LVIF_STATE;
      NotifyParent(w, &nm.hdr);
    });
  }
  TFollow m_follow;
  QTimer m_followTimer;
  qint64 m_interval = kFollowMs;
  bool m_applying = false;
  int m_scrollWhenShown = -1;

public:

protected:
  void keyPressEvent(QKeyEvent* e) override {
    // A key with a virtual key is told to the parent; a modifier key alone is not.
    const TKeyPress k = TranslateKeyEvent(e);
    if (k.virtualKey) {
      WithObj(m_h, [&](WinObj* o) {
        NMLVKEYDOWN kd{};
        kd.hdr.code = LVN_KEYDOWN;
        kd.wVKey = k.virtualKey;
        NotifyParent(o, &kd.hdr);
      });
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      WithObj(m_h, [](WinObj* o) {
        NMHDR hdr{};
        hdr.code = NM_RETURN;
        NotifyParent(o, &hdr);
      });
      e->ignore();
      return;
    }
    if (e->key() == Qt::Key_Escape) {
      e->ignore();
      return;
    }
    QTreeView::keyPressEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    QTreeView::mousePressEvent(e);
    Activate(e, e->button() == Qt::RightButton ? NM_RCLICK : NM_CLICK);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTreeView::mouseDoubleClickEvent(e);
    Activate(e, NM_DBLCLK);
  }
  void Activate(QMouseEvent* e, UINT code) {
    QModelIndex idx = indexAt(e->position().toPoint());
    WithObj(m_h, [&](WinObj* o) {
      NMITEMACTIVATE na{};
      na.hdr.code = code;
      na.iItem = idx.isValid() ? idx.row() : -1;
      na.iSubItem = idx.isValid() ? idx.column() : 0;
      QPoint vp = viewport()->mapTo(this, e->position().toPoint());
      na.ptAction = POINT{vp.x(), vp.y()};
      NotifyParent(o, &na.hdr);
    });
  }

private:
  HWND m_h;
};

QVariant ListModel::data(const QModelIndex& idx, int role) const {
  if (!idx.isValid()) return {};
  size_t r = static_cast<size_t>(idx.row()), c = static_cast<size_t>(idx.column());
  if (role == Qt::TextAlignmentRole && c < headers.size()) return QVariant::fromValue(int(headers[c].align | Qt::AlignVCenter));
  if (ownerData) {
    if (role != Qt::DisplayRole && role != Qt::DecorationRole) return {};
    if (role == Qt::DecorationRole && (c != 0 || !images)) return {};  // a row's image is in its first column
    WinObj* o = LookupObj(m_h);
    if (!o) return {};
    char buf[1024];
    buf[0] = 0;
    NMLVDISPINFO di{};
    di.hdr.code = LVN_GETDISPINFO;
    di.item.iItem = idx.row();
    di.item.iSubItem = idx.column();
    di.item.mask = role == Qt::DisplayRole ? LVIF_TEXT : LVIF_IMAGE;
    di.item.pszText = buf;
    di.item.cchTextMax = sizeof buf;
    di.item.iImage = -1;
    // Asking for display texts is no change: it is answered even while data is loaded.
    di.hdr.hwndFrom = o->hwnd;
    di.hdr.idFrom = static_cast<UINT_PTR>(o->id);
    SendMessage(o->parent, WM_NOTIFY, static_cast<WPARAM>(o->id), reinterpret_cast<LPARAM>(&di));
    if (role == Qt::DisplayRole) {
      buf[sizeof buf - 1] = 0;
      return ToQ(di.item.pszText ? di.item.pszText : "");
    }
    if (images && di.item.iImage >= 0 && static_cast<size_t>(di.item.iImage) < images->size()) return (*images)[static_cast<size_t>(di.item.iImage)];
    return {};
  }
  if (r >= rows.size()) return {};
  const ListRow& row = rows[r];
  if (role == Qt::DisplayRole) return c < row.texts.size() ? ToQ(row.texts[c]) : QString();
  if (role == Qt::DecorationRole && c == 0 && images && row.image >= 0 && static_cast<size_t>(row.image) < images->size())
    return (*images)[static_cast<size_t>(row.image)];
  if (role == Qt::CheckStateRole && c == 0 && checkBoxes) return row.checked ? Qt::Checked : Qt::Unchecked;
  return {};
}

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
  int lo = std::min(o->rangeLo, o->rangeHi), hi = std::max(o->rangeLo, o->rangeHi);
  int step = o->rangeLo > o->rangeHi ? -nm.iDelta : nm.iDelta;
  pos = std::max(lo, std::min(hi, pos + step));
  if ((o->style & UDS_SETBUDDYINT) && o->buddy) {
    CString s;
    s.Format("%d", pos);
    SetWindowText(o->buddy, s);
  }
}

}  // namespace

// ---- creation ----
static Qt::Alignment TextAlign(DWORD style, bool isStatic) {
  DWORD a = style & 0x3;
  if (isStatic && (style & 0xF) == SS_ICON) return Qt::AlignCenter;
  if (a == SS_CENTER) return Qt::AlignHCenter | Qt::AlignTop;
  if (a == SS_RIGHT) return Qt::AlignRight | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

static QString StaticShown(WinObj* o) {
  QString t = (o->style & SS_NOPREFIX) ? ToQ(o->text) : StripMnemonic(ToQ(o->text));
  return t.replace("\r\n", "\n");
}

QWidget* CreateControlWidget(WinObj* o, const DlgItemTemplate& item, QWidget* parent) {
  HWND h = o->hwnd;
  switch (item.kind) {
    case CtlKind::Static: {
      auto* l = new QLabel(parent);
      l->setTextFormat(Qt::PlainText);
      l->setWordWrap(true);
      l->setAlignment(TextAlign(item.style, true));
      if (item.style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      l->setText(StaticShown(o));
      return l;
    }
    case CtlKind::GroupBox: {
      auto* g = new QGroupBox(StripMnemonic(ToQ(o->text)), parent);
      g->setFocusPolicy(Qt::NoFocus);
      return g;
    }
    case CtlKind::Icon: {
      auto* l = new QLabel(parent);
      if (const UINT picture = static_cast<UINT>(std::atoi(o->text))) {
        if ((item.style & 0xF) == SS_BITMAP)
          l->setPixmap(BitmapPixmap(picture));
        else
          l->setPixmap(IconFor(picture).pixmap(32, 32));
      }
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return l;
    }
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
    case CtlKind::RadioButton: {
      auto* b = new QRadioButton(ToQ(o->text), parent);
      QObject::connect(b, &QRadioButton::clicked, b, [h] { WithObj(h, [](WinObj* c) { NotifyCommand(c, BN_CLICKED); }); });
      return b;
    }
    case CtlKind::Edit: {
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
    case CtlKind::ComboBox: {
      auto* c = new QComboBox(parent);
      bool editable = (item.style & 0x3) == CBS_DROPDOWN;
      c->setEditable(editable);
      if (editable) {
        c->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [h] { WithObj(h, [](WinObj* w) { NotifyCommand(w, CBN_EDITCHANGE); }); });
      }
      QObject::connect(c, qOverload<int>(&QComboBox::activated), c, [h] { WithObj(h, [](WinObj* w) { NotifyCommand(w, CBN_SELCHANGE); }); });
      return c;
    }
    case CtlKind::ListBox: {
      auto* l = new QListWidget(parent);
      if (item.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
      QObject::connect(l, &QListWidget::itemSelectionChanged, l, [h] {
        WithObj(h, [](WinObj* w) {
          if (!w->inCode) NotifyCommand(w, LBN_SELCHANGE);
        });
      });
      QObject::connect(l, &QListWidget::itemDoubleClicked, l, [h] { WithObj(h, [](WinObj* w) { NotifyCommand(w, LBN_DBLCLK); }); });
      return l;
    }
    case CtlKind::ListView: {
      auto* v = new ListView(h, parent);
      v->model_ = new ListModel(h, (item.style & LVS_OWNERDATA) != 0, v);
      v->setModel(v->model_);
      v->recorder = new PaintRecorder(v);
      v->setItemDelegate(v->recorder);
      v->setRootIsDecorated(false);
      v->setUniformRowHeights(true);
      v->setAllColumnsShowFocus(true);
      v->setSelectionBehavior(QAbstractItemView::SelectRows);
      v->setSelectionMode((item.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
      v->header()->setStretchLastSection(false);
      v->header()->setSectionsClickable(!(item.style & LVS_NOSORTHEADER));
      QObject::connect(v->header(), &QHeaderView::sectionClicked, v, [h](int col) {
        WithObj(h, [col](WinObj* w) {
          NMLISTVIEW nm{};
          nm.hdr.code = LVN_COLUMNCLICK;
          nm.iItem = -1;
          nm.iSubItem = col;
          NotifyParent(w, &nm.hdr);
        });
      });
      QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v,
                       [h, v](const QItemSelection& sel, const QItemSelection& desel) {
                         if (!v->TellsSelection()) return;
                         auto send = [h](const QItemSelection& s, UINT newState, UINT oldState) {
                           std::vector<int> rowsDone;
                           for (const QModelIndex& i : s.indexes()) {
                             if (i.column() != 0) continue;
                             WithObj(h, [&](WinObj* w) {
                               NMLISTVIEW nm{};
                               nm.hdr.code = LVN_ITEMCHANGED;
                               nm.iItem = i.row();
                               nm.uNewState = newState;
                               nm.uOldState = oldState;
                               nm.uChanged = LVIF_STATE;
                               NotifyParent(w, &nm.hdr);
                             });
                           }
                         };
                         send(desel, 0, LVIS_SELECTED);
                         send(sel, LVIS_SELECTED, 0);
                       });
      return v;
    }
    case CtlKind::TreeView: {
      auto* t = new QTreeWidget(parent);
      t->setHeaderHidden(true);
      t->setRootIsDecorated((item.style & TVS_LINESATROOT) != 0);
      QObject::connect(t, &QTreeWidget::currentItemChanged, t, [h](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        WithObj(h, [&](WinObj* w) {
          NMTREEVIEW nm{};
          nm.hdr.code = TVN_SELCHANGED;
          nm.itemNew = reinterpret_cast<HTREEITEM>(now);
          nm.itemOld = reinterpret_cast<HTREEITEM>(before);
          NotifyParent(w, &nm.hdr);
        });
      });
      InstallTreeNotifications(t, h);
      QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [h] {
        WithObj(h, [](WinObj* w) {
          NMHDR hdr{};
          hdr.code = NM_DBLCLK;
          NotifyParent(w, &hdr);
        });
      });
      return t;
    }
    case CtlKind::Progress: {
      auto* p = new QProgressBar(parent);
      p->setRange(0, 100);
      p->setValue(0);
      p->setTextVisible(false);
      o->rangeLo = 0;
      o->rangeHi = 100;
      return p;
    }
    case CtlKind::Spin: {
      auto* s = new SpinArrows(h, parent);
      o->rangeLo = 100;  // the platform's default range runs downwards
      o->rangeHi = 0;
      if (item.style & UDS_AUTOBUDDY) {
        WinObj* dlg = LookupObj(o->parent);
        if (dlg && !dlg->childOrder.empty()) o->buddy = dlg->childOrder.back();
      }
      return s;
    }
    case CtlKind::IPAddress:
      return new IpField(h, parent);
    case CtlKind::DateTime: {
      auto* d = new QDateTimeEdit(parent);
      bool time = (item.style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
      d->setDisplayFormat(time ? "HH:mm:ss" : "dd.MM.yyyy");
      d->setCalendarPopup(!time && !(item.style & DTS_UPDOWN));
      d->setDateTime(QDateTime::currentDateTime());
      QObject::connect(d, &QDateTimeEdit::dateTimeChanged, d, [h] {
        WithObj(h, [](WinObj* w) {
          if (w->inCode) return;
          NMHDR hdr{};
          hdr.code = DTN_DATETIMECHANGE;
          NotifyParent(w, &hdr);
        });
      });
      return d;
    }
    case CtlKind::Tab: {
      auto* t = new QTabBar(parent);
      t->setDrawBase(true);
      QObject::connect(t, &QTabBar::currentChanged, t, [h] {
        WithObj(h, [](WinObj* w) {
          if (w->inCode) return;
          NMHDR hdr{};
          hdr.code = TCN_SELCHANGE;
          NotifyParent(w, &hdr);
        });
      });
      return t;
    }
  }
  return new QWidget(parent);
}

// ---- messages ----
static LRESULT CopyOut(const QString& s, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!out || size == 0) return 0;
  QByteArray b = s.toUtf8();
  size_t n = std::min<size_t>(static_cast<size_t>(b.size()), size - 1);
  std::memcpy(out, b.constData(), n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

static QString ControlText(WinObj* o) {
  QWidget* w = o->widget;
  switch (o->ctl) {
    case CtlKind::Edit:
      if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
      if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText().replace("\n", "\r\n");
      break;
    case CtlKind::ComboBox:
      if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
      break;
    case CtlKind::IPAddress:
      if (auto* ip = static_cast<IpField*>(w)) {
        QStringList parts;
        for (auto* p : ip->parts) parts << (p->text().isEmpty() ? "0" : p->text());
        return parts.join('.');
      }
      break;
    default:
      break;
  }
  return ToQ(o->text);
}

struct InCode {
  explicit InCode(WinObj* o) : obj(o) { ++obj->inCode; }
  ~InCode() {
    if (WinObj* o = LookupObj(h)) --o->inCode;
  }
  WinObj* obj;
  HWND h = obj->hwnd;
};

static void SetControlText(WinObj* o, const QString& t) {
  QWidget* w = o->widget;
  o->text = FromQ(t);
  switch (o->ctl) {
    case CtlKind::Static:
      static_cast<QLabel*>(w)->setText(StaticShown(o));
      break;
    case CtlKind::GroupBox:
      static_cast<QGroupBox*>(w)->setTitle(StripMnemonic(t));
      break;
    case CtlKind::PushButton:
    case CtlKind::CheckBox:
    case CtlKind::RadioButton:
      if (o->ctl == CtlKind::PushButton && (o->style & BS_BITMAP)) {
        // A picture button shows its bitmap; the text is what a screen reader says.
        w->setAccessibleName(StripMnemonic(t));
        break;
      }
      static_cast<QAbstractButton*>(w)->setText(t);
      break;
    case CtlKind::Edit:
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
      break;
    case CtlKind::ComboBox:
      if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable())
          c->setEditText(t);
        else
          c->setCurrentIndex(c->findText(t));
      }
      break;
    case CtlKind::IPAddress: {
      auto* ip = static_cast<IpField*>(w);
      QStringList parts = t.split('.');
      for (int i = 0; i < 4; ++i) ip->parts[i]->setText(i < parts.size() ? parts[i] : QString());
      break;
    }
    default:
      break;
  }
}

static int InsertSorted(QComboBox* c, const QString& s) {
  int i = 0;
  while (i < c->count() && QString::compare(c->itemText(i), s, Qt::CaseInsensitive) <= 0) ++i;
  c->insertItem(i, s);
  return i;
}

static LRESULT ComboProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* c = static_cast<QComboBox*>(o->widget.data());
  int n = c->count();
  int i = static_cast<int>(wParam);
  switch (msg) {
    case CB_ADDSTRING: {
      QString s = ToQ(reinterpret_cast<const char*>(lParam));
      int at = (o->style & CBS_SORT) ? InsertSorted(c, s) : (c->addItem(s), n);
      o->itemData.insert(o->itemData.begin() + at, 0);
      if (n == 0 && !c->isEditable()) c->setCurrentIndex(-1);
      return at;
    }
    case CB_INSERTSTRING: {
      int at = (i < 0 || i > n) ? n : i;
      c->insertItem(at, ToQ(reinterpret_cast<const char*>(lParam)));
      o->itemData.insert(o->itemData.begin() + at, 0);
      if (n == 0 && !c->isEditable()) c->setCurrentIndex(-1);
      return at;
    }
    case CB_DELETESTRING:
      if (i < 0 || i >= n) return CB_ERR;
      c->removeItem(i);
      o->itemData.erase(o->itemData.begin() + i);
      return c->count();
    case CB_RESETCONTENT:
      c->clear();
      o->itemData.clear();
      return 0;
    case CB_GETCOUNT:
      return n;
    case CB_GETCURSEL:
      return c->currentIndex();
    case CB_SETCURSEL:
      if (i < 0 || i >= n) {
        c->setCurrentIndex(-1);
        if (c->isEditable()) c->setEditText(QString());
        return CB_ERR;
      }
      c->setCurrentIndex(i);
      return i;
    case CB_GETLBTEXT:
      if (i < 0 || i >= n) return CB_ERR;
      return CopyOut(c->itemText(i), 0x7fffffff, lParam);
    case CB_GETLBTEXTLEN:
      if (i < 0 || i >= n) return CB_ERR;
      return c->itemText(i).toUtf8().size();
    case CB_FINDSTRINGEXACT: {
      QString s = ToQ(reinterpret_cast<const char*>(lParam));
      for (int k = 0; k < n; ++k) {
        int at = (i + 1 + k) % n;
        if (QString::compare(c->itemText(at), s, Qt::CaseInsensitive) == 0) return at;
      }
      return CB_ERR;
    }
    case CB_GETITEMDATA:
      return (i < 0 || i >= n) ? CB_ERR : static_cast<LRESULT>(o->itemData[static_cast<size_t>(i)]);
    case CB_SETITEMDATA:
      if (i < 0 || i >= n) return CB_ERR;
      o->itemData[static_cast<size_t>(i)] = static_cast<DWORD_PTR>(lParam);
      return 0;
    default:
      return 0;
  }
}

static LRESULT ListBoxProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* l = static_cast<QListWidget*>(o->widget.data());
  int n = l->count();
  int i = static_cast<int>(wParam);
  switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      QString s = ToQ(reinterpret_cast<const char*>(lParam));
      int at = n;
      if (msg == LB_INSERTSTRING && i >= 0 && i <= n) at = i;
      if (msg == LB_ADDSTRING && (o->style & LBS_SORT)) {
        at = 0;
        while (at < n && QString::compare(l->item(at)->text(), s, Qt::CaseInsensitive) <= 0) ++at;
      }
      l->insertItem(at, s);
      o->itemData.insert(o->itemData.begin() + at, 0);
      return at;
    }
    case LB_DELETESTRING:
      if (i < 0 || i >= n) return LB_ERR;
      delete l->takeItem(i);
      o->itemData.erase(o->itemData.begin() + i);
      return l->count();
    case LB_RESETCONTENT:
      l->clear();
      o->itemData.clear();
      return 0;
    case LB_GETCOUNT:
      return n;
    case LB_GETCURSEL:
      return l->currentRow() >= 0 && l->currentItem() && l->currentItem()->isSelected() ? l->currentRow() : LB_ERR;
    case LB_SETCURSEL:
      if (i < 0 || i >= n) {
        l->clearSelection();
        l->setCurrentRow(-1);
        return LB_ERR;
      }
      l->setCurrentRow(i);
      return i;
    case LB_GETTEXT:
      if (i < 0 || i >= n) return LB_ERR;
      return CopyOut(l->item(i)->text(), 0x7fffffff, lParam);
    case LB_GETTEXTLEN:
      if (i < 0 || i >= n) return LB_ERR;
      return l->item(i)->text().toUtf8().size();
    case LB_GETITEMDATA:
      return (i < 0 || i >= n) ? LB_ERR : static_cast<LRESULT>(o->itemData[static_cast<size_t>(i)]);
    case LB_SETITEMDATA:
      if (i < 0 || i >= n) return LB_ERR;
      o->itemData[static_cast<size_t>(i)] = static_cast<DWORD_PTR>(lParam);
      return 0;
    default:
      return 0;
  }
}

static LRESULT ProgressProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* p = static_cast<QProgressBar*>(o->widget.data());
  int pos = p->value();
  auto setPos = [&](long long v) {
    long long lo = o->rangeLo, hi = o->rangeHi;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    p->setValue(static_cast<int>(v));
  };
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      LRESULT old = MAKELONG(o->rangeLo, o->rangeHi);
      o->rangeLo = msg == PBM_SETRANGE ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(wParam);
      o->rangeHi = msg == PBM_SETRANGE ? static_cast<SHORT>(HIWORD(lParam)) : static_cast<int>(lParam);
      if (o->rangeHi < o->rangeLo) o->rangeHi = o->rangeLo;
      p->setRange(o->rangeLo, o->rangeHi);
      setPos(pos);
      return old;
    }
    case PBM_SETPOS:
      setPos(static_cast<int>(wParam));
      return pos;
    case PBM_DELTAPOS:
      setPos(static_cast<long long>(pos) + static_cast<int>(wParam));
      return pos;
    case PBM_SETSTEP: {
      int old = o->step;
      o->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      long long v = static_cast<long long>(pos) + o->step;
      if (v > o->rangeHi) v = o->rangeLo + (v - o->rangeHi);  // the bar wraps around
      setPos(v);
      return pos;
    }
    case PBM_GETRANGE:
      return wParam ? o->rangeLo : o->rangeHi;
    case PBM_GETPOS:
      return pos;
    default:
      return 0;
  }
}

LRESULT ControlProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam) {
  QWidget* w = o->widget;
  if (!w) return 0;
  InCode guard(o);
  switch (msg) {
    case WM_SETTEXT:
      SetControlText(o, ToQ(reinterpret_cast<const char*>(lParam)));
      if (o->ctl == CtlKind::Static) ApplyCtlColor(o);
      return TRUE;
    case WM_GETTEXT:
      return CopyOut(ControlText(o), wParam, lParam);
    case WM_GETTEXTLENGTH:
      return ControlText(o).toUtf8().size();
    case WM_SETFONT:
      if (wParam) w->setFont(*reinterpret_cast<QFont*>(wParam));
      return 0;
    case WM_HELP:
      return SendMessage(o->parent, WM_HELP, wParam, lParam);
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
      break;
  }
  if (o->ctl == CtlKind::ComboBox && msg >= CB_ADDSTRING && msg <= CB_SETITEMDATA + 0x20) return ComboProc(o, msg, wParam, lParam);
  if (o->ctl == CtlKind::ListBox && msg >= LB_ADDSTRING && msg <= LB_SETITEMDATA) return ListBoxProc(o, msg, wParam, lParam);
  if (o->ctl == CtlKind::Progress && msg >= PBM_SETRANGE && msg <= PBM_GETPOS) return ProgressProc(o, msg, wParam, lParam);
  return 0;
}

// ---- wrapper classes ----
// Runs fn with the control object on the main thread; r stays as given when the control is gone.
template <class F>
static void OnCtl(HWND h, F fn) {
  RunOnMainThread(
      [&] {
        if (WinObj* o = LookupObj(h)) {
          if (o->widget) {
            InCode guard(o);
            fn(o);
          }
        }
      },
      h);
}

HICON CStatic::SetIcon(HICON icon) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    // No icon clears the picture.
    if (auto* l = qobject_cast<QLabel*>(o->widget)) {
      if (icon)
        l->setPixmap(IconFor(IconNumber(icon)).pixmap(32, 32));
      else
        l->clear();
    }
  });
  return nullptr;
}

HICON CButton::SetIcon(HICON icon) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* b = qobject_cast<QAbstractButton*>(o->widget)) b->setIcon(IconFor(IconNumber(icon)));
  });
  return nullptr;
}

void CComboBox::GetLBText(int index, CString& text) const {
  int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(static_cast<size_t>(n));
  text = CString(std::move(buf));
}

void CListBox::GetText(int index, CString& text) const {
  LRESULT n = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
  if (n < 0) {
    text.Empty();
    return;
  }
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(static_cast<size_t>(n));
  text = CString(std::move(buf));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  lower = static_cast<int>(SendMessage(PBM_GETRANGE, TRUE));
  upper = static_cast<int>(SendMessage(PBM_GETRANGE, FALSE));
}

// Spin.
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    o->rangeLo = lower;
    o->rangeHi = upper;
  });
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
  lower = upper = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    lower = o->rangeLo;
    upper = o->rangeHi;
  });
}
int CSpinButtonCtrl::SetPos32(int pos) {
  int old = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    auto* s = static_cast<SpinArrows*>(o->widget.data());
    old = s->pos;
    int lo = std::min(o->rangeLo, o->rangeHi), hi = std::max(o->rangeLo, o->rangeHi);
    s->pos = std::max(lo, std::min(hi, pos));
    if ((o->style & UDS_SETBUDDYINT) && o->buddy) {
      CString t;
      t.Format("%d", s->pos);
      ::SetWindowText(o->buddy, t);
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
    if ((o->style & UDS_SETBUDDYINT) && o->buddy) {  // the buddy's text is the position
      BOOL ok = FALSE;
      CString t = GetWindowTextString(o->buddy);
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
  OnCtl(m_hWnd, [&](WinObj* o) { o->buddy = buddy ? buddy->m_hWnd : nullptr; });
  return nullptr;
}

// Image lists.
static std::vector<QIcon>* Icons(HIMAGELIST h) { return reinterpret_cast<std::vector<QIcon>*>(h); }
CImageList::~CImageList() { DeleteImageList(); }
BOOL CImageList::Create(int, int, UINT, int, int) {
  DeleteImageList();
  m_hImageList = reinterpret_cast<HIMAGELIST>(new std::vector<QIcon>);
  return TRUE;
}
int CImageList::Add(HICON icon) {
  if (!m_hImageList) return -1;
  int n = -1;
  RunOnMainThread([&] {
    Icons(m_hImageList)->push_back(IconFor(IconNumber(icon)));
    n = static_cast<int>(Icons(m_hImageList)->size()) - 1;
  });
  return n;
}
int CImageList::GetImageCount() const { return m_hImageList ? static_cast<int>(Icons(m_hImageList)->size()) : 0; }
void CImageList::DeleteImageList() {
  if (m_hImageList) {
    std::vector<QIcon>* v = Icons(m_hImageList);
    RunOnMainThread([&] { delete v; });
  }
  m_hImageList = nullptr;
}

// List view.
static ListView* LV(WinObj* o) { return dynamic_cast<ListView*>(o->widget.data()); }
// The list view with the rows, selection and scroll it follows applied.
static ListView* LVApplied(WinObj* o) {
  ListView* v = LV(o);
  if (v) v->ApplyFollow();
  return v;
}

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
  DWORD old = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v) return;
    old = v->exStyle;
    v->exStyle = exStyle;
    v->model_->checkBoxes = (exStyle & LVS_EX_CHECKBOXES) != 0;
    v->model_->Reset();
  });
  return old;
}
DWORD CListCtrl::GetExtendedStyle() const {
  DWORD s = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o)) s = v->exStyle;
  });
  return s;
}
int CListCtrl::InsertColumn(int col, LPCTSTR heading, int format, int width, int) {
  int at = -1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v) return;
    auto& hs = v->model_->headers;
    at = col < 0 || col > static_cast<int>(hs.size()) ? static_cast<int>(hs.size()) : col;
    Qt::Alignment a = format == LVCFMT_RIGHT ? Qt::AlignRight : format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
    hs.insert(hs.begin() + at, ListModel::Header{ToQ(heading), a});
    for (auto& r : v->model_->rows)
      if (static_cast<int>(r.texts.size()) > at && at > 0) r.texts.insert(r.texts.begin() + at, CString());
    v->model_->Reset();
    if (width >= 0) v->setColumnWidth(at, width);
  });
  return at;
}
BOOL CListCtrl::DeleteColumn(int col) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v || col < 0 || col >= static_cast<int>(v->model_->headers.size())) return;
    v->model_->headers.erase(v->model_->headers.begin() + col);
    for (auto& r : v->model_->rows)
      if (col < static_cast<int>(r.texts.size())) r.texts.erase(r.texts.begin() + col);
    v->model_->Reset();
    ok = TRUE;
  });
  return ok;
}
int CListCtrl::GetColumnWidth(int col) const {
  int w = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o)) w = v->columnWidth(col);
  });
  return w;
}
BOOL CListCtrl::SetColumnWidth(int col, int cx) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o)) v->setColumnWidth(col, cx);
  });
  return TRUE;
}
int CListCtrl::GetColumnCount() const {
  int n = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o)) n = static_cast<int>(v->model_->headers.size());
  });
  return n;
}
CHeaderCtrl* CListCtrl::GetHeaderCtrl() const { return nullptr; }
int CHeaderCtrl::GetItemCount() const { return 0; }

int CListCtrl::InsertItem(int item, LPCTSTR text, int image) {
  LVITEM it{};
  it.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0u);
  it.iItem = item;
  it.pszText = const_cast<LPTSTR>(text);
  it.iImage = image;
  return InsertItem(&it);
}
int CListCtrl::InsertItem(const LVITEM* item) {
  int at = -1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v || v->model_->ownerData || !item) return;
    auto& rows = v->model_->rows;
    at = item->iItem < 0 || item->iItem > static_cast<int>(rows.size()) ? static_cast<int>(rows.size()) : item->iItem;
    ListRow r;
    r.texts.push_back((item->mask & LVIF_TEXT) && item->pszText ? CString(item->pszText) : CString());
    if (item->mask & LVIF_IMAGE) r.image = item->iImage;
    if (item->mask & LVIF_PARAM) r.data = static_cast<DWORD_PTR>(item->lParam);
    v->model_->beginInsertRows(QModelIndex(), at, at);
    rows.insert(rows.begin() + at, r);
    v->model_->endInsertRows();
  });
  return at;
}
BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v || v->model_->ownerData || item < 0 || item >= static_cast<int>(v->model_->rows.size()) || subItem < 0) return;
    auto& t = v->model_->rows[static_cast<size_t>(item)].texts;
    if (static_cast<int>(t.size()) <= subItem) t.resize(static_cast<size_t>(subItem) + 1);
    t[static_cast<size_t>(subItem)] = text ? text : "";
    QModelIndex idx = v->model_->index(item, subItem);
    emit v->model_->dataChanged(idx, idx);
    ok = TRUE;
  });
  return ok;
}
CString CListCtrl::GetItemText(int item, int subItem) const {
  CString s;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v) return;
    s = FromQ(v->model_->data(v->model_->index(item, subItem), Qt::DisplayRole).toString());
  });
  return s;
}
BOOL CListCtrl::SetItem(const LVITEM* item) {
  if (!item) return FALSE;
  BOOL ok = TRUE;
  if (item->mask & LVIF_TEXT) ok = SetItemText(item->iItem, item->iSubItem, item->pszText);
  if (item->mask & LVIF_STATE) SetItemState(item->iItem, item->state, item->stateMask);
  if (item->mask & LVIF_PARAM) SetItemData(item->iItem, static_cast<DWORD_PTR>(item->lParam));
  if (item->mask & LVIF_IMAGE) {
    OnCtl(m_hWnd, [&](WinObj* o) {
      ListView* v = LVApplied(o);
      if (v && !v->model_->ownerData && item->iItem >= 0 && item->iItem < static_cast<int>(v->model_->rows.size()))
        v->model_->rows[static_cast<size_t>(item->iItem)].image = item->iImage;
    });
  }
  return ok;
}
BOOL CListCtrl::GetItem(LVITEM* item) const {
  if (!item) return FALSE;
  if (item->mask & LVIF_TEXT && item->pszText && item->cchTextMax > 0) {
    CString t = GetItemText(item->iItem, item->iSubItem);
    std::strncpy(item->pszText, t, static_cast<size_t>(item->cchTextMax) - 1);
    item->pszText[item->cchTextMax - 1] = 0;
  }
  if (item->mask & LVIF_STATE) item->state = GetItemState(item->iItem, item->stateMask);
  if (item->mask & LVIF_PARAM) item->lParam = static_cast<LPARAM>(GetItemData(item->iItem));
  return TRUE;
}
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v || item < 0 || item >= static_cast<int>(v->model_->rows.size())) return;
    v->model_->rows[static_cast<size_t>(item)].data = data;
    ok = TRUE;
  });
  return ok;
}
DWORD_PTR CListCtrl::GetItemData(int item) const {
  DWORD_PTR d = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (v && item >= 0 && item < static_cast<int>(v->model_->rows.size())) d = v->model_->rows[static_cast<size_t>(item)].data;
  });
  return d;
}
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LV(o);
    if (!v) return;
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    if (v->CanFollow() && (mask & ~both) == 0 && (mask & LVIS_SELECTED) && item >= 0 && item < v->RowCount() &&
        ((state & mask) == 0 || (state & mask) == mask)) {
      v->FollowSelection(item, (state & LVIS_SELECTED) != 0, (mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED));
      ok = TRUE;
      return;
    }
    v->ApplyFollow();
    int n = v->model_->rowCount(QModelIndex());
    auto apply = [&](int row) {
      QModelIndex idx = v->model_->index(row, 0);
      if (mask & LVIS_SELECTED)
        v->selectionModel()->select(idx, ((state & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
      if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) v->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
      if ((mask & LVIS_STATEIMAGEMASK) && !v->model_->ownerData) {
        v->model_->rows[static_cast<size_t>(row)].checked = ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
        emit v->model_->dataChanged(idx, idx);
      }
    };
    if (item == -1) {
      for (int r = 0; r < n; ++r) apply(r);
    } else if (item >= 0 && item < n) {
      apply(item);
    } else {
      return;
    }
    ok = TRUE;
  });
  return ok;
}
UINT CListCtrl::GetItemState(int item, UINT mask) const {
  UINT s = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v || item < 0 || item >= v->model_->rowCount(QModelIndex())) return;
    QModelIndex idx = v->model_->index(item, 0);
    if (v->selectionModel()->isRowSelected(item, QModelIndex())) s |= LVIS_SELECTED;
    if (v->selectionModel()->currentIndex().row() == item) s |= LVIS_FOCUSED;
    if (!v->model_->ownerData && v->model_->checkBoxes) s |= INDEXTOSTATEIMAGEMASK(v->model_->rows[static_cast<size_t>(item)].checked ? 2 : 1);
    (void)idx;
  });
  return s & mask;
}
BOOL CListCtrl::GetCheck(int item) const { return ((GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1; }
BOOL CListCtrl::SetCheck(int item, BOOL check) { return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK); }
BOOL CListCtrl::DeleteItem(int item) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v || v->model_->ownerData || item < 0 || item >= static_cast<int>(v->model_->rows.size())) return;
    v->model_->beginRemoveRows(QModelIndex(), item, item);
    v->model_->rows.erase(v->model_->rows.begin() + item);
    v->model_->endRemoveRows();
    ok = TRUE;
  });
  return ok;
}
BOOL CListCtrl::DeleteAllItems() {
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v) return;
    v->model_->rows.clear();
    v->model_->ownerCount = 0;
    v->model_->Reset();
  });
  return TRUE;
}
int CListCtrl::GetItemCount() const {
  int n = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LV(o)) n = v->CanFollow() ? v->RowCount() : v->model_->rowCount(QModelIndex());
  });
  return n;
}
void CListCtrl::SetItemCountEx(int count, DWORD) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LV(o);
    if (!v || !v->model_->ownerData) return;
    const int want = count < 0 ? 0 : count;
    if (v->CanFollow() && want >= v->RowCount()) {
      v->FollowCount(want);
      return;
    }
    v->ApplyFollow();
    // New rows come as inserts at the end, so the view keeps its selection and lays out only
    // what changed; a shorter count starts the rows afresh (no selection, the current row
    // kept when it is still there).
    const int now = v->model_->ownerCount;
    if (want > now) {
      v->model_->beginInsertRows(QModelIndex(), now, want - 1);
      v->model_->ownerCount = want;
      v->model_->endInsertRows();
    } else if (want < now) {
      const int cur = v->selectionModel()->currentIndex().row();
      v->model_->ownerCount = want;
      v->model_->Reset();
      if (cur >= 0 && cur < want) v->selectionModel()->setCurrentIndex(v->model_->index(cur, 0), QItemSelectionModel::NoUpdate);
    }
  });
}
int CListCtrl::GetNextItem(int start, UINT flags) const {
  int r = -1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v) return;
    int n = v->model_->rowCount(QModelIndex());
    for (int i = start + 1; i < n; ++i) {
      bool sel = v->selectionModel()->isRowSelected(i, QModelIndex());
      bool foc = v->selectionModel()->currentIndex().row() == i;
      if ((flags & LVNI_SELECTED) && !sel) continue;
      if ((flags & LVNI_FOCUSED) && !foc) continue;
      r = i;
      return;
    }
  });
  return r;
}
int CListCtrl::GetSelectedCount() const {
  int n = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o)) n = static_cast<int>(v->selectionModel()->selectedRows().size());
  });
  return n;
}
int CListCtrl::GetSelectionMark() const {
  int m = -1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o)) m = v->selectionModel()->currentIndex().isValid() ? v->selectionModel()->currentIndex().row() : -1;
  });
  return m;
}
int CListCtrl::SetSelectionMark(int item) {
  int old = GetSelectionMark();
  SetItemState(item, LVIS_FOCUSED, LVIS_FOCUSED);
  return old;
}
BOOL CListCtrl::EnsureVisible(int item, BOOL) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LV(o);
    if (!v) return;
    if (v->CanFollow() && item >= 0 && item < v->RowCount()) {
      v->FollowScroll(item);
      return;
    }
    v->ApplyFollow();
    v->scrollTo(v->model_->index(item, 0));
  });
  return TRUE;
}
int CListCtrl::GetTopIndex() const {
  int r = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o)) {
      QModelIndex i = v->indexAt(QPoint(1, 1));
      r = i.isValid() ? i.row() : 0;
    }
  });
  return r;
}
int CListCtrl::GetCountPerPage() const {
  int r = 1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o)) {
      int rh = v->sizeHintForRow(0) > 0 ? v->sizeHintForRow(0) : v->fontMetrics().height() + 4;
      r = std::max(1, v->viewport()->height() / rh);
    }
  });
  return r;
}
int CListCtrl::HitTest(LVHITTESTINFO* info) const {
  if (!info) return -1;
  info->iItem = -1;
  info->iSubItem = 0;
  info->flags = LVHT_NOWHERE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v) return;
    QPoint p = v->viewport()->mapFrom(v, QPoint(info->pt.x, info->pt.y));
    QModelIndex i = v->indexAt(p);
    if (i.isValid()) {
      info->iItem = i.row();
      info->iSubItem = i.column();
      info->flags = LVHT_ONITEM;
    }
  });
  return info->iItem;
}
int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
  LVHITTESTINFO hi{};
  hi.pt = pt;
  int r = HitTest(&hi);
  if (flags) *flags = hi.flags;
  return r;
}
BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT) const {
  CRect r;
  BOOL ok = GetSubItemRect(item, 0, 0, r);
  if (ok && rect) {
    *rect = r;
    OnCtl(m_hWnd, [&](WinObj* o) {
      if (ListView* v = LVApplied(o)) rect->right = rect->left + v->header()->length();
    });
  }
  return ok;
}
BOOL CListCtrl::GetSubItemRect(int item, int subItem, int, CRect& rect) const {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v) return;
    QRect q = v->visualRect(v->model_->index(item, subItem));
    if (!q.isValid()) return;
    q.translate(v->viewport()->pos());
    rect = CRect(q.left(), q.top(), q.left() + q.width(), q.top() + q.height());
    ok = TRUE;
  });
  return ok;
}
BOOL CListCtrl::RedrawItems(int first, int last) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    ListView* v = LVApplied(o);
    if (!v) return;
    int cols = v->model_->columnCount(QModelIndex());
    emit v->model_->dataChanged(v->model_->index(first, 0), v->model_->index(last, cols - 1));
  });
  return TRUE;
}
CImageList* CListCtrl::SetImageList(CImageList* list, int) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o)) {
      v->model_->images = list ? Icons(list->m_hImageList) : nullptr;
      v->model_->Reset();
    }
  });
  return nullptr;
}

// Tree view. Items are the widget's items; a handle is the item's address.
static QTreeWidget* TV(WinObj* o) { return qobject_cast<QTreeWidget*>(o->widget.data()); }
static QTreeWidgetItem* TI(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
static HTREEITEM TH(QTreeWidgetItem* i) { return reinterpret_cast<HTREEITEM>(i); }
static bool Owns(QTreeWidget* t, QTreeWidgetItem* i) { return i && i->treeWidget() == t; }

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) { return InsertItem(text, -1, -1, parent, after); }
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int, HTREEITEM parent, HTREEITEM after) {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    QTreeWidgetItem* p = (parent == TVI_ROOT || !parent) ? nullptr : TI(parent);
    if (p && !Owns(t, p)) return;
    auto* it = new QTreeWidgetItem(QStringList(ToQ(text)));
    it->setData(0, Qt::UserRole + 1, image);
    int n = p ? p->childCount() : t->topLevelItemCount();
    int at = n;
    if (after == TVI_FIRST) {
      at = 0;
    } else if (after == TVI_SORT) {
      at = 0;
      while (at < n && QString::compare((p ? p->child(at) : t->topLevelItem(at))->text(0), ToQ(text), Qt::CaseInsensitive) <= 0) ++at;
    } else if (after != TVI_LAST && after) {
      QTreeWidgetItem* a = TI(after);
      int idx = p ? p->indexOfChild(a) : t->indexOfTopLevelItem(a);
      if (idx >= 0) at = idx + 1;
    }
    if (p)
      p->insertChild(at, it);
    else
      t->insertTopLevelItem(at, it);
    if ((o->style & TVS_CHECKBOXES)) it->setCheckState(0, Qt::Unchecked);
    r = TH(it);
  });
  return r;
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    if (item == TVI_ROOT) {
      t->clear();
      ok = TRUE;
      return;
    }
    if (!Owns(t, TI(item))) return;
    delete TI(item);
    ok = TRUE;
  });
  return ok;
}
BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }
CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  CString s;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) s = FromQ(TI(item)->text(0));
  });
  return s;
}
BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) {
      TI(item)->setText(0, ToQ(text));
      ok = TRUE;
    }
  });
  return ok;
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  DWORD_PTR d = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) d = TI(item)->data(0, Qt::UserRole).value<qulonglong>();
  });
  return d;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) {
      TI(item)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
      ok = TRUE;
    }
  });
  return ok;
}
HTREEITEM CTreeCtrl::GetRootItem() const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && t->topLevelItemCount()) r = TH(t->topLevelItem(0));
  });
  return r;
}
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    if (item == TVI_ROOT || !item) {
      if (t->topLevelItemCount()) r = TH(t->topLevelItem(0));
    } else if (Owns(t, TI(item)) && TI(item)->childCount()) {
      r = TH(TI(item)->child(0));
    }
  });
  return r;
}
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t || !Owns(t, TI(item))) return;
    QTreeWidgetItem* i = TI(item);
    QTreeWidgetItem* p = i->parent();
    int idx = p ? p->indexOfChild(i) : t->indexOfTopLevelItem(i);
    int n = p ? p->childCount() : t->topLevelItemCount();
    if (idx + 1 < n) r = TH(p ? p->child(idx + 1) : t->topLevelItem(idx + 1));
  });
  return r;
}
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) r = TH(TI(item)->parent());
  });
  return r;
}
HTREEITEM CTreeCtrl::GetSelectedItem() const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o)) r = TH(t->currentItem());
  });
  return r;
}
BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t || (item && !Owns(t, TI(item)))) return;
    t->setCurrentItem(TI(item));
    ok = TRUE;
  });
  return ok;
}
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t || !Owns(t, TI(item))) return;
    QTreeWidgetItem* i = TI(item);
    bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !i->isExpanded());
    i->setExpanded(expand);
    ok = TRUE;
  });
  return ok;
}
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  BOOL r = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    // The children flag of an inserted item counts as well (a folder without content yet).
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item)))
      r = TI(item)->childCount() > 0 || TI(item)->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
  });
  return r;
}
UINT CTreeCtrl::GetCount() const {
  UINT n = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    for (QTreeWidgetItemIterator it(t); *it; ++it) ++n;
  });
  return n;
}
BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
  BOOL r = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) r = TI(item)->checkState(0) == Qt::Checked;
  });
  return r;
}
BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) {
      TI(item)->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
      ok = TRUE;
    }
  });
  return ok;
}
BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (QTreeWidget* t = TV(o); t && Owns(t, TI(item))) t->scrollToItem(TI(item));
  });
  return TRUE;
}
CImageList* CTreeCtrl::SetImageList(CImageList* list, int) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t || !list) return;
    std::vector<QIcon>* icons = Icons(list->m_hImageList);
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
      int img = (*it)->data(0, Qt::UserRole + 1).toInt();
      if (img >= 0 && static_cast<size_t>(img) < icons->size()) (*it)->setIcon(0, (*icons)[static_cast<size_t>(img)]);
    }
  });
  return nullptr;
}
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* flags) const {
  HTREEITEM r = nullptr;
  OnCtl(m_hWnd, [&](WinObj* o) {
    QTreeWidget* t = TV(o);
    if (!t) return;
    const QPoint at = t->viewport()->mapFrom(t, QPoint(pt.x, pt.y));
    r = TH(t->itemAt(at));
    if (flags) *flags = TreeHitFlags(t, t->itemAt(at), at);
  });
  if (flags && !r) *flags = TVHT_NOWHERE;
  return r;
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
      address = (address << 8) | (static_cast<DWORD>(t.toUInt()) & 255);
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

// Date and time.
BOOL CDateTimeCtrl::SetTime(const DATETIMEPARTS& t) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    auto* d = qobject_cast<QDateTimeEdit*>(o->widget);
    QDateTime dt(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    if (!d || !dt.isValid()) return;
    d->setDateTime(dt);
    ok = TRUE;
  });
  return ok;
}
BOOL CDateTimeCtrl::GetTime(DATETIMEPARTS& t) const {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    auto* d = qobject_cast<QDateTimeEdit*>(o->widget);
    if (!d) return;
    QDateTime dt = d->dateTime();
    t = DATETIMEPARTS{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(), dt.time().second()};
    ok = TRUE;
  });
  return ok;
}
BOOL CDateTimeCtrl::SetFormat(LPCTSTR format) {
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* d = qobject_cast<QDateTimeEdit*>(o->widget)) d->setDisplayFormat(ToQ(format));
  });
  return TRUE;
}
void DDX_DateTimeCtrl(CDataExchange* pDX, int id, DATETIMEPARTS& value) {
  HWND h = pDX->PrepareCtrl(id);
  if (!h) return;
  // A wrapper of its own: the handle's CWnd is no date-time control object.
  CDateTimeCtrl c;
  c.m_hWnd = h;
  if (pDX->m_bSaveAndValidate)
    c.GetTime(value);
  else
    c.SetTime(value);
  c.m_hWnd = nullptr;
}

// Tabs.
int CTabCtrl::InsertItem(int item, LPCTSTR text) {
  int r = -1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* t = qobject_cast<QTabBar*>(o->widget)) r = t->insertTab(item, StripMnemonic(ToQ(text)));
  });
  return r;
}
int CTabCtrl::GetItemCount() const {
  int n = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* t = qobject_cast<QTabBar*>(o->widget)) n = t->count();
  });
  return n;
}
int CTabCtrl::GetCurSel() const {
  int n = -1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* t = qobject_cast<QTabBar*>(o->widget)) n = t->currentIndex();
  });
  return n;
}
int CTabCtrl::SetCurSel(int item) {
  int old = -1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* t = qobject_cast<QTabBar*>(o->widget)) {
      old = t->currentIndex();
      t->setCurrentIndex(item);
    }
  });
  return old;
}
BOOL CTabCtrl::DeleteAllItems() {
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* t = qobject_cast<QTabBar*>(o->widget))
      while (t->count()) t->removeTab(0);
  });
  return TRUE;
}
void CTabCtrl::AdjustRect(BOOL larger, LPRECT rect) const {
  int tabH = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* t = qobject_cast<QTabBar*>(o->widget)) tabH = t->sizeHint().height();
  });
  if (!rect) return;
  if (larger)
    rect->top -= tabH;
  else
    rect->top += tabH;
}

HICON CWnd::SetIcon(HICON icon, BOOL) {
  HWND h = m_hWnd;
  RunOnMainThread(
      [&] {
        if (QWidget* w = WidgetOf(h)) w->setWindowIcon(IconFor(IconNumber(icon)));
      },
      h);
  return nullptr;
}

int CListCtrl::GetStringWidth(LPCTSTR text) const {
  int r = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (o->widget) r = o->widget->fontMetrics().horizontalAdvance(ToQ(text ? text : ""));
  });
  return r;
}

BOOL SetControlTextColor(HWND control, COLORREF color) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        QWidget* w = WidgetOf(control);
        if (!w) return;
        QPalette pal = w->palette();
        const QColor c(GetRValue(color), GetGValue(color), GetBValue(color));
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::ButtonText, c);
        pal.setColor(QPalette::Text, c);
        w->setPalette(pal);
        ok = TRUE;
      },
      control);
  return ok;
}

// Tool tips.
namespace {
// The mouse messages of a tool handed to its top-level window's PreTranslateMessage.
struct ToolMouseFilter : QObject {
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
      msg.hwnd = top;  // the mouse left the tool
    } else {
      auto* me = static_cast<QMouseEvent*>(e);
      QWidget* w = tool->widget;
      QPoint p = me->position().toPoint();
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) p = area->viewport()->mapTo(w, p);
      if (type == QEvent::MouseButtonPress) msg.message = me->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
      if (type == QEvent::MouseButtonRelease) msg.message = me->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
      msg.wParam = (me->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
      msg.lParam = MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())), static_cast<WORD>(static_cast<short>(p.y())));
    }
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
  m_tool = h;
  RunOnMainThread(
      [&] {
        QWidget* w = WidgetOf(h);
        if (!w) return;
        if (text && *text) w->setToolTip(ToQ(text));
        if (!w->property("qapt_tooltool").toBool()) {
          w->setProperty("qapt_tooltool", true);
          QWidget* target = w;
          if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) target = area->viewport();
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
          if (guard && guard->underMouse()) QToolTip::showText(global, text, guard);
        });
      },
      tool);
}

namespace wintest {

std::vector<CString> ListPaintedTexts(HWND list) {
  std::vector<CString> out;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(list);
        ListView* v = o ? LV(o) : nullptr;
        if (!v) return;
        const int rows = v->model_->rowCount(QModelIndex());
        for (int r = 0; r < rows; ++r) {
          auto it = v->recorder->painted.find(r);
          out.push_back(it == v->recorder->painted.end() ? CString("<not painted>") : FromQ(it->second));
        }
      },
      list);
  return out;
}

}  // namespace wintest
