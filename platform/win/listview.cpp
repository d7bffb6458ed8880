// The list view in report view: columns, stored rows or owner data asked of the parent, check
// boxes, images, selection and its notifications, and the rows an output list follows.
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QContextMenuEvent>
#include <QTreeView>
#include <map>

#include "platform/win/controlfamily.h"

namespace {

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
// the screen shows, for the seams (wintest::ListPaintedTexts).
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

protected:
  // A row is shown on one line: line breaks inside a text are drawn as blanks (and the rows keep
  // one line's height, also when the first row holds such a text).
  void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(opt, index);
    // The toolkit has made each "\n" a line separator already.
    QString& t = opt->text;
    t.replace(QStringLiteral("\r") + QChar(QChar::LineSeparator), QStringLiteral(" "));
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(QChar::LineSeparator), u' ');
  }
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
  // A hidden list repaints nothing: the tree view would lay out every row (measuring their texts
  // and the header's) only to find the rows to repaint when the current row changes.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    if (isVisible())
      QTreeView::currentChanged(current, previous);
    else
      QAbstractItemView::currentChanged(current, previous);
  }
  // Nor does it measure its header for the room the header takes: that waits for the show.
  void updateGeometries() override {
    if (!isVisible()) {
      m_geometriesPending = true;
      return;
    }
    m_geometriesPending = false;
    QTreeView::updateGeometries();
  }
  void showEvent(QShowEvent* e) override {
    if (m_geometriesPending) updateGeometries();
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
  bool m_geometriesPending = false;

public:

protected:
  void keyPressEvent(QKeyEvent* e) override {
    // The keys move from the rows and the selection the program gave last.
    ApplyFollow();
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
    if (PageKey(e)) return;
    // Ctrl+Space selects the current row of a single-selection list, as Space does; the toolkit
    // would take the selection away from it.
    if (e->key() == Qt::Key_Space && (e->modifiers() & Qt::ControlModifier) &&
        selectionMode() == QAbstractItemView::SingleSelection) {
      const QModelIndex current = currentIndex();
      if (current.isValid())
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      e->accept();
      return;
    }
    // The menu key and Shift+F10 ask the parent for the context menu at the keyboard's place
    // (the position -1, -1).
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
      WithObj(m_h, [](WinObj* o) {
        if (o->parent) SendMessage(o->parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(o->hwnd), MAKELPARAM(-1, -1));
      });
      e->accept();
      return;
    }
    QTreeView::keyPressEvent(e);
  }
  // Page Down goes to the last row wholly shown, and from there one page on, so that the row that
  // was last becomes the first; Page Up the same upwards. Shift and Ctrl move the same way in a
  // single-selection list. The toolkit would go to the row partly shown below the last one.
  bool PageKey(QKeyEvent* e) {
    const bool down = e->key() == Qt::Key_PageDown;
    if (!down && e->key() != Qt::Key_PageUp) return false;
    if (selectionMode() != QAbstractItemView::SingleSelection || (e->modifiers() & Qt::AltModifier)) return false;
    const int rows = model_->rowCount(QModelIndex());
    if (rows == 0) return false;
    const QRect area = viewport()->rect();
    auto whollyShown = [&](int row) {
      const QRect r = visualRect(model_->index(row, 0));
      return r.isValid() && r.top() >= area.top() && r.bottom() <= area.bottom();
    };
    const QModelIndex top = indexAt(QPoint(1, 1));
    int first = top.isValid() ? top.row() : 0;
    if (!whollyShown(first) && first + 1 < rows) ++first;
    int last = first;
    while (last + 1 < rows && whollyShown(last + 1)) ++last;
    const int page = std::max(1, last - first);
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    int target;
    if (current < 0)
      target = down ? last : first;
    else if (down)
      target = current < last ? last : std::min(rows - 1, current + page);
    else
      target = current > first ? first : std::max(0, current - page);
    const QModelIndex to = model_->index(target, 0);
    const bool shown = whollyShown(target);
    selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!shown) scrollTo(to, down ? QAbstractItemView::PositionAtBottom : QAbstractItemView::PositionAtTop);
    e->accept();
    return true;
  }
  // The toolkit's own context-menu event of the menu key is answered above.
  void contextMenuEvent(QContextMenuEvent* e) override {
    if (e->reason() == QContextMenuEvent::Keyboard) {
      e->accept();
      return;
    }
    QTreeView::contextMenuEvent(e);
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

}  // namespace

QWidget* CreateListViewControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent) {
  HWND h = o->hwnd;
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
int CListCtrl::GetHeadWidth(int col) const {
  int w = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (ListView* v = LVApplied(o); v && col >= 0 && col < v->header()->count()) w = v->header()->sectionSizeHint(col);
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
    // A single-selection list holds one selected row: selecting a row leaves the others.
    const bool single = v->selectionMode() == QAbstractItemView::SingleSelection;
    auto apply = [&](int row) {
      QModelIndex idx = v->model_->index(row, 0);
      if (mask & LVIS_SELECTED) {
        QItemSelectionModel::SelectionFlags how = QItemSelectionModel::Deselect;
        if (state & LVIS_SELECTED) how = single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select;
        v->selectionModel()->select(idx, how | QItemSelectionModel::Rows);
      }
      if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
        // The focus state scrolls nothing (EnsureVisible does): a drag's mark on a row partly
        // shown leaves the rows where the pointer sees them.
        const bool scrolls = v->hasAutoScroll();
        v->setAutoScroll(false);
        v->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        v->setAutoScroll(scrolls);
      } else if ((mask & LVIS_FOCUSED) && v->selectionModel()->currentIndex().row() == row) {
        // The row loses its focus mark: no row has it then.
        v->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
      }
      if ((mask & LVIS_STATEIMAGEMASK) && !v->model_->ownerData) {
        v->model_->rows[static_cast<size_t>(row)].checked = ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
        emit v->model_->dataChanged(idx, idx);
      }
    };
    if (item == -1) {
      if (single && (mask & LVIS_SELECTED) && (state & LVIS_SELECTED)) return;  // no row for all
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
    // A point over the column head or outside the rows' area is on no row (the toolkit would
    // give the row above the first one shown).
    if (!v->viewport()->rect().contains(p)) return;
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
      v->model_->images = list ? ImageListIcons(list->m_hImageList) : nullptr;
      v->model_->Reset();
    }
  });
  return nullptr;
}

int CListCtrl::GetStringWidth(LPCTSTR text) const {
  int r = 0;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (o->widget) r = o->widget->fontMetrics().horizontalAdvance(ToQ(text ? text : ""));
  });
  return r;
}

// ---- seams (platform/win/seams.h) -------------------------------------------------------------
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
