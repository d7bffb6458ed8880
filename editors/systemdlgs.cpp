// The operating-system, update-file, PC-runtime and module-backup editors.
#include "editors/systemdlgs.h"

#include "editors/linetext.h"
#include "engine/commands/xclc_jt000.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "resources/dlg_editors.h"

namespace {

// The position is the value: m_ComPort holds an index into this table, and Compose prints index +
// 1 behind "COM", so index 2 becomes "COM3". The entries must stay in this order and without gaps.
const char* const kComPorts[] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
// kBauds and kBaudTexts must keep the same order and length. The list box shows the texts, while
// Compose turns the chosen index into a number from this table; index 1 is 19200 in both.
const int kBauds[] = {9600, 19200, 38400, 57600, 115200};
const char* const kBaudTexts[] = {"9600", "19200", "38400", "57600", "115200"};
// Paired with kCanBaudTexts in the same way. The length 10 is also written out in the
// IndexOfNumber and WordAt calls below, so a new rate means changing both tables and those counts.
const int kCanBauds[] = {10000, 20000, 50000, 100000, 125000, 150000, 250000, 500000, 800000, 1000000};
const char* const kCanBaudTexts[] = {"10000",  "20000",  "50000",  "100000", "125000",
                                     "150000", "250000", "500000", "800000", "1000000"};
// Counted from zero, so a rate inserted before 500000 shifts it.
constexpr int kCanBaudDefault = 7;  // 500000

// Taking the table by reference lets the compiler supply its length. Items are appended in table
// order, because the dialogs use the selection index directly as the table index; this needs a
// combo box that starts empty and does not sort differently.
template <size_t N>
void FillCombo(HWND dlg, int id, const char* const (&table)[N]) {
  HWND combo = ::GetDlgItem(dlg, id);
  for (const char* t : table) ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
}

// The item keys of the options arguments.
const char* const kJT000Keys[] = {"SourcePath=", "SourceFile=", "DestinationPath=", "Start=", nullptr};
// These are the keys that CBackupModulesDlg::Compose puts in front of its items, so a key changed
// there must change here too. The nullptr ends the list.
const char* const kBackupKeys[] = {"Upload=", "BackupFile=", "RestoreFile=", nullptr};

// CB_GETCURSEL answers CB_ERR (-1) when nothing is selected, and index 0 is a valid choice, hence
// the test for >= 0.
bool ComboChosen(HWND dlg, int id) { return ::SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0) >= 0; }

}  // namespace

// ---- TransferOSBTL ---------------------------------------------------------------------------------

CTransferOSBTLDlg::CTransferOSBTLDlg(CWnd* parent) : CLineEditorDlg(IDD_TRANSFER_OS_BTL, HID_TRANSFER_OS_BTL_EDITOR, parent) {}

// Used to preset the lists from a rate: 19200 gives 1. A rate outside the table gives -1, which
// ApplyOpeningRules then treats as unset and replaces with the default.
int CTransferOSBTLDlg::BaudIndex(long rate) { return IndexOfNumber(kBauds, 5, rate); }
int CTransferOSBTLDlg::CanBaudIndex(long rate) { return IndexOfNumber(kCanBauds, 10, rate); }

// Returns an empty string when one of the three list indices has no table entry; WouldCompose
// relies on that. With COM index 0, baud index 1, CAN index 7, id 1598 and node 1, the arguments
// after the file are "COM1", "19200", "500000", "1598", "1".
CString CTransferOSBTLDlg::Compose() const {
  LPCTSTR port = WordAt(kComPorts, 8, m_ComPort);
  LPCTSTR baud = WordAt(kBaudTexts, 5, m_BaudRate);
  LPCTSTR canBaud = WordAt(kCanBaudTexts, 10, m_CanBaudRate);
  // This test must stay ahead of the Format call, which indexes kBauds and kCanBauds directly and
  // would read outside them for -1 or a too large index.
  if (!port || !baud || !canBaud) return CString();
  CString line;
  line.Format("%s \"%s\", \"COM%d\", \"%d\", \"%d\", \"%d\", \"%d\"", XclKeywordName(XCLK_TRANSFER_OS_BTL),
              m_OSFile.GetString(), m_ComPort + 1, kBauds[m_BaudRate], kCanBauds[m_CanBaudRate], m_CanId, m_CanNode);
  // The optional seventh argument; it is left out altogether when the box is not ticked.
  if (m_NoClear) line += ", \"NC\"";
  return line;
}

