// Station model of the simulator: the built-in station, the station file, variables and tasks.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include "outside/qapcom/sim.h"

namespace qapsim {

// Builds and queries the model of a simulated station: tasks, structures, memories, variables with
// their value bytes, and preloaded modules. ParseStationText starts each station section from
// DefaultStation, applies the lines in order and hands over its results only when the whole text
// and the preloaded modules pass. AddVariable sizes the value bytes with TypeLength;
// ResolveVariable later walks a name to an offset in them by the same lengths, and the describe
// and list functions turn the result into text. Names are compared through Lower, so case does not
// matter.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Uses the steady clock like NowMs, so a change of the wall clock does not move it. The values are
// good for differences, not for dates.
uint64_t NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char above 127 may be.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
  return Lower(text).find(Lower(part)) != std::string::npos;
}

// Looks for "key=" in a lower-case copy but cuts the value from the original text, so its case is
// kept. In "VT=i16 VL=2 VN=1" the key "vn" gives "1". A missing key and an empty value both give
// an empty string.
std::string DescriptorValue(const std::string& text, const std::string& key) {
  std::string lt = Lower(text), lk = Lower(key) + "=";
  size_t pos = 0;
  while ((pos = lt.find(lk, pos)) != std::string::npos) {
    // A hit counts only at the start or after a blank or tab. Otherwise the key "N" would match
    // the tail of "VN=".
    if (pos == 0 || lt[pos - 1] == ' ' || lt[pos - 1] == '\t') break;
    ++pos;
  }
  if (pos == std::string::npos) return {};
  size_t v = pos + lk.size();
  // A quoted value may contain blanks; without a closing quote it runs to the end of the text.
  if (v < text.size() && text[v] == '"') {
    size_t e = text.find('"', v + 1);
    return text.substr(v + 1, e == std::string::npos ? std::string::npos : e - v - 1);
  }
  size_t e = text.find_first_of(" \t", v);
  return text.substr(v, e == std::string::npos ? std::string::npos : e - v);
}

// Grows the buffer when the value would end behind it; bytes skipped over on the way become zero.
// The global function of the same name then writes through the pointer, which is taken after the
// resize because that may move the data.
void PutLE16(Bytes& b, size_t off, uint32_t v) {
  if (b.size() < off + 2) b.resize(off + 2);
  ::PutLE16(b.data() + off, v);
}

void PutLE32(Bytes& b, size_t off, uint32_t v) {
  if (b.size() < off + 4) b.resize(off + 4);
  ::PutLE32(b.data() + off, v);
}

// An offlineFrom of 0 means no restart is set. With offlineFrom 1000 and bootUntil 3000 the
// station is away from 1000 up to 2999, or from 1000 on without end if neverReturns is set.
bool Station::Booting(uint64_t now) const {
  if (offlineFrom == 0 || now < offlineFrom) return false;
  return neverReturns || now < bootUntil;
}

DWORD Station::CurrentCode(uint64_t now) const {
  // The order matters: an unreachable station reports QAP_E_STATION even when it is also unplugged
  // or booting.
  if (!reachable) return QAP_E_STATION;
  if (!plugged || Booting(now)) return QAP_E_NOCONNECTION;
  return 0;
}

// ---- types and variables ---------------------------------------------------------------------

DWORD ElementaryLength(const std::string& type, DWORD stringLength) {
  static const struct {
    const char* code;
    DWORD length;
  } kTypes[] = {{"i8", 1},  {"u8", 1},  {"i16", 2},  {"u16", 2},     {"i32", 4}, {"u32", 4},
                {"f32", 4}, {"f64", 8}, {"time", 4}, {"boolean", 1}, {"dt", 4}};
  std::string t = Lower(type);
  // A string given without a length takes 32 bytes. ElementBytes keeps the last of them for the
  // closing zero.
  if (t == "string") return stringLength ? stringLength : 32;
  for (const auto& e : kTypes)
    if (t == e.code) return e.length;
  // Zero also means "not elementary"; TypeLength, ResolveVariable and DescribeMembers rely on it
  // to tell structures apart.
  return 0;
}

