// Byte layouts of the records the library reads and writes: the image-file header, the partition
// sector with its four records, and the FAT boot sector (with the FAT32 file-system information
// sector) and the FAT directory entries. Each field is named once here and used by reader and
// writer alike. The records consist of bytes only (no padding, any address); multi-byte fields are
// little-endian fields of the byte-order header (TLe16, TLe32).
#pragma once
#include <cstddef>

#include "platform/byteorder.h"
#include "platform/types.h"

// ---- Boot signature ---------------------------------------------------------------------------

// Bytes 510 and 511 of a partition sector, a boot sector and the sectors of boot code.
constexpr size_t kBootSignatureOffset = 510;
inline bool HasBootSignature(const BYTE* sector) {
  return sector[kBootSignatureOffset] == 0x55 && sector[kBootSignatureOffset + 1] == 0xAA;
}
inline void SetBootSignature(BYTE* sector) {
  sector[kBootSignatureOffset] = 0x55;
  sector[kBootSignatureOffset + 1] = 0xAA;
}

// ---- Image file -------------------------------------------------------------------------------

constexpr DWORD kImageMagic = 0x4A52FCE9;
constexpr DWORD kImageHeaderSize = 32;

// The header at the start of an image file; the used-block map (or a saved stream) follows it.
struct TImageFileHeader {
  TLe32 magic;
  TLe16 version;
  TLe16 checksum;  // over the bytes from 'unused1' to the end
  BYTE unused1[4];
  TLe32 sectors;
  TLe16 heads;
  TLe16 sectorsPerTrack;
  TLe16 bytesPerSector;
  BYTE unused2[2];
  BYTE level;   // compression level of a saved image (0: stored)
  BYTE stream;  // 1: a saved image (a stream, not sectors in place)
  BYTE unused3[2];
  TLe32 mapLength;  // bytes of the used-block map
};
static_assert(sizeof(TImageFileHeader) == kImageHeaderSize);
static_assert(offsetof(TImageFileHeader, checksum) == 6 && offsetof(TImageFileHeader, unused1) == 8);
static_assert(offsetof(TImageFileHeader, sectors) == 12 && offsetof(TImageFileHeader, heads) == 16);
static_assert(offsetof(TImageFileHeader, bytesPerSector) == 20 && offsetof(TImageFileHeader, level) == 24);
static_assert(offsetof(TImageFileHeader, stream) == 25 && offsetof(TImageFileHeader, mapLength) == 28);
constexpr size_t kImageChecksumStart = offsetof(TImageFileHeader, unused1);

// ---- Partition sector -------------------------------------------------------------------------

// One of the four records of a partition sector (the master boot record or a link of the
// extended chain).
struct TPartitionRecord {
  BYTE status;  // 0x80: the active partition
  BYTE firstChs[3];
  BYTE type;
  BYTE lastChs[3];
  TLe32 relative;  // first sector, relative to the table's base
  TLe32 count;     // sectors
};
static_assert(sizeof(TPartitionRecord) == 16);
static_assert(offsetof(TPartitionRecord, type) == 4 && offsetof(TPartitionRecord, lastChs) == 5);
static_assert(offsetof(TPartitionRecord, relative) == 8 && offsetof(TPartitionRecord, count) == 12);

struct TPartitionSector {
  BYTE code[440];
  TLe32 diskSignature;
  BYTE unused[2];
  TPartitionRecord records[4];
  BYTE signature[2];
};
static_assert(sizeof(TPartitionSector) == 512);
static_assert(offsetof(TPartitionSector, diskSignature) == 440 && offsetof(TPartitionSector, records) == 446);
static_assert(offsetof(TPartitionSector, signature) == kBootSignatureOffset);
// Bytes of master-boot code that go in front of the records.
constexpr size_t kPartitionCodeSize = offsetof(TPartitionSector, records);

// ---- FAT boot sector ----------------------------------------------------------------------------

// The parameters every FAT boot sector starts with.
struct TFatBiosParams {
  BYTE jump[3];
  BYTE oem[8];
  TLe16 bytesPerSector;
  BYTE sectorsPerCluster;
  TLe16 reservedSectors;
  BYTE fatCount;
  TLe16 rootEntries;
  TLe16 totalSectors16;  // 0: the count is in totalSectors32
  BYTE media;
  TLe16 fatSectors16;  // 0 on FAT32: the count is in fatSectors32
  TLe16 sectorsPerTrack;
  TLe16 heads;
  TLe32 hiddenSectors;  // sectors in front of the volume, from its partition table's base
  TLe32 totalSectors32;
};
static_assert(sizeof(TFatBiosParams) == 36);
static_assert(offsetof(TFatBiosParams, bytesPerSector) == 11 && offsetof(TFatBiosParams, reservedSectors) == 14);
static_assert(offsetof(TFatBiosParams, rootEntries) == 17 && offsetof(TFatBiosParams, media) == 21);
static_assert(offsetof(TFatBiosParams, sectorsPerTrack) == 24 && offsetof(TFatBiosParams, totalSectors32) == 32);

// The extended parameters (signature 0x29: serial number and label are valid).
struct TFatExtParams {
  BYTE driveNumber;
  BYTE unused;
  BYTE bootSignature;
  TLe32 serial;
  BYTE label[11];
  BYTE fsType[8];
};
static_assert(sizeof(TFatExtParams) == 26);
constexpr BYTE kFatExtSignature = 0x29;

