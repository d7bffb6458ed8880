// fuzz-libs: engine
// The command-list scanner over arbitrary lists in a small fixture tree (a module, an update
// file, a subfolder): the module scan without prompts and the target scan, Includes of the lists
// themselves included. The input is split at its first zero byte into the main list and an
// included one.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// A module file of 40 bytes and an update file holding one SysRom module.
void MakeFixture() {
  static const uint8_t module[40] = {0x2B, 0x97, 38, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 40, 0, 0,
                                     0,    0,    0,  0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 40};
  WriteFile(g_Root + "/a.qv", module, sizeof module);
  mkdir((g_Root + "/sub").c_str(), 0700);
  WriteFile(g_Root + "/sub/b.qv", module, sizeof module);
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
  update += sysrom + name + std::string(reinterpret_cast<const char*>(module), sizeof module);
  WriteFile(g_Root + "/TQ429sys.qv", update.data(), update.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_Root.empty()) {
    char pattern[] = "/tmp/fuzz_xclscan-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_Root = pattern;
    MakeFixture();
  }
  if (size > (1u << 18)) return 0;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t mainSize = zero ? static_cast<size_t>(zero - data) : size;
  WriteFile(g_Root + "/main.xcl", data, mainSize);
  WriteFile(g_Root + "/sub/inc.xcl", zero ? zero + 1 : data, zero ? size - mainSize - 1 : 0);

  const CString list = HostToWindowsPath((g_Root + "/main.xcl").c_str());
  CXCLFileScanner scanner;
  scanner.SetFilePath(list);
  scanner.SetNoPrompt(1);
  TModuleInfoArray modules;
  const int result = scanner.GetModuleList(modules);
  if (result != XCL_SCAN_COMPLETE && result != XCL_SCAN_MISSING) std::abort();
  for (int i = 0; i < modules.GetSize(); ++i)
    if (std::strlen(modules[i].path) >= sizeof modules[i].path) std::abort();

  CString updateFile, targetName, version;
  int target = 0;
  DWORD systemSize = 0, applicationSize = 0;
  CStringArray names;
  TJT000Params jt000{};
  scanner.ScanXCLFileTarget(list, updateFile, target, targetName, version, systemSize, applicationSize, &names, &jt000);
  if (target < XCL_TARGET_NONE || target >= XCL_TARGET_COUNT) std::abort();
  CString bootRom;
  CXCLFileScanner::GetBootRomFileName(bootRom, target, version);
  return 0;
}
