// Serial ports in Windows terms over host terminal devices: line settings, port objects, the port
// table and the communication calls.
#include "platform/serial.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/environ.h"
#include "platform/files.h"
#include "platform/hostutil.h"
#include "platform/paths.h"
#include "platform/serial_termios.h"

// ---- Line settings -----------------------------------------------------------------------------
namespace {

// Translates Windows communication settings and calls into termios, poll and ioctl operations on a
// host terminal. OpenSerialPort maps a COM name to a device, takes a lock file, opens the device
// and wraps it in a SerialPort, which owns both descriptors and restores the device's earlier
// settings when destroyed. The communication calls reach that object again through GetPort. The
// descriptor is non-blocking, so Read and Write try the transfer first and wait in poll, with
// deadlines worked out from the port's COMMTIMEOUTS.
struct RateEntry {
  DWORD baud;
  speed_t speed;
};
// Used in both directions. termios speeds are codes, not necessarily the rates themselves, so a
// rate must be listed here to be usable.
const RateEntry kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

speed_t SerialBaudToSpeed(DWORD baud) {
  for (const auto& r : kRates)
    if (r.baud == baud) return r.speed;
  // B0 serves as "no such rate"; in termios it means hang up, so it is not a usable line speed.
  return B0;
}

// Returns 0 for a speed outside the table; OpenSerialPort then falls back to 9600.
DWORD SerialSpeedToBaud(speed_t speed) {
  for (const auto& r : kRates)
    if (r.speed == speed) return r.baud;
  return 0;
}

// Checks what SerialSettingsToTermios relies on, such as a ByteSize of 5 to 8, which it uses as an
// array index.
bool IsValidSerialSettings(const DCB& dcb) {
  if (SerialBaudToSpeed(dcb.BaudRate) == B0) return false;
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
  if (dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) return false;
  // 1.5 stop bits exist only with 5 data bits, and 2 stop bits only with more.
  if (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) return false;
  if (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5) return false;
  // With equal characters, stop and resume could not be told apart. The characters do not matter
  // while software flow control is off.
  if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar) return false;
  return true;
}

