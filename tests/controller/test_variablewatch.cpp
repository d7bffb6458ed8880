// The variable watch against the simulated controller: the template's items, their links and
// problems, the scope of task variables, value reports and writes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "controller/controllerconnection.h"
#include "controller/variablewatch.h"
#include "resources/resources.h"
#include "tests/controller/sim_connect.h"
#include "tests/outside/qapsim_fixture.h"

namespace test_variablewatch {

using namespace simtest;

namespace {

class VariableWatchTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    InstallResources();
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulatedCpu(lib_, capture_, conn_));
    watch_.SetConnection(&conn_);
    watch_.SetOwnerWindow(Wnd(4));
    watch_.SetRefreshTime(60000);
  }
  void TearDown() override {
    watch_.Clear();
    SimTest::TearDown();
  }
  void Load(const std::string& text) {
    std::string path = dir_ + "/watch.txt";
    std::ofstream(path, std::ios::binary) << text;
    watch_.SetTemplateFile(("C:" + path).c_str());
    watch_.LoadTemplate();
  }
  // Hands the posted answers of the watch window to the list until none is left.
  void Deliver() {
    Posted p;
    while (capture_.Next(p)) watch_.OnResponse(p.handle, p.id);
  }
  std::string Row(size_t i) {
    const TWatchItem& w = *watch_.GetItems()[i];
    return std::string(w.szSection) + "|" + w.szVariable + "|" + w.szAlias + "|" + w.szType + "|" + w.szScope + "|" +
           w.szValue;
  }
  CControllerConnection conn_;
  CVariableWatchList watch_;
};

}  // namespace

TEST_F(VariableWatchTest, ItemsLinksScopesAndValues) {
  Load("  \t[MAINTASK]  \r\n"
       "speed\r\n"
       "counter , \"Counter \"\r\n"
       "\r\n"
       "x.a\r\n"
       "[Global Variables]\r\n"
       "gTemp\r\n");
  ASSERT_EQ(watch_.GetItems().size(), 4u);
  EXPECT_EQ(watch_.GetErrorText(), CString());
  EXPECT_EQ(watch_.GetFirstError(), 0);
  // Only the first item of a task holds the task's link.
  EXPECT_NE(watch_.GetItems()[0]->dwTaskLinkId, 0u);
  EXPECT_EQ(watch_.GetItems()[1]->dwTaskLinkId, 0u);
  Deliver();
  EXPECT_EQ(Row(0), "MAINTASK|speed||UDINT|local|1000");
  EXPECT_EQ(Row(1), "MAINTASK|counter|Counter|INT|local|5");
  EXPECT_EQ(Row(2), "MAINTASK|x.a||INT|local|0");
  EXPECT_EQ(Row(3), "Global Variables|gTemp||REAL|global|21.500000");

  // A write goes to the variable; its report updates the row.
  EXPECT_EQ(watch_.WriteItemValue(1, "-7"), 0u);
  Deliver();
  EXPECT_EQ(QapSim::GetVariableBytes(QapSim::kDefaultStation, "MAINTASK", "counter"), std::string("\xF9\xFF", 2));
  EXPECT_EQ(Row(1), "MAINTASK|counter|Counter|INT|local|-7");

  size_t links = QapSim::GetLinkCount();
  watch_.Clear();
  EXPECT_EQ(QapSim::GetLinkCount(), links - 5);  // four variables and one task
  EXPECT_TRUE(watch_.GetItems().empty());
}

// A global structure or array is named with its section in the unsupported texts; a missing
// global names the variable alone.
class GlobalWatchTest : public VariableWatchTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_EQ(QapSim::LoadStationText("[station S1]\nvariable = gS TA\nvariable = gArr i16[3] 1,2,3\n"), 0);
    InstallResources();
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulatedCpu(lib_, capture_, conn_));
    watch_.SetConnection(&conn_);
    watch_.SetOwnerWindow(Wnd(4));
    watch_.SetRefreshTime(60000);
  }
};

TEST_F(GlobalWatchTest, GlobalStructuresAndArraysAreNamedWithTheirSection) {
  Load("[Global Variables]\r\ngS\r\ngArr\r\nfehlt\r\n");
  std::string errors = watch_.GetErrorText().str();
  EXPECT_NE(errors.find("[Global Variables].gS: Variable \"[Global Variables].gS\" ist eine Strukturvariable."),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("[Global Variables].gArr: Variable \"[Global Variables].gArr\" ist eine Feldvariable."),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("fehlt: Variable \"fehlt\" existiert auf der SPS nicht"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("[Global Variables].fehlt"), std::string::npos) << errors;
}

TEST_F(VariableWatchTest, ProblemsMarkTheirItems) {
  size_t before = QapSim::GetLinkCount();
  Load("[MAINTASK]\r\nfehlt\r\nx\r\narr\r\n[NOTASK]\r\ny\r\n");
  ASSERT_EQ(watch_.GetItems().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(watch_.GetItems()[i]->szValue), "N/A") << i;
    EXPECT_EQ(watch_.GetItems()[i]->dwVariableLinkId, 0u) << i;
  }
  std::string errors = watch_.GetErrorText().str();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = errors.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(errors.substr(start, nl - start));
  lines.push_back(errors.substr(start));
  ASSERT_EQ(lines.size(), 4u) << errors;
  EXPECT_EQ(lines[0].rfind("[MAINTASK].fehlt: Variable \"[MAINTASK].fehlt\" existiert auf der SPS nicht (QAP Fehler # 4813", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "[MAINTASK].x: Variable \"[MAINTASK].x\" ist eine Strukturvariable. Strukturvariablen werden vom "
                      "Variablen watch nicht unterst\xC3\xBCtzt.");
  EXPECT_EQ(lines[2], "[MAINTASK].arr: Variable \"[MAINTASK].arr\" ist eine Feldvariable. Feldvariablen werden vom "
                      "Variablen Watch nicht unterst\xC3\xBCtzt.");
  EXPECT_EQ(lines[3].rfind("[NOTASK].y: Task \"NOTASK\" existiert auf der SPS nicht (QAP Fehler # 4813", 0), 0u) << lines[3];
  EXPECT_EQ(watch_.GetFirstError(), 4813);
  // Only the task link of MAINTASK stays until the list is cleared.
  EXPECT_EQ(QapSim::GetLinkCount(), before + 1);

  // A report whose data cannot be read shows N/A and keeps the first error.
  Load("[MAINTASK]\r\ncounter\r\n");
  EXPECT_EQ(watch_.GetFirstError(), 0);
  Posted p;
  ASSERT_TRUE(capture_.Next(p));
  lib_->AnswerData(p.handle, nullptr, 0);  // collected elsewhere: the handle is gone
  watch_.OnResponse(p.handle, p.id);
  EXPECT_EQ(std::string(watch_.GetItems()[0]->szValue), "");  // the info of a gone answer fails: unchanged
  watch_.SetFirstError(1);
  watch_.SetFirstError(2);
  EXPECT_EQ(watch_.GetFirstError(), 1);
}

}  // namespace test_variablewatch
