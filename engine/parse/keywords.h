// The keyword table of the interpreter: every keyword it knows, in the order of comparison, with the
// parser each one uses. The dispatch compares the current keyword with the rows in this order,
// case-insensitively and as a whole word, and the first match decides.
//
// ParseXclLine runs a row's parser on a line and returns its record; the dispatch (and the bench, the
// fuzz target, the editor) can use it without a run.
#pragma once
#include <variant>

#include "engine/parse/xclline.h"
#include "engine/parse/xclparams.h"
#include "platform/cstring.h"

// Keyword ids: the rows of the table, in its order (row number = id + 1).
enum EXclKeyword : int {
  XCLK_REMARK = 0,
  XCLK_LABEL,
  XCLK_START_MARKER,       // "@START@"
  XCLK_END_MARKER,         // "@END@"
  XCLK_CONNECTION,
  XCLK_CURRENT_CONNECTION,
  XCLK_CONNECTION_CHANGE,
  XCLK_WAIT_FOR_RECONNECTION,
  XCLK_DOWNLOAD,
  XCLK_UPLOAD,
  XCLK_JT_UPDATE_FILE_GENERATE,
  XCLK_BACKUP_MODULES,
  XCLK_CHECK_MODULE,
  XCLK_GET_MODULE_VERSION,
  XCLK_DELETE,
  XCLK_TRANSFER_OS_BTL,
  XCLK_COLDSTART,
  XCLK_WARMSTART,
  XCLK_DIAGNOSE,
  XCLK_STOP,
  XCLK_DELETE_MEMORY,
  XCLK_CPU_TYPE,
  XCLK_SSW_VERSION,
  XCLK_PLC_STATUS,
  XCLK_HWINFO,
  XCLK_READ_ERROR_LOGBOOK,
  XCLK_LOGGER,
  XCLK_MEMORY_INFO,
  XCLK_GET_DATE_AND_TIME,
  XCLK_SET_DATE_AND_TIME,
  XCLK_MODULE_LIST,
  XCLK_TASK_LIST,
  XCLK_VARIABLE_LIST_GLOBAL,
  XCLK_VARIABLE_LIST_LOCAL,
  XCLK_VARIABLE_LIST_ALL,
  XCLK_VARIABLE_LIST_FILE,
  XCLK_VARIABLE_WATCH,
  XCLK_WRITE_VARIABLE_LIST_TO_PLC,
  XCLK_READ_VARIABLE,
  XCLK_WRITE_VARIABLE,
  XCLK_WRITE_VARIABLE_USER,
  XCLK_SNAPSHOT,
  XCLK_START_QAPMAN,
  XCLK_STOP_QAPMAN,
  XCLK_CF_INFO,
  XCLK_CF_CREATE_PART,
  XCLK_CF_FORMAT_PART,
  XCLK_CF_GENERATE,
  XCLK_CF_CREATE_IMAGE,
  XCLK_CF_CREATE_IMAGE_FROM_CF,
  XCLK_CF_RESTORE,
  XCLK_CF_SERVICE,
  XCLK_JT000,
  XCLK_REMOTE_INSTALL_GENERATE,
  XCLK_CF_BACKUP_FILES,
  XCLK_CF_RESTORE_FILES,
  XCLK_MESSAGE,
  XCLK_TITLE,
  XCLK_WAIT,
  XCLK_CALL,
  XCLK_INCLUDE,
  XCLK_CHOICE,
  XCLK_MESSAGE_BOX,
  XCLK_INPUT_BOX,
  XCLK_ON_ERROR_RESUME,
  XCLK_ON_ERROR_BREAK,
  XCLK_CLEAR_ERROR,
  XCLK_SET_RETURN_CODE,
  XCLK_SET_VAR,
  XCLK_GET_VAR,
  XCLK_IF,
  XCLK_GOTO,
  XCLK_COMPARE,
  XCLK_MENU,
  XCLK_CUSTOM_MODE_SETTINGS,
  XCLK_COUNT // 75
};

// The record a row's parser fills (monostate for the rows without a parser).
using TXclRecord = std::variant<std::monostate, TConnectionLineParams, TDownloadParams, TUploadParams,
                                TCheckModuleParams, TDeleteParams, TCpuStateParams, TDeleteMemoryParams,
                                THWInfoParams, TFileParams, TVariableListFileParams, TSetDateAndTimeParams,
                                TVariableListLocalParams, TVariableWatchParams, TReadVariableParams,
                                TWriteVariableParams, TWriteVariableUserParams, TRemarkParams, TTitleParams,
                                TIncludeParams, TWaitParams, TSetReturnCodeParams, TCustomModeSettingsParams,
                                TCallParams, TMenuParams, TIfParams, TChoiceParams, TSetVarParams,
                                TGetVarParams, TGotoParams, TGetModuleVersionParams, TInputBoxParams,
                                TCompareParams, TMessageBoxParams, TStartQapManParams, TCFCreatePartParams,
                                TCFFormatPartParams, TCFGenerateParams, TCFCreateImageParams,
                                TCFCreateImageFromCFParams, TCFRestoreParams, TCFServiceParams,
                                TCFBackupFilesParams, TCFRestoreFilesParams, TRemoteInstallGenerateParams,
                                TJT000Params, TJTUpdateFileParams, TTransferOSBTLParams, TBackupModulesParams,
                                TLoggerParams>;

// A row's parser: fills rec with its record type and returns 0 or 1 (syntax error).
typedef int (*PFN_XCL_PARSE)(const CString& line, const TXclParseEnv& env, TXclRecord& rec);

struct TXclKeywordRow {
  const char* keyword;  // as the table writes it
  EXclKeyword id;
  PFN_XCL_PARSE parse;  // null: the keyword takes no parser
  const char* parser;   // the parser's name, for messages and tests ("" for none)
};

extern const TXclKeywordRow g_XclKeywords[XCLK_COUNT];

// The keyword of an id as the table writes it: the one spelling every other table of the program
// (menus, insert commands, editors, composed lines) takes a keyword's name from.
const char* XclKeywordName(EXclKeyword id);

// The row of a keyword (whole word, ASCII case-insensitive, first match in table order); null when the
// keyword is not in the table. Runs in time linear in the keyword's length.
const TXclKeywordRow* FindXclKeyword(LPCTSTR keyword);

// Results of ParseXclLine.
#define XCL_PARSE_OK 0
#define XCL_PARSE_SYNTAX 1
#define XCL_PARSE_UNKNOWN 2

// Takes the line's keyword (ExtractKeyword), finds its row and runs its parser into rec. Returns
// XCL_PARSE_OK (rec holds the record, or monostate for a row without parser), XCL_PARSE_SYNTAX, or
// XCL_PARSE_UNKNOWN (rec monostate). *row receives the row (null for an unknown keyword) when given.
int ParseXclLine(const CString& line, const TXclParseEnv& env, TXclRecord& rec,
                 const TXclKeywordRow** row = nullptr);

// As ParseXclLine, but also reads the rows whose dispatch takes no parser while a parser exists for
// the line editor: "Remark" (TRemarkParams), "Label" (TTitleParams) and "Menu" (TMenuParams).
int ParseXclLineForEditor(const CString& line, const TXclParseEnv& env, TXclRecord& rec,
                          const TXclKeywordRow** row = nullptr);
