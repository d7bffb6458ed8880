// The six interface property dialogs and the modem enumeration.
#include "editors/propertydlgs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/textutil.h"
#include "editors/linetext.h"
#include "engine/parse/xclline.h"
#include "platform/dynlib.h"
#include "platform/environ.h"
#include "platform/win/commdlg.h"
#include "resources/dlg_editors.h"

namespace {

// The dialogs hold a position in these tables while the connection texts hold the word itself, so
// the order here must match the order in the combo boxes. The ReadFrom methods pass the table
// lengths 8, 5 and 10 as plain numbers; a new entry needs its count raised there too.
const char* const kComPorts[] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
const char* const kSerialBauds[] = {"9600", "19200", "38400", "57600", "115200"};
const char* const kCANBauds[] = {"10000", "20000", "50000", "100000", "125000",
                                 "150000", "250000", "500000", "800000", "1000000"};
// A position in kSerialBauds, counted from 0. It must move when an entry is inserted before it, or
// the default silently becomes another rate.
constexpr int kSerialBaudDefault = 3;  // 57600
constexpr int kCANBaudDefault = 6;     // 250000

// Replaces the content of a combo box with a table. Entries go in by table order because the
// selected index is used directly as a table index, which holds only while the box does not sort
// its entries.
template <size_t N>
void FillCombo(HWND dlg, int id, const char* const (&table)[N]) {
  HWND combo = ::GetDlgItem(dlg, id);
  ::SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (const char* t : table) ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
}

// The word of an index, the default entry's word for an index outside the table.
template <size_t N>
CString WordOr(const char* const (&table)[N], int index, int fallback) {
  LPCTSTR w = WordAt(table, static_cast<int>(N), index);
  return w ? CString(w) : CString(table[fallback]);
}

// An item read as a number; fallback when it is absent.
int NumberItem(const CString& text, LPCTSTR key, int fallback) {
  // The fallback covers an absent item only. An item that is present but holds no number still
  // goes through XclAtoi.
  CString v;
  return FindConnectionParameter(text, key, v) ? XclAtoi(v) : fallback;
}

// -1 marks a member that has not been set. Opening passes all = false and fills just those gaps,
// while the Standard button passes true and overwrites. A line that really states -1 is therefore
// treated like one that lacks the item.
void SetIfUnset(int& value, int dflt, bool all) {
  if (all || value == -1) value = dflt;
}

// Dotted address text <-> the address control's value.
DWORD DottedToValue(const CString& text) {
  CString t = text;
  t.Remove(' ');
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (std::sscanf(t.GetString(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 0;
  return ((a & 0xFF) << 24) | ((b & 0xFF) << 16) | ((c & 0xFF) << 8) | (d & 0xFF);
}

CString ValueToDotted(DWORD v) {
  CString s;
  s.Format("%d.%d.%d.%d", static_cast<int>((v >> 24) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
           static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
  return s;
}

}  // namespace

// Looks up the first "/key=value" item of a connection text. The value is emptied before the
// search, so after false it is empty and not left from an earlier call. Several ReadFrom methods
// rely on this: they pass a member directly, ignore the result, and let SetDefaults fill the empty
// text.
bool FindConnectionParameter(const CString& text, LPCTSTR key, CString& value) {
  value.Empty();
  CString pattern;
  pattern.Format("/%s=", key);
  int at = text.Find(pattern);
  if (at < 0) return false;
  int start = at + pattern.GetLength();
  // A quoted value may contain blanks: in "/MO='Fast Modem' /TN='123'" the key MO yields Fast
  // Modem, without the quotes. If the closing quote is missing, the item counts as absent.
  if (start < text.GetLength() && text[start] == '\'') {
    int close = text.Find('\'', start + 1);
    if (close < 0) return false;
    value = text.Mid(start + 1, close - start - 1);
    return true;
  }
  // An unquoted value runs to the next blank or, for the last item, to the end of the text.
  int blank = text.Find(' ', start);
  value = blank < 0 ? text.Mid(start) : text.Mid(start, blank - start);
  return true;
}

// ---- serial ----------------------------------------------------------------------------------------

CSerialPropertiesDlg::CSerialPropertiesDlg(CWnd* parent) : CEditorDlg(IDD_SERIAL_PROPERTIES, HID_SERIAL_PROPERTIES, parent) {}

// Everything comes from the device text; the second text is not used. A missing port leaves -1,
// which SetDefaults turns into COM1 on opening, while a missing or unlisted baud rate gets the
// default at once.
void CSerialPropertiesDlg::ReadFrom(const CString& device, const CString&) {
  CString v;
  m_Interface = FindConnectionParameter(device, "IF", v) ? IndexOfWord(kComPorts, 8, v, true) : -1;
  m_BaudRate = kSerialBaudDefault;
  if (FindConnectionParameter(device, "BD", v)) {
    int i = IndexOfWord(kSerialBauds, 5, v);
    if (i >= 0) m_BaudRate = i;
  }
  // Parity is also the index of a radio button, so only 0 to 2 can be shown. Anything else becomes
  // 2, even.
  m_Parity = NumberItem(device, "PA", 2);
  if (m_Parity < 0 || m_Parity > 2) m_Parity = 2;
  m_Interval = NumberItem(device, "IT", 1);
}

// Turns the indexes back into words, in the form ReadFrom understands. With the standard values
// the result is "/IF=COM1 /BD=57600 /PA=2 /IT=1". The cpu text is emptied, because this interface
// has no items in it.
void CSerialPropertiesDlg::BuildTexts(CString& device, CString& cpu) const {
  int parity = m_Parity < 0 || m_Parity > 2 ? 2 : m_Parity;
  device.Format("/IF=%s /BD=%s /PA=%d /IT=%d", WordOr(kComPorts, m_Interface, 0).GetString(),
                WordOr(kSerialBauds, m_BaudRate, kSerialBaudDefault).GetString(), parity, m_Interval);
  cpu.Empty();
}

void CSerialPropertiesDlg::SetDefaults(bool all) {
  SetIfUnset(m_Interface, 0, all);
  SetIfUnset(m_BaudRate, kSerialBaudDefault, all);
  SetIfUnset(m_Parity, 2, all);
  // SetIfUnset replaces just -1, so other values outside the three radio buttons are caught here.
  if (m_Parity < 0 || m_Parity > 2) m_Parity = 2;
  SetIfUnset(m_Interval, 1, all);
}

// The boxes are filled and the defaults set before the base call, because that call copies the
// members into the controls. An index cannot be selected in a box that is still empty.
BOOL CSerialPropertiesDlg::OnInitDialog() {
  FillCombo(m_hWnd, IDC_ED_COM_PORT, kComPorts);
  FillCombo(m_hWnd, IDC_ED_BAUD, kSerialBauds);
  SetDefaults(false);
  return CDialog::OnInitDialog();
}

void CSerialPropertiesDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_CBIndex(pDX, IDC_ED_COM_PORT, m_Interface);
  DDX_CBIndex(pDX, IDC_ED_BAUD, m_BaudRate);
  // The buttons in template order: none, odd, even.
  DDX_Radio(pDX, IDC_SER_PARITY_NONE, m_Parity);
  DDX_Text(pDX, IDC_ED_INTERVAL, m_Interval);
}

// The map is built on the first call and shared by all instances of the class. It links to the map
// of CDialog, so messages not listed here are still handled there.
const MessageMap* CSerialPropertiesDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Command(IDC_ED_STANDARD, &CSerialPropertiesDlg::OnStandard)});
  return &map;
}

// The controls are not read first: each value is replaced anyway, and reading could stop at an
// invalid entry.
void CSerialPropertiesDlg::OnStandard() {
  SetDefaults(true);
  UpdateData(FALSE);
}

// ---- Ethernet --------------------------------------------------------------------------------------

CEthernetPropertiesDlg::CEthernetPropertiesDlg(CWnd* parent) : CEditorDlg(IDD_ETHERNET_PROPERTIES, HID_ETHERNET_PROPERTIES, parent) {}

// The station number and the address are optional in the cpu text, and their presence selects the
// radio buttons. For "/DA=3 /DAIP=plc1" the destination is given as 3 and, since plc1 is no IP
// address, the mode is 2 with plc1 as the host name. Without DAIP the mode is 0.
void CEthernetPropertiesDlg::ReadFrom(const CString& device, const CString& cpu) {
  CString v;
  FindConnectionParameter(device, "IF", m_Interface);
  m_Source = NumberItem(device, "SA", 1);
  m_DestMode = FindConnectionParameter(cpu, "DA", v) ? 1 : 0;
  // -1 lets SetDefaults put the standard number 2 into the field, although the automatic choice is
  // selected and the field is disabled.
  m_Dest = m_DestMode ? XclAtoi(v) : -1;
  m_IPAddress.Empty();
  m_HostName.Empty();
  if (!FindConnectionParameter(cpu, "DAIP", v)) {
    m_IPMode = 0;
  } else if (IsValidIPAddress(v)) {
    m_IPMode = 1;
    m_IPAddress = v;
  } else {
    m_IPMode = 2;
    m_HostName = v;
  }
}

void CEthernetPropertiesDlg::BuildTexts(CString& device, CString& cpu) const {
  device.Format("/IF=%s /SA=%d", m_Interface.GetString(), m_Source);
  if (m_IPMode == 1 || m_IPMode == 2) {
    const CString& addr = m_IPMode == 1 ? m_IPAddress : m_HostName;
    if (m_DestMode == 1)
      cpu.Format("/DA=%d /DAIP=%s", m_Dest, addr.GetString());
    else
      cpu.Format("/DAIP=%s", addr.GetString());
  } else {
    // No address was given, so the number is the only thing that identifies the target. OnOK
    // refuses the case where both choices are automatic, so the number was given when the dialog
    // closed with OK.
    cpu.Format("/DA=%d", m_Dest);
  }
}

void CEthernetPropertiesDlg::SetDefaults(bool all) {
  if (all || m_Interface.IsEmpty()) m_Interface = "TCPIP";
  SetIfUnset(m_Source, 1, all);
  SetIfUnset(m_DestMode, 1, all);
  SetIfUnset(m_Dest, 2, all);
  SetIfUnset(m_IPMode, 0, all);
  if (all) m_HostName.Empty();
}

BOOL CEthernetPropertiesDlg::OnInitDialog() {
  SetDefaults(false);
  return CDialog::OnInitDialog();
}

void CEthernetPropertiesDlg::DoDataExchange(CDataExchange* pDX) {
  // Attaches the address control to its window, which must happen before the calls on
  // m_AddressCtrl further down.
  DDX_Control(pDX, IDC_ETH_IP, m_AddressCtrl);
  DDX_Text(pDX, IDC_ED_INTERFACE, m_Interface);
  DDX_Text(pDX, IDC_ETH_SOURCE, m_Source);
  // The member receives the position in the button group that starts with this id: 0 for
  // automatic, 1 for given.
  DDX_Radio(pDX, IDC_ETH_DEST_AUTO, m_DestMode);
  DDX_Text(pDX, IDC_ETH_DEST, m_Dest);
  DDX_Radio(pDX, IDC_ETH_IP_AUTO, m_IPMode);
  DDX_Text(pDX, IDC_ETH_HOST, m_HostName);
  // The address is exchanged in the loading direction only; OnOK reads it back. An empty member
  // clears the field, since converting it would show 0.0.0.0.
  if (!pDX->m_bSaveAndValidate) {
    if (m_IPAddress.IsEmpty())
      m_AddressCtrl.ClearAddress();
    else
      m_AddressCtrl.SetAddress(DottedToValue(m_IPAddress));
  }
}

void CEthernetPropertiesDlg::OnDataLoaded() { UpdateControls(); }

const MessageMap* CEthernetPropertiesDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_ED_STANDARD, &CEthernetPropertiesDlg::OnStandard),
                                  msgmap::Command(IDC_ETH_DEST_AUTO, &CEthernetPropertiesDlg::UpdateControls),
                                  msgmap::Command(IDC_ETH_DEST_GIVEN, &CEthernetPropertiesDlg::OnDestGiven),
                                  msgmap::Command(IDC_ETH_IP_AUTO, &CEthernetPropertiesDlg::UpdateControls),
                                  msgmap::Command(IDC_ETH_IP_GIVEN, &CEthernetPropertiesDlg::OnIPGiven),
                                  msgmap::Command(IDC_ETH_HOST_GIVEN, &CEthernetPropertiesDlg::OnHostGiven),
                                  msgmap::Control(EN_CHANGE, IDC_ED_INTERFACE, &CEthernetPropertiesDlg::UpdateControls),
                                  msgmap::Control(EN_CHANGE, IDC_ETH_HOST, &CEthernetPropertiesDlg::UpdateControls),
                              });
  return &map;
}

