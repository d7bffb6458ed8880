/*
 * Maps a command line to its keyword's table row and, through that row, to the parser that fills
 * the line's record. Small template adapters give parsers of three different shapes one function
 * type, so the table can hold them all. A lookup goes by the keyword's text, while XclKeywordName
 * goes by id and uses it directly as the row index, so table and enum must keep the same order.
 * ParseXclLine joins lookup and parsing; ParseXclLineForEditor runs it first and then parses three
 * more keywords that have no parser in the table.
 */
#include "engine/parse/keywords.h"

#include <cstring>

#include "engine/parse/xclargs.h"

namespace {

// Adapter for parsers that need only the line. The parser is a template argument, so every pairing
// of T and F becomes its own function with the PFN_XCL_PARSE signature. emplace puts a fresh T
// into rec before parsing, so no values of an earlier line remain, and rec holds a T even when the
// parser reports an error.
template <class T, int (*F)(const CString&, T&)>
int Run(const CString& line, const TXclParseEnv&, TXclRecord& rec) {
  return F(line, rec.emplace<T>());
}

// Same as Run, for parsers that also read the parse environment.
template <class T, int (*F)(const CString&, T&, const TXclParseEnv&)>
int RunEnv(const CString& line, const TXclParseEnv& env, TXclRecord& rec) {
  return F(line, rec.emplace<T>(), env);
}

// Same as Run, for parsers that are const members of CXCLLine; a temporary CXCLLine made from the
// line lives just for the call.
template <class T, int (CXCLLine::*F)(T&) const>
int RunLine(const CString& line, const TXclParseEnv&, TXclRecord& rec) {
  CXCLLine holder(line);
  return (holder.*F)(rec.emplace<T>());
}

}  // namespace

// Each of these macros yields two initializers, the adapter and the parser's name, which fill the
// last two fields of TXclKeywordRow in that order. XP(TWaitParams, ParseWaitLine) becomes
// &Run<TWaitParams, ParseWaitLine>, "ParseWaitLine". The name comes from the same argument as the
// function, so the two cannot drift apart.
#define XP(T, F) &Run<T, F>, #F
#define XPE(T, F) &RunEnv<T, F>, #F
#define XPL(T, F) &RunLine<T, &CXCLLine::F>, "CXCLLine::" #F
// A null parser makes ParseXclLine accept the line on its keyword alone, without looking at the
// arguments.
#define XNONE nullptr, ""

