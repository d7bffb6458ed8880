// The registry of the command families: filled once at the program's start, read by every run.
#include "engine/run/registry.h"

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/run/engineglue.h"
#include "engine/run/step.h"

namespace {

// Each map key has one owner, which RegisterXclFamily enforces before it inserts. Rows are copied
// in, but names holds bare pointers, so a family's name string must outlive the registry.
struct TRegistry {
  std::map<int, std::tuple<TXclRunFn, TXclStepStartFn, EXclLineUse>> runs;
  std::map<LPARAM, std::pair<TXclAnswerFn, TXclAnswerCurrentFn>> answers;
  std::map<UINT_PTR, TXclTimerFn> timers;
  std::map<int, TXclCancelFn> cancels;
  std::map<std::pair<int, LPARAM>, TXclAnswerTapFn> taps;
  std::vector<const char*> names;
  std::vector<void (*)(IXclStep&)> prepares;
  TXclConnectionHooks hooks;
};

// Built on first use, so a call during static initialisation finds it constructed. The containers
// have no lock of their own; registration has to be finished before other threads look things up.
TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

// Tells whether a key is already in the map or occurs twice within the new rows. The second test
// is needed because rows 5, 7, 5 would pass the map test and the last would then silently
// overwrite the first.
template <class Map, class Rows, class Key>
bool AnyTaken(const Map& map, const Rows& rows, Key key) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (map.count(key(rows[i]))) return true;
    for (size_t j = 0; j < i; ++j)
      if (key(rows[j]) == key(rows[i])) return true;
  }
  return false;
}

std::pair<int, LPARAM> TapKey(const TXclAnswerTap& row) { return {row.keywordId, row.answerId}; }

}  // namespace

BOOL RegisterXclFamily(const TXclFamily& family) {
  TRegistry& r = Registry();
  if (!family.name || !*family.name) return FALSE;
  // All five tables are tested before the first insert, so a refused family leaves no partial
  // entries behind.
  if (AnyTaken(r.runs, family.runs, [](const TXclKeywordRun& row) { return row.keywordId; }) ||
      AnyTaken(r.answers, family.answers, [](const TXclAnswer& row) { return row.id; }) ||
      AnyTaken(r.timers, family.timers, [](const TXclTimer& row) { return row.id; }) ||
      AnyTaken(r.cancels, family.cancels, [](const TXclCancel& row) { return row.keywordId; }) ||
      AnyTaken(r.taps, family.answerTaps, TapKey))
    return FALSE;
  // The family's stepStart is stored with every keyword, so one look-up yields it together with
  // the run function.
  for (const TXclKeywordRun& row : family.runs) r.runs[row.keywordId] = {row.run, family.stepStart, row.lineUse};
  for (const TXclAnswer& row : family.answers) r.answers[row.id] = {row.on, family.answerIsCurrent};
  for (const TXclTimer& row : family.timers) r.timers[row.id] = row.on;
  for (const TXclCancel& row : family.cancels) r.cancels[row.keywordId] = row.cancel;
  for (const TXclAnswerTap& row : family.answerTaps) r.taps[TapKey(row)] = row.tap;
  if (family.prepareRun) r.prepares.push_back(family.prepareRun);
  r.names.push_back(family.name);
  return TRUE;
}

// Optional outputs are written even when the keyword is unknown: a null step start and
// XCL_LINE_PARSED, so callers never read stale values.
TXclRunFn FindXclKeywordRun(int keywordId, TXclStepStartFn* stepStart, EXclLineUse* lineUse) {
  const auto& runs = Registry().runs;
  auto it = runs.find(keywordId);
  const bool found = it != runs.end();
  if (stepStart) *stepStart = found ? std::get<1>(it->second) : nullptr;
  if (lineUse) *lineUse = found ? std::get<2>(it->second) : XCL_LINE_PARSED;
  return found ? std::get<0>(it->second) : nullptr;
}

int RunXclKeyword(IXclStep& m, const TXclKeywordRow& row, int* commCode) {
  EXclLineUse use = XCL_LINE_PARSED;
  TXclRunFn run = FindXclKeywordRun(row.id, nullptr, &use);
  if (!run) return -1;
  TXclRecord rec;
  // For a raw line, or a row without a parser, rec stays as constructed and the run function is
  // still called.
  if (use != XCL_LINE_RAW && row.parse) {
    TXclParseEnv env;
    const CString base = EngineBaseDirectory();
    env.baseFolder = base;
    if (row.parse(m.Line(), env, rec) != 0) {
      // Of the line uses that reach the parser, only this one stops here; XCL_LINE_PARSED_LOOSE
      // falls through with whatever the parser had filled in.
      if (use == XCL_LINE_PARSED) return XCL_ERR_SYNTAX;
      if (use == XCL_LINE_PARSED_LATE) rec.emplace<std::monostate>();  // a half-read record is none
    }
  }
  return run(m, row.id, rec, commCode);
}

// A null isCurrent result for a known id means its family gave no test, so check the returned
// handler to tell that from an unknown id.
TXclAnswerFn FindXclAnswer(LPARAM id, TXclAnswerCurrentFn* isCurrent) {
  const auto& answers = Registry().answers;
  auto it = answers.find(id);
  if (isCurrent) *isCurrent = it == answers.end() ? nullptr : it->second.second;
  return it == answers.end() ? nullptr : it->second.first;
}

TXclTimerFn FindXclTimer(UINT_PTR id) {
  auto it = Registry().timers.find(id);
  return it == Registry().timers.end() ? nullptr : it->second;
}

TXclCancelFn FindXclCancel(int keywordId) {
  auto it = Registry().cancels.find(keywordId);
  return it == Registry().cancels.end() ? nullptr : it->second;
}

// Both parts of the pair must match; a tap for the same answer under another keyword is not found.
TXclAnswerTapFn FindXclAnswerTap(int keywordId, LPARAM answerId) {
  auto it = Registry().taps.find({keywordId, answerId});
  return it == Registry().taps.end() ? nullptr : it->second;
}

// The span views the live vector, so a later registration can invalidate it.
std::span<const char* const> XclFamilyNames() { return Registry().names; }

// Runs in registration order; families without a prepareRun were not added to the list.
void PrepareXclFamilies(IXclStep& m) {
  for (auto prepare : Registry().prepares) prepare(m);
}

// Replaces the whole set: a hook left null here also clears one given earlier.
void SetXclConnectionHooks(const TXclConnectionHooks& hooks) { Registry().hooks = hooks; }

const TXclConnectionHooks& XclConnectionHooks() { return Registry().hooks; }
