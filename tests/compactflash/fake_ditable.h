// A recording table of disk-image functions: every call is written down with the engine's phase
// at that moment; results and the disk's answers come from the test.
#pragma once
#include <string>
#include <vector>

#include "compactflash/cfengine.h"

namespace cftest {

// Lets a test run the engine without a disk-image library. MakeFakeTable fills a function table
// with captureless lambdas, which as plain function pointers reach their state only through the
// global g_Fake. The test sets results there and points its engine member at the engine under
// test; the lambdas that go through Record append name, arguments and current phase to one call
// list. Some entries, such as DI_GetDiskInfo, answer without leaving a record. The test then reads
// order, arguments and phases back through Names, Calls and PhaseOf. g_Fake outlives a single
// test, so its contents stay until they are reset.
struct TFakeCall {
  std::string name;
  std::string args;
  int phase;
};

struct TFakeDisk {
  std::vector<TFakeCall> calls;
  // Borrowed, not owned. While it is null, Record notes phase -1 and cancelDuringCopy has no
  // effect.
  CCFEngine* engine = nullptr;
  long long size = 64 * 1048576ll;
  int openResult = 0;
  int createResult = 0;
  int copyResult = 0;
  int saveResult = 0;
  bool cancelDuringCopy = false;
  std::string formatInfo = "Format=FAT Type=16 OemName=WINDRIVR";

  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const auto& c : calls) n.push_back(c.name);
    return n;
  }
  // The calls whose name is given, "name(args)" each.
  std::vector<std::string> Calls(const std::string& name) const {
    std::vector<std::string> n;
    for (const auto& c : calls)
      if (c.name == name) n.push_back(c.name + "(" + c.args + ")");
    return n;
  }
  // Looks at the first call of that name only. -1 means either that there was no such call or that
  // it was recorded without an engine.
  int PhaseOf(const std::string& name) const {
    for (const auto& c : calls)
      if (c.name == name) return c.phase;
    return -1;
  }
};

inline TFakeDisk g_Fake;

// Keeps ASCII and writes one '?' for each code unit from 0x80 up, so recorded arguments compare as
// plain strings. A null pointer gives an empty string.
inline std::string U8(LPCWSTR w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w < 0x80 ? *w : '?');
  return s;
}

// The phase has to be read during the call, because the engine has moved on by the time the test
// looks at the list.
inline void Record(const char* name, const std::string& args = std::string()) {
  g_Fake.calls.push_back({name, args, g_Fake.engine ? g_Fake.engine->GetPhase() : -1});
}

// Widens byte by byte, so the text has to be ASCII. The string is newly allocated, and whoever
// receives it has to release it with SysFreeString.
inline BSTR MakeBstr(const std::string& s) {
  std::u16string w(s.begin(), s.end());
  return SysAllocString(w.c_str());
}