// Row i must carry the keyword whose id is i, because XclKeywordName indexes by id. A new keyword
// therefore goes to the same position here and in EXclKeyword. One row too many does not compile,
// but one too few does: the last row is then zeroed, and its null keyword would reach strlen in
// FindXclKeyword. The record type named in a row must also be an alternative of TXclRecord.
const TXclKeywordRow g_XclKeywords[XCLK_COUNT] = {
    {"Remark", XCLK_REMARK, XNONE},
    {"Label", XCLK_LABEL, XNONE},
    {"@START@", XCLK_START_MARKER, XP(TIncludeParams, ParseStartMarkerLine)},
    {"@END@", XCLK_END_MARKER, XNONE},
    {"Connection", XCLK_CONNECTION, XP(TConnectionLineParams, ParseConnectionLine)},
    {"CurrentConnection", XCLK_CURRENT_CONNECTION, XNONE},
    {"ConnectionChange", XCLK_CONNECTION_CHANGE, XP(TConnectionLineParams, ParseConnectionChangeLine)},
    {"WaitForReconnection", XCLK_WAIT_FOR_RECONNECTION, XNONE},
    {"Download", XCLK_DOWNLOAD, XP(TDownloadParams, ParseDownloadLine)},
    {"Upload", XCLK_UPLOAD, XP(TUploadParams, ParseUploadLine)},
    {"JTUpdateFileGenerate", XCLK_JT_UPDATE_FILE_GENERATE, XP(TJTUpdateFileParams, ParseJTUpdateFileGenerateLine)},
    {"BackupModules", XCLK_BACKUP_MODULES, XP(TBackupModulesParams, ParseBackupModulesLine)},
    {"CheckModule", XCLK_CHECK_MODULE, XPE(TCheckModuleParams, ParseCheckModuleLine)},
    {"GetModuleVersion", XCLK_GET_MODULE_VERSION, XPL(TGetModuleVersionParams, ParseGetModuleVersion)},
    {"Delete", XCLK_DELETE, XP(TDeleteParams, ParseDeleteLine)},
    {"TransferOSBTL", XCLK_TRANSFER_OS_BTL, XP(TTransferOSBTLParams, ParseTransferOSBTLLine)},
    {"Coldstart", XCLK_COLDSTART, XP(TCpuStateParams, ParseCpuStateLine)},
    {"Warmstart", XCLK_WARMSTART, XP(TCpuStateParams, ParseCpuStateLine)},
    {"Diagnose", XCLK_DIAGNOSE, XP(TCpuStateParams, ParseCpuStateLine)},
    {"Stop", XCLK_STOP, XP(TCpuStateParams, ParseCpuStateLine)},
    {"DeleteMemory", XCLK_DELETE_MEMORY, XP(TDeleteMemoryParams, ParseDeleteMemoryLine)},
    {"CPUType", XCLK_CPU_TYPE, XNONE},
    {"SSWVersion", XCLK_SSW_VERSION, XNONE},
    {"PLCStatus", XCLK_PLC_STATUS, XNONE},
    {"HWInfo", XCLK_HWINFO, XP(THWInfoParams, ParseHWInfoLine)},
    {"ReadErrorLogBook", XCLK_READ_ERROR_LOGBOOK, XP(TFileParams, ParseRequiredFileLine)},
    {"Logger", XCLK_LOGGER, XP(TLoggerParams, ParseLoggerLine)},
    {"MemoryInfo", XCLK_MEMORY_INFO, XNONE},
    {"GetDateAndTime", XCLK_GET_DATE_AND_TIME, XNONE},
    {"SetDateAndTime", XCLK_SET_DATE_AND_TIME, XP(TSetDateAndTimeParams, ParseSetDateAndTimeLine)},
    {"ModuleList", XCLK_MODULE_LIST, XP(TFileParams, ParseOptionalFileLine)},
    {"TaskList", XCLK_TASK_LIST, XNONE},
    {"VariableListGlobal", XCLK_VARIABLE_LIST_GLOBAL, XP(TFileParams, ParseOptionalFileLine)},
    {"VariableListLocal", XCLK_VARIABLE_LIST_LOCAL, XP(TVariableListLocalParams, ParseVariableListLocalLine)},
    {"VariableListAll", XCLK_VARIABLE_LIST_ALL, XP(TFileParams, ParseOptionalFileLine)},
    {"VariableListFile", XCLK_VARIABLE_LIST_FILE, XP(TVariableListFileParams, ParseVariableListFileLine)},
    {"VariableWatch", XCLK_VARIABLE_WATCH, XP(TVariableWatchParams, ParseVariableWatchLine)},
    {"WriteVariableListToPLC", XCLK_WRITE_VARIABLE_LIST_TO_PLC, XP(TFileParams, ParseRequiredFileLine)},
    {"ReadVariable", XCLK_READ_VARIABLE, XP(TReadVariableParams, ParseReadVariableLine)},
    {"WriteVariable", XCLK_WRITE_VARIABLE, XP(TWriteVariableParams, ParseWriteVariableLine)},
    {"WriteVariableUser", XCLK_WRITE_VARIABLE_USER, XP(TWriteVariableUserParams, ParseWriteVariableUserLine)},
    {"SnapShot", XCLK_SNAPSHOT, XP(TFileParams, ParseRequiredFileLine)},
    {"StartQapMan", XCLK_START_QAPMAN, XPL(TStartQapManParams, ParseStartQapMan)},
    {"StopQapMan", XCLK_STOP_QAPMAN, XNONE},
    {"CFInfo", XCLK_CF_INFO, XNONE},
    {"CFCreatePart", XCLK_CF_CREATE_PART, XP(TCFCreatePartParams, ParseCFCreatePartLine)},
    {"CFFormatPart", XCLK_CF_FORMAT_PART, XP(TCFFormatPartParams, ParseCFFormatPartLine)},
    {"CFGenerate", XCLK_CF_GENERATE, XPE(TCFGenerateParams, ParseCFGenerateLine)},
    {"CFCreateImage", XCLK_CF_CREATE_IMAGE, XPE(TCFCreateImageParams, ParseCFCreateImageLine)},
    {"CFCreateImageFromCF", XCLK_CF_CREATE_IMAGE_FROM_CF, XP(TCFCreateImageFromCFParams, ParseCFCreateImageFromCFLine)},
    {"CFRestore", XCLK_CF_RESTORE, XPE(TCFRestoreParams, ParseCFRestoreLine)},
    {"CFService", XCLK_CF_SERVICE, XPE(TCFServiceParams, ParseCFServiceLine)},
    {"JT000", XCLK_JT000, XP(TJT000Params, ParseJT000Line)},
    {"RemoteInstallGenerate", XCLK_REMOTE_INSTALL_GENERATE,
     XP(TRemoteInstallGenerateParams, ParseRemoteInstallGenerateLine)},
    {"CFBackupFiles", XCLK_CF_BACKUP_FILES, XP(TCFBackupFilesParams, ParseCFBackupFilesLine)},
    {"CFRestoreFiles", XCLK_CF_RESTORE_FILES, XPE(TCFRestoreFilesParams, ParseCFRestoreFilesLine)},
    {"Message", XCLK_MESSAGE, XP(TRemarkParams, ParseRemarkLine)},
    {"Title", XCLK_TITLE, XP(TTitleParams, ParseTitleLine)},
    {"Wait", XCLK_WAIT, XP(TWaitParams, ParseWaitLine)},
    {"Call", XCLK_CALL, XP(TCallParams, ParseCallLine)},
    {"Include", XCLK_INCLUDE, XP(TIncludeParams, ParseIncludeLine)},
    {"Choice", XCLK_CHOICE, XP(TChoiceParams, ParseChoiceLine)},
    {"MessageBox", XCLK_MESSAGE_BOX, XPL(TMessageBoxParams, ParseMessageBox)},
    {"InputBox", XCLK_INPUT_BOX, XPL(TInputBoxParams, ParseInputBox)},
    {"OnErrorResume", XCLK_ON_ERROR_RESUME, XNONE},
    {"OnErrorBreak", XCLK_ON_ERROR_BREAK, XNONE},
    {"ClearError", XCLK_CLEAR_ERROR, XNONE},
    {"SetReturnCode", XCLK_SET_RETURN_CODE, XP(TSetReturnCodeParams, ParseSetReturnCodeLine)},
    {"SetVar", XCLK_SET_VAR, XPL(TSetVarParams, ParseSetVar)},
    {"GetVar", XCLK_GET_VAR, XPL(TGetVarParams, ParseGetVar)},
    {"IF", XCLK_IF, XP(TIfParams, ParseIfLine)},
    {"GOTO", XCLK_GOTO, XPL(TGotoParams, ParseGoto)},
    {"Compare", XCLK_COMPARE, XPL(TCompareParams, ParseCompare)},
    {"Menu", XCLK_MENU, XNONE},
    {"CustomModeSettings", XCLK_CUSTOM_MODE_SETTINGS, XP(TCustomModeSettingsParams, ParseCustomModeSettingsLine)},
};

