// The line layer of the bootstrap-loader engine: S-record text, the serial port, sending and
// resending, the poll and the step runner.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "controller/btlengine.h"
#include "core/debuglog.h"
#include "platform/environ.h"
#include "platform/files.h"
#include "platform/serial.h"
#include "platform/thread.h"

namespace {

TBtlEngineState g_Engine;
// Set by BtlOnStepDone, cleared when a step ends.
std::atomic<int> g_StepDone{0};
std::atomic<WORD> g_StepResult{0};

// Read time-outs of the port at open.
const DWORD kOpenReadInterval = 50;
const DWORD kOpenReadMultiplier = 1;
const DWORD kOpenReadConstant = 872;
const DWORD kWriteMultiplier = 5;
const DWORD kWriteConstant = 100;
// A reply ends this long after its last byte (not scaled: it is the line's own timing).
const DWORD kReplyInterval = 30;

// Sleeps a scaled pause.
void Pause(DWORD ms) {
  if (ms) Sleep(BtlScaledMs(ms));
}

// Opens "COMn" (index + 1) with the line settings of the loader at the engine's rate.
bool ApplyLineSettings(HANDLE port, DWORD baud) {
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) return false;
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = 1;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fTXContinueOnXoff = 1;
  dcb.fErrorChar = 0;
  dcb.fNull = 0;
  dcb.fAbortOnError = 0;
  return SetCommState(port, &dcb) != FALSE;
}

