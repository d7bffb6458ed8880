// The connection editor: Connection (mode 0), ConnectionChange (mode 2), and the connection
// parameters of the HDD/CF utility (mode 1, composes no line). It remembers the last device, CPU
// and routing texts of each of the seven interface kinds in the settings' [Connection] section.
#pragma once
#include "editors/editorbase.h"
#include "platform/win/controls.h"

#define CONN_KIND_COUNT 7

class CConnectionDlg : public CLineEditorDlg {
public:
  explicit CConnectionDlg(CWnd* parent = nullptr);

  int m_Mode = 0;          // 0 Connection, 1 HDD/CF utility, 2 ConnectionChange
  int m_HideContinue = 0;  // 1 hides "Verbindung wird fortgesetzt"
  int m_Kind = -1;         // 0 serial .. 6 user-defined
  CString m_DeviceParams;
  CString m_CpuParams;
  CString m_Routing;
  CString m_WaitTime;
  int m_Continue = 0;
  int m_Remote = 0;
  int m_RemoteKind = -1;   // 0 computer name, 1 IP address
  CString m_HostName;
  CString m_IPAddress;
  CString m_Port;
  int m_ChangeKind = 0, m_ChangeDevice = 0, m_ChangeCpu = 0, m_ChangeRouting = 0, m_ChangeWait = 0,
      m_ChangeRemote = 0;
  CString m_KindDevice[CONN_KIND_COUNT], m_KindCpu[CONN_KIND_COUNT], m_KindRouting[CONN_KIND_COUNT];
  int m_PreviousKind = 0;


  // "/key=value" in text (case-sensitive); the value up to the next blank, or between single
  // quotes. False when absent or when the closing quote is missing.
  static bool FindParameter(const CString& text, LPCTSTR key, CString& value);
  // The kind a device text names ("IF"), as opening a Connection line detects it.
  static int DetectKind(const CString& device, const CString& cpu);
  // Removes the "/CN=" item (a quoted value with its quotes) from cpu (trimmed) and returns its
  // value; false when it has none.
  static bool TakeRouting(CString& cpu, CString& routing);
  // The CPU text with the routing folded in as "/CN=value " in front. A typed routing text loses
  // a "CN=" in front; one taken from the line (asTaken) is written as it was, in quotes when it
  // holds a blank.
  static CString MergeRouting(const CString& cpu, const CString& routing, bool asTaken = false);
  // The default texts of a kind.
  static void KindDefaults(int kind, CString& device, CString& cpu, CString& routing);

  // The line of modes 0 and 2 from the members (after OK's merge).
  CString Compose() const override;
  // The fields as a Connection line whatever the mode (the HDD/CF utility's caller reads them so).
  // withRemoteFields: the remote item is written from the fields also while the remote
  // connection is off (the HDD/CF utility keeps them).
  CString ComposeConnection(bool withRemoteFields = false) const;

  // What opening does to the members, whether OK would compose (the enabling rule and the
  // checks), and the values OK checks: the editor without a window.
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;
  // OK's folding of the routing path into the CPU text.
  void MergeRoutingIntoCpu();
  // The CPU text OK writes: the opened line's own text while neither its CPU text nor its routing
  // path was changed, else the routing merged in front.
  CString ComposedCpu() const;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  // The CPU text of the opened line and what taking its routing path out left.
  void RememberLineRouting(const CString& lineCpu);
  bool m_LineHadRouting = false;
  CString m_LineCpu, m_LineCpuRest, m_LineRouting;

  void ReadRememberedTexts();
  void StoreTexts(int kind);
  void ArrangeForMode();
  void CloseWaitGap();
  void OnKindChange();
  void OnProperties();
  void OnChangeKindBox();
  void OnChangeBoxes();
  void ApplyChangeBoxes(bool kindBoxClicked);
  void OnRemoteRule();
  void ApplyRemoteRule(bool focus);
  void UpdateOK() override;
  bool ValidWaitTime() const;

  CIPAddressCtrl m_AddressCtrl;
  int m_SkipFirstKindChange = 1;
  int m_SkipFirstKindCheck = 1;
};
