// The interface property dialogs: the fields read from the parameter texts and the texts rebuilt
// from them, and the windowed rules (string 155, the internal PC-runtime address, "Standard").
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "address_keys.h"
#include "editor_fixture.h"
#include "editors/propertydlgs.h"
#include "resources/dlg_editors.h"

namespace {

using edtest::EditorTest;

// Reads the texts into the dialog's fields, puts the defaults into unset fields as opening does,
// and rebuilds the texts.
template <class Dlg>
std::string Rebuild(const char* device, const char* cpu) {
  Dlg dlg;
  dlg.ReadFrom(device, cpu);
  // With false, a field that was read keeps its value: /BD=19200 stays, while a serial text
  // without a rate gets 57600. This has to come after ReadFrom, which decides what is still unset.
  dlg.SetDefaults(false);
  CString d, c;
  dlg.BuildTexts(d, c);
  // Both texts go into one string, so an empty CPU text shows as a trailing " | " and a blank at
  // the end, as in the CAN rows, is compared too.
  return d.str() + " | " + c.str();
}

// Works on the texts alone and opens no window. The rows cover items kept, filled in and replaced:
// COM9 becomes COM1 and the serial dialog drops /DA=5, while the PC runtime dialog turns /IF=NUWIN
// into /IF=TCPIP but keeps the given address and port.
TEST(PropertyTexts, ReadAndRebuilt) {
  const struct {
    const char* what;
    // A pointer to Rebuild for one dialog class, which lets a single table serve different
    // classes.
    std::string (*rebuild)(const char*, const char*);
    const char* device;
    const char* cpu;
    const char* expected;
  } cases[] = {
      {"serial as written", &Rebuild<CSerialPropertiesDlg>, "/IF=COM3 /BD=19200 /PA=0 /IT=1", "",
       "/IF=COM3 /BD=19200 /PA=0 /IT=1 | "},
      {"serial without rate", &Rebuild<CSerialPropertiesDlg>, "/IF=com2", "", "/IF=COM2 /BD=57600 /PA=2 /IT=1 | "},
      // Kept as specified: an unlisted rate and a parity outside 0..2 become the defaults.
      {"serial unlisted rate", &Rebuild<CSerialPropertiesDlg>, "/IF=COM1 /BD=4800 /PA=7 /IT=3", "",
       "/IF=COM1 /BD=57600 /PA=2 /IT=3 | "},
      {"serial drops the CPU items", &Rebuild<CSerialPropertiesDlg>, "/IF=COM9", "/DA=5",
       "/IF=COM1 /BD=57600 /PA=2 /IT=1 | "},
      {"ethernet address", &Rebuild<CEthernetPropertiesDlg>, "/IF=TCPIP /SA=4", "/DA=3 /DAIP=10.0.0.1",
       "/IF=TCPIP /SA=4 | /DA=3 /DAIP=10.0.0.1"},
      {"ethernet host without destination", &Rebuild<CEthernetPropertiesDlg>, "", "/DAIP=plc7",
       "/IF=TCPIP /SA=1 | /DAIP=plc7"},
      {"ethernet destination only", &Rebuild<CEthernetPropertiesDlg>, "/IF=TCPIP", "/DA=9", "/IF=TCPIP /SA=1 | /DA=9"},
      {"modem unlimited", &Rebuild<CModemPropertiesDlg>, "/IF=MODEM /MO='' /TN='' /IT=40 /RI=60 /MR=INFINITE",
       "/RT=990", "/IF=MODEM /MO='' /TN='' /IT=40 /RI=60 /MR=INFINITE | /RT=990"},
      {"modem counted", &Rebuild<CModemPropertiesDlg>, "/IF=MODEM /MO='M 1' /TN='0815' /IT=1 /RI=2 /MR=5", "",
       "/IF=MODEM /MO='M 1' /TN='0815' /IT=1 /RI=2 /MR=5 | /RT=990"},
      {"modem defaults", &Rebuild<CModemPropertiesDlg>, "", "", "/IF=MODEM /MO='' /TN='' /IT=40 /RI=60 /MR=INFINITE | /RT=990"},
      {"CAN default text", &Rebuild<CCANPropertiesDlg>,
       "/IF=ORUCAN1 /BD=500000 /BI=1598 /CT=10 /MC=10 /IO=900 /IR=10 /SA=1 /CNO=0 /IT=150", "/DA=2",
       "/IF=ORUCAN1 /BD=500000 /BI=1598 /CT=10 /MC=10 /IO=900 /IR=10 /SA=1 /CNO=0 /IT=150 | /DA=2 "},
      // Without a rate the dialog's own default 250000, not the kind's 500000.
      {"CAN without rate", &Rebuild<CCANPropertiesDlg>, "/IF=ORUCAN2 /CNO=3", "",
       "/IF=ORUCAN2 /BD=250000 /BI=1598 /CT=10 /MC=10 /IO=900 /IR=10 /SA=1 /CNO=3 /IT=150 | /DA=2 "},
      {"PC runtime without address", &Rebuild<CJT000PropertiesDlg>, "/IF=TCPIP /SA=1", "/DA=2",
       "/IF=TCPIP /SA=1 | /DA=2 /DAIP=127.0.0.1 /REPO=11160"},
      {"PC runtime external", &Rebuild<CJT000PropertiesDlg>, "/IF=NUWIN /SA=3", "/DA=4 /DAIP=10.1.1.1 /REPO=1",
       "/IF=TCPIP /SA=3 | /DA=4 /DAIP=10.1.1.1 /REPO=1"},
      {"shared", &Rebuild<CSharedPropertiesDlg>, "/IF=NB748_2", "/DA=1", "/IF=NB748_2 | "},
      {"shared default", &Rebuild<CSharedPropertiesDlg>, "", "", "/IF=NB748_1 | "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rebuild(c.device, c.cpu), c.expected) << c.what;
}

// Fixture of the windowed tests. A response is registered first; then RunInterfaceProperties opens
// the dialog of the given kind and, on OK, leaves the new texts in the two strings passed to it.
class PropertyDialogs : public EditorTest {};

TEST_F(PropertyDialogs, EthernetWithBothAutomaticOptionsIsRefused) {
  // Starts as false, so the later check fails if the response never ran.
  bool stayedOpen = false;
  wintest::RespondToDialog(
      IDD_ETHERNET_PROPERTIES,
      [&](HWND h) {
        wintest::PressButton(h, IDC_ETH_DEST_AUTO);
        wintest::PressButton(h, IDC_ETH_IP_AUTO);
        EXPECT_FALSE(wintest::ControlEnabled(h, IDC_ETH_DEST));
        wintest::PressButton(h, IDOK);
        // Must be asked inside the response, while it can still be seen whether the first OK was
        // refused.
        stayedOpen = !wintest::DialogEnded(h);
        wintest::PressButton(h, IDC_ETH_HOST_GIVEN);
        // Choosing the host name option has to move the focus to its field, ready for typing.
        EXPECT_EQ(wintest::FocusedControl(), ::GetDlgItem(h, IDC_ETH_HOST));
        EXPECT_FALSE(wintest::ControlEnabled(h, IDOK));  // a host name is needed
        wintest::TypeText(h, IDC_ETH_HOST, "plc");
        wintest::PressButton(h, IDOK);
      },
      1);
  CString device = "/IF=TCPIP /SA=1", cpu = "/DA=2";
  // Returning IDOK shows that the second OK was accepted, now that a host name is there.
  ASSERT_EQ(RunInterfaceProperties(1, nullptr, device, cpu), IDOK);
  EXPECT_TRUE(stayedOpen);
  auto boxes = wintest::MessageBoxes();
  // Exactly one box: the first OK raised it and the second raised none.
  ASSERT_EQ(boxes.size(), 1u);
  CString text;
  // Loaded from the resources, so the check does not depend on the wording of the string.
  text.LoadString(IDS_ETH_NEEDS_ADDRESS);
  EXPECT_EQ(boxes[0].text, text);
  // The destination was set to automatic, so the /DA=2 given at the start is gone and only the
  // host remains.
  EXPECT_EQ(cpu, "/DAIP=plc");
}

TEST_F(PropertyDialogs, PCRuntimeInternalConnectionUsesTheLocalAddress) {
  // Starts as true, so only a response that really saw a disabled field can turn it.
  bool addressEnabled = true;
  wintest::RespondToDialog(
      IDD_JT000_PROPERTIES,
      [&](HWND h) {
        addressEnabled = wintest::ControlEnabled(h, IDC_JTP_IP);
        wintest::PressButton(h, IDOK);
      },
      1);
  // Without /DAIP the dialog opens on the internal connection. The local address is added on OK,
  // and the port 11161 is kept instead of the default 11160.
  CString device = "/IF=TCPIP /SA=1", cpu = "/DA=2 /REPO=11161";
  ASSERT_EQ(RunInterfaceProperties(4, nullptr, device, cpu), IDOK);
  EXPECT_FALSE(addressEnabled);
  EXPECT_EQ(cpu, "/DA=2 /DAIP=127.0.0.1 /REPO=11161");
  // "Standard" leaves the remote port.
  wintest::RespondToDialog(
      IDD_JT000_PROPERTIES,
      [&](HWND h) {
        // Standard has to undo the first entry but not the second: the interface returns to TCPIP
        // and the port stays 999.
        wintest::TypeText(h, IDC_ED_INTERFACE, "OTHER");
        wintest::TypeText(h, IDC_JTP_REMOTE_PORT, "999");
        wintest::PressButton(h, IDC_ED_STANDARD);
        wintest::PressButton(h, IDOK);
      },
      1);
  // The strings still hold the results of the first run, so the dialog now opens with /REPO=11161.
  ASSERT_EQ(RunInterfaceProperties(4, nullptr, device, cpu), IDOK);
  EXPECT_EQ(device, "/IF=TCPIP /SA=1");
  EXPECT_EQ(cpu, "/DA=2 /DAIP=127.0.0.1 /REPO=999");
}

namespace {

// A mouse click on a control, delivered through its window.
void ClickControl(HWND dlg, int id) {
  // A control without a widget ends only this function, not the calling test, because ASSERT
  // returns from the function it stands in.
  QWidget* w = wintest::WidgetOfWindow(::GetDlgItem(dlg, id));
  ASSERT_NE(w, nullptr);
  // The click goes to the top-level window at the control's mapped position, 4 pixels from its
  // left edge and at half its height, so Qt finds the target as it does for a real mouse.
  QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), QPoint(4, w->height() / 2)));
}

}  // namespace

