// fuzz-libs: outside_qapcom core
// The simulated controller reading what the program sends it: station files, download blocks,
// service requests, clock and delete writes, memory-read arguments and variable values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "outside/qapcom/qapcom.h"
#include "outside/qapcom/qapsim.h"

namespace {

// Feeds each input to a simulated controller over links that are created once and kept for the
// whole process. The first byte modulo 6 picks the request, and the remaining bytes are its
// payload. The setup is not repeated between inputs, so state that a request leaves behind can
// meet the next input.
DWORD g_cpu = 0, g_var = 0;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  // mkdtemp replaces the X characters in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/fuzzqapsimXXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  QapSim::SetStateDirectory(tmpl);
  QapSim::SetPoster([](HWND, UINT, WPARAM, LPARAM) { return false; });
  IQapCom* lib = QapComLibrary();
  lib->Initialize(30, 0, nullptr, 0);
  DWORD link = 0;
  lib->CreateAndLink(&link, "@Qap/L", 1, "CD=\"LnOru2\"", nullptr, 0, 0, "");
  lib->CreateAndLink(&link, "@Qap/L/D", 2, "CD=\"/IF=COM1\"", nullptr, 0, 0, "");
  lib->CreateAndLink(&link, "@Qap/L/D/S", 3, "", nullptr, 0, 0, "");
  // The three calls above share one handle variable; only this handle and the next are kept for
  // the requests.
  lib->CreateAndLink(&g_cpu, "@Qap/L/D/S/C", 4, "CD=\"\"", nullptr, 0, 0, "EV=esp");
  lib->CreateAndLink(&g_var, "@/Qap/L/D/S/C/MAINTASK/x.b.c", 7, "CD=\"x.b.c\"", nullptr, 0, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size == 0) return 0;
  IQapCom* lib = QapComLibrary();
  // Empty input has already returned, so size - 1 cannot wrap; a one-byte input gives n = 0.
  const BYTE* p = data + 1;
  DWORD n = static_cast<DWORD>(size - 1);
  BYTE out[600];
  switch (data[0] % 6) {
    case 0:
      if (QapSim::LoadStationText(std::string(reinterpret_cast<const char*>(p), n)) == 0) QapSim::ResetStations();
      break;
    case 1: {
      lib->Write(g_cpu, QAP_ACC_DOWNLOAD, p, n, 0, 0);
      BYTE all[4] = {243, 0, 0, 0};
      lib->Write(g_cpu, QAP_ACC_DELMEMORY, all, 4, 0, 0);
      break;
    }
    case 2: lib->Read(g_cpu, QAP_ACC_SERVICE, p, n, out, sizeof out); break;
    case 3:
      // The same payload goes to all three writes, whatever the earlier ones return.
      lib->Write(g_cpu, QAP_ACC_DATETIME, p, n, 0, 0);
      lib->Write(g_cpu, QAP_ACC_DIAGDELETE, p, n, 0, 0);
      lib->Write(g_cpu, QAP_ACC_DELMEMORY, p, n, 0, 0);
      break;
    case 4: lib->Read(g_cpu, QAP_ACC_MEMREAD, p, n, out, sizeof out); break;
    case 5: lib->Write(g_var, QAP_ACC_VALUE, p, n, 0, 0); break;
  }
  return 0;
}
