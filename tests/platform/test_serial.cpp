// Serial ports over a pseudo-terminal pair: the port table maps COM9 to the terminal's device side,
// the test plays the far end on the other side.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/serial.h"
#include "platform/serial_termios.h"
#include "platform_fixture.h"

namespace {

class SerialTest : public HostFolderTest {
protected:
  void SetUp() override {
    HostFolderTest::SetUp();
    far_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far_, 0);
    ASSERT_EQ(grantpt(far_), 0);
    ASSERT_EQ(unlockpt(far_), 0);
    device_ = ptsname(far_);
    for (const char* n : {"COM9", "COM8"}) {
      const char* v = getenv(n);
      saved_.push_back({n, v != nullptr, v ? v : ""});
    }
    setenv("COM9", device_.c_str(), 1);
    unsetenv("COM8");
  }
  void TearDown() override {
    for (const auto& s : saved_) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
    if (far_ >= 0) close(far_);
    HostFolderTest::TearDown();
  }
  static HANDLE Open(const char* name = "COM9") {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // Bytes from the far end, waiting up to a second for them.
  std::string FarRead(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p = {far_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      char buf[256];
      ssize_t r = read(far_, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }
  void FarWrite(const std::string& s) { ASSERT_EQ(write(far_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Waits until the port's receive queue holds n bytes (the terminal hands them on asynchronously).
  static bool WaitQueued(HANDLE h, DWORD n) {
    for (int i = 0; i < 200; ++i) {
      COMSTAT st;
      if (ClearCommError(h, nullptr, &st) && st.cbInQue == n) return true;
      usleep(5000);
    }
    return false;
  }
  static long long Ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  int far_ = -1;
  std::string device_;
  std::vector<Saved> saved_;
};

}  // namespace

TEST(SerialNames, PortNamesAndTable) {
  struct Case {
    const char* name;
    unsigned number;  // 0: not a port name
  } cases[] = {
      {"COM1", 1},    {"com12", 12},     {"CoM255", 255}, {"\\\\.\\COM3", 3}, {"//./com4", 4}, {"COM0", 0},
      {"COM256", 0},  {"COM09", 0},      {"COM", 0},      {"COM1x", 0},       {"COM1:", 0},    {"xCOM1", 0},
      {"COM1000", 0}, {"\\\\.\\PhysicalDrive0", 0},        {"C:\\COM1", 0},    {"", 0},
  };
  for (const auto& c : cases) {
    unsigned n = 0;
    EXPECT_EQ(ParseSerialPortName(c.name, &n), c.number != 0) << c.name;
    if (c.number) {
      EXPECT_EQ(n, c.number) << c.name;
    }
  }
  unsetenv("COM7");
  EXPECT_EQ(SerialPortHostPath(7), "/dev/ttyS6");
  setenv("COM7", "/dev/ttyUSB0", 1);
  EXPECT_EQ(SerialPortHostPath(7), "/dev/ttyUSB0");
  setenv("COM7", "C:\\dev\\ttyACM1", 1);
  EXPECT_EQ(SerialPortHostPath(7), "/dev/ttyACM1");
  setenv("COM7", "", 1);
  EXPECT_EQ(SerialPortHostPath(7), "");
  unsetenv("COM7");
}

// A name of a port never opens a file of that name, and a port without a terminal behind it is
// not found.
TEST_F(SerialTest, PortsThatAreNotThere) {
  WriteHost("COM8", "a file, not a port");
  char saved[MAX_PATH];
  GetCurrentDirectory(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectory(win.c_str()));
  struct Case {
    const char* mapping;  // null: unset
    const char* why;
  } cases[] = {
      {"", "unmapped"},
      {"/nonexistent/ttyX", "missing device"},
      {nullptr, "default device /dev/ttyS7 is not in this system or has no line behind it"},
  };
  for (const auto& c : cases) {
    if (c.mapping) setenv("COM8", c.mapping, 1);
    else unsetenv("COM8");
    if (!c.mapping && access("/dev/ttyS7", F_OK) == 0) continue;
    for (const char* name : {"COM8", "\\\\.\\COM8"}) {
      SetLastError(0);
      EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE) << c.why;
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << c.why << " " << name;
    }
  }
  // A plain file and a character device that is no terminal.
  for (std::string path : {host + "/COM8", std::string("/dev/null")}) {
    setenv("COM8", path.c_str(), 1);
    EXPECT_EQ(Open("COM8"), INVALID_HANDLE_VALUE) << path;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << path;
  }
  EXPECT_EQ(ReadHost("COM8"), "a file, not a port");
  SetCurrentDirectory(saved);

  // Serial calls on a handle that is no port.
  HANDLE file = CreateFile(W("COM8").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DCB dcb;
  COMMTIMEOUTS to = {};
  EXPECT_FALSE(GetCommState(file, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetCommTimeouts(file, &to));
  EXPECT_FALSE(PurgeComm(file, PURGE_RXCLEAR));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(file);
}

// Every byte value passes unchanged both ways (no line-end translation, no flow-control
// characters taken out).
TEST_F(SerialTest, BytesBothWays) {
  HANDLE h = Open("\\\\.\\com9");
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(GetFileType(h), FILE_TYPE_CHAR);
  COMMTIMEOUTS to = {0, 0, 1000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &to));
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += "S8030E00EE\r\n";

  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, all.data(), static_cast<DWORD>(all.size()), &done, nullptr));
  EXPECT_EQ(done, all.size());
  EXPECT_EQ(FarRead(all.size()), all);

  FarWrite(all);
  std::string got(all.size(), '\0');
  ASSERT_TRUE(ReadFile(h, got.data(), static_cast<DWORD>(got.size()), &done, nullptr));
  EXPECT_EQ(done, all.size());
  EXPECT_EQ(got, all);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(SetupComm(h, 512, 256));
  for (DWORD f : {SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK}) EXPECT_TRUE(EscapeCommFunction(h, f)) << f;
  EXPECT_FALSE(EscapeCommFunction(h, 77));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(h));
}

// Line settings reach the terminal and read back as set; settings the host cannot carry are
// refused and change nothing.
TEST_F(SerialTest, LineSettingsRoundTrip) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DCB dcb;
  ASSERT_TRUE(GetCommState(h, &dcb));
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fBinary, 1u);
  const int fd = GetHostFileDescriptor(h);
  ASSERT_GE(fd, 0);