// The address of the external connection is the stored one, whatever the connection was at opening;
// the internal connection shows 127.0.0.1 in a disabled field.
TEST_F(PropertyDialogs, PCRuntimeExternalAddressIsTheStoredOne) {
  struct Case {
    const char* what;
    const char* cpu;
    const char* shownAtOpening;
    const char* shownExternal;  // after a click on "Externe TCP/IP Verbindung"
    const char* written;
  } cases[] = {
      {"opened internal", "/DA=2 /DAIP=127.0.0.1 /REPO=11160", "127.0.0.1", "127.0.0.1",
       "/DA=2 /DAIP=127.0.0.1 /REPO=11160"},
      {"opened without address", "/DA=2", "127.0.0.1", "127.0.0.1", "/DA=2 /DAIP=127.0.0.1 /REPO=11160"},
      {"opened external, internal and back", "/DA=4 /DAIP=10.1.1.1 /REPO=1", "10.1.1.1", "10.1.1.1",
       "/DA=4 /DAIP=10.1.1.1 /REPO=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled by the response through references and checked after the dialog has ended.
    CString atOpening, internalShown, externalShown;
    bool internalEnabled = true;
    wintest::RespondToDialog(
        IDD_JT000_PROPERTIES,
        [&](HWND h) {
          atOpening = wintest::ControlText(h, IDC_JTP_IP);
          // Switching to internal and back passes through both states in each row, whichever one
          // the dialog opened in.
          ClickControl(h, IDC_JTP_INTERNAL);
          internalShown = wintest::ControlText(h, IDC_JTP_IP);
          internalEnabled = wintest::ControlEnabled(h, IDC_JTP_IP);
          ClickControl(h, IDC_JTP_EXTERNAL);
          externalShown = wintest::ControlText(h, IDC_JTP_IP);
          // OK is clicked with the external connection selected, so the written address is the one
          // shown last.
          ClickControl(h, IDOK);
        },
        1);
    CString device = "/IF=TCPIP /SA=1", cpu = c.cpu;
    ASSERT_EQ(RunInterfaceProperties(4, nullptr, device, cpu), IDOK);
    EXPECT_EQ(atOpening, CString(c.shownAtOpening));
    EXPECT_EQ(internalShown, CString("127.0.0.1"));
    EXPECT_FALSE(internalEnabled);
    EXPECT_EQ(externalShown, CString(c.shownExternal));
    EXPECT_EQ(cpu, CString(c.written));
  }
}

// An address typed into the Ethernet dialog's field as a person types it, dots included.
TEST_F(PropertyDialogs, EthernetAddressIsTypedWithItsDots) {
  wintest::RespondToDialog(
      IDD_ETHERNET_PROPERTIES,
      [&](HWND h) {
        ClickControl(h, IDC_ETH_IP_GIVEN);
        QWidget* field = wintest::WidgetOfWindow(::GetDlgItem(h, IDC_ETH_IP));
        // Ends the response early, since the lines below use the pointer.
        ASSERT_NE(field, nullptr);
        QWindow* window = field->window()->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, field->mapTo(field->window(), QPoint(4, field->height() / 2)));
        // The keys go to the window, not to the field, so they reach whatever has the focus; a dot
        // that moved it out of the field would lose the digits after it.
        for (char k : std::string("10.1.2.3")) QTest::keyClick(window, k);
        ClickControl(h, IDOK);
      },
      1);
  CString device = "/IF=TCPIP /SA=1", cpu = "/DA=2";
  ASSERT_EQ(RunInterfaceProperties(1, nullptr, device, cpu), IDOK);
  EXPECT_EQ(cpu, "/DA=2 /DAIP=10.1.2.3");
}

