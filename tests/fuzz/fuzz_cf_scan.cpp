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
#include "engine/scan/xclscanner.h"
#include "platform/paths.h"
#include "tests/fuzz/fixture_files.h"

namespace {

std::string g_Root;

using fuzzfix::WriteFile;

void MakeFixture() {
  WriteFile(g_Root + "/a.qv", fuzzfix::ModuleBytes(), fuzzfix::kModuleSize);
  uint8_t fake[fuzzfix::kModuleSize];
  std::memcpy(fake, fuzzfix::ModuleBytes(), sizeof fake);
  fake[2] = 18;
  WriteFile(g_Root + "/JT897bad.qv", fake, sizeof fake);
  const std::string update = fuzzfix::UpdateFileBytes();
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
