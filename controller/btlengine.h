// The bootstrap-loader engine: transfers a controller operating system over a serial line to a
// loader that speaks S-record text lines (one line per request, one line per reply).
//
// The line layer (btlprotocol.cpp): the line format and its checksum, the serial port, the one
// process-wide state block, sending and resending with per-line time-outs and retries, the poll
// that hands each reply to the reply handler of the running sequence, and the step runner.
// The sequences (btlsequences.cpp): connect with baud probing and the baud switch, erase, XInfo
// writes, the download, the whole transfer and the target-info read, and "BOOTMGR.INI".
//
// The engine blocks its calling thread and is used by one worker thread at a time (CBtlSession);
// another thread only sets TBtlTransferData::Cancel and reads Progress and ErasePassed.
// Results are 16-bit codes, 0 for success; the codes have no texts (CBtlSession gives texts).
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/handle.h"
#include "platform/types.h"

// ---- result codes -------------------------------------------------------------------------------
#define BTL_ERR_PORT 4910            // the serial port cannot be opened (also port index 255)
#define BTL_ERR_ALREADY_OPEN 4912    // the engine is already open
#define BTL_ERR_NOT_OPEN 4913        // the engine is not open, or the pointer is not the engine's
#define BTL_ERR_NO_ADDRESS 4914      // a system- or user-area value missing or not hex
#define BTL_ERR_END_OF_FILE 4916     // the OS file has no further line
#define BTL_ERR_ERASE_REFUSED 4917   // the loader refused the erase
#define BTL_ERR_CONNECT_REPLY 4920   // an unexpected reply to the connect probe
#define BTL_ERR_BAD_REPLY 4922       // a reply to the erase or an XInfo write that is not acceptable
#define BTL_ERR_TOO_MANY_RESENDS 4923
#define BTL_ERR_NO_HANDLER 4925      // a reply arrived while no handler was installed
#define BTL_ERR_ITEM 4926            // an XInfo item the CPU does not have, or outside 1..4
#define BTL_ERR_NO_XINFO 4928        // an XInfo write before the XInfo address is known
#define BTL_ERR_XINFO_VALUE 4929     // an XInfo value the check refuses

// Results of BtlParseRecord.
#define BTL_PARSE_OK 0
#define BTL_PARSE_CHECKSUM 1
#define BTL_PARSE_TOO_LONG 2
#define BTL_PARSE_NOT_HEX 3
#define BTL_PARSE_COUNT 41
#define BTL_PARSE_ADDRESS 42

// Request kinds of the line in flight.
#define BTL_KIND_NONE 0
#define BTL_KIND_DOWNLOAD 3
#define BTL_KIND_PROBE 4
#define BTL_KIND_ERASE 5
#define BTL_KIND_CONNECT 16
#define BTL_KIND_XINFO 17

// Poll status.
#define BTL_POLL_IDLE 0
#define BTL_POLL_RUNNING 1
#define BTL_POLL_COMPLETE 2
#define BTL_POLL_GIVEN_UP 4

// Reply-handler events.
#define BTL_EVENT_REPLY 1
#define BTL_EVENT_NO_REPLY 2
#define BTL_EVENT_GIVEN_UP 3

// Step results.
#define BTL_STEP_DONE 0
#define BTL_STEP_FAILED 1
#define BTL_STEP_CANCELLED 2

#define BTL_OPEN_MARKER 0xDEADFACEu
#define BTL_PORT_INVALID 255
#define BTL_RX_CAPACITY 256
#define BTL_DATA_CAPACITY 128
#define BTL_MAX_LINE 255      // characters of one OS-file line, without its line end
#define BTL_XINFO_SIZE 64

