// Settings of the program: one INI file per user under the application-data folder, read and
// written section by section through a CSettingsStore built on the caller's stack. When the INI
// file does not exist, the sections with a legacy branch read the old registry key instead; its
// values are copied once into the INI file (ConvertLegacySettings), and it is never written.
#pragma once
#include <functional>
#include "core/registrykey.h"
#include "platform/cstring.h"
#include "platform/types.h"

// ---- Section records (fixed-size texts and 32-bit integers, copied whole) -----------------------

struct TInternalOptions {  // [Internal]
  int Debug;
  int Developer;
  int BackupModules;
};

struct TOptionsGeneral {  // [OptionsGeneral]
  int CreateLogFile;
  char LogFileName[260];
  int OverwriteLogFile;
  int TimeOut;
  int RetryTime;
  int OnErrorBreak;
  int StripLibraryInfo;
};

struct TOptionsCFCreation {  // [OptionsCFCreation]
  int SaveType;
  int KeepTempFiles;
  int QuickFormat;
};

struct TGenerateCFCommonOptions {  // [GenerateCFCommon]
  int ShowFixedDisks;
  char UserDirectory[260];
  int QuickFormat;
};

struct TBTLOptions {  // [BTL]
  int COMPort;
  char FileName[260];
};

struct TRemoteInstallOptions {  // [RemoteInstall]
  int Type;
  char FileName[260];
  char FTPServerDirectory[260];
  char TargetDirectoryCF[260];
  int SystemSection;
  char SystemVersion[64];
  int ApplicationSection;
  char ApplicationVersion[64];
  char NodeNumber[64];
  int SafeModuleSystem;
  int CreatePartitions;
  int SizeType;
  int SizeSystem;
  int SizeData1;
  int SizeData2;
  int SizeUser;
  char UserDirectory[260];
};

struct TConnectionParams {  // [Connection], one per connection kind
  char DeviceParam[512];
  char CPUParam[512];
  char RoutingParam[512];
};

struct THDDCFConnection {  // [Connection], the HDD/CF utility's keys
  TConnectionParams Connection;
  int RemoteConnection;
  int HostType;
  char IPAddress[256];
  int Port;
};

struct TGenerateCFOptions {  // [GenerateCF], in a per-configuration file
  char FileName[260];
  int DiskNo;
  int DiskSize;
  int SafeQVModuleSystem;
  int SizeSystem;
  int SizeData1;
  int SizeData2;
  int SizeUser;
  char UserDirectory[260];
};

struct TVariableWatchLayout {  // [VariableWatch]
  int DlgX1;
  int DlgY1;
  int DlgX2;
  int DlgY2;
  int ColName;
  int ColType;
  int ColScope;
  int ColValue;
};

struct TJT000CreateStructureOptions {  // [JT000CreateStructure]
  int Start;
  int OpenInExplorer;
};

// ---- The store ----------------------------------------------------------------------------------

// A text value that holds a line end (CR or LF) is never stored: written into the INI file it would
// add lines of its own (other keys, other sections). Every write of a text value refuses it, the
// write fails, and the handler, when one is set, tells the user (section, key and the value).
typedef void (*PFN_SETTING_REFUSED)(LPCTSTR section, LPCTSTR key, LPCTSTR value);
void SetSettingRefusedHandler(PFN_SETTING_REFUSED handler);
// TRUE (and the handler told) when the value would be refused.
BOOL SettingValueRefused(LPCTSTR section, LPCTSTR key, LPCTSTR value);

class CSettingsStore {
public:
  CSettingsStore();
  // Computes no paths: for the global options object, built before the layer is ready.
  struct DeferPaths {};
  explicit CSettingsStore(DeferPaths);
  ~CSettingsStore();
  CSettingsStore(const CSettingsStore&) = delete;
  CSettingsStore& operator=(const CSettingsStore&) = delete;

  void ComputeIniPath();
  CString GetIniPath() const { return m_IniPath; }
  CString GetIniFolder() const { return m_IniFolder; }
  void SetIniPath(LPCTSTR path) { m_IniPath = path ? path : ""; }
  int PrepareWrite();
  void ConvertLegacySettings();
  void SelectGenerateCFFile(LPCTSTR commandListPath);