// The order matters: the lists need their items and the members their defaults before the base
// call moves the members into the controls. A selection index set on an empty list would select
// nothing.
BOOL CTransferOSBTLDlg::OnInitDialog() {
  FillCombo(m_hWnd, IDC_ED_COM_PORT, kComPorts);
  FillCombo(m_hWnd, IDC_ED_BAUD, kBaudTexts);
  FillCombo(m_hWnd, IDC_ED_CAN_BAUD, kCanBaudTexts);
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

// -1 means "not set by the caller", so values taken from an existing line survive and just the
// gaps are filled: COM1, 9600, 500000, id 1598 and node 1.
void CTransferOSBTLDlg::ApplyOpeningRules() {
  if (m_ComPort == -1) m_ComPort = 0;
  if (m_BaudRate == -1) m_BaudRate = 0;
  if (m_CanBaudRate == -1) m_CanBaudRate = kCanBaudDefault;
  if (m_CanId == -1) m_CanId = 1598;
  if (m_CanNode == -1) m_CanNode = 1;
}

// The Compose test covers the three list indices, so they need no checks of their own here.
bool CTransferOSBTLDlg::WouldCompose() const {
  return !m_OSFile.IsEmpty() && !Compose().IsEmpty() && FieldChecksPass(FieldChecks());
}

TFieldChecks CTransferOSBTLDlg::FieldChecks() const {
  // The null pointer is not dereferenced: sizeof does not evaluate its operand. It ties the length
  // limit to the record's field, so resizing the field moves the limit along.
  const TTransferOSBTLParams* rec = nullptr;
  return {{IDC_ED_FILE, m_OSFile, static_cast<int>(sizeof rec->file)}};
}

void CTransferOSBTLDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_ED_FILE, m_OSFile);
  DDX_CBIndex(pDX, IDC_ED_COM_PORT, m_ComPort);
  DDX_CBIndex(pDX, IDC_ED_BAUD, m_BaudRate);
  DDX_CBIndex(pDX, IDC_ED_CAN_BAUD, m_CanBaudRate);
  DDX_Text(pDX, IDC_BTL_CAN_ID, m_CanId);
  DDX_Text(pDX, IDC_BTL_CAN_NODE, m_CanNode);
  DDX_Check(pDX, IDC_BTL_NO_CLEAR, m_NoClear);
}

// The map is a function-local static, built on the first call and shared by later dialogs of this
// class. That works because it holds member-function pointers and no instance data. Messages
// without an entry here go on to the CDialog map.
const MessageMap* CTransferOSBTLDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_ED_FILE, &CTransferOSBTLDlg::UpdateOK),
                                  msgmap::Control(CBN_SELCHANGE, IDC_ED_COM_PORT, &CTransferOSBTLDlg::UpdateOK),
                                  msgmap::Control(CBN_SELCHANGE, IDC_ED_BAUD, &CTransferOSBTLDlg::UpdateOK),
                                  msgmap::Control(CBN_SELCHANGE, IDC_ED_CAN_BAUD, &CTransferOSBTLDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CTransferOSBTLDlg::OnBrowse),
                              });
  return &map;
}

// OK while the file is named and every list has a choice (a preset outside a list selects none).
void CTransferOSBTLDlg::UpdateOK() {
  // Reads the controls instead of the members, since the members lag behind the user's typing
  // until the next UpdateData(TRUE).
  EnableField(IDOK, !FieldText(IDC_ED_FILE).IsEmpty() && ComboChosen(m_hWnd, IDC_ED_COM_PORT) &&
                        ComboChosen(m_hWnd, IDC_ED_BAUD) && ComboChosen(m_hWnd, IDC_ED_CAN_BAUD));
}

