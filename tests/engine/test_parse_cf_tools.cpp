// The parsers of the CompactFlash, generator and tool commands.
#include <gtest/gtest.h>

#include "parse_describe.h"

namespace {

using parsetest::ParseCase;
using parsetest::ParseToText;

// The quick-format setting as the tests set it.
TXclParseEnv CfToolsEnv(int quickFormat) {
  // Sets just the quick-format default; the other members keep what the type gives them.
  TXclParseEnv env;
  env.quickFormatDefault = quickFormat;
  return env;
}

// Compares each line's parameters, written out as text, with the expected text. "ERR" stands for a
// refused line, and a number that is 0 or a text that is empty does not appear: QUICKFORMAT=0
// shows as no quick key at all.
void CheckCfTools(const ParseCase* cases, size_t n, const TXclParseEnv& env = CfToolsEnv(1)) {
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(ParseToText(cases[i].line, env), cases[i].expected) << cases[i].line;
}

// An empty argument, or FIXED_DISKS without a number, gives disk -1. Blanks around the number and
// the case of the keyword do not matter. A text that is no number, such as "x", is not refused but
// gives disk 0, which shows as a missing key; callers must not take it for -1.
TEST(ParseCfTools, DiskArgument) {
  const ParseCase cases[] = {
      {"CFCreateImageFromCF \"2, FIXED_DISKS\", \"a.zp2\"", "disk=2|fixed=1|image=a.zp2"},
      {"CFCreateImageFromCF \"fixed_disks\", \"a.zp2\"", "disk=-1|fixed=1|image=a.zp2"},
      {"CFCreateImageFromCF \"\", \"a.zp2\"", "disk=-1|image=a.zp2"},
      {"CFCreateImageFromCF \" 3 \", \"a.zp2\"", "disk=3|image=a.zp2"},
      {"CFCreateImageFromCF \"x\", \"a.zp2\"", "image=a.zp2"},
      {"CFCreateImageFromCF \"1\"", "ERR"},
  };
  CheckCfTools(cases, std::size(cases));
}

// The count must agree with the partitions that follow: 3 with two descriptions is refused. The
// label may be missing, as in "100". CFFormatPart accepts a line without arguments and leaves its
// fields empty.
TEST(ParseCfTools, CreateAndFormatPartitions) {
  const ParseCase cases[] = {
      {"CFCreatePart \"1\", \"2\", \"60, 'SYS'\", \"40, 'DATA'\"", "device=1|count=2|size0=60|label0=SYS|size1=40|label1=DATA"},
      {"CFCreatePart \"1\", \"1\", \"100\"", "device=1|count=1|size0=100"},
      {"CFCreatePart \"1\", \"3\", \"60, 'SYS'\", \"40, 'DATA'\"", "ERR"},
      {"CFCreatePart \"1\"", "ERR"},
      {"CFFormatPart \"1\", \"E\", \"DATA\"", "device=1|letter=E|label=DATA"},
      {"CFFormatPart \"1\"", "device=1"},
      {"CFFormatPart", ""},
  };
  CheckCfTools(cases, std::size(cases));
}

// The two generators differ in what they require: CFGenerate refuses SYSTEM without DATA1, while
// CFCreateImage is content with SYSTEM alone but refuses DATA1 alone. Keywords match in either
// case, and words outside the known pairs, such as SECURE or STATIC, are refused.
TEST(ParseCfTools, GenerateAndImages) {
  const ParseCase cases[] = {
      {"CFGenerate \"a.xcl\", \"\", \"SAFE\", \"DYNAMIC\", \"SYSTEM=100\"", "ERR"},
      {"CFGenerate \"a.xcl\", \"\", \"SAFE\", \"DYNAMIC\", \"SYSTEM=100 DATA1=20\"",
       "list=a.xcl|disk=-1|safe=1|sys=100|d1=20|quick=7"},
      {"CFGenerate \"a.xcl\", \"2, FIXED_DISKS\", \"normal\", \"fixed\", "
       "\"QUICKFORMAT=0 SYSTEM=10 DATA1=10 DATA2=10 USER=5\", \"C:\\u\"",
       "list=a.xcl|disk=2|fixed=1|fixedLayout=1|sys=10|d1=10|d2=10|user=5|folder=C:\\u"},
      {"CFGenerate \"a.xcl\", \"\", \"SECURE\", \"FIXED\", \"SYSTEM=1 DATA1=1\"", "ERR"},
      {"CFGenerate \"a.xcl\", \"\", \"SAFE\", \"STATIC\", \"SYSTEM=1 DATA1=1\"", "ERR"},
      {"CFGenerate \"a.xcl\", \"\", \"SAFE\", \"FIXED\"", "ERR"},
      {"CFCreateImage \"a.xcl\", \"i.zp2\", \"SAFE\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"",
       "list=a.xcl|image=i.zp2|safe=1|sys=10|d1=10|d2=10|quick=1"},
      {"CFCreateImage \"a.xcl\", \"i.zp2\", \"NORMAL\", \"SYSTEM=10\", \"u\"", "list=a.xcl|image=i.zp2|sys=10|folder=u|quick=7"},
      {"CFCreateImage \"a.xcl\", \"i.zp2\", \"NORMAL\", \"DATA1=10\"", "ERR"},
      {"CFRestore \"1\", \"i.zp2\"", "disk=1|image=i.zp2|quick=7"},
      {"CFRestore \"1\", \"i.zp2\", \"QUICKFORMAT=0\"", "disk=1|image=i.zp2"},
      {"CFRestore \"1\"", "ERR"},
  };
  // The default is 7 because no line in the table gives that value: quick=7 proves that it came
  // from the environment, quick=1 that the line set it.
  CheckCfTools(cases, std::size(cases), CfToolsEnv(7));
}

// Without a BOOTLOADER option the boot value is 6, None gives 0 and wince_41 gives 3. A name the
// parser does not know is no error: Linux becomes 256 and the name is kept in bootName. FILESYSTEM
// is stricter, and FAT32 is refused.
TEST(ParseCfTools, ServiceAndFiles) {
  // An empty option text is accepted and shows no quick key, although the default is 1; once sizes
  // are given, the default applies. A size list needs SYSTEM, so DATA1=20 or USER=20 alone is
  // refused. The disk argument of CFRestoreFiles may be empty but not left out.
  const ParseCase cases[] = {
      {"CFService \"CreatePartitions\", \"1\", \"\"", "function=1|disk=1|boot=6"},
      {"CFService \"createpartitions\", \"\", \"SYSTEM=20 DATA1=10 USER=5 PERCENT=1 BOOTLOADER=wince_41\"",
       "function=1|disk=-1|quick=1|percent=1|sys=20|d1=10|user=5|boot=3"},
      {"CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 BOOTLOADER=None\"", "function=1|disk=1|quick=1|sys=20"},
      {"CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 BOOTLOADER=Linux\"",
       "function=1|disk=1|quick=1|sys=20|boot=256|bootName=Linux"},
      {"CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 FILESYSTEM=auto\"", "function=1|disk=1|quick=1|sys=20|boot=6"},
      {"CFService \"CreatePartitions\", \"1\", \"SYSTEM=20 FILESYSTEM=FAT32\"", "ERR"},
      {"CFService \"CreatePartitions\", \"1\", \"DATA1=20\"", "ERR"},
      {"CFService \"Format\", \"1\", \"\"", "ERR"},
      {"CFService \"CreatePartitions\", \"1\"", "ERR"},
      {"CFBackupFiles \"1, FIXED_DISKS\", \"SYSTEM:*|DATA1:*.qv\", \"C:\\b\"",
       "disk=1|fixed=1|files=SYSTEM:*|DATA1:*.qv|target=C:\\b"},
      {"CFBackupFiles \"1\", \"*\"", "ERR"},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"\"", "source=C:\\b|files=*|disk=-1|boot=6"},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"QUICKFORMAT=0 PERCENT=1 SYSTEM=20 DATA1=40\"",
       "source=C:\\b|files=*|disk=2|percent=1|sys=20|d1=40|boot=6"},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"SYSTEM=20\"", "source=C:\\b|files=*|disk=2|quick=1|sys=20|boot=6"},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"USER=20\"", "ERR"},
      {"CFRestoreFiles \"C:\\b\", \"*\"", "ERR"},
  };
  CheckCfTools(cases, std::size(cases));
}

