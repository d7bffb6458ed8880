// A disk-image library that lacks DI_AdjustLoaderCode: every other exported name is present and
// does nothing. The binding must refuse it.
#define STUB(name) extern "C" __attribute__((visibility("default"))) int name() { return 0; }
// Gives a lookup by name something to find: C linkage keeps the names unmangled and default
// visibility exports them. All the functions share the signature int(), so they serve for the
// lookup and not for calls through their real types. The list has to follow the engine's name
// table except for the one omitted name, or the load would fail over a different one.
STUB(DI_Initialize) STUB(DI_Deinitialize) STUB(DI_GetImageFilename) STUB(DI_SetImageFilename)
STUB(DI_GetImageService) STUB(DI_SetImageService) STUB(DI_GetImageClean) STUB(DI_SetImageClean)
STUB(DI_ProgressFuncReset) STUB(DI_ProgressFunc) STUB(DI_SetDiskGeometry) STUB(DI_GetDiskNumList)
STUB(DI_GetDiskInfo) STUB(DI_GetDiskDeviceInfo) STUB(DI_OpenDiskImage) STUB(DI_CreateDiskImage)
STUB(DI_RestoreDiskImage) STUB(DI_SaveDiskImage) STUB(DI_CopyDiskImage) STUB(DI_FlushDiskImage)
STUB(DI_CloseDiskImage) STUB(DI_CopyFilesToDiskImage) STUB(DI_GetPartitionInfo) STUB(DI_GetVolumeInfo)
STUB(DI_GetVolumeFormatInfo) STUB(DI_CheckVolume) STUB(DI_SetCurrentVolumeDir) STUB(DI_GetCurrentVolumeDir)
STUB(DI_FindNextVolumeDirEntry) STUB(DI_GetVolumeDirEntryInfo) STUB(DI_CreateVolumeDir) STUB(DI_DeleteVolumeDir)
STUB(DI_CopyFileToVolume) STUB(DI_CopyFileFromVolume) STUB(DI_DeleteVolumeFile) STUB(DI_PresetPartitionSize)
STUB(DI_PresetVolumeName) STUB(DI_PresetVolumeUndefinedConf) STUB(DI_PresetVolumeFatConf)
