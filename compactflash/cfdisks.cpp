// The disk list and the USB-drive list of the CompactFlash engine.
#include <cstdio>
#include <cstring>

#include "compactflash/cfengine.h"
#include "compactflash/cftext.h"
#include "core/globals.h"
#include "platform/drives.h"
#include "platform/environ.h"
#include "platform/files.h"
#include "platform/service.h"
#include "resources/dlg_cf.h"
#include "resources/str_cffiles.h"
#include "resources/str_hardening.h"

namespace {

// Builds the lists of disks and drives from which a card is picked. One walk opens disk numbers
// from 0 upward through the library, asks each disk for its media kind, size, letters, bus and
// device text, closes it again and keeps those that pass the filters. The disk walk also leaves
// flags in the engine that later decide which text explains a missing card. The drive list uses a
// similar walk or, without the library, the system's drive letters, and is sorted by root path.
// The helpers at the top turn raw numbers and masks into the fixed text fields of the records.
const ULONGLONG kLargestListedDisk = 17179869184ull;  // 16 GiB
const int kLastDiskNumber = 254;
// The counter is raised before it is compared, so the sixth missing number in a row ends a walk.
// With disks 0 and 6 only, numbers 1 to 5 count five misses and disk 6 is still found.
const int kMostMissesInARow = 5;

struct TBusName {
  int bus;
  const char* name;
};
const TBusName kBusNames[] = {{1, "SCSI"}, {2, "ATAPI"},  {3, "IDE/ATA"}, {4, "IEEE1394/FIREWIRE"},
                              {5, "SSA"},  {6, "Fibre"}, {7, "USB"},     {8, "RAID"}};

const char* BusName(int bus) {
  for (const TBusName& b : kBusNames)
    if (b.bus == bus) return b.name;
  return "N/A";
}

// A failed result has its top bit set and carries the error code in its low 16 bits: 0x80080002 is
// a failure with code 2.
DWORD LowWord(int result) { return static_cast<DWORD>(result) & 0xFFFFu; }
bool Failed(int result) { return (static_cast<unsigned>(result) & 0x80000000u) != 0; }

// Cuts text that is too long to N - 1 characters and always ends it with a zero, so a long device
// name cannot run past its field.
template <size_t N>
void CopyText(char (&to)[N], const CString& from) {
  const size_t n = static_cast<size_t>(from.GetLength()) < N - 1 ? static_cast<size_t>(from.GetLength()) : N - 1;
  std::memcpy(to, from.GetString(), n);
  to[n] = 0;
}

// Units are binary: 1610612736 bytes give "1.5 GB", and anything under 1073741824 bytes is shown
// in MB, zero as "0.0 MB".
CString SizeText(ULONGLONG size) {
  CString s;
  const double gb = static_cast<double>(size) / 1073741824.0;
  if (gb >= 1.0)
    s.Format("%.1f GB", gb);
  else
    s.Format("%.1f MB", static_cast<double>(size) / 1048576.0);
  return s;
}

// "%c" for the first letter of the mask, ", %c" for each further one.
CString LetterText(DWORD mask) {
  CString s;
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    if (!s.IsEmpty()) s += ", ";
    s += static_cast<char>('A' + i);
  }
  return s;
}

char SystemFolderLetter() {
  char system[MAX_PATH + 1] = {};
  GetSystemDirectory(system, sizeof system);
  // Clearing bit 0x20 turns a lower-case letter into upper case. The buffer starts zeroed, so a
  // path without a drive letter, or none at all, gives 0, which callers take as "no system
  // letter".
  const char c = static_cast<char>(system[0] & ~0x20);
  return c >= 'A' && c <= 'Z' && system[1] == ':' ? c : 0;
}

// One line of a text of lines ending in line feeds (empty when missing).
CString LineOf(const CString& text, int index) {
  int start = 0;
  for (int i = 0; i < index; ++i) {
    const int lf = text.Find('\n', start);
    if (lf < 0) return CString();
    start = lf + 1;
  }
  const int lf = text.Find('\n', start);
  return lf < 0 ? text.Mid(start) : text.Mid(start, lf - start);
}

// Returns the free bytes of the whole volume, not the share open to the calling user. On failure
// both the result and *total are 0; total may be null.
ULONGLONG FreeBytesOf(const char* root, ULONGLONG* total) {
  ULARGE_INTEGER freeToCaller{}, size{}, totalFree{};
  if (!GetDiskFreeSpaceEx(root, &freeToCaller, &size, &totalFree)) {
    if (total) *total = 0;
    return 0;
  }
  if (total) *total = size.QuadPart;
  return totalFree.QuadPart;
}

void SortByRootPath(CArray<TUSBDevice>& devices) {
  // Passes that swap neighbours until one swaps nothing.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < devices.GetSize(); ++i) {
      // Only a strictly greater neighbour is swapped. Swapping equal paths as well would keep the
      // passes going forever.
      if (CString(devices[i].rootPath).CompareNoCase(devices[i + 1].rootPath) > 0) {
        TUSBDevice t = devices[i];
        devices[i] = devices[i + 1];
        devices[i + 1] = t;
        swapped = true;
      }
    }
  }
}

}  // namespace