// Reads the controls and not the members, because the members change only with UpdateData and
// would lag behind clicks and typing. OK needs an interface name and, if the host choice is
// selected, a host name too.
void CEthernetPropertiesDlg::UpdateControls() {
  BOOL destGiven = IsFieldChecked(IDC_ETH_DEST_GIVEN);
  BOOL ipGiven = IsFieldChecked(IDC_ETH_IP_GIVEN);
  BOOL hostGiven = IsFieldChecked(IDC_ETH_HOST_GIVEN);
  EnableField(IDC_ETH_DEST, destGiven);
  EnableField(IDC_ETH_IP, ipGiven);
  EnableField(IDC_ETH_HOST, hostGiven);
  EnableField(IDOK, !FieldText(IDC_ED_INTERFACE).IsEmpty() && (!hostGiven || !FieldText(IDC_ETH_HOST).IsEmpty()));
}

// The field must be enabled before it gets the focus, since a disabled window cannot take keyboard
// input. The other two handlers of this kind keep the same order.
void CEthernetPropertiesDlg::OnDestGiven() {
  UpdateControls();
  FocusField(IDC_ETH_DEST);
}

void CEthernetPropertiesDlg::OnIPGiven() {
  UpdateControls();
  FocusField(IDC_ETH_IP);
}

