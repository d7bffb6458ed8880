// bench-libs: diskimage platform outside_disksvc
// Saved images against general compressors, and the disk service against direct access.
//   bench_diskimage_save save <folder> [MiB]   a card of mixed data and one of zeros: save at
//                                              levels 2 and 3, restore, and gzip -1/-6, zstd -1
//   bench_diskimage_save service <folder> [MiB] reads and writes through the disk service and
//                                              directly on the same file
// Prints MB/s (10^6 bytes of card per second) and the size ratio (output / card).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "diskimage/diskfunc.h"
#include "diskimage/diskimage_api.h"
#include "diskimage/intfserver.h"
#include "outside/disksvc/disksvc.h"
#include "platform/rawdisk.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Each byte becomes one UTF-16 unit with no decoding, so the folder name has to be plain ASCII.
std::u16string W(const std::string& s) {
  std::u16string w;
  for (unsigned char c : s) w.push_back(c);
  return w;
}
// Expects an absolute host path: /tmp/b/card.zp2 becomes C:\tmp\b\card.zp2.
std::string Win(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return "C:" + p;
}
// Gives -1 when the file cannot be read by stat, so a missing output shows as a negative ratio
// instead of stopping the run.
long long FileSize(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}
// Ends the whole process on a nonzero result, so the statements after a failed step, including the
// removal of the card files, do not run.
void Check(int r, const char* what) {
  if (r != 0) {
    std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(r));
    std::exit(1);
  }
}

// Mixed content in 1 MiB pieces: random bytes, text, zeros, blank runs and a sparse table.
void MakeCard(const std::string& path, size_t mib, bool zeros) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<unsigned char> buf(1 << 20);
  // The fixed seed gives the same card on every run, which keeps the ratios comparable between
  // runs.
  std::mt19937 g(42);
  const char* words[] = {"controller ", "module ", "transfer ", "value=", "0x1F ", "station\r\n", "card ", "PLC "};
  for (size_t m = 0; m < mib; ++m) {
    // The five kinds take turns by piece number, so a mixed card needs at least 5 MiB to hold them
    // all. With zeros set, each piece is kind 2.
    const int kind = zeros ? 2 : static_cast<int>(m % 5);
    switch (kind) {
      case 0:
        for (auto& b : buf) b = static_cast<unsigned char>(g());
        break;
      case 1: {
        size_t o = 0;
        while (o < buf.size()) {
          const char* w = words[g() % 8];
          // The last word is cut where the buffer ends, so the text piece is exactly 1 MiB too.
          for (; *w && o < buf.size(); ++w) buf[o++] = static_cast<unsigned char>(*w);
        }
        break;
      }
      case 2: std::memset(buf.data(), 0, buf.size()); break;
      case 3: std::memset(buf.data(), ' ', buf.size()); break;
      case 4:
        // In each 64 bytes the first 8 hold values from 0 to 15 and the other 56 are zero.
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = (i % 64 < 8) ? static_cast<unsigned char>(g() % 16) : 0;
        break;
    }
    std::fwrite(buf.data(), 1, buf.size(), f);
  }
  std::fclose(f);
}

// The time includes starting the shell and the tool. A nonzero exit, for example when the tool is
// not installed, drops the row without ending the benchmark. The paths stand in single quotes, so
// they must not contain one.
void Tool(const char* name, const std::string& cmd, const std::string& in, const std::string& out, double mb) {
  auto t0 = Clock::now();
  if (std::system((cmd + " < '" + in + "' > '" + out + "'").c_str()) != 0) return;
  const double s = Seconds(t0);
  std::printf("  %-12s compress %8.1f MB/s  ratio %.4f\n", name, mb / s, static_cast<double>(FileSize(out)) / (mb * 1e6));
  std::remove(out.c_str());
}

