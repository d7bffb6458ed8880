// bench-libs: engine compactflash
// The update-file reader against a plain copy, and the command-list scanner against the loader.
//   bench_updatefile reader <folder>    update files of 25.6 and 256 MiB (an image, 1 000 system
//                                       records, two files sections of 64 files, 1 128 files in all):
//                                       Open, GetTotalSize and every extractor into a fresh folder
//                                       in one tree write (made durable at its end, as the remote
//                                       install runs it), against cp of the same file (best of
//                                       three runs each); beside it cp followed by "sync -f" of
//                                       the folder, a copy made durable as the reader's files are
//   bench_updatefile scanner <folder>   lists of 1 000 to 100 000 lines (Downloads, nested
//                                       Includes): GetModuleList and ScanXCLFileTarget against
//                                       LoadCommandFile on the same lists
// Prints MB/s (10^6 bytes of update file per second) or lines/s and the ratio to the reference.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compactflash/jtupdatefile.h"
#include "engine/run/ilmanager.h"
#include "engine/scan/xclscanner.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Processor seconds (user and system) of this process so far: the program's own work, which the
// load of other programs on the machine changes less than the wall time.
double ProcessorSeconds() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Put32(std::string& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b += static_cast<char>(v >> s);
}
void Field(std::string& b, const std::string& text, size_t size) {
  std::string f(size, '\0');
  std::memcpy(&f[0], text.data(), std::min(text.size(), size));
  b += f;
}
std::string Filler(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 13 + (i >> 10));
  return s;
}

// An update file of about 'kib' KiB: half image, a quarter in 1 000 system records, an eighth in
// each of two files sections (64 files each).
void MakeUpdateFile(const std::string& path, size_t kib) {
  const size_t total = kib << 10;
  std::vector<std::string> sections;
  std::string version;
  Field(version, "/SYSSWVERSION", 14);
  Field(version, "V2.90", 18);
  Field(version, "/sys/jtos.img", 50);
  Field(version, "C:\\QVM", 32);
  Field(version, "C:\\SYS", 42);
  sections.push_back(version);
  std::string image;
  Field(image, "/ImageSection", 32);
  Put32(image, static_cast<uint32_t>(total / 2));
  image += std::string(8, '\0') + Filler(total / 2, 1);
  sections.push_back(image);
  std::string system;
  Field(system, "/SystemSection", 40);
  for (int i = 0; i < 1000; ++i) {
    Field(system, "sys" + std::to_string(i) + ".bin", 40);
    Put32(system, static_cast<uint32_t>(total / 4 / 1000));
    system += Filler(total / 4 / 1000, i);
  }
  sections.push_back(system);
  for (int k = 0; k < 2; ++k) {
    std::string files;
    Field(files, "/Files", 40);
    Field(files, k ? "C:\\web\\b" : "C:\\web\\a", 128);
    for (int i = 0; i < 64; ++i) {
      Field(files, "f" + std::to_string(i) + ".dat", 40);
      Put32(files, static_cast<uint32_t>(total / 8 / 64));
      files += Filler(total / 8 / 64, i + k);
    }
    sections.push_back(files);
  }
  std::string head(32, '\0');
  head[0] = 0x2B;
  head[1] = static_cast<char>(0x97);
  head[2] = 18;
  head[13] = static_cast<char>(sections.size());
  uint32_t at = static_cast<uint32_t>(32 + 4 * (sections.size() + 1));
  std::string table;
  for (auto& s : sections) {
    while (s.size() % 4) s += '\0';
    Put32(table, at);
    at += static_cast<uint32_t>(s.size());
  }
  Put32(table, at);
  for (int i = 0; i < 4; ++i) head[14 + i] = static_cast<char>(at >> (24 - 8 * i));
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(head.data(), 1, head.size(), f);
  std::fwrite(table.data(), 1, table.size(), f);
  for (const auto& s : sections) std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
}