void CEthernetPropertiesDlg::OnHostGiven() {
  UpdateControls();
  FocusField(IDC_ETH_HOST);
}

void CEthernetPropertiesDlg::OnStandard() {
  SetDefaults(true);
  UpdateData(FALSE);
}

void CEthernetPropertiesDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // With both choices automatic the cpu text would name no target at all, so the dialog stays open
  // with a message.
  if (m_DestMode == 0 && m_IPMode == 0) {
    ShowError(IDS_ETH_NEEDS_ADDRESS);
    return;
  }
  // The control's value is stored in every mode. BuildTexts writes it only in mode 1, so it has no
  // effect when a host name or the automatic choice is selected.
  DWORD v = 0;
  m_AddressCtrl.GetAddress(v);
  m_IPAddress = ValueToDotted(v);
  EndDialog(IDOK);
}

// ---- modem -----------------------------------------------------------------------------------------

CModemPropertiesDlg::CModemPropertiesDlg(CWnd* parent) : CEditorDlg(IDD_MODEM_PROPERTIES, HID_MODEM_PROPERTIES, parent) {}

// The response time RT is the one item from the cpu text; the rest come from the device text.
// Missing texts end up empty and missing numbers get their standard values here.
void CModemPropertiesDlg::ReadFrom(const CString& device, const CString& cpu) {
  CString v;
  FindConnectionParameter(device, "IF", m_Interface);
  FindConnectionParameter(device, "MO", m_Modem);
  FindConnectionParameter(device, "TN", m_Phone);
  m_Interval = NumberItem(device, "IT", 40);
  m_Response = NumberItem(cpu, "RT", 990);
  m_RetryInterval = NumberItem(device, "RI", 60);
  // A missing or empty MR leaves -1, which SetDefaults turns into 0, endless retries. Another
  // value than INFINITE is kept as text in m_RetryCount, without a conversion to a number.
  m_RetryMode = -1;
  m_RetryCount.Empty();
  if (FindConnectionParameter(device, "MR", v) && !v.IsEmpty()) {
    if (v.CompareNoCase("INFINITE") == 0) {
      m_RetryMode = 0;
    } else {
      m_RetryMode = 1;
      m_RetryCount = v;
    }
  }
}

