// The HDD/CF utility.
#include "cfui/hddcfutility.h"

#include <algorithm>

#include <cstring>
#include <vector>

#include "cfui/partitiondlgs.h"
#include "controller/qapcomlib.h"
#include "core/settings.h"
#include "core/ui/uihelpers.h"
#include "platform/byteorder.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cftools.h"

namespace {

const WORD kServiceGroup = 0xFE03;
const BYTE kSubCode = 3;
// Length of each service request: SendService passes 73 bytes whatever the function, so a block
// handed to it must span at least that much.
const DWORD kServiceBlock = 73;
// Bounds the buffer ReadReply allocates, as the length comes from the answer itself: 4096 bytes
// are still read, 4097 are refused.
const DWORD kMostReplyBytes = 4096;
const UINT_PTR kConnectTimer = 1;
const UINT kConnectDelayMs = 500;
const int kWarmStart = 1;
const char* const kCaption = "QAP Transfer";

struct TColumn {
  UINT stringId;
  int width;
};
// The order is a contract: ShowDevicePartitions fills columns 0 to 3 by number, and OnFormat reads
// the letter back from column 0 and the label from column 2.
const TColumn kColumns[] = {
    {IDS_CFT_COLUMN_LETTER, 50}, {IDS_CFT_COLUMN_SIZE_MB, 70}, {IDS_CFT_COLUMN_LABEL, 90}, {IDS_CFT_COLUMN_FREE_MB, 70}};

// The answer's data as the library holds it; FALSE when its length could not be read (the
// answer is then dropped) or it is larger than any reply of these services.
BOOL ReadReply(DWORD handle, std::vector<BYTE>& data) {
  DWORD word = 0, length = 0;
  BYTE info[20] = {};
  if (QapCom().AnswerInfo(handle, &word, &length, info, sizeof info) != 0 || length > kMostReplyBytes) {
    QapCom().AnswerData(handle, nullptr, 0);
    return FALSE;
  }
  data.assign(length, 0);
  // An empty answer counts as readable. It reaches OnReply with length 0, where the missing status
  // bytes keep it from passing as a success.
  QapCom().AnswerData(handle, length ? data.data() : nullptr, length);
  return TRUE;
}

CString Text(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

}  // namespace

CHDDCFUtilityDlg::CHDDCFUtilityDlg(CWnd* parent) : CDialog(IDD_HDDCF_UTILITY, parent), m_Waiting(nullptr) {
  m_nIDHelp = HID_HDDCF_UTILITY;
}

// The busy dialog is a separate window held by a member, so it is destroyed here if it still
// exists.
CHDDCFUtilityDlg::~CHDDCFUtilityDlg() {
  if (::IsWindow(m_Waiting.m_hWnd)) m_Waiting.DestroyWindow();
}

const MessageMap* CHDDCFUtilityDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Message(WM_QAPRESPONSE, &CHDDCFUtilityDlg::OnQapResponse),
      msgmap::Timer(&CHDDCFUtilityDlg::OnTimer),
      msgmap::Control(CBN_SELCHANGE, IDC_HDD_DEVICES, &CHDDCFUtilityDlg::ShowDevicePartitions),
      msgmap::Command(IDC_HDD_FORMAT, &CHDDCFUtilityDlg::OnFormat),
      msgmap::Command(IDC_HDD_EDIT_PARTITIONS, &CHDDCFUtilityDlg::OnEditPartitions),
      msgmap::Notify(LVN_ITEMCHANGED, IDC_HDD_LIST, &CHDDCFUtilityDlg::OnItemChanged),
      msgmap::Help(&CHDDCFUtilityDlg::OnHelpInfo),
  });
  return &map;
}

