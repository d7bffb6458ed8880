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
// The match finder keeps one binary tree of window strings per first byte (3 (N + 257) + N words)
// and compares strings modulo N; the compressor keeps a mirror of the window's first F bytes
// behind its end so that comparisons need no modulo.
// Which strings enter and leave the trees does not depend on the matches found, so the match
// finders can run ahead of the coder: a long block compression finds its matches on other
// threads while the calling thread reads, codes and writes (every callback stays on the
// caller's thread), with the same bytes as one thread.
#include "diskimage/codec.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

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
    Raise(m_prnt[c + m_t]);
  }

  // Update(c) for a symbol whose nodes were just walked: leaf[0] is the leaf's node, leaf[i * step]
  // its ancestor i levels up, the root at depth levels. Up to the first exchange each next node
  // is known without reading its parent, so the frequencies along the path are raised without
  // waiting for one another.
  template <int step>
  void UpdateAlong(unsigned c, const WORD* leaf, unsigned depth) {
    if (m_freq[m_r] == kMaxFreq) {
      Rebuild();
      Raise(m_prnt[c + m_t]);
      return;
    }
    for (unsigned i = 0;; ++i) {
      const unsigned node = leaf[static_cast<ptrdiff_t>(i) * step];
      const unsigned k = ++m_freq[node];
      if (k > m_freq[node + 1]) {
        const unsigned up = m_prnt[Exchange(node, k)];
        if (up != 0) Raise(up);
        return;
      }
      if (i == depth) return;
    }
  }

  // The longest path UpdateAlong takes (a deeper one, which frequencies below 0x8000 never
  // build, goes through Update).
  static constexpr unsigned kPathNodes = 64;

  // Code bits of symbol c, root's branch first, in the low 'len' bits of the result; up[0] to
  // up[len] receive the nodes from the leaf's up to the root. FALSE when the code is longer
  // than 64 bits (the depth is bounded by the node count; such codes cannot occur with
  // frequencies below 0x8000, the depth of such a tree stays below 24).
  bool Code(unsigned c, uint64_t& bits, int& len, WORD (&up)[kPathNodes + 1]) const {
    bits = 0;
    len = 0;
    unsigned k = m_prnt[c + m_t];
    do {
      up[len] = static_cast<WORD>(k);
      bits |= static_cast<uint64_t>(k & 1) << len;
      ++len;
      k = m_prnt[k];
    } while (k != m_r && len < 64);
    up[len] = static_cast<WORD>(k);
    return k == m_r;
  }

  unsigned Root() const { return m_r; }
  unsigned Son(unsigned k) const { return m_son[k]; }
  unsigned T() const { return m_t; }

private:
  // Raises the frequencies from node up to the root, exchanging as the order needs.
  void Raise(unsigned node) {
    do {
      const unsigned k = ++m_freq[node];
      if (k > m_freq[node + 1]) node = Exchange(node, k);
      node = m_prnt[node];
    } while (node != 0);
  }

  // Node's frequency was raised to k, above the next node's: node and its subtree change places
  // with the last node whose frequency is still below k; that place.
  unsigned Exchange(unsigned node, unsigned k) {
    unsigned l = node + 1;
    // Frequencies are sorted along the node order, so the nodes from l on whose frequency
    // is below k all hold k - 1, the node's frequency before the increment: the last of them
    // is found eight at a time (the same node a linear walk meets). freq[t] is the 0xffff
    // sentinel; the words read behind it are the parent table's and never decide.
    const WORD before = static_cast<WORD>(k - 1);
    unsigned e = l + 1;
#if defined(__SSE2__)
    const __m128i key = _mm_set1_epi16(static_cast<short>(before));
    for (;;) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_freq + e));
      const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, key)));
      if (same != 0xFFFFu) {
        e += static_cast<unsigned>(__builtin_ctz(~same)) / 2;
        break;
      }
      e += 8;
    }
#else
    while (m_freq[e] == before) ++e;
#endif
    l = e - 1;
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
    return l;
  }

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

// The bytes equal to b at the start of p[pos, len), at most 'most' of them: taken (pos moves
// behind them) and counted.
size_t TakeEqualBytes(const BYTE* p, size_t& pos, size_t len, BYTE b, size_t most) {
  const size_t end = len - pos < most ? len : pos + most;
  size_t i = pos;
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi8(static_cast<char>(b));
  while (i + 16 <= end) {
    const unsigned differ = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), key))) ^ 0xFFFFu;
    if (differ) {
      i += static_cast<unsigned>(__builtin_ctz(differ));
      const size_t n = i - pos;
      pos = i;
      return n;
    }
    i += 16;
  }
#endif
  while (i < end && p[i] == b) ++i;
  const size_t n = i - pos;
  pos = i;
  return n;
}

// Copies up to 'most' bytes of p[pos, len) to 'to' and takes them; how many.
size_t TakeAheadBytes(const BYTE* p, size_t& pos, size_t len, BYTE* to, size_t most) {
  const size_t n = std::min(most, len - pos);
  if (n == 0) return 0;  // p may be null before the first block
  std::memcpy(to, p + pos, n);
  pos += n;
  return n;
}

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
  // Byte callbacks hold nothing ahead: a run is taken one byte at a time.
  size_t TakeEqual(BYTE, size_t) { return 0; }
  size_t TakeAhead(BYTE*, size_t) { return 0; }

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
  void Put(const BYTE* p, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(p[i]);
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
  // Takes up to 'most' bytes equal to b from those already read; how many.
  size_t TakeEqual(BYTE b, size_t most) { return TakeEqualBytes(m_buf, m_pos, m_len, b, most); }
  // Takes up to 'most' of the bytes already read (no callback); how many.
  size_t TakeAhead(BYTE* p, size_t most) { return TakeAheadBytes(m_buf, m_pos, m_len, p, most); }
  // Reads the rest of the input, adding how many bytes it held to 'count'; false when a read
  // fails (the rest is then unknown).
  bool ReadToEnd(ULONGLONG& count) {
    while (!m_failed) {
      const size_t room = m_limit < kBlock ? static_cast<size_t>(m_limit) : kBlock;
      if (room == 0) return true;
      const long got = m_in(m_user, m_buf, room);
      if (got == 0) return true;
      if (got < 0 || static_cast<size_t>(got) > room) break;
      m_limit -= static_cast<size_t>(got);
      m_pos = m_len = 0;
      count += static_cast<size_t>(got);
    }
    m_failed = true;
    return false;
  }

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
  void Put(const BYTE* p, size_t n) {
    while (n > 0) {
      const size_t take = std::min(n, kBlock - m_len);
      std::memcpy(m_buf + m_len, p, take);
      m_len += take;
      p += take;
      n -= take;
      if (m_len == kBlock) Flush();
    }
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
    return static_cast<unsigned>(m_acc >> m_count) & 1;
  }
  // n bits (n <= 16), the first the most significant.
  unsigned Bits(int n) {
    if (m_count >= n) {
      m_count -= n;
      return static_cast<unsigned>(m_acc >> m_count) & ((1u << n) - 1);
    }
    unsigned v = 0;
    while (n-- > 0) v = (v << 1) | Bit();
    return v;
  }
  bool Failed() const { return m_in.Failed(); }
  // Whole bytes taken from the input whose bits were not read.
  size_t Unread() const { return static_cast<size_t>(m_count) / 8; }

private:
  // Up to seven bytes the input holds already, else one byte (a failure reads as 0 and is
  // latched by the channel): the bits are those of bytes taken one at a time when needed, and
  // the input is never asked for a byte the stream does not reach.
  void Fill() {
    BYTE ahead[7];
    size_t got = m_in.TakeAhead(ahead, sizeof ahead);
    if (got == 0) {
      const int c = m_in.Get();
      ahead[0] = static_cast<BYTE>(c < 0 ? 0 : c);
      got = 1;
    }
    uint64_t acc = 0;
    for (size_t i = 0; i < got; ++i) acc = (acc << 8) | ahead[i];
    m_acc = acc;
    m_count = static_cast<int>(8 * got);
  }
  In& m_in;
  uint64_t m_acc = 0;
  int m_count = 0;
};

