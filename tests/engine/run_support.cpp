#include "tests/engine/run_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/globals.h"
#include "engine/engineglue.h"
#include "engine/ilmanager.h"
#include "engine/rundlg.h"
#include "engine/scriptvars.h"
#include "platform/restypes.h"
#include "resources/resources.h"
#include "platform/thread.h"
#include "platform/win/window.h"

namespace fs = std::filesystem;

namespace {
// The texts the engine's tests read, for a test binary whose string table is not installed.
const StringTableEntry kTestStrings[] = {
    {8, "Befehl \"%1\" übersprungen, weil dieser Befehl nur im \"Anwendermodus\" verwendet werden kann."},
    {153, "Die Anwendung, die zur Erstellung einer JT Update Datei benötigt wird, konnnte nicht gefunden werden.\n%1\n%2"},
    {168, "SPS im Servicemodus starten..."},
    {169, "Warmstart wird durchgeführt..."},
    {171, "Ablauf"},
    {172, "Service Modus"},
    {181, "Die angegebene JT Basisdatei (*.s*) \"%1\" ist ungültig."},
    {183, "Es besteht keine gültige Verbindung zur SPS."},
    {184, "Fehler beim Erzeugen der JT Update Datei \"%1\"."},
    {185, "FEHLER: Kein Verzeichnis angegeben."},
    {202, "Die Variable \"%1\" existiert nicht."},
    {32802, "Keine ausführbaren Befehle vorhanden!"},
    {32808, "&Stop"},
    {32809, "&Schließen"},
    {32810, "Datei \"%1\" nicht gefunden."},
    {32812, "Kein Dateiname angegeben!"},
    {32821, "Auf Datei \"%1\" kann nicht zugegriffen werden.\nDatei ist schreibgeschützt."},
    {32822, "Fehler beim Starten des QAP Managers."},
    {32823, "&Abbrechen..."},
    {32840, "Verbindung FEHLGESCHLAGEN"},
    {32841, "Fehler beim Laden der DLL \"%1\""},
    {32842, "Fehler beim Aufruf der DLL-Funktion"},
    {32843, "Syntax-Fehler in der Kommandozeile: \"%1\""},
    {32844, "Datei nicht gefunden \"%1\""},
    {32846, "Unbekannter Befehl: \"%1\""},
    {32849, "\"%1\" FEHLGESCHLAGEN"},
    {32850, "QAP Fehler # %1"},
    {32852, "%1 ERFOLGREICH"},
    {32855, "%1 FEHLGESCHLAGEN"},
    {32858, "ABLAUF ABGEBROCHEN"},
    {32859, "ABLAUF GESTARTET"},
    {32860, "ABLAUF FERTIG"},
    {32861, "ERFOLGREICH"},
    {32862, "FEHLGESCHLAGEN"},
    {32882, "Sprungmarke \"%1\" nicht gefunden."},
    {32883, "Bedingung ist WAHR"},
    {32884, "Bedingung ist FALSCH"},
    {32911, "Betriebssystem wird übertragen..."},
    {32944, "Das Verzeichnis \"%1\" existiert nicht."},
    {32951, "Verbindung aufbauen..."},
    {32966, "A&bbrechen"},
    {32968, "Befehl \"Menu\" übersprungen, weil dieser nur im \"Anwendermodus\" verwendet werden kann."},
    {33008, "Verbindung im Bootstraploader-Modus konnte nicht hergestellt werden"},
    {33009, "Fehler beim Übertragen des Betriebssystems im Bootstraploader-Modus"},
};

bool TestStringLookup(UINT id, std::string& out) {
  const char* text = nullptr;
  if (!FindStringInTable(kTestStrings, static_cast<int>(sizeof(kTestStrings) / sizeof(kTestStrings[0])), id, &text))
    return false;
  out = text;
  return true;
}
}  // namespace

void InstallEngineTestResources() {
  InstallResources();
  std::string probe;
  if (!LookupStringTable(32858, probe)) SetStringTableLookup(&TestStringLookup);
}

TestFolder::TestFolder() {
  std::string pattern = (fs::temp_directory_path() / "engine-run-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  char* made = mkdtemp(buffer.data());
  m_host = made ? made : pattern;
}

TestFolder::~TestFolder() {
  std::error_code ec;
  fs::remove_all(m_host, ec);
}

static CString HostToWin(const std::string& host) {
  std::string w = "C:" + host;
  for (char& c : w)
    if (c == '/') c = '\\';
  return CString(w);
}

CString TestFolder::Win() const { return HostToWin(m_host); }
CString TestFolder::WinPath(const std::string& relative) const { return HostToWin(m_host + "/" + relative); }

void TestFolder::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = fs::path(m_host) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

std::string TestFolder::Read(const std::string& relative) const {
  std::ifstream in(fs::path(m_host) / relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
struct THookState {
  void (*hook)(void*, void*) = nullptr;
  void* data = nullptr;
  CRunDlg* dlg = nullptr;
};
THookState g_Hook;

void HookTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (g_Hook.hook) g_Hook.hook(g_Hook.dlg, g_Hook.data);
}
}  // namespace

TRunOutcome RunListFile(const CString& listPath, const CString& logName, const TRunOptions& options,
                        void (*hook)(void* dlg, void* data), void* data) {
  g_StartMode = static_cast<TStartMode>(options.startMode);
  CString folder = listPath.Left(listPath.ReverseFind('\\'));
  g_BaseDirectory = folder;
  g_BaseDirectoryGiven = FALSE;
  g_LogFileName = logName;
  g_NoCancelRun = FALSE;
  g_ConnectionParamGiven = FALSE;
  EngineSetOptions(options.createLog, options.overwriteLog, options.breakOnError);

  TRunOutcome outcome;
  CRunDlg dlg;
  {
    CILManager manager;
    manager.SetServiceMode(0);
    manager.PrepareLogFile();
    manager.LoadCommandFile(listPath, folder, XCL_LOAD_RUN);
    dlg.SetManager(&manager);
    UINT_PTR timer = 0;
    if (hook) {
      g_Hook.hook = hook;
      g_Hook.data = data;
      g_Hook.dlg = &dlg;
      timer = ::SetTimer(nullptr, 0, 50, &HookTimer);
    }
    dlg.DoModal();
    if (timer) ::KillTimer(nullptr, timer);
    g_Hook = THookState();
    for (int i = 0; i < manager.GetOutputLines().GetSize(); ++i) outcome.rows.push_back(manager.GetOutputLines()[i].str());
    manager.GetVariableTable().GetVariable(XCL_LAST_RESULT_VARIABLE, outcome.result);
  }
  // Read after the interpreter is gone, as the program reads it.
  outcome.exitCode = g_ExitCode.load();
  return outcome;
}

void FixTestClock() {
  SYSTEMTIME t = {};
  t.wYear = 2026;
  t.wMonth = 3;
  t.wDay = 7;
  t.wHour = 9;
  t.wMinute = 5;
  t.wSecond = 4;
  SetTestClock(&t, 0.0);
}

void ReleaseTestClock() { SetTestClock(nullptr); }
