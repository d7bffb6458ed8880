// bench-libs: compactflash diskimage
// Cards made by the program against the host's tools making the same card, and where the
// program's time goes.
//   bench_cfcard <build folder> <scratch folder> [restore | generate]
// Cases on a 512 MiB card (sparse file): (a) 2 000 modules and 20 000 small user files, (b) eight
// 32 MiB user files. The program runs CFGenerate as a process (the disk service, as the current
// user); the tools build the same layout from the same staged trees (truncate, sfdisk with the
// program's layout, mkfs.fat per volume, mcopy -s). Then cards of 96 and 256 MiB are saved and restored
// onto 192 and 512 MiB (repartitioning) by the program, against mcopy reading the volumes out and the
// tools building the larger card. In-process runs of the engine split the program's time into
// staging, the card writing with direct access, and the rest (process start, disk service).
// Prints seconds and the ratios tools / program (above 1: the program is faster).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "compactflash/cfengine.h"
#include "core/globals.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"
#include "tests/compactflash/updatebuilder.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

const unsigned long long MiB = 1048576ull;

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

int Sh(const std::string& command) {
  const int ws = std::system(command.c_str());
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

std::string ShOut(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
  pclose(p);
  return out;
}

void Put(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}
std::string Str(const qvtest::Bytes& b) { return std::string(b.begin(), b.end()); }
std::string Random(size_t n, std::mt19937& rng) {
  std::string s(n, 0);
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}
std::string Win(const fs::path& p) { return HostToWindowsPath(p.string().c_str()).GetString(); }

void Card(const fs::path& p, unsigned long long size) {
  fs::remove(p);
  std::ofstream(p, std::ios::binary).close();
  fs::resize_file(p, size);
}

struct TCase {
  const char* name;
  int modules;
  int smallFiles;
  int bigFiles;
  const char* sizes;  // SYSTEM DATA1 DATA2 USER in MB
  int system, data, user;
};

// The staged list of a case: the update file, the modules, the list, the user folder; and the
// trees the card's volumes get (Part0..Part3), written as the staging lays them out.
struct TStaged {
  fs::path list, user, trees;
  std::vector<TCFModuleEntry> modules;
  std::string updateFile;
};

TStaged Stage(const fs::path& root, const TCase& c, const fs::path& bin) {
  using namespace updtest;
  std::mt19937 rng(7);
  TStaged s;
  const fs::path os = root / "os";
  s.trees = root / "trees";
  s.user = root / "user";
  const std::string image = Random(200000, rng);
  Put(os / "jt801sys.qv", Str(UpdateFile({VersionSection("V2.90", "/boot.img", "C:\\RPS", "C:\\SYS"),
                                          ImageSection(Bytes(image.begin(), image.end()))})));
  s.updateFile = Win(os / "jt801sys.qv");
  Put(s.trees / "Part0" / "boot.img", image);
  fs::create_directories(s.trees / "Part0" / "RPS");
  fs::copy_file(bin / "bootrom_JT894_265.sys", s.trees / "Part0" / "bootrom.sys");
  std::string list = "Download \"jt801sys.qv\", \"SYSROM\"\r\n";
  for (const char* top : {"Part1/RPSHD", "Part2/RPSHDS"})
    for (const char* memory : {"USERROM", "SYSROM", "PERMMEM", "REMMEM", "USERRAM"}) Put(s.trees / top / memory / "LOGFILE.TXT", "C");
  for (int i = 0; i < c.modules; ++i) {
    const std::string name = "m" + std::to_string(i) + ".qv";
    const std::string module = Str(Module("M" + std::to_string(i), 500 + (i * 37) % 3000, static_cast<uint8_t>(i)));
    Put(os / name, module);
    list += "Download \"" + name + "\", \"ROM\"\r\n";
    TCFModuleEntry e;
    e.path = Win(os / name).c_str();
    e.memoryType = 2;
    s.modules.push_back(e);
    char staged[32];
    std::snprintf(staged, sizeof staged, "%08x.qv", i + 3);
    Put(s.trees / "Part1/RPSHD/USERROM" / staged, module);
    Put(s.trees / "Part2/RPSHDS/USERROM" / staged, module);
  }
  for (int i = 0; i < c.smallFiles; ++i) {
    const fs::path rel = fs::path("folder" + std::to_string(i / 400)) / ("sub" + std::to_string(i / 100 % 4)) /
                         ("file" + std::to_string(i) + ".txt");
    Put(s.user / rel, Random(100 + (i * 53) % 2900, rng));
  }
  for (int i = 0; i < c.bigFiles; ++i) Put(s.user / ("big" + std::to_string(i) + ".bin"), Random(32 * MiB, rng));
  fs::create_directories(s.user);
  Sh("cp -r " + Q(s.user) + " " + Q(s.trees / "Part3"));
  s.list = os / "os.xcl";
  Put(s.list, list);
  return s;
}

// The list source of the in-process runs: what the scanner would find in the staged list.
class CStagedSource : public ICFListSource {
public:
  explicit CStagedSource(const TStaged& s) : m_S(s) {}
  void ScanTarget(LPCTSTR, BOOL, CWnd*, IOutputSink*, int* type, CString& update, CString& version) override {
    *type = 5;
    update = m_S.updateFile.c_str();
    version = "V2.90";
  }
  CString GetBootRomFileName(int, const CString&) override { return "bootrom_JT894_265.sys"; }
  ECFModuleList GetModuleList(CArray<TCFModuleEntry>& out, BOOL* missing) override {
    out.RemoveAll();
    for (const auto& m : m_S.modules) out.Add(m);
    *missing = FALSE;
    return ECFModuleList::Done;
  }
  CString GetCurrentKeyword() override { return "CFGenerate"; }

private:
  const TStaged& m_S;
};

class CProgram {
public:
  CProgram(const fs::path& build, const fs::path& root) : m_Build(build), m_Root(root) {
    for (const char* d : {"tmp", "reg", "glob", "rt", "cfg", "state"}) fs::create_directories(root / d);
    fs::permissions(root / "rt", fs::perms::owner_all, fs::perm_options::replace);
    Put(root / "services.txt", "QvDiskImageSvcx|Disk service|" + (build / "bin" / "QvDiskImageSvcx").string() + "\n");
  }
  ~CProgram() { StopService(); }
  // The service the library started runs on after the program: it is ended here.
  void StopService() {
    std::ifstream in(m_Root / "rt" / "qaptransfer" / "service-QvDiskImageSvcx.pid");
    long pid = 0;
    if (!(in >> pid) || pid <= 0 || kill(static_cast<pid_t>(pid), SIGTERM) != 0) return;
    for (int i = 0; i < 100 && kill(static_cast<pid_t>(pid), 0) == 0; ++i) usleep(50000);
    kill(static_cast<pid_t>(pid), SIGKILL);
  }
  // Runs one list; its time, or a negative time when a line failed.
  double Run(const std::string& list, const std::string& disks) {
    Put(m_Root / "run.xcl", list);
    const std::string env = "env -u XDG_RUNTIME_DIR -u TMPDIR QT_QPA_PLATFORM=offscreen TMPDIR=" + Q(m_Root / "tmp") +
                            " XDG_RUNTIME_DIR=" + Q(m_Root / "rt") + " QAPT_GLOBAL_DIR=" + Q(m_Root / "glob") +
                            " QAPT_REGISTRY_DIR=" + Q(m_Root / "reg") + " XDG_CONFIG_HOME=" + Q(m_Root / "cfg") +
                            " QAPCOM_STATE_DIR=" + Q(m_Root / "state") + " QAPT_SERVICE_TABLE=" +
                            Q(m_Root / "services.txt") + " QAPT_DISKSVC_USER=" + std::to_string(getuid()) +
                            " QAPT_DISKS=" + Q(disks);
    // A profiler named in BENCH_PROGRAM_PREFIX (e.g. "perf record -g -o f") runs the program.
    const char* prefix = std::getenv("BENCH_PROGRAM_PREFIX");
    const auto t0 = Clock::now();
    const int status = Sh(env + " " + (prefix ? std::string(prefix) + " " : std::string()) + Q(m_Build / "bin" / "qaptransfer") + " -silent " + Q(m_Root / "run.xcl") + " " +
                          Q(m_Root / "run.log") + " >/dev/null 2>&1 </dev/null");
    const double t = Seconds(t0);
    if (status != 0) {
      std::fprintf(stderr, "program run failed (%d):\n%s\n", status, ShOut("cat " + Q(m_Root / "run.log")).c_str());
      return -t;
    }
    return t;
  }

private:
  fs::path m_Build, m_Root;
};

// The partitions of a card (sfdisk -J): start and size in sectors, without the extended one.
std::vector<std::pair<unsigned long long, unsigned long long>> Partitions(const fs::path& card) {
  std::vector<std::pair<unsigned long long, unsigned long long>> out;
  const std::string j = ShOut("sfdisk -J " + Q(card));
  size_t at = 0;
  while ((at = j.find("\"start\":", at)) != std::string::npos) {
    const unsigned long long start = std::stoull(j.substr(at + 8));
    const size_t sizeAt = j.find("\"size\":", at);
    const unsigned long long size = std::stoull(j.substr(sizeAt + 7));
    const size_t typeAt = j.find("\"type\":", sizeAt);
    const std::string type = j.substr(j.find('"', typeAt + 7) + 1, 2);
    if (type[0] != '5' && type[0] != 'f') out.push_back({start, size});
    at = typeAt;
  }
  return out;
}

// The tools building a card of the program's layout from staged trees Part0..Part3.
double Tools(const fs::path& layoutOf, const fs::path& card, unsigned long long size, const fs::path& trees) {
  const auto t0 = Clock::now();
  Sh("truncate -s " + std::to_string(size) + " " + Q(card));
  Sh("sfdisk -d " + Q(layoutOf) + " | sed '/^device:/d;/^label-id:/d' | sfdisk -q " + Q(card) + " >/dev/null");
  int n = 0;
  for (const auto& [start, sectors] : Partitions(card)) {
    Sh("mkfs.fat -F 16 -S 512 --offset " + std::to_string(start) + " " + Q(card) + " " + std::to_string(sectors / 2) +
       " >/dev/null");
    const fs::path part = trees / ("Part" + std::to_string(n++));
    if (fs::exists(part) && !fs::is_empty(part))
      Sh("MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 mcopy -s -Q -i " + Q(card) + "@@" + std::to_string(start * 512) + " " +
         Q(part) + "/* ::/");
  }
  return Seconds(t0);
}

// mcopy reading every volume of a card into trees Part0..Part3.
double ToolsRead(const fs::path& card, const fs::path& trees) {
  const auto t0 = Clock::now();
  int n = 0;
  for (const auto& [start, sectors] : Partitions(card)) {
    const fs::path part = trees / ("Part" + std::to_string(n++));
    fs::create_directories(part);
    Sh("MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 mcopy -s -n -i " + Q(card) + "@@" + std::to_string(start * 512) +
       " '::*' " + Q(part) + " 2>/dev/null");
  }
  return Seconds(t0);
}

struct TRestoreCase {
  const char* name;
  const char* saveName;
  unsigned long long smallMiB, largeMiB;
  TCase content;
};

// A card of the case's content saved and restored onto the larger card by the program, against
// mcopy reading its volumes out and the tools building the larger card of the program's layout.
void Restore(const TRestoreCase& r, const fs::path& scratch, const fs::path& build) {
  const fs::path root = scratch / "restore";
  const TCase& c = r.content;
  const TStaged s = Stage(root, c, build / "bin");
  CProgram program(build, root / "program");
  const fs::path small = root / "small.img", large = root / "large.img";
  Card(small, r.smallMiB * MiB);
  Card(large, r.largeMiB * MiB);
  // The reader names its vendor: a card of the 64 MB class then needs no answer about its type.
  const std::string disks = "1=" + small.string() + ",vendor=SanDisk;2=" + large.string() + ",vendor=SanDisk";
  program.Run("CFGenerate \"" + Win(s.list) + "\", \"1\", \"SAFE\", \"FIXED\", \"" + c.sizes + "\", \"" + Win(s.user) +
                  "\"\r\nCFCreateImageFromCF \"1\", \"" + Win(root / "small.zp2") + "\"\r\n",
              disks);
  const double tSave = program.Run("CFCreateImageFromCF \"1\", \"" + Win(root / "again.zp2") + "\"\r\n", disks);
  // The whole save as a process against gzip -1 packing the same card file.
  auto t0 = Clock::now();
  Sh("gzip -1 -c " + Q(small) + " > " + Q(root / "small.gz"));
  const double tGzip = Seconds(t0);
  const double tRestore = program.Run("CFRestore \"2\", \"" + Win(root / "small.zp2") + "\"\r\n", disks);
  // In process with direct access: the same restore without the disk service.
  Card(large, r.largeMiB * MiB);
  SetCFAccessPolicyForTest(6, 1);
  setenv("QAPT_DISKS", disks.c_str(), 1);
  ReloadDiskTable();
  double tDirect = 0;
  int phase = 0;
  {
    CCFEngine engine;
    engine.SetSilent(TRUE);
    if (engine.LoadDiskImageLibrary()) {
      t0 = Clock::now();
      if (!engine.RestoreImage(Win(root / "small.zp2").c_str(), 2, engine.GetDiskSize(2)))
        std::fprintf(stderr, "in-process restore failed: %s\n", engine.GetLastErrorText().GetString());
      tDirect = Seconds(t0);
      phase = engine.GetPhase();
    }
  }
  if (phase != 4) std::fprintf(stderr, "%s: not restored by repartitioning (phase %d)\n", r.name, phase);
  const double tRead = ToolsRead(small, root / "read");
  const double tBuild = Tools(large, root / "tools.img", r.largeMiB * MiB, root / "read");
  std::printf("%-38s %8.2fs %8.2fs %7.2f | direct %.2fs\n", r.name, tRestore, tRead + tBuild,
              (tRead + tBuild) / tRestore, tDirect);
  std::printf("%-38s %8.2fs %8.2fs %7.2f | gzip -1 of the card file\n", r.saveName, tSave, tGzip, tGzip / tSave);
  std::fflush(stdout);
  program.StopService();
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <build folder> <scratch folder> [restore | generate]\n", argv[0]);
    return 2;
  }
  const fs::path build = fs::absolute(argv[1]);
  const fs::path scratch = fs::absolute(argv[2]) / "cfbench";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  g_BinDirectory = Win(build / "bin").c_str();
  setenv("TMPDIR", (scratch / "engine-tmp").c_str(), 1);
  fs::create_directories(scratch / "engine-tmp");

  // "restore" as a third argument runs the restore alone, "generate" the generations alone.
  const bool restoreOnly = argc > 3 && std::string(argv[3]) == "restore";
  const bool generateOnly = argc > 3 && std::string(argv[3]) == "generate";
  const TCase cases[] = {
      {"(a) 2000 modules, 20000 small files", 2000, 20000, 0, "SYSTEM=100 DATA1=100 DATA2=100 USER=200", 100, 100, 200},
      {"(b) eight 32 MiB files", 0, 0, 8, "SYSTEM=60 DATA1=60 DATA2=60 USER=320", 60, 60, 320},
  };
  std::printf("%-38s %9s %9s %7s | %9s %9s %9s\n", "case", "program", "tools", "ratio", "staging", "direct", "rest");
  for (const TCase& c : cases) {
    if (restoreOnly) break;
    const fs::path root = scratch / (c.modules ? "a" : "b");
    const TStaged s = Stage(root, c, build / "bin");
    CProgram program(build, root / "program");
    const fs::path card = root / "card.img";
    Card(card, 512 * MiB);
    const double tProgram =
        program.Run("CFGenerate " + std::string("\"") + Win(s.list) + "\", \"1\", \"SAFE\", \"FIXED\", \"" + c.sizes +
                        "\", \"" + Win(s.user) + "\"\r\n",
                    "1=" + card.string());
    // BENCH_KEEP_CARDS names a folder that keeps each program-made card (a.img, b.img), to
    // compare the bytes of two builds' cards.
    if (const char* keep = std::getenv("BENCH_KEEP_CARDS"))
      Sh("cp --sparse=always " + Q(card) + " " + Q(fs::path(keep) / (c.modules ? "a.img" : "b.img")));
    const double tTools = Tools(card, root / "tools.img", 512 * MiB, s.trees);

    // In process: the staging alone, then the whole generation with direct access.
    SetCFAccessPolicyForTest(6, 1);
    setenv("QAPT_DISKS", ("1=" + card.string()).c_str(), 1);
    ReloadDiskTable();
    CStagedSource source(s);
    double tStaging = 0, tDirect = 0;
    {
      CCFEngine engine;
      engine.SetSilent(TRUE);
      engine.SetListSource(&source);
      if (engine.LoadDiskImageLibrary()) {
        char staging[MAX_PATH];
        ULONGLONG toCreate = 0;
        auto t0 = Clock::now();
        engine.PrepareContent(Win(s.list).c_str(), TRUE, 512 * MiB, c.system, c.data, c.user, Win(s.user).c_str(), FALSE,
                              staging, &toCreate);
        tStaging = Seconds(t0);
        engine.ClearStagingDirs(staging, TRUE);
        Card(card, 512 * MiB);
        t0 = Clock::now();
        if (!engine.GenerateCF(Win(s.list).c_str(), 1, 512 * MiB, TRUE, c.system, c.data, c.user, Win(s.user).c_str(),
                               FALSE))
          std::fprintf(stderr, "in-process generation failed: %s\n", engine.GetLastErrorText().GetString());
        tDirect = Seconds(t0);
      }
    }
    std::printf("%-38s %8.2fs %8.2fs %7.2f | %8.2fs %8.2fs %8.2fs\n", c.name, tProgram, tTools, tTools / tProgram,
                tStaging, tDirect - tStaging, tProgram - tDirect);
    std::fflush(stdout);
    program.StopService();
    fs::remove_all(root);
  }

  // The restore by repartitioning: a 256 MiB card of case (a)'s kind onto 512 MiB, and a smaller
  // one with a tenth of the files (96 MiB onto 192 MiB: cards up to 128 MiB share one geometry,
  // which the direct path would take).
  if (!generateOnly) {
    const TRestoreCase restores[] = {
        {"restore 96 MiB onto 192 MiB", "image save of 96 MiB", 96, 192, {"", 200, 2000, 0, "SYSTEM=20 DATA1=20 DATA2=20 USER=20", 20, 20, 20}},
        {"restore 256 MiB onto 512 MiB", "image save of 256 MiB", 256, 512, {"", 2000, 20000, 0, "SYSTEM=60 DATA1=60 DATA2=60 USER=60", 60, 60, 60}},
    };
    for (const TRestoreCase& r : restores) Restore(r, scratch, build);
  }
  fs::remove_all(scratch);
  return 0;
}
