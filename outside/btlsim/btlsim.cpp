// The simulated bootstrap loader.
#include "outside/btlsim/btlsim.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// A CPU accepted by HighBufferCpu must name the buffer at 0x200000 + 0x1000000 = 0x1200000 in its
// copy command, the others at 0x200000. The reply to a buffer write carries the plain 0x200000 for
// both.
const unsigned kBufferAddress = 0x200000;
const unsigned kHighBufferOffset = 0x1000000;
// Refusals travel in the 24-bit address field of an S8 reply, where success is 0 in most answers.
// This one turns down a command, kRejected a single data line.
const unsigned kRefused = 0xFFFFFF;
const unsigned kRejected = 0xFFFFF0;
const int kBusyPauseMs = 100;

// The steady clock keeps erase times and timeouts right when the wall clock is set during a run.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a line after "S<type>" (count, address, data, checksum); false when a pair is not
// hex, the count does not match or the checksum is wrong.
bool LineBytes(const std::string& line, std::vector<unsigned char>& bytes) {
  bytes.clear();
  // Six characters are the least that give two bytes, so bytes[0] and bytes.back() exist below.
  // The length must be even because "S" and the type make one pair and every byte another.
  if (line.size() < 6 || line[0] != 'S' || (line.size() % 2) != 0) return false;
  for (size_t i = 2; i + 1 < line.size(); i += 2) {
    int hi = Hex(line[i]), lo = Hex(line[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  // The count covers everything after itself. "S8030100FB" gives 03 01 00 FB: count 3, four bytes
  // in all, and the sum 03 + 01 + 00 = 04 inverted is FB.
  if (bytes[0] + 1u != bytes.size()) return false;
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
  return static_cast<unsigned char>(~sum) == bytes.back();
}

// Reads n bytes from 'at' as a big-endian number: 12 34 gives 0x1234. It stops at the end of the
// vector, so callers check the line's count first to be sure that the whole field is there.
unsigned Be(const std::vector<unsigned char>& b, size_t at, size_t n) {
  unsigned v = 0;
  for (size_t i = 0; i < n && at + i < b.size(); ++i) v = (v << 8) | b[at + i];
  return v;
}

// A reply: "S<type>", count, 24-bit address, data, checksum, CR LF.
std::string Record(int type, unsigned address, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> b;
  // The count takes in three address bytes, the data and the checksum, and must fit one byte,
  // which limits the data to 251 bytes. Type 8, address 0 and no data give "S804000000FB" and CR
  // LF.
  b.push_back(static_cast<unsigned char>(3 + data.size() + 1));
  b.push_back(static_cast<unsigned char>(address >> 16));
  b.push_back(static_cast<unsigned char>(address >> 8));
  b.push_back(static_cast<unsigned char>(address));
  b.insert(b.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  b.push_back(static_cast<unsigned char>(~sum));
  std::string s = "S" + std::to_string(type);
  char hex[3];
  for (unsigned char c : b) {
    std::snprintf(hex, sizeof hex, "%02X", c);
    s += hex;
  }
  return s + "\r\n";
}

std::vector<unsigned char> Be32(unsigned v) {
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v)};
}

// The B constants are codes that need not equal the rate, hence the table. A speed not listed
// gives 0.
unsigned SpeedToBaud(speed_t s) {
  static const std::pair<speed_t, unsigned> kRates[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},
                                                        {B9600, 9600},   {B19200, 19200}, {B38400, 38400},
                                                        {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  for (const auto& r : kRates)
    if (r.first == s) return r.second;
  return 0;
}

bool WriteAtomically(const std::string& path, const void* data, size_t size) {
  // The data goes to a neighbouring file that is renamed over the target, so a reader of 'path'
  // finds the old content or the new, not a half-written file. The inner block closes the stream
  // before the rename.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool HighBufferCpu(const std::string& cpu) {
  return cpu == "TQ799" || cpu == "TQ789" || cpu == "TQ739" || cpu == "NB748";
}

unsigned BaudOffset(const std::string& version) {
  // Only a four-character "V1." plus digit selects 0x420; "V1.10" and "V2.5" both get 0x1020. For
  // NB748 with V1.4 the baud setting is thus expected at 0x00100420, for TQ739 with V2.5 at
  // 0x00101020.
  return version.size() == 4 && version.compare(0, 3, "V1.") == 0 && version[3] >= '0' && version[3] <= '9' ? 0x420
                                                                                                            : 0x1020;
}

}  // namespace

const std::vector<TBtlSimCpu>& BtlSimCpus() {
  static const std::vector<TBtlSimCpu> kCpus = {
      {"TQ739", "F", 0x00100000, 0x00F00000, 0x00040000, 0x00A00000, 0x00040000, "V2.5"},
      {"TQ799", "F", 0x00100000, 0x00E00000, 0x00080000, 0x00A00000, 0x00040000, "V3.1"},
      {"NB748", "F", 0x00100000, 0x00F00000, 0x00040000, 0x00A00000, 0x00040000, "V1.4"},
      {"RZ847", "F", 0x00080000, 0x00C00000, 0x00020000, 0x00A00000, 0x00040000, "V2.5"},
      {"HV838", "1", 0x00100000, 0x00F00000, 0x00040000, 0x00A00000, 0x00040000, "V3.0"},
      {"G799", "0", 0x00100000, 0x00F00000, 0x00040000, 0x00A00000, 0x00040000, "V2.0"},
  };
  return kCpus;
}

// The match is exact, including case. The pointer leads into the static table, so it stays valid
// and the caller must not free it; an unknown name gives null.
const TBtlSimCpu* FindBtlSimCpu(const std::string& name) {
  for (const auto& c : BtlSimCpus())
    if (name == c.name) return &c;
  return nullptr;
}

std::string BtlSimBootManagerIni() {
  std::string s = "; Loader settings of the simulated bootstrap loader's CPUs\r\n";
  // A section with a five-letter name and a one-letter tag takes 120 characters. Longer table
  // entries have seven characters to spare before snprintf cuts the section's end.
  char line[128];
  for (const auto& c : BtlSimCpus()) {
    std::snprintf(line, sizeof line,
                  "[BMGR:%s]\r\nTAG=%s\r\nBASISADR=0x%08X\r\nSYSADR=0x%08X\r\nSYSLNG=0x%08X\r\nUSRADR=0x%08X\r\n"
                  "USRLNG=0x%08X\r\n\r\n",
                  c.name, c.tag, c.basisAddress, c.sysAddress, c.sysLength, c.userAddress, c.userLength);
    s += line;
  }
  return s;
}

bool CBtlSimulator::Start(const TBtlSimConfig& config, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The CPU is looked up before Stop, so an unknown name leaves a running simulation as it was. A
  // later failure comes after the old run has ended; descriptors opened by then stay in the
  // members until the next Stop or Start.
  const TBtlSimCpu* cpu = FindBtlSimCpu(config.cpu);
  if (!cpu) return fail("unknown CPU " + config.cpu);
  // Joining the old thread first lets the protocol state below be reset without the lock.
  Stop();
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Trace.clear();
    m_Records.clear();
    m_Image.clear();
    m_Lines = m_Erases = 0;
  }
  m_PendingRate = 0;
  m_BufferMode = false;
  m_DataRecords = 0;
  m_EraseEnd = 0;
  m_Erased = false;
  m_Config = config;
  m_Cpu = *cpu;
  m_Version = config.version.empty() ? cpu->version : config.version;
  m_Rate = config.loaderBaud;
  if (config.hasXInfo) std::memcpy(m_XInfo, config.xinfo, sizeof m_XInfo);
  else std::memset(m_XInfo, 0xFF, sizeof m_XInfo);
  m_Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_Master < 0 || grantpt(m_Master) != 0 || unlockpt(m_Master) != 0) return fail("no pseudo-terminal");
  char name[128] = {};
  if (ptsname_r(m_Master, name, sizeof name) != 0) return fail("no slave name");
  m_SlavePath = name;
  // Our own slave descriptor keeps the pair alive while the program reopens its end.
  m_Slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_Slave < 0) return fail("cannot open " + m_SlavePath);
  struct termios t;
  if (tcgetattr(m_Slave, &t) != 0) return fail("no terminal settings");
  // Raw mode is needed because a terminal's default settings would echo the loader's replies back
  // to it and translate line ends.
  cfmakeraw(&t);
  // This is only the speed before the program sets its own. Lines are answered once the slave's
  // speed equals m_Rate, which starts at loaderBaud.
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(m_Slave, TCSANOW, &t);
  // Emptied here because HandleLine only appends.
  if (!m_Config.traceFile.empty()) std::ofstream(m_Config.traceFile, std::ios::trunc);
  // Stop has left the flag set, so it must be cleared before the thread starts or Serve would
  // return at once.
  m_Stop = false;
  m_Thread = std::thread([this] { Serve(); });
  return true;
}

