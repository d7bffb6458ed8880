// Parameter records of the command-list keywords, and the parsers that fill them.
//
// Records are plain: fixed-size NUL-terminated text fields (a field of N bytes holds at most N - 1
// characters) and 32-bit integers. Every parser clears the whole record first, so an absent optional
// argument leaves an empty text or 0. A parser returns 0 for success and 1 for a syntax error; after a
// 1 the record's content is not to be used.
//
// The parsers are pure: each reads only the line text it is given (and, where named, the parse
// environment) and touches no interpreter or run state, so the interpreter, the line editor, the
// command-list scanner and the generators can all call them.
//
// An argument longer than its field is a syntax error; it is never cut (a cut path names another file).
#pragma once
#include <cstdint>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// ---- what a parser may read besides the line -------------------------------------------------------

struct TXclParseEnv {
  // The folder against which CheckModule resolves its module file (null or empty: the current folder of
  // the path layer; an absolute path is used as written).
  LPCTSTR baseFolder = nullptr;
  // The quick-format default of the CompactFlash parsers. -1: read [OptionsCFCreation] QuickFormat from
  // the settings when a parser needs it.
  int32_t quickFormatDefault = -1;
  // FALSE: CheckModule takes its module name from the file name without opening the file.
  BOOL readModuleFiles = TRUE;
};

// ---- memory and module codes ---------------------------------------------------------------------

// Download memory words ("RAM" 0 ... "DRAM" 6).
#define XCL_MEM_RAM 0
#define XCL_MEM_SYSRAM 1
#define XCL_MEM_ROM 2
#define XCL_MEM_SYSROM 3
#define XCL_MEM_FIXRAM 4
#define XCL_MEM_MEMCARD 5
#define XCL_MEM_DRAM 6

// Download modes.
#define XCL_DLMODE_NONE 0
#define XCL_DLMODE_COPY 1
#define XCL_DLMODE_ONE_CYCLE 2

// Memory codes of the controller's delete-memory service (DeleteMemory).
#define XCL_DELMEM_ROM 2
#define XCL_DELMEM_MEMCARD 4
#define XCL_DELMEM_FIXRAM 5
#define XCL_DELMEM_PERMMEM 240
#define XCL_DELMEM_NONVOLATILE 243

// Boot-loader code of a name outside the boot-loader table (the name is kept in bootLoaderName).
#define XCL_BOOTLOADER_OTHER 256
#define XCL_BOOTLOADER_DEFAULT 6

// Look-ups in the word tables return this when the word is not in the table.
#define XCL_NOT_IN_TABLE 0xFFFF

// ---- connection and module commands ------------------------------------------------------------------

// Connection, ConnectionChange.
struct TConnectionLineParams {
  char deviceDescriptor[512];
  char cpuDescriptor[512];
  char waitTime[16];   // seconds as text ("30" by default for Connection; may be "NOCHANGE")
  char cFlag[16];      // the item "C" as written
  char routing[128];   // the remote-routing item, e.g. "IP=10.0.0.2 PN=11159"
  char host[128];      // IP= value without a dot
  char ipAddress[32];  // IP= value with a dot
  char port[16];       // PN= value
};

struct TDownloadParams {
  char file[260];
  int32_t memory;      // XCL_MEM_*
  char extra[256];     // an item that is no option
  char check[16];      // the item beginning "CHECK", as written
  char moduleName[16]; // from "ModuleName="
  int32_t downloadMode; // XCL_DLMODE_*
};

struct TUploadParams {
  char module[16];
  char file[260];
  char moduleName[16];
  char extra[256];
};

struct TCheckModuleParams {
  char file[260];       // as written
  char moduleName[16];  // from the module file's header, else from the file name
  char mode[16];        // the check mode without a final "T"
  int32_t timeCheck;    // 1 when the mode ended in "T"
  char option[16];      // third argument, e.g. "E"
};

struct TDeleteParams {
  char module[16];
};

// Coldstart, Warmstart, Diagnose, Stop.
struct TCpuStateParams {
  char timeout[16]; // seconds as text, empty when absent
};

struct TDeleteMemoryParams {
  int32_t memory; // XCL_DELMEM_*
};

// ---- information and variable commands ---------------------------------------------------------------

struct THWInfoParams {
  char description[128];
  char outputFile[260];
};

// ReadErrorLogBook, WriteVariableListToPLC, SnapShot (file required); ModuleList, VariableListGlobal,
// VariableListAll (file optional).
struct TFileParams {
  char file[260];
};

struct TVariableListFileParams {
  char file[260];
  char secondFile[260];
};

struct TSetDateAndTimeParams {
  char dateText[32];
  char timeText[32];
  // The order of the C library's time record.
  int32_t second;
  int32_t minute;
  int32_t hour;
  int32_t day;   // day of month
  int32_t month; // 0 = January
  int32_t year;  // years since 1900
};