void CTransferOSBTLDlg::OnBrowse() {
  // Collects what the user has entered so far. Without it the UpdateData(FALSE) below would write
  // old member values over unsaved entries in the other fields.
  UpdateData(TRUE);
  TFileBrowse spec;
  spec.defExt = "s*";
  spec.initialName = "*.s*";
  spec.flags = OFN_FILEMUSTEXIST;
  spec.filterString = IDS_FILTER_OS;
  CStringArray paths;
  int filter = 1;
  if (!ChooseFiles(this, spec, paths, filter)) return;
  m_OSFile = paths[0];
  UpdateData(FALSE);
  UpdateOK();
}

// ---- JTUpdateFileGenerate --------------------------------------------------------------------------

CJTUpdateFileGenerateDlg::CJTUpdateFileGenerateDlg(CWnd* parent) : CLineEditorDlg(IDD_JT_UPDATE_FILE, HID_JT_UPDATE_FILE, parent) {}

// "UPLOAD" also sets the default index, so the list has a selection to show while the flag rules.
// A number does not touch the flag, which stays as it was (0 in a fresh dialog).
void CJTUpdateFileGenerateDlg::SetCanBaudrate(const CString& text) {
  if (text.CompareNoCase("UPLOAD") == 0) {
    m_CanBaudRate = kCanBaudDefault;
    m_LoadBaud = 1;
    return;
  }
  // "250000" gives index 6; a number not in the table gives -1 and is dropped, leaving the earlier
  // index in place.
  int i = IndexOfNumber(kCanBauds, 10, XclAtoi(text));
  if (i >= 0) m_CanBaudRate = i;
}

// The 1598 stored for "UPLOAD" is the same default as in ApplyOpeningRules; it fills the field,
// while Compose writes "UPLOAD" because of the flag.
void CJTUpdateFileGenerateDlg::SetCanBaseId(const CString& text) {
  if (text.CompareNoCase("UPLOAD") == 0) {
    m_CanBaseId = 1598;
    m_LoadBaseId = 1;
    return;
  }
  m_CanBaseId = XclAtoi(text);
}

// The default node is 0 here, unlike the 1 that CTransferOSBTLDlg uses.
void CJTUpdateFileGenerateDlg::SetCanNode(const CString& text) {
  if (text.CompareNoCase("UPLOAD") == 0) {
    m_CanNode = 0;
    m_LoadNode = 1;
    return;
  }
  m_CanNode = XclAtoi(text);
}

// The entries one a line, joined by " | ". Each loses the blanks and TABs at its ends: the reader
// trims blanks before TABs, so a blank behind a TAB would otherwise be cut only on the next save.
static CString FileListText(const CString& list) {
  // "a.qv", CR LF, " b.qv " becomes "a.qv | b.qv". A list that already uses "|" has no CR LF, so
  // it passes through as one entry with just its outer blanks cut. An empty list gives an empty
  // text.
  CString text;
  int start = 0;
  for (;;) {
    const int end = list.Find("\r\n", start);
    CString entry = end < 0 ? list.Mid(start) : list.Mid(start, end - start);
    entry.Trim(" \t");
    // start is 0 on the first pass and at least 2 afterwards, so it doubles as the "not the first
    // entry" test for the separator.
    text += (start ? " | " : "") + entry;
    if (end < 0) return text;
    // Steps over the two characters CR and LF.
    start = end + 2;
  }
}

// The file list is written even when empty, which keeps the argument positions fixed. The CAN
// settings follow as one further argument, present when m_CanOptions is set, for example
// CANBaud=500000 CANID=1598 CANNode=UPLOAD.
CString CJTUpdateFileGenerateDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_JT_UPDATE_FILE_GENERATE), m_BaseFile.GetString(),
              m_UpdateFile.GetString(), FileListText(m_FileList).GetString());
  if (m_CanOptions) {
    LPCTSTR rate = WordAt(kCanBaudTexts, 10, m_CanBaudRate);
    // An index without a table entry is written as UPLOAD too, so CANBaud= has a value in either
    // case and Compose needs no failure path here.
    CString baud = m_LoadBaud || !rate ? CString("UPLOAD") : CString(rate);
    CString id, node;
    if (m_LoadBaseId) id = "UPLOAD";
    else id.Format("%d", m_CanBaseId);
    if (m_LoadNode) node = "UPLOAD";
    else node.Format("%d", m_CanNode);
    CString can;
    can.Format("%s%s %s%s %s%s", "CANBaud=", baud.GetString(), "CANID=", id.GetString(), "CANNode=", node.GetString());
    AppendArgument(line, can);
  }
  return line;
}

