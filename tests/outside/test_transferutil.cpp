// The transfer utility against the simulated controller: uploads of logger modules, the three
// conversions, cancel and close, and its readers of damaged input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "outside/qapcom/qapsim.h"
#include "outside/transferutil/loggerdata.h"
#include "outside/transferutil/qaptransutil.h"
#include "tests/outside/qapsim_fixture.h"
#include "tests/support/testfolder.h"

namespace {

// What the callbacks of one connection reported, and on which thread.
struct Events {
  std::mutex mu;
  std::condition_variable cv;
  int openResult = -1, handle = 0, uploadResult = -1, namesResult = -1;
  std::vector<int> percents;
  std::vector<std::string> namesGot;
  std::string progressText;
  std::thread::id thread;
  bool cancelInProgress = false;
  bool closeInDone = false;
  template <class F>
  bool WaitFor(F done, int ms = 10000) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), done);
  }
};

int OnOpen(int result, int handle, void* user) {
  Events* e = static_cast<Events*>(user);
  std::lock_guard<std::mutex> lk(e->mu);
  e->openResult = result;
  e->handle = handle;
  e->thread = std::this_thread::get_id();
  e->cv.notify_all();
  return 0;
}

int OnUploaded(int result, void* user) {
  Events* e = static_cast<Events*>(user);
  if (e->closeInDone) ZQN_CloseConnection(e->handle);
  std::lock_guard<std::mutex> lk(e->mu);
  e->uploadResult = result;
  e->cv.notify_all();
  return 0;
}

int OnProgress(void* user, int, int, int percent, TZqnProgressText text) {
  Events* e = static_cast<Events*>(user);
  if (e->cancelInProgress) ZQN_Cancel(e->handle);
  std::lock_guard<std::mutex> lk(e->mu);
  e->percents.push_back(percent);
  e->progressText.assign(text.text, strnlen(text.text, sizeof text.text));
  return 0;
}

