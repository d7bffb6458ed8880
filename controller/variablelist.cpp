/*
 * Turns the controller's text descriptions into flat rows in m_Rows, taken either from a section's
 * variable list or from the lines of a list file. ReadList picks the source; objects are linked by
 * path, their descriptions read as text, and arrays and structures unfolded by AddVariableRows and
 * the recursive ExpandStructMembers. Init must come first, since it supplies the CPU link and the
 * owner window used for linking. After ReadList, GetEntry copies rows out and ReadEntryValue reads
 * the current value of one. In the int results -1 means cancelled, 0 success and other values a
 * code.
 */
#include "controller/variablelist.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "controller/controllerconnection.h"
#include "controller/qapcomlib.h"
#include "controller/variablevalue.h"
#include "core/fileutil.h"
#include "platform/files.h"
#include "platform/win/msgbox.h"
#include "resources/str_variables.h"

namespace {

// The largest list or description that is taken.
const DWORD kWorkBuffer = 0x800000;
const char kGlobalSection[] = "Global Variables";

BOOL IsGlobal(const CString& section) { return section.CompareNoCase(kGlobalSection) == 0; }

// Cuts the text to size - 1 characters so that the field always ends in NUL: szScope with 7 bytes
// just holds "GLOBAL". A size of 0 is not allowed.
void CopyField(char* field, size_t size, const CString& text) {
  size_t n = static_cast<size_t>(text.GetLength());
  if (n >= size) n = size - 1;
  std::memcpy(field, text.GetString(), n);
  field[n] = 0;
}

// Clamps to 0..2147483647: "-5" gives 0, "99999999999" gives 2147483647, and an absent item (empty
// text) gives 0. Callers treat a count of 0 like 1.
int Number(const CString& text) {
  long v = std::strtol(text.GetString(), nullptr, 10);
  if (v < 0) return 0;
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
}

CString Formatted1(UINT id, const CString& arg) {
  CString text;
  AfxFormatString1(text, id, arg);
  return text;
}

// Items of a list separated by tabs (empty items skipped).
std::vector<CString> TabItems(const CString& text) {
  std::vector<CString> items;
  int pos = 0;
  // The bound includes the length itself: after a tab at the very end the last round sees an empty
  // item, skips it and stops.
  while (pos <= text.GetLength()) {
    int tab = text.Find('\t', pos);
    CString item = tab < 0 ? text.Mid(pos) : text.Mid(pos, tab - pos);
    if (!item.IsEmpty()) items.push_back(item);
    if (tab < 0) break;
    pos = tab + 1;
  }
  return items;
}

}  // namespace

CVariableListReader::~CVariableListReader() { Clear(); }

// The task link is zeroed before Clear, so Clear sends no unlink for a handle that belongs to the
// previous connection.
void CVariableListReader::Init(DWORD cpuLinkId, HWND owner) {
  m_CpuLinkId = cpuLinkId;
  m_hOwner = owner;
  m_TaskLinkId = 0;
  Clear();
}

// Also resets m_Cancel, so a Cancel that arrives before this call is lost. The caller's stop flag
// is not touched.
void CVariableListReader::Clear() {
  m_Rows.clear();
  m_Cancel = 0;
  UnlinkTask(m_TaskLinkId);
}

// A section's link may be the CPU link itself (see LinkTask for the global section). That one
// belongs to the caller and must survive, so it is just forgotten here.
void CVariableListReader::UnlinkTask(DWORD& link) {
  if (link && link != m_CpuLinkId) QapCom().Unlink(link);
  link = 0;
}

// This limit is what stops a description with huge element counts from filling memory. The row
// builders pass FALSE on, and most callers turn it into QAP_E_PROTOCOL.
BOOL CVariableListReader::AddRow(const TVariableEntry& e) {
  if (m_Rows.size() >= VARLIST_MAX_ROWS) return FALSE;
  m_Rows.push_back(std::make_unique<TVariableEntry>(e));
  return TRUE;
}

