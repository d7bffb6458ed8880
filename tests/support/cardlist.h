// The command list the card end-to-end tests make cards from: an update file of target 5 with its
// image, module, system and files sections and a SysRom module, two application modules, and a
// user folder; and what each volume of a card generated from it holds.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/compactflash/updatebuilder.h"
#include "tests/support/hostcards.h"

namespace hostcards {

class TCardList {
protected:
  // Writes jt801sys.qv, app1.qv, app2.qv and os.xcl (the three Download lines) into os, and the
  // user folder.
  void WriteCardList(const fs::path& os, const fs::path& user) {
    using namespace updtest;
    image = Text(Pattern(20000, 9));
    sysRom = Text(Module("SR", 700, 0x11));
    rpsModule = Text(Module("RM", 400, 0x22));
    systemFile = Text(Pattern(1500, 4));
    filesFile = "[cfg]\r\nx=1\r\n";
    app1 = Text(Module("APP1", 3000, 0x31));
    app2 = Text(Module("APP2", 5000, 0x32));
    Put(os / "jt801sys.qv",
        Text(UpdateFile({VersionSection("V2.90", "/boot.img", "C:\\RPS", "C:\\SYS"), ImageSection(Data(image)),
                         ModuleRecords("/QvmSection", {{"rm.qv", Data(rpsModule)}}),
                         ModuleRecords("/SysRomSection", {{"sr.qv", Data(sysRom)}}),
                         SystemSection({{"s.bin", Data(systemFile)}}),
                         FilesSection("C:\\CFG", {{"c.ini", Data(filesFile)}})})));
    Put(os / "app1.qv", app1);
    Put(os / "app2.qv", app2);
    Put(os / "os.xcl",
        "Download \"jt801sys.qv\", \"SYSROM\"\r\nDownload \"app1.qv\", \"ROM\"\r\nDownload \"app2.qv\", \"ROM\"\r\n");
    Put(user / "readme.txt", "user partition\r\n");
    Put(user / "docs" / "manual.pdf", Text(Pattern(70000, 5)));
    Put(user / "docs" / "deep" / "n.dat", "n");
  }

  // A module tree as the generation writes it: a marker per memory folder, the update file's
  // SysRom module first, then the list's modules, numbered from 3.
  TTree GeneratedModuleTree() const {
    TTree t;
    for (const char* memory : {"USERROM", "SYSROM", "PERMMEM", "REMMEM", "USERRAM"})
      t[std::string(memory) + "/LOGFILE.TXT"] = "C";
    t["SYSROM/00000003.qv"] = sysRom;
    t["USERROM/00000004.qv"] = app1;
    t["USERROM/00000005.qv"] = app2;
    return t;
  }

  // SYSTEM, DATA1, DATA2 and USER of a card generated from os.xcl with the user folder.
  std::vector<TTree> ExpectedVolumes(const fs::path& bootRom, const fs::path& user) const {
    TTree system = {{"boot.img", image}, {"RPS/rm.qv", rpsModule}, {"SYS/s.bin", systemFile}, {"CFG/c.ini", filesFile}};
    std::ifstream in(bootRom, std::ios::binary);
    system["bootrom.sys"].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto under = [](const std::string& top, const TTree& t) {
      TTree r;
      for (const auto& [name, content] : t) r[top + "/" + name] = content;
      return r;
    };
    return {system, under("RPSHD", GeneratedModuleTree()), under("RPSHDS", GeneratedModuleTree()), TreeOf(user)};
  }

  std::string image, sysRom, rpsModule, systemFile, filesFile, app1, app2;

private:
  static std::string Text(const updtest::Bytes& b) { return std::string(b.begin(), b.end()); }
  static updtest::Bytes Data(const std::string& s) { return updtest::Bytes(s.begin(), s.end()); }
  static void Put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
  }
};

}  // namespace hostcards
