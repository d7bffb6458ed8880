// Parsers of the CompactFlash, generator and tool commands.
#include <cstring>
#include <type_traits>

#include "engine/parse/xclargs.h"
#include "engine/parse/xclline.h"
#include "engine/parse/xclparams.h"
#include "engine/parse/xclsupport.h"

namespace {

// Only for records without CString or array members, which a memset would destroy.
// ParseJTUpdateFileGenerateLine clears its fields singly for that reason.
template <class T>
void Clear(T& p) {
  static_assert(std::is_trivially_copyable_v<T>, "plain record");
  std::memset(&p, 0, sizeof p);
}

// A value of 0 or more in env wins; a negative one means that env sets none, and the stored
// setting is read instead.
int QuickFormatDefault(const TXclParseEnv& env) {
  return env.quickFormatDefault >= 0 ? env.quickFormatDefault : ReadQuickFormatSetting();
}

// The disk argument: "", "n", "FIXED_DISKS" or "n, FIXED_DISKS".
bool ReadDisk(const CXclArgs& a, int n, int32_t& disk, int32_t& fixedDisks) {
  // An empty text gives disk -1, meaning no disk number was named. fixedDisks is written only when
  // the word is found, so it relies on the caller having cleared the record.
  CString s;
  if (!a.Get(n, s)) return false;
  s.Trim(' ');
  int at = XclFindNoCase(s, "FIXED_DISKS");
  if (at >= 0) {
    fixedDisks = 1;
    s.Delete(at, 11);
    // The order of the trims matters. "2, FIXED_DISKS" leaves "2, " after the delete; the blank
    // goes first, then the comma, then any blank before the comma, which leaves "2".
    s.TrimRight(' ');
    s.TrimRight(',');
    s.TrimRight(' ');
  }
  if (s.IsEmpty()) {
    disk = -1;
  } else {
    int64_t v = 0;
    for (const char* c = s.GetString(); *c >= '0' && *c <= '9'; ++c) {
      v = v * 10 + (*c - '0');
      // Capping at each digit keeps the 64-bit product in range however long the number is, and
      // stops a huge number from wrapping to a negative one such as the -1 for no disk.
      if (v > INT32_MAX) v = INT32_MAX;
    }
    disk = static_cast<int32_t>(v);
  }
  return true;
}

// A decimal option value; false when the key is absent (value unchanged).
bool IntOption(const CString& text, const char* key, int32_t& value) {
  // The result tells whether the key was there. Callers test it for required keys and ignore it
  // for optional ones, whose fields then keep the value set before the call.
  CString v;
  if (!GetOptionValue(text, key, v)) return false;
  value = XclAtoi(v);
  return true;
}

// "SAFE"/"NORMAL" or "FIXED"/"DYNAMIC": 1, 0, or -1 for anything else.
int Choice2(const CXclArgs& a, int n, const char* one, const char* zero) {
  // A missing argument also gives -1. Callers store the result first and test it afterwards, so a
  // refused line leaves -1 in the field.
  CString s;
  if (!a.Get(n, s)) return -1;
  if (XclEqualNoCase(s, one)) return 1;
  if (XclEqualNoCase(s, zero)) return 0;
  return -1;
}

// BOOTLOADER= and FILESYSTEM= of a partition option text; false for a file system other than AUTO
// or a boot-loader name too long for its field.
bool BootAndFileSystem(const CString& text, int32_t& bootLoader, char (&bootLoaderName)[256],
                       int32_t& fileSystem) {
  CString v;
  // The quoting is checked before the value is read, so a badly quoted boot loader refuses the
  // whole line.
  if (!OptionValueQuotedWell(text, "BOOTLOADER=")) return false;
  if (GetOptionValue(text, "BOOTLOADER=", v)) {
    // A name in the table is stored as its code with an empty bootLoaderName; any other name is
    // stored as XCL_BOOTLOADER_OTHER together with the name itself. Without the key, the default
    // set by the caller stays.
    int code = LookupBootLoader(v);
    if (code == XCL_NOT_IN_TABLE) {
      bootLoader = XCL_BOOTLOADER_OTHER;
      if (!CXclArgs::Copy(v, bootLoaderName)) return false;
    } else {
      bootLoader = code;
      bootLoaderName[0] = 0;
    }
  }
  if (GetOptionValue(text, "FILESYSTEM=", v)) {
    if (!XclEqualNoCase(v, "AUTO")) return false;
    fileSystem = 0;
  }
  return true;
}

}  // namespace

