// The bootstrap-loader dialog names a CPU that reports a module number by the hardware list.
#include "generators/btlcpunames.h"

#include "controller/btldialogs.h"
#include "core/globals.h"
#include "generators/hardwarelist.h"

namespace {

CString NameByModuleNumber(int moduleNumber) {
  CHardwareList list;
  CString path;
  path.Format("%s\\HWList.txt", g_BinDirectory.GetString());
  list.Load(path);
  return list.GetNameByModuleNumber(moduleNumber);
}

}  // namespace

void RegisterBtlCpuNames() { SetBtlModuleNameLookup(&NameByModuleNumber); }
