// The partition record of the controller's card service (function 10): one partition of the
// controller's own card, 47 bytes, multi-byte fields little-endian. A reply is outside input: the
// names are read within their fields.
#pragma once
#include <cstddef>
#include <string>

#include "platform/byteorder.h"
#include "platform/cstring.h"
#include "platform/types.h"

struct TCFPartitionRecord {
  TLe16 status;  // 0: the record was read
  BYTE more;     // not 0: another record follows
  BYTE unused1;
  BYTE device[12];  // ended by a 0 unless it fills the field
  TLe32 bytesPerSector;
  TLe32 deviceSectors;
  BYTE letter;  // the partition's drive letter; 0: no partition in this record
  BYTE label[12];
  TLe32 partitionSectors;
  TLe32 freeSectors;
  BYTE unused2[2];

  CString Device() const { return Bounded(device, sizeof device); }
  CString Label() const { return Bounded(label, sizeof label); }
  bool HasMore() const { return more != 0; }
  bool IsValid() const { return letter != 0; }

private:
  static CString Bounded(const BYTE* p, size_t size) {
    size_t n = 0;
    while (n < size && p[n]) ++n;
    return CString(std::string(reinterpret_cast<const char*>(p), n).c_str());
  }
};
static_assert(sizeof(TCFPartitionRecord) == 47);
static_assert(offsetof(TCFPartitionRecord, more) == 2 && offsetof(TCFPartitionRecord, device) == 4);
static_assert(offsetof(TCFPartitionRecord, bytesPerSector) == 16 && offsetof(TCFPartitionRecord, deviceSectors) == 20);
static_assert(offsetof(TCFPartitionRecord, letter) == 24 && offsetof(TCFPartitionRecord, label) == 25);
static_assert(offsetof(TCFPartitionRecord, partitionSectors) == 37 && offsetof(TCFPartitionRecord, freeSectors) == 41);
