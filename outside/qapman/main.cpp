// QapMan: the communication manager. It publishes its window ("QapManWndx", "QAP Manager"), holds
// the COM ports of the serial devices of its line, releases and retakes them on request, and stays
// until it is asked to close (the layer's close request) or gets SIGTERM.
//
// Devices: the [manager] section of $QAPCOM_STATION_FILE ("device = NAME params"), else
// SER1 "/IF=COM1 /BD=57600" and ETH1 "/IF=TCPIP".
// Requests arrive on the socket "<state folder>/qapman.sock": "RELEASE COMn\n" / "RETAKE COMn\n",
// answered "<code>\n" (0 = done).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/registry.h"
#include "platform/topwindows.h"

namespace {

const DWORD kWindowNumber = 1;
// Written by OnSignal and polled by main, so a signal wakes the request loop like any other input.
// Both ends stay -1 until main creates the pipe.
int g_signalPipe[2] = {-1, -1};

// The released flag records that a request gave the port up, not whether the handle is open: a
// port that could not be opened at startup still has released == false.
struct Device {
  std::string name;
  std::string params;
  std::string port;  // "COMn" or empty
  CHandle handle;
  bool released = false;
};

// Blank-only text has to return early, because substr with b == npos would throw.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The first variable that is set and not empty wins. QAPCOM_STATE_DIR is taken as it stands, while
// the other two get a subfolder: XDG_STATE_HOME=/s gives "/s/qapcom".
std::string StateFolder() {
  const char* env = std::getenv("QAPCOM_STATE_DIR");
  if (env && *env) return env;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/qapcom";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/state/qapcom";
}

// Upper-cases the parameters first, so the result compares directly with the upper-cased port in
// Handle. "/if=com12 /bd=9600" gives "COM12"; "/IF=TCPIP", or "/IF=COM" without digits, gives an
// empty string, meaning there is no port to hold.
std::string PortOf(const std::string& params) {
  std::string up;
  for (char c : params) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t pos = up.find("/IF=COM");
  if (pos == std::string::npos) return {};
  std::string port = "COM";
  for (size_t i = pos + 7; i < up.size() && std::isdigit(static_cast<unsigned char>(up[i])); ++i) port += up[i];
  return port.size() > 3 ? port : std::string();
}

std::vector<Device> ReadDevices() {
  std::vector<Device> devices;
  const char* file = std::getenv("QAPCOM_STATION_FILE");
  bool section = false, seen = false;
  if (file && *file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      line = Trim(line);
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line[0] == '[') {
        // Drops the first and last character: "[manager]" has 9, so substr(1, 7) leaves "manager".
        // A lone "[" gives an empty name.
        section = Trim(line.substr(1, line.size() > 1 ? line.size() - 2 : 0)) == "manager";
        // Stays true once the section was met, so an empty [manager] section means no devices
        // rather than the defaults below.
        seen |= section;
        continue;
      }
      size_t eq = line.find('=');
      if (!section || eq == std::string::npos || Trim(line.substr(0, eq)) != "device") continue;
      std::string value = Trim(line.substr(eq + 1));
      // For "SER1 /IF=COM1 /BD=57600" blank is 4, which splits the name from the parameters.
      // Without a blank, npos makes the whole value the name.
      size_t blank = value.find_first_of(" \t");
      Device d;
      d.name = value.substr(0, blank);
      d.params = blank == std::string::npos ? std::string() : Trim(value.substr(blank));
      devices.push_back(std::move(d));
    }
  }
  if (!seen) {
    devices.resize(2);
    devices[0].name = "SER1";
    devices[0].params = "/IF=COM1 /BD=57600";
    devices[1].name = "ETH1";
    devices[1].params = "/IF=TCPIP";
  }
  for (auto& d : devices) d.port = PortOf(d.params);
  return devices;
}

