// The user-mode window's menu bar from Menu lines: popups in the order first met, commands placed
// by the exact path of their popup, ids in line order, names normalised and cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run/custommenu.h"
#include "platform/win/frame.h"

namespace {

// The menu as text: "label=id" for commands, "label[...]" for popups, entries separated by ",".
std::string Describe(const CMenu& menu) {
  std::string out;
  for (const CMenu::Item& it : menu.m_Items) {
    if (!out.empty()) out += ",";
    out += it.text.GetString();
    if (it.sub)
      out += "[" + Describe(*it.sub) + "]";
    else
      out += "=" + std::to_string(it.id);
  }
  return out;
}

std::string Build(const std::vector<std::string>& lines, TCustomMenuCommands* commandsOut = nullptr) {
  CStringArray in;
  for (const auto& l : lines) in.Add(l.c_str());
  CMenu bar;
  TCustomMenuCommands commands;
  TCustomPopupMenus popups;
  BuildCustomMenuBar(in, bar, commands, popups);
  if (commandsOut) *commandsOut = std::move(commands);
  return Describe(bar);
}

TEST(CustomMenu, BarFromMenuLines) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* bar;
  };
  const Case cases[] = {
      {"blanks around a colon make one popup",
       {"Menu \"Service:Start\", \"Include \"a.xcl\"\"", "Menu \"Service : Stop\", \"PLCStatus\""},
       "Service[Start=3000,Stop=3001]"},
      {"three levels nest two popups", {"Menu \"A:B:C\", \"PLCStatus\""}, "A[B[C=3000]]"},
      {"a popup found again ignoring case, a command placed by its exact path",
       {"Menu \"File:Open\", \"PLCStatus\"", "Menu \"file:Save\", \"PLCStatus\""}, "File[Open=3000]"},
      {"ids follow the Menu lines, other lines count for nothing",
       {"Connection \"/IF=COM1\", \"/CN=1\"", "Menu \"X:a\", \"Stop\"", "Stop", "Menu \"b\", \"Stop\"",
        "menu \"X:c\", \"Stop\""},
       "X[a=3000,c=3002],b=3001"},
      // Blanks go first, then colons: a blank before a dropped colon stays.
      {"colons and blanks around the name are dropped", {"Menu \"  :Tools: Run :  \", \"Stop\""}, "Tools[Run =3000]"},
      {"a parent met after its child's first level keeps the order of first appearance",
       {"Menu \"P:Q:R\", \"Stop\"", "Menu \"P:S\", \"Stop\"", "Menu \"T\", \"Stop\""}, "P[Q[R=3000],S=3001],T=3002"},
      {"a Menu line without command is no entry", {"Menu \"Broken\"", "Menu \"Ok\", \"Stop\""}, "Ok=3000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(c.lines), c.bar) << c.name;
}

TEST(CustomMenu, CommandRecords) {
  TCustomMenuCommands commands;
  // The command runs to the last quote (before CONN_ONLY): it may hold quotes.
  Build({"Menu \"Run:Probe\", \"PLCStatus\", \"conn_only\"", "Menu \"Run:Load\", \"Include \"x.xcl\"\""},
        &commands);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0]->id, 3000);
  EXPECT_STREQ(commands[0]->command, "PLCStatus");
  EXPECT_EQ(commands[0]->connectionOnly, 1);
  EXPECT_EQ(commands[0]->enabled, 0);  // greyed until online
  EXPECT_STREQ(commands[1]->command, "Include \"x.xcl\"");
  EXPECT_EQ(commands[1]->connectionOnly, 0);
  EXPECT_EQ(commands[1]->enabled, 1);
}

TEST(CustomMenu, LongNamesAndCommandsAreCut) {
  std::string name(900, 'n'), command = "Message \"" + std::string(900, 'm') + "\"";
  TCustomMenuCommands commands;
  Build({"Menu \"" + name + "\", \"" + command + "\""}, &commands);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::string(commands[0]->name), std::string(511, 'n'));
  EXPECT_EQ(std::string(commands[0]->command).size(), 511u);
}

TEST(CustomMenu, NormalisedNames) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Service : Stop", "Service:Stop"}, {"  a  ", "a"}, {"::a:b::", "a:b"},
      // Blanks go before colons: the blanks inside the colons stay.
      {" : a : ", " a "},
      {"a  b : c", "a  b:c"}, {"", ""}, {":::", ""}, {"a:: b", "a::b"},
  };
  for (const Case& c : cases) {
    char buffer[512];
    snprintf(buffer, sizeof buffer, "%s", c.in);
    NormalizeMenuName(buffer);
    EXPECT_STREQ(buffer, c.out) << "'" << c.in << "'";
  }
}

}  // namespace
