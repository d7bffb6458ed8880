// Test-side builder of module file images, written from the byte layout alone (it shares no
// code with the reader), so that fixtures are made from scratch.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/qvfile.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

// Numbers in the image are big-endian, so the high byte goes first: 0x1234 is appended as 12 34.
inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// The Set functions overwrite bytes that already exist and do not grow the vector; the caller
// resizes first.
inline void Set16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
  // Each byte is widened to uint32_t before the shift, because a byte of 0x80 or more shifted by
  // 24 would not fit a signed int.
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// 8-byte packed name: 4-bit length, then 6-bit codes 0-9, A-Z, a-z, _, $.
inline Bytes PackName(const std::string& s) {
  static const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  // The length takes the top 4 bits, the first character bits 54 to 59, and the tenth ends at bit
  // 0. "A1" has length 2 and codes 10 and 1, which gives 22 81 followed by six zero bytes.
  // Characters must come from the alphabet above.
  uint64_t v = uint64_t(s.size()) << 60;
  for (size_t i = 0; i < s.size() && i < 10; ++i) v |= uint64_t(alphabet.find(s[i])) << (54 - 6 * i);
  Bytes b;
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (56 - 8 * i)));
  return b;
}

// Long-form name field (merged form): offset counts from the field to its text.
inline Bytes LongNameField(uint8_t length, uint16_t offset) {
  // The top four bits of 0xBF are 11, one more than the ten characters a packed name can hold, so
  // the two forms differ in their first byte.
  return Bytes{0xBF, 0, 0, 0, length, 0, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

// The numbered members are named after their byte offset in the header; BuildModule works out the
// section count, lengths, offsets and checksums itself.
struct ModuleSpec {
  uint8_t type = 38;
  uint8_t flags = 0;
  std::string name = "TESTMOD";
  uint8_t byte12 = 0;
  uint8_t bytes18[5] = {};
  uint8_t byte23 = 0, byte24 = 0, byte25 = 0, byte26 = 0, byte27 = 0;
  uint16_t bytes28 = 0;
  std::vector<Bytes> sections;
};

inline uint32_t NegatedWordSum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; i += 4) {
    uint32_t w = 0;
    // A last word that is cut short is filled with zeros at its low end. For 01 02 03 04 05 the
    // words are 0x01020304 and 0x05000000, their sum is 0x06020304 and the result 0xF9FDFCFC.
    for (size_t k = 0; k < 4; ++k) w = (w << 8) | (i + k < n ? p[i + k] : 0);
    sum += w;
  }
  return 0u - sum;
}

inline void FixHeaderChecksum(Bytes& f) {
  uint16_t sum = 0;
  // Only the 15 words before the checksum are summed, so all 16 header words together give 0
  // modulo 65536. Any later header change needs a new call.
  for (int i = 0; i < 30; i += 2) sum = static_cast<uint16_t>(sum + ((f[i] << 8) | f[i + 1]));
  Set16(f, 30, static_cast<uint16_t>(0u - sum));
}

// Recomputes the block checksums behind the data part (D from the offset table).
inline void FixBlockChecksums(Bytes& f) {
  uint32_t n = f[13];
  // Entry n, the one after the last section's, holds the end of the data part, which is also where
  // the checksums start.
  uint32_t d = Get32(f, 32 + 4 * n);
  for (uint32_t j = 0; 508 * j < d; ++j) {
    // The last block may be short: with d = 600 the blocks are 0 to 508 and 508 to 600, and their
    // checksums lie at 600 and 604.
    uint32_t start = 508 * j, end = start + 508 < d ? start + 508 : d;
    Set32(f, d + 4 * j, NegatedWordSum(f.data() + start, end - start));
  }
}

inline Bytes BuildModule(const ModuleSpec& m) {
  uint32_t n = static_cast<uint32_t>(m.sections.size());
  Bytes f(32, 0);
  f[0] = 0x2B;
  f[1] = 0x97;
  f[2] = m.type;
  f[3] = m.flags;
  Bytes nm = PackName(m.name);
  for (int i = 0; i < 8; ++i) f[4 + i] = nm[i];
  f[12] = m.byte12;
  f[13] = static_cast<uint8_t>(n);
  for (int i = 0; i < 5; ++i) f[18 + i] = m.bytes18[i];
  f[23] = m.byte23;
  f[24] = m.byte24;
  f[25] = m.byte25;
  f[26] = m.byte26;
  f[27] = m.byte27;
  Set16(f, 28, m.bytes28);
  f.resize(32 + 4 * (n + 1), 0);
  for (uint32_t i = 0; i < n; ++i) {
    // The offset is taken before the section is appended, so it is the section's start; the
    // padding below keeps the next start on a multiple of 4.
    Set32(f, 32 + 4 * i, static_cast<uint32_t>(f.size()));
    Append(f, m.sections[i]);
    while (f.size() % 4) f.push_back(0);
  }
  uint32_t d = static_cast<uint32_t>(f.size());
  Set32(f, 32 + 4 * n, d);
  // Rounds up to whole blocks: 508 bytes need one checksum, 512 need two. d is at least 36, so d -
  // 1 cannot wrap.
  uint32_t k = (d - 1) / 508 + 1;
  Set32(f, 14, d + 4 * k);
  // The order matters: the total length above lies inside the summed header, and the header lies
  // inside the first block. The header checksum therefore comes after the length and before the
  // block checksums.
  FixHeaderChecksum(f);
  f.resize(d + 4 * k, 0);
  FixBlockChecksums(f);
  return f;
}

// 28-byte module information.
inline Bytes ModuleInfo(uint8_t v1, uint8_t v2, const Bytes& dt1, const Bytes& dt2, const std::string& n1,
                        const std::string& n2) {
  // The result is 28 bytes long only if dt1 and dt2 have 5 bytes each: 1 + 5 + 1 + 5 + 8 + 8.
  Bytes b;
  b.push_back(v1);
  Append(b, dt1);
  b.push_back(v2);
  Append(b, dt2);
  Append(b, PackName(n1));
  Append(b, PackName(n2));
  return b;
}

inline bool WriteFileBytes(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // The file is closed even after a short write, and a failing close counts as failure because
  // buffered data may only be written then.
  return std::fclose(f) == 0 && ok;
}

inline Bytes ReadFileBytes(const std::string& path) {
  Bytes b;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened gives the same empty result as an empty file.
  if (!f) return b;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  return b;
}

// The bytes the module file writer makes of a file (empty when it fails; its result in *rc).
inline Bytes Serialized(CQVFile& f, WORD* rc = nullptr) {
  TByteBuffer* buf = nullptr;
  DWORD len = 0;
  WORD r = f.Serialize(&buf, &len);
  if (rc) *rc = r;
  Bytes out;
  if (buf) {
    // The bytes are copied out before the buffer is freed, so the caller owns nothing of the
    // writer's.
    out.assign(buf->pData, buf->pData + len);
    FreeByteBuffer(buf);
  }
  return out;
}

} // namespace qvtest
