// The error boxes, string texts with "%1".."%3", and the context help.
#pragma once
#include "platform/cstring.h"
#include "platform/types.h"

// Message boxes with a string-table text, caption "QAP Transfer" and the error icon.
void ShowErrorString(HWND owner, UINT stringId);
void ShowErrorFormat1(HWND owner, UINT stringId, LPCTSTR text);            // "%1"
void ShowErrorFormat2(HWND owner, UINT stringId, LPCTSTR text1, LPCTSTR text2);  // "%1", "%2"
// Loads the string (out stays as it was when the id has none), then replaces every "%1", then
// every "%2", then every "%3" (a null text leaves its marker).
void LoadStringWithArgs(CString& out, UINT stringId, LPCTSTR text1, LPCTSTR text2 = nullptr, LPCTSTR text3 = nullptr);
// The topic of the line "ID<id>=" of the help-ID file, blanks trimmed; empty when none.
CString GetHelpContextTopic(int helpId);
// Opens the help file: contents for 0, index for 1, else the id's topic (contents when none).
void ShowHelp(int helpId);
