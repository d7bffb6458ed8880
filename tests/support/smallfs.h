// A file system of its own with little room, for tests of a full disk: a tmpfs of the given size
// mounted over a folder of the test (needs the right to mount; mounted stays false without it)
// and unmounted at the end.
#pragma once
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <string>

struct TSmallFileSystem {
  std::filesystem::path folder;
  bool mounted = false;
  TSmallFileSystem(const std::filesystem::path& at, const char* size) : folder(at) {
    std::filesystem::create_directories(folder);
    mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()) == 0;
  }
  ~TSmallFileSystem() {
    if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
  }
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;
  unsigned long long FreeBytes() const {
    struct statvfs v;
    return statvfs(folder.c_str(), &v) == 0 ? static_cast<unsigned long long>(v.f_bavail) * v.f_frsize : 0;
  }
};
