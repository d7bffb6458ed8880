// Combo boxes and list boxes: their widgets, items with data, selection and text.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cmath>

#include "platform/win/controlfamily.h"

namespace {

// Walks past every entry that sorts before or equal to s, ignoring case, so an equal text lands
// after those already there: "Bert" added to "Anna", "bert" gets index 2. This relies on the list
// being in order already. The caller needs the returned index to put the item's data in the same
// place.
int InsertSorted(QComboBox* c, const QString& s) {
  int i = 0;
  while (i < c->count() && QString::compare(c->itemText(i), s, Qt::CaseInsensitive) <= 0) ++i;
  c->insertItem(i, s);
  return i;
}

// The toolkit makes the first item of an empty box the current one; a combo box selects nothing
// until the program or the user picks an item, and its edit field keeps what it held (a jump
// editor opened blank must not take the first name added as its text).
void KeepNoSelection(QComboBox* c, const QString& typed) {
  // The index is reset first because that rewrites the edit field; the typed text is put back
  // afterwards.
  c->setCurrentIndex(-1);
  if (c->isEditable()) c->setEditText(typed);
}

}  // namespace

// Builds a combo box for CtlKind::ComboBox and a list box for any other kind. The signal handlers
// capture the window handle, not the WinObj, and look the object up when the signal arrives.
QWidget* CreateChoiceControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent) {
  HWND h = o->hwnd;
  if (item.kind == CtlKind::ComboBox) {
    auto* c = new QComboBox(parent);
    bool editable = (item.style & 0x3) == CBS_DROPDOWN;
    c->setEditable(editable);
    if (editable) {
      // Otherwise Enter in the edit field would add an item behind ComboProc's back, without an
      // entry in itemData, and the two lists would no longer match.
      c->setInsertPolicy(QComboBox::NoInsert);
      // textEdited comes only from the user's typing, so text set by SetComboText sends no
      // CBN_EDITCHANGE.
      QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [h] { WithObj(h, [](WinObj* w) { NotifyCommand(w, CBN_EDITCHANGE); }); });
    }
    // activated is likewise sent for the user's choice only; CB_SETCURSEL stays silent without a
    // check of inCode.
    QObject::connect(c, qOverload<int>(&QComboBox::activated), c, [h] { WithObj(h, [](WinObj* w) { NotifyCommand(w, CBN_SELCHANGE); }); });
    if ((item.style & 0x3) != 0x1) {  // not a simple combo, whose list is always shown
      // The height a template or MoveWindow gives a drop-down combo includes its dropped list; the
      // closed combo keeps its own height (the 14 dialog units templates give it, or more when its
      // font needs it), and its window rectangle reports that height, as on the platform.
      WinObj* dlg = LookupObj(o->parent);
      // Vertical dialog units are eighths of the dialog's base height; 13 stands in when the
      // parent has no object.
      const int baseY = dlg ? dlg->dialog.Peek().baseY : 13;
      // With baseY 13, 14 * 13 / 8 = 22.75 rounds to 23, plus 1 gives 24. A size hint of 22 thus
      // yields 24, and one of 30 stays 30.
      const int closed = std::max(c->sizeHint().height(), static_cast<int>(std::lround(14 * baseY / 8.0)) + 1);
      c->setMaximumHeight(closed);
    }
    return c;
  }
  auto* l = new QListWidget(parent);
  // Both multiple-selection styles get the toolkit's extended mode; without them the widget keeps
  // its default of single selection.
  if (item.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // This signal also fires for changes the program makes, unlike the combo's activated, so a
  // nonzero inCode suppresses the notification.
  QObject::connect(l, &QListWidget::itemSelectionChanged, l, [h] {
    WithObj(h, [](WinObj* w) {
      if (!w->inCode) NotifyCommand(w, LBN_SELCHANGE);
    });
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [h] { WithObj(h, [](WinObj* w) { NotifyCommand(w, LBN_DBLCLK); }); });
  return l;
}

// itemData runs parallel to the widget's items: each message that adds, removes or clears items
// must change both at the same index. The widget is cast unchecked, so o must be a combo box.
LRESULT ComboProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* c = static_cast<QComboBox*>(o->widget.data());
  int n = c->count();
  int i = static_cast<int>(wParam);
  switch (msg) {
    case CB_ADDSTRING: {
      QString s = ToQ(reinterpret_cast<const char*>(lParam));
      // Read before the insertion, because the first item of an empty box becomes current and
      // overwrites the edit field.
      QString typed = c->currentText();
      // Without CBS_SORT the item is appended, and its index is n, the count taken before the
      // insertion.
      int at = (o->style & CBS_SORT) ? InsertSorted(c, s) : (c->addItem(s), n);
      o->choice->itemData.insert(o->choice->itemData.begin() + at, 0);
      if (n == 0) KeepNoSelection(c, typed);
      return at;
    }
    case CB_INSERTSTRING: {
      // An index outside the list appends: with 3 items, -1 and 7 both give 3. CBS_SORT plays no
      // part here.
      int at = (i < 0 || i > n) ? n : i;
      QString typed = c->currentText();
      c->insertItem(at, ToQ(reinterpret_cast<const char*>(lParam)));
      o->choice->itemData.insert(o->choice->itemData.begin() + at, 0);
      if (n == 0) KeepNoSelection(c, typed);
      return at;
    }
    case CB_DELETESTRING:
      if (i < 0 || i >= n) return CB_ERR;
      c->removeItem(i);
      o->choice->itemData.erase(o->choice->itemData.begin() + i);
      return c->count();
    case CB_RESETCONTENT:
      c->clear();
      o->choice->itemData.clear();
      return 0;
    case CB_GETCOUNT:
      return n;
    case CB_GETCURSEL:
      return c->currentIndex();
    case CB_SETCURSEL:
      // Any index outside the list removes the selection and the edit text. The answer is CB_ERR
      // even when the caller passed -1 to do just that.
      if (i < 0 || i >= n) {
        c->setCurrentIndex(-1);
        if (c->isEditable()) c->setEditText(QString());
        return CB_ERR;
      }
      c->setCurrentIndex(i);
      return i;
    case CB_GETLBTEXT:
      if (i < 0 || i >= n) return CB_ERR;
      // The limit is the largest int, so the caller's buffer must have room for CB_GETLBTEXTLEN
      // plus the NUL, as GetLBText provides.
      return CopyOut(c->itemText(i), 0x7fffffff, lParam);
    case CB_GETLBTEXTLEN:
      if (i < 0 || i >= n) return CB_ERR;
      // Counts UTF-8 bytes, not characters: "Größe" gives 7.
      return c->itemText(i).toUtf8().size();
    case CB_FINDSTRINGEXACT: {
      QString s = ToQ(reinterpret_cast<const char*>(lParam));
      for (int k = 0; k < n; ++k) {
        // The search starts after item i, wraps round and looks at i last: with 4 items and i = 2
        // the order is 3, 0, 1, 2, and i = -1 starts at 0. In an empty box the loop does not run,
        // so there is no division by zero.
        int at = (i + 1 + k) % n;
        if (QString::compare(c->itemText(at), s, Qt::CaseInsensitive) == 0) return at;
      }
      return CB_ERR;
    }
    case CB_GETITEMDATA:
      // An item whose data was never set gives 0, the value put in when it was added.
      return (i < 0 || i >= n) ? CB_ERR : static_cast<LRESULT>(o->choice->itemData[static_cast<size_t>(i)]);
    case CB_SETITEMDATA:
      if (i < 0 || i >= n) return CB_ERR;
      o->choice->itemData[static_cast<size_t>(i)] = static_cast<DWORD_PTR>(lParam);
      return 0;
    // The dropped list is at least as wide as the extent, so that its widest entry shows whole.
    case CB_SETHORIZONTALEXTENT:
      // Kept as a property of the widget for CB_GETHORIZONTALEXTENT, which gives 0 while none has
      // been set.
      c->setProperty("qapt_extent", static_cast<int>(wParam));
      if (c->view()) c->view()->setMinimumWidth(static_cast<int>(wParam));
      return 0;
    case CB_GETHORIZONTALEXTENT:
      return c->property("qapt_extent").toInt();
    default:
      return 0;
  }
}

