// The kinds of card a user may put in, made in the test by the host's tools (sfdisk, mkfs.fat,
// mtools) and by cutting, zeroing and changing bytes: good cards of other tools, cards cut short
// or zero-filled, partition tables past the card's end or garbled, FAT volumes damaged as other
// systems leave them, wrong FSInfo counts and lower-case 8.3 names. Each kind is one row of
// Kinds(); the suites run their card lines and write calls over the rows that apply.
//
// The card of every kind is 48 MiB: partition 1 (SYSTEM) a FAT16 volume from sector 2048, 8 MiB,
// one sector a cluster, holding A.BIN (3 clusters), B.BIN (4), C.BIN (2) and the folder SUB with
// D.TXT; partition 2 (USER) a FAT32 volume behind it to the card's end, one sector a cluster,
// holding E.TXT. The damage of a damaged kind is in partition 1 (the FSInfo counts in partition 2).
#pragma once
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace cardkinds {

namespace fs = std::filesystem;

constexpr unsigned long long kCardBytes = 48ull << 20;
constexpr unsigned long long kSystemStart = 2048, kSystemSectors = 16384;
constexpr unsigned long long kUserStart = kSystemStart + kSystemSectors, kUserSectors = kCardBytes / 512 - kUserStart;

// What a card of the kind is, for the lines that read it.
enum class TShape {
  kGood,           // both volumes whole and clean
  kDamagedVolume,  // the table and the USER volume good, SYSTEM damaged
  kNoVolume,       // no volume can be read whole (zeroed, garbled table)
  kCut,            // the card shorter than its table says: SYSTEM whole, USER cut
};

struct TCardKind {
  const char* name;  // one word, for test names and tables
  const char* what;
  TShape shape;
  // Makes the card file from the good card's bytes (the bytes given are the good card).
  std::function<void(std::string* card)> damage;
};

inline std::string Sh(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int ws = pclose(p);
  if (status) *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return out;
}
inline std::string Mtools(const std::string& args) { return "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + args; }
inline std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }
inline std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
inline void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The numbers of a FAT volume at byte 'base' of a card's bytes.
struct TVolume {
  size_t base = 0, fat = 0, fatBytes = 0, root = 0, data = 0;
  unsigned copies = 0, clusterBytes = 0;
  bool fat32 = false;
  unsigned Le(const std::string& b, size_t at, int n) const {
    unsigned v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
  }
  TVolume(const std::string& b, size_t at) : base(at) {
    const unsigned bps = Le(b, at + 11, 2), reserved = Le(b, at + 14, 2), fat16 = Le(b, at + 22, 2);
    fat32 = fat16 == 0;
    copies = static_cast<unsigned char>(b[at + 16]);
    fatBytes = static_cast<size_t>(fat32 ? Le(b, at + 36, 4) : fat16) * bps;
    clusterBytes = static_cast<unsigned char>(b[at + 13]) * bps;
    fat = at + static_cast<size_t>(reserved) * bps;
    root = fat + copies * fatBytes;
    data = root + (Le(b, at + 17, 2) * 32 + bps - 1) / bps * bps;
  }
  size_t Cluster(unsigned n) const { return data + static_cast<size_t>(n - 2) * clusterBytes; }
  unsigned Link(const std::string& b, unsigned n) const {
    return fat32 ? Le(b, fat + 4ull * n, 4) & 0x0FFFFFFF : Le(b, fat + 2ull * n, 2);
  }
  void SetLink(std::string* b, unsigned n, unsigned v) const {
    for (unsigned k = 0; k < copies; ++k)
      for (int i = 0; i < (fat32 ? 4 : 2); ++i)
        (*b)[fat + k * fatBytes + (fat32 ? 4ull : 2ull) * n + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  }
  // The entry of an 11-byte short name inside the volume (npos: none).
  size_t Entry(const std::string& b, const char* shortName) const {
    const size_t e = b.find(std::string(shortName, 11), base);
    return e;
  }
  unsigned FirstCluster(const std::string& b, const char* shortName) const {
    const size_t e = Entry(b, shortName);
    return Le(b, e + 26, 2) | (fat32 ? Le(b, e + 20, 2) << 16 : 0);
  }
};

// Makes the good card of the tools into 'card' (scratch: a folder for its files). Empty on
// success, else what failed.
inline std::string MakeToolsCard(const fs::path& card, const fs::path& scratch, bool lowerCaseNames) {
  fs::create_directories(scratch);
  auto file = [&](const char* name, size_t size, char fill) {
    std::string s(size, fill);
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(fill + i % 7);
    Write(scratch / name, s);
    return Quote(scratch / name);
  };
  const std::string sys = Quote(card) + "@@" + std::to_string(kSystemStart * 512);
  const std::string user = Quote(card) + "@@" + std::to_string(kUserStart * 512);
  std::vector<std::string> steps = {
      "rm -f " + Quote(card) + " && truncate -s " + std::to_string(kCardBytes) + " " + Quote(card),
      "printf 'start=" + std::to_string(kSystemStart) + ", size=" + std::to_string(kSystemSectors) +
          ", type=6\\nstart=" + std::to_string(kUserStart) + ", type=c\\n' | sfdisk -q " + Quote(card),
      "mkfs.fat -F 16 -s 1 -n SYSTEM --offset " + std::to_string(kSystemStart) + " " + Quote(card) + " " +
          std::to_string(kSystemSectors / 2),
      "mkfs.fat -F 32 -s 1 -n USER --offset " + std::to_string(kUserStart) + " " + Quote(card) + " " +
          std::to_string(kUserSectors / 2),
      Mtools("mcopy -i " + sys + " " + file("A.BIN", 1500, 'a') + " " + file("B.BIN", 2000, 'b') + " " +
             file("C.BIN", 1000, 'c') + " ::/"),
      Mtools("mmd -i " + sys + " ::/SUB"),
      Mtools("mcopy -i " + sys + " " + file("D.TXT", 700, 'd') + " ::/SUB/"),
      Mtools("mcopy -i " + user + " " + file("E.TXT", 5000, 'e') + " ::/"),
  };
  if (lowerCaseNames) {
    steps.push_back(Mtools("mmd -i " + sys + " ::/many"));
    steps.push_back(Mtools("mcopy -i " + sys + " " + file("u28.bin", 900, 'u') + " ::/many/"));
  }
  for (const std::string& s : steps) {
    int status = -1;
    const std::string out = Sh(s, &status);
    if (status != 0) return s + "\n" + out;
  }
  return {};
}

// The kinds. The damage functions change the good card's bytes in place.
inline const std::vector<TCardKind>& Kinds() {
  auto system = [](const std::string& b) { return TVolume(b, kSystemStart * 512); };
  static const std::vector<TCardKind> kinds = {
      {"tools", "a good card of sfdisk, mkfs.fat and mtools", TShape::kGood, nullptr},
      {"lowercase", "a good card holding u28.bin and the folder many as lower-case 8.3 names", TShape::kGood, nullptr},
      {"cut", "the card cut short to 20 MiB (SYSTEM whole, USER cut)", TShape::kCut,
       [](std::string* b) { b->resize(20u << 20); }},
      {"zeroed", "a card of zeros", TShape::kNoVolume, [](std::string* b) { b->assign(b->size(), '\0'); }},
      {"pastend", "the table's second partition 64 MiB longer than the card", TShape::kCut,
       [](std::string* b) {
         const size_t size = 446 + 16 + 12;
         unsigned v = 0;
         for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>((*b)[size + static_cast<size_t>(i)]);
         v += 131072;
         for (int i = 0; i < 4; ++i) (*b)[size + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
       }},
      {"garbled", "the partition table's entries garbled, the signature kept", TShape::kNoVolume,
       [](std::string* b) {
         for (size_t i = 446; i < 510; ++i) (*b)[i] = static_cast<char>((i * 73 + 41) & 0xFF);
       }},
      {"loop", "SYSTEM: the chain of A.BIN loops back to its first cluster", TShape::kDamagedVolume,
       [system](std::string* b) {
         const TVolume v = system(*b);
         const unsigned a = v.FirstCluster(*b, "A       BIN");
         v.SetLink(b, a + 2, a);
       }},
      {"crosslink", "SYSTEM: the chain of B.BIN runs on into C.BIN's clusters", TShape::kDamagedVolume,
       [system](std::string* b) {
         const TVolume v = system(*b);
         const unsigned bb = v.FirstCluster(*b, "B       BIN"), c = v.FirstCluster(*b, "C       BIN");
         v.SetLink(b, bb + 1, c);
         v.SetLink(b, bb + 2, 0);
         v.SetLink(b, bb + 3, 0);
       }},
      {"freelink", "SYSTEM: the chain of A.BIN links into a free cluster", TShape::kDamagedVolume,
       [system](std::string* b) {
         const TVolume v = system(*b);
         const unsigned a = v.FirstCluster(*b, "A       BIN");
         v.SetLink(b, a + 1, 12000);
       }},
      {"folderlink", "SYSTEM: the chain of A.BIN runs on into the folder SUB's cluster", TShape::kDamagedVolume,
       [system](std::string* b) {
         const TVolume v = system(*b);
         const unsigned a = v.FirstCluster(*b, "A       BIN"), s = v.FirstCluster(*b, "SUB        ");
         v.SetLink(b, a + 2, s);
       }},
      {"baddot", "SYSTEM: the folder SUB's first entry is no dot entry", TShape::kDamagedVolume,
       [system](std::string* b) {
         const TVolume v = system(*b);
         const unsigned s = v.FirstCluster(*b, "SUB        ");
         b->replace(v.Cluster(s), 11, "XDOT       ");
       }},
      {"duplicate", "SYSTEM: C.BIN renamed to A.BIN, two entries of one name", TShape::kDamagedVolume,
       [system](std::string* b) {
         const TVolume v = system(*b);
         b->replace(v.Entry(*b, "C       BIN"), 11, "A       BIN");
       }},
      {"fsinfo", "USER: the FSInfo sectors give a wrong free count and next free cluster", TShape::kGood,
       [](std::string* b) {
         const size_t user = kUserStart * 512;
         for (size_t info : {user + 512, user + 7 * 512})
           for (int i = 0; i < 4; ++i) {
             (*b)[info + 488 + static_cast<size_t>(i)] = static_cast<char>(12345u >> (8 * i));
             (*b)[info + 492 + static_cast<size_t>(i)] = static_cast<char>(3u >> (8 * i));
           }
       }},
  };
  return kinds;
}

// A copy of a card file that stays sparse (a fresh card of the kind for each run).
inline bool CopyCard(const fs::path& from, const fs::path& to);

// Makes the card of a kind at 'card' (scratch: a folder for the tools' files and the good cards,
// made once and kept there for the next kinds); empty on success, else what failed. The card file
// stays sparse: only the blocks the damage changed are written.
inline std::string MakeCard(const TCardKind& kind, const fs::path& card, const fs::path& scratch) {
  const bool lower = std::string(kind.name) == "lowercase";
  const fs::path good = scratch / (lower ? "good-lowercase.img" : "good-tools.img");
  if (!fs::exists(good)) {
    const std::string made = MakeToolsCard(good, scratch / "files", lower);
    if (!made.empty()) return made;
  }
  if (!CopyCard(good, card)) return "cannot copy " + good.string();
  if (!kind.damage) return {};
  const std::string before = Read(card);
  std::string bytes = before;
  kind.damage(&bytes);
  fs::resize_file(card, bytes.size());
  std::fstream f(card, std::ios::binary | std::ios::in | std::ios::out);
  constexpr size_t kBlock = 4096;
  for (size_t at = 0; at < bytes.size(); at += kBlock) {
    const size_t n = std::min(kBlock, bytes.size() - at);
    if (bytes.compare(at, n, before, at, n) == 0) continue;
    f.seekp(static_cast<std::streamoff>(at));
    f.write(bytes.data() + at, static_cast<std::streamsize>(n));
  }
  return f ? std::string() : "cannot write " + card.string();
}

// A copy of a card file that stays sparse (a fresh card of the kind for each run).
inline bool CopyCard(const fs::path& from, const fs::path& to) {
  int status = -1;
  Sh("cp --sparse=always " + Quote(from) + " " + Quote(to), &status);
  return status == 0;
}
// Whether two card files hold the same bytes.
inline bool SameCard(const fs::path& a, const fs::path& b) {
  int status = -1;
  Sh("cmp -s " + Quote(a) + " " + Quote(b), &status);
  return status == 0;
}

// fsck.fat -n of the volume at sectors [start, start + sectors) of a card (copied sparse into
// 'scratch'): the lines of its findings, its own summary lines left out and the sizes and dates
// it prints of entries taken out (they change with the entry); empty: clean.
inline std::vector<std::string> Findings(const fs::path& card, unsigned long long start, unsigned long long sectors,
                                         const fs::path& scratch) {
  Sh("dd if=" + Quote(card) + " of=" + Quote(scratch) + " bs=512 skip=" + std::to_string(start) +
     " count=" + std::to_string(sectors) + " conv=sparse status=none");
  int status = -1;
  const std::string out = Sh("fsck.fat -n " + Quote(scratch), &status);
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("fsck.fat", 0) == 0 || line.find("Leaving") != std::string::npos ||
        line.find("files,") != std::string::npos || line.find("Checking we can access") != std::string::npos ||
        line.rfind("Free cluster summary", 0) == 0)
      continue;
    const size_t size = line.find("Size ");
    if (size != std::string::npos && line.find(" bytes, date ", size) != std::string::npos) line.resize(size);
    lines.push_back(line);
  }
  if (status > 1 && lines.empty()) lines.push_back("(status " + std::to_string(status) + ")");
  return lines;
}

}  // namespace cardkinds
