// fuzz-libs: editors
// The CompactFlash editors' scan of a command list over arbitrary list bytes, in a small fixture
// tree (a module, an update file, a module of type 18 that is no update file) that the list's
// relative paths resolve against; then the proposals of both editors from what it found. Never a
// crash, never a read past a buffer, and the results stay in their ranges.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/cfgenerateeditors.h"
#include "engine/parse/xclscanner.h"
#include "platform/paths.h"

namespace {

std::string g_Root;

void WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void MakeFixture() {
  static const uint8_t module[40] = {0x2B, 0x97, 38, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 40, 0, 0,
                                     0,    0,    0,  0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 40};
  WriteFile(g_Root + "/a.qv", module, sizeof module);
  uint8_t fake[40];
  std::memcpy(fake, module, sizeof fake);
  fake[2] = 18;
  WriteFile(g_Root + "/JT897bad.qv", fake, sizeof fake);
  std::string update(32, '\0');
  update[0] = 0x2B;
  update[1] = static_cast<char>(0x97);
  update[2] = 18;
  update[13] = 2;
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
  update += sysrom + name + std::string(reinterpret_cast<const char*>(module), sizeof module);
  WriteFile(g_Root + "/JT894sys.qv", update.data(), update.size());
  WriteFile(g_Root + "/TQ639sys.qv", update.data(), update.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_Root.empty()) {
    char pattern[] = "/tmp/fuzz_cf_scan-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_Root = pattern;
    MakeFixture();
  }
  if (size > (1u << 18)) return 0;
  WriteFile(g_Root + "/list.xcl", data, size);
  const CString list = HostToWindowsPath((g_Root + "/list.xcl").c_str());
  const CString base = HostToWindowsPath(g_Root.c_str());

  TCFEditorScan scan;
  ScanCFCommandList(list, base, scan);
  if (scan.targetIndex < -1 || scan.targetIndex >= XCL_TARGET_COUNT) std::abort();
  if (scan.targetIndex < 0 && scan.updateSize != 0) std::abort();
  for (int system = 0; system < 2; ++system) {
    for (int mode = 0; mode < 2; ++mode) {
      for (uint64_t card : {uint64_t(0), uint64_t(1) << 20, uint64_t(512) << 20}) {
        TCFSizes s = ProposeGenerateSizes(system, mode, scan, card);
        if (s.system < 0 || s.data1 < 0 || s.data2 != s.data1 || s.user != 0) std::abort();
      }
    }
    TCFEditorScan copy = scan;
    TCFSizes s = ProposeImageSizes(system, copy);
    if (s.system < 0 || s.data1 < 0 || s.data2 != s.data1) std::abort();
  }
  return 0;
}
