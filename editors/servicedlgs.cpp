// The controller service editors.
#include "editors/servicedlgs.h"

#include "core/ui/uihelpers.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclparams.h"
#include "platform/thread.h"
#include <algorithm>
#include "platform/win/commdlg.h"
#include "resources/dlg_editors.h"
#include "resources/dlg_flow_var_editors.h"

namespace {

// The position of a row is the value of m_Mode, so rows must keep the order Coldstart, Warmstart,
// Diagnose, Stop. KeywordOfMode and OnInitDialog both index the table with it.
const struct {
  EXclKeyword keyword;
  UINT caption;
  int help;
} kServiceModes[] = {
    {XCLK_COLDSTART, IDS_SERVICE_COLDSTART, HID_SERVICE_COLDSTART},
    {XCLK_WARMSTART, IDS_SERVICE_WARMSTART, HID_SERVICE_WARMSTART},
    {XCLK_DIAGNOSE, IDS_SERVICE_DIAGNOSE, HID_SERVICE_DIAGNOSE},
    {XCLK_STOP, IDS_SERVICE_STOP, HID_SERVICE_STOP},
};
// Written by hand, so it has to change together with the table: KeywordOfMode uses it as the upper
// bound, and a larger number would let a mode index past the last row.
constexpr int kModeCount = 4;

// The logger tables shared with the interpreter's reader of Logger lines, by index.
const struct {
  // The item is the text shown in the combo box, the kind is what Compose writes as the first
  // argument, and the module is the name proposed when the kind is chosen. OnInitDialog adds the
  // items in this order and the exchange works with positions, so the row index doubles as
  // m_LoggerKind.
  const char* item;
  const char* kind;
  const char* module;
} kLoggerKinds[] = {
    {"System Loggermodul laden", "System", "$jtlogsys"},
    {"Anwender Loggermodul laden", "User", "$jtlogusr"},
    {"Selbst erstelltes Loggermodul laden", "SelfGenerated", "newlog"},
    {"QV Modul konvertieren", "QVFile", ""},
};
constexpr int kKindCount = 4;
const struct {
  // One string serves three purposes: the combo box entry, the third argument of the line, and the
  // extension given to the output file. It therefore includes the dot.
  const char* format;
  UINT filter;
} kLoggerFormats[] = {
    {".jtl", IDS_FILTER_LOGGER_JTL},
    {".csv", IDS_FILTER_LOGGER_CSV},
    {".html", IDS_FILTER_LOGGER_HTML},
};
constexpr int kFormatCount = 3;

// The room for a file name in the parsed parameters, used as the length limit in FieldChecks.
// COutputFileDlg applies the same limit to ReadErrorLogBook and SnapShot.
constexpr int kFileField = static_cast<int>(sizeof(THWInfoParams::outputFile));

// Guards table lookups by index; -1, the value of a format not yet chosen, fails here.
bool FormatInTable(int format) { return format >= 0 && format < kFormatCount; }
bool KindInTable(int kind) { return kind >= 0 && kind < kKindCount; }

// Local time rather than UTC; the weekday and milliseconds of SYSTEMTIME are dropped.
DATETIMEPARTS Now() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  return DATETIMEPARTS{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

// Tests each part against its own range, without looking at the length of the month. RunDate
// further down does the calendar test for dates that come from a line.
bool ValidDate(const DATETIMEPARTS& d) {
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
}
bool ValidTime(const DATETIMEPARTS& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// A save-file dialog whose chosen path replaces field.
bool BrowseSave(CWnd* owner, LPCTSTR defExt, LPCTSTR initialName, UINT filter, LPCTSTR filterText, CString& field) {
  // The filter comes either as a string resource or as ready text; callers fill one and pass 0 or
  // nullptr for the other. A false result means the caller should return without refreshing its
  // controls.
  TFileBrowse spec;
  spec.open = FALSE;
  spec.defExt = defExt;
  spec.initialName = initialName;
  spec.flags = OFN_OVERWRITEPROMPT;
  spec.filterString = filter;
  spec.filterText = filterText;
  return ChooseFile(owner, spec, field);
}

}  // namespace

// ---- service functions ------------------------------------------------------------------------------

CServiceFuncDlg::CServiceFuncDlg(CWnd* parent) : CLineEditorDlg(IDD_SERVICE_FUNCTION, HID_SERVICE_COLDSTART, parent) {}

// The bounds test that protects the table: CanCompose, Compose and OnInitDialog all go through it
// before they rely on m_Mode.
LPCTSTR CServiceFuncDlg::KeywordOfMode(int mode) {
  return mode >= 0 && mode < kModeCount ? XclKeywordName(kServiceModes[mode].keyword) : nullptr;
}

// The timeout is written as a quoted number, so 30 gives the keyword followed by "30". An unknown
// mode yields an empty string instead of a line without a keyword.
CString CServiceFuncDlg::Compose() const {
  LPCTSTR keyword = KeywordOfMode(m_Mode);
  if (!keyword) return CString();
  CString line;
  line.Format("%s \"%d\"", keyword, m_Timeout);
  return line;
}

void CServiceFuncDlg::ApplyOpeningRules() {
  if (m_Timeout == -1 || m_Timeout == 0) m_Timeout = 65535;
}

BOOL CServiceFuncDlg::OnInitDialog() {
  // With a mode outside the table the dialog keeps the template's caption and the help id set by
  // the constructor.
  if (KeywordOfMode(m_Mode)) {
    SetHelpId(kServiceModes[m_Mode].help);
    CString caption;
    caption.LoadString(kServiceModes[m_Mode].caption);
    SetWindowText(caption);
  }
  // Has to precede the base call, whose data exchange copies m_Timeout into the edit field;
  // otherwise the field would show -1 or 0 instead of 65535.
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CServiceFuncDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_SECONDS, m_Timeout); }

// ---- SetDateAndTime ---------------------------------------------------------------------------------

CSetDateAndTimeDlg::CSetDateAndTimeDlg(CWnd* parent)
    : CLineEditorDlg(IDD_SET_DATE_AND_TIME, HID_SET_DATE_AND_TIME, parent), m_Date(Now()), m_Time(Now()) {}

// Replaces the date parts and leaves the time of day in m_Date as it was; Compose does not write
// that part.
void CSetDateAndTimeDlg::SetDate(int year, int month, int day) {
  m_Date.year = year;
  m_Date.month = month;
  m_Date.day = day;
}

void CSetDateAndTimeDlg::SetTime(int hour, int minute, int second) {
  m_Time.hour = hour;
  m_Time.minute = minute;
  m_Time.second = second;
}

namespace {
// A date of the calendar in the years the run sets (1970 to 3000).
bool RunDate(int year, int month, int day) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it is used as an index into kDays below.
  if (year < 1970 || year > 3000 || month < 1 || month > 12 || day < 1) return false;
  // Gregorian rule: 2024 and 2000 are leap years, 2100 is not. For February 2024 the limit becomes
  // 28 + 1 = 29.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}
}  // namespace

// Collects rather than replaces, so a line whose date and time are both refused ends up as
// "1960-01-01" "25:00:00" in one message. A non-empty m_Unshown also stops CanCompose while there
// is no window.
void CSetDateAndTimeDlg::NoteUnshown(const CString& text) {
  if (!m_Unshown.IsEmpty()) m_Unshown += " ";
  m_Unshown += "\"" + text + "\"";
}

void CSetDateAndTimeDlg::PresetDate(const CString& text, int year, int month, int day) {
  // The keyword is tested first, and the numeric arguments are ignored when it matches.
  if (text.CompareNoCase("PCDate") == 0) {
    m_DateSource = 1;
    return;
  }
  // Set even when the date is then refused: the editor opens on the own date, with m_Date still
  // holding what it had before, which is the construction time unless SetDate was called.
  m_DateSource = 0;
  if (RunDate(year, month, day))
    SetDate(year, month, day);
  else
    NoteUnshown(text);
}

// Mirrors PresetDate: the keyword wins, then the ranges decide between showing the time and noting
// its text. 23:59:59 is shown, 24:00:00 is noted.
void CSetDateAndTimeDlg::PresetTime(const CString& text, int hour, int minute, int second) {
  if (text.CompareNoCase("PCTime") == 0) {
    m_TimeSource = 1;
    return;
  }
  m_TimeSource = 0;
  if (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59)
    SetTime(hour, minute, second);
  else
    NoteUnshown(text);
}

CString CSetDateAndTimeDlg::Compose() const {
  CString date, time;
  // Any source other than 1 writes the own value, so an unset -1 behaves like 0. Zero padding
  // keeps the parts at fixed width: 5 March 2024 becomes "2024-03-05".
  if (m_DateSource == 1)
    date = "\"PCDate\"";
  else
    date.Format("\"%04d-%02d-%02d\"", m_Date.year, m_Date.month, m_Date.day);
  if (m_TimeSource == 1)
    time = "\"PCTime\"";
  else
    time.Format("\"%02d:%02d:%02d\"", m_Time.hour, m_Time.minute, m_Time.second);
  CString line;
  line.Format("%s %s, %s", XclKeywordName(XCLK_SET_DATE_AND_TIME), date.GetString(), time.GetString());
  return line;
}

// Changes just the unset value -1, so a source chosen by PresetDate or PresetTime survives.
void CSetDateAndTimeDlg::ApplyOpeningRules() {
  if (m_DateSource == -1) m_DateSource = 0;
  if (m_TimeSource == -1) m_TimeSource = 0;
}

bool CSetDateAndTimeDlg::CanCompose() const {
  // Without a window nobody has been told that OK replaces what the fields cannot show.
  if (!m_hWnd && !m_Unshown.IsEmpty()) return false;
  // A value taken from the PC's clock is written as a keyword, so the fields beside it need not
  // hold a valid value.
  return (m_DateSource == 1 || ValidDate(m_Date)) && (m_TimeSource == 1 || ValidTime(m_Time));
}

BOOL CSetDateAndTimeDlg::OnInitDialog() {
  const BOOL result = CLineEditorDlg::OnInitDialog();
  // Before anything can be confirmed: what the line gave that the fields do not show, and that OK
  // writes what they show.
  if (!m_Unshown.IsEmpty()) ShowErrorFormat1(m_hWnd, IDS_ED_DATE_NOT_SHOWN, m_Unshown);
  return result;
}

void CSetDateAndTimeDlg::DoDataExchange(CDataExchange* pDX) {
  // The defaults are applied on the way to the controls, because a radio index of -1 would leave
  // both buttons of a pair unchecked. On the way back the members come from the controls and need
  // no defaults.
  if (!pDX->m_bSaveAndValidate) ApplyOpeningRules();
  // DDX_Radio is given the first button of a group and exchanges the zero-based position in it,
  // hence 0 for the own date and 1 for the PC's date.
  DDX_Radio(pDX, IDC_DT_OWN_DATE, m_DateSource);
  DDX_Radio(pDX, IDC_DT_OWN_TIME, m_TimeSource);
  DDX_DateTimeCtrl(pDX, IDC_DT_DATE, m_Date);
  DDX_DateTimeCtrl(pDX, IDC_DT_TIME, m_Time);
}

// ApplySources reads the radio buttons, not the members, so it depends on the exchange having set
// the buttons first.
void CSetDateAndTimeDlg::OnDataLoaded() { ApplySources(); }

// The read buttons follow the same switch as their fields, since they fill in an own value that a
// PC source would not write.
void CSetDateAndTimeDlg::ApplySources() {
  BOOL ownDate = IsFieldChecked(IDC_DT_OWN_DATE);
  BOOL ownTime = IsFieldChecked(IDC_DT_OWN_TIME);
  EnableField(IDC_DT_DATE, ownDate);
  EnableField(IDC_DT_READ_DATE, ownDate);
  EnableField(IDC_DT_TIME, ownTime);
  EnableField(IDC_DT_READ_TIME, ownTime);
}

// Both buttons of a pair lead to ApplySources, as choosing either one changes which fields are
// enabled. The map is static and built once for all instances.
const MessageMap* CSetDateAndTimeDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_DT_OWN_DATE, &CSetDateAndTimeDlg::ApplySources),
                                  msgmap::Command(IDC_DT_PC_DATE, &CSetDateAndTimeDlg::ApplySources),
                                  msgmap::Command(IDC_DT_OWN_TIME, &CSetDateAndTimeDlg::ApplySources),
                                  msgmap::Command(IDC_DT_PC_TIME, &CSetDateAndTimeDlg::ApplySources),
                                  msgmap::Command(IDC_DT_READ_DATE, &CSetDateAndTimeDlg::OnReadDate),
                                  msgmap::Command(IDC_DT_READ_TIME, &CSetDateAndTimeDlg::OnReadTime),
                              });
  return &map;
}