// Changes only the flags it knows and keeps the rest of t, so the caller passes in the device's
// current settings. Invalid settings leave t untouched.
bool SerialSettingsToTermios(const DCB& dcb, struct termios& t) {
  if (!IsValidSerialSettings(dcb)) return false;
  cfmakeraw(&t);
  // cfmakeraw does not clear all of these input flags, so leftovers from an earlier user of the
  // device are removed before the wanted ones are set.
  t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY | IGNBRK | BRKINT);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the carrier line, so a device that does not raise it still works; CREAD enables
  // the receiver.
  t.c_cflag |= CLOCAL | CREAD;
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // For example, 7 data bits select index 2, CS7.
  t.c_cflag |= kSizes[dcb.ByteSize - 5];
  switch (dcb.Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    // CMSPAR makes the parity bit constant: 1 together with PARODD (mark), 0 without it (space).
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // One flag covers both 1.5 and 2 stop bits. The validity check ties 1.5 to 5 data bits and 2 to
  // longer characters, so the character size tells them apart.
  if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
  // The parity bit is generated whenever a parity is chosen; fParity only decides whether received
  // characters are checked.
  if (dcb.fParity && dcb.Parity != NOPARITY) t.c_iflag |= INPCK;
  // IXON pauses our output when the peer sends the stop character; IXOFF below lets the driver
  // send it to pause the peer.
  if (dcb.fOutX) t.c_iflag |= IXON;
  if (dcb.fInX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  // CRTSCTS switches both directions together, so asking for either CTS or RTS flow control turns
  // on both.
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  // Reads never block in the driver: the port's own waits (poll) carry the time-outs.
  t.c_cc[VMIN] = 1;
  // With VMIN at 1 and a non-blocking descriptor, an empty queue gives EAGAIN. SerialPort::Read
  // depends on that, because it takes a result of 0 for a hang-up.
  t.c_cc[VTIME] = 0;
  const speed_t speed = SerialBaudToSpeed(dcb.BaudRate);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return true;
}

// ---- Port objects --------------------------------------------------------------------------------
namespace {

using Clock = std::chrono::steady_clock;
// The steady clock keeps deadlines unaffected by changes to the system time.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
constexpr long long kNoDeadline = -1;

// Milliseconds for poll from an absolute deadline (kNoDeadline waits without end).
int PollWait(long long deadline) {
  if (deadline == kNoDeadline) return -1;
  long long left = deadline - NowMs();
  // An expired deadline gives 0, so poll only checks and returns.
  if (left <= 0) return 0;
  // A wait beyond poll's int range is cut short; the loops in Read and Write then compute the
  // remainder and wait again.
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// A modem-line request that a device without modem lines cannot carry is no failure.
bool ModemIoctl(int fd, unsigned long request, int bits) {
  if (ioctl(fd, request, &bits) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;
}

// One open port. The mutex guards only the stored settings and time-outs; Read and Write copy the
// time-outs and then run without it, so a long wait does not block the calls that get or set them.
class SerialPort : public HostDevice {
public:
  SerialPort(int fd, int lockFd, const struct termios& found) : m_fd(fd), m_lockFd(lockFd), m_found(found) {}
  // The device is left with the settings it had before the open.
  ~SerialPort() override {
    // TCSADRAIN lets written data leave at the current rate before the old settings return.
    tcsetattr(m_fd, TCSADRAIN, &m_found);
    ioctl(m_fd, TIOCNXCL);
    close(m_fd);
    // The lock goes last, so the layer's next user gets the device only after it has been restored
    // and closed.
    close(m_lockFd);
  }
  int Descriptor() const override { return m_fd; }

  BOOL Read(void* buf, DWORD toRead, DWORD* done) override;
  BOOL Write(const void* buf, DWORD toWrite, DWORD* done) override;
  BOOL Flush() override {
    // A signal can interrupt the wait for output, so it is resumed.
    while (tcdrain(m_fd) != 0) {
      if (errno != EINTR) return FailErrno();
    }
    return TRUE;
  }

  DCB State() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_dcb;
  }
  // Applies the settings to the device; on a refusal nothing changes.
  BOOL Apply(const DCB& wanted);
  COMMTIMEOUTS Timeouts() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_timeouts;
  }
  // A transfer already running keeps the time-outs it started with.
  void SetTimeouts(const COMMTIMEOUTS& t) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_timeouts = t;
  }

private:
  int m_fd;
  int m_lockFd;
  struct termios m_found;
  std::mutex m_mutex;
  DCB m_dcb = {};
  // All zero means no limits: Read waits until the full count has arrived, and Write until
  // everything is accepted.
  COMMTIMEOUTS m_timeouts = {};
};

BOOL SerialPort::Apply(const DCB& wanted) {
  struct termios old;
  if (tcgetattr(m_fd, &old) != 0) return FailErrno();
  // Starts from the current settings, so flags that a DCB does not describe are preserved; 'old'
  // remains available for undoing the change.
  struct termios t = old;
  if (!SerialSettingsToTermios(wanted, t)) return Fail(ERROR_INVALID_PARAMETER);
  if (tcsetattr(m_fd, TCSANOW, &t) != 0) return FailErrno();
  // The host takes a request when any part of it works: the rate must have been taken.
  struct termios now;
  // Reads the settings back and compares the output speed, since tcsetattr can report success
  // without having taken the rate.
  if (tcgetattr(m_fd, &now) != 0 || cfgetospeed(&now) != cfgetospeed(&t)) {
    tcsetattr(m_fd, TCSANOW, &old);
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (wanted.fDtrControl != DTR_CONTROL_HANDSHAKE &&
      !ModemIoctl(m_fd, wanted.fDtrControl == DTR_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, TIOCM_DTR))
    return FailErrno();
  // In handshake mode RTS is driven by the driver through CRTSCTS and must not be forced here.
  if (wanted.fRtsControl != RTS_CONTROL_HANDSHAKE &&
      !ModemIoctl(m_fd, wanted.fRtsControl == RTS_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, TIOCM_RTS))
    return FailErrno();
  std::lock_guard<std::mutex> lk(m_mutex);
  m_dcb = wanted;
  // The length and binary mode are stored as fixed values, so State reports them whatever the
  // caller passed.
  m_dcb.DCBlength = sizeof(DCB);
  m_dcb.fBinary = 1;
  return TRUE;
}

// Reads first and waits only when nothing is queued. Running out of time is a success with a short
// count in *done; FALSE is returned for device errors, and even then *done tells how many bytes
// arrived.
BOOL SerialPort::Read(void* buf, DWORD toRead, DWORD* done) {
  if (done) *done = 0;
  if (toRead == 0) return TRUE;
  const COMMTIMEOUTS t = Timeouts();
  const long long start = NowMs();
  // What is queued, at once.
  const bool queuedOnly = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                          t.ReadTotalTimeoutConstant == 0;
  // What is queued, else the first bytes that arrive within the constant.
  const bool firstBytes = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                          t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
  // Both stay unset when the time-outs are zero, and the loop then waits without limit.
  long long deadline = kNoDeadline, interval = kNoDeadline;
  if (firstBytes) {
    deadline = start + t.ReadTotalTimeoutConstant;
  } else if (!queuedOnly) {
    if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant)
      deadline = start + static_cast<long long>(t.ReadTotalTimeoutMultiplier) * toRead + t.ReadTotalTimeoutConstant;
    // The gap allowed between bytes; it does not apply before the first byte arrives.
    if (t.ReadIntervalTimeout) interval = t.ReadIntervalTimeout;
  }
  char* p = static_cast<char*>(buf);
  DWORD got = 0;
  long long lastByte = start;
  BOOL ok = TRUE;
  while (got < toRead) {
    ssize_t n = ::read(m_fd, p + got, toRead - got);
    if (n > 0) {
      got += static_cast<DWORD>(n);
      // Restarts the interval after each chunk that arrives.
      lastByte = NowMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      ok = FailErrno();
      break;
    }
    if (n == 0) {  // end of input: the line was hung up
      ok = Fail(ERROR_IO_DEVICE);
      break;
    }
    // Nothing queued now.
    if (queuedOnly || (firstBytes && got > 0)) break;
    // Waits until the earlier of the total deadline and the end of the gap. With a 20 ms interval,
    // a last byte at 100 and a deadline of 250, the wait ends at 120.
    long long until = deadline;
    if (interval != kNoDeadline && got > 0 && (until == kNoDeadline || lastByte + interval < until))
      until = lastByte + interval;
    if (until != kNoDeadline && NowMs() >= until) break;
    pollfd pfd = {m_fd, POLLIN, 0};
    // A poll that times out needs no branch of its own: the loop tries one more read and then
    // stops at the time check above.
    int r = poll(&pfd, 1, PollWait(until));
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = FailErrno();
      break;
    }
    // If data is still queued after a hang-up, POLLIN is set too, and the data is read before the
    // error is reported.
    if (r > 0 && !(pfd.revents & POLLIN) && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      ok = Fail(ERROR_IO_DEVICE);  // the device went away
      break;
    }
  }
  if (done) *done = got;
  return ok;
}

