// The simulated communication library: session rules, the chain, accesses, module store,
// CPU state machine, faults and delivery.
#include <fstream>
#include "tests/outside/qapsim_fixture.h"

namespace test_qapsim {

using namespace simtest;

namespace {

// Takes the bytes up to the first NUL, or all of them when there is none, so an answer without a
// terminator stays within the vector. An empty answer gives an empty string.
std::string Text(const std::vector<BYTE>& d) {
  size_t n = 0;
  while (n < d.size() && d[n]) ++n;
  return std::string(d.begin(), d.begin() + static_cast<long>(n));
}

// Folds every failure into link id 0, so callers can test the result alone but lose the error
// code. A case that must tell one code from another calls CreateAndLink directly, as the object
// link test does.
DWORD LinkPath(IQapCom* lib, const std::string& path, DWORD type, const std::string& cd, const char* ev = nullptr,
               UINT msg = 0, LPARAM id = 0) {
  DWORD link = 0;
  DWORD rc = lib->CreateAndLink(&link, path.c_str(), type, cd.c_str(), Wnd(1), msg, id, ev);
  return rc ? 0 : link;
}

// Offers the library one byte less than the zero-filled buffer holds, so the last byte stays NUL
// even when the answer fills the rest. size must therefore be at least 1. Any non-zero return code
// becomes the text "<error>", which the restart test compares against.
std::string ReadText(IQapCom* lib, DWORD link, DWORD access, size_t size = 1024) {
  std::vector<char> buf(size, 0);
  if (lib->Read(link, access, nullptr, 0, buf.data(), static_cast<DWORD>(size - 1)) != 0) return "<error>";
  return buf.data();
}

}  // namespace

TEST_F(SimTest, SessionRulesAndHandles) {
  // Starts at a non-zero value so that the check for 0 below proves that a failed Link clears its
  // output instead of leaving it untouched.
  DWORD link = 7;
  EXPECT_EQ(lib_->Link(&link, "@Qap", Wnd(1), 0, 0, 0), QAP_E_NOTINIT) << "call before init";
  EXPECT_EQ(link, 0u);
  EXPECT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  // A second init reports the same code as a call before init, yet the running session survives
  // it, as the Link that follows shows.
  EXPECT_EQ(lib_->Initialize(30, 0, "", 0), QAP_E_NOTINIT) << "second init";
  EXPECT_EQ(lib_->Link(&link, "@Qap", Wnd(1), 0, 0, 0), 0u) << "the session stays after a second init";
  EXPECT_NE(link, 0u);
  EXPECT_EQ(lib_->ReadRequest(0, QAP_ACC_STATUS, Wnd(1), WM_QAPRESPONSE, 114), QAP_E_NOTINIT) << "link id 0";
  EXPECT_EQ(lib_->AnswerData(0x12345, nullptr, 0), QAP_E_PROTOCOL) << "unknown handle";
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_CPUTYPE, Wnd(1), WM_QAPRESPONSE, 112), 0u);
  Posted p;
  ASSERT_TRUE(capture_.NextWithId(112, p));
  // The info block is five DWORDs, hence the 20 bytes passed to AnswerInfo. Element 1 tells an
  // answer from an event.
  DWORD word = 0, len = 0, info[5];
  EXPECT_EQ(lib_->AnswerInfo(p.handle, &word, &len, info, 20), 0u);
  EXPECT_EQ(info[1], QAP_KIND_ANSWER);
  EXPECT_EQ(lib_->AnswerInfo(p.handle, &word, &len, info, 20), 0u) << "info does not consume";
  // The answer to a read has to be collected with AnswerData. WriteAnswer refuses the handle
  // without consuming it, otherwise the AnswerData below would fail.
  EXPECT_EQ(lib_->WriteAnswer(p.handle), QAP_E_PROTOCOL) << "wrong collector keeps the answer";
  // AnswerInfo supplied the length, so the buffer fits exactly. EXPECT_STREQ relies on that length
  // including the terminating NUL.
  std::vector<char> buf(len);
  EXPECT_EQ(lib_->AnswerData(p.handle, buf.data(), len), 0u);
  EXPECT_STREQ(buf.data(), "CT=QCPU100");
  EXPECT_EQ(lib_->AnswerData(p.handle, buf.data(), len), QAP_E_PROTOCOL) << "collected once";
  EXPECT_EQ(lib_->Deinitialize(), 0u);
  EXPECT_EQ(lib_->Deinitialize(), QAP_E_NOTINIT);
  // The chain's links were not unlinked one by one; Deinitialize drops them.
  EXPECT_EQ(QapSim::GetLinkCount(), 0u);
}

TEST_F(SimTest, InitTextAndInitFaults) {
  QapSim::SetRemoteUnreachable(true);
  // The fault hits the init whose text names a remote partner, and the text is recorded although
  // the init fails. The next init, with an empty text, succeeds while the fault is still set.
  EXPECT_EQ(lib_->Initialize(30, 0, "IP=10.1.2.3 PN=5000", 0), QAP_E_NOCONNECTION);
  EXPECT_EQ(QapSim::GetLastInitText(), "IP=10.1.2.3 PN=5000");
  EXPECT_EQ(lib_->Initialize(30, 0, "", 0), 0u) << "a local session is not affected";
  // The session has to end here. Otherwise the next Initialize would be refused as a second init
  // and the injected failure code would not be seen.
  lib_->Deinitialize();
  QapSim::SetInitFailure(13097);
  EXPECT_EQ(lib_->Initialize(30, 0, nullptr, 0), 13097u);
  DWORD link;
  // A failed init leaves no session behind, so Link answers as it does before the first init.
  EXPECT_EQ(lib_->Link(&link, "@Qap", Wnd(1), 0, 0, 0), QAP_E_NOTINIT);
  QapSim::SetInitFailure(0);
  EXPECT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
}

