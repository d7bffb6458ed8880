// Module entries of the simulated controller, read from the module file with the project's reader.
#include <cstring>
#include "core/qvfile.h"
#include "core/qvnames.h"
#include "outside/qapcom/sim.h"

namespace qapsim {

bool MakeModuleRecord(const Bytes& file, ModuleRec& rec) {
  if (file.empty() || file.size() > 0x7FFFFFFF) return false;
  CQVFile qv;
  if (qv.Parse(file.data(), static_cast<DWORD>(file.size())) != 0) return false;
  CQVSection* info = qv.GetSection(0);
  BYTE raw[28] = {};
  if (!info || info->GetSize() < sizeof raw || info->ReadBytes(0, raw, sizeof raw) != 0) return false;
  rec = ModuleRec();
  rec.name.assign(qv.GetName(), strnlen(qv.GetName(), QV_MODULE_NAME_SIZE));
  if (rec.name.empty()) return false;
  rec.moduleType = qv.m_byModuleType;
  rec.headerValue = qv.m_dwTotalLength;
  rec.ver1 = raw[0];
  rec.ver2 = raw[6];
  struct tm t1 {}, t2 {};
  DecodeModuleDateTime(raw + 1, &t1);
  DecodeModuleDateTime(raw + 7, &t2);
  rec.ts1 = static_cast<DWORD>(TmToSeconds(&t1));
  rec.ts2 = static_cast<DWORD>(TmToSeconds(&t2));
  rec.bytes = file;
  return true;
}

}  // namespace qapsim