// Binary-tree match finder over a window of N bytes plus an F-byte mirror. Nodes 0..N-1 are
// window positions, N is nil, N + 1 + c is the root of the strings that begin with byte c (only
// its right child is used). A node's two children lie side by side, the child to follow is
// chosen by index: 1 (right) for a string not below the node's, 0 (left) for one below it; the
// walk touches only the children, the parents are kept apart for deletion.
class MatchTrees {
public:
  MatchTrees(unsigned n, unsigned f, BYTE* window, WORD* mem) : m_n(n), m_f(f), m_buf(window) {
    m_son = mem;
    m_dad = mem + 2 * (static_cast<size_t>(n) + 257);
    m_run = m_dad + (n + 257);
    const WORD nil = static_cast<WORD>(n);
    for (unsigned i = 0; i < 2 * (n + 257); ++i) m_son[i] = nil;
    for (unsigned i = 0; i < n + 257; ++i) m_dad[i] = nil;
    for (auto& node : m_fullRun) node = nil;
    m_deferred = n;
  }
  static size_t WorkWords(unsigned n) { return 3 * (static_cast<size_t>(n) + 257) + n; }
  // Bytes the window needs behind its mirror for the compare's last load.
  static constexpr size_t kSlack = 16;

  void Insert(unsigned r) {
    const unsigned nil = m_n;
    // Inside a run of equal bytes the string at r is again F times the byte of the string at
    // r - 1, whose node holds that string in the tree (unless a delete took it out): r takes the
    // node's place with a full-length match at distance 1, and r + 1 takes r's. The node keeps
    // its number until the run ends (the next other insert, or the node's own delete) and then
    // takes the run's last position; nothing between reads which number the node has.
    if (m_lastRun >= m_f && r == ((m_lastInsert + 1) & (m_n - 1)) && m_buf[r + m_f - 1] == m_buf[r] &&
        m_fullRun[m_buf[r]] != nil) {
      if (m_deferred == nil) m_deferred = m_lastInsert;
      m_lastInsert = r;
      matchLength = m_f;
      matchPosition = 0;
      return;
    }
    if (m_deferred != nil) Settle();
    WORD* const son = m_son;
    const BYTE* key = &m_buf[r];
    unsigned p = m_n + 1 + key[0];
    unsigned dir = 1;
    son[2 * r] = son[2 * r + 1] = static_cast<WORD>(nil);
    const unsigned run = Run(r);
    m_run[r] = static_cast<WORD>(run);
    const bool fullRun = run >= m_f;
    if (fullRun && m_fullRun[key[0]] != nil) {
      // The one string of F equal bytes is in the tree: the walk would end there with a
      // full-length match, so the key takes its place at once.
      p = m_fullRun[key[0]];
      matchLength = m_f;
      matchPosition = ((r - p) & (m_n - 1)) - 1;
      Replace(p, r);
      return;
    }
    unsigned length = 0, position = matchPosition;
    // Each compare depends on nothing but the key and the node (their runs of the first byte
    // decide most steps at once), and each side of a step is its own branch: the processor can
    // follow the likely side and start the next compare before this one has decided (a compare
    // that starts behind the prefix shared with the walk's bounds would read fewer bytes but
    // chain every compare to the one before).
    for (;;) {
      unsigned next;
      if (dir) {
        next = son[2 * p + 1];
        if (next == nil) {
          son[2 * p + 1] = static_cast<WORD>(r);
          m_dad[r] = static_cast<WORD>(p);
          matchLength = length;
          matchPosition = position;
          if (fullRun) m_fullRun[key[0]] = static_cast<WORD>(r);
          return;
        }
      } else {
        next = son[2 * p];
        if (next == nil) {
          son[2 * p] = static_cast<WORD>(r);
          m_dad[r] = static_cast<WORD>(p);
          matchLength = length;
          matchPosition = position;
          if (fullRun) m_fullRun[key[0]] = static_cast<WORD>(r);
          return;
        }
      }
      p = next;
      const unsigned i = Compare(key, run, p, dir);
      if (i > 2) {
        const unsigned pos = ((r - p) & (m_n - 1)) - 1;
        if (i > length) {
          position = pos;
          length = i;
          if (length >= m_f) break;
        } else if (i == length && pos < position) {
          position = pos;
        }
      }
    }
    matchLength = length;
    matchPosition = position;
    Replace(p, r);
  }

  void Delete(unsigned p) {
    const unsigned nil = m_n;
    WORD* const son = m_son;
    WORD* const dad = m_dad;
    if (p == m_deferred) Settle();
    if (dad[p] == nil) return;
    if (m_run[p] >= m_f && m_fullRun[m_buf[p]] == p) m_fullRun[m_buf[p]] = static_cast<WORD>(nil);
    unsigned q;
    if (son[2 * p + 1] == nil) {
      q = son[2 * p];
    } else if (son[2 * p] == nil) {
      q = son[2 * p + 1];
    } else {
      q = son[2 * p];
      if (son[2 * q + 1] != nil) {
        do {
          q = son[2 * q + 1];
        } while (son[2 * q + 1] != nil);
        son[2 * dad[q] + 1] = son[2 * q];
        dad[son[2 * q]] = dad[q];
        son[2 * q] = son[2 * p];
        dad[son[2 * p]] = static_cast<WORD>(q);
      }
      son[2 * q + 1] = son[2 * p + 1];
      dad[son[2 * p + 1]] = static_cast<WORD>(q);
    }
    dad[q] = dad[p];
    const unsigned d = dad[p];
    son[2 * d + (son[2 * d + 1] == p ? 1 : 0)] = static_cast<WORD>(q);
    dad[p] = static_cast<WORD>(nil);
  }

