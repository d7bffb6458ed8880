// The system generator: builds "RPSUPDAT.QV" in its working folder from an S-record image, its
// data files and the modules "MODLIST.LST" names. Call: QVSYSGEN.EXE <base> [/F<list>] /N0x<node>
// /I<id> /S<baud>. The result holds a version block, the image decoded from the S-records, a
// module section (the CPU description as a module), a system section (the two text files), the
// SysRom section of the listed modules and a files section with "SYSGEN.TXT", a record of the
// call. Its bytes depend on its inputs only.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/qvfile.h"
#include "sysgen_common.h"

using namespace sysgen;

namespace {

// File name and the exact first line it must have. The order matters: main takes the keys and the
// CPU module from entry 0 and the system section from entries 1 and 2.
const char* const kDataFiles[][2] = {
    {"CPU-ID.LST", "QVSYSGEN CPU-ID 1"}, {"DTEXT.001", "QVSYSGEN DTEXT 001"}, {"DTEXT.049", "QVSYSGEN DTEXT 049"}};
// Bounds the span from the lowest to the highest address, since two small records far apart would
// otherwise demand gigabytes of zero fill.
const uint64_t kMaxImage = 512ull * 1024 * 1024;

// Splits at line feeds and drops a carriage return before them. Blank lines stay in the result,
// and a last line without a line feed still counts.
std::vector<std::string> Lines(const Bytes& b) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t c : b) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes every record; false at the first record that is malformed or fails its checksum.
bool DecodeSRecords(const Bytes& file, Bytes& image) {
  // Keyed by load address, so the chunks come out sorted whatever the record order. A later record
  // at the same address replaces the earlier one.
  std::map<uint64_t, Bytes> chunks;
  for (const std::string& line : Lines(file)) {
    if (line.empty()) continue;
    if (line.size() < 4 || (line[0] != 'S' && line[0] != 's') || line.size() % 2 != 0) return false;
    const int type = line[1] - '0';
    // Address width in bytes, indexed by the type digit; -1 marks the type that is refused.
    static const int kAddressBytes[10] = {2, 2, 3, 4, -1, 2, 3, 4, 3, 2};
    if (type < 0 || type > 9 || kAddressBytes[type] < 0) return false;
    Bytes bytes;
    for (size_t i = 2; i < line.size(); i += 2) {
      const int hi = Hex(line[i]), lo = Hex(line[i + 1]);
      if (hi < 0 || lo < 0) return false;
      bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    const size_t count = bytes[0];
    // The count byte covers everything after itself: address, data and checksum. An S1 record with
    // two data bytes has count 5 and 6 bytes in all. The second test ensures that address and
    // checksum are present before they are read.
    if (count + 1 != bytes.size() || count < static_cast<size_t>(kAddressBytes[type]) + 1) return false;
    unsigned sum = 0;
    for (uint8_t v : bytes) sum += v;
    // The checksum is the complement of the other bytes' sum, so adding it in must end in FF. For
    // S10500000102F7: 05 + 01 + 02 = 08, and 08 + F7 = FF.
    if ((sum & 0xFF) != 0xFF) return false;
    // Only types 1 to 3 carry image data. The others are dropped here, after their format and
    // checksum have been verified.
    if (type < 1 || type > 3) continue;
    uint64_t address = 0;
    for (int i = 0; i < kAddressBytes[type]; ++i) address = (address << 8) | bytes[1 + i];
    chunks[address].assign(bytes.begin() + 1 + kAddressBytes[type], bytes.end() - 1);
  }
  image.clear();
  if (chunks.empty()) return true;
  const uint64_t first = chunks.begin()->first;
  uint64_t end = first;
  // Chunks may overlap, so the one with the highest start need not have the highest end; all are
  // compared.
  for (const auto& c : chunks) end = std::max(end, c.first + c.second.size());
  if (end - first > kMaxImage) return false;
  // The image starts at the lowest address, and gaps stay zero. Four bytes at 0x100 and four at
  // 0x108 give 12 bytes, with offsets 4 to 7 zero.
  image.assign(end - first, 0);
  // Copying runs in ascending address order, so where chunks overlap the one with the higher start
  // wins.
  for (const auto& c : chunks) std::memcpy(image.data() + (c.first - first), c.second.data(), c.second.size());
  return true;
}

std::map<std::string, std::string> Keys(const Bytes& file) {
  std::map<std::string, std::string> keys;
  for (const std::string& line : Lines(file)) {
    const size_t eq = line.find('=');
    // The first equals sign splits, so a value may contain others. A repeated key keeps its last
    // value.
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// The CPU description as a module file of its own.
Bytes DescriptionModule(const Bytes& text) {
  CQVFile module;
  module.m_byModuleType = 38;
  module.SetName("CPUID");
  CQVSection* section = new CQVSection();
  section->LoadFromMemory(text.data(), 0, static_cast<DWORD>(text.size()));
  module.AddSection(section);
  TByteBuffer* buffer = nullptr;
  DWORD length = 0;
  Bytes out;
  // The bytes are copied out before the buffer is freed. If serializing fails, the result stays
  // empty.
  if (module.Serialize(&buffer, &length) == QV_OK) out.assign(buffer->pData, buffer->pData + length);
  if (buffer) FreeByteBuffer(buffer);
  return out;
}

void AppendText(Bytes& b, const std::string& line) {
  b.insert(b.end(), line.begin(), line.end());
  b.push_back('\r');
  b.push_back('\n');
}

}  // namespace

// The order of the checks decides the exit code when several inputs are bad: arguments first, then
// data files, base image and listed modules. Nothing is written until all of them have passed.
int main(int argc, char** argv) {
  const Fault fault = ReadFault("qvsysgen");
  ApplyEarlyFault(fault);

  std::string base, list, nodeText, idText, baudText;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The first argument is the base whatever it looks like; the others are told apart by
    // case-sensitive prefixes.
    if (i == 1) base = a;
    else if (a.rfind("/F", 0) == 0) list = a.substr(2);
    else if (a.rfind("/N0x", 0) == 0) nodeText = a.substr(4);
    else if (a.rfind("/I", 0) == 0) idText = a.substr(2);
    else if (a.rfind("/S", 0) == 0) baudText = a.substr(2);
    else return EXIT_USAGE;
  }
  // The list is the one optional argument. Without it the SysRom section holds just its tag field.
  if (base.empty() || nodeText.empty() || idText.empty() || baudText.empty()) return EXIT_USAGE;
  // The node is hexadecimal, while id and baud are decimal. /N0x1F becomes 31 and is recorded as
  // node=31.
  const long node = std::strtol(nodeText.c_str(), nullptr, 16);
  const long id = std::strtol(idText.c_str(), nullptr, 10);
  const long baud = std::strtol(baudText.c_str(), nullptr, 10);

  Bytes data[3];
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::string> lines = ReadHostFile(kDataFiles[i][0], data[i]) ? Lines(data[i]) : std::vector<std::string>();
    // An unreadable file and an empty one both arrive here as no lines, so the first test also
    // guards lines[0].
    if (lines.empty() || lines[0] != kDataFiles[i][1]) return EXIT_DATA_FILES;
  }
  Bytes baseFile, image;
  if (!ReadHostFile(base, baseFile) || !DecodeSRecords(baseFile, image)) return EXIT_BASE;

  std::vector<std::pair<std::string, Bytes>> modules;
  if (!list.empty()) {
    Bytes listFile;
    if (!ReadHostFile(list, listFile)) return EXIT_MODULES;
    for (const std::string& name : Lines(listFile)) {
      Bytes module;
      // Names are opened as written in the list, relative to the working folder. One failing entry
      // ends the run.
      if (!ReadHostFile(name, module) || !IsModuleFile(module)) return EXIT_MODULES;
      modules.push_back({name, module});
    }
  }
  // Placed after the input checks, so bad inputs still give their own exit codes under this fault.
  if (fault.kind == FAULT_NORESULT) return EXIT_OK;

  std::map<std::string, std::string> keys = Keys(data[0]);
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return EXIT_WRITE;

  // The record of the call.
  Bytes record;
  const char* program = std::strrchr(argv[0], '/');
  AppendText(record, std::string("program=") + (program ? program + 1 : argv[0]));
  for (int i = 1; i < argc; ++i) AppendText(record, "argv[" + std::to_string(i) + "]=" + argv[i]);
  AppendText(record, std::string("workdir=") + cwd);
  AppendText(record, "node=" + std::to_string(node));
  AppendText(record, "id=" + std::to_string(id));
  AppendText(record, "baud=" + std::to_string(baud));
  for (const auto& m : modules) AppendText(record, "module=" + m.first);

  // Sized once and not resized afterwards, which keeps the references into it below valid.
  std::vector<Bytes> sections(6);
  Bytes& version = sections[0];
  PutField(version, "/SYSSWVERSION", 14);
  // A key absent from the CPU description yields an empty string here, and so a zero-filled field;
  // the layout does not shift.
  PutField(version, keys["VERSION"], 18);
  PutField(version, keys["IMAGE"], 50);
  PutField(version, keys["MODULES"], 32);
  PutField(version, keys["SYSTEM"], 42);
  Bytes& imageSection = sections[1];
  PutField(imageSection, "/ImageSection", 32);
  Put32(imageSection, static_cast<uint32_t>(image.size()));
  // Tag and length take 32 + 4 = 36 bytes. Padding to 44 fixes the offset at which the image
  // begins.
  imageSection.resize(44, 0);
  imageSection.insert(imageSection.end(), image.begin(), image.end());
  PutField(sections[2], "/QvmSection", 40);
  // A module file carries its own total length, so its record has no length field. The text files
  // below need one.
  PutRecord(sections[2], "cpuid.qv", DescriptionModule(data[0]), false);
  PutField(sections[3], "/SystemSection", 40);
  PutRecord(sections[3], "DTEXT.001", data[1], true);
  PutRecord(sections[3], "DTEXT.049", data[2], true);
  PutField(sections[4], "/SysRomSection", 40);
  for (const auto& m : modules) PutRecord(sections[4], m.first, m.second, false);
  PutField(sections[5], "/Files", 40);
  PutField(sections[5], keys["FILES"], 128);
  PutRecord(sections[5], "SYSGEN.TXT", record, true);
  return WriteUpdateFile(std::string(cwd) + "/RPSUPDAT.QV", sections, fault);
}
