// The kinds of file a user can give a line where it takes a file, each made at a given path: the
// table of kinds that every line reading or writing a file is run against. A kind that cannot be
// made here (mode 000 for the administrator, a file system of its own without the right to mount)
// says why, and its row is skipped with that reason.
#pragma once
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/smallfs.h"

namespace filekinds {

namespace fs = std::filesystem;

enum class TKind {
  kMissing,           // nothing at the path
  kFolder,            // a folder in place of the file
  kDanglingLink,      // a symbolic link to nothing
  kLinkLoop,          // a symbolic link to itself
  kFifo,              // a named pipe (an open for reading waits for a writer)
  kSocket,            // a socket bound to the path
  kUnreadable,        // mode 000
  kEmpty,             // a file of no bytes
  kCutShort,          // the first half of a sound file
  kOverSizeLimit,     // a sparse file one byte over the limit the line's reader keeps
  kOnFullFileSystem,  // the path on a file system that has no room left
  kInReadOnlyFolder,  // the path in a folder that may not be written
  kCaseTwin,          // a sound file beside another whose name differs only in case
  kLineFeedName,      // the file under a name that holds a line feed
  kLatin1Name,        // the file under a name in Latin-1 bytes (no valid UTF-8)
  kUnreadableFolder,  // a folder of mode 000, holding a sound file (its entries cannot be listed)
};

inline const char* Name(TKind kind) {
  switch (kind) {
    case TKind::kMissing: return "missing";
    case TKind::kFolder: return "a folder";
    case TKind::kDanglingLink: return "a dangling link";
    case TKind::kLinkLoop: return "a link loop";
    case TKind::kFifo: return "a FIFO";
    case TKind::kSocket: return "a socket";
    case TKind::kUnreadable: return "unreadable (mode 000)";
    case TKind::kEmpty: return "empty";
    case TKind::kCutShort: return "cut short";
    case TKind::kOverSizeLimit: return "over the size limit";
    case TKind::kOnFullFileSystem: return "on a full file system";
    case TKind::kInReadOnlyFolder: return "in a read-only folder";
    case TKind::kCaseTwin: return "two names differing only in case";
    case TKind::kLineFeedName: return "a name with a line feed";
    case TKind::kLatin1Name: return "a name in Latin-1 bytes";
    case TKind::kUnreadableFolder: return "an unreadable folder (mode 000)";
  }
  return "?";
}

// What a kind made: the path to give the line (the name kinds change the file's name), or why
// the kind could not be made here. It holds what the kind needs while the line runs (a bound
// socket, a file system of its own) and undoes it at its end.
class TMade {
public:
  fs::path path;
  std::string skipped;  // empty when the kind was made