  // Deletes the strings at 'count' positions from p on (wrapping at N) in order: the scan
  // looks for positions in a tree, and a delete takes out no node but its own.
  void DeleteRange(unsigned p, unsigned count) {
    while (count > 0) {
      const unsigned span = std::min(count, m_n - p);
      const WORD* dad = m_dad + p;
      unsigned i = 0;
#if defined(__SSE2__)
      const __m128i nil = _mm_set1_epi16(static_cast<short>(m_n));
      for (; i + 8 <= span; i += 8) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dad + i));
        unsigned in = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(d, nil))) ^ 0xFFFFu;
        while (in) {
          const unsigned at = static_cast<unsigned>(__builtin_ctz(in)) / 2;
          Delete(p + i + at);
          in &= ~(3u << (2 * at));
        }
      }
#endif
      for (; i < span; ++i)
        if (dad[i] != m_n) Delete(p + i);
      count -= span;
      p = (p + span) & (m_n - 1);
    }
  }

  // Whether the string at r, inserted last, is F equal bytes: then each next position whose
  // new byte is that byte again continues the run (ExtendRun instead of Insert).
  bool InRun(unsigned r) const { return m_lastRun >= m_f && m_lastInsert == r; }
  // The positions behind the last insert up to r continue its run (their bytes are stored).
  void ExtendRun(unsigned r) {
    if (m_deferred == m_n) m_deferred = m_lastInsert;
    m_lastInsert = r;
    matchLength = m_f;
    matchPosition = 0;
  }

  unsigned matchLength = 0;
  unsigned matchPosition = 0;

private:
  // The run's last position takes the place of the node that waited for it.
  void Settle() {
    const unsigned node = m_deferred;
    m_deferred = m_n;
    m_run[m_lastInsert] = static_cast<WORD>(m_f);
    Replace(node, m_lastInsert);
  }

  // A full-length match: the new string r takes node p's place (p's string equals r's over F
  // bytes, so r is the string of F equal bytes when p was).
  void Replace(unsigned p, unsigned r) {
    WORD* const son = m_son;
    const unsigned l = son[2 * p], g = son[2 * p + 1], d = m_dad[p];
    son[2 * r] = static_cast<WORD>(l);
    son[2 * r + 1] = static_cast<WORD>(g);
    m_dad[r] = static_cast<WORD>(d);
    m_dad[l] = static_cast<WORD>(r);
    m_dad[g] = static_cast<WORD>(r);
    son[2 * d + (son[2 * d + 1] == p ? 1 : 0)] = static_cast<WORD>(r);
    m_dad[p] = static_cast<WORD>(m_n);
    if (m_run[r] >= m_f) m_fullRun[m_buf[r]] = static_cast<WORD>(r);
  }

  // How many of the string's first F bytes at 'r' equal its first byte. Following the insert
  // of r - 1 it is that string's run less one, unless that run reached F (then one new byte
  // decides); the window's bytes under a string do not change while it waits for its insert.
  unsigned Run(unsigned r) {
    const BYTE* a = &m_buf[r];
    unsigned run;
    if (r == ((m_lastInsert + 1) & (m_n - 1)) && m_lastRun > 1)
      run = m_lastRun < m_f ? m_lastRun - 1 : (a[m_f - 1] == a[0] ? m_f : m_f - 1);
    else
      run = RunFrom(a);
    m_lastInsert = r;
    m_lastRun = run;
    return run;
  }
  unsigned RunFrom(const BYTE* a) const {
    unsigned i = 1;
    while (i < m_f && a[i] == a[0]) ++i;
    return i;
  }

  // The key (run 'run') against node p's string: both begin with the same byte, so when their
  // runs of it differ the shorter run ends the common part, and the byte there decides;
  // otherwise the compare goes on behind the runs. Same results as Mismatch from 1.
  unsigned Compare(const BYTE* key, unsigned run, unsigned p, unsigned& above) const {
    const unsigned other = m_run[p];
    const BYTE* b = &m_buf[p];
    if (run < other) {
      above = key[run] > key[0] ? 1u : 0u;
      return run;
    }
    if (run > other) {
      above = key[0] > b[other] ? 1u : 0u;
      return other;
    }
    if (run >= m_f) {
      above = 1;
      return m_f;
    }
    return Mismatch(key, b, run, above);
  }

  // First index from 1 to F - 1 where the two strings differ (their first bytes agree), F when
  // they agree. 'above' becomes 1 when a's byte there is the greater or the strings agree over F
  // bytes, 0 when b's is. Loads 16 bytes at a time; the window holds kSlack bytes behind its
  // mirror, and the bytes at and past F count as a difference with a above, so the end needs no
  // loop of its own.
  unsigned Mismatch(const BYTE* a, const BYTE* b, unsigned from, unsigned& above) const {
    unsigned i = from;
    for (;;) {
      unsigned differ, greater;
      Compare16(a + i, b + i, differ, greater);
      const unsigned left = m_f - i;
      if (left < 16) {
        const unsigned end = ~0u << left;
        differ |= end;
        greater |= end;
      }
      if (differ) {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(differ));
        above = (greater >> at) & 1u;
        return i + at;
      }
      i += 16;
    }
  }

  // Bit k of 'differ': byte k of the two 16-byte strings differs; of 'greater': a's byte k is
  // the greater (unsigned).
  static void Compare16(const BYTE* a, const BYTE* b, unsigned& differ, unsigned& greater) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    differ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
    // Unsigned byte order through the signed compare: both sides' top bits flipped.
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    greater = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(x, flip), _mm_xor_si128(y, flip))));
#else
    differ = greater = 0;
    for (unsigned k = 0; k < 16; ++k) {
      differ |= static_cast<unsigned>(a[k] != b[k]) << k;
      greater |= static_cast<unsigned>(a[k] > b[k]) << k;
    }
