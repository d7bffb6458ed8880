// fuzz-libs: compactflash
// A card of arbitrary bytes backed up whole ("*") into a backup folder: names on the card and in
// its module headers must never lead outside that folder, nothing may crash or hang, and no
// temporary file may stay behind.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compactflash/cfengine.h"
#include "compactflash/cffilebackup.h"
#include "core/globals.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"

namespace {
namespace fs = std::filesystem;

std::string g_Root;

void SetUpOnce() {
  if (!g_Root.empty()) return;
  char tmpl[] = "/tmp/fuzz-cfbackup-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_Root = tmpl;
  fs::create_directories(g_Root + "/tmp");
  setenv("TMPDIR", (g_Root + "/tmp").c_str(), 1);
  setenv("QAPT_DISKS", ("0=" + g_Root + "/card").c_str(), 1);
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) self[n] = 0;
  const fs::path bin = fs::path(self).parent_path().parent_path() / "bin";
  g_BinDirectory = HostToWindowsPath(bin.string().c_str());
  // The coverage counters of an instrumented library must outlive its unloading.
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
  {
    CCFFileBackup fb;
    fb.SetDIFunctions(engine.GetDIFunctions());
    fb.SetDiskNumber(0);
    fb.SetOverwriteWithoutPrompt(TRUE);
    fb.SetSelectionSpec("*");
    fb.SetBackupDir(HostToWindowsPath((g_Root + "/backup").c_str()));
    fb.ExecuteCFBackupFiles();
  }
  engine.UnloadDiskImageLibrary();
  // Only the card, the temporary folder (empty again) and the backup folder are in the root.
  const size_t inBackup = fs::exists(g_Root + "/backup") ? CountEntries(g_Root + "/backup") + 1 : 0;
  if (CountEntries(g_Root + "/tmp") != 0) std::abort();
  if (CountEntries(g_Root) != 2 + inBackup) std::abort();
  std::error_code ec;
  fs::remove_all(g_Root + "/backup", ec);
  return 0;
}