struct TVariableListLocalParams {
  char task[16];
  char file[260];
};

struct TVariableWatchParams {
  char file[260];
  int32_t period;
};

struct TReadVariableParams {
  char task[16];
  char variable[128];
  char type[32];
  char file[260];
  int32_t append;
};

struct TWriteVariableParams {
  char task[16];
  char variable[128];
  char type[32];
  char value[512];
  char file[260];
};

struct TWriteVariableUserParams {
  char task[16];
  char variable[128];
  char type[32];
  char prompt[512];
};

// ---- flow and dialog commands ----------------------------------------------------------------------

// Remark, Message.
struct TRemarkParams {
  char text[1024];
};

// Title, Label.
struct TTitleParams {
  char text[512];
};

// Include, @START@.
// Deepest nesting of Include files a reader of command lists follows.
#define XCL_MAX_INCLUDE_DEPTH 32

struct TIncludeParams {
  char file[260];
};

struct TWaitParams {
  int32_t seconds;
};

struct TSetReturnCodeParams {
  int32_t code;
};

struct TCustomModeSettingsParams {
  int32_t showOnlineStatus;
};

struct TCallParams {
  char program[260];
  char arguments[2048];
  int32_t hideWindow;
};

struct TMenuParams {
  char name[1024];
  char command[1024];
  int32_t connectionOnly;
};

struct TIfParams {
  char condition[256];
  char label[256];
};

struct TChoiceParams {
  CString question;   // "\r\n" escapes turned into CR LF
  CString choiceText; // the last argument as written
  CStringArray choices;
};

// ---- records read through CXCLLine ---------------------------------------------------------------

struct TSetVarParams {
  CString name;
  CString value;
};

struct TGetVarParams {
  CString name;
};

struct TGotoParams {
  CString label;
};

struct TGetModuleVersionParams {
  CString module;
};

struct TInputBoxParams {
  CString prompt;
  CString caption;
  CString defaultValue;
  CString variable;
};

// Compare types.
#define XCL_COMPARE_INTEGER 0
#define XCL_COMPARE_UNSIGNED 1
#define XCL_COMPARE_STRING 2
#define XCL_COMPARE_DOUBLE 3
#define XCL_COMPARE_VERSION 4

struct TCompareParams {
  int32_t type = 0;
  CString value1;
  CString value2;
};

// MessageBox icons and buttons.
#define XCL_MBICON_SIMPLE 0
#define XCL_MBICON_INFO 1
#define XCL_MBICON_WARNING 2
#define XCL_MBICON_ERROR 3
#define XCL_MBICON_QUESTION 4
#define XCL_MBBUTTONS_OK 0
#define XCL_MBBUTTONS_OK_CANCEL 1
#define XCL_MBBUTTONS_RETRY_CANCEL 2
#define XCL_MBBUTTONS_YES_NO 3
#define XCL_MBBUTTONS_YES_NO_CANCEL 4

struct TMessageBoxParams {
  int32_t icon = 0;
  CString text;
  CString caption;
  int32_t buttons = 0;
};

// JT000 modes.
#define XCL_JT000_UPDATE 0
#define XCL_JT000_CREATE_STRUCTURE 1

// The JT000 line as the command editing dialog reads it.
struct TJT000FunctionParams {
  int32_t Function = 0;
  CString XclFile;
  CString SystemDir;
  CString TargetDir;
  bool StartAfter = true;
};

// StartQapMan: the one-byte flag.
struct TStartQapManParams {
  BYTE loadLocal;
};

// ---- CompactFlash, generator and tool commands -------------------------------------------------------

struct TCFCreatePartParams {
  char device[32];
  int32_t count;       // 1 to 4
  char labels[4][12];
  int32_t sizes[4];    // percent of the whole device
};

struct TCFFormatPartParams {
  char device[32];
  char driveLetter[8];
  char label[12];
};

struct TCFGenerateParams {
  char commandList[260];
  int32_t disk;        // -1 when no number is given
  int32_t safeMode;    // 1 "SAFE", 0 "NORMAL"
  int32_t fixedLayout; // 1 "FIXED" (megabytes), 0 "DYNAMIC" (percent)
  int32_t systemSize;
  int32_t data1Size;
  int32_t data2Size;
  int32_t userSize;
  char userFolder[260];
  int32_t fixedDisks;  // 1 when "FIXED_DISKS" is given
  int32_t quickFormat;
};

struct TCFCreateImageParams {
  char commandList[260];
  char imageFile[260];
  int32_t safeMode;
  int32_t systemSize;
  int32_t data1Size;
  int32_t data2Size;
  int32_t userSize;
  char userFolder[260];
  int32_t quickFormat;
};

