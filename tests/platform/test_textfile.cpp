// The layer's text-file reader: which files are UTF-8 and which Windows-1252, that a 1252 text
// gives its bytes back one for one, and where lines end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/textfile.h"
#include "platform_fixture.h"

namespace {

// The literals are split after the first umlaut because the "f" that follows would be read as
// another hex digit. Both constants hold the same text; the last character is the euro sign, one
// byte here and three in UTF-8.
const std::string kUmlauts1252 = "Pr\xFC" "fung \xC4\xD6\xDC\xE4\xF6\xDF \x80";
const std::string kUmlautsUtf8 = "Pr\xC3\xBC" "fung \xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\x9F \xE2\x82\xAC";

TEST(TextFile, EachFileIsTakenInTheEncodingItIsIn) {
  // The choice is made for the file as a whole: one sequence that is not valid UTF-8 makes all of
  // it 1252. In "\xC3\xBC \xFC" the lone \xFC decides, so the valid pair before it is read as two
  // 1252 characters.
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
    TTextEncoding encoding;
  } cases[] = {
      {"ASCII", "Message \"a\"\r\n", "Message \"a\"\r\n", kTextUtf8},
      {"UTF-8 umlauts", kUmlautsUtf8, kUmlautsUtf8, kTextUtf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a", kTextUtf8},
      {"1252 umlauts", kUmlauts1252, kUmlautsUtf8, kTextWindows1252},
      {"1252 text that holds one UTF-8 character too", "\xC3\xBC \xFC", "\xC3\x83\xC2\xBC \xC3\xBC", kTextWindows1252},
      {"an overlong form is no UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF", kTextWindows1252},
      {"a surrogate is no UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", kTextWindows1252},
      {"a character cut at the end is no UTF-8", "ab\xC3", "ab\xC3\x83", kTextWindows1252},
      {"the undefined bytes of 1252", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",
       kTextWindows1252},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of what is expected, so a reader that leaves the value alone fails.
    TTextEncoding encoding = c.encoding == kTextUtf8 ? kTextWindows1252 : kTextUtf8;
    EXPECT_EQ(TextFromFileBytes(c.bytes, &encoding), c.text) << c.name;
    EXPECT_EQ(encoding, c.encoding) << c.name;
    // Written back in the encoding it was read in, the file is as it was.
    EXPECT_EQ(TextToFileBytes(c.text, encoding), c.bytes) << c.name;
    // TextToFileBytes takes the encoding by reference and may change it, as a later test shows;
    // for a text that fits its encoding it must not.
    EXPECT_EQ(encoding, c.encoding) << c.name;
  }
}

TEST(TextFile, EveryByteOfA1252FileComesBackAsItWas) {
  std::string all;
  // The values from 0x80 on stand in rising order, which is not valid UTF-8, so the file counts as
  // 1252. The null byte and the bytes 1252 leaves undefined are among them.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  TTextEncoding encoding = kTextUtf8;
  const std::string text = TextFromFileBytes(all, &encoding);
  ASSERT_EQ(encoding, kTextWindows1252);
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_EQ(TextToFileBytes(text, encoding), all);
  EXPECT_EQ(encoding, kTextWindows1252);
}

TEST(TextFile, A1252FileGivenACharacterItLacksIsWrittenAsUtf8) {
  TTextEncoding encoding = kTextWindows1252;
  const std::string text = kUmlautsUtf8 + " \xC5\x82";  // "ł" is no 1252 character
  // The bytes are the text itself and the encoding is switched, which is how the caller learns
  // that the file no longer is 1252.
  EXPECT_EQ(TextToFileBytes(text, encoding), text);
  EXPECT_EQ(encoding, kTextUtf8);
}

TEST(TextFile, CrLfLfAndALoneCrEachEndALine) {
  // The ends are the sizes of the line ends, 0 for a last line without one. A text that ends with
  // a line end gets no empty line after it, and a text without any end reports CR LF as its first.
  // In "a\r\r\nb" the first CR stands alone and the second joins the LF, giving sizes 1, 2, 0;
  // "\n\r" is two ends with an empty line between.
  struct Case {
    const char* text;
    std::vector<std::string> lines;
    std::vector<size_t> ends;
    const char* firstEnd;
  } cases[] = {
      {"", {}, {}, "\r\n"},
      {"a", {"a"}, {0}, "\r\n"},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}, {2, 1, 1, 0}, "\r\n"},
      {"a\nb\r\n", {"a", "b"}, {1, 2}, "\n"},
      {"a\rb\r", {"a", "b"}, {1, 1}, "\r"},
      {"a\r\r\nb", {"a", "", "b"}, {1, 2, 0}, "\r"},
      {"\n\n", {"", ""}, {1, 1}, "\n"},
      {"a\n\rb", {"a", "", "b"}, {1, 1, 0}, "\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    std::vector<size_t> ends;
    const std::string text = c.text;
    // A line is an offset and a length into the text, without its end, so the text has to outlive
    // the lines.
    for (const TTextLine& l : SplitTextLines(text)) {
      lines.push_back(text.substr(l.begin, l.length));
      ends.push_back(l.endSize);
    }
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(ends, c.ends) << c.text;
    EXPECT_EQ(FirstLineEnd(text), c.firstEnd) << c.text;
  }
}

using TextFileRead = HostFolderTest;

TEST_F(TextFileRead, AFileIsReadAsItsTextAndItsEncoding) {
  // With its CR LF this file is two bytes longer than kUmlauts1252, so the bound of
  // kUmlauts1252.size() used below is too small and the read is refused.
  WriteHost("w.txt", kUmlauts1252 + "\r\n");
  WriteHost("u.txt", kUmlautsUtf8 + "\n");
  std::string text;
  TTextEncoding encoding = kTextUtf8;
  ASSERT_TRUE(ReadTextFile(W("w.txt").c_str(), text, &encoding));
  EXPECT_EQ(text, kUmlautsUtf8 + "\r\n");
  EXPECT_EQ(encoding, kTextWindows1252);
  // Text and encoding still hold the results of the first read: the second has to replace both,
  // not append to the text or keep 1252.
  ASSERT_TRUE(ReadTextFile(W("u.txt").c_str(), text, &encoding));
  EXPECT_EQ(text, kUmlautsUtf8 + "\n");
  EXPECT_EQ(encoding, kTextUtf8);
  // The bound is on the bytes of the file.
  EXPECT_FALSE(ReadTextFile(W("w.txt").c_str(), text, &encoding, kUmlauts1252.size()));
  EXPECT_FALSE(ReadTextFile(W("gone.txt").c_str(), text, &encoding));
}

}  // namespace
