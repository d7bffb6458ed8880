// The card, image, update-file and bootstrap-loader lines against every kind of file a user can
// give them, through the program as a process (see file_kinds_table.h): the image CFRestore
// reads, the image CFCreateImageFromCF writes, the folder CFBackupFiles writes into, the folder
// CFRestoreFiles reads and each file in it, the S-record base and the update files of
// JTUpdateFileGenerate and the S-record file of TransferOSBTL. Each card row builds one small
// card of its own. Beside the table: a temporary folder that cannot be written, for the card lines
// that need one.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "tests/app/file_kinds_table.h"
#include "tests/support/cardlist.h"
#include "tests/support/diskservice.h"
#include "tests/support/smallfs.h"

namespace test_file_kinds_cards {

using namespace apptest;
using namespace file_kinds_table;
using filekinds::TKind;

namespace {

const unsigned long long MiB = 1048576ull;

// The settings of a run with cards: the disk table (the cards given as host files, removable),
// the disk service of the build running as this user, its runtime folder. The service runs on
// after the program, as for a user: it is ended after each run.
std::vector<std::string> CardEnv(ProgramFolder& f, const std::vector<fs::path>& cards) {
  fs::create_directories(f.root / "rt");
  fs::permissions(f.root / "rt", fs::perms::owner_all, fs::perm_options::replace);
  WriteText(f.root / "services.txt",
            "QvDiskImageSvcx|Disk service|" + std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx\n");
  std::string disks;
  for (size_t i = 0; i < cards.size(); ++i)
    disks += (i ? ";" : "") + std::to_string(i + 1) + "=" + cards[i].string() + ",removable";
  return {"QAPT_DISKS=" + disks, "QAPT_SERVICE_TABLE=" + (f.root / "services.txt").string(),
          "QAPT_DISKSVC_USER=" + std::to_string(getuid()), "XDG_RUNTIME_DIR=" + (f.root / "rt").string(),
          "ASAN_OPTIONS=detect_leaks=0"};
}

// A sparse card file of the given size in the program folder.
fs::path Card(ProgramFolder& f, const char* name, unsigned long long bytes) {
  const fs::path p = f.root / name;
  std::ofstream(p, std::ios::binary).close();
  fs::resize_file(p, bytes);
  return p;
}

// Runs a list with card lines against the cards, logged to the work folder.
TRun RunCards(ProgramFolder& f, const std::string& lines, const std::vector<fs::path>& cards) {
  TRun r = RunList(f, lines, CardEnv(f, cards));
  testsupport::StopDiskService(f.root / "rt");
  return r;
}

const char* const kMakeCard = "CFService \"CreatePartitions\", \"1\", \"SYSTEM=2 DATA1=0 USER=1 BOOTLOADER=None\"\r\n";

// The bytes of the image of a small card (SYSTEM and USER, a file in USER), made by the program
// the first time a row of the image CFRestore reads runs, never while the tests are only listed.
std::string SmallImage() {
  static std::string image;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!image.empty() || !info || std::string(info->name()).find("CFRestore_reads") == std::string::npos) return image;
  ProgramFolder f;
  const fs::path card = Card(f, "source.img", 4 * MiB);
  fs::create_directories(f.Work() / "bk" / "USER");
  WriteText(f.Work() / "bk" / "USER" / "Notes.txt", "notes");
  const TRun r = RunCards(f,
                          std::string(kMakeCard) + "CFRestoreFiles \"" + Win(f.Work() / "bk") + "\", \"*\", \"1\"\r\n" +
                              "CFCreateImageFromCF \"1\", \"" + Win(f.Work() / "small.zp2") + "\"\r\n",
                          {card});
  EXPECT_EQ(r.status, 0) << r.text;
  image = ReadText(f.Work() / "small.zp2");
  return image;
}

// Good S-records as srec_cat makes them: 200 bytes from 0x100000 in S2 records, an end record.
std::string SRecords() {
  static std::string records;
  if (!records.empty()) return records;
  testsupport::TestFolder t("qapt-srec");
  std::string bytes(200, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
  WriteText(t.Path("os.bin"), bytes);
  if (Shell("srec_cat '" + t.Path("os.bin") + "' -binary -offset 0x100000 -o '" + t.Path("os.s2") +
            "' -Motorola -execution-start-address=0x100000 2>/dev/null") == 0)
    records = ReadText(t.Path("os.s2"));
  return records;
}

// A process of the build beside the program (the simulated bootstrap loader): its first line of
// output, ended with the object.
class CHelper {
public:
  CHelper(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> av;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    int out[2] = {-1, -1};
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&m_Pid, program.c_str(), &fa, nullptr, av.data(), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    char c;
    while (m_Pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') m_FirstLine += c;
    close(out[0]);
  }
  ~CHelper() {
    if (m_Pid <= 0) return;
    kill(m_Pid, SIGTERM);
    int ws = 0;
    waitpid(m_Pid, &ws, 0);
  }
  CHelper(const CHelper&) = delete;
  CHelper& operator=(const CHelper&) = delete;
  const std::string& FirstLine() const { return m_FirstLine; }

private:
  pid_t m_Pid = -1;
  std::string m_FirstLine;
};

// The card of a restore of files: partitioned by a first run, the restore run after it.
TRun RestoreFilesOnto(ProgramFolder& f, const fs::path& folder) {
  const fs::path card = Card(f, "card.img", 4 * MiB);
  const TRun made = RunCards(f, kMakeCard, {card});
  if (made.status != 0) return made;
  fs::remove(f.Work() / "list.log");  // the restore's own log
  return RunCards(f, "CFRestoreFiles \"" + Win(folder) + "\", \"USER:*\", \"1\"\r\n", {card});
}

// The kinds a folder named in a list line can be; a name with a line feed or Latin-1 bytes cannot
// stand in the line.
std::vector<TRow> FolderKinds(TWant missing, TWant folder, const std::vector<std::string>& missingCause) {
  return {{TKind::kMissing, missing, missingCause},  {TKind::kFolder, folder, {}},
          {TKind::kEmpty, TWant::kFailsNaming, {}},   {TKind::kDanglingLink, TWant::kFailsNaming, {}},
          {TKind::kLinkLoop, TWant::kFailsNaming, {}}, {TKind::kFifo, TWant::kFailsNaming, {}},
          {TKind::kSocket, TWant::kFailsNaming, {}}};
}

std::vector<TLine> Lines() {
  std::vector<TLine> lines;

  // The image CFRestore reads, restored onto a card of its own size.
  {
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kFailsNaming, TWant::kFailsNaming);
    lines.push_back({"the image CFRestore reads", "CFRestore", true, SmallImage(), 0,
                     [](ProgramFolder& f, const fs::path& p) {
                       const fs::path card = Card(f, "card.img", 4 * MiB);
                       return RunCards(f, "CFRestore \"1\", \"" + Win(p) + "\"\r\n", {card});
                     },
                     rows, "small.zp2"});
  }
  // The image CFCreateImageFromCF writes, of a card partitioned in the same list.
  lines.push_back({"the image CFCreateImageFromCF writes", "CFCreateImageFromCF", false, "", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     const fs::path card = Card(f, "card.img", 4 * MiB);
                     return RunCards(f, std::string(kMakeCard) + "CFCreateImageFromCF \"1\", \"" + Win(p) + "\"\r\n",
                                     {card});
                   },
                   // A link to nothing is replaced by the image (saved beside it and renamed
                   // over it); a link to itself is refused.
                   {{TKind::kMissing, TWant::kDoesItsJob, {}},
                    {TKind::kFolder, TWant::kFailsNaming, {}},
                    {TKind::kDanglingLink, TWant::kDoesItsJob, {}},
                    {TKind::kLinkLoop, TWant::kFailsNaming, {}},
                    {TKind::kFifo, TWant::kFailsNaming, {}},
                    {TKind::kSocket, TWant::kFailsNaming, {}},
                    {TKind::kOnFullFileSystem, TWant::kFailsNaming, {"voll"}},
                    {TKind::kInReadOnlyFolder, TWant::kFailsNaming, {"schreibgesch"}}},
                   "card.zp2"});
  // The folder CFBackupFiles writes into, from a card with a file in USER.
  {
    std::vector<TRow> rows = FolderKinds(TWant::kDoesItsJob, TWant::kDoesItsJob, {});
    rows.push_back({TKind::kOnFullFileSystem, TWant::kFailsNaming, {"Speicherplatz"}});
    rows.push_back({TKind::kInReadOnlyFolder, TWant::kFailsNaming, {"schreibgesch"}});
    lines.push_back({"the folder CFBackupFiles writes", "CFBackupFiles", false, "", 0,
                     [](ProgramFolder& f, const fs::path& p) {
                       const fs::path card = Card(f, "card.img", 4 * MiB);
                       fs::create_directories(f.Work() / "bk" / "USER");
                       WriteText(f.Work() / "bk" / "USER" / "Notes.txt", std::string(3000, 'n'));
                       return RunCards(f,
                                       std::string(kMakeCard) + "CFRestoreFiles \"" + Win(f.Work() / "bk") +
                                           "\", \"*\", \"1\"\r\nCFBackupFiles \"1\", \"*\", \"" + Win(p) + "\"\r\n",
                                       {card});
                     },
                     rows, "backup"});
  }
  // The folder CFRestoreFiles reads (a folder with USER in it is the good one).
  lines.push_back({"the folder CFRestoreFiles reads", "CFRestoreFiles", true, "", 0,
                   [](ProgramFolder& f, const fs::path& p) {
                     std::error_code ec;
                     if (fs::is_directory(fs::symlink_status(p, ec))) {
                       fs::create_directories(p / "USER");
                       WriteText(p / "USER" / "Notes.txt", "notes");
                     }
                     return RestoreFilesOnto(f, p);
                   },
                   FolderKinds(TWant::kFailsNaming, TWant::kDoesItsJob, {}), "bk"});
  // A file in the USER folder of a backup that CFRestoreFiles copies onto a card.
  {
    std::vector<TRow> rows = ReadKinds({}, TWant::kDoesItsJob, TWant::kDoesItsJob);
    rows[0].want = TWant::kDoesItsJob;  // nothing there: the other file is restored
    for (TRow& r : rows)
      if (r.kind == TKind::kFolder) r.want = TWant::kDoesItsJob;  // a folder of that name goes onto the card
    rows.push_back({TKind::kCaseTwin, TWant::kFailsNaming, {"Gro\xC3\x9F-/Kleinschreibung"}});
    rows.push_back({TKind::kLatin1Name, TWant::kDoesItsJob, {}});
    rows.push_back({TKind::kLineFeedName, TWant::kFailsNaming, {}});
    lines.push_back({"a file of the folder CFRestoreFiles reads", "CFRestoreFiles", true, "a user file\r\n", 0,
                     [](ProgramFolder& f, const fs::path& p) {
                       WriteText(f.root / "kinds" / "USER" / "Other.txt", "other");
                       return RestoreFilesOnto(f, f.root / "kinds");
                     },
                     rows, "USER/Given.txt"});
  }
  // The S-record base JTUpdateFileGenerate reads and the update file it writes from it.
  {
    auto generate = [](ProgramFolder& f, const fs::path& base, const fs::path& target) {
      const updtest::Bytes module = updtest::Module("modB", 100, 0x42);
      WriteText(f.Work() / "modB.qv", std::string(module.begin(), module.end()));
      return RunList(f, "JTUpdateFileGenerate \"" + Win(base) + "\", \"" + Win(target) + "\", \"modB.qv\"\r\n");
    };
    std::vector<TRow> rows = ReadKinds({"nicht gefunden"}, TWant::kFailsNaming, TWant::kFailsNaming);
    // The records themselves are read by the system generator of the binary folder: a base cut
    // short fails the generation as the tool's failure (28336), which names the update file.
    for (TRow& r : rows)
      if (r.kind == TKind::kCutShort) r.want = TWant::kAsItIs;
    lines.push_back({"the S-record base of JTUpdateFileGenerate", "JTUpdateFileGenerate", true, SRecords(), 0,
                     [generate](ProgramFolder& f, const fs::path& p) { return generate(f, p, f.Work() / "upd.qv"); },
                     rows, "os_image_name15.s3"});
    lines.push_back({"the update file JTUpdateFileGenerate writes", "JTUpdateFileGenerate", false, "", 0,
                     [generate](ProgramFolder& f, const fs::path& p) {
                       WriteText(f.Work() / "os_image_name15.s3", SRecords());
                       return generate(f, f.Work() / "os_image_name15.s3", p);
                     },
                     // A link, a pipe or a socket in the file's place is replaced by the file
                     // (written beside it and renamed over it), never written through.
                     {{TKind::kMissing, TWant::kDoesItsJob, {}},
                      {TKind::kFolder, TWant::kFailsNaming, {}},
                      {TKind::kDanglingLink, TWant::kDoesItsJob, {}},
                      {TKind::kLinkLoop, TWant::kDoesItsJob, {}},
                      {TKind::kFifo, TWant::kDoesItsJob, {}},
                      {TKind::kSocket, TWant::kDoesItsJob, {}},
                      {TKind::kOnFullFileSystem, TWant::kFailsNaming, {"Speicherplatz"}},
                      {TKind::kInReadOnlyFolder, TWant::kFailsNaming, {"schreibgesch"}}},
                     "upd.qv"});
    // An update file as the base: it is read and written anew with the module.
    const updtest::Bytes update = updtest::UpdateFile(
        {updtest::VersionSection("V2.90", "/x/jtos.img", "C:\\M", "C:\\S"), updtest::ImageSection(updtest::Pattern(64, 1))});
    lines.push_back({"the update file JTUpdateFileGenerate reads", "JTUpdateFileGenerate", true,
                     std::string(update.begin(), update.end()), 0,
                     [generate](ProgramFolder& f, const fs::path& p) { return generate(f, p, f.Work() / "upd.qv"); },
                     ReadKinds({"nicht gefunden"}, TWant::kFailsNaming, TWant::kFailsNaming), "base.qv"});
  }
  // The S-record file of TransferOSBTL, sent to the simulated bootstrap loader on COM1; the
  // loader's file may hold 64 MB.
  std::vector<TRow> loaderRows = ReadKinds({"nicht gefunden"}, TWant::kFailsNaming, TWant::kFailsNaming);
  loaderRows.push_back({TKind::kOverSizeLimit, TWant::kFailsNaming, {"gr\xC3\xB6\xC3\x9F" "er als 64 MB"}});
  lines.push_back({"the S-record file of TransferOSBTL", "TransferOSBTL", true, SRecords(), 64ull << 20,
                   [](ProgramFolder& f, const fs::path& p) {
                     CHelper loader(std::string(PROJECT_BINARY_DIR) + "/bin/btlsim", {"--cpu", "TQ739", "--erase-ms", "10"});
                     return RunList(f,
                                    "TransferOSBTL \"" + Win(p) + "\", \"COM1\", \"115200\", \"500000\", \"1598\", \"7\"\r\n",
                                    {"COM1=" + loader.FirstLine()});
                   },
                   loaderRows, "TQ739_V25.s2"});
  return lines;
}

}  // namespace

FILE_KINDS_TABLE(FileKindsCards, Lines);

}  // namespace test_file_kinds_cards

