// The variable keywords: reading and writing controller variables.
#include "engine/ctrlstate.h"

int CXCLControllerCommands::DoVariableCommand(CILManager& m, int keywordId, int* commCode) {
  (void)m;
  (void)keywordId;
  (void)commCode;
  return -1;
}

void CXCLControllerCommands::OnVariableAnswer(CILManager& m, DWORD handle, LPARAM id, BOOL current) {
  (void)m;
  (void)id;
  (void)current;
  QapCom().AnswerData(handle, nullptr, 0);
}
