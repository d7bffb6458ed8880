// The section tool: adds or replaces the SysRom section of an update file with the ".qv" files of
// a folder, in name order ("nosysrom": the section is left as it is), and writes the file again
// (offset table, section count, total length and checksums new) by a rename over it.
// Call: AddSectionToJtUpdateFile.exe "<update file>" "<folder>|nosysrom" "nouserrom".
#include <strings.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "sysgen_common.h"

using namespace sysgen;

int main(int argc, char** argv) {
  const Fault fault = ReadFault("addsection");
  ApplyEarlyFault(fault);
  if (argc != 4) return EXIT_USAGE;
  std::string target;
  if (!WindowsToHostPath(argv[1], target)) return EXIT_BASE;
  std::vector<Bytes> sections;
  if (!ReadUpdateFile(target, sections)) return EXIT_BASE;

  if (strcasecmp(argv[2], "nosysrom") != 0) {
    Bytes sysrom;
    PutField(sysrom, "/SysRomSection", 40);
    const CString pattern = CString(argv[2]) + "\\*.qv";
    WIN32_FIND_DATA found;
    HANDLE find = ::FindFirstFile(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return EXIT_MODULES;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::string host;
      Bytes module;
      if (!WindowsToHostPath(CString(argv[2]) + "\\" + found.cFileName, host) || !ReadHostFile(host, module) ||
          !IsModuleFile(module)) {
        ::FindClose(find);
        return EXIT_MODULES;
      }
      PutRecord(sysrom, found.cFileName, module, false);
    } while (::FindNextFile(find, &found));
    ::FindClose(find);
    bool replaced = false;
    for (Bytes& s : sections)
      if (StartsWith(s, "/SysRomSection")) {
        s = sysrom;
        replaced = true;
      }
    if (!replaced) sections.push_back(sysrom);
  }
  if (fault.kind == FAULT_NORESULT) return EXIT_OK;
  return WriteUpdateFile(target, sections, fault);
}