BOOL CVariableListReader::AddVariable(const CString& scope, const CString& section, const CString& name,
                                      const CString& type, DWORD size) {
  TVariableEntry e{};
  CopyField(e.szScope, sizeof e.szScope, scope);
  CopyField(e.szSection, sizeof e.szSection, section);
  CopyField(e.szName, sizeof e.szName, name);
  CopyField(e.szType, sizeof e.szType, type);
  e.dwSize = size;
  return AddRow(e);
}

// The entry starts zeroed and szName stays empty. GetEntry and ReadEntryValue tell text rows from
// variable rows by exactly that.
BOOL CVariableListReader::AddHeader(const CString& text) {
  TVariableEntry e{};
  CopyField(e.szListLine, sizeof e.szListLine, text);
  return AddRow(e);
}

BOOL CVariableListReader::AddBlank() {
  TVariableEntry e{};
  return AddRow(e);
}

// The global section has no task object: the CPU link stands in for it and nothing is created. On
// failure *link is 0, so it can be handed to UnlinkTask without a check.
DWORD CVariableListReader::LinkTask(const CString& task, DWORD* link) {
  *link = 0;
  if (IsGlobal(task)) {
    *link = m_CpuLinkId;
    return 0;
  }
  CString d;
  d.Format("CD=\"%s\"", task.GetString());
  DWORD r = QapCom().CreateAndLink(link, MakeCpuObjectPath(task), QAP_TYPE_TASK, d, m_hOwner, 0, 0, nullptr);
  if (r != 0) *link = 0;
  return r;
}

// A global variable lies directly below the CPU, a local one below its task: "Main" and "count"
// give the CPU path of "Main" followed by "/count".
DWORD CVariableListReader::LinkVariable(const CString& section, const CString& name, DWORD* link) {
  *link = 0;
  CString path = IsGlobal(section) ? MakeCpuObjectPath(name) : MakeCpuObjectPath(section) + "/" + name;
  CString d;
  d.Format("CD=\"%s\"", name.GetString());
  DWORD r = QapCom().CreateAndLink(link, path, QAP_TYPE_VARIABLE, d, m_hOwner, 0, 0, nullptr);
  if (r != 0) *link = 0;
  return r;
}

DWORD CVariableListReader::ReadText(DWORD link, DWORD access, CString& text) {
  // One zeroed byte beyond the size offered to the library keeps the text terminated even when the
  // answer fills the whole 8388608 bytes.
  std::vector<char> buffer(kWorkBuffer + 1, 0);
  DWORD r = QapCom().Read(link, access, nullptr, 0, buffer.data(), kWorkBuffer);
  buffer[kWorkBuffer] = 0;
  text = r == 0 ? CString(buffer.data()) : CString();
  return r;
}

// Rows are appended to those already held; call Clear or Init first for a fresh list. Once
// cancelled, it keeps returning -1 until Clear resets the flag and the stop flag is down.
int CVariableListReader::ReadList(int kind, LPCTSTR text) {
  if (Cancelled()) return -1;
  CString arg = text ? text : "";
  switch (kind) {
    case VARLIST_TASK: return ReadTaskVariables(arg);
    case VARLIST_GLOBAL: return ReadTaskVariables(kGlobalSection);
    case VARLIST_ALL: {
      int result = ReadTaskVariables(kGlobalSection);
      if (result == -1 || Cancelled()) return -1;
      CString tasks;
      // If the task names cannot be read, the list ends with the global variables and their
      // result.
      if (ReadText(m_CpuLinkId, QAP_ACC_TASKS, tasks) != 0) return result;
      for (const CString& task : TabItems(tasks)) {
        // Only a cancel ends the loop. A task that fails leaves its header row, and its code does
        // not enter the result, which stays that of the global variables.
        if (ReadTaskVariables(task) == -1 || Cancelled()) return -1;
      }
      return result;
    }
    case VARLIST_FILE: return ReadListFile(arg);
    default: return 0;
  }
}

