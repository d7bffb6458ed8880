// Progress bars (range, position, step; the bar wraps when stepped past its end) and date-time
// fields (a date with a calendar or a time with arrows).
#include <QDateTimeEdit>
#include <QProgressBar>

#include "platform/win/controlfamily.h"

// Any kind other than Progress becomes a date-time field, so the caller must pass only those two
// families.
QWidget* CreateProgressDateControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent) {
  HWND h = o->hwnd;
  if (item.kind == CtlKind::Progress) {
    auto* p = new QProgressBar(parent);
    p->setRange(0, 100);
    p->setValue(0);
    p->setTextVisible(false);
    // The range is kept on the object as well as in the widget; ProgressProc clamps and answers
    // from this copy, so the two must change together.
    o->range->rangeLo = 0;
    o->range->rangeHi = 100;
    return p;
  }
  auto* d = new QDateTimeEdit(parent);
  // The whole mask is compared because on the platform DTS_TIMEFORMAT has several bits and shares
  // one with DTS_UPDOWN; a plain non-zero test would take an up-down date for a time.
  bool time = (item.style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
  d->setDisplayFormat(time ? "HH:mm:ss" : "dd.MM.yyyy");
  d->setCalendarPopup(!time && !(item.style & DTS_UPDOWN));
  d->setDateTime(QDateTime::currentDateTime());
  // Connected after the first value is set, so creation sends no notification. The lambda holds
  // the handle, not the object pointer, and looks the object up at each change.
  QObject::connect(d, &QDateTimeEdit::dateTimeChanged, d, [h] {
    WithObj(h, [](WinObj* w) {
      // Changes made while inCode is set are not reported to the parent as the user's.
      if (w->inCode) return;
      NMHDR hdr{};
      hdr.code = DTN_DATETIMECHANGE;
      NotifyParent(w, &hdr);
    });
  });
  return d;
}

LRESULT ProgressProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* p = static_cast<QProgressBar*>(o->widget.data());
  int pos = p->value();
  // Clamps in 64 bits, so a sum beyond the int range is cut to the limits before it is narrowed.
  auto setPos = [&](long long v) {
    long long lo = o->range->rangeLo, hi = o->range->rangeHi;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    p->setValue(static_cast<int>(v));
  };
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      LRESULT old = MAKELONG(o->range->rangeLo, o->range->rangeHi);
      // PBM_SETRANGE packs both limits as signed 16-bit halves of lParam: a low word of 0xFFF6 is
      // -10. PBM_SETRANGE32 carries them in wParam and lParam.
      o->range->rangeLo = msg == PBM_SETRANGE ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(wParam);
      o->range->rangeHi = msg == PBM_SETRANGE ? static_cast<SHORT>(HIWORD(lParam)) : static_cast<int>(lParam);
      // A reversed range collapses to its lower limit: 50 to 20 becomes 50 to 50.
      if (o->range->rangeHi < o->range->rangeLo) o->range->rangeHi = o->range->rangeLo;
      p->setRange(o->range->rangeLo, o->range->rangeHi);
      // Qt resets a bar whose value falls outside the new range, so the position read on entry is
      // put back, clamped. At 80 with a new range of 0 to 50 the bar ends at 50.
      setPos(pos);
      return old;
    }
    case PBM_SETPOS:
      setPos(static_cast<int>(wParam));
      return pos;
    case PBM_DELTAPOS:
      // Unlike PBM_STEPIT, this stops at the end: 95 plus 10 in 0 to 100 gives 100. The old
      // position is returned.
      setPos(static_cast<long long>(pos) + static_cast<int>(wParam));
      return pos;
    case PBM_SETSTEP: {
      int old = o->range->step;
      o->range->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      long long v = static_cast<long long>(pos) + o->range->step;
      // In 0 to 100, position 95 with step 10 gives 105 and so 5, while landing exactly on 100
      // stays there. A negative step doesn't wrap; setPos stops it at the lower limit.
      if (v > o->range->rangeHi) v = o->range->rangeLo + (v - o->range->rangeHi);  // the bar wraps around
      setPos(v);
      return pos;
    }
    case PBM_GETRANGE:
      return wParam ? o->range->rangeLo : o->range->rangeHi;
    case PBM_GETPOS:
      return pos;
    default:
      return 0;
  }
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  lower = static_cast<int>(SendMessage(PBM_GETRANGE, TRUE));
  upper = static_cast<int>(SendMessage(PBM_GETRANGE, FALSE));
}

// Date and time.
BOOL CDateTimeCtrl::SetTime(const DATETIMEPARTS& t) {
  BOOL ok = FALSE;
  OnCtl(m_hWnd, [&](WinObj* o) {
    auto* d = qobject_cast<QDateTimeEdit*>(o->widget);
    QDateTime dt(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    // An impossible date such as 31 February leaves the field as it was and returns FALSE.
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
    // All six parts are filled whatever the display format, so a time field also gives the date it
    // holds. On failure t is left untouched.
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
  // Detached before c is destroyed, so its destructor holds no handle of the live control.
  c.m_hWnd = nullptr;
}
