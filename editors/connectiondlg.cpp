// The connection editor.
#include "editors/connectiondlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "editors/linetext.h"
#include "editors/propertydlgs.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclparams.h"
#include "resources/dlg_editors.h"

namespace {

// The position in this list is the kind number: the combo index, DetectKind's result, and the
// index into kKindDefaults, kKindSettings and the m_Kind... arrays. A kind added or moved must
// change in all of them alike.
const char* const kKindNames[CONN_KIND_COUNT] = {"Seriell", "Ethernet", "Modem", "CAN",
                                                 "JT000",   "Shared",   "Anwenderspezifisch"};

struct TKindDefaults {
  const char* device;
  const char* cpu;
};
// Texts shown for a kind that has no device text remembered. The last row is empty, and
// KindDefaults also uses it for a kind number out of range.
const TKindDefaults kKindDefaults[CONN_KIND_COUNT] = {
    {"/IF=COM1 /BD=57600 /PA=2 /IT=1", ""},
    {"/IF=TCPIP /SA=1", "/DA=2"},
    {"/IF=MODEM /MO='' /TN='' /IT=40 /RI=60 /MR=INFINITE", "/RT=990"},
    {"/IF=ORUCAN1 /BD=500000 /BI=1598 /CT=10 /MC=10 /IO=900 /IR=10 /SA=1 /CNO=0 /IT=150", "/DA=2"},
    {"/IF=TCPIP /SA=1", "/DA=2 /DAIP=127.0.0.1 /REPO=11160"},
    {"/IF=NB748_1", ""},
    {"", ""},
};

// The settings readers and writers of the kinds, in kind order.
typedef void (CSettingsStore::*PFN_READ_CONN)(TConnectionParams&);
typedef int (CSettingsStore::*PFN_WRITE_CONN)(const TConnectionParams&);
// Pairs of member function pointers, so that one loop or one call serves all kinds:
// (store.*kKindSettings[k].read)(rec) runs the reader of kind k.
const struct {
  PFN_READ_CONN read;
  PFN_WRITE_CONN write;
} kKindSettings[CONN_KIND_COUNT] = {
    {&CSettingsStore::ReadSerialConnection, &CSettingsStore::WriteSerialConnection},
    {&CSettingsStore::ReadEthernetConnection, &CSettingsStore::WriteEthernetConnection},
    {&CSettingsStore::ReadModemConnection, &CSettingsStore::WriteModemConnection},
    {&CSettingsStore::ReadCANConnection, &CSettingsStore::WriteCANConnection},
    {&CSettingsStore::ReadJT000Connection, &CSettingsStore::WriteJT000Connection},
    {&CSettingsStore::ReadSharedConnection, &CSettingsStore::WriteSharedConnection},
    {&CSettingsStore::ReadUserDefinedConnection, &CSettingsStore::WriteUserDefinedConnection},
};

// Also turns away -1, the index of a combo box without a selection.
bool ValidKind(int kind) { return kind >= 0 && kind < CONN_KIND_COUNT; }

// N is deduced from the record's array, so each field is cut to its own size: a text of 10
// characters in a field of 8 keeps its first 7 and the closing zero. A longer text is shortened in
// the settings without a message; the composed line does not pass through here.
template <size_t N>
void CopyField(char (&field)[N], const CString& text) {
  size_t n = std::min(static_cast<size_t>(text.GetLength()), N - 1);
  std::memcpy(field, text.GetString(), n);
  field[n] = 0;
}

// The controls beside the change check boxes, moved into their place in modes 0 and 1.
const int kBesideChangeBoxes[] = {IDC_CONN_DEVICE_LABEL, IDC_CONN_CPU_LABEL, IDC_CONN_ROUTING_LABEL,
                                  IDC_CONN_WAIT_GROUP,   IDC_CONN_WAIT_LABEL, IDC_CONN_CONTINUE};
// Shown in mode 2 only; ArrangeForMode hides them in the other modes.
const int kChangeBoxes[] = {IDC_CONN_CHANGE_KIND,    IDC_CONN_CHANGE_DEVICE, IDC_CONN_CHANGE_CPU,
                            IDC_CONN_CHANGE_ROUTING, IDC_CONN_CHANGE_WAIT,   IDC_CONN_CHANGE_REMOTE};

}  // namespace

CConnectionDlg::CConnectionDlg(CWnd* parent) : CLineEditorDlg(IDD_CONNECTION, HID_CONNECTION, parent) {}

bool CConnectionDlg::FindParameter(const CString& text, LPCTSTR key, CString& value) {
  return FindConnectionParameter(text, key, value);
}

