// The system's message texts of error codes: German, as a German system gives them, for every code
// the program can meet; a code without a text and a buffer too small are refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/hostutil.h"
#include "platform/paths.h"
#include "platform/types.h"
#include "platform/sysmessage.h"

namespace test_sysmessage {

namespace {

// Gives the message as FormatMessage wrote it, with its CR LF, or an empty string when the call
// returns 0. The string is built from the returned count and not up to the terminator, so a wrong
// count shows up as a wrong text. Nothing after the call sets the last error, which lets a test
// read GetLastError behind Text.
std::string Text(DWORD code) {
  char buffer[1024] = {};
  // No arguments are passed for inserts, so the flag to ignore them has to be set: a placeholder
  // in a text then stays as it stands.
  DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof buffer, nullptr);
  return n ? std::string(buffer, n) : std::string();
}

}  // namespace

TEST(SystemMessages, TheTextsAreGerman) {
  struct Case {
    DWORD code;
    const char* text;  // without the CR LF the text ends with
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "Das System kann die angegebene Datei nicht finden."},
      {ERROR_PATH_NOT_FOUND, "Das System kann den angegebenen Pfad nicht finden."},
      {ERROR_ACCESS_DENIED, "Zugriff verweigert"},
      {ERROR_INVALID_DATA, "Die Daten sind unzulässig."},
      {ERROR_WRITE_PROTECT, "Der Datenträger ist schreibgeschützt."},
      {ERROR_OUT_OF_PAPER, "Der Drucker hat kein Papier mehr."},
      {ERROR_SHARING_VIOLATION,
       "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird."},
      {ERROR_HANDLE_DISK_FULL, "Der Datenträger ist voll."},
      {ERROR_FILE_EXISTS, "Die Datei ist vorhanden."},
      {ERROR_INVALID_PARAMETER, "Falscher Parameter."},
      {ERROR_DISK_FULL, "Nicht genügend Speicherplatz auf dem Datenträger."},
      {ERROR_ALREADY_EXISTS, "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist."},
      {ERROR_FILE_CORRUPT, "Die Datei oder das Verzeichnis ist beschädigt und nicht lesbar."},
  };
  // The comparison is byte for byte over the whole text, so the umlauts must come in the encoding
  // this source file is written in, and the CR LF must be there exactly once.
  for (const Case& c : cases) EXPECT_EQ(Text(c.code), std::string(c.text) + "\r\n") << c.code;
}

// Every code the layer sets (its errno translation and its own codes) has a text, and none of the
// texts is the English one.
TEST(SystemMessages, EveryCodeTheProgramMeetsHasAGermanText) {
  // This list is kept by hand: a code the layer newly sets is tested once it is added here.
  const DWORD codes[] = {
      ERROR_INVALID_FUNCTION, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_TOO_MANY_OPEN_FILES,
      ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, ERROR_ARENA_TRASHED, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_DATA,
      ERROR_OUTOFMEMORY, ERROR_INVALID_DRIVE, ERROR_NOT_SAME_DEVICE_LAYER, ERROR_NO_MORE_FILES, ERROR_WRITE_PROTECT,
      ERROR_NOT_READY, ERROR_CRC, ERROR_BAD_LENGTH, ERROR_SEEK, ERROR_NOT_DOS_DISK, ERROR_SECTOR_NOT_FOUND,
      ERROR_OUT_OF_PAPER, ERROR_WRITE_FAULT, ERROR_READ_FAULT, ERROR_GEN_FAILURE, ERROR_SHARING_VIOLATION,
      ERROR_LOCK_VIOLATION, ERROR_HANDLE_EOF, ERROR_HANDLE_DISK_FULL, ERROR_NOT_SUPPORTED, ERROR_BAD_NETPATH,
      ERROR_FILE_EXISTS, ERROR_INVALID_PARAMETER, ERROR_BROKEN_PIPE, ERROR_OPEN_FAILED, ERROR_DISK_FULL,
      ERROR_CALL_NOT_IMPLEMENTED, ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_NAME, ERROR_MOD_NOT_FOUND,
      ERROR_PROC_NOT_FOUND, ERROR_DIR_NOT_EMPTY, ERROR_BAD_PATHNAME, ERROR_BUSY, ERROR_ALREADY_EXISTS,
      ERROR_FILENAME_EXCED_RANGE, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ERROR_DIRECTORY, ERROR_OPERATION_ABORTED,
      ERROR_INVALID_BLOCK_LENGTH, ERROR_IO_DEVICE, ERROR_CANCELLED, ERROR_INTERNAL_ERROR, ERROR_FILE_CORRUPT,
      ERROR_TIMEOUT, ERROR_CANT_RESOLVE_FILENAME_LAYER,
  };
  for (DWORD code : codes) {
    const std::string text = Text(code);
    // A text of CR LF alone has size 2 and fails here too. The check must end the test, because
    // substr below would throw on an empty text, where size() - 2 wraps round.
    ASSERT_GT(text.size(), 2u) << code << " has no text";
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << code;
    // The blanks belong to the fragments: " is " does not match the German "ist", and " not " does
    // not match a longer word that begins that way.
    for (const char* english : {"The ", " the ", " is ", " not ", "denied", "cannot", " file"})
      EXPECT_EQ(text.find(english), std::string::npos) << code << ": " << text;
  }
}

TEST(SystemMessages, UnknownCodesAndSmallBuffersAreRefused) {
  // Eight bytes cannot hold the text for this code, which has to give 0 and an error instead of a
  // shortened text.
  char small[8] = {};
  // Cleared first, so that the error read below comes from the call under test.
  SetLastError(0);
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // 4711 serves as a code without a text. Text turns the returned 0 into an empty string, and the
  // last error then tells this case from the small buffer.
  EXPECT_EQ(Text(4711), "");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

}  // namespace test_sysmessage
