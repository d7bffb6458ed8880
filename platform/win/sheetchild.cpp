// A property sheet as a child window of a dialog (the options dialog hosts its pages this way).
#include <QTabBar>
#include <QTabWidget>

#include "platform/win/controls.h"
#include "platform/win/internal.h"

// Builds the sheet's pages as tabs of a QTabWidget inside the parent's widget, on the main thread.
// A handle is registered first, then each page is built as a dialog, the tabs are sized, and one
// page is made active. m_active ties the methods together: the tab-change handler updates it and
// GetActivePage reads it. The result stays FALSE when the parent has no widget, there are no pages
// or no handle can be allocated.
BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle) {
  (void)exStyle;
  BOOL ok = FALSE;
  HWND ph = parent ? parent->m_hWnd : nullptr;
  RunOnMainThread(
      [&] {
        WinObj* po = LookupObj(ph);
        if (!po || !po->widget || m_pages.empty()) return;
        auto* o = new WinObj;
        o->kind = ObjKind::Sheet;
        o->text = m_caption;
        o->parent = ph;
        o->dialog->templateId = m_pages[0]->m_nIDTemplate;
        if (!AllocHandle(o)) {
          delete o;
          return;
        }
        HWND h = o->hwnd;
        o->receiver = this;
        m_hWnd = h;
        auto* tabs = new QTabWidget(po->widget);
        tabs->setProperty("qapt_hwnd", QVariant::fromValue<uint>(HwndToValue(h)));
        o->widget = tabs;
        // The tabs are found through the handle (m_impl belongs to the modal sheet): a stale handle
        // finds nothing once the parent has gone.
        m_impl = nullptr;
        QSize largest(0, 0);
        for (CPropertyPage* p : m_pages) {
          const DlgTemplate* t = FindDialogTemplate(p->m_nIDTemplate);
          if (!t) continue;
          WinObj* pg = BuildDialog(p, t, nullptr, false);
          if (!pg) continue;
          pg->parent = h;
          pg->widget->setParent(tabs, Qt::Widget);
          largest = largest.expandedTo(pg->widget->size());
          tabs->addTab(pg->widget, ToQ(p->m_caption.IsEmpty() ? CString(t->caption ? t->caption : "") : p->m_caption));
          DispatchToObj(pg, WM_INITDIALOG, 0, 0);
        }
        // At the parent's origin, as large as the pages need.
        tabs->move(0, 0);
        // The margin leaves room for the frame and the tab bar: with a largest page of 400 x 300
        // and a bar 25 high, the size is at least 408 x 333.
        tabs->resize(tabs->sizeHint().expandedTo(largest + QSize(8, tabs->tabBar()->sizeHint().height() + 8)));
        if (m_active < 0 || m_active >= tabs->count()) m_active = 0;
        // Done before the handler below is connected, so the first page gets its OnSetActive from
        // the explicit call that follows.
        tabs->setCurrentIndex(m_active);
        if (m_active < GetPageCount()) m_pages[static_cast<size_t>(m_active)]->OnSetActive();
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this, tabs](int now) {
          if (now == m_active) return;
          int before = m_active;
          // m_active still holds the old index here, so when OnKillActive refuses, only the tab
          // has to be put back.
          if (before >= 0 && before < GetPageCount() && !m_pages[static_cast<size_t>(before)]->OnKillActive()) {
            QSignalBlocker block(tabs);
            tabs->setCurrentIndex(before);
            return;
          }
          m_active = now;
          if (now >= 0 && now < GetPageCount()) m_pages[static_cast<size_t>(now)]->OnSetActive();
        });
        tabs->setVisible(style & WS_VISIBLE);
        ok = TRUE;
      },
      ph);
  return ok;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  if (m_active < 0 || m_active >= GetPageCount()) return nullptr;
  return m_pages[static_cast<size_t>(m_active)];
}