struct TFat16BootSector {
  TFatBiosParams bpb;
  TFatExtParams ext;
  BYTE code[448];
  BYTE signature[2];
};
static_assert(sizeof(TFat16BootSector) == 512);
static_assert(offsetof(TFat16BootSector, ext) == 36 && offsetof(TFat16BootSector, code) == 62);

struct TFat32BootSector {
  TFatBiosParams bpb;
  TLe32 fatSectors32;
  TLe16 flags;
  TLe16 version;
  TLe32 rootCluster;
  TLe16 fsInfoSector;
  TLe16 backupBootSector;
  BYTE unused[12];
  TFatExtParams ext;
  BYTE code[420];
  BYTE signature[2];
};
static_assert(sizeof(TFat32BootSector) == 512);
static_assert(offsetof(TFat32BootSector, rootCluster) == 44 && offsetof(TFat32BootSector, fsInfoSector) == 48);
static_assert(offsetof(TFat32BootSector, ext) == 64 && offsetof(TFat32BootSector, code) == 90);
static_assert(offsetof(TFat32BootSector, ext) + offsetof(TFatExtParams, serial) == 67);

// The FAT32 file-system information sector.
struct TFatFsInfoSector {
  TLe32 leadSignature;
  BYTE unused1[480];
  TLe32 structSignature;
  TLe32 freeClusters;  // 0xFFFFFFFF: not known
  TLe32 nextFree;      // 0xFFFFFFFF: not known
  BYTE unused2[14];
  BYTE signature[2];
};
static_assert(sizeof(TFatFsInfoSector) == 512);
static_assert(offsetof(TFatFsInfoSector, structSignature) == 484 && offsetof(TFatFsInfoSector, nextFree) == 492);
constexpr DWORD kFsInfoLeadSignature = 0x41615252;
constexpr DWORD kFsInfoStructSignature = 0x61417272;

// ---- FAT directory ----------------------------------------------------------------------------

// A directory is an array of 32-byte entries: short-name entries, each preceded by the long-name
// entries that spell its long name (the last part nearest the front).
constexpr BYTE kDirEntryEnd = 0x00;       // first name byte: this and all following entries are unused
constexpr BYTE kDirEntryDeleted = 0xE5;   // first name byte of a deleted entry
constexpr BYTE kDirNameLeadE5 = 0x05;     // stored in place of a name's first byte 0xE5
constexpr BYTE kLongNameAttributes = 0x0F;  // read-only, hidden, system and volume label together

// Byte 12 of a short entry, as the FAT tools write it: the base, the extension spelt in lower
// case (a name that is not all one case in a part needs a long name).
constexpr BYTE kCaseLowerBase = 0x08;
constexpr BYTE kCaseLowerExt = 0x10;

struct TFatDirEntry {
  BYTE name[11];  // 8 + 3 characters, padded with blanks
  BYTE attributes;
  BYTE caseFlags;  // kCaseLowerBase, kCaseLowerExt
  BYTE creationCentis;  // hundredths of two seconds added to the creation time, 0-199
  TLe16 creationTime;
  TLe16 creationDate;
  TLe16 accessDate;
  TLe16 clusterHigh;  // high word of the first cluster (FAT32 only)
  TLe16 writeTime;
  TLe16 writeDate;
  TLe16 clusterLow;
  TLe32 size;
};
static_assert(sizeof(TFatDirEntry) == 32);
static_assert(offsetof(TFatDirEntry, attributes) == 11 && offsetof(TFatDirEntry, creationCentis) == 13);
static_assert(offsetof(TFatDirEntry, creationTime) == 14 && offsetof(TFatDirEntry, creationDate) == 16);
static_assert(offsetof(TFatDirEntry, accessDate) == 18 && offsetof(TFatDirEntry, clusterHigh) == 20);
static_assert(offsetof(TFatDirEntry, writeTime) == 22 && offsetof(TFatDirEntry, writeDate) == 24);
static_assert(offsetof(TFatDirEntry, clusterLow) == 26 && offsetof(TFatDirEntry, size) == 28);
constexpr size_t kDirEntrySize = sizeof(TFatDirEntry);

// One part of a long name: 13 UTF-16 characters, ended by a 0 and padded with 0xFFFF.
struct TFatLongNameEntry {
  BYTE sequence;  // number of the part, from 1; kLongNameLast on the last part
  TLe16 chars1[5];
  BYTE attributes;  // kLongNameAttributes
  BYTE type;        // 0
  BYTE checksum;    // of the short name the part belongs to
  TLe16 chars2[6];
  TLe16 cluster;  // 0
  TLe16 chars3[2];

  static constexpr int kChars = 13;
  TLe16& Char(int i) { return i < 5 ? chars1[i] : i < 11 ? chars2[i - 5] : chars3[i - 11]; }
  const TLe16& Char(int i) const { return i < 5 ? chars1[i] : i < 11 ? chars2[i - 5] : chars3[i - 11]; }
};
static_assert(sizeof(TFatLongNameEntry) == kDirEntrySize);
static_assert(offsetof(TFatLongNameEntry, chars1) == 1 && offsetof(TFatLongNameEntry, attributes) == 11);
static_assert(offsetof(TFatLongNameEntry, checksum) == 13 && offsetof(TFatLongNameEntry, chars2) == 14);
static_assert(offsetof(TFatLongNameEntry, cluster) == 26 && offsetof(TFatLongNameEntry, chars3) == 28);
static_assert(offsetof(TFatLongNameEntry, attributes) == offsetof(TFatDirEntry, attributes));
constexpr BYTE kLongNameLast = 0x40;
constexpr BYTE kLongNameSequenceMask = 0x3F;