// The record of one transfer. The owner sets the inputs (after Clear) and reads the outputs.
struct TBtlTransferData {
  char OsFile[260];
  DWORD Baud;
  WORD LineTimeout;   // per-line time-out of download lines in ms; 0 selects 550
  WORD LongTimeout;   // erase line and end line of the download in ms; 0 selects 180000
  BYTE NoErase;
  BYTE NoDownload;
  BYTE Port;          // 0 for "COM1"
  BYTE Node;          // 0 writes nothing
  DWORD CanBaud;      // bit/s; 0 writes nothing
  WORD CanId;         // 0 writes nothing
  char CpuName[16];
  char OsVersion[16];
  char TargetDetail[16];
  // Shared with the main thread: one writer each.
  std::atomic<BYTE> Cancel{0};
  std::atomic<WORD> Progress{0};
  std::atomic<BYTE> ErasePassed{0};
  // Called on the transferring thread just before the erase starts (after every value was
  // checked), when set.
  std::function<void()> OnEraseStart;

  // Every field zero.
  void Clear();
};

struct TBtlEngineState;

// Reply handler: (engine, event, record type, address, data, data length, in/out result, out
// done flag, out info). Returns 0 or an error that ends the step.
typedef WORD (*PFN_BTL_REPLY)(TBtlEngineState* engine, int event, int type, DWORD address, const BYTE* data,
                              WORD dataLength, WORD* result, BYTE* done, DWORD* info);
// Completion callback of a sequence: (user value, result, info); called at most once.
typedef void (*PFN_BTL_DONE)(DWORD user, WORD result, DWORD info);
// Per-poll callback of a step: (engine, status, progress, in/out the step's start tick).
typedef WORD (*PFN_BTL_POLL)(TBtlEngineState* engine, int status, WORD progress, DWORD* startTick);

// The OS file of a download, read and checked whole before anything is sent.
struct TBtlOsFile {
  std::string text;        // the file's bytes
  size_t position = 0;     // bytes taken so far
};

// The one state block of the engine.
struct TBtlEngineState {
  CHandle port;  // the open serial port
  std::vector<char> rx;    // receive buffer, BTL_RX_CAPACITY bytes while open
  WORD rxLength = 0;       // length of the last reply without CR LF
  char rxState = 'I';      // 'I' idle, 'R' a whole record received
  std::string lastLine;    // the last line written, for resends
  BYTE open = 0;
  BYTE portIndex = BTL_PORT_INVALID;
  WORD baud100 = 0;
  DWORD marker = 0;
  char CpuName[16] = {};
  char OsVersion[16] = {};
  char TargetDetail[16] = {};
  WORD kind = BTL_KIND_NONE;
  PFN_BTL_DONE callback = nullptr;
  DWORD userValue = 0;
  // Line in flight.
  BYTE awaiting = 0;
  DWORD sentTick = 0;
  DWORD lineTimeout = 0;
  int retryLimit = 0;
  int retryCount = 0;
  // Download.
  TBtlOsFile* osFile = nullptr;
  size_t osFileSize = 0;
  size_t charsRead = 0;
  DWORD resendCount = 0;
  BYTE nonDataLine = 0;
  std::string downloadLine;
  // XInfo write.
  DWORD xinfoValue = 0;
  int xinfoItem = 0;
  int xinfoSize = 0;
  DWORD bufferAddress = 0;
  // Sequences.
  PFN_BTL_REPLY handler = nullptr;
  BYTE state = 0;
  BYTE subState = 0;
  DWORD requestedBaud = 0;
  DWORD sysAddress = 0;
  DWORD sysLength = 0;
  DWORD xinfoAddress = 0;
  DWORD finalLength = 0;
  BYTE xinfo[BTL_XINFO_SIZE] = {};
  // Configured time-outs of the transfer (0 selects the defaults).
  WORD cfgLineTimeout = 0;
  WORD cfgLongTimeout = 0;
};

