// The image codec: round trips at both levels, the stream header forms, failure latching,
// vectors computed by the separate model in codec_model.py, and the pinned output of a mixed card.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "diskimage/codec.h"

namespace {

struct Pipe {
  const std::vector<BYTE>* in = nullptr;
  size_t pos = 0;
  std::vector<BYTE> out;
  long failReadAt = -1;   // read number that fails
  long failWriteAt = -1;  // write number that fails
  long reads = 0, writes = 0;
};

int ReadCb(void* u) {
  auto* p = static_cast<Pipe*>(u);
  if (p->failReadAt >= 0 && p->reads++ == p->failReadAt) return -1;
  if (p->pos >= p->in->size()) return -1;
  return (*p->in)[p->pos++];
}
int WriteCb(void* u, BYTE b) {
  auto* p = static_cast<Pipe*>(u);
  if (p->failWriteAt >= 0 && p->writes++ == p->failWriteAt) return -1;
  p->out.push_back(b);
  return 0;
}

bool Compress(const std::vector<BYTE>& data, int level, std::vector<BYTE>& z, TStreamHeader& h) {
  InitStreamHeader(h, level, data.size());
  Pipe p;
  p.in = &data;
  bool ok = CompressStream(h, ReadCb, WriteCb, &p);
  z = p.out;
  return ok;
}

bool Decompress(const TStreamHeader& h, const std::vector<BYTE>& z, std::vector<BYTE>& data) {
  Pipe p;
  p.in = &z;
  bool ok = DecompressStream(h, ReadCb, WriteCb, &p);
  data = p.out;
  return ok;
}

std::vector<BYTE> FromHex(const std::string& hex) {
  std::vector<BYTE> v;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) v.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return v;
}

std::vector<BYTE> Lfsr(size_t count) {
  unsigned v = 0xACE1;
  std::vector<BYTE> out;
  for (size_t i = 0; i < count; ++i) {
    unsigned b = 0;
    for (int k = 0; k < 8; ++k) {
      unsigned bit = ((v >> 0) ^ (v >> 2) ^ (v >> 3) ^ (v >> 5)) & 1;
      v = (v >> 1) | (bit << 15);
      b = (b << 1) | bit;
    }
    out.push_back(static_cast<BYTE>(b));
  }
  return out;
}

}  // namespace

TEST(Codec, RoundTripsAtBothLevels) {
  std::mt19937 rng(7);
  auto random = [&](size_t n) {
    std::vector<BYTE> v(n);
    for (auto& b : v) b = static_cast<BYTE>(rng());
    return v;
  };
  auto text = [&](size_t n) {
    std::vector<BYTE> v(n);
    const char* words[] = {"Download ", "\"C:\\a.qv\", ", "Coldstart\r\n", "    ", "\x00\x00\x00"};
    size_t i = 0;
    while (i < n) {
      const char* w = words[rng() % 5];
      for (size_t k = 0; w[k] && i < n; ++k) v[i++] = static_cast<BYTE>(w[k]);
      if (i < n && rng() % 7 == 0) v[i++] = static_cast<BYTE>(rng());
    }
    return v;
  };
  for (int level : {2, 3}) {
    TStreamHeader h;
    InitStreamHeader(h, level, 0);
    const size_t F = h.wMaxMatch, N = h.wWindow;
    std::vector<std::vector<BYTE>> inputs = {
        {}, {0x41}, {0x41, 0x42}, {1, 2, 3},
        std::vector<BYTE>(F - 1, 0x20), std::vector<BYTE>(F, 0x20), std::vector<BYTE>(F + 1, 0x20),
        std::vector<BYTE>(N - F, 7), std::vector<BYTE>(N, 0), std::vector<BYTE>(3 * N + 5, 0),
        random(F + 1), random(N + 3), random(70000), text(50000), Lfsr(40000),
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
      std::vector<BYTE> z, back;
      ASSERT_TRUE(Compress(inputs[i], level, z, h)) << "level " << level << " input " << i;
      ASSERT_TRUE(Decompress(h, z, back)) << "level " << level << " input " << i;
      EXPECT_EQ(back, inputs[i]) << "level " << level << " input " << i;
    }
  }
}

