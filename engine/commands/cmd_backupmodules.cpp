// BackupModules: every module of the controller uploaded, with the lists that restore them.
#include <cstring>
#include <vector>

#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "engine/parse/xclparams.h"
#include "platform/files.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

// The arguments of the Connection line that reconnects as this run is connected.
CString ConnectionArguments(CILManager& m, const CControllerConnection& c) {
  CString line;
  line.Format("\"%s\", \"%s\", \"WT=%d\"", c.GetDeviceParameters().GetString(), c.GetCpuParameters().GetString(),
              m.m_WaitTime);
  if (!m.m_RemoteConnection.IsEmpty()) {
    CString routing;
    routing.Format(", \"%s\"", m.m_RemoteConnection.GetString());
    line += routing;
  }
  return line;
}

void ReportFileFailure(CILManager& m, const CString& file) {
  CString text;
  AfxFormatString1(text, IDS_FILE_WRITE_PROTECTED, file);
  m.ReportFailure(text, 0);
}

}  // namespace

int CXCLControllerCommands::DoBackupModules(CILManager& m, int* commCode) {
  (void)commCode;
  TControllerState& s = State(m);
  TBackupModulesParams p;
  if (ParseBackupModulesLine(m.m_Line, p) != 0) return XCL_ERR_SYNTAX;
  m.SetResult("OK");
  m.m_Step.backupFailed = 0;

  CString folder = EngineResolvePath(p.folder, EngineBaseDirectory());
  EngineCreateDirectoryPath(folder);
  CString text;
  text.LoadString(IDS_MODULE_INFO_READING);
  m.WriteOutput(text);

  m.m_Step.moduleListArrived = 0;
  Expect(m, QAPID_MODULE_LIST_CHECK);
  DWORD r = s.connection.RequestModuleListForCheck();
  if (r != 0) {
    m.m_Step.backupFailed = 1;
    m.ReportQapError(static_cast<int>(r));
  } else {
    // A stop (or the end of the interpreter) ends the line without a result line.
    if (!m.WaitForFlag(m.m_Step.moduleListArrived) || m.m_Abort.load()) return XCL_ERR_REPORTED;
  }

  if (!m.m_Step.backupFailed.load()) {
    // Each module's list entry with the first bytes of the module in controller memory.
    std::vector<TModuleBackupRecord> records(s.moduleList.size());
    for (size_t i = 0; i < records.size(); ++i) {
      std::memset(&records[i], 0, sizeof records[i]);
      records[i].entry = s.moduleList[i];
      DWORD read = s.connection.ReadCpuMemory32(records[i].entry.dwAddress, records[i].data);
      if (read != 0) {
        // The module is still listed and saved; the command reports the failed read.
        std::memset(records[i].data, 0, sizeof records[i].data);
        m.m_Step.backupFailed = 1;
        m.ReportQapError(static_cast<int>(read));
      }
    }
    CModuleBackupList& list = s.m_ModuleBackupList;
    list.SetBaseDirectory(folder);
    list.SetUploadListPath(p.uploadListFile);
    list.SetDownloadListPath(p.downloadListFile);
    list.SetConnectionLine(ConnectionArguments(m, s.connection));
    list.SetModules(records.data(), static_cast<int>(records.size()));
    CModuleInfoBackupArray rows;
    list.BuildRestoreSequence(rows);
    list.SetModules(nullptr, 0);
    // A module whose name can name no file of the folder is not saved: the backup is incomplete.
    for (int i = 0; i < list.GetRejectedModules().GetSize(); ++i) {
      m.m_Step.backupFailed = 1;
      ReportFileFailure(m, list.GetRejectedModules()[i]);
    }
    if (!list.WriteUploadList(rows)) {
      m.m_Step.backupFailed = 1;
      ReportFileFailure(m, list.GetUploadListFile());
    }
    if (!list.WriteDownloadList(rows)) {
      m.m_Step.backupFailed = 1;
      ReportFileFailure(m, list.GetDownloadListFile());
    }

    if (p.upload != 0) {
      for (const TModuleInfoBackup& row : rows) {
        if (row.line[0]) continue;
        m.SetCommandProgress(0);
        m.m_Step.backupArrived = 0;
        CString shown = CString(row.name).CompareNoCase("$$sysconf") == 0 ? CString("sysconf") : CString(row.name);
        AfxFormatString1(text, IDS_MODULE_LOADING, shown);
        m.WriteOutput(text);
        CString file = EngineResolvePath(CModuleBackupList::GetModuleFileName(row.name), folder);
        s.transfer.SetLinkId(s.connection.GetCpuLinkId());
        Expect(m, QAPID_BACKUP);
        Expect(m, QAPID_MODULE_UNLINKED);
        // The upload object's progress events move the command progress bar.
        Expect(m, QAPID_MODULE_EVENT);
        r = s.transfer.RequestBackupModule(row.name, file);
        if (r != 0) {
          m.m_Step.backupFailed = 1;
          m.ReportQapError(static_cast<int>(r));
          continue;
        }
        if (!m.WaitForFlag(m.m_Step.backupArrived) || m.m_Abort.load()) return XCL_ERR_REPORTED;
      }
    }
  }

  if (m.m_Step.backupFailed.load())
    m.WriteLineFailed();
  else
    m.WriteLineSucceeded();
  m.SetStepDone();
  return XCL_ERR_NONE;
}

