// The module transfer editors.
#include "editors/moduledlgs.h"

#include "core/textutil.h"
#include "editors/linetext.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclparams.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "resources/dlg_editors.h"

namespace {

// The two tables run in parallel: m_Memory is the position in the combo box, filled from the
// names, and also the index of the word written to the line. Position 2 shows "User-ROM" and
// writes "ROM". An entry added to one table needs its partner at the same place in the other, and
// kMemoryCount has to follow.
const char* const kMemoryNames[] = {"User-RAM", "System-RAM", "User-ROM", "System-ROM", "FIX-RAM", "MEM-Card", "DRAM"};
const char* const kMemoryWords[] = {"RAM", "SYSRAM", "ROM", "SYSROM", "FIXRAM", "MEMCARD", "DRAM"};
constexpr int kMemoryCount = 7;
// The code doubles as an index into both tables, so their order has to agree with the XCL_MEM_
// codes.
constexpr int kMemoryDefault = XCL_MEM_ROM;

// Additional parameters by the filter of the Download file dialog (1-based; 1 modules: none).
const char* const kFilterExtras[] = {"", "MT=QVT MN=%s MV=1.0", "MT=NC_CNC MN=%s", "MT=NC_ZPO MN=%s",
                                     "MT=NC_TDT MN=%s", "MT=NC_RPT MN=%s", "MT=NC_CAM MN=%s", "MT=NC_CAP MN=%s",
                                     "MT=NC_INI MN=%s", "MT=??? MN=%s MV=1.0"};

// In the order of the test radio buttons, since m_Test is both the button's position and the index
// here. Compose may add a "T" for the order.
const char* const kTestWords[] = {"Q", "QL", "QC", "QM"};

// The boxes of DeleteMemory in line order, with their words and codes.
struct TMemoryBox {
  int id;
  // A pointer to the dialog's member lets one loop compose, transfer and reset all boxes, so a new
  // box needs a table row and not a branch in each method.
  int CDeleteMemoryDlg::*flag;
  const char* word;
  // What CheckMemoryType looks a box up by; the composed line uses the word instead.
  int code;
};
const TMemoryBox kMemoryBoxes[] = {
    {IDC_DM_FIXRAM, &CDeleteMemoryDlg::m_FixRam, "FIXRAM", XCL_DELMEM_FIXRAM},
    {IDC_DM_ROM, &CDeleteMemoryDlg::m_Rom, "ROM", XCL_DELMEM_ROM},
    {IDC_DM_MEMCARD, &CDeleteMemoryDlg::m_MemCard, "MEMCARD", XCL_DELMEM_MEMCARD},
    {IDC_DM_PERMMEM, &CDeleteMemoryDlg::m_PermMem, "PERMMEM", XCL_DELMEM_PERMMEM},
    {IDC_DM_NONVOLATILE, &CDeleteMemoryDlg::m_NonVolatile, "NONVOLATILE", XCL_DELMEM_NONVOLATILE},
};

// The options a Download or Upload argument is read as when it begins with their key.
const char* const kDownloadOptionKeys[] = {"CHECK", "ModuleName=", "DLMode=", nullptr};
// Both key lists end with nullptr because they are handed to the field checks without a count.
const char* const kUploadOptionKeys[] = {"ModuleName=", nullptr};

// EM_LIMITTEXT restrains what the user enters; text the program sets is not cut by it.
void LimitField(HWND dlg, int id, int chars) { ::SendDlgItemMessage(dlg, id, EM_LIMITTEXT, chars, 0); }

// A module-name field takes 8 characters; a longer name the line gives (the reader and the run take
// it) is shown whole, so the field takes that many.
void LimitModuleNameField(HWND dlg, int id, const CString& name) { LimitField(dlg, id, std::max(8, name.GetLength())); }

}  // namespace

// ---- Download --------------------------------------------------------------------------------------

CAddModuleDlg::CAddModuleDlg(CWnd* parent) : CEditorDlg(IDD_ADD_MODULE, HID_ADD_MODULE, parent) {}

