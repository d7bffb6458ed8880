// The update-file generator: the scratch folder, the tools' call lines, their run and the check
// and installation of their result.
#include "generators/jtupdatefilegen.h"

#include <cstdlib>

#include "compactflash/jtupdatefile.h"
#include "core/debuglog.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "core/process.h"
#include "core/qvfile.h"
#include "core/qvnames.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/sysmessage.h"
#include "platform/thread.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

namespace {
const DWORD kStopPollMs = 100;

// The system generator's data files, copied with it into the scratch folder.
const char* const kSysgenFiles[] = {JTUPD_SYSGEN_TOOL, "CPU-ID.LST", "DTEXT.001", "DTEXT.049"};

CString Join(const CString& folder, LPCTSTR name) {
  CString path = folder;
  if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\' && path[path.GetLength() - 1] != '/') path += '\\';
  return path + name;
}

// A folder of our own in the temporary folder, claimed by creating it (a folder that exists
// already belongs to someone else), private to the user, removed with everything in it at the end.
class CScratchFolder {
public:
  CScratchFolder() = default;
  ~CScratchFolder() {
    if (!m_Path.IsEmpty()) DeleteDirectoryTree(m_Path, TRUE);
  }
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;

  BOOL Claim() {
    char temp[MAX_PATH];
    const DWORD n = ::GetTempPath(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp) return FALSE;
    const DWORD tick = ::GetTickCount();
    for (DWORD i = 1; i <= 100000; ++i) {
      CString name;
      name.Format("%sQAPTransfer_%d", temp, static_cast<int>(tick + i));
      if (::CreateDirectory(name, nullptr)) {
        m_Path = name;
        return CreatePrivateDirectory(name);
      }
      if (::GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
    }
    return FALSE;
  }
  const CString& Path() const { return m_Path; }

private:
  CString m_Path;
};

// A file beside the target that becomes the target by a rename, or is removed.
class CSiblingFile {
public:
  CSiblingFile() = default;
  ~CSiblingFile() {
    if (!m_Path.IsEmpty()) ::DeleteFile(m_Path);
  }
  CSiblingFile(const CSiblingFile&) = delete;
  CSiblingFile& operator=(const CSiblingFile&) = delete;

