// fuzz-libs: generators
// The hardware tree decoding a controller's hardware-information reply: the first 12 bytes are
// the header (count, -, family), the rest the entries; then the sorted listing and a look-up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "generators/hardwarelist.h"
#include "platform/paths.h"

namespace {

// A list with the names the decoder treats specially, so those branches are reached.
void LoadList() {
  char path[] = "/tmp/fuzz-hwlist-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return;
  const char text[] =
      "6HW2.1, 2, 5, -1, 0, 0, 1\r\nK79HW.1, 10, 6, -1, 0, 0, 1\r\nCPU, 1, 1, -1, 1, 0, 0\r\nT, 2, 0, 7, 0, 1, 0\r\n";
  if (write(fd, text, sizeof text - 1) < 0) {}
  close(fd);
  g_HardwareList.Load(HostToWindowsPath(path));
  unlink(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool loaded = (LoadList(), true);
  (void)loaded;
  THWInfoHeader header{};
  if (size >= 12) {
    std::memcpy(&header.count, data, 4);
    std::memcpy(&header.family, data + 8, 4);
  }
  const BYTE* entries = size >= 12 ? data + 12 : data;
  int length = static_cast<int>(size >= 12 ? size - 12 : size);
  g_HardwareList.BuildHardwareTree(entries, length, header);
  // Every line takes at least one byte of the reply.
  if (g_HardwareList.GetTreeLines().GetSize() > length + 1) abort();
  g_HardwareList.SetOutputFile("");
  g_HardwareList.GetSlotText("ALL");
  g_HardwareList.GetSlotText("SL1");
  if (g_HardwareList.GetTreeLines().GetSize() < 1) abort();
  return 0;
}