// Largest value a simulated variable may have; larger (or cyclic) types count as unknown.
const uint64_t kMaxValueLength = 1u << 20;

// Gives the bytes of one element. A structure is the plain sum of its members without padding: the
// built-in TA has an i16 and a TB holding one i32, so 2 + 4 = 6. Zero stands for an unknown,
// cyclic or too large type; the depth limit is what ends the recursion on a cycle.
DWORD TypeLength(const Station& st, const std::string& type, DWORD stringLength, int depth) {
  DWORD n = ElementaryLength(type, stringLength);
  if (n) return n;
  auto it = st.structs.find(Lower(type));
  if (it == st.structs.end() || depth > 16) return 0;
  uint64_t total = 0;
  for (const auto& m : it->second) {
    DWORD member = TypeLength(st, m.type, m.stringLength, depth + 1);
    if (member == 0) return 0;
    // The product is taken in 64 bits, since two 32-bit factors could wrap and slip below the
    // limit tested next.
    total += static_cast<uint64_t>(member) * m.count;
    if (total > kMaxValueLength) return 0;
  }
  return static_cast<DWORD>(total);
}

// Splits "a.b[2].c" into parts {"a", "b[2]", "c"}.
static std::vector<std::string> SplitDots(const std::string& name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '.') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last part is added even when empty, so there is at least one part and ResolveVariable may
  // read parts[0] unchecked.
  parts.push_back(cur);
  return parts;
}

// "b[2]" -> "b", 2; "b" -> "b", -1. False for a malformed index.
static bool SplitIndex(const std::string& part, std::string& base, long& index) {
  size_t lb = part.find('[');
  if (lb == std::string::npos) {
    base = part;
    index = -1;
    return true;
  }
  // The second test asks for at least one character between the brackets: "b[]" has lb 1 and size
  // 3, and 3 > 2 refuses it.
  if (part.back() != ']' || lb + 2 > part.size() - 1) return false;
  base = part.substr(0, lb);
  std::string num = part.substr(lb + 1, part.size() - lb - 2);
  char* end = nullptr;
  index = std::strtol(num.c_str(), &end, 10);
  // Text left over after the number, as in "b[2][3]", is refused. So are negative numbers, which
  // keeps -1 free to mean "no index".
  return end && *end == 0 && index >= 0;
}

// Follows a dotted name through the structures and sums up the offset. For "x.b.c" of the built-in
// station, b adds the 2 bytes of a before it and c adds 0, leaving one i32 of 4 bytes. out is set
// only on success; its var points into st.variables, so it must not be kept across changes to that
// list.
bool ResolveVariable(Station& st, const std::string& task, const std::string& name, VarRef& out) {
  auto parts = SplitDots(name);
  std::string base;
  long index;
  if (!SplitIndex(parts[0], base, index)) return false;
  VariableDef* var = nullptr;
  // The loop does not stop at a match, so of two variables with the same task and name the later
  // one counts.
  for (auto& v : st.variables)
    if (Lower(v.task) == Lower(task) && Lower(v.name) == Lower(base)) var = &v;
  if (!var) return false;
  VarRef r;
  r.var = var;
  r.type = var->type;
  r.count = var->count;
  r.elementLength = TypeLength(st, var->type, var->stringLength);
  DWORD stringLength = var->stringLength;
  for (size_t i = 0;; ++i) {
    // Without an index the whole array stays selected. With "arr[2]" on i16[4] the offset grows by
    // 2 * 2 = 4 and the count drops to 1.
    if (index >= 0) {
      if (static_cast<DWORD>(index) >= r.count) return false;
      r.offset += r.elementLength * static_cast<DWORD>(index);
      r.count = 1;
    }
    r.isStruct = ElementaryLength(r.type, stringLength) == 0;
    if (i + 1 >= parts.size()) break;
    // Only a single structure can be entered. A member of an elementary type fails here, and so
    // does an array of structures with more than one element and no index.
    if (!r.isStruct || r.count != 1) return false;
    auto sit = st.structs.find(Lower(r.type));
    if (sit == st.structs.end()) return false;
    if (!SplitIndex(parts[i + 1], base, index)) return false;
    size_t off = 0;
    const StructMember* found = nullptr;
    for (const auto& m : sit->second) {
      if (Lower(m.name) == Lower(base)) {
        found = &m;
        break;
      }
      // Members lie back to back in the order they were defined, so the offset of a member is the
      // total length of those before it.
      off += TypeLength(st, m.type, m.stringLength) * m.count;
    }
    if (!found) return false;
    r.offset += off;
    r.type = found->type;
    r.count = found->count;
    stringLength = found->stringLength;
    r.elementLength = TypeLength(st, found->type, found->stringLength);
  }
  if (r.elementLength == 0) return false;
  // The selected range must lie inside the stored value bytes, so code that uses the reference
  // need not check the end again.
  if (r.offset + static_cast<uint64_t>(r.elementLength) * r.count > var->value.size()) return false;
  out = r;
  return true;
}