namespace test_file_kinds_cards {

namespace {

// The rows a line of a run wrote: from its numbered row ("<n>: ...") to the next numbered row.
std::string RowsOfLine(const std::string& log, int number) {
  const std::string head = "\n" + std::to_string(number) + ": ";
  const size_t at = log.find(head);
  if (at == std::string::npos) return {};
  size_t end = at + head.size();
  for (;;) {
    end = log.find('\n', end + 1);
    if (end == std::string::npos) return log.substr(at + 1);
    size_t digits = end + 1;
    while (digits < log.size() && std::isdigit(static_cast<unsigned char>(log[digits]))) ++digits;
    if (digits > end + 1 && log.compare(digits, 2, ": ") == 0) return log.substr(at + 1, end - at - 1);
  }
}

// A temporary folder that may not be written, against the card lines that need one (a
// generation's staging, an image generation's temporary image, a restore's unpacked image) and
// two that need none: each line that needs it fails naming the temporary folder and the system's
// cause, never as a missing disk service or a lack of room; the others do their job.
class CardsWithAReadOnlyTemporaryFolder : public ::testing::Test, protected hostcards::TCardList {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a read-only file system of its own needs the right to mount";
    if (!hostcards::ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat or mcopy missing";
    WriteCardList(f.Work() / "os", f.Work() / "user");
    cards = {Card(f, "gen.img", 128 * MiB), Card(f, "small.img", 4 * MiB), Card(f, "large.img", 48 * MiB)};
    // The image of the small card, for a restore onto the large one (another geometry: the
    // restore unpacks it into the temporary folder).
    const TRun made = RunCards(f,
                               std::string("CFService \"CreatePartitions\", \"2\", \"SYSTEM=2 DATA1=0 USER=1 BOOTLOADER=None\"\r\n") +
                                   "CFCreateImageFromCF \"2\", \"" + Win(f.Work() / "small.zp2") + "\"\r\n",
                               cards);
    ASSERT_EQ(made.status, 0) << made.text;
    fs::remove(f.Work() / "list.log");
  }
  void TearDown() override { testsupport::StopDiskService(f.root / "rt"); }

