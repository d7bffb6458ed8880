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

#include "engine/scan/xclscanner.h"
#include "platform/paths.h"
#include "tests/fuzz/fixture_files.h"

namespace {

std::string g_Root;

using fuzzfix::WriteFile;

// A module file of 40 bytes and an update file holding one SysRom module.
void MakeFixture() {
  WriteFile(g_Root + "/a.qv", fuzzfix::ModuleBytes(), fuzzfix::kModuleSize);
  mkdir((g_Root + "/sub").c_str(), 0700);
  WriteFile(g_Root + "/sub/b.qv", fuzzfix::ModuleBytes(), fuzzfix::kModuleSize);
  const std::string update = fuzzfix::UpdateFileBytes();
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