void CBtlSimulator::Stop() {
  // The thread is joined before the descriptors are closed, as it still polls and writes to them.
  // An idle Serve notices the flag within its 50 ms poll; a line in progress is finished first,
  // which can take up to 3 s in a baud switch.
  m_Stop = true;
  if (m_Thread.joinable()) m_Thread.join();
  if (m_Slave >= 0) close(m_Slave);
  if (m_Master >= 0) close(m_Master);
  m_Slave = m_Master = -1;
}

std::vector<std::string> CBtlSimulator::Trace() {
  // The accessors return copies made under the lock, so they can be called while the thread is
  // serving.
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Trace;
}
int CBtlSimulator::LinesReceived() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Lines;
}
int CBtlSimulator::EraseCount() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Erases;
}
std::vector<unsigned char> CBtlSimulator::XInfo() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return std::vector<unsigned char>(m_XInfo, m_XInfo + sizeof m_XInfo);
}
std::vector<unsigned char> CBtlSimulator::Image() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Image;
}

unsigned CBtlSimulator::SlaveRate() const {
  // Terminal settings belong to the device, not to a descriptor, so our own slave descriptor shows
  // the speed the program set on its end.
  struct termios t;
  if (tcgetattr(m_Slave, &t) != 0) return 0;
  return SpeedToBaud(cfgetospeed(&t));
}

