// The answer dispatch: every WM_QAPRESPONSE of a run arrives here on the main thread and is handed
// to the command family that registered its request id (engine/run/registry.h). An answer whose
// step is over is read and dropped by its handler; every reply is read within the length it
// carries.
#include "controller/qapcomlib.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"

LRESULT CILManager::OnQapResponse(WPARAM wParam, LPARAM lParam) {
  DWORD h = static_cast<DWORD>(wParam);
  LPARAM id = lParam;
  TXclAnswerCurrentFn isCurrent = nullptr;
  if (TXclAnswerFn on = FindXclAnswer(id, &isCurrent)) {
    on(*this, h, id, isCurrent ? isCurrent(*this, id) : TRUE);
    return 0;
  }
  // Answers no request of this program waits for are read and dropped.
  QapCom().AnswerData(h, nullptr, 0);
  return 0;
}
