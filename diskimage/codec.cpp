// Image compression codec.
//
// The adaptive Huffman part follows the classic adaptive-Huffman LZ coder exactly, so that
// streams written by other implementations of this format decode here and the reverse:
// - Start: every leaf has frequency 1; node n + k is the parent of nodes 2k and 2k + 1;
//   the root is node 2n - 2. A node's branch bit is the lowest bit of its index.
// - The rebuild check comes before each update: when the root's frequency has reached
//   0x8000, the leaves are gathered in node order with (f + 1) / 2, then each internal node
//   (sum of the next two nodes) is inserted after the nodes of equal frequency.
// - The update increments a node's frequency and compares it with the next node's; when it is
//   larger, the node is swapped with the last node whose frequency is still below the new
//   value, and the walk continues from that node's parent. The root never moves.
// - A symbol's code is the branch bits from the root down to its leaf, root's branch first.
// - Match positions (distance - 1) go out as P raw bits, most significant bit first; bits are
//   packed most significant bit first, and the stream ends with seven 0 bits.
// The match finder keeps one binary tree of window strings per first byte (8 (N + 257) words)
// and compares strings modulo N; the compressor keeps a mirror of the window's first F bytes
// behind its end so that comparisons need no modulo.
#include "diskimage/codec.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <memory>
#include <vector>

namespace {

static_assert(std::endian::native == std::endian::little, "the match finder's word compare assumes little-endian loads");

constexpr WORD kMaxFreq = 0x8000;

int PositionBits(unsigned n) {
  int p = 2;
  if (n > 4)
    while ((1u << p) < n) ++p;
  return p;
}

// Adaptive Huffman tables over caller-provided memory (14 * n bytes).
class Huffman {
public:
  Huffman(unsigned nChar, WORD* mem) : m_n(nChar), m_t(2 * nChar - 1), m_r(2 * nChar - 2) {
    m_freq = mem;                 // t + 1
    m_prnt = m_freq + m_t + 1;    // t + n
    m_son = m_prnt + m_t + m_n;   // t
    Start();
  }
  static size_t WorkWords(unsigned nChar) {
    unsigned t = 2 * nChar - 1;
    return (t + 1) + (t + nChar) + t;
  }

  void Start() {
    for (unsigned i = 0; i < m_n; ++i) {
      m_freq[i] = 1;
      m_son[i] = static_cast<WORD>(i + m_t);
      m_prnt[i + m_t] = static_cast<WORD>(i);
    }
    unsigned i = 0, j = m_n;
    while (j <= m_r) {
      m_freq[j] = static_cast<WORD>(m_freq[i] + m_freq[i + 1]);
      m_son[j] = static_cast<WORD>(i);
      m_prnt[i] = m_prnt[i + 1] = static_cast<WORD>(j);
      i += 2;
      ++j;
    }
    m_freq[m_t] = 0xffff;
    m_prnt[m_r] = 0;
  }

  void Update(unsigned c) {
    if (m_freq[m_r] == kMaxFreq) Rebuild();
    unsigned node = m_prnt[c + m_t];
    do {
      unsigned k = ++m_freq[node];
      unsigned l = node + 1;
      if (k > m_freq[l]) {
        // Frequencies are sorted along the node order, so the last node whose frequency is
        // still below k is found by galloping, then halving (the same node a linear walk meets).
        unsigned lo = l, step = 1, hi = l + 1;
        while (k > m_freq[hi]) {
          lo = hi;
          step *= 2;
          hi = lo + step;
          if (hi > m_t) hi = m_t;  // freq[t] is the 0xffff sentinel
        }
        while (hi - lo > 1) {
          unsigned mid = lo + (hi - lo) / 2;
          if (k > m_freq[mid])
            lo = mid;
          else
            hi = mid;
        }
        l = lo;
        m_freq[node] = m_freq[l];
        m_freq[l] = static_cast<WORD>(k);
        unsigned i = m_son[node];
        m_prnt[i] = static_cast<WORD>(l);
        if (i < m_t) m_prnt[i + 1] = static_cast<WORD>(l);
        unsigned j = m_son[l];
        m_son[l] = static_cast<WORD>(i);
        m_prnt[j] = static_cast<WORD>(node);
        if (j < m_t) m_prnt[j + 1] = static_cast<WORD>(node);
        m_son[node] = static_cast<WORD>(j);
        node = l;
      }
      node = m_prnt[node];
    } while (node != 0);
  }

