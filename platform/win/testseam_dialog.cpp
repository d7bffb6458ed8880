// Test seam: the ended state of a dialog.
#include "platform/win/testseam_dialog.h"

#include "platform/win/internal.h"

namespace wintest {

bool DialogEnded(HWND dlg) {
  bool ended = true;
  RunOnMainThread([&] {
    WinObj* o = LookupObj(dlg);
    ended = !o || o->ended;
  });
  return ended;
}

}  // namespace wintest