HANDLE OpenPortByIndex(BYTE index) {
  char name[16];
  std::snprintf(name, sizeof name, "COM%u", static_cast<unsigned>(index) + 1u);
  return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// ---- transfer data -------------------------------------------------------------------------------------

void TBtlTransferData::Clear() {
  std::memset(OsFile, 0, sizeof OsFile);
  Baud = 0;
  LineTimeout = LongTimeout = 0;
  NoErase = NoDownload = Port = Node = 0;
  CanBaud = 0;
  CanId = 0;
  std::memset(CpuName, 0, sizeof CpuName);
  std::memset(OsVersion, 0, sizeof OsVersion);
  std::memset(TargetDetail, 0, sizeof TargetDetail);
  Cancel = 0;
  Progress = 0;
  ErasePassed = 0;
  OnEraseStart = nullptr;
}

// ---- time ------------------------------------------------------------------------------------------------

DWORD BtlScaledMs(DWORD ms) {
  static const DWORD divisor = [] {
    CString v;
    if (!GetEnvironmentValue("QAPT_BTL_TIME_DIVISOR", v)) return 1u;
    long d = std::strtol(v.GetString(), nullptr, 10);
    return d >= 1 && d <= 10000 ? static_cast<DWORD>(d) : 1u;
  }();
  if (ms == 0) return 0;
  DWORD scaled = ms / divisor;
  return scaled ? scaled : 1;
}

DWORD BtlScaledReplyMs(DWORD ms) {
  const DWORD kReplyRoomMs = 250;
  return std::max(BtlScaledMs(ms), std::min(ms, kReplyRoomMs));
}

// ---- line text -------------------------------------------------------------------------------------------

int BtlHexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int BtlParseHexByte(const char* text) {
  int hi = BtlHexDigitValue(text[0]);
  if (hi < 0) return -1;
  int lo = BtlHexDigitValue(text[1]);
  if (lo < 0) return -1;
  return hi * 16 + lo;
}

int BtlFillChecksum(char* text, size_t length) {
  if (length < 4 || text[0] != 'S') return 1;
  const int count = BtlParseHexByte(text + 2);
  if (count < 1 || length < 4 + 2 * static_cast<size_t>(count)) return 1;
  unsigned sum = static_cast<unsigned>(count);
  for (int i = 1; i < count; ++i) {
    const int b = BtlParseHexByte(text + 2 + 2 * i);
    if (b < 0) return 1;
    sum += static_cast<unsigned>(b);
  }
  static const char kHex[] = "0123456789ABCDEF";
  const unsigned checksum = ~sum & 0xFFu;
  text[2 + 2 * count] = kHex[checksum >> 4];
  text[3 + 2 * count] = kHex[checksum & 0xF];
  return 0;
}

int BtlFillChecksum(std::string& line) { return BtlFillChecksum(line.data(), line.size()); }

int BtlParseRecord(const char* text, size_t length, int* type, DWORD* address, BYTE* data, WORD capacity,
                   WORD* dataLength) {
  *dataLength = capacity;
  *type = length >= 2 ? text[1] - '0' : 0;
  *address = 0;
  const int count = length >= 4 ? BtlParseHexByte(text + 2) : -1;
  if (count < 0) return BTL_PARSE_COUNT;
  DWORD a = 0;
  for (size_t i = 4; i < 10; ++i) {
    const int d = i < length ? BtlHexDigitValue(text[i]) : -1;
    if (d < 0) return BTL_PARSE_ADDRESS;
    a = a * 16 + static_cast<DWORD>(d);
  }
  *address = a;
  // Address and checksum take six of the pairs; a reply without its checksum is not whole.
  if (length < 12) return BTL_PARSE_NOT_HEX;
  const size_t stored = length / 2 - 6;
  if (capacity < stored) return BTL_PARSE_TOO_LONG;
  unsigned sum = static_cast<unsigned>(count);
  const size_t pairs = (length - 4) / 2;
  int last = -1;
  size_t n = 0;
  for (size_t p = 0; p < pairs; ++p) {
    const size_t pos = 4 + 2 * p;
    const int b = BtlParseHexByte(text + pos);
    if (b < 0) return BTL_PARSE_NOT_HEX;
    if (p + 1 == pairs) {
      last = b;
      break;
    }
    sum += static_cast<unsigned>(b);
    if (pos >= 10 && n < capacity) data[n++] = static_cast<BYTE>(b);
  }
  if (last != static_cast<int>(~sum & 0xFFu)) return BTL_PARSE_CHECKSUM;
  *dataLength = static_cast<WORD>(stored);
  return BTL_PARSE_OK;
}

bool BtlIsCompleteRecord(const char* text, size_t length) {
  if (length < 4 || text[0] != 'S') return false;
  const int count = BtlParseHexByte(text + 2);
  if (count < 0) return false;
  return length >= 4 + 2 * static_cast<size_t>(count);
}

bool BtlCheckOsLine(const char* text, size_t length, CString* reason) {
  auto fail = [reason](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (length > BTL_MAX_LINE) return fail("Zeile länger als 255 Zeichen");
  if (length < 6 || text[0] != 'S' || text[1] < '0' || text[1] > '9') return fail("kein S-Record");
  const int count = BtlParseHexByte(text + 2);
  if (count < 1) return fail("Längenangabe nicht hexadezimal");
  if (length != 4 + 2 * static_cast<size_t>(count)) return fail("Längenangabe passt nicht zur Länge der Zeile");
  unsigned sum = static_cast<unsigned>(count);
  for (int i = 1; i <= count; ++i) {
    const int b = BtlParseHexByte(text + 2 + 2 * i);
    if (b < 0) return fail("kein Hexadezimalpaar");
    if (i < count) sum += static_cast<unsigned>(b);
    else if (b != static_cast<int>(~sum & 0xFFu)) return fail("falsche Prüfsumme");
  }
  return true;
}

bool BtlNextOsLine(const std::string& text, size_t& position, std::string& line) {
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > position && text[stop - 1] == '\r') --stop;
    line.assign(text, position, stop - position);
    position = next;
    if (!line.empty()) return true;
  }
  line.clear();
  return false;
}

namespace {

// Address bytes of a record type; 0 for the type the loader does not know (S4).
int AddressBytesOfType(char type) {
  switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '6': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
  }
}