TEST_F(SimTest, ChainEventsAndPathForms) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  Posted p;
  // Next takes whatever comes next, not a chosen id, so seeing 107 here shows that the event
  // follows directly on what BuildChain collected.
  ASSERT_TRUE(capture_.Next(p));
  EXPECT_EQ(p.id, 107) << "CPU event after the CPU answer";
  DWORD word, len, info[5];
  ASSERT_EQ(lib_->AnswerInfo(p.handle, &word, &len, info, 20), 0u);
  EXPECT_EQ(info[1], QAP_KIND_EVENT);
  EXPECT_NE(info[2], QAP_SUBKIND_PROGRESS);
  // Collecting an event without a buffer is enough to learn the state of the CPU, because the
  // state is the return code: 0 for online, QAP_E_NOCONNECTION for offline.
  EXPECT_EQ(lib_->AnswerData(p.handle, nullptr, 0), 0u) << "online";
  // Both path forms name the same node.
  DWORD a = 0, b = 0;
  EXPECT_EQ(lib_->Link(&a, "@Qap/LINE_T/DEVICE_QAP_TRANSFER", Wnd(1), 0, 0, 0), 0u);
  EXPECT_EQ(lib_->Link(&b, "@/Qap/LINE_T/DEVICE_QAP_TRANSFER", Wnd(1), 0, 0, 0), 0u);
  EXPECT_NE(a, b) << "each link has its own id";
  EXPECT_EQ(ReadText(lib_, a, QAP_ACC_PARAMETERS), "/IF=COM1 /BD=57600");
  DWORD line = 0;
  ASSERT_EQ(lib_->Link(&line, "@/Qap/LINE_T", Wnd(1), 0, 0, 0), 0u);
  EXPECT_EQ(ReadText(lib_, line, QAP_ACC_CHILDREN), "DEVICE_QAP_TRANSFER /IF=COM1 /BD=57600");
  EXPECT_EQ(lib_->Link(&a, "@/Qap/NOLINE", Wnd(1), 0, 0, 0), QAP_E_IDENTIFICATION);
  // A chain whose device parameters name no interface stops at the device event.
  DWORD l = 0;
  // Each CreateRequest names two ids. The first, here 101, marks later events of the object, and
  // the last, here 100, marks the answer to the creation itself, which is collected with
  // CreateAnswer.
  ASSERT_EQ(lib_->CreateRequest("@Qap/L2", 1, "CD=\"LnOru2\"", Wnd(2), WM_QAPRESPONSE, 101, "", Wnd(2),
                                WM_QAPRESPONSE, 100), 0u);
  ASSERT_EQ(lib_->CreateRequest("@Qap/L2/DEVICE_QAP_TRANSFER", 2, "CD=\"/BD=9600\"", Wnd(2), WM_QAPRESPONSE, 103,
                                "", Wnd(2), WM_QAPRESPONSE, 102), 0u);
  ASSERT_TRUE(capture_.NextWithId(102, p));
  // Creating the device succeeds even though "/BD=9600" names no interface. The trouble shows in
  // the device's event, id 103, as QAP_E_STATION.
  EXPECT_EQ(lib_->CreateAnswer(p.handle, &l), 0u);
  ASSERT_TRUE(capture_.NextWithId(103, p));
  EXPECT_EQ(lib_->AnswerData(p.handle, nullptr, 0), QAP_E_STATION);
  // Repeated rebuilds stay clean.
  for (int i = 0; i < 3; ++i) {
    // Each round starts from a session that still has a chain. Deinitialize must remove it
    // completely, or building the same paths again would collide with the old objects.
    lib_->Deinitialize();
    ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
    ASSERT_NE(BuildChain(), 0u);
    ASSERT_TRUE(capture_.NextWithId(107, p));
    lib_->AnswerData(p.handle, nullptr, 0);
  }
  // The last round is not followed by a Deinitialize, so a count of 0 means that BuildChain and
  // the loop collected each answer and event themselves.
  EXPECT_EQ(QapSim::GetPendingAnswerCount(), 0u);
}

TEST_F(SimTest, ObjectLinksAndUnknownNames) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  ASSERT_NE(BuildChain(), 0u);
  std::string cpu = CpuPath();
  // The cases pin down name lookup. Task names ignore case, arr has the indexes 0 to 3 so arr[4]
  // fails, and a variable is found only in its own scope: gTemp directly below the CPU, counter
  // only below MAINTASK. The path ending in "/TASK OT=Module" takes its module name from the CD
  // text, and no module x is loaded.
  struct Case {
    std::string path;
    DWORD type;
    bool ok;
  } cases[] = {
      {cpu + "/MAINTASK", QAP_TYPE_TASK, true},
      {cpu + "/maintask", QAP_TYPE_TASK, true},
      {cpu + "/NOTASK", QAP_TYPE_TASK, false},
      {cpu + "/MAINTASK/counter", QAP_TYPE_VARIABLE, true},
      {cpu + "/MAINTASK/x.b.c", QAP_TYPE_VARIABLE, true},
      {cpu + "/MAINTASK/arr[3]", QAP_TYPE_VARIABLE, true},
      {cpu + "/MAINTASK/arr[4]", QAP_TYPE_VARIABLE, false},
      {cpu + "/MAINTASK/nothing", QAP_TYPE_VARIABLE, false},
      {cpu + "/NOTASK/counter", QAP_TYPE_VARIABLE, false},
      {cpu + "/gTemp", QAP_TYPE_VARIABLE, true},
      {cpu + "/counter", QAP_TYPE_VARIABLE, false},
      {cpu + "/NOMOD", QAP_TYPE_MODULE, false},
      {cpu + "/TASK OT=Module", QAP_TYPE_MODULE, false},
      {"@/Qap/OTHER/DEVICE_QAP_TRANSFER/STATION_QAP_TRANSFER/CPU_QAP_TRANSFER/MAINTASK", QAP_TYPE_TASK, false},
  };
  for (const auto& c : cases) {
    DWORD link = 0;
    DWORD rc = lib_->CreateAndLink(&link, c.path.c_str(), c.type, "CD=\"x\"", Wnd(1), 0, 0, nullptr);
    EXPECT_EQ(rc == 0, c.ok) << c.path;
    if (!c.ok) {
      // An unknown name at any level of the path gives the same code, whether the line, the task,
      // the variable or the module is missing, and the link id is set to 0.
      EXPECT_EQ(rc, QAP_E_IDENTIFICATION) << c.path;
      EXPECT_EQ(link, 0u);
    }
  }
}