TEST(Codec, CompressesRepetitiveDataAndEmptyContent) {
  std::vector<BYTE> z, back;
  TStreamHeader h;
  ASSERT_TRUE(Compress({}, 2, z, h));
  EXPECT_TRUE(z.empty());  // seven padding bits complete no byte
  ASSERT_TRUE(Decompress(h, z, back));
  EXPECT_TRUE(back.empty());
  // 4096 blanks match the window's initial blanks from the first byte on.
  ASSERT_TRUE(Compress(std::vector<BYTE>(4096, 0x20), 3, z, h));
  EXPECT_LT(z.size(), 60u);
  ASSERT_TRUE(Compress(std::vector<BYTE>(1 << 20, 0), 2, z, h));
  EXPECT_LT(z.size(), 60000u);
}

TEST(Codec, MatchesTheReferenceModel) {
  struct { const char* name; std::string data; const char* hex; } cases[] = {
      {"literals through the initial tree", "ABCDEFGH", "090a0b0c0d0e0f10"},
      {"one match", "abcdefabcdefXY", "292a2b2c2d2ecb01480840"},
  };
  for (auto& c : cases) {
    std::vector<BYTE> z;
    TStreamHeader h;
    ASSERT_TRUE(Compress(std::vector<BYTE>(c.data.begin(), c.data.end()), 2, z, h));
    EXPECT_EQ(z, FromHex(c.hex)) << c.name;
  }
  // Enough symbols to force frequency rebuilds: size and first bytes from the model
  // ("python3 codec_model.py rebuild").
  std::vector<BYTE> z, back;
  TStreamHeader h;
  ASSERT_TRUE(Compress(Lfsr(34000), 2, z, h));
  EXPECT_EQ(z.size(), 34102u);
  uint64_t fnv = 0xCBF29CE484222325ull;
  for (BYTE b : z) fnv = (fnv ^ b) * 0x100000001B3ull;
  EXPECT_EQ(fnv, 0x510f0be50c2d67f3ull);
  ASSERT_TRUE(Decompress(h, z, back));
  EXPECT_EQ(back, Lfsr(34000));
}

