// The binding of the disk-image library: the function types against the library's own
// declarations, loading (missing file, a library lacking a name, a second load), the access
// policy, the quick-format choice, progress and cancel, and the error texts.
#include <type_traits>

#include "diskimage/diskimage_api.h"
#include "platform/service.h"
#include "platform/win/msgbox.h"
#include "tests/compactflash/cf_support.h"

namespace test_cf_binding {

using namespace cftest;

// The engine declares the function types itself; they must be the library's.
#define SAME_TYPE(n) static_assert(std::is_same_v<TDI_##n, PFN_DI_##n>, "DI_" #n " differs from the library");
// Compares each function type at compile time, so a differing signature stops the build instead of
// upsetting a call at run time. The tests then steer the load through g_BinDirectory, the access
// policy, the service table and the settings file, all of which have to be in place before
// LoadDiskImageLibrary. They judge it by its result, by the table from GetDIFunctions and by the
// last error text. The fixture keeps the engine silent, so errors end up in that text and not in a
// message box.
SAME_TYPE(Initialize) SAME_TYPE(Deinitialize) SAME_TYPE(GetImageFilename) SAME_TYPE(SetImageFilename)
SAME_TYPE(GetImageService) SAME_TYPE(SetImageService) SAME_TYPE(GetImageClean) SAME_TYPE(SetImageClean)
SAME_TYPE(ProgressFuncReset) SAME_TYPE(ProgressFunc) SAME_TYPE(SetDiskGeometry) SAME_TYPE(GetDiskNumList)
SAME_TYPE(GetDiskInfo) SAME_TYPE(GetDiskDeviceInfo) SAME_TYPE(OpenDiskImage) SAME_TYPE(CreateDiskImage)
SAME_TYPE(RestoreDiskImage) SAME_TYPE(SaveDiskImage) SAME_TYPE(CopyDiskImage) SAME_TYPE(FlushDiskImage)
SAME_TYPE(CloseDiskImage) SAME_TYPE(CopyFilesToDiskImage) SAME_TYPE(GetPartitionInfo) SAME_TYPE(GetVolumeInfo)
SAME_TYPE(GetVolumeFormatInfo) SAME_TYPE(CheckVolume) SAME_TYPE(SetCurrentVolumeDir) SAME_TYPE(GetCurrentVolumeDir)
SAME_TYPE(FindNextVolumeDirEntry) SAME_TYPE(GetVolumeDirEntryInfo) SAME_TYPE(CreateVolumeDir)
SAME_TYPE(DeleteVolumeDir) SAME_TYPE(CopyFileToVolume) SAME_TYPE(CopyFileFromVolume) SAME_TYPE(DeleteVolumeFile)
SAME_TYPE(PresetPartitionSize) SAME_TYPE(PresetVolumeName) SAME_TYPE(PresetVolumeUndefinedConf)
SAME_TYPE(PresetVolumeFatConf) SAME_TYPE(AdjustLoaderCode)
#undef SAME_TYPE

TEST(CFBindingNames, AreTheTableOrderWithoutThePartitionKindPreset) {
  // Only the two ends are compared by position; the loop then makes sure that the kind preset
  // stands nowhere in between.
  ASSERT_STREQ(g_DIFunctionNames[0], "DI_Initialize");
  ASSERT_STREQ(g_DIFunctionNames[CF_DI_FUNCTION_COUNT - 1], "DI_AdjustLoaderCode");
  for (const char* n : g_DIFunctionNames) EXPECT_STRNE(n, "DI_PresetVolumePartition");
}

class BindingTest : public EngineTest {};

TEST_F(BindingTest, LoadsTheLibraryDirectlyForAnAdministratorOfAnOlderSystem) {
  ASSERT_TRUE(engine.LoadDiskImageLibrary()) << engine.GetLastErrorText().GetString();
  // This pointer is good only until the unload, after which GetDIFunctions returns null.
  TDIFunctionTable* t = engine.GetDIFunctions();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->loaded, 1);
  EXPECT_FALSE(t->DI_GetImageService()) << "direct access chosen";
  // The result says whether there was anything to release, hence nonzero here and FALSE for the
  // second call below.
  EXPECT_NE(engine.UnloadDiskImageLibrary(), FALSE);
  EXPECT_EQ(engine.GetDIFunctions(), nullptr);
  EXPECT_EQ(engine.UnloadDiskImageLibrary(), FALSE) << "nothing loaded any more";
}