// Modem name and phone number are quoted because they may contain blanks, at which an unquoted
// value would end. With the standard values the text is "/IF=MODEM /MO='' /TN='' /IT=40 /RI=60
// /MR=INFINITE". The count is written only in mode 1, just as it was typed.
void CModemPropertiesDlg::BuildTexts(CString& device, CString& cpu) const {
  device.Format("/IF=%s /MO='%s' /TN='%s' /IT=%d /RI=%d /MR=%s", m_Interface.GetString(), m_Modem.GetString(),
                m_Phone.GetString(), m_Interval, m_RetryInterval,
                m_RetryMode == 1 ? m_RetryCount.GetString() : "INFINITE");
  cpu.Format("/RT=%d", m_Response);
}

void CModemPropertiesDlg::SetDefaults(bool all) {
  if (all || m_Interface.IsEmpty()) m_Interface = "MODEM";
  if (all) {
    m_Modem.Empty();
    m_Phone.Empty();
    m_RetryCount.Empty();
  }
  SetIfUnset(m_Interval, 40, all);
  SetIfUnset(m_Response, 990, all);
  SetIfUnset(m_RetryInterval, 60, all);
  SetIfUnset(m_RetryMode, 0, all);
}

// Fills names with the modems known to the Remote Access Service, without duplicates. Returns 0 on
// success, also when there are no devices, 1 when the library is absent or does not load, 2 when
// it lacks the function, and 3 when the enumeration fails. The list is emptied first, so it is
// empty after an error.
int EnumerateModems(CStringArray& names) {
  names.RemoveAll();
  char folder[MAX_PATH] = {0};
  // The full path selects the library of the system folder, without going through the usual DLL
  // search order.
  GetSystemDirectory(folder, sizeof folder);
  CString path;
  path.Format("%s\\rasapi32.dll", folder);
  if (!LibraryFileExists(path)) return 1;
  CLibrary library(LoadLibrary(path));
  if (!library) return 1;
  // The handle is only borrowed from library, so the function pointer obtained from it is used
  // while library is still in scope.
  HMODULE lib = library.Get();
  // Must match the ANSI structure of the service byte for byte. The members take 4 + 17 + 129 =
  // 150 bytes, and alignment to 4 rounds this up to 152, which the assertion below checks.
  struct RasDevInfo {
    DWORD dwSize;
    char szDeviceType[17];
    char szDeviceName[129];
  };
  static_assert(sizeof(RasDevInfo) == 152, "one entry is 152 bytes");
  typedef DWORD (*PFN_ENUM)(RasDevInfo*, DWORD*, DWORD*);
  auto enumerate = reinterpret_cast<PFN_ENUM>(GetProcAddress(lib, "RasEnumDevicesA"));
  if (!enumerate) return 2;
  DWORD bytes = 0, count = 0;
  // Called without a buffer, the function just reports the size and count needed. Its return value
  // is an error code even when that works, so the two numbers are tested instead.
  enumerate(nullptr, &bytes, &count);
  if (bytes == 0 || count == 0) return 0;
  // Room for whole entries only, and never fewer than the count reported.
  size_t entries = std::max<size_t>(count, bytes / sizeof(RasDevInfo));
  // If 400 bytes and 2 devices are reported, 400 / 152 gives 2 entries, and bytes is then set to
  // 304. The entries start out zeroed.
  std::vector<RasDevInfo> buffer(entries);
  // The service reads the size from the first entry to recognise the structure's layout, so it
  // must be set before the call.
  buffer[0].dwSize = sizeof(RasDevInfo);
  bytes = static_cast<DWORD>(entries * sizeof(RasDevInfo));
  DWORD got = 0;
  if (enumerate(buffer.data(), &bytes, &got) != 0) return 3;
  // The loop below must not run past the buffer, whatever count the second call reports.
  got = std::min<DWORD>(got, static_cast<DWORD>(entries));
  for (DWORD i = 0; i < got; ++i) {
    RasDevInfo& e = buffer[i];
    // Forces an end into both texts, so that building a CString from them cannot read beyond the
    // array.
    e.szDeviceType[sizeof e.szDeviceType - 1] = 0;
    e.szDeviceName[sizeof e.szDeviceName - 1] = 0;
    // The service also lists other kinds of device, such as VPN ports, which are left out here.
    if (CString(e.szDeviceType).CompareNoCase("modem") != 0) continue;
    CString name(e.szDeviceName);
    bool known = false;
    for (int k = 0; k < names.GetSize() && !known; ++k) known = names[k] == name;
    if (!known) names.Add(name);
  }
  return 0;
}