int ParseCFCreatePartLine(const CString& line, TCFCreatePartParams& p) {
  Clear(p);
  CXclArgs a(line);
  CString count;
  if (!a.Req(1, p.device) || !a.Get(2, count)) return 1;
  p.count = XclAtoi(count);
  // The record holds four partitions.
  if (p.count < 1 || p.count > 4) return 1;
  // Partition i is described by argument i + 3, so a count of 2 needs arguments 3 and 4. A missing
  // one refuses the line, and arguments beyond the count are not read.
  for (int i = 0; i < p.count; ++i) {
    CString item;
    if (!a.Get(i + 3, item)) return 1;
    // For "100, 'DATA'" the size is the part before the comma, 100, and the label is the text from
    // the first apostrophe on with all apostrophes removed, DATA. Without an apostrophe the label
    // is empty.
    int comma = item.Find(',');
    p.sizes[i] = XclAtoi(comma < 0 ? item : item.Left(comma));
    int quote = item.Find('\'');
    CString label = quote < 0 ? CString() : item.Mid(quote);
    label.Remove('\'');
    if (!CXclArgs::Copy(label, p.labels[i])) return 1;
  }
  return 0;
}

// All three arguments are optional, and a line without any is accepted. The fit of each is
// remembered and judged at the end, so even when 1 is returned the record holds the arguments that
// did fit.
int ParseCFFormatPartLine(const CString& line, TCFFormatPartParams& p) {
  Clear(p);
  CXclArgs a(line);
  // Each argument is read on its own: one too long for its field (left empty) never hides the
  // ones after it.
  bool have = false;
  const bool deviceFits = a.Opt(1, p.device, &have);
  if (!have) return 0;
  const bool letterFits = a.Opt(2, p.driveLetter, &have);
  if (!have) return deviceFits && letterFits ? 0 : 1;
  const bool labelFits = a.Opt(3, p.label);
  return deviceFits && letterFits && labelFits ? 0 : 1;
}

// Returns the label that ParseCFFormatPartLine refuses for its length, and an empty text when the
// label fits or is missing. The field also holds the terminating zero, so a label as long as the
// field is already too long.
CString CFFormatPartOverlongLabel(const CString& line) {
  CXclArgs a(line);
  CString label;
  if (!a.Get(3, label)) return CString();
  return label.GetLength() >= static_cast<int>(sizeof(TCFFormatPartParams::label)) ? label : CString();
}

int ParseCFGenerateLine(const CString& line, TCFGenerateParams& p, const TXclParseEnv& env) {
  Clear(p);
  CXclArgs a(line);
  CString sizes;
  if (!a.Req(1, p.commandList) || !ReadDisk(a, 2, p.disk, p.fixedDisks)) return 1;
  // The comparison is with the stored value: 1 for the first word, 0 for the second, and a
  // negative result refuses the line.
  if ((p.safeMode = Choice2(a, 3, "SAFE", "NORMAL")) < 0) return 1;
  if ((p.fixedLayout = Choice2(a, 4, "FIXED", "DYNAMIC")) < 0) return 1;
  if (!a.Get(5, sizes)) return 1;
  // SYSTEM= and DATA1= are required here; DATA2= and USER= stay 0 when absent.
  if (!IntOption(sizes, "SYSTEM=", p.systemSize) || !IntOption(sizes, "DATA1=", p.data1Size)) return 1;
  IntOption(sizes, "DATA2=", p.data2Size);
  IntOption(sizes, "USER=", p.userSize);
  // The default is fetched only when the line has no QUICKFORMAT=, so the stored setting is not
  // read needlessly.
  if (!IntOption(sizes, "QUICKFORMAT=", p.quickFormat)) p.quickFormat = QuickFormatDefault(env);
  return a.Opt(6, p.userFolder) ? 0 : 1;
}

// Differs from ParseCFGenerateLine in that only SYSTEM= is required among the sizes, and an image
// file takes the place of the disk.
int ParseCFCreateImageLine(const CString& line, TCFCreateImageParams& p, const TXclParseEnv& env) {
  Clear(p);
  CXclArgs a(line);
  CString sizes;
  if (!a.Req(1, p.commandList) || !a.Req(2, p.imageFile)) return 1;
  if ((p.safeMode = Choice2(a, 3, "SAFE", "NORMAL")) < 0) return 1;
  if (!a.Get(4, sizes) || !IntOption(sizes, "SYSTEM=", p.systemSize)) return 1;
  IntOption(sizes, "DATA1=", p.data1Size);
  IntOption(sizes, "DATA2=", p.data2Size);
  IntOption(sizes, "USER=", p.userSize);
  if (!IntOption(sizes, "QUICKFORMAT=", p.quickFormat)) p.quickFormat = QuickFormatDefault(env);
  return a.Opt(5, p.userFolder) ? 0 : 1;
}