#endif
  }

  unsigned m_n, m_f;
  BYTE* m_buf;
  WORD* m_son;
  WORD* m_dad;
  WORD* m_run;  // each node's run of its first byte
  WORD m_fullRun[256];  // per first byte c: the node whose string is F times c, or nil
  unsigned m_lastInsert = ~0u, m_lastRun = 0;
  unsigned m_deferred;  // the node of a run whose later positions wait to take its place, or nil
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
  return HuffBytes(h) + MatchTrees::WorkWords(h.wWindow) * sizeof(WORD) + h.wWindow + h.wMaxMatch +
         MatchTrees::kSlack;
}

size_t GetDecompressWorkSize(const TStreamHeader& h) { return HuffBytes(h) + h.wWindow; }

namespace {

// The compressor's work memory: the Huffman tables, the match trees, the window.
struct TCompressWork {
  TCompressWork(const TStreamHeader& h, void* work) {
    const size_t size = GetCompressWorkSize(h);
    if (!work) {
      owned.reset(new (std::nothrow) BYTE[size]);
      work = owned.get();
    }
    if (!work) return;
    BYTE* base = static_cast<BYTE*>(work);
    huff = reinterpret_cast<WORD*>(base);
    trees = reinterpret_cast<WORD*>(base + HuffBytes(h));
    window = base + HuffBytes(h) + MatchTrees::WorkWords(h.wWindow) * sizeof(WORD);
  }
  std::unique_ptr<BYTE[]> owned;
  WORD* huff = nullptr;
  WORD* trees = nullptr;
  BYTE* window = nullptr;
};

// A token of the coded stream: the symbol (a byte, or 256 + match length - 3) in the low 16
// bits, a match's position in the high 16.
constexpr uint32_t Token(unsigned symbol, unsigned position = 0) { return symbol | (position << 16); }

// The window as a match finder fills it: N - F blanks, then the content; a byte that lands in
// the first F positions also goes to the mirror behind the window.
template <class In>
class WindowFeed {
public:
  WindowFeed(const TStreamHeader& h, In& in, BYTE* window)
      : m_n(h.wWindow), m_f(h.wMaxMatch), m_remaining(h.qwLength), m_in(in), m_window(window) {
    std::memset(window, 0, m_n + m_f + MatchTrees::kSlack);
    for (unsigned i = 0; i < m_n - m_f; ++i) Store(i, 0x20);
  }
  // The next content byte; FALSE at the content's end or when the input fails.
  bool Next(int& c) {
    if (m_remaining == 0 || m_in.Failed()) return false;
    c = m_in.Get();
    if (c < 0) return false;
    --m_remaining;
    return true;
  }
  void Store(unsigned pos, BYTE c) {
    m_window[pos] = c;
    if (pos < m_f) m_window[m_n + pos] = c;
  }
  // Stores 'count' bytes c from pos on (wrapping at N).
  void StoreRun(unsigned pos, unsigned count, BYTE c) {
    while (count > 0) {
      const unsigned span = std::min(count, m_n - pos);
      std::memset(m_window + pos, c, span);
      if (pos < m_f) std::memset(m_window + m_n + pos, c, std::min(span, m_f - pos));
      count -= span;
      pos = (pos + span) & (m_n - 1);
    }
  }
  // Takes up to 'most' next content bytes equal to b that the input holds already; how many.
  size_t TakeEqual(BYTE b, size_t most) {
    if (most > m_remaining) most = static_cast<size_t>(m_remaining);
    const size_t n = m_in.TakeEqual(b, most);
    m_remaining -= n;
    return n;
  }
  // Fills the look-ahead behind r; how many bytes (up to F) the content gave.
  unsigned FillLookAhead(unsigned r) {
    unsigned len = 0;
    int c;
    while (len < m_f && Next(c)) Store(r + len++, static_cast<BYTE>(c));
    return len;
  }
  bool Failed() const { return m_in.Failed(); }

private:
  unsigned m_n, m_f;
  ULONGLONG m_remaining;
  In& m_in;
  BYTE* m_window;
};

// Finds the tokens of h.qwLength bytes from 'in' and hands each to 'sink' (Put(token),
// Failed()). FALSE when the input fails or ends early, or the sink fails.
template <class In, class Sink>
bool FindTokens(const TStreamHeader& h, In& in, Sink& sink, WORD* treeMem, BYTE* window) {
  const unsigned n = h.wWindow, f = h.wMaxMatch, mask = n - 1;
  MatchTrees trees(n, f, window, treeMem);
  WindowFeed<In> feed(h, in, window);
  unsigned s = 0, r = n - f;
  unsigned len = feed.FillLookAhead(r);
  int c;
  if (feed.Failed()) return false;
  if (len > 0) {
    for (unsigned i = 1; i <= f; ++i) trees.Insert((r - i) & mask);
    trees.Insert(r);
  }
  while (len > 0) {
    unsigned matchLength = trees.matchLength;
    if (matchLength > len) matchLength = len;
    if (matchLength <= 2) {
      matchLength = 1;
      sink.Put(Token(window[r]));
    } else {
      sink.Put(Token(256 + (matchLength - 3), trees.matchPosition));
    }
    unsigned i = 0;
    while (i < matchLength) {
      if (trees.InRun(r)) {
        // A run of equal bytes goes on: its bytes pass in one step.
        const BYTE b = window[r];
        const unsigned more = static_cast<unsigned>(feed.TakeEqual(b, std::min(matchLength - i, n - f)));
        if (more) {
          trees.DeleteRange(s, more);
          feed.StoreRun(s, more, b);
          s = (s + more) & mask;
          r = (r + more) & mask;
          trees.ExtendRun(r);
          i += more;
          continue;
        }
      }
      if (!feed.Next(c)) break;
      trees.Delete(s);
      feed.Store(s, static_cast<BYTE>(c));
      s = (s + 1) & mask;
      r = (r + 1) & mask;
      trees.Insert(r);
      ++i;
    }
    if (feed.Failed()) return false;
    for (; i < matchLength; ++i) {
      trees.Delete(s);
      s = (s + 1) & mask;
      r = (r + 1) & mask;
      if (--len) trees.Insert(r);
    }
    if (sink.Failed()) return false;
  }
  return true;
}

// Codes tokens: the symbol with the adaptive Huffman code, a match's position as raw bits.
template <class Out>
class TokenCoder {
public:
  TokenCoder(const TStreamHeader& h, WORD* huffMem, Out& out)
      : m_huff(h.wMaxMatch + 254, huffMem), m_bits(out), m_out(out), m_posBits(PositionBits(h.wWindow)) {}
  void Put(uint32_t token) {
    const unsigned symbol = token & 0xFFFF;
    uint64_t code;
    int len;
    WORD path[Huffman::kPathNodes + 1];
    const bool walked = m_huff.Code(symbol, code, len, path);
    m_bits.Put(code, len);
    if (walked)
      m_huff.UpdateAlong<1>(symbol, path, static_cast<unsigned>(len));
    else
      m_huff.Update(symbol);
    if (symbol >= 256) m_bits.Put(token >> 16, m_posBits);
  }
  bool Failed() const { return m_bits.Failed(); }
  bool Finish() {
    m_bits.Put(0, 7);
    return m_out.Flush();
  }

private:
  Huffman m_huff;
  BitWriter<Out> m_bits;
  Out& m_out;
  int m_posBits;
};

template <class In, class Out>
BOOL Compress(const TStreamHeader& h, In& in, Out& out, void* work) {
  TCompressWork mem(h, work);
  if (!mem.window) return FALSE;
  TokenCoder<Out> coder(h, mem.huff, out);
  if (!FindTokens(h, in, coder, mem.trees, mem.window)) return FALSE;
  return coder.Finish() ? TRUE : FALSE;
}

// A block compression on threads: finder threads walk the content and find the matches, the
// calling thread reads the input blocks, codes the tokens and writes. Which strings enter and
// leave the trees does not depend on the tokens, so a finder runs ahead of the coder. With
// several finders each keeps the trees of some first bytes (the byte modulo the number of
// finders) with a window of its own: the operations on one tree and their order stay those of
// a single finder, and each position's match comes from the finder of its first byte. The
// coder takes each token's match from the results in position order: the same bytes as one
// thread.
class CompressPipeline {
public:
  // Few, large hand-offs: each wakes a waiting thread, and on a busy machine a wake-up costs
  // more than the work of many positions.
  static constexpr size_t kInBytes = 256 * 1024;
  static constexpr unsigned kInDepth = 8;       // input blocks in flight
  static constexpr size_t kRing = 512 * 1024;   // positions whose results are in flight
  static constexpr size_t kBatch = 65536;       // positions a finder hands over at once
  static constexpr unsigned kMaxFinders = 4;