  // Code bits of symbol c, root's branch first, in the low 'len' bits of the result.
  // The depth is bounded by the node count; codes longer than 64 bits cannot occur with
  // frequencies below 0x8000 (the depth of such a tree stays below 24).
  void Code(unsigned c, uint64_t& bits, int& len) const {
    bits = 0;
    len = 0;
    unsigned k = m_prnt[c + m_t];
    do {
      bits |= static_cast<uint64_t>(k & 1) << len;
      ++len;
      k = m_prnt[k];
    } while (k != m_r && len < 64);
  }

  unsigned Root() const { return m_r; }
  unsigned Son(unsigned k) const { return m_son[k]; }
  unsigned T() const { return m_t; }

private:
  void Rebuild() {
    unsigned j = 0;
    for (unsigned i = 0; i < m_t; ++i) {
      if (m_son[i] >= m_t) {
        m_freq[j] = static_cast<WORD>((m_freq[i] + 1) / 2);
        m_son[j] = m_son[i];
        ++j;
      }
    }
    for (unsigned i = 0, jj = m_n; jj < m_t; i += 2, ++jj) {
      unsigned f = static_cast<unsigned>(m_freq[i]) + m_freq[i + 1];
      m_freq[jj] = static_cast<WORD>(f);
      unsigned k = jj - 1;
      while (f < m_freq[k]) --k;
      ++k;
      size_t count = jj - k;
      std::memmove(&m_freq[k + 1], &m_freq[k], count * sizeof(WORD));
      m_freq[k] = static_cast<WORD>(f);
      std::memmove(&m_son[k + 1], &m_son[k], count * sizeof(WORD));
      m_son[k] = static_cast<WORD>(i);
    }
    for (unsigned i = 0; i < m_t; ++i) {
      unsigned k = m_son[i];
      if (k >= m_t)
        m_prnt[k] = static_cast<WORD>(i);
      else
        m_prnt[k] = m_prnt[k + 1] = static_cast<WORD>(i);
    }
  }

