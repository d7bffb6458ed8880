/*
 * Checks how CSettingsStore reads, writes and converts the program's settings, by planting INI
 * text or legacy registry values and comparing the structs read back or the exact bytes of the
 * file. The fixture points two environment variables at a private folder before a test builds a
 * store, and puts them back afterwards. Readers take an existing INI file first, then the legacy
 * key, then fixed values, and one table of expected defaults is run against these three
 * situations. Conversion fills the INI file from the legacy key and leaves a marker there, so
 * later runs skip it. Further tests cover simultaneous writers, the numbered files of card
 * configurations and how often the file is read from disk.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/fileutil.h"
#include "core/settings.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

// Settings under a private application-data folder and a private registry store.
class SettingsTest : public ::testing::Test {
protected:
  // Only the two top folders are made here. The path in ini_ is merely worked out, so a test can
  // still observe whether the store creates the folders below "config" by itself.
  void SetUp() override {
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "registry");
    Save("XDG_CONFIG_HOME", (root_ / "config").string());
    Save("QAPT_REGISTRY_DIR", (root_ / "registry").string());
    ini_ = root_ / "config" / "QV" / "QAPTransfer" / "QAPTransfer.ini";
  }
  // Entries are put back in the order they were saved, so a name may be saved only once per test:
  // a second entry would hold the redirected value and be restored last. A test that needs another
  // value calls setenv directly, and the entry from SetUp still restores the original.
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      // The flag tells a variable that was unset from one that was set to an empty text, which
      // must come back as set.
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void Save(const std::string& name, const std::string& value) {
    const char* old = getenv(name.c_str());
    // The old text is copied before setenv runs, because the pointer from getenv need not stay
    // valid after a change. A null pointer is replaced by "" since a std::string cannot be built
    // from null.
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    setenv(name.c_str(), value.c_str(), 1);
  }
  // Replaces the whole file. Binary mode keeps the "\r\n" of the tests as written, and the
  // temporary stream is closed at the end of the statement, so the text is on disk before the next
  // call.
  void WriteIni(const std::string& text) {
    fs::create_directories(ini_.parent_path());
    std::ofstream(ini_, std::ios::binary) << text;
  }
  // Reads the bytes unchanged, so line ends can be compared too. A missing file gives an empty
  // text, not an error.
  std::string ReadIni() {
    std::ifstream f(ini_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Called with two empty lists it still creates the key, which is a different situation from
  // having no key at all. A failed ASSERT_EQ here leaves only this helper; the calling test goes
  // on, marked as failed.
  void SeedLegacy(std::initializer_list<std::pair<const char*, const char*>> texts,
                  std::initializer_list<std::pair<const char*, DWORD>> ints) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, SETTINGS_LEGACY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    // The size of a REG_SZ value includes the terminating zero, hence the + 1.
    for (auto [n, v] : texts)
      RegSetValueEx(k, n, 0, REG_SZ, reinterpret_cast<const BYTE*>(v), static_cast<DWORD>(std::strlen(v) + 1));
    // The address is that of the loop's own copy, which lives until the call returns; 4 is the
    // size of a DWORD.
    for (auto [n, v] : ints) RegSetValueEx(k, n, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    RegCloseKey(k);
  }
  // Must stay declared before root_, which is initialised from it: members are initialised in the
  // order of their declaration.
  testsupport::TestFolder folder_{"qapt-settings"};
  fs::path root_{folder_.Host()}, ini_;
  // Name, whether the variable was set, and its old text, in the order of the Save calls.
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

TEST_F(SettingsTest, IniPathUnderTheApplicationDataFolder) {
  CSettingsStore store;
  // The store gives its path in Windows form, so the host path is converted before the comparison.
  EXPECT_STREQ(store.GetIniPath(), HostToWindowsPath(ini_.c_str()));
  EXPECT_FALSE(fs::exists(ini_.parent_path()));  // building a store creates nothing
}

// The values every reader gives in three situations: no INI file and no legacy key; an empty
// INI file; only a legacy key without values.
struct DefaultsRow {
  const char* what;
  // Reads one section and flattens it into a single text, so structs of different types fit one
  // table and a mismatch prints readably.
  std::function<std::string(CSettingsStore&)> read;
  std::string noFile;
  std::string emptyIni;
  std::string legacyOnly;
};

// Builds the table of expected defaults. The lambdas fix the order of the fields within a text, so
// a field added or moved in one of them needs the same change in all three texts of its rows.
std::vector<DefaultsRow> DefaultsOfEverySection() {
  // As an example, "0|Log.txt|0|60|0|1|0" stands for CreateLogFile 0, the name Log.txt,
  // OverwriteLogFile 0, TimeOut 60, RetryTime 0, OnErrorBreak 1 and StripLibraryInfo 0. With an
  // empty INI file only CreateLogFile differs, being 1.
  auto G = [](CSettingsStore& s) {
    TOptionsGeneral r;
    s.ReadOptionsGeneral(r);
    return std::to_string(r.CreateLogFile) + "|" + r.LogFileName + "|" + std::to_string(r.OverwriteLogFile) + "|" +
           std::to_string(r.TimeOut) + "|" + std::to_string(r.RetryTime) + "|" + std::to_string(r.OnErrorBreak) + "|" +
           std::to_string(r.StripLibraryInfo);
  };
  auto In = [](CSettingsStore& s) {
    TInternalOptions r;
    s.ReadInternal(r);
    return std::to_string(r.Debug) + "|" + std::to_string(r.Developer) + "|" + std::to_string(r.BackupModules);
  };
  auto CFC = [](CSettingsStore& s) {
    TOptionsCFCreation r;
    s.ReadOptionsCFCreation(r);
    return std::to_string(r.SaveType) + "|" + std::to_string(r.KeepTempFiles) + "|" + std::to_string(r.QuickFormat);
  };
  auto CD = [](CSettingsStore& s) {
    char d[260];
    s.ReadGenerateCD(d);
    return std::string(d);
  };
  auto Com = [](CSettingsStore& s) {
    TGenerateCFCommonOptions r;
    s.ReadGenerateCFCommon(r);
    return std::to_string(r.ShowFixedDisks) + "|" + r.UserDirectory + "|" + std::to_string(r.QuickFormat);
  };
  auto Btl = [](CSettingsStore& s) {
    TBTLOptions r;
    s.ReadBTL(r);
    return std::to_string(r.COMPort) + "|" + r.FileName;
  };
  // The seven numbers after NodeNumber run from SafeModuleSystem to SizeUser:
  // "Node=1|1|1|1|6|5|5|0|" means 1, 1, 1 for the first three, then SizeSystem 6, SizeData1 5,
  // SizeData2 5, SizeUser 0 and an empty UserDirectory.
  auto Rem = [](CSettingsStore& s) {
    TRemoteInstallOptions r;
    s.ReadRemoteInstall(r);
    std::string t = std::to_string(r.Type) + "|" + r.FileName + "|" + r.FTPServerDirectory + "|" + r.TargetDirectoryCF + "|" +
                    std::to_string(r.SystemSection) + "|" + r.SystemVersion + "|" + std::to_string(r.ApplicationSection) + "|" +
                    r.ApplicationVersion + "|" + r.NodeNumber;
    for (int v : {r.SafeModuleSystem, r.CreatePartitions, r.SizeType, r.SizeSystem, r.SizeData1, r.SizeData2, r.SizeUser})
      t += "|" + std::to_string(v);
    return t + "|" + r.UserDirectory;
  };
  // Makes a reader out of a pointer to a member function, so one body serves the seven plain
  // connection kinds. The pointer is captured by value because the parameter is gone once Conn has
  // returned.
  auto Conn = [](void (CSettingsStore::*read)(TConnectionParams&)) {
    return [read](CSettingsStore& s) {
      TConnectionParams r;
      (s.*read)(r);
      return std::string(r.DeviceParam) + "|" + r.CPUParam + "|" + r.RoutingParam;
    };
  };
  auto Hdd = [](CSettingsStore& s) {
    THDDCFConnection r;
    s.ReadHDDCFConnection(r);
    return std::string(r.Connection.DeviceParam) + "|" + r.Connection.CPUParam + "|" + r.Connection.RoutingParam + "|" +
           std::to_string(r.RemoteConnection) + "|" + std::to_string(r.HostType) + "|" + r.IPAddress + "|" +
           std::to_string(r.Port);
  };
  auto GCF = [](CSettingsStore& s) {
    TGenerateCFOptions r;
    s.ReadGenerateCF(r);
    std::string t = r.FileName;
    for (int v : {r.DiskNo, r.DiskSize, r.SafeQVModuleSystem, r.SizeSystem, r.SizeData1, r.SizeData2, r.SizeUser})
      t += "|" + std::to_string(v);
    return t + "|" + r.UserDirectory;
  };
  auto VW = [](CSettingsStore& s) {
    TVariableWatchLayout r;
    s.ReadVariableWatch(r);
    std::string t;
    for (int v : {r.DlgX1, r.DlgY1, r.DlgX2, r.DlgY2, r.ColName, r.ColType, r.ColScope, r.ColValue}) t += std::to_string(v) + ",";
    return t;
  };
  auto JT = [](CSettingsStore& s) {
    TJT000CreateStructureOptions r;
    s.ReadJT000CreateStructure(r);
    return std::to_string(r.Start) + "|" + std::to_string(r.OpenInExplorer);
  };
  auto Rec = [](CSettingsStore& s) {
    char f[4][260];
    s.ReadRecentFiles(f);
    return std::string(f[0]) + "|" + f[1] + "|" + f[2] + "|" + f[3];
  };
  const char* serial = "/IF=COM1 /BD=57600 /PA=2 /IT=1";
  // The bars here and in modem are the separators put in by Conn, not part of a setting: the text
  // before the first is DeviceParam, then comes CPUParam ("/DA=2"), and RoutingParam is empty.
  const std::string can = "/IF=ORUCAN1 /BD=500000 /BI=1598 /CT=10 /MC=10 /IO=900 /IR=10 /SA=1 /CNO=0 /IT=150|/DA=2|";
  const std::string modem = "/IF=MODEM /MO='' /TN='' /IT=40 /RI=60 /MR=INFINITE|/RT=990|";
  // Follows the order of Hdd: the serial device text, empty CPUParam and RoutingParam,
  // RemoteConnection 0, HostType 0, an empty IPAddress and Port 20000. Without file and key the
  // port is 0 instead.
  const std::string hddIni = std::string(serial) + "|||0|0||20000";
  // The columns are no file, empty INI file and legacy key without values. The last two differ in
  // just two rows: CreateLogFile in OptionsGeneral and QuickFormat in GenerateCFCommon are 1 for
  // the empty file but 0 for the legacy key.
  return {
      {"OptionsGeneral", G, "0|Log.txt|0|60|0|1|0", "1|Log.txt|0|60|0|1|0", "0|Log.txt|0|60|0|1|0"},
      {"Internal", In, "0|0|0", "0|0|0", "0|0|0"},
      {"OptionsCFCreation", CFC, "0|0|1", "0|0|1", "0|0|1"},
      {"GenerateCD", CD, "", "", ""},
      {"GenerateCFCommon", Com, "0||0", "0||1", "0||0"},
      {"BTL", Btl, "0|", "0|", "0|"},
      {"RemoteInstall", Rem, "0||||1||1|||0|0|0|0|0|0|0|", "0||||1|V1.00.0|1|V1.00.0|Node=1|1|1|1|6|5|5|0|",
       "0||||1|V1.00.0|1|V1.00.0|Node=1|1|1|1|6|5|5|0|"},
      {"Serial", Conn(&CSettingsStore::ReadSerialConnection), "||", "/IF=COM1 /BD=57600 /PA=2 /IT=1||",
       "/IF=COM1 /BD=57600 /PA=2 /IT=1||"},
      {"Ethernet", Conn(&CSettingsStore::ReadEthernetConnection), "||", "/IF=TCPIP /SA=1|/DA=2|", "/IF=TCPIP /SA=1|/DA=2|"},
      {"Modem", Conn(&CSettingsStore::ReadModemConnection), "||", modem.c_str(), modem.c_str()},
      {"CAN", Conn(&CSettingsStore::ReadCANConnection), "||", can.c_str(), can.c_str()},
      {"JT000", Conn(&CSettingsStore::ReadJT000Connection), "||", "/IF=TCPIP /SA=1|/DA=2 /DAIP=127.0.0.1 /REPO=11160|",
       "/IF=TCPIP /SA=1|/DA=2 /DAIP=127.0.0.1 /REPO=11160|"},
      {"Shared", Conn(&CSettingsStore::ReadSharedConnection), "||", "/IF=NB748_1||", "/IF=NB748_1||"},
      {"UserDefined", Conn(&CSettingsStore::ReadUserDefinedConnection), "||", "||", "||"},
      {"HDDCF", Hdd, "|||0|0||0", hddIni.c_str(), hddIni.c_str()},
      {"GenerateCF", GCF, "|-1|-1|1|-1|-1|-1|-1|", "|-1|-1|1|-1|-1|-1|-1|", "|-1|-1|1|-1|-1|-1|-1|"},
      {"VariableWatch", VW, "-1,-1,-1,-1,-1,-1,-1,-1,", "-1,-1,-1,-1,-1,-1,-1,-1,", "-1,-1,-1,-1,-1,-1,-1,-1,"},
      {"JT000CreateStructure", JT, "1|0", "1|0", "1|0"},
      {"RecentFiles", Rec, "|||", "|||", "|||"},
  };
}

TEST_F(SettingsTest, DefaultsWithoutIniFileOrLegacyKey) {
  CSettingsStore store;
  // One store reads all rows in turn, so this also shows that reading creates no INI file: a file
  // made by an early row would give later ones, such as Serial, their emptyIni texts.
  for (const auto& e : DefaultsOfEverySection()) EXPECT_EQ(e.read(store), e.noFile) << e.what;
}

TEST_F(SettingsTest, DefaultsOfALegacyKeyWithoutValues) {
  SeedLegacy({}, {});
  CSettingsStore store;
  for (const auto& e : DefaultsOfEverySection()) EXPECT_EQ(e.read(store), e.legacyOnly) << e.what;
}

// An empty INI file rules over a legacy key beside it.
TEST_F(SettingsTest, DefaultsOfAnEmptyIniFile) {
  // The key is there to be ignored. If it were used, OptionsGeneral would start with 0 instead of
  // 1.
  SeedLegacy({}, {});
  WriteIni("");
  CSettingsStore store;
  for (const auto& e : DefaultsOfEverySection()) EXPECT_EQ(e.read(store), e.emptyIni) << e.what;
}

TEST_F(SettingsTest, EverySectionWrittenAndReadBack) {
  CSettingsStore store;
  // The values here and in the RemoteInstall part differ from the INI defaults, for example
  // TimeOut -5 against 60, so a key that was not written or not found cannot pass unnoticed. The
  // negative number also shows that the sign survives.
  TOptionsGeneral g{};
  g.CreateLogFile = 0;
  std::strcpy(g.LogFileName, "C:\\Logs\\run log.txt");
  g.OverwriteLogFile = 1;
  g.TimeOut = -5;
  g.RetryTime = 12;
  g.OnErrorBreak = 0;
  g.StripLibraryInfo = 1;
  ASSERT_EQ(store.WriteOptionsGeneral(g), 1);
  TOptionsGeneral g2;
  store.ReadOptionsGeneral(g2);
  // Compares whole structs, including the bytes behind the end of each text. They are zero in g
  // because of its {} initialiser, so the reader has to leave zeros there as well.
  EXPECT_EQ(std::memcmp(&g, &g2, sizeof g), 0);

  TRemoteInstallOptions r{};
  r.Type = 3;
  std::strcpy(r.FileName, "a.xml");
  std::strcpy(r.FTPServerDirectory, "/ftp");
  std::strcpy(r.TargetDirectoryCF, "C:\\cf");
  r.SystemSection = 0;
  std::strcpy(r.SystemVersion, "V2");
  r.ApplicationSection = 7;
  std::strcpy(r.ApplicationVersion, "V3");
  std::strcpy(r.NodeNumber, "Node=4");
  r.SafeModuleSystem = 0;
  r.CreatePartitions = 0;
  r.SizeType = 2;
  r.SizeSystem = 100;
  r.SizeData1 = 200;
  r.SizeData2 = 300;
  r.SizeUser = 400;
  std::strcpy(r.UserDirectory, "C:\\user");
  ASSERT_EQ(store.WriteRemoteInstall(r), 1);
  TRemoteInstallOptions r2;
  store.ReadRemoteInstall(r2);
  EXPECT_EQ(std::memcmp(&r, &r2, sizeof r), 0);

  using ConnRW = std::pair<int (CSettingsStore::*)(const TConnectionParams&), void (CSettingsStore::*)(TConnectionParams&)>;
  const ConnRW kinds[] = {{&CSettingsStore::WriteSerialConnection, &CSettingsStore::ReadSerialConnection},
                          {&CSettingsStore::WriteEthernetConnection, &CSettingsStore::ReadEthernetConnection},
                          {&CSettingsStore::WriteModemConnection, &CSettingsStore::ReadModemConnection},
                          {&CSettingsStore::WriteCANConnection, &CSettingsStore::ReadCANConnection},
                          {&CSettingsStore::WriteJT000Connection, &CSettingsStore::ReadJT000Connection},
                          {&CSettingsStore::WriteSharedConnection, &CSettingsStore::ReadSharedConnection},
                          {&CSettingsStore::WriteUserDefinedConnection, &CSettingsStore::ReadUserDefinedConnection}};
  int n = 0;
  // All kinds are written before the first is read back. If two of them shared a key, the later
  // write would replace the earlier value and the numbered texts would no longer match.
  for (auto [w, rd] : kinds) {
    TConnectionParams c{};
    std::snprintf(c.DeviceParam, sizeof c.DeviceParam, "/IF=X%d /MO='a b'", n);
    std::snprintf(c.CPUParam, sizeof c.CPUParam, "/DA=%d", n);
    // The counter moves on only in this last text, so the three texts of one kind carry the same
    // number.
    std::snprintf(c.RoutingParam, sizeof c.RoutingParam, "/R=%d", n++);
    ASSERT_EQ((store.*w)(c), 1);
  }
  n = 0;
  for (auto [w, rd] : kinds) {
    TConnectionParams c;
    (store.*rd)(c);
    EXPECT_EQ(std::string(c.DeviceParam), "/IF=X" + std::to_string(n) + " /MO='a b'");
    EXPECT_EQ(std::string(c.RoutingParam), "/R=" + std::to_string(n++));
  }

  THDDCFConnection h{};
  std::strcpy(h.Connection.DeviceParam, "/IF=COM2");
  std::strcpy(h.Connection.CPUParam, "/DA=3");
  std::strcpy(h.Connection.RoutingParam, "/RO=1");
  h.RemoteConnection = 1;
  h.HostType = 2;
  std::strcpy(h.IPAddress, "10.0.0.1");
  h.Port = 1234;
  ASSERT_EQ(store.WriteHDDCFConnection(h), 1);
  THDDCFConnection h2;
  store.ReadHDDCFConnection(h2);
  EXPECT_EQ(std::memcmp(&h, &h2, sizeof h), 0);

  TOptionsCFCreation cf{1, 1, 0}, cf2;
  ASSERT_EQ(store.WriteOptionsCFCreation(cf), 1);
  store.ReadOptionsCFCreation(cf2);
  EXPECT_EQ(std::memcmp(&cf, &cf2, sizeof cf), 0);
  // Initialising a char array with a shorter text fills the rest with zeros, which the memcmp
  // below relies on.
  TGenerateCFCommonOptions co{1, "C:\\u", 0}, co2;
  ASSERT_EQ(store.WriteGenerateCFCommon(co), 1);
  store.ReadGenerateCFCommon(co2);
  EXPECT_EQ(std::memcmp(&co, &co2, sizeof co), 0);
  TBTLOptions b{3, "C:\\os.s"}, b2;
  ASSERT_EQ(store.WriteBTL(b), 1);
  store.ReadBTL(b2);
  EXPECT_EQ(std::memcmp(&b, &b2, sizeof b), 0);
  TVariableWatchLayout v{1, 2, 3, 4, 5, 6, 7, 8}, v2;
  ASSERT_EQ(store.WriteVariableWatch(v), 1);
  store.ReadVariableWatch(v2);
  EXPECT_EQ(std::memcmp(&v, &v2, sizeof v), 0);
  TJT000CreateStructureOptions j{0, 1}, j2;
  ASSERT_EQ(store.WriteJT000CreateStructure(j), 1);
  store.ReadJT000CreateStructure(j2);
  EXPECT_EQ(std::memcmp(&j, &j2, sizeof j), 0);
  TGenerateCFOptions gc{"C:\\lists\\a.xcl", 2, 512, 0, 10, 20, 30, 40, "C:\\ud"}, gc2;
  ASSERT_EQ(store.WriteGenerateCF(gc), 1);
  store.ReadGenerateCF(gc2);
  EXPECT_EQ(std::memcmp(&gc, &gc2, sizeof gc), 0);
  ASSERT_EQ(store.WriteGenerateCD("C:\\cd out"), 1);
  char cd[260];
  store.ReadGenerateCD(cd);
  // Compared as text, not with memcmp, because the rest of the plain buffer was never initialised
  // by the test.
  EXPECT_STREQ(cd, "C:\\cd out");
}

// Recent files take the slots 1 to 4; a fifth slot is refused.
TEST_F(SettingsTest, RecentFilesTakeTheSlotsOneToFour) {
  CSettingsStore store;
  ASSERT_EQ(store.WriteRecentFile("C:\\r2.xcl", 2), 1);
  ASSERT_EQ(store.WriteRecentFile("C:\\r4.xcl", 4), 1);
  EXPECT_EQ(store.WriteRecentFile("C:\\r5.xcl", 5), 0);
  char rec[4][260];
  store.ReadRecentFiles(rec);
  // Slots count from 1 but the array from 0: slot 2 comes back in rec[1] and slot 4 in rec[3].
  // Slot 1 was never written and reads as an empty text.
  EXPECT_STREQ(rec[0], "");
  EXPECT_STREQ(rec[1], "C:\\r2.xcl");
  EXPECT_STREQ(rec[3], "C:\\r4.xcl");
}

TEST_F(SettingsTest, ATextLongerThanItsFieldIsCutToIt) {
  CSettingsStore store;
  TBTLOptions b{3, "C:\\os.s"}, b2;
  ASSERT_EQ(store.WriteBTL(b), 1);
  // The long text goes straight into the file, past WriteBTL, whose struct could not hold it. Of
  // the 400 characters 259 come back, which with the terminating zero make 260.
  WritePrivateProfileString("BTL", "FileName", std::string(400, 'z').c_str(), store.GetIniPath());
  store.ReadBTL(b2);
  EXPECT_EQ(std::string(b2.FileName), std::string(259, 'z'));
}

TEST_F(SettingsTest, HDDCFWritesItsSevenKeysOnly) {
  CSettingsStore store;
  THDDCFConnection h{};
  ASSERT_EQ(store.WriteHDDCFConnection(h), 1);
  // Fixes the order and spelling of the keys, including HDCFHostType, which is spelled unlike its
  // neighbours; under another name the value in an existing file would not be found. Empty texts
  // are written as a key with nothing after the equals sign, not left out.
  EXPECT_EQ(ReadIni(),
            "[Connection]\r\nHDDCFDeviceParam=\r\nHDDCFCPUParam=\r\nHDDCFRoutingParam=\r\nHDDCFRemoteConnection=0\r\n"
            "HDCFHostType=0\r\nHDDCFIPAddress=\r\nHDDCFPort=0\r\n");
}

// A text of a section holding a line end is refused and the user told: the write fails, the
// other keys of the section are written and the text makes no lines of its own.
TEST_F(SettingsTest, ATextWithALineEndIsRefusedAndTheOtherKeysOfItsSectionAreWritten) {
  // Static so that the handler, a lambda without captures, can reach it. For the same reason it is
  // cleared first: it would otherwise keep its entries if the test ran again in the same process.
  static std::vector<std::string> told;
  told.clear();
  SetSettingRefusedHandler([](LPCTSTR section, LPCTSTR key, LPCTSTR) { told.push_back(std::string(section) + "/" + key); });
  WriteIni("[OptionsGeneral]\r\nTimeOut=5\r\n");
  CSettingsStore store;
  TOptionsGeneral g{};
  g.TimeOut = 30;
  // Written as it stands, this text would end its own line, open an [Internal] section and switch
  // Debug on.
  std::snprintf(g.LogFileName, sizeof g.LogFileName, "%s", "log.txt\r\n[Internal]\r\nDebug=1");
  // Clears any earlier error, so the code checked below must come from this write.
  SetLastError(0);
  EXPECT_EQ(store.WriteOptionsGeneral(g), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The handler outlives the store, so it is taken out before later tests can reach it.
  SetSettingRefusedHandler(nullptr);
  EXPECT_EQ(told, std::vector<std::string>{"OptionsGeneral/LogFileName"});
  // TimeOut keeps its line and gets the new value. LogFileName is absent although keys after it in
  // the struct are written, so the refusal did not stop the writer.
  EXPECT_EQ(ReadIni(),
            "[OptionsGeneral]\r\nTimeOut=30\r\nCreateLogFile=0\r\nOverwriteLogFile=0\r\nRetryTime=0\r\n"
            "OnErrorBreak=0\r\nStripLibraryInfo=0\r\n");
}

// Behaviour of the INI functions the store relies on.
TEST_F(SettingsTest, IniReadingRules) {
  // [optionsgeneral] and [OptionsGeneral] count as the same name. CreateLogFile=0 stands in the
  // second one and is not seen, so the field takes the INI default 1.
  WriteIni(
      "; comment\r\n[optionsgeneral]\r\n  TimeOut =  42  \r\nLogFileName=\"quoted name.txt\"\r\nOnErrorBreak=\r\n"
      "RetryTime=7abc\r\nOverwriteLogFile=-3\r\nStripLibraryInfo=x\r\n[OptionsGeneral]\r\nCreateLogFile=0\r\n");
  CSettingsStore store;
  TOptionsGeneral g;
  store.ReadOptionsGeneral(g);
  EXPECT_EQ(g.TimeOut, 42);                     // names and values trimmed, section name case-insensitive
  EXPECT_STREQ(g.LogFileName, "quoted name.txt");  // surrounding quotes removed
  EXPECT_EQ(g.OnErrorBreak, 1);                 // an integer key with an empty value takes the default
  EXPECT_EQ(g.RetryTime, 7);                    // leading digits
  EXPECT_EQ(g.OverwriteLogFile, -3);
  EXPECT_EQ(g.StripLibraryInfo, 0);             // not a number
  EXPECT_EQ(g.CreateLogFile, 1);                // only the first section of a name counts
  TBTLOptions b;
  store.ReadBTL(b);                             // missing section: defaults
  EXPECT_EQ(b.COMPort, 0);
  // Creates the section with this one empty key, which sets a present but empty text against a
  // missing one: SystemVersion would otherwise read as V1.00.0.
  WritePrivateProfileString("RemoteInstall", "SystemVersion", "", store.GetIniPath());
  TRemoteInstallOptions r;
  store.ReadRemoteInstall(r);
  EXPECT_STREQ(r.SystemVersion, "");            // present but empty: no default
  EXPECT_STREQ(r.NodeNumber, "Node=1");         // missing: the default
}

TEST_F(SettingsTest, AWriteKeepsTheSpellingAndPlaceOfExistingKeys) {
  CSettingsStore store;
  // The lower-case filename must be recognised as FileName, or the write would add a second key.
  // The sections around it and the blank line show that the rest of the file stays as it was.
  WriteIni("[Other]\r\nA=1\r\n[BTL]\r\nfilename=old\r\n\r\n[Last]\r\nZ=9\r\n");
  TBTLOptions nb{4, "new"};
  ASSERT_EQ(store.WriteBTL(nb), 1);
  // An existing key keeps its spelling and line; a new key follows the section's last key.
  EXPECT_EQ(ReadIni(), "[Other]\r\nA=1\r\n[BTL]\r\nfilename=new\r\nCOMPort=4\r\n\r\n[Last]\r\nZ=9\r\n");
}

TEST_F(SettingsTest, WritersFailCleanlyWhenTheFolderCannotBeMade) {
  // A plain file where a folder is needed makes creating the settings folder fail whatever rights
  // the user running the test has.
  std::ofstream(root_ / "notadir") << "x";
  setenv("XDG_CONFIG_HOME", (root_ / "notadir").c_str(), 1);
  CSettingsStore store;
  TOptionsGeneral g{};
  EXPECT_EQ(store.WriteOptionsGeneral(g), 0);
  EXPECT_EQ(store.WriteRecentFile("x", 1), 0);
  EXPECT_EQ(store.PrepareWrite(), 0);
  store.ConvertLegacySettings();  // skipped
  // With no INI file to be had, the readers still fall back to the legacy key. It is seeded only
  // after the conversion call, and g held TimeOut 0 until then.
  SeedLegacy({{"LogFileName", "legacy.txt"}}, {{"TimeOut", 33}});
  store.ReadOptionsGeneral(g);
  EXPECT_STREQ(g.LogFileName, "legacy.txt");
  EXPECT_EQ(g.TimeOut, 33);
}

TEST_F(SettingsTest, LegacyKeyIsReadWhenThereIsNoIniFile) {
  // Legacy names are flat and partly differ from the field names: ErrorResumeFlag fills
  // OnErrorBreak, CFPort fills Port and RecentFileName3 ends up in rec[2]. Values missing from the
  // key take the legacy defaults, such as SizeData1 5.
  SeedLegacy({{"LogFileName", "C:\\old\\log.txt"}, {"UserDefinedRoutingParam", "/ROUTE=1"}, {"CFIPAddress", "1.2.3.4"},
              {"RecentFileName3", "C:\\third.xcl"}, {"GenRemoteInstallNodeNumber", "Node=9"}},
             {{"TimeOut", 90}, {"ErrorResumeFlag", 0}, {"CFPort", 555}, {"GenRemoteInstallSizeSystem", 44}, {"BTLCOMPort", 2}});
  CSettingsStore store;
  TOptionsGeneral g;
  store.ReadOptionsGeneral(g);
  EXPECT_STREQ(g.LogFileName, "C:\\old\\log.txt");
  EXPECT_EQ(g.TimeOut, 90);
  EXPECT_EQ(g.OnErrorBreak, 0);
  EXPECT_EQ(g.CreateLogFile, 0);
  TConnectionParams u;
  store.ReadUserDefinedConnection(u);
  EXPECT_STREQ(u.RoutingParam, "/ROUTE=1");
  THDDCFConnection h;
  store.ReadHDDCFConnection(h);
  EXPECT_STREQ(h.IPAddress, "1.2.3.4");
  EXPECT_EQ(h.Port, 555);
  // The key holds a UserDefinedRoutingParam, but that belongs to another connection kind and must
  // not appear here.
  EXPECT_STREQ(h.Connection.RoutingParam, "");
  TRemoteInstallOptions r;
  store.ReadRemoteInstall(r);
  EXPECT_STREQ(r.NodeNumber, "Node=9");
  EXPECT_EQ(r.SizeSystem, 44);
  EXPECT_EQ(r.SizeData1, 5);
  char rec[4][260];
  store.ReadRecentFiles(rec);
  EXPECT_STREQ(rec[2], "C:\\third.xcl");
  TBTLOptions b;
  store.ReadBTL(b);
  EXPECT_EQ(b.COMPort, 2);
}

TEST_F(SettingsTest, ConversionOfTheLegacyKeyIntoANewIniFile) {
  SeedLegacy({{"LogFileName", "C:\\old\\log.txt"}, {"RecentFileName1", "C:\\first.xcl"}, {"SerialDeviceParam", "/IF=COM3"},
              {"CFDeviceParam", "/IF=COM4"}, {"GenRemoteInstallDirectory", ""}},
             {{"TimeOut", 90}, {"LogFileFlag", 1}, {"GenRemoteInstallSizeData2", 7}, {"BTLCOMPort", 2}});
  CSettingsStore store;
  store.ConvertLegacySettings();
  std::ifstream f(fs::path(TEST_SOURCE_DIR) / "data" / "converted.ini", std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(f)), {});
  // Without this check a missing data file would give an empty text, which would equal the result
  // of a conversion that wrote nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadIni(), expected);

  // The INI file now rules: a reload reads its values and the INI default of a key it lacks.
  CGeneralOptions options;
  options.Reload();
  EXPECT_EQ(options.GetOptions()->CreateLogFile, 1);
  EXPECT_EQ(options.GetOptions()->TimeOut, 90);
}

// A second run does not convert again; a key the user changed stays.
TEST_F(SettingsTest, ASecondConversionKeepsWhatTheUserChanged) {
  SeedLegacy({{"LogFileName", "C:\\old\\log.txt"}}, {{"TimeOut", 90}});
  CSettingsStore store;
  store.ConvertLegacySettings();
  CGeneralOptions options;
  options.Reload();
  // Makes sure that the first conversion took place; otherwise the 15 below would prove nothing
  // about the second.
  ASSERT_EQ(options.GetOptions()->TimeOut, 90);
  WritePrivateProfileString("OptionsGeneral", "TimeOut", "15", store.GetIniPath());
  store.ConvertLegacySettings();
  options.Reload();
  EXPECT_EQ(options.GetOptions()->TimeOut, 15);
}

TEST_F(SettingsTest, ConversionWithoutLegacyKeyAndKeysHoldingTheSentinels) {
  // Keys present with the values the old presence test mistook for "missing".
  WriteIni("[OptionsGeneral]\r\nTimeOut=-2\r\nLogFileName=???\r\n[OptionsCFCreation]\r\nSaveType=-1\r\n");
  CSettingsStore store;
  store.ConvertLegacySettings();
  TOptionsGeneral g;
  store.ReadOptionsGeneral(g);
  EXPECT_EQ(g.TimeOut, -2);
  EXPECT_STREQ(g.LogFileName, "???");
  TOptionsCFCreation cf;
  store.ReadOptionsCFCreation(cf);
  EXPECT_EQ(cf.SaveType, -1);
  EXPECT_EQ(cf.KeepTempFiles, 0);
  std::string ini = ReadIni();
  // These lines come from the conversion although there is no legacy key. The sizes of 10 are not
  // what the readers give for an absent SizeSystem, which is 6 in RemoteInstall and -1 in
  // GenerateCF.
  for (const char* present : {"SizeSystem=10\r\n", "SizeData1=10\r\n", "SizeData2=10\r\n", "UserDirectory=\r\n",
                              "SettingsConverted=1\r\n", "SerialDeviceParam=/IF=COM1 /BD=57600 /PA=2 /IT=1\r\n"})
    EXPECT_NE(ini.find(present), std::string::npos) << present;
  // These keys are not added, so their readers go on using the defaults. The line feed in
  // "\nType=" ties the search to the start of a line, as plain "Type=" would be found inside
  // SaveType=-1.
  for (const char* absent : {"CreateLogFile", "QuickFormat", "\nType=", "TargetDirectoryCF"})
    EXPECT_EQ(ini.find(absent), std::string::npos) << absent;
  // An empty text written by the conversion stays empty.
  TGenerateCFCommonOptions co;
  store.ReadGenerateCFCommon(co);
  EXPECT_STREQ(co.UserDirectory, "");
}

// Deleting the marker repeats the conversion without overwriting what exists.
TEST_F(SettingsTest, ARepeatedConversionOverwritesNothing) {
  WriteIni("[OptionsGeneral]\r\nTimeOut=-2\r\n");
  CSettingsStore store;
  store.ConvertLegacySettings();
  TOptionsGeneral g;
  WritePrivateProfileString("OptionsGeneral", "RetryTime", "9", store.GetIniPath());
  // A null value deletes the key, here the marker that makes ConvertLegacySettings skip its work.
  // RetryTime was set to 9 before, so the repeated run would have to overwrite it to fail the
  // test.
  WritePrivateProfileString("Internal", "SettingsConverted", nullptr, store.GetIniPath());
  store.ConvertLegacySettings();
  store.ReadOptionsGeneral(g);
  EXPECT_EQ(g.RetryTime, 9);
  EXPECT_EQ(g.TimeOut, -2);
}

TEST_F(SettingsTest, WritersOfTwoStoresAtOnceLoseNothing) {
  // The two threads write different sections of the same file, with a new store in each round. A
  // writer that put back an older copy of the file would undo the other's section.
  auto writer = [](int which) {
    for (int i = 0; i < 30; ++i) {
      CSettingsStore store;
      if (which) {
        TVariableWatchLayout v{i, i, i, i, i, i, i, i};
        store.WriteVariableWatch(v);
      } else {
        TBTLOptions b{i, "C:\\os.s"};
        store.WriteBTL(b);
      }
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  CSettingsStore store;
  TVariableWatchLayout v;
  store.ReadVariableWatch(v);
  TBTLOptions bt;
  store.ReadBTL(bt);
  // The rounds run from 0 to 29, so 29 is the last value of both writers.
  EXPECT_EQ(v.ColValue, 29);
  EXPECT_EQ(bt.COMPort, 29);
  EXPECT_STREQ(bt.FileName, "C:\\os.s");
}

// A store's write is not lost while another writer looks at the file at the same moment (its
// check before the write holds the file open for writing, as each store's does).
TEST_F(SettingsTest, AWriteGoesThroughWhileAnotherWriterChecksTheFile) {
  WriteIni("[BTL]\r\nCOMPort=1\r\n");
  const CString ini = HostToWindowsPath(ini_.string().c_str());
  // FILE_SHARE_DELETE lets others rename or delete the file while this handle is open. The handle
  // stays open until the test ends and so covers the whole write.
  CHandle other(CreateFile(ini, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(other);
  CSettingsStore store;
  TBTLOptions b{7, "C:\\os.s"};
  EXPECT_EQ(store.WriteBTL(b), 1);
  TBTLOptions back;
  store.ReadBTL(back);
  EXPECT_EQ(back.COMPort, 7);
}

TEST_F(SettingsTest, PerConfigurationFilesOfTheCardGeneration) {
  fs::path folder = ini_.parent_path();
  fs::create_directories(folder);
  // A card configuration belongs to the file whose FileName key holds the full path of its list;
  // the INI file's own name is only the list's name plus a number.
  std::ofstream(folder / "Plant1.ini", std::ios::binary) << "[GenerateCF]\r\nFileName=C:\\other\\Plant.xcl\r\n";
  std::ofstream(folder / "Plant2.ini", std::ios::binary) << "[GenerateCF]\r\nFileName=C:\\Lists\\Plant.xcl\r\n";
  struct Case {
    const char* list;
    const char* file;
  } cases[] = {
      {"C:\\Lists\\Plant.xcl", "Plant2.ini"},
      {"c:\\LISTS\\plant.XCL", "Plant2.ini"},
      {"C:\\New\\Plant.xcl", "Plant3.ini"},
      {"C:\\New\\Fresh.xcl", "Fresh1.ini"},
  };
  for (const auto& c : cases) {
    CSettingsStore store;
    // Plant2.ini matches in spite of different letter case. A Plant.xcl in a new folder matches
    // neither file and gets the next number, 3, while Fresh has no file yet and starts at 1.
    store.SelectGenerateCFFile(c.list);
    EXPECT_STREQ(GetFileNameOfPath(store.GetIniPath()), c.file) << c.list;
  }
}

TEST_F(SettingsTest, ANewCardConfigurationGetsItsFileAndIsFoundAgain) {
  fs::path folder = ini_.parent_path();
  fs::create_directories(folder);
  std::ofstream(folder / "Plant1.ini", std::ios::binary) << "[GenerateCF]\r\nFileName=C:\\other\\Plant.xcl\r\n";
  std::ofstream(folder / "Plant2.ini", std::ios::binary) << "[GenerateCF]\r\nFileName=C:\\Lists\\Plant.xcl\r\n";
  CSettingsStore store;
  store.SelectGenerateCFFile("C:\\New\\Plant.xcl");
  TGenerateCFOptions o{};
  std::strcpy(o.FileName, "C:\\New\\Plant.xcl");
  ASSERT_EQ(store.WriteGenerateCF(o), 1);
  EXPECT_TRUE(fs::exists(folder / "Plant3.ini"));
  // A new store carries nothing over from the first, so it can find Plant3.ini only through the
  // FileName that WriteGenerateCF put there.
  CSettingsStore again;
  again.SelectGenerateCFFile("C:\\NEW\\plant.xcl");
  EXPECT_STREQ(GetFileNameOfPath(again.GetIniPath()), "Plant3.ini");
}

}  // namespace

namespace {

// A large settings file is read from disk once, however many stores and sections a run reads,
// and again only when it has changed.
TEST_F(SettingsTest, ALargeSettingsFileIsReadOnceAndAgainOnlyWhenItChanged) {
  std::string text = "[OptionsGeneral]\r\nTimeOut=7\r\nLogFileName=C:\\a.log\r\n[RecentFiles]\r\nFileName1=C:\\l.xcl\r\n";
  text += "[Padding]\r\n";
  // Brings the file to about 5 MB, with 100000 lines of some 51 bytes.
  for (int i = 0; i < 100000; ++i) text += "Key" + std::to_string(i) + "=" + std::string(40, 'x') + "\r\n";
  WriteIni(text);
  // A file changed a moment ago may change again with the same times; settled, it is kept.
  usleep(300 * 1000);
  // The counter runs on from earlier reads, so only differences are compared.
  const unsigned long long start = GetProfileFileReads();
  for (int i = 0; i < 40; ++i) {
    CSettingsStore store;
    TOptionsGeneral general;
    store.ReadOptionsGeneral(general);
    EXPECT_EQ(general.TimeOut, 7);
    TInternalOptions internal;
    store.ReadInternal(internal);
    char recent[4][260];
    store.ReadRecentFiles(recent);
    EXPECT_STREQ(recent[0], "C:\\l.xcl");
  }
  // 40 rounds with three sections each make 120 section reads, served by a single read of the
  // file.
  EXPECT_EQ(GetProfileFileReads() - start, 1u);
  // Changed by another program: read again, and once settled, kept again.
  std::ofstream(ini_, std::ios::binary | std::ios::app) << "[Internal]\r\nDebug=1\r\n";
  CSettingsStore store;
  TInternalOptions internal;
  // Read at once, without a pause, so that the change itself has to be noticed.
  store.ReadInternal(internal);
  EXPECT_EQ(internal.Debug, 1);
  // A read well after the change keeps the file (it may be that read or the one before).
  usleep(300 * 1000);
  store.ReadInternal(internal);
  // Taken after the read that followed the pause, since that one may still go to disk; the ten
  // reads below must not.
  const unsigned long long changed = GetProfileFileReads();
  for (int i = 0; i < 10; ++i) {
    // Cleared in each round so that the 1 must come from the new read and not from the one before.
    std::memset(&internal, 0, sizeof internal);
    CSettingsStore().ReadInternal(internal);
    EXPECT_EQ(internal.Debug, 1);
  }
  EXPECT_EQ(GetProfileFileReads() - changed, 0u);
  // Written by the program: the written value is read.
  TOptionsGeneral general;
  // Fills the struct first, so the write changes TimeOut from 7 to 9 and gives the other keys
  // their present values.
  store.ReadOptionsGeneral(general);
  general.TimeOut = 9;
  ASSERT_TRUE(store.WriteOptionsGeneral(general));
  store.ReadOptionsGeneral(general);
  EXPECT_EQ(general.TimeOut, 9);
}

}  // namespace