  CompressPipeline(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, void* user, unsigned finders)
      : m_h(h), m_in(in), m_user(user), m_toRead(h.qwLength), m_finders(finders) {
    for (unsigned b = 0; b < 256; ++b) m_owner[b] = static_cast<BYTE>(b % finders);
  }

  // TRUE or FALSE, or kNotStarted when the memory or the threads were not to be had (then
  // nothing has been read or written, and the caller codes on its own thread).
  static constexpr int kNotStarted = -1;
  template <class Out>
  int Run(Out& out, void* work) {
    TCompressWork mem(m_h, work);
    if (!mem.window || !Allocate()) return kNotStarted;
    TokenCoder<Out> coder(m_h, mem.huff, out);
    std::thread threads[kMaxFinders];
    bool started = true;
    for (unsigned k = 0; k < m_finders && started; ++k) {
      WORD* trees = k == 0 ? mem.trees : m_extraTrees[k - 1].get();
      BYTE* window = k == 0 ? mem.window : m_extraWindow[k - 1].get();
      try {
        threads[k] = std::thread([this, k, trees, window] { Find(k, trees, window); });
      } catch (const std::system_error&) {
        started = false;
      }
    }
    bool ok = started && Code(coder);
    if (!ok) Abort();
    for (auto& t : threads)
      if (t.joinable()) t.join();
    if (!started) return kNotStarted;
    for (unsigned k = 0; k < m_finders; ++k) ok = ok && m_found[k];
    return ok && coder.Finish() ? TRUE : FALSE;
  }

private:
  struct Block {
    std::unique_ptr<BYTE[]> bytes;
    size_t length = 0;
  };

  bool Allocate() {
    m_blocks.resize(kInDepth);
    for (auto& b : m_blocks) {
      b.bytes.reset(new (std::nothrow) BYTE[kInBytes]);
      if (!b.bytes) return false;
    }
    m_ring.reset(new (std::nothrow) uint64_t[kRing]);
    if (!m_ring) return false;
    for (unsigned k = 1; k < m_finders; ++k) {
      m_extraTrees[k - 1].reset(new (std::nothrow) WORD[MatchTrees::WorkWords(m_h.wWindow)]);
      m_extraWindow[k - 1].reset(new (std::nothrow) BYTE[m_h.wWindow + m_h.wMaxMatch + MatchTrees::kSlack]);
      if (!m_extraTrees[k - 1] || !m_extraWindow[k - 1]) return false;
    }
    return true;
  }

  // A finder's input: the blocks in the order read, each let go when the finder is past it.
  class FinderIn {
  public:
    FinderIn(CompressPipeline& p, unsigned k) : m_p(p), m_k(k) {}
    int Get() {
      if (m_pos == m_len && !Next()) return -1;
      return m_bytes[m_pos++];
    }
    bool Failed() const { return m_failed; }
    size_t TakeEqual(BYTE b, size_t most) { return TakeEqualBytes(m_bytes, m_pos, m_len, b, most); }

  private:
    bool Next() {
      const Block* b = m_p.TakeBlock(m_k, m_block);
      if (!b) {
        m_failed = true;
        return false;
      }
      ++m_block;
      m_bytes = b->bytes.get();
      m_pos = 0;
      m_len = b->length;
      return true;
    }
    CompressPipeline& m_p;
    unsigned m_k;
    uint64_t m_block = 0;  // blocks taken so far
    const BYTE* m_bytes = nullptr;
    size_t m_pos = 0, m_len = 0;
    bool m_failed = false;
  };

  // Finder k: every position of the content in order; the strings whose first byte it keeps
  // enter its trees, and their results go to the ring.
  void Find(unsigned k, WORD* treeMem, BYTE* window) {
    FinderIn in(*this, k);
    const bool ok = FindAhead(k, in, treeMem, window);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_found[k] = ok;
    m_ended[k] = true;
    if (ok) m_done[k] = m_h.qwLength;
    m_forCoder.notify_one();
  }