// Share mode 0 asks for exclusive use of the port. A failure is reported but does not end the
// program; main carries on with the other devices and Handle turns it into an error code.
bool OpenPort(Device& d) {
  d.handle.Reset(CreateFile(d.port.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!d.handle) {
    std::fprintf(stderr, "QapMan: %s: cannot open %s (error %u)\n", d.name.c_str(), d.port.c_str(), GetLastError());
    return false;
  }
  return true;
}

void ClosePort(Device& d) {
  d.handle.Reset();
}

// The two values of the installed package, registered when missing.
void RegisterInstallation() {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\QV_Automation\\QAP", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) == ERROR_SUCCESS) {
    DWORD type = 0, size = 0;
    // Passing no data buffer only asks whether the value exists, so a value already there is kept.
    if (RegQueryValueEx(key, "ProgrVersion", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      const char* v = "1.00";
      // The size of a REG_SZ value includes the terminating null, hence the + 1.
      RegSetValueEx(key, "ProgrVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), std::strlen(v) + 1);
    }
    RegCloseKey(key);
  }
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\QV_Automation", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) == ERROR_SUCCESS) {
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, "QuVSharedFilesPath", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      char path[MAX_PATH] = {};
      DWORD n = GetModuleFileName(nullptr, path, sizeof path);
      std::string folder(path, n);
      size_t sep = folder.find_last_of("\\/");
      // The separator stays at the end: "/opt/q/qapman" becomes "/opt/q/".
      folder = sep == std::string::npos ? std::string() : folder.substr(0, sep + 1);
      RegSetValueEx(key, "QuVSharedFilesPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                    static_cast<DWORD>(folder.size() + 1));
    }
    RegCloseKey(key);
  }
}

// Acts on each device that uses the port. Repeating a request changes nothing and still answers 0,
// as does a port that no device has. 13228 answers a malformed request, 4808 a port that could not
// be reopened.
std::string Handle(std::vector<Device>& devices, const std::string& request) {
  std::stringstream ss(request);
  std::string verb, port;
  ss >> verb >> port;
  for (auto& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if ((verb != "RELEASE" && verb != "RETAKE") || port.empty()) return "13228\n";
  unsigned code = 0;
  for (auto& d : devices) {
    if (d.port != port) continue;
    if (verb == "RELEASE" && !d.released) {
      ClosePort(d);
      d.released = true;
      std::fprintf(stderr, "QapMan: %s released %s\n", d.name.c_str(), port.c_str());
    } else if (verb == "RETAKE" && d.released) {
      d.released = false;
      if (!OpenPort(d)) code = 4808;
      else std::fprintf(stderr, "QapMan: %s took %s back\n", d.name.c_str(), port.c_str());
    }
  }
  return std::to_string(code) + "\n";
}

// Does nothing but write, which is allowed in a signal handler. The pipe is non-blocking, so a
// full one cannot hang the handler, and the lost byte doesn't matter because unread ones already
// wake the loop.
void OnSignal(int) {
  char c = 1;
  if (write(g_signalPipe[1], &c, 1) < 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcasecmp(argv[i], "/LoadLocal") == 0) std::fprintf(stderr, "QapMan: /LoadLocal\n");
    else std::fprintf(stderr, "QapMan: argument ignored: %s\n", argv[i]);
  }
  // The pipe must exist before the handlers are installed, or an early signal would write to
  // descriptor -1.
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  RegisterInstallation();
  std::vector<Device> devices = ReadDevices();
  for (auto& d : devices)
    if (!d.port.empty()) OpenPort(d);

  std::string folder = StateFolder();
  mkdir(folder.c_str(), 0700);
  std::string sockPath = folder + "/qapman.sock";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating null too, so a length equal to the array size is
  // already too long.
  if (listener < 0 || sockPath.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "QapMan: no request socket at %s\n", sockPath.c_str());
    return 1;
  }
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  // A socket file left by an earlier run would make bind fail.
  unlink(sockPath.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 8) != 0) {
    std::fprintf(stderr, "QapMan: cannot listen on %s: %s\n", sockPath.c_str(), std::strerror(errno));
    return 1;
  }
  // Published only after listen succeeded, so a program that finds the window can already connect.
  if (!PublishTopLevelWindow(kWindowNumber, "QapManWndx", "QAP Manager")) {
    std::fprintf(stderr, "QapMan: cannot publish the window\n");
    return 1;
  }
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
    // Close requests don't arrive on a descriptor, so the 100 ms timeout sets how often they are
    // checked.
    int n = poll(fds, 2, 100);
    // When a signal interrupts poll, revents keeps its initial 0 and the next round sees the pipe
    // byte.
    if (fds[1].revents) break;
    if (TakeTopLevelWindowCloseRequest(kWindowNumber)) break;
    if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
    int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::string request;
    char buf[128];
    // Requests are served one at a time, so a silent client is dropped after a one-second wait.
    // The size limit stops reading when no newline comes.
    while (request.find('\n') == std::string::npos && request.size() < 64) {
      pollfd p {c, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      ssize_t r = recv(c, buf, sizeof buf, 0);
      if (r <= 0) break;
      request.append(buf, static_cast<size_t>(r));
    }
    std::string answer = request.find('\n') == std::string::npos ? "13228\n" : Handle(devices, request);
    if (send(c, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
    }
    close(c);
  }
  // Both ways out of the loop end here; the window goes first, before the ports and the socket.
  WithdrawTopLevelWindow(kWindowNumber);
  for (auto& d : devices) ClosePort(d);
  close(listener);
  unlink(sockPath.c_str());
  return 0;
}
