// fuzz-libs: compactflash
// The update-file reader over arbitrary files: every getter, the sizes and every extractor into a
// private folder. Nothing may be written outside the target folder, and no walk may run past
// the file.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compactflash/jtupdatefile.h"
#include "platform/paths.h"

namespace {

std::string g_Root;

void RemoveTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      if (e->d_type == DT_DIR)
        RemoveTree(child);
      else
        unlink(child.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

// The root holds only the input and the target folder.
void CheckRoot() {
  DIR* d = opendir(g_Root.c_str());
  if (!d) std::abort();
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != ".." && name != "in.qv" && name != "out") std::abort();
  }
  closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_Root.empty()) {
    char pattern[] = "/tmp/fuzz_updatefile-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_Root = pattern;
  }
  if (size > (1u << 20)) return 0;
  const std::string input = g_Root + "/in.qv";
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::string out = g_Root + "/out";
  RemoveTree(out);
  mkdir(out.c_str(), 0700);
  const CString inputWin = HostToWindowsPath(input.c_str());
  const CString outWin = HostToWindowsPath(out.c_str());

  IsJTUpdateFile(inputWin);
  CJTUpdateFile reader;
  if (reader.Open(inputWin)) {
    CString text;
    reader.GetSystemVersion(text);
    reader.GetImagePath(text);
    reader.GetModulePathPrefix(text);
    reader.GetSystemPathPrefix(text);
    reader.GetTotalSize();
    CStringArray names, extracted;
    reader.ListSysRomModules(names);
    reader.ExtractImage(outWin);
    reader.ExtractModuleSection(outWin);
    reader.ExtractSysRomModules(outWin, extracted);
    reader.ExtractSystemSection(outWin);
    reader.ExtractFiles(outWin);
    if (extracted.GetSize() > names.GetSize()) std::abort();
    reader.Close();
  }
  CheckRoot();
  return 0;
}