// Today at midnight.
void CSetDateAndTimeDlg::OnReadDate() {
  // Fetches what the user has entered before one value is replaced; without it, UpdateData(FALSE)
  // below would put old member values back into the other controls.
  UpdateData(TRUE);
  DATETIMEPARTS now = Now();
  m_Date = DATETIMEPARTS{now.year, now.month, now.day, 0, 0, 0};
  UpdateData(FALSE);
}

// The time of day now, on the base date of the date-time values.
void CSetDateAndTimeDlg::OnReadTime() {
  // Saves the entries first, for the same reason as in OnReadDate: the date field must not be
  // reset by the refresh.
  UpdateData(TRUE);
  DATETIMEPARTS now = Now();
  m_Time = DATETIMEPARTS{1899, 12, 30, now.hour, now.minute, now.second};
  UpdateData(FALSE);
}

// ---- HWInfo -----------------------------------------------------------------------------------------

CHWInfoDlg::CHWInfoDlg(CWnd* parent) : CLineEditorDlg(IDD_HW_INFO, HID_HW_INFO, parent) {}

// The file argument depends on the check box, not on whether m_File has text: a file name left in
// a disabled field is not written. Description ALL gives "ALL" alone, or "ALL", "info.txt" with
// saving on.
CString CHWInfoDlg::Compose() const {
  CString tail;
  if (m_SaveToFile) tail.Format(", \"%s\"", m_File.GetString());
  CString line;
  line.Format("%s \"%s\"%s", XclKeywordName(XCLK_HWINFO), m_Description.GetString(), tail.GetString());
  return line;
}