BOOL CHDDCFUtilityDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Devices.SubclassDlgItem(IDC_HDD_DEVICES, this);
  m_List.SubclassDlgItem(IDC_HDD_LIST, this);
  // Each column at least as wide as its head, so that no head is cut.
  for (size_t i = 0; i < sizeof kColumns / sizeof kColumns[0]; ++i) {
    const int at = m_List.InsertColumn(static_cast<int>(i), Text(kColumns[i].stringId), LVCFMT_LEFT, kColumns[i].width);
    m_List.SetColumnWidth(at, std::max(kColumns[i].width, m_List.GetHeadWidth(at)));
  }
  m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  CSettingsStore store;
  TOptionsGeneral general{};
  store.ReadOptionsGeneral(general);
  // The library is initialized before the connection is set up. The connection and init parameters
  // are read here once, so the caller sets them before the dialog opens.
  QapCom().Initialize(static_cast<DWORD>(general.TimeOut), static_cast<DWORD>(general.RetryTime),
                      m_InitText.IsEmpty() ? nullptr : m_InitText.GetString(), 0);
  m_Initialized = TRUE;
  m_Connection.SetOwnerWindow(m_hWnd);
  m_Connection.SetDeviceParameters(m_DeviceParam);
  m_Connection.SetCpuParameters(m_CpuParam);
  m_Waiting.CreateHidden(this);
  m_Waiting.SetText(Text(IDS_CONNECTING_TARGET));
  // Connecting waits for the timer, so that OnInitDialog can return first instead of connecting
  // from within it.
  SetTimer(kConnectTimer, kConnectDelayMs, nullptr);
  return TRUE;
}

void CHDDCFUtilityDlg::OnTimer(UINT_PTR id) {
  if (id != kConnectTimer) return;
  ShowWaitingDialog();
  // Makes the timer one-shot. It has to go before Connect: the message box in Fail keeps
  // dispatching messages, and a live timer would start a second connect behind it.
  KillTimer(kConnectTimer);
  // A result of 0 only means the connect has begun. Its further steps arrive as WM_QAPRESPONSE and
  // are passed on to OnConnectResponse.
  const DWORD r = m_Connection.Connect();
  if (r != 0) Fail(IDS_CFT_CONNECT_FAILED, CString(std::to_string(r).c_str()));
}

void CHDDCFUtilityDlg::ShowWaitingDialog() {
  if (!::IsWindow(m_Waiting.m_hWnd)) return;
  m_Waiting.CenterWindow(this);
  m_Waiting.ShowWindow(SW_SHOW);
}

void CHDDCFUtilityDlg::HideWaitingDialog() {
  if (::IsWindow(m_Waiting.m_hWnd)) m_Waiting.EndDialog(IDOK);
}

// Ends the whole utility, not just the failed step, so callers should do nothing more after it.
// The busy dialog is hidden first so that it does not stay up beside the message box.
void CHDDCFUtilityDlg::Fail(UINT stringId, LPCTSTR arg) {
  HideWaitingDialog();
  CString text;
  LoadStringWithArgs(text, stringId, arg);
  ::MessageBox(m_hWnd, text, kCaption, MB_OK | MB_ICONERROR);
  EndUtility();
}

void CHDDCFUtilityDlg::EndUtility() {
  // The flag lets Deinitialize run once, even if a cancel follows a failure that has already ended
  // the utility.
  if (m_Initialized) {
    m_Connection.Deinitialize();
    m_Initialized = FALSE;
  }
  EndDialog(IDCANCEL);
}

void CHDDCFUtilityDlg::OnCancel() { EndUtility(); }

// The function must be 10 to 13, as it indexes kCodes directly: 10 picks the first code, 13 the
// last. The code comes back as lParam of WM_QAPRESPONSE and tells OnQapResponse which request was
// answered.
DWORD CHDDCFUtilityDlg::SendService(BYTE function, const BYTE* block) {
  static const LPARAM kCodes[] = {QAPID_SERVICE_10, QAPID_SERVICE_11, QAPID_SERVICE_12, QAPID_CF_INFO};
  const DWORD r = m_Connection.RequestServiceFunction(kServiceGroup, function, kSubCode, block, kServiceBlock, m_hWnd,
                                                      WM_QAPRESPONSE, kCodes[function - 10]);
  // A request the library does not take is a connection error: no answer would ever come.
  if (r != 0) Fail(IDS_CFT_CONNECT_FAILED, CString(std::to_string(r).c_str()));
  return r;
}

CString CHDDCFUtilityDlg::GetState() const {
  switch (m_Wait) {
    case TWait::Connecting: return "Connecting";
    case TWait::ChangingPartitions: return "Changing Partitions";
    case TWait::Warmstart: return "Warmstart";
    case TWait::Nothing: break;
  }
  return CString();
}

