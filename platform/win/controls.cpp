// The controls: the widget of a template item by its family, the messages every control takes,
// notifications to the parent, stock icons and image lists, labels and pictures, and tabs. Each
// family of controls is a file of its own (controlfamily.h).
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTabBar>
#include <cstdlib>
#include <cstring>

#include "platform/win/controlfamily.h"
#include "platform/win/themepictures.h"

// ---- notifications ----
bool NotifySuppressed(WinObj* ctl) {
  // A control whose parent has no object counts as suppressed, so code past this check may send to
  // ctl->parent without testing it again.
  WinObj* p = LookupObj(ctl->parent);
  return !p || p->dialog.Peek().suppressNotify > 0;
}

// The parent gets the control's number in the low word of wParam and the code in the high word:
// number 5 with code 2 arrives as 0x00020005.
void NotifyCommand(WinObj* ctl, UINT code) {
  if (NotifySuppressed(ctl)) return;
  SendMessage(ctl->parent, WM_COMMAND, MAKEWPARAM(ctl->id, code), reinterpret_cast<LPARAM>(ctl->hwnd));
}

// The caller fills in hdr->code; the sender fields are set here. The parent's answer comes back as
// the result, and 0 also stands for a suppressed notice.
LRESULT NotifyParent(WinObj* ctl, NMHDR* hdr) {
  if (NotifySuppressed(ctl)) return 0;
  hdr->hwndFrom = ctl->hwnd;
  hdr->idFrom = static_cast<UINT_PTR>(ctl->id);
  return SendMessage(ctl->parent, WM_NOTIFY, static_cast<WPARAM>(ctl->id), reinterpret_cast<LPARAM>(hdr));
}

// ---- icons ----
// The program's own icon (129) where the icon theme has none: a blue tile with the letters "QT".
static QIcon ProgramIcon() {
  QPixmap pm(32, 32);
  // A new pixmap's pixels are undefined, so the corners outside the rounded tile have to be
  // cleared before painting.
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

// The program's own picture wins, then the theme's, then the style's standard icon. The drawn
// program icon is therefore reached only when the first two have nothing, and an unknown number
// ends as the question icon.
QIcon IconFor(UINT id) {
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

// The handle is the number itself, cast to a pointer, so nothing is loaded or owned here;
// IconNumber turns it back. Number 0 gives a null handle, which CStatic::SetIcon takes as "no
// icon".
HICON LoadIcon(UINT iconId) { return reinterpret_cast<HICON>(static_cast<uintptr_t>(iconId)); }
UINT IconNumber(HICON h) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(h)); }