void CHWInfoDlg::ApplyOpeningRules() {
  if (m_Description.IsEmpty()) m_Description = "ALL";
}

TFieldChecks CHWInfoDlg::FieldChecks() const {
  TFieldChecks checks{{IDC_HW_DESCRIPTION, m_Description, static_cast<int>(sizeof(THWInfoParams::description))}};
  // The file name is checked just when Compose will write it, so an overlong name in the disabled
  // field does not block OK.
  if (m_SaveToFile) checks.push_back({IDC_VAR_FILE, m_File, kFileField});
  return checks;
}

BOOL CHWInfoDlg::OnInitDialog() {
  // Runs before the base call so that the exchange shows ALL in an empty description field.
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CHWInfoDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_HW_DESCRIPTION, m_Description);
  DDX_Check(pDX, IDC_HW_SAVE, m_SaveToFile);
  DDX_Text(pDX, IDC_VAR_FILE, m_File);
}

// Works on the text in the controls because the members are not refreshed while the user types.
// The condition is the one CanCompose applies to the members, and the two have to stay in step.
void CHWInfoDlg::UpdateOK() {
  BOOL save = IsFieldChecked(IDC_HW_SAVE);
  EnableField(IDC_VAR_FILE, save);
  EnableField(IDC_ED_BROWSE, save);
  EnableField(IDOK, !FieldText(IDC_HW_DESCRIPTION).IsEmpty() && (!save || !FieldText(IDC_VAR_FILE).IsEmpty()));
}

