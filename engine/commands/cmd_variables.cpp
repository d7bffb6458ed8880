// The variable keywords: ReadVariable, WriteVariable and WriteVariableUser read and write one
// variable through the run's task and variable links and end in the answers 142 (read), 143
// (write) and 144 (unlink); WriteVariableListToPLC writes a value list synchronously.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controller/variablevalue.h"
#include "core/fileutil.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/variablecmds.h"
#include "engine/run/engineglue.h"
#include "engine/run/errortexts.h"
#include "engine/parse/keywords.h"
#include "engine/run/prompts.h"
#include "engine/parse/xclline.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/showntext.h"
#include "platform/textfile.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"
#include "resources/str_variables.h"

using namespace XclControl;

namespace {

// The variable commands' state in a run: the ReadVariable record and its resolved file between
// the request and the answer, and the task and variable links of the running line.
struct TVariableState {
  TReadVariableParams readVariableParams{};
  CString readVariableFile;
  CTaskLink taskLink;
  CVariableLink variableLink;
};

TVariableState& VariableState(IXclStep& m) { return FamilyStateOf<TVariableState>(m); }

CString Resolve(const char* file) { return EngineResolvePath(file, EngineBaseDirectory()); }

// "task\name" of a task variable, the name alone of a global one.
CString QualifiedName(const char* task, const char* variable) {
  CString name = variable;
  if (task && *task) name = CString(task) + "\\" + name;
  return name;
}

void ReportFileMissing(IXclStep& m, const CString& file) {
  CString text;
  AfxFormatString1(text, IDS_FILE_NOT_FOUND, file);
  m.ReportFailure(text, 0);
}

// A pipe, a socket or a file the user may not read is there but gives no lines: the line fails
// naming the file and that cause, never as a variable missing from the file or as a failed write
// to the controller. TRUE when it was reported.
BOOL ReportedUnreadable(IXclStep& m, const CString& file) {
  if (IsReadableFile(file)) return FALSE;
  CString text;
  AfxFormatString2(text, IDS_INPUT_FILE_NOT_READ, file, EngineSystemErrorText(::GetLastError()));
  m.ReportFailure(text, 0);
  return TRUE;
}

// The text of the ReadVariable line written to its file.
CString ReadVariableFileLine(const TReadVariableParams& p, const CString& value) {
  CString line;
  line.Format("%s, %s, %s, %s\r\n", QualifiedName(p.task, p.variable).GetString(), p.task[0] ? "LOCAL" : "GLOBAL",
              p.type, value.GetString());
  return line;
}

// Appends the line to the file (created when missing) or replaces the file by it (atomic
// writer). FALSE when the file cannot be written whole; it is then left as it was. A name that
// is a link is refused in both modes: nothing is written through it. An append keeps the
// encoding the file has, as a rewrite does (platform/textfile.h): a file read as Windows-1252
// gets the line in 1252, or, when 1252 lacks a character of the line, is written whole as UTF-8.
BOOL WriteReadVariableFile(const CString& file, const CString& line, BOOL append) {
  if (::IsSymbolicLink(file)) return FALSE;
  if (!append) return ::WriteFileAtomically(file, line.GetString(), static_cast<size_t>(line.GetLength()));
  CHandle h(::CreateFile(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return FALSE;
  LARGE_INTEGER zero{}, end{};
  if (!::SetFilePointerEx(h.Get(), zero, &end, FILE_END)) return FALSE;
  std::string bytes(line.GetString(), static_cast<size_t>(line.GetLength()));
  const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (end.QuadPart > 0 && !plain) {
    // The file's own bytes tell its encoding (read through the handle that holds it).
    std::string old(static_cast<size_t>(end.QuadPart), '\0');
    DWORD got = 0;
    if (!::SetFilePointerEx(h.Get(), zero, nullptr, FILE_BEGIN) ||
        !::ReadFile(h.Get(), old.data(), static_cast<DWORD>(old.size()), &got, nullptr) || got != old.size() ||
        !::SetFilePointerEx(h.Get(), zero, nullptr, FILE_END))
      return FALSE;
    TTextEncoding encoding = kTextUtf8;
    const std::string oldText = TextFromFileBytes(old, &encoding);
    if (encoding == kTextWindows1252) {
      bytes = TextToFileBytes(bytes, encoding);
      if (encoding != kTextWindows1252) {
        // 1252 cannot hold the line: the whole file becomes UTF-8, replaced in one piece.
        const std::string whole = oldText + bytes;
        return h.Close() && ::WriteFileAtomically(file, whole.data(), whole.size());
      }
    }
  }
  DWORD written = 0;
  BOOL ok = ::WriteFile(h.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == static_cast<DWORD>(bytes.size());
  if (!ok) {
    // Nothing half-added stays: the file is cut back to its old end.
    ::SetFilePointerEx(h.Get(), end, nullptr, FILE_BEGIN);
    ::SetEndOfFile(h.Get());
  }
  return h.Close() && ok;
}

// The fields of a value-list line: name, scope, type, size and value, each separator a comma and
// one blank; without a fourth comma the rest is the size and the value is empty.
struct TValueLine {
  CString name, scope, type, size, value;
};

TValueLine SplitValueLine(const CString& line) {
  TValueLine f;
  CString* fields[] = {&f.name, &f.scope, &f.type, &f.size};
  int pos = 0;
  for (int i = 0; i < 4; ++i) {
    int comma = line.Find(',', pos);
    if (comma < 0 || i == 3) {
      *fields[i] = comma < 0 ? line.Mid(pos) : line.Left(comma).Mid(pos);
      if (comma >= 0) f.value = line.Mid(comma + 2);
      return f;
    }
    *fields[i] = line.Mid(pos, comma - pos);
    pos = comma + 2;
    if (pos > line.GetLength()) pos = line.GetLength();
  }
  return f;
}

// A value-list line that writes a value: no section, no structure header, no array header.
BOOL TakesPart(const CString& line) {
  if (line.IsEmpty() || line[0] == '[' || line.Find("STRUCT") >= 0) return FALSE;
  return SplitValueLine(line).type.Find('[') < 0;
}

CString Trimmed(const CString& text) {
  CString t = text;
  t.Trim(" \t");
  return t;
}

// Links the variable (and its task, when one is named) synchronously; 0 or the library's code.
DWORD LinkVariable(IXclStep& m, const char* task, const char* variable) {
  TVariableState& s = VariableState(m);
  s.taskLink.SetOwnerWindow(m.NotifyWindow());
  s.variableLink.SetOwnerWindow(m.NotifyWindow());
  if (task && *task) {
    s.taskLink.SetTaskName(task);
    DWORD r = s.taskLink.Create();
    if (r != 0) return r;
  }
  DWORD r = s.variableLink.Create(variable, task ? task : "");
  if (r != 0 && s.taskLink.GetLinkId()) s.taskLink.Unlink();
  return r;
}

// Releases the variable and task links of a line that ends before its unlink answer.
void ReleaseVariableLinks(IXclStep& m) {
  TVariableState& s = VariableState(m);
  if (s.variableLink.GetLinkId()) QapCom().Unlink(s.variableLink.GetLinkId());
  if (s.taskLink.GetLinkId()) s.taskLink.Unlink();
}

// Links the variable and sends one request on it (answer 'id', then the unlink answer); a
// request that cannot be started releases the links again and is the communication error.
int SendVariableRequest(IXclStep& m, const char* task, const char* variable, LPARAM id, int* commCode,
                        const std::function<DWORD()>& request) {
  DWORD r = LinkVariable(m, task, variable);
  if (r == 0) {
    Expect(m, id);
    Expect(m, QAPID_VARIABLE_UNLINKED);
    r = request();
    if (r != 0) ReleaseVariableLinks(m);
  }
  return RequestStarted(r, commCode);
}

int RunReadVariable(IXclStep& m, const TReadVariableParams& p, int* commCode) {
  TVariableState& s = VariableState(m);
  m.SetResult("OK");
  s.readVariableFile = p.file[0] ? Resolve(p.file) : CString();
  s.readVariableParams = p;
  return SendVariableRequest(m, p.task, p.variable, QAPID_VARIABLE_READ, commCode,
                             [&s]() { return s.variableLink.RequestRead(); });
}

int RunWriteVariable(IXclStep& m, const TXclRecord& rec, int* commCode) {
  TVariableState& s = VariableState(m);
  m.Step().moduleListCurrent = 0;
  m.SetResult("OK");
  const TWriteVariableParams* line = std::get_if<TWriteVariableParams>(&rec);
  if (!line) return XCL_ERR_SYNTAX;
  const TWriteVariableParams& p = *line;
  // A type without a value would send nothing and leave the line waiting for an answer.
  if (!IsVariableValueType(p.type)) return XCL_ERR_SYNTAX;
  CString value = p.value;
  if (p.file[0]) {
    CString file = Resolve(p.file);
    if (!IsFileThere(file)) {
      ReportFileMissing(m, file);
      return XCL_ERR_REPORTED;
    }
    if (ReportedUnreadable(m, file)) return XCL_ERR_REPORTED;
    CString variable = QualifiedName(p.task, p.variable);
    if (!ReadVariableValueFromFile(file, variable, p.type, value)) {
      CString text;
      AfxFormatString2(text, IDS_VARIABLE_NOT_IN_FILE, variable, file);
      m.ReportFailure(text, 0);
      return XCL_ERR_REPORTED;
    }
  }
  return SendVariableRequest(m, p.task, p.variable, QAPID_VARIABLE_WRITE, commCode,
                             [&s, &p, &value]() { return s.variableLink.RequestWrite(p.type, value); });
}

int RunWriteVariableUser(IXclStep& m, const TXclRecord& rec, int* commCode) {
  TVariableState& s = VariableState(m);
  m.Step().moduleListCurrent = 0;
  m.SetResult("OK");
  const TWriteVariableUserParams* line = std::get_if<TWriteVariableUserParams>(&rec);
  if (!line) return XCL_ERR_SYNTAX;
  const TWriteVariableUserParams& p = *line;
  if (!IsVariableValueType(p.type)) return XCL_ERR_SYNTAX;
  if (m.IsTornDown()) return XCL_ERR_REPORTED;
  CWriteVariableUserInputDlg dlg(nullptr);
  dlg.m_Prompt = p.prompt;
  if (m.RunPrompt([&dlg]() { return dlg.DoModal(); }) != IDOK || m.IsAborted()) {
    // The operator's cancel stops the run; a break-off has stopped it already.
    if (m.IsAborted())
      m.SetStepDone();
    else
      m.UserCancel(FALSE);
    return XCL_ERR_NONE;
  }
  CString value = dlg.m_Value;
  m.WriteOutput(value);
  return SendVariableRequest(m, p.task, p.variable, QAPID_VARIABLE_WRITE, commCode,
                             [&s, &p, &value]() { return s.variableLink.RequestWrite(p.type, value); });
}

// The answers 142 (read), 143 (write) and 144 (unlink).
void OnVariableAnswer(IXclStep& m, DWORD handle, LPARAM id, BOOL current) {
  TVariableState& s = VariableState(m);
  if (id == QAPID_VARIABLE_READ) {
    std::vector<BYTE> data;
    DWORD r = ReadAnswer(handle, data);
    if (!current) return;
    if (r != 0) {
      ReleaseVariableLinks(m);
      m.ReportQapError(static_cast<int>(r));
      EndStep(m);
      return;
    }
    const TReadVariableParams& p = s.readVariableParams;
    CString value = FormatVariableValue(data.data(), static_cast<DWORD>(data.size()), p.type);
    m.SetResult(value);
    m.WriteOutput(ShownName(value));  // a controller's text may hold line breaks
    if (!s.readVariableFile.IsEmpty() &&
        !WriteReadVariableFile(s.readVariableFile, ReadVariableFileLine(p, value), p.append)) {
      // The value stays the line's result; the line fails with the file's text.
      const DWORD error = ::GetLastError();
      ReleaseVariableLinks(m);
      CString text;
      if (::IsSymbolicLink(s.readVariableFile))
        AfxFormatString1(text, IDS_OUTPUT_FILE_IS_LINK, s.readVariableFile);
      else
        text = EngineWriteFailureText(s.readVariableFile, error);
      m.ReportFailure(text, 0);
      EndStep(m);
      return;
    }
    r = s.variableLink.RequestUnlink();
    if (r != 0) {
      ReleaseVariableLinks(m);
      m.ReportQapError(static_cast<int>(r));
      EndStep(m);
    }
    return;
  }
  if (id == QAPID_VARIABLE_WRITE) {
    DWORD r = QapCom().WriteAnswer(handle);
    if (!current) return;
    if (r == 0) r = s.variableLink.RequestUnlink();
    if (r != 0) {
      ReleaseVariableLinks(m);
      m.ReportQapError(static_cast<int>(r));
      EndStep(m);
    }
    return;
  }
  DWORD r = QapCom().UnlinkAnswer(handle);
  if (!current) return;
  if (r != 0) {
    m.ReportQapError(static_cast<int>(r));
  } else {
    if (s.taskLink.GetLinkId()) s.taskLink.Unlink();
    m.WriteLineSucceeded();
  }
  EndStep(m);
}

}  // namespace

int ReadVariableValueFromFile(const CString& file, const CString& variable, const CString& type, CString& value) {
  std::vector<CString> lines;
  if (!ReadFileLines(file, lines)) return 0;
  for (const CString& line : lines) {
    int c1 = line.Find(',');
    if (c1 < 0) continue;
    int c2 = line.Find(',', c1 + 1);
    if (c2 < 0) continue;
    int c3 = line.Find(',', c2 + 1);
    if (c3 < 0) continue;
    CString name = Trimmed(line.Left(c1));
    if (name != variable) continue;
    const char* scope = name.Find('\\') >= 0 ? "LOCAL" : "GLOBAL";
    if (Trimmed(line.Mid(c1 + 1, c2 - c1 - 1)).CompareNoCase(scope) != 0) continue;
    if (Trimmed(line.Mid(c2 + 1, c3 - c2 - 1)).CompareNoCase(type) != 0) continue;
    CString v = Trimmed(line.Mid(c3 + 2));
    if (!v.IsEmpty() && v[0] == '"') v = v.Mid(1);
    if (!v.IsEmpty() && v[v.GetLength() - 1] == '"') v = v.Left(v.GetLength() - 1);
    value = v.Left(511);
    return 1;
  }
  return 0;
}

namespace {

int WriteVariableListToPLC(IXclStep& m, const CString& file);

int RunWriteVariableListToPLC(IXclStep& m, const TXclRecord& rec) {
  m.Step().moduleListCurrent = 0;
  m.SetResult("OK");
  const TFileParams* line = std::get_if<TFileParams>(&rec);
  if (!line) return XCL_ERR_SYNTAX;
  const TFileParams& p = *line;
  CString file = Resolve(p.file);
  if (!IsFileThere(file)) {
    ReportFileMissing(m, file);
    return XCL_ERR_REPORTED;
  }
  if (ReportedUnreadable(m, file)) return XCL_ERR_REPORTED;
  if (file.CompareNoCase(m.LogFileName()) == 0) {
    CString text;
    AfxFormatString1(text, IDS_VARLIST_FILE_IS_LOGFILE, file);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  int r = WriteVariableListToPLC(m, file);
  if (r == 0) {
    m.WriteLineSucceeded();
  } else if (r != -1) {
    CString text;
    text.LoadString(IDS_VARIABLE_WRITE_FAILED);
    m.ReportFailure(text, 0);
  }
  return XCL_ERR_REPORTED;
}

// Writes the values of a variable list file to the controller: 0 when every line was written,
// -1 when the run was stopped, else the code of the first failure.
int WriteVariableListToPLC(IXclStep& m, const CString& file) {
  auto stopped = [&m]() { return m.IsAborted() || m.IsTornDown(); };
  std::vector<CString> lines;
  if (!ReadFileLines(file, lines)) return static_cast<int>(QAP_E_PROTOCOL);
  int count = 0;
  for (const CString& raw : lines) {
    if (stopped()) return -1;
    if (TakesPart(Trimmed(raw))) ++count;
  }
  int step = count ? XCL_PROGRESS_MAX / count : 0;
  int position = 0;
  m.SetCommandProgress(0);
  CString okText, failedText;
  okText.LoadString(IDS_RESULT_OK);
  failedText.LoadString(IDS_RESULT_FAILED);
  int firstFailure = 0;
  BOOL global = TRUE;
  CString section;
  for (const CString& raw : lines) {
    if (stopped()) return -1;
    CString line = Trimmed(raw);
    if (line.IsEmpty()) continue;
    if (line[0] == '[') {
      int close = line.Find(']');
      section = close > 0 ? line.Mid(1, close - 1) : line.Mid(1);
      global = section.CompareNoCase("Global Variables") == 0;
      m.WriteOutput(line);
      if (stopped()) return -1;
      continue;
    }
    if (!TakesPart(line)) continue;
    TValueLine f = SplitValueLine(line);
    f.value.Remove('"');
    DWORD taskLink = 0;
    CString path;
    if (global) {
      path = MakeCpuObjectPath(f.name);
    } else {
      CString d;
      d.Format("CD=\"%s\"", section.GetString());
      DWORD r = QapCom().CreateAndLink(&taskLink, MakeCpuObjectPath(section), QAP_TYPE_TASK, d, m.NotifyWindow(), 0, 0,
                                       nullptr);
      if (r != 0) {
        taskLink = 0;
        if (!firstFailure) firstFailure = static_cast<int>(r);
      }
      path = MakeCpuObjectPath(section) + "/" + f.name;
    }
    CString d;
    d.Format("CD=\"%s\"", f.name.GetString());
    DWORD link = 0;
    DWORD r = QapCom().CreateAndLink(&link, path, QAP_TYPE_VARIABLE, d, m.NotifyWindow(), 0, 0, nullptr);
    CString out;
    CString errorText;
    if (r != 0) {
      if (!firstFailure) firstFailure = static_cast<int>(r);
      GetQapErrorText(static_cast<int>(r), errorText);
      out.Format("%s %s (QAP Error # %d%s)", line.GetString(), failedText.GetString(), static_cast<int>(r),
                 errorText.GetString());
    } else {
      // A type without a value would write nothing; it is no success.
      r = IsVariableValueType(f.type) ? WriteVariableValue(link, f.type, f.value, nullptr, 0, 0)
                                      : static_cast<DWORD>(QAP_E_PROTOCOL);
      QapCom().Unlink(link);
      if (r != 0) {
        if (!firstFailure) firstFailure = static_cast<int>(r);
        GetQapErrorText(static_cast<int>(r), errorText);
        out.Format("%s     %s (QAP Error # %d%s)", line.GetString(), failedText.GetString(), static_cast<int>(r),
                   errorText.GetString());
      } else {
        out.Format("%s     %s", line.GetString(), okText.GetString());
      }
    }
    if (stopped()) {
      if (taskLink) QapCom().Unlink(taskLink);
      return -1;
    }
    m.WriteOutput(out);
    position += step;
    m.SetCommandProgress(position);
    if (taskLink) QapCom().Unlink(taskLink);
    if (stopped()) return -1;
  }
  return firstFailure;
}

}  // namespace

void RegisterVariableFamily() {
  auto list = [](IXclStep& m, int id, const TXclRecord& rec, int*) { return RunVariableList(m, id, rec); };
  static const TXclKeywordRun runs[] = {
      {XCLK_READ_VARIABLE,
       [](IXclStep& m, int, const TXclRecord& rec, int* c) {
         return RunReadVariable(m, std::get<TReadVariableParams>(rec), c);
       }},
      // The writes set their result and the list flag before their line's syntax counts.
      {XCLK_WRITE_VARIABLE, [](IXclStep& m, int, const TXclRecord& rec, int* c) { return RunWriteVariable(m, rec, c); },
       XCL_LINE_PARSED_LATE},
      {XCLK_WRITE_VARIABLE_USER,
       [](IXclStep& m, int, const TXclRecord& rec, int* c) { return RunWriteVariableUser(m, rec, c); },
       XCL_LINE_PARSED_LATE},
      {XCLK_WRITE_VARIABLE_LIST_TO_PLC,
       [](IXclStep& m, int, const TXclRecord& rec, int*) { return RunWriteVariableListToPLC(m, rec); },
       XCL_LINE_PARSED_LATE},
      {XCLK_VARIABLE_LIST_GLOBAL, list},
      {XCLK_VARIABLE_LIST_LOCAL, list},
      {XCLK_VARIABLE_LIST_ALL, list},
      {XCLK_VARIABLE_LIST_FILE, list},
      {XCLK_VARIABLE_WATCH,
       [](IXclStep& m, int, const TXclRecord& rec, int*) {
         return RunVariableWatch(m, std::get<TVariableWatchParams>(rec));
       }},
  };
  auto answer = [](IXclStep& m, DWORD handle, LPARAM id, BOOL current) { OnVariableAnswer(m, handle, id, current); };
  static const TXclAnswer answers[] = {{QAPID_VARIABLE_READ, answer},
                                       {QAPID_VARIABLE_WRITE, answer},
                                       {QAPID_VARIABLE_UNLINKED, answer}};
  RegisterXclFamily({"variables", runs, answers, {}, {}, XclControl::StartStep, XclControl::IsCurrent});
}
