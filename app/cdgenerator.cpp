// The runtime files, start script and auto-run file of the CD tree.
#include "app/cdgenerator.h"

#include "core/fileutil.h"

namespace {

// This build's files. The communication library is part of the program here, so only its
// manager program comes from the shared-files folder; the update-file tools come when present.
// The hardware list exists once it has been generated, so it is copied when present.
const TCDRuntimeFile kRuntimeFiles[] = {
    {CD_FROM_SHARED, "QapMan.exe", nullptr, FALSE},
    {CD_FROM_SHARED, "AddSectionToJtUpdateFile.exe", nullptr, TRUE},
    {CD_FROM_SHARED, "QVSYSGEN.EXE", nullptr, TRUE},
    {CD_FROM_SHARED, "CPU-ID.LST", nullptr, TRUE},
    {CD_FROM_SHARED, "DTEXT.001", nullptr, TRUE},
    {CD_FROM_SHARED, "DTEXT.049", nullptr, TRUE},
    {CD_FROM_SHARED, "DvModem.dll", nullptr, FALSE},
    {CD_FROM_SHARED, "DvTcpIp.dll", nullptr, FALSE},
    {CD_FROM_BIN, "qaptransfer", CD_PROGRAM_NAME, FALSE},
    {CD_FROM_BIN, "libQVErrorLB.so", nullptr, FALSE},
    {CD_FROM_BIN, "BOOTMGR.INI", nullptr, FALSE},
    {CD_FROM_BIN, "HWList.txt", nullptr, TRUE},
    {CD_FROM_BIN, "libQvDiskImage.so", nullptr, FALSE},
    {CD_FROM_BIN, "bootrom_261.sys", nullptr, FALSE},
    {CD_FROM_BIN, "bootrom_JT894_265.sys", nullptr, FALSE},
    {CD_FROM_BIN, "bootrom_JT897_265.sys", nullptr, FALSE},
    {CD_FROM_BIN, "bootrom_LM599.sys", nullptr, FALSE},
    {CD_FROM_BIN, "bootrom_jtng.sys", nullptr, FALSE},
    {CD_FROM_BIN, "VxWorks_BootLoader_V141.dat", nullptr, FALSE},
};

const char* const kOptionalDrivers[] = {"DvModem.dll", "DvTcpIp.dll"};

}  // namespace

int GetCDRuntimeFileCount() { return static_cast<int>(sizeof(kRuntimeFiles) / sizeof(kRuntimeFiles[0])); }

const TCDRuntimeFile& GetCDRuntimeFileAt(int index) { return kRuntimeFiles[index]; }

void BuildCDRuntimeFileList(const CString& sharedFolder, const CString& binFolder, const CString& target,
                            CStringArray& sources, CStringArray& destinations) {
  for (const TCDRuntimeFile& row : kRuntimeFiles) {
    const CString source = (row.folder == CD_FROM_SHARED ? sharedFolder : binFolder) + "\\" + row.source;
    if (row.whenPresent && (!FileExists(source) || DirectoryExists(source))) continue;
    sources.Add(source);
    destinations.Add(target + "\\" + (row.destination ? row.destination : row.source));
  }
}

CString FormatCDStartScript(const CString& listFileName) {
  CString text;
  text.Format("%s -automatic -\"%s\" -\"@TEMP_DIR@\\Log.txt\"%c%c", CD_PROGRAM_NAME, listFileName.GetString(), '\r',
              '\n');
  return text;
}

CString FormatCDAutoRun() {
  CString text;
  text.Format("[autorun]%c%cOPEN=%s%c%c", '\r', '\n', CD_START_SCRIPT, '\r', '\n');
  return text;
}

BOOL IsCDListNameSafe(const CString& listFileName) {
  return listFileName.Find('"') < 0 && listFileName.Find('%') < 0 ? TRUE : FALSE;
}

BOOL IsCDOptionalDriver(const CString& fileName) {
  for (const char* name : kOptionalDrivers)
    if (fileName.CompareNoCase(name) == 0) return TRUE;
  return FALSE;
}
