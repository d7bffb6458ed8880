// Text files, as every reader of the program's text files takes them (command lists and their
// Includes, INI files, hardware lists, variable templates, backup lists).
//
// Encoding: inside the program all text is UTF-8. A file whose bytes are valid UTF-8 is read as
// UTF-8; any other file is read as Windows-1252 (the code page of German Windows systems), each
// byte becoming its character (the five bytes 1252 leaves undefined become U+0081, U+008D,
// U+008F, U+0090 and U+009D, so that they come back as the same bytes). A file the program
// rewrites after reading it is written in the encoding it was read in: the text of an unchanged
// 1252 file gives its bytes back one for one. When the new text holds a character that 1252
// lacks, the whole file is written as UTF-8 instead (nothing is replaced by a "?"). New files
// are UTF-8.
//
// Lines: CR LF, LF and a lone CR each end a line; the last line may end with nothing.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/types.h"

enum TTextEncoding { kTextUtf8, kTextWindows1252 };

// TRUE when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// The file's bytes as the program's text, and the encoding they were taken in.
std::string TextFromFileBytes(std::string_view bytes, TTextEncoding* encoding);
// The program's text as the bytes of a file in 'encoding'; 'encoding' becomes kTextUtf8 when
// Windows-1252 cannot hold the text.
std::string TextToFileBytes(std::string_view text, TTextEncoding& encoding);

// Reads a whole text file (as ReadWholeFile: maxBytes bounds the bytes on disk, share the sharing
// it is opened with) and gives its text in UTF-8; FALSE as ReadWholeFile.
BOOL ReadTextFile(LPCTSTR path, std::string& text, TTextEncoding* encoding = nullptr,
                  size_t maxBytes = static_cast<size_t>(-1), DWORD share = FILE_SHARE_READ);

struct TTextLine {
  size_t begin;    // offset of the line's text
  size_t length;   // its length, the line end not counted
  size_t endSize;  // 2 for CR LF, 1 for LF or CR, 0 for the last line without an end
};
// The lines of a text: each ended by CR LF, LF or a lone CR; a text that ends with a line end has
// no empty line after it.
std::vector<TTextLine> SplitTextLines(std::string_view text);
// The line end a rewritten text keeps: that of its first line ("\r\n" when it has none).
std::string FirstLineEnd(std::string_view text);