// Writes each member before its own members, with the full path in front. The depth limit stops
// the descent on a type that contains itself.
static void DescribeMembers(Station& st, const std::string& type, const std::string& prefix, std::string& out,
                            int depth) {
  auto it = st.structs.find(Lower(type));
  if (it == st.structs.end() || depth > 16) return;
  for (const auto& m : it->second) {
    std::string path = prefix + "." + m.name;
    DWORD len = TypeLength(st, m.type, m.stringLength);
    bool isStruct = ElementaryLength(m.type, m.stringLength) == 0;
    out += " {" + path + " VT=" + (isStruct ? "struct SN=" + m.type : Lower(m.type)) + " VL=" +
           std::to_string(len) + " VN=" + std::to_string(m.count) + "}";
    if (isStruct) DescribeMembers(st, m.type, path, out, depth + 1);
  }
}

// For x of the built-in station this gives "VT=struct SN=TA VL=6 VN=1 SC=l {x.a VT=i16 VL=2 VN=1}
// {x.b VT=struct SN=TB VL=4 VN=1} {x.b.c VT=i32 VL=4 VN=1}". VL is the length of one element, not
// of the whole array.
std::string DescribeVariable(Station& st, const VarRef& ref, const std::string& name) {
  std::string out = "VT=";
  out += ref.isStruct ? "struct SN=" + ref.type : Lower(ref.type);
  out += " VL=" + std::to_string(ref.elementLength) + " VN=" + std::to_string(ref.count);
  out += std::string(" SC=") + (ref.var->task.empty() ? "g" : "l");
  if (ref.isStruct) DescribeMembers(st, ref.type, name, out, 0);
  return out;
}

// An empty task lists the global variables. A variable that ResolveVariable refuses is left out,
// and entries are parted by tabs because they contain blanks themselves.
std::string VariableListText(Station& st, const std::string& task) {
  std::string out;
  for (const auto& v : st.variables) {
    if (Lower(v.task) != Lower(task)) continue;
    VarRef r;
    if (!ResolveVariable(st, task, v.name, r)) continue;
    if (!out.empty()) out += '\t';
    out += v.name + " VT=" + (r.isStruct ? "struct SN=" + r.type : Lower(r.type)) + " VL=" +
           std::to_string(r.elementLength) + " VN=" + std::to_string(r.count) + " SC=" + (task.empty() ? "g" : "l");
  }
  return out;
}

