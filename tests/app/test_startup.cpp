// Start-up rules in-process: the command line, the exit status of a code, the rows a list file
// gives, and the parameter-text merges of the connection commands.
#include <gtest/gtest.h>

#include "app/qaptransfer.h"
#include "engine/commands/connectionstate.h"
#include "engine/run/ilmanager.h"

namespace {

struct LineCase {
  std::vector<const char*> args;
  int mode;
  const char* list;   // "" none
  const char* log;    // "" none
  const char* base;   // "" not given
  const char* conn;   // "" not given
};

TEST(StartCommandLine, ClassifiesEachArgument) {
  const LineCase cases[] = {
      {{"-SILENT", "a.xcl"}, START_SILENT, "a.xcl", "", "", ""},
      {{"-silentx"}, START_INTERACTIVE, "", "silentx", "", ""},
      {{"-silent", "-dir:c:\\data", "B.XCL", "a.xcl"}, START_SILENT, "a.xcl", "", "C:\\DATA", ""},
      {{"x-DIR:c:\\d"}, START_INTERACTIVE, "", "", "C:\\D", ""},
      // -CONN: before the mode option, or without one, is a log-file name.
      {{"-CONN:'a'", "-silent"}, START_SILENT, "", "CONN:'a'", "", ""},
      {{"-automatic", "-conn:'d','c'"}, START_AUTOMATIC, "", "", "", "'D','C'"},
      // Host paths are file names (never options) and enter in the program's form.
      {{"-autoclose", "/tmp/l.xcl", "/tmp/Log.txt"}, START_AUTOCLOSE, "C:\\tmp\\l.xcl", "C:\\tmp\\Log.txt", "", ""},
      {{"-silent", "-DIR:/tmp/Data"}, START_SILENT, "", "", "C:\\tmp\\Data", ""},
      {{"-custom", "-genhwlist"}, START_HWLIST, "", "", "", ""},
  };
  for (const LineCase& c : cases) {
    CStringArray args;
    args.Add("qaptransfer");
    for (const char* a : c.args) args.Add(a);
    TCommandLineResult r;
    ParseStartCommandLine(args, r);
    std::string what = c.args.empty() ? "" : c.args[0];
    EXPECT_EQ(r.mode, c.mode) << what;
    EXPECT_STREQ(r.listFile.GetString(), c.list) << what;
    EXPECT_STREQ(r.logFile.GetString(), c.log) << what;
    EXPECT_STREQ(r.baseFolder.GetString(), c.base) << what;
    EXPECT_STREQ(r.connection.GetString(), c.conn) << what;
  }
}

TEST(StartCommandLine, ShowTaskMinimisesTheFrameOfTheBatchModes) {
  struct Case {
    std::vector<const char*> args;
    int show;
  };
  const Case cases[] = {
      {{}, SW_SHOWNORMAL},
      {{"-silent"}, SW_HIDE},
      {{"-silent", "-showtask"}, SW_MINIMIZE},
      {{"-showtask", "-automatic"}, SW_MINIMIZE},
      {{"-autoclose", "-SHOWTASK"}, SW_MINIMIZE},
      {{"-autoclose"}, SW_HIDE},
      {{"-custom", "-showtask"}, SW_HIDE},
      {{"-genhwlist"}, SW_MINIMIZE},
      {{"-genhwlist", "-silenthwlist"}, SW_HIDE},
      {{"-genhwlist", "-silenthwlist", "-showtask"}, SW_MINIMIZE},
      {{"-GenerateCF"}, SW_MINIMIZE},
  };
  for (const Case& c : cases) {
    CStringArray args;
    args.Add("qaptransfer");
    std::string what;
    for (const char* a : c.args) {
      args.Add(a);
      what += std::string(a) + " ";
    }
    TCommandLineResult r;
    ParseStartCommandLine(args, r);
    EXPECT_EQ(StartFrameShowCommand(r), c.show) << what;
  }
}

TEST(ExitStatus, FailureNeverMapsToZero) {
  const int cases[][2] = {{0, 0}, {1, 1}, {28320, 160}, {28321, 161}, {4808, 200}, {256, 255}, {28331, 171}};
  for (const auto& c : cases) EXPECT_EQ(ExitStatusOfCode(c[0]), c[1]) << c[0];
}

TEST(ListFile, RowsOfTheLoader) {
  struct Case {
    std::string content;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"", {""}},
      {"A", {"A", ""}},
      {"A\r\n", {"A", ""}},
      {"A\r\n\r\n", {"A", ""}},
      {"A\r\n  \r\n", {"A", ""}},
      {"A\r\n  \r\n\r\n", {"A", "  ", ""}},
      // LF and a lone CR end a row as CR LF does, as in a run.
      {"A\nB\n", {"A", "B", ""}},
      {"X\r\nA\rB", {"X", "A", "B", ""}},
      {"A\n\n", {"A", ""}},
      // A NUL stays in its row, so that a save gives the line back whole.
      {std::string("A\0B\r\nC", 6), {std::string("A\0B", 3), "C", ""}},
      // A row of a 1252 file is its UTF-8 text.
      {"Pr\xFC" "fung\r\n", {"Pr\xC3\xBC" "fung", ""}},
  };
  for (const Case& c : cases) {
    CByteArray content;
    for (char ch : c.content) content.Add(static_cast<BYTE>(ch));
    CStringArray rows;
    CQAPTransferDoc::SplitRows(content, rows);
    std::vector<std::string> got;
    for (int i = 0; i < rows.GetSize(); ++i) got.push_back(rows[i].str());
    EXPECT_EQ(got, c.rows) << c.content;
  }
}

TEST(ConnectionTexts, OptionsAreReplacedOrAppended) {
  const char* cases[][4] = {
      {"/IF=COM1 /BD=19200", "/BD=", "57600", "/IF=COM1 /BD=57600"},
      {"/IF=COM1 /BD=19200", "/PA=", "1", "/IF=COM1 /BD=19200 /PA=1"},
      {"/if=com1", "/IF=", "COM2", "/IF=COM2"},
  };
  for (const auto& c : cases) {
    CString p = c[0];
    SetParameterOption(p, c[1], c[2]);
    EXPECT_STREQ(p.GetString(), c[3]) << c[0] << " " << c[1];
  }
  const char* merges[][3] = {
      {"/IF=COM1 /BD=19200", "/BD=57600  /PA=2", "/IF=COM1 /BD=57600 /PA=2"},
      {"", "/IF=TCPIP", "/IF=TCPIP"},
      {"/IF=COM1", "", ""},
      {"/IF=COM1", "NOKEY /BD=1", "/IF=COM1 /BD=1"},
  };
  for (const auto& m : merges) {
    CString p = m[0];
    MergeParameterChanges(p, m[1]);
    EXPECT_STREQ(p.GetString(), m[2]) << m[0] << " + " << m[1];
  }
}

}  // namespace