// Cuts the folder, then everything from the first dot, then the listed characters, and last limits
// the length to 8. "C:\mods\My-Program (2).v1.qv" becomes "My-Program (2)", then "MyProgram2",
// then "MyProgra". Shortening comes last so that removed characters do not use up any of the 8
// places.
CString CAddModuleDlg::DeriveModuleName(const CString& path) {
  CString name = path;
  int cut = std::max(name.ReverseFind('\\'), name.ReverseFind('/'));
  name = name.Mid(cut + 1);
  int dot = name.Find('.');
  if (dot >= 0) name = name.Left(dot);
  for (char ch : {' ', '(', ')', '[', ']', '{', '}', '-'}) name.Remove(ch);
  return name.Left(8);
}

// The index is 1-based like the dialog's, hence the - 1: filter 3 with the name "PART1" gives
// "MT=NC_CNC MN=PART1". An index outside the table returns false and leaves extra untouched.
bool CAddModuleDlg::ExtraForFilter(int filterIndex, const CString& moduleName, CString& extra) {
  LPCTSTR format = WordAt(kFilterExtras, static_cast<int>(sizeof kFilterExtras / sizeof kFilterExtras[0]), filterIndex - 1);
  if (!format) return false;
  extra.Format(format, moduleName.GetString());
  return true;
}

// Writes one complete line for each file named, all with the same memory and options. An empty
// result means that nothing can be composed, and both WouldCompose and OnOK rely on it.
void CAddModuleDlg::Compose(CStringArray& lines) const {
  lines.RemoveAll();
  LPCTSTR memory = WordAt(kMemoryWords, kMemoryCount, m_Memory);
  // m_Memory is -1 while nothing is selected; WordAt then gives nullptr and no line is written.
  if (!memory) return;
  CStringArray entries;
  SplitBarList(m_FileNames, entries);
  // One module name cannot serve several files, so it is written only when the field splits into
  // exactly one entry; empty entries count too.
  const bool single = entries.GetSize() == 1;
  for (int i = 0; i < entries.GetSize(); ++i) {
    if (entries[i].IsEmpty()) continue;
    CString line;
    line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_DOWNLOAD), entries[i].GetString(), memory);
    // The additional parameters come right after the memory, before the options. File a.qv in ROM
    // with the extra "MT=QVT" and the check set ends in "ROM", "MT=QVT", "CHECK".
    AppendOptionalArgument(line, m_Extra);
    if (m_Check) line += ", \"CHECK\"";
    if (single && !m_ModuleName.IsEmpty()) AppendArgument(line, KeyValueItem("ModuleName=", m_ModuleName));
    // A mode other than these two adds no argument.
    if (m_DownloadMode == XCL_DLMODE_COPY) line += ", \"DLMode=COPY_MODE\"";
    if (m_DownloadMode == XCL_DLMODE_ONE_CYCLE) line += ", \"DLMode=ONE_CYCLE_MODE\"";
    lines.Add(line);
  }
}