TEST_F(SimTest, CpuAccessesOfTheDefaultStation) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  std::vector<BYTE> d;
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_STATUS, Wnd(1), WM_QAPRESPONSE, 114), 0u);
  ASSERT_EQ(Collect(114, d), 0u);
  // The status block has a fixed size with texts and numbers at fixed offsets: the version at 0,
  // the CPU name at 72 and the state as a little-endian DWORD at 146. The version has no dot here,
  // while QAP_ACC_VERSION below gives "B3.05".
  ASSERT_EQ(d.size(), 155u);
  EXPECT_STREQ(reinterpret_cast<char*>(d.data()), "B305");
  EXPECT_STREQ(reinterpret_cast<char*>(d.data() + 72), "CPU_SIM");
  EXPECT_EQ(GetLE32(d.data() + 146), 1u) << "WarmStart";
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_MEMINFO, Wnd(1), WM_QAPRESPONSE, 132), 0u);
  ASSERT_EQ(Collect(132, d), 0u);
  // rfind with position 0 can match only at the start, so this is a prefix test. Further memories
  // may follow in the text.
  EXPECT_EQ(Text(d).rfind("{MT=UserRAM SL=16777216 SF=16777216}", 0), 0u) << Text(d);
  EXPECT_LE(d.size(), 256u);
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_DATETIME, Wnd(1), WM_QAPRESPONSE, 140), 0u);
  ASSERT_EQ(Collect(140, d), 0u);
  ASSERT_EQ(d.size(), 24u);
  // The clock is six DWORDs in the order second, minute, hour, day, month, year. Months count from
  // 0 and years from 1900, so 11 is December and 120 is the year 2020.
  EXPECT_LE(GetLE32(d.data() + 16), 11u);
  EXPECT_GE(GetLE32(d.data() + 20), 120u);
  // Setting the clock moves it.
  BYTE set[24] = {};
  DWORD values[6] = {30, 20, 10, 15, 5, 99};  // 1999-06-15 10:20:30
  // Each value is copied to offset 4 * i, so 5 (June) lands at 16 and 99 (1999) at 20, the places
  // the checks below read.
  for (int i = 0; i < 6; ++i) std::memcpy(set + 4 * i, &values[i], 4);
  ASSERT_EQ(lib_->WriteRequest(cpu, QAP_ACC_DATETIME, set, 24, Wnd(1), WM_QAPRESPONSE, 141), 0u);
  Posted p;
  ASSERT_TRUE(capture_.NextWithId(141, p));
  EXPECT_EQ(lib_->WriteAnswer(p.handle), 0u);
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_DATETIME, Wnd(1), WM_QAPRESPONSE, 140), 0u);
  ASSERT_EQ(Collect(140, d), 0u);
  // Only year, month and hour are compared. Seconds passing between the write and the read cannot
  // change them, since the clock was set to 10:20:30.
  EXPECT_EQ(GetLE32(d.data() + 20), 99u);
  EXPECT_EQ(GetLE32(d.data() + 16), 5u);
  EXPECT_EQ(GetLE32(d.data() + 8), 10u);
  // Synchronous texts.
  EXPECT_EQ(ReadText(lib_, cpu, QAP_ACC_VERSION), "B3.05");
  EXPECT_EQ(ReadText(lib_, cpu, QAP_ACC_CPUSTATE), "ST=WarmStart");
  EXPECT_EQ(ReadText(lib_, cpu, QAP_ACC_TASKS), "MAINTASK\tCYCLIC10");
  // The first 37 characters cover the whole gTemp entry, the tab that separates entries and the
  // start of the next one, so the text of gName can change without touching this test.
  EXPECT_EQ(ReadText(lib_, cpu, QAP_ACC_VARIABLES).substr(0, 37), "gTemp VT=f32 VL=4 VN=1 SC=g\tgName VT=");
  // A read into a short buffer copies what fits.
  char small[4] = {'x', 'x', 'x', 'x'};
  // With a length of 3 the library writes "ST=" and stops: no error, no terminator, and the fourth
  // byte keeps its 'x'.
  EXPECT_EQ(lib_->Read(cpu, QAP_ACC_CPUSTATE, nullptr, 0, small, 3), 0u);
  EXPECT_EQ(std::string(small, 4), "ST=x");
  // Memory areas: a type-0 area whose last 64 bytes hold the extra information.
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_MEMAREAS, Wnd(1), WM_QAPRESPONSE, 149), 0u);
  ASSERT_EQ(Collect(149, d), 0u);
  ASSERT_GE(d.size(), 22u);
  // Area entries are 22 bytes long, with the type at offset 2, the size at 6 and the address at
  // 10, all little-endian DWORDs.
  EXPECT_EQ(d.size() % 22, 0u);
  EXPECT_EQ(GetLE32(d.data() + 2), 0u);
  DWORD size = GetLE32(d.data() + 6), addr = GetLE32(d.data() + 10);
  BYTE arg[8];
  // The last 64 bytes begin at addr + size - 64. The argument of a memory read is the start
  // address followed by the length, 4 bytes each.
  DWORD xaddr = addr + size - 64, xlen = 64;
  std::memcpy(arg, &xaddr, 4);
  std::memcpy(arg + 4, &xlen, 4);
  BYTE x[64];
  ASSERT_EQ(lib_->Read(cpu, QAP_ACC_MEMREAD, arg, 8, x, 64), 0u);
  EXPECT_EQ(x[0], 0xFF);
  EXPECT_EQ(x[2], 0xFF);
  EXPECT_EQ(x[3], 0xFF);
  // Logbook, hardware and the user-mode end.
  BYTE zero4[4] = {};
  ASSERT_EQ(lib_->ReadWithArgumentRequest(cpu, QAP_ACC_LOGBOOK, zero4, 4, Wnd(1), WM_QAPRESPONSE, 131), 0u);
  ASSERT_EQ(Collect(131, d), 0u);
  EXPECT_FALSE(d.empty());
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_HARDWARE, Wnd(1), WM_QAPRESPONSE, 113), 0u);
  ASSERT_EQ(Collect(113, d), 0u);
  EXPECT_GE(d.size(), 12u);
  EXPECT_EQ(lib_->Write(cpu, QAP_ACC_USERRUNEND, zero4, 4, 0, 0), 0u);
  // The link is valid, so an access number that cannot be written gets its own code instead of the
  // one for a bad link.
  EXPECT_EQ(lib_->Write(cpu, 9999, zero4, 4, 0, 0), QAP_E_NOWRITE);
}

TEST_F(SimTest, ServiceFunctions) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  // Sends one service request and returns the code of its answer. The request has 5 leading bytes,
  // with the function number in byte 2 and the data length in byte 4, then up to 255 data bytes,
  // which makes 260. The length is a single byte, so longer data would not fit.
  auto request = [&](BYTE fn, std::vector<BYTE> data, LPARAM id, std::vector<BYTE>& out) {
    BYTE req[260] = {0x03, 0xFE, fn, 3, static_cast<BYTE>(data.size())};
    if (!data.empty()) std::memcpy(req + 5, data.data(), data.size());
    EXPECT_EQ(lib_->ReadWithArgumentRequest(cpu, QAP_ACC_SERVICE, req, 260, Wnd(1), WM_QAPRESPONSE, id), 0u);
    return Collect(id, out);
  };
  std::vector<BYTE> d;
  ASSERT_EQ(request(13, {}, 145, d), 0u);
  ASSERT_GE(d.size(), 4u + 5u);
  // Payload offsets in this test are written as 4 + n, because 4 bytes precede the payload.
  EXPECT_EQ(d[3] + 4u, d.size()) << "byte 3 is the payload length";
  EXPECT_EQ(d[4 + 4] & 2, 2) << "partitions changeable";
  ASSERT_EQ(request(10, {1}, 146, d), 0u);
  ASSERT_EQ(d.size(), 4u + 47u);
  // Errors show on two levels. The answer code tells whether the request was understood, and the
  // first two payload bytes hold the status of the card. Asking for card 2 therefore succeeds as a
  // call but returns a non-zero status.
  EXPECT_EQ(d[4] | (d[5] << 8), 0) << "status";
  EXPECT_STREQ(reinterpret_cast<char*>(d.data() + 4 + 4), "CF0");
  EXPECT_EQ(d[4 + 24], 'C');
  ASSERT_EQ(request(10, {2}, 146, d), 0u);
  EXPECT_NE(d[4] | (d[5] << 8), 0) << "no second card";
  // The format request has 13 data bytes: the label from byte 0 and the partition letter in byte
  // 12. The eight letters are copied without a NUL, and the zeros of the vector end the text.
  std::vector<BYTE> label(13, 0);
  std::memcpy(label.data(), "NEWLABEL", 8);
  label[12] = 'C';
  // Captures d by reference, so it reads whichever answer was collected last. That is why the
  // partition size is kept in its own constant before later requests replace d.
  auto le32 = [&](size_t at) { return static_cast<DWORD>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (d[at + 3] << 24)); };
  ASSERT_EQ(request(10, {1}, 146, d), 0u);
  const DWORD partition = le32(4 + 37);
  // Without used sectors at the start, the check after the format would pass even if formatting
  // freed nothing.
  ASSERT_LT(le32(4 + 41), partition) << "the card starts with data on it";
  ASSERT_EQ(request(12, label, 147, d), 0u);
  ASSERT_EQ(request(10, {1}, 146, d), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(d.data() + 4 + 25), "NEWLABEL");
  // Formatted, the partition is empty: all its sectors are free.
  EXPECT_EQ(le32(4 + 37), partition);
  EXPECT_EQ(le32(4 + 41), partition) << "the free space of before the format";
  ASSERT_EQ(request(11, std::vector<BYTE>(73, 0), 148, d), 0u);
  EXPECT_EQ(request(99, {}, 146, d), QAP_E_PROTOCOL);
  BYTE shortReq[3] = {0x03, 0xFE, 13};
  // A request too short to hold its leading bytes is still accepted for sending. The protocol
  // error arrives with the answer.
  ASSERT_EQ(lib_->ReadWithArgumentRequest(cpu, QAP_ACC_SERVICE, shortReq, 3, Wnd(1), WM_QAPRESPONSE, 145), 0u);
  EXPECT_EQ(Collect(145, d), QAP_E_PROTOCOL);
}

