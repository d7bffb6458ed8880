// A private host folder per test, and its Windows form.
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/support/testfolder.h"

class HostFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = m_folder.Host();
    win = HostToWindowsPath(host.c_str()).GetString();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(host, ec);
    if (ec) ADD_FAILURE() << "cleanup: " << ec.message();
  }
  void WriteHost(const std::string& rel, const std::string& content) {
    std::ofstream(host + "/" + rel, std::ios::binary) << content;
  }
  std::string ReadHost(const std::string& rel) {
    std::ifstream in(host + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string W(const std::string& rel) { return win + "\\" + rel; }
  testsupport::TestFolder m_folder;
  std::string host;  // "/tmp/qapt-test-xxxx"
  std::string win;   // "C:\tmp\qapt-test-xxxx"
};