  void ReadInternal(TInternalOptions& rec);
  void ReadOptionsGeneral(TOptionsGeneral& rec);
  int WriteOptionsGeneral(const TOptionsGeneral& rec);
  void ReadOptionsCFCreation(TOptionsCFCreation& rec);
  int WriteOptionsCFCreation(const TOptionsCFCreation& rec);
  void ReadGenerateCD(char (&destination)[260]);
  int WriteGenerateCD(LPCTSTR destination);
  void ReadGenerateCFCommon(TGenerateCFCommonOptions& rec);
  int WriteGenerateCFCommon(const TGenerateCFCommonOptions& rec);
  void ReadBTL(TBTLOptions& rec);
  int WriteBTL(const TBTLOptions& rec);
  void ReadRemoteInstall(TRemoteInstallOptions& rec);
  int WriteRemoteInstall(const TRemoteInstallOptions& rec);
  void ReadSerialConnection(TConnectionParams& rec);
  int WriteSerialConnection(const TConnectionParams& rec);
  void ReadEthernetConnection(TConnectionParams& rec);
  int WriteEthernetConnection(const TConnectionParams& rec);
  void ReadModemConnection(TConnectionParams& rec);
  int WriteModemConnection(const TConnectionParams& rec);
  void ReadCANConnection(TConnectionParams& rec);
  int WriteCANConnection(const TConnectionParams& rec);
  void ReadJT000Connection(TConnectionParams& rec);
  int WriteJT000Connection(const TConnectionParams& rec);
  void ReadSharedConnection(TConnectionParams& rec);
  int WriteSharedConnection(const TConnectionParams& rec);
  void ReadUserDefinedConnection(TConnectionParams& rec);
  int WriteUserDefinedConnection(const TConnectionParams& rec);
  void ReadHDDCFConnection(THDDCFConnection& rec);
  int WriteHDDCFConnection(const THDDCFConnection& rec);
  void ReadGenerateCF(TGenerateCFOptions& rec);
  int WriteGenerateCF(const TGenerateCFOptions& rec);
  void ReadVariableWatch(TVariableWatchLayout& rec);
  int WriteVariableWatch(const TVariableWatchLayout& rec);
  void ReadJT000CreateStructure(TJT000CreateStructureOptions& rec);
  int WriteJT000CreateStructure(const TJT000CreateStructureOptions& rec);
  void ReadRecentFiles(char (&files)[4][260]);
  int WriteRecentFile(LPCTSTR path, int number);  // number 1 to 4
  // The first 'count' recent files (1 to 4) in one write of the settings file.
  int WriteRecentFiles(const char (&files)[4][260], int count);
  // Changes the recent files as the settings file holds them at this moment, under the file's
  // lock, so that another program's change made meanwhile is kept: 'update' gets them (empty
  // texts after the last) and returns how many of them to write (0: none). 0 when nothing was
  // written (update not called when the file cannot be read or written).
  int UpdateRecentFiles(const std::function<int(char (&files)[4][260])>& update);

  struct SectionDef;  // key table of one section (settings.cpp)

private:
  void ReadSection(const SectionDef& def, void* rec);
  int WriteSection(const SectionDef& def, const void* rec);
  // The value a key the INI file lacks is converted to, and whether it is to be written.
  bool ConvertTextValue(LPCTSTR legacyName, LPCTSTR section, LPCTSTR key, LPCTSTR def, CString& value);
  bool ConvertIntValue(LPCTSTR legacyName, LPCTSTR section, LPCTSTR key, int def, CString& value);
  bool ConvertFixedValue(LPCTSTR section, LPCTSTR key, LPCTSTR fixed, bool isInt, CString& value);
  // 1 present, 0 missing, -1 cannot be told.
  int IsKeyPresent(LPCTSTR section, LPCTSTR key);

  CString m_IniFolder;
  CString m_IniPath;
  CRegistryKey m_LegacyKey;
};

// The general options of the interpreter, reloaded by every interpreter it constructs.
class CGeneralOptions {
public:
  CGeneralOptions();
  void Reload();
  int Save();
  TOptionsGeneral* GetOptions() { return &m_Options; }
  // The store, its paths computed on first use (not during static initialisation).
  CSettingsStore& GetStore();

private:
  TOptionsGeneral m_Options;
  CSettingsStore m_Store;
  bool m_PathsComputed = false;
};

extern CGeneralOptions g_GeneralOptions;

// Names of the INI file and of the legacy key.
#define SETTINGS_LEGACY_KEY "SOFTWARE\\QV_Automation\\QAP\\Tools\\QapTransfer"
