// Shared fixture of the simulator tests: a private state folder, captured answers and a small
// module-file builder.
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "core/qvfile.h"
#include "core/qvnames.h"
#include "outside/qapcom/qapcom.h"
#include "outside/qapcom/qapsim.h"
#include "platform/byteorder.h"
#include "tests/core/qvbuilder.h"
#include "tests/support/testfolder.h"

namespace simtest {

struct Posted {
  HWND window;
  UINT message;
  DWORD handle;
  LPARAM id;
};

// Collects what the simulator posts; windows in `dead` count as destroyed.
class Capture {
 public:
  bool Post(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    std::lock_guard<std::mutex> lk(mu_);
    for (HWND d : dead)
      if (d == w) return false;
    posts_.push_back({w, m, static_cast<DWORD>(wp), lp});
    cv_.notify_all();
    return true;
  }
  // Waits for the next post (at most timeoutMs); false when none came.
  bool Next(Posted& out, int timeoutMs = 3000) {
    std::unique_lock<std::mutex> lk(mu_);
    if (!cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !posts_.empty(); })) return false;
    out = posts_.front();
    posts_.pop_front();
    return true;
  }
  // Waits for the next post with this id, dropping (and discarding the answers of) others.
  bool NextWithId(LPARAM id, Posted& out, int timeoutMs = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now()).count());
      if (!Next(out, left > 0 ? left : 1)) return false;
      if (out.id == id) return true;
      QapComLibrary()->AnswerData(out.handle, nullptr, 0);
    }
    return false;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lk(mu_);
    return posts_.size();
  }
  std::vector<HWND> dead;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Posted> posts_;
};

inline HWND Wnd(uintptr_t v) { return reinterpret_cast<HWND>(v); }

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QapSim::ResetStations();
    QapSim::SetStateDirectory(dir_);
    QapSim::SetAnswerDelay(1);
    QapSim::SetAnswerExpiry(60000);
    QapSim::SetPoster([this](HWND w, UINT m, WPARAM wp, LPARAM lp) { return capture_.Post(w, m, wp, lp); });
    lib_ = QapComLibrary();
  }
  void TearDown() override {
    lib_->Deinitialize();
    QapSim::SetPoster({});
    QapSim::ResetStations();
  }

  // Builds the chain through create requests; returns the CPU link id (0 on failure). The CPU's
  // first event (107) is the next post.
  DWORD BuildChain(const char* device = "/IF=COM1 /BD=57600", const char* line = "LINE_T") {
    std::string base = std::string("@Qap/") + line;
    struct Step {
      std::string path;
      DWORD type;
      std::string descriptor;
      const char* linkDescriptor;
    } steps[] = {{base, QAP_TYPE_LINE, "CD=\"LnOru2\"", ""},
                 {base + "/DEVICE_QAP_TRANSFER", QAP_TYPE_DEVICE, std::string("CD=\"") + device + "\"", ""},
                 {base + "/DEVICE_QAP_TRANSFER/STATION_QAP_TRANSFER", QAP_TYPE_STATION, "", ""},
                 {base + "/DEVICE_QAP_TRANSFER/STATION_QAP_TRANSFER/CPU_QAP_TRANSFER", QAP_TYPE_CPU,
                  "CD=\"/CN=1\"", "EV=esp"}};
    DWORD link = 0;
    LPARAM id = 100;
    for (const auto& s : steps) {
      if (lib_->CreateRequest(s.path.c_str(), s.type, s.descriptor.c_str(), Wnd(1), WM_QAPRESPONSE, id + 1,
                              s.linkDescriptor, Wnd(1), WM_QAPRESPONSE, id) != 0)
        return 0;
      Posted p;
      if (!capture_.Next(p) || p.id != id || lib_->CreateAnswer(p.handle, &link) != 0) return 0;
      if (s.type == QAP_TYPE_CPU) break;  // the CPU event is left to the test
      if (!capture_.Next(p) || p.id != id + 1) return 0;
      DWORD rc = lib_->AnswerData(p.handle, nullptr, 0);
      if (rc != 0) return 0;
      id += 2;
    }
    return link;
  }

  std::string CpuPath(const char* line = "LINE_T") {
    return std::string("@/Qap/") + line + "/DEVICE_QAP_TRANSFER/STATION_QAP_TRANSFER/CPU_QAP_TRANSFER";
  }

  // Waits for the answer of an asynchronous request and collects its data.
  DWORD Collect(LPARAM id, std::vector<BYTE>& data) {
    Posted p;
    if (!capture_.NextWithId(id, p)) return 0xFFFFFFFF;
    DWORD word = 0, len = 0;
    BYTE info[20];
    lib_->AnswerInfo(p.handle, &word, &len, info, 20);
    data.assign(len, 0);
    return lib_->AnswerData(p.handle, data.data(), len);
  }

  testsupport::TestFolder folder_{"qapt-qapsim"};
  std::string dir_ = folder_.Host();
  Capture capture_;
  IQapCom* lib_ = nullptr;
};

// A module file with module information (versions, both date-times) and a payload section.
inline std::vector<BYTE> MakeModuleFile(const char* name, BYTE type, BYTE v1, BYTE v2, size_t payload = 64,
                                        int year = 2020) {
  CQVFile f;
  CQVSection* info = f.CreateSection(0);
  BYTE raw[28] = {};
  raw[0] = v1;
  raw[6] = v2;
  struct tm t1 {}, t2 {};
  t1.tm_year = year - 1900;
  t1.tm_mon = 2;
  t1.tm_mday = 4;
  t1.tm_hour = 5;
  t2 = t1;
  t2.tm_mday = 6;
  EncodeModuleDateTime(&t1, raw + 1);
  EncodeModuleDateTime(&t2, raw + 7);
  info->WriteBytes(0, raw, sizeof raw);
  f.AddSection(info);
  CQVSection* body = f.CreateSection(1);
  std::vector<BYTE> bytes(payload);
  for (size_t i = 0; i < payload; ++i) bytes[i] = static_cast<BYTE>(i * 7);
  if (payload) body->WriteBytes(0, bytes.data(), static_cast<DWORD>(payload));
  f.AddSection(body);
  f.SetName(name);
  f.m_byModuleType = type;
  WORD rc = 0;
  std::vector<BYTE> out = qvtest::Serialized(f, &rc);
  if (rc != 0) out.clear();
  return out;
}

using ::GetLE32;

}  // namespace simtest
