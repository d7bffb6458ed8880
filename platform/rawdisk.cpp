// Raw disks and volumes over the layer's disk table: the table, opens, and the disks' I/O controls.
#include "platform/rawdisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pio_object.h"

namespace {
// The failure switches of a disk table entry, read once as the table is loaded.
enum TDiskFault : unsigned {
  kFaultOpen = 1u << 0,
  kFaultRead = 1u << 1,
  kFaultWrite = 1u << 2,
  kFaultLock = 1u << 3,
  kFaultDismount = 1u << 4,
  kFaultGeometryEx = 1u << 5,
  kFaultGeometry = 1u << 6,
  kFaultDevNum = 1u << 7,
  kFaultExtents = 1u << 8,
  kFaultProperty = 1u << 9,
  kFaultNoMedium = 1u << 10,
  kFaultBusy = 1u << 11,
};
constexpr struct {
  const char* name;
  TDiskFault fault;
} kFaultNames[] = {
    {"open", kFaultOpen},
    {"read", kFaultRead},
    {"write", kFaultWrite},
    {"lock", kFaultLock},
    {"dismount", kFaultDismount},
    {"geometryex", kFaultGeometryEx},
    {"geometry", kFaultGeometry},
    {"devnum", kFaultDevNum},
    {"extents", kFaultExtents},
    {"property", kFaultProperty},
    {"nomedium", kFaultNoMedium},
    {"busy", kFaultBusy},
};

struct TDiskEntry {
  int number = -1;
  std::string path;
  bool removable = true;
  bool block = false;
  unsigned long long device = 0;  // the block device's number when the table was read
  DWORD bus = BusTypeUsb;
  std::string vendor, product, revision, serial;
  DWORD letters = 0;
  unsigned faults = 0;  // TDiskFault bits
  bool Fails(TDiskFault f) const { return (faults & f) != 0; }
};

std::mutex g_mutex;
bool g_loaded = false;
std::map<int, TDiskEntry> g_disks;
std::set<char> g_lockedLetters;

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string ReadSysText(const std::string& path) {
  std::ifstream f(path);
  std::string s;
  std::getline(f, s);
  return Trim(s);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string RealFolder(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string LastComponent(const std::string& p) { return p.substr(p.find_last_of('/') + 1); }

bool IsFolder(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The disks behind one block-layer folder (a disk, a partition or a mapped device).
void CollectDisks(const std::string& folder, int depth, std::set<std::string>& out) {
  if (folder.empty() || depth > 16) return;
  std::string disk = folder;
  if (::access((folder + "/partition").c_str(), F_OK) == 0) disk = folder.substr(0, folder.find_last_of('/'));
  bool slaves = false;
  const std::string slaveFolder = disk + "/slaves";
  if (IsFolder(slaveFolder)) {
    if (DIR* d = ::opendir(slaveFolder.c_str())) {
      while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        slaves = true;
        CollectDisks(RealFolder(slaveFolder + "/" + e->d_name), depth + 1, out);
      }
      ::closedir(d);
    }
  }
  if (!slaves) out.insert(LastComponent(disk));
}

std::vector<std::string> SortedDisks(const std::set<std::string>& s) { return {s.begin(), s.end()}; }

void CollectFileSystemDisks(const std::string& sysRoot, const std::string& mountInfo, unsigned maj, unsigned min,
                            int depth, std::set<std::string>& out);

// The disks behind a folder: the file system that holds it.
void CollectFolderDisks(const std::string& sysRoot, const std::string& mountInfo, const std::string& folder, int depth,
                        std::set<std::string>& out) {
  struct stat st;
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0) return;
  CollectFileSystemDisks(sysRoot, mountInfo, major(st.st_dev), minor(st.st_dev), depth + 1, out);
}

void CollectFileSystemDisks(const std::string& sysRoot, const std::string& mountInfo, unsigned maj, unsigned min,
                            int depth, std::set<std::string>& out) {
  if (depth > 8) return;
  if (maj != 0) {
    CollectDisks(RealFolder(sysRoot + "/dev/block/" + std::to_string(maj) + ":" + std::to_string(min)), 0, out);
    return;
  }
  // "<id> <parent> <major>:<minor> <root> <mount point> <options> [<tags>...] - <type> <source> <super options>"
  const std::string wanted = "0:" + std::to_string(min);
  std::stringstream lines(mountInfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream fields(line);
    std::vector<std::string> f;
    std::string w;
    while (fields >> w) f.push_back(w);
    if (f.size() < 3 || f[2] != wanted) continue;
    size_t dash = 0;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 2 >= f.size()) continue;
    const std::string& type = f[dash + 1];
    const std::string& source = f[dash + 2];
    if (source.size() > 1 && source[0] == '/') {
      // A device named by its path: its block-layer folder by the device's own name.
      std::string real = RealFolder(source);
      std::string name = LastComponent(real.empty() ? source : real);
      struct stat st;
      if (!real.empty() && ::stat(real.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
        CollectDisks(RealFolder(sysRoot + "/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                std::to_string(minor(st.st_rdev))),
                     0, out);
      else
        CollectDisks(RealFolder(sysRoot + "/class/block/" + name), 0, out);
    }
    if (type == "overlay" && dash + 3 < f.size()) {
      std::stringstream opts(f[dash + 3]);
      std::string opt;
      while (std::getline(opts, opt, ',')) {
        size_t eq = opt.find('=');
        std::string key = opt.substr(0, eq);
        if (eq == std::string::npos || (key != "lowerdir" && key != "upperdir" && key != "workdir")) continue;
        std::stringstream dirs(opt.substr(eq + 1));
        std::string dir;
        while (std::getline(dirs, dir, ':')) CollectFolderDisks(sysRoot, mountInfo, dir, depth, out);
      }
    }
  }
}

// Whether the block device 'dev' is (or shares a disk with) the disk that holds "/". When the
// disks behind either cannot be told, it counts as holding "/".
bool HoldsRoot(dev_t dev) {
  struct stat rs;
  if (::stat("/", &rs) != 0) return true;
  if (rs.st_dev == dev) return true;
  const std::string mountInfo = ReadHostFile("/proc/self/mountinfo");
  std::vector<std::string> root = FileSystemBackingDisks("/sys", mountInfo, major(rs.st_dev), minor(rs.st_dev));
  std::vector<std::string> disks = BlockBackingDisks("/sys", major(dev), minor(dev));
  if (root.empty() || disks.empty()) return true;
  for (const std::string& d : disks)
    for (const std::string& r : root)
      if (d == r) return true;
  return false;
}

void ParseEntry(const std::string& line) {
  std::string s = Trim(line);
  if (s.empty() || s[0] == '#') return;
  size_t eq = s.find('=');
  if (eq == std::string::npos) return;
  TDiskEntry e;
  char* end = nullptr;
  const std::string num = s.substr(0, eq);
  long n = std::strtol(num.c_str(), &end, 10);
  if (!end || *end || n < 0 || n > 255) return;
  e.number = static_cast<int>(n);
  std::vector<std::string> parts;
  std::stringstream ss(s.substr(eq + 1));
  std::string item;
  while (std::getline(ss, item, ',')) parts.push_back(Trim(item));
  if (parts.empty() || parts[0].empty()) return;
  e.path = parts[0];
  bool setKind = false;
  struct stat st;
  if (::stat(e.path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
    if (HoldsRoot(st.st_rdev)) return;  // never the disk that holds "/"
    e.block = true;
    e.device = static_cast<unsigned long long>(st.st_rdev);
    std::string name = e.path.substr(e.path.find_last_of('/') + 1);
    std::string sys = "/sys/block/" + name;
    e.removable = ReadSysText(sys + "/removable") == "1";
    e.vendor = ReadSysText(sys + "/device/vendor");
    e.product = ReadSysText(sys + "/device/model");
    e.revision = ReadSysText(sys + "/device/rev");
    e.serial = ReadSysText(sys + "/device/serial");
    char buf[512];
    ssize_t k = ::readlink(sys.c_str(), buf, sizeof buf - 1);
    std::string target = k > 0 ? std::string(buf, static_cast<size_t>(k)) : std::string();
    e.bus = target.find("/usb") != std::string::npos ? BusTypeUsb
            : target.find("mmc") != std::string::npos ? BusTypeSd
                                                       : BusTypeSata;
    setKind = true;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    size_t q = p.find('=');
    std::string k = p.substr(0, q), v = q == std::string::npos ? std::string() : p.substr(q + 1);
    if (k == "removable") e.removable = true;
    else if (k == "fixed") e.removable = false;
    else if (k == "bus") e.bus = static_cast<DWORD>(std::strtoul(v.c_str(), nullptr, 10));
    else if (k == "vendor") e.vendor = v;
    else if (k == "product") e.product = v;
    else if (k == "revision") e.revision = v;
    else if (k == "serial") e.serial = v;
    else if (k == "letters") {
      for (char c : v) {
        char u = static_cast<char>(c & ~0x20);
        if (u >= 'A' && u <= 'Z') e.letters |= 1u << (u - 'A');
      }
    } else if (k == "fail") {
      std::stringstream fs(v);
      std::string f;
      while (std::getline(fs, f, '+')) {
        const std::string name = Trim(f);
        for (const auto& n : kFaultNames)
          if (name == n.name) e.faults |= n.fault;
      }
    }
  }
  (void)setKind;
  g_disks[e.number] = e;
}

std::string g_loadedKey;

void LoadLocked() {
  // The table follows changes of its settings (a process may set them between uses) and of its
  // file: a service that runs for days serves the table as its administrator last wrote it.
  const char* f0 = std::getenv("QAPT_DISK_TABLE");
  const char* e0 = std::getenv("QAPT_DISKS");
  std::string key = std::string(f0 ? f0 : "") + '\n' + (e0 ? e0 : "");
  if (f0 && *f0) {
    struct stat ft;
    const std::string host = PioHostPath(f0);
    if (!host.empty() && ::stat(host.c_str(), &ft) == 0)
      key += '\n' + std::to_string(ft.st_ino) + ':' + std::to_string(ft.st_size) + ':' +
             std::to_string(ft.st_mtim.tv_sec) + '.' + std::to_string(ft.st_mtim.tv_nsec);
  }
  if (g_loaded && key == g_loadedKey) return;
  g_loaded = true;
  g_loadedKey = key;
  g_disks.clear();
  if (const char* file = std::getenv("QAPT_DISK_TABLE"); file && *file && PioIsFileOrNew(file)) {
    std::ifstream f(PioHostPath(file));  // a file only: a pipe would hold the reader
    std::string line;
    while (std::getline(f, line)) ParseEntry(line);
  }
  if (const char* env = std::getenv("QAPT_DISKS"); env && *env) {
    std::stringstream ss(env);
    std::string e;
    while (std::getline(ss, e, ';')) ParseEntry(e);
  }
}

const TDiskEntry* FindDisk(int n) {
  LoadLocked();
  auto it = g_disks.find(n);
  return it == g_disks.end() ? nullptr : &it->second;
}

const TDiskEntry* DiskOfLetter(char letter) {
  LoadLocked();
  char u = static_cast<char>(letter & ~0x20);
  if (u < 'A' || u > 'Z') return nullptr;
  for (auto& [n, e] : g_disks)
    if (e.letters & (1u << (u - 'A'))) return &e;
  return nullptr;
}

ULONGLONG SizeOf(const PioObject* o) {
  if (o->limit) return o->limit;
  struct stat st;
  if (::fstat(o->fd, &st) != 0) return 0;
  return static_cast<ULONGLONG>(st.st_size);
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}
}  // namespace

std::vector<std::string> BlockBackingDisks(const std::string& sysRoot, unsigned maj, unsigned min) {
  std::set<std::string> out;
  CollectDisks(RealFolder(sysRoot + "/dev/block/" + std::to_string(maj) + ":" + std::to_string(min)), 0, out);
  return SortedDisks(out);
}

std::vector<std::string> FileSystemBackingDisks(const std::string& sysRoot, const std::string& mountInfo,
                                                unsigned maj, unsigned min) {
  std::set<std::string> out;
  CollectFileSystemDisks(sysRoot, mountInfo, maj, min, 0, out);
  return SortedDisks(out);
}

void ReloadDiskTable() {
  std::lock_guard<std::mutex> l(g_mutex);
  g_loaded = false;
  LoadLocked();
}

int GetDiskTableCount() {
  std::lock_guard<std::mutex> l(g_mutex);
  LoadLocked();
  return g_disks.empty() ? 0 : g_disks.rbegin()->first + 1;
}

std::string GetDiskTablePath(int disk) {
  std::lock_guard<std::mutex> l(g_mutex);
  LoadLocked();
  const TDiskEntry* e = FindDisk(disk);
  return e ? e->path : std::string();
}

HANDLE OpenRawDevice(LPCSTR name, DWORD access) {
  std::lock_guard<std::mutex> l(g_mutex);
  if (!name) { SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE; }
  std::string s(name);
  for (char& c : s)
    if (c == '/') c = '\\';
  const TDiskEntry* e = nullptr;
  char letter = 0;
  static const char kDrive[] = "\\\\.\\PhysicalDrive";
  if (s.size() > sizeof kDrive - 1 && strncasecmp(s.c_str(), kDrive, sizeof kDrive - 1) == 0) {
    char* end = nullptr;
    long n = std::strtol(s.c_str() + sizeof kDrive - 1, &end, 10);
    if (end && !*end && n >= 0) e = FindDisk(static_cast<int>(n));
  } else if (s.size() == 6 && s.compare(0, 4, "\\\\.\\") == 0 && s[5] == ':') {
    letter = static_cast<char>(s[4] & ~0x20);
    e = DiskOfLetter(letter);
  }
  if (!e) { SetLastError(ERROR_FILE_NOT_FOUND); return INVALID_HANDLE_VALUE; }
  if (e->Fails(kFaultOpen)) { SetLastError(ERROR_ACCESS_DENIED); return INVALID_HANDLE_VALUE; }
  // A reader without a medium, and a disk another process holds.
  if (e->Fails(kFaultNoMedium)) { SetLastError(ERROR_NOT_READY); return INVALID_HANDLE_VALUE; }
  if (e->Fails(kFaultBusy)) { SetLastError(ERROR_SHARING_VIOLATION); return INVALID_HANDLE_VALUE; }
  // A volume handle is for I/O controls; it reads the disk but never writes it.
  DWORD acc = letter ? PIO_READ : access;
  // The entry is classified again on the open file: an image file must still be a file (not a
  // link to a device made since), a block device the same device, and never the one holding "/".
  unsigned long long device = 0;
  HANDLE h = PioOpenHost(e->path, acc ? acc : PIO_READ, PIO_OPEN_EXISTING, FALSE, e->block, &device);
  if (h == INVALID_HANDLE_VALUE) return h;
  if (e->block && (device != e->device || HoldsRoot(static_cast<dev_t>(device)))) {
    PioClose(h);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  PioObject* o = PioCast(h);
  o->diskNumber = e->number;
  o->volumeLetter = letter;
  o->failRead = e->Fails(kFaultRead);
  o->failWrite = e->Fails(kFaultWrite);
#ifdef BLKGETSIZE64
  if (e->block) {
    unsigned long long sz = 0;
    if (::ioctl(o->fd, BLKGETSIZE64, &sz) == 0) o->limit = sz;
  }
#endif
  if (!e->block) o->limit = SizeOf(o);  // an image file does not grow through the disk
#ifdef BLKRRPART
  // A host block device written through the table gets its partition table read again when the
  // handle closes, so the host sees the new partitions.
  if (e->block && (acc & PIO_WRITE) && !letter)
    o->onClose = [](PioObject* self) { (void)::ioctl(self->fd, BLKRRPART); };
#endif
  return h;
}

DWORD GetRawLogicalDrives() {
  std::lock_guard<std::mutex> l(g_mutex);
  LoadLocked();
  DWORD m = 0;
  for (auto& [n, e] : g_disks) m |= e.letters;
  return m;
}

UINT GetRawDriveType(LPCSTR root) {
  std::lock_guard<std::mutex> l(g_mutex);
  if (!root || !root[0]) return DRIVE_NO_ROOT_DIR;
  const TDiskEntry* e = DiskOfLetter(root[0]);
  if (!e) return DRIVE_NO_ROOT_DIR;
  return e->removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

DWORD QueryRawDosDevice(LPCSTR device, LPSTR target, DWORD size) {
  std::lock_guard<std::mutex> l(g_mutex);
  if (!device || !device[0] || device[1] != ':' || device[2]) { SetLastError(ERROR_FILE_NOT_FOUND); return 0; }
  const TDiskEntry* e = DiskOfLetter(device[0]);
  if (!e) { SetLastError(ERROR_FILE_NOT_FOUND); return 0; }
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "\\Device\\Harddisk%d\\Partition1", e->number);
  if (!target || size < static_cast<DWORD>(n) + 2) { SetLastError(ERROR_INSUFFICIENT_BUFFER); return 0; }
  std::memcpy(target, buf, static_cast<size_t>(n));
  target[n] = 0;
  target[n + 1] = 0;
  return static_cast<DWORD>(n) + 2;
}

BOOL DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                     LPVOID) {
  std::lock_guard<std::mutex> l(g_mutex);
  if (returned) *returned = 0;
  PioObject* o = PioCast(h);
  if (!o || o->diskNumber < 0) return Fail(ERROR_INVALID_HANDLE);
  const TDiskEntry* e = FindDisk(o->diskNumber);
  if (!e) return Fail(ERROR_NOT_READY);
  const ULONGLONG size = SizeOf(o);
  auto geometry = [&](DISK_GEOMETRY* g) {
    g->MediaType = e->removable ? RemovableMedia : FixedMedia;
    g->TracksPerCylinder = 255;
    g->SectorsPerTrack = 63;
    g->BytesPerSector = 512;
    g->Cylinders = static_cast<LONGLONG>(size / (255ull * 63 * 512));
  };
  switch (code) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX: {
      if (e->Fails(kFaultGeometryEx)) return Fail(ERROR_INVALID_FUNCTION);
      if (!out || outSize < offsetof(DISK_GEOMETRY_EX, Data)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      auto* g = static_cast<DISK_GEOMETRY_EX*>(out);
      geometry(&g->Geometry);
      g->DiskSize = static_cast<LONGLONG>(size);
      if (returned) *returned = offsetof(DISK_GEOMETRY_EX, Data);
      return TRUE;
    }
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: {
      if (e->Fails(kFaultGeometry)) return Fail(ERROR_INVALID_FUNCTION);
      if (!out || outSize < sizeof(DISK_GEOMETRY)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      geometry(static_cast<DISK_GEOMETRY*>(out));
      if (returned) *returned = sizeof(DISK_GEOMETRY);
      return TRUE;
    }
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
      if (e->Fails(kFaultDevNum)) return Fail(ERROR_INVALID_FUNCTION);
      if (!out || outSize < sizeof(STORAGE_DEVICE_NUMBER)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      auto* d = static_cast<STORAGE_DEVICE_NUMBER*>(out);
      d->DeviceType = FILE_DEVICE_DISK;
      d->DeviceNumber = static_cast<DWORD>(e->number);
      d->PartitionNumber = o->volumeLetter ? 1 : 0;
      if (returned) *returned = sizeof(STORAGE_DEVICE_NUMBER);
      return TRUE;
    }
    case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: {
      if (e->Fails(kFaultExtents) || !o->volumeLetter) return Fail(ERROR_INVALID_FUNCTION);
      if (!out || outSize < sizeof(VOLUME_DISK_EXTENTS)) return Fail(ERROR_MORE_DATA);
      auto* v = static_cast<VOLUME_DISK_EXTENTS*>(out);
      v->NumberOfDiskExtents = 1;
      v->Extents[0].DiskNumber = static_cast<DWORD>(e->number);
      v->Extents[0].StartingOffset = 0;
      v->Extents[0].ExtentLength = static_cast<LONGLONG>(size);
      if (returned) *returned = sizeof(VOLUME_DISK_EXTENTS);
      return TRUE;
    }
    case IOCTL_STORAGE_QUERY_PROPERTY: {
      if (e->Fails(kFaultProperty)) return Fail(ERROR_INVALID_FUNCTION);
      if (!in || inSize < sizeof(STORAGE_PROPERTY_QUERY)) return Fail(ERROR_INVALID_PARAMETER);
      const auto* q = static_cast<const STORAGE_PROPERTY_QUERY*>(in);
      if (q->PropertyId != StorageDeviceProperty || q->QueryType != PropertyStandardQuery)
        return Fail(ERROR_INVALID_FUNCTION);
      const size_t head = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
      std::vector<BYTE> buf(head, 0);
      auto put = [&](const std::string& s) -> DWORD {
        if (s.empty()) return 0;
        DWORD off = static_cast<DWORD>(buf.size());
        buf.insert(buf.end(), s.begin(), s.end());
        buf.push_back(0);
        return off;
      };
      STORAGE_DEVICE_DESCRIPTOR d{};
      d.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
      d.RemovableMedia = e->removable ? 1 : 0;
      d.VendorIdOffset = put(e->vendor);
      d.ProductIdOffset = put(e->product);
      d.ProductRevisionOffset = put(e->revision);
      d.SerialNumberOffset = put(e->serial);
      d.BusType = e->bus;
      d.Size = static_cast<DWORD>(buf.size());
      std::memcpy(buf.data(), &d, head);
      if (!out || outSize < head) return Fail(ERROR_INSUFFICIENT_BUFFER);
      // Offsets beyond the room given are dropped.
      auto* od = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buf.data());
      for (DWORD* off : {&od->VendorIdOffset, &od->ProductIdOffset, &od->ProductRevisionOffset, &od->SerialNumberOffset})
        if (*off && *off >= outSize) *off = 0;
      DWORD n = static_cast<DWORD>(std::min<size_t>(buf.size(), outSize));
      std::memcpy(out, buf.data(), n);
      if (n < buf.size()) static_cast<BYTE*>(out)[n - 1] = 0;
      if (returned) *returned = n;
      return TRUE;
    }
    case FSCTL_LOCK_VOLUME: {
      if (!o->volumeLetter) return Fail(ERROR_INVALID_FUNCTION);
      if (e->Fails(kFaultLock)) return Fail(ERROR_ACCESS_DENIED);
      if (o->locked) return TRUE;
      if (g_lockedLetters.count(o->volumeLetter)) return Fail(ERROR_ACCESS_DENIED);
      if (e->block) {
        // The volume's file system is mounted while an exclusive open is refused.
        int fd = ::open(e->path.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        if (fd < 0) return Fail(ERROR_ACCESS_DENIED);
        ::close(fd);
      }
      g_lockedLetters.insert(o->volumeLetter);
      o->locked = true;
      o->onClose = [](PioObject* self) {
        std::lock_guard<std::mutex> l2(g_mutex);
        if (self->locked) g_lockedLetters.erase(self->volumeLetter);
        self->locked = false;
      };
      return TRUE;
    }
    case FSCTL_UNLOCK_VOLUME: {
      if (!o->locked) return Fail(158u /* not locked */);
      g_lockedLetters.erase(o->volumeLetter);
      o->locked = false;
      return TRUE;
    }
    case FSCTL_DISMOUNT_VOLUME: {
      if (!o->volumeLetter || e->Fails(kFaultDismount)) return Fail(ERROR_ACCESS_DENIED);
      return TRUE;
    }
    default:
      return Fail(ERROR_INVALID_FUNCTION);
  }
}
