// The bootstrap-loader transfer object.
#include "controller/btlsession.h"

#include <strings.h>

#include "controller/comdevices.h"
#include "core/globals.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_btl.h"

CBtlSession::~CBtlSession() {
  if (m_Engine) {
    BtlClose(m_Engine);
    m_Engine = nullptr;
    ReconnectComDevices(m_Owner);
  }
}

void CBtlSession::SetResult(int kind) {
  switch (kind) {
    case BTL_RESULT_SUCCESS: m_ResultText.Empty(); break;
    case BTL_RESULT_CONNECTION: m_ResultText.LoadString(IDS_BTL_CONNECTION_ERROR); break;
    case BTL_RESULT_TRANSFER: m_ResultText.LoadString(IDS_BTL_TRANSFER_ERROR); break;
    case BTL_RESULT_CANCELLED: m_ResultText.LoadString(IDS_BTL_CANCELLED); break;
    default: break;  // the text stays
  }
  if (m_Engine) {
    BtlClose(m_Engine);
    m_Engine = nullptr;
    ReconnectComDevices(m_Owner);
  }
}

void CBtlSession::Cancel() {
  m_Data.Cancel = 1;
  m_Cancel = 1;
}

void CBtlSession::ReadTargetInfo() {
  m_Cancel = 0;
  m_Data.Cancel = 0;
  CString folder = g_BinDirectory;
  if (folder.IsEmpty() || (folder.Right(1) != "\\" && folder.Right(1) != "/")) folder += "\\";
  if (BtlFindBootManagerIni(folder).IsEmpty()) {
    CString text;
    AfxFormatString1(text, IDS_BTL_INI_MISSING, folder + "BOOTMGR.INI");
    m_ResultText = text;
    SetResult(BTL_RESULT_KEEP);
    return;
  }
  m_Mode = 0;
  DisconnectComDevices(m_Owner);
  const WORD opened = BtlOpen(m_Data.Port, &m_Engine);
  if (WasCancelled()) return SetResult(BTL_RESULT_CANCELLED);
  if (opened != 0) {
    // 4912: another session holds the engine; this one must not close it.
    if (opened == BTL_ERR_ALREADY_OPEN) m_Engine = nullptr;
    return SetResult(BTL_RESULT_CONNECTION);
  }
  WORD r = BtlReadTargetInfo(m_Data, m_Engine);
  if (WasCancelled()) return SetResult(BTL_RESULT_CANCELLED);
  if (r != 0) {
    m_Data.Baud = 57600;
    r = BtlReadTargetInfo(m_Data, m_Engine);
    if (WasCancelled()) return SetResult(BTL_RESULT_CANCELLED);
    if (r != 0) return SetResult(BTL_RESULT_CONNECTION);
  }
  m_ResultText.Empty();
  // The port closes; the manager's ports stay released for the transfer that follows.
  BtlClose(m_Engine);
}

bool BtlCpuHasNoXInfo(const char* cpuName) {
  return strcasecmp(cpuName, "G799") == 0 || strcasecmp(cpuName, "G699") == 0;
}

void CBtlSession::TransferOperatingSystem() {
  m_Cancel = 0;
  m_Data.Cancel = 0;
  // A file the loader could not take whole is refused with its line before the port is opened.
  CString refusal;
  m_OsFileRefused = !BtlCheckOsFile(m_Data.OsFile, &refusal);
  if (m_OsFileRefused) {
    m_ResultText = refusal;
    return SetResult(BTL_RESULT_KEEP);
  }
  const WORD opened = BtlOpen(m_Data.Port, &m_Engine);
  if (opened == BTL_ERR_ALREADY_OPEN) {
    m_Engine = nullptr;
    return SetResult(BTL_RESULT_TRANSFER);
  }
  // A port that did not open fails the CONNECT step at once.
  if (BtlCpuHasNoXInfo(m_Data.CpuName)) {
    m_Data.Node = 0;
    m_Data.CanBaud = 0;
    m_Data.CanId = 0;
  }
  m_Mode = 1;
  const WORD r = BtlTransferOs(m_Data, m_Engine);
  if (WasCancelled()) return SetResult(BTL_RESULT_CANCELLED);
  SetResult(r != 0 ? BTL_RESULT_TRANSFER : BTL_RESULT_SUCCESS);
}