  struct Case {
    DWORD baud;
    BYTE size, parity, stop;
    bool checkParity;
    speed_t speed;
  } cases[] = {
      {9600, 8, EVENPARITY, ONESTOPBIT, true, B9600},     {19200, 7, ODDPARITY, TWOSTOPBITS, true, B19200},
      {38400, 8, NOPARITY, TWOSTOPBITS, false, B38400},   {57600, 6, MARKPARITY, ONESTOPBIT, true, B57600},
      {115200, 5, SPACEPARITY, ONE5STOPBITS, true, B115200},
  };
  for (const auto& c : cases) {
    DCB set;
    ASSERT_TRUE(GetCommState(h, &set));
    set.BaudRate = c.baud;
    set.ByteSize = c.size;
    set.Parity = c.parity;
    set.StopBits = c.stop;
    set.fParity = c.checkParity;
    set.fOutxCtsFlow = FALSE;
    set.fOutX = set.fInX = FALSE;
    set.fDtrControl = DTR_CONTROL_ENABLE;
    set.fRtsControl = RTS_CONTROL_ENABLE;
    ASSERT_TRUE(SetCommState(h, &set)) << c.baud;
    DCB back;
    ASSERT_TRUE(GetCommState(h, &back));
    EXPECT_EQ(back.BaudRate, c.baud);
    EXPECT_EQ(back.ByteSize, c.size);
    EXPECT_EQ(back.Parity, c.parity);
    EXPECT_EQ(back.StopBits, c.stop);
    EXPECT_EQ(back.fParity, c.checkParity ? 1u : 0u);
    // What the terminal holds (a pseudo-terminal keeps 8 bits without parity generation, but it
    // keeps the rate, the stop bits and the parity kind).
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
    EXPECT_EQ(cfgetispeed(&t), c.speed) << c.baud;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop != ONESTOPBIT) << c.baud;
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == ODDPARITY || c.parity == MARKPARITY) << c.baud;
    EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.parity == MARKPARITY || c.parity == SPACEPARITY) << c.baud;
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.checkParity) << c.baud;
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_iflag & (ICRNL | IXON | IXOFF));
    EXPECT_FALSE(t.c_oflag & OPOST);
  }

  // Flow control settings.
  DCB flow;
  ASSERT_TRUE(GetCommState(h, &flow));
  flow.fOutX = flow.fInX = TRUE;
  flow.fOutxCtsFlow = TRUE;
  ASSERT_TRUE(SetCommState(h, &flow));
  struct termios t;
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_TRUE(t.c_iflag & IXON);
  EXPECT_TRUE(t.c_iflag & IXOFF);
  EXPECT_EQ(t.c_cc[VSTART], 0x11);
  EXPECT_EQ(t.c_cc[VSTOP], 0x13);

  // Refused settings.
  DCB good;
  ASSERT_TRUE(GetCommState(h, &good));
  struct Bad {
    const char* what;
    void (*change)(DCB&);
  } bad[] = {
      {"rate the host lacks", [](DCB& d) { d.BaudRate = 12345; }},
      {"rate 0", [](DCB& d) { d.BaudRate = 0; }},
      {"4 bits", [](DCB& d) { d.ByteSize = 4; }},
      {"9 bits", [](DCB& d) { d.ByteSize = 9; }},
      {"parity 5", [](DCB& d) { d.Parity = 5; }},
      {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
      {"1.5 stop bits with 8 bits", [](DCB& d) { d.ByteSize = 8, d.StopBits = ONE5STOPBITS; }},
      {"2 stop bits with 5 bits", [](DCB& d) { d.ByteSize = 5, d.StopBits = TWOSTOPBITS; }},
      {"XON equals XOFF", [](DCB& d) { d.fOutX = TRUE, d.XonChar = d.XoffChar = 0x11; }},
  };
  for (const auto& b : bad) {
    DCB d = good;
    b.change(d);
    SetLastError(0);
    EXPECT_FALSE(SetCommState(h, &d)) << b.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << b.what;
    DCB now;
    ASSERT_TRUE(GetCommState(h, &now));
    EXPECT_EQ(std::memcmp(&now, &good, sizeof now), 0) << b.what;
  }
  CloseHandle(h);
  // The device has its own settings back (a new terminal edits lines and echoes).
  int dev = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(dev, 0);
  ASSERT_EQ(tcgetattr(dev, &t), 0);
  close(dev);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_EQ(cfgetospeed(&t), B38400);
}