const MessageMap* CHWInfoDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_HW_SAVE, &CHWInfoDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_HW_DESCRIPTION, &CHWInfoDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_VAR_FILE, &CHWInfoDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CHWInfoDlg::OnBrowse),
                              });
  return &map;
}

void CHWInfoDlg::OnBrowse() {
  // The exchange brings a typed description and file name into the members, so the refresh after
  // the dialog changes nothing but the file.
  UpdateData(TRUE);
  if (!BrowseSave(this, "txt", "HWInfo1", IDS_FILTER_TEXT, nullptr, m_File)) return;
  UpdateData(FALSE);
  UpdateOK();
}

// ---- ReadErrorLogBook, SnapShot ---------------------------------------------------------------------

COutputFileDlg::COutputFileDlg(UINT templateId, int helpId, CWnd* parent, LPCTSTR keyword)
    : CLineEditorDlg(templateId, helpId, parent), m_Keyword(keyword) {}

// m_Keyword is a plain pointer handed over by the derived constructor, not a copy, so its text
// must live as long as the dialog.
CString COutputFileDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\"", m_Keyword, m_File.GetString());
  return line;
}

TFieldChecks COutputFileDlg::FieldChecks() const { return {{IDC_VAR_FILE, m_File, kFileField}}; }

void COutputFileDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_VAR_FILE, m_File); }
void COutputFileDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_VAR_FILE).IsEmpty()); }