// Rebuilds the list from the installed modems while keeping the current choice. The result is
// false only when the library is missing; for the other failures the list just holds the kept
// name, if there is one.
bool CModemPropertiesDlg::FillModemList() {
  CWaitCursor busy;
  // Must be read before ResetContent, which removes the selection. The text on screen takes
  // precedence over the member, which may be older than the user's last choice.
  CString keep = FieldText(IDC_MOD_MODEM);
  if (keep.IsEmpty()) keep = m_Modem;
  m_ModemList.ResetContent();
  CStringArray names;
  int rc = EnumerateModems(names);
  if (rc == 1) ShowError(IDS_RAS_LIBRARY_MISSING);
  for (int i = 0; i < names.GetSize(); ++i) m_ModemList.AddString(names[i]);
  if (!keep.IsEmpty()) {
    // The text the line names stays selectable even when no such device is installed here.
    int at = m_ModemList.FindStringExact(-1, keep);
    if (at < 0) at = m_ModemList.AddString(keep);
    m_ModemList.SetCurSel(at);
  }
  // Sets the horizontal scroll range to the widest name plus a margin of 10 pixels, so a name 230
  // pixels wide gives 240. Without it, long names could not be scrolled into view.
  int widest = 0;
  for (int i = 0; i < m_ModemList.GetCount(); ++i) {
    CString name;
    m_ModemList.GetLBText(i, name);
    widest = std::max(widest, static_cast<int>(GetTextExtent(m_ModemList.m_hWnd, name).cx));
  }
  m_ModemList.SetHorizontalExtent(static_cast<UINT>(widest + 10));
  return rc != 1;
}

// The order matters. The base call attaches m_ModemList, which FillModemList needs, but at that
// time the list has no entries to select. Hence the second UpdateData after filling, and the tip
// last, since it shows the selected text.
BOOL CModemPropertiesDlg::OnInitDialog() {
  SetDefaults(false);
  CDialog::OnInitDialog();
  m_Tip.Create(this);
  m_Tip.SetMaxTipWidth(32767);
  // The tip appears after the mouse has rested for 1000 milliseconds.
  m_Tip.SetDelayTime(TTDT_INITIAL, 1000);
  FillModemList();
  UpdateData(FALSE);
  UpdateModemTip();
  return TRUE;
}

void CModemPropertiesDlg::UpdateModemTip() {
  // The tip shows the whole name, which may be cut off in the box. The window test skips calls
  // that come before OnInitDialog has created the tip.
  if (m_Tip.m_hWnd) m_Tip.AddTool(&m_ModemList, FieldText(IDC_MOD_MODEM));
}

// A quote inside a text would end the value early when it is read back: "/MO='A'B'" would yield
// just A. The check comes after UpdateData because it tests the members.
void CModemPropertiesDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Both texts stand in single quotes in the device text.
  if (!CheckNoDelimiter(IDC_MOD_MODEM, m_Modem, '\'') || !CheckNoDelimiter(IDC_MOD_PHONE, m_Phone, '\'')) return;
  EndDialog(IDOK);
}

void CModemPropertiesDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_MOD_MODEM, m_ModemList);
  DDX_Text(pDX, IDC_ED_INTERFACE, m_Interface);
  DDX_CBString(pDX, IDC_MOD_MODEM, m_Modem);
  DDX_Text(pDX, IDC_MOD_PHONE, m_Phone);
  DDX_Text(pDX, IDC_ED_INTERVAL, m_Interval);
  DDX_Text(pDX, IDC_MOD_RESPONSE, m_Response);
  DDX_Text(pDX, IDC_MOD_RETRY_INTERVAL, m_RetryInterval);
  // 0 is endless and 1 is counted, the two values BuildTexts distinguishes.
  DDX_Radio(pDX, IDC_MOD_RETRY_INFINITE, m_RetryMode);
  DDX_Text(pDX, IDC_MOD_RETRY_COUNT, m_RetryCount);
}