  // The list: the first line lets the run go on after a failed line.
  std::string List() const {
    return "OnErrorResume\r\n"
           "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\", \"user\"\r\n"
           "CFCreateImage \"os\\os.xcl\", \"gen.zp2\", \"SAFE\", \"SYSTEM=40 DATA1=20 DATA2=20 USER=30\", \"user\"\r\n"
           "CFRestore \"3\", \"" + Win(f.Work() / "small.zp2") + "\"\r\n"
           "CFCreateImageFromCF \"2\", \"" + Win(f.Work() / "again.zp2") + "\"\r\n"
           "CFBackupFiles \"2\", \"*\", \"" + Win(f.Work() / "bk") + "\"\r\n";
  }
  // Judges the run: the lines 3 to 5 need the temporary folder shown as 'temp', 6 and 7 do not.
  void Judge(const TRun& r, const std::string& temp, bool othersDoTheirJob) {
    ASSERT_TRUE(r.ended) << "the run waited\n" << r.text;
    const char* const needing[] = {"CFGenerate", "CFCreateImage", "CFRestore"};
    for (int n = 3; n <= 5; ++n) {
      const std::string rows = RowsOfLine(r.text, n);
      SCOPED_TRACE(needing[n - 3]);
      EXPECT_EQ(rows.find(" ERFOLGREICH"), std::string::npos) << rows;
      EXPECT_NE(rows.find("Im tempor\xC3\xA4ren Ordner \"" + temp + "\" kann keine Datei angelegt werden: Der Datentr\xC3\xA4ger ist "
                          "schreibgesch\xC3\xBCtzt."),
                std::string::npos)
          << rows;
      EXPECT_EQ(rows.find("Speicherplatz"), std::string::npos) << rows;
    }
    for (int n = 6; n <= 7; ++n) {
      const std::string rows = RowsOfLine(r.text, n);
      if (othersDoTheirJob)
        EXPECT_NE(rows.find(" ERFOLGREICH"), std::string::npos) << rows;
      else
        EXPECT_NE(rows.find("Im tempor\xC3\xA4ren Ordner \"" + temp + "\""), std::string::npos) << rows;
    }
    EXPECT_EQ(r.text.find("ist auf diesem System nicht vorhanden"), std::string::npos) << r.text;
    EXPECT_NE(r.status, 0);
  }