// One data record of the file: its address range, its line and where its bytes are kept.
struct TOsDataRecord {
  unsigned long long start, end;
  int line;
  size_t bytes;
};

// Two records that hold different bytes for one address: the later line of the file is the
// one reported, the first such line in the file wins.
bool FindConflictingOverlap(std::vector<TOsDataRecord> records, const std::vector<unsigned char>& bytes,
                            int* laterLine, int* earlierLine, unsigned long long* address) {
  std::stable_sort(records.begin(), records.end(),
                   [](const TOsDataRecord& a, const TOsDataRecord& b) { return a.start < b.start; });
  std::vector<const TOsDataRecord*> open;  // records that reach past the current start
  bool found = false;
  for (const TOsDataRecord& r : records) {
    open.erase(std::remove_if(open.begin(), open.end(), [&](const TOsDataRecord* a) { return a->end <= r.start; }),
               open.end());
    for (const TOsDataRecord* a : open) {
      const unsigned long long stop = std::min(a->end, r.end);
      for (unsigned long long at = r.start; at < stop; ++at) {
        if (bytes[a->bytes + (at - a->start)] == bytes[r.bytes + (at - r.start)]) continue;
        const int later = std::max(a->line, r.line);
        if (!found || later < *laterLine) {
          found = true;
          *laterLine = later;
          *earlierLine = std::min(a->line, r.line);
          *address = at;
        }
        break;
      }
    }
    open.push_back(&r);
  }
  return found;
}

}  // namespace

bool BtlCheckOsFileText(const std::string& text, int* lineNumber, CString* reason) {
  auto fail = [&](int line, const CString& why) {
    if (lineNumber) *lineNumber = line;
    if (reason) *reason = why;
    return false;
  };
  size_t position = 0;
  int number = 0, lines = 0, lastLine = 0, endLine = 0;
  unsigned long long dataRecords = 0;
  std::vector<TOsDataRecord> records;
  std::vector<unsigned char> bytes;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > position && text[stop - 1] == '\r') --stop;
    ++number;
    if (stop > position) {
      const char* line = text.data() + position;
      const size_t length = stop - position;
      CString why;
      if (!BtlCheckOsLine(line, length, &why)) return fail(number, why);
      ++lines;
      lastLine = number;
      const char type = line[1];
      const int addressBytes = AddressBytesOfType(type);
      if (addressBytes == 0) return fail(number, CString("unbekannter Record-Typ S") + type);
      const int count = BtlParseHexByte(line + 2);
      if (count < addressBytes + 1) return fail(number, "Record zu kurz für seine Adresse");
      unsigned long long address = 0;
      for (int i = 0; i < addressBytes; ++i)
        address = address << 8 | static_cast<unsigned>(BtlParseHexByte(line + 4 + 2 * i));
      if (type >= '1' && type <= '3') {
        if (endLine) {
          CString why;
          why.Format("Datenrecord nach dem Endrecord in Zeile %d", endLine);
          return fail(number, why);
        }
        ++dataRecords;
        const int dataBytes = count - addressBytes - 1;
        records.push_back({address, address + static_cast<unsigned>(dataBytes), number, bytes.size()});
        for (int i = 0; i < dataBytes; ++i)
          bytes.push_back(static_cast<unsigned char>(BtlParseHexByte(line + 4 + 2 * (addressBytes + i))));
      } else if (type == '5' || type == '6') {
        // The count record holds the number of data records before it.
        if (address != dataRecords) {
          CString why;
          why.Format("S%c-Record zählt %llu Datenrecords, davor stehen %llu", type, address, dataRecords);
          return fail(number, why);
        }
      } else if (type >= '7' && !endLine) {
        endLine = number;
      }
    }
    position = next;
  }
  if (lines == 0) return fail(0, "kein S-Record in der Datei");
  int later = 0, earlier = 0;
  unsigned long long at = 0;
  if (FindConflictingOverlap(std::move(records), bytes, &later, &earlier, &at)) {
    CString why;
    why.Format("andere Bytes als Zeile %d ab Adresse 0x%llX", earlier, at);
    return fail(later, why);
  }
  if (!endLine) return fail(lastLine, "kein Endrecord (S7, S8 oder S9) bis zum Ende der Datei");
  return true;
}

