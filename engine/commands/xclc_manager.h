// Command objects that start and stop the outside communication manager and wait for it with a
// 500 ms timer of the owner window.
#pragma once
#include "engine/run/xclcommand.h"

class XCLC_StartQapMan : public CXCLCommand {
public:
  XCLC_StartQapMan(int lineIndex, HWND ownerWindow) : CXCLCommand(lineIndex, ownerWindow) {}
  ~XCLC_StartQapMan() override;
  int Execute() override;
  int Cancel() override;
  void OnTimer();
  BYTE loadLocal = 0;
  CString programFolder;
  // The program chosen and the parameter text it was started with (empty before).
  CString startedProgram, startedArguments;
};

class XCLC_StopQapMan : public CXCLCommand {
public:
  XCLC_StopQapMan(int lineIndex, HWND ownerWindow) : CXCLCommand(lineIndex, ownerWindow) {}
  ~XCLC_StopQapMan() override;
  int Execute() override;
  int Cancel() override;
  void OnTimer();
};