BOOL CAddModuleDlg::OnInitDialog() {
  // The base call at the end moves the members into the controls, so the combo box must be filled
  // before it: an index can only be selected once its entry exists. The opening rules come before
  // it too, so that their defaults are shown.
  HWND combo = ::GetDlgItem(m_hWnd, IDC_ED_MEMORY);
  for (const char* name : kMemoryNames) ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  LimitModuleNameField(m_hWnd, IDC_ED_MODULE, m_ModuleName);
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CAddModuleDlg::ApplyOpeningRules() {
  // Only -1, the unset state, is replaced; values already taken from a line being edited are kept.
  if (m_Memory == -1) m_Memory = kMemoryDefault;
  if (m_DownloadMode == -1) m_DownloadMode = XCL_DLMODE_NONE;
}

bool CAddModuleDlg::WouldCompose() const {
  // A scratch list keeps the question free of side effects: m_Commands is filled by OnOK alone.
  CStringArray lines;
  Compose(lines);
  return lines.GetSize() > 0 && FieldChecksPass(FieldChecks());
}

TFieldChecks CAddModuleDlg::FieldChecks() const {
  // Used only inside sizeof, which does not evaluate its operand, so the null pointer is never
  // followed. The other FieldChecks methods with a rec do the same.
  const TDownloadParams* rec = nullptr;
  // The field is checked twice over. The quote test covers the whole text, while the length limit
  // applies to each entry, since each becomes the file argument of its own line; a long list of
  // short paths is therefore acceptable.
  TFieldChecks checks{{IDC_ED_FILE, m_FileNames, 0, "\""}};
  CStringArray entries;
  SplitBarList(m_FileNames, entries);
  for (int i = 0; i < entries.GetSize(); ++i)
    checks.push_back({IDC_ED_FILE, entries[i], static_cast<int>(sizeof rec->file), ""});
  checks.push_back({IDC_ED_EXTRA, m_Extra, static_cast<int>(sizeof rec->extra), "\"", kDownloadOptionKeys, true});
  checks.push_back({IDC_ED_MODULE, m_ModuleName, static_cast<int>(sizeof rec->moduleName)});
  return checks;
}

void CAddModuleDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_ED_FILE, m_FileNames);
  DDX_CBIndex(pDX, IDC_ED_MEMORY, m_Memory);
  DDX_Text(pDX, IDC_ED_EXTRA, m_Extra);
  DDX_Check(pDX, IDC_DL_CHECK, m_Check);
  DDX_Text(pDX, IDC_ED_MODULE, m_ModuleName);
  // DDX_Radio stores the position of the button within its group, so the XCL_DLMODE_ codes that
  // Compose compares with have to follow the order of the buttons.
  DDX_Radio(pDX, IDC_DL_MODE_OVERLOAD, m_DownloadMode);
}

void CAddModuleDlg::OnDataLoaded() { UpdateOK(); }

const MessageMap* CAddModuleDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_ED_FILE, &CAddModuleDlg::UpdateOK),
                                  msgmap::Control(CBN_SELCHANGE, IDC_ED_MEMORY, &CAddModuleDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CAddModuleDlg::OnBrowse),
                              });
  return &map;
}

// OK only while the field names at least one file and a memory is chosen: a field of separators
// alone composes no line.
void CAddModuleDlg::UpdateOK() {
  CStringArray entries;
  // Reads the control itself: while the user types, m_FileNames still holds the text of the last
  // transfer.
  SplitBarList(FieldText(IDC_ED_FILE), entries);
  bool any = false;
  for (int i = 0; i < entries.GetSize() && !any; ++i) any = !entries[i].IsEmpty();
  EnableField(IDOK, any && ::SendDlgItemMessage(m_hWnd, IDC_ED_MEMORY, CB_GETCURSEL, 0, 0) >= 0);
}

void CAddModuleDlg::OnBrowse() {
  // Fetches all fields first, because UpdateData(FALSE) at the end writes all of them back and
  // would otherwise undo what was typed.
  UpdateData(TRUE);
  TFileBrowse spec;
  spec.defExt = "QV";
  spec.initialName = "*.QV";
  spec.flags = OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
  spec.filterString = IDS_FILTER_DOWNLOAD;
  CStringArray paths;
  int filter = 1;
  if (!ChooseFiles(this, spec, paths, filter)) return;
  // Sorted before paths[0] is used, so the module name comes from the first path in sorted order,
  // and the lines are later composed in that order as well.
  SortStringArray(paths);
  // Replaces the parameters typed before with those of the chosen filter; a filter outside the
  // table leaves them.
  ExtraForFilter(filter, DeriveModuleName(paths[0]), m_Extra);
  // SplitBarList cuts at the bar and trims the blanks, so this separator is there for reading
  // only.
  WriteChosenPaths(this, paths, " | ", m_FileNames);
  UpdateData(FALSE);
  UpdateOK();
}

void CAddModuleDlg::OnOK() {
  // The transfer has to come first, since the checks and Compose work on the members and not on
  // the controls. When either step fails the dialog stays open.
  if (!UpdateData(TRUE) || !RunFieldChecks(FieldChecks())) return;
  // Compose clears the list before filling it, so an attempt that did not close the dialog leaves
  // no lines behind.
  Compose(m_Commands);
  if (m_Commands.GetSize() == 0) return;
  EndDialog(IDOK);
}

