// The hardware list's records: reading "HWList.txt", writing it from hardware-configuration
// files, and the name look-ups.
#include "generators/hardwarelist.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/textutil.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/textfile.h"

CHardwareList g_HardwareList;

namespace {

const char kBlanks[] = " \t";

// The lines of a text file as the layer's text-file reader gives them (UTF-8, or Windows-1252
// when the file is not valid UTF-8; CR LF, LF or a lone CR ends a line; the text after the last
// line end is the last line). A line longer than the cap keeps its first cap bytes.
class CLineReader {
public:
  explicit CLineReader(LPCTSTR path) {
    m_Opened = ::ReadTextFile(path, m_Text, nullptr, static_cast<size_t>(-1), 0) != FALSE;
    if (m_Opened) m_Lines = SplitTextLines(m_Text);
  }
  bool Opened() const { return m_Opened; }
  // FALSE at the end of the file (nothing left to return).
  BOOL Next(CString& line) {
    if (m_Next >= m_Lines.size()) return FALSE;
    const TTextLine& l = m_Lines[m_Next++];
    line = CString(std::string_view(m_Text).substr(l.begin, std::min(l.length, kCap)));
    return TRUE;
  }

private:
  static constexpr size_t kCap = 64 * 1024;
  bool m_Opened = false;
  std::string m_Text;
  std::vector<TTextLine> m_Lines;
  size_t m_Next = 0;
};

// A decimal integer as the C library's atoi reads it (blanks, sign, digits), saturated to int.
int DecimalValue(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  return static_cast<int>(v);
}

// The leading decimal digits of the text (0 when there are none); their count in *used.
int LeadingDigits(const CString& text, int* used = nullptr) {
  int i = 0;
  long long v = 0;
  while (i < text.GetLength() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i] - '0');
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    ++i;
  }
  if (used) *used = i;
  return static_cast<int>(v);
}

void SetName(THWListEntry& e, const CString& name) {
  std::memset(e.name, 0, sizeof e.name);
  std::strncpy(e.name, name.GetString(), sizeof e.name - 1);
}

// The value after a key at the start of the line, trimmed; FALSE when the line has another key.
BOOL KeyValue(const CString& line, const char* key, CString& value) {
  if (!StartsWithNoCase(line, key)) return FALSE;
  value = line.Mid(static_cast<int>(std::strlen(key)));
  value.Trim(kBlanks);
  return TRUE;
}

}  // namespace

CHardwareList::CHardwareList() = default;

CHardwareList::~CHardwareList() { Clear(); }

void CHardwareList::Clear() {
  for (THWListEntry* e : m_Entries) delete e;
  m_Entries.clear();
}

