// The backup and restore lists of a controller's modules.
#include "generators/modulebackup.h"

#include <cstring>

#include "core/fileutil.h"
#include "core/safename.h"
#include "platform/files.h"

namespace {

const struct {
  int code;
  const char* word;
} kMemoryWords[] = {{0, "SYSROM"}, {1, "SYSRAM"}, {2, "ROM"},    {3, "RAM"},
                    {4, "MEMCARD"}, {5, "FIXRAM"}, {65, "DRAM"}, {240, "PERMMEM"}};

// Module types that are saved: tasks, libraries, I/O maps, data, firmware and configurations.
const DWORD kKeptTypes[] = {17, 18, 20, 21, 22, 38, 50, 65, 67, 70, 129, 132};

const int kTypeSystemTask = 18;
const int kMemorySysRom = 0;
const int kMemorySysRam = 1;

// Loaded before the CPU is started and stopped for the other modules.
const char* const kSystemModules[] = {"jtconfig", "$$sysconf", "VdFw", "VdHwd"};

BOOL IsKeptType(DWORD type) {
  for (DWORD t : kKeptTypes)
    if (t == type) return TRUE;
  return FALSE;
}

BOOL IsSysconf(const CString& name) { return name.CompareNoCase("$$sysconf") == 0; }

BOOL IsSkippedName(const CString& name) {
  if (name.GetLength() > 0 && name[0] == '$' && !IsSysconf(name)) return TRUE;
  if (name.Left(3).CompareNoCase("FF.") == 0) return TRUE;
  return name.CompareNoCase("dbtracer") == 0;
}

BOOL IsSystemModule(const TModuleInfoBackup& e) {
  if (e.line[0]) return FALSE;
  for (const char* n : kSystemModules)
    if (CString(e.name).CompareNoCase(n) == 0) return TRUE;
  return FALSE;
}

BOOL IsModuleOfMemory(const TModuleInfoBackup& e, const char* memory) {
  return !e.line[0] && std::strcmp(e.memory, memory) == 0;
}

void CopyField(char* field, size_t size, LPCTSTR text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n >= size) n = size - 1;
  if (n) std::memcpy(field, text, n);
  field[n] = 0;
}

TModuleInfoBackup LineRow(LPCTSTR line) {
  TModuleInfoBackup row{};
  CopyField(row.line, sizeof row.line, line);
  return row;
}

CString DeleteMemoryLine(const char* word) {
  CString line;
  line.Format("%s %s", "DeleteMemory", word);
  return line;
}

}  // namespace

CModuleBackupList::CModuleBackupList() = default;
CModuleBackupList::~CModuleBackupList() = default;

LPCTSTR CModuleBackupList::GetMemoryWord(int memoryCode) {
  for (const auto& w : kMemoryWords)
    if (w.code == memoryCode) return w.word;
  return nullptr;
}

CString CModuleBackupList::GetModuleFileName(LPCTSTR name) {
  CString n = name ? name : "";
  if (IsSysconf(n)) return "sysconf.qv";
  return n + ".qv";
}

BOOL CModuleBackupList::IsSafeModuleName(LPCTSTR name) {
  // A host file name first; the name is also a quoted argument of both lists, so quotes and the
  // characters a Windows file name cannot hold are refused as well.
  if (!IsSafeHostFileName(name)) return FALSE;
  for (const char* p = name; *p; ++p)
    if (std::strchr("\"*?<>|", *p)) return FALSE;
  return TRUE;
}

BOOL CModuleBackupList::AddEntry(LPCTSTR name, int memoryCode, LPCTSTR line, CModuleInfoBackupArray& entries,
                                 int position) {
  TModuleInfoBackup row{};
  if (line && *line) {
    CopyField(row.line, sizeof row.line, line);
  } else {
    LPCTSTR word = GetMemoryWord(memoryCode);
    if (!word) return FALSE;
    CopyField(row.name, sizeof row.name, name);
    CopyField(row.memory, sizeof row.memory, word);
  }
  if (position < 0 || position >= entries.GetSize())
    entries.Add(row);
  else
    entries.InsertAt(position, row);
  return TRUE;
}

