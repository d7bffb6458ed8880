// The drag image of a list row: its state through a drag (created, dragging, shown, where).
#include "platform/win/frame.h"
#include "platform/win/window.h"

// Keeps a drag's state as flags and a position, and draws nothing itself. Create must succeed
// before BeginDrag, and BeginDrag before the image can be entered, moved or shown; otherwise these
// calls return FALSE and change nothing. EndDrag leaves m_Created set, so another BeginDrag may
// follow.
BOOL CDragImage::Create(HWND list, int row) {
  m_Created = ::IsWindow(list) && row >= 0;
  m_Row = row;
  return m_Created;
}
BOOL CDragImage::BeginDrag(int, POINT hotSpot) {
  if (!m_Created) return FALSE;
  m_Dragging = TRUE;
  m_At = hotSpot;
  return TRUE;
}
BOOL CDragImage::DragEnter(HWND, POINT at) {
  if (!m_Dragging) return FALSE;
  m_Shown = TRUE;
  m_At = at;
  return TRUE;
}
BOOL CDragImage::DragMove(POINT at) {
  if (!m_Dragging) return FALSE;
  m_At = at;
  return TRUE;
}
BOOL CDragImage::DragShowNolock(BOOL show) {
  if (!m_Dragging) return FALSE;
  m_Shown = show;
  return TRUE;
}
BOOL CDragImage::DragLeave(HWND) {
  m_Shown = FALSE;
  return m_Dragging;
}
void CDragImage::EndDrag() {
  m_Dragging = FALSE;
  m_Shown = FALSE;
}