TEST_F(SimTest, VariablesDescriptionsValuesAndReports) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  ASSERT_NE(BuildChain(), 0u);
  std::string cpu = CpuPath();
  DWORD x = LinkPath(lib_, cpu + "/MAINTASK/x", QAP_TYPE_VARIABLE, "CD=\"x\"");
  ASSERT_NE(x, 0u);
  // The struct is laid out without padding: 2 bytes for x.a plus 4 for x.b give VL=6, where the
  // usual C alignment would give 8. Nested members are listed with their full path.
  EXPECT_EQ(ReadText(lib_, x, QAP_ACC_DESCRIPTION),
            "VT=struct SN=TA VL=6 VN=1 SC=l {x.a VT=i16 VL=2 VN=1} {x.b VT=struct SN=TB VL=4 VN=1} "
            "{x.b.c VT=i32 VL=4 VN=1}");
  DWORD task = LinkPath(lib_, cpu + "/MAINTASK", QAP_TYPE_TASK, "CD=\"MAINTASK\"");
  EXPECT_EQ(ReadText(lib_, task, QAP_ACC_VARIABLES).substr(0, 33), "counter VT=i16 VL=2 VN=1 SC=l\tspe");
  DWORD counter = LinkPath(lib_, cpu + "/MAINTASK/counter", QAP_TYPE_VARIABLE, "CD=\"counter\"", "EV=ed",
                           WM_QAPRESPONSE, 7);
  ASSERT_NE(counter, 0u);
  std::vector<BYTE> d;
  // Linking with "EV=ed" sends the current value at once, before any read or write. The 2 bytes
  // are the i16 value 5, low byte first.
  ASSERT_EQ(Collect(7, d), 0u) << "a report at link";
  EXPECT_EQ(d, (std::vector<BYTE>{5, 0}));
  BYTE v[2] = {0x34, 0x12};
  ASSERT_EQ(lib_->WriteRequest(counter, QAP_ACC_VALUE, v, 2, Wnd(1), WM_QAPRESPONSE, 143), 0u);
  // A write through the link itself also triggers a report on it. The bytes 0x34, 0x12 are the
  // value 0x1234.
  ASSERT_EQ(Collect(7, d), 0u) << "a report on change";
  EXPECT_EQ(d, (std::vector<BYTE>{0x34, 0x12}));
  Posted p;
  ASSERT_TRUE(capture_.NextWithId(143, p));
  EXPECT_EQ(lib_->WriteAnswer(p.handle), 0u);
  ASSERT_EQ(lib_->ReadRequest(counter, QAP_ACC_VALUE, Wnd(1), WM_QAPRESPONSE, 142), 0u);
  ASSERT_EQ(Collect(142, d), 0u);
  EXPECT_EQ(d, (std::vector<BYTE>{0x34, 0x12}));
  DWORD el = LinkPath(lib_, cpu + "/MAINTASK/arr[2]", QAP_TYPE_VARIABLE, "CD=\"arr[2]\"");
  BYTE e[2] = {};
  EXPECT_EQ(lib_->Read(el, QAP_ACC_VALUE, nullptr, 0, e, 2), 0u);
  EXPECT_EQ(e[0], 3);
  BYTE tooLong[3] = {};
  // Three bytes for a 2-byte variable are refused as a whole, not cut to fit.
  EXPECT_EQ(lib_->Write(counter, QAP_ACC_VALUE, tooLong, 3, 0, 0), QAP_E_PROTOCOL);
  EXPECT_EQ(lib_->Unlink(counter), 0u);
  // Unlinking twice yields the code that a link id of 0 gets in the session test.
  EXPECT_EQ(lib_->Unlink(counter), QAP_E_NOTINIT);
  // With a refresh period the reports repeat.
  DWORD speed = LinkPath(lib_, cpu + "/MAINTASK/speed", QAP_TYPE_VARIABLE, "CD=\"speed\" AT=rw RF=40", "EV=ed",
                         WM_QAPRESPONSE, 9);
  ASSERT_NE(speed, 0u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Collect(9, d), 0u) << i;
    EXPECT_EQ(d, (std::vector<BYTE>{0xE8, 0x03, 0, 0}));
  }
  EXPECT_EQ(lib_->Unlink(speed), 0u);
}

