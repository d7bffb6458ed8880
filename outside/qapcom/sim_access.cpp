// The accesses of the simulated objects: what each read returns and what each write does.
#include <algorithm>
#include <cstring>
#include <ctime>
#include "outside/qapcom/sim.h"
#include "outside/qapcom/simhost.h"
#include "platform/byteorder.h"

namespace qapsim {

namespace {

// MemoryAreas lists this address range as its first entry and MemoryRead fills it, so both must
// use the same base and size.
const DWORD kXInfoAreaBase = 0x00F00000;
const DWORD kXInfoAreaSize = 0x1000;
// The record sizes of ModuleList and DiagnoseList. The offsets written there must stay inside
// them, because each record is made by growing the buffer by exactly this many bytes.
const size_t kEntrySize = 164;
const size_t kDiagEntrySize = 57;
// Module bodies must be larger than this many bytes before intermediate progress is reported. A
// body of exactly 65536 bytes still counts as small.
const size_t kDownloadProgressSize = 65536;

// The closing NUL is part of the answer's data, so an empty text is one byte long and its reported
// length is 1.
Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// Cuts the text to field - 1 bytes and writes no NUL itself. The callers zero the buffer first,
// and that gives the terminator and the padding. A 40-character name in a 36-byte field keeps 35
// characters.
void PutText(Bytes& b, size_t off, const std::string& s, size_t field) {
  size_t n = std::min(s.size(), field - 1);
  std::memcpy(b.data() + off, s.data(), n);
}

// Text of a request, bounded by its length and by a NUL.
std::string BoundedText(const BYTE* data, size_t len) {
  size_t n = 0;
  while (data && n < len && data[n]) ++n;
  return std::string(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const BYTE*>("")), n);
}

// Accepts the prefix and the state word in any case and returns the spelling that the comparisons
// with st.state expect, so "st=WARMSTART" gives "WarmStart". An empty result means the text is
// refused. Taking substr(3) cannot throw, since the prefix test has already proved three
// characters.
std::string StateWord(const std::string& text) {
  if (Lower(text.substr(0, 3)) != "st=") return {};
  std::string w = Lower(text.substr(3));
  if (w == "coldstart") return "ColdStart";
  if (w == "warmstart") return "WarmStart";
  if (w == "diagnose") return "Diagnose";
  if (w == "reset") return "Reset";
  return {};
}

// Seconds that local time is ahead of UTC at this moment, for example 3600 for UTC+1. The clock
// read and the clock write both use it, so that their fields are in local time.
int64_t LocalOffset() {
  time_t t = time(nullptr);
  struct tm lt;
  localtime_r(&t, &lt);
  return lt.tm_gmtoff;
}

}  // namespace

// Packs one 164-byte record per module. Several fields sit at odd offsets, so values are stored
// through the little-endian helpers and not through a struct. The index starts at 1 and runs on
// through the task modules added at the end.
Bytes Simulator::ModuleList(Station& st) {
  Bytes out;
  WORD index = 1;
  auto add = [&](const ModuleRec& m) {
    size_t off = out.size();
    // The zero fill supplies the reserved bytes and the NUL after the name. Records are addressed
    // by offset, because growing the buffer may move it.
    out.resize(off + kEntrySize, 0);
    PutLE16(out, off + 0, index++);
    PutLE16(out, off + 2, 0);
    PutLE32(out, off + 4, 0);
    PutLE32(out, off + 13, m.address);
    PutLE32(out, off + 17, m.headerValue);
    PutText(out, off + 21, m.name, 36);
    out[off + 57] = m.ver1;
    out[off + 58] = m.ver2;
    PutLE32(out, off + 59, m.ts1);
    PutLE32(out, off + 63, m.ts2);
    PutLE32(out, off + 156, m.memCode);
    PutLE32(out, off + 160, m.moduleType);
  };
  for (const auto& m : st.modules) add(m);
  // Tasks of the station that have no module of their own are listed as the task modules made
  // for them (their upload gives that module).
  for (const auto& t : st.tasks) {
    ModuleRec r;
    // A false result means no module is made for this task, and it then gets no record and uses up
    // no index.
    if (FixtureTaskModule(st, t, r)) add(r);
  }
  return out;
}

