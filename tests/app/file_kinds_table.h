// The table of file kinds (tests/support/filekinds.h) against the lines that take a file, run
// through the program as a process (-silent): each line either does its job or fails with a text
// that names the file and the cause; none waits (each run has a bounded time), none says
// ERFOLGREICH for work it did not do, none leaves a hidden temporary file beside its target.
// A test file lists its lines (TLine, each with its rows of kinds and what is wanted) and makes
// one test a row with FILE_KINDS_TABLE; each row prints its line, kind and what the program did.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/run_program.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/support/filekinds.h"

namespace file_kinds_table {

using namespace apptest;
using filekinds::TKind;

// The longest a run of one row may take before the test counts it as a run that waits: a wait for
// ever is caught however long this is, so it is generous for a loaded machine.
inline const int kRunLimitMs = 120000;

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
inline std::string Shown(const std::string& host) {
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
  // The name the kinds are made under, below the row's folder (empty: "given.xcl" for a file the
  // line reads, "target.out" for one it writes): a line that knows its files by their names (an
  // S-record file by its extension), a file inside a folder ("USER/x.txt"), or one in the folder a
  // line copies.
  std::string fileName = {};
  // The text that tells the line's job was done (nullptr: the end of a run that succeeded); a
  // generator run in the test's own process tells it in its last message.
  const char* success = nullptr;
  // The failure's own text names the file: the rows that repeat the list's line (its number and
  // the line, the line's result) do not count as naming it. FALSE only for a line whose failure
  // is told by what the file holds, the file itself standing in the line above.
  bool namedByTheText = true;
};

// The text without the rows that repeat a list's line: "<n>: <line>" and the line's result rows
// ("<keyword> ..."), so that what is left names a file only where a text of the program does.
inline std::string WithoutLineRows(const std::string& text, const std::string& keyword) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string row = text.substr(at, end - at);
    size_t digits = 0;
    while (digits < row.size() && std::isdigit(static_cast<unsigned char>(row[digits]))) ++digits;
    const bool numbered = digits > 0 && row.compare(digits, 2, ": ") == 0;
    const bool result = !keyword.empty() && row.rfind(keyword + " ", 0) == 0;
    if (!numbered && !result) out += row + "\n";
    at = end + 1;
  }
  return out;
}

// The bytes of a log that is a plain file (a pipe in its place is never opened by the test).
inline std::string LogText(const fs::path& log) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(log, ec)) ? ReadText(log) : std::string();
}

inline TRun Finish(ProgramFolder& f, pid_t pid, const fs::path& log) {
  TRun r;
  r.ended = f.EndsWithin(pid, kRunLimitMs);
  const RunResult done = f.Finish(pid);
  r.status = done.status;
  r.text = LogText(log) + "\n" + done.err;
  return r;
}

// Runs a list with the line in the work folder, logged to the work folder.
inline TRun RunList(ProgramFolder& f, const std::string& lines, const std::vector<std::string>& env = {}) {
  WriteText(f.Work() / "list.xcl", lines);
  const fs::path log = f.Work() / "list.log";
  std::vector<std::string> e = {"TMPDIR=" + (f.root / "state").string(), "QAPT_REGISTRY_DIR=" + (f.root / "state").string()};
  e.insert(e.end(), env.begin(), env.end());
  return Finish(f, f.Start({"-silent", (f.Work() / "list.xcl").string(), log.string()}, e), log);
}

