// The reader of command lists: the lines of a list file as a run keeps them, and a list with its
// Include lines replaced by the files they name, each file between a start marker
// "@START@ "<path>"" and an end marker "@END@ "<path>"" with its resolved path.
//
// Lines: the file is read as a text file of the layer (UTF-8, or Windows-1252 when it is not
// valid UTF-8; CR LF, LF or a lone CR ends a line, the last one may end with nothing); a line is
// cut to its first 2 047 bytes (never inside a character) and its leading and trailing spaces are
// removed (tabs stay); an empty line is dropped. A line that holds a NUL byte is kept whole and
// fails as a syntax error when it is run. A file larger than 64 MiB is not read (its size is
// judged from the opened file's status before anything is read). A line of a file that begins
// like a marker is kept with one blank before it: it is no marker to any reader of the list, and a
// run passes it as it passes a marker, without changing the folder paths are resolved against.
//
// Includes: a line whose keyword is "Include" (in any case) and that holds a quoted file name is
// replaced by that file. An Include that cannot be followed stays as a line "Include "<file>"" with
// the file as written, so that it fails when it is run: its file is missing or no plain file (a
// folder, a pipe), or it is refused (it would include a file that is open above it, it is nested
// deeper than XCL_MAX_INCLUDE_DEPTH, or its file is too large), and then the refusal's reason is
// kept with the line. An Include line without a quoted file name stays as it is and fails as a
// syntax error.
#pragma once
#include <functional>
#include <string>

#include "engine/parse/xclparams.h"  // XCL_MAX_INCLUDE_DEPTH: how deep the reader follows Includes
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CListReader {
public:
  static const int kMaxLineLength = 2047;
  static const ULONGLONG kMaxFileBytes = 64ull * 1024 * 1024;

  // What became of a file given to ReadLines.
  enum TFileRead { kFileRead, kFileCannotOpen, kFileTooLarge };

  // The kept lines of one file (no Include followed).
  static TFileRead ReadLines(const CString& path, CStringArray& lines);
  // A line as it is kept: cut and trimmed; FALSE when nothing is left of it.
  static BOOL KeepLine(CString& line);
  // TRUE for an Include line with a quoted file name, which is the first quoted text.
  static BOOL IncludedFile(const CString& line, CString& file);
  static CString MarkerLine(const char* keyword, const CString& path);
  // +1 for a start marker, -1 for an end marker, 0 for any other line.
  static int MarkerKind(const CString& line);

  // With a fixed base folder every Include is resolved against it; without (empty), against the
  // folder of the file it stands in.
  void SetFixedBase(const CString& folder) { m_FixedBase = folder; }
  // The reading of each file ends at its first line that begins with "Menu" (the user mode).
  void SetStopAtMenu(BOOL stop) { m_StopAtMenu = stop; }

  // Appends the file (resolved against folder) with its Includes, between its markers; a file
  // that cannot be read leaves its Include line.
  void AppendFile(const CString& path, const CString& folder, CStringArray& out);
  // The same for a path taken as it is (the tools that look at a list name it themselves).
  void AppendNamedFile(const CString& path, CStringArray& out);
  // Appends rows not read from a file (an unsaved list) as the lines of the file path would be
  // read: between markers carrying path as it is (empty for a list without a name), Includes
  // resolved against folder. A path that is not empty counts as open for the cycle check.
  void AppendRows(const CStringArray& rows, const CString& path, const CString& folder, CStringArray& out);

  // Why an Include was refused.
  enum TRefusal { kRefusedCycle, kRefusedDepth, kRefusedSize };
  // The Include lines refused since the reader was made, each with its reason.
  const CStringArray& GetRefusedLines() const { return m_RefusedLines; }
  const CUIntArray& GetRefusedReasons() const { return m_RefusedReasons; }

  // Calls visit for each line of an expanded list that is no marker, with the folder of the file
  // it stands in (topFolder for the lines of the outermost file) and its file's depth (1 for the
  // outermost file). visit returns false to stop.
  static void ForEachLine(const CStringArray& lines, const CString& topFolder,
                          const std::function<bool(const CString& line, const CString& folder, int depth)>& visit);

private:
  static void SplitLines(const std::string& data, CStringArray& lines);
  void AppendAt(const CString& path, const CString& folder, int depth, CStringArray& out, bool resolve = true);
  void AppendLines(const CStringArray& lines, const CString& folder, int depth, CStringArray& out);
  void Refuse(const CString& file, TRefusal reason, CStringArray& out);

  CString m_FixedBase;
  BOOL m_StopAtMenu = FALSE;
  CStringArray m_Open;  // the resolved paths of the files being read, outermost first
  CStringArray m_RefusedLines;
  CUIntArray m_RefusedReasons;
};