// Unlike ModuleList, this takes st.modules alone, in their stored order. The 1-based index at
// offset 36 is therefore what QAP_ACC_DIAGDELETE expects back. After a deletion the later modules
// move up by one, so a list read before it no longer matches.
Bytes Simulator::DiagnoseList(Station& st) {
  Bytes out;
  WORD index = 1;
  for (const auto& m : st.modules) {
    size_t off = out.size();
    out.resize(off + kDiagEntrySize, 0);
    PutText(out, off, m.name, 36);
    PutLE16(out, off + 36, index++);
    PutLE32(out, off + 38, m.address);
    out[off + 42] = m.ver1;
    out[off + 43] = m.ver2;
    PutLE32(out, off + 44, m.ts1);
    PutLE32(out, off + 48, m.ts2);
    PutLE32(out, off + 52, m.memCode);
    out[off + 56] = static_cast<BYTE>(m.moduleType);
  }
  return out;
}

// Builds a zeroed buffer and copies in whatever overlaps the requested range, so addresses with
// nothing behind them read as zero. Where sources overlap the later copy wins: later modules over
// earlier ones, and the info area over all modules.
Bytes Simulator::MemoryRead(Station& st, DWORD address, DWORD length) {
  Bytes out(length, 0);
  auto copyFrom = [&](DWORD base, const BYTE* src, size_t size) {
    // The overlap is computed in 64 bits so that a range ending past 0xFFFFFFFF does not wrap.
    // Reading 16 bytes at 0x1000 from a module at 0x1008 with 256 bytes gives lo 0x1008 and hi
    // 0x1010, which fills out[8] to out[15]. Without overlap lo is not below hi and nothing is
    // copied.
    uint64_t lo = std::max<uint64_t>(address, base), hi = std::min<uint64_t>(uint64_t(address) + length, uint64_t(base) + size);
    for (uint64_t a = lo; a < hi; ++a) out[a - address] = src[a - base];
  };
  for (const auto& m : st.modules)
    if (!m.bytes.empty()) copyFrom(m.address, m.bytes.data(), m.bytes.size());
  Bytes area(kXInfoAreaSize, 0);
  // The node data begin 64 bytes before the end of the area, at offset 0xFC0, which is address
  // 0x00F00FC0. The two 16-bit values are big-endian here, unlike those in the list records.
  BYTE* x = area.data() + kXInfoAreaSize - 64;
  x[0] = st.xNode;
  PutBE16(x + 2, st.xBaud);
  PutBE16(x + 4, st.xCanId);
  copyFrom(kXInfoAreaBase, area.data(), area.size());
  return out;
}

// Each record is 22 bytes, of which the fields fill the first 14 and the rest stays zero. The
// index starts at 0, not at 1 as in the module lists. Memories with code 0 are left out, and type
// 0 is used for the info area.
Bytes Simulator::MemoryAreas(Station& st) {
  Bytes out;
  WORD index = 0;
  auto add = [&](DWORD type, DWORD size, DWORD addr) {
    size_t off = out.size();
    out.resize(off + 22, 0);
    PutLE16(out, off, index++);
    PutLE32(out, off + 2, type);
    PutLE32(out, off + 6, size);
    PutLE32(out, off + 10, addr);
  };
  add(0, kXInfoAreaSize, kXInfoAreaBase);
  for (const auto& m : st.memories)
    if (m.code != 0) add(m.code, m.size, m.base);
  return out;
}