// ---- engine ----------------------------------------------------------------------------------------------

TBtlEngineState* BtlEngine() { return &g_Engine; }

bool BtlIsOpenEngine(const TBtlEngineState* engine) { return engine == &g_Engine && g_Engine.open; }

WORD BtlOpen(BYTE portIndex, TBtlEngineState** engine) {
  if (engine) *engine = &g_Engine;
  if (g_Engine.marker == BTL_OPEN_MARKER && g_Engine.open) return BTL_ERR_ALREADY_OPEN;
  // Every field back to its initial value (the port of an earlier open closes here).
  g_Engine.~TBtlEngineState();
  new (&g_Engine) TBtlEngineState();
  g_Engine.marker = BTL_OPEN_MARKER;
  g_Engine.open = 1;
  g_Engine.portIndex = portIndex;
  g_Engine.baud100 = 96;
  BtlResetProbeIndex();
  return BtlOpenPort(&g_Engine) == 0 ? 0 : BTL_ERR_PORT;
}

WORD BtlClose(TBtlEngineState* engine) {
  if (!BtlIsOpenEngine(engine)) return BTL_ERR_NOT_OPEN;
  BtlClosePort(engine);
  engine->open = 0;
  return 0;
}

WORD BtlOpenPort(TBtlEngineState* e) {
  if (e->portIndex == BTL_PORT_INVALID) return BTL_ERR_PORT;
  e->rx.assign(BTL_RX_CAPACITY, 0);
  HANDLE h = OpenPortByIndex(e->portIndex);
  if (h == INVALID_HANDLE_VALUE) return 1;
  e->port.Reset(h);
  if (!ApplyLineSettings(h, static_cast<DWORD>(e->baud100) * 100u)) return 3;
  COMMTIMEOUTS t;
  if (!GetCommTimeouts(h, &t)) return 4;
  t.ReadIntervalTimeout = kOpenReadInterval;
  t.ReadTotalTimeoutMultiplier = kOpenReadMultiplier;
  t.ReadTotalTimeoutConstant = BtlScaledMs(kOpenReadConstant);
  t.WriteTotalTimeoutMultiplier = kWriteMultiplier;
  t.WriteTotalTimeoutConstant = kWriteConstant;
  if (!SetCommTimeouts(h, &t)) return 5;
  if (!SetupComm(h, 512, 256)) return 6;
  e->rxState = 'I';
  return 0;
}

void BtlClosePort(TBtlEngineState* e) {
  e->port.Reset();
  e->rx.clear();
  e->rx.shrink_to_fit();
}

WORD BtlReopenPort(TBtlEngineState* e, WORD baud100) {
  if (!BtlIsOpenEngine(e)) return BTL_ERR_NOT_OPEN;
  if (!e->port.IsValid()) return 1;
  COMMTIMEOUTS t;
  if (!GetCommTimeouts(e->port.Get(), &t)) return 2;
  if (!FlushFileBuffers(e->port.Get())) return 5;
  e->port.Reset();
  HANDLE h = OpenPortByIndex(e->portIndex);
  if (h == INVALID_HANDLE_VALUE) return 1;
  e->port.Reset(h);
  SetupComm(h, 512, 256);
  e->baud100 = baud100;
  if (!ApplyLineSettings(h, static_cast<DWORD>(baud100) * 100u)) return 3;
  t.ReadTotalTimeoutConstant = e->lineTimeout ? e->lineTimeout : t.ReadTotalTimeoutConstant;
  SetCommTimeouts(h, &t);
  return 0;
}

