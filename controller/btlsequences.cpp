// The sequences of the bootstrap-loader engine over its line layer: connect (baud probing, baud
// switch, system area, XInfo), erase, XInfo writes, download, the whole transfer, the target-info
// read, and the loader side's settings file "BOOTMGR.INI".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "controller/btlengine.h"
#include "core/debuglog.h"
#include "platform/byteorder.h"
#include "platform/environ.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/profile.h"
#include "platform/sysmessage.h"
#include "platform/thread.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_btl.h"

namespace {

// Tried in this order by the probe. ContinueWithBaudSwitch also takes the list as the set of rates
// a caller may request.
const DWORD kProbeBauds[] = {9600, 19200, 38400, 57600, 115200};
// Must match the number of entries in kProbeBauds, since it bounds the index into that table.
const WORD kProbeCount = 5;
// Index of the next rate to try. It is shared by the whole process and moves on after success too:
// a connect that succeeded at 19200 (index 1) leaves 2, so the next one begins at 38400 unless
// BtlResetProbeIndex is called.
WORD g_ProbeIndex = 0;

// Guards g_IniPath, which BtlFindBootManagerIni fills and BtlForgetBootManagerIni empties.
std::mutex g_IniMutex;
CString g_IniPath;  // cached for the life of the process once found

// Versions of the loader whose baud setting sits at the smaller offset.
const char* const kShortOffsetVersions[] = {"V1.0", "V1.1", "V1.2", "V1.3", "V1.4",
                                            "V1.5", "V1.6", "V1.7", "V1.8", "V1.9"};
const DWORD kShortOffset = 0x420;
const DWORD kLongOffset = 0x1020;

// CPUs whose loader buffer is addressed 0x1000000 higher for the copy command.
const char* const kHighBufferCpus[] = {"TQ799", "TQ789", "TQ739", "NB748"};
// CPUs whose fixed erase area starts at 0.
const char* const kLowFixedAreaCpus[] = {"TQ739", "HW739", "HV838", "NB748"};
const DWORD kFixedAreaHigh = 0x00E00000;
const DWORD kFixedAreaLength = 0x00040000;
const DWORD kHighBufferOffset = 0x1000000;

// Byte offsets of the XInfo items 1 to 4.
const DWORD kXInfoOffsets[] = {0, 0, 2, 4};
// CAN baud rates an XInfo may hold.
const DWORD kXInfoCanBauds[] = {10000, 20000, 50000, 100000, 125000, 250000, 500000};
// Inclusive upper limit: 1950 is accepted, 1951 refused.
const DWORD kMaxCanId = 1950;

// Time-outs of the lines and steps in ms (scaled by BtlScaledMs where they are used).
const DWORD kProbeTimeout = 990;
const DWORD kSwitchTimeout = 1000;
const DWORD kCommitTimeout = 5500;
const DWORD kSysAreaTimeout = 990;
const DWORD kXInfoReadTimeout = 1980;
const DWORD kXInfoLineTimeout = 1000;
const DWORD kXInfoCopyTimeout = 10000;
const DWORD kDefaultLineTimeout = 550;
const DWORD kDefaultLongTimeout = 180000;
const DWORD kConnectStepTimeout = 600000;
const DWORD kEraseStepTimeout = 180000;
const DWORD kWriteStepTimeout = 60000;
const DWORD kDownloadStepTimeout = 60000;
// Pause before the XInfo read and before the erase command.
const DWORD kSettlePause = 100;
// Counted over the whole download, not per line, as only the first line's start resets the
// counter.
const DWORD kMaxResends = 50000;
// An OS file larger than this is refused before anything is sent.
const size_t kMaxOsFileBytes = 64u * 1024u * 1024u;

bool InList(const char* name, const char* const* list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(name, list[i]) == 0) return true;
  return false;
}
template <size_t N>
bool InList(const char* name, const char* const (&list)[N]) {
  return InList(name, list, N);
}

// Always eight digits, because the count byte of the records built here allows four bytes for each
// such value.
CString Hex8(DWORD v) {
  CString s;
  s.Format("%08X", static_cast<unsigned>(v));
  return s;
}

// A value of the CPU's section in "BOOTMGR.INI", read as the loader side's tools read it (11
// characters at most).
CString IniValue(const TBtlEngineState* e, const char* key, const char* def) {
  // The null folder asks for the cached path only, so an earlier call with a folder must have
  // found the file. Otherwise each value read here is its default.
  CString path = BtlFindBootManagerIni(nullptr);
  if (path.IsEmpty()) return def;
  CString section = CString("BMGR:") + e->CpuName;
  // Ten characters and the terminator, just enough for a value such as "0x00E00000". Anything
  // longer is cut.
  char buf[11] = {};
  GetPrivateProfileString(section, key, def, buf, sizeof buf, path);
  return buf;
}

