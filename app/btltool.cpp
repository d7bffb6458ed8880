// The bootstrap-loader transfer of the Extras menu: the transfer dialog, run without a parent and
// without preparation; nothing is read back from it.
#include "app/btltool.h"

#include "app/shellcommands.h"
#include "controller/btldialogs.h"

namespace {

int RunBtlTool(const TToolRequest&) {
  CTransferOSBTLModeDlg dialog;
  return static_cast<int>(dialog.DoModal());
}

}  // namespace

void RegisterBtlTool() { RegisterTool(ID_TRANSFER_OS_BTL, &RunBtlTool); }
