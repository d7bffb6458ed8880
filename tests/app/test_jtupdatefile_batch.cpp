// End to end: the program as a process builds update files with JTUpdateFileGenerate through the
// tool stand-ins of its binary folder (CAN values read from the simulated controller), downloads
// the result, and fails each faulty line with its code while the old target stays whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "compactflash/jtupdatefile.h"
#include "core/qvfile.h"
#include "platform/paths.h"
#include "tests/app/run_program.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/support/hostcards.h"

namespace test_jtupdatefile_batch {

using namespace apptest;

namespace {

// The tests expect the first two xinfo values back in the generated file: 7 as node "07" and 250
// as baud "250000". The id expected there is 1598, the same as in the run without a controller, so
// it does not follow the third value.
const char* kStation = "[station S1]\nmatch = COM1\nxinfo = 7 250 65535\n";

std::string Str(const qvtest::Bytes& b) { return std::string(b.begin(), b.end()); }

using hostcards::Quote;

// The folder of the program run: the S-record base (15 characters before the dot, made by
// objcopy), three modules, the station with its XInfo block, private temporary and registry
// folders.
class UpdateFileRun : public ::testing::Test {
protected:
  // The steps build on one another: raw bytes, then S-records, then the image read back from them.
  // A failed ASSERT here makes gtest skip the test body, so no test runs on a half-made folder.
  void SetUp() override {
    fs::create_directories(f.root / "tmp");
    fs::create_directories(f.root / "reg");
    WriteText(f.root / "raw.bin", Str(updtest::Pattern(7000, 41)));
    ASSERT_EQ(Shell("objcopy -I binary -O srec --change-addresses 0x80000 " + Quote(f.root / "raw.bin") + " " +
                    Quote(f.Work() / "os_image_name15.s3")),
              0);
    // The expected image is taken from the S-record file itself, so it holds exactly what those
    // records carry. Binary output starts at the lowest address used, so the 0x80000 offset adds
    // no padding in front.
    ASSERT_EQ(Shell("objcopy -I srec -O binary " + Quote(f.Work() / "os_image_name15.s3") + " " +
                    Quote(f.root / "image.bin")),
              0);
    // m[3] is the letter that tells the names apart, so modA passes 65, modB 66 and modC 67.
    // Modules with different values let the tree comparison notice one taken for another.
    for (const char* m : {"modA", "modB", "modC"})
      WriteText(f.Work() / (std::string(m) + ".qv"), Str(updtest::Module(m, 100, static_cast<uint8_t>(m[3]))));
    WriteText(f.root / "stations.txt", kStation);
  }
  // TMPDIR points into the test's own folder because ScratchLeft and Unpack look for the program's
  // scratch folder there. With the system's temporary folder, both would miss it.
  std::vector<std::string> Env() const {
    return {"QAPCOM_STATION_FILE=" + (f.root / "stations.txt").string(), "TMPDIR=" + (f.root / "tmp").string(),
            "QAPT_REGISTRY_DIR=" + (f.root / "reg").string()};
  }
  // Writes the list to l.xcl and runs it silently, with the log in l.log. Both names are the same
  // for each call, so a test that runs several lists must read the log before the next run. Extra
  // options go in front of the two paths, which stay last.
  RunResult RunList(const std::string& list, const std::vector<std::string>& extraEnv = {},
                    const std::vector<std::string>& extraArgs = {}) const {
    WriteText(f.Work() / "l.xcl", list);
    std::vector<std::string> env = Env();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> args = {"-silent"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back((f.Work() / "l.xcl").string());
    args.push_back((f.Work() / "l.log").string());
    return f.Run(args, env);
  }
  // Counts only names that begin with "QAPTransfer_", so other entries in the temporary folder do
  // not matter.
  bool ScratchLeft() const {
    for (auto& e : fs::directory_iterator(f.root / "tmp"))
      if (e.path().filename().string().rfind("QAPTransfer_", 0) == 0) return true;
    return false;
  }
  // Unpacks an update file with the reader: image, modules, system files, SysRom modules and the
  // files sections each into a folder of their own; the scratch folder in SYSGEN.TXT masked.
  void Unpack(const fs::path& file, const fs::path& out) const {
    // These are the folder names Stage creates too; a section that yields nothing still leaves its
    // empty folder on both sides of the diff.
    for (const char* d : {"image", "modules", "system", "sysrom", "files"}) fs::create_directories(out / d);
    CJTUpdateFile reader;
    // A failed ASSERT leaves only this helper. The calling test goes on, and its tree comparison
    // then fails as well.
    ASSERT_TRUE(reader.Open(HostToWindowsPath(file.string().c_str()))) << file;
    auto win = [&](const char* d) { return HostToWindowsPath((out / d).string().c_str()); };
    CStringArray names;
    reader.ExtractImage(win("image"));
    reader.ExtractModuleSection(win("modules"));
    reader.ExtractSystemSection(win("system"));
    reader.ExtractSysRomModules(win("sysrom"), names);
    reader.ExtractFiles(win("files"));
    EXPECT_FALSE(reader.HasFailed()) << reader.GetFailedPath().GetString();
    const fs::path record = out / "files" / "SYSGEN" / "SYSGEN.TXT";
    std::string text = ReadText(record);
    const std::string prefix = "workdir=" + (f.root / "tmp").string() + "/QAPTransfer_";
    // The prefix includes the private TMPDIR, so finding it also proves that the tool worked in a
    // scratch folder below it. The rest of the name is unknown here, so everything from "workdir="
    // up to the line's CR LF is replaced by the fixed text that Stage writes.
    const size_t at = text.find(prefix);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos) text.replace(at, text.find("\r\n", at) - at, "workdir=<SCRATCH>");
    WriteText(record, text);
  }
  // The tree an update file of these SysRom modules unpacks into.
  void Stage(const fs::path& out, const std::vector<std::string>& sysrom, const char* node, const char* id,
             const char* baud, const std::vector<std::string>& listed) const {
    // sysrom lists the modules the SysRom section holds now, listed those the system generator was
    // given. They differ once the section tool has replaced the section, because SYSGEN.TXT still
    // tells of the first build.
    const fs::path bin = fs::path(PROJECT_BINARY_DIR) / "bin";
    for (const char* d : {"image", "modules", "system", "sysrom", "files/SYSGEN"}) fs::create_directories(out / d);
    fs::copy_file(f.root / "image.bin", out / "image" / "jtos.img");
    // The module section: the CPU description as a module, through the module-file writer.
    CQVFile description;
    description.m_byModuleType = 38;
    description.SetName("CPUID");
    const std::string cpuid = ReadText(bin / "CPU-ID.LST");
    CQVSection* section = new CQVSection();
    section->LoadFromMemory(reinterpret_cast<const BYTE*>(cpuid.data()), 0, static_cast<DWORD>(cpuid.size()));
    description.AddSection(section);
    // Save writes to this path, so it must be set first and the modules folder must already exist.
    description.SetPath(HostToWindowsPath((out / "modules" / "cpuid.qv").string().c_str()));
    ASSERT_EQ(description.Save(), 0);
    for (const char* t : {"DTEXT.001", "DTEXT.049"}) fs::copy_file(bin / t, out / "system" / t);
    for (const auto& m : sysrom) fs::copy_file(f.Work() / m, out / "sysrom" / m);
    std::string record = "program=QVSYSGEN.EXE\r\nargv[1]=os_image.s3\r\n";
    // Numbering goes on after argv[1], and the module list takes a place only when there are
    // modules. With modules, node, id and baud are argv[3] to argv[5]; without, argv[2] to
    // argv[4].
    int n = 2;
    if (!listed.empty()) record += "argv[" + std::to_string(n++) + "]=/FMODLIST.LST\r\n";
    record += "argv[" + std::to_string(n++) + "]=/N0x" + node + "\r\n";
    record += "argv[" + std::to_string(n++) + "]=/I" + id + "\r\n";
    record += "argv[" + std::to_string(n++) + "]=/S" + baud + "\r\n";
    // The node text is hexadecimal and the record's node line decimal: "07" gives 7, and "10"
    // would give 16.
    record += "workdir=<SCRATCH>\r\nnode=" + std::to_string(std::strtol(node, nullptr, 16)) + "\r\nid=" + id +
              "\r\nbaud=" + baud + "\r\n";
    for (const auto& m : listed) record += "module=" + m + "\r\n";
    WriteText(out / "files" / "SYSGEN" / "SYSGEN.TXT", record);
  }
  void ExpectSameTree(const fs::path& staged, const fs::path& unpacked) const {
    // diff -r also reports files found on one side only. Its output goes beside the two trees, not
    // into them, so it cannot become a difference itself.
    const std::string command = "diff -r " + Quote(staged) + " " + Quote(unpacked) + " > " + Quote(f.root / "diff.txt");
    EXPECT_EQ(Shell(command), 0) << ReadText(f.root / "diff.txt");
  }