BOOL CJTUpdateFileGenerateDlg::OnInitDialog() {
  FillCombo(m_hWnd, IDC_ED_CAN_BAUD, kCanBaudTexts);
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

// Runs even when the CAN options are off, so the fields already hold sensible values when the user
// ticks the box later.
void CJTUpdateFileGenerateDlg::ApplyOpeningRules() {
  if (m_CanBaudRate == -1) m_CanBaudRate = kCanBaudDefault;
  if (m_CanBaseId == -1) m_CanBaseId = 1598;
  if (m_CanNode == -1) m_CanNode = 0;
}

// The list of further files may be empty, so it is not tested. The baud index needs no test
// either, because Compose falls back to UPLOAD.
bool CJTUpdateFileGenerateDlg::WouldCompose() const {
  return !m_BaseFile.IsEmpty() && !m_UpdateFile.IsEmpty() && FieldChecksPass(FieldChecks());
}

TFieldChecks CJTUpdateFileGenerateDlg::FieldChecks() const {
  const TJTUpdateFileParams* rec = nullptr;
  return {{IDC_JTU_BASE, m_BaseFile, static_cast<int>(sizeof rec->baseFile)},
          {IDC_JTU_UPDATE, m_UpdateFile, static_cast<int>(sizeof rec->updateFile)},
          {IDC_JTU_LIST, m_FileList, 0}};
}

void CJTUpdateFileGenerateDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_JTU_BASE, m_BaseFile);
  DDX_Text(pDX, IDC_JTU_UPDATE, m_UpdateFile);
  DDX_Text(pDX, IDC_JTU_LIST, m_FileList);
  DDX_Check(pDX, IDC_JTU_CAN, m_CanOptions);
  DDX_CBIndex(pDX, IDC_ED_CAN_BAUD, m_CanBaudRate);
  DDX_Text(pDX, IDC_JTU_BASE_ID, m_CanBaseId);
  DDX_Text(pDX, IDC_JTU_NODE, m_CanNode);
  DDX_Check(pDX, IDC_JTU_LOAD_BAUD, m_LoadBaud);
  DDX_Check(pDX, IDC_JTU_LOAD_BASE_ID, m_LoadBaseId);
  DDX_Check(pDX, IDC_JTU_LOAD_NODE, m_LoadNode);
}

// UpdateControls reads the check boxes, so it has to run after the members have reached the
// controls.
void CJTUpdateFileGenerateDlg::OnDataLoaded() { UpdateControls(); }

const MessageMap* CJTUpdateFileGenerateDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_JTU_CAN, &CJTUpdateFileGenerateDlg::UpdateControls),
                                  msgmap::Command(IDC_JTU_LOAD_BAUD, &CJTUpdateFileGenerateDlg::UpdateControls),
                                  msgmap::Command(IDC_JTU_LOAD_BASE_ID, &CJTUpdateFileGenerateDlg::UpdateControls),
                                  msgmap::Command(IDC_JTU_LOAD_NODE, &CJTUpdateFileGenerateDlg::UpdateControls),
                                  msgmap::Command(IDC_JTU_BROWSE_BASE, &CJTUpdateFileGenerateDlg::OnBrowseBase),
                                  msgmap::Command(IDC_JTU_BROWSE_UPDATE, &CJTUpdateFileGenerateDlg::OnBrowseUpdate),
                                  msgmap::Command(IDC_JTU_BROWSE_LIST, &CJTUpdateFileGenerateDlg::OnBrowseList),
                              });
  return &map;
}

