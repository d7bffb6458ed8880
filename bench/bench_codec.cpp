// bench-libs: diskimage platform
// The image codec alone on a mixed card held in memory, against gzip on the same bytes in the
// same run: compress and restore speed (MB/s of card, 10^6 bytes per second) and size ratio
// (output / card). The coded bytes' digest is printed so runs of different builds can be
// compared for identical output. The last rows give the seconds and the ratio to gzip -1 (run it
// at two sizes, e.g. 26 and 256 MiB, to see how the cost grows).
//   bench_codec [MiB] [folder for gzip's files]     (default 256 MiB, $TMPDIR)
//   bench_codec kinds [MiB]                          each kind of piece alone (block callbacks,
//                                                    default 8 MiB each): where the time goes
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "diskimage/codec.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The mixed card of bench_diskimage_save: 1 MiB pieces of random bytes, text, zeros, blank
// runs and a sparse table.
// 'only' >= 0 makes every piece of that kind.
std::vector<unsigned char> MakeCard(size_t mib, int only = -1) {
  std::vector<unsigned char> card(mib << 20);
  std::mt19937 g(42);
  const char* words[] = {"controller ", "module ", "transfer ", "value=", "0x1F ", "station\r\n", "card ", "PLC "};
  for (size_t m = 0; m < mib; ++m) {
    unsigned char* buf = card.data() + (m << 20);
    const size_t n = size_t{1} << 20;
    switch (only >= 0 ? only : static_cast<int>(m % 5)) {
      case 0:
        for (size_t i = 0; i < n; ++i) buf[i] = static_cast<unsigned char>(g());
        break;
      case 1: {
        size_t o = 0;
        while (o < n) {
          const char* w = words[g() % 8];
          for (; *w && o < n; ++w) buf[o++] = static_cast<unsigned char>(*w);
        }
        break;
      }
      case 2: std::memset(buf, 0, n); break;
      case 3: std::memset(buf, ' ', n); break;
      case 4:
        for (size_t i = 0; i < n; ++i) buf[i] = (i % 64 < 8) ? static_cast<unsigned char>(g() % 16) : 0;
        break;
    }
  }
  return card;
}

struct Pipe {
  const unsigned char* in;
  size_t inLen, pos = 0;
  std::vector<unsigned char>* out;
};
int Read(void* u) {
  auto* p = static_cast<Pipe*>(u);
  return p->pos < p->inLen ? p->in[p->pos++] : -1;
}
int Write(void* u, BYTE b) {
  static_cast<Pipe*>(u)->out->push_back(b);
  return 0;
}
long ReadBlock(void* u, BYTE* p, size_t room) {
  auto* pipe = static_cast<Pipe*>(u);
  const size_t n = std::min(room, pipe->inLen - pipe->pos);
  std::memcpy(p, pipe->in + pipe->pos, n);
  pipe->pos += n;
  return static_cast<long>(n);
}
int WriteBlock(void* u, const BYTE* p, size_t n) {
  static_cast<Pipe*>(u)->out->insert(static_cast<Pipe*>(u)->out->end(), p, p + n);
  return 0;
}

uint64_t Fnv1a(const std::vector<unsigned char>& v) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char b : v) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

long long FileSize(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// gzip's compress and restore seconds of the card file (negative when gzip failed).
std::pair<double, double> Gzip(const char* level, const std::string& card, const std::string& dir, double mb) {
  const std::string gz = dir + "/bench_codec.gz", back = dir + "/bench_codec.back";
  auto t0 = Clock::now();
  if (std::system(("gzip " + std::string(level) + " -c < '" + card + "' > '" + gz + "'").c_str()) != 0) return {-1, -1};
  const double c = Seconds(t0);
  t0 = Clock::now();
  if (std::system(("gzip -d -c < '" + gz + "' > '" + back + "'").c_str()) != 0) return {-1, -1};
  const double d = Seconds(t0);
  std::printf("  gzip %s                  compress %7.1f MB/s  ratio %.4f  restore %7.1f MB/s\n", level, mb / c,
              static_cast<double>(FileSize(gz)) / (mb * 1e6), mb / d);
  std::remove(gz.c_str());
  std::remove(back.c_str());
  return {c, d};
}
}  // namespace