// Repeats partial writes until everything is accepted or the deadline passes. As in Read, a
// time-out returns TRUE with a smaller count. Accepted bytes may still be in the driver's queue;
// Flush waits for those.
BOOL SerialPort::Write(const void* buf, DWORD toWrite, DWORD* done) {
  if (done) *done = 0;
  const COMMTIMEOUTS t = Timeouts();
  long long deadline = kNoDeadline;
  // With a multiplier of 2, a constant of 100 and 50 bytes, the limit is 200 ms from now. The
  // product is formed in 64 bits so that large counts do not wrap.
  if (t.WriteTotalTimeoutMultiplier || t.WriteTotalTimeoutConstant)
    deadline = NowMs() + static_cast<long long>(t.WriteTotalTimeoutMultiplier) * toWrite + t.WriteTotalTimeoutConstant;
  const char* p = static_cast<const char*>(buf);
  DWORD sent = 0;
  BOOL ok = TRUE;
  while (sent < toWrite) {
    ssize_t n = ::write(m_fd, p + sent, toWrite - sent);
    if (n > 0) {
      sent += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      ok = FailErrno();
      break;
    }
    // Checked only after a write attempt, so even an expired deadline allows one try.
    if (deadline != kNoDeadline && NowMs() >= deadline) break;
    pollfd pfd = {m_fd, POLLOUT, 0};
    int r = poll(&pfd, 1, PollWait(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = FailErrno();
      break;
    }
    if (r > 0 && !(pfd.revents & POLLOUT) && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      ok = Fail(ERROR_IO_DEVICE);
      break;
    }
  }
  if (done) *done = sent;
  return ok;
}

// Returns null and sets the error for a handle that is not a serial port. The shared pointer keeps
// the port open until the calling function ends, even if the handle is closed meanwhile.
std::shared_ptr<SerialPort> GetPort(HANDLE h) {
  auto dev = GetHostDevice(h);
  auto port = std::dynamic_pointer_cast<SerialPort>(dev);
  if (!port) SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

HANDLE FailOpen(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

// Open errors of a device: one that is missing or has nothing behind it is not found.
DWORD DeviceOpenError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    case EIO: return ERROR_FILE_NOT_FOUND;
    // A terminal held exclusively through TIOCEXCL answers EBUSY, which is reported like a port
    // that is in use.
    case EBUSY: return ERROR_ACCESS_DENIED;
    default: return ErrnoToWin32(err);
  }
}

}  // namespace

