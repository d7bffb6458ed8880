// The shared part of the update-file tools.
#include "sysgen_common.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/qvfile.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace sysgen {

// Gives FAULT_NONE when the variable is unset, unknown or meant for another tool: "qvsysgen:cut"
// has no effect on addsection, while plain "cut" reaches both.
Fault ReadFault(const char* tool) {
  Fault f;
  const char* env = std::getenv("QAPT_SYSGEN_FAULT");
  if (!env || !*env) return f;
  std::string v = env;
  const size_t colon = v.find(':');
  if (colon != std::string::npos) {
    if (v.substr(0, colon) != tool) return f;
    v = v.substr(colon + 1);
  }
  if (v.rfind("exit=", 0) == 0) {
    f.kind = FAULT_EXIT;
    f.code = std::atoi(v.c_str() + 5);
  } else if (v == "noresult") {
    f.kind = FAULT_NORESULT;
  } else if (v == "cut") {
    f.kind = FAULT_CUT;
  } else if (v == "hang") {
    f.kind = FAULT_HANG;
  }
  return f;
}

void ApplyEarlyFault(const Fault& fault) {
  if (fault.kind == FAULT_EXIT) std::exit(fault.code);
  // pause returns once a signal has been handled, so the loop is needed to keep waiting.
  if (fault.kind == FAULT_HANG)
    for (;;) pause();
}

bool ReadHostFile(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Big-endian. There is no bounds check: the caller must make sure that at + 3 lies inside b.
uint32_t Get32(const Bytes& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// The size test comes first because the reads after it rely on it. Demanding equal lengths refuses
// cut files as well as files with bytes appended.
bool IsModuleFile(const Bytes& b) { return b.size() >= 32 && b[0] == 0x2B && b[1] == 0x97 && Get32(b, 14) == b.size(); }

void Put32(Bytes& b, uint32_t v) {
  // Highest byte first, as Get32 reads it: 0x01020304 is appended as 01 02 03 04.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Text that does not fit is cut to size - 1 bytes, so a zero always ends the field.
// "/SYSSWVERSION" has 13 characters and just fits its 14-byte field.
void PutField(Bytes& b, const std::string& text, size_t size) {
  const size_t at = b.size();
  b.resize(at + size, 0);
  std::memcpy(b.data() + at, text.data(), text.size() < size ? text.size() : size - 1);
}

void PutRecord(Bytes& section, const std::string& name, const Bytes& data, bool withLength) {
  PutField(section, name, 40);
  if (withLength) Put32(section, static_cast<uint32_t>(data.size()));
  section.insert(section.end(), data.begin(), data.end());
}

bool StartsWith(const Bytes& section, const char* tag) {
  const size_t n = std::strlen(tag);
  return section.size() >= n && std::memcmp(section.data(), tag, n) == 0;
}

int WriteUpdateFile(const std::string& hostPath, const std::vector<Bytes>& sections, const Fault& fault) {
  CQVFile file;
  file.m_byModuleType = 18;
  file.SetName("RPSUPDAT");
  for (const Bytes& s : sections) {
    CQVSection* section = new CQVSection();
    // An empty element skips the load but is still added, which keeps the section order. Until
    // AddSection accepts the section, this function has to delete it.
    if (!s.empty() && section->LoadFromMemory(s.data(), 0, static_cast<DWORD>(s.size())) != QV_OK) {
      delete section;
      return EXIT_WRITE;
    }
    if (file.AddSection(section) != QV_OK) {
      delete section;
      return EXIT_WRITE;
    }
  }
  TByteBuffer* buffer = nullptr;
  DWORD length = 0;
  if (file.Serialize(&buffer, &length) != QV_OK) return EXIT_WRITE;
  // The cut fault still returns EXIT_OK when the write succeeds, so the caller sees a short file
  // and no error.
  const size_t size = fault.kind == FAULT_CUT ? length / 2 : length;
  const BOOL ok = WriteFileAtomically(HostToWindowsPath(hostPath.c_str()), buffer->pData, size);
  FreeByteBuffer(buffer);
  return ok ? EXIT_OK : EXIT_WRITE;
}

bool ReadUpdateFile(const std::string& hostPath, std::vector<Bytes>& sections) {
  CQVFile file;
  if (file.Load(HostToWindowsPath(hostPath.c_str())) != QV_OK) return false;
  bool image = false;
  for (int i = 0; i < file.GetSectionCount(); ++i) {
    const CQVSection* s = file.GetSection(i);
    Bytes b;
    // A missing or empty section still yields an empty element, so positions match those in the
    // file.
    if (s && s->GetSize()) b.assign(s->GetData(), s->GetData() + s->GetSize());
    image = image || StartsWith(b, "/ImageSection");
    sections.push_back(b);
  }
  // The image section may stand at any position. Sections are appended to the caller's vector even
  // when the result is false.
  return image;
}

}  // namespace sysgen
