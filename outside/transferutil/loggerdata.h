// The logger data of a logger module file and its conversion into text formats (README.md).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

struct TZqnLoggerEntry {
  uint32_t time = 0;   // seconds since 1970, controller time (no time zone)
  uint32_t code = 0;   // event code
  int32_t value = 0;   // value of the event
};

struct TZqnLoggerData {
  std::string name;
  std::vector<TZqnLoggerEntry> entries;
};

// Reads a logger module file from memory: ZQN_OK, or ZQN_E_FORMAT for anything that is not a
// whole logger module (every count and length is checked against the bytes held).
int ZqnReadLoggerModule(const BYTE* data, size_t size, TZqnLoggerData& out);
// A logger module file holding the entries (name packed as a module name).
std::vector<BYTE> ZqnMakeLoggerModule(const char* name, const std::vector<TZqnLoggerEntry>& entries);
// Texts of the event codes: "<code>=<text>" lines; blank lines, "#" comments and lines without a
// number before "=" are skipped.
std::map<uint32_t, std::string> ZqnParseLogTexts(const std::string& text);
// The output text of one conversion kind (ZQN_CONVERT_*); empty for an unknown kind.
std::string ZqnFormatLogger(const TZqnLoggerData& data, int kind, const std::map<uint32_t, std::string>& texts);