bool TaskExists(Station& st, const std::string& task) {
  for (const auto& t : st.tasks)
    if (Lower(t) == Lower(task)) return true;
  for (const auto& m : st.modules) {
    DWORD t = m.moduleType;
    // Module type 18 lies between the accepted ones but does not make a task. TaskListText and
    // FixtureTaskModule use the same test, and the three must stay alike.
    if ((t == 17 || (t >= 19 && t <= 22)) && Lower(m.name) == Lower(task)) return true;
  }
  return false;
}

std::string TaskListText(Station& st) {
  std::string out;
  for (const auto& t : st.tasks) {
    if (!out.empty()) out += '\t';
    out += t;
  }
  for (const auto& m : st.modules) {
    DWORD t = m.moduleType;
    if (!(t == 17 || (t >= 19 && t <= 22))) continue;
    bool listed = false;
    // A task that is both in the station's list and present as a module is shown once, under the
    // spelling of the list.
    for (const auto& x : st.tasks) listed |= Lower(x) == Lower(m.name);
    if (listed) continue;
    if (!out.empty()) out += '\t';
    out += m.name;
  }
  return out;
}

// Value text -> bytes of one element of an elementary type.
static bool ElementBytes(const std::string& type, DWORD length, const std::string& text, BYTE* out) {
  std::string t = Lower(type);
  // Clearing first gives a short string its closing zero and its padding.
  std::memset(out, 0, length);
  if (t == "string") {
    std::string s = text;
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    // At most length - 1 bytes are copied: a string(16) holds 15 characters, and longer text is
    // cut.
    std::memcpy(out, s.data(), std::min<size_t>(s.size(), length ? length - 1 : 0));
    return true;
  }
  if (t == "f32" || t == "f64") {
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (!end || *end) return false;
    if (t == "f32") {
      float f = static_cast<float>(d);
      std::memcpy(out, &f, 4);
    } else {
      std::memcpy(out, &d, 8);
    }
    return true;
  }
  long long v;
  std::string lt = Lower(text);
  if (lt == "true") {
    v = 1;
  } else if (lt == "false") {
    v = 0;
  } else {
    char* end = nullptr;
    // Base 0 also takes hexadecimal and octal, so "0x10" is 16 and "010" is 8.
    v = std::strtoll(text.c_str(), &end, 0);
    if (!end || *end) return false;
  }
  // Stores the low byte first and drops what does not fit: -2 as i16 becomes FE FF, and 300 as u8
  // becomes 44.
  for (DWORD i = 0; i < length && i < 8; ++i) out[i] = static_cast<BYTE>(static_cast<unsigned long long>(v) >> (8 * i));
  return true;
}

// ---- defaults ----------------------------------------------------------------------------------

// Large enough for the modules of real controllers (several MiB each); a station file's memory
// lines replace them.
static std::vector<MemoryDef> DefaultMemories() {
  return {{"UserRAM", 3, 16u << 20, 0x02000000},
          {"UserROM", 2, 16u << 20, 0x03000000},
          {"FixRAM", 5, 4u << 20, 0x04000000},
          {"MemCard", 4, 64u << 20, 0x06000000},
          {"SysRAM", 1, 8u << 20, 0x01000000},
          {"SysROM", 0, 16u << 20, 0x05000000},
          {"DRAM", 65, 64u << 20, 0x0A000000}};
}

static void AddVariable(Station& st, const std::string& task, const std::string& name, const std::string& type,
                        DWORD count, DWORD stringLength, const std::string& values) {
  VariableDef v;
  v.task = task;
  v.name = name;
  v.type = type;
  v.count = count ? count : 1;
  v.stringLength = stringLength;
  // The structures a type uses must be in the station by now, because the value bytes are sized
  // here once. An unknown type gives length 0 and an empty value, which ResolveVariable refuses.
  DWORD el = TypeLength(st, type, stringLength);
  v.value.assign(static_cast<size_t>(el) * v.count, 0);
  if (!values.empty() && ElementaryLength(type, stringLength)) {
    std::stringstream ss(values);
    std::string item;
    DWORD i = 0;
    // A string takes the whole text, commas included, as its first element. Other types are split
    // at commas: "1,2" for four elements sets two and leaves two at zero, and surplus items are
    // ignored.
    if (Lower(type) == "string") {
      ElementBytes(type, el, values, v.value.data());
    } else {
      while (i < v.count && std::getline(ss, item, ',')) {
        ElementBytes(type, el, item, v.value.data() + static_cast<size_t>(i) * el);
        ++i;
      }
    }
  }
  st.variables.push_back(std::move(v));
}