// Works from the value of "/IF=": COM1 to COM8 in either case, the other names in capitals as
// written. Whatever matches none of the tests, such as COM9 or a text without "/IF=", is
// user-defined (6).
int CConnectionDlg::DetectKind(const CString& deviceText, const CString& cpu) {
  CString device = deviceText;
  device.Trim(' ');
  CString value, repo;
  if (!FindParameter(device, "IF", value)) return 6;
  for (int n = 1; n <= 8; ++n) {
    CString com;
    com.Format("COM%d", n);
    if (value.CompareNoCase(com) == 0) return 0;
  }
  if (value == "TCPIP") return FindParameter(cpu, "REPO", repo) ? 4 : 1;
  if (value == "MODEM") return 2;
  if (value.Left(6) == "ORUCAN") return 3;
  if (value.Left(5) == "NB748") return 5;
  return 6;
}

// On false both arguments are left as they were. FindParameter refuses a value without its closing
// quote, so the search for that quote below finds one.
bool CConnectionDlg::TakeRouting(CString& cpu, CString& routing) {
  CString value;
  // Only the item "/CN=" itself: "/CNO=5" is another item.
  int at = cpu.Find("/CN=");
  if (at < 0 || !FindParameter(cpu, "CN", value)) return false;
  // The item and the blank behind it: no double blank is left between its neighbours. A quoted
  // value ends at its closing quote.
  const int start = at + 4;
  // For "/DA=2 /CN='a b' /RT=990" at is 6, start 10 and end 14, the closing quote. The search for
  // the blank starts there, so the one inside the quotes is passed over, the blank at 15 goes with
  // the item, and "/DA=2 /RT=990" remains.
  const int end = start < cpu.GetLength() && cpu[start] == '\'' ? cpu.Find('\'', start + 1) : start;
  int blank = cpu.Find(' ', end);
  // Without a blank behind it the item is the last one: "/DA=2 /CN=5" is cut to "/DA=2 ", and the
  // trim removes the blank that stood in front of the item.
  cpu = blank < 0 ? cpu.Left(at) : cpu.Left(at) + cpu.Mid(blank + 1);
  cpu.Trim(' ');
  routing = value;
  return true;
}

// A typed "/CN=5" with the CPU text "/DA=2" gives "/CN=5 /DA=2": the text holds "CN" in some case,
// so what follows its first "=" is the value. A text without "CN" or without "=" is used whole.
CString CConnectionDlg::MergeRouting(const CString& cpuText, const CString& routing, bool asTaken) {
  CString value = routing;
  CString upper = routing;
  upper.MakeUpper();
  if (asTaken) {
    // TakeRouting returned the value without its quotes; without them here the item would end at
    // the first blank when read again.
    if (value.Find(' ') >= 0) value = "'" + value + "'";
  } else if (upper.Find("CN") >= 0) {
    int eq = routing.Find('=');
    if (eq >= 0) value = routing.Mid(eq + 1);
  }
  CString cpu = cpuText;
  CString ignored;
  // Takes out a "/CN=" item already in the CPU text, so that the new value replaces it instead of
  // standing beside it. Remembered CPU texts can hold one, because OK stores them after the merge.
  TakeRouting(cpu, ignored);
  CString merged = "/CN=" + value + " " + cpu;
  // With an empty CPU text the separating blank would be left at the end.
  merged.TrimRight(' ');
  return merged;
}

// The routing text is emptied for each kind, so a path typed for the previous kind does not carry
// over to the defaults.
void CConnectionDlg::KindDefaults(int kind, CString& device, CString& cpu, CString& routing) {
  if (!ValidKind(kind)) kind = CONN_KIND_COUNT - 1;
  device = kKindDefaults[kind].device;
  cpu = kKindDefaults[kind].cpu;
  routing.Empty();
}

// Reads m_CpuParams as it stands. A routing path still in m_Routing is missing from the line
// unless MergeRoutingIntoCpu ran before.
CString CConnectionDlg::ComposeConnection(bool withRemoteFields) const {
  CString line;
  line.Format("%s \"%s\", \"%s\", \"WT=%s\"", XclKeywordName(XCLK_CONNECTION), m_DeviceParams.GetString(),
              m_CpuParams.GetString(), m_WaitTime.GetString());
  if (m_Continue) line += ", \"C\"";
  if (m_Remote || withRemoteFields) {
    CString remote;
    remote.Format("IP=%s PN=%s", (m_RemoteKind == 1 ? m_IPAddress : m_HostName).GetString(), m_Port.GetString());
    AppendArgument(line, remote);
  }
  return line;
}

