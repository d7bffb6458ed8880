// How a text is shown to a person: output rows, log lines and message boxes. Names in such texts
// come from cards and files, and a control character in a name would act on the screen or the
// log (an escape sequence, a bell, a carriage return that overwrites the line).
#pragma once
#include "platform/cstring.h"

// The text with each control character written as a visible escape: C0 characters and DEL as
// "\x1B", C1 characters (U+0080..U+009F) as "\u009B", and a byte that is no part of a UTF-8
// character as "\x9B" or "\xE9" (so a shown text is always valid UTF-8). The text's own line breaks (LF, CR LF) and tabs stay as they are.
// Only the shown text changes; the names themselves (files, folders) are never renamed.
CString ShownText(LPCTSTR text);

// A name from outside (a file, a card entry, a module, a variable) as it is put into a text: as
// ShownText, and its line breaks escaped too ("\x0A"), so a name never starts a new output row or
// log line; a tab stays a tab. The program's own texts around it keep theirs.
CString ShownName(LPCTSTR name);
