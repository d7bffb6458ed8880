// Judging card files with the host's own tools, which share no code with the disk-image library:
// sfdisk lists the partitions, fsck.fat checks each volume, mcopy reads each volume back into a
// folder. Trees are compared as maps of relative path to content.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace hostcards {

namespace fs = std::filesystem;

inline std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A shell command's standard output (with its errors) and exit status.
struct TShell {
  int status = -1;
  std::string out;
};
inline TShell Sh(const std::string& command) {
  TShell r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int ws = pclose(p);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return r;
}

inline bool ToolsPresent() {
  return Sh("command -v sfdisk && command -v fsck.fat && command -v mcopy && command -v diff").status == 0;
}

inline std::string Content(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;  // the whole buffer at once: card images are many MiB
  s << f.rdbuf();
  return s.str();
}

using TTree = std::map<std::string, std::string>;  // relative path -> content

// Every file below a folder with its content.
inline TTree TreeOf(const fs::path& root) {
  TTree t;
  if (!fs::exists(root)) return t;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) t[fs::relative(e.path(), root).string()] = Content(e.path());
  return t;
}

// The files of a tree below a prefix ("DATA1/"), the prefix taken off.
inline TTree Below(const TTree& t, const std::string& prefix) {
  TTree part;
  for (const auto& [name, content] : t)
    if (name.rfind(prefix, 0) == 0) part[name.substr(prefix.size())] = content;
  return part;
}

inline std::string Names(const TTree& t) {
  std::string s;
  for (const auto& [name, content] : t) s += name + " (" + std::to_string(content.size()) + ")\n";
  return s;
}

// Writes a tree into a folder (for diff -r against a folder the program wrote).
inline void WriteTree(const fs::path& root, const TTree& t) {
  fs::create_directories(root);
  for (const auto& [name, content] : t) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  }
}

// A partition of sfdisk's listing, in sectors.
struct TPartition {
  unsigned long long start = 0, size = 0;
  std::string type;
};

// The partitions of a card as sfdisk -J lists them (an extended container left out).
inline std::vector<TPartition> Layout(const fs::path& card) {
  const TShell r = Sh("sfdisk -J " + Quote(card));
  std::vector<TPartition> parts;
  const std::regex entry(R"re("start":\s*(\d+),\s*"size":\s*(\d+),\s*"type":\s*"([0-9a-f]+)")re");
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), entry), end; i != end; ++i) {
    TPartition p{std::stoull((*i)[1]), std::stoull((*i)[2]), (*i)[3]};
    if (p.type != "5" && p.type != "f") parts.push_back(p);
  }
  return parts;
}

// Checks each volume of a card with fsck.fat -n and reads it back with mcopy -s; scratch is a
// folder for the copies.
inline std::vector<TTree> Volumes(const fs::path& card, const std::vector<TPartition>& parts, const fs::path& scratch) {
  std::vector<TTree> trees;
  int n = 0;
  for (const TPartition& p : parts) {
    const fs::path volume = scratch / ("volume" + std::to_string(n));
    Sh("dd if=" + Quote(card) + " of=" + Quote(volume) + " bs=512 skip=" + std::to_string(p.start) +
       " count=" + std::to_string(p.size) + " status=none");
    const TShell fsck = Sh("fsck.fat -n " + Quote(volume));
    EXPECT_EQ(fsck.status, 0) << card << " volume " << n << "\n" << fsck.out;
    EXPECT_EQ(fsck.out.find("differences"), std::string::npos) << fsck.out;
    fs::remove(volume);
    const fs::path out = scratch / ("read-" + card.filename().string() + "-" + std::to_string(n));
    fs::remove_all(out);
    fs::create_directories(out);
    const TShell mc = Sh("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -s -n -i " + Quote(card) + "@@" +
                         std::to_string(p.start * 512) + " '::*' " + Quote(out));
    EXPECT_TRUE(mc.status == 0 || TreeOf(out).empty()) << mc.out;
    trees.push_back(TreeOf(out));
    ++n;
  }
  return trees;
}

}  // namespace hostcards
