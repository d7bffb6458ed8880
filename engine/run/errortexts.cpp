#include "engine/run/errortexts.h"

#include <cstring>

#include "core/globals.h"

BOOL GetQapErrorTextIn(int code, BOOL german, CString& text) {
  text = "";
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

const KnownFailure kKnownFailures[KNOWN_FAILURE_COUNT] = {
    {32810, kBeforeQuoteBlank}, {32812, kWhole},          {32841, kBeforeQuoteBlank},
    {32842, kWhole},            {32844, kBeforeQuoteBlank}, {32843, kBeforeQuoteBlank},
    {32822, kWhole},            {32846, kBeforeQuoteBlank}, {32840, kWhole},
    {33008, kWhole},            {33009, kWhole},          {32858, kWhole},
    {32944, kBeforeQuoteBlank}, {185, kWhole},            {153, kBeforeFullStop},
    {181, kBeforeQuote},        {184, kBeforeQuote},      {183, kWhole},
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
      if (cut >= 0) cut -= 1;
      break;
    case kBeforeQuote:
      cut = text.Find('"');
      break;
    case kBeforeFullStop:
      cut = text.Find('.');
      break;
  }
  if (cut >= 0) text = text.Left(cut);
  return text;
}

int MatchKnownFailure(const CString& text) {
  for (int i = 0; i < KNOWN_FAILURE_COUNT; ++i) {
    CString prefix = GetKnownFailurePrefix(i);
    // A missing string never matches: an empty prefix would claim every text.
    if (prefix.IsEmpty()) continue;
    if (text.GetLength() >= prefix.GetLength() &&
        std::memcmp(text.GetString(), prefix.GetString(), static_cast<size_t>(prefix.GetLength())) == 0)
      return KNOWN_FAILURE_FIRST_CODE + i;
  }
  return 0;
}
