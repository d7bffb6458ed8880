// Module entries of the simulated controller, read from the module file with the project's reader.
#include <cstring>
#include "core/qvfile.h"
#include "core/qvnames.h"
#include "outside/qapcom/sim.h"

namespace qapsim {

// Turns module files into the records of the simulated station. MakeModuleRecord parses the bytes
// and takes name, type, versions and times from the header and section 0. FixtureTaskModule serves
// a task that is listed without a task module: it builds a small module file in memory and sends
// it through MakeModuleRecord, so both kinds of record pass the same checks.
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

bool FixtureTaskModule(Station& st, const std::string& name, ModuleRec& rec) {
  bool task = false;
  for (const auto& t : st.tasks) task |= Lower(t) == Lower(name);
  if (!task) return false;
  for (const auto& m : st.modules) {
    const DWORD t = m.moduleType;
    // Types 17 and 19 to 22 count as task modules, as in TaskExists; a station that has one under
    // this name needs no made-up file.
    if ((t == 17 || (t >= 19 && t <= 22)) && Lower(m.name) == Lower(name)) return false;
  }
  std::string taskName;
  for (const auto& t : st.tasks)
    if (Lower(t) == Lower(name)) taskName = t;
  CQVFile qv;
  CQVSection* info = qv.CreateSection(0);
  CQVSection* code = qv.CreateSection(1);
  if (!info || !code) {
    delete info;
    delete code;
    return false;
  }
  BYTE raw[28] = {};
  raw[0] = 1;  // version 1.0; both date-times the earliest the field holds, 1990-01-01 00:00:00
  struct tm epoch {};
  epoch.tm_year = 90;
  epoch.tm_mday = 1;
  EncodeModuleDateTime(&epoch, raw + 1);
  EncodeModuleDateTime(&epoch, raw + 7);
  const BYTE body[16] = {};
  bool ok = info->WriteBytes(0, raw, sizeof raw) == 0 && code->WriteBytes(0, body, sizeof body) == 0;
  // A section that AddSection refuses still belongs to this function and is deleted; an accepted
  // one is left to qv.
  if (qv.AddSection(info) != 0) {
    delete info;
    ok = false;
  }
  if (qv.AddSection(code) != 0) {
    delete code;
    ok = false;
  }
  if (!ok || qv.SetName(taskName.c_str()) != 0) return false;
  qv.m_byModuleType = 17;
  TByteBuffer* buffer = nullptr;
  DWORD length = 0;
  Bytes file;
  // The bytes are copied before the buffer is freed. If Serialize fails, file stays empty and
  // MakeModuleRecord returns false.
  if (qv.Serialize(&buffer, &length) == 0 && buffer) file.assign(buffer->pData, buffer->pData + length);
  if (buffer) FreeByteBuffer(buffer);
  return MakeModuleRecord(file, rec);
}

}  // namespace qapsim