int ParseCFCreateImageFromCFLine(const CString& line, TCFCreateImageFromCFParams& p) {
  Clear(p);
  CXclArgs a(line);
  return ReadDisk(a, 1, p.disk, p.fixedDisks) && a.Req(2, p.imageFile) ? 0 : 1;
}

int ParseCFRestoreLine(const CString& line, TCFRestoreParams& p, const TXclParseEnv& env) {
  Clear(p);
  CXclArgs a(line);
  if (!ReadDisk(a, 1, p.disk, p.fixedDisks) || !a.Req(2, p.imageFile)) return 1;
  // The default goes in first because IntOption leaves the field alone when the key is absent, so
  // a missing option text and one without QUICKFORMAT= both end with it.
  p.quickFormat = QuickFormatDefault(env);
  CString options;
  if (a.Get(3, options)) IntOption(options, "QUICKFORMAT=", p.quickFormat);
  return 0;
}

int ParseCFServiceLine(const CString& line, TCFServiceParams& p, const TXclParseEnv& env) {
  Clear(p);
  // Must come after Clear, which would reset it; it stays in force unless BOOTLOADER= is given.
  p.bootLoader = XCL_BOOTLOADER_DEFAULT;
  CXclArgs a(line);
  CString function, options;
  if (!a.Get(1, function) || !XclEqualNoCase(function, "CreatePartitions")) return 1;
  p.function = XCL_CFSERVICE_CREATE_PARTITIONS;
  if (!ReadDisk(a, 2, p.disk, p.fixedDisks) || !a.Get(3, options)) return 1;
  // The option argument must be present but may be empty, which leaves the sizes at 0 and the
  // default boot loader. Once it has text, SYSTEM= becomes required.
  if (!options.IsEmpty()) {
    if (!IntOption(options, "SYSTEM=", p.systemSize)) return 1;
    IntOption(options, "DATA1=", p.data1Size);
    IntOption(options, "USER=", p.userSize);
    IntOption(options, "PERCENT=", p.percent);
    if (!IntOption(options, "QUICKFORMAT=", p.quickFormat)) p.quickFormat = QuickFormatDefault(env);
    if (!BootAndFileSystem(options, p.bootLoader, p.bootLoaderName, p.fileSystem)) return 1;
  }
  return 0;
}

int ParseCFBackupFilesLine(const CString& line, TCFBackupFilesParams& p) {
  Clear(p);
  CXclArgs a(line);
  return ReadDisk(a, 1, p.disk, p.fixedDisks) && a.Req(2, p.fileList) && a.Req(3, p.targetFolder) ? 0 : 1;
}

int ParseCFRestoreFilesLine(const CString& line, TCFRestoreFilesParams& p, const TXclParseEnv& env) {
  Clear(p);
  p.bootLoader = XCL_BOOTLOADER_DEFAULT;
  CXclArgs a(line);
  if (!a.Req(1, p.sourceFolder) || !a.Req(2, p.fileList) || !ReadDisk(a, 3, p.disk, p.fixedDisks)) return 1;
  CString options;
  // Unlike in ParseCFServiceLine, this argument may be missing altogether, with the same effect as
  // an empty one.
  if (a.Get(4, options) && !options.IsEmpty()) {
    if (!IntOption(options, "SYSTEM=", p.systemSize)) return 1;
    IntOption(options, "DATA1=", p.data1Size);
    IntOption(options, "USER=", p.userSize);
    IntOption(options, "PERCENT=", p.percent);
    if (!IntOption(options, "QUICKFORMAT=", p.quickFormat)) p.quickFormat = QuickFormatDefault(env);
    if (!BootAndFileSystem(options, p.bootLoader, p.bootLoaderName, p.fileSystem)) return 1;
  }
  return 0;
}

