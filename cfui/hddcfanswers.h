// The HDD/CF utility's reading of the controller's card-service replies (request codes 145 to
// 148): what each reply means for the utility, decided without any window, so every reply byte
// is read within what the reply holds (through the bounded payload and record readers).
#pragma once
#include <cstddef>
#include <vector>

#include "engine/commands/cfanswers.h"
#include "platform/types.h"

enum EHDDCFAction {
  HDDCF_IGNORE,             // nothing to do (the reply could not be read)
  HDDCF_READ_FIRST,         // service available: ask for the first partition record
  HDDCF_READ_NEXT,          // another record follows: ask for it
  HDDCF_SHOW_LIST,          // all records read: hide the busy dialog and show them
  HDDCF_NOT_SUPPORTED,      // no partition service: 32921 and the utility closes
  HDDCF_FORMAT_DONE,        // 32928, then a new reading
  HDDCF_FORMAT_FAILED,      // 32921, the list stays
  HDDCF_WARMSTART,          // the repartition was taken: warm start, then a new reading
  HDDCF_REPARTITION_FAILED  // the controller refused the repartition: hide the busy dialog, 32921
};

// At most this many records are collected: a controller that always answers "more" ends there.
#define HDDCF_MOST_RECORDS 64

class CHDDCFAnswers {
public:
  // One reply; readable FALSE when the answer's data could not be read.
  EHDDCFAction OnReply(LPARAM requestCode, BOOL readable, const BYTE* reply, size_t length);
  void ClearRecords() { m_Records.clear(); }
  const std::vector<TCFPartitionRecord>& Records() const { return m_Records; }

  BOOL m_ServiceAvailable = FALSE;      // bit 0 of the flags byte (only ever raised)
  BOOL m_PartitionsChangeable = FALSE;  // bit 1
  BOOL m_FlagBit2 = FALSE;              // bit 2, kept

private:
  std::vector<TCFPartitionRecord> m_Records;
};

// Texts of a record: the device name, the label, the letter, and sizes in MB ("%f" cut three
// places after the point) of the device, the partition and its free space.
CString HDDCFMegabytes(DWORD blockSize, DWORD blocks);
CString HDDCFDeviceSize(const TCFPartitionRecord& r);
CString HDDCFPartitionSize(const TCFPartitionRecord& r);
CString HDDCFFreeSize(const TCFPartitionRecord& r);
char HDDCFLetter(const TCFPartitionRecord& r);