// The table starts out zeroed, so an entry without an assignment here would be a null pointer.
// Setting loaded marks it as completely bound.
inline TDIFunctionTable MakeFakeTable() {
  TDIFunctionTable t{};
  t.loaded = 1;
  t.DI_Initialize = [] { Record("Initialize"); return 0; };
  t.DI_Deinitialize = [] { Record("Deinitialize"); };
  t.DI_GetImageFilename = []() -> BSTR { return nullptr; };
  t.DI_SetImageFilename = [](LPCWSTR n) { Record("SetImageFilename", U8(n)); };
  t.DI_GetImageService = [] { return BOOL(FALSE); };
  t.DI_SetImageService = [](BOOL) { return BOOL(TRUE); };
  t.DI_GetImageClean = [] { return BOOL(FALSE); };
  t.DI_SetImageClean = [](BOOL c) { Record("SetImageClean", std::to_string(c)); return BOOL(TRUE); };
  t.DI_ProgressFuncReset = [] { Record("ProgressFuncReset"); };
  // A fixed value that a test can recognise when it comes back through the engine's progress
  // query.
  t.DI_ProgressFunc = [](BOOL) { return 42; };
  t.DI_SetDiskGeometry = [](int h, int s, int b) {
    Record("SetDiskGeometry", std::to_string(h) + "," + std::to_string(s) + "," + std::to_string(b));
    return 0;
  };
  t.DI_GetDiskNumList = [](int*, int) { return 0; };
  // Writes only the medium, mask, size and partition count, each if its pointer is given. The
  // other outputs keep what the caller put there.
  t.DI_GetDiskInfo = [](int*, int* media, int* mask, LONGLONG* size, int*, int*, int*, int* parts) {
    if (media) *media = 11;
    if (mask) *mask = 0;
    if (size) *size = g_Fake.size;
    if (parts) *parts = 0;
    return 0;
  };
  t.DI_GetDiskDeviceInfo = [](int* bus, int*, BSTR* text) {
    if (bus) *bus = 7;
    if (text) *text = MakeBstr("Vendor\nProduct\n");
    return 0;
  };
  t.DI_OpenDiskImage = [](int d, BOOL l, BOOL w) {
    Record("OpenDiskImage", std::to_string(d) + "," + std::to_string(l) + "," + std::to_string(w));
    return g_Fake.openResult;
  };
  // The size comes in two halves. The high one is widened before the shift, since shifting a
  // 32-bit value by 32 is undefined; hi 1 and lo 0 are recorded as 4294967296.
  t.DI_CreateDiskImage = [](int d, BOOL o, DWORD lo, DWORD hi, int boot) {
    Record("CreateDiskImage", std::to_string(d) + "," + std::to_string(o) + "," +
                                  std::to_string((static_cast<unsigned long long>(hi) << 32) | lo) + "," +
                                  std::to_string(boot));
    return g_Fake.createResult;
  };
  t.DI_RestoreDiskImage = [](int d, BOOL, LPCWSTR s) { Record("RestoreDiskImage", std::to_string(d) + "," + U8(s)); return 0; };
  t.DI_SaveDiskImage = [](LPCWSTR p, int mode, BOOL o) {
    Record("SaveDiskImage", U8(p) + "," + std::to_string(mode) + "," + std::to_string(o));
    return g_Fake.saveResult;
  };
  t.DI_CopyDiskImage = [](int) { return 0; };
  t.DI_FlushDiskImage = [] { Record("FlushDiskImage"); return 0; };
  t.DI_CloseDiskImage = [] { Record("CloseDiskImage"); return 0; };
  t.DI_CopyFilesToDiskImage = [](LPCWSTR spec, BOOL o, BOOL g) {
    Record("CopyFilesToDiskImage", U8(spec) + "," + std::to_string(o) + "," + std::to_string(g));
    if (g_Fake.cancelDuringCopy && g_Fake.engine) {
      // Cancels from inside the running copy, as a user would in the middle of it, and then fails
      // with ERROR_CANCELLED (1223) in the low word. This takes precedence over copyResult.
      g_Fake.engine->Cancel();
      return static_cast<int>(0x80080000u | 1223u);
    }
    return g_Fake.copyResult;
  };
  t.DI_GetPartitionInfo = [](int, int*, LONGLONG*, LONGLONG*) { return 0; };
  t.DI_GetVolumeInfo = [](int, int*, BSTR*, LONGLONG*, LONGLONG*) { return 0; };
  t.DI_GetVolumeFormatInfo = [](int, BSTR* text) {
    if (text) *text = MakeBstr(g_Fake.formatInfo);
    return 0;
  };
  t.DI_CheckVolume = [](int, int*, BSTR*) { return 0; };
  t.DI_SetCurrentVolumeDir = [](int, LPCWSTR) { return 0; };
  t.DI_GetCurrentVolumeDir = [](int, BSTR*) { return 0; };
  // The low word is ERROR_NO_MORE_FILES (18), so a directory walk over the fake ends at its first
  // step.
  t.DI_FindNextVolumeDirEntry = [](int, BOOL, int, BSTR*, int*) { return static_cast<int>(0x80080000u | 18u); };
  t.DI_GetVolumeDirEntryInfo = [](int, LPCWSTR, int*, LONGLONG*, FILETIME*, FILETIME*, FILETIME*) { return 0; };
  t.DI_CreateVolumeDir = [](int, LPCWSTR) { return 0; };
  t.DI_DeleteVolumeDir = [](int, LPCWSTR) { return 0; };
  t.DI_CopyFileToVolume = [](int, LPCWSTR, LPCWSTR, BOOL) { return 0; };
  t.DI_CopyFileFromVolume = [](int, LPCWSTR, LPCWSTR, BOOL) { return 0; };
  t.DI_DeleteVolumeFile = [](int, LPCWSTR) { return 0; };
  t.DI_PresetPartitionSize = [](int i, DWORD lo, DWORD hi) {
    Record("PresetPartitionSize", std::to_string(i) + "," + std::to_string((static_cast<unsigned long long>(hi) << 32) | lo));
  };
  t.DI_PresetVolumeName = [](int i, LPCWSTR n) { Record("PresetVolumeName", std::to_string(i) + "," + U8(n)); };
  t.DI_PresetVolumeUndefinedConf = [](int) {};
  t.DI_PresetVolumeFatConf = [](int i, BOOL d, BOOL l, BOOL f32, int fats, int cluster, int root) {
    Record("PresetVolumeFatConf", std::to_string(i) + "," + std::to_string(d) + "," + std::to_string(l) + "," +
                                      std::to_string(f32) + "," + std::to_string(fats) + "," +
                                      std::to_string(cluster) + "," + std::to_string(root));
  };
  t.DI_AdjustLoaderCode = [](int slot, LPCWSTR file, LPCWSTR, LPCWSTR) {
    Record("AdjustLoaderCode", std::to_string(slot) + "," + U8(file));
    return 0;
  };
  return t;
}

}  // namespace cftest