TEST_F(SimTest, DownloadIsStoredAndUploadedInTheNextRun) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  auto file = MakeModuleFile("APPMOD", 2, 2, 12, 70000);
  ASSERT_FALSE(file.empty());
  // A download block is a header text, one NUL and then the bytes of the module file. The header
  // may begin with a quoted text before its keywords.
  std::string header = "\"extra text\" LD=Rom IM=Copy";
  std::vector<BYTE> block(header.begin(), header.end());
  block.push_back(0);
  block.insert(block.end(), file.begin(), file.end());
  ASSERT_EQ(lib_->WriteRequest(cpu, QAP_ACC_DOWNLOAD, block.data(), static_cast<DWORD>(block.size()), Wnd(1),
                               WM_QAPRESPONSE, 120), 0u);
  // Progress events of the CPU link come before the answer.
  int progress = 0;
  Posted p;
  for (;;) {
    // Each message before the answer has to be collected here, or its handle would stay pending.
    // Id 107 carries both online events and progress events, so the info block has to tell them
    // apart before the 8 progress bytes are read.
    ASSERT_TRUE(capture_.Next(p));
    if (p.id == 120) break;
    DWORD word, len, info[5];
    ASSERT_EQ(lib_->AnswerInfo(p.handle, &word, &len, info, 20), 0u);
    if (p.id == 107 && info[2] == QAP_SUBKIND_PROGRESS) {
      BYTE data[8];
      lib_->AnswerData(p.handle, data, 8);
      EXPECT_EQ(GetLE32(data), QAP_PROGRESS_CPU);
      ++progress;
    } else {
      lib_->AnswerData(p.handle, nullptr, 0);
    }
  }
  EXPECT_GT(progress, 0);
  // The loop ended without collecting message 120, so p still holds the handle of the download's
  // answer.
  EXPECT_EQ(lib_->WriteAnswer(p.handle), 0u);
  std::vector<BYTE> d;
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_MODULES, Wnd(1), WM_QAPRESPONSE, 126), 0u);
  ASSERT_EQ(Collect(126, d), 0u);
  // The module list has 164 bytes per module. The checks below read the address at offset 13, the
  // length at 17, the name at 21, version and revision at 57 and 58, the memory at 156 and the
  // type at 160.
  ASSERT_EQ(d.size() % 164, 0u);
  const BYTE* e = d.data();
  EXPECT_STREQ(reinterpret_cast<const char*>(e + 21), "APPMOD");
  EXPECT_EQ(e[57], 2);
  EXPECT_EQ(e[58], 12);
  EXPECT_EQ(GetLE32(e + 17), static_cast<uint32_t>(file.size())) << "header value = file length field";
  EXPECT_EQ(GetLE32(e + 156), 2u) << "Rom";
  EXPECT_EQ(GetLE32(e + 160), 2u) << "module type";
  EXPECT_NE(GetLE32(e + 59), GetLE32(e + 63));
  // The first 32 bytes of the module lie at its address.
  BYTE arg[8], head[32];
  DWORD addr = GetLE32(e + 13), n = 32;
  std::memcpy(arg, &addr, 4);
  std::memcpy(arg + 4, &n, 4);
  ASSERT_EQ(lib_->Read(cpu, QAP_ACC_MEMREAD, arg, 8, head, 32), 0u);
  EXPECT_EQ(0, std::memcmp(head, file.data(), 32));
  // Module version through a module object.
  DWORD mod = LinkPath(lib_, CpuPath() + "/APPMOD", QAP_TYPE_MODULE, "CD=\"APPMOD\"");
  ASSERT_NE(mod, 0u);
  // The revision is padded to three digits, so version 2 with revision 12 reads "2.012".
  EXPECT_EQ(ReadText(lib_, mod, QAP_ACC_VERSION), "2.012");

  // The next run: a fresh process state reads the store back.
  lib_->Deinitialize();
  // Drops the stations held in memory, so the module can come back only from disk. The directory
  // has to be named again before the next init, as the modules are read from there.
  QapSim::ResetStations();
  QapSim::SetStateDirectory(dir_);
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  ASSERT_NE(BuildChain(), 0u);
  EXPECT_EQ(QapSim::GetModuleCount(QapSim::kDefaultStation), 1);
  // The upload path is the same for any module; the CD text selects it. "EV=ep" with id 108 brings
  // the progress messages checked below.
  DWORD up = LinkPath(lib_, CpuPath() + "/TASK OT=Module", QAP_TYPE_MODULE, "CD=APPMOD", "EV=ep", WM_QAPRESPONSE,
                      108);
  ASSERT_NE(up, 0u);
  BYTE zero2[2] = {};
  ASSERT_EQ(lib_->ReadWithArgumentRequest(up, QAP_ACC_UPLOAD, zero2, 2, Wnd(1), WM_QAPRESPONSE, 121), 0u);
  ASSERT_TRUE(capture_.NextWithId(108, p)) << "upload progress";
  DWORD word, len, info[5];
  ASSERT_EQ(lib_->AnswerInfo(p.handle, &word, &len, info, 20), 0u);
  EXPECT_EQ(info[2], QAP_SUBKIND_PROGRESS);
  lib_->AnswerData(p.handle, nullptr, 0);
  ASSERT_EQ(Collect(121, d), 0u);
  // The upload returns the module file byte for byte, without the header text and the NUL that
  // preceded it in the download.
  EXPECT_EQ(d, file);
  DWORD up2 = LinkPath(lib_, CpuPath() + "/TASK OT=Module", QAP_TYPE_MODULE, "CD=APPMOD", "EV=ep");
  EXPECT_NE(up2, up) << "every upload object is new";
  EXPECT_EQ(lib_->Unlink(up), 0u);

  // Delete through the module object, then the entry and its file are gone.
  mod = LinkPath(lib_, CpuPath() + "/APPMOD", QAP_TYPE_MODULE, "CD=\"APPMOD\"");
  ASSERT_EQ(lib_->WriteRequest(mod, QAP_ACC_DELMODULE, nullptr, 0, Wnd(1), WM_QAPRESPONSE, 123), 0u);
  ASSERT_TRUE(capture_.NextWithId(123, p));
  EXPECT_EQ(lib_->WriteAnswer(p.handle), 0u);
  // Deleting the module does not remove the link to it. The link is still valid and needs its own
  // unlink.
  ASSERT_EQ(lib_->UnlinkRequest(mod, Wnd(1), WM_QAPRESPONSE, 125), 0u);
  ASSERT_TRUE(capture_.NextWithId(125, p));
  EXPECT_EQ(lib_->UnlinkAnswer(p.handle), 0u);
  EXPECT_EQ(QapSim::GetModuleCount(QapSim::kDefaultStation), 0);
  // The flush comes before the directory scan, so that the count of .qv files reflects the
  // deletion.
  QapSim::FlushStateDirectory();
  int qvFiles = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir_)) qvFiles += f.path().extension() == ".qv";
  EXPECT_EQ(qvFiles, 0);
}