  bool FindAhead(unsigned k, FinderIn& in, WORD* treeMem, BYTE* window) {
    const unsigned n = m_h.wWindow, f = m_h.wMaxMatch, mask = n - 1;
    MatchTrees trees(n, f, window, treeMem);
    WindowFeed<FinderIn> feed(m_h, in, window);
    auto mine = [&](unsigned pos) { return m_owner[window[pos]] == k; };
    auto insert = [&](unsigned pos, ULONGLONG q) {
      trees.Insert(pos);
      m_ring[q & (kRing - 1)] = window[pos] | (static_cast<uint64_t>(trees.matchLength) << 8) |
                                (static_cast<uint64_t>(trees.matchPosition) << 24);
    };

    unsigned s = 0, r = n - f;
    unsigned len = feed.FillLookAhead(r);
    int c;
    if (feed.Failed()) return false;
    if (len == 0) return true;
    for (unsigned i = 1; i <= f; ++i)
      if (mine((r - i) & mask)) trees.Insert((r - i) & mask);
    if (mine(r)) insert(r, 0);
    ULONGLONG batchEnd = kBatch;
    // How many of the last bytes stored are equal (counted from the first byte behind the
    // look-ahead): from F on, the string at r is F equal bytes.
    unsigned equal = 0;
    int last = -1;
    for (ULONGLONG q = 1;;) {
      if (q == batchEnd) {
        if (!HandOver(k, q)) return false;
        batchEnd = q + kBatch;
      }
      if (equal >= f) {
        // A run of equal bytes goes on: its bytes pass in one step (at most N - F, so that no
        // delete of the step meets the run's own node), their strings continue the run.
        const BYTE b = window[r];
        const size_t more = feed.TakeEqual(b, static_cast<size_t>(std::min<ULONGLONG>(batchEnd - q, n - f)));
        if (more) {
          trees.DeleteRange(s, static_cast<unsigned>(more));
          feed.StoreRun(s, static_cast<unsigned>(more), b);
          s = static_cast<unsigned>((s + more) & mask);
          r = static_cast<unsigned>((r + more) & mask);
          if (m_owner[b] == k) {
            trees.ExtendRun(r);
            const uint64_t e = b | (static_cast<uint64_t>(f) << 8);
            for (size_t j = 0; j < more; ++j) m_ring[(q + j) & (kRing - 1)] = e;
          }
          q += more;
          continue;
        }
      }
      trees.Delete(s);
      if (feed.Next(c)) {
        feed.Store(s, static_cast<BYTE>(c));
        equal = c == last ? equal + 1 : 1;
        last = c;
      } else {
        if (feed.Failed()) return false;
        if (--len == 0) return true;
      }
      s = (s + 1) & mask;
      r = (r + 1) & mask;
      if (mine(r)) insert(r, q);
      ++q;
    }
  }

  // Publishes that finder k is done with the positions before q and waits until the ring has
  // room for the next batch. FALSE when the caller gave up.
  bool HandOver(unsigned k, ULONGLONG q) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The coder waits for the slowest finder only.
    const ULONGLONG before = Least(m_done);
    m_done[k] = q;
    if (Least(m_done) != before) m_forCoder.notify_one();
    m_forFinders.wait(lock, [&] { return q + kBatch <= m_coded + kRing || m_aborted; });
    return !m_aborted;
  }

  // Block number 'index' for finder k, which is done with the blocks before it. Null when
  // the input failed or the caller gave up.
  const Block* TakeBlock(unsigned k, uint64_t index) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A block is free for the caller once the last finder is past it.
    const uint64_t before = Least(m_passed);
    m_passed[k] = index;
    if (Least(m_passed) != before) m_forCoder.notify_one();
    m_forFinders.wait(lock, [&] { return m_read > index || m_inputFailed || m_aborted; });
    if (m_read <= index || m_aborted) return nullptr;
    return &m_blocks[index % kInDepth];
  }

  // The caller's side: reads ahead while a block is free, codes every token whose position
  // the finders are past. FALSE when the input, a finder or the output fails.
  template <class Coder>
  bool Code(Coder& coder) {
    const ULONGLONG total = m_h.qwLength;
    const unsigned f = m_h.wMaxMatch;
    ULONGLONG q = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (q < total) {
      if (CanRead()) {
        Block& b = m_blocks[m_read % kInDepth];
        lock.unlock();
        const bool got = Read(b);
        lock.lock();
        if (!got) {
          m_inputFailed = true;
          m_forFinders.notify_all();
          return false;
        }
        ++m_read;
        m_forFinders.notify_all();
        continue;
      }
      ULONGLONG ready = total;
      bool failed = false;
      for (unsigned k = 0; k < m_finders; ++k) {
        ready = std::min(ready, m_done[k]);
        failed = failed || (m_ended[k] && !m_found[k]);
      }
      if (failed) return false;
      if (ready <= q) {
        m_forCoder.wait(lock);
        continue;
      }
      // A round codes at most a batch, so that the input is read ahead between rounds.
      if (ready > q + kBatch) ready = q + kBatch;
      lock.unlock();
      while (q < ready) {
        const uint64_t e = m_ring[q & (kRing - 1)];
        const ULONGLONG left = total - q;
        unsigned length = static_cast<unsigned>((e >> 8) & 0xFFFF);
        if (length > f) length = f;
        if (length > left) length = static_cast<unsigned>(left);
        if (length <= 2) {
          coder.Put(Token(e & 0xFF));
          ++q;
        } else {
          coder.Put(Token(256 + (length - 3), static_cast<unsigned>(e >> 24) & 0xFFFF));
          q += length;
        }
      }
      lock.lock();
      if (coder.Failed()) return false;
      // The finders may reuse the ring behind the coder.
      m_coded = q;
      m_forFinders.notify_all();
    }
    return true;
  }

  // A block is free once every finder is past the block read kInDepth blocks before.
  bool CanRead() const {
    if (m_toRead == 0 || m_inputFailed) return false;
    uint64_t oldest = m_read;
    for (unsigned k = 0; k < m_finders; ++k) oldest = std::min(oldest, m_passed[k]);
    return m_read < oldest + kInDepth;
  }

  // One block of at most the bytes still to read; a failing callback or input that ends
  // early fails.
  bool Read(Block& b) {
    const size_t room = m_toRead < kInBytes ? static_cast<size_t>(m_toRead) : kInBytes;
    const long got = m_in(m_user, b.bytes.get(), room);
    if (got <= 0 || static_cast<size_t>(got) > room) return false;
    b.length = static_cast<size_t>(got);
    m_toRead -= b.length;
    return true;
  }

  void Abort() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aborted = true;
    m_forFinders.notify_all();
  }

  // The least of the finders' counts.
  template <class Count>
  Count Least(const Count (&counts)[kMaxFinders]) const {
    Count least = counts[0];
    for (unsigned k = 1; k < m_finders; ++k) least = std::min(least, counts[k]);
    return least;
  }

  const TStreamHeader& m_h;
  PFN_CODEC_READ_BLOCK m_in;
  void* m_user;
  ULONGLONG m_toRead;
  const unsigned m_finders;
  BYTE m_owner[256];  // the finder of each first byte
  std::vector<Block> m_blocks;
  std::unique_ptr<uint64_t[]> m_ring;  // per position: first byte, match length << 8, position << 24
  std::unique_ptr<WORD[]> m_extraTrees[kMaxFinders - 1];
  std::unique_ptr<BYTE[]> m_extraWindow[kMaxFinders - 1];
  std::mutex m_mutex;
  std::condition_variable m_forFinders, m_forCoder;
  uint64_t m_read = 0;                      // blocks read
  uint64_t m_passed[kMaxFinders] = {};      // blocks each finder is done with
  ULONGLONG m_done[kMaxFinders] = {};       // positions each finder is done with
  ULONGLONG m_coded = 0;                    // positions the coder is done with
  bool m_found[kMaxFinders] = {}, m_ended[kMaxFinders] = {};
  bool m_inputFailed = false, m_aborted = false;
};

