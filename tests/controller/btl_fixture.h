// Helpers of the bootstrap-loader tests: S-record files, a temporary folder with "BOOTMGR.INI",
// and the simulated loader mapped as a COM port.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "controller/btlengine.h"
#include "outside/btlsim/btlsim.h"
#include "platform/paths.h"
#include "tests/support/testfolder.h"

namespace btltest {

// The engine's time-outs run ten times as fast in these tests (read before the first use).
inline const bool kTimeDivisorSet = (setenv("QAPT_BTL_TIME_DIVISOR", "10", 0), true);

// One S-record line with its checksum (upper-case digits).
inline std::string Record(char type, unsigned address, int addressBytes, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> b;
  b.push_back(static_cast<unsigned char>(addressBytes + data.size() + 1));
  for (int i = addressBytes - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(address >> (8 * i)));
  b.insert(b.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  b.push_back(static_cast<unsigned char>(~sum));
  std::string s = "S";
  s += type;
  char hex[3];
  for (unsigned char c : b) {
    std::snprintf(hex, sizeof hex, "%02X", c);
    s += hex;
  }
  return s;
}

// An OS file of S2 records: a header, 'lines' data records of 16 bytes from 'base', an end record.
inline std::string MakeOsFile(const std::vector<unsigned char>& image, unsigned base = 0x100000) {
  std::string text = Record('0', 0, 2, {'o', 's'}) + "\r\n";
  for (size_t at = 0; at < image.size(); at += 16) {
    std::vector<unsigned char> chunk(image.begin() + static_cast<long>(at),
                                     image.begin() + static_cast<long>(std::min(image.size(), at + 16)));
    text += Record('2', base + static_cast<unsigned>(at), 3, chunk) + "\r\n";
  }
  text += Record('8', base, 3, {}) + "\r\n";
  return text;
}

inline std::vector<unsigned char> RandomBytes(size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& c : v) c = static_cast<unsigned char>(rng());
  return v;
}

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A temporary folder (removed at the end) with "BOOTMGR.INI" of the simulated CPUs.
class TempFolder {
public:
  TempFolder() { WriteFileText(File("BOOTMGR.INI"), BtlSimBootManagerIni()); }
  const std::string& Path() const { return m_Folder.Host(); }
  std::string File(const std::string& name) const { return m_Folder.Path(name); }
  CString WinFile(const std::string& name) const { return HostToWindowsPath(File(name).c_str()); }

private:
  testsupport::TestFolder m_Folder{"qapt-btltest"};
};

// The simulator as COM7 (port index 6), with QVPATH naming the folder of its "BOOTMGR.INI".
class SimFixture : public ::testing::Test {
protected:
  static constexpr BYTE kPort = 6;
  void StartSim(TBtlSimConfig config) {
    config.traceFile = m_Temp.File("trace.txt");
    config.imageFile = m_Temp.File("image.bin");
    config.xinfoFile = m_Temp.File("xinfo.bin");
    std::string error;
    ASSERT_TRUE(m_Sim.Start(config, &error)) << error;
    setenv("COM7", m_Sim.SlavePath().c_str(), 1);
    setenv("QVPATH", m_Temp.Path().c_str(), 1);
    BtlForgetBootManagerIni();
    ASSERT_FALSE(BtlFindBootManagerIni("C:\\nowhere\\").IsEmpty());
  }
  void TearDown() override {
    BtlClose(BtlEngine());
    m_Sim.Stop();
    unsetenv("COM7");
    unsetenv("QVPATH");
    BtlForgetBootManagerIni();
  }
  // Lines of the trace whose text (after the rate) begins with 'prefix'.
  int CountTrace(const std::string& prefix) {
    int n = 0;
    for (const auto& t : m_Sim.Trace()) {
      size_t blank = t.find(' ');
      if (blank != std::string::npos && t.compare(blank + 1, prefix.size(), prefix) == 0) ++n;
    }
    return n;
  }
  TempFolder m_Temp;
  CBtlSimulator m_Sim;
};

}  // namespace btltest