// Every address field of the interface dialogs saves what was typed: a part above 255 is 255, a dot
// over a selected part stays in it, Tab leaves the field.
TEST_F(PropertyDialogs, EachAddressFieldSavesWhatWasTyped) {
  struct Case {
    const char* what;
    // Has to match templateId, because the response is tied to that template while the kind
    // decides which dialog opens.
    int kind;
    UINT templateId;
    int radio;  // clicked before typing
    int field;
    const char* cpu;
    const char* keys;
    const char* written;
  } cases[] = {
      {"Ethernet, 300", 1, IDD_ETHERNET_PROPERTIES, IDC_ETH_IP_GIVEN, IDC_ETH_IP, "/DA=2 /DAIP=10.1.2.3", "A300T",
       "/DA=2 /DAIP=255.1.2.3"},
      {"Ethernet, over a selected part", 1, IDD_ETHERNET_PROPERTIES, IDC_ETH_IP_GIVEN, IDC_ETH_IP,
       "/DA=2 /DAIP=10.1.2.3", "A192.168.0.20", "/DA=2 /DAIP=192.168.0.20"},
      {"Ethernet, Right and Backspace", 1, IDD_ETHERNET_PROPERTIES, IDC_ETH_IP_GIVEN, IDC_ETH_IP,
       "/DA=2 /DAIP=10.1.2.3", "ER5R<7", "/DA=2 /DAIP=10.57.2.3"},
      {"JT000, 999", 4, IDD_JT000_PROPERTIES, IDC_JTP_EXTERNAL, IDC_JTP_IP, "/DA=4 /DAIP=10.1.1.1 /REPO=1", "A999T",
       "/DA=4 /DAIP=255.1.1.1 /REPO=1"},
      {"JT000, over a selected part", 4, IDD_JT000_PROPERTIES, IDC_JTP_EXTERNAL, IDC_JTP_IP,
       "/DA=4 /DAIP=10.1.1.1 /REPO=1", "A192.168.0.20", "/DA=4 /DAIP=192.168.0.20 /REPO=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wintest::RespondToDialog(
        c.templateId,
        [&](HWND h) {
          ClickControl(h, c.radio);
          edtest::TypeIntoAddress(h, c.field, c.keys);
          // Clicked straight after the last key. The rows ending in a digit therefore also check
          // that a part still being edited is saved.
          ClickControl(h, IDOK);
        },
        1);
    CString device = "/IF=TCPIP /SA=1", cpu = c.cpu;
    ASSERT_EQ(RunInterfaceProperties(c.kind, nullptr, device, cpu), IDOK);
    // Comparing the whole text also shows that /DA and /REPO are untouched by the typing.
    EXPECT_EQ(cpu, CString(c.written));
  }
}

