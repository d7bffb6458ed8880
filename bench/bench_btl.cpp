// bench-libs: controller outside_btlsim
// Downloads of OS files of 250, 1 000 and 4 000 S2 lines (objcopy of random bytes) through a
// pseudo-terminal to the simulated loader answering at once, against a bare loop over the same
// port that writes each line and reads its reply with the same time-outs. A read ends 30 ms after
// its reply, so both stay near 30 lines/s; the ratio of the two rates is the engine's own cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "controller/btlengine.h"
#include "outside/btlsim/btlsim.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/serial.h"

namespace {

namespace fs = std::filesystem;
const BYTE kPort = 6;  // COM7

std::string MakeOsFile(int lines) {
  const fs::path folder = fs::temp_directory_path() / "bench_btl";
  fs::create_directories(folder);
  const fs::path bin = folder / ("os_" + std::to_string(lines) + ".bin");
  const fs::path srec = folder / ("os_" + std::to_string(lines) + ".s2");
  std::mt19937 rng(static_cast<unsigned>(lines));
  std::string data(static_cast<size_t>(lines) * 16, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  std::ofstream(bin, std::ios::binary) << data;
  const std::string cmd = "objcopy -I binary -O srec --srec-len 16 --change-addresses 0x100000 '" + bin.string() +
                          "' '" + srec.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return srec.string();
}

struct Sim {
  CBtlSimulator sim;
  Sim() {
    TBtlSimConfig c;
    sim.Start(c);
    setenv("COM7", sim.SlavePath().c_str(), 1);
    const fs::path folder = fs::temp_directory_path() / "bench_btl";
    fs::create_directories(folder);
    std::ofstream(folder / "BOOTMGR.INI", std::ios::binary) << BtlSimBootManagerIni();
    setenv("QVPATH", folder.c_str(), 1);
    BtlFindBootManagerIni("C:\\");
  }
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) lines.push_back(l);
  }
  return lines;
}

void BM_EngineDownload(benchmark::State& state) {
  Sim sim;
  const std::string path = MakeOsFile(static_cast<int>(state.range(0)));
  const size_t lines = ReadLines(path).size();
  for (auto _ : state) {
    state.PauseTiming();
    TBtlEngineState* e = nullptr;
    BtlOpen(kPort, &e);
    TBtlTransferData d;
    d.Clear();
    d.Baud = 115200;
    if (BtlRunStep(e, "CONNECT", BtlConnect(e, d.Baud, BtlOnStepDone, 0), 600000, nullptr, d) != 0) {
      state.SkipWithError("no connect");
      BtlClose(e);
      break;
    }
    TBtlOsFile file;
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    file.text = ss.str();
    state.ResumeTiming();
    const WORD r = BtlRunStep(e, "DOWNLOAD", BtlStartDownload(e, &file, BtlOnStepDone, 0), 60000,
                              BtlRestartStepTimer, d);
    state.PauseTiming();
    e->osFile = nullptr;
    BtlClose(e);
    if (r != 0) state.SkipWithError("download failed");
    state.ResumeTiming();
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

// The same lines written one by one, each reply read with the download's time-outs.
void BM_BareLoop(benchmark::State& state) {
  Sim sim;
  const std::vector<std::string> lines = ReadLines(MakeOsFile(static_cast<int>(state.range(0))));
  CHandle port(CreateFile("COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  const HANDLE h = port.Get();
  if (!port) {
    state.SkipWithError("no port");
    return;
  }
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  GetCommState(h, &dcb);
  dcb.BaudRate = 9600;  // the simulated loader listens at 9600 until told otherwise
  dcb.Parity = EVENPARITY;
  SetCommState(h, &dcb);
  COMMTIMEOUTS t = {30, 0, 550, 5, 100};
  SetCommTimeouts(h, &t);
  char buf[256];
  for (auto _ : state) {
    for (const std::string& l : lines) {
      const std::string out = l + "\r\n";
      PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR);
      DWORD n = 0;
      WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
      ReadFile(h, buf, sizeof buf, &n, nullptr);
    }
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines.size()) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_EngineDownload)->Arg(250)->Arg(1000)->Arg(4000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BareLoop)->Arg(250)->Arg(1000)->Arg(4000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
