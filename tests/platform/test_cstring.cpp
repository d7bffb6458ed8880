#include <gtest/gtest.h>

#include "platform/arrays.h"
#include "platform/cstring.h"

TEST(CString, ExtractionClampsToTheString) {
  CString s("abcdef");
  struct { int first, count; const char* want; } mids[] = {
      {0, 3, "abc"}, {4, 10, "ef"}, {6, 1, ""}, {-2, 2, "ab"}, {2, -1, ""}, {100, 1, ""}};
  for (auto& c : mids) EXPECT_STREQ(s.Mid(c.first, c.count), c.want) << c.first << "," << c.count;
  EXPECT_STREQ(s.Left(10), "abcdef");
  EXPECT_STREQ(s.Left(-1), "");
  EXPECT_STREQ(s.Right(2), "ef");
  EXPECT_STREQ(s.Right(99), "abcdef");
  EXPECT_STREQ(s.Mid(3), "def");
}

TEST(CString, SearchReturnsMinusOneWhenAbsent) {
  CString s("C:\\a\\b.qv");
  EXPECT_EQ(s.Find('\\'), 2);
  EXPECT_EQ(s.Find('\\', 3), 4);
  EXPECT_EQ(s.Find('x'), -1);
  EXPECT_EQ(s.Find("b.q"), 5);
  EXPECT_EQ(s.Find("zz"), -1);
  EXPECT_EQ(s.Find('a', 50), -1);
  EXPECT_EQ(s.ReverseFind('\\'), 4);
  EXPECT_EQ(CString("abc").ReverseFind('\\'), -1);
  EXPECT_EQ(s.FindOneOf(".:"), 1);
}

TEST(CString, ChangesAndCaseFolding) {
  CString s("  Hello World \t");
  s.Trim();
  EXPECT_STREQ(s, "Hello World");
  EXPECT_EQ(s.Replace("o", "00"), 2);
  EXPECT_STREQ(s, "Hell00 W00rld");
  s.MakeUpper();
  EXPECT_STREQ(s, "HELL00 W00RLD");
  EXPECT_EQ(CString("Straße").CompareNoCase("STRAßE"), 0);
  EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
  CString q("\"x\"");
  q.Trim('"');
  EXPECT_STREQ(q, "x");
  CString d("abcdef");
  d.Delete(1, 2);
  d.Insert(0, "X");
  EXPECT_STREQ(d, "Xadef");
  EXPECT_EQ(d.Remove('d'), 1);
}

TEST(CString, FormatAndBuffers) {
  CString s;
  s.Format("%s: %02d-%02d-%04d", "Start", 3, 7, 2026);
  EXPECT_STREQ(s, "Start: 03-07-2026");
  std::string longText(1000, 'x');
  s.Format("%s!", longText.c_str());
  EXPECT_EQ(s.GetLength(), 1001);
  char* p = s.GetBuffer(10);
  p[0] = 'a';
  p[1] = '\0';
  s.ReleaseBuffer();
  EXPECT_STREQ(s, "a");
  CString t;
  char* b = t.GetBuffer(MAX_PATH);
  snprintf(b, MAX_PATH, "%s", "path");
  t.ReleaseBuffer();
  EXPECT_EQ(t.GetLength(), 4);
}

TEST(CString, Tokenize) {
  CString s("a, b,,c");
  int pos = 0;
  std::vector<std::string> got;
  for (CString t = s.Tokenize(", ", pos); pos != -1; t = s.Tokenize(", ", pos)) got.push_back(t.str());
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CArray, InsertRemoveAndBounds) {
  CStringArray a;
  a.Add("one");
  a.Add("three");
  a.InsertAt(1, "two");
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_STREQ(a[1], "two");
  a.RemoveAt(0, 5);
  EXPECT_TRUE(a.IsEmpty());
  a.RemoveAt(3);  // out of range: nothing happens
  EXPECT_THROW(a.GetAt(0), std::out_of_range);
}
