// Error texts of a run: the communication library's error-code table and the known failure
// texts of the interpreter, whose codes 28320 to 28337 become result texts and exit codes.
#pragma once
#include <cstdint>

#include "platform/cstring.h"
#include "platform/types.h"

// One record of the built-in error-code table.
struct TQapErrorText {
  int32_t code;
  char english[150];
  char german[150];
};
static_assert(sizeof(TQapErrorText) == 304, "record layout of the error-code table");

extern const TQapErrorText g_QapErrorTexts[];
extern const int g_QapErrorTextCount;  // 695

// Text := ": " and the code's text (German when german is set, else English) of the first record
// with that code; TRUE when found. Text := "" and FALSE when no record has the code.
BOOL GetQapErrorTextIn(int code, BOOL german, CString& text);
// The same in the language of the user interface (g_GermanUI).
BOOL GetQapErrorText(int code, CString& text);

// Known failure texts: entry i stands for code 28320 + i.
#define KNOWN_FAILURE_COUNT 18
#define KNOWN_FAILURE_FIRST_CODE 28320
// The codes of the entries, in the table's order: the result codes and exit codes of the failures.
enum TKnownFailureCode : int {
  FAILURE_FILE_NOT_FOUND = KNOWN_FAILURE_FIRST_CODE,  // 28320
  FAILURE_NO_FILE_NAME,
  FAILURE_DLL_LOAD,
  FAILURE_DLL_CALL,
  FAILURE_FILE_NOT_FOUND_NAMED,
  FAILURE_COMMAND_LINE_SYNTAX,
  FAILURE_MANAGER_START,
  FAILURE_UNKNOWN_COMMAND,
  FAILURE_CONNECTION,
  FAILURE_BTL_CONNECT,
  FAILURE_BTL_OS_TRANSFER,
  FAILURE_RUN_ABORTED,  // 28331
  FAILURE_FOLDER_MISSING,
  FAILURE_NO_FOLDER_GIVEN,
  FAILURE_JTU_TOOL_MISSING,
  FAILURE_JTU_BASE_INVALID,
  FAILURE_JTU_GENERATE,
  FAILURE_JTU_NO_CONNECTION,  // 28337
};
static_assert(FAILURE_JTU_NO_CONNECTION == KNOWN_FAILURE_FIRST_CODE + KNOWN_FAILURE_COUNT - 1, "one code per entry");
// String-table number of entry i (0..17); 0 for another index.
UINT GetKnownFailureStringId(int index);
// The leading part of entry i that a failure text is compared with (loaded from the string
// table each time); empty when the string is missing.
CString GetKnownFailurePrefix(int index);
// 28320 + i of the first entry whose prefix the text begins with (exact, case-sensitive);
// 0 when none matches.
int MatchKnownFailure(const CString& text);