// ---- Upload ----------------------------------------------------------------------------------------

CUploadModuleDlg::CUploadModuleDlg(CWnd* parent) : CLineEditorDlg(IDD_UPLOAD_MODULE, HID_UPLOAD_MODULE, parent) {}

CString CUploadModuleDlg::Compose() const {
  CString line;
  // The module comes first and the file it is written to second. Module "PROG", file "p.qv" and
  // file module name "P1" end in "PROG", "p.qv", "ModuleName=P1".
  line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_UPLOAD), m_Module.GetString(), m_File.GetString());
  AppendOptionalArgument(line, m_Extra);
  if (!m_FileModuleName.IsEmpty()) AppendArgument(line, KeyValueItem("ModuleName=", m_FileModuleName));
  return line;
}

BOOL CUploadModuleDlg::OnInitDialog() {
  LimitModuleNameField(m_hWnd, IDC_ED_FILE_MODULE_NAME, m_FileModuleName);
  CDialog::OnInitDialog();
  FocusField(IDC_ED_MODULE);
  // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move the
  // focus to its own default control.
  return FALSE;
}

void CUploadModuleDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_ED_MODULE, m_Module);
  DDX_Text(pDX, IDC_ED_FILE, m_File);
  DDX_Text(pDX, IDC_ED_EXTRA, m_Extra);
  DDX_Text(pDX, IDC_ED_FILE_MODULE_NAME, m_FileModuleName);
}

const MessageMap* CUploadModuleDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_ED_MODULE, &CUploadModuleDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_ED_FILE, &CUploadModuleDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CUploadModuleDlg::OnBrowse),
                              });
  return &map;
}

void CUploadModuleDlg::UpdateOK() {
  // Both texts are required arguments; the extra and the file module name are optional and do not
  // affect OK.
  EnableField(IDOK, !FieldText(IDC_ED_MODULE).IsEmpty() && !FieldText(IDC_ED_FILE).IsEmpty());
}

void CUploadModuleDlg::OnBrowse() {
  UpdateData(TRUE);
  TFileBrowse spec;
  // Asks for a save dialog, because the chosen file is the target; hence also the prompt before
  // overwriting instead of the test that the file exists.
  spec.open = FALSE;
  spec.defExt = "QV";
  spec.initialName = "*.QV";
  spec.flags = OFN_OVERWRITEPROMPT;
  spec.filterString = IDS_FILTER_UPLOAD;
  CStringArray paths;
  int filter = 1;
  if (!ChooseFiles(this, spec, paths, filter)) return;
  m_File = paths[0];
  // Filters 1 and 3 clear the additional parameters and filter 2 sets them; any other index keeps
  // what the field held.
  if (filter == 1 || filter == 3) m_Extra.Empty();
  if (filter == 2) m_Extra = "MT=QVT";
  UpdateData(FALSE);
  UpdateOK();
}

void CUploadModuleDlg::ApplyOpeningRules() {}

bool CUploadModuleDlg::WouldCompose() const {
  // Tests the members, where UpdateOK tests the controls, so it can be asked without the window
  // being up to date.
  return !m_Module.IsEmpty() && !m_File.IsEmpty() && FieldChecksPass(FieldChecks());
}

TFieldChecks CUploadModuleDlg::FieldChecks() const {
  const TUploadParams* rec = nullptr;
  return {{IDC_ED_MODULE, m_Module, static_cast<int>(sizeof rec->module)},
          {IDC_ED_FILE, m_File, static_cast<int>(sizeof rec->file)},
          {IDC_ED_EXTRA, m_Extra, static_cast<int>(sizeof rec->extra), "\"", kUploadOptionKeys, true},
          {IDC_ED_FILE_MODULE_NAME, m_FileModuleName, static_cast<int>(sizeof rec->moduleName)}};
}

// ---- Delete ----------------------------------------------------------------------------------------

