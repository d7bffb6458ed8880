#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform_fixture.h"

using ProfileTest = HostFolderTest;

TEST_F(ProfileTest, ReadBehaviours) {
  WriteHost("a.ini",
            "; comment=1\r\n"
            "[General]\r\n"
            "  Name =  Value with blanks  \r\n"
            "Quoted=\"  inside  \"\r\n"
            "Single='x'\r\n"
            "Half=\"open\r\n"
            "Empty=\r\n"
            "Neg=-2\r\n"
            "Num=12abc\r\n"
            "Text=abc\r\n"
            "NoEquals\r\n"
            "name=second\r\n"
            "[ general ]\r\n"
            "Name=other section\r\n"
            "[Other]\n"
            "K=v\n");
  std::string f = W("a.ini");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* expect;
  } cases[] = {
      {"general", "NAME", "d", "Value with blanks"},  // names fold case, blanks trimmed, first key wins
      {"General", "Quoted", "d", "  inside  "},       // matching quotes removed
      {"General", "Single", "d", "x"},
      {"General", "Half", "d", "\"open"},              // unmatched quote stays
      {"General", "Empty", "d", ""},                  // present but empty: not the default
      {"General", "NoEquals", "dflt  ", "dflt"},      // no "=": no key; default loses trailing blanks
      {"General", "Missing", nullptr, ""},
      {"Nowhere", "Name", "def", "def"},
      {"other", "k", "", "v"},                         // LF-only lines read as well
  };
  for (const auto& c : cases) {
    char buf[64];
    DWORD n = GetPrivateProfileString(c.section, c.key, c.def, buf, sizeof buf, f.c_str());
    EXPECT_STREQ(buf, c.expect) << c.section << "/" << c.key;
    EXPECT_EQ(n, strlen(c.expect));
  }
  struct IntCase {
    const char* key;
    INT def;
    INT expect;
  } ints[] = {{"Neg", 5, -2}, {"Num", 5, 12}, {"Text", 5, 0}, {"Empty", 5, 5}, {"Missing", 7, 7}};
  for (const auto& c : ints)
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileInt("General", c.key, c.def, f.c_str())), c.expect) << c.key;
  // Truncation: size-1 characters and the count copied.
  char small[6];
  EXPECT_EQ(GetPrivateProfileString("General", "Name", "", small, sizeof small, f.c_str()), 5u);
  EXPECT_STREQ(small, "Value");
  // Lists of sections and keys, double-NUL terminated; size-2 when cut.
  char list[64];
  DWORD n = GetPrivateProfileSectionNames(list, sizeof list, f.c_str());
  EXPECT_EQ(std::string(list, n), std::string("General\0general\0Other\0", 22));
  n = GetPrivateProfileString("Other", nullptr, "", list, sizeof list, f.c_str());
  EXPECT_EQ(std::string(list, n + 1), std::string("K\0\0", 3));
  EXPECT_EQ(GetPrivateProfileSectionNames(list, 5, f.c_str()), 3u);
  n = GetPrivateProfileSection("Other", list, sizeof list, f.c_str());
  EXPECT_EQ(std::string(list, n), std::string("K=v\0", 4));
}