// Service 11: the device (bytes 0-11) gets n partitions (byte 12, 1 to 4); partitions 2 to n
// take the percentages at bytes 13, 17 and 21 (32-bit little-endian), the first one the rest;
// their labels are the 12-byte names at 25, 37, 49 and 61. The device keeps its size.
void Simulator::ApplyCardLayout(Station& st, const BYTE* data) {
  const std::string device = BoundedText(data, 12);
  const int count = data[12] < 1 ? 1 : data[12] > 4 ? 4 : data[12];
  // A device that is not in the list yet gets the default geometry of CfDevice. A known one passes
  // its own on to the new partitions.
  DWORD sectors = CfDevice().sectors, bytesPerSector = CfDevice().bytesPerSector;
  std::vector<CfDevice> kept;
  for (const auto& c : st.cards) {
    if (c.device == device) {
      sectors = c.sectors;
      bytesPerSector = c.bytesPerSector;
    } else {
      kept.push_back(c);
    }
  }
  DWORD percent[4] = {0, 0, 0, 0};
  DWORD rest = 100;
  for (int i = 1; i < count; ++i) {
    const BYTE* p = data + 13 + 4 * (i - 1);
    // Each share is capped by what is left, so the sum stays 100. With three partitions and
    // requests of 30 and 80, the second gets 30, the third gets 70 and the first gets 0.
    percent[i] = std::min<DWORD>(rest, GetLE32(p));
    rest -= percent[i];
  }
  percent[0] = rest;
  for (int i = 0; i < count; ++i) {
    CfDevice c;
    c.device = device;
    c.sectors = sectors;
    c.bytesPerSector = bytesPerSector;
    // Letters are given out again from C within this device, so four partitions become C, D, E and
    // F.
    c.letter = static_cast<BYTE>('C' + i);
    c.label = BoundedText(data + 25 + 12 * i, 12);
    // The product is formed in 64 bits, since sectors * 100 passes 32 bits above about 42.9
    // million sectors. The division rounds down, so a few sectors may belong to no partition.
    c.partSectors = static_cast<DWORD>(static_cast<unsigned long long>(sectors) * percent[i] / 100);
    c.freeSectors = c.partSectors;
    kept.push_back(c);
  }
  st.cards = kept;
}