// Count 3 of an INT "a" in a task gives the header "a, LOCAL, INT[3], 2" and the rows a[0], a[1],
// a[2]; a count of 0 or 1 gives one plain row. numericSize selects whether the header shows the
// parsed size or the size text as delivered.
int CVariableListReader::AddVariableRows(const CString& scope, const CString& section, const CString& name,
                                         const CString& type, int count, int size, const CString& sizeText,
                                         BOOL numericSize) {
  if (type.CompareNoCase("STRUCT") == 0) {
    DWORD link = 0;
    // A structure that cannot be linked or described adds no rows and returns 0, so the remaining
    // variables of the section are still listed.
    if (LinkVariable(section, name, &link) != 0) return 0;
    CString description;
    // A cancel does not return from here, because the link made above must still be released
    // below.
    DWORD r = Cancelled() ? 0 : ReadText(link, QAP_ACC_DESCRIPTION, description);
    int result = 0;
    if (Cancelled()) result = -1;
    else if (r == 0) result = ExpandStructVariable(description, scope, section, name);
    QapCom().Unlink(link);
    return result;
  }
  if (count <= 1)
    return AddVariable(scope, section, name, type, static_cast<DWORD>(size)) ? 0 : static_cast<int>(QAP_E_PROTOCOL);
  CString header;
  if (numericSize)
    header.Format("%s, %s, %s[%d], %d", name.GetString(), scope.GetString(), type.GetString(), count, size);
  else
    header.Format("%s, %s, %s[%d], %s", name.GetString(), scope.GetString(), type.GetString(), count,
                  sizeText.GetString());
  if (!AddHeader(header)) return QAP_E_PROTOCOL;
  for (int i = 0; i < count; ++i) {
    if (Cancelled()) return -1;
    CString element;
    element.Format("%s[%d]", name.GetString(), i);
    if (!AddVariable(scope, section, element, type, static_cast<DWORD>(size))) return QAP_E_PROTOCOL;
  }
  return 0;
}

// Writes the "[section]" header before linking, so it stands in the list even when the section
// cannot be read. The blank row that closes a section follows only on success.
int CVariableListReader::ReadTaskVariables(const CString& section) {
  if (Cancelled()) return -1;
  CString header;
  header.Format("[%s]", section.GetString());
  AddHeader(header);
  DWORD taskLink = 0;
  DWORD r = LinkTask(section, &taskLink);
  if (r != 0) return static_cast<int>(r);
  CString list;
  r = ReadText(taskLink, QAP_ACC_VARIABLES, list);
  if (r != 0) {
    UnlinkTask(taskLink);
    return static_cast<int>(r);
  }
  int result = 0;
  for (const CString& item : TabItems(list)) {
    // The empty key takes the item's first word, which is the variable's name.
    CString name = GetDescriptorValue(item, "");
    CString scope = GetDescriptorValue(item, "SC=");
    ScopeLetterToName(scope);
    CString type = GetDescriptorValue(item, "VT=");
    TypeCodeToIecName(type);
    CString sizeText = GetDescriptorValue(item, "VL=");
    result = AddVariableRows(scope, section, name, type, Number(GetDescriptorValue(item, "VN=")), Number(sizeText),
                             sizeText, FALSE);
    // A non-zero result means cancelled, list full or nesting too deep; going on would not help,
    // but the task link is still released first.
    if (result != 0) break;
  }
  UnlinkTask(taskLink);
  if (result != 0) return result;
  AddBlank();
  return 0;
}

