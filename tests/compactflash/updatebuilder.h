// Test-side builder of update files, written from the byte layout alone (it shares no code with
// the reader): a module file of type 18 whose sections are the version block, the image, the
// record sections and the files sections.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "../core/qvbuilder.h"

namespace updtest {

using qvtest::Bytes;

inline void PutText(Bytes& b, const std::string& text, size_t field) {
  size_t at = b.size();
  b.resize(at + field, 0);
  for (size_t i = 0; i < text.size() && i < field; ++i) b[at + i] = static_cast<uint8_t>(text[i]);
}

// 156-byte version block; 124 bytes in the older form.
inline Bytes VersionSection(const std::string& version, const std::string& imagePath, const std::string& modulePrefix,
                            const std::string& systemPrefix, bool oldForm = false) {
  Bytes b;
  PutText(b, "/SYSSWVERSION", 14);
  PutText(b, version, 18);
  PutText(b, imagePath, 50);
  PutText(b, modulePrefix, 32);
  if (!oldForm) PutText(b, systemPrefix, 42);
  return b;
}

inline Bytes ImageSection(const Bytes& image) {
  Bytes b;
  PutText(b, "/ImageSection", 32);
  qvtest::Put32(b, static_cast<uint32_t>(image.size()));
  b.resize(44, 0);
  qvtest::Append(b, image);
  return b;
}

using Record = std::pair<std::string, Bytes>;

// Module or SysRom section: records of a 40-byte name and a whole module file.
inline Bytes ModuleRecords(const std::string& tag, const std::vector<Record>& records) {
  Bytes b;
  PutText(b, tag, 40);
  for (const auto& r : records) {
    PutText(b, r.first, 40);
    qvtest::Append(b, r.second);
  }
  return b;
}

// Records of a 40-byte name, a 32-bit length and the data.
inline void PutDataRecords(Bytes& b, const std::vector<Record>& records) {
  for (const auto& r : records) {
    PutText(b, r.first, 40);
    qvtest::Put32(b, static_cast<uint32_t>(r.second.size()));
    qvtest::Append(b, r.second);
  }
}

inline Bytes SystemSection(const std::vector<Record>& records) {
  Bytes b;
  PutText(b, "/SystemSection", 40);
  PutDataRecords(b, records);
  return b;
}

inline Bytes FilesSection(const std::string& folder, const std::vector<Record>& records) {
  Bytes b;
  PutText(b, "/Files", 40);
  PutText(b, folder, 128);
  PutDataRecords(b, records);
  return b;
}

// A small module file of about 'size' bytes (at least its header and table).
inline Bytes Module(const std::string& name, size_t payload, uint8_t fill = 0x5A, uint8_t type = 38) {
  qvtest::ModuleSpec m;
  m.type = type;
  m.name = name;
  m.sections.push_back(Bytes(payload, fill));
  return qvtest::BuildModule(m);
}

inline Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  return b;
}

// The update file of the given sections, in order, as a module file of type 18.
inline Bytes UpdateFile(const std::vector<Bytes>& sections) {
  qvtest::ModuleSpec m;
  m.type = 18;
  m.name = "RPSUPDAT";
  m.sections = sections;
  return qvtest::BuildModule(m);
}

inline uint32_t SectionOffset(const Bytes& file, int index) { return qvtest::Get32(file, 32 + 4 * index); }

}  // namespace updtest