  // Copies the source beside the target.
  BOOL CopyBeside(const CString& source, const CString& target) {
    CString folder = GetFolderOfPath(target);
    if (folder.IsEmpty()) folder = ".";
    char name[MAX_PATH];
    if (::GetTempFileName(folder, "upd", 0, name) == 0) return FALSE;
    m_Path = name;
    return ::CopyFile(source, m_Path, FALSE);
  }
  BOOL RenameOver(const CString& target) {
    if (!::MoveFileEx(m_Path, target, MOVEFILE_REPLACE_EXISTING)) return FALSE;
    m_Path.Empty();
    return TRUE;
  }
  const CString& Path() const { return m_Path; }

private:
  CString m_Path;
};

// A call-line argument in double quotes, as the section tool's call line has them.
CString QuotedArgument(LPCTSTR text) {
  const CString quoted = QuoteCommandLineArgument(text);
  if (!quoted.IsEmpty() && quoted[0] == '"') return quoted;
  const CString plain = text ? text : "";
  // A trailing backslash would escape the closing quote; such a value goes unquoted.
  if (!plain.IsEmpty() && plain[plain.GetLength() - 1] == '\\') return quoted;
  return "\"" + plain + "\"";
}

// TRUE when the tool's result is a whole update file that holds every given module as a SysRom
// module.
BOOL IsCompleteResult(const CString& path, const CStringArray& modules) {
  CQVFile module;
  if (module.Load(path) != QV_OK || !IsJTUpdateFile(path)) return FALSE;
  CJTUpdateFile update;
  if (!update.Open(path)) return FALSE;
  CStringArray names;
  update.ListSysRomModules(names);
  if (update.HasFailed() || update.GetTotalSize() <= 0 || update.HasFailed()) return FALSE;
  if (modules.IsEmpty()) return TRUE;
  if (names.GetSize() != modules.GetSize()) return FALSE;
  for (int i = 0; i < modules.GetSize(); ++i) {
    const CString file = GetFileNameOfPath(modules[i]);
    BOOL found = FALSE;
    for (int k = 0; k < names.GetSize() && !found; ++k) found = names[k].CompareNoCase(file) == 0;
    if (!found) return FALSE;
  }
  return TRUE;
}

}  // namespace

void CJTUpdateFileGenerator::Cancel() {
  m_Cancelled = 1;
  TerminateLastProcess();
}

void CJTUpdateFileGenerator::Fail(const CString& target) { AfxFormatString1(m_ErrorText, IDS_JTU_GENERATE_FAILED, target); }

void CJTUpdateFileGenerator::FailWriting(const CString& target) {
  const DWORD error = ::GetLastError();
  Fail(target);
  // The target's folder or disk is the cause (read-only, full, not there): told in the system's
  // words after the line's own text.
  if (error == 0) return;
  CString cause;
  AfxFormatString2(cause, IDS_FILE_NOT_WRITTEN_CAUSE, target, SystemMessageText(error));
  m_ErrorText += "\n" + cause;
}

CString CJTUpdateFileGenerator::SysgenArguments(LPCTSTR shortBaseName, BOOL withModuleList, LPCTSTR canBaud,
                                                LPCTSTR canId, LPCTSTR canNode) {
  const int baud = std::atoi(canBaud ? canBaud : "");
  const int id = std::atoi(canId ? canId : "");
  const int node = std::atoi(canNode ? canNode : "");
  const CString base = QuoteCommandLineArgument(shortBaseName);
  CString args;
  if (withModuleList)
    args.Format("%s /F%s /N0x%02X /I%d /S%d", base.GetString(), JTUPD_MODULE_LIST_FILE, static_cast<unsigned>(node), id,
                baud);
  else
    args.Format("%s /N0x%02X /I%d /S%d", base.GetString(), static_cast<unsigned>(node), id, baud);
  return args;
}

CString CJTUpdateFileGenerator::AddSectionArguments(LPCTSTR updateFile, LPCTSTR sysromFolder) {
  CString args;
  args.Format("%s %s \"nouserrom\"", QuotedArgument(updateFile).GetString(),
              QuotedArgument(sysromFolder && *sysromFolder ? sysromFolder : "nosysrom").GetString());
  return args;
}

BOOL CJTUpdateFileGenerator::FindTool(LPCTSTR name, CString& path) {
  const CString shared = GetSharedFilesPath();
  if (!shared.IsEmpty()) {
    path = Join(shared, name);
    if (FileExists(path)) return TRUE;
  }
  path = Join(g_BinDirectory, name);
  if (FileExists(path)) return TRUE;
  AfxFormatString2(m_ErrorText, IDS_JTU_TOOL_MISSING, name, path);
  return FALSE;
}

BOOL CJTUpdateFileGenerator::HasDuplicateNames(const CStringArray& modules) {
  for (int i = 0; i < modules.GetSize(); ++i)
    for (int k = i + 1; k < modules.GetSize(); ++k)
      if (GetFileNameOfPath(modules[i]).CompareNoCase(GetFileNameOfPath(modules[k])) == 0) {
        g_DebugLog.Write("JTUpdateFileGenerate: \"%s\" and \"%s\" have the same file name", modules[i].GetString(),
                         modules[k].GetString());
        return TRUE;
      }
  return FALSE;
}

BOOL CJTUpdateFileGenerator::RunTool(const CString& program, const CString& arguments, DWORD& code) {
  if (m_Cancelled) return FALSE;
  HANDLE started = nullptr;
  BOOL ran = FALSE;
  ::RunProcessHidden(program, arguments, FALSE, &started, &ran);
  CHandle process(started);
  if (!ran || !process.Get()) return FALSE;
  // The stop ends the tool through the running-process slot; a stop that came just before the
  // slot was set is seen by the poll.
  g_RunningProcess.store(process.Get());
  for (;;) {
    if (m_Cancelled) ::TerminateProcess(process.Get(), 1);
    if (::WaitForSingleObject(process.Get(), kStopPollMs) == WAIT_OBJECT_0) break;
  }
  HANDLE expected = process.Get();
  g_RunningProcess.compare_exchange_strong(expected, nullptr);
  if (m_Cancelled) return FALSE;
  code = 0;
  return ::GetExitCodeProcess(process.Get(), &code);
}

void CJTUpdateFileGenerator::Generate(LPCTSTR basePath, LPCTSTR targetPath, const CStringArray* modules,
                                      LPCTSTR canBaud, LPCTSTR canId, LPCTSTR canNode) {
  m_ErrorText.Empty();
  const CString base = basePath ? basePath : "";
  const CString target = targetPath ? targetPath : "";
  CStringArray list;
  if (modules) list.Copy(*modules);
  if (IsSRecordFile(base))
    GenerateFromSRecords(base, target, list, canBaud, canId, canNode);
  else if (IsJTUpdateFile(base))
    GenerateFromUpdateFile(base, target, list);
  else
    AfxFormatString1(m_ErrorText, IDS_JTU_BASE_INVALID, base);
}

void CJTUpdateFileGenerator::GenerateFromSRecords(const CString& base, const CString& target,
                                                  const CStringArray& modules, LPCTSTR canBaud, LPCTSTR canId,
                                                  LPCTSTR canNode) {
  CString tool;
  if (!FindTool(JTUPD_SYSGEN_TOOL, tool)) return;
  if (HasDuplicateNames(modules)) return Fail(target);
  const CString toolFolder = GetFolderOfPath(tool);
  const CString shortName = ShortenBaseName(GetFileNameOfPath(base));
  // A module may not take the name of a file the tool reads or writes in its folder.
  for (int i = 0; i < modules.GetSize(); ++i) {
    const CString name = GetFileNameOfPath(modules[i]);
    BOOL clash = name.CompareNoCase(shortName) == 0 || name.CompareNoCase(JTUPD_MODULE_LIST_FILE) == 0 ||
                 name.CompareNoCase(JTUPD_SYSGEN_RESULT) == 0;
    for (const char* file : kSysgenFiles) clash = clash || name.CompareNoCase(file) == 0;
    if (clash) {
      g_DebugLog.Write("JTUpdateFileGenerate: \"%s\" has the name of a file of the system generator",
                       modules[i].GetString());
      return Fail(target);
    }
  }
  CScratchFolder scratch;
  if (!scratch.Claim()) return Fail(target);
  for (const char* file : kSysgenFiles)
    if (!::CopyFile(Join(toolFolder, file), Join(scratch.Path(), file), FALSE)) return Fail(target);
  if (!::CopyFile(base, Join(scratch.Path(), shortName), FALSE)) return Fail(target);
  if (!modules.IsEmpty()) {
    CString lines;
    for (int i = 0; i < modules.GetSize(); ++i) {
      const CString name = GetFileNameOfPath(modules[i]);
      if (!::CopyFile(modules[i], Join(scratch.Path(), name), FALSE)) return Fail(target);
      lines += name + "\r\n";
    }
    if (!WriteFileAtomically(Join(scratch.Path(), JTUPD_MODULE_LIST_FILE), lines.GetString(),
                             static_cast<size_t>(lines.GetLength())))
      return Fail(target);
  }
  DWORD code = 0;
  if (!RunTool(Join(scratch.Path(), JTUPD_SYSGEN_TOOL),
               SysgenArguments(shortName, !modules.IsEmpty(), canBaud, canId, canNode), code) ||
      code != 0)
    return Fail(target);
  const CString result = Join(scratch.Path(), JTUPD_SYSGEN_RESULT);
  if (!IsCompleteResult(result, modules)) return Fail(target);
  CSiblingFile replacement;
  if (!replacement.CopyBeside(result, target) || !replacement.RenameOver(target)) return FailWriting(target);
}

void CJTUpdateFileGenerator::GenerateFromUpdateFile(const CString& base, const CString& target,
                                                    const CStringArray& modules) {
  CString tool;
  if (!FindTool(JTUPD_ADDSECTION_TOOL, tool)) return;
  if (HasDuplicateNames(modules)) return Fail(target);
  CScratchFolder scratch;
  CString sysromFolder;
  if (!modules.IsEmpty()) {
    if (!scratch.Claim()) return Fail(target);
    sysromFolder = Join(scratch.Path(), "SysRom");
    if (!CreateDirectoryPath(sysromFolder)) return Fail(target);
    for (int i = 0; i < modules.GetSize(); ++i)
      if (!::CopyFile(modules[i], Join(sysromFolder, GetFileNameOfPath(modules[i])), FALSE)) return Fail(target);
  }
  // The tool changes a copy beside the target; the copy replaces the target when it is complete,
  // also when base and target are one file.
  CSiblingFile work;
  if (!work.CopyBeside(base, target)) return FailWriting(target);
  DWORD code = 0;
  if (!RunTool(tool, AddSectionArguments(work.Path(), sysromFolder), code) || code != 0) return Fail(target);
  if (!IsCompleteResult(work.Path(), modules)) return Fail(target);
  if (!work.RenameOver(target)) return FailWriting(target);
}
