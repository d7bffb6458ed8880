// One step of a run: the common steps of every line, the keyword dispatch through the keyword
// table and the families' registrations (the run's own family among them), the base-folder stack
// of the marker lines, and the error tail.
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"
#include "engine/parse/keywords.h"
#include "engine/parse/listreader.h"
#include "engine/run/scriptvars.h"
#include "engine/parse/xclline.h"
#include "platform/showntext.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

void CILManager::ExecuteLine() {
  // 1-3. Busy window, fresh command bar, the current line.
  if (IsUserMode()) CustomModeSetBusy();
  SetCommandProgress(0);
  int index = m_LineIndex.load();
  m_Line = m_RunLines.At(index);
  // A line that holds a NUL byte is no command line: it is shown with each NUL as "\x00" and
  // fails as a syntax error (the text after a NUL is never dropped silently).
  const bool holdsNul = m_Line.str().find('\0') != std::string::npos;
  if (holdsNul) {
    std::string shown;
    for (char c : m_Line.str()) shown += c == '\0' ? std::string("\\x00") : std::string(1, c);
    m_Line = CString(std::move(shown));
  }
  // 4. Placeholders. A value with a double quote would change the line's arguments.
  int substitution = SubstituteScriptVariables(m_Line, *m_Variables);
  // 5-6.
  m_XCLLine->SetText(m_Line);
  SetCurrentKeyword(GetKeyword());
  int error = XCL_ERR_NONE;
  int commCode = 0;
  m_Step.transferFailed = 0;

  // 7. Service-mode entry before the first Download of a module file or the first Delete.
  if (!holdsNul && m_ServiceMode && !m_ServiceModeEntered.load() && LineEntersServiceMode()) {
    m_Step.serviceRequestPending = 1;
    m_Step.serviceStateReached = 0;
    CString text;
    text.LoadString(IDS_STARTING_SERVICE_MODE);
    WriteOutput(text);
    int r = RequestServiceReset();
    if (r != 0) {
      // The reset could not be requested: nothing is waited for and the line is not executed.
      m_Step.serviceRequestPending = 0;
      ReportQapError(r);
      SetStepDone();
      return;
    }
    WaitForFlag(m_Step.serviceStateReached);
    m_ServiceModeEntered = 1;
    m_Step.serviceRequestPending = 0;
    if (m_Abort.load()) {
      SetStepDone();
      return;
    }
  }

  // 8. The line in the output. A list's line holds no line break of its own: one in it came from
  // outside (a list's path in its markers, a variable's value) and is shown escaped, so it never
  // makes an output row or a log line of its own.
  const CString shownLine = ShownName(m_Line);
  if (IsUserMode()) {
    WriteOutput(shownLine);
    RunOnMain([this, shownLine]() { m_Windows.ShowStatusLine(shownLine); });
  } else {
    CString text;
    text.Format("%d: %s", index + 1, shownLine.GetString());
    WriteOutput(text);
  }

  // 9. The keyword's handler. A line of a file that looks like a marker was kept with a blank
  // before it (engine/parse/listreader.h): it passes as the marker would, without changing the
  // folder its file's paths are resolved against.
  if (substitution == XCL_SUBST_QUOTE || holdsNul) {
    error = XCL_ERR_SYNTAX;
  } else if (m_Line.GetLength() > 1 && m_Line[0] == ' ' && CListReader::MarkerKind(m_Line.Mid(1)) != 0) {
    SetStepDone();
    error = XCL_ERR_NONE;
  } else {
    error = ExecuteKeyword(m_Keyword, &commCode);
  }

  // 10. Error tail.
  switch (error) {
    case XCL_ERR_SYNTAX: {
      CString text;
      AfxFormatString1(text, IDS_COMMAND_LINE_SYNTAX, shownLine);
      ReportFailure(text, 0);
      SetStepDone();
      break;
    }
    case XCL_ERR_UNKNOWN: {
      SetCurrentKeyword("");
      CString text;
      AfxFormatString1(text, IDS_UNKNOWN_COMMAND, shownLine);
      ReportFailure(text, 0);
      SetStepDone();
      break;
    }
    case XCL_ERR_COMM:
      ReportQapError(commCode);
      SetStepDone();
      break;
    case XCL_ERR_REPORTED:
      SetStepDone();
      break;
    default:
      break;
  }
}

int CILManager::ExecuteKeyword(const CString& keyword, int* commCode) {
  const TXclKeywordRow* row = FindXclKeyword(keyword);
  if (!row) return XCL_ERR_UNKNOWN;
  // Every keyword runs through its family's registration: the run's own (the markers, the flow
  // and the dialog keywords, registered with the first interpreter) and the command families'
  // (engine/commands/).
  TXclStepStartFn start = nullptr;
  if (!FindXclKeywordRun(row->id, &start)) return DoNotYetAvailable();
  if (start) start(*this);
  int r = RunXclKeyword(*this, *row, commCode);
  return r >= 0 ? r : DoNotYetAvailable();
}

int CILManager::DoNotYetAvailable() {
  // Until their handlers exist these commands fail their line; they never pass as done.
  CString text;
  text.Format("Befehl \"%s\" kann von dieser Programmversion nicht ausgef\xC3\xBChrt werden.", m_Keyword.GetString());
  ReportFailure(text, 1);
  return XCL_ERR_REPORTED;
}

int CILManager::DoStartMarker() {
  m_FolderStack.Add(EngineBaseDirectory());
  if (!EngineBaseDirectoryGiven()) {
    TIncludeParams p;
    if (ParseStartMarkerLine(m_Line, p) == 0) {
      CString folder = EngineFolderOfPath(p.file);
      if (!folder.IsEmpty()) EngineSetBaseDirectory(folder);
    }
  }
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoEndMarker() {
  if (!EngineBaseDirectoryGiven() && !m_FolderStack.IsEmpty()) {
    EngineSetBaseDirectory(m_FolderStack[m_FolderStack.GetSize() - 1]);
    m_FolderStack.RemoveAt(m_FolderStack.GetSize() - 1);
  }
  SetStepDone();
  return XCL_ERR_NONE;
}