CDeleteModuleDlg::CDeleteModuleDlg(CWnd* parent) : CLineEditorDlg(IDD_DELETE_MODULE, HID_DELETE_MODULE, parent) {}

CString CDeleteModuleDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\"", XclKeywordName(XCLK_DELETE), m_Module.GetString());
  return line;
}

BOOL CDeleteModuleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FocusField(IDC_ED_MODULE);
  // As in the upload editor, FALSE keeps the focus on the module field.
  return FALSE;
}

void CDeleteModuleDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_ED_MODULE, m_Module); }

const MessageMap* CDeleteModuleDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Control(EN_CHANGE, IDC_ED_MODULE, &CDeleteModuleDlg::UpdateOK)});
  return &map;
}

void CDeleteModuleDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_ED_MODULE).IsEmpty()); }

void CDeleteModuleDlg::ApplyOpeningRules() {}
bool CDeleteModuleDlg::WouldCompose() const { return !m_Module.IsEmpty() && FieldChecksPass(FieldChecks()); }

TFieldChecks CDeleteModuleDlg::FieldChecks() const {
  const TDeleteParams* rec = nullptr;
  return {{IDC_ED_MODULE, m_Module, static_cast<int>(sizeof rec->module)}};
}

// ---- CheckModule -----------------------------------------------------------------------------------

CCheckModuleDlg::CCheckModuleDlg(CWnd* parent) : CLineEditorDlg(IDD_CHECK_MODULE, HID_CHECK_MODULE, parent) {}

// Ignores case but compares the whole word, and the "T" that Compose may add is not part of it:
// "ql" gives 1, "QLT" gives -1.
int CCheckModuleDlg::TestIndex(const CString& word) { return IndexOfWord(kTestWords, 4, word, true); }

CString CCheckModuleDlg::Compose() const {
  LPCTSTR test = WordAt(kTestWords, 4, m_Test);
  // An index outside the table falls back to "Q", so a line is composed even before the opening
  // rules have run.
  CString word = test ? test : kTestWords[0];
  // The order has no argument of its own but is a suffix of the test word: m_Test 1 with m_Order 1
  // writes "QLT".
  if (m_Order == 1) word += "T";
  CString line;
  line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_CHECK_MODULE), m_Module.GetString(), word.GetString());
  // Only result mode 1 is written; its absence stands for the other choice.
  if (m_ResultMode == 1) line += ", \"E\"";
  return line;
}

BOOL CCheckModuleDlg::OnInitDialog() {
  // Has to run before the base call, which transfers the members: a radio index of -1 would show
  // the group with no button chosen.
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CCheckModuleDlg::ApplyOpeningRules() {
  if (m_Test == -1) m_Test = 0;
  if (m_Order == -1) m_Order = 0;
  if (m_ResultMode == -1) m_ResultMode = 0;
}

bool CCheckModuleDlg::WouldCompose() const { return !m_Module.IsEmpty() && FieldChecksPass(FieldChecks()); }

TFieldChecks CCheckModuleDlg::FieldChecks() const {
  const TCheckModuleParams* rec = nullptr;
  // The limit is that of the record's file field, since this editor's module is a file and
  // OnBrowse fills it with a path.
  return {{IDC_ED_MODULE, m_Module, static_cast<int>(sizeof rec->file)}};
}

void CCheckModuleDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_ED_MODULE, m_Module);
  // The three radio values are positions within their groups, so moving a button in the template
  // changes the word that is composed.
  DDX_Radio(pDX, IDC_CHK_TEST_EQUAL, m_Test);
  DDX_Radio(pDX, IDC_CHK_ORDER_DISK, m_Order);
  DDX_Radio(pDX, IDC_CHK_RESULT_VALUE, m_ResultMode);
}

const MessageMap* CCheckModuleDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_ED_MODULE, &CCheckModuleDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CCheckModuleDlg::OnBrowse),
                              });
  return &map;
}

void CCheckModuleDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_ED_MODULE).IsEmpty()); }

