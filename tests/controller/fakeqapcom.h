// A recording stand-in for the communication library: every call is kept, results are set per ordinal.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "controller/qapcomlib.h"

// Stands in for the communication library: the request, link, read and write methods append a
// FakeCall to one shared list, then return the result a test has set for their ordinal, or 0. The
// window handles and message numbers passed in are dropped, so no answer is posted. Links are
// numbered from one counter, and Link also keeps the path, by which Read can choose its text.
// FakeBinding installs the fake for a scope.
struct FakeCall {
  int ordinal = 0;
  DWORD link = 0;
  DWORD access = 0;
  std::string path;
  std::string descriptor;
  std::string linkDescriptor;
  std::vector<BYTE> data;
  LPARAM id = 0;
  DWORD type = 0;
};

class FakeQapCom : public IQapCom {
 public:
  std::vector<FakeCall> calls;
  std::map<int, DWORD> results;  // ordinal -> result (default 0)
  std::string readText;          // what Read (21) copies
  std::map<DWORD, std::string> readTexts;  // per access, before readText
  std::map<std::string, std::string> readByPath;  // per linked path, before readTexts
  std::map<DWORD, std::string> linkPaths;
  DWORD nextLink = 500;

  // Asks with count first, so an ordinal without a set result yields 0 and adds no entry to
  // 'results'.
  DWORD Result(int o) { return results.count(o) ? results[o] : 0; }
  int Count(int o) const {
    int n = 0;
    for (const auto& c : calls) n += c.ordinal == o;
    return n;
  }
  // Searches from the newest call back; null if there is none. The pointer goes into 'calls', so
  // the next recorded call may move the storage and leave it dangling.
  const FakeCall* Last(int o) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->ordinal == o) return &*it;
    return nullptr;
  }
  // The bytes are copied, so the caller's buffer may go away afterwards. Null strings are stored
  // as empty ones and can't be told apart from them later.
  void Add(int o, DWORD link, DWORD access, const void* data, DWORD len, LPARAM id, const char* path = nullptr,
           const char* desc = nullptr, const char* linkDesc = nullptr, DWORD type = 0) {
    FakeCall c;
    c.ordinal = o;
    c.link = link;
    c.access = access;
    if (data && len) c.data.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + len);
    c.id = id;
    c.path = path ? path : "";
    c.descriptor = desc ? desc : "";
    c.linkDescriptor = linkDesc ? linkDesc : "";
    c.type = type;
    calls.push_back(c);
  }

  DWORD Initialize(DWORD, DWORD, LPCSTR, DWORD) override { Add(2, 0, 0, nullptr, 0, 0); return Result(2); }
  DWORD Deinitialize() override { Add(3, 0, 0, nullptr, 0, 0); return Result(3); }
  DWORD CreateRequest(LPCSTR path, DWORD type, LPCSTR d, HWND, UINT, LPARAM eventId, LPCSTR ld, HWND, UINT,
                      LPARAM answerId) override {
    Add(4, 0, 0, nullptr, 0, answerId, path, d, ld, type);
    // A record has one 'id', taken here by the answer's, so the event's id is kept in 'access',
    // cut to a DWORD.
    calls.back().access = static_cast<DWORD>(eventId);
    return Result(4);
  }
  DWORD CreateAnswer(DWORD, DWORD* link) override {
    Add(5, 0, 0, nullptr, 0, 0);
    // A failing result gives link 0 and uses up no number; successes give 500, 501 and so on,
    // shared with CreateAndLink and Link.
    if (link) *link = Result(5) ? 0 : nextLink++;
    return Result(5);
  }
  DWORD CreateAndLink(DWORD* link, LPCSTR path, DWORD type, LPCSTR d, HWND, UINT, LPARAM id, LPCSTR ld) override {
    Add(6, 0, 0, nullptr, 0, id, path, d, ld, type);
    if (link) *link = Result(6) ? 0 : nextLink++;
    return Result(6);
  }
  DWORD Link(DWORD* link, LPCSTR path, HWND, DWORD, DWORD, DWORD) override {
    Add(12, 0, 0, nullptr, 0, 0, path);
    if (link) *link = Result(12) ? 0 : nextLink++;
    // CreateAndLink and CreateAnswer store no path, so their links read by access or the default
    // text.
    if (link && *link) linkPaths[*link] = path;
    return Result(12);
  }
  DWORD UnlinkRequest(DWORD link, HWND, UINT, LPARAM id) override { Add(16, link, 0, nullptr, 0, id); return Result(16); }
  DWORD UnlinkAnswer(DWORD) override { Add(17, 0, 0, nullptr, 0, 0); return Result(17); }
  DWORD Unlink(DWORD link) override { Add(18, link, 0, nullptr, 0, 0); return Result(18); }
  DWORD ReadRequest(DWORD link, DWORD access, HWND, UINT, LPARAM id) override {
    Add(19, link, access, nullptr, 0, id);
    return Result(19);
  }
  DWORD AnswerData(DWORD, void*, DWORD) override { Add(20, 0, 0, nullptr, 0, 0); return Result(20); }
  DWORD Read(DWORD link, DWORD access, const void* arg, DWORD argLen, void* buf, DWORD bufLen) override {
    Add(21, link, access, arg, argLen, 0);
    std::string lp = linkPaths.count(link) ? linkPaths[link] : std::string();
    const std::string& t = readByPath.count(lp) ? readByPath[lp] : readTexts.count(access) ? readTexts[access] : readText;
    // Copies the shorter of buffer and text, without a terminating zero: 3 characters into 8 bytes
    // leave the last 5 as they were. A failing result leaves the whole buffer untouched.
    if (Result(21) == 0 && buf) std::memcpy(buf, t.data(), std::min<size_t>(bufLen, t.size()));
    return Result(21);
  }
  DWORD WriteRequest(DWORD link, DWORD access, const void* data, DWORD len, HWND, UINT, LPARAM id) override {
    Add(22, link, access, data, len, id);
    return Result(22);
  }
  DWORD WriteAnswer(DWORD) override { Add(23, 0, 0, nullptr, 0, 0); return Result(23); }
  DWORD Write(DWORD link, DWORD access, const void* data, DWORD len, DWORD, DWORD) override {
    Add(24, link, access, data, len, 0);
    return Result(24);
  }
  DWORD ReadWithArgumentRequest(DWORD link, DWORD access, const void* arg, DWORD len, HWND, UINT, LPARAM id) override {
    Add(26, link, access, arg, len, id);
    return Result(26);
  }
  DWORD AnswerInfo(DWORD, DWORD* word, DWORD* len, void* block, DWORD blockLen) override {
    Add(28, 0, 0, nullptr, 0, 0);
    if (word) *word = 0;
    if (len) *len = 8;
    if (block) std::memset(block, 0, blockLen);
    return Result(28);
  }
  // The instance methods from here on leave no record and ignore 'results', so Count and Last
  // don't see them.
  DWORD CreateInstance(DWORD* inst, DWORD, DWORD, LPCSTR, DWORD) override { *inst = 1; return 0; }
  DWORD ReleaseInstance(DWORD) override { return 0; }
  DWORD CreateInInstance(DWORD, LPCSTR, DWORD, LPCSTR, QapCallback, LONG, DWORD, LPCSTR, QapCallback, LONG,
                         DWORD) override {
    return 0;
  }
  DWORD UnlinkInInstance(DWORD, DWORD) override { return 0; }
};

// Binds a FakeQapCom for the lifetime of the object.
struct FakeBinding {
  FakeQapCom fake;
  FakeBinding() { SetQapComLibrary(&fake); }
  // Runs before 'fake' is destroyed, so the library pointer doesn't outlive it. It sets null
  // instead of the earlier library, so bindings must not be nested.
  ~FakeBinding() { SetQapComLibrary(nullptr); }
};