// Callers pass unscaled milliseconds, and the scaling happens here. Follow-up lines of a running
// operation leave the callback out; the first line of an operation carries it.
WORD Send(WORD kind, const CString& line, DWORD timeoutMs, int retries, PFN_BTL_DONE cb = nullptr, DWORD user = 0) {
  return BtlSendRecord(kind, line.GetString(), cb, user, BtlScaledReplyMs(timeoutMs), retries);
}

// A configured time-out of 0 selects the default, here and in LineTimeout.
DWORD LongTimeout(const TBtlEngineState* e) { return e->cfgLongTimeout ? e->cfgLongTimeout : kDefaultLongTimeout; }
DWORD LineTimeout(const TBtlEngineState* e) { return e->cfgLineTimeout ? e->cfgLineTimeout : kDefaultLineTimeout; }

WORD SendBaudSwitch(TBtlEngineState* e) {
  // Base 0 lets strtoul take "0x" values as well as decimal ones. A missing key gives base 0, so
  // the bare version offset is used as the address.
  DWORD base = static_cast<DWORD>(std::strtoul(IniValue(e, "BASISADR", "0x00000000").GetString(), nullptr, 0));
  // Count byte 0B is 11 bytes: two of command, four of address, four of baud rate and one of
  // checksum. With base 0 and version V1.5 the address field is 00000420.
  CString line = "S80B0504" + Hex8(base + BtlBaudOffsetOfVersion(e->OsVersion)) + Hex8(e->requestedBaud) + "XX\r\n";
  e->state = 13;
  return Send(BTL_KIND_CONNECT, line, kSwitchTimeout, 3);
}

WORD SendXInfoRead(TBtlEngineState* e, DWORD address, DWORD length) {
  e->sysAddress = address;
  e->sysLength = length;
  e->finalLength = length;
  // The XInfo block is the last BTL_XINFO_SIZE bytes of the system area. The address is kept
  // because BtlOnXInfoWriteReply later copies new values to it.
  e->xinfoAddress = address + length - BTL_XINFO_SIZE;
  Sleep(BtlScaledMs(kSettlePause));
  e->state = 15;
  return Send(BTL_KIND_CONNECT, "S8070640" + Hex8(e->xinfoAddress) + "XX\r\n", kXInfoReadTimeout, 3);
}

// Loaders from V3.1 on report their system area; older ones have it in "BOOTMGR.INI".
WORD ContinueWithSystemArea(TBtlEngineState* e) {
  const char* v = e->OsVersion;
  // "V3.1" and "V4.0" ask the loader; "V3.0" and "V2.5" fall through to the settings file, and so
  // does an empty version.
  const bool asks = v[1] >= '3' && v[1] <= '9' && v[2] == '.' && !(v[1] == '3' && v[3] == '0');
  if (asks) {
    e->state = 14;
    return Send(BTL_KIND_CONNECT, "S8031000XX\r\n", kSysAreaTimeout, 3);
  }
  DWORD address = 0, length = 0;
  // A missing key yields a default that parses as 0; only text that is no hex number ends in
  // BTL_ERR_NO_ADDRESS.
  if (!BtlParseAreaValue(IniValue(e, "SYSADR", "0x00000000"), &address) ||
      !BtlParseAreaValue(IniValue(e, "SYSLNG", "0x00000000"), &length))
    return BTL_ERR_NO_ADDRESS;
  return SendXInfoRead(e, address, length);
}

// A requested rate of 9600, or one outside the probe table, sends no switch, and the link stays at
// the rate the probe found.
WORD ContinueWithBaudSwitch(TBtlEngineState* e) {
  bool known = false;
  for (DWORD b : kProbeBauds) known |= b == e->requestedBaud;
  if (known && e->requestedBaud != 9600) return SendBaudSwitch(e);
  return ContinueWithSystemArea(e);
}

// Takes the value in the machine's own byte order and copies it with memcpy, so the pointer needs
// no alignment. A null pointer or a size other than 1, 2 or 4 gives 0.
DWORD ReadValue(const void* value, int size) {
  if (!value) return 0;
  switch (size) {
    case 1: return *static_cast<const BYTE*>(value);
    case 2: {
      WORD w;
      std::memcpy(&w, value, sizeof w);
      return w;
    }
    case 4: {
      DWORD d;
      std::memcpy(&d, value, sizeof d);
      return d;
    }
    default: return 0;
  }
}

