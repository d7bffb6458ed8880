/*
 * Carries a command object's progress, output and end to its owner window, and keeps the objects
 * of a run. The reports are synchronous, so the sender goes on only after the window has handled
 * them. The array takes no lock of its own; callers hold m_CommandsMutex, as PostCommand does when
 * it adds.
 */
#include "engine/run/xclcommand.h"

#include "engine/run/ilmanager.h"
#include "platform/win/window.h"

CXCLCommand::CXCLCommand(int lineIndex, HWND ownerWindow) : m_LineIndex(lineIndex), m_OwnerWindow(ownerWindow) {}

CXCLCommand::~CXCLCommand() = default;

CString CXCLCommand::FormatLine() { return CString(); }

void CXCLCommand::NotifyDone() {
  ::SendMessage(m_OwnerWindow, WM_XCLCOMMANDDONE, static_cast<WPARAM>(m_LineIndex), reinterpret_cast<LPARAM>(this));
}

void CXCLCommand::ReportProgress(int percent) {
  ::SendMessage(m_OwnerWindow, WM_XCLPROGRESS, static_cast<WPARAM>(percent), reinterpret_cast<LPARAM>(this));
}

void CXCLCommand::WriteOutput(LPCTSTR text, int value) {
  // The record is reused by each call, so a receiver that needs the text later must copy it.
  m_Output.text = text ? text : "";
  m_Output.value = value;
  ::SendMessage(m_OwnerWindow, WM_XCLOUTPUT, static_cast<WPARAM>(static_cast<uint32_t>(value)),
                reinterpret_cast<LPARAM>(&m_Output));
}

CXCLCommandArray::~CXCLCommandArray() { DeleteAll(); }

void CXCLCommandArray::CancelAll() {
  for (int i = 0; i < GetSize(); ++i)
    if (GetAt(i)) GetAt(i)->Cancel();
}

void CXCLCommandArray::DeleteAll() {
  for (int i = 0; i < GetSize(); ++i) {
    CXCLCommand* c = GetAt(i);
    // Emptied first, so that nothing reached from the destructor finds a dying object here.
    SetAt(i, nullptr);
    delete c;
  }
  RemoveAll();
}

BOOL CXCLCommandArray::Detach(CXCLCommand* command) {
  for (int i = 0; i < GetSize(); ++i) {
    if (GetAt(i) == command) {
      RemoveAt(i);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CXCLCommandArray::Contains(const CXCLCommand* command) const {
  for (int i = 0; i < GetSize(); ++i)
    if (GetAt(i) == command) return TRUE;
  return FALSE;
}
