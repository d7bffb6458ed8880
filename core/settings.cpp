/*
 * Reads and writes the program's settings records in an INI file, with older registry values as a
 * second source. Static section tables tie each key to a field offset, so ReadSection and
 * WriteSection can serve different record types, and most public methods just pair a record with
 * its table. Reads use the INI file if it exists, otherwise the legacy key for sections that allow
 * it. Writes call PrepareWrite first and pass texts through SettingValueRefused.
 * ConvertLegacySettings copies old values into the INI file once and leaves a mark.
 * SelectGenerateCFFile points the store at the file of one command list.
 */
#include "core/settings.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/fileutil.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/environ.h"
#include "platform/profile.h"

// Constructed during static initialisation, so its store is built with DeferPaths and looks up no
// folder until GetStore is first called.
CGeneralOptions g_GeneralOptions;

namespace {

enum KeyType { KInt, KText };

// One key of a section: where it lives in the record, its INI default and its legacy value.
struct KeyDef {
  // Owned text, because the connection keys are put together at run time. The other text members
  // are plain pointers, so what they point to must outlive the table.
  std::string key;
  KeyType type;
  size_t offset;
  int size;  // text field width in bytes
  int iniInt;
  const char* iniText;
  const char* legacy;  // null: the legacy branch leaves the field alone
  int legacyInt;
  const char* legacyText;
};

// Builds a number key. Without a legacy name legacyDef has no effect, since the legacy branch
// skips the key.
KeyDef I(const char* key, size_t off, int iniDef, const char* legacy = nullptr, int legacyDef = 0) {
  return KeyDef{key, KInt, off, 0, iniDef, nullptr, legacy, legacyDef, nullptr};
}
// Builds a text key. size is the full width of the field including the closing zero, so a field of
// 260 holds at most 259 characters.
KeyDef T(const char* key, size_t off, int size, const char* iniDef, const char* legacy = nullptr,
         const char* legacyDef = "") {
  return KeyDef{key, KText, off, size, 0, iniDef, legacy, 0, legacyDef};
}

// Cuts text to size - 1 characters and adds the closing zero; null counts as empty. size must be
// at least 1, since size - 1 is converted to an unsigned length.
void CopyCut(char* field, int size, const char* text) {
  size_t n = std::strlen(text ? text : "");
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(field, text ? text : "", n);
  field[n] = '\0';
}

// Reads an INI text of at most 4096 bytes.
CString ReadIniText(LPCTSTR section, LPCTSTR key, LPCTSTR def, LPCTSTR file) {
  // The call is given 4096, so it stores at most 4095 characters and a zero; the extra byte backs
  // up that ending.
  char buf[4097];
  GetPrivateProfileString(section, key, def, buf, 4096, file);
  buf[4096] = '\0';
  return CString(buf);
}

// The platform call returns an unsigned number. The cast brings a negative default back: -1
// returns as 0xFFFFFFFF and becomes -1 again.
int ReadIniInt(LPCTSTR section, LPCTSTR key, int def, LPCTSTR file) {
  return static_cast<int>(GetPrivateProfileInt(section, key, def, file));
}

// Called for each refused value; while it is null, values are refused without notice.
PFN_SETTING_REFUSED g_SettingRefused = nullptr;

// Writes one text value; a value with a line end is refused (told, not stored).
BOOL WriteIniText(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR file) {
  if (SettingValueRefused(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WritePrivateProfileString(section, key, value, file);
}

const char* const kConnectionKinds[] = {"Serial", "Ethernet", "Modem", "CAN", "JT000", "Shared", "UserDefined"};
// The order must match kConnectionKinds and the rows of kConnectionDefaults, since a CONN_ value
// indexes both. CONN_COUNT has to stay last, because it sizes the table and ends the loops over
// the kinds.
enum { CONN_SERIAL, CONN_ETHERNET, CONN_MODEM, CONN_CAN, CONN_JT000, CONN_SHARED, CONN_USERDEFINED, CONN_COUNT };
// One row per connection kind. The columns follow kConnectionSuffixes and kConnectionOffsets, so
// row CONN_ETHERNET, column 1, gives "/DA=2" as the default of EthernetCPUParam.
const char* const kConnectionDefaults[CONN_COUNT][3] = {
    {"/IF=COM1 /BD=57600 /PA=2 /IT=1", "", ""},
    {"/IF=TCPIP /SA=1", "/DA=2", ""},
    {"/IF=MODEM /MO='' /TN='' /IT=40 /RI=60 /MR=INFINITE", "/RT=990", ""},
    {"/IF=ORUCAN1 /BD=500000 /BI=1598 /CT=10 /MC=10 /IO=900 /IR=10 /SA=1 /CNO=0 /IT=150", "/DA=2", ""},
    {"/IF=TCPIP /SA=1", "/DA=2 /DAIP=127.0.0.1 /REPO=11160", ""},
    {"/IF=NB748_1", "", ""},
    {"", "", ""},
};
const char* const kConnectionSuffixes[3] = {"DeviceParam", "CPUParam", "RoutingParam"};
const size_t kConnectionOffsets[3] = {offsetof(TConnectionParams, DeviceParam), offsetof(TConnectionParams, CPUParam),
                                      offsetof(TConnectionParams, RoutingParam)};

}  // namespace

// Describes one INI section and the record fields it fills. With legacyBranch false the INI calls
// are made even when no file exists, so the INI defaults apply; with true, a missing file leads to
// the registry instead.
struct CSettingsStore::SectionDef {
  const char* section;
  std::vector<KeyDef> keys;
  bool legacyBranch;
  void (*preset)(void* rec);    // before either branch
  void (*noSource)(void* rec);  // neither INI file nor legacy key
};

namespace {

using SectionDef = CSettingsStore::SectionDef;

#define OFF(rec, field) offsetof(rec, field)
// sizeof does not evaluate its operand, so the null pointer is not followed; only the declared
// width of the field is taken.
#define SZ(rec, field) static_cast<int>(sizeof(static_cast<rec*>(nullptr)->field))

// The section also holds SettingsConverted, which has no field here; ConvertLegacySettings reads
// and writes that key directly.
const SectionDef kInternal{"Internal",
                           {I("Debug", OFF(TInternalOptions, Debug), 0), I("Developer", OFF(TInternalOptions, Developer), 0),
                            I("BackupModules", OFF(TInternalOptions, BackupModules), 0)},
                           false, nullptr, nullptr};

// CreateLogFile has no legacy name. It is 1 when an INI file exists without the key, but 0 when
// the registry is used or when neither source is found. The other keys have the same default in
// all three cases.
const SectionDef kOptionsGeneral{
    "OptionsGeneral",
    {I("CreateLogFile", OFF(TOptionsGeneral, CreateLogFile), 1),
     T("LogFileName", OFF(TOptionsGeneral, LogFileName), SZ(TOptionsGeneral, LogFileName), "Log.txt", "LogFileName", "Log.txt"),
     I("OverwriteLogFile", OFF(TOptionsGeneral, OverwriteLogFile), 0, "LogFileFlag", 0),
     I("TimeOut", OFF(TOptionsGeneral, TimeOut), 60, "TimeOut", 60),
     I("RetryTime", OFF(TOptionsGeneral, RetryTime), 0, "RetryTime", 0),
     I("OnErrorBreak", OFF(TOptionsGeneral, OnErrorBreak), 1, "ErrorResumeFlag", 1),
     I("StripLibraryInfo", OFF(TOptionsGeneral, StripLibraryInfo), 0, "StripLibInfoFlag", 0)},
    true,
    nullptr,
    [](void* r) {
      auto* o = static_cast<TOptionsGeneral*>(r);
      o->CreateLogFile = 0;
      CopyCut(o->LogFileName, sizeof o->LogFileName, "Log.txt");
      o->OverwriteLogFile = 0;
      o->TimeOut = 60;
      o->RetryTime = 0;
      o->OnErrorBreak = 1;
      o->StripLibraryInfo = 0;
    }};

const SectionDef kOptionsCFCreation{"OptionsCFCreation",
                                    {I("SaveType", OFF(TOptionsCFCreation, SaveType), 0),
                                     I("KeepTempFiles", OFF(TOptionsCFCreation, KeepTempFiles), 0),
                                     I("QuickFormat", OFF(TOptionsCFCreation, QuickFormat), 1)},
                                    false, nullptr, nullptr};

struct TGenerateCDRecord {
  char DestinationPath[260];
};
// The record holds this one text, so the offset is 0 and the width is its whole 260 bytes.
const SectionDef kGenerateCD{"GenerateCD",
                             {T("DestinationPath", 0, 260, "", "LastUsedDestinationPath", "")},
                             true, nullptr, nullptr};

// UserDirectory and QuickFormat have no legacy name. With the registry as source they keep the
// cleared values, an empty text and 0, while an INI file without these keys gives QuickFormat 1.
const SectionDef kGenerateCFCommon{
    "GenerateCFCommon",
    {I("ShowFixedDisks", OFF(TGenerateCFCommonOptions, ShowFixedDisks), 0, "SelectDiskShowFixedDisks", 0),
     T("UserDirectory", OFF(TGenerateCFCommonOptions, UserDirectory), SZ(TGenerateCFCommonOptions, UserDirectory), ""),
     I("QuickFormat", OFF(TGenerateCFCommonOptions, QuickFormat), 1)},
    true, nullptr, nullptr};

const SectionDef kBTL{"BTL",
                      {I("COMPort", OFF(TBTLOptions, COMPort), 0, "BTLCOMPort", 0),
                       T("FileName", OFF(TBTLOptions, FileName), SZ(TBTLOptions, FileName), "", "BTLFileName", "")},
                      true, nullptr, nullptr};

#define RI TRemoteInstallOptions
const SectionDef kRemoteInstall{
    "RemoteInstall",
    {I("Type", OFF(RI, Type), 0),
     T("FileName", OFF(RI, FileName), SZ(RI, FileName), "", "GenRemoteInstallFile", ""),
     T("FTPServerDirectory", OFF(RI, FTPServerDirectory), SZ(RI, FTPServerDirectory), "",
       "GenRemoteInstallFTPServerDirectory", ""),
     T("TargetDirectoryCF", OFF(RI, TargetDirectoryCF), SZ(RI, TargetDirectoryCF), ""),
     I("SystemSection", OFF(RI, SystemSection), 1),
     T("SystemVersion", OFF(RI, SystemVersion), SZ(RI, SystemVersion), "V1.00.0", "GenRemoteInstallSystemVersion", "V1.00.0"),
     I("ApplicationSection", OFF(RI, ApplicationSection), 1),
     T("ApplicationVersion", OFF(RI, ApplicationVersion), SZ(RI, ApplicationVersion), "V1.00.0",
       "GenRemoteInstallApplicationVersion", "V1.00.0"),
     T("NodeNumber", OFF(RI, NodeNumber), SZ(RI, NodeNumber), "Node=1", "GenRemoteInstallNodeNumber", "Node=1"),
     I("SafeModuleSystem", OFF(RI, SafeModuleSystem), 1, "GenRemoteInstallSafeModuleSystem", 1),
     I("CreatePartitions", OFF(RI, CreatePartitions), 1, "GenRemoteInstallCreatePartitions", 1),
     I("SizeType", OFF(RI, SizeType), 1, "GenRemoteInstallSizeType", 1),
     I("SizeSystem", OFF(RI, SizeSystem), 6, "GenRemoteInstallSizeSystem", 6),
     I("SizeData1", OFF(RI, SizeData1), 5, "GenRemoteInstallSizeData1", 5),
     I("SizeData2", OFF(RI, SizeData2), 5, "GenRemoteInstallSizeData2", 5),
     I("SizeUser", OFF(RI, SizeUser), 0, "GenRemoteInstallSizeUser", 0),
     T("UserDirectory", OFF(RI, UserDirectory), SZ(RI, UserDirectory), "", "GenRemoteInstallDirectory", "")},
    true,
    [](void* r) {
      // Neither field has a legacy name, so these values survive when the registry is used and
      // when there is no source at all. An INI read replaces them with the stored number or its
      // default.
      auto* o = static_cast<RI*>(r);
      o->SystemSection = 1;
      o->ApplicationSection = 1;
    },
    nullptr};
#undef RI

// Builds the table of one connection kind. All kinds share the section "Connection" and are told
// apart by the start of the key: CONN_MODEM with k = 0 gives "ModemDeviceParam". Each field is
// treated as 512 bytes wide.
SectionDef MakeConnectionSection(int kind) {
  SectionDef d{"Connection", {}, true, nullptr, nullptr};
  for (int k = 0; k < 3; ++k) {
    std::string key = std::string(kConnectionKinds[kind]) + kConnectionSuffixes[k];
    KeyDef def = T("", kConnectionOffsets[k], 512, kConnectionDefaults[kind][k]);
    def.key = key;
    def.legacy = nullptr;  // set below: the legacy name is the key itself
    d.keys.push_back(def);
  }
  return d;
}

const SectionDef& ConnectionSection(int kind) {
  // Built on the first call and kept until the program ends, so the returned references and the
  // key pointers taken from them stay valid.
  static const std::vector<SectionDef> sections = [] {
    std::vector<SectionDef> v;
    for (int k = 0; k < CONN_COUNT; ++k) v.push_back(MakeConnectionSection(k));
    for (auto& s : v)
      for (auto& key : s.keys) {
        // Set only now that every key has reached its final place. A pointer taken before
        // push_back would refer to the text of the local KeyDef, which is gone once
        // MakeConnectionSection returns. The legacy default is the same as the INI default.
        key.legacy = key.key.c_str();
        key.legacyText = key.iniText;
      }
    return v;
  }();
  return sections[static_cast<size_t>(kind)];
}

#define HC THDDCFConnection
// Uses the same section "Connection" as the tables above, under keys of its own, and here the
// legacy names differ from the INI keys. The routing text has no legacy name and stays empty when
// the registry is used.
const SectionDef kHDDCF{
    "Connection",
    {T("HDDCFDeviceParam", OFF(HC, Connection.DeviceParam), 512, kConnectionDefaults[CONN_SERIAL][0], "CFDeviceParam",
       kConnectionDefaults[CONN_SERIAL][0]),
     T("HDDCFCPUParam", OFF(HC, Connection.CPUParam), 512, "", "CFCPUParam", ""),
     T("HDDCFRoutingParam", OFF(HC, Connection.RoutingParam), 512, ""),
     I("HDDCFRemoteConnection", OFF(HC, RemoteConnection), 0, "CFRemoteFlag", 0),
     I("HDCFHostType", OFF(HC, HostType), 0, "CFHost", 0),  // spelled with one D by reader and writer
     T("HDDCFIPAddress", OFF(HC, IPAddress), SZ(HC, IPAddress), "", "CFIPAddress", ""),
     I("HDDCFPort", OFF(HC, Port), 20000, "CFPort", 20000)},
    true, nullptr, nullptr};
#undef HC

#define GC TGenerateCFOptions
// There is no legacy branch, so a missing file or key gives the defaults listed here. FileName is
// also the key that SelectGenerateCFFile compares to find the file of a command list.
const SectionDef kGenerateCF{"GenerateCF",
                             {T("FileName", OFF(GC, FileName), SZ(GC, FileName), ""), I("DiskNo", OFF(GC, DiskNo), -1),
                              I("DiskSize", OFF(GC, DiskSize), -1), I("SafeQVModuleSystem", OFF(GC, SafeQVModuleSystem), 1),
                              I("SizeSystem", OFF(GC, SizeSystem), -1), I("SizeData1", OFF(GC, SizeData1), -1),
                              I("SizeData2", OFF(GC, SizeData2), -1), I("SizeUser", OFF(GC, SizeUser), -1),
                              T("UserDirectory", OFF(GC, UserDirectory), SZ(GC, UserDirectory), "")},
                             false, nullptr, nullptr};
#undef GC

#define VW TVariableWatchLayout
const SectionDef kVariableWatch{"VariableWatch",
                                {I("DlgX1", OFF(VW, DlgX1), -1), I("DlgY1", OFF(VW, DlgY1), -1), I("DlgX2", OFF(VW, DlgX2), -1),
                                 I("DlgY2", OFF(VW, DlgY2), -1), I("ColName", OFF(VW, ColName), -1),
                                 I("ColType", OFF(VW, ColType), -1), I("ColScope", OFF(VW, ColScope), -1),
                                 I("ColValue", OFF(VW, ColValue), -1)},
                                false, nullptr, nullptr};
#undef VW

const SectionDef kJT000CreateStructure{"JT000CreateStructure",
                                       {I("Start", OFF(TJT000CreateStructureOptions, Start), 1),
                                        I("OpenInExplorer", OFF(TJT000CreateStructureOptions, OpenInExplorer), 0)},
                                       false, nullptr, nullptr};

struct TRecentFilesRecord {
  char files[4][260];
};
// The offsets are the rows of files: FileName3 is files[2], at 2 * 260 = 520. The recent-file
// methods pick keys by position, so the order has to stay FileName1 to FileName4.
const SectionDef kRecentFiles{"RecentFiles",
                              {T("FileName1", 0, 260, "", "RecentFileName1", ""), T("FileName2", 260, 260, "", "RecentFileName2", ""),
                               T("FileName3", 520, 260, "", "RecentFileName3", ""), T("FileName4", 780, 260, "", "RecentFileName4", "")},
                              true, nullptr, nullptr};

// The one-time conversion, in its order: how each key is filled when the INI file lacks it.
enum ConvKind { CONV_TEXT, CONV_INT, CONV_FIXED_TEXT, CONV_FIXED_INT };
// The fixed kinds carry no legacy name. CONV_FIXED_INT keeps its number as text in textDefault and
// does not use intDefault.
struct ConvEntry {
  std::string section;
  std::string key;
  ConvKind kind;
  std::string legacy;
  int intDefault;
  std::string textDefault;
};

// Built on first use and kept, so the c_str pointers that ConvertLegacySettings collects stay
// valid up to the write. The defaults are held separately from those of the section tables; a
// change in one place does not reach the other.
const std::vector<ConvEntry>& ConversionTable() {
  static const std::vector<ConvEntry> table = [] {
    std::vector<ConvEntry> t;
    for (int n = 1; n <= 4; ++n)
      t.push_back({"RecentFiles", "FileName" + std::to_string(n), CONV_TEXT, "RecentFileName" + std::to_string(n), 0, ""});
    t.push_back({"OptionsGeneral", "LogFileName", CONV_TEXT, "LogFileName", 0, "Log.txt"});
    t.push_back({"OptionsGeneral", "OverwriteLogFile", CONV_INT, "LogFileFlag", 0, ""});
    t.push_back({"OptionsGeneral", "TimeOut", CONV_INT, "TimeOut", 60, ""});
    t.push_back({"OptionsGeneral", "RetryTime", CONV_INT, "RetryTime", 0, ""});
    t.push_back({"OptionsGeneral", "OnErrorBreak", CONV_INT, "ErrorResumeFlag", 1, ""});
    t.push_back({"OptionsGeneral", "StripLibraryInfo", CONV_INT, "StripLibInfoFlag", 0, ""});
    t.push_back({"OptionsCFCreation", "SaveType", CONV_FIXED_INT, "", 0, "0"});
    t.push_back({"OptionsCFCreation", "KeepTempFiles", CONV_FIXED_INT, "", 0, "0"});
    t.push_back({"GenerateCD", "DestinationPath", CONV_TEXT, "LastUsedDestinationPath", 0, ""});
    t.push_back({"GenerateCFCommon", "ShowFixedDisks", CONV_INT, "SelectDiskShowFixedDisks", 0, ""});
    t.push_back({"GenerateCFCommon", "UserDirectory", CONV_FIXED_TEXT, "", 0, ""});
    t.push_back({"BTL", "FileName", CONV_TEXT, "BTLFileName", 0, ""});
    t.push_back({"BTL", "COMPort", CONV_INT, "BTLCOMPort", 0, ""});
    t.push_back({"RemoteInstall", "FileName", CONV_TEXT, "GenRemoteInstallFile", 0, ""});
    t.push_back({"RemoteInstall", "FTPServerDirectory", CONV_TEXT, "GenRemoteInstallFTPServerDirectory", 0, ""});
    t.push_back({"RemoteInstall", "SystemVersion", CONV_TEXT, "GenRemoteInstallSystemVersion", 0, "V1.00.0"});
    t.push_back({"RemoteInstall", "ApplicationVersion", CONV_TEXT, "GenRemoteInstallApplicationVersion", 0, "V1.00.0"});
    t.push_back({"RemoteInstall", "NodeNumber", CONV_TEXT, "GenRemoteInstallNodeNumber", 0, "Node=1"});
    t.push_back({"RemoteInstall", "SafeModuleSystem", CONV_INT, "GenRemoteInstallSafeModuleSystem", 1, ""});
    t.push_back({"RemoteInstall", "CreatePartitions", CONV_INT, "GenRemoteInstallCreatePartitions", 1, ""});
    t.push_back({"RemoteInstall", "SizeType", CONV_INT, "GenRemoteInstallSizeType", 1, ""});
    t.push_back({"RemoteInstall", "SizeSystem", CONV_INT, "GenRemoteInstallSizeSystem", 10, ""});
    t.push_back({"RemoteInstall", "SizeData1", CONV_INT, "GenRemoteInstallSizeData1", 10, ""});
    t.push_back({"RemoteInstall", "SizeData2", CONV_INT, "GenRemoteInstallSizeData2", 10, ""});
    t.push_back({"RemoteInstall", "SizeUser", CONV_INT, "GenRemoteInstallSizeUser", 0, ""});
    t.push_back({"RemoteInstall", "UserDirectory", CONV_TEXT, "GenRemoteInstallDirectory", 0, ""});
    for (int kind = 0; kind < CONN_COUNT; ++kind)
      for (int k = 0; k < 3; ++k) {
        // The legacy value has the same name as the INI key, for example "CANCPUParam", so key is
        // passed for both.
        std::string key = std::string(kConnectionKinds[kind]) + kConnectionSuffixes[k];
        t.push_back({"Connection", key, CONV_TEXT, key, 0, kConnectionDefaults[kind][k]});
      }
    t.push_back({"Connection", "HDDCFDeviceParam", CONV_TEXT, "CFDeviceParam", 0, kConnectionDefaults[CONN_SERIAL][0]});
    t.push_back({"Connection", "HDDCFCPUParam", CONV_TEXT, "CFCPUParam", 0, ""});
    t.push_back({"Connection", "HDDCFRoutingParam", CONV_FIXED_TEXT, "", 0, ""});
    return t;
  }();
  return table;
}

}  // namespace

// ---- Store ----------------------------------------------------------------------------------------

void SetSettingRefusedHandler(PFN_SETTING_REFUSED handler) { g_SettingRefused = handler; }

// An INI value ends at the line end, so the rest of such a text would be read back as a line of
// its own. Null passes the test. TRUE means that the handler, if there is one, has been told and
// the caller must not store the value.
BOOL SettingValueRefused(LPCTSTR section, LPCTSTR key, LPCTSTR value) {
  if (!value || !std::strpbrk(value, "\r\n")) return FALSE;
  if (g_SettingRefused) g_SettingRefused(section, key, value);
  return TRUE;
}

CSettingsStore::CSettingsStore() { ComputeIniPath(); }

// Leaves both paths empty; ComputeIniPath has to run before the first read or write.
CSettingsStore::CSettingsStore(DeferPaths) {}

CSettingsStore::~CSettingsStore() { m_LegacyKey.Close(); }

// Takes the folder from the first source that answers: the application data folder, then
// USERPROFILE, then the temporary folder. Only texts are built here; PrepareWrite makes the folder
// later. Another call also undoes the choice made by SelectGenerateCFFile.
void CSettingsStore::ComputeIniPath() {
  char folder[MAX_PATH + 1] = "";
  if (SHGetSpecialFolderPath(nullptr, folder, CSIDL_APPDATA, FALSE) && folder[0]) {
    m_IniFolder.Format("%s\\QV\\QAPTransfer", folder);
  } else {
    CString profile;
    if (GetEnvironmentValue("USERPROFILE", profile) && !profile.IsEmpty()) {
      m_IniFolder.Format("%s\\QV\\QAPTransfer", profile.GetString());
    } else {
      char temp[MAX_PATH + 1] = "";
      DWORD n = GetTempPath(sizeof temp, temp);
      // When the buffer is too small GetTempPath returns the length it needs instead of storing a
      // path, so the text is emptied rather than used.
      if (n >= sizeof temp) temp[0] = '\0';
      m_IniFolder.Format("%s\\QV\\QAPTransfer", temp);
    }
  }
  m_IniPath.Format("%s\\QAPTransfer.ini", m_IniFolder.GetString());
}

// The check before a write takes the file from nobody: another store or program writing the
// settings at the same moment (its own check included) must not see the file in use, or its
// write would be lost. A missing file is made by the write itself (made and removed here, it
// could remove the file another writer put there meanwhile); a file that cannot be written is
// refused by the write as well.
int CSettingsStore::PrepareWrite() {
  // A missing file counts as ready as soon as its folder exists or could be made.
  if (!FileExists(m_IniPath)) return CreateDirectoryPath(m_IniFolder) ? 1 : 0;
  return CHandle(CreateFile(m_IniPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
             ? 1
             : 0;
}

// Fills rec from one source per call, without mixing INI file and registry. The caller must have
// cleared rec, because fields can be left alone: keys without a legacy name in the registry
// branch, and the whole record when there is no source and no noSource function.
void CSettingsStore::ReadSection(const SectionDef& def, void* rec) {
  char* base = static_cast<char*>(rec);
  if (def.preset) def.preset(rec);
  auto readIni = [&] {
    for (const auto& k : def.keys) {
      if (k.type == KInt)
        *reinterpret_cast<int*>(base + k.offset) = ReadIniInt(def.section, k.key.c_str(), k.iniInt, m_IniPath);
      else
        CopyCut(base + k.offset, k.size, ReadIniText(def.section, k.key.c_str(), k.iniText, m_IniPath));
    }
  };
  // Once the INI file exists the registry is not asked, not even for keys the file lacks; those
  // get the INI default. Old values reach an existing file through ConvertLegacySettings.
  if (!def.legacyBranch || FileExists(m_IniPath)) {
    readIni();
    return;
  }
  CRegistryKey legacy;
  if (legacy.Open(HKEY_LOCAL_MACHINE, SETTINGS_LEGACY_KEY, KEY_READ) != ERROR_SUCCESS) {
    if (def.noSource) def.noSource(rec);
    return;
  }
  for (const auto& k : def.keys) {
    if (!k.legacy) continue;
    if (k.type == KInt) {
      int v = 0;
      // The result needs no check here or for QueryText: both store the legacy default first and
      // keep it when the read fails.
      legacy.QueryInt(k.legacy, v, k.legacyInt);
      *reinterpret_cast<int*>(base + k.offset) = v;
    } else {
      legacy.QueryText(k.legacy, base + k.offset, k.size, k.legacyText);
    }
  }
}

// Returns 1 only if the write succeeded and no text was refused. A 0 can therefore also mean that
// a refused text was left out while the other keys were stored.
int CSettingsStore::WriteSection(const SectionDef& def, const void* rec) {
  if (!PrepareWrite()) return 0;
  const char* base = static_cast<const char*>(rec);
  // The keys of the section in one rewrite of the file (a large settings file is not rewritten
  // once per key); a text with a line end is refused (told, not stored), the others are written.
  std::vector<CString> values(def.keys.size());
  // texts points into values, which was given its full size above and does not grow, so no CString
  // moves while a pointer to its text is held.
  std::vector<LPCTSTR> keys, texts;
  bool refused = false;
  for (size_t i = 0; i < def.keys.size(); ++i) {
    const KeyDef& k = def.keys[i];
    if (k.type == KInt) {
      values[i].Format("%d", *reinterpret_cast<const int*>(base + k.offset));
    } else {
      // A record's text is cut to its field; it always ends inside the field.
      values[i] = CString(base + k.offset, static_cast<int>(strnlen(base + k.offset, static_cast<size_t>(k.size))));
      if (SettingValueRefused(def.section, k.key.c_str(), values[i])) {
        refused = true;
        continue;
      }
    }
    keys.push_back(k.key.c_str());
    texts.push_back(values[i]);
  }
  if (!WritePrivateProfileKeys(def.section, keys.data(), texts.data(), static_cast<int>(keys.size()), m_IniPath)) return 0;
  if (refused) {
    // Set after the write, because calls made during the write could replace the error code.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return 1;
}

// Clearing comes first because ReadSection may leave fields alone. The do-while form makes the
// macro a single statement.
#define CLEAR_AND_READ(def, rec) \
  do {                           \
    std::memset(&(rec), 0, sizeof(rec)); \
    ReadSection(def, &(rec));    \
  } while (0)

void CSettingsStore::ReadInternal(TInternalOptions& rec) { CLEAR_AND_READ(kInternal, rec); }
void CSettingsStore::ReadOptionsGeneral(TOptionsGeneral& rec) { CLEAR_AND_READ(kOptionsGeneral, rec); }
int CSettingsStore::WriteOptionsGeneral(const TOptionsGeneral& rec) { return WriteSection(kOptionsGeneral, &rec); }
void CSettingsStore::ReadOptionsCFCreation(TOptionsCFCreation& rec) { CLEAR_AND_READ(kOptionsCFCreation, rec); }
int CSettingsStore::WriteOptionsCFCreation(const TOptionsCFCreation& rec) { return WriteSection(kOptionsCFCreation, &rec); }

// The parameter is a reference to an array, so sizeof destination is the full 260 bytes and
// matches the record field.
void CSettingsStore::ReadGenerateCD(char (&destination)[260]) {
  TGenerateCDRecord rec;
  CLEAR_AND_READ(kGenerateCD, rec);
  std::memcpy(destination, rec.DestinationPath, sizeof destination);
}

int CSettingsStore::WriteGenerateCD(LPCTSTR destination) {
  TGenerateCDRecord rec;
  std::memset(&rec, 0, sizeof rec);
  // A path longer than 259 characters is cut here, and the cut text is what gets written.
  CopyCut(rec.DestinationPath, sizeof rec.DestinationPath, destination);
  return WriteSection(kGenerateCD, &rec);
}

void CSettingsStore::ReadGenerateCFCommon(TGenerateCFCommonOptions& rec) { CLEAR_AND_READ(kGenerateCFCommon, rec); }
int CSettingsStore::WriteGenerateCFCommon(const TGenerateCFCommonOptions& rec) { return WriteSection(kGenerateCFCommon, &rec); }
void CSettingsStore::ReadBTL(TBTLOptions& rec) { CLEAR_AND_READ(kBTL, rec); }
int CSettingsStore::WriteBTL(const TBTLOptions& rec) { return WriteSection(kBTL, &rec); }
void CSettingsStore::ReadRemoteInstall(TRemoteInstallOptions& rec) { CLEAR_AND_READ(kRemoteInstall, rec); }
int CSettingsStore::WriteRemoteInstall(const TRemoteInstallOptions& rec) { return WriteSection(kRemoteInstall, &rec); }

// Name is pasted into the method names: the Modem line defines ReadModemConnection and
// WriteModemConnection, and kind selects the table that both use.
#define CONNECTION_PAIR(Name, kind)                                                                          \
  void CSettingsStore::Read##Name##Connection(TConnectionParams& rec) { CLEAR_AND_READ(ConnectionSection(kind), rec); } \
  int CSettingsStore::Write##Name##Connection(const TConnectionParams& rec) { return WriteSection(ConnectionSection(kind), &rec); }
CONNECTION_PAIR(Serial, CONN_SERIAL)
CONNECTION_PAIR(Ethernet, CONN_ETHERNET)
CONNECTION_PAIR(Modem, CONN_MODEM)
CONNECTION_PAIR(CAN, CONN_CAN)
CONNECTION_PAIR(JT000, CONN_JT000)
CONNECTION_PAIR(Shared, CONN_SHARED)
CONNECTION_PAIR(UserDefined, CONN_USERDEFINED)
#undef CONNECTION_PAIR

void CSettingsStore::ReadHDDCFConnection(THDDCFConnection& rec) { CLEAR_AND_READ(kHDDCF, rec); }
int CSettingsStore::WriteHDDCFConnection(const THDDCFConnection& rec) { return WriteSection(kHDDCF, &rec); }
void CSettingsStore::ReadGenerateCF(TGenerateCFOptions& rec) { CLEAR_AND_READ(kGenerateCF, rec); }
int CSettingsStore::WriteGenerateCF(const TGenerateCFOptions& rec) { return WriteSection(kGenerateCF, &rec); }
void CSettingsStore::ReadVariableWatch(TVariableWatchLayout& rec) { CLEAR_AND_READ(kVariableWatch, rec); }
int CSettingsStore::WriteVariableWatch(const TVariableWatchLayout& rec) { return WriteSection(kVariableWatch, &rec); }
void CSettingsStore::ReadJT000CreateStructure(TJT000CreateStructureOptions& rec) { CLEAR_AND_READ(kJT000CreateStructure, rec); }
int CSettingsStore::WriteJT000CreateStructure(const TJT000CreateStructureOptions& rec) {
  return WriteSection(kJT000CreateStructure, &rec);
}

void CSettingsStore::ReadRecentFiles(char (&files)[4][260]) {
  TRecentFilesRecord rec;
  CLEAR_AND_READ(kRecentFiles, rec);
  std::memcpy(files, rec.files, sizeof files);
}

// Stores a single entry, with number counted from 1. Number 3 uses keys[2], which is FileName3,
// and no other entry is passed to the write.
int CSettingsStore::WriteRecentFile(LPCTSTR path, int number) {
  if (number < 1 || number > 4) return 0;
  if (!PrepareWrite()) return 0;
  char field[260];
  CopyCut(field, sizeof field, path);
  return WriteIniText("RecentFiles", kRecentFiles.keys[static_cast<size_t>(number - 1)].key.c_str(), field, m_IniPath)
             ? 1
             : 0;
}

// Writes the first count entries and passes no other key. Unlike in WriteSection, one refused path
// stops the whole write, because all texts are checked before any is stored.
int CSettingsStore::WriteRecentFiles(const char (&files)[4][260], int count) {
  if (count < 1 || count > 4) return 0;
  if (!PrepareWrite()) return 0;
  char fields[4][260];
  LPCTSTR keys[4], values[4];
  for (int k = 0; k < count; ++k) {
    CopyCut(fields[k], sizeof fields[k], files[k]);
    keys[k] = kRecentFiles.keys[static_cast<size_t>(k)].key.c_str();
    values[k] = fields[k];
    if (SettingValueRefused("RecentFiles", keys[k], values[k])) return 0;
  }
  // One rewrite of the file for all of them: a large settings file is not written four times.
  return WritePrivateProfileKeys("RecentFiles", keys, values, count, m_IniPath) ? 1 : 0;
}

// Lets update change the list between the reading and the writing of a single
// UpdatePrivateProfileKeys call. update returns how many entries to keep, 1 to 4. Any other
// number, or a refused path, makes the callback return false and this method return 0.
int CSettingsStore::UpdateRecentFiles(const std::function<int(char (&files)[4][260])>& update) {
  if (!PrepareWrite()) return 0;
  LPCTSTR keys[4];
  for (int k = 0; k < 4; ++k) keys[k] = kRecentFiles.keys[static_cast<size_t>(k)].key.c_str();
  // Kept beside ok so that 1 is returned only if the callback reached its end and the update call
  // succeeded as well.
  bool written = false;
  const BOOL ok = UpdatePrivateProfileKeys("RecentFiles", keys, 4, m_IniPath, [&](std::vector<std::string>& values) {
    char files[4][260] = {};
    // update works on fixed fields, so a stored path longer than 259 characters reaches it cut.
    for (int k = 0; k < 4; ++k) CopyCut(files[k], sizeof files[k], values[static_cast<size_t>(k)].c_str());
    const int count = update(files);
    if (count < 1 || count > 4) return false;
    // With a count of 2, only values[0] and values[1] are handed back.
    values.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      values[static_cast<size_t>(k)] = files[k];
      if (SettingValueRefused("RecentFiles", keys[k], files[k])) return false;
    }
    written = true;
    return true;
  });
  return ok && written ? 1 : 0;
}

// ---- One-time conversion -------------------------------------------------------------------------

int CSettingsStore::IsKeyPresent(LPCTSTR section, LPCTSTR key) {
  std::vector<char> buf(65536);
  // A null key asks for the names of all keys in the section, each closed by a zero, with an empty
  // name after the last. A list that had to be cut makes the call return the size less 2, here
  // 65534, which the next test catches.
  DWORD n = GetPrivateProfileString(section, nullptr, "", buf.data(), static_cast<DWORD>(buf.size()), m_IniPath);
  if (n >= buf.size() - 2) return -1;  // the key list did not fit
  for (const char* p = buf.data(); *p; p += std::strlen(p) + 1) {
    CString name(p);
    name.Trim();
    // Key names in INI files ignore case, so the comparison does too.
    if (name.CompareNoCase(key) == 0) return 1;
  }
  return 0;
}

// Returns true when value is to be written to the INI file. A key that is already listed there is
// left as it is, even if its text is empty.
bool CSettingsStore::ConvertTextValue(LPCTSTR legacyName, LPCTSTR section, LPCTSTR key, LPCTSTR def, CString& value) {
  int present = IsKeyPresent(section, key);
  if (present == 1) return false;
  if (present < 0 && ReadIniText(section, key, "???", m_IniPath) != "???") return false;
  // def is used only when the query fails, so a legacy value that exists but is empty stays empty.
  // If the legacy key could not be opened, the query fails as well and def is taken.
  if (m_LegacyKey.QueryString(legacyName, value, "") != ERROR_SUCCESS) value = def;
  // A value with a line end is refused (told, not stored).
  return !SettingValueRefused(section, key, value);
}

// Number form of ConvertTextValue, with -2 as the probe default. It needs no refusal test, because
// a formatted number holds no line end.
bool CSettingsStore::ConvertIntValue(LPCTSTR legacyName, LPCTSTR section, LPCTSTR key, int def, CString& value) {
  int present = IsKeyPresent(section, key);
  if (present == 1) return false;
  if (present < 0 && ReadIniInt(section, key, -2, m_IniPath) != -2) return false;
  int number = 0;
  if (m_LegacyKey.QueryInt(legacyName, number, def) != ERROR_SUCCESS) number = def;
  value.Format("%d", number);
  return true;
}

// Serves keys that have no legacy value: an absent key gets the fixed text. fixed is text for both
// kinds; isInt only chooses how the key is probed when the key list did not fit.
bool CSettingsStore::ConvertFixedValue(LPCTSTR section, LPCTSTR key, LPCTSTR fixed, bool isInt, CString& value) {
  int present = IsKeyPresent(section, key);
  if (present == 1) return false;
  if (present < 0) {
    if (isInt ? ReadIniInt(section, key, -1, m_IniPath) != -1 : ReadIniText(section, key, "???", m_IniPath) != "???")
      return false;
  }
  value = fixed;
  return !SettingValueRefused(section, key, value);
}

// Does its work once per INI file: later calls find SettingsConverted set and return. If
// PrepareWrite fails, nothing is marked and the next call tries again.
void CSettingsStore::ConvertLegacySettings() {
  if (PrepareWrite() != 1) return;
  if (ReadIniInt("Internal", "SettingsConverted", 0, m_IniPath) != 0) return;
  m_LegacyKey.Open(HKEY_LOCAL_MACHINE, SETTINGS_LEGACY_KEY, KEY_READ);  // a failure leaves every default
  // The keys the file lacks and the mark of the conversion are written in one rewrite of the file
  // (a large settings file is not rewritten once per key), each after the last key of its
  // section in this order, sections the file lacks at its end.
  const auto& table = ConversionTable();
  // One slot per table entry, so texts can point into values without any slot being moved later.
  std::vector<CString> values(table.size());
  std::vector<LPCTSTR> sections, keys, texts;
  for (size_t i = 0; i < table.size(); ++i) {
    const ConvEntry& e = table[i];
    bool write = false;
    switch (e.kind) {
      case CONV_TEXT:
        write = ConvertTextValue(e.legacy.c_str(), e.section.c_str(), e.key.c_str(), e.textDefault.c_str(), values[i]);
        break;
      case CONV_INT:
        write = ConvertIntValue(e.legacy.c_str(), e.section.c_str(), e.key.c_str(), e.intDefault, values[i]);
        break;
      case CONV_FIXED_TEXT:
        write = ConvertFixedValue(e.section.c_str(), e.key.c_str(), e.textDefault.c_str(), false, values[i]);
        break;
      case CONV_FIXED_INT:
        write = ConvertFixedValue(e.section.c_str(), e.key.c_str(), e.textDefault.c_str(), true, values[i]);
        break;
    }
    // Skips keys the file already has and texts that were refused. A refused text is not tried
    // again on a later run, since the mark is added all the same.
    if (!write) continue;
    sections.push_back(e.section.c_str());
    keys.push_back(e.key.c_str());
    texts.push_back(values[i]);
  }
  // The mark joins the list even when no key had to be converted, so the write below has at least
  // one entry.
  sections.push_back("Internal");
  keys.push_back("SettingsConverted");
  texts.push_back("1");
  WritePrivateProfileEntries(sections.data(), keys.data(), texts.data(), static_cast<int>(keys.size()), m_IniPath);
  m_LegacyKey.Close();
}

// ---- Per-configuration files of the CompactFlash generation ------------------------------------------

void CSettingsStore::SelectGenerateCFFile(LPCTSTR commandListPath) {
  // Finds the INI file that belongs to commandListPath, or a free name for a new one, and makes it
  // the path of this store. No file is created here. The file made by a later write must hold the
  // path as FileName in section GenerateCF, or the next call will not recognise it. The other
  // sections are read from the chosen file too, since they use the same m_IniPath.
  CString name = GetFileNameOfPath(commandListPath);
  // Drops the last four characters, so the name must end in a dot and three letters: "Line.abc"
  // gives "Line".
  CString base = name.Left(name.GetLength() - 4);
  CString lowerBase = base;
  lowerBase.MakeLower();

  CString pattern;
  // The pattern also finds files of other lists whose names begin alike: "Line*.ini" matches
  // "Line2.ini" and "LineB1.ini". For that reason the FileName stored in the file decides the
  // match.
  pattern.Format("%s\\%s*.ini", m_IniFolder.GetString(), base.GetString());
  int lastNumber = 0;
  bool listed = false;
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(pattern, &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      CString file(fd.cFileName);
      file.MakeLower();
      int end = file.GetLength() - 4;  // before ".ini"
      CString middle = (file.Find(lowerBase) == 0 && end >= lowerBase.GetLength())
                           ? file.Mid(lowerBase.GetLength(), end - lowerBase.GetLength())
                           : CString();
      // Takes the text between base and ".ini" as a number: "line12.ini" with base "line" gives
      // 12, and text that does not start with a number gives 0. The last listed file sets the
      // value, which serves only as a starting point, because the search below tests each name.
      lastNumber = std::atoi(middle);
      listed = true;
      CString full;
      full.Format("%s\\%s", m_IniFolder.GetString(), fd.cFileName);
      char owner[261];
      GetPrivateProfileString("GenerateCF", "FileName", "", owner, 261, full);
      // The whole path is compared, without regard to case, so two lists of the same name in
      // different folders get separate files.
      if (CString(owner).CompareNoCase(commandListPath ? commandListPath : "") == 0) {
        FindClose(h);
        m_IniPath = full;
        return;
      }
    } while (FindNextFile(h, &fd));
    FindClose(h);
  }
  CString candidate;
  // Counts up to the first unused name. If files 1 and 2 belong to other lists and 2 was listed
  // last, n starts at 2, finds that name taken and stops at 3. If nothing was listed, 1 is tried
  // first.
  for (int n = listed ? lastNumber : 1;; ++n) {
    candidate.Format("%s\\%s%d.ini", m_IniFolder.GetString(), base.GetString(), n);
    if (!FileExists(candidate)) break;
  }
  m_IniPath = candidate;
}

// ---- General options -------------------------------------------------------------------------------

CGeneralOptions::CGeneralOptions() : m_Store(CSettingsStore::DeferPaths{}) {
  // The options are all zero until Reload fills them. Save writes them as they stand, so a Save
  // before that would store the zeros.
  std::memset(&m_Options, 0, sizeof m_Options);
}

// Computes the paths once, on first use. Code that takes m_Store directly must have called this
// before, or the paths may still be empty.
CSettingsStore& CGeneralOptions::GetStore() {
  if (!m_PathsComputed) {
    m_Store.ComputeIniPath();
    m_PathsComputed = true;
  }
  return m_Store;
}

int CGeneralOptions::Save() { return GetStore().WriteOptionsGeneral(m_Options); }

void CGeneralOptions::Reload() {
  // Called only for its effect: the paths must be known before m_Store is used directly below.
  GetStore();
  TOptionsGeneral rec;
  m_Store.ReadOptionsGeneral(rec);
  m_Options = rec;
}
