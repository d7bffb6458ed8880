// Answer 149 of JTUpdateFileGenerate: the memory-area list read within its length, the XInfo
// block read from the end of the first type-0 area, the CAN texts it gives, and the flag the
// handler waits for set in every outcome.
#include <gtest/gtest.h>

#include <cstring>

#include "controller/qapcomlib.h"
#include "engine/run/ilmanager.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/jtupdatefilestate.h"
#include "engine/run/engineglue.h"
#include "resources/resources.h"
#include "tests/controller/fakeqapcom.h"

namespace {

// Here the failure comes from AnswerInfo, before any data is fetched; AnswerData always succeeds
// and copies no more than the buffer or the reply holds.
class AreaQapCom : public FakeQapCom {
public:
  std::vector<BYTE> reply;
  DWORD answerResult = 0;
  DWORD AnswerInfo(DWORD, DWORD* word, DWORD* len, void* block, DWORD blockLen) override {
    if (word) *word = 0;
    if (len) *len = static_cast<DWORD>(reply.size());
    if (block) std::memset(block, 0, blockLen);
    return answerResult;
  }
  DWORD AnswerData(DWORD, void* buf, DWORD len) override {
    if (buf) std::memcpy(buf, reply.data(), std::min<size_t>(len, reply.size()));
    return 0;
  }
};

// Builds one 22-byte area entry with type at offset 2, size at 6 and address at 10, low byte
// first, and zeros elsewhere. A size of 4096 (0x1000) gives the bytes 00 10 00 00 at offsets 6 to
// 9.
std::vector<BYTE> Entry(DWORD type, DWORD size, DWORD address) {
  std::vector<BYTE> e(22, 0);
  for (int b = 0; b < 4; ++b) {
    e[2 + b] = static_cast<BYTE>(type >> (8 * b));
    e[6 + b] = static_cast<BYTE>(size >> (8 * b));
    e[10 + b] = static_cast<BYTE>(address >> (8 * b));
  }
  return e;
}

// Puts the parts one behind the other with nothing between them, as the reply has no header before
// its first entry.
std::vector<BYTE> Join(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Node 9, 125 kbit/s, identifier 0x0123.
std::string XInfo() {
  // The block is 64 bytes long and its two-byte numbers have the high byte first: 0x01, 0x23 is
  // 291, and 0, 125 is 125, which the command shows as 125000.
  std::string x(64, '\0');
  x[0] = 9;
  x[2] = 0;
  x[3] = 125;
  x[4] = 0x01;
  x[5] = 0x23;
  return x;
}

// The read address is area address plus size minus 64: 0x2000 + 128 - 64 = 0x2040 in the second
// case, where the later type-0 area is passed over. A size of exactly 64 reads from the area's
// start; 63 reads nothing and leaves the texts as they were.
TEST(JTUpdateFileAnswer, MemoryAreasGiveTheCanTexts) {
  const struct {
    const char* what;
    std::vector<BYTE> reply;
    DWORD answerResult;
    DWORD readAddress;  // 0: no memory read
    const char *baud, *id, *node;
  } cases[] = {
      {"type-0 area first", Join({Entry(0, 4096, 0x00F00000), Entry(2, 65536, 0x100000)}), 0, 0x00F00000 + 4096 - 64,
       "125000", "291", "9"},
      {"type-0 area after another", Join({Entry(3, 100, 0x10), Entry(0, 128, 0x2000), Entry(0, 4096, 0x9000)}), 0,
       0x2000 + 128 - 64, "125000", "291", "9"},
      {"a remainder after the entries is ignored", Join({Entry(0, 64, 0x500), std::vector<BYTE>(21, 0)}), 0, 0x500,
       "125000", "291", "9"},
      {"type-0 area too small for the block", Join({Entry(0, 63, 0x500)}), 0, 0, "old", "old", "old"},
      {"no type-0 area", Join({Entry(2, 4096, 0x500)}), 0, 0, "old", "old", "old"},
      {"an entry cut short", std::vector<BYTE>(21, 0), 0, 0, "old", "old", "old"},
      {"the answer cannot be read", Join({Entry(0, 4096, 0x500)}), 13228, 0, "old", "old", "old"},
  };
  InstallResources();
  EngineSetOptions(FALSE, FALSE, TRUE);
  for (const auto& c : cases) {
    AreaQapCom lib;
    // The fake gives this block without regard to the address, so the address is checked from the
    // recorded calls further down.
    lib.readTexts[QAP_ACC_MEMREAD] = XInfo();
    lib.reply = c.reply;
    lib.answerResult = c.answerResult;
    SetQapComLibrary(&lib);
    {
      // The inner block ends the manager while the library is still set; only then is the library
      // unset and destroyed.
      CILManager m;
      TControllerState& s = XclControl::State(m);
      TJTUpdateFileState& jt = FamilyStateOf<TJTUpdateFileState>(m);
      jt.canBaudText = jt.canIdText = jt.canNodeText = "old";
      s.stepSerial = 1;
      XclControl::Expect(m, QAPID_MEMORY_AREAS);
      // Cleared first, so the 1 expected below can only come from the answer, including the cases
      // that read no memory.
      m.Step().serviceStateReached = 0;
      m.OnQapResponse(7, QAPID_MEMORY_AREAS);
      EXPECT_EQ(m.Step().serviceStateReached.load(), 1) << c.what;
      EXPECT_STREQ(jt.canBaudText, c.baud) << c.what;
      EXPECT_STREQ(jt.canIdText, c.id) << c.what;
      EXPECT_STREQ(jt.canNodeText, c.node) << c.what;
      DWORD readAt = 0, readLength = 0;
      for (const FakeCall& call : lib.calls)
        if (call.ordinal == 21 && call.access == QAP_ACC_MEMREAD && call.data.size() == 8) {
          // The request data is the address followed by the length, four bytes each. Without such
          // a call both stay 0, which is what the cases without a read expect.
          std::memcpy(&readAt, call.data.data(), 4);
          std::memcpy(&readLength, call.data.data() + 4, 4);
        }
      EXPECT_EQ(readAt, c.readAddress) << c.what;
      EXPECT_EQ(readLength, c.readAddress ? 64u : 0u) << c.what;
    }
    SetQapComLibrary(nullptr);
  }
}

}  // namespace
