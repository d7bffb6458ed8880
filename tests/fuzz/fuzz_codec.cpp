// fuzz-libs: diskimage platform
// The image decoder on arbitrary streams: a header (either form) then coded data, through the
// byte callbacks, and through the block callbacks with the decoder on the calling thread and
// on a thread of its own, which must agree with each other byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diskimage/codec.h"

namespace {
constexpr size_t kMostOut = size_t{1} << 22;

struct Src {
  const uint8_t* p;
  size_t n, pos;
  size_t written;
  std::vector<uint8_t> out;
};
int Rd(void* u) {
  auto* s = static_cast<Src*>(u);
  return s->pos < s->n ? s->p[s->pos++] : -1;
}
int Wr(void* u, BYTE) {
  auto* s = static_cast<Src*>(u);
  return ++s->written > kMostOut ? -1 : 0;
}
// Blocks of varying length taken from the data itself, so both block readers see odd cuts.
long RdBlock(void* u, BYTE* p, size_t room) {
  auto* s = static_cast<Src*>(u);
  size_t n = s->n - s->pos;
  if (n > room) n = room;
  const size_t cut = 1 + (s->pos * 7919) % 5003;
  if (n > cut) n = cut;
  std::memcpy(p, s->p + s->pos, n);
  s->pos += n;
  return static_cast<long>(n);
}
int WrBlock(void* u, const BYTE* p, size_t n) {
  auto* s = static_cast<Src*>(u);
  if (s->out.size() + n > kMostOut) return -1;
  s->out.insert(s->out.end(), p, p + n);
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStreamHeader h;
  size_t used = 0;
  if (!DecodeStreamHeader(data, size, h, used)) return 0;
  Src s{data + used, size - used, 0, 0, {}};
  const BOOL bytes = DecompressStream(h, Rd, Wr, &s);
  Src alone{data + used, size - used, 0, 0, {}}, beside{data + used, size - used, 0, 0, {}};
  size_t unusedAlone = 0, unusedBeside = 0;
  const BOOL a = DecompressBlocksOn(h, RdBlock, WrBlock, &alone, &unusedAlone, false);
  const BOOL b = DecompressBlocksOn(h, RdBlock, WrBlock, &beside, &unusedBeside, true);
  // The output limit may end the block runs at another point than the byte run; a success
  // must be the same either way.
  if (a != b) abort();
  if (a) {
    if (!bytes || alone.out != beside.out || unusedAlone != unusedBeside) abort();
    if (alone.pos - unusedAlone != beside.pos - unusedBeside) abort();
  }
  return 0;
}