void CXCLControllerCommands::OnBackupAnswer(CILManager& m, DWORD handle, BOOL current) {
  TControllerState& s = State(m);
  std::vector<BYTE> data;
  DWORD r = ReadAnswer(handle, data);
  if (current) {
    if (r != 0) {
      m.m_Step.backupFailed = 1;
      m.ReportQapError(static_cast<int>(r));
    } else {
      // The module file replaces an older backup whole, or not at all.
      const CString& file = s.transfer.GetUploadFile();
      if (!WriteFileAtomically(file, data.data(), data.size())) {
        m.m_Step.backupFailed = 1;
        ReportFileFailure(m, file);
      }
    }
  }
  // The upload object is released in every case; the unlink answer lets the command go on.
  DWORD u = s.transfer.RequestUnlink();
  if (u != 0 && current) {
    m.m_Step.backupFailed = 1;
    m.ReportQapError(static_cast<int>(u));
    m.SignalFlag(m.m_Step.backupArrived);
  }
}

void CXCLControllerCommands::OnBackupModuleList(CILManager& m, DWORD result, BOOL empty) {
  // A backup describes what the controller holds now: a failed read fails the command instead of
  // saving an older list, and an empty list means no modules.
  if (result != 0) {
    m.ReportQapError(static_cast<int>(result));
    m.m_Step.backupFailed = 1;
  } else if (empty) {
    State(m).moduleList.clear();
    m.m_ModuleCount = 0;
  }
}

void CXCLControllerCommands::OnBackupUnlinked(CILManager& m, int result) {
  // One module of the backup is done; the waiting handler goes on with the next.
  if (result != 0) {
    m.ReportQapError(result);
    m.m_Step.backupFailed = 1;
  }
  m.SignalFlag(m.m_Step.backupArrived);
}

void RegisterBackupModulesFamily() {
  typedef CXCLControllerCommands C;
  static const TXclKeywordRun runs[] = {{XCLK_BACKUP_MODULES, [](CILManager& m, int, int* c) {
                                           // A program without the command does not know its keyword.
                                           if (!EngineBackupModulesEnabled()) return XCL_ERR_UNKNOWN;
                                           return C::DoBackupModules(m, c);
                                         }}};
  static const TXclAnswer answers[] = {
      {QAPID_BACKUP, [](CILManager& m, DWORD h, LPARAM, BOOL c) { C::OnBackupAnswer(m, h, c); }}};
  RegisterXclFamily({"backupmodules", runs, answers, {}, {}, XclControl::StartStep, XclControl::IsCurrent});
}