void CModuleBackupList::BuildRestoreSequence(CModuleInfoBackupArray& entries) {
  entries.RemoveAll();
  m_Rejected.RemoveAll();

  // 1. The saved modules, in the order of the module list.
  CStringArray files;
  for (int i = 0; i < m_ModuleCount; ++i) {
    const TModuleBackupRecord& r = m_Modules[i];
    CString name = EntryName(r.entry.szName);
    int memory = static_cast<int>(r.entry.dwMemoryType);
    DWORD type = r.entry.dwModuleType;
    if (IsSkippedName(name) || memory == kMemorySysRam || !IsKeptType(type)) continue;
    if (type == static_cast<DWORD>(kTypeSystemTask) && memory == kMemorySysRom &&
        r.data[MODULE_BACKUP_FLAG_BYTE] == 0 && name.CompareNoCase("gcloader") != 0)
      continue;
    if (!GetMemoryWord(memory)) continue;
    // The name becomes a file in the backup folder and a quoted argument of both lists: a name
    // that cannot be one, or whose file another module already takes, is not saved.
    BOOL safe = IsSafeModuleName(name);
    CString file = GetModuleFileName(name);
    for (int k = 0; safe && k < files.GetSize(); ++k)
      if (files[k].CompareNoCase(file) == 0) safe = FALSE;
    if (!safe) {
      m_Rejected.Add(name);
      continue;
    }
    files.Add(file);
    AddEntry(name, memory, nullptr, entries, -1);
  }

  // 2. System modules to the front, in their order.
  int k = 0;
  for (int i = 0; i < entries.GetSize(); ++i) {
    if (!IsSystemModule(entries[i])) continue;
    TModuleInfoBackup row = entries[i];
    entries.RemoveAt(i);
    entries.InsertAt(k++, row);
  }

  // 3. The CPU is restarted and stopped before the other modules.
  entries.InsertAt(k, LineRow("Coldstart"));
  entries.InsertAt(k + 1, LineRow("Stop"));

  // 4. Memories that are cleared when modules of theirs are restored.
  BOOL fixram = FALSE, memcard = FALSE;
  for (const TModuleInfoBackup& e : entries) {
    if (IsModuleOfMemory(e, "FIXRAM")) fixram = TRUE;
    if (IsModuleOfMemory(e, "MEMCARD")) memcard = TRUE;
  }

  // 5. and 6. Diagnose, the user ROM cleared, then the optional memories, whose deletion may fail
  // on a controller without them.
  entries.InsertAt(0, LineRow("Diagnose"));
  entries.InsertAt(1, LineRow(DeleteMemoryLine("ROM")));
  int at = 2;
  if (fixram || memcard) {
    entries.InsertAt(at++, LineRow("OnErrorResume"));
    if (fixram) entries.InsertAt(at++, LineRow(DeleteMemoryLine("FIXRAM")));
    if (memcard) entries.InsertAt(at++, LineRow(DeleteMemoryLine("MEMCARD")));
    entries.InsertAt(at++, LineRow("ClearError"));
    entries.InsertAt(at++, LineRow("OnErrorBreak"));
  }

  // 7. A cold start before the system modules, a warm start at the end.
  entries.InsertAt(at, LineRow("Coldstart"));
  entries.Add(LineRow("Warmstart"));

  // 8. DRAM modules are loaded into the running controller, behind everything else.
  CModuleInfoBackupArray dram;
  for (int i = 0; i < entries.GetSize();) {
    if (IsModuleOfMemory(entries[i], "DRAM")) {
      dram.Add(entries[i]);
      entries.RemoveAt(i);
    } else {
      ++i;
    }
  }
  entries.Append(dram);
}

CString CModuleBackupList::Resolved(const CString& path) const {
  if (path.IsEmpty()) return CString();
  CString p = path;
  ResolvePath(p, m_BaseDirectory);
  return p;
}

CString CModuleBackupList::GetUploadListFile() const { return Resolved(m_UploadListPath); }
CString CModuleBackupList::GetDownloadListFile() const { return Resolved(m_DownloadListPath); }

BOOL CModuleBackupList::WriteList(const CString& path, const CModuleInfoBackupArray& entries, BOOL restore) {
  if (path.IsEmpty()) return TRUE;
  CString text, line;
  line.Format("%s %s", "Connection", m_ConnectionLine.GetString());
  text += line + "\r\n";
  for (const TModuleInfoBackup& e : entries) {
    if (e.line[0]) {
      if (!restore) continue;
      line = e.line;
    } else if (IsSysconf(e.name)) {
      if (restore)
        line.Format("%s \".\\sysconf.qv\", \"%s\"", "Download", e.memory);
      else
        line.Format("%s \"%s\", \".\\sysconf.qv\"", "Upload", e.name);
    } else if (restore) {
      line.Format("%s \".\\%s.qv\", \"%s\"", "Download", e.name, e.memory);
    } else {
      line.Format("%s \"%s\", \".\\%s.qv\"", "Upload", e.name, e.name);
    }
    text += line + "\r\n";
  }
  return WriteFileAtomically(path, text.GetString(), static_cast<size_t>(text.GetLength()));
}

BOOL CModuleBackupList::WriteUploadList(const CModuleInfoBackupArray& entries) {
  return WriteList(GetUploadListFile(), entries, FALSE);
}

BOOL CModuleBackupList::WriteDownloadList(const CModuleInfoBackupArray& entries) {
  return WriteList(GetDownloadListFile(), entries, TRUE);
}
