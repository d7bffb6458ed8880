// Readers of the controller's card-service replies (functions 10 to 13), bounded by what the
// reply holds: the payload, one partition record, and the lines CFInfo writes.
#pragma once
#include <vector>

#include "compactflash/cfpartrecord.h"
#include "engine/parse/xclparams.h"
#include "platform/arrays.h"
#include "platform/byteorder.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The payload of a reply: its length is the top byte of the first little-endian word, the
// payload begins at byte 4; at most 259 bytes of the reply count. Empty when the reply is shorter.
std::vector<BYTE> CFServicePayload(const BYTE* reply, size_t length);
// The first 47 payload bytes as a partition record (a shorter payload is zero-filled); its
// fields are read through the record's own members.
TCFPartitionRecord CFRecordOfPayload(const std::vector<BYTE>& payload);
// The lines CFInfo writes for the collected records.
void FormatCFPartitionList(const std::vector<TCFPartitionRecord>& records, CStringArray& lines);
// The data block of service function 11 (73 bytes) for a CFCreatePart record.
void BuildCFCreatePartBlock(const TCFCreatePartParams& p, BYTE block[73]);
