// The program: the application object runs start-up, the message loop and the exit; the process
// returns the exit code's status (its low byte; 255 for a failure whose low byte is 0).
#include "app/qaptransfer.h"
#include "core/globals.h"

int main(int argc, char** argv) {
  SetProcessArguments(argc, argv);
  int code;
  {
    CQAPTransferApp app;
    code = AfxWinMain(app, argc, argv);
  }
  return ExitStatusOfCode(code);
}
