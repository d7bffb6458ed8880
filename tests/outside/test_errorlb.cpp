// The error-logbook library as the program uses it: loaded by its Windows file name from the binary
// folder, its one function called with the logbook bytes, the language and the output file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "outside/errorlb/errorlb.h"
#include "platform/dynlib.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

// Shifting fixes the order at lowest byte first whatever the host's byte order: 4711 (0x1267)
// becomes 67 12 00 00. The string is sized up front, so zero bytes count as data.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The count is written as given and never checked against what follows, which lets a test announce
// more entries than it supplies.
std::string Header(uint32_t count) { return "QLB1" + Le32(count); }

// An entry is 14 fixed bytes (three 32-bit values, class, text length) followed by the text. The
// length has a single byte, so keep texts to 255 bytes; 256 would be stored as 0.
std::string Entry(uint32_t stamp, uint32_t error, uint32_t info, uint8_t cls, const std::string& text) {
  return Le32(stamp) + Le32(error) + Le32(info) + std::string(1, static_cast<char>(cls)) +
         std::string(1, static_cast<char>(text.size())) + text;
}

// Binary mode keeps each \r\n as it is on disk. A file that cannot be opened reads as an empty
// string, the same as an empty file.
std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Needs an absolute path, since the drive is simply put in front: /tmp/a.txt becomes C:\tmp\a.txt.
std::string WinForm(const fs::path& p) {
  std::string w = "C:" + p.string();
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

class ErrorLogBookLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    // The backslash literal and the macro are joined at compile time, so ERRORLB_LIBRARY_NAME has
    // to be a string literal.
    std::string library = WinForm(fs::path(PROJECT_BINARY_DIR) / "bin") + "\\" ERRORLB_LIBRARY_NAME;
    module = ::LoadLibrary(library.c_str());
    ASSERT_NE(module, nullptr) << library << ": " << ::GetLastLoaderError();
    read = reinterpret_cast<PFN_ReadLogBook>(::GetProcAddress(module, ERRORLB_FUNCTION_NAME));
    ASSERT_NE(read, nullptr);
  }
  void TearDown() override {
    // Runs even when an assertion in SetUp failed, in which case the module may still be null.
    if (module) ::FreeLibrary(module);
  }
  // Empty data is passed as a null pointer with size 0. The converted path is a temporary that
  // lives until the call returns, so the function gets a valid pointer for the call only.
  int Run(const std::string& data, const char* language, const fs::path& out) {
    return read(data.empty() ? nullptr : reinterpret_cast<const BYTE*>(data.data()), language,
                static_cast<DWORD>(data.size()), WinForm(out).c_str());
  }
  HMODULE module = nullptr;
  PFN_ReadLogBook read = nullptr;
  // Must stay declared before folder, whose initializer calls Host() on it.
  testsupport::TestFolder m_folder{"qapt-errorlb"};
  fs::path folder{m_folder.Host()};
};

const char* kColumns = "No.   Date        Time      Class          Error       Info        Text\r\n";

struct TextCase {
  const char* name;
  std::string data;
  int result;
  std::string text;  // the whole file after the title line
};

TEST_F(ErrorLogBookLibrary, WritesEachLogbookAsItsText) {
  // 1709647331 is 2024-03-05 14:02:11 in UTC, so the expected text allows no shift to local time.
  // The second entry's empty text also shows that its row ends right after the info value, without
  // padding.
  const std::string twoEntries = Header(2) + Entry(1709647331, 4711, 0x2A, 2, "Temperature too high") +
                                 Entry(0, 17, 0xFFFFFFFF, 1, "");
  // Stamps are unsigned: 4294967295 must give 2106, not a moment before 1970. Class 9 has no name
  // and appears as its number. Invalid UTF-8 costs one question mark per byte, so ED A0 80 gives
  // three, while valid ü and € survive. The ü literal is split from "ber" because b would
  // otherwise extend the hex escape. The cut text keeps 17 bytes, the 14 fixed ones plus 3 of 6
  // characters, and the partial header has 13, one too few; neither entry gets a row.
  const TextCase cases[] = {
      {"simulator default", Header(0), 0, "Entries: 0\r\n\r\nThe logbook is empty.\r\n"},
      {"two entries", twoEntries, 0,
       std::string("Entries: 2\r\n\r\n") + kColumns +
           "1     2024-03-05  14:02:11  Error          4711        0x0000002A  Temperature too high\r\n"
           "2     1970-01-01  00:00:00  Warning        17          0xFFFFFFFF\r\n"},
      {"dates at the ends of the range and a leap day",
       Header(3) + Entry(951782400, 1, 0, 0, "a") + Entry(4294967295u, 2, 0, 3, "b") + Entry(86399, 3, 0, 9, "c"),
       0,
       std::string("Entries: 3\r\n\r\n") + kColumns +
           "1     2000-02-29  00:00:00  Info           1           0x00000000  a\r\n"
           "2     2106-02-07  06:28:15  Fatal          2           0x00000000  b\r\n"
           "3     1970-01-01  23:59:59  Class 9        3           0x00000000  c\r\n"},
      {"control characters and broken UTF-8 become question marks",
       Header(1) + Entry(0, 5, 0, 2, "\xC3\xBC" "ber\r\nhitzt\xFF\xC3(\xED\xA0\x80\xE2\x82\xAC"), 0,
       std::string("Entries: 1\r\n\r\n") + kColumns +
           "1     1970-01-01  00:00:00  Error          5           0x00000000  \xC3\xBC" "ber??hitzt??" "(???\xE2\x82\xAC\r\n"},
      {"no data", "", ERRORLB_E_NOLOGBOOK, "\r\nThe data is no error logbook (0 bytes).\r\n"},
      {"shorter than the header", "QLB1\x01", ERRORLB_E_NOLOGBOOK, "\r\nThe data is no error logbook (5 bytes).\r\n"},
      {"wrong signature", "QLB2" + Le32(0), ERRORLB_E_NOLOGBOOK, "\r\nThe data is no error logbook (8 bytes).\r\n"},
      {"a count no data can hold", Header(0xFFFFFFFFu) + Entry(0, 1, 2, 2, "x"), ERRORLB_E_TRUNCATED,
       std::string("Entries: 4294967295\r\n\r\n") + kColumns +
           "1     1970-01-01  00:00:00  Error          1           0x00000002  x\r\n"
           "\r\nThe logbook data is damaged: 1 of 4294967295 entries could be read.\r\n"},
      {"a text longer than the data", Header(1) + Entry(0, 1, 0, 2, "abcdef").substr(0, 17), ERRORLB_E_TRUNCATED,
       std::string("Entries: 1\r\n\r\n") + kColumns + "\r\nThe logbook data is damaged: 0 of 1 entries could be read.\r\n"},
      {"a partial entry header", Header(1) + std::string(13, '\0'), ERRORLB_E_TRUNCATED,
       std::string("Entries: 1\r\n\r\n") + kColumns + "\r\nThe logbook data is damaged: 0 of 1 entries could be read.\r\n"},
      {"bytes after the last entry", Header(0) + "zz", ERRORLB_E_TRAILING,
       "Entries: 0\r\n\r\n\r\n2 bytes after the last entry were not read.\r\n"},
  };
  for (const TextCase& c : cases) {
    // All cases write to the same file, so each one must also replace the text of the case before
    // it.
    fs::path out = folder / "logbook.txt";
    EXPECT_EQ(Run(c.data, nullptr, out), c.result) << c.name;
    // The title is expected for rejected data too: an error result still leaves a file that
    // explains it.
    EXPECT_EQ(ReadHost(out), "Error logbook\r\n" + c.text) << c.name;
  }
}