#undef XP
#undef XPE
#undef XPL
#undef XNONE

// Ids outside the table, XCLK_COUNT included, give an empty string rather than null, so the result
// can be used as text directly.
const char* XclKeywordName(EXclKeyword id) { return id >= 0 && id < XCLK_COUNT ? g_XclKeywords[id].keyword : ""; }

const TXclKeywordRow* FindXclKeyword(LPCTSTR keyword) {
  if (!keyword) return nullptr;
  // The length is checked before the word is copied or compared. An empty word gives null, which
  // ParseXclLine reports as an unknown keyword. A table keyword longer than the limit below would
  // never be found.
  size_t len = std::strlen(keyword);
  // No keyword of the table is longer than this; a longer word is not compared at all.
  if (len == 0 || len > 32) return nullptr;
  CString kw(keyword);
  for (const TXclKeywordRow& row : g_XclKeywords) {
    // Equal length is required first, which makes this a whole-word match: "Message" has 7
    // characters and "MessageBox" 10, so neither is taken for the other. It also spares the text
    // comparison for most rows.
    if (std::strlen(row.keyword) == len && XclEqualNoCase(kw, row.keyword)) return &row;
  }
  return nullptr;
}

int ParseXclLine(const CString& line, const TXclParseEnv& env, TXclRecord& rec, const TXclKeywordRow** row) {
  // Empties the record first, so an unknown keyword or a row without a parser does not leave the
  // previous line's record in it.
  rec.emplace<std::monostate>();
  const TXclKeywordRow* r = FindXclKeyword(ExtractKeyword(line));
  // Set before the first return, so the caller gets the row with a syntax error too and can name
  // the keyword.
  if (row) *row = r;
  if (!r) return XCL_PARSE_UNKNOWN;
  if (!r->parse) return XCL_PARSE_OK;
  // Any nonzero parser result becomes XCL_PARSE_SYNTAX. The record then holds the row's type, not
  // monostate, because the adapter created it before parsing; its fields count only after
  // XCL_PARSE_OK.
  return r->parse(line, env, rec) == 0 ? XCL_PARSE_OK : XCL_PARSE_SYNTAX;
}

int ParseXclLineForEditor(const CString& line, const TXclParseEnv& env, TXclRecord& rec,
                          const TXclKeywordRow** row) {
  // A local row is needed because the caller may pass null for row, while the switch below depends
  // on the id.
  const TXclKeywordRow* r = nullptr;
  int result = ParseXclLine(line, env, rec, &r);
  if (row) *row = r;
  if (!r) return result;
  // The three rows handled here have no parser in the table, so ParseXclLine has already returned
  // XCL_PARSE_OK with an empty record. The parser called here replaces that record and alone
  // decides the result, so a line accepted by ParseXclLine can be a syntax error in the editor.
  switch (r->id) {
    case XCLK_REMARK:
      return ParseRemarkLine(line, rec.emplace<TRemarkParams>()) == 0 ? XCL_PARSE_OK : XCL_PARSE_SYNTAX;
    case XCLK_LABEL:
      // Label shares its record type with Title, so a caller tells the two apart by the row's id,
      // not by the type held in rec.
      return ParseLabelLine(line, rec.emplace<TTitleParams>()) == 0 ? XCL_PARSE_OK : XCL_PARSE_SYNTAX;
    case XCLK_MENU:
      return ParseMenuLine(line, rec.emplace<TMenuParams>()) == 0 ? XCL_PARSE_OK : XCL_PARSE_SYNTAX;
    default:
      // The other keywords keep the result and record of the first parse.
      return result;
  }
}
