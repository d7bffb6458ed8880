// fuzz-libs: engine
// The command-list loader on arbitrary list files: any line ends, blanks, Include lines naming the
// file itself or a second file made from the rest of the input, Menu lines; the load must end and never
// include a file inside itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/globals.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"

namespace {

std::string g_Folder;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

CString ToWin(const std::string& host) {
  std::string w = "C:" + host;
  for (char& c : w)
    if (c == '/') c = '\\';
  return CString(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_Folder.empty()) {
    char pattern[] = "/tmp/fuzz-listload-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 0;
    g_Folder = made;
    EngineSetOptions(FALSE, FALSE, TRUE);
  }
  // The first byte splits the input into the top list a.xcl and the second list b.xcl; the mode
  // comes from its low bits.
  if (size < 1) return 0;
  size_t split = 1 + (size > 1 ? data[0] % size : 0);
  if (split > size) split = size;
  WriteFile(g_Folder + "/a.xcl", data + 1, split - 1);
  WriteFile(g_Folder + "/b.xcl", data + split, size - split);
  g_BaseDirectory = ToWin(g_Folder);
  g_BaseDirectoryGiven = FALSE;
  CILManager m;
  int mode = (data[0] & 1) ? XCL_LOAD_RUN : XCL_LOAD_USERMODE;
  m.LoadCommandFile(ToWin(g_Folder + "/a.xcl"), ToWin(g_Folder), mode);
  // The two files can nest only as deep as the loader allows; no kept line is empty or longer
  // than the loader keeps.
  CString startA;
  startA.Format("@START@ \"%s\"", ToWin(g_Folder + "/a.xcl").GetString());
  int startsOfA = 0;
  const CStringArray& lines = m.GetRunLines();
  for (int i = 0; i < lines.GetSize(); ++i) {
    if (lines[i] == startA) ++startsOfA;
    if (lines[i].IsEmpty() || lines[i].GetLength() > 4096) __builtin_trap();
  }
  if (startsOfA > 1) __builtin_trap();  // a list never includes itself again
  return 0;
}
