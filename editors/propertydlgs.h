// The interface property dialogs of the connection editor: each shows the items of a device and
// CPU parameter text as fields and rebuilds both texts from them with fixed formats.
//
// ReadFrom presets the fields from the texts (as the connection editor's properties button does);
// BuildTexts rebuilds the texts from the fields. Both work without a window.
#pragma once
#include "editors/editorbase.h"
#include "platform/win/controls.h"

// The serial interface (template 202).
class CSerialPropertiesDlg : public CEditorDlg {
public:
  explicit CSerialPropertiesDlg(CWnd* parent = nullptr);
  int m_Interface = -1;  // index of "COM1".."COM8"
  int m_BaudRate = -1;   // index of 9600 .. 115200
  int m_Parity = -1;     // 0 none, 1 odd, 2 even
  int m_Interval = -1;   // ms

  void ReadFrom(const CString& device, const CString& cpu);
  void BuildTexts(CString& device, CString& cpu) const;
  void SetDefaults(bool all);

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const MessageMap* GetMessageMap() const override;
  void OnStandard();
};

// Ethernet (template 203).
class CEthernetPropertiesDlg : public CEditorDlg {
public:
  explicit CEthernetPropertiesDlg(CWnd* parent = nullptr);
  CString m_Interface;
  int m_Source = -1;
  int m_DestMode = -1;   // 0 automatic, 1 given
  int m_Dest = -1;
  int m_IPMode = -1;     // 0 automatic, 1 address, 2 host name
  CString m_IPAddress;   // dotted
  CString m_HostName;

  void ReadFrom(const CString& device, const CString& cpu);
  void BuildTexts(CString& device, CString& cpu) const;
  void SetDefaults(bool all);

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;
  void OnStandard();
  void UpdateControls();
  void OnDestGiven();
  void OnIPGiven();
  void OnHostGiven();
  CIPAddressCtrl m_AddressCtrl;
};

// Modem (template 204).
class CModemPropertiesDlg : public CEditorDlg {
public:
  explicit CModemPropertiesDlg(CWnd* parent = nullptr);
  CString m_Interface;
  CString m_Modem;
  CString m_Phone;
  int m_Interval = -1;
  int m_Response = -1;
  int m_RetryInterval = -1;
  int m_RetryMode = -1;  // 0 unlimited, 1 counted
  CString m_RetryCount;

  void ReadFrom(const CString& device, const CString& cpu);
  void BuildTexts(CString& device, CString& cpu) const;
  void SetDefaults(bool all);
  // The modem devices of the remote-access library in the layer's system folder, in its order
  // without repeats; false (string 138 shown, list empty) when the library is missing.
  bool FillModemList();

  // The tip of the modem list.
  const CToolTipCtrl& GetModemTip() const { return m_Tip; }

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;
  void OnStandard();
  void UpdateControls();
  void OnCounted();
  void UpdateModemTip();
  CComboBox m_ModemList;
  CToolTipCtrl m_Tip;  // the whole name of the chosen modem, which may be wider than the list
};

// The modem devices the remote-access library reports: entries whose type is "modem" in any
// case, in order, each name once. Returns 0, 1 (library missing), 2 (entry point missing) or 3
// (the library's call failed); the list is filled as far as it was read.
int EnumerateModems(CStringArray& names);

// CAN (template 205).
class CCANPropertiesDlg : public CEditorDlg {
public:
  explicit CCANPropertiesDlg(CWnd* parent = nullptr);
  CString m_Interface;
  int m_BaudRate = -1;  // index of the ten CAN rates
  int m_BaseId = -1;
  int m_CycleTime = -1;
  int m_MessageCount = -1;
  int m_IOPort = -1;
  int m_Interrupt = -1;
  int m_Source = -1;
  int m_Dest = -1;
  int m_Controller = -1;
  int m_Interval = -1;

  void ReadFrom(const CString& device, const CString& cpu);
  void BuildTexts(CString& device, CString& cpu) const;
  void SetDefaults(bool all);

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  const MessageMap* GetMessageMap() const override;
  void OnStandard();
  void UpdateControls();
};

// The PC runtime (template 207).
class CJT000PropertiesDlg : public CEditorDlg {
public:
  explicit CJT000PropertiesDlg(CWnd* parent = nullptr);
  CString m_Interface;
  int m_Source = -1;
  int m_Dest = -1;
  int m_Connection = -1;  // 0 internal, 1 external
  CString m_IPAddress;
  int m_RemotePort = -1;

  void ReadFrom(const CString& device, const CString& cpu);
  void BuildTexts(CString& device, CString& cpu) const;
  void SetDefaults(bool all);

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;
  void OnStandard();
  void UpdateControls();
  void OnConnectionClicked();
  CIPAddressCtrl m_AddressCtrl;
  bool m_AddressShown = false;  // the address field shows m_IPAddress (external connection)
};

// The shared interface (template 209).
class CSharedPropertiesDlg : public CEditorDlg {
public:
  explicit CSharedPropertiesDlg(CWnd* parent = nullptr);
  CString m_Interface;

  void ReadFrom(const CString& device, const CString& cpu);
  void BuildTexts(CString& device, CString& cpu) const;
  void SetDefaults(bool all);

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  const MessageMap* GetMessageMap() const override;
  void OnStandard();
  void UpdateControls();
};

// Opens the property dialog of a connection kind (0 serial .. 5 shared) on the texts; on OK
// replaces both texts and returns IDOK. Kind 6 (user-defined) and others: IDCANCEL, nothing shown.
int RunInterfaceProperties(int kind, CWnd* parent, CString& device, CString& cpu);

// Reader of the parameter items "/KEY=value" (the connection editor's FindParameter).
bool FindConnectionParameter(const CString& text, LPCTSTR key, CString& value);
