// The RemoteInstallGenerate editor: the medium (USB, DHCP/FTP server, a folder for a CompactFlash
// card), the versions the installation brings, how the target system is identified, the module
// system and what happens to the partitions.
#pragma once
#include "editors/editorbase.h"
#include "engine/parse/xclparams.h"
#include "generators/remoteinstallgen.h"

// Media and ways of identifying the target (the combo box lists the ways the medium offers).
#define RIG_MEDIUM_USB 0
#define RIG_MEDIUM_DHCP 1
#define RIG_MEDIUM_CF 2
enum class TRigIdent { None = -1, Node, MacId, HostName, Default };

// Template 275.
class CRemoteInstallGenerateDlg : public CLineEditorDlg {
public:
  explicit CRemoteInstallGenerateDlg(CWnd* parent = nullptr);

  TRemoteTargetIdent m_Target;  // the text of each way of identifying, kept across switches
  int m_Medium = -1;            // RIG_MEDIUM_*
  int m_IdentKind = -1;         // position in the combo box of the medium
  CString m_IdentText;          // edit 1164
  CString m_CommandList;
  CString m_ConfigFile;
  CString m_FtpFolder;
  CString m_TargetFolder;
  int m_SystemUpdate = 1;
  CString m_SystemVersion;
  int m_AppUpdate = 1;
  CString m_AppVersion;
  int m_ModuleSystem = -1;  // 0 SAFE, 1 NORMAL
  int m_CreatePartitions = 1;
  int m_SizeMode = 0;       // 0 MB, 1 percent of the card
  int m_Size[4] = {-1, -1, -1, -1};  // SYSTEM, DATA1, DATA2, USER
  int m_Format[4] = {0, 0, 0, 0};
  int m_CopyFolder = 0;
  CString m_UserFolder;
  // USB and CompactFlash offer the MAC address as a fourth way when the edited line names one,
  // so that re-saving such a line keeps its identification.
  int m_MacForEveryMedium = 0;

  // The way of identifying at a combo position of a medium (None outside the list), and the
  // position of a way (-1 when the medium does not offer it).
  TRigIdent IdentAt(int medium, int kind) const;
  int KindOf(int medium, TRigIdent ident) const;

  CString Compose() const override;
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;
  // The first check of OK that refuses the members: its string, and the control for the focus;
  // 0 when every check passes.
  UINT FirstRefusal(int& focusId) const;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  bool CheckBeforeCompose() override;
  const MessageMap* GetMessageMap() const override;

private:
  // The rules on the members; the window side shows their result.
  void OpeningDefaults();
  void KindRuleMembers(int newKind);
  void PartitionRuleMembers();
  void SystemUpdateMembers();
  void AppUpdateMembers();
  CString& FieldOf(TRigIdent ident);
  CString MediumText() const;
  CString IdentificationText() const;
  CString PartitionText() const;

  void OnMedium();
  void ApplyMedium();
  void PlaceMediumControls();
  void FillKinds();
  void OnKindChanged();
  void UpdateControls();
  void UpdatePartitionControls();
  void ShowKindControls();
  void EnableVersionFields();
  void OnSystemUpdate();
  void OnAppUpdate();
  void OnData1Changed();
  void OnFormatData1();
  void OnFormatData2();
  void OnBrowseList();
  void OnBrowseConfig();
  void OnBrowseTarget();
  void OnBrowseUser();
  RECT RectOf(int id) const;

  int m_PrevMedium = -1, m_PrevKind = -1;
  int m_SkipKindChange = 1;
  int m_KeepSizes = 1;
  RECT m_MediumGroup{}, m_ConfigLabel{}, m_ConfigEdit{}, m_ConfigBrowse{};
  CFont m_BigFont;
};

// Presets the editor from a parsed RemoteInstallGenerate line (null: a blank insert).
void PresetRemoteInstallGenerate(CRemoteInstallGenerateDlg& dlg, const TRemoteInstallGenerateParams* p);
