// The registry entries of the CompactFlash partition and file editors.
#include "editors/cfeditorentries.h"

#include "editors/cffileeditors.h"
#include "editors/cfpartitioneditors.h"
#include "editors/editorentries.h"
#include "editors/editorregistry.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"

namespace {

// A context without a window handle gives the dialog a null parent; FromHandle is called only for
// a handle that is set.
CWnd* Parent(const TEditorContext& ctx) { return ctx.parent ? CWnd::FromHandle(ctx.parent) : nullptr; }

// The line's argument n, empty when it has none.
CString Argument(const CString& line, int n) {
  CString text;
  GetQuotedArgument(line, n, text);
  return text;
}

// ---- presets (the edit table's preset column) ----

void PresetCreatePart(CCreatePartitionsDlg& dlg, const TCFCreatePartParams* p, const CString&) {
  // A null record leaves the dialog as its constructor made it. Open can pass null, Confirm
  // returns before it would.
  if (!p) return;
  dlg.m_Device = p->device;
  // The record counts partitions from 1, the dialog holds an index from 0: a count of 3 becomes 2.
  dlg.m_Count = p->count - 1;
  for (int i = 0; i < 4; ++i) {
    dlg.m_Names[i] = p->labels[i];
    dlg.m_Sizes[i].Format("%d", p->sizes[i]);
  }
}

void PresetFormatPart(CFormatPartitionDlg& dlg, const TCFFormatPartParams* p, const CString&) {
  if (!p) return;
  dlg.m_Device = p->device;
  // A letter outside C to F (or none) selects no letter: OK composes nothing until one is chosen.
  dlg.m_Letter = p->driveLetter[0] - 'C';
  // 'D' gives 1 and stays; 'G' gives 4, 'c' gives 32 and an empty letter gives -67, and these
  // three all become -2.
  if (dlg.m_Letter < 0 || dlg.m_Letter > 3) dlg.m_Letter = -2;
  dlg.m_Name = p->label;
}

void PresetService(CCFServiceDlg& dlg, const TCFServiceParams* p, const CString& line) {
  if (!p) return;
  dlg.SetFunction(p->function);
  dlg.SetDiskSelection(p->disk, p->fixedDisks);
  dlg.SetPartitionSizes(p->quickFormat, p->systemSize, p->data1Size, p->userSize, p->percent);
  // The record carries the sizes but not the items the dialog leaves out, so those are taken from
  // the text of the line itself.
  dlg.SetUnshownPartitionItems(Argument(line, 3));
}

void PresetBackupFiles(CCFBackupFilesDlg& dlg, const TCFBackupFilesParams* p, const CString&) {
  if (!p) return;
  dlg.SetDiskSelection(p->disk, p->fixedDisks);
  dlg.m_FileList = p->fileList;
  dlg.m_TargetFolder = p->targetFolder;
}

void PresetRestoreFiles(CCFRestoreFilesDlg& dlg, const TCFRestoreFilesParams* p, const CString& line) {
  if (!p) return;
  dlg.SetDiskSelection(p->disk, p->fixedDisks);
  dlg.m_SourceFolder = p->sourceFolder;
  dlg.m_FileList = p->fileList;
  dlg.SetPartitionSettings(p->quickFormat, p->systemSize, p->data1Size, p->userSize, p->percent);
  // The partition text is the fourth quoted argument here, behind source folder, file list and
  // disk, in the order in which Compose writes them.
  dlg.SetUnshownPartitionItems(Argument(line, 4));
}

// One entry: the editor of a keyword with its record type and preset.
template <class Dlg, class Rec, void (*Preset)(Dlg&, const Rec*, const CString&)>
struct TEntry {
  // Runs the editor as a modal dialog. On IDOK result holds exactly one line, on IDCANCEL it is
  // empty, because it is cleared before anything can fail.
  static int Open(const TXclRecord* preset, const CString& line, const TEditorContext& ctx, CStringArray& result) {
    result.RemoveAll();
    Dlg dlg(Parent(ctx));
    // With no record, or with the record of another keyword, the preset function receives null and
    // the dialog opens with its own defaults.
    Preset(dlg, preset ? std::get_if<Rec>(preset) : nullptr, line);
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    const CString command = dlg.GetCommand();
    // An accepted dialog that yields no line counts as cancelled, so a caller never finds IDOK
    // with an empty result.
    if (command.IsEmpty()) return IDCANCEL;
    result.Add(command);
    return IDOK;
  }
  // Composes the line again without showing a window: preset, opening rules, test, compose. The
  // opening rules must run before WouldCompose, since they settle values that the test and Compose
  // read.
  static int Confirm(const CString& line, const TXclRecord& record, CStringArray& result) {
    result.RemoveAll();
    const Rec* rec = std::get_if<Rec>(&record);
    // A record of the wrong type is reported apart from a refusal: the editor has not judged the
    // line at all.
    if (!rec) return EDITOR_CONFIRM_NO_EDITOR;
    Dlg dlg;
    Preset(dlg, rec, line);
    dlg.ApplyOpeningRules();
    if (!dlg.WouldCompose()) return EDITOR_CONFIRM_REFUSED;
    const CString command = dlg.Compose();
    if (command.IsEmpty()) return EDITOR_CONFIRM_REFUSED;
    result.Add(command);
    return EDITOR_CONFIRM_COMPOSED;
  }
};

using CreatePartEntry = TEntry<CCreatePartitionsDlg, TCFCreatePartParams, &PresetCreatePart>;
using FormatPartEntry = TEntry<CFormatPartitionDlg, TCFFormatPartParams, &PresetFormatPart>;
using ServiceEntry = TEntry<CCFServiceDlg, TCFServiceParams, &PresetService>;
using BackupFilesEntry = TEntry<CCFBackupFilesDlg, TCFBackupFilesParams, &PresetBackupFiles>;
using RestoreFilesEntry = TEntry<CCFRestoreFilesDlg, TCFRestoreFilesParams, &PresetRestoreFiles>;

// Ties each keyword to its two functions. Registration and confirmation both walk this table, so
// an editor entered here is known to both.
const struct {
  EXclKeyword keyword;
  EditorOpenFn open;
  int (*confirm)(const CString&, const TXclRecord&, CStringArray&);
} kEntries[] = {
    {XCLK_CF_CREATE_PART, &CreatePartEntry::Open, &CreatePartEntry::Confirm},
    {XCLK_CF_FORMAT_PART, &FormatPartEntry::Open, &FormatPartEntry::Confirm},
    {XCLK_CF_SERVICE, &ServiceEntry::Open, &ServiceEntry::Confirm},
    {XCLK_CF_BACKUP_FILES, &BackupFilesEntry::Open, &BackupFilesEntry::Confirm},
    {XCLK_CF_RESTORE_FILES, &RestoreFilesEntry::Open, &RestoreFilesEntry::Confirm},
};

}  // namespace

void RegisterCFPartitionAndFileEditors(CEditorRegistry& registry) {
  // Only the open functions go into the registry; the confirm functions are reached through
  // ConfirmCFPartitionAndFileLine.
  for (const auto& e : kEntries) registry.Register(XclKeywordName(e.keyword), e.open);
}

int ConfirmCFPartitionAndFileLine(EXclKeyword keyword, const CString& line, const TXclRecord& record,
                                  CStringArray& result) {
  for (const auto& e : kEntries)
    if (keyword == e.keyword) return e.confirm(line, record, result);
  return EDITOR_CONFIRM_NO_EDITOR;
}
