// The connection editor: kind detection, the routing path, texts kept per kind, the remembered
// texts in the settings, the window by mode, the properties button and the modem list.
#include <QAbstractItemView>
#include <QComboBox>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "address_keys.h"
#include "core/settings.h"
#include "editor_fixture.h"
#include "editors/connectiondlg.h"
#include "editors/propertydlgs.h"
#include "resources/dlg_editors.h"

namespace {

using edtest::EditorTest;
namespace fs = std::filesystem;

// DetectKind reads the device text first and the CPU text only to split TCPIP. Leading blanks and
// a lower-case com8 still give kind 0, but COM9 falls to 6, as do an unknown interface, a text
// without /IF= and an empty one. "/IF=TCPIP" is 1 with "/DA=2" alone and 4 once /DAIP= and /REPO=
// join it.
TEST(ConnectionText, KindDetection) {
  const struct {
    const char* device;
    const char* cpu;
    int kind;
  } cases[] = {
      {"/IF=COM3 /BD=19200 /PA=0 /IT=1", "", 0},
      {"  /IF=com8 ", "", 0},
      {"/IF=COM9", "", 6},
      {"/IF=TCPIP /SA=1", "/DA=2", 1},
      {"/IF=TCPIP /SA=1", "/DA=2 /DAIP=127.0.0.1 /REPO=11160", 4},
      {"/IF=MODEM /MO=''", "", 2},
      {"/IF=ORUCAN2 /BD=500000", "", 3},
      {"/IF=NB748_1", "", 5},
      {"/IF=LOOP", "", 6},
      {"/BD=57600", "", 6},
      {"", "", 6},
  };
  // Only the device text labels a failure. The two TCPIP rows share it, so the expected kind, 1 or
  // 4, tells them apart.
  for (const auto& c : cases) EXPECT_EQ(CConnectionDlg::DetectKind(c.device, c.cpu), c.kind) << c.device;
}

// TakeRouting cuts the /CN= item out of the CPU text and hands its value over without quotes;
// MergeRouting puts a value back at the front. The key must match whole: "/CNO=5" is left alone,
// even when a real /CN= follows it. "/CN=" with nothing behind it still counts as found, so the
// return value, not the empty routing text, tells an empty path from a missing one.
TEST(ConnectionText, RoutingTakenOutAndMergedBack) {
  const struct {
    const char* cpu;
    bool found;
    const char* rest;
    const char* routing;
  } taken[] = {
      {"/CN=Station1 /DA=5", true, "/DA=5", "Station1"},
      {"/DA=5 /CN=Station1", true, "/DA=5", "Station1"},
      {"/CNO=5 /DA=2", false, "/CNO=5 /DA=2", ""},
      {"/CNO=5 /CN=x /DA=2", true, "/CNO=5 /DA=2", "x"},
      {"/CN=", true, "", ""},
      {"/CN='Station 2' /DA=5", true, "/DA=5", "Station 2"},
      {"/DA=5 /CN='a b'", true, "/DA=5", "a b"},
      {"/DA=2", false, "/DA=2", ""},
  };
  for (const auto& c : taken) {
    // Both strings are made anew for each row because the call rewrites them in place: "/DA=5
    // /CN=Station1" must come back as "/DA=5", with no blank left at the end.
    CString cpu = c.cpu, routing;
    EXPECT_EQ(CConnectionDlg::TakeRouting(cpu, routing), c.found) << c.cpu;
    EXPECT_EQ(cpu, c.rest) << c.cpu;
    EXPECT_EQ(routing, c.routing) << c.cpu;
  }
  // Without a third argument the routing text is taken as typed by a user: a leading "CN=" in
  // either case is dropped before "/CN=" is set, so "cn=Cpu2" does not become "/CN=cn=Cpu2".
  // Another name before the equals sign is part of the value, as in "Station=4". A /CN= already in
  // the line is replaced, not doubled.
  const struct {
    const char* cpu;
    const char* routing;
    const char* merged;
  } merged[] = {
      {"", "CN=Cpu2", "/CN=Cpu2"},
      {"", "Cpu2", "/CN=Cpu2"},
      {"/DA=5", "cn=Cpu2", "/CN=Cpu2 /DA=5"},
      {"/CN=old /DA=5", "new", "/CN=new /DA=5"},
      {"/CNO=5", "x", "/CN=x /CNO=5"},
      {"/DA=1", "Station=4", "/CN=Station=4 /DA=1"},
  };
  for (const auto& c : merged) EXPECT_EQ(CConnectionDlg::MergeRouting(c.cpu, c.routing), c.merged) << c.routing;
  // A value taken from the line goes back as it was: its "CN=" kept, in quotes when it holds a blank.
  const struct {
    const char* cpu;
    const char* routing;
    const char* merged;
  } asTaken[] = {
      {"/DA=1", "StaCN=x", "/CN=StaCN=x /DA=1"},
      {"/DA=1", "Station 2", "/CN='Station 2' /DA=1"},
      {"", "Cpu2", "/CN=Cpu2"},
  };
  for (const auto& c : asTaken) EXPECT_EQ(CConnectionDlg::MergeRouting(c.cpu, c.routing, true), c.merged) << c.routing;
}

// The key is compared with its case, so "/if=COM1" holds no IF. An empty value, bare or as '', is
// found and differs from a missing key only by the return value. A quote that is never closed
// makes the whole item count as not found.
TEST(ConnectionText, FindParameter) {
  const struct {
    const char* text;
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {"/IF=COM1 /BD=57600", "BD", true, "57600"},
      {"/IF=MODEM /MO='Mein Modem' /TN=''", "MO", true, "Mein Modem"},
      {"/IF=MODEM /MO='Mein Modem' /TN=''", "TN", true, ""},
      {"/MO='open", "MO", false, ""},
      {"/if=COM1", "IF", false, ""},
      {"/IF=", "IF", true, ""},
  };
  for (const auto& c : cases) {
    // A fresh, empty string per row: where the key is not found, the expected "" means that the
    // call leaves no partial value behind, such as "open" from the unclosed quote.
    CString v;
    EXPECT_EQ(CConnectionDlg::FindParameter(c.text, c.key, v), c.found) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

class ConnectionEditor : public EditorTest {
protected:
  // Fetches the remembered texts of a kind through a store of its own, after the dialog has
  // closed. Just kinds 0, 1 and 6 are read; another kind gives the zeroed struct, so a new row for
  // one needs its own case here, or it compares against empty texts.
  TConnectionParams Read(int kind) {
    CSettingsStore store;
    TConnectionParams p{};
    switch (kind) {
      case 0: store.ReadSerialConnection(p); break;
      case 1: store.ReadEthernetConnection(p); break;
      case 6: store.ReadUserDefinedConnection(p); break;
      default: break;
    }
    return p;
  }
};

TEST_F(ConnectionEditor, OpeningShowsTheKindAndTheRoutingPath) {
  // In the first row the /CN= item leaves the CPU field and shows up in the routing field alone.
  // The second and third rows have the same device text and differ only in the CPU text, which
  // decides between "JT000" and "Ethernet". The unknown interface is the one row with the
  // properties button disabled.
  const struct {
    const char* line;
    const char* kind;
    const char* cpu;
    const char* routing;
    bool properties;
  } cases[] = {
      {"Connection \"/IF=COM3 /BD=19200 /PA=0 /IT=1\", \"/CN=Station1 /DA=5\", \"WT=30\"", "Seriell", "/DA=5",
       "Station1", true},
      {"Connection \"/IF=TCPIP /SA=1\", \"/DA=2 /DAIP=127.0.0.1 /REPO=11160\", \"WT=30\"", "JT000",
       "/DA=2 /DAIP=127.0.0.1 /REPO=11160", "", true},
      {"Connection \"/IF=TCPIP /SA=1\", \"/DA=2\", \"WT=30\"", "Ethernet", "/DA=2", "", true},
      {"Connection \"/IF=NB748_1\", \"\", \"WT=30\"", "Shared", "", "", true},
      {"Connection \"/IF=SOMETHING\", \"\", \"WT=30\"", "Anwenderspezifisch", "", "", false},
  };
  for (const auto& c : cases) {
    CString kind, cpu, routing;
    // changeBoxVisible starts as the opposite of what is expected, so the check fails if the
    // handler never ran.
    bool properties = false, changeBoxVisible = true;
    // The handler has to be registered before OpenOnLine, which runs the dialog modally and
    // returns only when it is closed. That is why the handler reads the controls first and presses
    // a button last.
    wintest::RespondToDialog(
        IDD_CONNECTION,
        [&](HWND h) {
          kind = wintest::ControlText(h, IDC_CONN_KIND);
          cpu = wintest::ControlText(h, IDC_CONN_CPU);
          routing = wintest::ControlText(h, IDC_CONN_ROUTING);
          properties = wintest::ControlEnabled(h, IDC_CONN_PROPERTIES);
          changeBoxVisible = wintest::ControlVisible(h, IDC_CONN_CHANGE_DEVICE);
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray result;
    registry_.OpenOnLine(c.line, TXclParseEnv(), TEditorContext(), result);
    EXPECT_EQ(kind, c.kind) << c.line;
    EXPECT_EQ(cpu, c.cpu) << c.line;
    EXPECT_EQ(routing, c.routing) << c.line;
    EXPECT_EQ(properties, c.properties) << c.line;
    EXPECT_FALSE(changeBoxVisible);
  }
}

TEST_F(ConnectionEditor, TextsTypedForAKindSurviveKindSwitches) {
  // Collects the texts in the order in which they are seen; the expected list below depends on
  // that order, so a step added in the handler needs its entry at the same place there.
  std::vector<CString> seen;
  wintest::RespondToDialog(
      IDD_CONNECTION,
      [&](HWND h) {
        seen.push_back(wintest::ControlText(h, IDC_CONN_DEVICE));  // the serial defaults
        wintest::TypeText(h, IDC_CONN_DEVICE, "/IF=COM2 /BD=9600");
        // The combo index is the kind number here: 0 serial, 1 Ethernet, 6 user-defined. The
        // switch must keep "/IF=COM2 /BD=9600" for kind 0 before it puts the Ethernet texts into
        // the same field.
        wintest::SelectComboIndex(h, IDC_CONN_KIND, 1);
        seen.push_back(wintest::ControlText(h, IDC_CONN_DEVICE));
        seen.push_back(wintest::ControlText(h, IDC_CONN_CPU));
        wintest::TypeText(h, IDC_CONN_DEVICE, "/IF=TCPIP /SA=7");
        wintest::SelectComboIndex(h, IDC_CONN_KIND, 0);
        seen.push_back(wintest::ControlText(h, IDC_CONN_DEVICE));
        // Back on Ethernet the field must show the typed "/SA=7", not the "/SA=1" it offered on
        // the first visit.
        wintest::SelectComboIndex(h, IDC_CONN_KIND, 1);
        seen.push_back(wintest::ControlText(h, IDC_CONN_DEVICE));
        seen.push_back(wintest::ControlEnabled(h, IDC_CONN_PROPERTIES) ? "enabled" : "disabled");
        wintest::SelectComboIndex(h, IDC_CONN_KIND, 6);
        seen.push_back(wintest::ControlEnabled(h, IDC_CONN_PROPERTIES) ? "enabled" : "disabled");
        wintest::PressButton(h, IDCANCEL);
      },
      1);
  CStringArray result;
  registry_.OpenBlank("Connection", TEditorContext(), result);
  std::vector<CString> expected = {"/IF=COM1 /BD=57600 /PA=2 /IT=1", "/IF=TCPIP /SA=1", "/DA=2", "/IF=COM2 /BD=9600",
                                   "/IF=TCPIP /SA=7", "enabled", "disabled"};
  EXPECT_EQ(seen, expected);
}

TEST_F(ConnectionEditor, RememberedTextsOfAKindAreOffered) {
  {
    // The block ends the store's life before the dialog opens. The routing path is written into
    // its own field, and the CPU text holds no /CN=, so "Far" can only reach the routing control
    // from RoutingParam.
    CSettingsStore store;
    TConnectionParams p{};
    std::strcpy(p.DeviceParam, "/IF=TCPIP /SA=9");
    std::strcpy(p.CPUParam, "/DA=4");
    std::strcpy(p.RoutingParam, "Far");
    store.WriteEthernetConnection(p);
  }
  CString device, cpu, routing;
  wintest::RespondToDialog(
      IDD_CONNECTION,
      [&](HWND h) {
        // A blank line opens on the serial kind, so the Ethernet texts stored above appear only
        // after this switch.
        wintest::SelectComboIndex(h, IDC_CONN_KIND, 1);
        device = wintest::ControlText(h, IDC_CONN_DEVICE);
        cpu = wintest::ControlText(h, IDC_CONN_CPU);
        routing = wintest::ControlText(h, IDC_CONN_ROUTING);
        wintest::PressButton(h, IDOK);
      },
      1);
  CStringArray result;
  ASSERT_EQ(registry_.OpenBlank("Connection", TEditorContext(), result), IDOK);
  EXPECT_EQ(device, "/IF=TCPIP /SA=9");
  EXPECT_EQ(cpu, "/DA=4");
  EXPECT_EQ(routing, "Far");
  // OK joins the two fields again: CPU "/DA=4" and routing "Far" become "/CN=Far /DA=4".
  EXPECT_EQ(edtest::Join(result), "Connection \"/IF=TCPIP /SA=9\", \"/CN=Far /DA=4\", \"WT=30\"");
}

// What OK leaves in the settings, by mode.
TEST_F(ConnectionEditor, SettingsAfterOK) {
  {
    // Gives the serial kind a text that differs from its defaults, so the rows that expect it
    // unchanged would notice either an overwrite or a fall back to "/IF=COM1 /BD=57600 /PA=2
    // /IT=1".
    CSettingsStore store;
    TConnectionParams p{};
    std::strcpy(p.DeviceParam, "/IF=COM4 /BD=9600 /PA=1 /IT=1");
    store.WriteSerialConnection(p);
  }
  // The rows run in order on the same settings, and the serial texts from above must outlast all
  // of them. The first row also shows how a path is stored: CPUParam keeps the merged "/CN=R1
  // /DA=3" while RoutingParam holds "R1" by itself.
  const struct {
    const char* what;
    const char* line;
    int kind;              // the kind whose texts are compared
    const char* device;
    const char* cpu;
    const char* routing;
  } cases[] = {
      {"mode 0 stores the kind's texts", "Connection \"/IF=TCPIP /SA=1\", \"/CN=R1 /DA=3\", \"WT=30\"", 1,
       "/IF=TCPIP /SA=1", "/CN=R1 /DA=3", "R1"},
      // Without the device flag nothing is stored: the serial texts stay.
      {"mode 2 without device", "ConnectionChange \"NOCHANGE\", \"/DA=8\", \"WT=5\", \"NOCHANGE\"", 0,
       "/IF=COM4 /BD=9600 /PA=1 /IT=1", "", ""},
      // With it, under the kind the device names, not under the serial kind.
      {"mode 2 with device", "ConnectionChange \"/IF=LOOP /X=1\", \"/DA=8\", \"WT=5\", \"NOCHANGE\"", 6,
       "/IF=LOOP /X=1", "/DA=8", ""},
      {"mode 2 left the serial texts", "ConnectionChange \"/IF=LOOP /X=1\", \"/DA=8\", \"WT=5\", \"NOCHANGE\"", 0,
       "/IF=COM4 /BD=9600 /PA=1 /IT=1", "", ""},
  };
  for (const auto& c : cases) {
    // The composed line does not matter here; the dialog just has to end with OK, since the
    // settings after OK are what the row compares.
    EXPECT_NE(Edit(c.line, IDD_CONNECTION).lines, "CANCEL") << c.what;
    TConnectionParams p = Read(c.kind);
    EXPECT_STREQ(p.DeviceParam, c.device) << c.what;
    EXPECT_STREQ(p.CPUParam, c.cpu) << c.what;
    EXPECT_STREQ(p.RoutingParam, c.routing) << c.what;
  }
}

TEST_F(ConnectionEditor, WindowByMode) {
  // Mode 0 shows the wait time without change boxes, mode 1 shows neither, mode 2 shows both. The
  // leading blanks in the group caption of mode 2 belong to the compared text.
  const struct {
    int mode;
    const char* caption;
    const char* deviceLabel;
    const char* kindGroup;
    bool changeBoxes;
    bool wait;
  } cases[] = {
      {0, "Verbindungs-Parameter", "Geräteparameter:", "Gerätetyp", false, true},
      {1, "Verbindungs-Parameter", "Geräteparameter:", "Gerätetyp", false, false},
      {2, "Ändere Verbindungs-Parameter", "Ändere Geräteparameter:", "       Ändere Gerätetyp", true, true},
  };
  for (const auto& c : cases) {
    CString caption, label, group;
    bool boxes = false, wait = false, cont = true;
    wintest::RespondToDialog(
        IDD_CONNECTION,
        [&](HWND h) {
          caption = GetWindowTextString(h);
          label = wintest::ControlText(h, IDC_CONN_DEVICE_LABEL);
          group = wintest::ControlText(h, IDC_CONN_KIND_GROUP);
          boxes = wintest::ControlVisible(h, IDC_CONN_CHANGE_WAIT);
          wait = wintest::ControlVisible(h, IDC_CONN_WAIT);
          cont = wintest::ControlVisible(h, IDC_CONN_CONTINUE);
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    // The dialog is driven directly, not through the registry, so that mode and m_HideContinue can
    // be set by hand. Both must be set before DoModal, which creates the window and runs it to its
    // end.
    CConnectionDlg dlg;
    dlg.m_Mode = c.mode;
    dlg.m_HideContinue = 1;
    dlg.DoModal();
    EXPECT_EQ(caption, c.caption) << c.mode;
    EXPECT_EQ(label, c.deviceLabel) << c.mode;
    EXPECT_EQ(group, c.kindGroup) << c.mode;
    EXPECT_EQ(boxes, c.changeBoxes) << c.mode;
    EXPECT_EQ(wait, c.wait) << c.mode;
    EXPECT_FALSE(cont) << c.mode;
  }
}

// Mode 1 composes nothing; the caller reads the fields back.
TEST_F(ConnectionEditor, UtilityModeHandsBackTheFields) {
  // The typed path comes back inside m_CpuParams as "/CN=Hop /DA=2", merged as in the other modes.
  // The port is not typed, so "20000" is what the dialog supplies by itself.
  wintest::RespondToDialog(
      IDD_CONNECTION,
      [](HWND h) {
        wintest::TypeText(h, IDC_CONN_ROUTING, "Hop");
        wintest::SetCheck(h, IDC_CONN_REMOTE, 1);
        wintest::TypeText(h, IDC_CONN_HOST, "station");
        wintest::PressButton(h, IDOK);
      },
      1);
  CConnectionDlg dlg;
  dlg.m_Mode = 1;
  dlg.m_DeviceParams = "/IF=TCPIP /SA=1";
  dlg.m_CpuParams = "/DA=2";
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetCommand(), "");
  EXPECT_EQ(dlg.m_CpuParams, "/CN=Hop /DA=2");
  EXPECT_EQ(dlg.m_Remote, 1);
  EXPECT_EQ(dlg.m_HostName, "station");
  EXPECT_EQ(dlg.m_Port, "20000");
  EXPECT_STREQ(Read(1).DeviceParam, "/IF=TCPIP /SA=1");
}

// The properties button rebuilds the texts from the kind's dialog; the serial dialog drops the CPU
// items, the routing path stays.
TEST_F(ConnectionEditor, PropertiesButtonRebuildsTheTexts) {
  // Two modal dialogs are nested here: the button pressed in the connection editor opens the
  // property dialog, so the answer to the inner one must be waiting before Edit starts the outer
  // one.
  wintest::RespondToDialog(
      IDD_SERIAL_PROPERTIES,
      [](HWND h) {
        // The indexes count from 0: entry 3 is COM4 and entry 4 of the baud list is 115200. Parity
        // and /IT= are not touched and must keep the line's values 1 and 5.
        wintest::SelectComboIndex(h, IDC_ED_COM_PORT, 3);
        wintest::SelectComboIndex(h, IDC_ED_BAUD, 4);
        wintest::PressButton(h, IDOK);
      },
      1);
  // The serial dialog returns no CPU items, so "/DA=5" goes, while "R" sits in the routing field
  // during the rebuild and is merged back as "/CN=R".
  EXPECT_EQ(Edit("Connection \"/IF=COM1 /BD=9600 /PA=1 /IT=5\", \"/CN=R /DA=5\", \"WT=30\"", IDD_CONNECTION,
                 [](HWND h) { wintest::PressButton(h, IDC_CONN_PROPERTIES); })
                .lines,
            "Connection \"/IF=COM4 /BD=115200 /PA=1 /IT=5\", \"/CN=R\", \"WT=30\"");
  wintest::RespondToDialog(
      IDD_ETHERNET_PROPERTIES,
      [](HWND h) {
        wintest::TypeText(h, IDC_ETH_DEST, "7");
        wintest::PressButton(h, IDOK);
      },
      1);
  EXPECT_EQ(Edit("Connection \"/IF=TCPIP /SA=1\", \"/DA=2\", \"WT=30\"", IDD_CONNECTION,
                 [](HWND h) { wintest::PressButton(h, IDC_CONN_PROPERTIES); })
                .lines,
            "Connection \"/IF=TCPIP /SA=1\", \"/DA=7\", \"WT=30\"");
  // Cancel in the property dialog changes nothing.
  wintest::RespondToDialog(IDD_SERIAL_PROPERTIES, [](HWND h) { wintest::PressButton(h, IDCANCEL); }, 1);
  // The short "/IF=COM1" shows that Cancel writes nothing back: the missing items are not filled
  // in, and "/DA=5" stays although OK would drop it.
  EXPECT_EQ(Edit("Connection \"/IF=COM1\", \"/DA=5\", \"WT=30\"", IDD_CONNECTION,
                 [](HWND h) { wintest::PressButton(h, IDC_CONN_PROPERTIES); })
                .lines,
            "Connection \"/IF=COM1\", \"/DA=5\", \"WT=30\"");
}

// ---- the modem list of the remote-access stand-in ----

class ModemList : public EditorTest {
protected:
  // The base SetUp comes first because root_ is used right after it. The device list holds a
  // repeated modem, the type in capitals, another device type and a line without a separator,
  // which should leave two names. The temporary stream is closed at the end of its statement, so
  // the file is complete before a test reads it.
  void SetUp() override {
    EditorTest::SetUp();
    fixture_ = root_ / "devices.txt";
    std::ofstream(fixture_) << "modem|Standardmodem\nMODEM|Zweites Modem\nmodem|Standardmodem\nisdn|ISDN Karte\n"
                               "no separator\n";
    setenv("QAPT_RAS_DEVICES", fixture_.c_str(), 1);
    setenv("QAPT_SYSTEM_DIR", PROJECT_BINARY_DIR "/system", 1);
  }
  // Environment variables belong to the whole process and would reach later tests. QAPT_RAS_FAIL
  // is cleared here too, since a failed ASSERT leaves the test body before its own unsetenv.
  void TearDown() override {
    unsetenv("QAPT_RAS_DEVICES");
    unsetenv("QAPT_SYSTEM_DIR");
    unsetenv("QAPT_RAS_FAIL");
    EditorTest::TearDown();
  }
  fs::path fixture_;
};

TEST_F(ModemList, ModemsOnceEachInOrder) {
  CStringArray names;
  ASSERT_EQ(EnumerateModems(names), 0);
  ASSERT_EQ(names.GetSize(), 2);
  EXPECT_EQ(names[0], "Standardmodem");
  EXPECT_EQ(names[1], "Zweites Modem");
  setenv("QAPT_RAS_FAIL", "1", 1);
  // The list still holds the two names from the first call, so size 0 proves that a failing call
  // empties it. A device file that does not exist is no failure: the result is 0 with no names.
  EXPECT_EQ(EnumerateModems(names), 3);
  EXPECT_EQ(names.GetSize(), 0);
  unsetenv("QAPT_RAS_FAIL");
  setenv("QAPT_RAS_DEVICES", (root_ / "none.txt").c_str(), 1);
  EXPECT_EQ(EnumerateModems(names), 0);
  EXPECT_EQ(names.GetSize(), 0);
}

TEST_F(ModemList, DialogListsTheModemsAndKeepsTheLinesModem) {
  int count = 0, widest = 0, extent = 0, droppedWidth = 0, tipWidth = 0, tipDelay = 0;
  CString selected;
  wintest::RespondToDialog(
      IDD_MODEM_PROPERTIES,
      [&](HWND h) {
        count = static_cast<int>(::SendDlgItemMessage(h, IDC_MOD_MODEM, CB_GETCOUNT, 0, 0));
        selected = wintest::ControlText(h, IDC_MOD_MODEM);
        HWND combo = ::GetDlgItem(h, IDC_MOD_MODEM);
        for (const char* name : {"Standardmodem", "Zweites Modem"})
          widest = std::max(widest, static_cast<int>(GetTextExtent(combo, name).cx));
        extent = static_cast<int>(::SendMessage(combo, CB_GETHORIZONTALEXTENT, 0, 0));
        // When one of the casts in this handler gives null, its values stay 0 and the width or tip
        // checks below fail, so a wrong widget or dialog class does not pass unnoticed.
        if (auto* box = qobject_cast<QComboBox*>(wintest::WidgetOfWindow(combo))) droppedWidth = box->view()->minimumWidth();
        if (auto* dlg = dynamic_cast<CModemPropertiesDlg*>(CWnd::FromHandlePermanent(h))) {
          tipWidth = dlg->GetModemTip().GetMaxTipWidth();
          tipDelay = dlg->GetModemTip().GetDelayTime(TTDT_INITIAL);
        }
        wintest::SelectComboIndex(h, IDC_MOD_MODEM, 1);
        wintest::TypeText(h, IDC_MOD_PHONE, "0815");
        wintest::PressButton(h, IDOK);
      },
      1);
  // The line's modem has to be preselected in the combo. Choosing entry 1 and typing "0815" then
  // changes only /MO= and /TN=; /IT=, /RI=, /MR= and the CPU text pass through as they were.
  CString device = "/IF=MODEM /MO='Standardmodem' /TN='' /IT=40 /RI=60 /MR=3", cpu = "/RT=500";
  ASSERT_EQ(RunInterfaceProperties(2, nullptr, device, cpu), IDOK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(selected, "Standardmodem");
  // The dropped list shows its widest entry whole, plus 10 pixels.
  EXPECT_EQ(extent, widest + 10);
  EXPECT_GE(droppedWidth, widest + 10);
  EXPECT_EQ(tipWidth, 32767);
  EXPECT_EQ(tipDelay, 1000);
  EXPECT_EQ(device, "/IF=MODEM /MO='Zweites Modem' /TN='0815' /IT=40 /RI=60 /MR=3");
  EXPECT_EQ(cpu, "/RT=500");
  EXPECT_TRUE(wintest::MessageBoxes().empty());
}

TEST_F(ModemList, MissingLibraryShowsItsMessage) {
  // An existing but empty directory makes the library impossible to find. EnumerateModems reports
  // that as 1, apart from the 3 of a failing enumeration.
  fs::create_directories(root_ / "emptysystem");
  setenv("QAPT_SYSTEM_DIR", (root_ / "emptysystem").c_str(), 1);
  CStringArray names;
  EXPECT_EQ(EnumerateModems(names), 1);
  // Starts at -1, so that a count of 0 shows an empty list that was really read.
  int count = -1;
  wintest::RespondToDialog(
      IDD_MODEM_PROPERTIES,
      [&](HWND h) {
        count = static_cast<int>(::SendDlgItemMessage(h, IDC_MOD_MODEM, CB_GETCOUNT, 0, 0));
        wintest::PressButton(h, IDOK);
      },
      1);
  // The device text names only the interface. OK still works without a modem and writes every item
  // out: empty quotes for modem and number, and INFINITE for the missing /MR=.
  CString device = "/IF=MODEM", cpu;
  ASSERT_EQ(RunInterfaceProperties(2, nullptr, device, cpu), IDOK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(device, "/IF=MODEM /MO='' /TN='' /IT=40 /RI=60 /MR=INFINITE");
  auto boxes = wintest::MessageBoxes();
  // One box in all, counting both the direct call above and the dialog.
  ASSERT_EQ(boxes.size(), 1u);
  CString text;
  text.LoadString(IDS_RAS_LIBRARY_MISSING);
  EXPECT_EQ(boxes[0].text, text);
}

}  // namespace

namespace {

// The HDD/CF utility's entry: the editor in mode 1, its fields handed back as a Connection line.
// The utility's entry hands back the Connection line and, after it, the same line with the remote
// fields as shown, also while the remote connection is off. Without the wait-time group the
// remote group stands where that group stood.
TEST_F(ConnectionEditor, UtilityEntryHandsBackAConnectionLine) {
  const struct {
    bool remote;
    const char* lines;
  } cases[] = {
      {true,
       "Connection \"/IF=TCPIP /SA=1\", \"/CN=Hop /DA=2\", \"WT=30\", \"IP=plc PN=11160\"\n"
       "Connection \"/IF=TCPIP /SA=1\", \"/CN=Hop /DA=2\", \"WT=30\", \"IP=plc PN=11160\""},
      {false,
       "Connection \"/IF=TCPIP /SA=1\", \"/CN=Hop /DA=2\", \"WT=30\"\n"
       "Connection \"/IF=TCPIP /SA=1\", \"/CN=Hop /DA=2\", \"WT=30\", \"IP= PN=20000\""},
  };
  for (const auto& c : cases) {
    // Zeroed, so with the remote connection off, host, port and remote text are empty strings. The
    // second line then shows the dialog's fields as they stand: an empty address and port 20000.
    TConnectionLineParams p{};
    std::strcpy(p.deviceDescriptor, "/IF=TCPIP /SA=1");
    std::strcpy(p.cpuDescriptor, "/DA=2");
    if (c.remote) {
      std::strcpy(p.host, "plc");
      std::strcpy(p.port, "11160");
      // This field carries the remote text, "IP=plc PN=11160", and not the /CN= path; the path
      // comes from "Hop", typed in the dialog.
      std::strcpy(p.routing, "IP=plc PN=11160");
    }
    bool waitVisible = true;
    RECT waitGroup{}, remoteGroup{};
    int height = 0;
    wintest::RespondToDialog(
        IDD_CONNECTION,
        [&](HWND h) {
          waitVisible = wintest::ControlVisible(h, IDC_CONN_WAIT);
          remoteGroup = wintest::ControlRect(h, IDC_CONN_REMOTE_GROUP);
          RECT w{};
          ::GetWindowRect(h, &w);
          height = w.bottom - w.top;
          wintest::TypeText(h, IDC_CONN_ROUTING, "Hop");
          wintest::PressButton(h, IDOK);
        },
        1);
    CStringArray result;
    ASSERT_EQ(registry_.OpenWithPreset(EDITOR_NAME_CONNECTION_HDDCF, TXclRecord(p), TEditorContext(), result), IDOK);
    EXPECT_FALSE(waitVisible);
    EXPECT_EQ(edtest::Join(result), c.lines);
    // The same dialog in mode 0 shows the wait-time group where the remote group now stands.
    int fullHeight = 0;
    // Registered only after the first dialog has closed, because both answers wait for the same
    // dialog id.
    wintest::RespondToDialog(
        IDD_CONNECTION,
        [&](HWND h) {
          waitGroup = wintest::ControlRect(h, IDC_CONN_WAIT_GROUP);
          RECT w{};
          ::GetWindowRect(h, &w);
          fullHeight = w.bottom - w.top;
          wintest::PressButton(h, IDCANCEL);
        },
        1);
    CStringArray ignored;
    registry_.OpenBlank("Connection", TEditorContext(), ignored);
    EXPECT_EQ(remoteGroup.top, waitGroup.top);
    // Without the wait-time group the window must also shrink, not just move the remote group up.
    EXPECT_LT(height, fullHeight);
  }
}

// The remote address field of the Connection editor and of F11's HDD/CF connection saves what was
// typed: Tab leaves the field for the port, a part above 255 is 255, a dot over a selected part
// stays in it.
TEST_F(ConnectionEditor, TheRemoteAddressIsSavedAsTyped) {
  const struct {
    const char* what;
    bool hddcf;  // F11's editor, else a Connection line
    const char* keys;
    const char* written;  // the remote text in the line
    const char* stored = "10.1.2.3";  // F11: the address its settings hold
  } cases[] = {
      {"Tab goes on to the port", false, "A10T2000", "\"IP=10.1.2.3 PN=2000\""},
      {"300 is 255", false, "A300", "\"IP=255.1.2.3 PN=11159\""},
      {"a dot over a selected part", false, "A192.168.0.20", "\"IP=192.168.0.20 PN=11159\""},
      {"F11: Tab goes on to the port", true, "A10T2000", "\"IP=10.1.2.3 PN=2000\""},
      {"F11: 999 is 255", true, "A999", "\"IP=255.1.2.3 PN=11159\""},
      {"F11: a stored 300 shows as 255", true, "", "\"IP=255.1.2.3 PN=11159\"", "300.1.2.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string lines;
    if (!c.hddcf) {
      lines = Edit("Connection \"/IF=TCPIP /SA=1\", \"/DA=2\", \"WT=30\", \"IP=10.1.2.3 PN=11159\"", IDD_CONNECTION,
                   [&](HWND h) { edtest::TypeIntoAddress(h, IDC_CONN_IP, c.keys); })
                  .lines;
    } else {
      TConnectionLineParams p{};
      std::strcpy(p.deviceDescriptor, "/IF=TCPIP /SA=1");
      std::strcpy(p.cpuDescriptor, "/DA=2");
      std::strcpy(p.ipAddress, c.stored);
      std::strcpy(p.port, "11159");
      std::strcpy(p.routing, "IP=10.1.2.3 PN=11159");
      // The handler presses no button; Script itself ends the dialog with OK, which the IDOK check
      // below relies on.
      Script(IDD_CONNECTION, [&](HWND h) { edtest::TypeIntoAddress(h, IDC_CONN_IP, c.keys); }, nullptr);
      CStringArray result;
      EXPECT_EQ(registry_.OpenWithPreset(EDITOR_NAME_CONNECTION_HDDCF, TXclRecord(p), TEditorContext(), result), IDOK);
      lines = edtest::Join(result);
    }
    // Searches for the remote text instead of comparing everything, because the HDD/CF entry
    // returns two lines and the Connection editor one.
    EXPECT_NE(lines.find(c.written), std::string::npos) << lines;
  }
}

}  // namespace