TEST_F(SimTest, DownloadFailures) {
  // LoadStationText returns 0 on success and otherwise the number of the offending line. This
  // station has a single memory of 1000 bytes, so the 4000-byte module cannot fit and there is no
  // Rom at all.
  ASSERT_EQ(QapSim::LoadStationText("[station small]\nmemory = UserRAM 3 1000 0x100000\n"), 0);
  QapSim::SetStateDirectory(dir_);
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  // Builds a download block as header, NUL, body. With nul set to false the separator is left out,
  // so the library cannot tell where the text ends.
  auto block = [](const std::string& header, const std::vector<BYTE>& body, bool nul = true) {
    std::vector<BYTE> b(header.begin(), header.end());
    if (nul) b.push_back(0);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  struct Case {
    std::vector<BYTE> data;
    DWORD code;
    const char* what;
  } cases[] = {
      {block("LD=Ram IM=Copy", MakeModuleFile("BIG", 1, 1, 0, 4000)), QAP_E_MEMORYFULL, "memory full"},
      {block("LD=Rom IM=Copy", MakeModuleFile("NOROM", 1, 1, 0, 10)), QAP_E_MEMORYFULL, "no such memory"},
      {block("LD=Ram IM=Copy", {1, 2, 3, 4}), QAP_E_PROTOCOL, "no module file"},
      {block("LD=Ram IM=Copy", MakeModuleFile("A", 1, 1, 0, 10), false), QAP_E_PROTOCOL, "no separator"},
      {block("\"open quote LD=Ram", MakeModuleFile("A", 1, 1, 0, 10)), QAP_E_PROTOCOL, "unclosed quote"},
      {block("LD=Ram IM=Overload", MakeModuleFile("SMALL", 1, 1, 0, 10)), 0, "fits"},
  };
  // The cases share one CPU and run in order. The count of 1 after the loop shows that the five
  // refused downloads stored nothing and that the last one did.
  for (const auto& c : cases) {
    EXPECT_EQ(lib_->Write(cpu, QAP_ACC_DOWNLOAD, c.data.data(), static_cast<DWORD>(c.data.size()), 0, 0), c.code)
        << c.what;
  }
  EXPECT_EQ(QapSim::GetModuleCount("small"), 1);
}

TEST_F(SimTest, RestartGoesOfflineThenOnline) {
  QapSim::SetRestartTime(QapSim::kDefaultStation, 600);
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  std::vector<BYTE> d;
  // Takes the first online event out of the way. Left in the queue, it would be mistaken for the
  // outcome of the restart below.
  ASSERT_EQ(Collect(107, d), 0u);
  const char st[] = "ST=ColdStart";
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(lib_->WriteRequest(cpu, QAP_ACC_CPUSTATE, st, sizeof st, Wnd(1), WM_QAPRESPONSE, 109), 0u);
  Posted p;
  ASSERT_TRUE(capture_.NextWithId(109, p));
  // The state change is acknowledged while the CPU is still reachable; the offline event comes
  // afterwards.
  EXPECT_EQ(lib_->WriteAnswer(p.handle), 0u);
  EXPECT_EQ(Collect(107, d), QAP_E_NOCONNECTION);
  EXPECT_EQ(ReadText(lib_, cpu, QAP_ACC_CPUSTATE), "<error>") << "no answers while booting";
  EXPECT_EQ(Collect(107, d), 0u);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The expected time is 100 + 600 = 700 ms, counted from before the request was sent. The bound
  // of 690 leaves 10 ms for timer granularity.
  EXPECT_GE(ms, 690) << "online after the 100 ms before going down and the restart time";
  EXPECT_EQ(ReadText(lib_, cpu, QAP_ACC_CPUSTATE), "ST=ColdStart");
  // The state text is read up to its length: a text without NUL works, an unknown state does not.
  ASSERT_EQ(lib_->WriteRequest(cpu, QAP_ACC_CPUSTATE, "ST=DiagnoseXX", 11, Wnd(1), WM_QAPRESPONSE, 118), 0u);
  ASSERT_TRUE(capture_.NextWithId(118, p));
  EXPECT_EQ(lib_->WriteAnswer(p.handle), 0u);
  EXPECT_EQ(Collect(107, d), QAP_E_NOCONNECTION);
  EXPECT_EQ(Collect(107, d), 0u);
  EXPECT_EQ(QapSim::GetCpuState(QapSim::kDefaultStation), "Diagnose");
  ASSERT_EQ(lib_->WriteRequest(cpu, QAP_ACC_CPUSTATE, "ST=Sleep", 8, Wnd(1), WM_QAPRESPONSE, 117), 0u);
  ASSERT_TRUE(capture_.NextWithId(117, p));
  // The request for an unknown state is accepted, and the refusal comes with its answer.
  EXPECT_EQ(lib_->WriteAnswer(p.handle), QAP_E_PROTOCOL);
}

TEST_F(SimTest, DiagnoseListAndDelete) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  std::vector<BYTE> d;
  ASSERT_EQ(Collect(107, d), 0u);
  for (const char* name : {"M1", "M2"}) {
    auto f = MakeModuleFile(name, 1, 1, 0, 20);
    std::string h = "LD=Ram IM=Copy";
    std::vector<BYTE> b(h.begin(), h.end());
    b.push_back(0);
    b.insert(b.end(), f.begin(), f.end());
    ASSERT_EQ(lib_->Write(cpu, QAP_ACC_DOWNLOAD, b.data(), static_cast<DWORD>(b.size()), 0, 0), 0u);
  }
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_DIAGLIST, Wnd(1), WM_QAPRESPONSE, 128), 0u);
  ASSERT_EQ(Collect(128, d), 0u);
  // Outside Diagnose the list is a successful but empty answer, although two modules are loaded.
  EXPECT_TRUE(d.empty()) << "only in Diagnose";
  QapSim::SetRestartTime(QapSim::kDefaultStation, 20);
  ASSERT_EQ(lib_->Write(cpu, QAP_ACC_CPUSTATE, "ST=Diagnose", 12, 0, 0), 0u);
  // Waits for the CPU to go down and come back, since accesses fail while it boots.
  ASSERT_EQ(Collect(107, d), QAP_E_NOCONNECTION);
  ASSERT_EQ(Collect(107, d), 0u);
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_DIAGLIST, Wnd(1), WM_QAPRESPONSE, 129), 0u);
  ASSERT_EQ(Collect(129, d), 0u);
  // Entries are 57 bytes, so M2 starts at offset 57. Its index lies 36 bytes further in, low byte
  // first, and is the key that the delete access takes.
  ASSERT_EQ(d.size(), 2u * 57u);
  EXPECT_STREQ(reinterpret_cast<char*>(d.data() + 57), "M2");
  WORD index = static_cast<WORD>(d[57 + 36] | (d[57 + 37] << 8));
  BYTE idx[2] = {static_cast<BYTE>(index), static_cast<BYTE>(index >> 8)};
  EXPECT_EQ(lib_->Write(cpu, QAP_ACC_DIAGDELETE, idx, 2, 0, 0), 0u);
  EXPECT_EQ(QapSim::GetModuleCount(QapSim::kDefaultStation), 1);
  BYTE bad[2] = {9, 0};
  EXPECT_EQ(lib_->Write(cpu, QAP_ACC_DIAGDELETE, bad, 2, 0, 0), QAP_E_IDENTIFICATION);
  BYTE rom[4] = {3, 0, 0, 0};
  EXPECT_EQ(lib_->Write(cpu, QAP_ACC_DELMEMORY, rom, 4, 0, 0), QAP_E_PROTOCOL) << "not a memory code";
}

TEST_F(SimTest, UnpluggedStationAndCpuThatNeverReturns) {
  QapSim::SetRestartTime(QapSim::kDefaultStation, 50);
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  std::vector<BYTE> d;
  ASSERT_EQ(Collect(107, d), 0u);
  QapSim::SetStationPlugged(QapSim::kDefaultStation, false);
  EXPECT_EQ(Collect(107, d), QAP_E_NOCONNECTION);
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_CPUTYPE, Wnd(1), WM_QAPRESPONSE, 112), 0u);
  // Sending to an unplugged station still succeeds, and the lost connection shows in the answer.
  EXPECT_EQ(Collect(112, d), QAP_E_NOCONNECTION);
  QapSim::SetStationPlugged(QapSim::kDefaultStation, true);
  EXPECT_EQ(Collect(107, d), 0u);
  QapSim::SetCpuNeverReturns(QapSim::kDefaultStation, true);
  ASSERT_EQ(lib_->Write(cpu, QAP_ACC_CPUSTATE, "ST=WarmStart", 12, 0, 0), 0u);
  EXPECT_EQ(Collect(107, d), QAP_E_NOCONNECTION);
  Posted p;
  // Waits 400 ms, eight times the restart time of 50 ms, so a CPU that did return would have been
  // noticed.
  EXPECT_FALSE(capture_.NextWithId(107, p, 400)) << "no online event";
  EXPECT_FALSE(QapSim::IsCpuOnline(QapSim::kDefaultStation));
  // A rebuilt chain reports the CPU offline at once.
  lib_->Deinitialize();
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  ASSERT_NE(BuildChain(), 0u);
  // The chain can be built down to the CPU object while the CPU is offline; only its first event
  // tells. Clearing the fault below brings the CPU online without another state request.
  EXPECT_EQ(Collect(107, d), QAP_E_NOCONNECTION);
  QapSim::SetCpuNeverReturns(QapSim::kDefaultStation, false);
  EXPECT_EQ(Collect(107, d), 0u);
}

