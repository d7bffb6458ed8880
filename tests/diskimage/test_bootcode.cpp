// The built-in boot programs: the fixed fields every program must carry, the messages and
// file names their code uses, and that the committed bytes are what the sources assemble to.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "diskimage/loadercode.h"

namespace {

bool Contains(const std::vector<BYTE>& code, const std::string& text, bool terminated) {
  const std::string s(code.begin(), code.end());
  return s.find(terminated ? text + std::string(1, '\0') : text) != std::string::npos;
}

TEST(BootCode, MbrProgramFitsAndCarriesItsMessages) {
  std::vector<BYTE> mbr;
  GetBuiltinMbrProgram(&mbr);
  ASSERT_EQ(mbr.size(), 219u);
  for (const char* m : {"Invalid partition table", "Error loading operating system", "Missing operating system"})
    EXPECT_TRUE(Contains(mbr, m, true)) << m;
  EXPECT_EQ(mbr[0], 0xFA);  // real code, starting with interrupts off to set up the stack
}

TEST(BootCode, TemplatesCarryJumpOemNameSignatureAndTheirFiles) {
  struct TCase {
    int t;
    const char* oem;
    std::vector<std::string> files;
    std::u16string systemFile;
  };
  const TCase cases[] = {
      {1, "MSDOS5.0", {"IO      SYS", "MSDOS   SYS"}, u""},
      {2, "WINDRIVR", {"BOOTROM SYS"}, u""},
      {3, "WINNT4.0", {"NTLDR      "}, u"NTLDR"},
  };
  for (const TCase& c : cases) {
    std::vector<BYTE> s;
    std::u16string sys = u"x";
    ASSERT_TRUE(GetBuiltinBootTemplate(c.t, &s, &sys));
    ASSERT_EQ(s.size(), 512u);
    EXPECT_EQ(s[0], 0xEB);
    EXPECT_EQ(s[1], 0x3C);
    EXPECT_EQ(s[2], 0x90);
    EXPECT_EQ(std::string(s.begin() + 3, s.begin() + 11), c.oem);
    EXPECT_EQ(s[510], 0x55);
    EXPECT_EQ(s[511], 0xAA);
    // The parameter block area is left to the formatter; the code starts behind it.
    EXPECT_EQ(std::string(s.begin() + 11, s.begin() + 62), std::string(51, '\0')) << c.t;
    EXPECT_NE(s[62], 0) << c.t;
    for (const std::string& f : c.files) EXPECT_TRUE(Contains(s, f, false)) << c.t << " " << f;
    EXPECT_EQ(sys, c.systemFile);
  }
  std::vector<BYTE> s;
  std::u16string sys;
  EXPECT_FALSE(GetBuiltinBootTemplate(4, &s, &sys));
}

TEST(BootCode, CommittedBytesAreTheAssembledSources) {
  if (std::system("command -v nasm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nasm is not installed";
  const std::string src = PROJECT_SOURCE_DIR;
  char tmpl[] = "/tmp/bootcodeXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = std::string(tmpl) + "/bootcode.inc";
  ASSERT_EQ(std::system((src + "/diskimage/boot/make_bootcode.sh " + out).c_str()), 0);
  auto read = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  const std::string built = read(out);
  EXPECT_FALSE(built.empty());
  EXPECT_EQ(built, read(src + "/diskimage/bootcode.inc"));
  std::remove(out.c_str());
  std::remove(tmpl);
}

}  // namespace