TEST_F(ErrorLogBookLibrary, GermanTextsForDt) {
  fs::path out = folder / "lb.txt";
  std::string data = Header(2) + Entry(1709647331, 4711, 0x2A, 1, "Temperatur zu hoch") + Entry(0, 1, 0, 3, "");
  EXPECT_EQ(Run(data, "dt", out), 0);
  EXPECT_EQ(ReadHost(out),
            "Fehlerlogbuch\r\nEinträge: 2\r\n\r\n"
            "Nr.   Datum       Uhrzeit   Klasse         Fehler      Info        Text\r\n"
            "1     2024-03-05  14:02:11  Warnung        4711        0x0000002A  Temperatur zu hoch\r\n"
            "2     1970-01-01  00:00:00  Schwerwiegend  1           0x00000000\r\n");
  // The header announces one entry and no bytes follow, hence 0 of 1.
  EXPECT_EQ(Run(Header(1), "dt", out), ERRORLB_E_TRUNCATED);
  EXPECT_NE(ReadHost(out).find("Die Logbuchdaten sind beschädigt: 0 von 1 Einträgen konnten gelesen werden.\r\n"),
            std::string::npos);
  // Any other language text gives the English file.
  EXPECT_EQ(Run(Header(0), "en", out), 0);
  // rfind with position 0 can match only at the start, so this tests the prefix alone.
  EXPECT_EQ(ReadHost(out).rfind("Error logbook\r\n", 0), 0u);
}

TEST_F(ErrorLogBookLibrary, AFileThatCannotBeWrittenIsLeftAsItWas) {
  // A write-protected file keeps its content; a missing folder gets nothing.
  fs::path locked = folder / "locked.txt";
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // mode changes.
  std::ofstream(locked, std::ios::binary) << "old";
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  EXPECT_EQ(Run(Header(0), nullptr, locked), ERRORLB_E_WRITE);
  EXPECT_EQ(ReadHost(locked), "old");
  // A malformed logbook that cannot be written is still a write failure.
  EXPECT_EQ(Run("junk", nullptr, locked), ERRORLB_E_WRITE);
  EXPECT_EQ(Run(Header(0), nullptr, folder / "missing" / "lb.txt"), ERRORLB_E_WRITE);
  EXPECT_FALSE(fs::exists(folder / "missing"));
  // No file name: nothing to write.
  EXPECT_EQ(read(reinterpret_cast<const BYTE*>("QLB1\0\0\0\0"), nullptr, 8, nullptr), ERRORLB_E_ARGUMENT);
  EXPECT_EQ(read(reinterpret_cast<const BYTE*>("QLB1\0\0\0\0"), nullptr, 8, ""), ERRORLB_E_ARGUMENT);
  // A writable file is replaced whole, a longer old content leaves nothing behind.
  fs::path plain = folder / "plain.txt";
  std::ofstream(plain, std::ios::binary) << std::string(500, 'x');
  EXPECT_EQ(Run(Header(0), nullptr, plain), 0);
  EXPECT_EQ(ReadHost(plain), "Error logbook\r\nEntries: 0\r\n\r\nThe logbook is empty.\r\n");
  // Nothing but the output file is left in the folder.
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    (void)e;
    ++files;
  }
  // The two are locked.txt and plain.txt; a leftover temporary file would raise the count.
  EXPECT_EQ(files, 2);
}

}  // namespace