struct TCFCreateImageFromCFParams {
  int32_t disk;
  char imageFile[260];
  int32_t fixedDisks;
};

struct TCFRestoreParams {
  int32_t disk;
  char imageFile[260];
  int32_t fixedDisks;
  int32_t quickFormat;
};

#define XCL_CFSERVICE_CREATE_PARTITIONS 1

struct TCFServiceParams {
  int32_t function; // XCL_CFSERVICE_*
  int32_t disk;
  int32_t fixedDisks;
  int32_t quickFormat;
  int32_t percent;
  int32_t systemSize;
  int32_t data1Size;
  int32_t userSize;
  int32_t bootLoader;
  char bootLoaderName[256];
  int32_t fileSystem;
};

struct TCFBackupFilesParams {
  int32_t disk;
  char fileList[8192];
  char targetFolder[260];
  int32_t fixedDisks;
};

struct TCFRestoreFilesParams {
  char sourceFolder[260];
  char fileList[8192];
  int32_t disk;
  int32_t fixedDisks;
  int32_t quickFormat;
  int32_t percent;
  int32_t systemSize;
  int32_t data1Size;
  int32_t userSize;
  int32_t bootLoader;
  char bootLoaderName[256];
  int32_t fileSystem;
};

// Size units of RemoteInstallGenerate.
#define XCL_SIZEUNIT_NONE 0
#define XCL_SIZEUNIT_MB 1
#define XCL_SIZEUNIT_PERCENT 2

struct TRemoteInstallGenerateParams {
  char commandList[260];
  char target[260];          // a folder, "<USB>", or "<CF>" followed by "TargetDirectory=" and a folder
  char sourcePrefix[260];
  char systemVersion[64];
  char applicationVersion[64];
  char targetIdentification[64]; // "Node=", "MACID=" or "HostName=" and its value
  int32_t safeMode;
  int32_t sizeUnit;          // XCL_SIZEUNIT_*
  int32_t systemSize;        // -1 when the key is absent
  int32_t data1Size;
  int32_t data2Size;
  int32_t userSize;
  char userFolder[260];
};

// The JT000 line as the interpreter reads it.
struct TJT000Params {
  int32_t mode; // XCL_JT000_*
  char sourceFile[260];
  char sourcePath[260];
  char destinationPath[260];
  int32_t start; // 1 by default
};

struct TJTUpdateFileParams {
  char baseFile[260];
  char updateFile[260];
  CStringArray moduleFiles;
  char canBaudRate[32];
  char canId[32];
  char canNode[32];
};

struct TTransferOSBTLParams {
  char file[260];
  int32_t comPort; // 0 for COM1
  int32_t baudRate;
  int32_t canBaudRate;
  int32_t canId;
  int32_t canNode;
  int32_t noErase;
};

struct TBackupModulesParams {
  char folder[260];
  char uploadListFile[260];
  char downloadListFile[260];
  int32_t upload;
};

// Logger sources and formats.
#define XCL_LOGGER_SYSTEM 0
#define XCL_LOGGER_USER 1
#define XCL_LOGGER_SELF_GENERATED 2
#define XCL_LOGGER_QVFILE 3
#define XCL_LOGGER_FORMAT_JTL 0
#define XCL_LOGGER_FORMAT_CSV 1
#define XCL_LOGGER_FORMAT_HTML 2

struct TLoggerParams {
  int32_t source;  // XCL_LOGGER_*
  char names[260]; // logger module names, or the module file for "QVFile"
  int32_t format;  // XCL_LOGGER_FORMAT_*
  char outputFile[260];
};

// ---- the parsers (pure; each reads the line it is given) ---------------------------------------------

