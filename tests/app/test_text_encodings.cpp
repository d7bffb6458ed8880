// Text files written on Windows (code page 1252) and in UTF-8, of every kind the program reads:
// each reads as its UTF-8 text, and a file the program rewrites keeps its bytes where nothing
// changed. Then a silent run of a 1252 list, whose log is UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/qaptransfer.h"
#include "core/settings.h"
#include "engine/commands/variablecmds.h"
#include "engine/run/ilmanager.h"
#include "generators/hardwarelist.h"
#include "tests/app/run_program.h"

namespace test_text_encodings {

using namespace apptest;

namespace {

// "Prüfung" and "Größe" in UTF-8 (the program's own text).
const std::string kPruefung = "Pr\xC3\xBC" "fung";
// The literal is split before the "e" because a hex escape takes every hex digit that follows:
// "\x9Fe" would be read as one escape, too large for a char.
const std::string kGroesse = "Gr\xC3\xB6\xC3\x9F" "e";

// One row per encoding. The tests write pruefung and groesse into files as raw bytes and compare
// what the program read with kPruefung and kGroesse.
struct Encoding {
  const char* name;
  std::string pruefung, groesse;  // the words in the file's encoding
};
// The umlauts and the sharp s take two bytes each in UTF-8 and one in 1252, so "Größe" is 7 bytes
// in the first row and 5 in the second. The Include block below picks "the other encoding" by
// address and counts on exactly two rows.
const Encoding kEncodings[] = {
    {"UTF-8", kPruefung, kGroesse},
    {"1252", "Pr\xFC" "fung", "Gr\xF6\xDF" "e"},
};

// Members are initialised in the order they are declared: t must come first, since doc and view
// are taken from it, and doc before view, since opening the document comes before the view is
// asked for. The static_casts hold because the factories create exactly these classes.
struct DocFixture {
  CSingleDocTemplate t{129, []() -> CDocument* { return new CQAPTransferDoc(); },
                       []() -> CFrameWnd* { return new CMainFrame(); },
                       []() -> CView* { return new CQAPTransferView(); }};
  CQAPTransferDoc* doc = static_cast<CQAPTransferDoc*>(t.OpenDocumentFile(nullptr));
  CQAPTransferView* view = static_cast<CQAPTransferView*>(t.GetView());
};

// Copies the rows into a vector so that EXPECT_EQ compares them all at once and prints both sides
// when they differ.
std::vector<std::string> Strings(const CStringArray& a) {
  std::vector<std::string> v;
  for (int i = 0; i < a.GetSize(); ++i) v.push_back(a[i].str());
  return v;
}

TEST(TextEncodings, EveryKindOfFileReadsItsTextAndARewriteKeepsItsBytes) {
  for (const Encoding& e : kEncodings) {
    SCOPED_TRACE(e.name);
    ProgramFolder f;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Copied because the pointer from getenv may no longer be valid after setenv. An unset
    // variable becomes the empty string, which the end of the loop turns back into unset.
    const std::string savedConfig = config ? config : "";
    setenv("XDG_CONFIG_HOME", (f.root / "cfg").c_str(), 1);

    {
      SCOPED_TRACE("a command list opened and saved in the window");
      // The second CRLF at the end closes an empty third line, hence the "" row expected below;
      // saving has to bring that line back too.
      const std::string bytes = "Message \"" + e.pruefung + "\"\r\nRemark \"" + e.groesse + "\"\r\n\r\n";
      WriteText(f.Work() / "l.xcl", bytes);
      DocFixture d;
      const CString path = f.WindowsForm(f.Work() / "l.xcl").c_str();
      ASSERT_TRUE(d.doc->OnOpenDocument(path));
      EXPECT_EQ(Strings(d.view->m_Lines),
                (std::vector<std::string>{"Message \"" + kPruefung + "\"", "Remark \"" + kGroesse + "\"", ""}));
      ASSERT_TRUE(d.doc->OnSaveDocument(path));
      EXPECT_EQ(ReadText(f.Work() / "l.xcl"), bytes);
      // A changed row is written in the list's encoding, the others stay as they were.
      d.view->m_Lines.SetAt(1, "Remark \"" + kPruefung + "\"");
      ASSERT_TRUE(d.doc->OnSaveDocument(path));
      // The new row went in as UTF-8 and must come out in the file's encoding: for 1252 the two
      // bytes C3 BC are written as the single byte FC.
      EXPECT_EQ(ReadText(f.Work() / "l.xcl"),
                "Message \"" + e.pruefung + "\"\r\nRemark \"" + e.pruefung + "\"\r\n\r\n");
    }
    {
      SCOPED_TRACE("a command list with an Include of the other encoding, run");
      // Comparing addresses works because e is a reference into kEncodings; a copy of the row
      // would never match.
      const Encoding& other = &e == &kEncodings[0] ? kEncodings[1] : kEncodings[0];
      WriteText(f.Work() / "top.xcl", "Remark \"" + e.pruefung + "\"\r\nInclude \"inc.xcl\"\r\n");
      // The included file differs from the outer one in encoding and also in its line end, a bare
      // LF, so neither can be carried over from the list that includes it.
      WriteText(f.Work() / "inc.xcl", "Remark \"" + other.groesse + "\"\n");
      CILManager m;
      m.LoadCommandFile(f.WindowsForm(f.Work() / "top.xcl").c_str(), f.WindowsForm(f.Work()).c_str(), XCL_LOAD_RUN);
      const std::string top = f.WindowsForm(f.Work() / "top.xcl"), inc = f.WindowsForm(f.Work() / "inc.xcl");
      // The Include line itself is not among the run lines: the start marker, lines and end marker
      // of inc.xcl stand in its place, inside the markers of top.xcl.
      EXPECT_EQ(Strings(m.GetRunLines()),
                (std::vector<std::string>{"@START@ \"" + top + "\"", "Remark \"" + kPruefung + "\"",
                                          "@START@ \"" + inc + "\"", "Remark \"" + kGroesse + "\"",
                                          "@END@ \"" + inc + "\"", "@END@ \"" + top + "\""}));
    }
    {
      SCOPED_TRACE("the program's settings file");
      const fs::path ini = f.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini";
      fs::create_directories(ini.parent_path());
      // The comment line holds a word in the file's encoding that belongs to no option, so a
      // rewrite keeps it only if it leaves foreign lines alone byte for byte.
      const std::string bytes = "; " + e.groesse + "\r\n[OptionsGeneral]\r\nCreateLogFile=1\r\nLogFileName=C:\\" +
                                e.pruefung + ".log\r\nOverwriteLogFile=0\r\nTimeOut=5\r\nRetryTime=2\r\n"
                                "OnErrorBreak=1\r\nStripLibraryInfo=0\r\n";
      WriteText(ini, bytes);
      CSettingsStore store;
      TOptionsGeneral options;
      store.ReadOptionsGeneral(options);
      EXPECT_EQ(std::string(options.LogFileName), "C:\\" + kPruefung + ".log");
      EXPECT_EQ(options.TimeOut, 5);
      ASSERT_TRUE(store.WriteOptionsGeneral(options));
      EXPECT_EQ(ReadText(ini), bytes);
      options.TimeOut = 6;
      ASSERT_TRUE(store.WriteOptionsGeneral(options));
      std::string changed = bytes;
      // 9 is the length of "TimeOut=5"; only the digit differs, so every other byte of the file
      // must survive the write.
      changed.replace(changed.find("TimeOut=5"), 9, "TimeOut=6");
      EXPECT_EQ(ReadText(ini), changed);
    }
    {
      SCOPED_TRACE("hardware-configuration files and the hardware list made of them");
      fs::create_directories(f.Work() / "hw");
      WriteText(f.Work() / "hw" / "a.hwc", "longname: " + e.pruefung + "\r\nmodno: 12\r\nfamily: 7989\r\n");
      CHardwareList list;
      const std::string out = f.WindowsForm(f.Work() / "HWList.txt");
      list.Generate(f.WindowsForm(f.Work() / "hw").c_str(), out.c_str());
      // The generated list is UTF-8 whichever encoding a.hwc had; the 12 is its modno.
      EXPECT_EQ(ReadText(f.Work() / "HWList.txt"), kPruefung + ", 0, 12, -1, 0, 0, 0\r\n");
      // Overwrites the generated list with module 13 in the encoding under test, so the name found
      // after Load can only come from this text.
      WriteText(f.Work() / "HWList.txt", e.groesse + ", 0, 13, -1, 0, 0, 0\r\n");
      list.Load(out.c_str());
      EXPECT_EQ(std::string(list.GetNameByModuleNumber(13).GetString()), kGroesse);
    }
    {
      SCOPED_TRACE("a variable template");
      WriteText(f.Work() / "vars.txt", "Name, GLOBAL, STRING, \"" + e.pruefung + "\"\r\n");
      CString value;
      EXPECT_EQ(ReadVariableValueFromFile(f.WindowsForm(f.Work() / "vars.txt").c_str(), "Name", "STRING", value), 1);
      EXPECT_EQ(value.str(), kPruefung);
    }
    if (savedConfig.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  }
}

// A list written on Windows, run silently: the log is UTF-8 and shows the umlauts, of the lines
// and of a value set by SetVar and put into a line by its placeholder.
TEST(TextEncodings, ASilentRunOfA1252ListLogsUtf8) {
  ProgramFolder f;
  const fs::path list = f.Work() / "w.xcl", log = f.Work() / "w.log";
  // The start marker is row 1 of the log, so these lines are rows 2, 3 and 4. Row 4 is expected
  // with <Ort> already replaced by the value from row 3.
  WriteText(list, "Remark \"Pr\xFC" "fung\"\r\nSetVar \"Ort\", \"Gr\xF6\xDF" "e\"\r\nRemark \"<Ort> \xC4\xD6\xDC\"\r\n");
  RunResult r = f.Run({"-silent", list.string(), log.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string text = ReadText(log);
  EXPECT_NE(text.find("2: Remark \"" + kPruefung + "\"\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("4: Remark \"" + kGroesse + " \xC3\x84\xC3\x96\xC3\x9C\"\r\n"), std::string::npos) << text;
  // These are the 1252 bytes of ü, ö, ß, Ä, Ö and Ü. In UTF-8 the same letters are C3 followed by
  // BC, B6, 9F, 84, 96 or 9C, so a hit means that a byte was copied unconverted.
  EXPECT_EQ(text.find_first_of("\xFC\xF6\xDF\xC4\xD6\xDC"), std::string::npos)
      << "no byte of the list's code page in the log: " << text;
}

// Lone CR line ends, a NUL inside a line and a line that starts with a TAB, each run silently
// (the first output row is the list's start marker).
TEST(TextEncodings, ALoneCrEndsALineANulIsASyntaxErrorATabStays) {
  struct Case {
    const char* name;
    // A std::string and not a char pointer, because one case holds a NUL, at which a C string
    // would end.
    std::string list;
    bool succeeds;
    std::vector<std::string> logged;  // in this order
  } cases[] = {
      {"every line of a list with lone CR ends runs", "Remark \"a\"\rRemark \"b\"\rRemark \"c\"\r", true,
       {"2: Remark \"a\"\r\n", "3: Remark \"b\"\r\n", "4: Remark \"c\"\r\n"}},
      {"a line holding a NUL is a syntax error that names it", std::string("Remark \"a\"\r\nMessage \"a") + '\0' + "b\"\r\n",
       false, {"3: Message \"a\\x00b\"\r\n", "Syntax-Fehler in der Kommandozeile: \"Message \"a\\x00b\"\"\r\n"}},
      {"a TAB stays a TAB in the row and in the %1 value", "\tRemark \"t\"\r\n", false,
       {"2: \tRemark \"t\"\r\n", "Unbekannter Befehl: \"\tRemark \"t\"\"\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder f;
    const fs::path list = f.Work() / "odd.xcl", log = f.Work() / "odd.log";
    WriteText(list, c.list);
    RunResult r = f.Run({"-silent", list.string(), log.string()});
    EXPECT_EQ(r.status == 0, c.succeeds) << r.err;
    const std::string text = ReadText(log);
    size_t at = 0;
    for (const std::string& want : c.logged) {
      // The search goes on from the start of the previous match, which enforces the order. Two
      // equal entries in a row would both be met by one place in the log.
      at = text.find(want, at);
      // Has to stop the test here: with npos as the next start, every later search would fail as
      // well and hide the first missing text.
      ASSERT_NE(at, std::string::npos) << want << " in " << text;
    }
    // Looks for the four characters \x09, not for a TAB: a NUL is logged in that escaped form, as
    // \x00 above, but a TAB must not be.
    EXPECT_EQ(text.find("\\x09"), std::string::npos) << text;
  }
}

}  // namespace

}  // namespace test_text_encodings