Station DefaultStation() {
  Station st;
  st.memories = DefaultMemories();
  st.tasks = {"MAINTASK", "CYCLIC10"};
  // The keys are in lower case because TypeLength looks them up through Lower. Both structures
  // have to be here before the variable x is added.
  st.structs["tb"] = {{"c", "i32", 1, 0}};
  st.structs["ta"] = {{"a", "i16", 1, 0}, {"b", "TB", 1, 0}};
  AddVariable(st, "MAINTASK", "counter", "i16", 1, 0, "5");
  AddVariable(st, "MAINTASK", "speed", "u32", 1, 0, "1000");
  AddVariable(st, "MAINTASK", "x", "TA", 1, 0, "");
  AddVariable(st, "MAINTASK", "arr", "i16", 4, 0, "1,2,3,4");
  AddVariable(st, "", "gTemp", "f32", 1, 0, "21.5");
  AddVariable(st, "", "gName", "string", 1, 16, "QAP");
  AddVariable(st, "", "gOn", "boolean", 1, 0, "1");
  st.logbook = {'Q', 'L', 'B', '1', 0, 0, 0, 0};
  st.hardware.assign(12, 0);
  st.hardware[8] = 1;  // family
  return st;
}

std::vector<ManagerDevice> DefaultManagerDevices() {
  return {{"SER1", "/IF=COM1 /BD=57600"}, {"ETH1", "/IF=TCPIP"}};
}

DWORD MemoryCodeOfWord(const std::string& word, bool& known) {
  static const struct {
    const char* word;
    DWORD code;
  } kWords[] = {{"ram", 3}, {"sysram", 1}, {"rom", 2}, {"sysrom", 0}, {"fixram", 5}, {"memcard", 4}, {"dram", 65}};
  std::string w = Lower(word);
  for (const auto& e : kWords)
    if (w == e.word) {
      known = true;
      return e.code;
    }
  // An unknown word still returns 3, the same code as "ram"; only known tells the two cases apart.
  known = false;
  return 3;
}

// ---- station file ------------------------------------------------------------------------------

static std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

static bool ParseBool(const std::string& v, bool& out) {
  std::string l = Lower(v);
  // The comma expression returns true whichever value is stored: the result says that the word was
  // understood, out says what it means.
  if (l == "yes" || l == "1" || l == "true" || l == "on") return out = true, true;
  if (l == "no" || l == "0" || l == "false" || l == "off") return out = false, true;
  return false;
}

static bool ParseUInt(const std::string& v, DWORD& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  // Base 0 accepts decimal, 0x and leading-zero octal numbers. The text must be used up completely
  // and fit 32 bits, so 4294967296 is refused, and out keeps its old value on failure.
  unsigned long long n = std::strtoull(v.c_str(), &end, 0);
  if (!end || *end || n > 0xFFFFFFFFull) return false;
  out = static_cast<DWORD>(n);
  return true;
}

static bool ParseHex(const std::string& v, Bytes& out) {
  out.clear();
  std::string digits;
  for (char c : v)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  // Blanks are gone by now, so "51 4C" and "514C" mean the same two bytes. An odd count of digits
  // leaves half a byte and is refused.
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char* end = nullptr;
    std::string two = digits.substr(i, 2);
    long b = std::strtol(two.c_str(), &end, 16);
    if (!end || *end) return false;
    out.push_back(static_cast<BYTE>(b));
  }
  return true;
}