// ---- Names and the port table ----------------------------------------------------------------------
bool ParseSerialPortName(LPCTSTR name, unsigned* number) {
  if (!name) return false;
  const char* p = name;
  // Skips the device prefix, as in "\\.\COM12"; the && chain stops at the first mismatch and so
  // does not read past the NUL.
  if (IsPathSeparator(p[0]) && IsPathSeparator(p[1]) && p[2] == '.' && IsPathSeparator(p[3])) p += 4;
  if (!EqualNoCaseAscii(std::string_view(p, strnlen(p, 3)), "COM")) return false;
  p += 3;
  // Refuses a missing number as well as "COM0" and "COM01".
  if (*p < '1' || *p > '9') return false;
  unsigned n = 0;
  for (int digits = 0; *p; ++p, ++digits) {
    // At most three digits and nothing after them: "COM1:" and "COM1234" both fail.
    if (*p < '0' || *p > '9' || digits == 3) return false;
    n = n * 10 + static_cast<unsigned>(*p - '0');
  }
  if (n > 255) return false;
  if (number) *number = n;
  return true;
}

// An environment variable named after the port overrides the default device: COM3 is /dev/ttyS2
// unless COM3 is set. A value starting with '/' is used as a host path, another value is converted
// from a Windows path, and an empty one disables the port.
std::string SerialPortHostPath(unsigned number) {
  if (number < 1 || number > 255) return {};
  std::string var = "COM" + std::to_string(number);
  const char* mapped = getenv(var.c_str());
  if (!mapped) return "/dev/ttyS" + std::to_string(number - 1);
  if (!*mapped) return {};
  if (*mapped == '/') return mapped;
  std::string host;
  if (!WindowsToHostPath(mapped, host)) return {};
  return host;
}

// Takes the lock, opens the device, checks that it is a terminal, then applies default settings.
// Until the SerialPort exists, each failure path must close the descriptors opened so far.
HANDLE OpenSerialPort(LPCTSTR name, DWORD access) {
  unsigned number = 0;
  if (!ParseSerialPortName(name, &number)) return FailOpen(ERROR_FILE_NOT_FOUND);
  const std::string host = SerialPortHostPath(number);
  if (host.empty()) return FailOpen(ERROR_FILE_NOT_FOUND);
  struct stat st;
  // stat follows symbolic links, and the lock is named after the device number, so two names for
  // one device share a lock.
  if (stat(host.c_str(), &st) != 0) return FailOpen(DeviceOpenError(errno));
  if (!S_ISCHR(st.st_mode)) return FailOpen(ERROR_FILE_NOT_FOUND);

  // The hold among the layer's users, taken before the device is opened (an open can change the
  // modem lines of the holder's connection).
  const std::string lockPath = GetHostRuntimeFolder() + "/com-" + std::to_string(major(st.st_rdev)) + "-" +
                               std::to_string(minor(st.st_rdev)) + ".lock";
  int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return FailOpen(ErrnoToWin32(errno));
  while (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // The code is taken before close, which could change errno.
    const DWORD code = errno == EWOULDBLOCK ? ERROR_ACCESS_DENIED : ErrnoToWin32(errno);
    close(lockFd);
    return FailOpen(code);
  }

  const bool rd = access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
  const bool wr = access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  // A request for neither reading nor writing opens the device for both.
  const int mode = (rd && wr) || (!rd && !wr) ? O_RDWR : (wr ? O_WRONLY : O_RDONLY);
  // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK avoids waiting for
  // a carrier during open and is what the Read and Write loops expect.
  int fd = open(host.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const DWORD code = DeviceOpenError(errno);
    close(lockFd);
    return FailOpen(code);
  }
  struct termios t;
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
    close(fd);
    close(lockFd);
    return FailOpen(ERROR_FILE_NOT_FOUND);
  }
  // Against programs outside the layer (the superuser is not held back by it).
  ioctl(fd, TIOCEXCL);
  // From here the object owns both descriptors, and t is what its destructor restores.
  auto port = std::make_shared<SerialPort>(fd, lockFd, t);

  // A new port keeps the device's rate and is set to 8 data bits, no parity, 1 stop bit, no flow
  // control, DTR and RTS on.
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = SerialSpeedToBaud(cfgetospeed(&t));
  if (dcb.BaudRate == 0) dcb.BaudRate = CBR_9600;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fTXContinueOnXoff = 1;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  if (!port->Apply(dcb)) return INVALID_HANDLE_VALUE;  // the port object closes both descriptors
  return WrapHostDevice(port, host.c_str());
}

