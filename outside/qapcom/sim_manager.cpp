// The simulator's side of the manager program: COM release and retake requests over its socket.
// Protocol (one request per connection): "RELEASE COMn\n" or "RETAKE COMn\n"; answer "<code>\n".
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include "outside/qapcom/sim.h"

namespace qapsim {

std::string ManagerSocketPath(const std::string& stateDir) { return stateDir + "/qapman.sock"; }

DWORD ManagerComRequest(const std::string& stateDir, DWORD access, const std::string& port) {
  std::string path = ManagerSocketPath(stateDir);
  sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  // No manager socket (or a path the socket address cannot hold): no manager holds the port.
  if (path.size() >= sizeof addr.sun_path) return 0;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return QAP_E_NOCONNECTION;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return 0;
  }
  std::string request = std::string(access == QAP_ACC_COMOFF ? "RELEASE " : "RETAKE ") + port + "\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return QAP_E_NOCONNECTION;
  }
  std::string answer;
  char buf[64];
  while (answer.find('\n') == std::string::npos && answer.size() < 32) {
    pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (answer.find('\n') == std::string::npos) return QAP_E_NOCONNECTION;
  char* end = nullptr;
  unsigned long code = std::strtoul(answer.c_str(), &end, 10);
  return end && *end == '\n' ? static_cast<DWORD>(code) : QAP_E_PROTOCOL;
}

}  // namespace qapsim