CString CHardwareList::GetFamilyName(int code) {
  static const char* const kNames[] = {"7989",      "7994",  "7996",        "OrbitScanner", "DozuZID", "LumenPanel",
                                       "Panel",     "Accessories", "G699",  "G799",         "K7K"};
  if (code < 0 || code >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "N/A";
  return kNames[code];
}

void CHardwareList::Load(LPCTSTR path) {
  Clear();
  CLineReader reader(path);
  if (!reader.Opened()) return;
  CString line;
  while (reader.Next(line)) {
    line.Trim(kBlanks);
    if (line.IsEmpty()) continue;
    unsigned char first = static_cast<unsigned char>(line[0]);
    bool alnum = (first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (!alnum) continue;
    THWListEntry* e = new THWListEntry();
    std::memset(e, 0, sizeof *e);
    int comma = line.Find(',');
    if (comma >= 0) {
      CString name = line.Left(comma);
      name.Trim(kBlanks);
      SetName(*e, name.Left(191));
      int* numbers[6] = {&e->family, &e->modno, &e->type, &e->isCpu, &e->isSystem, &e->slotFlag};
      int pos = comma + 1;
      for (int field = 0; field < 6 && pos >= 0; ++field) {
        // The last field is the whole rest of the line.
        int next = field < 5 ? line.Find(',', pos) : -1;
        CString text = next >= 0 ? line.Mid(pos, next - pos) : line.Mid(pos);
        text.Trim(kBlanks);
        *numbers[field] = DecimalValue(text);
        pos = next >= 0 ? next + 1 : -1;
      }
      e->isCpu = e->isCpu != 0;
      e->isSystem = e->isSystem != 0;
      e->slotFlag = e->slotFlag != 0;
    }
    m_Entries.push_back(e);
  }
}

CString CHardwareList::GetNameByModuleNumber(int modno) const {
  for (const THWListEntry* e : m_Entries)
    if (e->modno == modno) return e->name;
  return CString();
}

CString CHardwareList::FindModuleName(const THWListEntry& key) const {
  if (key.family == 2 && key.modno == 174 && key.isSystem) return "2WR949.27-8";
  for (const THWListEntry* e : m_Entries) {
    if (e->family != key.family) continue;
    if (key.modno == -2 ? e->type != key.type : e->modno != key.modno) continue;
    if (e->isCpu != key.isCpu || e->isSystem != key.isSystem || e->slotFlag != key.slotFlag) continue;
    return e->name;
  }
  return "N/A";
}

void CHardwareList::Generate(LPCTSTR folder, LPCTSTR outputFile) {
  m_Cancel = 0;
  // The list is written beside the old one and takes its place when the run ends, so a failed
  // write never leaves a damaged list behind; a cancelled run keeps what was written so far.
  CAtomicFileWriter out;
  if (!out.Open(outputFile)) return;
  CString pattern;
  pattern.Format("%s\\*.hwc", folder);
  WIN32_FIND_DATA found;
  HANDLE find = ::FindFirstFile(pattern, &found);
  BOOL more = find != INVALID_HANDLE_VALUE;
  while (more) {
    CString path;
    path.Format("%s\\%s", folder, found.cFileName);
    CLineReader reader(path);
    if (reader.Opened()) {
      THWListEntry e;
      std::memset(&e, 0, sizeof e);
      e.family = e.modno = e.type = -1;
      CString line, value;
      while (!m_Cancel.load() && reader.Next(line)) {
        line.Trim(kBlanks);
        if (KeyValue(line, "longname:", value)) {
          SetName(e, value.Left(191));
        } else if (KeyValue(line, "modno:", value)) {
          if (value.Find("-1") >= 0) {
            e.modno = -2;
            continue;
          }
          if (value.Left(5) == "PROD=") {
            int used = 0;
            e.modno = LeadingDigits(value.Mid(5), &used);
            value = value.Mid(5 + used);
            value.TrimLeft(", ");
          }
          if (value.Left(5) == "TYPE=") e.type = LeadingDigits(value.Mid(5));
          value.MakeUpper();
          if (value.Find("CPU") >= 0) e.isCpu = 1;
          if (value.Find("SYSTEM") >= 0) e.isSystem = 1;
          if (value.Find("SLOTMOD") >= 0) e.slotFlag = 1;
          if (e.modno == -1) e.modno = LeadingDigits(value);
        } else if (KeyValue(line, "family:", value)) {
          if (value == "7996")
            e.family = 2;
          else if (value == "7994")
            e.family = 1;
          else if (value == "7989")
            e.family = 0;
          else if (value == "799" || value == "699")
            e.family = e.type;
          else if (value == "6999")
            e.family = StartsWithNoCase(e.name, "4LM") ? 5 : e.modno;
        } else if (KeyValue(line, "plcfamily:", value)) {
          e.family = DecimalValue(value);
        } else if ((e.family == 2 || e.family == 1) && KeyValue(line, "type:", value)) {
          if (value.Find("if") >= 0) e.slotFlag = 1;
        } else if (e.family == 2 && KeyValue(line, "rack:", value)) {
          if (value.Find("g27bus") >= 0 || value.Find("g25bus") >= 0) e.slotFlag = 1;
        } else if (e.modno == -2 && StartsWithNoCase(line, "<Parameter ID=\"Modno\" Type=\"UDINT\" ")) {
          value = line.Mid(35);
          value.TrimLeft(kBlanks);
          if (StartsWithNoCase(value, "Value=\"0x")) value = value.Mid(9);
          value.TrimRight(" \t\"/>");
          e.modno = HexTextToInt(value);
          break;
        }
      }
      if (m_Cancel.load()) break;
      CString name = e.name;
      BOOL skip = e.modno == -1 || e.modno == -2 || (!name.IsEmpty() && name[0] == '"') ||
                  name.CompareNoCase("SubSlot") == 0 || name.CompareNoCase("Display") == 0 ||
                  name.CompareNoCase("IO") == 0 || name.CompareNoCase("Fastlink") == 0 ||
                  name.Find("ORDERNUMBER=") >= 0;
      if (!skip) {
        CString text;
        text.Format("%s, %d, %d, %d, %d, %d, %d\r\n", e.name, e.family, e.modno, e.type, e.isCpu, e.isSystem,
                    e.slotFlag);
        out.Write(text);
      }
    }
    more = ::FindNextFile(find, &found);
  }
  if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
  out.Commit();
}
