// Private-profile (INI) files with the platform's semantics.
//
// The file is a text file of the layer (platform/textfile.h): UTF-8, or Windows-1252 when it is
// not valid UTF-8 (values are given in UTF-8 either way); CR LF, LF and a lone CR end a line.
//
// Reading: a file is read once and kept; a later call reads it again only when it has changed
// (another file in its place, another size, modification or change time; a file changed within
// the last moments before it was read is read again each time, as its times may not show a
// further change).
// - Section and key names match case-insensitively, after trimming blanks; the first section of a
//   name and the first key of a name in it count.
// - A value is the text after the first "=", with blanks and tabs trimmed at both ends; a value
//   enclosed in a matching pair of double or single quotes loses the quotes.
// - Lines starting with ";" are comments; lines without "=" are no keys.
// - A missing key (or section, or file) gives the default, with trailing blanks removed; a null
//   default is "".
// - The result is copied into 'buf' of 'size' characters, truncated to size-1 characters and
//   terminated; the return value is the number of characters copied without the NUL. With a null
//   section (all section names) or null key (all keys of the section) the names are copied each
//   with a NUL and a final NUL; when that list does not fit, it is truncated and size-2 returned.
// - GetPrivateProfileInt: the value's leading decimal number with optional sign ("-2" reads
//   as -2 in an INT; "12abc" is 12, "abc" is 0); a missing key or an empty value gives the default.
//
// Writing (a read-modify-write of the whole file under an advisory lock on "<file>.lock", written
// to a temporary file and renamed over the file; the other lines are kept byte for byte):
// - An existing key gets its value replaced on its own line (the key keeps its spelling); a new key
//   is added after the last key line of the section; a new section is added at the end of the file.
//   Lines are written as "key=value" with the line end of the file's first line (CR LF in a new
//   file); the file keeps the encoding it was read in (UTF-8 when a value holds a character that
//   Windows-1252 lacks, and for a new file).
// - A section, key or value that holds a CR or LF is refused (FALSE, ERROR_INVALID_PARAMETER):
//   nothing is written, so no text can add lines, keys or sections of its own.
// - A null value deletes the key; a null key deletes the whole section with its keys.
// - A missing file is created. FALSE on failure, and the old file stays whole.
//
// A file name without a folder names a file in the layer's system folder, as on the platform.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR def, LPTSTR buf, DWORD size,
                              LPCTSTR file);
UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT def, LPCTSTR file);
BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR file);
// Writes several keys of one section in one rewrite of the file, each as WritePrivateProfileString
// writes it (keys the section lacks are added after its last key, in the given order). The keys
// are distinct and the values not null (ERROR_INVALID_PARAMETER otherwise, nothing written).
BOOL WritePrivateProfileKeys(LPCTSTR section, const LPCTSTR* keys, const LPCTSTR* values, int count, LPCTSTR file);
// Reads keys of one section and writes the values 'update' leaves, in one hold of the file's lock
// (the lock every write of the file takes): a write of another program or thread can come
// neither between the read and the write nor be lost by it. 'update' gets the values as
// GetPrivateProfileString reads them ("" for a key the file lacks) and returns false to write
// nothing; the first values.size() keys are written (at most count, none with a line end).
BOOL UpdatePrivateProfileKeys(LPCTSTR section, const LPCTSTR* keys, int count, LPCTSTR file,
                              const std::function<bool(std::vector<std::string>& values)>& update);
// Writes keys of several sections in one rewrite of the file, the keys of each section as
// WritePrivateProfileKeys writes them; sections the file lacks are added at its end in the order
// they are first named. The keys are distinct in their sections and the values not null
// (ERROR_INVALID_PARAMETER otherwise, nothing written).
BOOL WritePrivateProfileEntries(const LPCTSTR* sections, const LPCTSTR* keys, const LPCTSTR* values, int count,
                                LPCTSTR file);
// "key=value\0key=value\0\0" of a section (lines as written, keys without "=" left out); size-2
// when truncated.
DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buf, DWORD size, LPCTSTR file);
// The names of all sections, each with a NUL, and a final NUL; size-2 when truncated.
DWORD GetPrivateProfileSectionNames(LPTSTR buf, DWORD size, LPCTSTR file);
// How often this process has read an INI file from disk (for measurements).
unsigned long long GetProfileFileReads();