TEST_F(ProfileTest, WriteBehaviours) {
  std::string f = W("w.ini");
  // A missing file is created; new sections go to the end, new keys after the section's last key.
  EXPECT_TRUE(WritePrivateProfileString("A", "one", "1", f.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("B", "x", "y", f.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("a", "two", "2", f.c_str()));
  EXPECT_EQ(ReadHost("w.ini"), "[A]\r\none=1\r\ntwo=2\r\n[B]\r\nx=y\r\n");
  // Replacing keeps the key's spelling and place; comments and blank lines stay byte for byte.
  WriteHost("w.ini", "; keep me\n[A]\nOne = 1\n\n[B]\nx=y\n");
  EXPECT_TRUE(WritePrivateProfileString("A", "ONE", "uno", f.c_str()));
  EXPECT_EQ(ReadHost("w.ini"), "; keep me\n[A]\nOne=uno\n\n[B]\nx=y\n");
  // A new line takes the file's own line end.
  EXPECT_TRUE(WritePrivateProfileString("A", "new", "n", f.c_str()));
  EXPECT_EQ(ReadHost("w.ini"), "; keep me\n[A]\nOne=uno\nnew=n\n\n[B]\nx=y\n");
  // A null value deletes the key, a null key the section.
  EXPECT_TRUE(WritePrivateProfileString("A", "one", nullptr, f.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("B", nullptr, nullptr, f.c_str()));
  EXPECT_EQ(ReadHost("w.ini"), "; keep me\n[A]\nnew=n\n\n");
  EXPECT_TRUE(WritePrivateProfileString("Gone", "k", nullptr, f.c_str()));  // nothing to delete
  // A write that cannot be made fails and leaves the file whole.
  chmod((host + "/w.ini").c_str(), 0444);
  EXPECT_FALSE(WritePrivateProfileString("A", "k", "v", f.c_str()));
  EXPECT_EQ(ReadHost("w.ini"), "; keep me\n[A]\nnew=n\n\n");
}

// An INI file written on Windows (code page 1252) or in UTF-8, with any line ends: its values
// read in UTF-8, and a write changes the bytes of its own line only, in the file's encoding
// and with the file's line end.
TEST_F(ProfileTest, EveryEncodingAndLineEndReadsAndKeepsItsBytes) {
  struct Case {
    const char* name;
    std::string umlaut;  // "Prüfung" in the file's encoding
    std::string size;    // "Größe" in the file's encoding
    const char* eol;
  } cases[] = {
      {"UTF-8, CR LF", "Pr\xC3\xBC" "fung", "Gr\xC3\xB6\xC3\x9F" "e", "\r\n"},
      {"1252, CR LF", "Pr\xFC" "fung", "Gr\xF6\xDF" "e", "\r\n"},
      {"1252, LF", "Pr\xFC" "fung", "Gr\xF6\xDF" "e", "\n"},
      {"UTF-8, lone CR", "Pr\xC3\xBC" "fung", "Gr\xC3\xB6\xC3\x9F" "e", "\r"},
      {"1252, lone CR", "Pr\xFC" "fung", "Gr\xF6\xDF" "e", "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string e = c.eol;
    const std::string f = W("e.ini");
    auto file = [&](const std::string& other, const std::string& more) {
      return "; " + c.umlaut + e + "[S]" + e + "Name=" + c.umlaut + e + "Other=" + other + e + more + "[T]" + e +
             "K=1" + e;
    };
    const std::string original = file("1", "");
    WriteHost("e.ini", original);
    char buf[64];
    GetPrivateProfileString("S", "Name", "", buf, sizeof buf, f.c_str());
    EXPECT_STREQ(buf, "Pr\xC3\xBC" "fung");
    EXPECT_EQ(GetPrivateProfileInt("S", "Other", 7, f.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileInt("T", "K", 7, f.c_str()), 1u);
    // The same value again changes nothing; an umlaut given in UTF-8 is the file's umlaut.
    EXPECT_TRUE(WritePrivateProfileString("S", "Name", "Pr\xC3\xBC" "fung", f.c_str()));
    EXPECT_EQ(ReadHost("e.ini"), original);
    EXPECT_TRUE(WritePrivateProfileString("S", "Other", "2", f.c_str()));
    EXPECT_EQ(ReadHost("e.ini"), file("2", ""));
    EXPECT_TRUE(WritePrivateProfileString("S", "Neu", "Gr\xC3\xB6\xC3\x9F" "e", f.c_str()));
    EXPECT_EQ(ReadHost("e.ini"), file("2", "Neu=" + c.size + e));
    GetPrivateProfileString("S", "Neu", "", buf, sizeof buf, f.c_str());
    EXPECT_STREQ(buf, "Gr\xC3\xB6\xC3\x9F" "e");
  }
  // A character that 1252 lacks makes the whole file UTF-8: no character is lost.
  const std::string f = W("l.ini");
  WriteHost("l.ini", "[S]\r\nName=Pr\xFC" "fung\r\n");
  EXPECT_TRUE(WritePrivateProfileString("S", "Stadt", "\xC5\x81\xC3\xB3" "d\xC5\xBA", f.c_str()));
  EXPECT_EQ(ReadHost("l.ini"), "[S]\r\nName=Pr\xC3\xBC" "fung\r\nStadt=\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n");
  // A new file is UTF-8.
  EXPECT_TRUE(WritePrivateProfileString("S", "Name", "Pr\xC3\xBC" "fung", W("n.ini").c_str()));
  EXPECT_EQ(ReadHost("n.ini"), "[S]\r\nName=Pr\xC3\xBC" "fung\r\n");
}

// A line end inside a section, key or value would write lines of its own (another section, other
// keys): every such write is refused and leaves the file as it was.
TEST_F(ProfileTest, ALineEndInANameOrValueIsRefusedAndNothingIsWritten) {
  const std::string planted = "x\r\n[Internal]\r\nDebug=1\r\nDeveloper=1\r\n";
  struct Case {
    const char* name;
    std::string section, key, value;
  } cases[] = {
      {"CR LF in a value", "RecentFiles", "File1", "C:\\a" + planted},
      {"LF in a value", "RecentFiles", "File1", "C:\\a\n[Internal]\nDebug=1"},
      {"a lone CR in a value", "RecentFiles", "File1", "C:\\a\r[Internal]\rDebug=1"},
      {"CR LF in a key", "RecentFiles", "File1" + planted, "C:\\a"},
      {"LF in a section", "RecentFiles]\n[Internal", "Debug", "1"},
  };
  const std::string f = W("s.ini");
  const std::string before = "[RecentFiles]\r\nFile1=C:\\old.xcl\r\n";
  for (const Case& c : cases) {
    WriteHost("s.ini", before);
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString(c.section.c_str(), c.key.c_str(), c.value.c_str(), f.c_str())) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
    EXPECT_EQ(ReadHost("s.ini"), before) << c.name;
    EXPECT_EQ(GetPrivateProfileInt("Internal", "Debug", 0, f.c_str()), 0u) << c.name;
  }
  // Nor is a missing file made.
  EXPECT_FALSE(WritePrivateProfileString("RecentFiles", "File1", planted.c_str(), W("new.ini").c_str()));
  EXPECT_FALSE(std::filesystem::exists(host + "/new.ini"));
}

// A file is read from disk once and again only when it has changed: in place, replaced by
// another file, or written through the layer.
TEST_F(ProfileTest, AFileIsReadOnceAndAgainOnlyWhenItChanged) {
  const std::string f = W("r.ini");
  WriteHost("r.ini", "[S]\r\nA=1\r\nB=2\r\n");
  // A file changed the moment it was read could change again with the same times: it is read
  // again until its times have settled.
  char buf[16];
  GetPrivateProfileString("S", "A", "", buf, sizeof buf, f.c_str());
  WriteHost("r.ini", "[S]\r\nA=3\r\nB=2\r\n");  // same size, at once
  EXPECT_EQ(GetPrivateProfileInt("S", "A", 0, f.c_str()), 3u);
  // Settled, it is read once for any number of look-ups.
  usleep(300 * 1000);
  const unsigned long long start = GetProfileFileReads();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(GetPrivateProfileInt("S", "A", 0, f.c_str()), 3u);
    EXPECT_EQ(GetPrivateProfileInt("s", "b", 0, f.c_str()), 2u);
    EXPECT_EQ(GetPrivateProfileInt("S", "C", 9, f.c_str()), 9u);
  }
  EXPECT_EQ(GetProfileFileReads() - start, 1u);
  // Changed in place: read again.
  WriteHost("r.ini", "[S]\r\nA=44\r\nB=2\r\n");
  EXPECT_EQ(GetPrivateProfileInt("S", "A", 0, f.c_str()), 44u);
  EXPECT_EQ(GetProfileFileReads() - start, 2u);
  // Replaced by another file of the same size.
  WriteHost("other.ini", "[S]\r\nA=55\r\nB=2\r\n");
  ASSERT_EQ(rename((host + "/other.ini").c_str(), (host + "/r.ini").c_str()), 0);
  EXPECT_EQ(GetPrivateProfileInt("S", "A", 0, f.c_str()), 55u);
  // Written through the layer: the written text is what is read.
  EXPECT_TRUE(WritePrivateProfileString("S", "B", "66", f.c_str()));
  EXPECT_EQ(GetPrivateProfileInt("S", "B", 0, f.c_str()), 66u);
  // Removed: the defaults.
  ASSERT_EQ(unlink((host + "/r.ini").c_str()), 0);
  EXPECT_EQ(GetPrivateProfileInt("S", "A", 7, f.c_str()), 7u);
}

// Several keys of a section in one rewrite: each key as a single write would write it, the other
// lines byte for byte; a write that changes nothing leaves the file as it was (not rewritten).
TEST_F(ProfileTest, KeysOfASectionAreWrittenInOneRewrite) {
  const struct {
    const char* what;
    const char* section;  // as the caller spells it
    const char* before;
    std::vector<const char*> keys, values;
    const char* after;
  } cases[] = {
      {"replaced in place, keys keep their spelling", "r", "[R]\r\nFileName1=a\r\n; c\r\nfilename2=b\r\n[X]\r\nk=v\r\n",
       {"FileName2", "FileName1"}, {"B", "A"}, "[R]\r\nFileName1=A\r\n; c\r\nfilename2=B\r\n[X]\r\nk=v\r\n"},
      {"missing keys after the last key, in order", "r", "[R]\nFileName1=a\n\n[X]\nk=v\n", {"FileName3", "FileName1", "FileName2"},
       {"c", "x", "b"}, "[R]\nFileName1=x\nFileName3=c\nFileName2=b\n\n[X]\nk=v\n"},
      {"a missing section at the end", "R", "[X]\r\nk=v", {"A", "B"}, {"1", ""}, "[X]\r\nk=v\r\n[R]\r\nA=1\r\nB=\r\n"},
      {"a new file", "R", nullptr, {"A"}, {"1"}, "[R]\r\nA=1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string f = W("k.ini");
    std::filesystem::remove(host + "/k.ini");
    if (c.before) WriteHost("k.ini", c.before);
    const int n = static_cast<int>(c.keys.size());
    EXPECT_TRUE(WritePrivateProfileKeys(c.section, c.keys.data(), c.values.data(), n, f.c_str()));
    EXPECT_EQ(ReadHost("k.ini"), c.after);
    char buf[16];
    for (int i = 0; i < n; ++i) {
      GetPrivateProfileString("R", c.keys[i], "?", buf, sizeof buf, f.c_str());
      EXPECT_STREQ(buf, c.values[i]) << c.keys[i];
    }
  }
  // Unchanged values: the file is not written again.
  const std::string f = W("k.ini");
  WriteHost("k.ini", "[R]\r\nA=1\r\nB=2\r\n");
  struct stat before {};
  ASSERT_EQ(stat((host + "/k.ini").c_str(), &before), 0);
  const LPCTSTR keys[] = {"A", "B"}, same[] = {"1", "2"};
  EXPECT_TRUE(WritePrivateProfileKeys("R", keys, same, 2, f.c_str()));
  struct stat after {};
  ASSERT_EQ(stat((host + "/k.ini").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // Refused, nothing written: a line end, a key twice, a null value.
  const LPCTSTR broken[] = {"1", "x\ny"}, twice[] = {"A", "a"}, nulls[] = {"1", nullptr};
  EXPECT_FALSE(WritePrivateProfileKeys("R", keys, broken, 2, f.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WritePrivateProfileKeys("R", twice, same, 2, f.c_str()));
  EXPECT_FALSE(WritePrivateProfileKeys("R", keys, nulls, 2, f.c_str()));
  EXPECT_EQ(ReadHost("k.ini"), "[R]\r\nA=1\r\nB=2\r\n");
}

// Keys of several sections in one rewrite: the file is what single writes of the same keys, one
// after the other, make of it.
TEST_F(ProfileTest, KeysOfSeveralSectionsAreWrittenAsSingleWritesInTurnWouldWriteThem) {
  struct Entry {
    const char *section, *key, *value;
  };
  const struct {
    const char* what;
    const char* before;  // null: no file
    std::vector<Entry> entries;
  } cases[] = {
      {"a new section named before the last one, which ends without a line end", "[B]\r\nx=1\r\n[A]\r\nk=1",
       {{"N", "a", "1"}, {"A", "m", "2"}, {"B", "y", "3"}, {"n", "b", "4"}, {"A", "k", "5"}}},
      {"LF lines, one value unchanged", "[A]\nk=1\n\n[B]\nx=1\n",
       {{"B", "x", "1"}, {"A", "new", "2"}, {"B", "y", "3"}, {"a", "K", "4"}}},
      {"no file", nullptr, {{"S", "a", "1"}, {"T", "b", "2"}, {" s ", "c", "3"}}},
      {"a header without its line end", "[A]", {{"B", "x", "1"}, {"A", "k", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(host + "/one.ini");
    std::filesystem::remove(host + "/each.ini");
    if (c.before) {
      WriteHost("one.ini", c.before);
      WriteHost("each.ini", c.before);
    }
    std::vector<LPCTSTR> sections, keys, values;
    for (const Entry& e : c.entries) {
      sections.push_back(e.section);
      keys.push_back(e.key);
      values.push_back(e.value);
      EXPECT_TRUE(WritePrivateProfileString(e.section, e.key, e.value, W("each.ini").c_str()));
    }
    EXPECT_TRUE(WritePrivateProfileEntries(sections.data(), keys.data(), values.data(), static_cast<int>(keys.size()),
                                           W("one.ini").c_str()));
    EXPECT_EQ(ReadHost("one.ini"), ReadHost("each.ini"));
  }
  EXPECT_EQ(ReadHost("one.ini"), "[A]\r\nk=2\r\n[B]\r\nx=1\r\n");
  // Refused, nothing written: a key twice in its section, a null section, a line end.
  const LPCTSTR sections[] = {"A", "a"}, keys[] = {"k", "K"}, values[] = {"1", "2"}, none[] = {nullptr, "B"},
                broken[] = {"1", "x\ny"}, others[] = {"A", "B"};
  EXPECT_FALSE(WritePrivateProfileEntries(sections, keys, values, 2, W("one.ini").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WritePrivateProfileEntries(none, keys, values, 2, W("one.ini").c_str()));
  EXPECT_FALSE(WritePrivateProfileEntries(others, keys, broken, 2, W("one.ini").c_str()));
  EXPECT_EQ(ReadHost("one.ini"), "[A]\r\nk=2\r\n[B]\r\nx=1\r\n");
}

namespace {

// Everything a reader sees in an INI file: its sections with their lines, their keys and the
// value of each key.
std::string SeenIn(const std::string& file) {
  std::vector<char> names(1 << 16), list(1 << 22);
  std::string seen;
  const DWORD n = GetPrivateProfileSectionNames(names.data(), static_cast<DWORD>(names.size()), file.c_str());
  for (const char* s = names.data(); s < names.data() + n; s += strlen(s) + 1) {
    const DWORD lines = GetPrivateProfileSection(s, list.data(), static_cast<DWORD>(list.size()), file.c_str());
    seen += "[" + std::string(s) + "]" + std::string(list.data(), lines);
    const DWORD keys = GetPrivateProfileString(s, nullptr, "", list.data(), static_cast<DWORD>(list.size()), file.c_str());
    for (const char* k = list.data(); k < list.data() + keys; k += strlen(k) + 1) {
      char value[64];
      GetPrivateProfileString(s, k, "?", value, sizeof value, file.c_str());
      seen += std::string(" ") + k + "=" + value;
    }
  }
  return seen;
}

}  // namespace

// After writes (one after the other, each on the text the one before it wrote) the file holds
// exactly the changed lines and every other byte as it was, in its encoding and line ends; and
// what is read from the text kept after the write is what a fresh read of the file gives.
TEST_F(ProfileTest, AfterWritesTheFileKeepsItsBytesAndReadsAsReadAfresh) {
  struct Op {
    const char* section;
    std::vector<const char*> keys, values;  // several: one write of the section's keys
    bool several;
  };
  struct Case {
    const char* what;
    std::string before, after;
    std::vector<Op> ops;
  };
  std::vector<Case> cases = {
      {"a key taken out between a lone CR and an empty LF line: the two ends become one, a key after it",
       "[S]\rA=1\rB=2\n\n[T]\nC=3\n", "[S]\rA=1\r\nD=4\r[T]\nC=3\n",
       {{"S", {"B"}, {nullptr}, false}, {"S", {"D"}, {"4"}, false}}},
      {"neighbouring keys and a new one, then keys of a last line without its end",
       "[R]\r\nFileName1=a\r\nFileName2=b\r\n[X]\r\nk=v",
       "[R]\r\nFileName1=b\r\nFileName2=c\r\nFileName3=a\r\n[X]\r\nk=w\r\nnew=n\r\n",
       {{"R", {"FileName1", "FileName2", "FileName3"}, {"b", "c", "a"}, true},
        {"X", {"k", "new"}, {"w", "n"}, true}}},
      {"a section taken out, then a key added where a second section has the same name",
       "[S]\nA=1\n[T]\nx=1\n[s]\nA=2\n", "[S]\nA=1\nB=3\n[s]\nA=2\n",
       {{"T", {}, {}, false}, {"S", {"B"}, {"3"}, false}}},
      {"Windows-1252 with LF", "[S]\nName=Pr\xFC" "fung\nOther=1\n",
       "[S]\nName=Pr\xFC" "fung\nOther=2\nStra\xDF" "e=Gr\xF6\xDF" "e\n",
       {{"S", {"Other", "Stra\xC3\x9F" "e"}, {"2", "Gr\xC3\xB6\xC3\x9F" "e"}, true}}},
      {"an empty file", "", "[S]\r\nA=1\r\n", {{"S", {"A"}, {"1"}, true}}},
      {"a header without its line end", "[S]", "[S]\r\nA=1\r\nB=2\r\n", {{"S", {"A", "B"}, {"1", "2"}, true}}},
      {"lone CRs: a section after a last line without its end, then keys before it", "[A]\rk=1",
       "[A]\rk=2\rm=3\r[B]\rx=y\r", {{"B", {"x"}, {"y"}, false}, {"A", {"k", "m"}, {"2", "3"}, true}}},
  };
  // A file of a few megabytes, kept in memory of its own; keys before, inside and after its
  // large section.
  std::string padding, padded;
  for (int i = 0; padding.size() < (2u << 20); ++i) {
    const std::string key = "Key" + std::to_string(i) + "=";
    padding += key + std::string(400, 'x') + "\r\n";
    padded += key + (i == 7 ? std::string("y") : std::string(400, 'x')) + "\r\n";
  }
  cases.push_back({"a large file", "[RecentFiles]\r\nFileName1=a\r\n[Padding]\r\n" + padding + "[Tail]\r\nk=v\r\n",
                   "[RecentFiles]\r\nFileName1=b\r\nFileName2=a\r\n[Padding]\r\n" + padded + "Extra=z\r\n[Tail]\r\nk=w\r\n",
                   {{"RecentFiles", {"FileName1", "FileName2"}, {"b", "a"}, true},
                    {"Tail", {"k"}, {"w"}, false},
                    {"Padding", {"Key7", "Extra"}, {"y", "z"}, true}}});
  const std::string f = W("k.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHost("k.ini", c.before);
    for (const Op& op : c.ops) {
      if (op.several)
        EXPECT_TRUE(WritePrivateProfileKeys(op.section, op.keys.data(), op.values.data(), static_cast<int>(op.keys.size()),
                                            f.c_str()));
      else
        EXPECT_TRUE(WritePrivateProfileString(op.section, op.keys.empty() ? nullptr : op.keys[0],
                                              op.values.empty() ? nullptr : op.values[0], f.c_str()));
    }
    const std::string written = ReadHost("k.ini");
    EXPECT_TRUE(written == c.after) << "written:\n" << written.substr(0, 200);
    const unsigned long long reads = GetProfileFileReads();
    const std::string seen = SeenIn(f);
    EXPECT_EQ(GetProfileFileReads(), reads);  // from the text kept after the write
    WriteHost("fresh.ini", written);
    EXPECT_TRUE(seen == SeenIn(W("fresh.ini"))) << "kept:\n" << seen.substr(0, 200);
  }
}

// A file can change and look unchanged to the cache: the same inode, size and times (another
// writer within one step of a coarse file-time clock; here a change made through a mapping of the
// file whose page is already writable, which moves no time). A read may take the cached text; a
// write under the lock starts from the file on disk and keeps the change.
TEST_F(ProfileTest, ALockedWriteStartsFromTheFileOnDiskWhenItLooksUnchanged) {
  const std::string f = W("u.ini");
  const std::string path = host + "/u.ini";
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    WriteHost("u.ini", "[S]\r\nA=0\r\nB=2\r\n");
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const size_t size = 15;
    char* map = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(map[12], '2');
    map[12] = '3';       // the page becomes writable (this change moves the file's times)
    usleep(300 * 1000);  // the times settle: the next read is kept
    ASSERT_EQ(GetPrivateProfileInt("S", "B", 0, f.c_str()), 3u);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    map[12] = '5';
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    munmap(map, size);
    // Written back meanwhile, the page's next change moved the times: the fault does not show.
    if (after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_ctim.tv_nsec != before.st_ctim.tv_nsec || after.st_ctim.tv_sec != before.st_ctim.tv_sec)
      continue;
    caught = true;
    ASSERT_TRUE(WritePrivateProfileString("S", "A", "1", f.c_str()));
    EXPECT_EQ(ReadHost("u.ini"), "[S]\r\nA=1\r\nB=5\r\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "B", 0, f.c_str()), 5u);
  }
  if (!caught) GTEST_SKIP() << "each change through the mapping moved the file's times";
}

TEST_F(ProfileTest, ConcurrentWritersKeepEveryKey) {
  std::string f = W("c.ini");
  const int kProcs = 4, kKeys = 15;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        ok = WritePrivateProfileString("S", key.c_str(), "v", f.c_str()) && ok;
      }
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int st = 0;
    waitpid(k, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  for (int p = 0; p < kProcs; ++p)
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
      char buf[8];
      GetPrivateProfileString("S", key.c_str(), "", buf, sizeof buf, f.c_str());
      EXPECT_STREQ(buf, "v") << key;
    }
}

using RegistryTest = HostFolderTest;

// A settings file that is no regular file: a pipe (no writer on its other end), a folder or a
// link to nothing reads as the defaults and a write fails, leaving it as it is. The pipe is never
// waited for (the read runs in a child, so a hang fails the test instead of holding it).
TEST_F(ProfileTest, ASettingsFileThatIsNoFileReadsAsTheDefaults) {
  ASSERT_EQ(mkfifo((host + "/pipe.ini").c_str(), 0600), 0);
  std::filesystem::create_directory(host + "/folder.ini");
  std::filesystem::create_symlink(host + "/nowhere.ini", host + "/dangling.ini");
  for (const char* name : {"pipe.ini", "folder.ini", "dangling.ini"}) {
    SCOPED_TRACE(name);
    const std::string f = W(name);
    const pid_t child = fork();
    if (child == 0) {
      char buf[32] = {};
      GetPrivateProfileString("General", "Key", "def", buf, sizeof buf, f.c_str());
      const bool written = WritePrivateProfileString("General", "Key", "new", f.c_str()) != FALSE;
      _exit(std::strcmp(buf, "def") == 0 && !written ? 0 : 1);
    }
    int status = -1;
    for (int waited = 0; waited < 30000 && waitpid(child, &status, WNOHANG) == 0; waited += 10) usleep(10000);
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the read waits";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  struct stat st;
  ASSERT_EQ(lstat((host + "/pipe.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(host + "/dangling.ini"));
}

TEST_F(RegistryTest, RoundTripCaseInsensitive) {
  setenv("QAPT_REGISTRY_DIR", host.c_str(), 1);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const char* text = "C:\\Shared\\";
  ASSERT_EQ(RegSetValueEx(k, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 11), ERROR_SUCCESS);
  DWORD dw = 0x12345678;
  ASSERT_EQ(RegSetValueEx(k, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), 4), ERROR_SUCCESS);
  RegCloseKey(k);

  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\vendor\\APP", 0, KEY_READ, &k), ERROR_SUCCESS);
  char buf[32];
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueEx(k, "path", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(buf, text);
  EXPECT_EQ(size, 11u);
  size = 4;
  EXPECT_EQ(RegQueryValueEx(k, "Path", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 11u);
  DWORD got = 0;
  size = sizeof got;
  ASSERT_EQ(RegQueryValueEx(k, "COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(got, dw);
  EXPECT_EQ(RegQueryValueEx(k, "None", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  char name[32];
  DWORD nameLen = sizeof name;
  EXPECT_EQ(RegEnumValue(k, 1, name, &nameLen, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Count");
  nameLen = sizeof name;
  EXPECT_EQ(RegEnumValue(k, 2, name, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegDeleteValue(k, "count"), ERROR_SUCCESS);
  size = sizeof got;
  EXPECT_EQ(RegQueryValueEx(k, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  // Roots are separate stores; subkeys enumerate; a key with subkeys is not deleted.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vendor\\App", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &k), ERROR_SUCCESS);
  nameLen = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(k, 0, name, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Vendor");
  EXPECT_EQ(RegDeleteKey(k, "Vendor"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(k, "Vendor\\App"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(k, "Vendor"), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
  unsetenv("QAPT_REGISTRY_DIR");
}