// Follows ComboProc's rule: items and itemData change together at the same index.
LRESULT ListBoxProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* l = static_cast<QListWidget*>(o->widget.data());
  int n = l->count();
  int i = static_cast<int>(wParam);
  switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      QString s = ToQ(reinterpret_cast<const char*>(lParam));
      int at = n;
      // An index outside the list leaves at on n, so the item is appended.
      if (msg == LB_INSERTSTRING && i >= 0 && i <= n) at = i;
      // Sorting applies to LB_ADDSTRING only; LB_INSERTSTRING keeps the position asked for. Equal
      // texts go after the existing ones, as in InsertSorted.
      if (msg == LB_ADDSTRING && (o->style & LBS_SORT)) {
        at = 0;
        while (at < n && QString::compare(l->item(at)->text(), s, Qt::CaseInsensitive) <= 0) ++at;
      }
      l->insertItem(at, s);
      o->choice->itemData.insert(o->choice->itemData.begin() + at, 0);
      return at;
    }
    case LB_DELETESTRING:
      if (i < 0 || i >= n) return LB_ERR;
      // takeItem hands the item over to the caller, so it has to be deleted here.
      delete l->takeItem(i);
      o->choice->itemData.erase(o->choice->itemData.begin() + i);
      return l->count();
    case LB_RESETCONTENT:
      l->clear();
      o->choice->itemData.clear();
      return 0;
    case LB_GETCOUNT:
      return n;
    case LB_GETCURSEL:
      // The current row can be one that is not selected, for instance after the user deselects it,
      // so both are checked before a row is reported.
      return l->currentRow() >= 0 && l->currentItem() && l->currentItem()->isSelected() ? l->currentRow() : LB_ERR;
    case LB_SETCURSEL:
      // As with the combo box, -1 clears the selection and still answers LB_ERR.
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
      return (i < 0 || i >= n) ? LB_ERR : static_cast<LRESULT>(o->choice->itemData[static_cast<size_t>(i)]);
    case LB_SETITEMDATA:
      if (i < 0 || i >= n) return LB_ERR;
      o->choice->itemData[static_cast<size_t>(i)] = static_cast<DWORD_PTR>(lParam);
      return 0;
    default:
      return 0;
  }
}

// An editable box gives its edit text, any other the selected item's text, empty when nothing is
// selected. No value means that the control is not a combo box, which an empty text could not
// tell.
std::optional<QString> ComboShownText(WinObj* o) {
  if (auto* c = qobject_cast<QComboBox*>(o->widget)) return c->currentText();
  return std::nullopt;
}

void SetComboText(WinObj* o, const QString& t) {
  if (auto* c = qobject_cast<QComboBox*>(o->widget)) {
    // A box without an edit field can only show one of its items: the exact text is looked up,
    // case included, and if it is missing index -1 leaves nothing selected.
    if (c->isEditable())
      c->setEditText(t);
    else
      c->setCurrentIndex(c->findText(t));
  }
}

// Asks for the length first; a negative one, from an index outside the list, empties the text.
void CComboBox::GetLBText(int index, CString& text) const {
  int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  // One byte more than the length for the NUL, which the resize below cuts off again: 7 bytes of
  // text use a buffer of 8.
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(static_cast<size_t>(n));
  text = CString(std::move(buf));
}

// The same two steps as GetLBText, with the list box messages: the byte length, then the text into
// a buffer with room for the NUL.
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