WORD BtlPurgeReceive(TBtlEngineState* e) {
  if (!BtlIsOpenEngine(e)) return BTL_ERR_NOT_OPEN;
  std::fill(e->rx.begin(), e->rx.end(), 0);
  e->rxState = 'I';
  if (!e->port.IsValid() || !PurgeComm(e->port.Get(), PURGE_RXABORT | PURGE_RXCLEAR)) return 1;
  return 0;
}

void BtlWriteLine(TBtlEngineState* e, const std::string& line) {
  e->lastLine = line;
  e->sentTick = GetTickCount();
  e->awaiting = 1;
  if (!e->port.IsValid()) return;
  COMMTIMEOUTS t;
  if (GetCommTimeouts(e->port.Get(), &t)) {
    t.ReadIntervalTimeout = kReplyInterval;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = e->lineTimeout;
    SetCommTimeouts(e->port.Get(), &t);
  }
  DWORD written = 0;
  // A line that did not go out shows as an unanswered line and is resent.
  WriteFile(e->port.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

WORD BtlSendRecord(WORD kind, const char* line, PFN_BTL_DONE callback, DWORD user, DWORD lineTimeoutMs,
                   int retryLimit) {
  TBtlEngineState* e = &g_Engine;
  if (!e->open) return BTL_ERR_NOT_OPEN;
  std::string text = line;
  BtlFillChecksum(text);
  if (callback) {
    e->callback = callback;
    e->userValue = user;
  }
  e->kind = kind;
  e->lineTimeout = lineTimeoutMs;
  e->retryLimit = retryLimit;
  e->retryCount = 0;
  BtlPurgeReceive(e);
  BtlWriteLine(e, text);
  return 0;
}

WORD BtlResendRecord(WORD kind, DWORD lineTimeoutMs) {
  TBtlEngineState* e = &g_Engine;
  if (!e->open) return BTL_ERR_NOT_OPEN;
  Pause(static_cast<DWORD>(e->lastLine.size()));
  e->kind = kind;
  e->lineTimeout = lineTimeoutMs;
  BtlPurgeReceive(e);
  const std::string line = e->lastLine;
  BtlWriteLine(e, line);
  return 0;
}

bool BtlReadReply(TBtlEngineState* e) {
  if (!e->port.IsValid() || e->rx.size() < BTL_RX_CAPACITY) return false;
  DWORD got = 0;
  if (!ReadFile(e->port.Get(), e->rx.data(), BTL_RX_CAPACITY, &got, nullptr)) {
    // A port that fails at once would make the poll spin: wait a little as a read would.
    Sleep(10);
    return false;
  }
  if (got == 0) return false;
  const char* text = e->rx.data();
  if (text[0] != 'S' || (got >= 4 && BtlParseHexByte(text + 2) < 0)) {
    e->rxState = 'I';
    return false;
  }
  if (!BtlIsCompleteRecord(text, got)) return false;  // dropped: not a whole reply in one read
  e->rxLength = static_cast<WORD>(got >= 2 ? got - 2 : 0);
  e->rxState = 'R';
  return true;
}

WORD BtlPollReply(TBtlEngineState* e, int* status, WORD* progress) {
  if (!BtlIsOpenEngine(e)) return BTL_ERR_NOT_OPEN;
  int st = BTL_POLL_IDLE;
  WORD result = 0;
  if (BtlReadReply(e)) {
    int type = 0;
    DWORD address = 0;
    BYTE data[BTL_DATA_CAPACITY] = {};
    WORD dataLength = 0;
    result = static_cast<WORD>(BtlParseRecord(e->rx.data(), e->rxLength, &type, &address, data,
                                              BTL_DATA_CAPACITY, &dataLength));
    e->rxState = 'I';
    if (!e->handler) {
      if (status) *status = st;
      return BTL_ERR_NO_HANDLER;
    }
    BYTE done = 0;
    DWORD info = 0;
    const WORD kind = e->kind;
    const WORD r = e->handler(e, BTL_EVENT_REPLY, type, address, data, dataLength, &result, &done, &info);
    if (r != 0) {
      e->handler = nullptr;
      if (status) *status = BTL_POLL_GIVEN_UP;
      return r;
    }
    if (kind == BTL_KIND_DOWNLOAD && progress) *progress = static_cast<WORD>(info > 100 ? 100 : info);
    st = BTL_POLL_RUNNING;
    if (done) {
      PFN_BTL_DONE cb = e->callback;
      e->callback = nullptr;
      if (cb) cb(e->userValue, result, info);
      e->kind = BTL_KIND_NONE;
      st = BTL_POLL_COMPLETE;
    }
  } else {
    st = e->awaiting ? BTL_POLL_RUNNING : BTL_POLL_IDLE;
    if (e->handler) {
      WORD ignored = static_cast<WORD>(st);
      BYTE done = 0;
      DWORD info = 0;
      e->handler(e, BTL_EVENT_NO_REPLY, st, 0, nullptr, 0, &ignored, &done, &info);
    }
    if (e->awaiting && BtlTicksSince(GetTickCount(), e->sentTick) > e->lineTimeout) {
      ++e->retryCount;
      if (e->retryCount <= e->retryLimit) {
        BtlResendRecord(e->kind, e->lineTimeout);
      } else {
        e->retryLimit = 0;
        e->lineTimeout = 0;
        e->kind = BTL_KIND_NONE;
        e->awaiting = 0;
        st = BTL_POLL_GIVEN_UP;
        if (e->handler) {
          WORD pollStatus = static_cast<WORD>(st);
          BYTE done = 0;
          DWORD info = 0;
          e->handler(e, BTL_EVENT_GIVEN_UP, 0, 0, nullptr, 0, &pollStatus, &done, &info);
          st = pollStatus;
        }
      }
    }
    result = 0;
  }
  if (st != BTL_POLL_RUNNING) e->handler = nullptr;
  if (status) *status = st;
  return result;
}

void BtlOnStepDone(DWORD user, WORD result, DWORD info) {
  (void)user;
  (void)info;
  g_StepResult = result;
  g_StepDone = 1;
}

WORD BtlRunStep(TBtlEngineState* e, const char* stepName, WORD startResult, DWORD timeoutMs, PFN_BTL_POLL perPoll,
                TBtlTransferData& data) {
  if (startResult != 0) {
    g_DebugLog.Write("BTL %s: not started (%u)", stepName, static_cast<unsigned>(startResult));
    g_StepDone = 0;
    return BTL_STEP_FAILED;
  }
  DWORD start = GetTickCount();
  const DWORD limit = BtlScaledMs(timeoutMs);
  WORD outcome;
  WORD lastError = 0;
  for (;;) {
    int status = BTL_POLL_IDLE;
    WORD progress = data.Progress.load();
    const WORD r = BtlPollReply(e, &status, &progress);
    data.Progress = progress;
    if (r != 0 || status == BTL_POLL_GIVEN_UP) {
      outcome = BTL_STEP_FAILED;
      lastError = r;
    } else if (status == BTL_POLL_COMPLETE || g_StepDone.load()) {
      outcome = BTL_STEP_DONE;
    } else {
      outcome = 0xFFFF;  // still open
    }
    if (data.Cancel.load()) outcome = BTL_STEP_CANCELLED;
    if (outcome != 0xFFFF) break;
    if (perPoll) perPoll(e, status, progress, &start);
    if (BtlTicksSince(GetTickCount(), start) >= limit) {
      outcome = BTL_STEP_FAILED;
      break;
    }
  }
  g_StepDone = 0;
  g_DebugLog.Write("BTL %s: %s (%u)", stepName,
                   outcome == BTL_STEP_DONE ? "done" : (outcome == BTL_STEP_CANCELLED ? "cancelled" : "failed"),
                   static_cast<unsigned>(lastError));
  return outcome;
}