CString GetDeviceDisplayName(LPCTSTR deviceText) {
  const CString text = deviceText ? deviceText : "";
  CString vendor = LineOf(text, 0), product = LineOf(text, 1);
  // A vendor line that already contains the product would show it twice: "ACME Card" with "Card"
  // stays "ACME Card".
  if (!product.IsEmpty() && vendor.Find(product) >= 0) product.Empty();
  vendor.Trim(' ');
  product.Trim(' ');
  CString name;
  if (!vendor.IsEmpty() && !product.IsEmpty())
    name.Format("%s %s", vendor.GetString(), product.GetString());
  else if (!vendor.IsEmpty())
    name = vendor;
  else if (!product.IsEmpty())
    name = product;
  else
    name = "N/A";
  name.Trim(' ');
  return name;
}

int CCFEngine::OpenForInformation(int disk) {
  // The device's records need none of its sectors: the library's open of the device alone, when
  // it has one, reads no partition table and mounts no volume; the whole open fails alike.
  if (const TDI_OpenDiskDevice openDevice = GetOpenDiskDevice()) return openDevice(disk, TRUE);
  // This way goes through the function table, so m_Functions must be set; both walks check it
  // before they start.
  return m_Functions->DI_OpenDiskImage(disk, FALSE, TRUE);
}

void CCFEngine::EnumerateDisks(CArray<TRemovableDisk>& disks) {
  disks.RemoveAll();
  // These three results belong to one enumeration only and are cleared even when there is no
  // library, so GetNoSuchCardText never reports an earlier walk.
  m_MetTooSmallDisk = FALSE;
  m_MetEndedService = FALSE;
  m_MetUnmetService = 0;
  if (!m_Functions) return;
  TDIFunctionTable& f = *m_Functions;
  const char systemLetter = SystemFolderLetter();
  int misses = 0;
  for (int n = 0; n <= kLastDiskNumber; ++n) {
    const int opened = OpenForInformation(n);
    if (Failed(opened)) {
      f.DI_CloseDiskImage();
      // Code 2 means there is no disk of this number. Any other failure that does not end the walk
      // shows that the number is in use, and so resets the count of misses.
      if (LowWord(opened) == 2) {
        if (++misses > kMostMissesInARow) break;
        continue;
      }
      // A disk smaller than one track and the least partition is refused as an invalid size.
      if (LowWord(opened) == ERROR_INVALID_PARAMETER) m_MetTooSmallDisk = TRUE;
      // The disk service ended during the job: no later disk can be asked.
      if (LowWord(opened) == ERROR_SERVICE_NOT_ACTIVE) {
        m_MetEndedService = TRUE;
        break;
      }
      // The disk service cannot be met at all: no disk can be asked, and the line says why.
      if (IsDiskServiceUnmet(opened)) {
        m_MetUnmetService = opened;
        break;
      }
      misses = 0;
      continue;  // no medium, busy, or no access: not listed
    }
    misses = 0;
    int media = 0, mask = 0, bus = 0;
    LONGLONG size = 0;
    if (Failed(f.DI_GetDiskInfo(nullptr, &media, &mask, &size, nullptr, nullptr, nullptr, nullptr))) {
      f.DI_CloseDiskImage();
      continue;
    }
    BSTR text = nullptr;
    f.DI_GetDiskDeviceInfo(&bus, nullptr, &text);
    const CString deviceName = GetDeviceDisplayName(TakeSystemString(text));
    f.DI_CloseDiskImage();
    // 11 is removable and 12 is fixed media; every other kind is left out.
    if (media != 11 && media != 12) continue;
    // A disk of exactly 16 GiB is still listed. Developer mode lifts this limit and the system
    // disk filter below.
    if (static_cast<ULONGLONG>(size) > kLargestListedDisk && !g_DeveloperMode) continue;
    const DWORD letters = static_cast<DWORD>(mask) & 0x3FFFFFFu;
    // Keeps the disk that holds the system folder out of the choice: for "C" bit 2 of the mask is
    // tested.
    if (systemLetter && (letters & (1u << (systemLetter - 'A'))) && !g_DeveloperMode) continue;
    TRemovableDisk d;
    d.diskNumber = n;
    d.kind = media == 11 ? CF_DISK_REMOVABLE : CF_DISK_FIXED;
    d.size = static_cast<ULONGLONG>(size);
    CopyText(d.sizeText, SizeText(d.size));
    CopyText(d.driveLetters, LetterText(letters));
    CopyText(d.deviceName, deviceName);
    CopyText(d.busName, CString(BusName(bus)));
    disks.Add(d);
  }
}