// Works on two levels. The CAN box rules the labels and the load boxes; a value field also needs
// its own load box unticked, because a loaded value is not typed. With CAN and the baud load box
// ticked, the baud list is disabled while the other two fields stay open.
void CJTUpdateFileGenerateDlg::UpdateControls() {
  BOOL can = IsFieldChecked(IDC_JTU_CAN);
  for (int id : {IDC_JTU_BAUD_LABEL, IDC_JTU_BASE_ID_LABEL, IDC_JTU_NODE_LABEL, IDC_JTU_LOAD_BAUD,
                 IDC_JTU_LOAD_BASE_ID, IDC_JTU_LOAD_NODE})
    EnableField(id, can);
  EnableField(IDC_ED_CAN_BAUD, can && !IsFieldChecked(IDC_JTU_LOAD_BAUD));
  EnableField(IDC_JTU_BASE_ID, can && !IsFieldChecked(IDC_JTU_LOAD_BASE_ID));
  EnableField(IDC_JTU_NODE, can && !IsFieldChecked(IDC_JTU_LOAD_NODE));
}

void CJTUpdateFileGenerateDlg::OnBrowseBase() {
  UpdateData(TRUE);
  TFileBrowse spec;
  spec.defExt = "s*";
  spec.initialName = "*.s*";
  spec.flags = OFN_FILEMUSTEXIST;
  spec.filterString = IDS_FILTER_OS;
  CStringArray paths;
  int filter = 1;
  if (!ChooseFiles(this, spec, paths, filter)) return;
  m_BaseFile = paths[0];
  UpdateData(FALSE);
}

void CJTUpdateFileGenerateDlg::OnBrowseUpdate() {
  UpdateData(TRUE);
  TFileBrowse spec;
  // This name is an output, so the dialog is a save dialog that asks before an existing file is
  // chosen. Nothing is written at this point; the path just goes into the field.
  spec.open = FALSE;
  spec.defExt = "qv";
  spec.initialName = "JTUpdate.qv";
  spec.flags = OFN_OVERWRITEPROMPT;
  spec.filterString = IDS_FILTER_QV;
  CStringArray paths;
  int filter = 1;
  if (!ChooseFiles(this, spec, paths, filter)) return;
  m_UpdateFile = paths[0];
  UpdateData(FALSE);
}

void CJTUpdateFileGenerateDlg::OnBrowseList() {
  UpdateData(TRUE);
  TFileBrowse spec;
  spec.defExt = "qv";
  spec.initialName = "*.qv";
  spec.flags = OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
  spec.filterString = IDS_FILTER_QV;
  CStringArray paths;
  int filter = 1;
  if (!ChooseFiles(this, spec, paths, filter)) return;
  // The paths are joined with CR LF because FileListText splits at exactly that. The controls are
  // refreshed only if the paths were taken over into m_FileList.
  if (WriteChosenPaths(this, paths, "\r\n", m_FileList)) UpdateData(FALSE);
}

// OK is not greyed for a missing name in this dialog, so the test happens here. It stops at the
// first gap and puts the focus there, which gives one message at a time.
bool CJTUpdateFileGenerateDlg::CheckBeforeCompose() {
  if (m_BaseFile.IsEmpty()) {
    ShowError(IDS_JTU_NO_BASE_FILE);
    FocusField(IDC_JTU_BASE);
    return false;
  }
  if (m_UpdateFile.IsEmpty()) {
    ShowError(IDS_JTU_NO_UPDATE_FILE);
    FocusField(IDC_JTU_UPDATE);
    return false;
  }
  return true;
}

// ---- JT000 -----------------------------------------------------------------------------------------

CJT000XCLDlg::CJT000XCLDlg(CWnd* parent) : CLineEditorDlg(IDD_JT000_XCL, HID_JT000_XCL, parent) {}