// Mode 1 gets an empty line. In mode 2 each argument keeps its place, with NOCHANGE standing for a
// box that is not ticked.
CString CConnectionDlg::Compose() const {
  CString line;
  if (m_Mode == 0) return ComposeConnection();
  if (m_Mode != 2) return line;
  CString wait = "NOCHANGE";
  if (m_ChangeWait) wait.Format("WT=%s", m_WaitTime.GetString());
  CString remote = "NOCHANGE";
  if (m_ChangeRemote) {
    // An empty argument is not the same as NOCHANGE: it is written when the remote box is ticked
    // for change while the remote connection itself is off.
    remote.Empty();
    if (m_Remote) {
      if (m_RemoteKind == 0 && !m_HostName.IsEmpty()) remote = "IP=" + m_HostName;
      if (m_RemoteKind == 1 && m_IPAddress != "0.0.0.0") remote = "IP=" + m_IPAddress;
      if (!m_Port.IsEmpty()) remote += (remote.IsEmpty() ? "" : " ") + CString("PN=") + m_Port;
    }
  }
  // The routing path travels inside the CPU text, so a change of either one writes the CPU
  // argument.
  line.Format("%s \"%s\", \"%s\", \"%s\"%s, \"%s\"", XclKeywordName(XCLK_CONNECTION_CHANGE),
              m_ChangeDevice ? m_DeviceParams.GetString() : "NOCHANGE",
              m_ChangeCpu || m_ChangeRouting ? m_CpuParams.GetString() : "NOCHANGE", wait.GetString(),
              m_Continue ? ", \"C\"" : "", remote.GetString());
  return line;
}

// Loads the texts of all kinds at once, so OnKindChange can switch between them without going back
// to the settings. Modes 0 and 1 call it; in mode 2 the arrays start empty.
void CConnectionDlg::ReadRememberedTexts() {
  CSettingsStore store;
  for (int k = 0; k < CONN_KIND_COUNT; ++k) {
    TConnectionParams rec{};
    (store.*kKindSettings[k].read)(rec);
    m_KindDevice[k] = rec.DeviceParam;
    m_KindCpu[k] = rec.CPUParam;
    m_KindRouting[k] = rec.RoutingParam;
  }
}

// OnOK calls this after the merge, so the stored CPU text already contains the "/CN=" item while
// the routing text is stored beside it.
void CConnectionDlg::StoreTexts(int kind) {
  if (!ValidKind(kind)) return;
  TConnectionParams rec{};
  CopyField(rec.DeviceParam, m_DeviceParams);
  CopyField(rec.CPUParam, m_CpuParams);
  CopyField(rec.RoutingParam, m_Routing);
  CSettingsStore store;
  // A settings file that cannot be written leaves the line composed as usual.
  (store.*kKindSettings[kind].write)(rec);
}

// Runs before the controls are filled, and also without a window, so it works on the members
// alone.
void CConnectionDlg::ApplyOpeningRules() {
  if (m_Mode != 2) {
    ReadRememberedTexts();
    if (m_Kind == -1) m_Kind = 0;
    if (!m_DeviceParams.IsEmpty()) {
      m_DeviceParams.Trim(' ');
      // Has to come before the routing is taken out and the texts are filed, since the line's own
      // texts replace the remembered ones of the kind found here.
      m_Kind = DetectKind(m_DeviceParams, m_CpuParams);
      m_KindDevice[m_Kind] = m_DeviceParams;
      m_KindCpu[m_Kind] = m_CpuParams;
    }
    if (!m_CpuParams.IsEmpty()) {
      m_CpuParams.Trim(' ');
      // TakeRouting changes m_CpuParams in place; ComposedCpu needs the text from before to write
      // an untouched line back unchanged.
      const CString lineCpu = m_CpuParams;
      CString routing;
      if (TakeRouting(m_CpuParams, routing)) {
        m_Routing = routing;
        // Reads m_CpuParams and m_Routing, so both must already hold their split values.
        RememberLineRouting(lineCpu);
      }
    }
    if (m_WaitTime.IsEmpty()) m_WaitTime = "30";
    if (m_Port.IsEmpty()) m_Port = "20000";
  } else {
    // Decided before the CPU box can be cleared below. A line that changes device and CPU with the
    // CPU text "/CN=5" opens with the kind, device and routing boxes ticked and the CPU box clear,
    // as nothing but the path was in it.
    if (m_ChangeDevice && m_ChangeCpu) m_ChangeKind = 1;
    const CString lineCpu = m_CpuParams;
    CString routing;
    if (m_ChangeCpu && TakeRouting(m_CpuParams, routing)) {
      m_Routing = routing;
      RememberLineRouting(lineCpu);
      m_ChangeRouting = 1;
      if (m_CpuParams.IsEmpty()) m_ChangeCpu = 0;
    }
    if (m_Kind == -1) m_Kind = 0;
  }
  if (m_RemoteKind == -1) m_RemoteKind = 0;
  // A blank before a dot would stop the sscanf in DoDataExchange: "10 .1.2.3" would show as
  // 10.0.0.0.
  m_IPAddress.Remove(' ');
  // OnInitDialog calls OnKindChange next, which files the shown texts under m_PreviousKind and
  // then loads those of m_Kind. With both equal the opened texts come straight back; with 0 left
  // here, an Ethernet line's texts would land in the serial slot.
  m_PreviousKind = m_Kind;
  // Opening shows the kind's texts as a kind change does: a blank editor shows the defaults.
  if (m_Mode != 2 && ValidKind(m_Kind) && m_DeviceParams.IsEmpty())
    KindDefaults(m_Kind, m_DeviceParams, m_CpuParams, m_Routing);
}