  unsigned m_n, m_t, m_r;
  WORD* m_freq;
  WORD* m_prnt;
  WORD* m_son;
};

// Byte channels: the byte callbacks, or blocks through the block callbacks with a buffer
// here. Each latches its first failure.
class ByteIn {
public:
  ByteIn(PFN_CODEC_READ in, void* user) : m_in(in), m_user(user) {}
  int Get() {
    if (m_failed) return -1;
    const int c = m_in(m_user);
    if (c < 0) m_failed = true;
    return c;
  }
  bool Failed() const { return m_failed; }
  size_t Unused() const { return 0; }

private:
  PFN_CODEC_READ m_in;
  void* m_user;
  bool m_failed = false;
};

class ByteOut {
public:
  ByteOut(PFN_CODEC_WRITE out, void* user) : m_out(out), m_user(user) {}
  void Put(BYTE b) {
    if (!m_failed && m_out(m_user, b) < 0) m_failed = true;
  }
  bool Flush() { return !m_failed; }
  bool Failed() const { return m_failed; }

private:
  PFN_CODEC_WRITE m_out;
  void* m_user;
  bool m_failed = false;
};

constexpr size_t kBlock = 16 * 1024;

// Reads blocks of at most 'limit' bytes in all (the compressor asks for the content length
// and no more); running out counts as a failure.
class BlockIn {
public:
  BlockIn(PFN_CODEC_READ_BLOCK in, void* user, ULONGLONG limit) : m_in(in), m_user(user), m_limit(limit) {}
  int Get() {
    if (m_pos == m_len && !Refill()) return -1;
    return m_buf[m_pos++];
  }
  bool Failed() const { return m_failed; }
  // Bytes read from the callback but not taken.
  size_t Unused() const { return m_len - m_pos; }

private:
  bool Refill() {
    if (m_failed || m_limit == 0) {
      m_failed = true;
      return false;
    }
    const size_t room = m_limit < kBlock ? static_cast<size_t>(m_limit) : kBlock;
    const long got = m_in(m_user, m_buf, room);
    if (got <= 0 || static_cast<size_t>(got) > room) {
      m_failed = true;
      return false;
    }
    m_limit -= static_cast<size_t>(got);
    m_pos = 0;
    m_len = static_cast<size_t>(got);
    return true;
  }
  PFN_CODEC_READ_BLOCK m_in;
  void* m_user;
  ULONGLONG m_limit;
  size_t m_pos = 0, m_len = 0;
  bool m_failed = false;
  BYTE m_buf[kBlock];
};

class BlockOut {
public:
  BlockOut(PFN_CODEC_WRITE_BLOCK out, void* user) : m_out(out), m_user(user) {}
  void Put(BYTE b) {
    m_buf[m_len++] = b;
    if (m_len == kBlock) Flush();
  }
  bool Flush() {
    if (m_len && !m_failed && m_out(m_user, m_buf, m_len) < 0) m_failed = true;
    m_len = 0;
    return !m_failed;
  }
  bool Failed() const { return m_failed; }

private:
  PFN_CODEC_WRITE_BLOCK m_out;
  void* m_user;
  size_t m_len = 0;
  bool m_failed = false;
  BYTE m_buf[kBlock];
};

template <class Out>
class BitWriter {
public:
  explicit BitWriter(Out& out) : m_out(out) {}
  void Put(uint64_t bits, int len) {
    // Emit from the most significant of the 'len' bits down, at most 32 at a time.
    while (len > 32) {
      len -= 32;
      Put32(static_cast<uint32_t>(bits >> len), 32);
    }
    if (len > 0) Put32(static_cast<uint32_t>(bits & ((uint64_t{1} << len) - 1)), len);
  }
  bool Failed() const { return m_out.Failed(); }

private:
  // Fewer than 8 bits wait in the accumulator between calls; the bits above them are stale
  // and are never emitted.
  void Put32(uint32_t chunk, int len) {
    m_acc = (m_acc << len) | chunk;
    m_count += len;
    while (m_count >= 8) {
      m_count -= 8;
      m_out.Put(static_cast<BYTE>(m_acc >> m_count));
    }
  }
  Out& m_out;
  uint64_t m_acc = 0;
  int m_count = 0;
};

template <class In>
class BitReader {
public:
  explicit BitReader(In& in) : m_in(in) {}
  unsigned Bit() {
    if (m_count == 0) Fill();
    --m_count;
    return (m_byte >> m_count) & 1;
  }
  unsigned Bits(int n) {
    unsigned v = 0;
    while (n-- > 0) v = (v << 1) | Bit();
    return v;
  }
  bool Failed() const { return m_in.Failed(); }

private:
  void Fill() {
    int c = m_in.Get();
    if (c < 0) c = 0;  // a failure reads as 0 and is latched by the channel
    m_byte = static_cast<unsigned>(c) & 0xff;
    m_count = 8;
  }
  In& m_in;
  unsigned m_byte = 0;
  int m_count = 0;
};

// Binary-tree match finder over a window of N bytes plus an F-byte mirror. Each node is one
// record (its two children and its parent side by side), the child to follow is chosen by index:
// son[1] (right) for a string not below the node's, son[0] (left) for one below it. Nodes 0..N-1
// are window positions, N is nil, N + 1 + c is the root of the strings that begin with byte c
// (only its right child is used).
class MatchTrees {
public:
  // 'head' caches the string's bytes 1 to 8 (byte 0 is the tree's own; fewer when F < 9) as one big-endian
  // number, so that most steps of a walk decide without reading the window: the number
  // compares as the bytes do. The bytes of a string do not change while it is in a tree (a
  // window byte is overwritten only after every string covering it has been deleted).
  struct TNode {
    WORD son[2];
    WORD dad;
    WORD spare;
    BYTE head[8];
  };
  MatchTrees(unsigned n, unsigned f, BYTE* window, WORD* mem) : m_n(n), m_f(f), m_buf(window) {
    m_node = reinterpret_cast<TNode*>(mem);
    const WORD nil = static_cast<WORD>(n);
    for (unsigned i = 0; i <= n + 256; ++i) m_node[i] = TNode{{nil, nil}, nil, 0, {}};
    m_headBytes = f - 1 < 8 ? f - 1 : 8;
    m_headMask = ~0ull << (8 * (8 - m_headBytes));
  }
  static size_t WorkWords(unsigned n) { return 8 * (static_cast<size_t>(n) + 257); }

