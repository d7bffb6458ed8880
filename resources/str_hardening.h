// Numbers of the texts that name why a file was not read or written (resources/str_hardening.cpp).
#pragma once

// An Include that was refused: the file includes itself (directly or through other files), or
// the Includes are nested deeper than the loader follows. %1 is the file.
#define IDS_INCLUDE_REFUSED_CYCLE 34201
#define IDS_INCLUDE_REFUSED_DEPTH 34202
// A command list (the top one or an included one) larger than a list may be: %1 is the file.
#define IDS_INCLUDE_REFUSED_SIZE 34205
// A file given as a module file that the module-file reader refuses (empty, cut, not one at all).
#define IDS_MODULE_FILE_INVALID 34203
// A command list that could not be saved for another reason than write protection: %1 is the
// file, %2 the system's text of what went wrong.
#define IDS_LIST_SAVE_FAILED 34204
// A log file whose name is a symbolic link: the log is never written through it. %1 is the file.
#define IDS_LOG_FILE_IS_LINK 34220
// An output file (ReadVariable's, appended to) whose name is a symbolic link: nothing is written
// through it. %1 is the file.
#define IDS_OUTPUT_FILE_IS_LINK 34221
// A setting whose text holds a line end, which is never stored: %1 is the section and key
// ("[RecentFiles] FileName1"), %2 the text.
#define IDS_SETTING_LINE_END_REFUSED 34237
// A CompactFlash generation onto a 64 MB card whose type nobody chose (the card-type question
// ended without an answer): the question and the answer it took.
#define IDS_CF_TYPE_NOT_CHOSEN 34260