TEST(Codec, StreamHeaderForms) {
  TStreamHeader h;
  InitStreamHeader(h, 3, 0x123456789ull);
  BYTE raw[24];
  EncodeStreamHeader(h, raw);
  EXPECT_EQ(std::vector<BYTE>(raw, raw + 4), (std::vector<BYTE>{'z', 'i', 'p', 0}));
  TStreamHeader back{};
  size_t used = 0;
  ASSERT_TRUE(DecodeStreamHeader(raw, sizeof raw, back, used));
  EXPECT_EQ(used, 24u);
  EXPECT_EQ(back.qwLength, 0x123456789ull);
  EXPECT_EQ(back.wWindow, 8192);
  EXPECT_EQ(back.wMaxMatch, 240);

  const BYTE old[12] = {'z', 'i', 'P', 0, 0x10, 0x20, 0, 0, 0x00, 0x04, 30, 0};
  ASSERT_TRUE(DecodeStreamHeader(old, sizeof old, back, used));
  EXPECT_EQ(used, 12u);
  EXPECT_EQ(back.dwMagic, STREAM_MAGIC);
  EXPECT_EQ(back.qwLength, 0x2010u);
  EXPECT_EQ(back.wWindow, 1024);
  EXPECT_EQ(back.wMaxMatch, 30);

  struct { const char* what; std::vector<BYTE> bytes; } bad[] = {
      {"wrong magic", {'z', 'a', 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"short", {'z', 'i', 'p', 0, 0, 0}},
      {"window not a power of two", {'z', 'i', 'P', 0, 1, 0, 0, 0, 0xE8, 0x03, 30, 0}},
      {"match longer than the window", {'z', 'i', 'P', 0, 1, 0, 0, 0, 0x10, 0, 0x20, 0}},
      {"match shorter than three", {'z', 'i', 'P', 0, 1, 0, 0, 0, 0, 4, 2, 0}},
  };
  for (auto& b : bad) EXPECT_FALSE(DecodeStreamHeader(b.bytes.data(), b.bytes.size(), back, used)) << b.what;
}

TEST(Codec, FailuresAreLatchedAndEndTheStream) {
  std::vector<BYTE> data = Lfsr(5000), z, back;
  TStreamHeader h;
  ASSERT_TRUE(Compress(data, 2, z, h));
  {
    Pipe p;
    p.in = &data;
    p.failReadAt = 100;
    EXPECT_FALSE(CompressStream(h, ReadCb, WriteCb, &p)) << "input failure";
  }
  {
    Pipe p;
    p.in = &data;
    p.failWriteAt = 10;
    EXPECT_FALSE(CompressStream(h, ReadCb, WriteCb, &p)) << "output failure";
  }
  {
    Pipe p;
    p.in = &z;
    p.failWriteAt = 10;
    EXPECT_FALSE(DecompressStream(h, ReadCb, WriteCb, &p)) << "output failure while decoding";
  }
  // Input that runs out before the content length is reached.
  std::vector<BYTE> cut(z.begin(), z.begin() + z.size() / 2);
  EXPECT_FALSE(Decompress(h, cut, back));
  // A header that claims less content than the stream's last match covers.
  std::vector<BYTE> blanks(100, 0x20);
  ASSERT_TRUE(Compress(blanks, 2, z, h));
  h.qwLength = 5;
  EXPECT_FALSE(Decompress(h, z, back));
}

namespace {

// A few MiB of card-like content from a seeded generator (only the engine's raw output is
// used, which the standard fixes): 64 KiB pieces of text, a sparse binary table, zeros,
// random bytes, blank runs and a repeating record, with pieces cut at odd lengths.
std::vector<BYTE> MixedCard(size_t pieces) {
  std::mt19937 g(20261216);
  const char* words[] = {"Download ", "\"C:\\QV\\a.qv\", ", "Coldstart\r\n", "value=", "0x1F ", "station ",
                         "PLCStatus\r\n", "    "};
  std::vector<BYTE> v;
  for (size_t p = 0; p < pieces; ++p) {
    const size_t len = 65536 - (g() % 997);
    const size_t start = v.size();
    switch (p % 6) {
      case 0:
        while (v.size() - start < len) {
          for (const char* w = words[g() % 8]; *w && v.size() - start < len; ++w) v.push_back(static_cast<BYTE>(*w));
          if (g() % 11 == 0) v.push_back(static_cast<BYTE>(g()));
        }
        break;
      case 1:
        for (size_t i = 0; i < len; ++i) v.push_back(i % 64 < 8 ? static_cast<BYTE>(g() % 16) : 0);
        break;
      case 2: v.insert(v.end(), len, 0); break;
      case 3:
        for (size_t i = 0; i < len; ++i) v.push_back(static_cast<BYTE>(g() >> 7));
        break;
      case 4: v.insert(v.end(), len, 0x20); break;
      case 5: {
        BYTE rec[37];
        for (auto& b : rec) b = static_cast<BYTE>(g());
        for (size_t i = 0; i < len; ++i) v.push_back(i % 37 == 5 ? static_cast<BYTE>(i >> 8) : rec[i % 37]);
        break;
      }
    }
    v.resize(start + len);
  }
  return v;
}

uint64_t Fnv1a(const std::vector<BYTE>& v) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (BYTE b : v) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

}  // namespace

// The coded bytes of a fixed mixed input are pinned: any change to the coder's speed must
// leave every output byte as it is (images written before still restore, and the reverse).
TEST(Codec, OutputOfAMixedCardIsPinned) {
  const std::vector<BYTE> card = MixedCard(48);  // about 3 MiB
  struct { int level; size_t size; uint64_t digest; } pins[] = {
      {2, 787326, 0x13c24011d6354b83ull},
      {3, 691244, 0x1e73e369b591f5d4ull},
  };
  for (const auto& pin : pins) {
    std::vector<BYTE> z, back;
    TStreamHeader h;
    ASSERT_TRUE(Compress(card, pin.level, z, h)) << "level " << pin.level;
    EXPECT_EQ(z.size(), pin.size) << "level " << pin.level;
    EXPECT_EQ(Fnv1a(z), pin.digest) << "level " << pin.level;
    ASSERT_TRUE(Decompress(h, z, back)) << "level " << pin.level;
    EXPECT_TRUE(back == card) << "level " << pin.level;
  }
}

// Other window and match sizes a stream header may carry (the match finder's compare loads 16
// bytes at a time and keeps each string's run of its first byte, both capped at F): pinned as
// well, and each restores.
TEST(Codec, OutputAtOtherWindowSizesIsPinned) {
  std::vector<BYTE> card = MixedCard(6);
  card.resize(200000);
  struct { unsigned n, f; size_t size; uint64_t digest; } pins[] = {
      {16, 3, 80061, 0x29bc8f9891dab497ull},     {64, 5, 64505, 0x64edda1f5cbb2b7cull},
      {256, 8, 45403, 0x322275b3406aef06ull},    {256, 9, 43546, 0x36fc3259726701a9ull},
      {512, 10, 41421, 0xc07f95b155d14c6aull},   {4096, 17, 34174, 0xb61844b768f38216ull},
      {32768, 4095, 22980, 0x32fafcb1b8b118afull},
  };
  for (const auto& pin : pins) {
    TStreamHeader h;
    InitStreamHeader(h, 3, card.size());
    h.wWindow = static_cast<WORD>(pin.n);
    h.wMaxMatch = static_cast<WORD>(pin.f);
    Pipe c;
    c.in = &card;
    ASSERT_TRUE(CompressStream(h, ReadCb, WriteCb, &c)) << pin.n << "/" << pin.f;
    EXPECT_EQ(c.out.size(), pin.size) << pin.n << "/" << pin.f;
    EXPECT_EQ(Fnv1a(c.out), pin.digest) << pin.n << "/" << pin.f;
    std::vector<BYTE> back;
    ASSERT_TRUE(Decompress(h, c.out, back)) << pin.n << "/" << pin.f;
    EXPECT_TRUE(back == card) << pin.n << "/" << pin.f;
  }
}

namespace {

// Block channels over memory: the reader hands out short blocks of varying length (a
// seeded sequence), the writer can fail at a given call.
struct BlockPipe {
  const std::vector<BYTE>* in = nullptr;
  size_t pos = 0;
  std::vector<BYTE> out;
  std::mt19937 lengths{5};
  long failReadAt = -1, failWriteAt = -1;
  long reads = 0, writes = 0;
};
long ReadBlock(void* u, BYTE* p, size_t room) {
  auto* b = static_cast<BlockPipe*>(u);
  if (b->failReadAt >= 0 && b->reads++ == b->failReadAt) return -1;
  size_t n = std::min<size_t>({room, b->in->size() - b->pos, 1 + b->lengths() % 7000});
  std::copy_n(b->in->data() + b->pos, n, p);
  b->pos += n;
  return static_cast<long>(n);
}
int WriteBlock(void* u, const BYTE* p, size_t n) {
  auto* b = static_cast<BlockPipe*>(u);
  if (b->failWriteAt >= 0 && b->writes++ == b->failWriteAt) return -1;
  b->out.insert(b->out.end(), p, p + n);
  return 0;
}

}  // namespace

// The block interface codes the same bytes as the byte interface, in both directions, and
// tells how much it read past the coded stream.
TEST(Codec, BlockInterfaceGivesTheSameBytes) {
  const std::vector<BYTE> card = MixedCard(6);
  for (int level : {2, 3}) {
    std::vector<BYTE> z;
    TStreamHeader h;
    ASSERT_TRUE(Compress(card, level, z, h));
    BlockPipe c;
    c.in = &card;
    ASSERT_TRUE(CompressBlocks(h, ReadBlock, WriteBlock, &c)) << "level " << level;
    EXPECT_TRUE(c.out == z) << "level " << level;

    std::vector<BYTE> stream = z;
    stream.insert(stream.end(), {1, 2, 3, 4, 5});  // data behind the stream
    BlockPipe d;
    d.in = &stream;
    size_t unused = 99;
    ASSERT_TRUE(DecompressBlocks(h, ReadBlock, WriteBlock, &d, &unused)) << "level " << level;
    EXPECT_TRUE(d.out == card) << "level " << level;
    EXPECT_EQ(d.pos - unused, z.size()) << "level " << level << ": bytes taken from the input";
  }
}

TEST(Codec, BlockInterfaceFailures) {
  const std::vector<BYTE> data = Lfsr(50000);
  std::vector<BYTE> z;
  TStreamHeader h;
  ASSERT_TRUE(Compress(data, 2, z, h));
  const std::vector<BYTE> shortInput(data.begin(), data.begin() + 1000);
  const std::vector<BYTE> cut(z.begin(), z.begin() + z.size() / 2);
  struct {
    const char* what;
    bool compress;
    const std::vector<BYTE>* in;
    long failReadAt, failWriteAt;
  } cases[] = {
      {"compress: input failure", true, &data, 3, -1},
      {"compress: input shorter than the content length", true, &shortInput, -1, -1},
      {"compress: output failure", true, &data, -1, 0},
      {"decompress: input failure", false, &z, 2, -1},
      {"decompress: input ends inside the stream", false, &cut, -1, -1},
      {"decompress: output failure", false, &z, -1, 1},
  };
  for (const auto& c : cases) {
    BlockPipe p;
    p.in = c.in;
    p.failReadAt = c.failReadAt;
    p.failWriteAt = c.failWriteAt;
    const BOOL ok = c.compress ? CompressBlocks(h, ReadBlock, WriteBlock, &p)
                               : DecompressBlocks(h, ReadBlock, WriteBlock, &p, nullptr);
    EXPECT_FALSE(ok) << c.what;
  }
}

namespace {

// Block channels that note the threads they are called on.
struct ThreadPipe : BlockPipe {
  std::thread::id caller = std::this_thread::get_id();
  bool otherThread = false;
};
long ThreadRead(void* u, BYTE* p, size_t room) {
  auto* t = static_cast<ThreadPipe*>(u);
  t->otherThread = t->otherThread || std::this_thread::get_id() != t->caller;
  return ReadBlock(u, p, room);
}
int ThreadWrite(void* u, const BYTE* p, size_t n) {
  auto* t = static_cast<ThreadPipe*>(u);
  t->otherThread = t->otherThread || std::this_thread::get_id() != t->caller;
  return WriteBlock(u, p, n);
}

}  // namespace

// With one or two match-finder threads the bytes are those of the calling thread alone, for
// content that spans many input blocks and wraps the finders' result ring, ends inside a long
// match, or whose first bytes all belong to one finder; every callback runs on the caller.
TEST(Codec, FinderThreadsGiveTheSameBytes) {
  std::vector<BYTE> mixed = MixedCard(18);
  std::vector<BYTE> endsInAMatch = MixedCard(5);
  endsInAMatch.insert(endsInAMatch.end(), 70001, 0);
  std::vector<BYTE> evenBytes = MixedCard(6);
  for (auto& b : evenBytes) b = static_cast<BYTE>(b & 0xFE);
  struct {
    const char* what;
    const std::vector<BYTE>* data;
    unsigned n, f;
  } cases[] = {
      {"mixed, level 2", &mixed, 1024, 30},
      {"mixed, level 3", &mixed, 8192, 240},
      {"ends inside a match", &endsInAMatch, 8192, 240},
      {"first bytes of one of two finders", &evenBytes, 1024, 30},
      {"small window", &mixed, 16, 3},
  };
  for (const auto& c : cases) {
    TStreamHeader h;
    InitStreamHeader(h, 3, c.data->size());
    h.wWindow = static_cast<WORD>(c.n);
    h.wMaxMatch = static_cast<WORD>(c.f);
    Pipe one;
    one.in = c.data;
    ASSERT_TRUE(CompressStream(h, ReadCb, WriteCb, &one)) << c.what;
    for (unsigned finders : {0u, 1u, 2u, 3u}) {
      ThreadPipe p;
      p.in = c.data;
      ASSERT_TRUE(CompressBlocksOn(h, ThreadRead, ThreadWrite, &p, finders)) << c.what << ", finders " << finders;
      EXPECT_TRUE(p.out == one.out) << c.what << ", finders " << finders;
      EXPECT_FALSE(p.otherThread) << c.what << ", finders " << finders << ": a callback on another thread";
    }
  }
  TStreamHeader h;
  InitStreamHeader(h, 3, mixed.size());
  BlockPipe p;
  p.in = &mixed;
  EXPECT_FALSE(CompressBlocksOn(h, ReadBlock, WriteBlock, &p, 5)) << "more finders than there are";
}

// A failure on either side ends a threaded compression with FALSE (and without waiting for
// ever): the input failing early or late, input shorter than the content, the output failing.
TEST(Codec, FinderThreadFailures) {
  const std::vector<BYTE> data = MixedCard(6);
  const std::vector<BYTE> shortInput(data.begin(), data.begin() + data.size() / 2);
  struct {
    const char* what;
    const std::vector<BYTE>* in;
    long failReadAt, failWriteAt;
  } cases[] = {
      {"input fails at once", &data, 0, -1},
      {"input fails late", &data, 40, -1},
      {"input shorter than the content", &shortInput, -1, -1},
      {"output fails at once", &data, -1, 0},
      {"output fails late", &data, -1, 3},
  };
  for (const auto& c : cases) {
    for (unsigned finders : {1u, 3u}) {
      TStreamHeader h;
      InitStreamHeader(h, 3, data.size());
      BlockPipe p;
      p.in = c.in;
      p.failReadAt = c.failReadAt;
      p.failWriteAt = c.failWriteAt;
      EXPECT_FALSE(CompressBlocksOn(h, ReadBlock, WriteBlock, &p, finders)) << c.what << ", finders " << finders;
    }
  }
}

// With the decoder on a thread beside the caller the restored bytes, the count of bytes read
// behind the stream and the callbacks' thread are those of the caller alone: content that spans
// several output blocks, ends inside a long match, or comes in a small window, each with data
// behind the stream, read in short blocks of varying length.
TEST(Codec, DecoderThreadGivesTheSameBytes) {
  const std::vector<BYTE> mixed = MixedCard(24);
  std::vector<BYTE> endsInAMatch = MixedCard(5);
  endsInAMatch.insert(endsInAMatch.end(), 70001, 0);
  struct {
    const char* what;
    const std::vector<BYTE>* data;
    unsigned n, f;
  } cases[] = {
      {"mixed, level 2", &mixed, 1024, 30},
      {"mixed, level 3", &mixed, 8192, 240},
      {"ends inside a match", &endsInAMatch, 8192, 240},
      {"small window", &endsInAMatch, 16, 3},
  };
  for (const auto& c : cases) {
    TStreamHeader h;
    InitStreamHeader(h, 3, c.data->size());
    h.wWindow = static_cast<WORD>(c.n);
    h.wMaxMatch = static_cast<WORD>(c.f);
    Pipe packed;
    packed.in = c.data;
    ASSERT_TRUE(CompressStream(h, ReadCb, WriteCb, &packed)) << c.what;
    std::vector<BYTE> stream = packed.out;
    stream.insert(stream.end(), {9, 8, 7, 6, 5, 4, 3});  // data behind the stream
    size_t unusedAlone = 0;
    for (bool beside : {false, true}) {
      ThreadPipe p;
      p.in = &stream;
      size_t unused = 99;
      ASSERT_TRUE(DecompressBlocksOn(h, ThreadRead, ThreadWrite, &p, &unused, beside)) << c.what << ", " << beside;
      EXPECT_TRUE(p.out == *c.data) << c.what << ", " << beside;
      EXPECT_EQ(p.pos - unused, packed.out.size()) << c.what << ", " << beside << ": bytes taken from the input";
      EXPECT_FALSE(p.otherThread) << c.what << ", " << beside << ": a callback on another thread";
      if (!beside) {
        unusedAlone = unused;
      } else {
        EXPECT_EQ(unused, unusedAlone) << c.what;
      }
    }
  }
}

// A failure on either side, or a stream that does not fit its header, ends a decompression
// with FALSE with the decoder on its own thread as on the caller's (and without waiting for ever).
TEST(Codec, DecoderThreadFailures) {
  const std::vector<BYTE> data = MixedCard(20);
  std::vector<BYTE> z;
  TStreamHeader h;
  ASSERT_TRUE(Compress(data, 2, z, h));
  const std::vector<BYTE> cut(z.begin(), z.begin() + z.size() / 2);
  TStreamHeader longer = h;
  longer.qwLength += 1000;  // the stream ends before the content does
  // Zeros code as one literal and then matches of F bytes: a content length of 1 + 100 F + F / 2
  // ends inside a match.
  std::vector<BYTE> zeros;
  TStreamHeader inMatch;
  ASSERT_TRUE(Compress(std::vector<BYTE>(100000, 0), 2, zeros, inMatch));
  inMatch.qwLength = 1 + 100 * inMatch.wMaxMatch + inMatch.wMaxMatch / 2;
  struct {
    const char* what;
    const TStreamHeader* header;
    const std::vector<BYTE>* in;
    long failReadAt, failWriteAt;
  } cases[] = {
      {"input fails at once", &h, &z, 0, -1},
      {"input fails late", &h, &z, 40, -1},
      {"input ends inside the stream", &h, &cut, -1, -1},
      {"output fails at once", &h, &z, -1, 0},
      {"output fails late", &h, &z, -1, 2},
      {"content longer than the stream", &longer, &z, -1, -1},
      {"a match past the content length", &inMatch, &zeros, -1, -1},
  };
  for (const auto& c : cases) {
    for (bool beside : {false, true}) {
      BlockPipe p;
      p.in = c.in;
      p.failReadAt = c.failReadAt;
      p.failWriteAt = c.failWriteAt;
      EXPECT_FALSE(DecompressBlocksOn(*c.header, ReadBlock, WriteBlock, &p, nullptr, beside)) << c.what << ", " << beside;
    }
  }
}

namespace {

// Block input cut at chosen offsets (sorted): a read ends at the next cut or at its room; a
// read that begins at or behind 'failFrom' fails.
struct CutPipe {
  const std::vector<BYTE>* in = nullptr;
  std::vector<size_t> cuts;
  size_t failFrom = ~size_t{0};
  size_t pos = 0;
  std::vector<BYTE> out;
};
long CutRead(void* u, BYTE* p, size_t room) {
  auto* c = static_cast<CutPipe*>(u);
  if (c->pos >= c->failFrom) return -1;
  size_t end = c->in->size();
  for (size_t cut : c->cuts) {
    if (cut > c->pos && cut < end) {
      end = cut;
      break;
    }
  }
  const size_t n = std::min(room, end - c->pos);
  std::copy_n(c->in->data() + c->pos, n, p);
  c->pos += n;
  return static_cast<long>(n);
}
int CutWrite(void* u, const BYTE* p, size_t n) {
  auto* c = static_cast<CutPipe*>(u);
  c->out.insert(c->out.end(), p, p + n);
  return 0;
}

}  // namespace

// The count of bytes behind the stream is that of the input, on one thread and with the decoder
// beside the reads alike, wherever the reads are cut: a cut one byte before the stream's end,
// at it, one byte behind it, or none near it, with nothing, one byte, a few or more than several
// read blocks behind; and for a content of no bytes, whose stream is empty. A read that fails
// behind the stream fails the decompression: what lies there is unknown.
TEST(Codec, DecoderThreadCountsTheBytesBehindTheStream) {
  const std::vector<BYTE> card = MixedCard(4);
  std::vector<BYTE> z, none;
  TStreamHeader h, empty;
  ASSERT_TRUE(Compress(card, 3, z, h));
  ASSERT_TRUE(Compress({}, 3, none, empty));
  const size_t end = z.size();
  ASSERT_GT(end, 70000u) << "the stream spans several read blocks";
  struct {
    const char* what;
    const TStreamHeader* header;
    const std::vector<BYTE>* stream;
    const std::vector<BYTE>* content;
    std::vector<size_t> cuts;
  } cuts[] = {
      {"cut one byte before the end", &h, &z, &card, {end / 2, end - 1}},
      {"cut at the end", &h, &z, &card, {end / 2, end}},
      {"cut one byte behind the end", &h, &z, &card, {end / 2, end + 1}},
      {"no cut near the end", &h, &z, &card, {end / 2}},
      {"empty content", &empty, &none, &none, {1}},
  };
  for (const auto& c : cuts) {
    for (size_t behind : {0, 1, 7, 200000}) {
      std::vector<BYTE> input = *c.stream;
      for (size_t i = 0; i < behind; ++i) input.push_back(static_cast<BYTE>(0x5A ^ i));
      for (bool beside : {false, true}) {
        const std::string at = std::string(c.what) + ", " + std::to_string(behind) + " behind, " +
                               (beside ? "decoder thread" : "one thread");
        CutPipe p;
        p.in = &input;
        p.cuts = c.cuts;
        size_t unused = 99;
        ASSERT_TRUE(DecompressBlocksOn(*c.header, CutRead, CutWrite, &p, &unused, beside)) << at;
        EXPECT_TRUE(p.out == *c.content) << at;
        EXPECT_EQ(unused, behind) << at;
        EXPECT_EQ(p.pos - unused, c.stream->size()) << at << ": bytes taken from the input";
      }
    }
  }
  for (size_t failFrom : {end, end + 1}) {
    std::vector<BYTE> input = z;
    input.insert(input.end(), 100, 0x5A);
    for (bool beside : {false, true}) {
      CutPipe p;
      p.in = &input;
      p.cuts = {end / 2, failFrom};
      p.failFrom = failFrom;
      size_t unused = 99;
      EXPECT_FALSE(DecompressBlocksOn(h, CutRead, CutWrite, &p, &unused, beside))
          << "a read from " << failFrom - end << " behind the end fails, " << beside;
    }
  }
}
