// Printing of a view: a device context for the page (text drawn word-wrapped, or only measured),
// the print information of a job, and the jobs themselves: print with the printer dialog, print
// preview, page setup; a view can also be printed to a PDF file (batch use,
// wintest::PrintViewToPdf).
#pragma once
#include "platform/win/appframe.h"

#define DT_LEFT 0x0000u
#define DT_WORDBREAK 0x0010u
#define DT_NOPREFIX 0x0800u
#define DT_CALCRECT 0x0400u

// The page's drawing surface. DrawText with DT_CALCRECT draws nothing and sets the rectangle's
// bottom to the height the word-wrapped text needs within its width.
class CDC {
public:
  CDC() = default;
  virtual ~CDC() = default;
  int DrawText(const CString& text, LPRECT rect, UINT format);
  void* m_impl = nullptr;  // the layer's painter
};

struct CPrintInfo {
  UINT m_nCurPage = 1;
  BOOL m_bContinuePrinting = TRUE;
  BOOL m_bPreview = FALSE;
  BOOL m_bDirect = FALSE;
  CRect m_rectDraw;  // the page's printable area in device pixels
};

// Runs a print job of the view: its OnPreparePrinting, OnBeginPrinting, OnPrint for each page
// while m_bContinuePrinting holds, and OnEndPrinting. mode: 0 print (printer dialog), 1 direct
// (default printer), 2 preview. With nobody at the screen the dialogs are not shown and nothing
// is printed. FALSE when the job did not run.
BOOL RunViewPrintJob(CView* view, int mode);
// The printer set-up dialog.
BOOL RunPrintSetup();