  ProgramFolder f;
  std::vector<fs::path> cards;
};

// TMPDIR names a folder on a file system mounted read-only; the layer's own folders go to the
// user's private folder, so the lines that need no temporary folder do their job.
TEST_F(CardsWithAReadOnlyTemporaryFolder, NamedByTMPDIR) {
  TSmallFileSystem ro(f.root / "ro-tmp", "1m");
  ASSERT_TRUE(ro.mounted);
  ASSERT_EQ(::mount(nullptr, ro.folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  std::vector<std::string> env = CardEnv(f, cards);
  env.push_back("TMPDIR=" + ro.folder.string());
  WriteText(f.Work() / "list.xcl", List());
  const fs::path log = f.Work() / "list.log";
  const TRun r = Finish(f, f.Start({"-silent", (f.Work() / "list.xcl").string(), log.string()}, env), log);
  Judge(r, Win(ro.folder) + "\\", true);
}

// No TMPDIR and "/tmp" itself read-only (a file system of its own, mounted over it for the
// program alone): the temporary folder is "/tmp", where the layer's system folder cannot be made
// either. Every card line names it, none speaks of a disk service that is not installed.
TEST_F(CardsWithAReadOnlyTemporaryFolder, TheSystemsTemporaryFolder) {
  if (Shell("command -v unshare >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare (util-linux) missing";
  WriteText(f.Work() / "list.xcl", List());
  const fs::path log = f.Work() / "list.log";
  // In a mount space of its own: a read-only file system over /tmp, the program's folder bound
  // into it where it was.
  const std::string script =
      "set -e; root=\"$1\"; shift; cd \"$root\"; mount -t tmpfs -o size=1m tmpfs /tmp; "
      "case \"$root\" in /tmp/*) mkdir -p \"$root\"; mount --no-canonicalize --bind . \"$root\";; esac; "
      "mount -o remount,ro /tmp; cd /; exec \"$@\"";
  std::vector<std::string> argv = {"unshare", "-m", "sh", "-c", script, "sh", f.root.string(),
                                   std::string(PROJECT_BINARY_DIR) + "/bin/qaptransfer", "-silent",
                                   (f.Work() / "list.xcl").string(), log.string()};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("TMPDIR=", 0) == 0 || v.rfind("QAPCOM_", 0) == 0 || v.rfind("XDG_", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
        v.rfind("ASAN_OPTIONS=", 0) == 0)
      continue;
    env.push_back(v);
  }
  for (const std::string& e : CardEnv(f, cards)) env.push_back(e);
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("QAPCOM_STATE_DIR=" + (f.root / "state").string());
  env.push_back("XDG_CONFIG_HOME=" + (f.root / "cfg").string());
  env.push_back("QAPT_REGISTRY_DIR=" + (f.root / "state").string());
  std::vector<char*> av, ev;
  for (auto& a : argv) av.push_back(a.data());
  av.push_back(nullptr);
  for (auto& e : env) ev.push_back(e.data());
  ev.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, (f.root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "unshare", &fa, nullptr, av.data(), ev.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&fa);
  ASSERT_GT(pid, 0);
  const TRun r = Finish(f, pid, log);
  if (r.text.find("ABLAUF GESTARTET") == std::string::npos) GTEST_SKIP() << "no mount space of its own here: " << r.text;
  Judge(r, "C:\\tmp\\", false);
}

}  // namespace

}  // namespace test_file_kinds_cards