// ---- Calls -----------------------------------------------------------------------------------------
BOOL GetCommState(HANDLE h, LPDCB dcb) {
  // Returns the settings last applied through this port, not a fresh reading of the device.
  auto port = GetPort(h);
  if (!port) return FALSE;
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  *dcb = port->State();
  return TRUE;
}

BOOL SetCommState(HANDLE h, LPDCB dcb) {
  auto port = GetPort(h);
  if (!port) return FALSE;
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  return port->Apply(*dcb);
}

BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  auto port = GetPort(h);
  if (!port) return FALSE;
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
  *timeouts = port->Timeouts();
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  auto port = GetPort(h);
  if (!port) return FALSE;
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
  port->SetTimeouts(*timeouts);
  return TRUE;
}

// The requested queue sizes are ignored; only the handle is checked.
BOOL SetupComm(HANDLE h, DWORD, DWORD) { return GetPort(h) ? TRUE : FALSE; }

BOOL PurgeComm(HANDLE h, DWORD flags) {
  auto port = GetPort(h);
  if (!port) return FALSE;
  if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return Fail(ERROR_INVALID_PARAMETER);
  const bool rx = flags & PURGE_RXCLEAR, tx = flags & PURGE_TXCLEAR;
  // tcflush is called once with the selector for input, output or both; without a CLEAR flag
  // nothing is discarded.
  if ((rx || tx) && tcflush(port->Descriptor(), rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH)) != 0)
    return FailErrno();
  return TRUE;
}

BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
  auto port = GetPort(h);
  if (!port) return FALSE;
  if (errors) *errors = 0;
  if (stat) {
    *stat = COMSTAT{};
    int in = 0, out = 0;
    if (ioctl(port->Descriptor(), FIONREAD, &in) != 0) return FailErrno();
    // A device that cannot report its output queue counts as having an empty one, whereas a failed
    // input count makes the call fail.
    if (ioctl(port->Descriptor(), TIOCOUTQ, &out) != 0) out = 0;
    stat->cbInQue = static_cast<DWORD>(in < 0 ? 0 : in);
    stat->cbOutQue = static_cast<DWORD>(out < 0 ? 0 : out);
  }
  return TRUE;
}

BOOL EscapeCommFunction(HANDLE h, DWORD func) {
  auto port = GetPort(h);
  if (!port) return FALSE;
  const int fd = port->Descriptor();
  bool ok = true;
  switch (func) {
    case SETDTR: ok = ModemIoctl(fd, TIOCMBIS, TIOCM_DTR); break;
    case CLRDTR: ok = ModemIoctl(fd, TIOCMBIC, TIOCM_DTR); break;
    case SETRTS: ok = ModemIoctl(fd, TIOCMBIS, TIOCM_RTS); break;
    case CLRRTS: ok = ModemIoctl(fd, TIOCMBIC, TIOCM_RTS); break;
    // Like ModemIoctl, the break and flow calls treat ENOTTY and EINVAL as success, so devices
    // without these features, such as pseudo-terminals, remain usable.
    case SETBREAK: ok = ioctl(fd, TIOCSBRK) == 0 || errno == ENOTTY || errno == EINVAL; break;
    case CLRBREAK: ok = ioctl(fd, TIOCCBRK) == 0 || errno == ENOTTY || errno == EINVAL; break;
    // Suspends our own output until SETXON restarts it.
    case SETXOFF: ok = tcflow(fd, TCOOFF) == 0 || errno == ENOTTY || errno == EINVAL; break;
    case SETXON: ok = tcflow(fd, TCOON) == 0 || errno == ENOTTY || errno == EINVAL; break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  return ok ? TRUE : FailErrno();
}
