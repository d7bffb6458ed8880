// fuzz-libs: compactflash
// A card of arbitrary bytes through the extraction of the restore by repartitioning, into a
// private folder under a temporary folder of the target's own: nothing may be written outside
// it, nothing may crash or hang.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compactflash/cfengine.h"
#include "core/globals.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"

namespace {
namespace fs = std::filesystem;

std::string g_Root;

void SetUpOnce() {
  if (!g_Root.empty()) return;
  char tmpl[] = "/tmp/fuzz-cfextract-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_Root = tmpl;
  fs::create_directories(g_Root + "/tmp");
  setenv("TMPDIR", (g_Root + "/tmp").c_str(), 1);
  setenv("QAPT_DISKS", ("0=" + g_Root + "/card").c_str(), 1);
  // The disk-image library next to the fuzz targets' folder.
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) self[n] = 0;
  const fs::path bin = fs::path(self).parent_path().parent_path() / "bin";
  g_BinDirectory = HostToWindowsPath(bin.string().c_str());
  // The engine loads and frees the library at every input; the fuzzer's coverage counters of an
  // instrumented library must outlive that, so one reference stays for the whole run.
  dlopen((bin / "libQvDiskImage.so").c_str(), RTLD_NOW | RTLD_NODELETE);
  SetCFAccessPolicyForTest(6, 1);
}

size_t CountEntries(const fs::path& p) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(p, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) ++n;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  if (size > (1u << 20)) return 0;
  {
    FILE* f = std::fopen((g_Root + "/card").c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    // A card of at least 4 MiB: the bytes given, then zeros.
    if (size < (4u << 20)) {
      std::fseek(f, (4 << 20) - 1, SEEK_SET);
      std::fputc(0, f);
    }
    std::fclose(f);
  }
  ReloadDiskTable();
  CCFEngine engine;
  engine.SetSilent(TRUE);
  if (!engine.LoadDiskImageLibrary()) std::abort();
  TDIFunctionTable& t = *engine.GetDIFunctions();
  if (t.DI_OpenDiskImage(0, FALSE, TRUE) == 0) {
    engine.CheckFatVolume();
    CArray<TCFRestoreRecord> records;
    CString folder;
    if (engine.ExtractPartitions(records, folder)) {
      std::string host;
      WindowsToHostPath(folder, host);
      // The extraction stays inside the temporary folder.
      if (host.rfind(g_Root + "/tmp/", 0) != 0) std::abort();
      fs::remove_all(host);
    }
    t.DI_CloseDiskImage();
  }
  engine.UnloadDiskImageLibrary();
  // Nothing but the temporary folder and the card in the root.
  if (CountEntries(g_Root) > 2 + CountEntries(g_Root + "/tmp")) std::abort();
  return 0;
}