  void Insert(unsigned r) {
    const unsigned nil = m_n;
    TNode* const t = m_node;
    const BYTE* key = &m_buf[r];
    unsigned p = m_n + 1 + key[0];
    unsigned dir = 1;
    t[r].son[0] = t[r].son[1] = static_cast<WORD>(nil);
    const uint64_t keyHead = Head(key);
    std::memcpy(t[r].head, &keyHead, 8);
    const unsigned afterHead = 1 + m_headBytes;
    matchLength = 0;
    // The tree is ordered: every string below the current node lies between the last string the
    // walk went right of and the last one it went left of, so it shares with the key at least
    // the shorter of those two common prefixes; the compare starts behind it (the first byte is
    // the tree's own).
    unsigned commonBelow = 1, commonAbove = 1;
    for (;;) {
      const unsigned next = t[p].son[dir];
      if (next == nil) {
        t[p].son[dir] = static_cast<WORD>(r);
        t[r].dad = static_cast<WORD>(p);
        return;
      }
      p = next;
      const BYTE* other = &m_buf[p];
      const unsigned from = commonBelow < commonAbove ? commonBelow : commonAbove;
      unsigned i;
      uint64_t nodeHead;
      std::memcpy(&nodeHead, t[p].head, 8);
      if (from < afterHead && nodeHead != keyHead) {
        // Decided inside the cached bytes. Not below the node's string: right.
        i = 1 + static_cast<unsigned>(__builtin_clzll(nodeHead ^ keyHead)) / 8;
        dir = keyHead > nodeHead ? 1u : 0u;
      } else {
        // Not below the node's string (equal over F bytes included): right.
        dir = 1;
        i = from < afterHead ? (afterHead < m_f ? Mismatch(key, other, afterHead, dir) : m_f)
                             : Mismatch(key, other, from, dir);
      }
      if (dir)
        commonBelow = i;
      else
        commonAbove = i;
      if (i > 2) {
        unsigned pos = ((r - p) & (m_n - 1)) - 1;
        if (i > matchLength) {
          matchPosition = pos;
          matchLength = i;
          if (matchLength >= m_f) break;
        } else if (i == matchLength && pos < matchPosition) {
          matchPosition = pos;
        }
      }
    }
    // A full-length match: the new string takes the old node's place.
    TNode& old = t[p];
    t[r].son[0] = old.son[0];
    t[r].son[1] = old.son[1];
    t[r].dad = old.dad;
    t[old.son[0]].dad = static_cast<WORD>(r);
    t[old.son[1]].dad = static_cast<WORD>(r);
    TNode& parent = t[old.dad];
    parent.son[parent.son[1] == p ? 1 : 0] = static_cast<WORD>(r);
    old.dad = static_cast<WORD>(nil);
  }

  void Delete(unsigned p) {
    const unsigned nil = m_n;
    TNode* const t = m_node;
    if (t[p].dad == nil) return;
    unsigned q;
    if (t[p].son[1] == nil) {
      q = t[p].son[0];
    } else if (t[p].son[0] == nil) {
      q = t[p].son[1];
    } else {
      q = t[p].son[0];
      if (t[q].son[1] != nil) {
        do {
          q = t[q].son[1];
        } while (t[q].son[1] != nil);
        t[t[q].dad].son[1] = t[q].son[0];
        t[t[q].son[0]].dad = t[q].dad;
        t[q].son[0] = t[p].son[0];
        t[t[p].son[0]].dad = static_cast<WORD>(q);
      }
      t[q].son[1] = t[p].son[1];
      t[t[p].son[1]].dad = static_cast<WORD>(q);
    }
    t[q].dad = t[p].dad;
    TNode& parent = t[t[p].dad];
    parent.son[parent.son[1] == p ? 1 : 0] = static_cast<WORD>(q);
    t[p].dad = static_cast<WORD>(nil);
  }