TEST_F(SimTest, DeinitWithAnswersPendingDeliversNothing) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  // The delay keeps the five module requests, ids 126 to 130, unanswered until Deinitialize runs.
  // The status request, id 114, would not be answered at all.
  QapSim::SetAnswerDelay(150);
  for (LPARAM id = 126; id < 131; ++id)
    ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_MODULES, Wnd(1), WM_QAPRESPONSE, id), 0u);
  QapSim::SetNeverAnswer(QAP_ACC_STATUS);
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_STATUS, Wnd(1), WM_QAPRESPONSE, 114), 0u);
  EXPECT_EQ(lib_->Deinitialize(), 0u);
  EXPECT_EQ(QapSim::GetPendingAnswerCount(), 0u);
  // Each wait below lasts up to 400 ms, well beyond the 150 ms delay. Ids outside 114 to 130 are
  // tolerated because events of the chain, such as 107, may have been posted before the session
  // ended.
  Posted p;
  while (capture_.Next(p, 400)) EXPECT_TRUE(p.id < 114 || p.id > 130) << "an answer after de-init: " << p.id;
  EXPECT_EQ(QapSim::GetLinkCount(), 0u);
}

TEST_F(SimTest, OrderPerWindowExpiryAndDeadWindows) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  DWORD cpu = BuildChain();
  ASSERT_NE(cpu, 0u);
  std::vector<BYTE> d;
  ASSERT_EQ(Collect(107, d), 0u);
  for (int i = 0; i < 20; ++i) {
    // The delays fall from 20 ms for request 0 to 1 ms for request 19. Sorting by due time alone
    // would reverse many answers, while one window must get them in the order of its requests.
    QapSim::SetAnswerDelay(static_cast<DWORD>(20 - i));  // later requests would be due earlier
    ASSERT_EQ(lib_->ReadRequest(cpu, i % 2 ? QAP_ACC_CPUTYPE : QAP_ACC_MODULES, Wnd(1), WM_QAPRESPONSE, i), 0u);
  }
  for (int i = 0; i < 20; ++i) {
    Posted p;
    ASSERT_TRUE(capture_.Next(p));
    EXPECT_EQ(p.id, i);
    lib_->AnswerData(p.handle, nullptr, 0);
  }
  QapSim::SetAnswerDelay(1);
  capture_.dead.push_back(Wnd(9));
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_CPUTYPE, Wnd(9), WM_QAPRESPONSE, 1), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // This works because the 20 earlier answers were all collected, so anything still counted would
  // belong to the dead window.
  EXPECT_EQ(QapSim::GetPendingAnswerCount(), 0u) << "an answer to a dead window is dropped";
  QapSim::SetAnswerExpiry(50);
  ASSERT_EQ(lib_->ReadRequest(cpu, QAP_ACC_CPUTYPE, Wnd(1), WM_QAPRESPONSE, 2), 0u);
  Posted p;
  ASSERT_TRUE(capture_.Next(p));
  // The message was delivered in time but is collected 150 ms later, past the 50 ms expiry. Its
  // handle then behaves like an unknown one.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(lib_->AnswerData(p.handle, nullptr, 0), QAP_E_PROTOCOL) << "expired";
}

TEST_F(SimTest, SnapshotAndManagerLine) {
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  ASSERT_NE(BuildChain(), 0u);
  DWORD root = 0;
  ASSERT_EQ(lib_->Link(&root, "@Qap", Wnd(1), 0, 0, 0), 0u);
  std::string file = dir_ + "/snap.txt";
  // The file name is passed with its terminating NUL, hence the size plus 1.
  EXPECT_EQ(lib_->Write(root, QAP_ACC_SNAPSHOT, file.c_str(), static_cast<DWORD>(file.size() + 1), 0, 0), 0u);
  std::ifstream in(file);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.substr(0, 13), "[QapSnapshot]");
  DWORD line = 0;
  // This line shows the manager's devices as children, each with its parameters. The test creates
  // no such line itself, and the station file test replaces the list with a [manager] section.
  ASSERT_EQ(lib_->Link(&line, "@/Qap/LNORU2", Wnd(1), 0, 0, 0), 0u);
  EXPECT_EQ(ReadText(lib_, line, QAP_ACC_CHILDREN), "ETH1 /IF=TCPIP\tSER1 /IF=COM1 /BD=57600");
  DWORD ser = 0;
  ASSERT_EQ(lib_->Link(&ser, "@/Qap/LNORU2/SER1", Wnd(1), 0, 0, 0), 0u);
  EXPECT_EQ(lib_->Write(ser, QAP_ACC_COMOFF, nullptr, 0, 0, 0), 0u) << "no manager: nothing holds the port";
}

TEST_F(SimTest, StationFiles) {
  // Pairs a faulty text with the line number LoadStationText must return, counted from 1 with
  // blank and note lines included. In the case with two structs, S takes 65536 * 4 = 262144 bytes
  // and passes, but 65536 of them make 2^34 bytes. That wraps to 0 in 32 bits, so the size check
  // must not be done in 32-bit arithmetic.
  struct Bad {
    const char* text;
    int line;
  } bad[] = {
      {"key = 1\n", 1},
      {"[station a]\nbogus = 1\n", 2},
      {"[station a]\n\n# note\nrestart = soon\n", 4},
      {"[station a]\n[station A]\n", 2},
      {"[station a]\nvariable = t/v nosuchtype 1\n", 2},
      {"[station a]\nstruct = S a:i16 b:NOPE\n", 2},
      {"[station a]\nstruct = TA a:i32[100]\n", 2},  // would change the size of laid-out variables
      {"[station a]\nstruct = S a:i32[65536]\nstruct = T s:S[65536]\n", 3},
      {"[station a]\nvariable = big i32[300000]\n", 2},
      {"[station a]\nxinfo = 1 2\n", 2},
      {"[station a\n", 1},
      {"[manager]\nnotdevice = X\n", 2},
  };
  for (const auto& b : bad) EXPECT_EQ(QapSim::LoadStationText(b.text), b.line) << b.text;
  const char* good =
      "# two stations and the manager's devices\n"
      "[station eth]\n"
      "match = /IF=TCPIP\n"
      "cputype = QCPU200\n"
      "restart = 100\n"
      "task = T1\n"
      "struct = P x:i16 y:i16\n"
      "variable = T1/pos P\n"
      "variable = T1/name string(8) \"ab c\"\n"
      "variable = flags u8[3] 1,2,3\n"
      "[station off]\n"
      "match = /IF=COM9\n"
      "reachable = no\n"
      "[manager]\n"
      "device = SERA /IF=COM3\n";
  ASSERT_EQ(QapSim::LoadStationText(good), 0);
  QapSim::SetStateDirectory(dir_);
  ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
  // The chain's device parameters contain "/IF=TCPIP", the match text of station eth, and so lead
  // to that station. The additional address does not disturb the match.
  DWORD cpu = BuildChain("/IF=TCPIP /IP=1.2.3.4");
  ASSERT_NE(cpu, 0u);
  EXPECT_EQ(ReadText(lib_, cpu, QAP_ACC_CPUTYPE), "CT=QCPU200");
  EXPECT_EQ(ReadText(lib_, cpu, QAP_ACC_TASKS), "T1");
  // The four characters are padded with zeros to the declared 8 bytes. The explicit length is
  // needed because the expected value contains NULs.
  EXPECT_EQ(QapSim::GetVariableBytes("eth", "T1", "name"), std::string("ab c\0\0\0\0", 8));
  // An empty task name selects the global variables.
  EXPECT_EQ(QapSim::GetVariableBytes("eth", "", "flags"), std::string("\1\2\3", 3));
  DWORD pos = LinkPath(lib_, CpuPath() + "/T1/pos.y", QAP_TYPE_VARIABLE, "CD=\"pos.y\"");
  EXPECT_EQ(ReadText(lib_, pos, QAP_ACC_DESCRIPTION), "VT=i16 VL=2 VN=1 SC=l");
  DWORD line = 0;
  ASSERT_EQ(lib_->Link(&line, "@/Qap/LNORU2", Wnd(1), 0, 0, 0), 0u);
  EXPECT_EQ(ReadText(lib_, line, QAP_ACC_CHILDREN), "SERA /IF=COM3");
  // The unreachable station stops the chain at the station event.
  Posted p;
  // Line, device and station are requested one after the other without waiting for answers.
  // "/IF=COM9" leads to station off, whose "reachable = no" shows in event 105 of the station
  // object.
  ASSERT_EQ(lib_->CreateRequest("@Qap/L9", 1, "", Wnd(3), WM_QAPRESPONSE, 101, "", Wnd(3), WM_QAPRESPONSE, 100), 0u);
  ASSERT_EQ(lib_->CreateRequest("@Qap/L9/D", 2, "CD=\"/IF=COM9\"", Wnd(3), WM_QAPRESPONSE, 103, "", Wnd(3),
                                WM_QAPRESPONSE, 102), 0u);
  ASSERT_EQ(lib_->CreateRequest("@Qap/L9/D/S", 3, "", Wnd(3), WM_QAPRESPONSE, 105, "", Wnd(3), WM_QAPRESPONSE, 104),
            0u);
  ASSERT_TRUE(capture_.NextWithId(105, p));
  EXPECT_EQ(lib_->AnswerData(p.handle, nullptr, 0), QAP_E_STATION);
}

