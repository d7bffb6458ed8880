// The line tables of the editor tests: script steps, one case (a line or a blank insert, a
// scripted change, the lines composed and the record the parser reads back), and the run of a table
// that also re-opens each single composed line and confirms it unchanged.
#pragma once
#include <functional>

#include "../engine/parse_describe.h"
#include "editor_fixture.h"

namespace edtest {

using Change = std::function<void(HWND)>;

// Script steps.
inline Change Type(int id, const char* text) { return [=](HWND h) { wintest::TypeText(h, id, text); }; }
inline Change Tick(int id, int state = 1) { return [=](HWND h) { wintest::SetCheck(h, id, state); }; }
inline Change Pick(int id, int index) { return [=](HWND h) { wintest::SelectComboIndex(h, id, index); }; }
inline Change Click(int id) { return [=](HWND h) { wintest::PressButton(h, id); }; }
inline Change Steps(std::initializer_list<Change> steps) {
  std::vector<Change> all(steps);
  return [all](HWND h) {
    for (const Change& c : all) c(h);
  };
}

struct TLineCase {
  const char* line;      // the edited line; nullptr: a blank insert of keyword
  const char* keyword;
  UINT templateId;
  Change change;
  const char* expected;  // the lines composed ("\n" between several), or "CANCEL"
  const char* record;    // what the parser reads from the (first) expected line; nullptr: not compared
};

class EditorLines : public EditorTest {
protected:
  void RunTable(const std::vector<TLineCase>& cases) {
    for (const TLineCase& c : cases) {
      SCOPED_TRACE(c.line ? c.line : c.keyword);
      wintest::ClearRecords();
      edtest::TRun r = c.line ? Edit(c.line, c.templateId, c.change) : Insert(c.keyword, c.templateId, c.change);
      EXPECT_EQ(r.lines, c.expected) << (r.refused ? "OK refused" : "") << (r.boxes.empty() ? "" : r.boxes[0].GetString());
      if (r.lines == "CANCEL" || r.lines != c.expected) continue;
      std::string first = r.lines.substr(0, r.lines.find('\n'));
      TXclParseEnv env;
      env.readModuleFiles = FALSE;
      std::string parsed = parsetest::ParseToText(first.c_str(), env);
      EXPECT_NE(parsed, "ERR") << first;
      if (c.record) EXPECT_EQ(parsed, c.record) << first;
      if (r.lines.find('\n') == std::string::npos) EXPECT_EQ(Edit(first.c_str(), c.templateId).lines, first);
    }
  }
};

}  // namespace edtest