// m_Source serves two purposes: it goes to XclFile when creating the structure and to SystemDir
// when updating, and the other one stays empty. An m_Function that is neither value, such as -1,
// counts as update here; WouldCompose tests the raw member and rejects it.
TJT000FunctionParams CJT000XCLDlg::GetParams() const {
  TJT000FunctionParams p;
  p.Function = m_Function == XCL_JT000_CREATE_STRUCTURE ? XCL_JT000_CREATE_STRUCTURE : XCL_JT000_UPDATE;
  p.XclFile = p.Function == XCL_JT000_CREATE_STRUCTURE ? m_Source : CString();
  p.SystemDir = p.Function == XCL_JT000_UPDATE ? m_Source : CString();
  p.TargetDir = m_TargetDir;
  p.StartAfter = m_StartAfter != 0;
  return p;
}

// The command class formats the line, so the text layout has a single home and this dialog just
// supplies the parameters.
CString CJT000XCLDlg::Compose() const {
  XCLC_JT000 command(GetParams());
  return command.FormatLine();
}

BOOL CJT000XCLDlg::OnInitDialog() {
  HWND combo = ::GetDlgItem(m_hWnd, IDC_JT_FUNCTION);
  // The order of the two texts must match the values of XCL_JT000_UPDATE and
  // XCL_JT000_CREATE_STRUCTURE, because the selection index is compared with those constants.
  for (const char* t : {"JT000 JT Update", "Erzeuge JT000 Runtime Struktur"})
    ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

// The default function has to be set first: an unset -1 becomes update, and update then forces the
// start flag on. ApplyFunction keeps the same rule while the dialog is open.
void CJT000XCLDlg::ApplyOpeningRules() {
  if (m_Function == -1) m_Function = XCL_JT000_UPDATE;
  if (m_Function == XCL_JT000_UPDATE) m_StartAfter = 1;
}

bool CJT000XCLDlg::WouldCompose() const {
  return (m_Function == XCL_JT000_UPDATE || m_Function == XCL_JT000_CREATE_STRUCTURE) && !m_Source.IsEmpty() &&
         !m_TargetDir.IsEmpty() && FieldChecksPass(FieldChecks());
}

// Both paths stand in single quotes inside a double-quoted argument.
TFieldChecks CJT000XCLDlg::FieldChecks() const {
  const TJT000Params* rec = nullptr;
  // Either kind of quote inside a path would end its item or the whole argument too early, so both
  // are listed as forbidden. The key list covers paths containing text such as "Start=", which
  // could be mistaken for another item.
  return {{IDC_JT_SOURCE, m_Source, static_cast<int>(sizeof rec->sourcePath), "'\"", kJT000Keys},
          {IDC_JT_TARGET, m_TargetDir, static_cast<int>(sizeof rec->destinationPath), "'\"", kJT000Keys}};
}

void CJT000XCLDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_CBIndex(pDX, IDC_JT_FUNCTION, m_Function);
  DDX_Text(pDX, IDC_JT_SOURCE, m_Source);
  DDX_Text(pDX, IDC_JT_TARGET, m_TargetDir);
  DDX_Check(pDX, IDC_JT_START, m_StartAfter);
}

void CJT000XCLDlg::OnDataLoaded() { ApplyFunction(); }

const MessageMap* CJT000XCLDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(CBN_SELCHANGE, IDC_JT_FUNCTION, &CJT000XCLDlg::OnFunctionChange),
                                  msgmap::Command(IDC_JT_BROWSE_SOURCE, &CJT000XCLDlg::OnBrowseSource),
                                  msgmap::Command(IDC_JT_BROWSE_TARGET, &CJT000XCLDlg::OnBrowseTarget),
                              });
  return &map;
}

void CJT000XCLDlg::OnFunctionChange() {
  // Must come before ApplyFunction, which may set m_StartAfter; a transfer afterwards would read
  // the member back from the box.
  UpdateData(TRUE);
  ApplyFunction();
}