// Preloaded modules are checked when the station file is read: a module that cannot be loaded
// fails its line instead of leaving the station empty without a word. The built-in memories take
// modules of real size (more than 1 MiB).
TEST_F(SimTest, PreloadedModulesAreCheckedWhenTheStationFileIsRead) {
  // The temporary stream is destroyed at the end of the statement, which closes the file, so its
  // content is on disk before the path is used in a station text.
  auto write = [this](const std::string& name, const std::vector<BYTE>& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  // 1200 * 1024 is 1228800 bytes: more than 1 MiB, which the built-in memories must hold, and far
  // more than the 100000 bytes of the cases with their own memory line.
  std::string big = write("big.qv", MakeModuleFile("BIG", 1, 1, 0, 1200 * 1024));
  std::string small = write("small.qv", MakeModuleFile("SMALL", 1, 1, 0, 64));
  std::string junk = write("junk.qv", {1, 2, 3, 4});
  struct Case {
    std::string text;
    // The expected result of LoadStationText, 0 when the text is accepted. A memory line replaces
    // the built-in memories: the first case loads into Rom without one, while the last fails
    // because its station then has only UserRAM.
    int line;
    int modules;  // modules of station "s" after the first use
  } cases[] = {
      {"[station s]\nmodule = Ram " + big + "\nmodule = Rom " + small + "\n", 0, 2},
      {"[station s]\nmemory = UserRAM 3 100000 0x100000\nmodule = Ram " + big + "\n", 3, -1},
      {"[station s]\nmodule = Ram " + small + "\nmodule = Ram " + dir_ + "/none.qv\n", 3, -1},
      {"[station s]\nmodule = Ram " + junk + "\n", 2, -1},
      {"[station s]\nmemory = UserRAM 3 100000 0x100000\nmodule = Rom " + small + "\n", 3, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QapSim::LoadStationText(c.text), c.line) << c.text;
    if (c.modules < 0) continue;
    std::error_code ec;
    // Removes the stored modules of station s, so that the count comes from the preloaded files
    // alone. The error code overload keeps a failure from throwing.
    std::filesystem::remove_all(dir_ + "/s", ec);
    QapSim::SetStateDirectory(dir_);
    ASSERT_EQ(lib_->Initialize(30, 0, nullptr, 0), 0u);
    ASSERT_NE(BuildChain(), 0u);
    EXPECT_EQ(QapSim::GetModuleCount("s"), c.modules) << c.text;
    lib_->Deinitialize();
  }
}

namespace {
// Guards g_calls, since the library may call Record from a thread other than the test's.
std::mutex g_cbMutex;
std::vector<std::vector<DWORD>> g_calls;
// Stores the arguments in call order, so index 5 is the user value given at registration. That
// value tells the two registrations apart.
DWORD Record(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD user) {
  std::lock_guard<std::mutex> lk(g_cbMutex);
  g_calls.push_back({a, b, c, d, e, user});
  return 0;
}
}  // namespace

TEST_F(SimTest, InstanceCallbacks) {
  DWORD inst = 0;
  ASSERT_EQ(lib_->CreateInstance(&inst, 30, 0, "", 0), 0u);
  ASSERT_NE(inst, 0u);
  g_calls.clear();
  // The same function is registered twice: with 55 for events of the line and with 66 for the
  // answer to its creation. The instance needs no Initialize before it.
  ASSERT_EQ(lib_->CreateInInstance(inst, "@Qap/IL", QAP_TYPE_LINE, "", Record, QAP_CALLBACK_MODE, 55, "EV=e", Record,
                                   QAP_CALLBACK_MODE, 66), 0u);
  // The level X does not exist, so the call fails at once and its own return value reports it.
  EXPECT_EQ(lib_->CreateInInstance(inst, "@Qap/IL/X/Y", QAP_TYPE_STATION, "", Record, QAP_CALLBACK_MODE, 55, "",
                                   Record, QAP_CALLBACK_MODE, 66), QAP_E_IDENTIFICATION);
  // Polls for up to 200 * 5 ms, one second. The lock lives in the inner block and is released
  // before the sleep, otherwise Record could not add its calls. Running out of time is not a
  // failure by itself, as two calls are enough below.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> lk(g_cbMutex);
      if (g_calls.size() >= 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard<std::mutex> lk(g_cbMutex);
  ASSERT_GE(g_calls.size(), 2u);
  // The creation answer comes first and carries the result and the link id; the event of the new
  // line follows with user value 55.
  EXPECT_EQ(g_calls[0][0], 0u) << "result";
  EXPECT_NE(g_calls[0][1], 0u) << "link id";
  EXPECT_EQ(g_calls[0][5], 66u);
  EXPECT_EQ(g_calls[1][1], 1u);
  EXPECT_EQ(g_calls[1][2], 11u) << "event kind";
  EXPECT_EQ(g_calls[1][5], 55u);
  // CreateInInstance does not hand back a link id, so the callback is the only place to get it.
  DWORD link = g_calls[0][1];
  EXPECT_EQ(lib_->UnlinkInInstance(inst, link), 0u);
  EXPECT_EQ(lib_->UnlinkInInstance(inst, link), QAP_E_NOTINIT);
  EXPECT_EQ(lib_->ReleaseInstance(inst), 0u);
  EXPECT_EQ(lib_->ReleaseInstance(inst), QAP_E_NOTINIT);
}

}  // namespace test_qapsim
