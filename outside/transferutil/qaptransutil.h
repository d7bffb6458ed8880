// QapTransUtil: uploads logger data from a controller and converts it into JTL, CSV and HTML.
// The data formats, the connection and the result codes are written down in README.md next to
// this file.
//
// The library answers through callbacks with the caller's user pointer. Callbacks of a connection
// run on that connection's own thread, one at a time and in order; the library holds none of its
// locks while a callback runs, so a callback may call the library again (also CloseConnection).
#pragma once
#include <cstdint>

#include "platform/types.h"

// Result codes of the library's own (the communication library's codes pass through unchanged).
#define ZQN_OK 0
#define ZQN_E_NOTLOGGER 4813      // no logger module of that name on the controller
#define ZQN_E_CANCELLED 12043     // cancelled by ZQN_Cancel or ZQN_CloseConnection
#define ZQN_E_HANDLE 12062        // unknown or closed connection handle
#define ZQN_E_PARAMETER 13228     // missing text, callback or an unknown conversion kind
#define ZQN_E_READ 4990           // the input file cannot be read
#define ZQN_E_FORMAT 4991         // the input is no logger module or its logger data are damaged
#define ZQN_E_WRITE 4992          // the output file cannot be written
#define ZQN_E_BUSY 4993           // the connection is still opening or runs another job

// Conversion kinds.
#define ZQN_CONVERT_JTL 0
#define ZQN_CONVERT_CSV 1
#define ZQN_CONVERT_HTML 2

// Module type of logger modules.
#define ZQN_LOGGER_MODULE_TYPE 0x53

// One logger module as the library hands it over in arrays: 36 bytes.
struct TLoggerModuleRecord {
  char name[32];  // zero-terminated
  int32_t value;  // the module's size in bytes
};
static_assert(sizeof(TLoggerModuleRecord) == 36, "TLoggerModuleRecord is 36 bytes");

// The progress text, passed by value: the module name, zero-terminated when it is shorter.
struct TZqnProgressText {
  char text[32];
};

typedef int (*ZQN_OPEN_CALLBACK)(int result, int handle, void* user);
typedef int (*ZQN_RESULT_CALLBACK)(int result, void* user);
// phase (1 module list read, 2 data read, 3 file written), bytes done, percent 0..100, module name.
typedef int (*ZQN_PROGRESS_CALLBACK)(void* user, int phase, int bytesDone, int percent, TZqnProgressText text);
typedef int (*ZQN_NAMES_CALLBACK)(int result, void* user, int count, const TLoggerModuleRecord* records);

// Opens a connection to the controller named by the device and CPU parameters. Non-zero: failed
// at once, no callback. 0: the open callback follows with the result and the new handle (the
// handle also with a failed result; close it with ZQN_CloseConnection).
int ZQN_OpenConnection(int timeoutSeconds, const char* remoteText, const char* deviceParameters,
                       const char* cpuParameters, ZQN_OPEN_CALLBACK callback, void* user);
// Uploads the logger module `name` into outputFile. 0: progress callbacks, then one done callback.
int ZQN_UploadLoggers(int handle, const char* name, ZQN_RESULT_CALLBACK callback, void* user,
                      const char* outputFile, ZQN_PROGRESS_CALLBACK progress);
// Lists the logger modules of the controller. 0: one names callback follows.
int ZQN_GetLoggerNames(int handle, ZQN_NAMES_CALLBACK callback, void* user);
// Converts a logger module file (an uploaded one or one on the PC); synchronous. The handle is
// not needed (0 is fine). logTextFile: texts of the event codes, optional.
int ZQN_Convert(int handle, int kind, const char* inputFile, const char* outputFile, const char* logTextFile);
// Ends the connection: a running job ends with ZQN_E_CANCELLED, queued jobs are dropped.
int ZQN_CloseConnection(int handle);
// Cancels the running job of the connection (it ends with ZQN_E_CANCELLED).
int ZQN_Cancel(int handle);

// No callback with this user pointer starts any more: its connections are closed and their
// pending callbacks dropped. Returns how many of its callbacks still run on other threads (call
// again until 0; a callback running on the calling thread itself is not counted).
int ZQN_ReleaseUser(void* user);
