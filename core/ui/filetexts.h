// Texts that say why a path named as a file to read, or as a folder whose files are to be copied,
// is none: each names the path (shown with its control characters escaped) and the cause.
#pragma once
#include "platform/cstring.h"
#include "platform/types.h"

// TRUE, with the text in 'text', when something stands at 'path' that is no file to read: a
// folder, a pipe, a socket, a device, or a link that leads back to itself ("Datei "…" wird nicht
// gelesen: sie ist keine Datei, sondern ein Verzeichnis."). FALSE for a file and for a path where
// nothing is (the caller's own text for a missing file stays).
BOOL NotAFileText(LPCTSTR path, CString& text);

// TRUE when 'folder' is a folder whose entries can be listed (a link to one counts). Otherwise
// 'text' names it and why not: it is not there, it is a link to nothing or a link loop, it is a
// file, pipe, socket or device, or it may not be read (the system's text).
BOOL CheckFolderToRead(LPCTSTR folder, CString& text);