// Compress and restore one card through the block callbacks; prints one line.
bool RunBlocks(const char* name, const std::vector<unsigned char>& card, int level) {
  const double mb = static_cast<double>(card.size()) / 1e6;
  TStreamHeader h;
  InitStreamHeader(h, level, card.size());
  std::vector<unsigned char> z, back;
  z.reserve(card.size() + card.size() / 4);
  back.reserve(card.size());
  Pipe c{card.data(), card.size(), 0, &z};
  auto t0 = Clock::now();
  if (!CompressBlocks(h, ReadBlock, WriteBlock, &c)) return false;
  const double cs = Seconds(t0);
  Pipe d{z.data(), z.size(), 0, &back};
  t0 = Clock::now();
  if (!DecompressBlocks(h, ReadBlock, WriteBlock, &d, nullptr)) return false;
  const double ds = Seconds(t0);
  std::printf("  %-7s level %d  compress %7.1f MB/s  ratio %.4f  restore %7.1f MB/s  digest %016llx%s\n", name, level,
              mb / cs, static_cast<double>(z.size()) / (mb * 1e6), mb / ds,
              static_cast<unsigned long long>(Fnv1a(z)), back == card ? "" : "  (MISMATCH)");
  return true;
}

int Kinds(size_t mib) {
  const char* names[] = {"random", "text", "zeros", "blanks", "sparse"};
  std::printf("each kind alone, %zu MiB\n", mib);
  for (int kind = 0; kind < 5; ++kind)
    for (int level : {2, 3})
      if (!RunBlocks(names[kind], MakeCard(mib, kind), level)) return 1;
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "kinds") == 0)
    return Kinds(argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 8);
  const size_t mib = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 256;
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = argc > 2 ? argv[2] : (tmp ? tmp : "/tmp");
  const std::vector<unsigned char> card = MakeCard(mib);
  const double mb = static_cast<double>(card.size()) / 1e6;
  std::printf("mixed card, %zu MiB\n", mib);
  // Byte callbacks (one call per byte), block callbacks on the calling thread alone, and block
  // callbacks as the image save and restore use them (match finders on threads beside the
  // caller when the machine has the processors).
  enum Mode { kBytes, kBlocksOneThread, kBlocks };
  const char* modeNames[] = {"bytes", "blocks, 1 thread", "blocks"};
  double seconds[3][2][2] = {};  // mode, level 2/3, compress/restore
  for (Mode mode : {kBytes, kBlocksOneThread, kBlocks}) {
    for (int level : {2, 3}) {
      TStreamHeader h;
      InitStreamHeader(h, level, card.size());
      std::vector<unsigned char> z, back;
      z.reserve(card.size() / 2);
      back.reserve(card.size());
      Pipe c{card.data(), card.size(), 0, &z};
      auto t0 = Clock::now();
      const BOOL packed = mode == kBytes            ? CompressStream(h, Read, Write, &c)
                          : mode == kBlocksOneThread ? CompressBlocksOn(h, ReadBlock, WriteBlock, &c, 0)
                                                     : CompressBlocks(h, ReadBlock, WriteBlock, &c);
      if (!packed) return 1;
      const double cs = Seconds(t0);
      Pipe d{z.data(), z.size(), 0, &back};
      t0 = Clock::now();
      const BOOL unpacked =
          mode == kBytes ? DecompressStream(h, Read, Write, &d) : DecompressBlocks(h, ReadBlock, WriteBlock, &d, nullptr);
      if (!unpacked) return 1;
      const double ds = Seconds(t0);
      seconds[mode][level - 2][0] = cs;
      seconds[mode][level - 2][1] = ds;
      std::printf("  level %d %-16s compress %7.1f MB/s  ratio %.4f  restore %7.1f MB/s  digest %016llx%s\n", level,
                  modeNames[mode], mb / cs, static_cast<double>(z.size()) / (mb * 1e6), mb / ds,
                  static_cast<unsigned long long>(Fnv1a(z)), back == card ? "" : "  (MISMATCH)");
    }
  }
  const std::string path = dir + "/bench_codec.raw";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    const bool ok = std::fwrite(card.data(), 1, card.size(), f) == card.size();
    std::fclose(f);
    if (ok) {
      const auto fast = Gzip("-1", path, dir, mb);
      Gzip("-6", path, dir, mb);
      // The rows to compare: the codec as the image save and restore run it, and on one thread,
      // against gzip -1 of the same card (ratio: gzip's time / the codec's, above 1 faster).
      if (fast.first > 0)
        for (Mode mode : {kBlocksOneThread, kBlocks})
          for (int level : {2, 3})
            std::printf("  %zu MiB level %d %-16s compress %6.2fs gzip -1 %6.2fs ratio %5.2f | restore %6.2fs "
                        "gzip -d %6.2fs ratio %5.2f\n",
                        mib, level, modeNames[mode], seconds[mode][level - 2][0], fast.first,
                        fast.first / seconds[mode][level - 2][0], seconds[mode][level - 2][1], fast.second,
                        fast.second / seconds[mode][level - 2][1]);
    }
    std::remove(path.c_str());
  }
  return 0;
}