// ---- time ------------------------------------------------------------------------------------------
// The engine's time-outs and pauses divided by QAPT_BTL_TIME_DIVISOR (default 1);
// never below 1 ms for a value that was not 0. The 30 ms reply interval is not scaled.
DWORD BtlScaledMs(DWORD ms);
// A reply's time-out, scaled as above but never below the room a reply needs beyond the 30 ms
// interval that ends it (250 ms, or the whole time-out when that is shorter): a shortened time-out
// stays longer than any answer of a loader that answers, so only a reply that never comes ends it.
DWORD BtlScaledReplyMs(DWORD ms);
// Milliseconds from 'since' to 'now' across the tick count's wrap-around.
inline DWORD BtlTicksSince(DWORD now, DWORD since) { return now - since; }

// ---- line text ---------------------------------------------------------------------------------------
// Value of a hex digit of either case, -1 for another character.
int BtlHexDigitValue(char c);
// The hex pair at text[0..1]; -1 when either is not a hex digit.
int BtlParseHexByte(const char* text);
// Writes the checksum over the two characters after the count bytes. 1 (text left alone) when
// the text does not begin with "S", its count is not hex, or the text is shorter than the
// count says; else 0. Never writes past the text.
int BtlFillChecksum(char* text, size_t length);
int BtlFillChecksum(std::string& line);
// Parses a reply of 'length' characters (without CR LF): type, 24-bit address and the data
// bytes (capacity bytes at most). Returns a BTL_PARSE_* code; *dataLength is the data length on
// success and 'capacity' after an error.
int BtlParseRecord(const char* text, size_t length, int* type, DWORD* address, BYTE* data, WORD capacity,
                   WORD* dataLength);
// Whether the bytes form a whole reply: "S", at least 4 bytes, a hex count and at least
// 4 + 2 x count bytes.
bool BtlIsCompleteRecord(const char* text, size_t length);
// One OS-file line: "S", a type digit, a hex count that matches the line's length, hex pairs,
// its own checksum right, at most BTL_MAX_LINE characters. False with a reason otherwise.
bool BtlCheckOsLine(const char* text, size_t length, CString* reason = nullptr);
// Reads and checks a whole OS file (outside input): each non-empty line (ending in CR LF, LF or
// the file's end) must pass BtlCheckOsLine, and one line at least must be there. The records
// must also make one image the loader can take: no type the loader does not know (S4), every
// record long enough for its address, an S5/S6 count equal to the data records (S1, S2, S3)
// before it, no data record after the first end record (S7, S8, S9), an end record at all, and
// no two data records with different bytes for one address. *lineNumber gets the bad line
// (1-based; 0 when the file holds no record) and *reason what is wrong with it.
bool BtlCheckOsFileText(const std::string& text, int* lineNumber = nullptr, CString* reason = nullptr);
// Reads the file (a Windows path) and checks it as BtlCheckOsFileText does; false when it cannot
// be read or is refused. *text then gets the user's text: the transfer error, the file, the line
// and what is wrong (also written to the debug log).
bool BtlCheckOsFile(const char* path, CString* text = nullptr);
// The next line of the file from 'position' (line end removed); false when none is left.
bool BtlNextOsLine(const std::string& text, size_t& position, std::string& line);

// ---- the engine ---------------------------------------------------------------------------------------
// The process-wide state block (for the sequences).
TBtlEngineState* BtlEngine();

WORD BtlOpen(BYTE portIndex, TBtlEngineState** engine);
WORD BtlClose(TBtlEngineState* engine);
WORD BtlSendRecord(WORD kind, const char* line, PFN_BTL_DONE callback, DWORD user, DWORD lineTimeoutMs,
                   int retryLimit);
WORD BtlResendRecord(WORD kind, DWORD lineTimeoutMs);
WORD BtlReopenPort(TBtlEngineState* engine, WORD baud100);
WORD BtlPurgeReceive(TBtlEngineState* engine);
WORD BtlPollReply(TBtlEngineState* engine, int* status, WORD* progress);
WORD BtlRunStep(TBtlEngineState* engine, const char* stepName, WORD startResult, DWORD timeoutMs,
                PFN_BTL_POLL perPoll, TBtlTransferData& data);
