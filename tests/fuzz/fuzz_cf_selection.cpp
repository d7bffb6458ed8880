// fuzz-libs: compactflash
// The selection text of CFBackupFiles and CFRestoreFiles: arbitrary text through the selection
// helpers and both commands' entry loops against a recording table of disk functions that shows
// a small card. Nothing may crash, every run ends, and nothing is written outside the folder of
// the target (the copies go to a folder of its own and are counted, not made).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compactflash/cffilebackup.h"
#include "platform/paths.h"

namespace {
namespace fs = std::filesystem;

std::string g_Root;
int g_Partitions = 4;
int g_Listed = 0;
int g_Calls = 0;
int g_Depth = 0;  // backslashes in the folder made current last

const char* const kEntries[] = {"RPSHD", "a.qv", "b.txt", "LOGFILE.TXT"};

BSTR Wide(const char* s) {
  std::u16string w;
  for (; *s; ++s) w += static_cast<char16_t>(*s);
  return SysAllocString(w.c_str());
}

TDIFunctionTable MakeTable() {
  TDIFunctionTable t{};
  t.loaded = 1;
  t.DI_OpenDiskImage = [](int, BOOL, BOOL) { return 0; };
  t.DI_CloseDiskImage = [] { return 0; };
  t.DI_GetDiskInfo = [](int*, int*, int*, LONGLONG*, int*, int*, int*, int* parts) {
    if (parts) *parts = g_Partitions;
    return 0;
  };
  t.DI_SetCurrentVolumeDir = [](int, LPCWSTR path) {
    ++g_Calls;
    g_Depth = 0;
    for (; path && *path; ++path) g_Depth += *path == u'\\';
    return 0;
  };
  // A folder lists one folder (down to the third level) and three files.
  t.DI_FindNextVolumeDirEntry = [](int, BOOL restart, int, BSTR* name, int* attributes) {
    ++g_Calls;
    if (restart) g_Listed = g_Depth >= 3 ? 1 : 0;
    if (g_Listed >= 4) return static_cast<int>(0x80080000u | 18u);
    *name = Wide(kEntries[g_Listed]);
    *attributes = g_Listed == 0 ? 0x10 : 0;
    ++g_Listed;
    return 0;
  };
  t.DI_GetVolumeDirEntryInfo = [](int, LPCWSTR path, int* attributes, LONGLONG*, FILETIME*, FILETIME*, FILETIME*) {
    ++g_Calls;
    size_t n = 0;
    while (path && path[n]) ++n;
    if (attributes) *attributes = 0;
    return n % 3 == 0 ? static_cast<int>(0x80080000u | 2u) : n % 3 == 1 ? 0 : static_cast<int>(0x80080000u | 5u);
  };
  t.DI_CreateVolumeDir = [](int, LPCWSTR) { return 0; };
  // Every volume passes its check (the backup checks each before its first file).
  t.DI_CheckVolume = [](int, int* severity, BSTR* text) {
    ++g_Calls;
    if (severity) *severity = 0;
    if (text) *text = nullptr;
    return 0;
  };
  // Copies succeed without writing: the module names then cannot be read, which is fine here.
  t.DI_CopyFileFromVolume = [](int, LPCWSTR, LPCWSTR, BOOL) {
    ++g_Calls;
    return static_cast<int>(0x80080000u | 5u);
  };
  t.DI_CopyFileToVolume = [](int, LPCWSTR, LPCWSTR, BOOL) {
    ++g_Calls;
    return 0;
  };
  return t;
}

void SetUpOnce() {
  if (!g_Root.empty()) return;
  char tmpl[] = "/tmp/fuzz-cfselection-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_Root = tmpl;
  fs::create_directories(g_Root + "/tmp");
  fs::create_directories(g_Root + "/src/SYSTEM/RPSHD");
  fs::create_directories(g_Root + "/src/USER");
  setenv("TMPDIR", (g_Root + "/tmp").c_str(), 1);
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
  if (size < 1 || size > 8192) return 0;
  g_Partitions = data[0] % 7;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (text.find('\0') != std::string::npos) return 0;
  TDIFunctionTable table = MakeTable();
  const size_t before = CountEntries(g_Root);

  // The helpers on their own.
  {
    CCFFileBackup fb;
    fb.SetSelectionSpec(text.c_str());
    fb.AddMirroredEntries();
    for (const char* p : {"SYSTEM", "DATA1", "DATA2", "USER"}) fb.RemovePartitionEntries(p);
    CStringArray pieces;
    SplitSelectionList(text.c_str(), pieces);
  }
  // Both commands; the backup's files go nowhere (every copy fails), its folders into "backup".
  for (int restore = 0; restore < 2; ++restore) {
    g_Calls = 0;
    CCFFileBackup fb;
    fb.SetDIFunctions(&table);
    fb.SetOverwriteWithoutPrompt(TRUE);
    fb.SetSelectionSpec(text.c_str());
    fb.SetBackupDir(HostToWindowsPath((g_Root + "/backup").c_str()));
    fb.SetSourceDir(HostToWindowsPath((g_Root + "/src").c_str()));
    if (restore)
      fb.ExecuteCFRestoreFiles();
    else
      fb.ExecuteCFBackupFiles();
    // Calls grow with the text, not without end.
    if (g_Calls > 200 * static_cast<int>(size) + 10000) std::abort();
  }
  std::error_code ec;
  fs::remove_all(g_Root + "/backup", ec);
  // Nothing else appeared in the root, and no temporary file stayed.
  if (CountEntries(g_Root) != before) std::abort();
  return 0;
}