// The character size and parity generation a real line gets (a pseudo-terminal drops them).
TEST(SerialSettings, CharacterSizeAndParityBits) {
  struct Case {
    BYTE size, parity;
    tcflag_t bits;
  } cases[] = {
      {5, NOPARITY, CS5},
      {6, ODDPARITY, CS6 | PARENB | PARODD},
      {7, EVENPARITY, CS7 | PARENB},
      {8, MARKPARITY, CS8 | PARENB | PARODD | CMSPAR},
      {8, SPACEPARITY, CS8 | PARENB | CMSPAR},
  };
  for (const auto& c : cases) {
    DCB d = {};
    d.BaudRate = 9600;
    d.ByteSize = c.size;
    d.Parity = c.parity;
    struct termios t = {};
    t.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;  // stale bits are cleared
    ASSERT_TRUE(SerialSettingsToTermios(d, t));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), c.bits) << int(c.size);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
  }
}

// Reads end by the port's time-outs and succeed with the bytes that came.
TEST_F(SerialTest, ReadTimeouts) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  struct Case {
    const char* what;
    COMMTIMEOUTS to;
    std::string sent;  // by the far end before the read
    DWORD want;
    DWORD got;
    long long minMs, maxMs;
  } cases[] = {
      {"total constant, fewer bytes", {0, 0, 300, 0, 0}, "abc", 10, 3, 280, 2000},
      {"total constant and multiplier", {0, 20, 100, 0, 0}, "", 10, 0, 280, 2000},
      {"interval after the last byte", {50, 0, 5000, 0, 0}, "abcd", 10, 4, 40, 2000},
      {"all bytes before any time-out", {50, 0, 5000, 0, 0}, "0123456789", 10, 10, 0, 2000},
      {"queued bytes only, at once", {MAXDWORD, 0, 0, 0, 0}, "xy", 10, 2, 0, 2000},
      {"queued bytes only, none", {MAXDWORD, 0, 0, 0, 0}, "", 10, 0, 0, 2000},
      {"first bytes, none within the constant", {MAXDWORD, MAXDWORD, 300, 0, 0}, "", 10, 0, 280, 2000},
      {"first bytes, queued", {MAXDWORD, MAXDWORD, 5000, 0, 0}, "q", 10, 1, 0, 2000},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR));
    COMMTIMEOUTS to = c.to;
    ASSERT_TRUE(SetCommTimeouts(h, &to));
    COMMTIMEOUTS back;
    ASSERT_TRUE(GetCommTimeouts(h, &back));
    EXPECT_EQ(std::memcmp(&back, &c.to, sizeof back), 0);
    if (!c.sent.empty()) {
      FarWrite(c.sent);
      ASSERT_TRUE(WaitQueued(h, static_cast<DWORD>(c.sent.size()))) << c.what;
    }
    char buf[32] = {};
    DWORD done = 99;
    long long start = Ms();
    EXPECT_TRUE(ReadFile(h, buf, c.want, &done, nullptr)) << c.what;
    long long took = Ms() - start;
    EXPECT_EQ(done, c.got) << c.what;
    EXPECT_EQ(std::string(buf, done), c.sent.substr(0, done)) << c.what;
    EXPECT_GE(took, c.minMs) << c.what;
    EXPECT_LT(took, c.maxMs) << c.what;
  }
  CloseHandle(h);
}