  TMade() = default;
  TMade(const TMade&) = delete;
  TMade& operator=(const TMade&) = delete;
  TMade(TMade&& o) noexcept
      : path(std::move(o.path)), skipped(std::move(o.skipped)), m_Socket(o.m_Socket), m_FileSystem(std::move(o.m_FileSystem)),
        m_ModeRestore(std::move(o.m_ModeRestore)) {
    o.m_Socket = -1;
  }
  ~TMade() {
    if (m_Socket >= 0) ::close(m_Socket);
    std::error_code ec;
    // Writable again, so the test folder can be removed (a file system of its own is unmounted).
    if (!m_ModeRestore.empty()) fs::permissions(m_ModeRestore, fs::perms::owner_all, ec);
  }

private:
  friend TMade Make(TKind, const fs::path&, const std::string&, bool, unsigned long long);
  int m_Socket = -1;
  std::unique_ptr<TSmallFileSystem> m_FileSystem;
  fs::path m_ModeRestore;
};

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Makes kind at path. good: the bytes of a sound file for that place; input: the line reads the
// file (FALSE: it writes it, so nothing is put at the path unless the kind is a thing in its
// place); limit: the size the line's reader keeps (for kOverSizeLimit).
inline TMade Make(TKind kind, const fs::path& path, const std::string& good, bool input, unsigned long long limit = 0) {
  TMade m;
  m.path = path;
  fs::create_directories(path.parent_path());
  std::error_code ec;
  switch (kind) {
    case TKind::kMissing: break;
    case TKind::kFolder: fs::create_directories(path); break;
    case TKind::kDanglingLink: fs::create_symlink(path.parent_path() / "nothing-here", path); break;
    case TKind::kLinkLoop: fs::create_symlink(path.filename(), path); break;
    case TKind::kFifo:
      if (::mkfifo(path.c_str(), 0644) != 0) m.skipped = std::string("mkfifo: ") + std::strerror(errno);
      break;
    case TKind::kSocket: {
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      if (path.string().size() >= sizeof a.sun_path) {
        m.skipped = "the path is too long for a socket";
        break;
      }
      std::strcpy(a.sun_path, path.c_str());
      m.m_Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (m.m_Socket < 0 || ::bind(m.m_Socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        m.skipped = std::string("socket: ") + std::strerror(errno);
      break;
    }
    case TKind::kUnreadable:
      // The administrator reads a file of mode 000 all the same: there the kind cannot be made.
      if (::geteuid() == 0) {
        m.skipped = "run as the administrator, who reads a file of mode 000";
        break;
      }
      WriteBytes(path, good);
      fs::permissions(path, fs::perms::none, fs::perm_options::replace, ec);
      m.m_ModeRestore = path;
      break;
    case TKind::kUnreadableFolder:
      if (::geteuid() == 0) {
        m.skipped = "run as the administrator, who lists a folder of mode 000";
        break;
      }
      fs::create_directories(path);
      WriteBytes(path / "file.txt", good);
      fs::permissions(path, fs::perms::none, fs::perm_options::replace, ec);
      m.m_ModeRestore = path;
      break;
    case TKind::kEmpty: WriteBytes(path, ""); break;
    case TKind::kCutShort: WriteBytes(path, good.substr(0, good.size() / 2)); break;
    case TKind::kOverSizeLimit: {
      // Sparse: the size is the point, not the bytes.
      WriteBytes(path, good);
      fs::resize_file(path, limit + 1, ec);
      if (ec) m.skipped = "resize: " + ec.message();
      break;
    }
    case TKind::kOnFullFileSystem: {
      m.m_FileSystem = std::make_unique<TSmallFileSystem>(path.parent_path() / ("full-" + path.filename().string()), "256k");
      if (!m.m_FileSystem->mounted) {
        m.skipped = "no right to mount a file system";
        break;
      }
      m.path = m.m_FileSystem->folder / path.filename();
      if (input) WriteBytes(m.path, good);
      // Filled to its last block.
      std::ofstream fill(m.m_FileSystem->folder / "fill.bin", std::ios::binary);
      const std::string block(4096, 'x');
      while (fill.write(block.data(), block.size()) && fill.flush()) {
      }
      break;
    }
    case TKind::kInReadOnlyFolder: {
      const fs::path folder = path.parent_path() / ("ro-" + path.filename().string());
      if (::geteuid() == 0) {
        // The administrator writes into a folder of mode 0555: a file system mounted read-only.
        m.m_FileSystem = std::make_unique<TSmallFileSystem>(folder, "1m");
        if (!m.m_FileSystem->mounted) {
          m.skipped = "no right to mount a file system";
          break;
        }
        m.path = folder / path.filename();
        if (input) WriteBytes(m.path, good);
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
          m.skipped = std::string("remount read-only: ") + std::strerror(errno);
      } else {
        fs::create_directories(folder);
        m.path = folder / path.filename();
        if (input) WriteBytes(m.path, good);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace, ec);
        m.m_ModeRestore = folder;
      }
      break;
    }
    case TKind::kCaseTwin: {
      WriteBytes(path, good);
      std::string twin = path.filename().string();
      for (char& c : twin) c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
      WriteBytes(path.parent_path() / twin, good + "(twin)");
      break;
    }
    case TKind::kLineFeedName:
      m.path = path.parent_path() / ("line\nfeed-" + path.filename().string());
      if (input) WriteBytes(m.path, good);
      break;
    case TKind::kLatin1Name:
      m.path = path.parent_path() / ("caf\xE9-" + path.filename().string());
      if (input) WriteBytes(m.path, good);
      break;
  }
  return m;
}

// TRUE when the bytes are valid UTF-8 (a log, an output text).
inline bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace filekinds