// OnBrowse is pure virtual here; the call through the member pointer reaches the override of the
// derived dialog, which supplies extension, name and filter.
const MessageMap* COutputFileDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_VAR_FILE, &COutputFileDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &COutputFileDlg::OnBrowse),
                              });
  return &map;
}

// Shared by the derived OnBrowse methods. When the dialog is cancelled it returns early, leaving
// the file field and the OK button untouched.
void COutputFileDlg::Browse(LPCTSTR defExt, LPCTSTR initialName, UINT filterString, LPCTSTR filterText) {
  UpdateData(TRUE);
  if (!BrowseSave(this, defExt, initialName, filterString, filterText, m_File)) return;
  UpdateData(FALSE);
  UpdateOK();
}

CReadErrorLBDlg::CReadErrorLBDlg(CWnd* parent)
    : COutputFileDlg(IDD_READ_ERROR_LOG_BOOK, HID_READ_ERROR_LOG_BOOK, parent, XclKeywordName(XCLK_READ_ERROR_LOGBOOK)) {}
void CReadErrorLBDlg::OnBrowse() { Browse("csv", "NewLOG", IDS_FILTER_LOGBOOK, nullptr); }

CSnapShotDlg::CSnapShotDlg(CWnd* parent)
    : COutputFileDlg(IDD_SNAPSHOT, HID_SNAPSHOT, parent, XclKeywordName(XCLK_SNAPSHOT)) {}

CString CSnapShotDlg::SnapshotFilter() {
  CString files, all, filter;
  files.LoadString(IDS_SNAPSHOT_FILES);
  all.LoadString(IDS_ED_ALL_FILES);
  // Common dialog filter format: label and pattern alternate, separated by bars, and two bars end
  // the list. The first pair is the label followed by (*.snp), then *.snp; the second does the
  // same for qapsnp.
  filter.Format("%s (*.%s)|*.%s|%s (*.%s)|*.%s|%s (*.*)|*.*||", files.GetString(), "snp", "snp", files.GetString(),
                "qapsnp", "qapsnp", all.GetString());
  return filter;
}

void CSnapShotDlg::OnBrowse() {
  // The local string must outlive the call, because Browse receives a pointer into it. The
  // resource id is 0 since the text itself is passed.
  CString filter = SnapshotFilter();
  Browse("snp", "QAPSnapShot1", 0, filter.GetString());
}

// ---- Logger -----------------------------------------------------------------------------------------

CLoggerConfigDlg::CLoggerConfigDlg(CWnd* parent) : CLineEditorDlg(IDD_LOGGER, HID_LOGGER, parent) {}

// Each of the four setters marks the dialog as preset, which makes the next ApplyOpeningRules
// leave the module name alone. Assigning the members directly does not do that.
void CLoggerConfigDlg::SetLoggerKind(int kind) {
  m_LoggerKind = kind;
  m_PresetFlag = 1;
}
void CLoggerConfigDlg::SetLoggerModule(LPCTSTR module) {
  // A null pointer becomes an empty name; with the preset flag set, the opening rules will not
  // fill it in.
  m_LoggerModule = module ? module : "";
  m_PresetFlag = 1;
}
void CLoggerConfigDlg::SetOutputFormat(int format) {
  m_OutputFormat = format;
  m_PresetFlag = 1;
}
void CLoggerConfigDlg::SetOutputFile(LPCTSTR file) {
  m_OutputFile = file ? file : "";
  m_PresetFlag = 1;
}

// The QVFile row returns an empty string, not nullptr. Callers test for nullptr, so choosing that
// kind clears the module field, while an index outside the table leaves it unchanged.
LPCTSTR CLoggerConfigDlg::ProposedModule(int kind) { return KindInTable(kind) ? kLoggerKinds[kind].module : nullptr; }

CString CLoggerConfigDlg::WithFormatExtension(const CString& file, int format) {
  if (file.IsEmpty() || !FormatInTable(format)) return file;
  CString ext = kLoggerFormats[format].format;
  int dot = file.ReverseFind('.');
  // ReverseFind gives -1 when nothing is found, so a bare file name compares correctly too. In
  // C:\a.b\log the last dot is at 4 and the last separator at 6: the dot belongs to the folder,
  // and .csv is appended to give C:\a.b\log.csv.
  int folder = std::max(file.ReverseFind('\\'), file.ReverseFind('/'));
  CString base = file, old;
  if (dot > folder) {
    base = file.Left(dot);
    old = file.Mid(dot);
  }
  // An extension that differs just in case is kept as typed: run.HTML stays run.HTML for the .html
  // format, while run.jtl becomes run.html.
  if (old.CompareNoCase(ext) == 0) return file;
  return base + ext;
}