// The request is a 16-bit mark, the function at byte 2, the data length at byte 4 and the data
// from byte 5. A malformed request or unknown function is refused by the return value with out
// untouched. A card operation that fails still returns 0 and reports 1 in the first word of the
// payload.
DWORD Simulator::Service(Station& st, const BYTE* arg, size_t argLen, Bytes& out) {
  if (!arg || argLen < 5 || GetLE16(arg) != 0xFE03) return QAP_E_PROTOCOL;
  BYTE fn = arg[2];
  size_t n = arg[4];
  // The length comes from the request itself, so it is checked against the real argument before
  // any data byte is read.
  if (5 + n > argLen) return QAP_E_PROTOCOL;
  const BYTE* data = arg + 5;
  Bytes payload;
  // Keeps the place in the card list between calls of function 10. Being static, it is one
  // position for all stations, so an enumeration has to begin with a first data byte of 1.
  static size_t cursor = 0;
  switch (fn) {
    case 13:
      payload.assign(8, 0);
      payload[4] = static_cast<BYTE>((st.serviceMode ? 1 : 0) | (st.partitionsChangeable ? 2 : 0));
      break;
    case 10: {
      // The first call passes 1 to rewind, and calls with another value or no data go on to the
      // next partition. The word at offset 2 of the answer tells whether one more follows.
      if (n >= 1 && data[0] == 1) cursor = 0;
      payload.assign(47, 0);
      if (cursor >= st.cards.size()) {
        PutLE16(payload, 0, 1);  // no (further) device
        break;
      }
      const CfDevice& c = st.cards[cursor++];
      PutLE16(payload, 0, 0);
      PutLE16(payload, 2, cursor < st.cards.size() ? 1 : 0);
      PutText(payload, 4, c.device, 12);
      PutLE32(payload, 16, c.bytesPerSector);
      PutLE32(payload, 20, c.sectors);
      payload[24] = c.letter;
      PutText(payload, 25, c.label, 12);
      PutLE32(payload, 37, c.partSectors);
      PutLE32(payload, 41, c.freeSectors);
      break;
    }
    case 12: {
      payload.assign(2, 0);
      // The data are a 12-byte label and the partition letter at index 12, which makes 13 bytes
      // the least that can be read.
      if (n < 13) return QAP_E_PROTOCOL;
      if (st.cardServiceFails) {
        PutLE16(payload, 0, 1);
        break;
      }
      // A format: the partition gets the label and is empty afterwards.
      std::string label = BoundedText(data, 12);
      bool found = false;
      for (auto& c : st.cards)
        if (c.letter == data[12]) {
          c.label = label;
          c.freeSectors = c.partSectors;
          found = true;
        }
      PutLE16(payload, 0, found ? 0 : 1);
      break;
    }
    case 11: {
      payload.assign(2, 0);
      if (n < 73) return QAP_E_PROTOCOL;
      if (st.cardServiceFails) {
        PutLE16(payload, 0, 1);
        break;
      }
      ApplyCardLayout(st, data);
      break;
    }
    default:
      return QAP_E_PROTOCOL;
  }
  // The reply repeats the first two request bytes and the function, then gives the payload size in
  // one byte. A payload must therefore stay below 256 bytes; the longest here has 47.
  out.assign(4, 0);
  out[0] = arg[0];
  out[1] = arg[1];
  out[2] = fn;
  out[3] = static_cast<BYTE>(payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return 0;
}

// Serves synchronous and queued reads alike and fills out before returning; any delay is added by
// the caller when it posts the answer. Lines and devices are answered from the node tree alone.
// Everything from the CPU down first has to pass the station's current code, so a restart or a
// broken connection refuses all of those reads.
DWORD Simulator::ServeRead(Node& node, DWORD linkId, DWORD access, const BYTE* arg, size_t argLen, Bytes& out,
                           bool async) {
  (void)async;
  uint64_t now = NowMs();
  switch (node.type) {
    case QAP_TYPE_LINE:
    case QAP_TYPE_DEVICE: {
      if (access == QAP_ACC_PARAMETERS && node.type == QAP_TYPE_DEVICE) {
        out = Text(node.params);
        return 0;
      }
      if (access != QAP_ACC_CHILDREN) return QAP_E_PROTOCOL;
      std::string list;
      std::string prefix = node.key + "/";
      for (const auto& [key, child] : nodes_) {
        // Only direct children count. For "qap/lnoru2" the key "qap/lnoru2/dev" is taken, while
        // "qap/lnoru2/dev/st" has a further slash and is skipped. The slash ending the prefix
        // keeps a sibling such as "qap/lnoru25" out.
        if (key.rfind(prefix, 0) != 0 || key.find('/', prefix.size()) != std::string::npos) continue;
        if (!list.empty()) list += '\t';
        list += child.name + " " + (child.params.empty() ? child.descriptor : child.params);
      }
      out = Text(list);
      return 0;
    }
    case QAP_TYPE_STATION:
    case 0:
      return QAP_E_PROTOCOL;
    default: break;
  }
  Station* stp = StationOf(node);
  if (!stp) return QAP_E_STATION;
  Station& st = *stp;
  DWORD code = st.CurrentCode(now);
  if (code) return code;
  if (node.type == QAP_TYPE_MODULE) {
    const ModuleRec* mod = nullptr;
    for (const auto& m : st.modules)
      if (Lower(m.name) == Lower(node.moduleName)) mod = &m;
    ModuleRec taskModule;
    // mod may point to this local record, which is why taskModule is declared outside the
    // condition and lives until the function returns.
    if (!mod && node.upload && FixtureTaskModule(st, node.moduleName, taskModule)) mod = &taskModule;
    if (!mod) return QAP_E_IDENTIFICATION;
    if (access == QAP_ACC_VERSION) {
      char v[16];
      // The second number is padded to three digits, so 1 and 5 give "1.005".
      std::snprintf(v, sizeof v, "%u.%03u", mod->ver1, mod->ver2);
      out = Text(v);
      return 0;
    }
    if (access == QAP_ACC_UPLOAD && node.upload) {
      if (mod->bytes.empty()) return QAP_E_IDENTIFICATION;
      LinkRec& link = links[linkId];
      Bytes progress(8, 0);
      PutLE32(progress, 0, QAP_PROGRESS_MODULE);
      // A large module reports 50 and then 100 percent, a small one only 100. The events are
      // queued before the caller posts the data answer.
      if (mod->bytes.size() > kDownloadProgressSize) {
        PutLE32(progress, 4, 50);
        PostEvent(link, 0, QAP_SUBKIND_PROGRESS, progress);
      }
      PutLE32(progress, 4, 100);
      PostEvent(link, 0, QAP_SUBKIND_PROGRESS, progress);
      out = mod->bytes;
      return 0;
    }
    return QAP_E_PROTOCOL;
  }
  if (node.type == QAP_TYPE_TASK) {
    if (access == QAP_ACC_VERSION) {
      out = Text("1.000");
      return 0;
    }
    if (access == QAP_ACC_VARIABLES) {
      out = Text(VariableListText(st, node.task));
      return 0;
    }
    return QAP_E_PROTOCOL;
  }
  if (node.type == QAP_TYPE_VARIABLE) {
    VarRef ref;
    if (!ResolveVariable(st, node.task, node.varName, ref)) return QAP_E_IDENTIFICATION;
    if (access == QAP_ACC_VALUE) {
      // Copies only the part the name refers to: elementLength * count bytes from its offset. An
      // element of an array therefore gives just its own bytes.
      out.assign(ref.var->value.begin() + ref.offset,
                 ref.var->value.begin() + ref.offset + ref.elementLength * ref.count);
      return 0;
    }
    if (access == QAP_ACC_DESCRIPTION) {
      out = Text(DescribeVariable(st, ref, node.varName));
      return 0;
    }
    return QAP_E_PROTOCOL;
  }
  // The CPU.
  switch (access) {
    case QAP_ACC_VERSION: out = Text(st.sswVersion); return 0;
    case QAP_ACC_CPUSTATE: out = Text("ST=" + st.state); return 0;
    case QAP_ACC_CPUTYPE: out = Text("CT=" + st.cpuType); return 0;
    case QAP_ACC_STATUS: {
      // The two texts fill 72 and 74 bytes, which puts the numeric fields at 146 and 150. Byte 154
      // stays zero.
      out.assign(155, 0);
      PutText(out, 0, st.osVersion, 72);
      PutText(out, 72, st.cpuName, 74);
      DWORD s = st.state == "WarmStart" ? 1 : st.state == "ColdStart" ? 2 : st.state == "Diagnose" ? 32 : 0;
      PutLE32(out, 146, s);
      PutLE32(out, 150, st.serviceMode ? 1 : st.state == "Diagnose" ? 2 : 0);
      return 0;
    }
    case QAP_ACC_MEMINFO: {
      std::string text;
      for (const auto& m : st.memories) {
        if (m.code == 0 || m.code == 1) continue;
        DWORD used = 0;
        for (const auto& mod : st.modules)
          if (mod.memCode == m.code) used += static_cast<DWORD>((mod.bytes.size() + 15) / 16 * 16);
        std::string block = "{MT=" + m.name + " SL=" + std::to_string(m.size) +
                            " SF=" + std::to_string(m.size > used ? m.size - used : 0) + "}";
        // The text is kept to 255 characters by leaving out whole blocks, never by cutting one in
        // the middle.
        if (text.size() + block.size() > 255) break;
        text += block;
      }
      out = Text(text);
      return 0;
    }
    case QAP_ACC_DATETIME: {
      // The offsets are added first and the sum is split by gmtime_r, because localtime_r would
      // add the zone a second time. At 12:00 UTC with a zone of 3600 and a clockOffset of -60 the
      // client reads 12:59. Month and year are in struct tm form: January is 0 and 1970 is 70.
      time_t t = time(nullptr) + static_cast<time_t>(LocalOffset() + st.clockOffset);
      struct tm tm;
      gmtime_r(&t, &tm);
      out.assign(24, 0);
      int v[6] = {tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year};
      for (int i = 0; i < 6; ++i) PutLE32(out, 4 * i, static_cast<uint32_t>(v[i]));
      return 0;
    }
    case QAP_ACC_MODULES: out = ModuleList(st); return 0;
    case QAP_ACC_DIAGLIST:
      // Outside the Diagnose state the read succeeds with no data; it is not an error.
      if (st.state == "Diagnose") out = DiagnoseList(st);
      return 0;
    case QAP_ACC_TASKS: out = Text(TaskListText(st)); return 0;
    case QAP_ACC_VARIABLES: out = Text(VariableListText(st, "")); return 0;
    case QAP_ACC_MEMREAD: {
      if (!arg || argLen < 8) return QAP_E_PROTOCOL;
      DWORD addr = GetLE32(arg), len = GetLE32(arg + 4);
      // Limits the buffer that one request can make the simulator allocate. Exactly 1048576 bytes
      // are still allowed.
      if (len > 1u << 20) return QAP_E_PROTOCOL;
      out = MemoryRead(st, addr, len);
      return 0;
    }
    case QAP_ACC_MEMAREAS: out = MemoryAreas(st); return 0;
    case QAP_ACC_SERVICE: return Service(st, arg, argLen, out);
    case QAP_ACC_LOGBOOK: out = st.logbook; return 0;
    case QAP_ACC_HARDWARE: out = st.hardware; return 0;
    default: return QAP_E_PROTOCOL;
  }
}

// Called after a write to send the new value to the links that asked for data with 'd'. The
// written name does not narrow the choice: each such link on a variable of the same task gets a
// report with its own variable's bytes. PostEvent adds to the answers and the queue only, so the
// loop over links stays valid.
void Simulator::ReportVariable(Station& st, const std::string& task, const std::string& name) {
  (void)name;
  for (auto& [id, link] : links) {
    Node* n = NodeOf(id);
    if (!n || n->type != QAP_TYPE_VARIABLE || Lower(n->task) != Lower(task)) continue;
    if (link.linkDescriptor.find('d') == std::string::npos) continue;
    VarRef ref;
    if (StationOf(*n) != &st || !ResolveVariable(st, n->task, n->varName, ref)) continue;
    PostEvent(link, 0, 0,
              Bytes(ref.var->value.begin() + ref.offset,
                    ref.var->value.begin() + ref.offset + ref.elementLength * ref.count));
  }
}

// The data are a NUL-terminated header text followed by the raw module. The header may start with
// a quoted part, which is skipped so that its content cannot be taken for the LD entry. The body
// is checked before progress is queued, so a rejected module sends no events.
DWORD Simulator::Download(Station& st, DWORD linkId, const BYTE* data, size_t len) {
  const BYTE* nul = data ? static_cast<const BYTE*>(std::memchr(data, 0, len)) : nullptr;
  if (!nul) return QAP_E_PROTOCOL;
  std::string header(reinterpret_cast<const char*>(data), nul - data);
  if (!header.empty() && header[0] == '"') {
    size_t close = header.find('"', 1);
    if (close == std::string::npos) return QAP_E_PROTOCOL;
    header = header.substr(close + 1);
  }
  bool known = false;
  DWORD mem = MemoryCodeOfWord(DescriptorValue(header, "LD"), known);
  Bytes body(nul + 1, data + len);
  ModuleRec rec;
  if (!MakeModuleRecord(body, rec)) return QAP_E_PROTOCOL;
  LinkRec& link = links[linkId];
  // Progress needs both a body above the limit and a 'p' in the link descriptor. The steps are
  // queued together and not spread over the transfer.
  if (body.size() > kDownloadProgressSize && link.linkDescriptor.find('p') != std::string::npos) {
    Bytes progress(8, 0);
    PutLE32(progress, 0, QAP_PROGRESS_CPU);
    for (DWORD p : {25u, 50u, 75u, 100u}) {
      PutLE32(progress, 4, p);
      PostEvent(link, 0, QAP_SUBKIND_PROGRESS, progress);
    }
  }
  // rec is moved from here and must not be used afterwards.
  if (!PlaceModule(st, std::move(rec), mem, StateDir())) return QAP_E_MEMORYFULL;
  return 0;
}

// Changes the simulated state at once, under the lock the caller holds; a queued write differs
// only in how its result is delivered. As with reads, the station's current code is checked before
// anything from the CPU down is touched.
DWORD Simulator::ServeWrite(Node& node, DWORD linkId, DWORD access, const BYTE* data, size_t len, bool async) {
  (void)async;
  uint64_t now = NowMs();
  if (node.type == 0) {
    if (access != QAP_ACC_SNAPSHOT) return QAP_E_NOWRITE;
    std::string path = BoundedText(data, len);
    if (path.empty()) return QAP_E_PROTOCOL;
    std::string text = "[QapSnapshot]\r\n";
    // One line per node with type, key and any parameters. The nodes are in key order, so a parent
    // comes before its children.
    for (const auto& [key, n] : nodes_)
      text += std::to_string(n.type) + " " + key + (n.params.empty() ? "" : " " + n.params) + "\r\n";
    return WriteHostFile(path, text) ? 0u : DWORD(QAP_E_PROTOCOL);
  }
  if (node.type == QAP_TYPE_LINE || node.type == QAP_TYPE_DEVICE || node.type == QAP_TYPE_STATION)
    return QAP_E_NOWRITE;
  Station* stp = StationOf(node);
  if (!stp) return QAP_E_STATION;
  Station& st = *stp;
  DWORD code = st.CurrentCode(now);
  if (code) return code;
  if (node.type == QAP_TYPE_MODULE) {
    // Only a node opened by module name can delete. An upload node is refused, since its module
    // may be one made for a task and not stored in the station.
    if (access != QAP_ACC_DELMODULE || node.upload) return QAP_E_NOWRITE;
    auto it = std::find_if(st.modules.begin(), st.modules.end(),
                           [&](const ModuleRec& m) { return Lower(m.name) == Lower(node.moduleName); });
    if (it == st.modules.end()) return QAP_E_IDENTIFICATION;
    // The node remains in the tree, and later accesses through it fail the lookup with
    // QAP_E_IDENTIFICATION until a module of that name exists again.
    st.modules.erase(it);
    SaveStore(st, StateDir());
    return 0;
  }
  if (node.type == QAP_TYPE_TASK) return QAP_E_NOWRITE;
  if (node.type == QAP_TYPE_VARIABLE) {
    if (access != QAP_ACC_VALUE) return QAP_E_NOWRITE;
    VarRef ref;
    if (!ResolveVariable(st, node.task, node.varName, ref)) return QAP_E_IDENTIFICATION;
    size_t size = static_cast<size_t>(ref.elementLength) * ref.count;
    // Less data than the variable holds is accepted and replaces only the leading bytes. More is
    // refused, because the copy would run into neighbouring elements or past the value. Structures
    // cannot be written as a whole.
    if (!data || len == 0 || len > size || ref.isStruct) return QAP_E_PROTOCOL;
    std::memcpy(ref.var->value.data() + ref.offset, data, len);
    ReportVariable(st, node.task, node.varName);
    return 0;
  }
  switch (access) {
    case QAP_ACC_CPUSTATE: {
      std::string word = StateWord(BoundedText(data, len));
      if (word.empty()) return QAP_E_PROTOCOL;
      st.state = word;
      // The restart begins 100 ms after the write and lasts restartMs. With now 5000 and restartMs
      // 2000 it runs from 5100 to 7100. The counter lets Tick report a restart even if it falls
      // between two ticks.
      st.offlineFrom = now + 100;
      st.bootUntil = st.offlineFrom + st.restartMs;
      ++st.restarts;
      return 0;
    }
    case QAP_ACC_DATETIME: {
      if (!data || len < 24) return QAP_E_PROTOCOL;
      struct tm tm {};
      tm.tm_sec = static_cast<int>(GetLE32(data));
      tm.tm_min = static_cast<int>(GetLE32(data + 4));
      tm.tm_hour = static_cast<int>(GetLE32(data + 8));
      tm.tm_mday = static_cast<int>(GetLE32(data + 12));
      tm.tm_mon = static_cast<int>(GetLE32(data + 16));
      tm.tm_year = static_cast<int>(GetLE32(data + 20));
      if (tm.tm_sec < 0 || tm.tm_sec > 60 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_hour < 0 || tm.tm_hour > 23 ||
          tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_year < 70 || tm.tm_year > 1100)
        return QAP_E_PROTOCOL;
      // Stores the difference to the host's local time, not the time itself, so the simulated
      // clock keeps running. Setting 13:05 at 13:00 local time stores 300.
      st.clockOffset = static_cast<int64_t>(timegm(&tm)) - (static_cast<int64_t>(time(nullptr)) + LocalOffset());
      return 0;
    }
    case QAP_ACC_DOWNLOAD: return Download(st, linkId, data, len);
    case QAP_ACC_DIAGDELETE: {
      if (st.state != "Diagnose") return QAP_E_PROTOCOL;
      if (!data || len < 2) return QAP_E_PROTOCOL;
      size_t index = GetLE16(data);
      // The index counts from 1 as in DiagnoseList. Zero has to be refused before the subtraction
      // below.
      if (index == 0 || index > st.modules.size()) return QAP_E_IDENTIFICATION;
      st.modules.erase(st.modules.begin() + static_cast<long>(index - 1));
      SaveStore(st, StateDir());
      return 0;
    }
    case QAP_ACC_DELMEMORY: {
      if (!data || len < 4) return QAP_E_PROTOCOL;
      DWORD c = GetLE32(data);
      std::vector<DWORD> codes;
      if (c == 2 || c == 4 || c == 5 || c == 240) codes = {c};
      else if (c == 243) codes = {2, 4, 5, 240};
      else return QAP_E_PROTOCOL;
      st.modules.erase(std::remove_if(st.modules.begin(), st.modules.end(),
                                      [&](const ModuleRec& m) {
                                        return std::find(codes.begin(), codes.end(), m.memCode) != codes.end();
                                      }),
                       st.modules.end());
      SaveStore(st, StateDir());
      return 0;
    }
    // Accepted without any effect on the station.
    case QAP_ACC_USERRUNEND: return 0;
    default: return QAP_E_NOWRITE;
  }
}

}  // namespace qapsim