LRESULT CopyOut(const QString& s, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  // Size 0 must leave here: size - 1 below would wrap round to a huge count and the NUL would land
  // outside the buffer.
  if (!out || size == 0) return 0;
  QByteArray b = s.toUtf8();
  // The size includes the NUL and counts UTF-8 bytes: "abcdef" into 4 bytes stores "abc" and
  // returns 3.
  size_t n = std::min<size_t>(static_cast<size_t>(b.size()), size - 1);
  std::memcpy(out, b.constData(), n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// ---- creation ----
static Qt::Alignment TextAlign(DWORD style, bool isStatic) {
  DWORD a = style & 0x3;
  // SS_ICON is compared over four bits, before the two-bit alignment tests, because it is a type
  // of static and not an alignment.
  if (isStatic && (style & 0xF) == SS_ICON) return Qt::AlignCenter;
  if (a == SS_CENTER) return Qt::AlignHCenter | Qt::AlignTop;
  if (a == SS_RIGHT) return Qt::AlignRight | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

static QString StaticShown(WinObj* o) {
  // Creation and later text changes both come through here, so a label follows the same rules
  // either way: with SS_NOPREFIX the text keeps its ampersands, otherwise the mnemonic marks are
  // stripped.
  QString t = (o->style & SS_NOPREFIX) ? ToQ(o->text) : StripMnemonic(ToQ(o->text));
  return t.replace("\r\n", "\n");
}

// Statics, group boxes and pictures.
static QWidget* CreateLabelControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent) {
  switch (item.kind) {
    case CtlKind::Static: {
      auto* l = new QLabel(parent);
      // Without this the label would guess the format and could render text that looks like markup
      // as rich text.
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
    default: {
      auto* l = new QLabel(parent);
      // A picture's text is its number in decimal: "129" asks for picture 129. Text that is no
      // number reads as 0 and leaves the label empty.
      if (const UINT picture = static_cast<UINT>(std::atoi(o->text))) {
        if ((item.style & 0xF) == SS_BITMAP)
          l->setPixmap(BitmapPixmap(picture));
        else
          l->setPixmap(IconFor(picture).pixmap(32, 32));
      }
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return l;
    }
  }
}

static QWidget* CreateTabControl(WinObj* o, QWidget* parent) {
  HWND h = o->hwnd;
  auto* t = new QTabBar(parent);
  t->setDrawBase(true);
  // The signal holds the handle and not the object, since the control may be gone by the time it
  // fires.
  QObject::connect(t, &QTabBar::currentChanged, t, [h] {
    WithObj(h, [](WinObj* w) {
      // The CTabCtrl methods run under OnCtl's InCode guard, so a tab changed by the program stops
      // here and only the user's change reaches the parent.
      if (w->inCode) return;
      NMHDR hdr{};
      hdr.code = TCN_SELCHANGE;
      NotifyParent(w, &hdr);
    });
  });
  return t;
}

QWidget* CreateControlWidget(WinObj* o, const DlgItemTemplate& item, QWidget* parent) {
  switch (item.kind) {
    case CtlKind::Static:
    case CtlKind::GroupBox:
    case CtlKind::Icon:
      return CreateLabelControl(o, item, parent);
    case CtlKind::PushButton:
    case CtlKind::CheckBox:
    case CtlKind::RadioButton:
      return CreateButtonControl(o, item, parent);
    case CtlKind::Edit:
    case CtlKind::IPAddress:
    case CtlKind::Spin:
      return CreateEditControl(o, item, parent);
    case CtlKind::ComboBox:
    case CtlKind::ListBox:
      return CreateChoiceControl(o, item, parent);
    case CtlKind::ListView:
      return CreateListViewControl(o, item, parent);
    case CtlKind::TreeView:
      return CreateTreeViewControl(o, item, parent);
    case CtlKind::Progress:
    case CtlKind::DateTime:
      return CreateProgressDateControl(o, item, parent);
    case CtlKind::Tab:
      return CreateTabControl(o, parent);
  }
  // A kind that no case names still gets a bare widget, so this path does not return null.
  return new QWidget(parent);
}

// ---- messages ----
static QString ControlText(WinObj* o) {
  // Left empty, this means the stored text holds. Edits and combo boxes are asked first because
  // the user can change what they show without o->text following.
  std::optional<QString> shown;
  switch (o->ctl) {
    case CtlKind::Edit:
    case CtlKind::IPAddress:
      shown = EditShownText(o);
      break;
    case CtlKind::ComboBox:
      shown = ComboShownText(o);
      break;
    default:
      break;
  }
  return shown ? *shown : ToQ(o->text);
}

static void SetControlText(WinObj* o, const QString& t) {
  QWidget* w = o->widget;
  // The text is stored before the widget is updated because StaticShown reads o->text; the other
  // way round a label would show its previous text.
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
      SetButtonText(o, t);
      break;
    case CtlKind::Edit:
    case CtlKind::IPAddress:
      SetEditText(o, t);
      break;
    case CtlKind::ComboBox:
      SetComboText(o, t);
      break;
    default:
      break;
  }
}

LRESULT ControlProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam) {
  QWidget* w = o->widget;
  if (!w) return 0;
  // Changes made while a message is handled count as the program's own. The guard looks the handle
  // up again when it ends, so a handler may destroy the control.
  InCode guard(o);
  switch (msg) {
    case WM_SETTEXT:
      SetControlText(o, ToQ(reinterpret_cast<const char*>(lParam)));
      if (o->ctl == CtlKind::Static) ApplyCtlColor(o);
      return TRUE;
    case WM_GETTEXT:
      return CopyOut(ControlText(o), wParam, lParam);
    case WM_GETTEXTLENGTH:
      // Counted in UTF-8 bytes without the NUL, to match CopyOut: "é" is 2, and a buffer of 3
      // takes it whole.
      return ControlText(o).toUtf8().size();
    case WM_SETFONT:
      // The font handle is a pointer to a QFont, which the widget copies; a null one leaves the
      // present font.
      if (wParam) w->setFont(*reinterpret_cast<QFont*>(wParam));
      return 0;
    case WM_HELP:
      return SendMessage(o->parent, WM_HELP, wParam, lParam);
    case BM_GETCHECK:
    case BM_SETCHECK:
    case BM_CLICK:
      return ButtonProc(o, msg, wParam, lParam);
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_LIMITTEXT:
    case EM_SETREADONLY:
      return EditProc(o, msg, wParam, lParam);
    default:
      break;
  }
  // The kind is tested along with the range, so a number from another family's range falls through
  // to 0. The combo range runs 0x20 past CB_SETITEMDATA to let the messages numbered after it
  // reach ComboProc.
  if (o->ctl == CtlKind::ComboBox && msg >= CB_ADDSTRING && msg <= CB_SETITEMDATA + 0x20) return ComboProc(o, msg, wParam, lParam);
  if (o->ctl == CtlKind::ListBox && msg >= LB_ADDSTRING && msg <= LB_SETITEMDATA) return ListBoxProc(o, msg, wParam, lParam);
  if (o->ctl == CtlKind::Progress && msg >= PBM_SETRANGE && msg <= PBM_GETPOS) return ProgressProc(o, msg, wParam, lParam);
  return 0;
}

// ---- wrapper classes ----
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
  // The previous icon is not reported: the result is null even when a picture was replaced.
  return nullptr;
}