void CModemPropertiesDlg::OnDataLoaded() { UpdateControls(); }

const MessageMap* CModemPropertiesDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_ED_STANDARD, &CModemPropertiesDlg::OnStandard),
                                  msgmap::Command(IDC_MOD_RETRY_INFINITE, &CModemPropertiesDlg::UpdateControls),
                                  msgmap::Command(IDC_MOD_RETRY_COUNTED, &CModemPropertiesDlg::OnCounted),
                                  msgmap::Control(CBN_SELCHANGE, IDC_MOD_MODEM, &CModemPropertiesDlg::UpdateModemTip),
                              });
  return &map;
}

void CModemPropertiesDlg::UpdateControls() { EnableField(IDC_MOD_RETRY_COUNT, IsFieldChecked(IDC_MOD_RETRY_COUNTED)); }

void CModemPropertiesDlg::OnCounted() {
  UpdateControls();
  FocusField(IDC_MOD_RETRY_COUNT);
}

// The first UpdateData clears the old modem on screen; otherwise FillModemList, which prefers the
// screen text, would keep it. Filling resets the list, so the members are written to the controls
// again and the tip follows last.
void CModemPropertiesDlg::OnStandard() {
  SetDefaults(true);
  UpdateData(FALSE);
  FillModemList();
  UpdateData(FALSE);
  UpdateModemTip();
}

// ---- CAN -------------------------------------------------------------------------------------------

CCANPropertiesDlg::CCANPropertiesDlg(CWnd* parent) : CEditorDlg(IDD_CAN_PROPERTIES, HID_CAN_PROPERTIES, parent) {}

// Only the destination DA comes from the cpu text. A baud rate that is missing or not in the table
// becomes 250000, and the other numbers get the same standard values that SetDefaults uses; change
// both places together.
void CCANPropertiesDlg::ReadFrom(const CString& device, const CString& cpu) {
  CString v;
  FindConnectionParameter(device, "IF", m_Interface);
  m_BaudRate = kCANBaudDefault;
  if (FindConnectionParameter(device, "BD", v)) {
    int i = IndexOfWord(kCANBauds, 10, v);
    if (i >= 0) m_BaudRate = i;
  }
  m_BaseId = NumberItem(device, "BI", 1598);
  m_CycleTime = NumberItem(device, "CT", 10);
  m_MessageCount = NumberItem(device, "MC", 10);
  m_IOPort = NumberItem(device, "IO", 900);
  m_Interrupt = NumberItem(device, "IR", 10);
  m_Source = NumberItem(device, "SA", 1);
  m_Dest = NumberItem(cpu, "DA", 2);
  m_Controller = NumberItem(device, "CNO", 0);
  m_Interval = NumberItem(device, "IT", 150);
}

void CCANPropertiesDlg::BuildTexts(CString& device, CString& cpu) const {
  device.Format("/IF=%s /BD=%s /BI=%d /CT=%d /MC=%d /IO=%d /IR=%d /SA=%d /CNO=%d /IT=%d", m_Interface.GetString(),
                WordOr(kCANBauds, m_BaudRate, kCANBaudDefault).GetString(), m_BaseId, m_CycleTime, m_MessageCount,
                m_IOPort, m_Interrupt, m_Source, m_Controller, m_Interval);
  // The blank at the end does no harm on reading, because an unquoted value ends at a blank:
  // "/DA=2 " yields 2.
  cpu.Format("/DA=%d ", m_Dest);
}

void CCANPropertiesDlg::SetDefaults(bool all) {
  if (all || m_Interface.IsEmpty()) m_Interface = "ORUCAN1";
  SetIfUnset(m_BaudRate, kCANBaudDefault, all);
  SetIfUnset(m_BaseId, 1598, all);
  SetIfUnset(m_CycleTime, 10, all);
  SetIfUnset(m_MessageCount, 10, all);
  SetIfUnset(m_IOPort, 900, all);
  SetIfUnset(m_Interrupt, 10, all);
  SetIfUnset(m_Source, 1, all);
  SetIfUnset(m_Dest, 2, all);
  SetIfUnset(m_Controller, 0, all);
  SetIfUnset(m_Interval, 150, all);
}

// The rates must be in the box before the base call selects the entry at m_BaudRate.
BOOL CCANPropertiesDlg::OnInitDialog() {
  FillCombo(m_hWnd, IDC_ED_BAUD, kCANBauds);
  SetDefaults(false);
  return CDialog::OnInitDialog();
}

void CCANPropertiesDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_ED_INTERFACE, m_Interface);
  DDX_CBIndex(pDX, IDC_ED_BAUD, m_BaudRate);
  DDX_Text(pDX, IDC_CAN_BASE_ID, m_BaseId);
  DDX_Text(pDX, IDC_CAN_CYCLE, m_CycleTime);
  DDX_Text(pDX, IDC_CAN_MESSAGES, m_MessageCount);
  DDX_Text(pDX, IDC_CAN_IO_PORT, m_IOPort);
  DDX_Text(pDX, IDC_CAN_IRQ, m_Interrupt);
  DDX_Text(pDX, IDC_CAN_SOURCE, m_Source);
  DDX_Text(pDX, IDC_CAN_DEST, m_Dest);
  DDX_Text(pDX, IDC_CAN_CONTROLLER, m_Controller);
  DDX_Text(pDX, IDC_ED_INTERVAL, m_Interval);
}