int ParseRemoteInstallGenerateLine(const CString& line, TRemoteInstallGenerateParams& p) {
  Clear(p);
  CXclArgs a(line);
  CString sizes;
  if (!a.Req(1, p.commandList) || !a.Req(2, p.target) || !a.Req(3, p.sourcePrefix) ||
      !a.Req(4, p.systemVersion) || !a.Req(5, p.applicationVersion) || !a.Req(6, p.targetIdentification))
    return 1;
  if ((p.safeMode = Choice2(a, 7, "SAFE", "NORMAL")) < 0) return 1;
  if (!a.Get(8, sizes)) return 1;
  const char* id = p.targetIdentification;
  if (std::strlen(id) <= 5 ||
      !(XclStartsNoCase(id, "Node=") || XclStartsNoCase(id, "MACID=") || XclStartsNoCase(id, "HostName=")))
    return 1;
  // The two arrays run in parallel: keys[i] fills *fields[i], so an entry added to or moved in one
  // needs the same change in the other, and the loop bound has to match.
  const char* const keys[] = {"SYSTEM=", "DATA1=", "DATA2=", "USER="};
  int32_t* const fields[] = {&p.systemSize, &p.data1Size, &p.data2Size, &p.userSize};
  for (int i = 0; i < 4; ++i) {
    CString v;
    // An absent key is stored as -1 and a value without a unit as 0, so the two can be told apart.
    // "512MB" gives 512 and "40%" gives 40.
    if (!GetOptionValue(sizes, keys[i], v)) {
      *fields[i] = -1;
    } else if (v.GetLength() >= 2 && XclEqualNoCase(v.Right(2), "MB")) {
      *fields[i] = XclAtoi(v.Left(v.GetLength() - 2));
      // There is one unit for the whole record, and the first size that carries a unit decides it.
      if (p.sizeUnit == XCL_SIZEUNIT_NONE) p.sizeUnit = XCL_SIZEUNIT_MB;
    } else if (!v.IsEmpty() && v.Right(1) == "%") {
      *fields[i] = XclAtoi(v.Left(v.GetLength() - 1));
      if (p.sizeUnit == XCL_SIZEUNIT_NONE) p.sizeUnit = XCL_SIZEUNIT_PERCENT;
    } else {
      *fields[i] = 0;
    }
  }
  return a.Opt(9, p.userFolder) ? 0 : 1;
}

int ParseJT000Line(const CString& line, TJT000Params& p) {
  Clear(p);
  // Start defaults to 1, so Clear has to run before this; only a "Start=" option changes it.
  p.start = 1;
  CXclArgs a(line);
  CString mode, options, v;
  if (!a.Get(1, mode) || !a.Get(2, options)) return 1;
  int m = LookupJT000Mode(mode);
  if (m == XCL_NOT_IN_TABLE) return 1;
  p.mode = m;
  if (options.IsEmpty()) return 0;
  // The quoting of all three keys is checked before any value is read, including keys that the
  // chosen mode does not require.
  for (const char* key : {"SourcePath=", "DestinationPath=", "SourceFile="})
    if (!OptionValueQuotedWell(options, key)) return 1;
  // An update needs both paths. The other modes need the source file, and there a path may be
  // absent but is still refused if it does not fit.
  if (p.mode == XCL_JT000_UPDATE) {
    if (!GetOptionValue(options, "SourcePath=", v) || !CXclArgs::Copy(v, p.sourcePath)) return 1;
    if (!GetOptionValue(options, "DestinationPath=", v) || !CXclArgs::Copy(v, p.destinationPath)) return 1;
  } else {
    if (!GetOptionValue(options, "SourceFile=", v) || !CXclArgs::Copy(v, p.sourceFile)) return 1;
    if (GetOptionValue(options, "SourcePath=", v) && !CXclArgs::Copy(v, p.sourcePath)) return 1;
    if (GetOptionValue(options, "DestinationPath=", v) && !CXclArgs::Copy(v, p.destinationPath)) return 1;
  }
  if (GetOptionValue(options, "Start=", v)) p.start = XclAtoi(v);
  return 0;
}