BOOL IsListedDisk(const TRemovableDisk& disk, BOOL showFixed) {
  if (disk.kind == CF_DISK_REMOVABLE) return TRUE;
  if (disk.kind != CF_DISK_FIXED) return FALSE;
  // The bus is compared by its text, so this depends on BusName giving "USB" for bus 7.
  return showFixed || CString(disk.busName).CompareNoCase("USB") == 0 ? TRUE : FALSE;
}

const TRemovableDisk* FindListedDisk(const CArray<TRemovableDisk>& disks, BOOL showFixed, int row) {
  int listed = 0;
  // The row counter moves only for disks that pass the filter. With a fixed IDE disk followed by
  // two USB disks and showFixed off, row 2 is the third element. The pointer leads into the
  // caller's array and holds only as long as that array is unchanged.
  for (const TRemovableDisk& d : disks)
    if (IsListedDisk(d, showFixed) && ++listed == row) return &d;
  return nullptr;
}

CString CCFEngine::GetNoSuchCardText() const {
  // The service results come first: they broke the walk off, so a too small card met before that
  // says nothing about the numbers never asked.
  if (m_MetEndedService) return LoadText(IDS_CF_DISK_SERVICE_ENDED);
  if (m_MetUnmetService) return GetDiskServiceUnmetText(m_MetUnmetService);
  return LoadText(m_MetTooSmallDisk ? IDS_CF_CARD_TOO_SMALL_TO_USE : IDS_CF_NO_SUCH_CARD);
}

void CCFEngine::EnumerateUSBDevices(CArray<TUSBDevice>& devices, BOOL useLibrary) {
  devices.RemoveAll();
  if (useLibrary && m_Functions) {
    TDIFunctionTable& f = *m_Functions;
    // Numbers the disk table leaves out are passed as in the disk list: the table need not
    // start at 0, and may have gaps of up to kMostMissesInARow numbers.
    int misses = 0;
    for (int n = 0; n <= kLastDiskNumber; ++n) {
      const int opened = OpenForInformation(n);
      if (Failed(opened)) {
        f.DI_CloseDiskImage();
        // A miss counts only for code 2. Other failures reset the count and the walk goes on to
        // the next number.
        if (LowWord(opened) == 2 && ++misses > kMostMissesInARow) break;
        if (LowWord(opened) != 2) misses = 0;
        continue;
      }
      misses = 0;
      int media = 0, mask = 0, bus = 0;
      LONGLONG size = 0;
      f.DI_GetDiskInfo(nullptr, &media, &mask, &size, nullptr, nullptr, nullptr, nullptr);
      BSTR text = nullptr;
      f.DI_GetDiskDeviceInfo(&bus, nullptr, &text);
      const CString deviceName = GetDeviceDisplayName(TakeSystemString(text));
      f.DI_CloseDiskImage();
      if ((media != 11 && media != 12) || bus != 7) continue;
      const DWORD letters = static_cast<DWORD>(mask) & 0x3FFFFFFu;
      // Without a letter there is no root path to offer. The check also guarantees that the search
      // for the lowest set bit ends.
      if (!letters) continue;
      int lowest = 0;
      while (!(letters & (1u << lowest))) ++lowest;
      TUSBDevice d;
      d.size = static_cast<ULONGLONG>(size);
      CopyText(d.sizeText, SizeText(d.size));
      std::snprintf(d.rootPath, sizeof d.rootPath, "%c:\\", 'A' + lowest);
      // The free bytes are those of the volume at the lowest letter, while the size above is that
      // of the whole disk.
      d.freeBytes = FreeBytesOf(d.rootPath, nullptr);
      CopyText(d.freeText, SizeText(d.freeBytes));
      CopyText(d.deviceName, deviceName);
      devices.Add(d);
    }
  } else {
    char roots[512] = {};
    const DWORD n = GetLogicalDriveStrings(sizeof roots, roots);
    char windows[MAX_PATH + 1] = {};
    GetWindowsDirectory(windows, sizeof windows);
    const CString windowsRoot = CString(windows).Left(3);
    // The roots lie one after another, each ended by a zero, with an empty one at the end. A
    // result as large as the buffer or larger means they did not fit, and then none is read.
    for (const char* root = roots; n < sizeof roots && *root; root += std::strlen(root) + 1) {
      const char letter = static_cast<char>(root[0] & ~0x20);
      if (letter == 'A' || letter == 'B' || windowsRoot.CompareNoCase(root) == 0) continue;
      const UINT type = GetDriveType(root);
      // No bus is known here, so fixed drives pass as well as removable ones; only A, B and the
      // Windows drive were taken out before.
      if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) continue;
      TUSBDevice d;
      // Here the size is the volume's, unlike in the library walk. A drive that cannot be queried
      // stays in the list with both sizes 0.
      d.freeBytes = FreeBytesOf(root, &d.size);
      CopyText(d.sizeText, SizeText(d.size));
      CopyText(d.freeText, SizeText(d.freeBytes));
      CopyText(d.rootPath, CString(root));
      CopyText(d.deviceName, CString("N/A"));
      devices.Add(d);
    }
  }
  SortByRootPath(devices);
}
