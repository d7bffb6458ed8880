// The remote-access library stand-in: enumerates modem devices from a fixture file.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Callers step through their buffer by this layout. The members take 4 + 17 + 129 = 150 bytes, and
// the alignment of dwSize pads that to 152.
struct RasDevInfo {
  uint32_t dwSize;
  char szDeviceType[17];
  char szDeviceName[129];
};
static_assert(sizeof(RasDevInfo) == 152, "one entry is 152 bytes");

constexpr uint32_t kBufferTooSmall = 603;
constexpr uint32_t kInvalidSize = 632;
constexpr uint32_t kFailed = 610;

// Clearing the whole field first supplies the terminating zero. At most size - 1 bytes are copied,
// so a 20-character type keeps 16 in its 17-byte field.
void CopyCut(char* dst, size_t size, const std::string& src) {
  std::memset(dst, 0, size);
  std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
}

std::vector<RasDevInfo> ReadDevices() {
  std::vector<RasDevInfo> out;
  const char* path = std::getenv("QAPT_RAS_DEVICES");
  if (!path || !*path) return out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t bar = line.find('|');
    // Lines without a bar are skipped. Only the first bar splits, so a name may contain more of
    // them.
    if (bar == std::string::npos) continue;
    RasDevInfo e{};
    e.dwSize = sizeof(RasDevInfo);
    CopyCut(e.szDeviceType, sizeof e.szDeviceType, line.substr(0, bar));
    CopyCut(e.szDeviceName, sizeof e.szDeviceName, line.substr(bar + 1));
    out.push_back(e);
  }
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t RasEnumDevicesA(void* entries, uint32_t* bytes,
                                                                           uint32_t* count) {
  if (!bytes || !count) return kInvalidSize;
  std::vector<RasDevInfo> devices = ReadDevices();
  uint32_t needed = static_cast<uint32_t>(devices.size() * sizeof(RasDevInfo));
  // The size query: two devices report 304 bytes and 603. An empty list counts as success, even
  // without a buffer.
  if (!entries || *bytes < needed || needed == 0) {
    *bytes = needed;
    *count = static_cast<uint32_t>(devices.size());
    return needed == 0 ? 0 : kBufferTooSmall;
  }
  // Reading the first entry is in bounds only because the buffer was found large enough above.
  if (static_cast<RasDevInfo*>(entries)->dwSize != sizeof(RasDevInfo)) return kInvalidSize;
  const char* fail = std::getenv("QAPT_RAS_FAIL");
  if (fail && std::strcmp(fail, "1") == 0) return kFailed;
  std::memcpy(entries, devices.data(), needed);
  *bytes = needed;
  *count = static_cast<uint32_t>(devices.size());
  return 0;
}
