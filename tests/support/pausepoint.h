// A pause point of the code under test (platform/pausepoint.h) held by a test: the point's files
// live in a private folder of the test. The code stops at the point once it is reached, until the
// test releases it (at the latest when the holder ends).
#pragma once
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/testfolder.h"

namespace testsupport {

class HeldPausePoint {
public:
  // Held at the point's nth reach (1: the first).
  explicit HeldPausePoint(const std::string& name, unsigned nth = 1)
      : m_Name(name), m_Held(nth > 1 ? name + "@" + std::to_string(nth) : name) {}
  ~HeldPausePoint() {
    Release();
    if (m_SetHere) {
      if (m_HadValue)
        setenv("QAPT_PAUSE_POINT", m_Saved.c_str(), 1);
      else
        unsetenv("QAPT_PAUSE_POINT");
    }
  }
  HeldPausePoint(const HeldPausePoint&) = delete;
  HeldPausePoint& operator=(const HeldPausePoint&) = delete;

  // The environment entry that holds the point in a program this test starts.
  std::string Env() const { return "QAPT_PAUSE_POINT=" + m_Held + "=" + m_Folder.Host(); }
  // Holds the point in this process (the value before is given back at the end).
  void HoldHere() {
    if (!m_SetHere) {
      const char* old = getenv("QAPT_PAUSE_POINT");
      m_HadValue = old != nullptr;
      m_Saved = old ? old : "";
      m_SetHere = true;
    }
    setenv("QAPT_PAUSE_POINT", (m_Held + "=" + m_Folder.Host()).c_str(), 1);
  }
  bool Reached() const { return std::filesystem::exists(m_Folder.Path(m_Name + ".reached")); }
  // Waits until the point is reached; false when giveUp() holds first (the code ended without it).
  bool WaitReached(const std::function<bool()>& giveUp) const {
    while (!Reached()) {
      if (giveUp()) return Reached();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void Release() const {
    if (!std::filesystem::exists(m_Folder.Path(m_Name + ".release"))) std::ofstream(m_Folder.Path(m_Name + ".release")).close();
  }
  // Holds the point again for the next run (its files removed).
  void Rearm() const {
    std::error_code ec;
    std::filesystem::remove(m_Folder.Path(m_Name + ".reached"), ec);
    std::filesystem::remove(m_Folder.Path(m_Name + ".release"), ec);
  }

private:
  std::string m_Name, m_Held;
  TestFolder m_Folder{"qapt-pause"};
  bool m_SetHere = false, m_HadValue = false;
  std::string m_Saved;
};

}  // namespace testsupport