// This record holds a list object beside its character fields, so it cannot go through Clear.
// RemoveAll matters when a record is used again, because Add would otherwise extend the list of
// the earlier line.
int ParseJTUpdateFileGenerateLine(const CString& line, TJTUpdateFileParams& p) {
  std::memset(p.baseFile, 0, sizeof p.baseFile);
  std::memset(p.updateFile, 0, sizeof p.updateFile);
  std::memset(p.canBaudRate, 0, sizeof p.canBaudRate);
  std::memset(p.canId, 0, sizeof p.canId);
  std::memset(p.canNode, 0, sizeof p.canNode);
  p.moduleFiles.RemoveAll();
  CXclArgs a(line);
  CString modules, can, v;
  if (!a.Req(1, p.baseFile) || !a.Req(2, p.updateFile) || !a.Get(3, modules)) return 1;
  // Without this test an empty text would pass through the loop once and add one empty name.
  if (!modules.IsEmpty()) {
    int start = 0;
    while (true) {
      // For "a.qv | b.qv" the bar is found at 5, so the first piece is "a.qv " and the next search
      // starts at 6. The last piece has no bar after it and is added before the loop ends.
      int bar = modules.Find('|', start);
      CString piece = bar < 0 ? modules.Mid(start) : modules.Mid(start, bar - start);
      piece.TrimLeft(' ');
      piece.TrimLeft('\t');
      piece.TrimRight(' ');
      piece.TrimRight('\t');
      p.moduleFiles.Add(piece);
      if (bar < 0) break;
      start = bar + 1;
    }
  }
  if (a.Get(4, can)) {
    if (GetOptionValue(can, "CANBaud=", v) && !CXclArgs::Copy(v, p.canBaudRate)) return 1;
    if (GetOptionValue(can, "CANID=", v) && !CXclArgs::Copy(v, p.canId)) return 1;
    if (GetOptionValue(can, "CANNode=", v) && !CXclArgs::Copy(v, p.canNode)) return 1;
  }
  return 0;
}

int ParseTransferOSBTLLine(const CString& line, TTransferOSBTLParams& p) {
  Clear(p);
  CXclArgs a(line);
  CString port, baud, canBaud, canId, canNode, noErase;
  if (!a.Req(1, p.file) || !a.Get(2, port) || !a.Get(3, baud) || !a.Get(4, canBaud) || !a.Get(5, canId) ||
      !a.Get(6, canNode))
    return 1;
  if (port.GetLength() < 4) return 1;
  // The first three characters are skipped and the rest read as the number, so "COM3" gives 3. The
  // length test above ensures that at least one character is left to read.
  int32_t number = XclAtoi(port.Mid(3));
  // "COM0" or a port without a number names no port; the port field is one byte, so a port
  // above 255 would name another one.
  if (number < 1 || number > 255) return 1;
  // Stored counting from zero: "COM1" becomes 0 and "COM255" becomes 254.
  p.comPort = number - 1;
  p.baudRate = XclAtoi(baud);
  p.canBaudRate = XclAtoi(canBaud);
  p.canId = XclAtoi(canId);
  p.canNode = XclAtoi(canNode);
  if (a.Get(7, noErase) && XclEqualNoCase(noErase, "NC")) p.noErase = 1;
  return 0;
}

int ParseBackupModulesLine(const CString& line, TBackupModulesParams& p) {
  Clear(p);
  CXclArgs a(line);
  CString options, v;
  // The folder must be present and also not empty, hence the extra test of its first character.
  if (!a.Req(1, p.folder) || !p.folder[0] || !a.Get(2, options)) return 1;
  if (!OptionValueQuotedWell(options, "BackupFile=") || !OptionValueQuotedWell(options, "RestoreFile=")) return 1;
  // The names cross over here: BackupFile= fills uploadListFile and RestoreFile= fills
  // downloadListFile. Both are optional, and upload stays 0 without "Upload=".
  if (GetOptionValue(options, "BackupFile=", v) && !CXclArgs::Copy(v, p.uploadListFile)) return 1;
  if (GetOptionValue(options, "RestoreFile=", v) && !CXclArgs::Copy(v, p.downloadListFile)) return 1;
  if (GetOptionValue(options, "Upload=", v)) p.upload = XclAtoi(v);
  return 0;
}

int ParseLoggerLine(const CString& line, TLoggerParams& p) {
  Clear(p);
  // The position in each table is the value stored in the record, so the order of the words must
  // not change: "User" gives source 1 and ".html" gives format 2.
  static const char* const kSources[] = {"System", "User", "SelfGenerated", "QVFile"};
  static const char* const kFormats[] = {".jtl", ".csv", ".html"};
  CXclArgs a(line);
  CString source, format;
  if (!a.Get(1, source) || !a.Req(2, p.names) || !a.Get(3, format) || !a.Req(4, p.outputFile)) return 1;
  // -1 marks a word that was not found; the 0 left by Clear would read as "System" or ".jtl".
  p.source = -1;
  p.format = -1;
  for (int i = 0; i < 4; ++i)
    if (XclEqualNoCase(source, kSources[i])) p.source = i;
  for (int i = 0; i < 3; ++i)
    if (XclEqualNoCase(format, kFormats[i])) p.format = i;
  if (p.source < 0 || p.format < 0) return 1;
  return 0;
}