  unsigned matchLength = 0;
  unsigned matchPosition = 0;

private:
  // First index from 'from' to F - 1 where the two strings differ (they agree before 'from'),
  // F when they agree. Compares 16 bytes at a time, then eight; the window holds 8 spare bytes
  // behind its mirror for the last load, and no load reaches past F bytes otherwise.
  // 'above' becomes 1 when a's byte there is the greater, 0 when b's is (unchanged at F).
  unsigned Mismatch(const BYTE* a, const BYTE* b, unsigned from, unsigned& above) const {
    unsigned i = from;
#if defined(__SSE2__)
    while (i + 16 <= m_f) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const unsigned differ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
      if (differ) {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(differ));
        // Unsigned byte order through the signed compare: both sides' top bits flipped.
        const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
        const unsigned greater = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(x, flip), _mm_xor_si128(y, flip))));
        above = (greater >> at) & 1u;
        return i + at;
      }
      i += 16;
    }
#endif
    while (i + 8 <= m_f) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) {
        above = __builtin_bswap64(x) > __builtin_bswap64(y) ? 1u : 0u;
        return i + static_cast<unsigned>(__builtin_ctzll(x ^ y) / 8);
      }
      i += 8;
    }
    while (i < m_f && a[i] == b[i]) ++i;
    if (i < m_f) above = a[i] > b[i] ? 1u : 0u;
    return i;
  }

  // Bytes 1 to 8 of the string at 'a' as a big-endian number (bytes past F - 1 as 0). The
  // window holds 8 spare bytes behind its mirror for the load.
  uint64_t Head(const BYTE* a) const {
    uint64_t v;
    std::memcpy(&v, a + 1, 8);
    return __builtin_bswap64(v) & m_headMask;
  }

  unsigned m_n, m_f;
  unsigned m_headBytes;
  uint64_t m_headMask;
  BYTE* m_buf;
  TNode* m_node;
};

size_t HuffBytes(const TStreamHeader& h) { return Huffman::WorkWords(h.wMaxMatch + 254u) * sizeof(WORD); }

}  // namespace

void InitStreamHeader(TStreamHeader& h, int level, ULONGLONG length) {
  h.dwMagic = STREAM_MAGIC;
  h.dwZero = 0;
  h.qwLength = length;
  if (level <= 2) {
    h.wWindow = 1024;
    h.wMaxMatch = 30;
  } else {
    h.wWindow = 8192;
    h.wMaxMatch = 240;
  }
  h.dwReserved = 0;
}

