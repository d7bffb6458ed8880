// What a path named as a list to read or as a folder to copy from is, and the text that says why
// it is none: every kind of the table of file kinds, and links to a sound file or folder, which
// count as what they name.
#include <gtest/gtest.h>

#include <string>

#include "core/ui/filetexts.h"
#include "tests/support/filekinds.h"
#include "tests/support/testfolder.h"

namespace test_filetexts {

using filekinds::TKind;

namespace {

std::string Win(const std::filesystem::path& p) {
  std::string w = "C:" + p.string();
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

}  // namespace

TEST(FileTexts, WhatStandsWhereAListOrAFolderIsNamed) {
  const struct {
    TKind kind;
    const char* notAFile;    // NotAFileText's cause; empty: FALSE
    const char* notAFolder;  // CheckFolderToRead's text after the folder's name; empty: TRUE
  } cases[] = {
      {TKind::kMissing, "", "\" existiert nicht."},
      {TKind::kEmpty, "", "\" kann nicht gelesen werden: es ist kein Verzeichnis, sondern eine Datei."},
      {TKind::kFolder, "sie ist keine Datei, sondern ein Verzeichnis", ""},
      {TKind::kDanglingLink, "",
       "\" kann nicht gelesen werden: die symbolische Verknüpfung verweist auf ein Ziel, das nicht vorhanden ist."},
      {TKind::kLinkLoop, "die symbolische Verknüpfung verweist im Kreis auf sich selbst",
       "\" kann nicht gelesen werden: die symbolische Verknüpfung verweist im Kreis auf sich selbst."},
      {TKind::kFifo, "sie ist keine Datei, sondern eine Pipe",
       "\" kann nicht gelesen werden: es ist kein Verzeichnis, sondern eine Pipe."},
      {TKind::kSocket, "sie ist keine Datei, sondern ein Socket",
       "\" kann nicht gelesen werden: es ist kein Verzeichnis, sondern ein Socket."},
      {TKind::kUnreadableFolder, "sie ist keine Datei, sondern ein Verzeichnis",
       "\" kann nicht gelesen werden: Zugriff verweigert."},
      {TKind::kLatin1Name, "", "\" kann nicht gelesen werden: es ist kein Verzeichnis, sondern eine Datei."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(filekinds::Name(c.kind));
    testsupport::TestFolder dir;
    const filekinds::TMade made = filekinds::Make(c.kind, std::filesystem::path(dir.Host()) / "x" / "l.xcl", "Stop\r\n", true);
    if (!made.skipped.empty()) continue;  // mode 000 is read by the administrator
    const std::string name = Win(made.path);
    // The name is shown with its bytes of no UTF-8 character escaped.
    const std::string shown = c.kind == TKind::kLatin1Name ? Win(made.path.parent_path()) + "\\caf\\xE9-l.xcl" : name;
    CString text;
    EXPECT_EQ(NotAFileText(name.c_str(), text) != FALSE, *c.notAFile != 0);
    if (*c.notAFile) EXPECT_EQ(std::string(text.GetString()), "Datei \"" + shown + "\" wird nicht gelesen: " + c.notAFile + ".");
    text.Empty();
    EXPECT_EQ(CheckFolderToRead(name.c_str(), text) != FALSE, *c.notAFolder == 0);
    if (*c.notAFolder) EXPECT_EQ(std::string(text.GetString()), "Das Verzeichnis \"" + shown + c.notAFolder);
  }
}

TEST(FileTexts, ALinkCountsAsWhatItNames) {
  testsupport::TestFolder dir;
  dir.Write("folder/a.txt", "a");
  dir.Write("list.xcl", "Stop\r\n");
  std::filesystem::create_symlink(dir.Path("folder"), dir.Path("to-folder"));
  std::filesystem::create_symlink(dir.Path("list.xcl"), dir.Path("to-list.xcl"));
  CString text;
  EXPECT_TRUE(CheckFolderToRead(dir.WinPath("to-folder"), text)) << text.GetString();
  EXPECT_TRUE(CheckFolderToRead(dir.WinPath("folder\\"), text)) << "a name ending in a separator";
  EXPECT_FALSE(NotAFileText(dir.WinPath("to-list.xcl"), text)) << text.GetString();
  EXPECT_TRUE(NotAFileText(dir.WinPath("to-folder"), text));
  EXPECT_FALSE(CheckFolderToRead(dir.WinPath("to-list.xcl"), text));
  EXPECT_NE(text.Find("es ist kein Verzeichnis, sondern eine Datei"), -1) << text.GetString();
}

}  // namespace test_filetexts
