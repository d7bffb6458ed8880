// Raw disks and volumes over the layer's disk table.
//
// The disk table maps disk numbers to plain image files or to host block devices named
// explicitly; the disk that holds "/" never appears. It is read from the environment variable
// QAPT_DISKS (entries separated by ";") or from the file named by QAPT_DISK_TABLE (one entry a
// line, "#" starts a comment). An entry:
//   <number>=<path>[,removable|,fixed][,bus=<n>][,vendor=<text>][,product=<text>]
//                  [,revision=<text>][,serial=<text>][,letters=<letters>][,fail=<switch>+...]
// Failure switches make the entry's disk fail that call as a faulty disk would, so every failure
// path of the card and disk code can be driven on an image file: open, read, write, lock,
// dismount, geometryex, geometry, devnum, extents, property, nomedium (the open fails with
// ERROR_NOT_READY, as a reader without a card), busy (the open fails with
// ERROR_SHARING_VIOLATION). They are read as the table is loaded. Without removable/fixed a file
// is removable; a block device takes its attributes from /sys/block. "\\.\PhysicalDrive<n>" opens
// disk n, "\\.\X:" a volume whose letter the table gives to a disk. A block device is locked by
// an exclusive open (busy while mounted).
#pragma once
#include <string>
#include <vector>

#include "platform/pio.h"
#include "platform/types.h"

#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u

// Media types.
enum { RemovableMedia = 11, FixedMedia = 12 };

// Bus types.
enum { BusTypeUnknown = 0, BusTypeScsi = 1, BusTypeAtapi = 2, BusTypeAta = 3, BusTypeUsb = 7, BusTypeSata = 11,
       BusTypeSd = 12 };

// I/O control codes.
#define IOCTL_DISK_GET_DRIVE_GEOMETRY 0x00070000u
#define IOCTL_DISK_GET_DRIVE_GEOMETRY_EX 0x000700A0u
#define IOCTL_STORAGE_GET_DEVICE_NUMBER 0x002D1080u
#define IOCTL_STORAGE_QUERY_PROPERTY 0x002D1400u
#define IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS 0x00560000u
#define FSCTL_LOCK_VOLUME 0x00090018u
#define FSCTL_UNLOCK_VOLUME 0x0009001Cu
#define FSCTL_DISMOUNT_VOLUME 0x00090020u

#define FILE_DEVICE_DISK 7u
#define StorageDeviceProperty 0u
#define PropertyStandardQuery 0u

struct DISK_GEOMETRY {
  LONGLONG Cylinders;
  DWORD MediaType;
  DWORD TracksPerCylinder;
  DWORD SectorsPerTrack;
  DWORD BytesPerSector;
};
struct DISK_GEOMETRY_EX {
  DISK_GEOMETRY Geometry;
  LONGLONG DiskSize;
  BYTE Data[1];
};
struct STORAGE_DEVICE_NUMBER {
  DWORD DeviceType;
  DWORD DeviceNumber;
  DWORD PartitionNumber;
};
struct DISK_EXTENT {
  DWORD DiskNumber;
  LONGLONG StartingOffset;
  LONGLONG ExtentLength;
};
struct VOLUME_DISK_EXTENTS {
  DWORD NumberOfDiskExtents;
  DISK_EXTENT Extents[1];
};
struct STORAGE_PROPERTY_QUERY {
  DWORD PropertyId;
  DWORD QueryType;
  BYTE AdditionalParameters[4];
};
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12, "query is 12 bytes");
struct STORAGE_DEVICE_DESCRIPTOR {
  DWORD Version;
  DWORD Size;
  BYTE DeviceType;
  BYTE DeviceTypeModifier;
  BYTE RemovableMedia;
  BYTE CommandQueueing;
  DWORD VendorIdOffset;
  DWORD ProductIdOffset;
  DWORD ProductRevisionOffset;
  DWORD SerialNumberOffset;
  DWORD BusType;
  DWORD RawPropertiesLength;
  BYTE RawDeviceProperties[1];
};

// Opens "\\.\PhysicalDrive<n>" or "\\.\X:" (access PIO_READ / PIO_WRITE). Unknown names give
// ERROR_FILE_NOT_FOUND. Read and write the handle with PioReadAt/PioWriteAt, close with PioClose.
HANDLE OpenRawDevice(LPCSTR name, DWORD access);
// Device I/O control on a handle of OpenRawDevice (codes above). FALSE with the last error set.
BOOL DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPVOID overlapped);
// Drive letters that the disk table places on its disks: bit n for 'A' + n.
DWORD GetRawLogicalDrives();
// DRIVE_REMOVABLE or DRIVE_FIXED for a root "X:\" that lies on a table disk, else DRIVE_NO_ROOT_DIR.
UINT GetRawDriveType(LPCSTR root);
// "\Device\Harddisk<n>\Partition1" for "X:" of a table disk. Returns the length with the two
// NULs, 0 when unknown (ERROR_FILE_NOT_FOUND) or too small (ERROR_INSUFFICIENT_BUFFER).
DWORD QueryRawDosDevice(LPCSTR device, LPSTR target, DWORD size);
// Reads the table again (after its settings in the environment changed).
void ReloadDiskTable();
// Number of the highest disk in the table plus one (0 when empty).
int GetDiskTableCount();
// The host path of disk n of the table (its image file or block device), empty when the table
// has no disk n.
std::string GetDiskTablePath(int disk);

// The whole disks behind block device major:minor, as the block layer's folders under sysRoot
// ("/sys") show them: a partition stands for its disk, a device-mapper, LVM or RAID device for
// the disks of its slaves (followed down to disks without slaves). Empty when the device is not
// known there.
std::vector<std::string> BlockBackingDisks(const std::string& sysRoot, unsigned major, unsigned minor);
// The whole disks behind the file system of device major:minor. A file system without a block
// device of its own (major 0: btrfs subvolumes, overlay, ...) is looked up in the mount table
// text (the format of /proc/self/mountinfo): its source device, or an overlay's layer folders.
// Empty when nothing is found (a caller then counts every disk as possibly holding it).
std::vector<std::string> FileSystemBackingDisks(const std::string& sysRoot, const std::string& mountInfo,
                                                unsigned major, unsigned minor);
