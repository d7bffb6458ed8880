/*
 * Walks the communication library's object tree and writes one access code to each device found to
 * use a COM port; the two public functions differ only in that code. The walk covers two lines, a
 * fixed one and the one named by g_CurrentLineName, and opens and closes its own library session.
 */
#include "controller/comdevices.h"
#include <cstring>
#include "controller/controllerconnection.h"
#include "controller/qapcomlib.h"
#include "platform/arrays.h"
#include "platform/topwindows.h"

namespace {

const DWORD kListSize = 1024;

// Device names of a child list: each tab-separated entry begins with a name followed by a blank.
CStringArray DeviceNames(const char* list) {
  CStringArray names;
  CString text(list);
  int pos = 0;
  while (pos < text.GetLength()) {
    int tab = text.Find('\t', pos);
    CString entry = tab < 0 ? text.Mid(pos) : text.Mid(pos, tab - pos);
    int blank = entry.Find(' ');
    // For "DEV1 a\tDEV2 b" the tab is at 6 and the blank at 4, giving "DEV1"; the next pass starts
    // at 7.
    CString name = blank < 0 ? entry : entry.Left(blank);
    if (!name.IsEmpty()) names.Add(name);
    if (tab < 0) break;
    pos = tab + 1;
  }
  return names;
}

void WalkComDevices(HWND window, DWORD access) {
  if (!FindTopLevelWindow("QapManWndx", "QAP Manager", nullptr)) return;
  IQapCom& lib = QapCom();
  lib.Initialize(30, 0, nullptr, 0);
  CString lines[2] = {"@/Qap/LNORU2", "@/Qap/" + g_CurrentLineName};
  for (const CString& linePath : lines) {
    DWORD line = 0;
    if (lib.Link(&line, linePath, window, 0, 0, 0) != 0) continue;
    // The extra zeroed byte keeps the text terminated even when the read fills all 1024 bytes.
    char list[kListSize + 1] = {};
    if (lib.Read(line, QAP_ACC_CHILDREN, nullptr, 0, list, kListSize) != 0 || list[0] == 0) {
      lib.Unlink(line);
      continue;
    }
    CStringArray names = DeviceNames(list);
    for (int i = 0; i < names.GetSize(); ++i) {
      DWORD child = 0;
      if (lib.Link(&child, linePath + "/" + names[i], window, 0, 0, 0) != 0) continue;
      char params[kListSize + 1] = {};
      if (lib.Read(child, QAP_ACC_PARAMETERS, nullptr, 0, params, kListSize) == 0) {
        CString p(params);
        p.MakeUpper();
        // The parameters were made upper case, so "/if=com1" matches too.
        if (p.Find("/IF=COM") >= 0) lib.Write(child, access, nullptr, 0, 0, 0);
      }
      lib.Unlink(child);
    }
    lib.Unlink(line);
  }
  lib.Deinitialize();
}

}  // namespace

void DisconnectComDevices(HWND window) { WalkComDevices(window, QAP_ACC_COMOFF); }

void ReconnectComDevices(HWND window) { WalkComDevices(window, QAP_ACC_COMON); }
