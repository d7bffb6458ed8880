// btlsim: a simulated bootstrap loader on a pseudo-terminal pair. Prints the slave path on the
// first line of standard output and serves until SIGTERM. "btlsim --write-ini PATH" writes the
// loader side's "BOOTMGR.INI" and ends. Options: README.md.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "outside/btlsim/btlsim.h"

namespace {

// The handler only sets this flag. volatile sig_atomic_t is the type a signal handler may write
// while the main flow reads it.
volatile sig_atomic_t g_Stop = 0;
void OnSignal(int) { g_Stop = 1; }

// Splits the list at commas and skips empty items, and the set drops duplicates: "2,,5,2" gives
// {2, 5}. An item that is no number becomes 0, which matches no record because records count from
// 1.
std::set<int> Numbers(const char* list) {
  std::set<int> out;
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ','))
    if (!item.empty()) out.insert(std::atoi(item.c_str()));
  return out;
}

// The buffer is filled with 0xFF first, so a short text sets only the leading bytes: "0A1B" gives
// 0x0A, 0x1B and 62 bytes of 0xFF. On false, out may already be partly overwritten.
bool ParseXInfo(const char* hex, unsigned char* out) {
  std::memset(out, 0xFF, 64);
  size_t n = std::strlen(hex);
  // Two digits make one byte, so 128 digits fill the 64 bytes exactly and i / 2 stays inside out.
  if (n % 2 || n > 128) return false;
  for (size_t i = 0; i < n; i += 2) {
    unsigned v = 0;
    if (std::sscanf(hex + i, "%2x", &v) != 1) return false;
    out[i / 2] = static_cast<unsigned char>(v);
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: btlsim [--cpu NAME] [--version Vx.y] [--detail TEXT] [--rate BAUD] [--xinfo HEX]\n"
               "              [--erase-ms MS] [--silent] [--lose N,..] [--bad-checksum N,..] [--split N,..]\n"
               "              [--reject N,..] [--refuse-erase] [--delay MS] [--image FILE] [--xinfo-out FILE]\n"
               "              [--trace FILE]\n"
               "       btlsim --write-ini PATH\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TBtlSimConfig config;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but stands last matches no branch and ends in Usage().
    const bool hasValue = i + 1 < argc;
    // Ends the program inside the option loop: no simulator starts, and arguments after the path
    // are not looked at.
    if (a == "--write-ini" && hasValue) {
      std::ofstream out(argv[++i], std::ios::binary | std::ios::trunc);
      out << BtlSimBootManagerIni();
      return out ? 0 : 1;
    } else if (a == "--cpu" && hasValue) {
      config.cpu = argv[++i];
    } else if (a == "--version" && hasValue) {
      config.version = argv[++i];
    } else if (a == "--detail" && hasValue) {
      config.detail = argv[++i];
    } else if (a == "--rate" && hasValue) {
      config.loaderBaud = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--xinfo" && hasValue) {
      if (!ParseXInfo(argv[++i], config.xinfo)) return Usage();
      config.hasXInfo = true;
    } else if (a == "--erase-ms" && hasValue) {
      config.eraseMs = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--silent") {
      config.silent = true;
    } else if (a == "--lose" && hasValue) {
      config.loseReplies = Numbers(argv[++i]);
    } else if (a == "--bad-checksum" && hasValue) {
      config.badChecksums = Numbers(argv[++i]);
    } else if (a == "--split" && hasValue) {
      config.splitReplies = Numbers(argv[++i]);
    } else if (a == "--reject" && hasValue) {
      config.rejectLines = Numbers(argv[++i]);
    } else if (a == "--refuse-erase") {
      config.refuseErase = true;
    } else if (a == "--delay" && hasValue) {
      config.delayMs = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--image" && hasValue) {
      config.imageFile = argv[++i];
    } else if (a == "--xinfo-out" && hasValue) {
      config.xinfoFile = argv[++i];
    } else if (a == "--trace" && hasValue) {
      config.traceFile = argv[++i];
    } else {
      return Usage();
    }
  }
  // The handlers are in place before Start, so a signal during startup is kept in g_Stop and ends
  // the wait loop at its first test.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  CBtlSimulator sim;
  std::string error;
  if (!sim.Start(config, &error)) {
    std::fprintf(stderr, "btlsim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", sim.SlavePath().c_str());
  // Standard output to a pipe is buffered in full. Without the flush, a parent waiting for the
  // path would get nothing while this process sits in pause().
  std::fflush(stdout);
  while (!g_Stop) pause();
  // The destructor calls Stop again, so Stop must bear a second call.
  sim.Stop();
  return 0;
}
