// bench-libs: compactflash resources
// Reading a card into the backup dialog's check-box tree (CCFFileBackup::ReadCardTree, every
// module file copied to a private temporary file to read its module name) against mcopy -s
// copying the same folders out of the same card, in the same run.
//   bench_cardtree <scratch folder> [modules] [other files]   (a build without sanitizers)
// Two cards of 320 MiB, partitioned by the engine (SYSTEM, DATA1, DATA2, USER of 64 MiB each) and
// filled with mcopy: card A holds the modules, half in DATA1\RPSHD and half in DATA2\RPSHDS
// (USERROM and SYSROM), and the other files (a fifth in SYSTEM folders, the rest in nested USER
// folders); card B holds only the other files, so the difference of the two reads is the cost of
// the module files. Prints the load, the seconds (best of three), the ratio mcopy / program
// (above 1: the program is faster) and the time per module file.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "compactflash/cfengine.h"
#include "compactflash/cffilebackup.h"
#include "core/globals.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"
#include "platform/restypes.h"
#include "platform/win/app.h"
#include "platform/win/dialog.h"
#include "resources/resources.h"
#include "tests/core/qvbuilder.h"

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
std::string Load() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

// A module file of about `size` bytes whose module name is `name`.
std::string Module(const std::string& name, size_t size, uint8_t fill) {
  qvtest::ModuleSpec m;
  m.name = name;
  m.sections.push_back(qvtest::Bytes(size, fill));
  const qvtest::Bytes b = qvtest::BuildModule(m);
  return std::string(b.begin(), b.end());
}

// The staged trees of a card, one folder per partition.
void Stage(const fs::path& root, int modules, int others) {
  const char* memories[] = {"USERROM", "SYSROM"};
  for (int i = 0; i < modules; ++i) {
    const bool second = i >= modules / 2;
    const std::string top = second ? "DATA2/RPSHDS/" : "DATA1/RPSHD/";
    char file[32], name[16];
    std::snprintf(file, sizeof file, "%08d.qv", i + 3);
    std::snprintf(name, sizeof name, "M%05d", i % (modules / 2 > 0 ? modules / 2 : 1));
    Put(root / (top + memories[i % 5 == 0 ? 1 : 0] + "/" + file), Module(name, 1000 + 97 * (i % 23), uint8_t(i)));
  }
  for (int i = 0; i < others; ++i) {
    const bool system = i % 5 == 0;
    char path[96];
    if (system)
      std::snprintf(path, sizeof path, "SYSTEM/CFG%02d/F%05d.DAT", i / 5 % 10, i);
    else
      std::snprintf(path, sizeof path, "USER/D%02d/S%02d/file%05d.txt", i % 40, i / 40 % 5, i);
    Put(root / path, std::string(200 + 131 * (i % 17), static_cast<char>('a' + i % 26)));
  }
}

// Byte offsets of the card's FAT volumes.
std::vector<unsigned long long> VolumeOffsets(const fs::path& card) {
  std::vector<unsigned long long> offsets;
  const std::string out = ShOut("sfdisk -J " + Q(card) +
                                " | python3 -c 'import json,sys\nfor p in json.load(sys.stdin)[\"partitiontable\"]"
                                "[\"partitions\"]:\n  print(p[\"start\"]*512) if p[\"type\"] not in (\"5\",\"f\") else None'");
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty()) offsets.push_back(std::stoull(line));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return offsets;
}

const char* const kPartitions[] = {"SYSTEM", "DATA1", "DATA2", "USER"};

// A window with a check-box tree, as the backup dialog gives the engine.
const int kHostTemplate = 60191;
const DlgItemTemplate kHostItems[] = {
    {CtlKind::TreeView, 100, "", WS_VISIBLE | WS_TABSTOP | TVS_CHECKBOXES, 4, 4, 200, 150},
};
const DlgTemplate kHost = {kHostTemplate, "Host", WS_CAPTION, 210, 160, "MS Sans Serif", 8, kHostItems, 1};
const DlgTemplate* const kHostList[] = {&kHost};

int CountItems(CTreeCtrl& tree, HTREEITEM parent) {
  int n = 0;
  for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) n += 1 + CountItems(tree, i);
  return n;
}

