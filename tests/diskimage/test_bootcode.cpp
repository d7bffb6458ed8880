// The built-in boot programs: the fixed fields every program must carry, the messages and
// file names their code uses, and that the committed bytes are what the sources assemble to.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "diskimage/loadercode.h"
#include "tests/diskimage/di_harness.h"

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
  testsupport::TestFolder folder{"qapt-bootcode"};
  const std::string out = folder.Path("bootcode.inc");
  ASSERT_EQ(std::system((src + "/diskimage/boot/make_bootcode.sh " + out).c_str()), 0);
  auto read = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  const std::string built = read(out);
  EXPECT_FALSE(built.empty());
  EXPECT_EQ(built, read(src + "/diskimage/bootcode.inc"));
}

// Boots a card made by the library in an emulator: the MBR program starts the active partition,
// whose boot sector loads the template's system file; the system file here is a small program
// that writes a marker to the emulator's debug port and ends the emulator.
class BootedCard : public ditest::DiskTest {};

TEST_F(BootedCard, CardsBootIntoTheirSystemFile) {
  if (std::system("command -v qemu-system-i386 >/dev/null 2>&1") != 0) GTEST_SKIP() << "qemu is not installed";
  // push cs / pop ds / mov si,msg / mov dx,0E9h / print the text at msg / out 0F4h,21h / hlt
  const unsigned char program[] = {0x0e, 0x1f, 0xbe, 0x17, 0x00, 0xba, 0xe9, 0x00, 0xac, 0x84, 0xc0, 0x74,
                                   0x03, 0xee, 0xeb, 0xf8, 0xba, 0xf4, 0x00, 0xb0, 0x21, 0xee, 0xf4};
  struct TCase {
    int t;
    std::vector<std::string> files;  // the first one is started
    ULONGLONG size;
  };
  const TCase cases[] = {
      {1, {"IO.SYS", "MSDOS.SYS"}, 8 << 20},
      {2, {"BOOTROM.SYS"}, 40 << 20},
      {3, {"NTLDR"}, 8 << 20},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.t);
    const ditest::fs::path raw = dir / ("card" + std::to_string(c.t) + ".img");
    ASSERT_EQ(ditest::Sh("truncate -s " + std::to_string(c.size) + " '" + raw.string() + "'").status, 0);
    setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
    ASSERT_EQ(f.DI_CreateDiskImage(0, TRUE, static_cast<DWORD>(c.size), 0, c.t), 0);
    for (const std::string& name : c.files) {
      std::string body(reinterpret_cast<const char*>(program), sizeof program);
      body += "booted " + name + std::string(1, '\0');
      body.resize(1500, '\0');  // more than one sector
      ditest::WriteBytes(dir / name, body);
      const std::u16string pc = ditest::W(ditest::Win(dir / name)), vol = ditest::W("\\" + name);
      ASSERT_EQ(f.DI_CopyFileToVolume(0, pc.c_str(), vol.c_str(), TRUE), 0) << name;
    }
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    const ditest::fs::path log = dir / "debug.txt";
    std::error_code ec;
    ditest::fs::remove(log, ec);
    const ditest::TRun r = ditest::Sh(
        "timeout 20 qemu-system-i386 -display none -no-reboot -nodefaults -m 16 -device isa-debug-exit,iobase=0xf4,iosize=4"
        " -debugcon file:" + log.string() + " -drive format=raw,if=ide,file=" + raw.string());
    EXPECT_EQ(r.status, 0x43) << r.out;  // the program's exit code 21h, as the emulator reports it
    EXPECT_EQ(ditest::ReadBytes(log), "booted " + c.files[0]);
  }
}

}  // namespace