  ProgramFolder f;
};

TEST_F(UpdateFileRun, BuildsAddsInPlaceAndDownloads) {
  // The connection comes first because the three UPLOAD texts need a controller to read from. The
  // later lines start from an update file and give no CAN texts.
  const std::string list = std::string(kConnection) +
                           "JTUpdateFileGenerate \"os_image_name15.s3\", \"upd1.qv\", \"modA.qv|modB.qv\", "
                           "\"CANBaud=UPLOAD CANID=UPLOAD CANNode=UPLOAD\"\r\n"
                           "JTUpdateFileGenerate \"upd1.qv\", \"upd2.qv\", \"modC.qv\"\r\n"
                           "JTUpdateFileGenerate \"upd2.qv\", \"upd2.qv\", \"modA.qv\"\r\n"
                           "Download \"upd2.qv\", \"SYSROM\"\r\n"
                           "ModuleList \"modules.txt\"\r\n";
  // The second line's result is kept before the third changes it in place.
  WriteText(f.Work() / "l.xcl", list);
  RunResult r = RunList(list);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = MaskLog(ReadText(f.Work() / "l.log"), f.WindowsForm(f.Work()));
  // The whole log is compared with a stored one, so a change to the list above or to a log text
  // needs that file changed too.
  EXPECT_EQ(log, ReadText(fs::path(TEST_SOURCE_DIR) / "data" / "jtupdatefile.log"));
  EXPECT_FALSE(ScratchLeft());

  Unpack(f.Work() / "upd1.qv", f.root / "unpacked1");
  Stage(f.root / "staged1", {"modA.qv", "modB.qv"}, "07", "1598", "250000", {"modA.qv", "modB.qv"});
  ExpectSameTree(f.root / "staged1", f.root / "unpacked1");
  // The section tool replaced the SysRom section and kept everything else.
  Unpack(f.Work() / "upd2.qv", f.root / "unpacked2");
  // The SysRom section went from modA and modB to modC, then to modA alone. The record still lists
  // modA and modB, and node, id and baud stay those uploaded for upd1.qv.
  Stage(f.root / "staged2", {"modA.qv"}, "07", "1598", "250000", {"modA.qv", "modB.qv"});
  ExpectSameTree(f.root / "staged2", f.root / "unpacked2");
}

// The list has no connection line, so the expected node 00, id 1598 and baud 500000 cannot come
// from a controller.
TEST_F(UpdateFileRun, EmptyCanTextsTakeTheDefaultsWithoutAController) {
  RunResult r = RunList("JTUpdateFileGenerate \"os_image_name15.s3\", \"upd.qv\", \"modB.qv\"\r\n");
  EXPECT_EQ(r.status, 0) << r.err << ReadText(f.Work() / "l.log");
  Unpack(f.Work() / "upd.qv", f.root / "unpacked");
  Stage(f.root / "staged", {"modB.qv"}, "00", "1598", "500000", {"modB.qv"});
  ExpectSameTree(f.root / "staged", f.root / "unpacked");
}

TEST_F(UpdateFileRun, FailuresKeepTheOldTarget) {
  fs::create_directories(f.root / "emptybin");
  WriteText(f.Work() / "text.txt", "no base");
  // An update file to start from, made from the layout alone.
  const std::string old = Str(updtest::UpdateFile({updtest::VersionSection("V2.90", "/x/jtos.img", "C:\\M", "C:\\S"),
                                                   updtest::ImageSection(updtest::Pattern(64, 1))}));
  const std::string fromS = "JTUpdateFileGenerate \"os_image_name15.s3\", \"target.qv\", \"modA.qv\"\r\n";
  // Base and target are the same file here, so a tool that damages its working file must not have
  // been working on the target itself.
  const std::string fromUpdate = "JTUpdateFileGenerate \"target.qv\", \"target.qv\", \"modC.qv\"\r\n";
  // Only the baud rate asks for UPLOAD, and the list opens no connection; one such text is enough
  // to fail the line.
  const std::string upload =
      "JTUpdateFileGenerate \"os_image_name15.s3\", \"target.qv\", \"\", \"CANBaud=UPLOAD CANID= CANNode=\"\r\n";
  auto text = [&](const char* t) { return std::string(t); };
  // An empty fault sets no variable; otherwise it reads tool, colon, way of failing. logText needs
  // to be only a part of the log.
  const struct {
    const char* what;
    std::string list;
    const char* fault;
    bool emptyBin;
    int code;
    std::string logText;
  } cases[] = {
      {"no tool anywhere", fromS, "", true, 28334,
       "\"QVSYSGEN.EXE\" an folgender Stelle zur Verf\xC3\xBCgung steht:\r\n" + f.WindowsForm(f.root / "emptybin") +
           "\\QVSYSGEN.EXE\r\n"},
      {"base of no kind", "JTUpdateFileGenerate \"text.txt\", \"target.qv\", \"modA.qv\"\r\n", "", false, 28335,
       "Die angegebene JT Basisdatei (*.s*) \"" + f.WindowsForm(f.Work() / "text.txt") + "\" ist ung\xC3\xBCltig."},
      {"system generator exits 3", fromS, "qvsysgen:exit=3", false, 28336, text("Fehler beim Erzeugen der JT Update Datei")},
      {"system generator leaves nothing", fromS, "qvsysgen:noresult", false, 28336, text("Fehler beim Erzeugen")},
      {"system generator cuts its result", fromS, "qvsysgen:cut", false, 28336, text("Fehler beim Erzeugen")},
      {"section tool exits 1", fromUpdate, "addsection:exit=1", false, 28336, text("Fehler beim Erzeugen")},
      {"section tool changes nothing", fromUpdate, "addsection:noresult", false, 28336, text("Fehler beim Erzeugen")},
      {"section tool cuts the file", fromUpdate, "addsection:cut", false, 28336, text("Fehler beim Erzeugen")},
      {"UPLOAD without a connection", upload, "", false, 28337,
       text("Es besteht keine g\xC3\xBCltige Verbindung zur SPS. Um CAN Baudrate")},
  };
  for (const auto& c : cases) {
    // Restores the old target before each case, so a case that spoils it does not affect the next
    // one.
    WriteText(f.Work() / "target.qv", old);
    std::vector<std::string> env;
    if (*c.fault) env.push_back(std::string("QAPT_SYSGEN_FAULT=") + c.fault);
    std::vector<std::string> args;
    if (c.emptyBin) args.push_back("-BINDIR:" + (f.root / "emptybin").string());
    RunResult r = RunList(c.list, env, args);
    const std::string log = ReadText(f.Work() / "l.log");
    // A process exit status keeps only the low eight bits: 28334 arrives as 174 and 28337 as 177.
    // The full code is therefore checked in the error output below.
    EXPECT_EQ(r.status, c.code & 0xFF) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("exit code " + std::to_string(c.code)), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(log.find(c.logText), std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(ReadText(f.Work() / "target.qv"), old) << c.what;
    EXPECT_FALSE(ScratchLeft()) << c.what;
  }
}

}  // namespace

}  // namespace test_jtupdatefile_batch
