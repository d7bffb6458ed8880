// The menu definition editor: a Menu line of the user mode, whose command is typed or composed
// with the editors of the insert menu.
#pragma once
#include "editors/editorbase.h"
#include "editors/editorregistry.h"
#include "platform/win/controls.h"
#include "platform/win/frame.h"

// The registry names of the menu editor's variants of three editors: the connection editors
// without their continue box, and DeleteMemory with OK enabled from the start.
#define EDITOR_NAME_CONNECTION_MENU "Connection/Menu"
#define EDITOR_NAME_CONNECTION_CHANGE_MENU "ConnectionChange/Menu"
#define EDITOR_NAME_DELETE_MEMORY_MENU "DeleteMemory/Menu"

// Menu (template 260).
class CMenuDefinitionDlg : public CLineEditorDlg {
public:
  explicit CMenuDefinitionDlg(CWnd* parent = nullptr);
  CString m_MenuName;
  int m_ConnectedOnly = 0;
  CString m_MenuCommand;  // the command line the item runs
  const CListCtrl* m_List = nullptr;           // the view's list control, not owned
  const CEditorRegistry* m_Registry = nullptr;  // where the popup's editors are found
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

  // The menu path prefix of a row: for a Menu line, its name up to and including the last colon
  // (the whole name without a colon); false for other rows.
  static bool MenuPrefixOfRow(const CString& row, CString& prefix);
  // The prefixes of the list's Menu lines, each once (exact comparison), in list order.
  static void CollectMenuPrefixes(const CListCtrl* list, CStringArray& prefixes);
  // What the popup's entry does: the bare keyword it writes, or the editor it opens (a registry
  // name; of several lines only the first is taken). False for an entry without a handler.
  static bool PopupAction(UINT id, CString& keyword, CString& editor);
  // Loads the insert popup of the main menu with the entries the editor does not offer removed.
  // False when the menu has no such popup.
  static bool LoadInsertPopup(CMenu& menu, CMenu*& popup);
  // Runs the popup entry's handler: true when it set the command.
  bool RunPopupEntry(UINT id);

protected:
  bool CanCompose() const override { return !m_MenuName.IsEmpty() && !m_MenuCommand.IsEmpty(); }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnNameEdited();
  void OnNameSelected();
  void OnCommandButton();
  HICON m_Icon = nullptr;
  int m_NamePickedFromList = 0;
};