inline std::string Win(const fs::path& p) {
  std::string w = "C:" + p.string();
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

// The kinds a file that a line reads can be; the names with a line feed or Latin-1 bytes cannot
// stand in a list's line (the line would end, or the list be read as Windows-1252).
inline std::vector<TRow> ReadKinds(const std::vector<std::string>& missingCause, TWant empty, TWant cutShort) {
  return {{TKind::kMissing, TWant::kFailsNaming, missingCause},      {TKind::kFolder, TWant::kFailsNaming, {}},
          {TKind::kDanglingLink, TWant::kFailsNaming, {}},           {TKind::kLinkLoop, TWant::kFailsNaming, {}},
          {TKind::kFifo, TWant::kFailsNaming, {}},                   {TKind::kSocket, TWant::kFailsNaming, {}},
          {TKind::kUnreadable, TWant::kFailsNaming, {}},             {TKind::kEmpty, empty, {}},
          {TKind::kCutShort, cutShort, {}},                          {TKind::kInReadOnlyFolder, TWant::kDoesItsJob, {}},
          {TKind::kOnFullFileSystem, TWant::kDoesItsJob, {}}};
}

// The kinds of a file a line writes whole (replaced through the atomic writer).
inline std::vector<TRow> ReplacedKinds() {
  return {{TKind::kMissing, TWant::kDoesItsJob, {}},
          {TKind::kFolder, TWant::kFailsNaming, {}},
          {TKind::kDanglingLink, TWant::kFailsNaming, {"symbolische Verkn"}},
          {TKind::kLinkLoop, TWant::kFailsNaming, {"symbolische Verkn"}},
          // A pipe or a socket in the file's place is replaced by the file, never opened.
          {TKind::kFifo, TWant::kDoesItsJob, {}},
          {TKind::kSocket, TWant::kDoesItsJob, {}},
          {TKind::kOnFullFileSystem, TWant::kFailsNaming, {"Speicherplatz"}},
          {TKind::kInReadOnlyFolder, TWant::kFailsNaming, {"schreibgesch"}}};
}

// The rows of the log and standard error that name the file, for the printed table.
inline std::string Naming(const std::string& text, const std::string& shownName) {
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

// Runs one row of a line: makes the kind, runs the line against it and judges what it did.
inline void RunRow(const TLine& line, size_t rowIndex) {
  {
    const TRow& row = line.rows[rowIndex];
    SCOPED_TRACE(std::string(line.name) + " x " + filekinds::Name(row.kind));
    ProgramFolder f;
    const fs::path at =
        f.root / "kinds" / (!line.fileName.empty() ? line.fileName : line.input ? "given.xcl" : "target.out");
    filekinds::TMade made = filekinds::Make(row.kind, at, line.good, line.input, line.limit);
    if (!made.skipped.empty()) {
      std::printf("| %s | %s | skipped: %s |\n", line.name, filekinds::Name(row.kind), made.skipped.c_str());
      GTEST_SKIP() << made.skipped;
    }
    const TRun r = line.run(f, made.path);
    ASSERT_TRUE(r.ended) << "the run waited: killed after " << kRunLimitMs << " ms\n" << r.text;
    // The name as the program shows it; a link is named as it was given.
    const std::string shown = Shown(made.path.string());
    const std::string success = line.success ? line.success : "ABLAUF FERTIG (ERFOLGREICH)";
    const bool succeeded = r.status == 0 && r.text.find(success) != std::string::npos;
    if (row.want == TWant::kDoesItsJob) {
      EXPECT_TRUE(succeeded) << "status " << r.status << "\n" << r.text;
    } else if (row.want == TWant::kGoesOnTelling) {
      EXPECT_EQ(r.status, 0) << r.text;
      EXPECT_NE(r.text.find(shown), std::string::npos) << "the file is not named (" << shown << ")\n" << r.text;
      for (const std::string& c : row.cause) EXPECT_NE(r.text.find(c), std::string::npos) << c << "\n" << r.text;
    } else if (row.want == TWant::kFailsNaming) {
      EXPECT_NE(r.status, 0) << r.text;
      EXPECT_EQ(r.text.find(success), std::string::npos) << r.text;
      if (*line.keyword) {
        // The line itself never says it succeeded.
        for (size_t p = r.text.find(std::string("\n") + line.keyword); p != std::string::npos;
             p = r.text.find(std::string("\n") + line.keyword, p + 1)) {
          const std::string row = r.text.substr(p + 1, r.text.find('\n', p + 1) - p - 1);
          EXPECT_EQ(row.find(" ERFOLGREICH"), std::string::npos) << row;
        }
      }
      const std::string told = line.namedByTheText ? WithoutLineRows(r.text, line.keyword) : r.text;
      EXPECT_NE(told.find(shown), std::string::npos) << "the file is not named (" << shown << ")\n" << r.text;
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

// Every row of every line, as (line, row) numbers: one test each, so the rows run side by side.
inline std::vector<std::pair<int, int>> RowsOf(const std::vector<TLine>& lines) {
  std::vector<std::pair<int, int>> rows;
  for (size_t l = 0; l < lines.size(); ++l)
    for (size_t r = 0; r < lines[l].rows.size(); ++r) rows.emplace_back(static_cast<int>(l), static_cast<int>(r));
  return rows;
}

// The test's name of a row: its line and kind in letters and digits.
inline std::string RowName(const std::vector<TLine>& lines, std::pair<int, int> at) {
  const TLine& line = lines[static_cast<size_t>(at.first)];
  std::string n = std::string(line.name) + "_x_" + filekinds::Name(line.rows[static_cast<size_t>(at.second)].kind);
  std::string out;
  for (char c : n)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    else if (out.empty() || out.back() != '_') out += '_';
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

}  // namespace file_kinds_table

// One test a row of the lines that LINES() (a function of the including file) returns, in a
// suite named SUITE.
#define FILE_KINDS_TABLE(SUITE, LINES)                                                                 \
  class SUITE : public ::testing::TestWithParam<std::pair<int, int>> {};                            \
  TEST_P(SUITE, DoesItsJobOrFailsNamingFileAndCause) {                                             \
    const std::vector<::file_kinds_table::TLine> lines = LINES();                                   \
    ::file_kinds_table::RunRow(lines[static_cast<size_t>(GetParam().first)],                        \
                               static_cast<size_t>(GetParam().second));                             \
  }                                                                                                 \
  INSTANTIATE_TEST_SUITE_P(Lines, SUITE, ::testing::ValuesIn(::file_kinds_table::RowsOf(LINES())),  \
                           [](const ::testing::TestParamInfo<std::pair<int, int>>& i) {             \
                             return ::file_kinds_table::RowName(LINES(), i.param);                  \
                           })