// Three size states have to be kept apart: a number, FORMAT, which is 0 and so does not show, and
// a size not named, which is -1. An empty size text therefore gives -1 four times.
TEST(ParseCfTools, RemoteInstall) {
  // The identification needs a known key with a value: "Node=" and "Serial=5" are both refused. It
  // is stored whole, key included, and the target keeps its TargetDirectory part unparsed. The
  // size argument may be empty but has to be there.
  const ParseCase cases[] = {
      {"RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"1.0\", \"\", \"Node=5\", \"SAFE\", \"SYSTEM=50% DATA1=100MB\"",
       "list=a.xcl|target=<USB>|sysver=1.0|ident=Node=5|safe=1|unit=2|sys=50|d1=100|d2=-1|user=-1"},
      {"RemoteInstallGenerate \"a.xcl\", \"cfg.xml\", \"sub\", \"\", \"2.0\", \"hostname=plc\", \"NORMAL\", "
       "\"SYSTEM=FORMAT USER=FORMAT\", \"C:\\u\"",
       "list=a.xcl|target=cfg.xml|prefix=sub|appver=2.0|ident=hostname=plc|d1=-1|d2=-1|folder=C:\\u"},  // FORMAT sizes are 0
      {"RemoteInstallGenerate \"a.xcl\", \"<CF>, TargetDirectory='D:\\t'\", \"\", \"\", \"\", \"MACID=00-11-22-33-44-55\", "
       "\"SAFE\", \"\"",
       "list=a.xcl|target=<CF>, TargetDirectory='D:\\t'|ident=MACID=00-11-22-33-44-55|safe=1|sys=-1|d1=-1|d2=-1|user=-1"},
      {"RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"\", \"\", \"Node=\", \"SAFE\", \"\"", "ERR"},
      {"RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"\", \"\", \"Serial=5\", \"SAFE\", \"\"", "ERR"},
      {"RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"\", \"\", \"Node=5\", \"BOTH\", \"\"", "ERR"},
      {"RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"\", \"\", \"Node=5\", \"SAFE\"", "ERR"},
  };
  CheckCfTools(cases, std::size(cases));
}