void SaveBench(const std::string& dir, size_t mib) {
  // Converts MiB to units of 10^6 bytes: 1024 MiB are about 1073.7 MB.
  const double mb = static_cast<double>(mib) * 1048576.0 / 1e6;
  for (bool zeros : {false, true}) {
    const std::string card = dir + "/card.raw", back = dir + "/back.raw";
    MakeCard(card, mib, zeros);
    // The restore target gets the same size as the card, so there is room for all of it.
    MakeCard(back, mib, true);
    // Disk 0 is the card to save and disk 1 the restore target; the open and restore calls below
    // use these numbers.
    setenv("QAPT_DISKS", ("0=" + card + ",fixed;1=" + back + ",fixed").c_str(), 1);
    std::printf("%s card, %zu MiB\n", zeros ? "zero-filled" : "mixed", mib);
    for (int level : {2, 3}) {
      Check(DI_Initialize(), "initialize");
      DI_SetImageClean(FALSE);
      Check(DI_OpenDiskImage(0, FALSE, TRUE), "open");
      const std::string image = dir + "/card.zp2";
      const std::u16string wimage = W(Win(image));
      // The clock starts after the open and is read before the close, so only the save itself is
      // counted.
      auto t0 = Clock::now();
      Check(DI_SaveDiskImage(wimage.c_str(), level, TRUE), "save");
      const double save = Seconds(t0);
      Check(DI_CloseDiskImage(), "close");
      t0 = Clock::now();
      Check(DI_RestoreDiskImage(1, TRUE, wimage.c_str()), "restore");
      const double restore = Seconds(t0);
      DI_Deinitialize();
      // The image holds the disk's whole cylinders (its sector count is in the header).
      unsigned char header[32] = {};
      if (FILE* h = std::fopen(image.c_str(), "rb")) {
        // A short read clears the header again, which leaves the sector count at 0 and reports a
        // mismatch.
        if (std::fread(header, 1, sizeof header, h) != sizeof header) std::memset(header, 0, sizeof header);
        std::fclose(h);
      }
      unsigned long long sectors = 0;
      // Bytes 12 to 15 hold the count with the lowest byte first: 00 00 20 00 gives 0x200000 =
      // 2097152 sectors, or 1 GiB at 512 bytes each.
      for (int i = 0; i < 4; ++i) sectors |= static_cast<unsigned long long>(header[12 + i]) << (8 * i);
      const std::string n = std::to_string(sectors * 512);
      // Only the sectors held in the image are compared, because card bytes after the last whole
      // cylinder are not restored. The test for zero sectors comes first, since comparing 0 bytes
      // would count as equal.
      const bool same = sectors && std::system(("cmp -s -n " + n + " '" + card + "' '" + back + "'").c_str()) == 0;
      std::printf("  level %d     save %8.1f MB/s  ratio %.4f  restore %8.1f MB/s%s\n", level, mb / save,
                  static_cast<double>(FileSize(image)) / (mb * 1e6), mb / restore, same ? "" : "  (MISMATCH)");
      // With BENCH_KEEP set, a mismatch stops here with exit code 3, before the removals, so the
      // card, the restored disk and the image stay for inspection.
      if (!same && std::getenv("BENCH_KEEP")) std::exit(3);
      std::remove(image.c_str());
    }
    Tool("gzip -1", "gzip -1 -c", card, dir + "/card.gz", mb);
    Tool("gzip -6", "gzip -6 -c", card, dir + "/card.gz", mb);
    Tool("zstd -1", "zstd -1 -q -c", card, dir + "/card.zst", mb);
    std::remove(card.c_str());
    std::remove(back.c_str());
  }
}

void ServiceBench(const std::string& dir, size_t mib) {
  const std::string disk = dir + "/svc.raw";
  // The file has its full size before timing starts, so the writes below replace existing bytes
  // and do not extend it.
  MakeCard(disk, mib, true);
  setenv("QAPT_DISKS", ("0=" + disk + ",fixed").c_str(), 1);
  setenv("QAPT_SERVICE_TABLE", "/nonexistent/services.txt", 1);
  // Has to follow the setenv calls and come before the host starts, so that disk 0 is the new
  // file.
  ReloadDiskTable();
  const double mb = static_cast<double>(mib) * 1048576.0 / 1e6;
  const DWORD chunk = 1 << 20;
  std::vector<unsigned char> buf(chunk, 0x5A);

  CDiskServiceHost host;
  if (!host.Start(CDiskServiceHost::Options{})) {
    std::fprintf(stderr, "service start failed: %u\n", GetLastError());
    return;
  }
  std::atomic<bool> stop{false};
  // The thread uses host and stop by reference, so it must be joined before either goes out of
  // scope.
  std::thread serving([&] { host.Run(stop); });
  {
    CIntfServer client;
    if (!client.OpenDisk(0, FALSE, FALSE, nullptr)) {
      // No return here: leaving with the thread still joinable would terminate the program, so
      // control falls through to the stop and join below.
      std::fprintf(stderr, "service open failed: %u\n", GetLastError());
    } else {
      auto t0 = Clock::now();
      for (size_t m = 0; m < mib; ++m) {
        // The length is passed by pointer, so it is set afresh for each call.
        DWORD n = chunk;
        client.WriteSectors(buf.data(), &n, static_cast<ULONGLONG>(m) * chunk);
      }
      const double w = Seconds(t0);
      t0 = Clock::now();
      for (size_t m = 0; m < mib; ++m) {
        DWORD n = chunk;
        client.ReadSectors(buf.data(), &n, static_cast<ULONGLONG>(m) * chunk);
      }
      const double r = Seconds(t0);
      client.CloseDisk();
      std::printf("service   write %8.1f MB/s  read %8.1f MB/s  (%u commands)\n", mb / w, mb / r,
                  host.CommandsServed());
    }
  }
  // The client's scope has ended by now, so its destructor ran while the host was still serving.
  stop = true;
  serving.join();

  // Direct access begins only after the service thread has ended, so the two do not compete for
  // the file. It uses the same chunk size and offsets as the service loops.
  CIntfDiskFile direct;
  if (!direct.OpenDisk(0, FALSE, FALSE, nullptr)) {
    std::fprintf(stderr, "direct open failed: %u\n", GetLastError());
    return;
  }
  auto t0 = Clock::now();
  for (size_t m = 0; m < mib; ++m) {
    DWORD n = chunk;
    direct.WriteSectors(buf.data(), &n, static_cast<ULONGLONG>(m) * chunk);
  }
  const double w = Seconds(t0);
  t0 = Clock::now();
  for (size_t m = 0; m < mib; ++m) {
    DWORD n = chunk;
    direct.ReadSectors(buf.data(), &n, static_cast<ULONGLONG>(m) * chunk);
  }
  const double r = Seconds(t0);
  direct.CloseDisk();
  std::printf("direct    write %8.1f MB/s  read %8.1f MB/s\n", mb / w, mb / r);
  std::remove(disk.c_str());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s save|service <folder> [MiB]\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1], dir = argv[2];
  // Without a size argument the card is 1024 MiB.
  const size_t mib = argc > 3 ? static_cast<size_t>(std::atoi(argv[3])) : 1024;
  if (what == "save") SaveBench(dir, mib);
  else if (what == "service") ServiceBench(dir, mib);
  else return 2;
  return 0;
}