int OnNames(int result, void* user, int count, const TLoggerModuleRecord* records) {
  Events* e = static_cast<Events*>(user);
  std::lock_guard<std::mutex> lk(e->mu);
  for (int i = 0; i < count; ++i) e->namesGot.push_back(records[i].name);
  e->namesResult = result;
  e->cv.notify_all();
  return 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

std::string Bytes(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

// 2024-03-04 05:06:07 and ten seconds later.
const uint32_t kT0 = 1709528767;
const std::vector<TZqnLoggerEntry> kEntries = {{kT0, 7, -3}, {kT0 + 10, 9, 42}, {kT0 + 20, 8, 0}};
const char* kLogTexts = "# event texts\r\n7=Start; <warm>\r\n9=Temperatur \"hoch\"\r\nx=skipped\r\n\r\n";

class TransferUtilTest : public simtest::SimTest {
protected:
  // A station whose memory holds the given module files (name of the host file, bytes).
  void Station(const std::vector<std::pair<std::string, std::vector<BYTE>>>& modules, const char* extra = "") {
    std::string text = "[station S1]\n";
    text += extra;
    for (const auto& [file, bytes] : modules) {
      std::string path = dir_ + "/" + file;
      WriteAll(path, Bytes(bytes));
      text += "module = Ram " + path + "\n";
    }
    WriteAll(dir_ + "/station.txt", text);
    ASSERT_EQ(QapSim::LoadStationText(text), 0);
  }
  // Opens a connection and waits for its open callback.
  int Open(Events& e, const char* device = "/IF=COM1 /BD=57600") {
    EXPECT_EQ(ZQN_OpenConnection(10, "", device, "/CN=1", &OnOpen, &e), 0);
    EXPECT_TRUE(e.WaitFor([&] { return e.openResult != -1; }));
    return e.openResult;
  }
  int Upload(Events& e, const char* name, const std::string& output) {
    int rc = ZQN_UploadLoggers(e.handle, name, &OnUploaded, &e, output.c_str(), &OnProgress);
    if (rc != 0) return rc;
    EXPECT_TRUE(e.WaitFor([&] { return e.uploadResult != -1; }));
    return e.uploadResult;
  }
};

TEST_F(TransferUtilTest, UploadsTheLoggerModuleUnchangedAndConvertsItToEachFormat) {
  std::vector<BYTE> logger = ZqnMakeLoggerModule("$jtlogsys", kEntries);
  Station({{"other.qv", simtest::MakeModuleFile("MAIN", 0x10, 1, 2)}, {"log.qv", logger}});
  Events e;
  ASSERT_EQ(Open(e), 0);
  EXPECT_NE(e.thread, std::this_thread::get_id());
  std::string bin = dir_ + "/up/$jtlogsys.bin";
  std::filesystem::create_directories(dir_ + "/up");
  ASSERT_EQ(Upload(e, "$JTLOGSYS", bin), 0);
  EXPECT_EQ(ReadAll(bin), Bytes(logger));
  ASSERT_FALSE(e.percents.empty());
  EXPECT_EQ(e.percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(e.percents.begin(), e.percents.end()));
  EXPECT_EQ(e.progressText, "$jtlogsys");

  std::string texts = dir_ + "/VmcLog-en.txt";
  WriteAll(texts, kLogTexts);
  struct {
    int kind;
    std::string expected;
  } cases[] = {
      {ZQN_CONVERT_JTL,
       "JTL1\r\nLogger\t$jtlogsys\r\nEntries\t3\r\n"
       "1\t2024-03-04 05:06:07\t7\t-3\tStart; <warm>\r\n"
       "2\t2024-03-04 05:06:17\t9\t42\tTemperatur \"hoch\"\r\n"
       "3\t2024-03-04 05:06:27\t8\t0\t\r\n"},
      {ZQN_CONVERT_CSV,
       "Index;Time;Code;Value;Text\r\n"
       "1;2024-03-04 05:06:07;7;-3;\"Start; <warm>\"\r\n"
       "2;2024-03-04 05:06:17;9;42;\"Temperatur \"\"hoch\"\"\"\r\n"
       "3;2024-03-04 05:06:27;8;0;\r\n"},
      {ZQN_CONVERT_HTML,
       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>$jtlogsys</title></head><body>\n"
       "<h1>$jtlogsys</h1>\n<table>\n"
       "<tr><th>Index</th><th>Time</th><th>Code</th><th>Value</th><th>Text</th></tr>\n"
       "<tr><td>1</td><td>2024-03-04 05:06:07</td><td>7</td><td>-3</td><td>Start; &lt;warm&gt;</td></tr>\n"
       "<tr><td>2</td><td>2024-03-04 05:06:17</td><td>9</td><td>42</td><td>Temperatur &quot;hoch&quot;</td></tr>\n"
       "<tr><td>3</td><td>2024-03-04 05:06:27</td><td>8</td><td>0</td><td></td></tr>\n"
       "</table>\n</body></html>\n"},
  };
  for (const auto& c : cases) {
    std::string out = dir_ + "/out" + std::to_string(c.kind);
    // The conversion needs no connection.
    ASSERT_EQ(ZQN_Convert(0, c.kind, bin.c_str(), out.c_str(), texts.c_str()), 0) << c.kind;
    EXPECT_EQ(ReadAll(out), c.expected) << c.kind;
  }
  // Without its text file a conversion writes no texts.
  std::string out = dir_ + "/plain.csv";
  ASSERT_EQ(ZQN_Convert(e.handle, ZQN_CONVERT_CSV, bin.c_str(), out.c_str(), (dir_ + "/none.txt").c_str()), 0);
  EXPECT_NE(ReadAll(out).find("1;2024-03-04 05:06:07;7;-3;\r\n"), std::string::npos);
  EXPECT_EQ(ZQN_CloseConnection(e.handle), 0);
}

TEST_F(TransferUtilTest, NamesListsOnlyLoggerModules) {
  Station({{"a.qv", ZqnMakeLoggerModule("$jtlogusr", kEntries)},
           {"b.qv", simtest::MakeModuleFile("MAIN", 0x10, 1, 2)},
           {"c.qv", ZqnMakeLoggerModule("newlog", {})}});
  Events e;
  ASSERT_EQ(Open(e), 0);
  ASSERT_EQ(ZQN_GetLoggerNames(e.handle, &OnNames, &e), 0);
  ASSERT_TRUE(e.WaitFor([&] { return e.namesResult != -1; }));
  EXPECT_EQ(e.namesResult, 0);
  EXPECT_EQ(e.namesGot, (std::vector<std::string>{"$jtlogusr", "newlog"}));
  ZQN_CloseConnection(e.handle);
}

TEST_F(TransferUtilTest, FailuresOfOpenAndUpload) {
  Station({{"a.qv", ZqnMakeLoggerModule("$jtlogsys", kEntries)}, {"b.qv", simtest::MakeModuleFile("MAIN", 0x10, 1, 2)}},
          "match = /IF=COM1\n");
  ASSERT_EQ(QapSim::LoadStationText(ReadAll(dir_ + "/station.txt") + "[station OFF]\nmatch = /IF=COM2\nreachable = no\n"), 0);
  {
    // An unreachable station: the open fails with its code.
    Events e;
    EXPECT_EQ(Open(e, "/IF=COM2"), static_cast<int>(QAP_E_STATION));
    EXPECT_NE(e.handle, 0);
    EXPECT_EQ(ZQN_UploadLoggers(e.handle, "$jtlogsys", &OnUploaded, &e, (dir_ + "/x").c_str(), nullptr),
              ZQN_E_HANDLE);
    EXPECT_EQ(ZQN_CloseConnection(e.handle), 0);
  }
  Events e;
  ASSERT_EQ(Open(e), 0);
  struct {
    const char* name;
    int expected;
  } cases[] = {{"nolog", ZQN_E_NOTLOGGER}, {"MAIN", ZQN_E_NOTLOGGER}};
  for (const auto& c : cases) {
    e.uploadResult = -1;
    std::string out = dir_ + "/" + c.name + ".bin";
    EXPECT_EQ(Upload(e, c.name, out), c.expected) << c.name;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }
  EXPECT_EQ(ZQN_UploadLoggers(e.handle, "", &OnUploaded, &e, "x", nullptr), ZQN_E_PARAMETER);
  EXPECT_EQ(ZQN_UploadLoggers(e.handle + 1000, "a", &OnUploaded, &e, "x", nullptr), ZQN_E_HANDLE);
  EXPECT_EQ(ZQN_CloseConnection(e.handle), 0);
  EXPECT_EQ(ZQN_CloseConnection(e.handle), ZQN_E_HANDLE);
  EXPECT_EQ(ZQN_Cancel(e.handle), ZQN_E_HANDLE);
}

TEST_F(TransferUtilTest, CancelEndsARunningUploadAndCloseInsideTheCallbackUnlinks) {
  // Large enough for many memory reads.
  std::vector<TZqnLoggerEntry> many(20000, TZqnLoggerEntry{kT0, 1, 2});
  Station({{"big.qv", ZqnMakeLoggerModule("big", many)}});
  size_t linksBefore = QapSim::GetLinkCount();
  Events e;
  ASSERT_EQ(Open(e), 0);
  EXPECT_EQ(QapSim::GetLinkCount(), linksBefore + 4);
  e.cancelInProgress = true;
  e.closeInDone = true;
  std::string out = dir_ + "/big.bin";
  EXPECT_EQ(Upload(e, "big", out), ZQN_E_CANCELLED);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_LT(e.percents.back(), 100);
  // The close came from the done callback; the connection's objects go once its thread ends.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (QapSim::GetLinkCount() != linksBefore && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(QapSim::GetLinkCount(), linksBefore);
  EXPECT_EQ(ZQN_Cancel(e.handle), ZQN_E_HANDLE);
}

TEST_F(TransferUtilTest, ReleasedUserGetsNoFurtherCallback) {
  Station({{"a.qv", ZqnMakeLoggerModule("$jtlogsys", kEntries)}});
  Events e;
  ASSERT_EQ(ZQN_OpenConnection(10, "", "/IF=COM1", "", &OnOpen, &e), 0);
  while (ZQN_ReleaseUser(&e) > 0) std::this_thread::yield();
  int seen;
  {
    std::lock_guard<std::mutex> lk(e.mu);
    seen = e.openResult;
  }
  // The connection went with the release: whatever had not been called back never is.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (QapSim::GetLinkCount() != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(QapSim::GetLinkCount(), 0u);
  std::lock_guard<std::mutex> lk(e.mu);
  EXPECT_EQ(e.openResult, seen);
}

TEST(TransferUtilData, DamagedInputFailsWithItsCode) {
  testsupport::TestFolder folder{"qapt-zqn"};
  const std::string dir = folder.Host();
  // A logger module whose count claims more entries than its data hold.
  CQVFile f;
  CQVSection* info = f.CreateSection(0);
  BYTE raw[28] = {};
  info->WriteBytes(0, raw, sizeof raw);
  f.AddSection(info);
  CQVSection* data = f.CreateSection(1);
  const BYTE body[] = {'L', 'G', 'R', '1', 0, 0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  data->WriteBytes(0, body, sizeof body);
  f.AddSection(data);
  f.SetName("bad");
  f.m_byModuleType = ZQN_LOGGER_MODULE_TYPE;
  WORD rc = 1;
  std::string overCount = Bytes(qvtest::Serialized(f, &rc));
  ASSERT_EQ(rc, 0);
  std::string good = Bytes(ZqnMakeLoggerModule("ok", kEntries));
  std::string notLogger = Bytes(simtest::MakeModuleFile("MAIN", 0x10, 1, 2));
  std::string truncated = good.substr(0, good.size() - 5);
  struct {
    const char* file;
    const std::string* bytes;
    int kind;
    int expected;
  } cases[] = {{"missing", nullptr, ZQN_CONVERT_CSV, ZQN_E_READ},
               {"over", &overCount, ZQN_CONVERT_CSV, ZQN_E_FORMAT},
               {"notlogger", &notLogger, ZQN_CONVERT_JTL, ZQN_E_FORMAT},
               {"truncated", &truncated, ZQN_CONVERT_HTML, ZQN_E_FORMAT},
               {"good", &good, 3, ZQN_E_PARAMETER},
               {"good2", &good, ZQN_CONVERT_CSV, ZQN_OK}};
  for (const auto& c : cases) {
    std::string in = dir + "/" + c.file, out = dir + "/" + c.file + ".out";
    if (c.bytes) WriteAll(in, *c.bytes);
    EXPECT_EQ(ZQN_Convert(0, c.kind, in.c_str(), out.c_str(), nullptr), c.expected) << c.file;
    EXPECT_EQ(std::filesystem::exists(out), c.expected == ZQN_OK) << c.file;
  }
  // An output file that cannot be written.
  std::string good2 = dir + "/good2";
  EXPECT_EQ(ZQN_Convert(0, ZQN_CONVERT_CSV, good2.c_str(), (dir + "/no/such/dir/x.csv").c_str(), nullptr),
            ZQN_E_WRITE);
}

}  // namespace