// Image lists.
std::vector<QIcon>* ImageListIcons(HIMAGELIST h) { return reinterpret_cast<std::vector<QIcon>*>(h); }
CImageList::~CImageList() { DeleteImageList(); }
// The sizes, flags and counts are ignored, as the vector grows on demand. An earlier list is freed
// first, so handles taken from it are no longer valid.
BOOL CImageList::Create(int, int, UINT, int, int) {
  DeleteImageList();
  m_hImageList = reinterpret_cast<HIMAGELIST>(new std::vector<QIcon>);
  return TRUE;
}
// Returns the new icon's index, 0 for the first, or -1 when no list has been created.
int CImageList::Add(HICON icon) {
  if (!m_hImageList) return -1;
  int n = -1;
  RunOnMainThread([&] {
    ImageListIcons(m_hImageList)->push_back(IconFor(IconNumber(icon)));
    n = static_cast<int>(ImageListIcons(m_hImageList)->size()) - 1;
  });
  return n;
}
int CImageList::GetImageCount() const { return m_hImageList ? static_cast<int>(ImageListIcons(m_hImageList)->size()) : 0; }
void CImageList::DeleteImageList() {
  if (m_hImageList) {
    std::vector<QIcon>* v = ImageListIcons(m_hImageList);
    // The icons are destroyed on the main thread, where Add made them.
    RunOnMainThread([&] { delete v; });
  }
  // Cleared so that a second call, such as the destructor's after an explicit delete, does not
  // free the list twice.
  m_hImageList = nullptr;
}

// Tabs.
int CTabCtrl::InsertItem(int item, LPCTSTR text) {
  int r = -1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    // The toolkit appends when the index is out of range, so the result is where the tab really
    // landed. It stays -1 when the control is gone.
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
// -1 means no tab is selected, the bar is empty or the control is gone.
int CTabCtrl::GetCurSel() const {
  int n = -1;
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* t = qobject_cast<QTabBar*>(o->widget)) n = t->currentIndex();
  });
  return n;
}
// Returns the tab selected before the call, or -1 if there was none. The parent gets no
// TCN_SELCHANGE for it.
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
  // The first tab is removed until none is left, because the remaining ones move down an index
  // each time.
  OnCtl(m_hWnd, [&](WinObj* o) {
    if (auto* t = qobject_cast<QTabBar*>(o->widget))
      while (t->count()) t->removeTab(0);
  });
  return TRUE;
}
// Converts between the whole control's rectangle and the page area under the tabs; only the top
// edge moves. With tabs 24 high, a top of 10 becomes 34, and larger turns 34 back into 10. A
// missing control counts as height 0 and leaves the rectangle alone.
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

BOOL SetControlTextColor(HWND control, COLORREF color) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        QWidget* w = WidgetOf(control);
        if (!w) return;
        // Starting from the widget's present palette keeps its background and other colours.
        QPalette pal = w->palette();
        const QColor c(GetRValue(color), GetGValue(color), GetBValue(color));
        // Widgets draw their text from different roles: labels use WindowText, buttons ButtonText
        // and entry fields Text. Setting all three makes the call work whatever the control's
        // kind.
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::ButtonText, c);
        pal.setColor(QPalette::Text, c);
        w->setPalette(pal);
        ok = TRUE;
      },
      control);
  return ok;
}