TEST_F(PropertyDialogs, StandardRestoresTheDefaults) {
  wintest::RespondToDialog(
      IDD_CAN_PROPERTIES,
      [](HWND h) {
        wintest::PressButton(h, IDC_ED_STANDARD);
        wintest::PressButton(h, IDOK);
      },
      1);
  // The interface, rate, /BI, /CNO and /DA all differ from the defaults, so a value that Standard
  // missed would show in the result.
  CString device = "/IF=ORUCAN3 /BD=1000000 /BI=7 /CNO=2", cpu = "/DA=9";
  ASSERT_EQ(RunInterfaceProperties(3, nullptr, device, cpu), IDOK);
  // Standard gives the dialog's own rate of 250000, the same as for a text without a rate.
  EXPECT_EQ(device, "/IF=ORUCAN1 /BD=250000 /BI=1598 /CT=10 /MC=10 /IO=900 /IR=10 /SA=1 /CNO=0 /IT=150");
  EXPECT_EQ(cpu, "/DA=2 ");
  // The user-defined kind has no dialog.
  wintest::ClearRecords();
  // Kind 6 returns IDCANCEL at once. The records were cleared first because the CAN dialog opened
  // above would otherwise still be listed.
  EXPECT_EQ(RunInterfaceProperties(6, nullptr, device, cpu), IDCANCEL);
  EXPECT_TRUE(wintest::DialogsShown().empty());
}

}  // namespace
