// The utility's decisions on the controller's replies.
#include "cfui/hddcfanswers.h"

#include "controller/controllerconnection.h"

EHDDCFAction CHDDCFAnswers::OnReply(LPARAM requestCode, BOOL readable, const BYTE* reply, size_t length) {
  if (!readable) {
    // An unreadable record ends the reading; an unreadable repartition answer must not leave the
    // busy dialog up for ever either.
    if (requestCode == QAPID_SERVICE_10) return HDDCF_SHOW_LIST;
    if (requestCode == QAPID_SERVICE_11) return HDDCF_REPARTITION_FAILED;
    return HDDCF_IGNORE;
  }
  const std::vector<BYTE> payload = CFServicePayload(reply, length);
  const TCFPartitionRecord record = CFRecordOfPayload(payload);
  // A status needs its two bytes: a shorter reply is no success.
  const bool success = payload.size() >= 2 && record.status.Get() == 0;
  switch (requestCode) {
    case QAPID_CF_INFO: {
      const BYTE flags = payload.size() > 4 ? payload[4] : 0;
      if (flags & 1) m_ServiceAvailable = TRUE;
      if (flags & 2) m_PartitionsChangeable = TRUE;
      if (flags & 4) m_FlagBit2 = TRUE;
      return m_ServiceAvailable ? HDDCF_READ_FIRST : HDDCF_NOT_SUPPORTED;
    }
    case QAPID_SERVICE_10:
      // A full list takes no more records, whatever the controller still sends.
      if (!record.IsValid() || m_Records.size() >= HDDCF_MOST_RECORDS) return HDDCF_SHOW_LIST;
      m_Records.push_back(record);
      if (record.status.Get() == 0 && record.HasMore() && m_Records.size() < HDDCF_MOST_RECORDS)
        return HDDCF_READ_NEXT;
      return HDDCF_SHOW_LIST;
    case QAPID_SERVICE_12:
      return success ? HDDCF_FORMAT_DONE : HDDCF_FORMAT_FAILED;
    case QAPID_SERVICE_11:
      return success ? HDDCF_WARMSTART : HDDCF_REPARTITION_FAILED;
    default:
      return HDDCF_IGNORE;
  }
}

CString HDDCFMegabytes(DWORD blockSize, DWORD blocks) {
  CString s;
  s.Format("%f", static_cast<double>(blockSize) * static_cast<double>(blocks) / 1048576.0);
  const int dot = s.Find('.');
  return dot >= 0 ? s.Left(dot + 4) : s;
}

CString HDDCFDeviceSize(const TCFPartitionRecord& r) {
  return HDDCFMegabytes(r.bytesPerSector.Get(), r.deviceSectors.Get());
}
CString HDDCFPartitionSize(const TCFPartitionRecord& r) {
  return HDDCFMegabytes(r.bytesPerSector.Get(), r.partitionSectors.Get());
}
CString HDDCFFreeSize(const TCFPartitionRecord& r) {
  return HDDCFMegabytes(r.bytesPerSector.Get(), r.freeSectors.Get());
}
char HDDCFLetter(const TCFPartitionRecord& r) { return static_cast<char>(r.letter); }