// Content up to this length is compressed on the calling thread alone.
constexpr ULONGLONG kPipelineFrom = 256 * 1024;

// 'unread' (may be null) receives how many bytes it took from 'in' whose bits it did not need.
template <class In, class Out>
BOOL Decompress(const TStreamHeader& h, In& in, Out& out, void* work, size_t* unread = nullptr) {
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
  WORD path[Huffman::kPathNodes + 1];
  path[0] = static_cast<WORD>(root);
  for (ULONGLONG done = 0; done < h.qwLength;) {
    // The walk from the root notes its nodes for the update.
    unsigned node = huff.Son(root), depth = 0;
    do {
      const unsigned x = node + bits.Bit();
      if (++depth <= Huffman::kPathNodes) path[depth] = static_cast<WORD>(x);
      node = huff.Son(x);
    } while (node < t);
    unsigned c = node - t;
    if (depth <= Huffman::kPathNodes)
      huff.UpdateAlong<-1>(c, path + depth, depth);
    else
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
      if (from + length <= n && r + length <= n) {
        // Neither side wraps: a copy in the window, then the copied bytes go out at once. A
        // source that ends behind the target's start repeats as the byte-wise copy would.
        BYTE* to = window + r;
        const BYTE* src = window + from;
        if (src >= to || src + length <= to)
          std::memmove(to, src, length);
        else if (to - src == 1)
          std::memset(to, *src, length);
        else
          for (unsigned k = 0; k < length; ++k) to[k] = src[k];
        out.Put(to, length);
        r = (r + length) & mask;
      } else {
        for (unsigned k = 0; k < length; ++k) {
          BYTE b = window[(from + k) & mask];
          out.Put(b);
          window[r] = b;
          r = (r + 1) & mask;
        }
      }
      done += length;
    }
    if (out.Failed()) return FALSE;
  }
  if (unread) *unread = bits.Unread();
  return out.Flush() ? TRUE : FALSE;
}

// A long block decompression with the decoder on a thread of its own, while the calling thread
// reads the input blocks ahead and writes the output blocks (every callback stays on the
// caller's thread). The stream is one adaptive code, each symbol's bits found only by those
// before it, so the decoding is one thread's work; the reading and the writing (the caller's
// disk or file writes) run beside it. The blocks pass in few, large hand-offs.
class DecompressPipeline {
public:
  static constexpr size_t kInBytes = 64 * 1024;
  static constexpr unsigned kInDepth = 4;      // input blocks in flight
  static constexpr size_t kOutBytes = 512 * 1024;
  static constexpr unsigned kOutDepth = 3;     // output blocks in flight
  static constexpr int kNotStarted = -1;

  DecompressPipeline(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out, void* user)
      : m_h(h), m_in(in), m_out(out), m_user(user) {}

  // TRUE or FALSE, or kNotStarted when the memory or the thread was not to be had (then
  // nothing has been read or written). 'unused' receives the bytes read behind the stream.
  int Run(void* work, size_t* unused) {
    for (auto& b : m_inBlocks) {
      b.bytes.reset(new (std::nothrow) BYTE[kInBytes]);
      if (!b.bytes) return kNotStarted;
    }
    for (auto& b : m_outBlocks) {
      b.bytes.reset(new (std::nothrow) BYTE[kOutBytes]);
      if (!b.bytes) return kNotStarted;
    }
    std::thread decoder;
    try {
      decoder = std::thread([this, work] { Decode(work); });
    } catch (const std::system_error&) {
      return kNotStarted;
    }
    const bool ok = Serve();
    decoder.join();
    if (!ok || !m_decoded) return FALSE;
    // What the read-ahead got behind the stream depends on how far it ran beside the decoder;
    // the rest of the input is read, so the count is that of all the bytes behind the stream.
    ULONGLONG behind = m_bytesRead - m_bytesTaken;
    if (m_inputFailed || (!m_inputEnded && !ReadToEnd(behind))) return FALSE;
    if (unused) *unused = static_cast<size_t>(behind);
    return TRUE;
  }

private:
  struct Block {
    std::unique_ptr<BYTE[]> bytes;
    size_t length = 0;
  };

  // The decoder's input: the blocks in the order read, each given back when the next is taken.
  class PipeIn {
  public:
    explicit PipeIn(DecompressPipeline& p) : m_p(p) {}
    int Get() {
      if (m_pos == m_len && !Next()) return -1;
      return m_bytes[m_pos++];
    }
    bool Failed() const { return m_failed; }
    size_t TakeAhead(BYTE* p, size_t most) { return TakeAheadBytes(m_bytes, m_pos, m_len, p, most); }
    // Bytes taken from the blocks so far.
    ULONGLONG Taken() const { return m_before + m_pos; }

  private:
    bool Next() {
      if (m_failed) return false;
      const Block* b = m_p.TakeInput(m_block);
      if (!b) {
        m_failed = true;
        return false;
      }
      ++m_block;
      m_before += m_len;
      m_bytes = b->bytes.get();
      m_pos = 0;
      m_len = b->length;
      return true;
    }
    DecompressPipeline& m_p;
    uint64_t m_block = 0;  // blocks taken so far
    ULONGLONG m_before = 0;  // bytes of the blocks before the current one
    const BYTE* m_bytes = nullptr;
    size_t m_pos = 0, m_len = 0;
    bool m_failed = false;
  };

  // The decoder's output: full blocks go to the caller; Flush hands over the last part.
  class PipeOut {
  public:
    explicit PipeOut(DecompressPipeline& p) : m_p(p) { m_block = m_p.FreeOutput(0); }
    void Put(BYTE b) {
      if (!m_block) return;
      m_block->bytes[m_len++] = b;
      if (m_len == kOutBytes) Pass();
    }
    void Put(const BYTE* p, size_t n) {
      while (n > 0 && m_block) {
        const size_t take = std::min(n, kOutBytes - m_len);
        std::memcpy(m_block->bytes.get() + m_len, p, take);
        m_len += take;
        p += take;
        n -= take;
        if (m_len == kOutBytes) Pass();
      }
    }
    bool Flush() {
      if (m_block && m_len) Pass();
      return m_block != nullptr;
    }
    bool Failed() const { return m_block == nullptr; }

