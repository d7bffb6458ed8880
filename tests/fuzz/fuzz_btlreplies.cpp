// fuzz-libs: controller
// Arbitrary loader replies fed to every state of every sequence's reply handler. The first byte
// picks the handler and its state, the rest are replies separated by line feeds, each parsed as
// the poll parses it and handed over with its data. Nothing may be read past a reply's data, and
// every call returns (no port is open: lines go nowhere).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controller/btlengine.h"

namespace {

const bool kFast = (setenv("QAPT_BTL_TIME_DIVISOR", "10000", 1), true);

const PFN_BTL_REPLY kHandlers[] = {BtlOnConnectReply, BtlOnClearFlashReply, BtlOnXInfoWriteReply, BtlOnDownloadReply};
const BYTE kConnectStates[] = {4, 13, 9, 14, 15, 22, 0};
const BYTE kXInfoSubStates[] = {18, 20, 19, 21, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TBtlEngineState* e = nullptr;
  BtlOpen(BTL_PORT_INVALID, &e);  // no port: the block is claimed and open
  const BYTE pick = data[0], second = data[1];
  const PFN_BTL_REPLY handler = kHandlers[pick % 4];
  e->handler = handler;
  e->state = kConnectStates[(pick / 4) % sizeof kConnectStates];
  e->subState = kXInfoSubStates[(pick / 32) % sizeof kXInfoSubStates];
  e->xinfoItem = second % 6;
  e->xinfoAddress = (second & 0x40) ? 0x00EFFFC0 : 0;
  e->requestedBaud = (second & 0x80) ? 115200 : 9600;
  std::strcpy(e->OsVersion, (second & 0x20) ? "V3.1" : "V2.5");
  std::strcpy(e->CpuName, (second & 0x10) ? "RZ847" : "TQ739");
  TBtlOsFile file;
  file.text = "S00500006F7318\nS20810000000010203E1\nS804100000EB\n";
  e->osFile = (second & 0x08) ? &file : nullptr;
  e->osFileSize = file.text.size();
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t start = 0;
  for (int replies = 0; start <= rest.size() && replies < 64; ++replies) {
    size_t end = rest.find('\n', start);
    if (end == std::string::npos) end = rest.size();
    std::vector<char> reply(rest.begin() + static_cast<long>(start), rest.begin() + static_cast<long>(end));
    int type = 0;
    DWORD address = 0;
    std::vector<BYTE> payload(BTL_DATA_CAPACITY);
    WORD length = 0;
    WORD result = static_cast<WORD>(
        BtlParseRecord(reply.data(), reply.size(), &type, &address, payload.data(), BTL_DATA_CAPACITY, &length));
    // The handler sees exactly the reply's data: a buffer of that length.
    std::vector<BYTE> exact(payload.begin(), payload.begin() + (result == BTL_PARSE_OK ? length : 0));
    const WORD passed = result == BTL_PARSE_OK ? length : 0;
    BYTE done = 0;
    DWORD info = 0;
    const WORD r = handler(e, BTL_EVENT_REPLY, type, address, exact.empty() ? nullptr : exact.data(), passed,
                           &result, &done, &info);
    WORD status = BTL_POLL_GIVEN_UP;
    handler(e, BTL_EVENT_GIVEN_UP, 0, 0, nullptr, 0, &status, &done, &info);
    if (r != 0 || done) break;
    start = end + 1;
  }
  e->osFile = nullptr;
  BtlClose(e);
  return 0;
}