int ParseConnectionLine(const CString& line, TConnectionLineParams& p);
int ParseConnectionChangeLine(const CString& line, TConnectionLineParams& p);
int ParseDownloadLine(const CString& line, TDownloadParams& p);
int ParseUploadLine(const CString& line, TUploadParams& p);
// Reads the module file (resolved against env.baseFolder) for the module name.
int ParseCheckModuleLine(const CString& line, TCheckModuleParams& p, const TXclParseEnv& env = TXclParseEnv());
int ParseDeleteLine(const CString& line, TDeleteParams& p);
int ParseCpuStateLine(const CString& line, TCpuStateParams& p); // Coldstart, Warmstart, Diagnose, Stop
int ParseDeleteMemoryLine(const CString& line, TDeleteMemoryParams& p);
int ParseHWInfoLine(const CString& line, THWInfoParams& p);
int ParseRequiredFileLine(const CString& line, TFileParams& p); // ReadErrorLogBook, WriteVariableListToPLC, SnapShot
int ParseOptionalFileLine(const CString& line, TFileParams& p); // ModuleList, VariableListGlobal/All; never fails
int ParseVariableListFileLine(const CString& line, TVariableListFileParams& p);
int ParseSetDateAndTimeLine(const CString& line, TSetDateAndTimeParams& p);
int ParseVariableListLocalLine(const CString& line, TVariableListLocalParams& p);
int ParseVariableWatchLine(const CString& line, TVariableWatchParams& p);
int ParseReadVariableLine(const CString& line, TReadVariableParams& p);
int ParseWriteVariableLine(const CString& line, TWriteVariableParams& p);
int ParseWriteVariableUserLine(const CString& line, TWriteVariableUserParams& p);
int ParseRemarkLine(const CString& line, TRemarkParams& p);  // Remark, Message
int ParseTitleLine(const CString& line, TTitleParams& p);    // Title
int ParseLabelLine(const CString& line, TTitleParams& p);    // Label
int ParseIncludeLine(const CString& line, TIncludeParams& p); // Include; never fails
int ParseStartMarkerLine(const CString& line, TIncludeParams& p); // @START@
int ParseWaitLine(const CString& line, TWaitParams& p);
int ParseSetReturnCodeLine(const CString& line, TSetReturnCodeParams& p);
int ParseCustomModeSettingsLine(const CString& line, TCustomModeSettingsParams& p);
int ParseCallLine(const CString& line, TCallParams& p);
int ParseMenuLine(const CString& line, TMenuParams& p);
int ParseIfLine(const CString& line, TIfParams& p);
int ParseChoiceLine(const CString& line, TChoiceParams& p);

int ParseCFCreatePartLine(const CString& line, TCFCreatePartParams& p);
// 1 when an argument is too long for its field (that field empty, the others read); the command
// runs with what was read, its label checked first (CFFormatPartOverlongLabel).
int ParseCFFormatPartLine(const CString& line, TCFFormatPartParams& p);
// The label argument of a CFFormatPart line when it is longer than its field holds; empty when it
// fits or is not given.
CString CFFormatPartOverlongLabel(const CString& line);
int ParseCFGenerateLine(const CString& line, TCFGenerateParams& p, const TXclParseEnv& env = TXclParseEnv());
int ParseCFCreateImageLine(const CString& line, TCFCreateImageParams& p, const TXclParseEnv& env = TXclParseEnv());
int ParseCFCreateImageFromCFLine(const CString& line, TCFCreateImageFromCFParams& p);
int ParseCFRestoreLine(const CString& line, TCFRestoreParams& p, const TXclParseEnv& env = TXclParseEnv());
int ParseCFServiceLine(const CString& line, TCFServiceParams& p, const TXclParseEnv& env = TXclParseEnv());
int ParseCFBackupFilesLine(const CString& line, TCFBackupFilesParams& p);
int ParseCFRestoreFilesLine(const CString& line, TCFRestoreFilesParams& p, const TXclParseEnv& env = TXclParseEnv());
int ParseRemoteInstallGenerateLine(const CString& line, TRemoteInstallGenerateParams& p);
int ParseJT000Line(const CString& line, TJT000Params& p);
int ParseJTUpdateFileGenerateLine(const CString& line, TJTUpdateFileParams& p);
int ParseTransferOSBTLLine(const CString& line, TTransferOSBTLParams& p);
int ParseBackupModulesLine(const CString& line, TBackupModulesParams& p);
int ParseLoggerLine(const CString& line, TLoggerParams& p);

// ---- name tables (looked up case-insensitively; the index is the code) -------------------------------

// Index of the first equal name, or XCL_NOT_IN_TABLE.
int LookupCompareType(LPCTSTR name);
int LookupMessageBoxIcon(LPCTSTR name);
int LookupMessageBoxButtons(LPCTSTR name);
int LookupJT000Mode(LPCTSTR name);
int LookupBootLoader(LPCTSTR name); // "None" 0 ... "USER_DEFINED" 7
// Code to name. A code outside the table gives an empty text.
CString GetCompareTypeName(int code);
CString GetMessageBoxIconName(int code);
CString GetMessageBoxButtonsName(int code);
CString GetJT000ModeName(int code);

// ---- module-file facts of the module commands ----------------------------------------------------------

// Module types whose time stamp is their first date-time (17, 20, 21, 22, 65); others use the second.
BOOL UsesFirstTimeStamp(int moduleType);

struct TModuleFileFacts {
  BYTE version1 = 0;
  BYTE version2 = 0;
  int64_t firstTimeStamp = 0;  // seconds since 1970, no time zone
  int64_t secondTimeStamp = 0;
  int64_t timeStamp = 0;       // the one the module type chooses
  DWORD headerValue = 0;       // the 32-bit header field at offset 14
  BYTE moduleType = 0;         // header byte 2
};

// Loads path as a module; FALSE (and all facts 0) when it cannot be loaded.
BOOL ReadModuleFileFacts(LPCTSTR path, TModuleFileFacts& facts);
