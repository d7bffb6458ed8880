// Command objects: commands of a list that run on the run window's thread. The worker creates an
// object, the interpreter's array takes it, the window executes it, and the object reports its end
// with a synchronous WM_XCLCOMMANDDONE. Nothing touches an object after its done call; the
// interpreter deletes it only after that call has returned.
#pragma once
#include <cstdint>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The text and value of one output line of a command object (WM_XCLOUTPUT's lParam points here).
struct TXCLCommandOutput {
  CString text;
  int32_t value = -1;
};

class CXCLCommand {
public:
  CXCLCommand(int lineIndex, HWND ownerWindow);
  virtual ~CXCLCommand();
  CXCLCommand(const CXCLCommand&) = delete;
  CXCLCommand& operator=(const CXCLCommand&) = delete;

  virtual CString FormatLine();
  // Runs the command on the window's thread; returns the result code taken before NotifyDone.
  virtual int Execute() = 0;
  // Stops pending work; does not notify.
  virtual int Cancel() = 0;
  // Sends WM_XCLCOMMANDDONE to the owner window (the handler runs before this returns).
  virtual void NotifyDone();

  void ReportProgress(int percent);
  void WriteOutput(LPCTSTR text, int value);
  TXCLCommandOutput* GetOutputRecord() { return &m_Output; }
  CString GetOutputText() const { return m_Output.text; }
  CString GetResultText() const { return m_ResultText; }
  int GetResultCode() const { return m_ResultCode; }
  int GetAbortFlag() const { return m_AbortFlag; }
  int GetLineIndex() const { return m_LineIndex; }
  HWND GetOwnerWindow() const { return m_OwnerWindow; }

protected:
  TXCLCommandOutput m_Output;
  CString m_ResultText;
  int32_t m_ResultCode = 0;
  int32_t m_AbortFlag = 0;
  int32_t m_LineIndex;
  HWND m_OwnerWindow;
};

// The command objects of a run; owns them.
class CXCLCommandArray : public CArray<CXCLCommand*> {
public:
  CXCLCommandArray() = default;
  ~CXCLCommandArray();
  CXCLCommandArray(const CXCLCommandArray&) = delete;
  CXCLCommandArray& operator=(const CXCLCommandArray&) = delete;
  void CancelAll();
  void DeleteAll();
  // Removes the object from the array without deleting it; FALSE when it is not there.
  BOOL Detach(CXCLCommand* command);
  BOOL Contains(const CXCLCommand* command) const;
};
