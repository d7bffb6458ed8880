// The transfer-utility wrapper: what it hands the library, and how each callback reaches the
// notifications (against a recording stand-in of the library's functions).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controller/zqnbutility.h"

namespace {

struct Recorded {
  std::vector<std::string> calls;
  int result = 0;
  int releaseRunning = 0;  // ReleaseUser answers this, counting down to 0
  // The user pointer and the callbacks are kept so that a test can play the library's part and
  // fire them later.
  void* user = nullptr;
  ZQN_OPEN_CALLBACK open = nullptr;
  ZQN_RESULT_CALLBACK uploaded = nullptr;
  ZQN_PROGRESS_CALLBACK progress = nullptr;
  ZQN_NAMES_CALLBACK names = nullptr;
};
Recorded g_Rec;

// Building a std::string from a null pointer is undefined, so null gets a visible text instead.
std::string S(const char* s) { return s ? s : "(null)"; }

const TZqnFunctions kRecording = {
    [](int t, const char* r, const char* d, const char* c, ZQN_OPEN_CALLBACK cb, void* u) {
      g_Rec.calls.push_back("Open " + std::to_string(t) + " " + S(r) + "|" + S(d) + "|" + S(c));
      g_Rec.open = cb;
      g_Rec.user = u;
      return g_Rec.result;
    },
    [](int h, const char* n, ZQN_RESULT_CALLBACK cb, void* u, const char* o, ZQN_PROGRESS_CALLBACK p) {
      g_Rec.calls.push_back("Upload " + std::to_string(h) + " " + S(n) + "|" + S(o));
      g_Rec.uploaded = cb;
      g_Rec.progress = p;
      g_Rec.user = u;
      return g_Rec.result;
    },
    [](int h, ZQN_NAMES_CALLBACK cb, void* u) {
      g_Rec.calls.push_back("Names " + std::to_string(h));
      g_Rec.names = cb;
      g_Rec.user = u;
      return g_Rec.result;
    },
    [](int h, int k, const char* i, const char* o, const char* l) {
      g_Rec.calls.push_back("Convert " + std::to_string(h) + " " + std::to_string(k) + " " + S(i) + "|" + S(o) +
                            "|" + S(l));
      return g_Rec.result;
    },
    [](int h) {
      // Close returns 0 whatever g_Rec.result holds, unlike the other recorded calls.
      g_Rec.calls.push_back("Close " + std::to_string(h));
      return 0;
    },
    [](int h) {
      g_Rec.calls.push_back("Cancel " + std::to_string(h));
      return g_Rec.result;
    },
    [](void*) { return g_Rec.releaseRunning > 0 ? g_Rec.releaseRunning-- : 0; },
};

// Records the notifications with what the object holds when each arrives.
class Probe : public CZQNBUtility {
public:
  std::vector<std::string> seen;
  void OnQapConnectionOpened(int r) override { seen.push_back("opened " + std::to_string(r)); }
  void OnModulesUploaded(int r) override { seen.push_back("uploaded " + std::to_string(r)); }
  void OnProceedingInfo(int a, int b, int c, CString t) override {
    seen.push_back("progress " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                   t.GetString());
  }
  void OnNamesGot(int r) override {
    // The list is read inside the notification, so the text shows whether it was filled before the
    // call and not merely afterwards.
    seen.push_back("names " + std::to_string(r) + " [" + std::string(m_ModuleInfos.GetNamesText().GetString()) + "]");
  }
  void OnAllUploaded(int r) override {
    seen.push_back("all " + std::to_string(r) + " [" + std::string(m_ModuleInfos.GetNamesText().GetString()) + "]");
  }
};

class WrapperTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The record is global, so it is reset here to keep calls and callbacks of an earlier test out
    // of this one.
    g_Rec = Recorded();
    SetZqnLibrary(&kRecording);
  }
  void TearDown() override { SetZqnLibrary(nullptr); }
};

