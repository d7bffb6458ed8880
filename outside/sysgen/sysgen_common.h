// What the two update-file tools share: their fault hooks, host files, module-file checks and
// the writing of an update file through the module-file writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sysgen {

using Bytes = std::vector<uint8_t>;

// Exit codes of the tools.
enum {
  EXIT_OK = 0,
  EXIT_USAGE = 2,       // arguments missing or malformed
  EXIT_DATA_FILES = 3,  // a data file missing or not of its kind
  EXIT_BASE = 4,        // the base is no valid S-record file / the target is no update file
  EXIT_MODULES = 5,     // a listed module missing or no module file
  EXIT_WRITE = 6        // the result could not be written
};

// The fault hook QAPT_SYSGEN_FAULT: "exit=N" (exit with N at once), "noresult" (exit 0 without a
// result), "cut" (a result cut to half its length, exit 0), "hang" (wait until killed). A prefix
// "qvsysgen:" or "addsection:" limits it to one tool.
enum FaultKind { FAULT_NONE, FAULT_EXIT, FAULT_NORESULT, FAULT_CUT, FAULT_HANG };
struct Fault {
  FaultKind kind = FAULT_NONE;
  int code = 0;
};
Fault ReadFault(const char* tool);
// Applies the faults that act before any work: exit=N and hang. Returns only when none applies.
void ApplyEarlyFault(const Fault& fault);

bool ReadHostFile(const std::string& path, Bytes& out);
// A whole module file: magic, and a total length (header bytes 14-17) equal to the size.
bool IsModuleFile(const Bytes& b);
uint32_t Get32(const Bytes& b, size_t at);
void Put32(Bytes& b, uint32_t v);
// The text in a zero-filled field of the given size.
void PutField(Bytes& b, const std::string& text, size_t size);
// A record of a 40-byte name, with a 32-bit length before the data when 'withLength'.
void PutRecord(Bytes& section, const std::string& name, const Bytes& data, bool withLength);
bool StartsWith(const Bytes& section, const char* tag);

// Writes the sections as an update file (module type 18) through the module-file writer, to a
// temporary file renamed over the path. A "cut" fault writes half of it. Returns an exit code.
int WriteUpdateFile(const std::string& hostPath, const std::vector<Bytes>& sections, const Fault& fault);
// Reads an update file's sections through the module-file reader; false when it is no module
// file or has no image section.
bool ReadUpdateFile(const std::string& hostPath, std::vector<Bytes>& sections);

}  // namespace sysgen