TEST_F(BindingTest, MissingLibraryGives32881AndNoTable) {
  // The scratch folder holds no library, so the load finds no file. TearDown puts the old folder
  // back.
  g_BinDirectory = Win(dir).c_str();
  EXPECT_FALSE(engine.LoadDiskImageLibrary());
  EXPECT_EQ(engine.GetDIFunctions(), nullptr);
  EXPECT_STREQ(engine.GetLastErrorText(), "Fehler beim Laden der Datei \"QvDiskImage.dll\".");
}

TEST_F(BindingTest, LibraryLackingOneNameIsRefusedWithTheTableKeptUntilUnload) {
  g_BinDirectory = Win(fs::path(PROJECT_BINARY_DIR) / "cfstub").c_str();
  EXPECT_FALSE(engine.LoadDiskImageLibrary());
  EXPECT_STREQ(engine.GetLastErrorText(), "Fehler beim Laden der Datei \"QvDiskImage.dll\".");
  ASSERT_NE(engine.GetDIFunctions(), nullptr) << "partly loaded";
  // A table pointer alone does not prove a usable binding: after a refused load it is not null,
  // but loaded is 0. Callers have to check both.
  EXPECT_EQ(engine.GetDIFunctions()->loaded, 0);
  EXPECT_NE(engine.UnloadDiskImageLibrary(), FALSE) << "the library handle is freed";
  EXPECT_EQ(engine.GetDIFunctions(), nullptr);
}

TEST_F(BindingTest, SecondLoadReleasesTheFirstBinding) {
  ASSERT_TRUE(engine.LoadDiskImageLibrary());
  ASSERT_TRUE(engine.LoadDiskImageLibrary());
  EXPECT_EQ(engine.GetDIFunctions()->loaded, 1);
  // One unload has to be enough after two loads.
  EXPECT_NE(engine.UnloadDiskImageLibrary(), FALSE);
  // The first load's reference is gone too: the library can be unloaded and loaded again.
  ASSERT_TRUE(engine.LoadDiskImageLibrary());
}

TEST_F(BindingTest, NewerSystemWithoutTheDiskServiceGives157) {
  SetCFAccessPolicyForTest(10, 1);
  // Points the service lookup at a file of the test's own, so the outcome does not depend on the
  // services of the machine.
  setenv("QAPT_SERVICE_TABLE", (dir / "services.txt").c_str(), 1);
  WriteFile(dir / "services.txt", "# no services\n");
  EXPECT_FALSE(engine.LoadDiskImageLibrary());
  // Find returning 0 means that the message begins with this text; the rest of it is not compared.
  EXPECT_EQ(engine.GetLastErrorText().Find("Der Dienst, der für eine CF Erstellung ohne Administratorrechte"), 0);
  // The fixture's TearDown does not clear this variable, so it is removed here to keep it from
  // later tests.
  unsetenv("QAPT_SERVICE_TABLE");
}

TEST_F(BindingTest, NewerSystemWithTheDiskServiceKeepsTheLibraryDefault) {
  SetCFAccessPolicyForTest(10, 0);
  setenv("QAPT_SERVICE_TABLE", (dir / "services.txt").c_str(), 1);
  // The first field has to be the service name the engine looks for; with it present, the load
  // takes the service path instead of failing as in the test before.
  WriteFile(dir / "services.txt", "QvDiskImageSvcx|Disk service|/bin/true\n");
  EXPECT_TRUE(CCFEngine::IsDiskServiceInstalled());
  ASSERT_TRUE(engine.LoadDiskImageLibrary()) << engine.GetLastErrorText().GetString();
  EXPECT_TRUE(engine.GetDIFunctions()->DI_GetImageService()) << "the service is used when installed";
  unsetenv("QAPT_SERVICE_TABLE");
}

TEST_F(BindingTest, QuickFormatChoiceIsStoredBeforeTheLoadAndAppliedByIt) {
  // The engine's flag and the library's have opposite senses: TRUE here means quick format and
  // reaches the library as FALSE. It is set before any library is loaded, so the engine has to
  // keep it and pass it on at the load.
  engine.SetImageClean(TRUE);
  ASSERT_TRUE(engine.LoadDiskImageLibrary());
  EXPECT_FALSE(engine.GetDIFunctions()->DI_GetImageClean()) << "quick format leaves unused areas unfilled";
  // With the library loaded, the change reaches it at once, without a new load.
  engine.SetImageClean(FALSE);
  EXPECT_TRUE(engine.GetDIFunctions()->DI_GetImageClean());
  EXPECT_FALSE(engine.GetImageClean());
}