// SN, VL and VN are looked up in the part before the first '{', since the members carry items with
// the same keys. For an array the member text is walked again from the same start for each
// element, giving name[0].x, name[1].x and so on.
int CVariableListReader::ExpandStructVariable(const CString& description, const CString& scope,
                                              const CString& section, const CString& name) {
  int first = description.Find('{');
  // The structure's own items stand before its first member.
  CString own = first >= 0 ? description.Left(first) : description;
  CString sn = GetDescriptorValue(own, "SN=");
  int size = Number(GetDescriptorValue(own, "VL="));
  int count = Number(GetDescriptorValue(own, "VN="));
  CString header;
  if (count < 2) {
    header.Format("%s, %s, STRUCT: %s, %d", name.GetString(), scope.GetString(), sn.GetString(), size);
    if (!AddHeader(header)) return QAP_E_PROTOCOL;
    if (first < 0) return 0;
    int position = first;
    return ExpandStructMembers(description, name, position, 1, section, scope);
  }
  header.Format("%s, %s, STRUCT: %s[%d], %d", name.GetString(), scope.GetString(), sn.GetString(), count, size);
  if (!AddHeader(header)) return QAP_E_PROTOCOL;
  if (first < 0) return 0;
  for (int i = 0; i < count; ++i) {
    if (Cancelled()) return -1;
    CString parent;
    parent.Format("%s[%d]", name.GetString(), i);
    int position = first;
    int r = ExpandStructMembers(description, parent, position, 1, section, scope);
    if (r != 0) return r;
  }
  return 0;
}

// Reads one "{path items}" group at position and moves behind it. The number of dots in the path
// gives the nesting depth. A group with fewer dots than level belongs to an outer structure: the
// result is FALSE and position stays put, so the outer call reads that group itself.
BOOL CVariableListReader::ParseMemberDescriptor(const CString& text, int& position, int level, TMember& member) {
  if (position >= text.GetLength() || text[position] != '{') return FALSE;
  int close = text.Find('}', position);
  if (close < 0) return FALSE;
  CString inner = text.Mid(position + 1, close - position - 1);
  int blank = inner.FindOneOf(" \t");
  CString path = blank < 0 ? inner : inner.Left(blank);
  int dots = 0;
  for (int i = 0; i < path.GetLength(); ++i) dots += path[i] == '.';
  if (dots < level) return FALSE;
  member.path = path;
  member.type = GetDescriptorValue(inner, "VT=");
  TypeCodeToIecName(member.type);
  member.structName = GetDescriptorValue(inner, "SN=");
  member.size = Number(GetDescriptorValue(inner, "VL="));
  member.count = Number(GetDescriptorValue(inner, "VN="));
  position = close + 1;
  // One blank or tab between groups is skipped; after that, any character other than '{' ends the
  // member list.
  if (position < text.GetLength() && (text[position] == ' ' || text[position] == '\t')) ++position;
  return TRUE;
}

// Walks the groups recursively with a shared position. In "{.p VT=struct}{.p.x VT=i16}{.q VT=i16}"
// level 1 takes .p and calls level 2, which takes .p.x and stops at .q because one dot is less
// than 2; level 1 then goes on with .q. The parent's name already carries its element index, so
// just the last path part is appended.
int CVariableListReader::ExpandStructMembers(const CString& text, const CString& parent, int& position, int level,
                                             const CString& section, const CString& scope) {
  // Bounds the recursion, whose depth is set by text from the controller.
  if (level > VARLIST_MAX_DEPTH) return QAP_E_PROTOCOL;
  TMember m;
  while (ParseMemberDescriptor(text, position, level, m)) {
    if (Cancelled()) return -1;
    int dot = m.path.ReverseFind('.');
    CString shortName = m.path.Mid(dot + 1);
    CString name = parent + "." + shortName;
    CString header;
    if (m.type.CompareNoCase("STRUCT") != 0) {
      if (m.count < 2) {
        if (!AddVariable(scope, section, name, m.type, static_cast<DWORD>(m.size))) return QAP_E_PROTOCOL;
        continue;
      }
      header.Format("%s, %s, %s[%d], %d", name.GetString(), scope.GetString(), m.type.GetString(), m.count, m.size);
      if (!AddHeader(header)) return QAP_E_PROTOCOL;
      for (int j = 0; j < m.count; ++j) {
        if (Cancelled()) return -1;
        CString element;
        element.Format("%s[%d]", name.GetString(), j);
        if (!AddVariable(scope, section, element, m.type, static_cast<DWORD>(m.size))) return QAP_E_PROTOCOL;
      }
      continue;
    }
    if (m.count < 2) {
      header.Format("%s, %s, STRUCT: %s, %d", name.GetString(), scope.GetString(), m.structName.GetString(), m.size);
      if (!AddHeader(header)) return QAP_E_PROTOCOL;
      int r = ExpandStructMembers(text, name, position, level + 1, section, scope);
      if (r != 0) return r;
      continue;
    }
    header.Format("%s, %s, STRUCT: %s[%d], %d", name.GetString(), scope.GetString(), m.structName.GetString(),
                  m.count, m.size);
    if (!AddHeader(header)) return QAP_E_PROTOCOL;
    // Every element unfolds the same members; the list goes on behind them.
    int behind = position;
    // Each element starts from a copy of position. Moving position itself would leave no members
    // for the second element.
    for (int j = 0; j < m.count; ++j) {
      if (Cancelled()) return -1;
      CString element;
      element.Format("%s[%d]", name.GetString(), j);
      int at = position;
      int r = ExpandStructMembers(text, element, at, level + 1, section, scope);
      if (r != 0) return r;
      behind = at;
    }
    position = behind;
  }
  return 0;
}

