// BackupModules: every module of the controller uploaded, with the lists that restore them.
#include <cstring>
#include <vector>

#include "engine/commands/connectionstate.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "engine/parse/xclparams.h"
#include "generators/modulebackup.h"
#include "platform/files.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

// BackupModules' own state: the builder of the backup and restore lists, and whether one
// module's upload is done (and whether one failed).
struct TBackupModulesState {
  CModuleBackupList list;
  std::atomic<int> arrived{0}, failed{0};
};

// The arguments of the Connection line that reconnects as this run is connected.
CString ConnectionArguments(IXclStep& m, const CControllerConnection& c) {
  const TConnectionState& conn = ConnectionState(m);
  CString line;
  line.Format("\"%s\", \"%s\", \"WT=%d\"", c.GetDeviceParameters().GetString(), c.GetCpuParameters().GetString(),
              conn.waitTime);
  if (!conn.routing.IsEmpty()) {
    CString routing;
    routing.Format(", \"%s\"", conn.routing.GetString());
    line += routing;
  }
  return line;
}

void ReportFileFailure(IXclStep& m, const CString& file) {
  const CString text = EngineWriteFailureText(file, ::GetLastError());
  m.ReportFailure(text, 0);
}

int DoBackupModules(IXclStep& m, const TXclRecord& rec, int* commCode) {
  (void)commCode;
  TControllerState& s = State(m);
  TXclStepState& step = m.Step();
  TBackupModulesState& backup = FamilyStateOf<TBackupModulesState>(m);
  const TBackupModulesParams* line = std::get_if<TBackupModulesParams>(&rec);
  if (!line) return XCL_ERR_SYNTAX;
  const TBackupModulesParams& p = *line;
  m.SetResult("OK");
  backup.failed = 0;

  CString folder = EngineResolvePath(p.folder, EngineBaseDirectory());
  EngineCreateDirectoryPath(folder);
  CString text;
  text.LoadString(IDS_MODULE_INFO_READING);
  m.WriteOutput(text);

  step.moduleListArrived = 0;
  Expect(m, QAPID_MODULE_LIST_CHECK);
  DWORD r = s.connection.RequestModuleListForCheck();
  if (r != 0) {
    backup.failed = 1;
    m.ReportQapError(static_cast<int>(r));
  } else {
    // A stop (or the end of the interpreter) ends the line without a result line.
    if (!m.WaitForFlag(step.moduleListArrived) || m.IsAborted()) return XCL_ERR_REPORTED;
  }

  if (!backup.failed.load()) {
    // Each module's list entry with the first bytes of the module in controller memory.
    std::vector<TModuleBackupRecord> records(s.moduleList.size());
    for (size_t i = 0; i < records.size(); ++i) {
      std::memset(&records[i], 0, sizeof records[i]);
      records[i].entry = s.moduleList[i];
      DWORD read = s.connection.ReadCpuMemory32(records[i].entry.dwAddress, records[i].data);
      if (read != 0) {
        // The module is still listed and saved; the command reports the failed read.
        std::memset(records[i].data, 0, sizeof records[i].data);
        backup.failed = 1;
        m.ReportQapError(static_cast<int>(read));
      }
    }
    CModuleBackupList& list = backup.list;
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
      backup.failed = 1;
      ReportFileFailure(m, list.GetRejectedModules()[i]);
    }
    if (!list.WriteUploadList(rows)) {
      backup.failed = 1;
      ReportFileFailure(m, list.GetUploadListFile());
    }
    if (!list.WriteDownloadList(rows)) {
      backup.failed = 1;
      ReportFileFailure(m, list.GetDownloadListFile());
    }

    if (p.upload != 0) {
      for (const TModuleInfoBackup& row : rows) {
        if (row.line[0]) continue;
        m.SetCommandProgress(0);
        backup.arrived = 0;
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
          backup.failed = 1;
          m.ReportQapError(static_cast<int>(r));
          continue;
        }
        if (!m.WaitForFlag(backup.arrived) || m.IsAborted()) return XCL_ERR_REPORTED;
      }
    }
  }

  if (backup.failed.load())
    m.WriteLineFailed();
  else
    m.WriteLineSucceeded();
  m.SetStepDone();
  return XCL_ERR_NONE;
}

void OnBackupAnswer(IXclStep& m, DWORD handle, BOOL current) {
  TControllerState& s = State(m);
  TBackupModulesState& backup = FamilyStateOf<TBackupModulesState>(m);
  std::vector<BYTE> data;
  DWORD r = ReadAnswer(handle, data);
  if (current) {
    if (r != 0) {
      backup.failed = 1;
      m.ReportQapError(static_cast<int>(r));
    } else {
      // The module file replaces an older backup whole, or not at all.
      const CString& file = s.transfer.GetUploadFile();
      if (!WriteFileAtomically(file, data.data(), data.size())) {
        backup.failed = 1;
        ReportFileFailure(m, file);
      }
    }
  }
  // The upload object is released in every case; the unlink answer lets the command go on.
  DWORD u = s.transfer.RequestUnlink();
  if (u != 0 && current) {
    backup.failed = 1;
    m.ReportQapError(static_cast<int>(u));
    m.SignalFlag(backup.arrived);
  }
}

// The module list of the check (the module family's answer, before the waiting handler goes on).
void OnBackupModuleList(IXclStep& m, int result, BOOL empty) {
  // A backup describes what the controller holds now: a failed read fails the command instead of
  // saving an older list, and an empty list means no modules.
  if (result != 0) {
    m.ReportQapError(result);
    FamilyStateOf<TBackupModulesState>(m).failed = 1;
  } else if (empty) {
    State(m).moduleList.clear();
  }
}

// The unlink of one module's upload object (the module family's answer, in place of its own end).
void OnBackupUnlinked(IXclStep& m, int result, BOOL) {
  // One module of the backup is done; the waiting handler goes on with the next.
  TBackupModulesState& backup = FamilyStateOf<TBackupModulesState>(m);
  if (result != 0) {
    m.ReportQapError(result);
    backup.failed = 1;
  }
  m.SignalFlag(backup.arrived);
}

}  // namespace

void RegisterBackupModulesFamily() {
  // A program without the command does not know its keyword, whatever its line says.
  static const TXclKeywordRun runs[] = {{XCLK_BACKUP_MODULES,
                                         [](IXclStep& m, int, const TXclRecord& rec, int* c) {
                                           if (!EngineBackupModulesEnabled()) return XCL_ERR_UNKNOWN;
                                           return DoBackupModules(m, rec, c);
                                         },
                                         XCL_LINE_PARSED_LATE}};
  static const TXclAnswer answers[] = {
      {QAPID_BACKUP, [](IXclStep& m, DWORD h, LPARAM, BOOL c) { OnBackupAnswer(m, h, c); }}};
  static const TXclAnswerTap taps[] = {{XCLK_BACKUP_MODULES, QAPID_MODULE_LIST_CHECK, OnBackupModuleList},
                                       {XCLK_BACKUP_MODULES, QAPID_MODULE_UNLINKED, OnBackupUnlinked}};
  RegisterXclFamily(
      {"backupmodules", runs, answers, {}, {}, XclControl::StartStep, XclControl::IsCurrent, nullptr, taps});
}