// Takes the function from the list itself. With no selection (-1) the label is empty and both the
// start box and OK are disabled.
void CJT000XCLDlg::ApplyFunction() {
  int function = static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_JT_FUNCTION, CB_GETCURSEL, 0, 0));
  CString label;
  if (function == XCL_JT000_UPDATE || function == XCL_JT000_CREATE_STRUCTURE)
    label.LoadString(function == XCL_JT000_UPDATE ? IDS_JT_SOURCE_FOLDER : IDS_JT_SOURCE_FILE);
  SetDlgItemText(IDC_JT_SOURCE_LABEL, label);
  if (function == XCL_JT000_UPDATE) {
    // The member and the box are set together so that they agree without a further UpdateData.
    // Switching to "create" leaves the tick in place, but the box is then enabled and can be
    // cleared.
    m_StartAfter = 1;
    ::CheckDlgButton(m_hWnd, IDC_JT_START, BST_CHECKED);
  }
  EnableField(IDC_JT_START, function == XCL_JT000_CREATE_STRUCTURE);
  // Looks at the function alone; empty paths are reported by CheckBeforeCompose.
  EnableField(IDOK, function == XCL_JT000_UPDATE || function == XCL_JT000_CREATE_STRUCTURE);
}

void CJT000XCLDlg::OnBrowseSource() {
  UpdateData(TRUE);
  // The UpdateData above has refreshed m_Function, which decides between choosing a command-list
  // file and choosing a folder.
  if (m_Function == XCL_JT000_CREATE_STRUCTURE) {
    if (!ChooseOpenFile(this, IDS_FILTER_COMMAND_LIST, m_Source)) return;
  } else if (!BrowseFolder(m_Source)) {
    return;
  }
  UpdateData(FALSE);
}

void CJT000XCLDlg::OnBrowseTarget() {
  UpdateData(TRUE);
  if (BrowseFolder(m_TargetDir)) UpdateData(FALSE);
}

bool CJT000XCLDlg::CheckBeforeCompose() {
  if (m_Source.IsEmpty()) {
    ShowError(m_Function == XCL_JT000_CREATE_STRUCTURE ? IDS_JT_NO_SOURCE_FILE : IDS_JT_NO_SOURCE_FOLDER);
    FocusField(IDC_JT_SOURCE);
    return false;
  }
  if (m_TargetDir.IsEmpty()) {
    ShowError(IDS_JT_NO_TARGET);
    FocusField(IDC_JT_TARGET);
    return false;
  }
  return true;
}

// ---- BackupModules ---------------------------------------------------------------------------------

CBackupModulesDlg::CBackupModulesDlg(CWnd* parent) : CLineEditorDlg(IDD_BACKUP_MODULES, kNoHelp, parent) {}

// "Upload=" is written as 1 or 0 in either case, while a list item appears just when its box is
// ticked. With the member defaults the items are Upload=1, BackupFile= with Backup.xcl and
// RestoreFile= with Restore.xcl, joined into one argument behind the folder.
CString CBackupModulesDlg::Compose() const {
  CStringArray items;
  CString upload;
  upload.Format("%s%d", "Upload=", m_Upload ? 1 : 0);
  items.Add(upload);
  if (m_BackupList) items.Add(KeyQuotedItem("BackupFile=", m_BackupFile));
  if (m_RestoreList) items.Add(KeyQuotedItem("RestoreFile=", m_RestoreFile));
  CString line;
  line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_BACKUP_MODULES), m_Folder.GetString(),
              JoinItems(items).GetString());
  return line;
}

// A restore list without the upload is not offered; UpdateControls applies the same rule to the
// open dialog, so the two must change together.
void CBackupModulesDlg::ApplyOpeningRules() {
  if (!m_Upload) m_RestoreList = 0;
}

// A list name counts only while its box is ticked. The last group wants at least one of the three
// options, the same condition that CheckBeforeCompose reports to the user.
bool CBackupModulesDlg::WouldCompose() const {
  return !m_Folder.IsEmpty() && (!m_BackupList || !m_BackupFile.IsEmpty()) &&
         (!m_RestoreList || !m_RestoreFile.IsEmpty()) && (m_Upload || m_BackupList || m_RestoreList) &&
         FieldChecksPass(FieldChecks());
}