// The combo needs its entries before the base class exchanges data, or the index of m_Kind would
// select nothing. The opening rules also run first, so that the exchange shows their results.
BOOL CConnectionDlg::OnInitDialog() {
  SetHelpId(m_Mode == 2 ? HID_CONNECTION_CHANGE : HID_CONNECTION);
  HWND combo = ::GetDlgItem(m_hWnd, IDC_CONN_KIND);
  for (const char* name : kKindNames) ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  ApplyOpeningRules();
  CDialog::OnInitDialog();
  ArrangeForMode();
  OnKindChange();
  // The first call uses up m_SkipFirstKindCheck: it enables the fields by the boxes the line set,
  // without copying the kind box onto the others.
  if (m_Mode == 2) ApplyChangeBoxes(true);
  ApplyRemoteRule(false);
  UpdateOK();
  return TRUE;
}

void CConnectionDlg::ArrangeForMode() {
  CString prefix;
  prefix.LoadString(IDS_CONN_CHANGE_PREFIX);
  prefix += " ";
  for (int id : {IDC_CONN_KIND_GROUP, IDC_CONN_REMOTE_GROUP}) {
    CString caption = FieldText(id);
    // The prefix goes in behind the first seven characters of the caption, leaving the start of
    // the text where it was. The other modes drop the leading blanks.
    if (m_Mode == 2)
      caption = caption.Left(7) + prefix + caption.Mid(7).TrimLeft();
    else
      caption.TrimLeft();
    SetDlgItemText(id, caption);
  }
  if (m_Mode == 2) {
    CString title;
    GetWindowText(title);
    SetWindowText(prefix + title);
    for (int id : {IDC_CONN_DEVICE_LABEL, IDC_CONN_CPU_LABEL, IDC_CONN_ROUTING_LABEL, IDC_CONN_WAIT_LABEL})
      SetDlgItemText(id, prefix + FieldText(id));
  } else {
    for (int id : kChangeBoxes) ShowField(id, FALSE);
    for (int id : kBesideChangeBoxes) {
      HWND h = ::GetDlgItem(m_hWnd, id);
      RECT r;
      ::GetWindowRect(h, &r);
      // GetWindowRect gives screen coordinates, but MoveWindow places a child window in the
      // parent's client coordinates.
      POINT tl{r.left, r.top};
      ::ScreenToClient(m_hWnd, &tl);
      ::MoveWindow(h, tl.x - 15, tl.y, r.right - r.left, r.bottom - r.top, TRUE);
    }
  }
  if (m_Mode == 1) {
    for (int id : {IDC_CONN_WAIT_GROUP, IDC_CONN_WAIT_LABEL, IDC_CONN_WAIT, IDC_CONN_WAIT_UNIT, IDC_CONN_CONTINUE})
      ShowField(id, FALSE);
    // Hidden controls keep their rectangles, so the gap can still be measured from the wait group.
    CloseWaitGap();
  }
  // Hides the box only: m_Continue is still exchanged and still composed into the line.
  if (m_HideContinue) ShowField(IDC_CONN_CONTINUE, FALSE);
}

