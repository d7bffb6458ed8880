// Every kind of file a user can give (tests/support/filekinds.h) against the lines that take a
// file, through the program as a process (-silent): each line either does its job or fails with
// a text that names the file and the cause; none waits (each run has a bounded time), none says
// ERFOLGREICH for work it did not do, none leaves a hidden temporary file beside its target.
// Each line is one test; it prints its rows (line, kind, what the program did) as it goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/run_program.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/support/filekinds.h"

namespace test_file_kinds {

using namespace apptest;
using filekinds::TKind;

namespace {

// The longest a run of one row may take before the test counts it as a run that waits: a wait for
// ever is caught however long this is, so it is generous for a loaded machine.
const int kRunLimitMs = 120000;

enum class TWant {
  kDoesItsJob,   // exit 0, the run ends ERFOLGREICH
  kFailsNaming,  // a failure, the texts name the file (and the row's cause)
  kGoesOnTelling,  // exit 0 without the file's part, and the texts name the file and the cause
  kAsItIs,         // not judged here (the line's own rules decide): the row shows what it does, and
                   // it must not wait or leave a temporary file
};

struct TRow {
  TKind kind;
  TWant want;
  std::vector<std::string> cause;  // texts the output must hold besides the file's name
};

// How the program shows a host path: in its own form ("C:\...") with the name's line breaks and
// bytes of no UTF-8 character escaped.
std::string Shown(const std::string& host) {
  std::string s;
  for (unsigned char c : "C:" + host) {
    char buf[8];
    if (c == '/') s += '\\';
    else if (c < 0x20 || c >= 0x80) std::snprintf(buf, sizeof buf, "\\x%02X", c), s += buf;
    else s += static_cast<char>(c);
  }
  return s;
}

struct TRun {
  bool ended = false;
  int status = -1;
  std::string text;  // the log and standard error
};

// One line that takes a file: what a sound file of its place holds, whether it reads the file,
// and how a list with the line is run against a path.
struct TLine {
  const char* name;
  const char* keyword;  // the keyword of the line whose result is judged ("" for the list itself)
  bool input;
  std::string good;
  unsigned long long limit;
  std::function<TRun(ProgramFolder&, const fs::path&)> run;
  std::vector<TRow> rows;
};

// The bytes of a log that is a plain file (a pipe in its place is never opened by the test).
std::string LogText(const fs::path& log) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(log, ec)) ? ReadText(log) : std::string();
}

TRun Finish(ProgramFolder& f, pid_t pid, const fs::path& log) {
  TRun r;
  r.ended = f.EndsWithin(pid, kRunLimitMs);
  const RunResult done = f.Finish(pid);
  r.status = done.status;
  r.text = LogText(log) + "\n" + done.err;
  return r;
}

// Runs a list with the line in the work folder, logged to the work folder.
TRun RunList(ProgramFolder& f, const std::string& lines, const std::vector<std::string>& env = {}) {
  WriteText(f.Work() / "list.xcl", lines);
  const fs::path log = f.Work() / "list.log";
  std::vector<std::string> e = {"TMPDIR=" + (f.root / "state").string(), "QAPT_REGISTRY_DIR=" + (f.root / "state").string()};
  e.insert(e.end(), env.begin(), env.end());
  return Finish(f, f.Start({"-silent", (f.Work() / "list.xcl").string(), log.string()}, e), log);
}

std::string Win(const fs::path& p) {
  std::string w = "C:" + p.string();
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

// The kinds a file that a line reads can be; the names with a line feed or Latin-1 bytes cannot
// stand in a list's line (the line would end, or the list be read as Windows-1252).
std::vector<TRow> ReadKinds(const std::vector<std::string>& missingCause, TWant empty, TWant cutShort) {
  return {{TKind::kMissing, TWant::kFailsNaming, missingCause},      {TKind::kFolder, TWant::kFailsNaming, {}},
          {TKind::kDanglingLink, TWant::kFailsNaming, {}},           {TKind::kLinkLoop, TWant::kFailsNaming, {}},
          {TKind::kFifo, TWant::kFailsNaming, {}},                   {TKind::kSocket, TWant::kFailsNaming, {}},
          {TKind::kUnreadable, TWant::kFailsNaming, {}},             {TKind::kEmpty, empty, {}},
          {TKind::kCutShort, cutShort, {}},                          {TKind::kInReadOnlyFolder, TWant::kDoesItsJob, {}},
          {TKind::kOnFullFileSystem, TWant::kDoesItsJob, {}}};
}

std::vector<TLine> Lines() {
  const std::string module = ReadText(fs::path(PROJECT_SOURCE_DIR) / "examples" / "example.qv");
  const std::string list = "Remark \"a list\"\r\nSetVar \"x\", \"1\"\r\n";
  std::vector<TLine> lines;

  // The list named on the command line.
  {
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kDoesItsJob, TWant::kDoesItsJob);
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
  // An Include of a list.
  {
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kDoesItsJob, TWant::kDoesItsJob);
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
                   {{TKind::kMissing, TWant::kDoesItsJob, {}},
                    {TKind::kFolder, TWant::kFailsNaming, {}},
                    {TKind::kDanglingLink, TWant::kFailsNaming, {"symbolische Verkn"}},
                    {TKind::kLinkLoop, TWant::kFailsNaming, {"symbolische Verkn"}},
                    // A pipe or a socket in the file's place is replaced by the file, never opened.
                    {TKind::kFifo, TWant::kDoesItsJob, {}},
                    {TKind::kSocket, TWant::kDoesItsJob, {}},
                    {TKind::kOnFullFileSystem, TWant::kFailsNaming, {"Speicherplatz"}},
                    {TKind::kInReadOnlyFolder, TWant::kFailsNaming, {"schreibgesch"}}}});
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
    lines.push_back({"the user folder of RemoteInstallGenerate", "RemoteInstallGenerate", true, "", 0,
                     [remote](ProgramFolder& f, const fs::path& p) { return remote(f, f.Work() / "tgt", p); },
                     // A user folder that is not there (or is no folder) installs no user files
                     // and the line succeeds, as its walk finds nothing: left to the generator.
                     {{TKind::kMissing, TWant::kAsItIs, {}},
                      {TKind::kEmpty, TWant::kAsItIs, {}},  // a file where the folder is named
                      {TKind::kDanglingLink, TWant::kAsItIs, {}},
                      {TKind::kFifo, TWant::kAsItIs, {}}}});
  }
  return lines;
}