// Goes through the file by sections: "[name]" opens one, and the lines below it name single
// variables. A header with no variable lines directly below it stands for the whole section. Lines
// before the first header are ignored. A missing task or variable gets a message row and reading
// goes on; the code is returned at the end.
int CVariableListReader::ReadListFile(const CString& file) {
  std::vector<CString> lines;
  if (!ReadFileLines(file, lines)) return QAP_E_IDENTIFICATION;
  int result = 0;
  DWORD taskLink = 0;
  CString section, scope;
  BOOL haveSection = FALSE, sectionMissing = FALSE;
  for (size_t i = 0; i < lines.size(); ++i) {
    const CString& line = lines[i];
    if (line.IsEmpty()) continue;
    if (line[0] == '[') {
      // The previous section's task link goes before the next one is made; for the global section
      // this merely forgets the CPU link.
      UnlinkTask(taskLink);
      if (Cancelled()) return -1;
      int close = line.Find(']');
      section = close > 0 ? line.Mid(1, close - 1) : line.Mid(1);
      BOOL first = !haveSection;
      haveSection = TRUE;
      sectionMissing = FALSE;
      CString header;
      header.Format("[%s]", section.GetString());
      if (!IsGlobal(section)) {
        scope = "LOCAL";
        char version[128] = {};
        DWORD r = LinkTask(section, &taskLink);
        // The version is read just to prove that the task answers; its text is not used.
        if (r == 0) r = QapCom().Read(taskLink, QAP_ACC_VERSION, nullptr, 0, version, sizeof version);
        if (r != 0) {
          UnlinkTask(taskLink);
          if (!first) AddBlank();
          AddHeader(header);
          AddHeader(Formatted1(IDS_TASK_MISSING, section));
          result = static_cast<int>(r);
          // The lines of a task that is not there are not looked up one by one.
          sectionMissing = TRUE;
          continue;
        }
      } else {
        scope = "GLOBAL";
        taskLink = m_CpuLinkId;
      }
      if (!first) AddBlank();
      AddHeader(header);
      // True at the end of the file, before an empty line, or when another header follows at once.
      BOOL whole = i + 1 >= lines.size() || lines[i + 1].IsEmpty() || lines[i + 1][0] == '[';
      if (whole) {
        // ReadTaskVariables writes the header itself, so the one just added is taken off again to
        // avoid a double row.
        m_Rows.pop_back();
        int r = ReadTaskVariables(section);
        if (r == -1) return -1;
        if (r != 0) {
          // For the global section a failed read is reported only if another header follows
          // directly; otherwise the result is set to 0.
          BOOL announced = i + 1 < lines.size() && !lines[i + 1].IsEmpty() && lines[i + 1][0] == '[';
          if (!IsGlobal(section) || announced) {
            AddHeader(Formatted1(IDS_TASK_MISSING, section));
            result = QAP_E_IDENTIFICATION;
          } else {
            result = 0;
          }
        }
      }
      continue;
    }
    if (!haveSection || sectionMissing) continue;
    if (Cancelled()) return -1;
    // Lines may have the form of the header rows, such as "count, LOCAL, INT[3], 2": everything
    // from the first comma on is dropped, and type and size are read anew from the controller.
    int comma = line.Find(',');
    CString name = line;
    if (comma >= 0) {
      name = line.Left(comma);
      name.TrimRight(" \t");
    }
    DWORD link = 0;
    CString description;
    DWORD r = LinkVariable(IsGlobal(section) ? CString(kGlobalSection) : section, name, &link);
    if (r == 0) r = ReadText(link, QAP_ACC_DESCRIPTION, description);
    if (r != 0) {
      // LinkVariable leaves 0 when it fails, so a non-zero link here means that only the
      // description could not be read.
      if (link) QapCom().Unlink(link);
      AddHeader(Formatted1(IDS_VARIABLE_MISSING, name));
      result = QAP_E_IDENTIFICATION;
      continue;
    }
    CString type = GetDescriptorValue(description, "VT=");
    TypeCodeToIecName(type);
    int rows;
    if (type.CompareNoCase("STRUCT") == 0) {
      // The description is already at hand, so the structure is unfolded directly; AddVariableRows
      // would link and read it a second time.
      rows = ExpandStructVariable(description, scope, section, name);
    } else {
      CString sizeText = GetDescriptorValue(description, "VL=");
      rows = AddVariableRows(scope, section, name, type, Number(GetDescriptorValue(description, "VN=")),
                             Number(sizeText), sizeText, TRUE);
    }
    QapCom().Unlink(link);
    if (rows == -1) return -1;
    // Unlike a missing variable, a full list or too deep a nesting ends the whole read.
    if (rows != 0) {
      UnlinkTask(taskLink);
      return rows;
    }
  }
  UnlinkTask(taskLink);
  AddBlank();
  return result;
}

