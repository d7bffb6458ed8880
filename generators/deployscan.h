// What the deployment generators need to know of a command list: its target and the modules
// its Download lines load. The command-list interpreter provides the reader (its scanner); the
// generators see it only through this interface, so they do not depend on the interpreter.
#pragma once
#include "core/outputsink.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CWnd;

// Memory types of a listed module.
#define DEPLOY_MEMORY_RAM 0
#define DEPLOY_MEMORY_ROM 2
#define DEPLOY_MEMORY_SYSROM 3

// Target kinds of the scanner's target table used here.
#define DEPLOY_TARGET_NONE (-1)
#define DEPLOY_TARGET_PC_RUNTIME 1

struct TDeployModule {
  CString path;  // resolved module file
  int memoryType = DEPLOY_MEMORY_ROM;
};
typedef CArray<TDeployModule> CDeployModuleArray;

struct TDeployTarget {
  int kind = DEPLOY_TARGET_NONE;
  CString cpuType;
  CString updateFile;     // the update file a Download line names, resolved
  CString systemVersion;  // the operating-system version held by that update file
  // The list's JT000 line (paths resolved), when kind is DEPLOY_TARGET_PC_RUNTIME.
  int jt000Mode = -1;
  CString jt000SourceFile, jt000SourcePath, jt000Destination;
};

class IDeployListScanner {
public:
  virtual ~IDeployListScanner() = default;
  // Parent of the missing-file question, the run's output that gets the lines instead (may be
  // null), and whether missing files are reported without a question.
  virtual void Configure(CWnd* parent, IOutputSink* output, BOOL silent) = 0;
  virtual void ScanTarget(LPCTSTR list, TDeployTarget& target) = 0;
  // The list's modules, Includes followed; lines to RAM only with includeRam. FALSE when the
  // user cancelled at a question. *missing tells whether a module file was missing.
  virtual BOOL GetModules(LPCTSTR list, BOOL includeRam, CDeployModuleArray& modules, BOOL* missing) = 0;
  // The text naming what the last scan could not read: the first Include it could not follow
  // (missing, a folder, a dangling link, refused), else the first module file it reported
  // missing; "" when it read all the list names. A generator that went on would write a
  // structure without that file's content.
  virtual CString GetUnreadText() { return CString(); }
};
