// Every kind of file a user can give against the lists, logs, modules, module lists, settings
// file and remote-install folders, through the program as a process (see file_kinds_table.h).
#include "tests/app/file_kinds_table.h"

namespace test_file_kinds {

using namespace apptest;
using namespace file_kinds_table;
using filekinds::TKind;

namespace {

// The rows of a list a run reads: what stands in its place that is no file is named as what it is.
void NotAFileCauses(std::vector<TRow>& rows) {
  for (TRow& r : rows) {
    if (r.kind == TKind::kFolder) r.cause = {"wird nicht gelesen: sie ist keine Datei, sondern ein Verzeichnis."};
    if (r.kind == TKind::kFifo) r.cause = {"wird nicht gelesen: sie ist keine Datei, sondern eine Pipe."};
    if (r.kind == TKind::kSocket) r.cause = {"wird nicht gelesen: sie ist keine Datei, sondern ein Socket."};
    if (r.kind == TKind::kLinkLoop) r.cause = {"wird nicht gelesen: die symbolische Verkn\xC3\xBCpfung verweist im Kreis"};
  }
}

std::vector<TLine> Lines() {
  const std::string module = ReadText(fs::path(PROJECT_SOURCE_DIR) / "examples" / "example.qv");
  const std::string list = "Remark \"a list\"\r\nSetVar \"x\", \"1\"\r\n";
  std::vector<TLine> lines;

  // The list named on the command line.
  {
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kDoesItsJob, TWant::kDoesItsJob);
    NotAFileCauses(rows);
    rows.push_back({TKind::kOverSizeLimit, TWant::kFailsNaming, {"64 MB"}});
    rows.push_back({TKind::kLatin1Name, TWant::kDoesItsJob, {}});
    rows.push_back({TKind::kLineFeedName, TWant::kDoesItsJob, {}});
    lines.push_back({"the list of -silent", "", true, list, 64ull << 20,
                     [](ProgramFolder& f, const fs::path& p) {
                       const fs::path log = f.Work() / "list.log";
                       return Finish(f, f.Start({"-silent", p.string(), log.string()}), log);
                     },
                     rows});
  }
  // The list of the user mode and of the generator start: refused as the list of -silent is.
  for (const char* mode : {"-custom", "-GenerateCF"}) {
    std::vector<TRow> rows = {{TKind::kMissing, TWant::kFailsNaming, {"nicht gefunden"}},
                              {TKind::kFolder, TWant::kFailsNaming, {}},
                              {TKind::kLinkLoop, TWant::kFailsNaming, {}},
                              {TKind::kFifo, TWant::kFailsNaming, {}},
                              {TKind::kSocket, TWant::kFailsNaming, {}},
                              {TKind::kOverSizeLimit, TWant::kFailsNaming, {"wird nicht gelesen: sie ist gr\xC3\xB6\xC3\x9F" "er als 64 MB."}}};
    NotAFileCauses(rows);
    lines.push_back({std::string("-custom") == mode ? "the list of -custom" : "the list of -GenerateCF", "", true, list,
                     64ull << 20,
                     [mode](ProgramFolder& f, const fs::path& p) {
                       const fs::path log = f.Work() / "list.log";
                       return Finish(f, f.Start({mode, p.string(), log.string()}), log);
                     },
                     rows});
  }
  // An Include of a list.
  {
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kDoesItsJob, TWant::kDoesItsJob);
    NotAFileCauses(rows);
    rows.push_back({TKind::kOverSizeLimit, TWant::kFailsNaming, {"64 MB"}});
    lines.push_back({"an Include", "Include", true, list, 64ull << 20,
                     [](ProgramFolder& f, const fs::path& p) {
                       return RunList(f, "Include \"" + Win(p) + "\"\r\n");
                     },
                     rows});
  }
  // The log named on the command line.
  lines.push_back({"the log of -silent", "", false, "", 0,
                   [list](ProgramFolder& f, const fs::path& p) {
                     WriteText(f.Work() / "list.xcl", list);
                     TRun r = Finish(f, f.Start({"-silent", (f.Work() / "list.xcl").string(), p.string()}), p);
                     return r;
                   },
                   {{TKind::kFolder, TWant::kFailsNaming, {"keine Datei"}},
                    {TKind::kDanglingLink, TWant::kFailsNaming, {"symbolische Verkn"}},
                    {TKind::kLinkLoop, TWant::kFailsNaming, {"symbolische Verkn"}},
                    {TKind::kFifo, TWant::kFailsNaming, {"keine Datei"}},
                    {TKind::kSocket, TWant::kFailsNaming, {"keine Datei"}},
                    // A full disk does not stop the run: it goes on without its log, and says so.
                    {TKind::kOnFullFileSystem, TWant::kGoesOnTelling, {"Speicherplatz", "ohne Protokoll fortgesetzt"}},
                    {TKind::kInReadOnlyFolder, TWant::kFailsNaming, {"schreibgesch"}},
                    {TKind::kLatin1Name, TWant::kDoesItsJob, {}},
                    {TKind::kLineFeedName, TWant::kDoesItsJob, {}}}});
  // The module file of a Download.
  {
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kFailsNaming, TWant::kFailsNaming);
    for (TRow& r : rows) {
      if (r.kind == TKind::kDanglingLink || r.kind == TKind::kLinkLoop || r.kind == TKind::kFolder)
        r.cause = {"nicht gefunden"};
      if (r.kind == TKind::kFifo || r.kind == TKind::kSocket || r.kind == TKind::kEmpty || r.kind == TKind::kCutShort)
        r.cause = {"keine g\xC3\xBCltige Moduldatei"};
    }
    lines.push_back({"the module of Download", "Download", true, module, 0,
                     [](ProgramFolder& f, const fs::path& p) {
                       return RunList(f, std::string(kConnection) + "Download \"" + Win(p) + "\", \"RAM\"\r\n");
                     },
                     rows});
  }
  // The output file of a ModuleList.
  lines.push_back({"the file of ModuleList", "ModuleList", false, "", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     return RunList(f, std::string(kConnection) + "ModuleList \"" + Win(p) + "\"\r\n");
                   },
                   ReplacedKinds()});
  // The settings file: whatever stands in its place, a run is never held by it and does its job
  // with the defaults (the kind is moved to where the program looks for its settings).
  lines.push_back({"the settings file", "", true, "[RecentFiles]\r\nFile1=C:\\x.xcl\r\n", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     const fs::path ini = f.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini";
                     fs::create_directories(ini.parent_path());
                     std::error_code ec;
                     fs::remove_all(ini, ec);
                     if (fs::exists(fs::symlink_status(p, ec))) fs::rename(p, ini);
                     return RunList(f, "SetVar \"x\", \"1\"\r\n");
                   },
                   {{TKind::kMissing, TWant::kDoesItsJob, {}},
                    {TKind::kFolder, TWant::kDoesItsJob, {}},
                    {TKind::kDanglingLink, TWant::kDoesItsJob, {}},
                    {TKind::kLinkLoop, TWant::kDoesItsJob, {}},
                    {TKind::kFifo, TWant::kDoesItsJob, {}},
                    {TKind::kSocket, TWant::kDoesItsJob, {}},
                    {TKind::kEmpty, TWant::kDoesItsJob, {}},
                    {TKind::kCutShort, TWant::kDoesItsJob, {}}}});
  // The target folder and the user folder of a remote install onto a card folder.
  {
    auto remote = [module](ProgramFolder& f, const fs::path& target, const fs::path& user) {
      WriteText(f.Work() / "rom.qv", module);
      WriteText(f.Work() / "app.xcl", "Download \"rom.qv\", \"ROM\"\r\n");
      return RunList(f, "RemoteInstallGenerate \"app.xcl\", \"<CF>TargetDirectory=" + Win(target) +
                            "\", \"\", \"\", \"A1\", \"Node=3\", \"SAFE\", \"SYSTEM=50MB DATA1=20MB DATA2=20MB\", \"" +
                            Win(user) + "\"\r\n");
    };
    lines.push_back({"the target of RemoteInstallGenerate", "RemoteInstallGenerate", false, "", 0,
                     [remote](ProgramFolder& f, const fs::path& p) {
                       fs::create_directories(f.Work() / "user");
                       WriteText(f.Work() / "user" / "u.txt", std::string(200000, 'u'));
                       return remote(f, p, f.Work() / "user");
                     },
                     {{TKind::kMissing, TWant::kDoesItsJob, {}},
                      {TKind::kDanglingLink, TWant::kFailsNaming, {}},
                      {TKind::kFifo, TWant::kFailsNaming, {}},
                      {TKind::kOnFullFileSystem, TWant::kFailsNaming, {"Speicher"}},
                      {TKind::kInReadOnlyFolder, TWant::kFailsNaming, {}}}});
    // A user folder named that is no folder whose files can be read fails the line, naming it and
    // why, before anything is written to the target.
    lines.push_back({"the user folder of RemoteInstallGenerate", "RemoteInstallGenerate", true, "", 0,
                     [remote](ProgramFolder& f, const fs::path& p) {
                       const fs::path target = f.Work() / "tgt";
                       TRun r = remote(f, target, p);
                       if (r.status != 0) EXPECT_FALSE(fs::exists(target)) << "the target was written";
                       return r;
                     },
                     {{TKind::kFolder, TWant::kDoesItsJob, {}},  // an empty folder: no user files
                      {TKind::kMissing, TWant::kFailsNaming, {"existiert nicht"}},
                      {TKind::kEmpty, TWant::kFailsNaming, {"kein Verzeichnis, sondern eine Datei"}},
                      {TKind::kDanglingLink, TWant::kFailsNaming, {"auf ein Ziel, das nicht vorhanden ist"}},
                      {TKind::kLinkLoop, TWant::kFailsNaming, {"im Kreis auf sich selbst"}},
                      {TKind::kFifo, TWant::kFailsNaming, {"kein Verzeichnis, sondern eine Pipe"}},
                      {TKind::kSocket, TWant::kFailsNaming, {"kein Verzeichnis, sondern ein Socket"}},
                      {TKind::kUnreadableFolder, TWant::kFailsNaming, {"Zugriff verweigert"}}}});
  }
  return lines;
}

}  // namespace

FILE_KINDS_TABLE(FileKinds, Lines);

}  // namespace test_file_kinds
