// Opening files through the shell: a program runs as a process (its arguments split by the
// platform's rules, in the folder given); a plain document goes to the desktop viewer; a launcher
// file, a folder and a missing file are not opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win/commdlg.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

std::string Win(const fs::path& p) {
  std::string w = "C:" + p.string();
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ShellExecute, ProgramsRunDocumentsAreViewedOthersAreRefused) {
  testsupport::TestFolder folder{"qapt-shellexec"};
  const fs::path dir = folder.Host();
  fs::create_directories(dir / "work");
  {
    std::ofstream s(dir / "prog.sh");
    s << "#!/bin/sh\necho \"$1|$2|$(pwd)\" > out.txt\n";
  }
  chmod((dir / "prog.sh").c_str(), 0755);
  std::ofstream(dir / "doc.txt") << "text";
  std::ofstream(dir / "start.desktop") << "[Desktop Entry]\nExec=/bin/false\n";
  struct Case {
    const char* name;
    std::string file;
    INT_PTR expect;  // 0: above 32
  };
  const Case cases[] = {
      {"document", Win(dir / "doc.txt"), 33},
      {"quoted document", "\"" + Win(dir / "doc.txt") + "\"", 33},
      {"launcher file", Win(dir / "start.desktop"), 31},
      {"folder", Win(dir), 31},
      {"missing", Win(dir / "missing.txt"), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellExecute(nullptr, "open", c.file.c_str(), nullptr, nullptr, SW_SHOWNORMAL), c.expect) << c.name;
  INT_PTR r = ShellExecute(nullptr, "open", Win(dir / "prog.sh").c_str(), "\"a b\" c", Win(dir / "work").c_str(), SW_SHOWNORMAL);
  EXPECT_GT(r, 32);
  fs::path out = dir / "work" / "out.txt";
  for (int i = 0; i < 100 && Read(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Read(out), "a b|c|" + (dir / "work").string() + "\n");
}

}  // namespace