// Meant to be called in row order: a "[section]" row replaces the current task link, and the last
// row releases it. If the task cannot be linked the row is still delivered with result 0.
int CVariableListReader::GetEntry(int index, TVariableEntry& entry) {
  if (Cancelled() || index < 0 || index >= GetCount()) return -1;
  entry = *m_Rows[static_cast<size_t>(index)];
  CString line = entry.szListLine;
  if (entry.szName[0] == 0 && line.GetLength() >= 2 && line[0] == '[' && line[line.GetLength() - 1] == ']') {
    UnlinkTask(m_TaskLinkId);
    CString section = line.Mid(1, line.GetLength() - 2);
    if (IsGlobal(section)) {
      m_TaskLinkId = m_CpuLinkId;
    } else {
      DWORD link = 0;
      if (LinkTask(section, &link) == 0) m_TaskLinkId = link;
    }
  }
  if (index == GetCount() - 1) UnlinkTask(m_TaskLinkId);
  return 0;
}

CString CVariableListReader::ReadEntryValue(const TVariableEntry& entry) {
  if (Cancelled() || entry.szName[0] == 0) return CString();
  DWORD link = 0;
  // The entry comes from the caller, so its fields are measured within their size and need not be
  // terminated.
  CString section(entry.szSection, static_cast<int>(strnlen(entry.szSection, sizeof entry.szSection)));
  CString name(entry.szName, static_cast<int>(strnlen(entry.szName, sizeof entry.szName)));
  CString type(entry.szType, static_cast<int>(strnlen(entry.szType, sizeof entry.szType)));
  if (LinkVariable(section, name, &link) != 0) return CString();
  CString text;
  if (!Cancelled()) {
    // The size originates in a controller description; it is capped at 8388608 bytes, and a size
    // of 0 still gets a one-byte buffer.
    DWORD size = entry.dwSize > kWorkBuffer ? kWorkBuffer : entry.dwSize;
    std::vector<BYTE> bytes(size ? size : 1, 0);
    if (QapCom().Read(link, QAP_ACC_VALUE, nullptr, 0, bytes.data(), size) == 0)
      text = FormatVariableValue(bytes.data(), size, type);
  }
  QapCom().Unlink(link);
  return text;
}