// One ReadCardTree of a disk on a worker while the window thread handles the tree's messages, as
// the dialog runs it; the seconds and the items the tree got.
double ReadTree(CCFEngine& engine, int disk, int* items, CString* message) {
  CDialog host;
  host.Create(kHostTemplate);
  CTreeCtrl tree;
  tree.Attach(::GetDlgItem(host.m_hWnd, 100));
  CCFFileBackup fb;
  fb.SetTreeCtrl(&tree);
  fb.SetDIFunctions(engine.GetDIFunctions(), engine.GetReadVolumeFile());
  fb.SetDiskNumber(disk);
  std::atomic<bool> done{false};
  const auto t0 = Clock::now();
  std::thread worker([&] {
    fb.ReadCardTree();
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 3600 * 1000);
  worker.join();
  const double s = Seconds(t0);
  *items = CountItems(tree, TVI_ROOT);
  *message = fb.GetMessageText();
  tree.DeleteAllItems();
  tree.Detach();
  host.DestroyWindow();
  return s;
}

// mcopy -s of every volume of the card into a fresh folder; the seconds.
double McopyOut(const fs::path& card, const std::vector<unsigned long long>& offsets, const fs::path& out) {
  fs::remove_all(out);
  const auto t0 = Clock::now();
  for (size_t v = 0; v < offsets.size(); ++v) {
    const fs::path to = out / kPartitions[v];
    fs::create_directories(to);
    Sh("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -s -n -Q -i " + Q(card) + "@@" + std::to_string(offsets[v]) +
       " '::*' " + Q(to) + " 2>/dev/null");
  }
  return Seconds(t0);
}

size_t FilesBelow(const fs::path& root) {
  size_t n = 0;
  if (fs::exists(root))
    for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch folder> [modules] [other files]\n", argv[0]);
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path scratch = fs::absolute(argv[1]) / "cardtree";
  const int modules = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int others = argc > 3 ? std::atoi(argv[3]) : 5000;
  fs::remove_all(scratch);
  fs::create_directories(scratch / "tmp");
  setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  WinLayerInit(argc, argv);
  InstallResources();
  RegisterDialogTemplates(kHostList, 1);

  const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
  g_BinDirectory = HostToWindowsPath(bin.string().c_str());
  SetCFAccessPolicyForTest(6, 1);  // direct access to the card files
  const fs::path cards[] = {scratch / "cardA.img", scratch / "cardB.img"};
  setenv("QAPT_DISKS", ("0=" + cards[0].string() + ";1=" + cards[1].string()).c_str(), 1);
  ReloadDiskTable();

  std::printf("load before: %s\n", Load().c_str());
  CCFEngine engine;
  engine.SetSilent(TRUE);
  if (!engine.LoadDiskImageLibrary()) {
    std::fprintf(stderr, "the disk-image library did not load from %s\n", bin.c_str());
    return 1;
  }
  TBootLoader none;
  none.type = CF_BOOT_NONE;
  engine.SetBootLoader(none);
  std::vector<unsigned long long> offsets[2];
  for (int c = 0; c < 2; ++c) {
    std::ofstream(cards[c], std::ios::binary).close();
    fs::resize_file(cards[c], 320 * MiB);
    if (!engine.CreatePartitionsOnly(c, 320 * MiB, FALSE, 64, 64, 64)) {
      std::fprintf(stderr, "partitioning failed: %s\n", engine.GetLastErrorText().GetString());
      return 1;
    }
    const fs::path staged = scratch / (c == 0 ? "stagedA" : "stagedB");
    Stage(staged, c == 0 ? modules : 0, others);
    offsets[c] = VolumeOffsets(cards[c]);
    if (offsets[c].size() != 4) {
      std::fprintf(stderr, "card %d: %zu volumes\n", c, offsets[c].size());
      return 1;
    }
    for (size_t v = 0; v < 4; ++v) {
      const fs::path part = staged / kPartitions[v];
      if (!fs::exists(part) || fs::is_empty(part)) continue;
      if (Sh("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -s -Q -i " + Q(cards[c]) + "@@" + std::to_string(offsets[c][v]) +
             " " + Q(part) + "/* :: >/dev/null") != 0) {
        std::fprintf(stderr, "mcopy into card %d volume %zu failed\n", c, v);
        return 1;
      }
    }
  }

  double program[2] = {1e9, 1e9}, tools[2] = {1e9, 1e9};
  int items[2] = {0, 0};
  size_t copied[2] = {0, 0};
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 2; ++c) {
      CString message;
      program[c] = std::min(program[c], ReadTree(engine, c, &items[c], &message));
      if (!message.IsEmpty()) std::fprintf(stderr, "card %d: %s\n", c, message.GetString());
      const fs::path out = scratch / (c == 0 ? "outA" : "outB");
      tools[c] = std::min(tools[c], McopyOut(cards[c], offsets[c], out));
      copied[c] = FilesBelow(out);
    }
  }
  engine.UnloadDiskImageLibrary();
  std::printf("load after: %s\n", Load().c_str());
  std::printf("card A: %d modules + %d other files: %d tree items, mcopy copied %zu files\n", modules, others, items[0],
              copied[0]);
  std::printf("card B: %d other files: %d tree items, mcopy copied %zu files\n", others, items[1], copied[1]);
  std::printf("ReadCardTree   A %.3f s   B %.3f s\n", program[0], program[1]);
  std::printf("mcopy -s       A %.3f s   B %.3f s\n", tools[0], tools[1]);
  std::printf("ratio mcopy/program   A %.3f   B %.3f\n", tools[0] / program[0], tools[1] / program[1]);
  if (modules > 0)
    std::printf("per module file: %.3f ms (A - B over %d modules); whole card A per file %.3f ms\n",
                1000.0 * (program[0] - program[1]) / modules, modules, 1000.0 * program[0] / (modules + others));
  fs::remove_all(scratch);
  return 0;
}