bool CBtlSimulator::WaitForRate(unsigned rate, int timeoutMs) const {
  // Looks every 2 ms until the time is up. A timeout of 0 returns false without looking.
  const long long end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    if (SlaveRate() == rate) return true;
    usleep(2000);
  }
  return false;
}

void CBtlSimulator::Serve() {
  std::string pending;
  char buf[512];
  while (!m_Stop.load()) {
    pollfd p{m_Master, POLLIN, 0};
    // The timeout bounds how long a Stop goes unnoticed while no data comes.
    int r = poll(&p, 1, 50);
    if (r <= 0) continue;
    if (!(p.revents & POLLIN)) {
      usleep(10000);  // no program at the other end yet (or between its reopens)
      continue;
    }
    ssize_t n = read(m_Master, buf, sizeof buf);
    if (n <= 0) {
      usleep(10000);
      continue;
    }
    // The speed is sampled once per read and applies to all lines completed by it; a
    // pseudo-terminal carries bytes whatever the speed, so a mismatch has to be detected by
    // comparison.
    const unsigned rate = SlaveRate();
    pending.append(buf, static_cast<size_t>(n));
    size_t lf;
    // One read may hold several lines or part of one. Complete lines are handled in order and the
    // remainder waits in 'pending' for the next read.
    while ((lf = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) HandleLine(line, rate);
    }
    // Keeps input without a line feed from growing without limit.
    if (pending.size() > 4096) pending.clear();
  }
}

void CBtlSimulator::Reply(const std::string& text, int dataRecord) {
  // 'dataRecord' is the number of an image data line, counted from 1, and selects the configured
  // faults. Other answers pass 0 and are affected only by 'silent' and the delay.
  if (m_Config.silent) return;
  std::string reply = text;
  if (dataRecord > 0) {
    if (m_Config.loseReplies.count(dataRecord)) return;
    if (m_Config.badChecksums.count(dataRecord)) {
      // Two checksum digits and CR LF end a reply, so this is the checksum's last digit.
      // "S804000000FB" becomes "S804000000F0"; a 0 becomes 1, so the digit is sure to change.
      char& c = reply[reply.size() - 3];
      c = c == '0' ? '1' : '0';
    }
  }
  if (m_Config.delayMs) usleep(m_Config.delayMs * 1000u);
  if (dataRecord > 0 && m_Config.splitReplies.count(dataRecord)) {
    // The reply breaks off after its first half and its rest never comes: the program sees a
    // part of a reply, whatever the speed of either side, and resends the line once its time
    // is up. (A rest written later would meet the program's reads at a moment that depends on
    // the machine's load: with the part, with the reply to the resend, or after a purge.)
    if (write(m_Master, reply.data(), reply.size() / 2) < 0) return;
    return;
  }
  if (write(m_Master, reply.data(), reply.size()) < 0) return;  // one write per reply
}

