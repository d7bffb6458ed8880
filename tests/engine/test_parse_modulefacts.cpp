// What the module commands read from a module file: the module name of CheckModule and the facts the
// download check and CheckModule compare.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "core/qvmodule.h"
#include "parse_describe.h"

namespace {

class ParseModuleFile : public ::testing::Test {
protected:
  // Writes a module named MYMOD of the given type, version 1.23.4 and first date-time 2024-03-05
  // 12:30:00, under a file name that differs from the module name.
  std::string Write(BYTE type) {
    std::string path = ::testing::TempDir() + "parse_facts_" + std::to_string(type) + ".qv";
    CQVModule m;
    EXPECT_EQ(m.SetName("MYMOD"), QV_OK);
    m.m_byModuleType = type;
    m.SetVersionBytes(0x12, 0x34);
    struct tm t = {};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 12;
    t.tm_min = 30;
    EncodeModuleDateTime(&t, m.GetInfo()->DateTime1);
    m.SetPath(path.c_str());
    EXPECT_EQ(m.Save(), QV_OK);
    m_Paths.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& p : m_Paths) std::remove(p.c_str());
  }
  static long FileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
  }
  std::vector<std::string> m_Paths;
};

TEST_F(ParseModuleFile, CheckModuleTakesTheNameFromTheHeader) {
  std::string path = Write(17);
  std::string line = "CheckModule \"" + path + "\", \"QMT\", \"E\"";
  EXPECT_EQ(parsetest::ParseToText(line.c_str()), "file=" + path + "|name=MYMOD|mode=QM|time=1|option=E");
  // Relative to the base folder.
  TXclParseEnv env;
  std::string folder = ::testing::TempDir();
  env.baseFolder = folder.c_str();
  EXPECT_EQ(parsetest::ParseToText("CheckModule \"parse_facts_17.qv\", \"Q\"", env),
            "file=parse_facts_17.qv|name=MYMOD|mode=Q");
  // Without reading files the name comes from the file name.
  env.readModuleFiles = FALSE;
  EXPECT_EQ(parsetest::ParseToText("CheckModule \"parse_facts_17.qv\", \"Q\"", env),
            "file=parse_facts_17.qv|name=parse_facts_17|mode=Q");
}

TEST_F(ParseModuleFile, FactsFollowTheModuleFileFormat) {
  const int64_t first = 1709641800;  // 2024-03-05 12:30:00
  for (BYTE type : {BYTE(17), BYTE(20), BYTE(65), BYTE(18), BYTE(1)}) {
    std::string path = Write(type);
    TModuleFileFacts f;
    ASSERT_TRUE(ReadModuleFileFacts(path.c_str(), f)) << int(type);
    EXPECT_EQ(f.version1, 0x12);
    EXPECT_EQ(f.version2, 0x34);
    EXPECT_EQ(f.moduleType, type);
    // The header value is the 32-bit field at offset 14: the file's total length.
    EXPECT_EQ(static_cast<long>(f.headerValue), FileSize(path));
    EXPECT_EQ(f.firstTimeStamp, first);
    EXPECT_GT(f.secondTimeStamp, first) << "the second date-time is the time of writing";
    EXPECT_EQ(f.timeStamp, UsesFirstTimeStamp(type) ? f.firstTimeStamp : f.secondTimeStamp) << int(type);
  }
  EXPECT_TRUE(UsesFirstTimeStamp(21) && UsesFirstTimeStamp(22));
  EXPECT_FALSE(UsesFirstTimeStamp(18) || UsesFirstTimeStamp(0));
}

TEST_F(ParseModuleFile, UnreadableFileGivesZeros) {
  TModuleFileFacts f;
  f.version1 = 9;
  EXPECT_FALSE(ReadModuleFileFacts((::testing::TempDir() + "no_such_module.qv").c_str(), f));
  EXPECT_EQ(f.version1, 0);
  EXPECT_EQ(f.headerValue, 0u);
  EXPECT_EQ(f.timeStamp, 0);
}

}  // namespace