// The list names stand in single quotes inside the options argument.
TFieldChecks CBackupModulesDlg::FieldChecks() const {
  const TBackupModulesParams* rec = nullptr;
  // The folder is checked in every case; a list name is added below only if ticked, so leftover
  // text in a disabled field cannot block OK.
  TFieldChecks checks{{IDC_BK_FOLDER, m_Folder, static_cast<int>(sizeof rec->folder)}};
  if (m_BackupList)
    checks.push_back(
        {IDC_BK_BACKUP_FILE, m_BackupFile, static_cast<int>(sizeof rec->uploadListFile), "'\"", kBackupKeys});
  if (m_RestoreList)
    checks.push_back(
        {IDC_BK_RESTORE_FILE, m_RestoreFile, static_cast<int>(sizeof rec->downloadListFile), "'\"", kBackupKeys});
  return checks;
}

void CBackupModulesDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_BK_FOLDER, m_Folder);
  DDX_Check(pDX, IDC_BK_UPLOAD, m_Upload);
  DDX_Check(pDX, IDC_BK_BACKUP_LIST, m_BackupList);
  DDX_Text(pDX, IDC_BK_BACKUP_FILE, m_BackupFile);
  DDX_Check(pDX, IDC_BK_RESTORE_LIST, m_RestoreList);
  DDX_Text(pDX, IDC_BK_RESTORE_FILE, m_RestoreFile);
}

void CBackupModulesDlg::OnDataLoaded() { UpdateControls(); }

const MessageMap* CBackupModulesDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_BK_UPLOAD, &CBackupModulesDlg::UpdateControls),
                                  msgmap::Command(IDC_BK_BACKUP_LIST, &CBackupModulesDlg::UpdateControls),
                                  msgmap::Command(IDC_BK_RESTORE_LIST, &CBackupModulesDlg::UpdateControls),
                                  msgmap::Control(EN_CHANGE, IDC_BK_FOLDER, &CBackupModulesDlg::UpdateControls),
                                  msgmap::Control(EN_CHANGE, IDC_BK_BACKUP_FILE, &CBackupModulesDlg::UpdateControls),
                                  msgmap::Control(EN_CHANGE, IDC_BK_RESTORE_FILE, &CBackupModulesDlg::UpdateControls),
                                  msgmap::Command(IDC_ED_BROWSE, &CBackupModulesDlg::OnBrowse),
                              });
  return &map;
}

void CBackupModulesDlg::UpdateControls() {
  BOOL backup = IsFieldChecked(IDC_BK_BACKUP_LIST);
  for (int id : {IDC_BK_BACKUP_FILE, IDC_BK_BACKUP_NOTE1, IDC_BK_BACKUP_NOTE2}) EnableField(id, backup);
  BOOL upload = IsFieldChecked(IDC_BK_UPLOAD);
  // This must happen before the restore box is read below. Unticking the upload clears the restore
  // tick, and the fields and OK then follow the new state. Ticking the upload again re-enables the
  // box but does not bring the tick back.
  if (!upload) {
    m_RestoreList = 0;
    ::CheckDlgButton(m_hWnd, IDC_BK_RESTORE_LIST, BST_UNCHECKED);
  }
  EnableField(IDC_BK_RESTORE_LIST, upload);
  BOOL restore = IsFieldChecked(IDC_BK_RESTORE_LIST);
  for (int id : {IDC_BK_RESTORE_FILE, IDC_BK_RESTORE_NOTE1, IDC_BK_RESTORE_NOTE2}) EnableField(id, restore);
  // Does not ask whether an option is ticked at all; CheckBeforeCompose reports that case with a
  // message.
  EnableField(IDOK, !FieldText(IDC_BK_FOLDER).IsEmpty() && (!backup || !FieldText(IDC_BK_BACKUP_FILE).IsEmpty()) &&
                        (!restore || !FieldText(IDC_BK_RESTORE_FILE).IsEmpty()));
}

void CBackupModulesDlg::OnBrowse() {
  UpdateData(TRUE);
  if (!BrowseFolder(m_Folder)) return;
  UpdateData(FALSE);
}

bool CBackupModulesDlg::CheckBeforeCompose() {
  if (!m_Upload && !m_BackupList && !m_RestoreList) {
    ShowError(IDS_BACKUP_NO_OPTION);
    return false;
  }
  return true;
}