TEST_F(BindingTest, KeepTempFilesComesFromTheSettingsAtTheLoad) {
  // The fixture points XDG_CONFIG_HOME at the config folder below the scratch folder, so this is
  // the file the settings are read from. It has to exist before the load.
  WriteFile(dir / "config/QV/QAPTransfer/QAPTransfer.ini", "[OptionsCFCreation]\r\nKeepTempFiles=1\r\n");
  ASSERT_TRUE(engine.LoadDiskImageLibrary());
  EXPECT_TRUE(engine.GetKeepTempFiles());
}

TEST_F(BindingTest, ProgressAfterCancelIsMinusOneWhateverTheLibrarySays) {
  ASSERT_TRUE(engine.LoadDiskImageLibrary());
  EXPECT_EQ(engine.GetProgress(nullptr, nullptr), 0);
  engine.Cancel();
  // Both start at 7 so that the zeros checked below can only have been written by GetProgress.
  int percent = 7, phase = 7;
  EXPECT_EQ(engine.GetProgress(&percent, &phase), -1);
  EXPECT_EQ(percent, 0);
  EXPECT_EQ(phase, 0);
  EXPECT_TRUE(engine.IsCancelled());
  engine.ClearCancel();
  EXPECT_FALSE(engine.IsCancelled());
  // Without a library only the flag is set.
  CCFEngine bare;
  bare.Cancel();
  EXPECT_EQ(bare.GetProgress(nullptr, nullptr), -1);
}

// An error code with the exact text expected for it.
struct TErrorCase {
  int code;
  const char* text;
};

TEST_F(BindingTest, ReportErrorTextsByTheLowWord) {
  // The text goes by the low word: 0x80080000 | 112 is 0x80080070, and masking with 0xFFFF gives
  // 112 again. Codes 112, 26 and 32 have texts of their own, while others get the general text
  // with their number. Code 5 also gets the system's description under Details; 4711 has none, so
  // that part is left out.
  const TErrorCase cases[] = {
      {static_cast<int>(0x80080000u | 112), "Zu wenig freier Speicher!\nStellen Sie sicher, dass die Partitionen "
                                            "nicht kleiner sind als die Größe der zu kopierenden Daten."},
      {static_cast<int>(0x80080000u | 26), "Auf den angegebenen Datenträger kann nicht zugegriffen werden."},
      {static_cast<int>(0x80080000u | 32), "Auf die ausgewählte Disk kann nicht zugegriffen werden, da sie von "
                                           "einem anderen Prozess verwendet wird:"},
      {static_cast<int>(0x80080000u | 5),
       "Betriebssystemfehler Nr 5 aufgetreten.\n\nDetails:\nZugriff verweigert\r\n"},
      {static_cast<int>(0x80080000u | 4711), "Betriebssystemfehler Nr 4711 aufgetreten."},
  };
  for (const TErrorCase& c : cases) {
    engine.ReportError(c.code, nullptr);
    EXPECT_STREQ(engine.GetLastErrorText(), c.text) << "code " << (c.code & 0xFFFF);
  }
  // A text passed in is taken as it stands, even with code 0.
  engine.ReportError(0, "eigener Text");
  EXPECT_STREQ(engine.GetLastErrorText(), "eigener Text");
  EXPECT_TRUE(wintest::MessageBoxes().empty()) << "a silent engine shows nothing";
}

TEST_F(BindingTest, ReportErrorShowsABoxUnlessSilent) {
  engine.SetSilent(FALSE);
  engine.ReportError(static_cast<int>(0x80080000u | 112), nullptr);
  auto boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_STREQ(boxes[0].caption, "QAP Transfer");
  // The type also carries button bits, so only the icon part is compared.
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
}

// These short texts need no engine. Code 5 gives an empty text here, whereas ReportError has a
// full message for it.
TEST(CFDiskErrorText, ShortTextsOfTheFileCommands) {
  const TErrorCase cases[] = {
      {static_cast<int>(0x80080000u | 2), "Die angegeben CF existiert nicht"},
      {static_cast<int>(0x80080000u | 26), "Auf den angegebenen Datenträger kann nicht zugegriffen werden."},
      {static_cast<int>(0x80080000u | 5), ""},
      {0, ""},
  };
  for (const TErrorCase& c : cases) EXPECT_STREQ(GetDiskErrorText(c.code), c.text) << "code " << (c.code & 0xFFFF);
}

}  // namespace test_cf_binding
