// The editor pattern shared by every command editor: the dialog base with its help and its OK
// checks, folder and file browsing, the several-files flow and the absolute-or-relative question.
//
// An editor is constructed with its unset values (-1 for combo, radio and numeric defaults),
// preset by its caller, run with DoModal, and read with GetCommand (or GetCommands). Its compose
// step is a const function of its members, so a line can be composed without a window.
#pragma once
#include <functional>
#include <vector>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/win/dialog.h"

// One value OK checks before it composes: it must fit the record field it goes to (fieldSize - 1
// characters; 0: no limit) and hold none of the characters that would end its argument early.
// Where the value shares its argument with key=value items, it must not hold one of their keys
// (at its start or behind a blank), which the line's reader would take for a further item.
struct TFieldCheck {
  int id;                  // the control that gets the focus when the value is refused
  CString value;
  int fieldSize = 0;
  const char* delimiters = "\"";
  const char* const* keys = nullptr;  // null-terminated list of item keys
  bool keysAtStartOnly = false;       // the reader looks for the keys only at the argument's start
};
// The first key of check found in its value (case-insensitive), or nullptr.
const char* FindItemKey(const TFieldCheck& check);
typedef std::vector<TFieldCheck> TFieldChecks;
// TRUE when every value passes (no window needed).
bool FieldChecksPass(const TFieldChecks& checks);

// The help handler editors call for F1 (ShowHelp unless another handler is set). Null restores it.
typedef std::function<void(int helpId)> EditorHelpHandler;
void SetEditorHelpHandler(EditorHelpHandler handler);

// The help topic of an editor without help of its own: F1 goes on to the parent and the layer's hook.
constexpr int kNoHelp = 0;

class CEditorDlg : public CDialog {
public:
  // helpId kNoHelp: the editor has no help of its own.
  CEditorDlg(UINT templateId, int helpId, CWnd* parent);
  int GetHelpId() const { return m_HelpId; }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
  void SetHelpId(int helpId) { m_HelpId = helpId; }
  // The text of a control as shown now (enabling rules read it without the data exchange, which
  // would complain about a number typed halfway).
  CString FieldText(int id) const;
  BOOL IsFieldChecked(int id) const;
  void EnableField(int id, BOOL enable);
  void ShowField(int id, BOOL show);
  void FocusField(int id);
  // The text of a combo box's item (empty outside the list), and icons of buttons and pictures.
  CString ComboItemText(int id, int index) const;
  void SetButtonIcon(int id, HICON icon);
  void SetPictureIcon(int id, HICON icon);

  // Checks at OK. Each shows its message, puts the focus on the field and returns false when
  // the value is refused.
  // A value longer than the record field it goes to (fieldSize - 1 characters fit): the layer's
  // maximum-length message.
  bool CheckFitsField(int id, const CString& value, int fieldSize);
  // A value holding the character that ends its argument.
  bool CheckNoDelimiter(int id, const CString& value, char delimiter);
  // A value holding the key of a further item of its argument.
  bool CheckNoItemKey(const TFieldCheck& check);
  // Every check in order; the first refused one shows its message and ends the run.
  bool RunFieldChecks(const TFieldChecks& checks);
  // An error box with a string-table text, owned by the editor.
  void ShowError(UINT stringId);

  // Folder browsing: opens the browser at field when it names an existing folder; true (field
  // replaced) when the user chose one.
  bool BrowseFolder(CString& field);

private:
  int m_HelpId;
};

// An editor that composes one command line: the result, the windowless side (opening rules, the
// enabling rule on the members, the checks, the compose step) and the OK flow shared by all of them.
// OK reads the controls back, runs the editor's own checks and the field checks, composes, and ends
// the dialog only with a non-empty line.
class CLineEditorDlg : public CEditorDlg {
public:
  CLineEditorDlg(UINT templateId, int helpId, CWnd* parent) : CEditorDlg(templateId, helpId, parent) {}
  CString GetCommand() const { return m_Command; }
  // The line the members give (no window needed).
  virtual CString Compose() const = 0;
  // What opening does to the members.
  virtual void ApplyOpeningRules() {}
  // Whether OK would compose: the enabling rule on the members and the checks.
  virtual bool WouldCompose() const { return CanCompose() && FieldChecksPass(FieldChecks()); }
  // The values OK checks (length of their record field, delimiters, item keys).
  virtual TFieldChecks FieldChecks() const { return {}; }

protected:
  // The enabling rule on the members: the windowless side of UpdateOK.
  virtual bool CanCompose() const { return true; }
  // The editor's own checks of OK, after the data exchange and before the field checks; a refusal
  // shows its message, puts the focus on the field and returns false.
  virtual bool CheckBeforeCompose() { return true; }
  // Enables OK by what the controls show now.
  virtual void UpdateOK() {}
  void OnDataLoaded() override { UpdateOK(); }
  void OnOK() override;

  CString m_Command;
};

// What one file dialog is opened with.
struct TFileBrowse {
  BOOL open = TRUE;
  LPCTSTR defExt = nullptr;
  LPCTSTR initialName = nullptr;
  DWORD flags = 0;
  UINT filterString = 0;
  LPCTSTR filterText = nullptr;  // a composed filter, used instead of filterString
};

// Runs the file dialog. On OK (true): the chosen paths in the dialog's order and the 1-based filter
// index; on Cancel false and nothing changed.
bool ChooseFiles(CWnd* owner, const TFileBrowse& spec, CStringArray& paths, int& filterIndex);
// One file through the file dialog: true with path replaced by the chosen one, false (path
// unchanged) on Cancel.
bool ChooseFile(CWnd* owner, const TFileBrowse& spec, CString& path);
// The open-file dialog of an existing file under a string-table filter.
bool ChooseOpenFile(CWnd* owner, UINT filter, CString& path);

// Writes chosen paths into a field: one path as it is; several through CPathTypeDlg, joined by
// separator. False (field unchanged) when the question was cancelled or nothing was chosen.
bool WriteChosenPaths(CWnd* owner, const CStringArray& paths, LPCTSTR separator, CString& field);

// The absolute-or-relative question for several chosen files (template 280, no help).
class CPathTypeDlg : public CDialog {
public:
  explicit CPathTypeDlg(CWnd* parent = nullptr);
  int m_Relative = 0;       // check box 1262
  CString m_RelativeFolder; // edit 1261

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnRelativeClicked();
};