void CBtlSimulator::HandleLine(const std::string& line, unsigned rate) {
  // The program writes the commit of a baud switch at the old rate and reopens its port at the
  // new one at once; the settings may have changed before the line is read here.
  if (m_PendingRate && rate == m_PendingRate && line.compare(0, 8, "S8030100") == 0) rate = m_Rate;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Counted and traced before any check, so lines at a wrong rate and damaged ones appear too.
    ++m_Lines;
    m_Trace.push_back(std::to_string(rate) + " " + line);
    if (!m_Config.traceFile.empty()) {
      std::ofstream out(m_Config.traceFile, std::ios::app);
      out << rate << " " << line << "\n";
    }
  }
  if (rate != m_Rate) return;  // at another rate the loader hears noise
  std::vector<unsigned char> b;
  if (!LineBytes(line, b)) return;  // a damaged line: no answer, the program resends
  const char type = line[1];
  // LineBytes has proved that count + 1 bytes are present, so the count tests below also guarantee
  // the fields. Count 0x0B, for example, is the command, one more byte, two 32-bit values at 3 and
  // 7, and the checksum.
  const size_t count = b[0];
  const std::vector<unsigned char> none;

  if (type == '8' && count == 3) {
    switch (b[1]) {
      case 0x0E: {  // identification
        std::string text = "QAP-BTL Loader " + m_Version + "\r\nSimulated bootstrap loader\r\n" + m_Cpu.name + " " +
                           m_Config.detail + "\r\n";
        Reply(Record(2, 0, std::vector<unsigned char>(text.begin(), text.end())), 0);
        return;
      }
      case 0x01: {  // commit of the baud switch: the loader answers at the new rate
        // The rate changes before the reply, which waits up to 3 s for the program to reopen its
        // port. Clearing m_PendingRate makes a resent commit a plain acknowledgement at the new
        // rate.
        if (m_PendingRate) {
          m_Rate = m_PendingRate;
          m_PendingRate = 0;
          WaitForRate(m_Rate, 3000);
        }
        Reply(Record(8, 0, none), 0);
        return;
      }
      case 0x10: {  // system area
        std::vector<unsigned char> d = Be32(m_Cpu.sysAddress);
        std::vector<unsigned char> l = Be32(m_Cpu.sysLength);
        d.insert(d.end(), l.begin(), l.end());
        Reply(Record(8, 0, d), 0);
        return;
      }
      case 0x0F: {  // loader information: bytes 12..15 the final length
        std::vector<unsigned char> d(12, 0);
        std::vector<unsigned char> l = Be32(m_Cpu.sysLength);
        d.insert(d.end(), l.begin(), l.end());
        Reply(Record(8, 1, d), 0);
        return;
      }
      case 0x00: {  // after a buffer write
        Reply(Record(8, 0, none), 0);
        return;
      }
      default: Reply(Record(8, kRefused, none), 0); return;
    }
  }
  if (type == '8' && count == 0x0B && b[1] == 0x05) {  // baud switch: address of the setting, rate
    const unsigned address = Be(b, 3, 4), wanted = Be(b, 7, 4);
    if (address != m_Cpu.basisAddress + BaudOffset(m_Version)) {
      Reply(Record(8, kRefused, none), 0);
      return;
    }
    // Only noted here: m_Rate stays until the commit arrives, so this answer still belongs to the
    // old rate.
    m_PendingRate = wanted;
    Reply(Record(8, 0, none), 0);
    return;
  }
  if (type == '8' && count == 0x07 && b[1] == 0x06) {  // read 64 bytes: the XInfo
    const unsigned address = Be(b, 3, 4);
    // The XInfo is the last 64 bytes of the system area; for TQ739 that is 0x00F00000 + 0x00040000
    // - 64 = 0x00F3FFC0.
    if (address != m_Cpu.sysAddress + m_Cpu.sysLength - 64) {
      Reply(Record(8, kRefused, none), 0);
      return;
    }
    std::vector<unsigned char> d(m_XInfo, m_XInfo + 64);
    Reply(Record(8, 0x40, d), 0);
    return;
  }
  if (type == '8' && count == 0x0B && b[1] == 0x0B) {  // erase
    const unsigned address = Be(b, 3, 4), length = Be(b, 7, 4);
    if (m_Config.refuseErase || address != m_Cpu.sysAddress || length != m_Cpu.sysLength) {
      Reply(Record(8, kRefused, none), 0);
      return;
    }
    const long long now = NowMs();
    // The first request starts the clock and the program repeats it until the answer is no longer
    // busy. With eraseMs 250 and immediate repeats, requests at about 0, 100 and 200 ms get busy
    // and the one at 300 ms succeeds.
    if (!m_Erased && m_EraseEnd == 0) m_EraseEnd = now + m_Config.eraseMs;
    if (!m_Erased && now < m_EraseEnd) {
      usleep(kBusyPauseMs * 1000);
      Reply(Record(8, 0, {0x01}), 0);  // busy
      return;
    }
    if (!m_Erased) {
      std::lock_guard<std::mutex> lock(m_Mutex);
      ++m_Erases;
      m_Trace.push_back("ERASED");
    }
    // Stays set until the next Start, so a repeated erase is acknowledged at once and not counted
    // again.
    m_Erased = true;
    m_EraseEnd = 0;
    Reply(Record(8, 0, none), 0);
    return;
  }
  if (type == '8' && count == 0x0F && b[1] == 0x0C) {  // copy from the buffer into the XInfo
    const unsigned source = Be(b, 3, 4), target = Be(b, 7, 4), length = Be(b, 11, 4);
    const unsigned buffer = kBufferAddress + (HighBufferCpu(m_Cpu.name) ? kHighBufferOffset : 0);
    const unsigned xinfo = m_Cpu.sysAddress + m_Cpu.sysLength - 64;
    // Only one two-byte value may be copied, and only after a zero header has opened buffer mode.
    // For TQ739 the targets run from 0x00F3FFC0 to 0x00F3FFFE.
    if (!m_BufferMode || source != buffer || length != 2 || target < xinfo || target + length > xinfo + 64) {
      Reply(Record(8, kRefused, none), 0);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      std::memcpy(m_XInfo + (target - xinfo), m_Buffer, 2);
    }
    // Each value needs its own zero header, since one copy ends buffer mode.
    m_BufferMode = false;
    // Called after the block above has released m_Mutex, because WriteXInfo locks it again and
    // std::mutex is not recursive.
    WriteXInfo();
    Reply(Record(8, 0, none), 0);
    return;
  }
  if (type == '8' && count == 4) {  // end record of the image
    WriteImage();
    Reply(Record(8, 0, none), 0);
    return;
  }
  if (type == '7' || type == '9') {
    WriteImage();
    Reply(Record(8, 0, none), 0);
    return;
  }
  if (type == '0') {  // the XInfo header (all zero) or the image's own header
    bool zero = true;
    // Skips the count at the front and the checksum at the end. Any other header switches buffer
    // mode off, so the S2 lines after it are stored as image data.
    for (size_t i = 1; i + 1 < b.size(); ++i) zero &= b[i] == 0;
    m_BufferMode = zero && count == 9;
    Reply(Record(8, 0, none), 0);
    return;
  }
  // Must come before the image data branch, which would otherwise store the value as a record at
  // address 0. Count 6 is three address bytes, the two value bytes and the checksum.
  if (type == '2' && m_BufferMode && count == 6 && Be(b, 1, 3) == 0) {  // a value into the buffer
    m_Buffer[0] = b[4];
    m_Buffer[1] = b[5];
    Reply(Record(8, kBufferAddress, none), 0);
    return;
  }
  if (type == '1' || type == '2' || type == '3') {  // image data
    // S1, S2 and S3 carry addresses of 2, 3 and 4 bytes.
    const size_t addressBytes = static_cast<size_t>(type - '0') + 1;
    if (count < addressBytes + 1) return;
    const unsigned address = Be(b, 1, addressBytes);
    const int number = ++m_DataRecords;
    if (m_Config.rejectLines.count(number)) {
      Reply(Record(8, kRejected, none), number);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      // Stored before the reply, so a line whose answer is lost is kept, and its resend replaces
      // the entry at the same address.
      m_Records[address] = std::vector<unsigned char>(b.begin() + 1 + addressBytes, b.end() - 1);
    }
    Reply(Record(8, 0, none), number);
    return;
  }
  if (type == '5' || type == '6') {
    Reply(Record(8, 0, none), 0);
    return;
  }
  Reply(Record(8, kRefused, none), 0);
}

void CBtlSimulator::WriteImage() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Image.clear();
  if (!m_Records.empty()) {
    // Relies on m_Records being ordered by address, which makes the first key the lowest.
    const unsigned low = m_Records.begin()->first;
    for (const auto& r : m_Records) {
      const size_t end = r.first - low + r.second.size();
      // Gaps are filled with zeros: 16 bytes at 0x100 and 16 at 0x120 give 48 bytes, of which 16
      // to 31 are zero. Records accumulate until the next Start, so a second end record rebuilds
      // the image from all of them.
      if (m_Image.size() < end) m_Image.resize(end, 0);
      std::memcpy(m_Image.data() + (r.first - low), r.second.data(), r.second.size());
    }
  }
  if (!m_Config.imageFile.empty()) WriteAtomically(m_Config.imageFile, m_Image.data(), m_Image.size());
}

void CBtlSimulator::WriteXInfo() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!m_Config.xinfoFile.empty()) WriteAtomically(m_Config.xinfoFile, m_XInfo, sizeof m_XInfo);
}