TEST_F(WrapperTest, ConnectionCallsCarryTheHandleAndCloseOnlyWithOne) {
  {
    Probe p;
    // No connection has been opened, so the handle is 0 and the close must not reach the library.
    p.CloseConnection();
    EXPECT_TRUE(g_Rec.calls.empty());
    g_Rec.result = 7;
    EXPECT_EQ(p.OpenConnection(30, "IP=host PN=1", "/IF=COM1", "/CN=1"), 7);
    // The library gets the object itself as user pointer; this is how a callback without an object
    // of its own finds its wrapper.
    ASSERT_EQ(g_Rec.user, &p);
    // The open callback stores the handle before the notification runs.
    EXPECT_EQ(g_Rec.open(0, 42, g_Rec.user), 0);
    EXPECT_EQ(p.GetHandle(), 42);
    g_Rec.result = 0;
    EXPECT_EQ(p.UploadLoggers("$jtlogsys", "C:\\t\\a.bin"), 0);
    EXPECT_EQ(p.GetLoggerNames(), 0);
    EXPECT_EQ(p.ConvertToJTL("in", "out", "log"), 0);
    EXPECT_EQ(p.ConvertToCSV("in", "out", "log"), 0);
    EXPECT_EQ(p.ConvertToHTM("in", "out", "log"), 0);
    g_Rec.result = 12062;
    EXPECT_EQ(p.Cancel(), 12062);
    // The recorded result is still 12062, yet this call and the next return 0, and the call list
    // below has no entry between Cancel and Close. Neither of them reaches the function table.
    EXPECT_EQ(p.UploadAll(1, "a", "b", "c", "d"), 0);
    EXPECT_EQ(p.UploadLogger("x", 1, "a", "b", "c", "d"), 0);
    p.CloseConnection();
    // The first close set the handle back to 0, so this one adds no second "Close 42".
    p.CloseConnection();
    EXPECT_EQ(p.GetHandle(), 0);
    EXPECT_EQ(p.seen, (std::vector<std::string>{"opened 0"}));
  }
  EXPECT_EQ(g_Rec.calls, (std::vector<std::string>{
                             "Open 30 IP=host PN=1|/IF=COM1|/CN=1", "Upload 42 $jtlogsys|C:\\t\\a.bin", "Names 42",
                             "Convert 42 0 in|out|log", "Convert 42 1 in|out|log", "Convert 42 2 in|out|log",
                             "Cancel 42", "Close 42"}));
  // The destructor closes a connection that is still open; a conversion needs none.
  g_Rec.calls.clear();
  {
    Probe p;
    p.ConvertToCSV("in", "out", "log");
    p.OpenConnection(1, "", "", "");
    // The open reports 4808 but also delivers handle 5. The handle is stored despite the error,
    // which is why the destructor is expected to issue "Close 5".
    g_Rec.open(4808, 5, g_Rec.user);
  }
  EXPECT_EQ(g_Rec.calls, (std::vector<std::string>{"Convert 0 1 in|out|log", "Open 1 ||", "Close 5"}));
}

TEST_F(WrapperTest, CallbacksReachTheNotifications) {
  Probe p;
  p.UploadLoggers("a", "b");
  TZqnProgressText full;
  // All 32 characters must come through, so the wrapper has to stop at the field's size and not
  // look for a zero.
  std::memcpy(full.text, "0123456789abcdef0123456789ABCDEF", 32);  // no terminating zero
  TZqnProgressText shorter = {};
  std::strcpy(shorter.text, "$jtlogsys");
  g_Rec.progress(&p, 2, 512, 40, full);
  g_Rec.progress(&p, 3, 1024, 100, shorter);
  g_Rec.uploaded(4813, &p);
  TLoggerModuleRecord records[2] = {};
  std::strcpy(records[0].name, "$jtlogsys");
  records[0].value = 10;
  std::memcpy(records[1].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);  // fills the field
  records[1].value = 20;
  // The static callbacks are called directly here, with the arguments in the library's order:
  // result, user pointer, record count, records.
  CZQNBUtility::NamesGotCallback(0, &p, 2, records);
  ASSERT_EQ(p.GetModuleInfos().GetSize(), 2);
  EXPECT_EQ(p.GetModuleInfos()[1]->m_Value, 20);
  // A names answer with no records empties the list before the notification.
  CZQNBUtility::NamesGotCallback(3, &p, 0, nullptr);
  // The count of 1 limits the list to the first record, although the array holds two.
  CZQNBUtility::AllUploadedCallback(0, &p, 1, records);
  // The expected list ends with the "all" entry, so this callback must trigger none of the
  // notifications Probe overrides.
  CZQNBUtility::ModuleUploadedCallback(9, &p);
  EXPECT_EQ(p.seen, (std::vector<std::string>{"progress 2 512 40 0123456789abcdef0123456789ABCDEF",
                                              "progress 3 1024 100 $jtlogsys", "uploaded 4813",
                                              "names 0 [$jtlogsys,ABCDEFGHIJKLMNOPQRSTUVWXYZ012345]", "names 3 []",
                                              "all 0 [$jtlogsys]"}));
}

TEST_F(WrapperTest, DestructionWaitsUntilNoCallbackRuns) {
  // ReleaseUser now answers 3, 2, 1 and then 0. The destructor has to ask until it gets 0; a
  // single call would leave the counter at 2.
  g_Rec.releaseRunning = 3;
  { Probe p; }
  EXPECT_EQ(g_Rec.releaseRunning, 0);
}

}  // namespace