// The rows of the log and standard error that name the file, for the printed table.
std::string Naming(const std::string& text, const std::string& shownName) {
  std::string out;
  size_t at = 0;
  while ((at = text.find(shownName, at)) != std::string::npos) {
    const size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const size_t end = text.find('\n', at);
    std::string row = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (out.find(row) == std::string::npos) out += (out.empty() ? "" : " / ") + row;
    at = end == std::string::npos ? text.size() : end;
  }
  return out;
}

// Every row of every line, as (line, row) numbers: one test each, so the rows run side by side.
std::vector<std::pair<int, int>> Rows() {
  std::vector<std::pair<int, int>> rows;
  const std::vector<TLine> lines = Lines();
  for (size_t l = 0; l < lines.size(); ++l)
    for (size_t r = 0; r < lines[l].rows.size(); ++r) rows.emplace_back(static_cast<int>(l), static_cast<int>(r));
  return rows;
}

class FileKinds : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(FileKinds, DoesItsJobOrFailsNamingFileAndCause) {
  const TLine line = Lines()[static_cast<size_t>(GetParam().first)];
  {
    const TRow& row = line.rows[static_cast<size_t>(GetParam().second)];
    SCOPED_TRACE(std::string(line.name) + " x " + filekinds::Name(row.kind));
    ProgramFolder f;
    const fs::path at = f.root / "kinds" / (line.input ? "given.xcl" : "target.out");
    filekinds::TMade made = filekinds::Make(row.kind, at, line.good, line.input, line.limit);
    if (!made.skipped.empty()) {
      std::printf("| %s | %s | skipped: %s |\n", line.name, filekinds::Name(row.kind), made.skipped.c_str());
      GTEST_SKIP() << made.skipped;
    }
    const TRun r = line.run(f, made.path);
    ASSERT_TRUE(r.ended) << "the run waited: killed after " << kRunLimitMs << " ms\n" << r.text;
    // The name as the program shows it; a link is named as it was given.
    const std::string shown = Shown(made.path.string());
    const bool succeeded = r.status == 0 && r.text.find("ABLAUF FERTIG (ERFOLGREICH)") != std::string::npos;
    if (row.want == TWant::kDoesItsJob) {
      EXPECT_TRUE(succeeded) << "status " << r.status << "\n" << r.text;
    } else if (row.want == TWant::kGoesOnTelling) {
      EXPECT_EQ(r.status, 0) << r.text;
      EXPECT_NE(r.text.find(shown), std::string::npos) << "the file is not named (" << shown << ")\n" << r.text;
      for (const std::string& c : row.cause) EXPECT_NE(r.text.find(c), std::string::npos) << c << "\n" << r.text;
    } else if (row.want == TWant::kFailsNaming) {
      EXPECT_NE(r.status, 0) << r.text;
      EXPECT_EQ(r.text.find("ABLAUF FERTIG (ERFOLGREICH)"), std::string::npos) << r.text;
      if (*line.keyword) {
        // The line itself never says it succeeded.
        for (size_t p = r.text.find(std::string("\n") + line.keyword); p != std::string::npos;
             p = r.text.find(std::string("\n") + line.keyword, p + 1)) {
          const std::string row = r.text.substr(p + 1, r.text.find('\n', p + 1) - p - 1);
          EXPECT_EQ(row.find(" ERFOLGREICH"), std::string::npos) << row;
        }
      }
      EXPECT_NE(r.text.find(shown), std::string::npos) << "the file is not named (" << shown << ")\n" << r.text;
      for (const std::string& c : row.cause) EXPECT_NE(r.text.find(c), std::string::npos) << c << "\n" << r.text;
    }
    // The program's log is valid UTF-8 whatever the names.
    EXPECT_TRUE(filekinds::IsUtf8(r.text)) << r.text;
    // No hidden temporary file of a write is left beside the target.
    std::error_code ec;
    if (!line.input && fs::is_directory(made.path.parent_path(), ec))
      for (const auto& e : fs::directory_iterator(made.path.parent_path(), ec))
        EXPECT_EQ(e.path().filename().string().rfind(".", 0) == 0 && e.path().string().find(".tmp") != std::string::npos,
                  false)
            << "left: " << e.path();
    std::printf("| %s | %s | %s |\n", line.name, filekinds::Name(row.kind),
                succeeded ? "does its job" : ("exit " + std::to_string(r.status) + ": " + Naming(r.text, shown)).c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, FileKinds, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& i) {
                           const TLine line = Lines()[static_cast<size_t>(i.param.first)];
                           std::string n = std::string(line.name) + "_x_" +
                                           filekinds::Name(line.rows[static_cast<size_t>(i.param.second)].kind);
                           std::string out;
                           for (char c : n)
                             if (std::isalnum(static_cast<unsigned char>(c))) out += c;
                             else if (out.empty() || out.back() != '_') out += '_';
                           while (!out.empty() && out.back() == '_') out.pop_back();
                           return out;
                         });

}  // namespace

}  // namespace test_file_kinds