// Without the wait-time group (and the continue box below it) the remote group and the buttons
// move up into its place, and the dialog loses that height.
void CConnectionDlg::CloseWaitGap() {
  auto clientRect = [this](int id) {
    RECT r{};
    HWND h = ::GetDlgItem(m_hWnd, id);
    ::GetWindowRect(h, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ::ScreenToClient(m_hWnd, &tl);
    ::ScreenToClient(m_hWnd, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
  };
  // The distance between the tops of the two groups: with the wait group at 150 and the remote
  // group at 210, everything listed below moves up by 60 and the dialog becomes 60 lower.
  const int gap = clientRect(IDC_CONN_REMOTE_GROUP).top - clientRect(IDC_CONN_WAIT_GROUP).top;
  if (gap <= 0) return;
  for (int id : {IDC_CONN_REMOTE_GROUP, IDC_CONN_CHANGE_REMOTE, IDC_CONN_REMOTE, IDC_CONN_KIND_HOST, IDC_CONN_HOST,
                 IDC_CONN_KIND_IP, IDC_CONN_IP, IDC_CONN_PORT_LABEL, IDC_CONN_PORT, IDOK, IDCANCEL}) {
    const RECT r = clientRect(id);
    ::MoveWindow(::GetDlgItem(m_hWnd, id), r.left, r.top - gap, r.right - r.left, r.bottom - r.top, TRUE);
  }
  // The dialog keeps its place on the screen, so its rectangle is used in screen coordinates
  // without conversion.
  RECT w{};
  ::GetWindowRect(m_hWnd, &w);
  ::MoveWindow(m_hWnd, w.left, w.top, w.right - w.left, w.bottom - w.top - gap, TRUE);
}

void CConnectionDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_CONN_IP, m_AddressCtrl);
  DDX_CBIndex(pDX, IDC_CONN_KIND, m_Kind);
  DDX_Text(pDX, IDC_CONN_DEVICE, m_DeviceParams);
  DDX_Text(pDX, IDC_CONN_CPU, m_CpuParams);
  DDX_Text(pDX, IDC_CONN_ROUTING, m_Routing);
  DDX_Text(pDX, IDC_CONN_WAIT, m_WaitTime);
  DDX_Check(pDX, IDC_CONN_CONTINUE, m_Continue);
  DDX_Check(pDX, IDC_CONN_REMOTE, m_Remote);
  DDX_Radio(pDX, IDC_CONN_KIND_HOST, m_RemoteKind);
  DDX_Text(pDX, IDC_CONN_HOST, m_HostName);
  DDX_Text(pDX, IDC_CONN_PORT, m_Port);
  DDX_Check(pDX, IDC_CONN_CHANGE_KIND, m_ChangeKind);
  DDX_Check(pDX, IDC_CONN_CHANGE_DEVICE, m_ChangeDevice);
  DDX_Check(pDX, IDC_CONN_CHANGE_CPU, m_ChangeCpu);
  DDX_Check(pDX, IDC_CONN_CHANGE_ROUTING, m_ChangeRouting);
  DDX_Check(pDX, IDC_CONN_CHANGE_WAIT, m_ChangeWait);
  DDX_Check(pDX, IDC_CONN_CHANGE_REMOTE, m_ChangeRemote);
  if (pDX->m_bSaveAndValidate) {
    // A blank address field leaves m_IPAddress as it was, so the exchanges done while the dialog
    // is open do not overwrite it with zeros.
    if (!m_AddressCtrl.IsBlank()) {
      BYTE a, b, c, d;
      m_AddressCtrl.GetAddress(a, b, c, d);
      m_IPAddress.Format("%u.%u.%u.%u", a, b, c, d);
    }
  } else if (m_RemoteKind == 1 && !m_IPAddress.IsEmpty()) {
    // Parts that sscanf does not reach stay 0: "10.1" shows as 10.1.0.0.
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(m_IPAddress.GetString(), "%u.%u.%u.%u", &a, &b, &c, &d);
    // A part above 255 (a hand-edited settings file) shows as 255, as the field takes it when typed.
    auto part = [](unsigned v) { return static_cast<BYTE>(std::min(v, 255u)); };
    m_AddressCtrl.SetAddress(part(a), part(b), part(c), part(d));
  }
}

