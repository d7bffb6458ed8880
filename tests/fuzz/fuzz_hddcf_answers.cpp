// fuzz-libs: cfui
// The HDD/CF utility's answer handling: arbitrary replies for the request codes 145 to 148, one
// after the other as a controller might send them, and the texts of every record collected.
#include <cstddef>
#include <cstdint>

#include "cfui/hddcfanswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CHDDCFAnswers answers;
  // Each reply: one byte picks the request code and readability, one byte its length.
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t pick = data[at];
    size_t n = data[at + 1];
    at += 2;
    if (n > size - at) n = size - at;
    const LPARAM code = 145 + (pick & 3);
    answers.OnReply(code, (pick & 4) ? FALSE : TRUE, n ? data + at : nullptr, n);
    at += n;
    if (pick & 8) answers.ClearRecords();
  }
  for (const TCFPartitionRecord& r : answers.Records()) {
    (void)r.Device();
    (void)r.Label();
    (void)HDDCFDeviceSize(r);
    (void)HDDCFPartitionSize(r);
    (void)HDDCFFreeSize(r);
    (void)HDDCFLetter(r);
  }
  // However many replies say "more", the records stay bounded.
  if (answers.Records().size() > HDDCF_MOST_RECORDS) __builtin_trap();
  return 0;
}
