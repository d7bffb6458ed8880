// fuzz-libs: compactflash
// A card of arbitrary bytes through the extraction of the restore by repartitioning, into a
// private folder under a temporary folder of the target's own: nothing may be written outside
// it, nothing may crash or hang.
#include "tests/fuzz/card_fixture.h"

namespace {
namespace fs = std::filesystem;
using fuzzcard::CountEntries;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzzcard::Root("/tmp/fuzz-cfextract-XXXXXX");
  if (size > (1u << 20)) return 0;
  if (!fuzzcard::WriteCard(root, data, size)) return 0;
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
      if (host.rfind(root + "/tmp/", 0) != 0) std::abort();
      fs::remove_all(host);
    }
    t.DI_CloseDiskImage();
  }
  engine.UnloadDiskImageLibrary();
  // Nothing but the temporary folder and the card in the root.
  if (CountEntries(root) > 2 + CountEntries(root + "/tmp")) std::abort();
  return 0;
}