void CHDDCFUtilityDlg::StartReading() {
  m_Waiting.SetText(Text(IDS_READING_TARGET_INFO));
  // Replies append to the records, so without this a second reading would list each partition
  // twice.
  m_Answers.ClearRecords();
  const BYTE none[kServiceBlock] = {};
  // Function 13 asks for the service flags. Its reply starts a chain in OnQapResponse where each
  // request waits for the previous answer: with three records, 13, then 10 with first byte 1, then
  // 10 with first byte 2 twice, then the list is shown.
  SendService(13, none);
}

LRESULT CHDDCFUtilityDlg::OnQapResponse(WPARAM wParam, LPARAM code) {
  const DWORD handle = static_cast<DWORD>(wParam);
  if (code >= QAPID_LINE_CREATED && code <= QAPID_CPU_CREATED) {
    const DWORD r = m_Connection.OnConnectResponse(handle, code);
    if (r != 0) Fail(IDS_CFT_CONNECT_FAILED, CString(std::to_string(r).c_str()));
    return 0;
  }
  // The same event means different things depending on m_Wait. While connecting, an error ends the
  // utility; during a warm start, an error leaves the state alone, so a later good event can still
  // start the new reading.
  if (code == QAPID_CPU_EVENT) {
    const DWORD r = QapCom().AnswerData(handle, nullptr, 0);
    if (m_Wait == TWait::Connecting) {
      m_Wait = TWait::Nothing;
      if (r != 0) {
        Fail(IDS_CFT_CONNECT_FAILED, CString(std::to_string(r).c_str()));
        return 0;
      }
      StartReading();
    } else if (m_Wait == TWait::ChangingPartitions) {
      m_Wait = TWait::Nothing;
    } else if (m_Wait == TWait::Warmstart && r == 0) {
      m_Wait = TWait::Nothing;
      StartReading();
    }
    return 0;
  }
  // This answer does not end the warm start; the new reading waits for the CPU event above.
  if (code == QAPID_WARMSTART) {
    QapCom().WriteAnswer(handle);
    return 0;
  }
  // Only the service codes go on to m_Answers. A new service's code must lie in this range, or its
  // answer is dropped here.
  if (code < QAPID_CF_INFO || code > QAPID_SERVICE_11) {
    QapCom().AnswerData(handle, nullptr, 0);
    return 0;
  }
  std::vector<BYTE> reply;
  const BOOL readable = ReadReply(handle, reply);
  switch (m_Answers.OnReply(code, readable, reply.data(), reply.size())) {
    case HDDCF_READ_FIRST: {
      BYTE block[kServiceBlock] = {1};
      SendService(10, block);
      break;
    }
    case HDDCF_READ_NEXT: {
      BYTE block[kServiceBlock] = {2};
      SendService(10, block);
      break;
    }
    case HDDCF_SHOW_LIST:
      HideWaitingDialog();
      FillDeviceList();
      ShowDevicePartitions();
      break;
    case HDDCF_NOT_SUPPORTED:
      Fail(IDS_CF_SERVICE_UNSUPPORTED);
      break;
    case HDDCF_FORMAT_DONE:
      ::MessageBox(m_hWnd, Text(IDS_CFT_FORMAT_DONE), kCaption, MB_OK | MB_ICONINFORMATION);
      StartReading();
      break;
    case HDDCF_FORMAT_FAILED:
      ::MessageBox(m_hWnd, Text(IDS_CF_SERVICE_UNSUPPORTED), kCaption, MB_OK | MB_ICONERROR);
      break;
    case HDDCF_WARMSTART:
      m_Waiting.SetText(Text(IDS_CFT_WARMSTART));
      // Set before the request, so that the CPU event that follows is taken as the end of the warm
      // start.
      m_Wait = TWait::Warmstart;
      m_Connection.RequestCpuState(kWarmStart);
      break;
    case HDDCF_REPARTITION_FAILED:
      // The controller refused: the busy dialog goes, and the user hears of it.
      m_Wait = TWait::Nothing;
      HideWaitingDialog();
      ::MessageBox(m_hWnd, Text(IDS_CF_SERVICE_UNSUPPORTED), kCaption, MB_OK | MB_ICONERROR);
      break;
    case HDDCF_IGNORE:
      break;
  }
  return 0;
}