static void PutLE(BYTE* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
static uint64_t GetLE(const BYTE* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void EncodeStreamHeader(const TStreamHeader& h, BYTE out[STREAM_HEADER_SIZE]) {
  PutLE(out, h.dwMagic, 4);
  PutLE(out + 4, 0, 4);
  PutLE(out + 8, h.qwLength, 8);
  PutLE(out + 16, h.wWindow, 2);
  PutLE(out + 18, h.wMaxMatch, 2);
  PutLE(out + 20, 0, 4);
}

BOOL IsValidStreamHeader(const TStreamHeader& h) {
  unsigned n = h.wWindow, f = h.wMaxMatch;
  if (h.dwMagic != STREAM_MAGIC) return FALSE;
  if (n < 4 || n > 32768 || (n & (n - 1)) != 0) return FALSE;
  if (f < 3 || f >= n || f > 4096) return FALSE;
  return TRUE;
}

BOOL DecodeStreamHeader(const BYTE* in, size_t avail, TStreamHeader& h, size_t& used) {
  used = 0;
  if (!in || avail < 4) return FALSE;
  DWORD magic = static_cast<DWORD>(GetLE(in, 4));
  if (magic == STREAM_MAGIC) {
    if (avail < STREAM_HEADER_SIZE) return FALSE;
    h.dwMagic = STREAM_MAGIC;
    h.dwZero = static_cast<DWORD>(GetLE(in + 4, 4));
    h.qwLength = GetLE(in + 8, 8);
    h.wWindow = static_cast<WORD>(GetLE(in + 16, 2));
    h.wMaxMatch = static_cast<WORD>(GetLE(in + 18, 2));
    h.dwReserved = 0;
    used = STREAM_HEADER_SIZE;
  } else if (magic == STREAM_MAGIC_OLD) {
    if (avail < STREAM_HEADER_OLD_SIZE) return FALSE;
    h.dwMagic = STREAM_MAGIC;
    h.dwZero = 0;
    h.qwLength = GetLE(in + 4, 4);
    h.wWindow = static_cast<WORD>(GetLE(in + 8, 2));
    h.wMaxMatch = static_cast<WORD>(GetLE(in + 10, 2));
    h.dwReserved = 0;
    used = STREAM_HEADER_OLD_SIZE;
  } else {
    return FALSE;
  }
  return IsValidStreamHeader(h);
}

size_t GetCompressWorkSize(const TStreamHeader& h) {
  return HuffBytes(h) + MatchTrees::WorkWords(h.wWindow) * sizeof(WORD) + h.wWindow + h.wMaxMatch + 8;
}

size_t GetDecompressWorkSize(const TStreamHeader& h) { return HuffBytes(h) + h.wWindow; }

namespace {

template <class In, class Out>
BOOL Compress(const TStreamHeader& h, In& in, Out& out, void* work) {
  const unsigned n = h.wWindow, f = h.wMaxMatch, mask = n - 1;
  const int posBits = PositionBits(n);
  std::unique_ptr<BYTE[]> owned;
  size_t workSize = GetCompressWorkSize(h);
  if (!work) {
    owned.reset(new (std::nothrow) BYTE[workSize]);
    if (!owned) return FALSE;
    work = owned.get();
  }
  BYTE* base = static_cast<BYTE*>(work);
  WORD* huffMem = reinterpret_cast<WORD*>(base);
  WORD* treeMem = reinterpret_cast<WORD*>(base + HuffBytes(h));
  BYTE* window = base + HuffBytes(h) + MatchTrees::WorkWords(n) * sizeof(WORD);

  Huffman huff(f + 254, huffMem);
  MatchTrees trees(n, f, window, treeMem);
  BitWriter<Out> bits(out);
  ULONGLONG remaining = h.qwLength;
  auto next = [&](int& c) -> bool {
    if (remaining == 0 || in.Failed()) return false;
    c = in.Get();
    if (c < 0) return false;
    --remaining;
    return true;
  };
  auto store = [&](unsigned pos, BYTE c) {
    window[pos] = c;
    if (pos < f) window[n + pos] = c;
  };
  auto encodeSymbol = [&](unsigned c) {
    uint64_t code;
    int len;
    huff.Code(c, code, len);
    bits.Put(code, len);
    huff.Update(c);
  };

  std::memset(window, 0, n + f + 8);
  for (unsigned i = 0; i < n - f; ++i) store(i, 0x20);
  unsigned s = 0, r = n - f;
  unsigned len = 0;
  int c;
  while (len < f && next(c)) {
    store(r + len, static_cast<BYTE>(c));
    ++len;
  }
  if (in.Failed()) return FALSE;
  if (len > 0) {
    for (unsigned i = 1; i <= f; ++i) trees.Insert((r - i) & mask);
    trees.Insert(r);
  }
  while (len > 0) {
    unsigned matchLength = trees.matchLength;
    if (matchLength > len) matchLength = len;
    if (matchLength <= 2) {
      matchLength = 1;
      encodeSymbol(window[r]);
    } else {
      encodeSymbol(256 + (matchLength - 3));
      bits.Put(trees.matchPosition, posBits);
    }
    unsigned i = 0;
    for (; i < matchLength && next(c); ++i) {
      trees.Delete(s);
      store(s, static_cast<BYTE>(c));
      s = (s + 1) & mask;
      r = (r + 1) & mask;
      trees.Insert(r);
    }
    if (in.Failed()) return FALSE;
    for (; i < matchLength; ++i) {
      trees.Delete(s);
      s = (s + 1) & mask;
      r = (r + 1) & mask;
      if (--len) trees.Insert(r);
    }
    if (bits.Failed()) return FALSE;
  }
  bits.Put(0, 7);
  return out.Flush() ? TRUE : FALSE;
}

template <class In, class Out>
BOOL Decompress(const TStreamHeader& h, In& in, Out& out, void* work) {
  const unsigned n = h.wWindow, f = h.wMaxMatch, mask = n - 1;
  const int posBits = PositionBits(n);
  std::unique_ptr<BYTE[]> owned;
  if (!work) {
    owned.reset(new (std::nothrow) BYTE[GetDecompressWorkSize(h)]);
    if (!owned) return FALSE;
    work = owned.get();
  }
  BYTE* base = static_cast<BYTE*>(work);
  Huffman huff(f + 254, reinterpret_cast<WORD*>(base));
  BYTE* window = base + HuffBytes(h);
  std::memset(window, 0, n);
  std::memset(window, 0x20, n - f);
  BitReader<In> bits(in);
  unsigned r = n - f;
  const unsigned root = huff.Root(), t = huff.T();
  for (ULONGLONG done = 0; done < h.qwLength;) {
    unsigned node = huff.Son(root);
    while (node < t) node = huff.Son(node + bits.Bit());
    unsigned c = node - t;
    huff.Update(c);
    if (bits.Failed()) return FALSE;
    if (c < 256) {
      out.Put(static_cast<BYTE>(c));
      window[r] = static_cast<BYTE>(c);
      r = (r + 1) & mask;
      ++done;
    } else {
      unsigned length = c - 253;
      unsigned from = (r - bits.Bits(posBits) - 1) & mask;
      if (bits.Failed()) return FALSE;
      if (length > h.qwLength - done) return FALSE;  // a match past the content length
      for (unsigned k = 0; k < length; ++k) {
        BYTE b = window[(from + k) & mask];
        out.Put(b);
        window[r] = b;
        r = (r + 1) & mask;
      }
      done += length;
    }
    if (out.Failed()) return FALSE;
  }
  return out.Flush() ? TRUE : FALSE;
}

}  // namespace

BOOL CompressStream(const TStreamHeader& h, PFN_CODEC_READ in, PFN_CODEC_WRITE out, void* user, void* work) {
  if (!in || !out || !IsValidStreamHeader(h)) return FALSE;
  ByteIn src(in, user);
  ByteOut dst(out, user);
  return Compress(h, src, dst, work);
}

BOOL DecompressStream(const TStreamHeader& h, PFN_CODEC_READ in, PFN_CODEC_WRITE out, void* user, void* work) {
  if (!in || !out || !IsValidStreamHeader(h)) return FALSE;
  ByteIn src(in, user);
  ByteOut dst(out, user);
  return Decompress(h, src, dst, work);
}

BOOL CompressBlocks(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out, void* user,
                    void* work) {
  if (!in || !out || !IsValidStreamHeader(h)) return FALSE;
  auto src = std::make_unique<BlockIn>(in, user, h.qwLength);
  auto dst = std::make_unique<BlockOut>(out, user);
  return Compress(h, *src, *dst, work);
}

BOOL DecompressBlocks(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out, void* user,
                      size_t* unused, void* work) {
  if (unused) *unused = 0;
  if (!in || !out || !IsValidStreamHeader(h)) return FALSE;
  auto src = std::make_unique<BlockIn>(in, user, ~0ull);
  auto dst = std::make_unique<BlockOut>(out, user);
  const BOOL ok = Decompress(h, *src, *dst, work);
  if (unused) *unused = src->Unused();
  return ok;
}
