// Print jobs of a view on Qt's printer support.
#include "platform/win/print.h"

#include <QApplication>
#include <QPainter>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/win/internal.h"

namespace {

QPrinter* g_Printer = nullptr;  // keeps the page set-up between jobs

// Made on first use rather than at start-up, as Qt needs its application object before a printer
// can be built.
QPrinter& Printer() {
  if (!g_Printer) g_Printer = new QPrinter(QPrinter::HighResolution);
  return *g_Printer;
}

// Prints every page of the view on the printer; returns the pages printed.
int PrintPages(CView* view, QPrinter& printer, bool preview) {
  CPrintInfo info;
  info.m_bPreview = preview;
  QPainter painter;
  // begin fails when the printer can't be opened. The view has then seen neither OnBeginPrinting
  // nor OnEndPrinting, and the caller gets 0 pages.
  if (!painter.begin(&printer)) return 0;
  painter.setFont(QFont(QApplication::font().family(), 10));
  CDC dc;
  dc.m_impl = &painter;
  QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  // The origin is the corner of the printable area, so a view lays out from 0,0 without knowing
  // the margins.
  info.m_rectDraw = CRect(0, 0, page.width(), page.height());
  view->OnBeginPrinting(&dc, &info);
  int pages = 0;
  for (;;) {
    // Set again before each page; the view clears it in OnPrint to make that page the last. At
    // least one page is therefore counted.
    info.m_bContinuePrinting = TRUE;
    view->OnPrint(&dc, &info);
    ++pages;
    // A view that printed nothing more ends the job; a runaway view is stopped.
    if (!info.m_bContinuePrinting || pages >= 100000) break;
    // The break comes before this, so no blank sheet follows the last page.
    printer.newPage();
    ++info.m_nCurPage;
  }
  view->OnEndPrinting(&dc, &info);
  painter.end();
  return pages;
}

}  // namespace

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  auto* p = static_cast<QPainter*>(m_impl);
  if (!p || !rect) return 0;
  // QRect takes a width and height, so the platform's exclusive right and bottom edges are turned
  // into differences.
  QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  int flags = Qt::AlignLeft | Qt::AlignTop;
  if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  QString t = ToQ(text).replace("\r\n", "\n");
  if (format & DT_CALCRECT) {
    // The huge height leaves the text unbounded downwards; only the width limits it. With top 100
    // and a needed height of 240, bottom becomes 340.
    QRect need = p->boundingRect(QRect(r.left(), r.top(), r.width(), 1 << 24), flags, t);
    rect->bottom = rect->top + need.height();
    return need.height();
  }
  QRect used;
  p->drawText(r, flags, t, &used);
  return used.height();
}

BOOL RunViewPrintJob(CView* view, int mode) {
  if (!view) return FALSE;
  CPrintInfo prep;
  prep.m_bPreview = mode == 2;
  prep.m_bDirect = mode == 1;
  // Asked on the caller's thread and before the display check, so a view can refuse the job in any
  // mode.
  if (!view->OnPreparePrinting(&prep)) return FALSE;
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    if (NoDisplay()) {
      WriteNoDisplayLog("print: nobody at the screen, nothing printed");
      return;
    }
    QPrinter& printer = Printer();
    if (mode == 2) {
      QPrintPreviewDialog dlg(&printer);
      // Qt raises paintRequested whenever the preview needs its pages, so the view must stand
      // being printed several times after one OnPreparePrinting.
      QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [view](QPrinter* p) { PrintPages(view, *p, true); });
      dlg.exec();
      ok = TRUE;
      return;
    }
    if (mode == 0) {
      QPrintDialog dlg(&printer);
      if (dlg.exec() != QDialog::Accepted) return;
    }
    ok = PrintPages(view, printer, false) > 0;
  });
  return ok;
}

BOOL RunPrintSetup() {
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    if (NoDisplay()) return;
    QPageSetupDialog dlg(&Printer());
    ok = dlg.exec() == QDialog::Accepted;
  });
  return ok;
}

// ---- seams (platform/win/seams.h) -------------------------------------------------------------
namespace wintest {

int PrintViewToPdf(CView* view, LPCTSTR hostPath) {
  int pages = 0;
  RunOnMainThread([&] {
    CPrintInfo prep;
    if (!view || !view->OnPreparePrinting(&prep)) return;
    // A printer of its own keeps the PDF settings out of the page set-up shared by the interactive
    // jobs.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromUtf8(hostPath));
    printer.setPageSize(QPageSize(QPageSize::A4));
    pages = PrintPages(view, printer, false);
  });
  return pages;
}

}  // namespace wintest