// The CPU and routing fields have no EN_CHANGE entry because UpdateOK does not look at them.
const MessageMap* CConnectionDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(CBN_SELCHANGE, IDC_CONN_KIND, &CConnectionDlg::OnKindChange),
                                  msgmap::Command(IDC_CONN_PROPERTIES, &CConnectionDlg::OnProperties),
                                  msgmap::Control(EN_CHANGE, IDC_CONN_DEVICE, &CConnectionDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_CONN_HOST, &CConnectionDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_CONN_PORT, &CConnectionDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_CONN_WAIT, &CConnectionDlg::UpdateOK),
                                  msgmap::Command(IDC_CONN_REMOTE, &CConnectionDlg::OnRemoteRule),
                                  msgmap::Command(IDC_CONN_KIND_HOST, &CConnectionDlg::OnRemoteRule),
                                  msgmap::Command(IDC_CONN_KIND_IP, &CConnectionDlg::OnRemoteRule),
                                  msgmap::Command(IDC_CONN_CHANGE_KIND, &CConnectionDlg::OnChangeKindBox),
                                  msgmap::Command(IDC_CONN_CHANGE_DEVICE, &CConnectionDlg::OnChangeBoxes),
                                  msgmap::Command(IDC_CONN_CHANGE_CPU, &CConnectionDlg::OnChangeBoxes),
                                  msgmap::Command(IDC_CONN_CHANGE_ROUTING, &CConnectionDlg::OnChangeBoxes),
                                  msgmap::Command(IDC_CONN_CHANGE_WAIT, &CConnectionDlg::OnChangeBoxes),
                                  msgmap::Command(IDC_CONN_CHANGE_REMOTE, &CConnectionDlg::OnChangeBoxes),
                              });
  return &map;
}

void CConnectionDlg::OnKindChange() {
  UpdateData(TRUE);
  // In mode 2 the call from OnInitDialog must not load texts for the kind: the opened line's own
  // texts, even empty ones, stay in the fields.
  if (m_Mode == 2 && m_SkipFirstKindChange) {
    m_SkipFirstKindChange = 0;
    return;
  }
  // The fields still show the texts of the kind being left, so they are filed before the new ones
  // overwrite the members. Switching back brings edits made in this dialog back even before OK.
  if (ValidKind(m_PreviousKind)) {
    m_KindDevice[m_PreviousKind] = m_DeviceParams;
    m_KindCpu[m_PreviousKind] = m_CpuParams;
    m_KindRouting[m_PreviousKind] = m_Routing;
  }
  if (ValidKind(m_Kind)) {
    // The device text alone tells whether a kind has anything remembered; with it empty, a
    // remembered CPU or routing text is passed over for the defaults.
    if (!m_KindDevice[m_Kind].IsEmpty()) {
      m_DeviceParams = m_KindDevice[m_Kind];
      m_CpuParams = m_KindCpu[m_Kind];
      m_Routing = m_KindRouting[m_Kind];
    } else {
      KindDefaults(m_Kind, m_DeviceParams, m_CpuParams, m_Routing);
    }
  }
  // Kind 6, user-defined, has no properties dialog.
  EnableField(IDC_CONN_PROPERTIES, m_Kind >= 0 && m_Kind <= 5 && (m_Mode != 2 || m_ChangeKind));
  m_PreviousKind = m_Kind;
  UpdateData(FALSE);
  UpdateOK();
}

void CConnectionDlg::OnProperties() {
  // Brings typed but not yet exchanged texts into the members, so the properties dialog starts
  // from what the fields show. Anything but OK there leaves the fields and the remembered texts
  // alone.
  UpdateData(TRUE);
  if (!ValidKind(m_Kind)) return;
  if (RunInterfaceProperties(m_Kind, this, m_DeviceParams, m_CpuParams) != IDOK) return;
  m_KindDevice[m_Kind] = m_DeviceParams;
  m_KindCpu[m_Kind] = m_CpuParams;
  UpdateData(FALSE);
  UpdateOK();
}

void CConnectionDlg::OnChangeKindBox() { ApplyChangeBoxes(true); }
void CConnectionDlg::OnChangeBoxes() { ApplyChangeBoxes(false); }

void CConnectionDlg::ApplyChangeBoxes(bool kindBoxClicked) {
  if (m_Mode != 2) return;
  UpdateData(TRUE);
  if (kindBoxClicked) {
    if (m_SkipFirstKindCheck) {
      m_SkipFirstKindCheck = 0;
    } else {
      // A click on the kind box sets the device, CPU and routing boxes to its own state; they can
      // be changed one by one afterwards.
      m_ChangeDevice = m_ChangeCpu = m_ChangeRouting = m_ChangeKind;
      UpdateData(FALSE);
    }
  }
  EnableField(IDC_CONN_KIND, m_ChangeKind);
  EnableField(IDC_CONN_PROPERTIES, m_ChangeKind && m_Kind >= 0 && m_Kind <= 5);
  EnableField(IDC_CONN_DEVICE, m_ChangeDevice);
  EnableField(IDC_CONN_CPU, m_ChangeCpu);
  EnableField(IDC_CONN_ROUTING, m_ChangeRouting);
  EnableField(IDC_CONN_WAIT, m_ChangeWait);
  EnableField(IDC_CONN_WAIT_UNIT, m_ChangeWait);
  EnableField(IDC_CONN_REMOTE, m_ChangeRemote);
  // Clears both the member and the control: ApplyRemoteRule below reads the control, and with the
  // tick left on it would keep the remote fields enabled.
  if (!m_ChangeRemote && m_Remote) {
    m_Remote = 0;
    ::CheckDlgButton(m_hWnd, IDC_CONN_REMOTE, BST_UNCHECKED);
  }
  ApplyRemoteRule(false);
  UpdateOK();
}