// JT000 starts by default and Start=0 turns that off. Update takes both paths or neither, and
// CreateStructure needs its SourceFile. Single quotes let a path contain blanks, as in 'C:\x
// y.xcl'.
TEST(ParseCfTools, ToolCommands) {
  // Module lists are cut at each bar and trimmed of blanks but not of tabs. A bar at the end
  // yields one more, empty name, so " a.qv | b.qv |" has three entries, and users of the list have
  // to expect that. COM ports count from zero: COM2 is 1, COM1 is 0 and does not show, and COM
  // without a number is refused.
  const ParseCase cases[] = {
      {"JT000 \"Update\", \"\"", "start=1"},
      {"JT000 \"update\", \"SourcePath=C:\\a DestinationPath=D:\\b Start=0\"", "src=C:\\a|dest=D:\\b"},
      {"JT000 \"CreateStructure\", \"SourceFile='C:\\x y.xcl' DestinationPath='D:\\rt'\"",
       "mode=1|file=C:\\x y.xcl|dest=D:\\rt|start=1"},
      {"JT000 \"Update\", \"SourcePath=C:\\a\"", "ERR"},
      {"JT000 \"CreateStructure\", \"DestinationPath=D:\\b\"", "ERR"},
      {"JT000 \"Install\", \"\"", "ERR"},
      {"JT000 \"Update\"", "ERR"},
      {"JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \" a.qv | b.qv |\"", "base=base.s3|update=upd.qv|modules=[a.qv][b.qv][]"},
      {"JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"\", \"CANBaud=UPLOAD CANID=1598 CANNode=0\"",
       "base=base.s3|update=upd.qv|baud=UPLOAD|id=1598|node=0"},
      {"JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"\\ta.qv\\t|\\tb\"", "base=base.s3|update=upd.qv|modules=[\\ta.qv\\t][\\tb]"},
      {"JTUpdateFileGenerate \"base.s3\", \"upd.qv\"", "ERR"},
      {"TransferOSBTL \"os.s3\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\"",
       "file=os.s3|com=1|baud=57600|canBaud=500000|canId=1598"},
      {"TransferOSBTL \"os.s3\", \"COM1\", \"57600\", \"500000\", \"1598\", \"1\", \"nc\"",
       "file=os.s3|baud=57600|canBaud=500000|canId=1598|canNode=1|noErase=1"},
      {"TransferOSBTL \"os.s3\", \"COM\", \"57600\", \"500000\", \"1598\", \"0\"", "ERR"},
      {"TransferOSBTL \"os.s3\", \"COM2\", \"57600\", \"500000\", \"1598\"", "ERR"},
      {"BackupModules \"C:\\bk\", \"Upload=1 BackupFile='C:\\bk\\up.xcl' RestoreFile='C:\\bk\\down.xcl'\"",
       "folder=C:\\bk|backup=C:\\bk\\up.xcl|restore=C:\\bk\\down.xcl|upload=1"},
      {"BackupModules \"C:\\bk\", \"\"", "folder=C:\\bk"},
      {"BackupModules \"\", \"Upload=1\"", "ERR"},
      {"BackupModules \"C:\\bk\"", "ERR"},
      {"Logger \"system\", \"$jtlogsys\", \".CSV\", \"out.csv\"", "names=$jtlogsys|format=1|out=out.csv"},
      {"Logger \"QVFile\", \"log.qv\", \".html\", \"out.html\"", "source=3|names=log.qv|format=2|out=out.html"},
      {"Logger \"system\", \"$jtlogsys\", \"csv\", \"out.csv\"", "ERR"},
      {"Logger \"Kernel\", \"x\", \".jtl\", \"o\"", "ERR"},
      {"Logger \"User\", \"x\", \".jtl\"", "ERR"},
  };
  // The Logger formats count .jtl as 0, .csv as 1 and .html as 2; the leading dot is required,
  // upper case is accepted.
  CheckCfTools(cases, std::size(cases));
}

}  // namespace

