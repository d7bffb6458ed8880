// Small fixture files the list-scanning fuzz targets share: a 40-byte module file and an update
// file (type 18) holding an image section and that module as its one SysRom module.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzzfix {

inline void WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline const uint8_t* ModuleBytes() {
  static const uint8_t module[40] = {0x2B, 0x97, 38, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 40, 0, 0,
                                     0,    0,    0,  0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 40};
  return module;
}
const size_t kModuleSize = 40;

inline std::string UpdateFileBytes() {
  std::string update(32, '\0');
  update[0] = 0x2B;
  update[1] = static_cast<char>(0x97);
  update[2] = 18;
  update[13] = 2;
  // Table: image at 44, SysRom at 44 + 48, end.
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) update += static_cast<char>(v >> s);
  };
  put32(44);
  put32(92);
  put32(92 + 40 + 40 + 40);
  std::string image(48, '\0');
  std::memcpy(&image[0], "/ImageSection", 13);
  image[35] = 4;
  update += image;
  std::string sysrom(40, '\0');
  std::memcpy(&sysrom[0], "/SysRomSection", 14);
  std::string name(40, '\0');
  std::memcpy(&name[0], "a.qv", 4);
  update += sysrom + name + std::string(reinterpret_cast<const char*>(ModuleBytes()), kModuleSize);
  return update;
}

}  // namespace fuzzfix