// The argument order is kind, module, format, file, for example "System", "$jtlogsys", ".html",
// "run.html". Both indices are checked first because they go straight into the tables.
CString CLoggerConfigDlg::Compose() const {
  if (!KindInTable(m_LoggerKind) || !FormatInTable(m_OutputFormat)) return CString();
  CString line;
  line.Format("%s \"%s\", \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_LOGGER), kLoggerKinds[m_LoggerKind].kind,
              m_LoggerModule.GetString(), kLoggerFormats[m_OutputFormat].format, m_OutputFile.GetString());
  return line;
}

// The defaults, then the kind's module step: a preset keeps its module name once.
void CLoggerConfigDlg::ApplyOpeningRules() {
  // The kind must be settled before the module step below, which looks up the proposal for it.
  if (m_LoggerKind == -1) m_LoggerKind = XCL_LOGGER_SYSTEM;
  if (m_OutputFormat == -1) m_OutputFormat = XCL_LOGGER_FORMAT_HTML;
  // The flag is used up here. A later call without another setter replaces the module name with
  // the proposal of the kind.
  if (m_PresetFlag)
    m_PresetFlag = 0;
  else if (ProposedModule(m_LoggerKind))
    m_LoggerModule = ProposedModule(m_LoggerKind);
}

bool CLoggerConfigDlg::CanCompose() const {
  if (!KindInTable(m_LoggerKind) || !FormatInTable(m_OutputFormat)) return false;
  // Relies on the order of the kinds: the comparison covers SelfGenerated and QVFile, the two
  // whose module name the user supplies.
  if (m_LoggerKind >= XCL_LOGGER_SELF_GENERATED && m_LoggerModule.IsEmpty()) return false;
  return !m_OutputFile.IsEmpty();
}

TFieldChecks CLoggerConfigDlg::FieldChecks() const {
  return {{IDC_LOGGER_MODULE, m_LoggerModule, static_cast<int>(sizeof(TLoggerParams::names))},
          {IDC_LOGGER_OUTPUT, m_OutputFile, static_cast<int>(sizeof(TLoggerParams::outputFile))}};
}

bool CLoggerConfigDlg::CheckBeforeCompose() {
  // Kinds 2 and 3 have separate rows because they need different messages for the same empty
  // field. The first refused row wins, so a missing module is reported before a missing output
  // file.
  const struct {
    bool refused;
    UINT message;
    int field;
  } checks[] = {
      {m_LoggerKind == XCL_LOGGER_SELF_GENERATED && m_LoggerModule.IsEmpty(), IDS_LOGGER_NO_MODULE, IDC_LOGGER_MODULE},
      {m_LoggerKind == XCL_LOGGER_QVFILE && m_LoggerModule.IsEmpty(), IDS_LOGGER_NO_QV_FILE, IDC_LOGGER_MODULE},
      {m_OutputFile.IsEmpty(), IDS_LOGGER_NO_OUTPUT, IDC_LOGGER_OUTPUT},
  };
  for (const auto& c : checks) {
    if (!c.refused) continue;
    ShowError(c.message);
    FocusField(c.field);
    return false;
  }
  return true;
}

BOOL CLoggerConfigDlg::OnInitDialog() {
  HWND kinds = ::GetDlgItem(m_hWnd, IDC_LOGGER_KIND);
  // The combo boxes must be filled before the base OnInitDialog, whose exchange selects entries by
  // position.
  for (const auto& k : kLoggerKinds) ::SendMessage(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(k.item));
  HWND formats = ::GetDlgItem(m_hWnd, IDC_LOGGER_FORMAT);
  for (const auto& f : kLoggerFormats) ::SendMessage(formats, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.format));
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_LOGGER_MODULE), &m_ModuleRect);
  // Remembers the full width of the module field before ApplyKind can shorten it, in client
  // coordinates as MoveWindow expects for a child window.
  ScreenToClient(&m_ModuleRect);
  ApplyOpeningRules();
  CDialog::OnInitDialog();
  // Follows the opening rules, because the form depends on the final m_LoggerKind.
  ApplyKind();
  return TRUE;
}

void CLoggerConfigDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_LOGGER_OUTPUT, m_OutputFile);
  DDX_Text(pDX, IDC_LOGGER_MODULE, m_LoggerModule);
  DDX_CBIndex(pDX, IDC_LOGGER_KIND, m_LoggerKind);
  DDX_CBIndex(pDX, IDC_LOGGER_FORMAT, m_OutputFormat);
}

// The form of the kind: the module field's label, whether it is editable and how wide, and the
// module file button (shown for the module file only).
void CLoggerConfigDlg::ApplyKind() {
  bool file = m_LoggerKind == XCL_LOGGER_QVFILE;
  CString label;
  label.LoadString(file ? IDS_LOGGER_QV_PATH : IDS_LOGGER_MODULE_NAME);
  SetDlgItemText(IDC_LOGGER_MODULE_LABEL, label);
  ::SendDlgItemMessage(m_hWnd, IDC_LOGGER_MODULE, EM_SETREADONLY, m_LoggerKind < XCL_LOGGER_SELF_GENERATED, 0);
  ShowField(IDC_LOGGER_BROWSE_MODULE, file);
  // Starts from the remembered rectangle each time, so leaving the QVFile kind gives the field its
  // full width back.
  CRect r = m_ModuleRect;
  if (file) {
    CRect button;
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_LOGGER_BROWSE_MODULE), &button);
    ScreenToClient(&button);
    // Ends the field 7 pixels short of the button: with the button at 300, the right edge is at
    // 293.
    r.right = button.left - 7;
  }
  ::MoveWindow(::GetDlgItem(m_hWnd, IDC_LOGGER_MODULE), r.left, r.top, r.Width(), r.Height(), TRUE);
}

void CLoggerConfigDlg::OnKindSelected() {
  UpdateData(TRUE);
  // Unlike the opening rules this ignores the preset flag: choosing a kind replaces whatever
  // module name was there. UpdateData(TRUE) above supplies the new kind, on which ApplyKind also
  // depends.
  if (ProposedModule(m_LoggerKind)) m_LoggerModule = ProposedModule(m_LoggerKind);
  ApplyKind();
  UpdateData(FALSE);
}

void CLoggerConfigDlg::OnFormatSelected() {
  UpdateData(TRUE);
  // Switching to .csv turns run.html into run.csv; an empty file name stays empty.
  m_OutputFile = WithFormatExtension(m_OutputFile, m_OutputFormat);
  UpdateData(FALSE);
}

const MessageMap* CLoggerConfigDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(CBN_SELCHANGE, IDC_LOGGER_KIND, &CLoggerConfigDlg::OnKindSelected),
                                  msgmap::Control(CBN_SELCHANGE, IDC_LOGGER_FORMAT, &CLoggerConfigDlg::OnFormatSelected),
                                  msgmap::Command(IDC_LOGGER_BROWSE_MODULE, &CLoggerConfigDlg::OnBrowseModule),
                                  msgmap::Command(IDC_ED_BROWSE, &CLoggerConfigDlg::OnBrowseOutput),
                              });
  return &map;
}

void CLoggerConfigDlg::OnBrowseModule() {
  UpdateData(TRUE);
  TFileBrowse spec;
  spec.defExt = ".qv";
  spec.flags = OFN_FILEMUSTEXIST;
  spec.filterString = IDS_FILTER_QV;
  CStringArray paths;
  int index = 1;
  if (!ChooseFiles(this, spec, paths, index)) return;
  // The module field holds a single path, so the first of the chosen files is taken.
  m_LoggerModule = paths[0];
  UpdateData(FALSE);
}

void CLoggerConfigDlg::OnBrowseOutput() {
  UpdateData(TRUE);
  // The format indexes the table below, and without a selection in the combo box it would be -1.
  if (!FormatInTable(m_OutputFormat)) return;
  // The module name serves as the suggested file name, with newlog as the fallback when the field
  // is empty.
  CString initial = m_LoggerModule.IsEmpty() ? CString("newlog") : m_LoggerModule;
  if (!BrowseSave(this, kLoggerFormats[m_OutputFormat].format, initial, kLoggerFormats[m_OutputFormat].filter, nullptr,
                  m_OutputFile))
    return;
  UpdateData(FALSE);
}
