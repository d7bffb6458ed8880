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

class HostFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/qapt-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    host = templ;
    win = HostToWindowsPath(host.c_str()).GetString();
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + host + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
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
  std::string host;  // "/tmp/qapt-test-xxxx"
  std::string win;   // "C:\tmp\qapt-test-xxxx"
};