void CConnectionDlg::OnRemoteRule() {
  ApplyRemoteRule(true);
  UpdateOK();
}

// Reads the controls, not the members, so it also fits right after a click. Opening and the change
// boxes pass false, which leaves the focus where it is.
void CConnectionDlg::ApplyRemoteRule(bool focus) {
  BOOL on = IsFieldChecked(IDC_CONN_REMOTE);
  BOOL byAddress = IsFieldChecked(IDC_CONN_KIND_IP);
  for (int id : {IDC_CONN_KIND_HOST, IDC_CONN_KIND_IP, IDC_CONN_PORT_LABEL, IDC_CONN_PORT}) EnableField(id, on);
  EnableField(IDC_CONN_HOST, on && !byAddress);
  EnableField(IDC_CONN_IP, on && byAddress);
  if (focus && on) FocusField(byAddress ? IDC_CONN_IP : IDC_CONN_HOST);
}

// Works on the controls, since the EN_CHANGE entries call it without UpdateData. WouldCompose
// applies the same rule to the members; a change here belongs there too. The range of the wait
// time is left to OnOK.
void CConnectionDlg::UpdateOK() {
  BOOL enable;
  if (m_Mode == 2) {
    BOOL wait = IsFieldChecked(IDC_CONN_CHANGE_WAIT);
    BOOL any = IsFieldChecked(IDC_CONN_CHANGE_DEVICE) || IsFieldChecked(IDC_CONN_CHANGE_CPU) ||
               IsFieldChecked(IDC_CONN_CHANGE_ROUTING) || wait || IsFieldChecked(IDC_CONN_CHANGE_REMOTE);
    enable = any && (!wait || !FieldText(IDC_CONN_WAIT).IsEmpty());
  } else {
    // With an IP address chosen the host name may be empty, but the port is needed either way.
    BOOL remoteOk = !IsFieldChecked(IDC_CONN_REMOTE) ||
                    ((!FieldText(IDC_CONN_HOST).IsEmpty() || IsFieldChecked(IDC_CONN_KIND_IP)) &&
                     !FieldText(IDC_CONN_PORT).IsEmpty());
    enable = !FieldText(IDC_CONN_DEVICE).IsEmpty() && !FieldText(IDC_CONN_WAIT).IsEmpty() && remoteOk;
  }
  EnableField(IDOK, enable);
}

bool CConnectionDlg::ValidWaitTime() const {
  // A whole number: "30x" is refused like 4 and 65536.
  if (m_WaitTime.IsEmpty() || m_WaitTime.GetLength() > 9) return false;
  // At most nine digits reach strtol, so the value fits a 32-bit long. Leading zeros are accepted:
  // "00030" counts as 30.
  for (int i = 0; i < m_WaitTime.GetLength(); ++i)
    if (m_WaitTime[i] < '0' || m_WaitTime[i] > '9') return false;
  long v = std::strtol(m_WaitTime.GetString(), nullptr, 10);
  return v >= 5 && v <= 65535;
}

TFieldChecks CConnectionDlg::FieldChecks() const {
  // A null pointer is enough: sizeof does not evaluate its operand, and the limits follow the
  // record's fields if those change size.
  const TConnectionLineParams* rec = nullptr;
  TFieldChecks checks{{IDC_CONN_DEVICE, m_DeviceParams, static_cast<int>(sizeof rec->deviceDescriptor)},
                      {IDC_CONN_CPU, m_CpuParams, 0},
                      {IDC_CONN_ROUTING, m_Routing, 0}};
  // The remote fields are checked only when they go into the line; leftovers in a disabled field
  // do not hold up OK.
  if (m_Remote && (m_Mode != 2 || m_ChangeRemote)) {
    CString item;
    item.Format("IP=%s PN=%s", (m_RemoteKind == 1 ? m_IPAddress : m_HostName).GetString(), m_Port.GetString());
    // The reader ends the host and the port at a blank (the next item, PN=, follows one).
    checks.push_back({IDC_CONN_HOST, m_HostName, 0, "\" "});
    checks.push_back({IDC_CONN_PORT, m_Port, static_cast<int>(sizeof rec->port), "\" "});
    // The whole remote item is one field of the record.
    checks.push_back({m_RemoteKind == 1 ? IDC_CONN_IP : IDC_CONN_HOST, item, static_cast<int>(sizeof rec->routing)});
  }
  return checks;
}