static std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  std::stringstream ss(s);
  std::string x;
  while (ss >> x) w.push_back(x);
  return w;
}

// "i16" / "i16[4]" / "string(16)" / "string(16)[2]" / "TA"
static bool ParseTypeWord(const std::string& word, std::string& type, DWORD& count, DWORD& stringLength) {
  std::string w = word;
  count = 1;
  stringLength = 0;
  // The index is taken off before the length, as it stands last: "string(16)[2]" gives count 2,
  // then stringLength 16, then type "string".
  size_t lb = w.find('[');
  if (lb != std::string::npos) {
    if (w.back() != ']' || !ParseUInt(w.substr(lb + 1, w.size() - lb - 2), count) || count == 0) return false;
    w = w.substr(0, lb);
  }
  size_t lp = w.find('(');
  if (lp != std::string::npos) {
    if (w.back() != ')' || !ParseUInt(w.substr(lp + 1, w.size() - lp - 2), stringLength) || stringLength == 0 ||
        stringLength > 4096)
      return false;
    w = w.substr(0, lp);
  }
  type = w;
  return !type.empty() && count <= 65536;
}

namespace {

// The preloaded modules of a station: each a readable module file for a memory of the station,
// all of them with room in their memories. 0, or the line of the first that is not.
int CheckPreloads(const Station& st, std::string& why) {
  std::map<DWORD, std::map<std::string, uint64_t>> used;  // memory -> module name -> bytes
  for (size_t i = 0; i < st.preload.size(); ++i) {
    std::stringstream ss(st.preload[i]);
    std::string word, path;
    ss >> word;
    // The rest of the line is the path, so it may contain blanks inside.
    std::getline(ss, path);
    path.erase(0, path.find_first_not_of(" \t"));
    int line = i < st.preloadLine.size() ? st.preloadLine[i] : 0;
    Bytes bytes;
    ModuleRec rec;
    if (!ReadBytes(path, bytes)) {
      why = "module file \"" + path + "\" cannot be read";
      return line;
    }
    if (!MakeModuleRecord(bytes, rec)) {
      why = "\"" + path + "\" is no module file";
      return line;
    }
    bool known = false;
    DWORD code = MemoryCodeOfWord(word, known);
    const MemoryDef* mem = nullptr;
    for (const auto& m : st.memories)
      if (m.code == code) mem = &m;
    if (!mem) {
      why = "station \"" + st.name + "\" has no memory \"" + word + "\"";
      return line;
    }
    // Sizes are rounded up to 16 bytes, so 100 counts as 112. Storing by name makes a later module
    // of the same name in that memory replace the earlier one instead of adding to it.
    used[code][Lower(rec.name)] = (bytes.size() + 15) / 16 * 16;
    uint64_t total = 0;
    for (const auto& m : used[code]) total += m.second;
    // The module being checked counts with its exact size, the others with their rounded one. A
    // module of 100 bytes therefore still fits an otherwise empty memory of 100 bytes.
    if (total - used[code][Lower(rec.name)] + bytes.size() > mem->size) {
      why = "module \"" + path + "\" (" + std::to_string(bytes.size()) + " bytes) does not fit into memory " +
            mem->name + " (" + std::to_string(mem->size) + " bytes) of station \"" + st.name + "\"";
      return line;
    }
  }
  return 0;
}

}  // namespace

