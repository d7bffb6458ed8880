// fuzz-libs: engine
// The readers of the controller's card-service replies (answers 145 to 148): the payload, the
// partition record with its bounded names, the CFInfo listing of many records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/commands/cfanswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<BYTE> payload = CFServicePayload(data, size);
  std::vector<TCFPartitionRecord> records;
  // The reply cut into replies of 50 bytes, each read as one answer 146.
  for (size_t at = 0; at < size && records.size() < 64; at += 50) {
    const size_t n = size - at < 50 ? size - at : 50;
    const TCFPartitionRecord r = CFRecordOfPayload(CFServicePayload(data + at, n));
    (void)r.status.Get();
    (void)r.HasMore();
    if (r.IsValid()) records.push_back(r);
  }
  records.push_back(CFRecordOfPayload(payload));
  CStringArray lines;
  FormatCFPartitionList(records, lines);
  return 0;
}
