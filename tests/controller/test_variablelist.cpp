// The controller's variables as rows: one task, the globals, all, and a variable list file, with
// arrays and structures unfolded; values of the rows; cancelling. Against the simulated controller.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "controller/controllerconnection.h"
#include "controller/variablelist.h"
#include "resources/resources.h"
#include "tests/controller/sim_connect.h"
#include "tests/outside/qapsim_fixture.h"

namespace test_variablelist {

using namespace simtest;

namespace {

class VariableListTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    InstallResources();
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulatedCpu(lib_, capture_, conn_));
    reader_.Init(conn_.GetCpuLinkId(), Wnd(3));
  }
  // "V name scope section type size" for variable rows, the list-line text for others, "-" for
  // blank rows.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (int i = 0; i < reader_.GetCount(); ++i) {
      TVariableEntry e;
      EXPECT_EQ(reader_.GetEntry(i, e), 0);
      if (e.szName[0])
        out.push_back(std::string("V ") + e.szName + " " + e.szScope + " " + e.szSection + " " + e.szType + " " +
                      std::to_string(e.dwSize));
      else
        out.push_back(e.szListLine[0] ? e.szListLine : "-");
    }
    return out;
  }
  std::string Value(int index) {
    TVariableEntry e;
    EXPECT_EQ(reader_.GetEntry(index, e), 0);
    return reader_.ReadEntryValue(e).str();
  }
  int Find(const std::vector<std::string>& rows, const std::string& row) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == row) return static_cast<int>(i);
    return -1;
  }
  std::string ListFile(const std::string& text) {
    std::string path = dir_ + "/list.txt";
    std::ofstream(path, std::ios::binary) << text;
    return "C:" + path;
  }
  CControllerConnection conn_;
  CVariableListReader reader_;
};

const std::vector<std::string> kMainTask = {
    "[MAINTASK]",
    "V counter LOCAL MAINTASK INT 2",
    "V speed LOCAL MAINTASK UDINT 4",
};

}  // namespace

TEST_F(VariableListTest, ATaskUnfoldsItsArraysAndStructures) {
  ASSERT_EQ(reader_.ReadList(VARLIST_TASK, "MAINTASK"), 0);
  std::vector<std::string> rows = Rows();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3), kMainTask);
  // The structure x of TA {a INT; b TB {c DINT}}.
  int x = -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].rfind("x, LOCAL, STRUCT: TA, ", 0) == 0) x = static_cast<int>(i);
  ASSERT_GE(x, 0) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[x + 1], "V x.a LOCAL MAINTASK INT 2");
  EXPECT_EQ(rows[x + 2].rfind("x.b, LOCAL, STRUCT: TB, ", 0), 0u) << rows[x + 2];
  EXPECT_EQ(rows[x + 3], "V x.b.c LOCAL MAINTASK DINT 4");
  // The INT array of four elements: its header, then one row per element.
  int arr = Find(rows, "arr, LOCAL, INT[4], 2");
  ASSERT_GE(arr, 0) << ::testing::PrintToString(rows);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(rows[arr + 1 + i], "V arr[" + std::to_string(i) + "] LOCAL MAINTASK INT 2");
  EXPECT_EQ(rows.back(), "-");

  // Values of the rows.
  EXPECT_EQ(Value(1), "5");
  EXPECT_EQ(Value(arr + 3), "3");
  EXPECT_EQ(Value(x + 3), "0");
  EXPECT_EQ(Value(0), "");  // the section header is no variable
}

TEST_F(VariableListTest, GlobalsAllAndAMissingTask) {
  ASSERT_EQ(reader_.ReadList(VARLIST_GLOBAL, ""), 0);
  std::vector<std::string> globals = {"[Global Variables]", "V gTemp GLOBAL Global Variables REAL 4",
                                      "V gName GLOBAL Global Variables STRING 16",
                                      "V gOn GLOBAL Global Variables BOOL 1", "-"};
  EXPECT_EQ(Rows(), globals);
  EXPECT_EQ(Value(2), "\"QAP\"");

  reader_.Clear();
  ASSERT_EQ(reader_.ReadList(VARLIST_ALL, ""), 0);
  std::vector<std::string> all = Rows();
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 5), globals);
  EXPECT_EQ(std::vector<std::string>(all.begin() + 5, all.begin() + 8), kMainTask);
  EXPECT_GE(Find(all, "[CYCLIC10]"), 0);

  reader_.Clear();
  EXPECT_EQ(reader_.ReadList(VARLIST_TASK, "NOTASK"), 4813);
}

TEST_F(VariableListTest, AListFileNamesSectionsAndVariables) {
  // Globals announced by the next section line: all of them; then the named variables of a task.
  std::string file = ListFile(
      "[Global Variables]\r\n"
      "[MAINTASK]\r\n"
      "counter, LOCAL, INT, 2, 5\r\n"
      "fehlt\r\n"
      "arr\t , anything\r\n"
      "\r\n"
      "[NOTASK]\r\n"
      "y\r\n");
  int r = reader_.ReadList(VARLIST_FILE, file.c_str());
  EXPECT_EQ(r, 4813);
  std::vector<std::string> rows = Rows();
  std::vector<std::string> expected = {
      "[Global Variables]", "V gTemp GLOBAL Global Variables REAL 4", "V gName GLOBAL Global Variables STRING 16",
      "V gOn GLOBAL Global Variables BOOL 1", "-", "-", "[MAINTASK]", "V counter LOCAL MAINTASK INT 2",
      "Variable \"fehlt\" existiert nicht.", "arr, LOCAL, INT[4], 2", "V arr[0] LOCAL MAINTASK INT 2",
      "V arr[1] LOCAL MAINTASK INT 2", "V arr[2] LOCAL MAINTASK INT 2", "V arr[3] LOCAL MAINTASK INT 2", "-",
      "[NOTASK]", "Task \"NOTASK\" nicht vorhanden.", "-"};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(Value(7), "5");

  // A section followed by its end stands for all of its variables.
  reader_.Clear();
  file = ListFile("[maintask]\r\n");
  EXPECT_EQ(reader_.ReadList(VARLIST_FILE, file.c_str()), 0);
  rows = Rows();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "[maintask]");
  EXPECT_EQ(rows[1], "V counter LOCAL maintask INT 2");
}

TEST_F(VariableListTest, ACancelEndsReadsAndValues) {
  ASSERT_EQ(reader_.ReadList(VARLIST_TASK, "MAINTASK"), 0);
  TVariableEntry e;
  ASSERT_EQ(reader_.GetEntry(1, e), 0);
  reader_.Cancel();
  EXPECT_EQ(reader_.ReadEntryValue(e), CString());
  EXPECT_EQ(reader_.GetEntry(1, e), -1);
  EXPECT_EQ(reader_.ReadList(VARLIST_GLOBAL, ""), -1);
  // Clear takes the flag back; a stop flag of the caller counts as well.
  reader_.Clear();
  std::atomic<int> stop{1};
  reader_.SetStopFlag(&stop);
  EXPECT_EQ(reader_.ReadList(VARLIST_GLOBAL, ""), -1);
  stop = 0;
  EXPECT_EQ(reader_.ReadList(VARLIST_GLOBAL, ""), 0);
  EXPECT_EQ(reader_.GetEntry(reader_.GetCount(), e), -1);
}

}  // namespace test_variablelist
