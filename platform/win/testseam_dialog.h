// Test seam: whether a dialog has ended (EndDialog ran) while its window still exists, so a
// script can tell an OK that closed the dialog from one its checks refused.
#pragma once
#include "platform/win/window.h"

namespace wintest {
// TRUE when the dialog has ended or its window is gone.
bool DialogEnded(HWND dlg);
}  // namespace wintest
