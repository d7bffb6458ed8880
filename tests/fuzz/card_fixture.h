// The set-up of the fuzz targets that run CompactFlash commands on a card made of the input: a
// private root with a temporary folder and the card file (disk 0), the disk-image library of
// the build kept loaded, and the helpers that check what the command left in the root.
#pragma once
#include <dlfcn.h>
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

namespace fuzzcard {
namespace fs = std::filesystem;

// Makes the root from 'pattern' (mkdtemp form) once; the root's name.
inline const std::string& Root(const char* pattern) {
  static std::string root;
  if (!root.empty()) return root;
  std::string tmpl = pattern;
  if (!mkdtemp(tmpl.data())) std::abort();
  root = tmpl;
  fs::create_directories(root + "/tmp");
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  setenv("QAPT_DISKS", ("0=" + root + "/card").c_str(), 1);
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
  return root;
}

// The card: the bytes given, then zeros up to at least 4 MiB. FALSE when it cannot be written.
inline bool WriteCard(const std::string& root, const uint8_t* data, size_t size) {
  FILE* f = std::fopen((root + "/card").c_str(), "wb");
  if (!f) return false;
  std::fwrite(data, 1, size, f);
  if (size < (4u << 20)) {
    std::fseek(f, (4 << 20) - 1, SEEK_SET);
    std::fputc(0, f);
  }
  std::fclose(f);
  ReloadDiskTable();
  return true;
}

inline size_t CountEntries(const fs::path& p) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(p, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) ++n;
  return n;
}

}  // namespace fuzzcard
