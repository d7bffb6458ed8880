/*
 * Turns a watch template into rows linked to controller variables and keeps each row's value text
 * up to date. LoadTemplate first builds all rows, then opens one link per task and one per
 * variable, reads the type of each variable and asks for its first value. The row index travels
 * with every link as request id, so OnResponse finds the row of an answer by it; the order of the
 * rows must therefore not change while links exist. WriteItemValue uses the id -1 to keep its
 * answers apart from reports. Failures collect in one error text, and the rows concerned show N/A.
 */
#include "controller/variablewatch.h"

#include <cstring>
#include <string>

#include "controller/controllerconnection.h"
#include "controller/qapcomlib.h"
#include "controller/variablevalue.h"
#include "core/fileutil.h"
#include "platform/files.h"
#include "platform/win/controls.h"
#include "resources/str_engine.h"
#include "resources/str_variables.h"

namespace {

// 8,388,608 bytes: the limit for one report and for the variable list of one task.
const DWORD kWorkBuffer = 0x800000;
const char kGlobalSection[] = "Global Variables";
const char kNA[] = "N/A";

// While this is null, ErrorText gives the number of the error alone.
PFN_QAP_ERROR_TEXT g_ErrorTextLookup = nullptr;

// Text that is too long is cut so that the end mark always fits: a scope field of 32 bytes takes
// at most 31 characters. The size must be at least 1.
void CopyField(char* field, size_t size, const CString& text) {
  size_t n = static_cast<size_t>(text.GetLength());
  if (n >= size) n = size - 1;
  std::memcpy(field, text.GetString(), n);
  field[n] = 0;
}

// A string-table text with "%1".."%3" replaced in one pass (an argument's own "%2" stays).
CString FormatString(UINT id, const CString& a1, const CString& a2 = CString(), const CString& a3 = CString()) {
  CString pattern;
  pattern.LoadString(id);
  const CString* args[] = {&a1, &a2, &a3};
  CString out;
  // Arguments go straight to the output and are not scanned again. "%2" gives index '2' - '1' = 1
  // and so the second argument; a "%" before anything but 1 to 3 is copied as it stands.
  for (int i = 0; i < pattern.GetLength(); ++i) {
    char c = pattern[i];
    if (c == '%' && i + 1 < pattern.GetLength() && pattern[i + 1] >= '1' && pattern[i + 1] <= '3') {
      out += *args[pattern[i + 1] - '1'];
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<CString> TemplateLines(const CString& file, BOOL* opened) {
  std::vector<CString> lines;
  *opened = ReadFileLines(file, lines);
  return lines;
}

// "[task].variable", or the variable alone for the globals (the missing task or variable);
// the unsupported structure and array texts name the section also for the globals.
CString ItemName(const TWatchItem& item, bool withGlobalSection = false) {
  if (!withGlobalSection && CString(item.szSection).CompareNoCase(kGlobalSection) == 0) return CString(item.szVariable);
  CString name;
  name.Format("[%s].%s", item.szSection, item.szVariable);
  return name;
}

}  // namespace

void SetWatchErrorTextLookup(PFN_QAP_ERROR_TEXT lookup) { g_ErrorTextLookup = lookup; }

void CVariableWatchList::AppendError(LPCTSTR text) {
  // The line break goes between messages only, so the text neither starts nor ends with one.
  if (!m_ErrorText.IsEmpty()) m_ErrorText += "\n";
  m_ErrorText += text;
}

CString CVariableWatchList::ErrorText(int code) const {
  CString number;
  number.Format("%d", code);
  CString text = FormatString(IDS_QAP_ERROR_NUMBER, number);
  CString known;
  if (g_ErrorTextLookup && g_ErrorTextLookup(code, known)) text += known;
  return text;
}

// The type N/A is also a flag: OnResponse leaves the value of such a row alone, and the scope pass
// in LoadTemplate skips it.
void CVariableWatchList::Mark(TWatchItem& item) {
  CopyField(item.szType, sizeof item.szType, kNA);
  CopyField(item.szScope, sizeof item.szScope, kNA);
  CopyField(item.szValue, sizeof item.szValue, kNA);
}

void CVariableWatchList::Repaint(int count) {
  if (!m_List) return;
  // A negative count keeps the number of rows and only makes the list ask for its texts again.
  if (count >= 0) m_List->SetItemCountEx(count);
  m_List->Invalidate();
}

// Variables are unlinked before the tasks they belong to. Each id is set to 0 afterwards, so a
// second call unlinks nothing twice.
void CVariableWatchList::UnlinkAll() {
  for (auto& item : m_Items)
    if (item->dwVariableLinkId) {
      QapCom().Unlink(item->dwVariableLinkId);
      item->dwVariableLinkId = 0;
    }
  for (auto& item : m_Items)
    if (item->dwTaskLinkId) {
      QapCom().Unlink(item->dwTaskLinkId);
      item->dwTaskLinkId = 0;
    }
}

void CVariableWatchList::Clear() {
  UnlinkAll();
  m_ErrorText.Empty();
  m_FirstError = 0;
  // The list drops to zero rows while the items still exist; only then are they deleted.
  Repaint(0);
  m_Items.clear();
}

void CVariableWatchList::LoadTemplate() {
  BOOL opened = FALSE;
  std::vector<CString> lines = TemplateLines(m_TemplateFile, &opened);
  if (!opened) return;
  Clear();
  CString section;
  for (CString line : lines) {
    line.TrimLeft(' ');
    line.TrimLeft('\t');
    line.TrimRight(' ');
    line.TrimRight('\t');
    if (line.IsEmpty()) continue;
    if (line[0] == '[') {
      int close = line.Find(']');
      // The section holds for the lines below it until the next header. A header without "]"
      // leaves the previous section in force.
      if (close > 0) section = line.Mid(1, close - 1);
      continue;
    }
    auto item = std::make_unique<TWatchItem>();
    // Zeroed fields mean empty texts and no links. The empty scope marks the row as not yet
    // resolved.
    std::memset(item.get(), 0, sizeof(TWatchItem));
    CopyField(item->szSection, sizeof item->szSection, section);
    int comma = line.Find(',');
    CString name = line, alias;
    if (comma >= 0) {
      name = line.Left(comma);
      name.TrimRight(" \t");
      // The line: speed , "Motor speed" gives the name speed and the alias Motor speed. Without a
      // second quote close is -1, and the alias stays empty.
      int open = line.Find('"', comma + 1);
      int close = open >= 0 ? line.Find('"', open + 1) : -1;
      if (close > open) {
        alias = line.Mid(open + 1, close - open - 1);
        alias.TrimRight(" \t");
      }
    }
    CopyField(item->szVariable, sizeof item->szVariable, name);
    CopyField(item->szAlias, sizeof item->szAlias, alias);
    m_Items.push_back(std::move(item));
  }
  Repaint(static_cast<int>(m_Items.size()));

  // Gives "@Qap/line/device/station/cpu"; task and variable names are added behind it.
  CString base;
  if (m_Connection)
    base.Format("%c%s%c%s%c%s%c%s%c%s", '@', "Qap", '/', m_Connection->GetLineName().GetString(), '/',
                m_Connection->GetDeviceName().GetString(), '/', m_Connection->GetStationName().GetString(), '/',
                m_Connection->GetCpuName().GetString());
  struct TLinkedTask {
    CString name;
    DWORD link;
  };
  std::vector<TLinkedTask> tasks;
  for (size_t i = 0; i < m_Items.size(); ++i) {
    TWatchItem& item = *m_Items[i];
    CString task = item.szSection;
    CString variable = item.szVariable;
    BOOL global = task.CompareNoCase(kGlobalSection) == 0;
    if (!global) {
      BOOL known = FALSE;
      // Each task is linked once, by the first row that needs it. A task that failed is not
      // remembered, so the next row naming it tries again and adds its own message.
      for (const TLinkedTask& t : tasks) known |= t.name == task;
      if (!known) {
        CString d;
        d.Format("CD=\"%s\"", task.GetString());
        DWORD link = 0;
        DWORD r = QapCom().CreateAndLink(&link, base + "/" + task, 6, d, m_hOwner, 0, 0, nullptr);
        if (r == 0) {
          char version[256] = {};
          // Only the return code counts here: a task that cannot be read loses its link again.
          r = QapCom().Read(link, 2, nullptr, 0, version, sizeof version - 1);
          if (r != 0) {
            QapCom().Unlink(link);
            AppendError(FormatString(IDS_WATCH_TASK_MISSING, ItemName(item), task, ErrorText(static_cast<int>(r))));
            Mark(item);
            continue;
          }
        } else {
          AppendError(FormatString(IDS_WATCH_TASK_MISSING, ItemName(item), task, ErrorText(static_cast<int>(r))));
          Mark(item);
          SetFirstError(static_cast<int>(r));
          continue;
        }
        // Stored before the variable is linked, so UnlinkAll finds the task link even when the
        // variable fails.
        item.dwTaskLinkId = link;
        tasks.push_back({task, link});
      }
    } else {
      // Set directly, because the scope pass below reads only the lists of tasks.
      CopyField(item.szScope, sizeof item.szScope, "global");
    }
    CString path = global ? base + "/" + variable : base + "/" + task + "/" + variable;
    CString d;
    d.Format("CD=\"%s\" AT=rw RF=%d", variable.GetString(), m_RefreshTime);
    DWORD link = 0;
    // The index i comes back with every report and leads OnResponse to this row.
    DWORD r = QapCom().CreateAndLink(&link, path, 7, d, m_hOwner, 0x401, static_cast<LPARAM>(i), "EV=ed");
    if (r != 0) {
      AppendError(FormatString(IDS_WATCH_VARIABLE_MISSING, ItemName(item), ErrorText(static_cast<int>(r))));
      Mark(item);
      SetFirstError(static_cast<int>(r));
      continue;
    }
    // One byte less than the buffer is offered to the library, so the text stays terminated.
    std::vector<char> description(4096, 0);
    r = QapCom().Read(link, 14, nullptr, 0, description.data(), static_cast<DWORD>(description.size() - 1));
    if (r != 0) {
      QapCom().Unlink(link);
      AppendError(FormatString(IDS_WATCH_VARIABLE_MISSING, ItemName(item), ErrorText(static_cast<int>(r))));
      Mark(item);
      continue;
    }
    CString type = GetDescriptorValue(description.data(), "VT=");
    TypeCodeToIecName(type);
    CopyField(item.szType, sizeof item.szType, type);
    // A missing "VN=" gives an empty text and so 0, which counts as a single value; 2 or more is
    // an array.
    int count = std::atoi(GetDescriptorValue(description.data(), "VN="));
    if (type.CompareNoCase("STRUCT") == 0 || count >= 2) {
      AppendError(FormatString(type.CompareNoCase("STRUCT") == 0 ? IDS_WATCH_STRUCT_UNSUPPORTED : IDS_WATCH_ARRAY_UNSUPPORTED,
                               ItemName(item, true)));
      Mark(item);
      QapCom().Unlink(link);
      continue;
    }
    // Only a row that passed all checks keeps its link id. The links dropped above never reach the
    // field, so UnlinkAll does not release them again.
    item.dwVariableLinkId = link;
    // The answer carries the same message and id as the later reports, so OnResponse treats both
    // alike.
    QapCom().ReadRequest(link, 11, m_hOwner, 0x401, static_cast<LPARAM>(i));
  }

  // The scope of the task variables comes from the tasks' variable lists.
  std::vector<char> buffer;
  for (const TLinkedTask& t : tasks) {
    // Zeroed again for each task, so a shorter list is not followed by the rest of a longer one.
    buffer.assign(kWorkBuffer + 1, 0);
    if (QapCom().Read(t.link, 36, nullptr, 0, buffer.data(), kWorkBuffer) != 0) continue;
    CString list = buffer.data();
    int pos = 0;
    // Entries are separated by tabs. In "a SC=g\tb SC=l" (13 characters) the first entry ends at 6
    // and pos becomes 7; the second finds no tab and sets pos to 14, which ends the loop.
    while (pos <= list.GetLength()) {
      int tab = list.Find('\t', pos);
      CString entry = tab < 0 ? list.Mid(pos) : list.Mid(pos, tab - pos);
      pos = tab < 0 ? list.GetLength() + 1 : tab + 1;
      CString entryName = GetDescriptorValue(entry, "");
      CString scope = GetDescriptorValue(entry, "SC=");
      ExpandScopeLetter(scope);
      for (auto& item : m_Items) {
        if (CString(item->szType) == kNA) continue;
        // The list is searched for the variable itself, not its member or element: "axis[3].pos"
        // is cut to "axis[3]" and then to "axis".
        CString baseName = item->szVariable;
        int dot = baseName.Find('.');
        if (dot >= 0) baseName = baseName.Left(dot);
        if (!baseName.IsEmpty() && baseName[baseName.GetLength() - 1] == ']') {
          int bracket = baseName.ReverseFind('[');
          if (bracket >= 0) baseName = baseName.Left(bracket);
        }
        if (baseName == entryName) CopyField(item->szScope, sizeof item->szScope, scope);
      }
    }
  }
  Repaint(-1);
}

void CVariableWatchList::OnResponse(DWORD handle, LPARAM id) {
  if (id == -1) {
    QapCom().WriteAnswer(handle);
    return;
  }
  DWORD word = 0, length = 0;
  BYTE info[20] = {};
  if (QapCom().AnswerInfo(handle, &word, &length, info, sizeof info) != 0) return;
  std::vector<BYTE> data;
  DWORD r;
  if (length > kWorkBuffer) {
    // A report longer than any value is not taken in.
    QapCom().AnswerData(handle, nullptr, 0);
    r = 13228;
  } else {
    // At least one byte, so that data() is a real pointer even for an empty answer.
    data.assign(length ? length : 1, 0);
    r = QapCom().AnswerData(handle, data.data(), length);
  }
  // Checked only after the data was fetched, so an answer for a row that is gone is still taken
  // from the library.
  if (id < 0 || static_cast<size_t>(id) >= m_Items.size()) return;
  TWatchItem& item = *m_Items[static_cast<size_t>(id)];
  if (r != 0) {
    // The type stays, so the next good report replaces the N/A.
    CopyField(item.szValue, sizeof item.szValue, kNA);
    SetFirstError(static_cast<int>(r));
  } else if (CString(item.szType) != kNA) {
    CopyField(item.szValue, sizeof item.szValue, FormatVariableValue(data.data(), length, item.szType));
  }
  Repaint(-1);
}

// An index outside the rows writes nothing and returns 0. The row keeps its old text until a
// report brings the new value.
DWORD CVariableWatchList::WriteItemValue(int item, LPCTSTR valueText) {
  if (item < 0 || static_cast<size_t>(item) >= m_Items.size()) return 0;
  const TWatchItem& w = *m_Items[static_cast<size_t>(item)];
  return WriteVariableValue(w.dwVariableLinkId, w.szType, valueText, m_hOwner, 0x401, -1);
}
