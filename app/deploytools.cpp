// The deployment tools of the tool registry: the remote-install dialog (command 2060, Extras
// menu) and the PC-runtime dialog (command 2083), from the Extras menu and from the start with
// "-GenerateCF" for a list that targets the PC runtime.
#include "app/deploytools.h"

#include "app/remoteinstalldlg.h"
#include "app/shellcommands.h"
#include "engine/commands/deployscanner.h"
#include "generators/jt000dlg.h"

namespace {

int RunPCRuntimeTool(const TToolRequest& request) {
  CXclDeployScanner scanner;
  CJT000GenerateDlg dialog;
  dialog.SetScanner(&scanner);
  dialog.m_CommandList = request.listPath;
  if (request.automatic) {
    // Nobody may be at the screen: the default button generates, the end closes the dialog. A
    // file of the list that cannot be read fails the generation without a question.
    scanner.Configure(nullptr, nullptr, TRUE);
    dialog.m_TargetFolder = request.destination;
    dialog.m_CloseAfterSuccess = TRUE;
  } else if (!request.listPath.IsEmpty()) {
    TDeployTarget target;
    scanner.ScanTarget(request.listPath, target);
    dialog.m_TargetFolder = target.jt000Destination;
  }
  dialog.DoModal();
  return dialog.HasFailed() ? 1 : 0;
}

// The remote-install dialog on the open document's list; it stays open until the user closes it.
int RunRemoteInstallTool(const TToolRequest& request) {
  CGenerateRemoteInstallDlg dialog;
  dialog.m_CommandList = request.listPath;
  dialog.DoModal();
  return 0;
}

}  // namespace

void RegisterDeployTools() {
  RegisterTool(ID_GENERATE_PCRUNTIME, &RunPCRuntimeTool);
  RegisterTool(ID_REMOTE_INSTALL, &RunRemoteInstallTool);
}