  private:
    void Pass() {
      m_block->length = m_len;
      m_len = 0;
      m_block = m_p.PassOutput(++m_passed);
    }
    DecompressPipeline& m_p;
    Block* m_block = nullptr;  // null once the caller gave up
    uint64_t m_passed = 0;
    size_t m_len = 0;
  };

  void Decode(void* work) {
    PipeIn in(*this);
    PipeOut out(*this);
    size_t unread = 0;
    const bool ok = out.Failed() ? false : Decompress(m_h, in, out, work, &unread) != FALSE;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_decoded = ok;
    m_bytesTaken = in.Taken() - unread;
    m_ended = true;
    m_forCaller.notify_one();
  }

  // Input block 'index' for the decoder, which is done with the blocks before it. Null when the
  // input ended or failed before it, or the caller gave up.
  const Block* TakeInput(uint64_t index) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_released = index;
    m_forCaller.notify_one();
    m_forDecoder.wait(lock, [&] { return m_read > index || m_inputEnded || m_aborted; });
    if (m_read <= index || m_aborted) return nullptr;
    return &m_inBlocks[index % kInDepth];
  }

  // The first output block (passed 0) or, with 'passed' blocks filled, the next one once the
  // caller has written the one that last used its place. Null when the caller gave up.
  Block* PassOutput(uint64_t passed) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_filled = passed;
    m_forCaller.notify_one();
    m_forDecoder.wait(lock, [&] { return passed < m_written + kOutDepth || m_aborted; });
    if (m_aborted) return nullptr;
    return &m_outBlocks[passed % kOutDepth];
  }
  Block* FreeOutput(uint64_t passed) { return PassOutput(passed); }

  // The caller's side: writes each block the decoder filled, reads ahead while an input block is
  // free, until the decoder has ended. FALSE when a callback failed (the decoder is stopped).
  bool Serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      if (m_written < m_filled) {
        const Block& b = m_outBlocks[m_written % kOutDepth];
        lock.unlock();
        const bool put = m_out(m_user, b.bytes.get(), b.length) >= 0;
        lock.lock();
        if (!put) return Abort();
        ++m_written;
        m_forDecoder.notify_one();
        continue;
      }
      if (m_ended) return true;
      if (!m_inputEnded && m_read < m_released + kInDepth) {
        Block& b = m_inBlocks[m_read % kInDepth];
        lock.unlock();
        const long got = m_in(m_user, b.bytes.get(), kInBytes);
        lock.lock();
        if (got > 0 && static_cast<size_t>(got) <= kInBytes) {
          b.length = static_cast<size_t>(got);
          m_bytesRead += b.length;
          ++m_read;
        } else {
          // The end of the input, or its failure: a decoder that needs more fails either way.
          m_inputEnded = true;
          m_inputFailed = got != 0;
        }
        m_forDecoder.notify_one();
        continue;
      }
      m_forCaller.wait(lock);
    }
  }

  bool Abort() {
    m_aborted = true;
    m_forDecoder.notify_one();
    return false;
  }

  // After the decoder has ended: reads the input to its end into a free block, adding how many
  // bytes it held to 'count'; false when a read fails.
  bool ReadToEnd(ULONGLONG& count) {
    BYTE* to = m_inBlocks[0].bytes.get();
    for (;;) {
      const long got = m_in(m_user, to, kInBytes);
      if (got == 0) return true;
      if (got < 0 || static_cast<size_t>(got) > kInBytes) return false;
      count += static_cast<size_t>(got);
    }
  }

  const TStreamHeader& m_h;
  PFN_CODEC_READ_BLOCK m_in;
  PFN_CODEC_WRITE_BLOCK m_out;
  void* m_user;
  Block m_inBlocks[kInDepth];
  Block m_outBlocks[kOutDepth];
  std::mutex m_mutex;
  std::condition_variable m_forDecoder, m_forCaller;
  uint64_t m_read = 0;      // input blocks read
  uint64_t m_released = 0;  // input blocks the decoder is done with
  uint64_t m_filled = 0;    // output blocks the decoder filled
  uint64_t m_written = 0;   // output blocks written
  ULONGLONG m_bytesRead = 0, m_bytesTaken = 0;
  bool m_inputEnded = false, m_inputFailed = false, m_aborted = false;
  bool m_ended = false, m_decoded = false;
};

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
  const unsigned cores = std::thread::hardware_concurrency();
  // A finder thread per processor but the caller's, up to three (a fourth gains little: the
  // trees of the most frequent first bytes and the coder set the pace).
  const unsigned finders = h.qwLength < kPipelineFrom || cores < 2 ? 0 : std::min(cores - 1, 3u);
  return CompressBlocksOn(h, in, out, user, finders, work);
}

BOOL CompressBlocksOn(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out, void* user,
                      unsigned finders, void* work) {
  if (!in || !out || !IsValidStreamHeader(h) || finders > CompressPipeline::kMaxFinders) return FALSE;
  auto dst = std::make_unique<BlockOut>(out, user);
  if (finders > 0) {
    CompressPipeline pipeline(h, in, user, finders);
    const int done = pipeline.Run(*dst, work);
    if (done != CompressPipeline::kNotStarted) return done;
  }
  auto src = std::make_unique<BlockIn>(in, user, h.qwLength);
  return Compress(h, *src, *dst, work);
}

BOOL DecompressBlocks(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out, void* user,
                      size_t* unused, void* work) {
  const bool beside = h.qwLength >= kPipelineFrom && std::thread::hardware_concurrency() >= 2;
  return DecompressBlocksOn(h, in, out, user, unused, beside, work);
}

BOOL DecompressBlocksOn(const TStreamHeader& h, PFN_CODEC_READ_BLOCK in, PFN_CODEC_WRITE_BLOCK out, void* user,
                        size_t* unused, bool decoderThread, void* work) {
  if (unused) *unused = 0;
  if (!in || !out || !IsValidStreamHeader(h)) return FALSE;
  if (decoderThread) {
    DecompressPipeline pipeline(h, in, out, user);
    const int done = pipeline.Run(work, unused);
    if (done != DecompressPipeline::kNotStarted) return done;
  }
  auto src = std::make_unique<BlockIn>(in, user, ~0ull);
  auto dst = std::make_unique<BlockOut>(out, user);
  size_t unread = 0;
  if (!Decompress(h, *src, *dst, work, &unread)) return FALSE;
  ULONGLONG behind = src->Unused() + unread;
  if (!src->ReadToEnd(behind)) return FALSE;
  if (unused) *unused = static_cast<size_t>(behind);
  return TRUE;
}
