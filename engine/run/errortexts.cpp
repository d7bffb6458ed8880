/*
 * Turns error codes into texts and failure texts back into codes. The first half searches the
 * built-in code table; the second compares a finished message with the fixed beginnings of known
 * messages from the string table. Position in the list of known failures decides the code, so that
 * list and TKnownFailureCode must keep the same order.
 */
#include "engine/run/errortexts.h"

#include <cstring>

#include "core/globals.h"
#include "resources/str_engine.h"

BOOL GetQapErrorTextIn(int code, BOOL german, CString& text) {
  text = "";
  // The scan runs in table order and needs no sorting; with a duplicate code the first record
  // wins.
  for (int i = 0; i < g_QapErrorTextCount; ++i) {
    const TQapErrorText& rec = g_QapErrorTexts[i];
    if (rec.code == code) {
      text.Format(": %s", german ? rec.german : rec.english);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL GetQapErrorText(int code, CString& text) { return GetQapErrorTextIn(code, g_GermanUI ? TRUE : FALSE, text); }

namespace {

// How much of a known text is compared.
enum PrefixRule {
  kWhole,            // the whole text
  kBeforeQuoteBlank, // the characters before (index of the first double quote - 1)
  kBeforeQuote,      // the characters before the first double quote
  kBeforeFullStop,   // the characters before the first full stop
};

struct KnownFailure {
  UINT stringId;
  PrefixRule rule;
};

// Entry 5, IDS_COMMAND_LINE_SYNTAX, stands for 28325. An entry inserted in the middle shifts the
// codes of all that follow, and the compiler does not notice two swapped entries. Texts that get a
// name or line filled in are compared only up to that part, because the finished message differs
// from the template there.
const KnownFailure kKnownFailures[KNOWN_FAILURE_COUNT] = {
    {IDS_FILE_NOT_FOUND, kBeforeQuoteBlank},
    {IDS_NO_FILE_NAME, kWhole},
    {IDS_DLL_LOAD_FAILED, kBeforeQuoteBlank},
    {IDS_DLL_CALL_FAILED, kWhole},
    {IDS_FILE_NOT_FOUND_NAMED, kBeforeQuoteBlank},
    {IDS_COMMAND_LINE_SYNTAX, kBeforeQuoteBlank},
    {IDS_MANAGER_START_FAILED, kWhole},
    {IDS_UNKNOWN_COMMAND, kBeforeQuoteBlank},
    {IDS_CONNECTION_FAILED, kWhole},
    {IDS_BTL_CONNECT_FAILED, kWhole},
    {IDS_BTL_OS_TRANSFER_FAILED, kWhole},
    {IDS_RUN_ABORTED, kWhole},
    {IDS_FOLDER_MISSING, kBeforeQuoteBlank},
    {IDS_NO_FOLDER_GIVEN, kWhole},
    {IDS_JTU_TOOL_MISSING, kBeforeFullStop},
    {IDS_JTU_BASE_INVALID, kBeforeQuote},
    {IDS_JTU_GENERATE_FAILED, kBeforeQuote},
    {IDS_JTU_NO_CONNECTION, kWhole},
};

}  // namespace

UINT GetKnownFailureStringId(int index) {
  if (index < 0 || index >= KNOWN_FAILURE_COUNT) return 0;
  return kKnownFailures[index].stringId;
}

CString GetKnownFailurePrefix(int index) {
  CString text;
  if (index < 0 || index >= KNOWN_FAILURE_COUNT || !text.LoadString(kKnownFailures[index].stringId)) return CString();
  int cut = -1;
  switch (kKnownFailures[index].rule) {
    case kWhole:
      break;
    case kBeforeQuoteBlank:
      cut = text.Find('"');
      // Drops the blank before the quote as well: in a text like Datei "%1" the quote is at index
      // 6, the cut at 5, and "Datei" remains.
      if (cut >= 0) cut -= 1;
      break;
    case kBeforeQuote:
      cut = text.Find('"');
      break;
    case kBeforeFullStop:
      cut = text.Find('.');
      break;
  }
  // A cut of -1 keeps the whole text, which is the case for kWhole and for a string without the
  // mark.
  if (cut >= 0) text = text.Left(cut);
  return text;
}

int MatchKnownFailure(const CString& text) {
  for (int i = 0; i < KNOWN_FAILURE_COUNT; ++i) {
    CString prefix = GetKnownFailurePrefix(i);
    // A missing string never matches: an empty prefix would claim every text.
    if (prefix.IsEmpty()) continue;
    // The length test comes first so that memcmp does not read past the end of a shorter text.
    if (text.GetLength() >= prefix.GetLength() &&
        std::memcmp(text.GetString(), prefix.GetString(), static_cast<size_t>(prefix.GetLength())) == 0)
      return KNOWN_FAILURE_FIRST_CODE + i;
  }
  return 0;
}