long long FileSize(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

int Reader(const std::string& folder) {
  for (size_t kib : {26214, 262144}) {
    const std::string file = folder + "/upd" + std::to_string(kib) + ".qv";
    const std::string out = folder + "/out" + std::to_string(kib);
    MakeUpdateFile(file, kib);
    const double bytes = static_cast<double>(FileSize(file));
    double tReader = 1e9, tCopy = 1e9, tCopySync = 1e9, tFlush = 0, cpuReader = 1e9;
    int records = 0;
    for (int run = 0; run < 3; ++run) {
      std::system(("rm -rf '" + out + "' '" + folder + "/copy.qv' && mkdir -p '" + out + "' && sync").c_str());
      auto t0 = Clock::now();
      const double cpu0 = ProcessorSeconds();
      // One tree write over the extraction, as its callers run it (made durable at its end).
      CTreeWrite tree;
      CJTUpdateFile reader;
      if (!reader.Open(HostToWindowsPath(file.c_str()))) return 1;
      const int total = reader.GetTotalSize();
      const CString target = HostToWindowsPath(out.c_str());
      CStringArray names;
      reader.ExtractImage(target);
      reader.ExtractModuleSection(target);
      reader.ExtractSysRomModules(target, names);
      reader.ExtractSystemSection(target);
      reader.ExtractFiles(target);
      reader.Close();
      const auto tWritten = Clock::now();
      if (!tree.Finish()) return 3;
      cpuReader = std::min(cpuReader, ProcessorSeconds() - cpu0);
      if (Seconds(t0) < tReader) {
        tReader = Seconds(t0);
        tFlush = Seconds(tWritten);
      }
      if (reader.HasFailed() || total <= 0) return 2;
      records = reader.GetRecordCount();
      std::system("sync");
      // The anchor: the same bytes copied by cp (which flushes nothing; the reader's time includes
      // making its files durable).
      t0 = Clock::now();
      std::system(("cp '" + file + "' '" + folder + "/copy.qv'").c_str());
      tCopy = std::min(tCopy, Seconds(t0));
      // The durable copy: cp, then the folder's file system flushed.
      std::system(("rm -f '" + folder + "/copy.qv' && sync").c_str());
      t0 = Clock::now();
      std::system(("cp '" + file + "' '" + folder + "/copy.qv' && sync -f '" + folder + "'").c_str());
      tCopySync = std::min(tCopySync, Seconds(t0));
    }
    std::printf("%6.1f MiB: reader %.3f s (%.0f MB/s, %d records; %.3f s of it making the tree durable), cp %.3f s "
                "(%.0f MB/s), ratio (cp time / reader time) %.2f; cp + sync -f %.3f s, ratio %.2f; reader processor "
                "time %.3f s\n",
                kib / 1024.0, tReader, bytes / tReader / 1e6, records, tFlush, tCopy, bytes / tCopy / 1e6, tCopy / tReader,
                tCopySync, tCopySync / tReader, cpuReader);
    std::system(("rm -rf '" + out + "' '" + file + "' '" + folder + "/copy.qv'").c_str());
  }
  return 0;
}

// A list of 'lines' lines: Downloads of three modules, and every 100 lines an Include of a sub
// list that includes a second one (both of ten lines).
void MakeLists(const std::string& folder, int lines) {
  FILE* f = std::fopen((folder + "/main.xcl").c_str(), "wb");
  const char* modules[] = {"a.qv", "b.qv", "c.qv"};
  for (int i = 0; i < lines; ++i) {
    if (i % 100 == 99)
      std::fprintf(f, "Include \"sub\\inc1.xcl\"\r\n");
    else
      std::fprintf(f, "Download \"%s\", \"%s\"\r\n", modules[i % 3], i % 2 ? "ROM" : "SYSROM");
  }
  std::fclose(f);
}

int Scanner(const std::string& folder) {
  std::system(("mkdir -p '" + folder + "/sub'").c_str());
  for (const char* m : {"a.qv", "b.qv", "c.qv"}) {
    FILE* f = std::fopen((folder + "/" + m).c_str(), "wb");
    std::fwrite("\x2B\x97\x26", 1, 3, f);
    std::fclose(f);
  }
  for (int k = 1; k <= 2; ++k) {
    FILE* f = std::fopen((folder + "/sub/inc" + std::to_string(k) + ".xcl").c_str(), "wb");
    for (int i = 0; i < 9; ++i) std::fprintf(f, "Download \"..\\a.qv\", \"ROM\"\r\n");
    if (k == 1) std::fprintf(f, "Include \"inc2.xcl\"\r\n");
    std::fclose(f);
  }
  double ratio = 0;
  for (int lines : {1000, 10000, 100000}) {
    MakeLists(folder, lines);
    const CString list = HostToWindowsPath((folder + "/main.xcl").c_str());
    auto t0 = Clock::now();
    CXCLFileScanner scanner;
    scanner.SetFilePath(list);
    scanner.SetNoPrompt(1);
    TModuleInfoArray modules;
    scanner.GetModuleList(modules);
    CString update, name, version;
    int target = 0;
    DWORD system = 0, application = 0;
    scanner.ScanXCLFileTarget(list, update, target, name, version, system, application);
    const double tScan = Seconds(t0);
    t0 = Clock::now();
    CILManager loader;
    CStringArray loaded;
    loader.LoadCommandFile(list, HostToWindowsPath(folder.c_str()), XCL_LOAD_APPEND, &loaded);
    const double tLoad = Seconds(t0);
    ratio = tScan / tLoad;
    std::printf("%6d lines (%d modules): scanner %.3f s (%.0f lines/s), loader %.3f s (%.0f lines/s, %d lines)\n",
                lines, modules.GetSize(), tScan, lines / tScan, tLoad, lines / tLoad, loaded.GetSize());
  }
  std::printf("ratio at 100 000 lines (scanner time / loader time): %.2f\n", ratio);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s reader|scanner <folder>\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "reader") return Reader(argv[2]);
  if (mode == "scanner") return Scanner(argv[2]);
  return 2;
}