void CCANPropertiesDlg::OnDataLoaded() { UpdateControls(); }

const MessageMap* CCANPropertiesDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_ED_STANDARD, &CCANPropertiesDlg::OnStandard),
                                  msgmap::Control(EN_CHANGE, IDC_ED_INTERFACE, &CCANPropertiesDlg::UpdateControls),
                              });
  return &map;
}

// BuildTexts always writes the IF item, so OK stays disabled while its name is empty.
void CCANPropertiesDlg::UpdateControls() { EnableField(IDOK, !FieldText(IDC_ED_INTERFACE).IsEmpty()); }

void CCANPropertiesDlg::OnStandard() {
  SetDefaults(true);
  UpdateData(FALSE);
}

// ---- PC runtime ------------------------------------------------------------------------------------

CJT000PropertiesDlg::CJT000PropertiesDlg(CWnd* parent) : CEditorDlg(IDD_JT000_PROPERTIES, HID_JT000_PROPERTIES, parent) {}

// The loopback address selects the internal connection, another address the external one. Without
// DAIP the mode stays -1, and SetDefaults makes it 0, internal.
void CJT000PropertiesDlg::ReadFrom(const CString& device, const CString& cpu) {
  CString v;
  FindConnectionParameter(device, "IF", m_Interface);
  // This name is not offered to the user: emptied here, it is replaced by TCPIP in SetDefaults
  // when the dialog opens.
  if (m_Interface.CompareNoCase("NUWIN") == 0) m_Interface.Empty();
  m_Source = NumberItem(device, "SA", 1);
  m_Dest = NumberItem(cpu, "DA", 2);
  if (FindConnectionParameter(cpu, "DAIP", v)) {
    m_Connection = v == "127.0.0.1" ? 0 : 1;
    m_IPAddress = v;
  } else {
    m_Connection = -1;
    m_IPAddress = "127.0.0.1";
  }
  m_RemotePort = NumberItem(cpu, "REPO", 11160);
}

void CJT000PropertiesDlg::BuildTexts(CString& device, CString& cpu) const {
  device.Format("/IF=%s /SA=%d", m_Interface.GetString(), m_Source);
  CString address = m_Connection == 1 ? m_IPAddress : CString("127.0.0.1");
  cpu.Format("/DA=%d /DAIP=%s /REPO=%d", m_Dest, address.GetString(), m_RemotePort);
}

void CJT000PropertiesDlg::SetDefaults(bool all) {
  if (all || m_Interface.IsEmpty() || m_Interface.CompareNoCase("NUWIN") == 0) m_Interface = "TCPIP";
  SetIfUnset(m_Source, 1, all);
  SetIfUnset(m_Dest, 2, all);
  SetIfUnset(m_Connection, 0, all);
  // Fills an empty address only, even for the Standard button, so an address already stored
  // survives it.
  if (m_IPAddress.IsEmpty()) m_IPAddress = "192.168.0.1";
  // The fixed false makes even the Standard button leave a port other than -1 alone.
  SetIfUnset(m_RemotePort, 11160, false);
}

BOOL CJT000PropertiesDlg::OnInitDialog() {
  SetDefaults(false);
  m_AddressShown = false;
  return CDialog::OnInitDialog();
}

void CJT000PropertiesDlg::DoDataExchange(CDataExchange* pDX) {
  // Only attaches the control. Its content is handled elsewhere: OnConnectionClicked writes it and
  // OnOK reads it.
  DDX_Control(pDX, IDC_JTP_IP, m_AddressCtrl);
  DDX_Text(pDX, IDC_ED_INTERFACE, m_Interface);
  DDX_Text(pDX, IDC_JTP_SOURCE, m_Source);
  DDX_Text(pDX, IDC_JTP_DEST, m_Dest);
  DDX_Radio(pDX, IDC_JTP_INTERNAL, m_Connection);
  DDX_Text(pDX, IDC_JTP_REMOTE_PORT, m_RemotePort);
}

void CJT000PropertiesDlg::OnDataLoaded() { OnConnectionClicked(); }

const MessageMap* CJT000PropertiesDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_ED_STANDARD, &CJT000PropertiesDlg::OnStandard),
                                  msgmap::Command(IDC_JTP_INTERNAL, &CJT000PropertiesDlg::OnConnectionClicked),
                                  msgmap::Command(IDC_JTP_EXTERNAL, &CJT000PropertiesDlg::OnConnectionClicked),
                                  msgmap::Control(EN_CHANGE, IDC_ED_INTERFACE, &CJT000PropertiesDlg::UpdateControls),
                              });
  return &map;
}