// Returns 0 or the number of the line that failed, counted from 1. On failure stations and manager
// keep their old contents, because all work is done on local lists.
int ParseStationText(const std::string& text, std::vector<Station>& stations, std::vector<ManagerDevice>& manager,
                     std::string* why) {
  // This text serves all the early returns below; a failed preload check puts its own reason in
  // its place.
  if (why) *why = "the line cannot be read";
  std::vector<Station> out;
  std::vector<ManagerDevice> mgr;
  bool mgrSeen = false;
  std::stringstream ss(text);
  std::string line;
  int number = 0;
  enum { None, InStation, InManager } section = None;
  bool memSet = false, taskSet = false, varSet = false;
  while (std::getline(ss, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return number;
      auto w = Words(line.substr(1, line.size() - 2));
      if (w.size() == 2 && Lower(w[0]) == "station") {
        for (const auto& s : out)
          if (Lower(s.name) == Lower(w[1])) return number;
        Station st = DefaultStation();
        st.name = w[1];
        out.push_back(std::move(st));
        section = InStation;
        // The first memory, task or variable line of a section clears the built-in list and later
        // ones add to it. The flags are reset so that this holds for each station anew.
        memSet = taskSet = varSet = false;
      } else if (w.size() == 1 && Lower(w[0]) == "manager") {
        section = InManager;
        if (!mgrSeen) mgr.clear();
        mgrSeen = true;
      } else {
        return number;
      }
      continue;
    }
    // Only the first "=" splits the line, so a value such as "SER1 /IF=COM1" may contain more of
    // them.
    size_t eq = line.find('=');
    if (eq == std::string::npos || section == None) return number;
    std::string key = Lower(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (section == InManager) {
      if (key != "device") return number;
      auto w = Words(value);
      if (w.empty()) return number;
      // value is trimmed, so the first word starts at 0 and the rest, kept with its inner blanks,
      // is the device's text.
      mgr.push_back({w[0], Trim(value.substr(w[0].size()))});
      continue;
    }
    Station& st = out.back();
    auto w = Words(value);
    bool ok = true;
    if (key == "match") {
      st.match = value;
    } else if (key == "reachable") {
      ok = ParseBool(value, st.reachable);
    } else if (key == "plugged") {
      ok = ParseBool(value, st.plugged);
    } else if (key == "cputype") {
      st.cpuType = value;
    } else if (key == "os") {
      st.osVersion = value;
    } else if (key == "cpuname") {
      st.cpuName = value;
    } else if (key == "ssw") {
      st.sswVersion = value;
    } else if (key == "restart") {
      ok = ParseUInt(value, st.restartMs);
    } else if (key == "neverreturns") {
      ok = ParseBool(value, st.neverReturns);
    } else if (key == "service") {
      ok = ParseBool(value, st.serviceMode);
    } else if (key == "partitions") {
      ok = ParseBool(value, st.partitionsChangeable);
    } else if (key == "cardservicefails") {
      ok = ParseBool(value, st.cardServiceFails);
    } else if (key == "state") {
      std::string l = Lower(value);
      ok = l == "warmstart" || l == "coldstart" || l == "diagnose";
      if (ok) st.state = l == "warmstart" ? "WarmStart" : l == "coldstart" ? "ColdStart" : "Diagnose";
    } else if (key == "memory") {
      if (!memSet) st.memories.clear();
      memSet = true;
      MemoryDef m;
      ok = w.size() == 4 && ParseUInt(w[1], m.code) && ParseUInt(w[2], m.size) && ParseUInt(w[3], m.base);
      m.name = w.empty() ? "" : w[0];
      st.memories.push_back(m);
    } else if (key == "task") {
      if (!taskSet) st.tasks.clear();
      taskSet = true;
      ok = w.size() == 1;
      if (ok) st.tasks.push_back(w[0]);
    } else if (key == "struct") {
      ok = w.size() >= 2;
      std::vector<StructMember> members;
      for (size_t i = 1; ok && i < w.size(); ++i) {
        size_t c = w[i].find(':');
        StructMember m;
        ok = c != std::string::npos && c > 0 && ParseTypeWord(w[i].substr(c + 1), m.type, m.count, m.stringLength);
        m.name = ok ? w[i].substr(0, c) : "";
        // A member's type must already be known, so inner structures have to be defined first and
        // a structure cannot contain itself.
        ok = ok && TypeLength(st, m.type, m.stringLength) > 0;
        members.push_back(m);
      }
      // A structure is defined once: variables already laid out on it keep their size.
      ok = ok && !st.structs.count(Lower(w[0]));
      if (ok) {
        // Stored before it is measured, since TypeLength finds it by name. If it proves too large,
        // the whole parse fails and the station is dropped.
        st.structs[Lower(w[0])] = members;
        ok = TypeLength(st, w[0], 0) > 0;  // within the size limit
      }
    } else if (key == "variable") {
      if (!varSet) st.variables.clear();
      varSet = true;
      std::string type;
      DWORD count, slen;
      // The limit holds for the whole array too: string(32)[65536] would need 2 MiB and is
      // refused, although its count is allowed.
      ok = w.size() >= 2 && ParseTypeWord(w[1], type, count, slen) && TypeLength(st, type, slen) > 0 &&
           static_cast<uint64_t>(TypeLength(st, type, slen)) * count <= kMaxValueLength;
      if (ok) {
        std::string task, name = w[0];
        // "MAINTASK/counter" belongs to that task; a name without a slash leaves task empty, which
        // marks a global variable.
        size_t slash = name.find('/');
        if (slash != std::string::npos) {
          task = name.substr(0, slash);
          name = name.substr(slash + 1);
        }
        size_t vpos = value.find(w[1]) + w[1].size();
        ok = !name.empty();
        if (ok) AddVariable(st, task, name, type, count, slen, Trim(value.substr(vpos)));
      }
    } else if (key == "logbook") {
      ok = ParseHex(value, st.logbook);
    } else if (key == "hardware") {
      ok = ParseHex(value, st.hardware);
    } else if (key == "xinfo") {
      DWORD n, b, id;
      // The limits match the BYTE and WORD fields set below, so the casts lose nothing.
      ok = w.size() == 3 && ParseUInt(w[0], n) && ParseUInt(w[1], b) && ParseUInt(w[2], id) && n <= 0xFF &&
           b <= 0xFFFF && id <= 0xFFFF;
      if (ok) {
        st.xNode = static_cast<BYTE>(n);
        st.xBaud = static_cast<WORD>(b);
        st.xCanId = static_cast<WORD>(id);
      }
    } else if (key == "card") {
      CfDevice c;
      DWORD letter = 0;
      ok = w.size() == 5 && ParseUInt(w[1], c.sectors) && ParseUInt(w[3], c.freeSectors) && w[4].size() == 1;
      if (ok) {
        c.device = w[0].substr(0, 11);
        c.partSectors = c.sectors;
        c.label = w[2].substr(0, 11);
        letter = static_cast<BYTE>(std::toupper(static_cast<unsigned char>(w[4][0])));
        c.letter = static_cast<BYTE>(letter);
        st.cards.push_back(c);
      }
    } else if (key == "nocards") {
      // Removes only the cards known so far; a card line after this one adds to the list again.
      st.cards.clear();
    } else if (key == "module") {
      ok = w.size() >= 2;
      if (ok) {
        st.preload.push_back(value);
        // Grows in step with preload, so that CheckPreloads can name the line a module came from.
        st.preloadLine.push_back(number);
      }
    } else {
      ok = false;
    }
    if (!ok) return number;
  }
  // Preloads are checked after the last line because a memory line may follow the module line that
  // needs it.
  for (const Station& st : out) {
    std::string reason;
    int bad = CheckPreloads(st, reason);
    if (bad) {
      if (why) *why = reason;
      return bad;
    }
  }
  if (why) why->clear();
  // A text without a station section gives the one built-in station.
  if (out.empty()) out.push_back(DefaultStation());
  stations = std::move(out);
  // Without a manager section the caller's devices stay; an empty section replaces them with an
  // empty list.
  if (mgrSeen) manager = std::move(mgr);
  return 0;
}

}  // namespace qapsim