void CHDDCFUtilityDlg::FillDeviceList() {
  m_Devices.ResetContent();
  for (const TCFPartitionRecord& r : m_Answers.Records()) {
    const CString name = r.Device();
    // One entry per device, though each partition has its own record: two partitions on one device
    // and one on another give two entries.
    if (m_Devices.FindStringExact(-1, name) == CB_ERR) m_Devices.AddString(name);
  }
  // SetCurSel sends no CBN_SELCHANGE, which is why OnQapResponse calls ShowDevicePartitions itself
  // after filling.
  if (m_Devices.GetCount() > 0) m_Devices.SetCurSel(0);
}

void CHDDCFUtilityDlg::ShowDevicePartitions() {
  m_List.DeleteAllItems();
  const int sel = m_Devices.GetCurSel();
  if (sel < 0) return;
  CString device;
  m_Devices.GetLBText(sel, device);
  bool first = true;
  int row = 0;
  for (const TCFPartitionRecord& r : m_Answers.Records()) {
    if (r.Device() != device) continue;
    // The device size is taken from the device's first record: 512-byte sectors times 2048000 give
    // "1000.000 MB". OnEditPartitions later reads this text back, unit included.
    if (first) {
      CString size;
      size.Format("%s MB", HDDCFDeviceSize(r).GetString());
      SetDlgItemText(IDC_HDD_SIZE, size);
      first = false;
    }
    CString letter;
    letter.Format("%c", HDDCFLetter(r));
    m_List.InsertItem(row, letter);
    m_List.SetItemText(row, 1, HDDCFPartitionSize(r));
    m_List.SetItemText(row, 2, r.Label());
    m_List.SetItemText(row, 3, HDDCFFreeSize(r));
    ++row;
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_HDD_FORMAT), m_List.GetSelectedCount() > 0 ? TRUE : FALSE);
}

// Runs for deselection as well as selection, so the button follows the current count rather than
// the notification's contents.
void CHDDCFUtilityDlg::OnItemChanged(NMHDR*, LRESULT*) {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_HDD_FORMAT), m_List.GetSelectedCount() > 0 ? TRUE : FALSE);
}

void CHDDCFUtilityDlg::OnFormat() {
  const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  CPartitionLabelDlg label(this);
  label.m_Letter = m_List.GetItemText(row, 0);
  label.m_Label = m_List.GetItemText(row, 2);
  if (label.DoModal() != IDOK) return;
  CString question;
  LoadStringWithArgs(question, IDS_CFT_FORMAT_QUESTION, label.m_Letter, label.m_Label);
  if (::MessageBox(m_hWnd, question, kCaption, MB_YESNO | MB_ICONWARNING) != IDYES) return;
  BYTE request[kServiceBlock] = {};
  // Bytes 0 to 10 hold the label, cut at 11 characters; byte 11 stays zero from the initializer,
  // and byte 12 is the letter. Label "DATA" on E gives "DATA", eight zeros, then 'E'.
  std::strncpy(reinterpret_cast<char*>(request), label.m_Label.GetString(), 11);
  request[12] = static_cast<BYTE>(label.m_Letter.IsEmpty() ? 0 : label.m_Letter[0]);
  SendService(12, request);
}

void CHDDCFUtilityDlg::OnEditPartitions() {
  // The flag comes from the reply to function 13, so it stays FALSE until a reading has reported
  // it.
  if (!m_Answers.m_PartitionsChangeable) {
    ::MessageBox(m_hWnd, Text(IDS_CFT_NOT_CHANGEABLE), kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  CEditPartitionsDlg edit(this);
  const int sel = m_Devices.GetCurSel();
  if (sel >= 0) m_Devices.GetLBText(sel, edit.m_DeviceName);
  GetDlgItemText(IDC_HDD_SIZE, edit.m_AvailableSize);
  if (edit.DoModal() != IDOK) return;
  m_Waiting.SetText(Text(IDS_CFT_CHANGING_PARTITIONS));
  ShowWaitingDialog();
  // Set before sending, so that a CPU event during the change is not mistaken for a connect or a
  // warm start. The busy dialog stays up until the reply to function 11 decides between warm start
  // and refusal.
  m_Wait = TWait::ChangingPartitions;
  SendService(11, reinterpret_cast<const BYTE*>(&edit.m_Layout));
}

BOOL CHDDCFUtilityDlg::OnHelpInfo(HELPINFO*) {
  ShowHelp(HID_HDDCF_UTILITY);
  return TRUE;
}
