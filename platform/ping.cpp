// ICMP echo for the ping helper, over an unprivileged datagram socket or a raw socket.
#include "platform/ping.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Sends one ICMP echo request and waits for the reply that matches it. IcmpEcho resolves the host,
// opens a datagram or raw socket, builds the packet with its checksum, then sends and receives
// against a single deadline. The kind of socket decides where the identifier comes from and
// whether an IP header precedes each received message.
uint16_t Checksum(const unsigned char* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] | (p[i + 1] << 8));
  // An odd last byte counts as a word padded with zero: bytes 1, 2, 3 give 0x0201 + 0x0003 =
  // 0x0204.
  if (n & 1) sum += p[n - 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

bool Resolve(const char* host, in_addr& addr) {
  // A dotted address needs no lookup; for a name, the first IPv4 result is taken.
  if (inet_pton(AF_INET, host, &addr) == 1) return true;
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_INET;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
  addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

}  // namespace

BOOL IcmpEcho(LPCTSTR host, DWORD identifier, const void* payload, DWORD payloadSize, DWORD timeoutMs) {
  // With at most 1024 bytes of payload, the largest IP header (60) and the ICMP header (8), a
  // reply takes 1092 bytes and fits the receive buffer.
  if (!host || payloadSize > 1024) return FALSE;
  in_addr addr;
  if (!Resolve(host, addr)) return FALSE;
  bool dgram = true;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    dgram = false;
    fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  }
  if (fd < 0) return FALSE;  // no permission for either kind: no reply
  uint16_t id = static_cast<uint16_t>(identifier & 0xFFFF);
  if (dgram) {
    // The kernel uses the socket's port as the identifier: ask for ours, accept what it gives.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(id);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t len = sizeof local;
    // Replies are matched by this identifier, so it must be the one the kernel gave.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) id = ntohs(local.sin_port);
  }
  std::vector<unsigned char> pkt(8 + payloadSize, 0);
  pkt[0] = 8;
  pkt[1] = 0;
  pkt[4] = static_cast<unsigned char>(id >> 8);
  pkt[5] = static_cast<unsigned char>(id & 0xFF);
  pkt[6] = 0;
  pkt[7] = 1;
  if (payloadSize) memcpy(pkt.data() + 8, payload, payloadSize);
  // The checksum field is still zero here, as the sum requires.
  uint16_t sum = Checksum(pkt.data(), pkt.size());
  memcpy(pkt.data() + 2, &sum, 2);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = addr;
  using Clock = std::chrono::steady_clock;
  // Sending and receiving share this deadline, so a slow send leaves less time for the reply.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
  };
  for (;;) {
    if (sendto(fd, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) break;
    if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || left() == 0) {
      close(fd);
      return FALSE;
    }
    struct pollfd p = {fd, POLLOUT, 0};
    // Waits in slices of at most 10 ms, then tries the send again.
    poll(&p, 1, left() < 10 ? left() : 10);
  }
  BOOL ok = FALSE;
  unsigned char buf[2048];
  while (!ok) {
    int ms = left();
    struct pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      break;
    }
    size_t off = 0;
    if (!dgram) {
      if (n < 20) continue;
      // A raw socket delivers the IP header too; its low nibble counts 4-byte words, so 0x45 gives
      // 5 * 4 = 20 bytes to skip.
      off = static_cast<size_t>(buf[0] & 0x0F) * 4;
    }
    // Ensures that the header fields and the payload compared below lie within the bytes received.
    if (static_cast<size_t>(n) < off + 8 + payloadSize) continue;
    const unsigned char* icmp = buf + off;
    uint16_t rid = static_cast<uint16_t>((icmp[4] << 8) | icmp[5]);
    uint16_t seq = static_cast<uint16_t>((icmp[6] << 8) | icmp[7]);
    if (icmp[0] != 0 || rid != id || seq != 1) continue;  // not our reply: keep listening
    if (payloadSize && memcmp(icmp + 8, payload, payloadSize) != 0) continue;
    ok = TRUE;
  }
  close(fd);
  return ok;
}
