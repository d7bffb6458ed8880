// CXclRunLines: the lines of one run as the list reader gives them (each file between its
// markers, Includes followed), the Include lines the reader refused with their reasons, and the
// label index the jumps look their labels up in.
//
// Threads: the lines are set on the main thread before the worker starts and read by the worker
// while it runs (it changes them only through a user-mode Include, on the worker); outside a run
// every call is made on the main thread. The part holds no lock of its own.
#pragma once
#include <memory>

#include "engine/parse/listreader.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Load modes of the interpreter's LoadCommandFile.
#define XCL_LOAD_USERMODE 0   // stop each file at its first Menu line
#define XCL_LOAD_APPEND 1     // append to the lines, counts unchanged
#define XCL_LOAD_RUN 2        // replace the lines
class CXclRunLines {
public:
  CXclRunLines();
  ~CXclRunLines();
  CXclRunLines(const CXclRunLines&) = delete;
  CXclRunLines& operator=(const CXclRunLines&) = delete;

  // Reads a list file with its Includes (XCL_LOAD_*) into the lines, or into target when given
  // (the refusals are kept in both cases). USERMODE and RUN replace the lines and their refusals
  // and count them; APPEND leaves the count as it was.
  void Load(LPCTSTR path, LPCTSTR baseFolder, int mode, CStringArray* target);
  // Rows of a list not read from its file (an unsaved list named path) become the lines, read as
  // the file would be.
  void LoadRows(const CStringArray& rows, LPCTSTR path, LPCTSTR baseFolder);
  // The lines as given, counted.
  void Set(const CStringArray& lines);
  // Drops the lines (the count stays until Recount).
  void Clear();
  // The count becomes the number of lines held (after lines were appended).
  void Recount();

  const CStringArray& Lines() const { return m_Lines; }
  // Line index, or an empty text outside the lines.
  CString At(int index) const;
  // The counted lines: the run ends behind the last of them.
  int Count() const { return m_Count; }
  // The total bar's step per line (XCL_PROGRESS_MAX spread over the counted lines).
  int ProgressStep() const { return m_ProgressStep; }

  // The text number of the reason the reader refused this Include line for, 0 when it was not
  // refused.
  UINT RefusalOf(const CString& line) const;
  // The reasons of the refused Include lines, in their order (text numbers).
  const CUIntArray& RefusalReasons() const { return m_RefusedReasons; }

  // The line a jump from line from to label goes to: the first line of from's file block (nested
  // blocks left out) that carries the label; -1 when none does.
  int FindLabel(const CString& label, int from);
  // The label a line carries: the first quoted text of a line with a colon, else empty.
  static CString LabelName(const CString& line);

private:
  CListReader NewReader(int mode) const;
  void KeepRefusals(const CListReader& reader);
  void SetCount(int count);

  CStringArray m_Lines;
  int m_Count = 0;
  int m_ProgressStep = 0;
  // Include lines the reader put in place of a file it refused (an Include cycle or a nesting too
  // deep); they fail when executed although their file exists. Per line the text number that
  // says why.
  CStringArray m_RefusedLines;
  CUIntArray m_RefusedReasons;
  // Built at the first jump after the lines were loaded or set, dropped whenever they change.
  struct TLabelIndex;
  std::unique_ptr<TLabelIndex> m_LabelIndex;
};
