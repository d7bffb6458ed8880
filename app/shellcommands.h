// The commands of the list editor: the insert commands and the tools of the Extras launchers.
#pragma once
#include "editors/keywordwindows.h"
#include "engine/parse/keywords.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CQAPTransferView;

// The insert commands are the rows of the keyword window table (editors/keywordwindows.h) with a
// command; what a command inserts and through which editor is its row.
// TRUE when the command can run: fixed texts always, the others while their editor is registered.
BOOL IsInsertCommandAvailable(UINT id);
// Runs the insert command on the view's list.
void RunInsertCommand(CQAPTransferView* view, UINT id);

// Registry of the tools the Extras launchers start, by command id. A launcher whose tool is not
// registered is greyed.
struct TToolRequest {
  UINT command = 0;
  CString listPath;        // the open list's file (empty when it does not exist or is not given)
  CString destination;     // PC-runtime generation: the destination of the list's JT000 command
  BOOL automatic = FALSE;  // PC-runtime generation started from the CompactFlash launcher
  int stripLibraryInfo = 0;
  CString deviceParam, cpuParam, remoteText;  // HDD/CF utility
};
typedef int (*PFN_RUN_TOOL)(const TToolRequest& request);
void RegisterTool(UINT command, PFN_RUN_TOOL run);
void UnregisterTool(UINT command);
BOOL IsToolRegistered(UINT command);
int RunRegisteredTool(const TToolRequest& request);
// The generator a list's scan chooses: a list whose target is the PC runtime (a JT000 line)
// gives the PC-runtime request (command 2083) with the destination of its JT000 line and the
// automatic flag; any other list the CompactFlash request (32800). listPath: the list's file.
TToolRequest ScanGenerateRequest(const CString& listPath);
// The text that says the request's tool is not in this program.
CString MissingToolText(const TToolRequest& request);
// The name the HDD/CF launcher opens the connection editor under.
#define EDITOR_CONNECTION_HDDCF "Connection/HDDCF"

// The launchers of the Extras commands on the view.
void AddToolLaunchers(CQAPTransferView* view);
// TRUE when a Download line of the list file itself (not of its Includes) targets DRAM or RAM.
BOOL ListHasVolatileDownload(const CString& path);
// The HDD/CF launcher: the connection editor in its HDD/CF mode from the [Connection] HDDCF keys;
// on OK the keys are written back and the utility runs. FALSE when cancelled.
BOOL LaunchHDDCFUtility(HWND owner);
BOOL OpenHDDCFConnectionEditor(const TXclRecord& preset, CStringArray& result);
