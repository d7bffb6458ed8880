// What the CD tree holds besides the rewritten lists: the runtime files of the communication
// package and of this program, the start script and the auto-run file.
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

enum ECDFileFolder {
  CD_FROM_SHARED,  // the shared-files folder of the installation
  CD_FROM_BIN,     // the program's binary folder
};

// One runtime file: where it comes from, under which name it lands in the CD folder, and whether
// it is copied only when it is present.
struct TCDRuntimeFile {
  ECDFileFolder folder;
  const char* source;
  const char* destination;  // nullptr: the source's name
  BOOL whenPresent;
};

int GetCDRuntimeFileCount();
const TCDRuntimeFile& GetCDRuntimeFileAt(int index);

// The runtime files as two parallel lists of source paths and destination paths in the target
// folder. Rows copied only when present are left out when missing; every other row is listed,
// present or not (the copy reports a missing one).
void BuildCDRuntimeFileList(const CString& sharedFolder, const CString& binFolder, const CString& target,
                            CStringArray& sources, CStringArray& destinations);

// The program's name on the CD, as the start script calls it.
#define CD_PROGRAM_NAME "QAPTransfer.exe"
#define CD_START_SCRIPT "Start.bat"
#define CD_AUTORUN_FILE "AutoRun.inf"

// The start script's one line: the program runs the list (its file name) with the run window and
// a log in the temporary folder.
CString FormatCDStartScript(const CString& listFileName);
CString FormatCDAutoRun();

// TRUE when the list's file name can stand in the start script: a double quote would end its
// argument there, a percent sign would be read as a variable.
BOOL IsCDListNameSafe(const CString& listFileName);

// Runtime files whose absence is no failure: optional network drivers of the package.
BOOL IsCDOptionalDriver(const CString& fileName);
