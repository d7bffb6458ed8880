// How texts with names from cards and files are shown: control characters become visible escapes,
// line breaks, tabs and every printable character (UTF-8 included) stay.
#include <gtest/gtest.h>

#include <string>

#include "platform/showntext.h"

// Runs tables of raw strings through ShownText and ShownName and compares the escaped results byte
// for byte. Both escape control characters; they differ in line breaks, which a text keeps and a
// name does not, while tabs stay in both. A null pointer has to give an empty string.
TEST(ShownText, ControlCharactersAreEscapedAndTheRestStays) {
  struct TCase {
    const char* name;
    // Some literals are split after a hex escape, because the escape would otherwise take
    // following hex digits such as the 2 of "2J" into its value.
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text", "Datei C:\\Daten\\a b.qv", "Datei C:\\Daten\\a b.qv"},
      {"an escape sequence", "a\x1B[2Jb", "a\\x1B[2Jb"},
      {"a bell", "ding\a", "ding\\x07"},
      {"a carriage return that would overwrite the line", "name\rERFOLGREICH", "name\\x0DERFOLGREICH"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"backspace and form feed", "x\b\fy", "x\\x08\\x0Cy"},
      {"the text's own line breaks and tabs", "eins\nzwei\r\ndrei\tvier", "eins\nzwei\r\ndrei\tvier"},
      {"a carriage return at the end", "ende\r", "ende\\x0D"},
      {"umlauts, the euro sign and a four-byte character", "Grüße € \xF0\x9F\x98\x80", "Grüße € \xF0\x9F\x98\x80"},
      {"C1 controls as UTF-8 (CSI, NEL)", "a\xC2\x9B" "2Jb\xC2\x85", "a\\u009B2Jb\\u0085"},
      {"the first printable character after them", "\xC2\xA0", "\xC2\xA0"},
      {"a byte of no UTF-8 character a terminal takes for CSI", "a\x9B" "2J", "a\\x9B2J"},
      {"other stray bytes (a Latin-1 name) are escaped too: the text stays UTF-8", "caf\xE9", "caf\\xE9"},
      {"a cut character at the end", "a\xC2", "a\\xC2"},
      {"an overlong form of ESC", "\xC0\x9B", "\\xC0\\x9B"},
      {"empty", "", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(ShownText(c.text.c_str()).str(), c.shown) << c.name;
  EXPECT_EQ(ShownText(nullptr).str(), "");
}

TEST(ShownName, LineBreaksOfANameAreEscapedTooItsTabsStay) {
  struct TCase {
    std::string name;
    std::string shown;
  } cases[] = {
      {"a\nb", "a\\x0Ab"},
      {"a\r\nb", "a\\x0D\\x0Ab"},
      {"a\tb", "a\tb"},
      {"\tRemark \"x\"", "\tRemark \"x\""},
      {"a\rb\x0B" "c", "a\\x0Db\\x0Bc"},
      {"a\x1B[2Jb", "a\\x1B[2Jb"},
      {"Grüße.qv", "Grüße.qv"},
  };
  // Here even the pair \r\n is escaped, as \x0D\x0A, so a name stays on one line.
  for (const TCase& c : cases) EXPECT_EQ(ShownName(c.name.c_str()).str(), c.shown) << c.name;
  EXPECT_EQ(ShownName(nullptr).str(), "");
}