bool LoadOsFile(const char* path, std::string& text) {
  return ReadWholeFile(path, text, kMaxOsFileBytes) != FALSE;
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------------

DWORD BtlReadBigEndian16(const BYTE* p) { return GetBE16(p); }
DWORD BtlReadBigEndian32(const BYTE* p) { return GetBE32(p); }

// Accepts one to eight hex digits with an optional "0x", so the sum cannot overflow a DWORD. The
// output is written only on success. The text "*", used as a default for required keys, fails here
// and so turns a missing key into an error.
bool BtlParseAreaValue(const char* text, DWORD* value) {
  if (!text) return false;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  DWORD v = 0;
  int digits = 0;
  for (; *p; ++p, ++digits) {
    const int d = BtlHexDigitValue(*p);
    if (d < 0 || digits == 8) return false;
    v = v * 16 + static_cast<DWORD>(d);
  }
  if (digits == 0) return false;
  *value = v;
  return true;
}

// The match is exact on the four characters that BtlParseConnectReply keeps: "V1.9" gives 0x420,
// "V2.0" gives 0x1020, and so does an empty version.
DWORD BtlBaudOffsetOfVersion(const char* version) {
  return InList(version, kShortOffsetVersions) ? kShortOffset : kLongOffset;
}

// Clears the three fields first, so a reply that is too short leaves the missing ones empty. The
// results steer later steps: the version picks the baud offset and the system area source, the CPU
// name picks the section in the settings file.
void BtlParseConnectReply(TBtlEngineState* e, const BYTE* data, WORD length) {
  std::memset(e->CpuName, 0, sizeof e->CpuName);
  std::memset(e->OsVersion, 0, sizeof e->OsVersion);
  std::memset(e->TargetDetail, 0, sizeof e->TargetDetail);
  const std::string text = data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
  // The version: the first four characters of the third blank-separated word.
  size_t pos = 0;
  // Only blanks separate words here, so a line break stays inside a word. A third word "V3.12" is
  // stored as "V3.1".
  for (int word = 0; word < 3 && pos != std::string::npos; ++word) {
    pos = text.find_first_not_of(' ', pos);
    if (pos == std::string::npos) break;
    if (word == 2) {
      size_t end = text.find(' ', pos);
      std::string w = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      std::strncpy(e->OsVersion, w.substr(0, 4).c_str(), 4);
      break;
    }
    pos = text.find(' ', pos);
  }
  // The third line: CPU name and detail.
  size_t line = 0;
  // Skips two line feeds to reach the third line.
  for (int i = 0; i < 2 && line != std::string::npos; ++i) {
    line = text.find('\n', line);
    if (line != std::string::npos) ++line;
  }
  if (line == std::string::npos || line >= text.size()) return;
  // At most five characters, cut at a blank or line end: "TQ799 ABC" gives "TQ799".
  std::string cpu = text.substr(line, 5);
  size_t cut = cpu.find_first_of(" \r\n");
  if (cut != std::string::npos) cpu.resize(cut);
  std::strncpy(e->CpuName, cpu.c_str(), sizeof e->CpuName - 1);
  // The second word from the start of the third line (words end at blanks or line feeds).
  size_t w = line;
  for (int word = 0; word < 2; ++word) {
    w = text.find_first_not_of(" \n", w);
    if (w == std::string::npos) return;
    size_t end = text.find_first_of(" \n", w);
    if (word == 1) {
      std::string detail = text.substr(w, end == std::string::npos ? std::string::npos : end - w);
      if (!detail.empty() && detail.back() == '\r') detail.pop_back();
      std::strncpy(e->TargetDetail, detail.c_str(), sizeof e->TargetDetail - 1);
      return;
    }
    w = end;
  }
}

// ---- BOOTMGR.INI ------------------------------------------------------------------------------------------

CString BtlFindBootManagerIni(LPCTSTR folder) {
  std::lock_guard<std::mutex> lock(g_IniMutex);
  if (!g_IniPath.IsEmpty() || !folder) return g_IniPath;
  char found[MAX_PATH] = {};
  for (const char* variable : {"QVPATH", "PATH"}) {
    CString list;
    if (!GetEnvironmentValue(variable, list) || list.IsEmpty()) continue;
    const DWORD n = SearchPath(list, "BOOTMGR.INI", nullptr, sizeof found, found, nullptr);
    // SearchPath returns the length without the terminator on success, but the needed size when
    // the buffer is too small. Hence both bounds are tested before the path is used.
    if (n > 0 && n < sizeof found) {
      g_IniPath = found;
      break;
    }
  }
  if (g_IniPath.IsEmpty()) {
    // No separator is inserted, so the folder must end with one.
    CString candidate = CString(folder) + "BOOTMGR.INI";
    if (CHandle(CreateFile(candidate, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)))
      g_IniPath = candidate;
  }
  if (!g_IniPath.IsEmpty()) g_DebugLog.Write("BTL: using %s", g_IniPath.GetString());
  return g_IniPath;
}

void BtlForgetBootManagerIni() {
  std::lock_guard<std::mutex> lock(g_IniMutex);
  g_IniPath.Empty();
}

WORD BtlRestartStepTimer(TBtlEngineState* engine, int status, WORD progress, DWORD* startTick) {
  (void)engine;
  (void)status;
  (void)progress;
  // BtlTransferOs passes this function to the download step, whose duration depends on the file's
  // size. Each call moves the start tick to now.
  if (startTick) *startTick = GetTickCount();
  return 0;
}

// ---- connect ----------------------------------------------------------------------------------------------

void BtlResetProbeIndex() { g_ProbeIndex = 0; }

// Installs the handler and starting state only if the engine has no handler yet; otherwise the
// earlier requested baud rate stays in force.
WORD BtlConnect(TBtlEngineState* e, DWORD baud, PFN_BTL_DONE callback, DWORD user) {
  if (!BtlIsOpenEngine(e)) return BTL_ERR_NOT_OPEN;
  // A port that did not open cannot be probed: the connect fails at once.
  if (!e->port.IsValid()) return BTL_ERR_PORT;
  if (!e->handler) {
    e->handler = BtlOnConnectReply;
    e->state = 4;
    e->subState = 0;
    e->kind = BTL_KIND_CONNECT;
    e->requestedBaud = baud;
  }
  return BtlStartConnect(e, callback, user);
}

WORD BtlStartConnect(TBtlEngineState* e, PFN_BTL_DONE callback, DWORD user) {
  if (!BtlIsOpenEngine(e)) return BTL_ERR_NOT_OPEN;
  if (g_ProbeIndex >= kProbeCount) g_ProbeIndex = 0;
  // The port takes the rate in hundreds: 115200 becomes 1152, which fits a WORD where the full
  // rate would not.
  const WORD r = BtlReopenPort(e, static_cast<WORD>(kProbeBauds[g_ProbeIndex] / 100));
  // Moved on before the result is tested, so a rate at which the port cannot be reopened is not
  // tried again by the next call.
  ++g_ProbeIndex;
  if (r != 0) return BTL_ERR_PORT;
  BtlPurgeReceive(e);
  e->state = 4;
  return Send(BTL_KIND_PROBE, "S8030E00XX\r\n", kProbeTimeout, 1, callback, user);
}

// Drives the connect by state: 4 probe, 13 baud switch, 9 commit at the new rate, 14 system area,
// 15 XInfo, 22 final length. States 13 and 9 are skipped when no switch is needed, and 14 when the
// area comes from the settings file.
WORD BtlOnConnectReply(TBtlEngineState* e, int event, int type, DWORD address, const BYTE* data, WORD dataLength,
                       WORD* result, BYTE* done, DWORD* info) {
  (void)info;
  if (event == BTL_EVENT_GIVEN_UP) {
    if (e->state != 4) return 0;  // the step gives up
    // subState counts the passes that reached the end of the table. Starting at index 0, the first
    // give-up at 115200 makes it 1 and the probe wraps to 9600; the second makes it 2 and ends the
    // probe after ten tries.
    if (g_ProbeIndex == kProbeCount) ++e->subState;
    if (e->subState < 2 && BtlStartConnect(e, nullptr, 0) == 0) *result = BTL_POLL_RUNNING;
    return 0;
  }
  if (event != BTL_EVENT_REPLY) return 0;
  *result = 0;  // parse errors of replies are not acted on here
  switch (e->state) {
    case 4:
      if (type == 2) {
        BtlParseConnectReply(e, data, dataLength);
        return ContinueWithBaudSwitch(e);
      }
      // This reply identifies nothing: what has been received is dropped and the state stays at 4.
      if (type == 8 && address == 0) {
        BtlPurgeReceive(e);
        return 0;
      }
      return BTL_ERR_CONNECT_REPLY;
    case 13:
      // A nonzero address means the switch was not accepted, so it is sent again.
      if (address != 0) return SendBaudSwitch(e);
      // The commit line is handed over before the port is reopened at the new rate. Its reply is
      // then handled in state 9.
      Send(BTL_KIND_CONNECT, "S8030100XX\r\n", kCommitTimeout, 2);
      e->state = 9;
      return BtlReopenPort(e, static_cast<WORD>(e->requestedBaud / 100));
    case 9:
      return ContinueWithSystemArea(e);
    case 14:
      if (dataLength < 8) return 0;  // not the answer: the line is resent at its time-out
      // Bytes 0 to 3 hold the address and bytes 4 to 7 the length, both big-endian.
      return SendXInfoRead(e, BtlReadBigEndian32(data), BtlReadBigEndian32(data + 4));
    case 15:
      // Only a block of exactly the XInfo size is copied, which keeps the copy within the buffer.
      if (address != 0 && dataLength == BTL_XINFO_SIZE) {
        std::memcpy(e->xinfo, data, BTL_XINFO_SIZE);
        e->state = 22;
        return Send(BTL_KIND_CONNECT, "S8030F00XX\r\n", kXInfoReadTimeout, 3);
      }
      return 0;
    case 22:
      if (address >= 1 && address <= 0xFFFFF0) {
        // Replaces the length set by SendXInfoRead when the reply carries one. BtlStartClearFlash
        // erases this length on an RZ847.
        if (dataLength >= 16) e->finalLength = BtlReadBigEndian32(data + 12);
        *done = 1;
      }
      return 0;
    default:
      return 0;
  }
}

// ---- erase --------------------------------------------------------------------------------------------------

WORD BtlStartClearFlash(TBtlEngineState* e, int area, PFN_BTL_DONE callback, DWORD user) {
  if (!BtlIsOpenEngine(e)) return BTL_ERR_NOT_OPEN;
  DWORD address = 0, length = 0;
  if (area == 1) {
    if (std::strcmp(e->CpuName, "RZ847") == 0) {
      address = e->sysAddress;
      // These are the values the connect left in the engine, so the settings file is not consulted
      // for this CPU.
      length = e->finalLength;
    } else if (!BtlParseAreaValue(IniValue(e, "SYSADR", "*"), &address) ||
               !BtlParseAreaValue(IniValue(e, "SYSLNG", "0x00040000"), &length)) {
      return BTL_ERR_NO_ADDRESS;
    }
  } else if (area == 9) {
    address = InList(e->CpuName, kLowFixedAreaCpus) ? 0 : kFixedAreaHigh;
    length = kFixedAreaLength;
  } else if (!BtlParseAreaValue(IniValue(e, "USRADR", "*"), &address) ||
             !BtlParseAreaValue(IniValue(e, "USRLNG", "0x00040000"), &length)) {
    return BTL_ERR_NO_ADDRESS;
  }
  if (!e->handler) {
    e->handler = BtlOnClearFlashReply;
    e->state = 5;
    e->kind = BTL_KIND_ERASE;
  }
  Sleep(BtlScaledMs(kSettlePause));
  // No retries: the command gets the long time-out instead, 180000 ms unless configured.
  return Send(BTL_KIND_ERASE, "S80B0B00" + Hex8(address) + Hex8(length) + "XX\r\n", LongTimeout(e), 0, callback, user);
}

WORD BtlOnClearFlashReply(TBtlEngineState* e, int event, int type, DWORD address, const BYTE* data,
                          WORD dataLength, WORD* result, BYTE* done, DWORD* info) {
  (void)type;
  (void)data;
  (void)info;
  if (event != BTL_EVENT_REPLY) return 0;
  if (*result != 0) return BTL_ERR_BAD_REPLY;
  if (dataLength > 0) {  // the loader is still erasing: ask again
    BtlResendRecord(BTL_KIND_ERASE, e->lineTimeout);
    return 0;
  }
  // Addresses above 0xFFFFF0 are error answers; 0xFFFFF0 itself still counts as success.
  if (address > 0xFFFFF0) return BTL_ERR_ERASE_REFUSED;
  *done = 1;
  return 0;
}

// ---- XInfo write ----------------------------------------------------------------------------------------------

WORD BtlStartXInfoWrite(int item, const void* value, int valueSize, PFN_BTL_DONE callback, DWORD user) {
  TBtlEngineState* e = BtlEngine();
  if (!e->open) return BTL_ERR_NOT_OPEN;
  e->xinfoItem = item;
  e->xinfoSize = valueSize;
  e->xinfoValue = ReadValue(value, valueSize);
  if (!e->handler) {
    e->handler = BtlOnXInfoWriteReply;
    e->state = 17;
    e->subState = 18;
    e->kind = BTL_KIND_XINFO;
  }
  return Send(BTL_KIND_XINFO, "S0090000000000000000XX\r\n", kXInfoLineTimeout, 2, callback, user);
}

// Works through subState: 18 sends the value to the loader's buffer, 20 notes the buffer address
// and closes the transfer, 19 orders the copy from buffer to XInfo, 21 ends the step.
WORD BtlOnXInfoWriteReply(TBtlEngineState* e, int event, int type, DWORD address, const BYTE* data,
                          WORD dataLength, WORD* result, BYTE* done, DWORD* info) {
  (void)type;
  (void)data;
  (void)dataLength;
  (void)info;
  if (event != BTL_EVENT_REPLY) return 0;
  if (*result != 0 || address > 0xFFFF00) return BTL_ERR_BAD_REPLY;
  CString line;
  switch (e->subState) {
    case 18:
      switch (e->xinfoItem) {
        case 1:
        // The copy command moves two bytes, so a one-byte value is padded with FF: value 5 is sent
        // as 05FF.
        case 2: line.Format("S206000000%02XFFXX\r\n", static_cast<unsigned>(e->xinfoValue & 0xFF)); break;
        // Stored in kbit/s: 125000 becomes 125, sent as 007D. BtlReadTargetInfo multiplies by 1000
        // again.
        case 3: line.Format("S206000000%04XXX\r\n", static_cast<unsigned>((e->xinfoValue / 1000) & 0xFFFF)); break;
        case 4: line.Format("S206000000%04XXX\r\n", static_cast<unsigned>(e->xinfoValue & 0xFFFF)); break;
        default: return BTL_ERR_ITEM;
      }
      e->subState = 20;
      return Send(BTL_KIND_XINFO, line, kXInfoLineTimeout, 2);
    case 20:
      if (address == 0) return BTL_ERR_BAD_REPLY;
      // The reply's address is where the loader buffered the value, and it becomes the source of
      // the copy. On the listed CPUs a reported 0x1000 becomes 0x1001000.
      e->bufferAddress = address + (InList(e->CpuName, kHighBufferCpus) ? kHighBufferOffset : 0);
      e->subState = 19;
      return Send(BTL_KIND_XINFO, "S8030000XX\r\n", kXInfoLineTimeout, 2);
    case 19:
      // Zero means that no connect has set the target address, so nothing is copied.
      if (e->xinfoAddress == 0) return BTL_ERR_NO_XINFO;
      if (e->xinfoItem < 1 || e->xinfoItem > 4) return BTL_ERR_ITEM;
      e->subState = 21;
      return Send(BTL_KIND_XINFO,
                  "S80F0C00" + Hex8(e->bufferAddress) + Hex8(e->xinfoAddress + kXInfoOffsets[e->xinfoItem - 1]) +
                      "00000002XX\r\n",
                  kXInfoCopyTimeout, 1);
    case 21:
      *done = 1;
      return 0;
    default:
      return 0;
  }
}

// Returns 0 for an allowed item and an error code otherwise, so the result must not be read as a
// boolean. A missing TAG entry allows nothing.
WORD BtlIsItemAllowed(int item) {
  TBtlEngineState* e = BtlEngine();
  if (!e->open) return BTL_ERR_NOT_OPEN;
  CString tag = IniValue(e, "TAG", "*");
  if (tag.IsEmpty() || BtlHexDigitValue(tag[0]) < 0 || item < 1 || item > 32) return BTL_ERR_ITEM;
  const unsigned long mask = std::strtoul(tag.GetString(), nullptr, 16);
  // Item n is bit n-1 of the hex mask: TAG "0D" (binary 1101) allows items 1, 3 and 4 but not 2.
  // The range check above keeps the shift within 31 bits.
  return (mask >> (item - 1)) & 1u ? 0 : BTL_ERR_ITEM;
}

// Returns 0 for no objection. That includes items outside 1 to 4 and items BtlIsItemAllowed
// rejects, whose values are not examined.
WORD BtlCheckXInfoItem(int item, const void* value, int valueSize) {
  if (item < 1 || item > 4 || BtlIsItemAllowed(item) != 0) return 0;
  if (item <= 2) return valueSize == 1 ? 0 : BTL_ERR_XINFO_VALUE;
  if (item == 3) {
    if (valueSize != 4) return BTL_ERR_XINFO_VALUE;
    const DWORD v = ReadValue(value, 4);
    for (DWORD b : kXInfoCanBauds)
      if (b == v) return 0;
    return BTL_ERR_XINFO_VALUE;
  }
  if (valueSize != 2) return BTL_ERR_XINFO_VALUE;
  return ReadValue(value, 2) <= kMaxCanId ? 0 : BTL_ERR_XINFO_VALUE;
}

// ---- download ---------------------------------------------------------------------------------------------------

WORD BtlStartDownload(TBtlEngineState* e, TBtlOsFile* file, PFN_BTL_DONE callback, DWORD user) {
  if (!BtlIsOpenEngine(e)) return BTL_ERR_NOT_OPEN;
  const bool next = !callback || user == BTL_OPEN_MARKER;
  if (!next) {
    e->osFile = file;
    e->osFileSize = file ? file->text.size() : 0;
    e->charsRead = 0;
    e->resendCount = 0;
    if (file) file->position = 0;
  }
  if (!e->osFile) return BTL_ERR_END_OF_FILE;
  std::string& line = e->downloadLine;
  const size_t before = e->osFile->position;
  if (!BtlNextOsLine(e->osFile->text, e->osFile->position, line)) return BTL_ERR_END_OF_FILE;
  // Counts the raw characters consumed, line ends included, so that the sum can reach the file
  // size used for the percentage.
  e->charsRead += e->osFile->position - before;
  // The file was checked whole; a line that is no record here still goes no further.
  if (!BtlCheckOsLine(line.data(), line.size())) return BTL_ERR_END_OF_FILE;
  // Hex digits go out in upper case, whatever the file uses.
  for (char& c : line)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  const bool endRecord = line[1] == '8';
  // Image data of every address width (S1, S2, S3) is resent by one rule when the loader refuses it.
  e->nonDataLine = line[1] >= '1' && line[1] <= '3' ? 0 : 1;
  // Replaces the file's checksum, the last two characters, with the same XX ending that the
  // engine's other lines have.
  line.replace(line.size() - 2, 2, "XX\r\n");
  if (!e->handler) {
    e->handler = BtlOnDownloadReply;
    e->state = 3;
    e->kind = BTL_KIND_DOWNLOAD;
  }
  // The end record gets the long time-out and no resend; other lines get the short one and three
  // retries.
  return BtlSendRecord(BTL_KIND_DOWNLOAD, line.c_str(), next ? nullptr : callback, user,
                       BtlScaledReplyMs(endRecord ? LongTimeout(e) : LineTimeout(e)), endRecord ? 0 : 3);
}

// Each accepted reply triggers the next line, so the download advances one acknowledged line at a
// time.
WORD BtlOnDownloadReply(TBtlEngineState* e, int event, int type, DWORD address, const BYTE* data,
                        WORD dataLength, WORD* result, BYTE* done, DWORD* info) {
  (void)type;
  (void)data;
  (void)dataLength;
  if (event != BTL_EVENT_REPLY) return 0;
  if (e->resendCount > kMaxResends) return BTL_ERR_TOO_MANY_RESENDS;
  e->awaiting = 0;
  // The limits differ by one value: the address 0xFFFFF0 refuses a data line but is accepted for
  // any other line.
  const bool refused = *result != 0 || (e->nonDataLine ? address > 0xFFFFF0 : address >= 0xFFFFF0);
  *info = e->osFileSize ? static_cast<DWORD>((e->charsRead * 100 + 1) / e->osFileSize) : 100;
  if (refused) {
    ++e->resendCount;
    *result = 0;
    // Repeats the line last sent. The file position and charsRead stay as they are, so progress
    // does not move.
    BtlResendRecord(BTL_KIND_DOWNLOAD, e->lineTimeout);
    return 0;
  }
  const WORD r = BtlStartDownload(e, e->osFile, nullptr, BTL_OPEN_MARKER);
  // Reached after the last line was acknowledged, so here the end of the file means success.
  if (r == BTL_ERR_END_OF_FILE) {
    *done = 1;
    *result = 0;
    *info = 100;
    return 0;
  }
  *info = e->osFileSize ? static_cast<DWORD>((e->charsRead * 100 + 1) / e->osFileSize) : 100;
  return r;
}

// ---- the operations ---------------------------------------------------------------------------------------------

namespace {

bool LoadCheckedOsFile(const char* path, std::string& text, CString* refusal) {
  if (!LoadOsFile(path, text)) {
    // A file that cannot be read (a pipe, a socket, a link to nothing, not to be opened) is named
    // with the system's cause.
    const DWORD error = GetLastError();
    g_DebugLog.Write("BTL: cannot read %s", path);
    if (refusal) {
      if (error == ERROR_BAD_LENGTH)
        AfxFormatString2(*refusal, IDS_BTL_OSFILE_REFUSED, path, "sie ist größer als 64 MB");
      else if (error)
        AfxFormatString2(*refusal, IDS_BTL_OSFILE_REFUSED, path, SystemMessageText(error));
      else
        refusal->LoadString(IDS_BTL_TRANSFER_ERROR);
    }
    return false;
  }
  int badLine = 0;
  CString reason;
  if (!BtlCheckOsFileText(text, &badLine, &reason)) {
    g_DebugLog.Write("BTL: %s line %d: %s", path, badLine, reason.GetString());
    if (refusal) {
      CString line;
      line.Format("%d", badLine);
      // A line number of 0 means the reason concerns the file as a whole, so the message without a
      // line is used.
      if (badLine > 0) {
        AfxFormatString2(*refusal, IDS_BTL_OSFILE_REFUSED_LINE, path, line);
        *refusal += reason;
      } else {
        AfxFormatString2(*refusal, IDS_BTL_OSFILE_REFUSED, path, reason);
      }
    }
    return false;
  }
  return true;
}

}  // namespace

bool BtlCheckOsFile(const char* path, CString* text) {
  std::string content;
  return LoadCheckedOsFile(path, content, text);
}

// Runs the steps in order and stops at the first that fails, returning its code; a file that fails
// its check returns 1. Node, CanBaud and CanId of 0 mean that the value is not written.
WORD BtlTransferOs(TBtlTransferData& data, TBtlEngineState* e) {
  if (!BtlIsOpenEngine(e)) return BTL_ERR_NOT_OPEN;
  // The file is outside input: read and checked whole before anything is sent.
  TBtlOsFile file;
  if (!LoadCheckedOsFile(data.OsFile, file.text, nullptr)) return 1;
  e->cfgLineTimeout = data.LineTimeout;
  e->cfgLongTimeout = data.LongTimeout;
  data.ErasePassed = 0;
  // The start call is evaluated as an argument, so the first line is already handed over, or its
  // error known, when BtlRunStep begins. The other steps work the same way.
  WORD r = BtlRunStep(e, "CONNECT", BtlConnect(e, data.Baud, BtlOnStepDone, 0), kConnectStepTimeout, nullptr, data);
  if (r != 0) return r;
  // The values are checked before the erase, so a refused value never leaves an erased controller.
  DWORD canBaud = data.CanBaud;
  // The check wants the identifier as two bytes, while the write below passes it as four, hence
  // two copies.
  const WORD canId16 = data.CanId;
  DWORD canId = data.CanId;
  if (data.CanBaud && BtlCheckXInfoItem(3, &canBaud, 4) != 0) return BTL_ERR_XINFO_VALUE;
  if (data.CanId && BtlCheckXInfoItem(4, &canId16, 2) != 0) return BTL_ERR_XINFO_VALUE;
  if (!data.NoErase) {
    if (data.OnEraseStart) data.OnEraseStart();
    // The XInfo sits at the end of the system area, so the writes come after this erase, not
    // before it.
    r = BtlRunStep(e, "CLEAR-FLASH", BtlStartClearFlash(e, 1, BtlOnStepDone, 0), kEraseStepTimeout, nullptr, data);
    if (r != 0) return r;
  }
  // Also set when the erase was skipped on request: it marks that this stage is behind, not that
  // flash was cleared.
  data.ErasePassed = 1;
  if (data.Node) {
    const BYTE node = data.Node;
    r = BtlRunStep(e, "WRITE-NODE", BtlStartXInfoWrite(1, &node, 1, BtlOnStepDone, 0), kWriteStepTimeout, nullptr,
                   data);
    if (r != 0) return r;
  }
  if (data.CanBaud) {
    r = BtlRunStep(e, "WRITE-CANBaudrate", BtlStartXInfoWrite(3, &canBaud, 4, BtlOnStepDone, 0), kWriteStepTimeout,
                   nullptr, data);
    if (r != 0) return r;
  }
  if (data.CanId) {
    r = BtlRunStep(e, "WRITE-CAN Identifier", BtlStartXInfoWrite(4, &canId, 4, BtlOnStepDone, 0), kWriteStepTimeout,
                   nullptr, data);
    if (r != 0) return r;
  }
  if (data.NoDownload) return 0;
  r = BtlRunStep(e, "DOWNLOAD", BtlStartDownload(e, &file, BtlOnStepDone, 0), kDownloadStepTimeout,
                 BtlRestartStepTimer, data);
  // The engine holds a pointer to the local file object, which must not outlive this function.
  e->osFile = nullptr;  // the file's text ends with this call
  return r;
}

// Only connects, then copies what the connect left in the engine; it sends no erase, write or
// download.
WORD BtlReadTargetInfo(TBtlTransferData& data, TBtlEngineState* e) {
  if (!BtlIsOpenEngine(e)) return BTL_ERR_NOT_OPEN;
  e->cfgLineTimeout = data.LineTimeout;
  e->cfgLongTimeout = data.LongTimeout;
  WORD r = BtlRunStep(e, "CONNECT", BtlConnect(e, data.Baud, BtlOnStepDone, 0), kConnectStepTimeout, nullptr, data);
  if (r != 0) return r;
  std::memcpy(data.CpuName, e->CpuName, sizeof data.CpuName);
  std::memcpy(data.OsVersion, e->OsVersion, sizeof data.OsVersion);
  std::memcpy(data.TargetDetail, e->TargetDetail, sizeof data.TargetDetail);
  // The XInfo values as the loader holds them (0xFF, 0xFFFF: not set), for the caller's presets.
  data.Node = e->xinfo[0];
  const DWORD canKbit = BtlReadBigEndian16(e->xinfo + 2);
  // The stored unit is kbit/s: 0x01F4 is 500 and gives 500000. An unset rate is reported as 0,
  // while an unset node or identifier is passed on as 0xFF or 0xFFFF.
  data.CanBaud = canKbit == 0xFFFF ? 0 : canKbit * 1000;
  data.CanId = static_cast<WORD>(BtlReadBigEndian16(e->xinfo + 4));
  return 0;
}