#include <cstdlib>
#include <string>

#include "core/settings.h"

namespace {

// Without a quick-format default in the environment the parsers read [OptionsCFCreation] QuickFormat.
TEST(ParseCfTools, QuickFormatComesFromTheSettings) {
  // The settings are looked up below XDG_CONFIG_HOME, so pointing it at a test folder keeps the
  // user's own settings out of the test.
  std::string folder = ::testing::TempDir() + "parse_settings";
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The text is copied because setenv may invalidate the pointer from getenv; afterwards old
  // serves just to tell whether the variable was set.
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  // Both values are tried, as a default fixed in the parser would pass with one of them.
  for (int quick : {0, 1}) {
    {
      // The store goes out of scope before the parsers run, so they cannot depend on this object.
      CSettingsStore store;
      TOptionsCFCreation options = {};
      // Read first, so that writing back changes QuickFormat and keeps the other options.
      store.ReadOptionsCFCreation(options);
      options.QuickFormat = quick;
      ASSERT_EQ(store.WriteOptionsCFCreation(options), 1);
    }
    TCFRestoreParams p;
    // Neither line names QUICKFORMAT and no environment is passed, which leaves the stored setting
    // as the source of the value.
    ASSERT_EQ(ParseCFRestoreLine("CFRestore \"1\", \"i.zp2\"", p), 0);
    EXPECT_EQ(p.quickFormat, quick);
    TCFGenerateParams g;
    ASSERT_EQ(ParseCFGenerateLine("CFGenerate \"a\", \"\", \"SAFE\", \"FIXED\", \"SYSTEM=1 DATA1=1\"", g), 0);
    EXPECT_EQ(g.quickFormat, quick);
  }
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