void CCheckModuleDlg::OnBrowse() {
  UpdateData(TRUE);
  TFileBrowse spec;
  spec.defExt = "qv";
  spec.initialName = "*.qv";
  spec.flags = OFN_FILEMUSTEXIST;
  spec.filterString = IDS_FILTER_QV;
  CStringArray paths;
  int filter = 1;
  if (!ChooseFiles(this, spec, paths, filter)) return;
  m_Module = paths[0];
  UpdateData(FALSE);
  UpdateOK();
}

// ---- ModuleList ------------------------------------------------------------------------------------

CModuleListDlg::CModuleListDlg(CWnd* parent) : CLineEditorDlg(IDD_MODULE_LIST, HID_MODULE_LIST, parent) {}

CString CModuleListDlg::Compose() const {
  // Without the save box the bare keyword is a complete line; a file name still in the field is
  // left out.
  if (!m_Save) return CString(XclKeywordName(XCLK_MODULE_LIST));
  CString line;
  line.Format("%s \"%s\"", XclKeywordName(XCLK_MODULE_LIST), m_File.GetString());
  return line;
}

void CModuleListDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_ML_SAVE, m_Save);
  DDX_Text(pDX, IDC_ED_FILE, m_File);
}

void CModuleListDlg::OnDataLoaded() { UpdateControls(); }

const MessageMap* CModuleListDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_ML_SAVE, &CModuleListDlg::UpdateControls),
                                  msgmap::Control(EN_CHANGE, IDC_ED_FILE, &CModuleListDlg::UpdateControls),
                                  msgmap::Command(IDC_ED_BROWSE, &CModuleListDlg::OnBrowse),
                              });
  return &map;
}

// Serves the box, the file field and the first display alike, so it works out all three states
// anew from the controls.
void CModuleListDlg::UpdateControls() {
  BOOL save = IsFieldChecked(IDC_ML_SAVE);
  EnableField(IDC_ED_FILE, save);
  EnableField(IDC_ED_BROWSE, save);
  // Without saving no file is needed and OK stays on; with it, OK waits for a file name.
  EnableField(IDOK, !save || !FieldText(IDC_ED_FILE).IsEmpty());
}

void CModuleListDlg::OnBrowse() {
  UpdateData(TRUE);
  TFileBrowse spec;
  spec.open = FALSE;
  spec.defExt = "txt";
  spec.initialName = "ModuleList1";
  spec.flags = OFN_OVERWRITEPROMPT;
  spec.filterString = IDS_FILTER_TEXT;
  CStringArray paths;
  int filter = 1;
  if (!ChooseFiles(this, spec, paths, filter)) return;
  m_File = paths[0];
  UpdateData(FALSE);
  UpdateControls();
}

void CModuleListDlg::ApplyOpeningRules() {}
bool CModuleListDlg::WouldCompose() const { return (!m_Save || !m_File.IsEmpty()) && FieldChecksPass(FieldChecks()); }

TFieldChecks CModuleListDlg::FieldChecks() const {
  const TFileParams* rec = nullptr;
  // A file name left in the field is not written while the box is clear, so it must not hold up
  // the line by failing a check.
  if (!m_Save) return {};
  return {{IDC_ED_FILE, m_File, static_cast<int>(sizeof rec->file)}};
}

// ---- GetModuleVersion ------------------------------------------------------------------------------

CXCLGetModuleVersionDlg::CXCLGetModuleVersionDlg(CWnd* parent) : CLineEditorDlg(IDD_GET_MODULE_VERSION, HID_GET_MODULE_VERSION, parent) {}

CString CXCLGetModuleVersionDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\"", XclKeywordName(XCLK_GET_MODULE_VERSION), m_ModuleName.GetString());
  return line;
}

void CXCLGetModuleVersionDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_ED_MODULE, m_ModuleName); }

const MessageMap* CXCLGetModuleVersionDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Control(EN_CHANGE, IDC_ED_MODULE, &CXCLGetModuleVersionDlg::UpdateOK)});
  return &map;
}

void CXCLGetModuleVersionDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_ED_MODULE).IsEmpty()); }

void CXCLGetModuleVersionDlg::ApplyOpeningRules() {}

