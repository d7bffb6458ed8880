// fuzz-libs: diskimage platform
// The image decoder on arbitrary streams: a header (either form) then coded data.
#include <cstddef>
#include <cstdint>

#include "diskimage/codec.h"

namespace {
struct Src {
  const uint8_t* p;
  size_t n, pos;
  size_t written;
};
int Rd(void* u) {
  auto* s = static_cast<Src*>(u);
  return s->pos < s->n ? s->p[s->pos++] : -1;
}
int Wr(void* u, BYTE) {
  auto* s = static_cast<Src*>(u);
  return ++s->written > (1u << 22) ? -1 : 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStreamHeader h;
  size_t used = 0;
  if (!DecodeStreamHeader(data, size, h, used)) return 0;
  Src s{data + used, size - used, 0, 0};
  DecompressStream(h, Rd, Wr, &s);
  return 0;
}