void BtlOnStepDone(DWORD user, WORD result, DWORD info);

// Lower functions of the port.
WORD BtlOpenPort(TBtlEngineState* engine);
void BtlClosePort(TBtlEngineState* engine);
void BtlWriteLine(TBtlEngineState* engine, const std::string& line);
// One read of up to the buffer's capacity; true when it holds a whole reply (state 'R').
bool BtlReadReply(TBtlEngineState* engine);
// Whether the engine pointer names the open engine.
bool BtlIsOpenEngine(const TBtlEngineState* engine);

// ---- the sequences --------------------------------------------------------------------------------------
WORD BtlConnect(TBtlEngineState* engine, DWORD baud, PFN_BTL_DONE callback, DWORD user);
WORD BtlStartConnect(TBtlEngineState* engine, PFN_BTL_DONE callback, DWORD user);
// The first probe of the next connect is at 9600 again (BtlOpen calls it).
void BtlResetProbeIndex();
WORD BtlStartClearFlash(TBtlEngineState* engine, int area, PFN_BTL_DONE callback, DWORD user);
WORD BtlStartXInfoWrite(int item, const void* value, int valueSize, PFN_BTL_DONE callback, DWORD user);
WORD BtlStartDownload(TBtlEngineState* engine, TBtlOsFile* file, PFN_BTL_DONE callback, DWORD user);
WORD BtlTransferOs(TBtlTransferData& data, TBtlEngineState* engine);
// The connect sequence only: fills CpuName, OsVersion and TargetDetail, and Node, CanBaud (bit/s,
// 0 when not set) and CanId with the loader's XInfo values, which a caller sets anew before a
// transfer.
WORD BtlReadTargetInfo(TBtlTransferData& data, TBtlEngineState* engine);
WORD BtlIsItemAllowed(int item);
WORD BtlCheckXInfoItem(int item, const void* value, int valueSize);
// The path of "BOOTMGR.INI": the cached one, else QVPATH, PATH, then folder + "BOOTMGR.INI".
// A null folder returns the cache. Empty when none was found.
CString BtlFindBootManagerIni(LPCTSTR folder);
// Forgets the cached path (the next look-up searches again).
void BtlForgetBootManagerIni();
WORD BtlRestartStepTimer(TBtlEngineState* engine, int status, WORD progress, DWORD* startTick);

// Fills CpuName, OsVersion and TargetDetail from the identification text (within its length).
void BtlParseConnectReply(TBtlEngineState* engine, const BYTE* data, WORD length);
DWORD BtlReadBigEndian16(const BYTE* p);
DWORD BtlReadBigEndian32(const BYTE* p);
// A system- or user-area value of "BOOTMGR.INI": "0x" and 1 to 8 hex digits, or 1 to 8 hex
// digits; false otherwise (a "*" default, a blank, ...).
bool BtlParseAreaValue(const char* text, DWORD* value);
// The loader's baud-setting offset for its version.
DWORD BtlBaudOffsetOfVersion(const char* version);

// Reply handlers.
WORD BtlOnConnectReply(TBtlEngineState* e, int event, int type, DWORD address, const BYTE* data, WORD dataLength,
                       WORD* result, BYTE* done, DWORD* info);
WORD BtlOnClearFlashReply(TBtlEngineState* e, int event, int type, DWORD address, const BYTE* data,
                          WORD dataLength, WORD* result, BYTE* done, DWORD* info);
WORD BtlOnXInfoWriteReply(TBtlEngineState* e, int event, int type, DWORD address, const BYTE* data,
                          WORD dataLength, WORD* result, BYTE* done, DWORD* info);
WORD BtlOnDownloadReply(TBtlEngineState* e, int event, int type, DWORD address, const BYTE* data,
                        WORD dataLength, WORD* result, BYTE* done, DWORD* info);
