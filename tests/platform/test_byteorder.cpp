// The byte-order helpers: each order against fixed byte sequences, at an odd address.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/byteorder.h"

namespace {

TEST(ByteOrder, ReadsAndWritesEachOrderAtAnyAddress) {
  const struct {
    const char* name;
    uint32_t value;
    int bits;
    bool big;
    unsigned char bytes[4];
  } cases[] = {
      {"LE16", 0x1234, 16, false, {0x34, 0x12}},
      {"BE16", 0x1234, 16, true, {0x12, 0x34}},
      {"LE32", 0x89ABCDEF, 32, false, {0xEF, 0xCD, 0xAB, 0x89}},
      {"BE32", 0x89ABCDEF, 32, true, {0x89, 0xAB, 0xCD, 0xEF}},
      {"LE16 high bit", 0xFF80, 16, false, {0x80, 0xFF}},
      {"BE32 high byte", 0xFF000001, 32, true, {0xFF, 0x00, 0x00, 0x01}},
  };
  for (const auto& c : cases) {
    unsigned char buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    unsigned char* at = buffer + 1;  // not aligned
    int n = c.bits / 8;
    if (c.bits == 16)
      c.big ? PutBE16(at, c.value) : PutLE16(at, c.value);
    else
      c.big ? PutBE32(at, c.value) : PutLE32(at, c.value);
    EXPECT_EQ(std::memcmp(at, c.bytes, n), 0) << c.name;
    EXPECT_EQ(buffer[0], 0xAA) << c.name;  // nothing written outside the value
    EXPECT_EQ(buffer[1 + n], 0xAA) << c.name;
    uint32_t back = c.bits == 16 ? (c.big ? GetBE16(c.bytes) : GetLE16(c.bytes))
                                 : (c.big ? GetBE32(c.bytes) : GetLE32(c.bytes));
    EXPECT_EQ(back, c.value) << c.name;
  }
}

}  // namespace