void CJT000PropertiesDlg::OnConnectionClicked() {
  BOOL external = IsFieldChecked(IDC_JTP_EXTERNAL);
  // Leaving the external address: keep what was typed there for a way back. Only a field that
  // shows that address is read: at opening it is still blank, and the stored address stays.
  if (!external && m_AddressShown) {
    DWORD v = 0;
    m_AddressCtrl.GetAddress(v);
    m_IPAddress = ValueToDotted(v);
  }
  m_AddressCtrl.SetAddress(DottedToValue(external ? m_IPAddress : CString("127.0.0.1")));
  m_AddressCtrl.EnableWindow(external);
  // Records what the field now shows, so that the next click knows whether its content is an
  // external address worth keeping.
  m_AddressShown = external != FALSE;
  UpdateControls();
}

void CJT000PropertiesDlg::UpdateControls() { EnableField(IDOK, !FieldText(IDC_ED_INTERFACE).IsEmpty()); }

// Reads just the port from the screen and not all fields with UpdateData, so an invalid entry
// elsewhere cannot stop the reset. Text that is no number gives port 0.
void CJT000PropertiesDlg::OnStandard() {
  // The remote port is the one field "Standard" leaves as typed.
  m_RemotePort = static_cast<int>(::GetDlgItemInt(m_hWnd, IDC_JTP_REMOTE_PORT, nullptr, FALSE));
  int port = m_RemotePort;
  SetDefaults(true);
  m_RemotePort = port;
  UpdateData(FALSE);
}

void CJT000PropertiesDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  DWORD v = 0;
  m_AddressCtrl.GetAddress(v);
  m_IPAddress = ValueToDotted(v);
  EndDialog(IDOK);
}

// ---- shared ----------------------------------------------------------------------------------------

CSharedPropertiesDlg::CSharedPropertiesDlg(CWnd* parent) : CEditorDlg(IDD_SHARED_PROPERTIES, HID_SHARED_PROPERTIES, parent) {}

// The interface name is the only setting. When it is missing, m_Interface is empty and SetDefaults
// supplies the standard name on opening.
void CSharedPropertiesDlg::ReadFrom(const CString& device, const CString&) {
  FindConnectionParameter(device, "IF", m_Interface);
}

// The cpu text is emptied, so items left from another kind of interface do not remain in it.
void CSharedPropertiesDlg::BuildTexts(CString& device, CString& cpu) const {
  device.Format("/IF=%s", m_Interface.GetString());
  cpu.Empty();
}

void CSharedPropertiesDlg::SetDefaults(bool all) {
  if (all || m_Interface.IsEmpty()) m_Interface = "NB748_1";
}

BOOL CSharedPropertiesDlg::OnInitDialog() {
  SetDefaults(false);
  return CDialog::OnInitDialog();
}

void CSharedPropertiesDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_ED_INTERFACE, m_Interface); }
void CSharedPropertiesDlg::OnDataLoaded() { UpdateControls(); }

const MessageMap* CSharedPropertiesDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_ED_STANDARD, &CSharedPropertiesDlg::OnStandard),
                                  msgmap::Control(EN_CHANGE, IDC_ED_INTERFACE, &CSharedPropertiesDlg::UpdateControls),
                              });
  return &map;
}

void CSharedPropertiesDlg::UpdateControls() { EnableField(IDOK, !FieldText(IDC_ED_INTERFACE).IsEmpty()); }

void CSharedPropertiesDlg::OnStandard() {
  SetDefaults(true);
  UpdateData(FALSE);
}

// ---- the properties button -------------------------------------------------------------------------

namespace {
// The course shared by all six dialogs: ReadFrom parses the texts into members, OnInitDialog fills
// the gaps, the user edits, and BuildTexts writes both texts anew. The dialog works on its own
// members, so after a cancel the caller's texts are unchanged. Items that a dialog does not know
// are lost with OK, since nothing of the old texts is carried over.
template <class Dlg>
int RunProperties(CWnd* parent, CString& device, CString& cpu) {
  Dlg dlg(parent);
  dlg.ReadFrom(device, cpu);
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  dlg.BuildTexts(device, cpu);
  return IDOK;
}
}  // namespace

// The number of the interface kind selects the dialog. IDOK means that both texts were rewritten;
// for a kind outside 0 to 5 no dialog opens and the answer is the same as for a cancel.
int RunInterfaceProperties(int kind, CWnd* parent, CString& device, CString& cpu) {
  switch (kind) {
    case 0: return RunProperties<CSerialPropertiesDlg>(parent, device, cpu);
    case 1: return RunProperties<CEthernetPropertiesDlg>(parent, device, cpu);
    case 2: return RunProperties<CModemPropertiesDlg>(parent, device, cpu);
    case 3: return RunProperties<CCANPropertiesDlg>(parent, device, cpu);
    case 4: return RunProperties<CJT000PropertiesDlg>(parent, device, cpu);
    case 5: return RunProperties<CSharedPropertiesDlg>(parent, device, cpu);
    default: return IDCANCEL;
  }
}