bool CXCLGetModuleVersionDlg::WouldCompose() const {
  return !m_ModuleName.IsEmpty() && FieldChecksPass(FieldChecks());
}

// The controller's module names are 16-byte fields, as those of the other module commands.
TFieldChecks CXCLGetModuleVersionDlg::FieldChecks() const {
  return {{IDC_ED_MODULE, m_ModuleName, static_cast<int>(sizeof(TDeleteParams::module))}};
}

// ---- DeleteMemory ----------------------------------------------------------------------------------

CDeleteMemoryDlg::CDeleteMemoryDlg(CWnd* parent) : CEditorDlg(IDD_DELETE_MEMORY, HID_DELETE_MEMORY, parent) {}

// Ticks add up: earlier ones are not cleared, and a code without a box changes nothing.
void CDeleteMemoryDlg::CheckMemoryType(int code) {
  for (const TMemoryBox& b : kMemoryBoxes)
    if (b.code == code) this->*b.flag = 1;
}

void CDeleteMemoryDlg::Compose(CStringArray& lines) const {
  lines.RemoveAll();
  // Each ticked box gives a line of its own, in table order and with the word unquoted: ROM and
  // MEMCARD ticked give two lines, ROM first.
  for (const TMemoryBox& b : kMemoryBoxes) {
    if (!(this->*b.flag)) continue;
    CString line;
    line.Format("%s %s", XclKeywordName(XCLK_DELETE_MEMORY), b.word);
    lines.Add(line);
  }
}

void CDeleteMemoryDlg::DoDataExchange(CDataExchange* pDX) {
  // The same table drives both directions of the transfer, so boxes and members cannot be paired
  // differently from Compose.
  for (const TMemoryBox& b : kMemoryBoxes) DDX_Check(pDX, b.id, this->*b.flag);
}

void CDeleteMemoryDlg::OnDataLoaded() { UpdateOK(); }

const MessageMap* CDeleteMemoryDlg::GetMessageMap() const {
  // One handler serves all boxes, which requires their ids to lie between these two with no other
  // control's id among them.
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::CommandRange(IDC_DM_FIXRAM, IDC_DM_NONVOLATILE, &CDeleteMemoryDlg::OnBoxClicked)});
  return &map;
}

// With m_StartDisabled set the boxes combine freely and each ticked one adds a line; otherwise
// they act as a single choice that can also be cleared.
void CDeleteMemoryDlg::OnBoxClicked(UINT id) {
  if (!m_StartDisabled) {
    // Editing one line: only the clicked box keeps its state.
    BOOL state = IsFieldChecked(static_cast<int>(id));
    // Member and box are set together so that they agree without a transfer. Clearing the ticked
    // box leaves none ticked, and UpdateOK then disables OK.
    for (const TMemoryBox& b : kMemoryBoxes) {
      this->*b.flag = (b.id == static_cast<int>(id)) ? state : 0;
      ::CheckDlgButton(m_hWnd, b.id, this->*b.flag ? BST_CHECKED : BST_UNCHECKED);
    }
  }
  UpdateOK();
}

// OK only while a box is ticked: with none, no line would be composed.
void CDeleteMemoryDlg::UpdateOK() {
  bool any = false;
  // Asks the boxes and not the members, which are behind after a click in the mode where boxes
  // combine.
  for (const TMemoryBox& b : kMemoryBoxes) any = any || IsFieldChecked(b.id);
  EnableField(IDOK, any);
}

void CDeleteMemoryDlg::ApplyOpeningRules() {}

bool CDeleteMemoryDlg::WouldCompose() const {
  CStringArray lines;
  Compose(lines);
  return lines.GetSize() > 0;
}

// The words come from the table and nothing is typed, so there is no text to check.
TFieldChecks CDeleteMemoryDlg::FieldChecks() const { return {}; }

void CDeleteMemoryDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Compose reads the flags that UpdateData has just stored; with no box ticked the list is empty
  // and the dialog stays open.
  Compose(m_Commands);
  if (m_Commands.GetSize() == 0) return;
  EndDialog(IDOK);
}
