// Test harness for the disk-image library: the library loaded by name from the binary folder
// with its functions fetched into a table (as the program does), a scratch folder, wide text,
// and a runner for the oracle tools.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diskimage/diskimage_api.h"
#include "tests/support/testfolder.h"

namespace ditest {

namespace fs = std::filesystem;

// The table of functions, in the order the program binds them.
struct TFunctions {
// Each member carries the exact name of the exported function, which lets DI_GET use one name for
// both symbol and member. The null start value lets TearDown test a pointer even when loading
// failed.
#define DI_FN(n) PFN_##n n = nullptr;
  // Keep this list in step with the DI_GET list below: a function named only here stays null and
  // is not reported as missing.
  DI_FN(DI_Initialize) DI_FN(DI_Deinitialize) DI_FN(DI_GetImageFilename) DI_FN(DI_SetImageFilename)
  DI_FN(DI_GetImageService) DI_FN(DI_SetImageService) DI_FN(DI_GetImageClean) DI_FN(DI_SetImageClean)
  DI_FN(DI_ProgressFuncReset) DI_FN(DI_ProgressFunc) DI_FN(DI_SetDiskGeometry) DI_FN(DI_GetDiskNumList)
  DI_FN(DI_GetDiskInfo) DI_FN(DI_GetDiskDeviceInfo) DI_FN(DI_OpenDiskImage) DI_FN(DI_CreateDiskImage)
  DI_FN(DI_RestoreDiskImage) DI_FN(DI_SaveDiskImage) DI_FN(DI_CopyDiskImage) DI_FN(DI_FlushDiskImage)
  DI_FN(DI_CloseDiskImage) DI_FN(DI_CopyFilesToDiskImage) DI_FN(DI_GetPartitionInfo) DI_FN(DI_GetVolumeInfo)
  DI_FN(DI_GetVolumeFormatInfo) DI_FN(DI_CheckVolume) DI_FN(DI_SetCurrentVolumeDir) DI_FN(DI_GetCurrentVolumeDir)
  DI_FN(DI_FindNextVolumeDirEntry) DI_FN(DI_GetVolumeDirEntryInfo) DI_FN(DI_CreateVolumeDir)
  DI_FN(DI_DeleteVolumeDir) DI_FN(DI_CopyFileToVolume) DI_FN(DI_CopyFileFromVolume) DI_FN(DI_DeleteVolumeFile)
  DI_FN(DI_PresetPartitionSize) DI_FN(DI_PresetVolumeName) DI_FN(DI_PresetVolumeUndefinedConf)
  DI_FN(DI_PresetVolumeFatConf) DI_FN(DI_AdjustLoaderCode) DI_FN(DI_PresetVolumePartition)
  DI_FN(DI_ReadVolumeFile) DI_FN(DI_CopyVolumeFiles) DI_FN(DI_OpenDiskDevice)
#undef DI_FN
};

// Returns the library handle, which the caller must close, or null with the loader's message in
// missing. Absent functions do not make it fail: their names are appended to missing and the
// handle is still returned, so callers check both.
inline void* LoadLibraryTable(TFunctions* t, std::string* missing) {
  const std::string path = std::string(PROJECT_BINARY_DIR) + "/bin/libQvDiskImage.so";
  // RTLD_NOW resolves the library's function references at once, so an unresolved one fails here
  // and not in the middle of a test.
  void* h = dlopen(path.c_str(), RTLD_NOW);
  if (!h) {
    *missing = dlerror();
    return nullptr;
  }
// The address is copied bytewise because dlsym returns an object pointer and the member is a
// function pointer. The null of a missing symbol is stored too.
#define DI_GET(n)                                                   \
  {                                                                 \
    void* p = dlsym(h, #n);                                         \
    std::memcpy(&t->n, &p, sizeof p);                               \
    if (!p) missing->append(#n " ");                                \
  }
  DI_GET(DI_Initialize) DI_GET(DI_Deinitialize) DI_GET(DI_GetImageFilename) DI_GET(DI_SetImageFilename)
  DI_GET(DI_GetImageService) DI_GET(DI_SetImageService) DI_GET(DI_GetImageClean) DI_GET(DI_SetImageClean)
  DI_GET(DI_ProgressFuncReset) DI_GET(DI_ProgressFunc) DI_GET(DI_SetDiskGeometry) DI_GET(DI_GetDiskNumList)
  DI_GET(DI_GetDiskInfo) DI_GET(DI_GetDiskDeviceInfo) DI_GET(DI_OpenDiskImage) DI_GET(DI_CreateDiskImage)
  DI_GET(DI_RestoreDiskImage) DI_GET(DI_SaveDiskImage) DI_GET(DI_CopyDiskImage) DI_GET(DI_FlushDiskImage)
  DI_GET(DI_CloseDiskImage) DI_GET(DI_CopyFilesToDiskImage) DI_GET(DI_GetPartitionInfo) DI_GET(DI_GetVolumeInfo)
  DI_GET(DI_GetVolumeFormatInfo) DI_GET(DI_CheckVolume) DI_GET(DI_SetCurrentVolumeDir) DI_GET(DI_GetCurrentVolumeDir)
  DI_GET(DI_FindNextVolumeDirEntry) DI_GET(DI_GetVolumeDirEntryInfo) DI_GET(DI_CreateVolumeDir)
  DI_GET(DI_DeleteVolumeDir) DI_GET(DI_CopyFileToVolume) DI_GET(DI_CopyFileFromVolume) DI_GET(DI_DeleteVolumeFile)
  DI_GET(DI_PresetPartitionSize) DI_GET(DI_PresetVolumeName) DI_GET(DI_PresetVolumeUndefinedConf)
  DI_GET(DI_PresetVolumeFatConf) DI_GET(DI_AdjustLoaderCode) DI_GET(DI_PresetVolumePartition)
  DI_GET(DI_ReadVolumeFile) DI_GET(DI_CopyVolumeFiles) DI_GET(DI_OpenDiskDevice)
#undef DI_GET
  return h;
}

// The first call only measures and the second converts. Passing the length explicitly keeps the
// terminator out of the count and lets embedded zeros through.
inline std::u16string W(const std::string& s) {
  std::u16string w;
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  w.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
// Null gives an empty string. The text is taken up to its first zero, so anything behind an
// embedded zero is dropped.
inline std::string U8(const char16_t* w) {
  if (!w) return {};
  std::u16string s(w);
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string r(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), r.data(), n, nullptr, nullptr);
  return r;
}
// Takes a system string and frees it.
inline std::string Take(BSTR b) {
  // The conversion makes a copy, so it has to come before the free; the caller must not use b
  // afterwards.
  std::string s = U8(b);
  SysFreeString(b);
  return s;
}

// The status is the exit code, or -1 when the command could not be started or did not exit
// normally, for example when a signal ended it.
struct TRun {
  int status;
  std::string out;
};
inline TRun Sh(const std::string& cmd) {
  TRun r{-1, {}};
  // The command goes through the shell, so callers quote their paths. In a sequence such as "a; b"
  // the added redirection covers only the last command.
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // Called after the output is read to its end, so the child cannot block on a full pipe while
  // this waits for it.
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
// An mtools command line that reads the images as they are (no geometry check), in UTF-8.
inline std::string Mtools(const std::string& args) { return "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + args; }

// Creates missing parent folders and replaces an existing file.
inline void WriteBytes(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}
// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;  // the whole buffer at once: card images are many MiB
  s << f.rdbuf();
  return s.str();
}
// The engine's sequence is fixed by the C++ standard, so a seed gives the same bytes on every run.
// Each byte is the low eight bits of one draw.
inline std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}
// Relative path -> content of every file below root; folders map to "<dir>".
inline std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> m;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    // Keys are relative to root, so the trees of two different folders can be compared directly.
    const std::string rel = fs::relative(e.path(), root).string();
    m[rel] = e.is_directory() ? std::string("<dir>") : ReadBytes(e.path());
  }
  return m;
}
// Windows form of a host path ("/a/b" -> "C:\a\b").
inline std::string Win(const fs::path& p) {
  // Expects an absolute path: a relative "x.img" would become "C:x.img", which has no root.
  std::string s = "C:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// Loads the library anew for each test and owns both the handle and the scratch folder. Derived
// tests call the functions through f.
class DiskTest : public ::testing::Test {
public:
  void SetUp() override {
    std::string missing;
    m_lib = LoadLibraryTable(&f, &missing);
    // A failed assertion here skips the test body, but TearDown still runs, which is why it checks
    // its pointers.
    ASSERT_NE(m_lib, nullptr) << missing;
    ASSERT_TRUE(missing.empty()) << "missing: " << missing;
    ASSERT_EQ(f.DI_Initialize(), 0);
    f.DI_SetImageClean(FALSE);
  }
  void TearDown() override {
    // Must run before dlclose, after which the pointers in f no longer lead to loaded code.
    if (f.DI_Deinitialize) f.DI_Deinitialize();
    // The environment belongs to the whole process, so a disk list set by one test would otherwise
    // reach the next.
    unsetenv("QAPT_DISKS");
    if (m_lib) dlclose(m_lib);
  }
  // Makes an image file: the name is set first, then the call uses disk number -1. The size
  // travels as two halves, so 5 GiB (0x140000000) is passed as low 0x40000000 and high 1.
  int Create(const fs::path& image, ULONGLONG size, int boot = 0) {
    const std::u16string n = W(Win(image));
    f.DI_SetImageFilename(n.c_str());
    return f.DI_CreateDiskImage(-1, TRUE, static_cast<DWORD>(size), static_cast<DWORD>(size >> 32), boot);
  }
  int Open(const fs::path& image) {
    // The named string keeps the buffer behind c_str() alive until both calls are done.
    const std::u16string n = W(Win(image));
    f.DI_SetImageFilename(n.c_str());
    return f.DI_OpenDiskImage(-1, FALSE, FALSE);
  }
  int CopySpec(const std::string& spec, BOOL overwrite = TRUE, BOOL goOn = FALSE) {
    const std::u16string s = W(spec);
    return f.DI_CopyFilesToDiskImage(s.c_str(), overwrite, goOn);
  }
  // Byte offset of the data of an image file made by the library (header and block map).
  static ULONGLONG ImageDataOffset(const fs::path& image) {
    std::ifstream in(image, std::ios::binary);
    // Zeroed so that a missing or short file leaves the length at 0 and the result at 32.
    char h[32] = {};
    in.read(h, 32);
    DWORD l;
    // The last four of the 32 header bytes give the length of the block map behind it. A map of
    // 256 bytes puts the data at 32 + 256 = 288.
    std::memcpy(&l, h + 28, 4);
    return 32 + l;
  }
  TFunctions f;
  // Has to stand before dir, which is initialized from it.
  testsupport::TestFolder m_folder{"qapt-ditest"};
  fs::path dir{m_folder.Host()};

private:
  void* m_lib = nullptr;
};

}  // namespace ditest
