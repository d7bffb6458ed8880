// fuzz-libs: compactflash
// A card of arbitrary bytes backed up whole ("*") into a backup folder: names on the card and in
// its module headers must never lead outside that folder, nothing may crash or hang, and no
// temporary file may stay behind.
#include "compactflash/cffilebackup.h"
#include "tests/fuzz/card_fixture.h"

namespace {
namespace fs = std::filesystem;
using fuzzcard::CountEntries;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzzcard::Root("/tmp/fuzz-cfbackup-XXXXXX");
  // A card's boot sectors, tables and first folders fit in 64 KiB; the rest of the card is zeros.
  // Larger inputs only made each run slower, not the paths it reaches more.
  if (size > (64u << 10)) return 0;
  if (!fuzzcard::WriteCard(root, data, size)) return 0;
  CCFEngine engine;
  engine.SetSilent(TRUE);
  if (!engine.LoadDiskImageLibrary()) std::abort();
  {
    CCFFileBackup fb;
    fb.SetDIFunctions(engine.GetDIFunctions(), engine.GetReadVolumeFile());
    fb.SetDiskNumber(0);
    fb.SetOverwriteWithoutPrompt(TRUE);
    fb.SetSelectionSpec("*");
    fb.SetBackupDir(HostToWindowsPath((root + "/backup").c_str()));
    fb.ExecuteCFBackupFiles();
  }
  engine.UnloadDiskImageLibrary();
  // Only the card, the temporary folder (empty again) and the backup folder are in the root.
  const size_t inBackup = fs::exists(root + "/backup") ? CountEntries(root + "/backup") + 1 : 0;
  if (CountEntries(root + "/tmp") != 0) std::abort();
  if (CountEntries(root) != 2 + inBackup) std::abort();
  std::error_code ec;
  fs::remove_all(root + "/backup", ec);
  return 0;
}