// A byte that arrives while a read waits ends the wait for the interval, not the total time.
TEST_F(SerialTest, IntervalRunsFromTheFirstByte) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The total time is far beyond what the read may take when the interval ends it.
  COMMTIMEOUTS to = {30, 0, 60000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &to));
  // Timed from before the fork: the byte comes 200 ms after the start at the earliest.
  const long long start = Ms();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    usleep(200000);
    if (write(far_, "S00", 3) != 3) _exit(1);
    _exit(0);
  }
  char buf[64];
  DWORD done = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
  long long took = Ms() - start;
  EXPECT_EQ(std::string(buf, done), "S00");
  EXPECT_GE(took, 200);
  EXPECT_LT(took, 30000);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  CloseHandle(h);
}

// One handle at a time holds a port, in this process and in others, under any name of it.
TEST_F(SerialTest, ExclusiveUse) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE shared = CreateFile("COM9", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  EXPECT_EQ(shared, INVALID_HANDLE_VALUE) << "share modes do not open a held port";
  setenv("COM8", device_.c_str(), 1);
  EXPECT_EQ(Open("COM8"), INVALID_HANDLE_VALUE) << "the same device under another name";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // Another process: 0 when it could open the port, 5 when access was denied.
  auto childOpens = [] {
    pid_t pid = fork();
    if (pid == 0) {
      HANDLE c = Open();
      if (c != INVALID_HANDLE_VALUE) {
        CloseHandle(c);
        _exit(0);
      }
      _exit(static_cast<int>(GetLastError() & 0xFF));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(childOpens(), static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(childOpens(), 0);
  h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "free again after the close";
  CloseHandle(h);
}

// Purging the receive side drops what has arrived; the transmit side can be purged too.
TEST_F(SerialTest, PurgeAndQueueCounts) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FarWrite("stale reply\r\n");
  ASSERT_TRUE(WaitQueued(h, 13));
  DWORD errors = 99;
  COMSTAT st;
  ASSERT_TRUE(ClearCommError(h, &errors, &st));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(st.cbInQue, 13u);
  EXPECT_TRUE(PurgeComm(h, PURGE_TXABORT | PURGE_TXCLEAR));
  ASSERT_TRUE(ClearCommError(h, nullptr, &st));
  EXPECT_EQ(st.cbInQue, 13u) << "a transmit purge keeps the received bytes";
  EXPECT_TRUE(PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR));
  ASSERT_TRUE(ClearCommError(h, nullptr, &st));
  EXPECT_EQ(st.cbInQue, 0u);
  COMMTIMEOUTS to = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &to));
  char buf[32];
  DWORD done = 99;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
  EXPECT_EQ(done, 0u);
  // The next reply arrives whole.
  FarWrite("S00\r\n");
  ASSERT_TRUE(WaitQueued(h, 5));
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
  EXPECT_EQ(std::string(buf, done), "S00\r\n");
  EXPECT_FALSE(PurgeComm(h, 0x100));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(h);
}

// A write that the line cannot take ends after its total time-out with the bytes that went out;
// without write time-outs the same write waits until the far end takes the rest.
TEST_F(SerialTest, WriteTimeout) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS to = {0, 0, 0, 0, 200};
  ASSERT_TRUE(SetCommTimeouts(h, &to));
  std::string block(1 << 20, 'w');  // far more than the terminal buffers; nobody reads
  DWORD done = 0;
  long long start = Ms();
  EXPECT_TRUE(WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &done, nullptr));
  long long took = Ms() - start;
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, block.size());
  EXPECT_GE(took, 180);
  EXPECT_LT(took, 3000);

  to = {0, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &to));
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    char buf[4096];
    size_t total = 0;
    while (total < done + 10000) {
      ssize_t r = read(far_, buf, sizeof buf);
      if (r <= 0) _exit(1);
      total += static_cast<size_t>(r);
    }
    _exit(0);
  }
  DWORD more = 0;
  EXPECT_TRUE(WriteFile(h, block.data(), 10000, &more, nullptr));
  EXPECT_EQ(more, 10000u);
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_EQ(status, 0);
  CloseHandle(h);
}

// A read that waits without a time-out ends with a failure when the line goes away.
TEST_F(SerialTest, LineGoneEndsAWaitingRead) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS to = {0, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &to));
  FarWrite("ab");
  ASSERT_TRUE(WaitQueued(h, 2));
  close(far_);
  far_ = -1;
  char buf[8];
  DWORD done = 99;
  EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
  EXPECT_LE(done, 2u);
  EXPECT_TRUE(CloseHandle(h));
}