// To be called after TakeRouting and after m_Routing is set: it keeps the halves as opened for
// ComposedCpu to compare with.
void CConnectionDlg::RememberLineRouting(const CString& lineCpu) {
  m_LineHadRouting = true;
  m_LineCpu = lineCpu;
  m_LineCpuRest = m_CpuParams;
  m_LineRouting = m_Routing;
}

// For a line with "/DA=2 /CN=5" the fields show "/DA=2" and "5". Left alone, the text is written
// as it was, with the item at its end; with the CPU text edited to "/DA=3" it becomes "/CN=5
// /DA=3"; with the routing emptied, "/DA=2".
CString CConnectionDlg::ComposedCpu() const {
  const bool routingAsTaken = m_LineHadRouting && m_Routing == m_LineRouting;
  if (routingAsTaken && m_CpuParams == m_LineCpuRest) return m_LineCpu;
  return m_Routing.IsEmpty() ? m_CpuParams : MergeRouting(m_CpuParams, m_Routing, routingAsTaken);
}

// Meant to run once, after the checks. A second run would find the CPU text different from the
// remembered rest and move the "/CN=" item to the front.
void CConnectionDlg::MergeRoutingIntoCpu() { m_CpuParams = ComposedCpu(); }

bool CConnectionDlg::WouldCompose() const {
  bool enabled;
  if (m_Mode == 2) {
    enabled = (m_ChangeDevice || m_ChangeCpu || m_ChangeRouting || m_ChangeWait || m_ChangeRemote) &&
              (!m_ChangeWait || !m_WaitTime.IsEmpty());
  } else {
    bool remoteOk = !m_Remote || ((!m_HostName.IsEmpty() || m_RemoteKind == 1) && !m_Port.IsEmpty());
    enabled = !m_DeviceParams.IsEmpty() && !m_WaitTime.IsEmpty() && remoteOk;
  }
  // The wait time is skipped only in mode 2 with its box off. Mode 1 checks it although the field
  // is hidden; an empty one was set to 30 on opening.
  if (!enabled || (!(m_Mode == 2 && !m_ChangeWait) && !ValidWaitTime()) || !FieldChecksPass(FieldChecks()))
    return false;
  const TConnectionLineParams* rec = nullptr;
  // The limit applies to the merged text, and the length must stay below the field size to leave
  // room for the closing zero.
  return ComposedCpu().GetLength() < static_cast<int>(sizeof rec->cpuDescriptor);
}

void CConnectionDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (!(m_Mode == 2 && !m_ChangeWait) && !ValidWaitTime()) {
    ShowError(IDS_CONN_WAIT_RANGE);
    FocusField(IDC_CONN_WAIT);
    return;
  }
  BYTE a = 0, b = 0, c = 0, d = 0;
  m_AddressCtrl.GetAddress(a, b, c, d);
  m_IPAddress.Format("%u.%u.%u.%u", a, b, c, d);
  if (!RunFieldChecks(FieldChecks())) return;
  const TConnectionLineParams* rec = nullptr;
  // The merged text is tested before m_CpuParams is touched, so a refusal leaves the CPU and
  // routing fields apart for the user to shorten.
  if (!CheckFitsField(IDC_CONN_CPU, ComposedCpu(), static_cast<int>(sizeof rec->cpuDescriptor))) return;
  MergeRoutingIntoCpu();
  SetDlgItemText(IDC_CONN_CPU, m_CpuParams);
  if (m_Mode == 2) {
    // ConnectionChange remembers texts only for a changed device, under the kind that device names.
    if (m_ChangeDevice) StoreTexts(DetectKind(m_DeviceParams, m_CpuParams));
  } else {
    StoreTexts(m_Kind);
  }
  // Composed after the merge, so that the line carries the routing path. In mode 1 this is empty,
  // and the caller uses ComposeConnection instead.
  m_Command = Compose();
  EndDialog(IDOK);
}
