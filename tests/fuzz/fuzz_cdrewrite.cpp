// fuzz-libs: app
// The CD list rewrite over arbitrary lists: the input holds up to three lists (separated by NUL
// bytes) named top.xcl, inc.xcl and two.xcl in a source folder that also holds a module file and
// a folder. Whatever the lines say, the rewrite ends, writes only below the CD folder, and every
// file it collects for copying goes there too. Inputs that could name folders outside the test's
// own (drives, parent folders, absolute paths, the temporary-folder and variable forms) are left
// aside: they would make the rewrite copy real folders of the machine.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/cdrewrite.h"
#include "core/globals.h"

namespace fs = std::filesystem;

namespace {

struct Prompts : ICDRewritePrompts {
  unsigned answers = 0;
  BOOL Next() {
    const BOOL yes = (answers & 1) ? TRUE : FALSE;
    answers = (answers >> 1) | (answers << 31);
    return yes;
  }
  BOOL AskMissingFile(const CString&, const CString&) override { return Next(); }
  BOOL AskMissingFolder(const CString&, const CString&) override { return Next(); }
  BOOL AskSyntaxError(const CString&) override { return Next(); }
  void ShowError(const CString&) override {}
};

fs::path Root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "fuzz-cdrewrite-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    return fs::path(pattern);
  }();
  return root;
}

std::string Windows(const fs::path& p) {
  std::string w = "C:" + p.string();
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

void Write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::set<std::string> Outside(const fs::path& root, const fs::path& cd) {
  std::set<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == cd) {
      it.disable_recursion_pending();
      continue;
    }
    entries.insert(it->path().string() + (it->is_directory() ? "/" : ""));
  }
  return entries;
}

bool Refused(const std::string& input) {
  for (const char* part : {":", "..", "@", "%", "~", "$"})
    if (input.find(part) != std::string::npos) return true;
  // An argument that starts at a separator names a folder of the machine.
  for (size_t i = 0; i + 1 < input.size(); ++i)
    if ((input[i] == '"' || input[i] == '\'' || input[i] == '=' || input[i] == ' ') &&
        (input[i + 1] == '\\' || input[i + 1] == '/'))
      return true;
  return !input.empty() && (input[0] == '\\' || input[0] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (Refused(input)) return 0;
  const fs::path root = Root(), src = root / "src", cd = root / "cd";
  fs::remove_all(root);
  fs::create_directories(src / "sub");
  Write(src / "a.qv", "A");
  Write(src / "sub" / "b.qv", "B");
  const char* names[] = {"top.xcl", "inc.xcl", "two.xcl"};
  size_t at = 0;
  for (const char* name : names) {
    const size_t end = input.find('\0', at);
    Write(src / name, input.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? input.size() : end + 1;
  }
  const std::set<std::string> before = Outside(root, cd);

  g_BaseDirectory = Windows(src).c_str();
  Prompts prompts;
  prompts.answers = data[0] * 0x01010101u;
  CCDListRewriter rewriter(Windows(cd).c_str(), data[0] & 1, prompts);
  rewriter.Reset();
  CStringArray sources, destinations;
  const int result = rewriter.RewriteCommandList(Windows(src / "top.xcl").c_str(), sources, destinations);
  if (result != CD_REWRITE_DONE && result != CD_REWRITE_ABORTED) abort();
  if (sources.GetSize() != destinations.GetSize()) abort();
  const std::string prefix = Windows(cd) + "\\";
  for (int i = 0; i < destinations.GetSize(); ++i) {
    const std::string d = destinations[i].GetString();
    if (d.compare(0, prefix.size(), prefix) != 0 || d.find("\\..") != std::string::npos) abort();
  }
  if (Outside(root, cd) != before) abort();
  return 0;
}
