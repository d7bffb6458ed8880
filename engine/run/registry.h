// What the keyword families give the run: the command families (engine/commands/) and the run's
// own family (its markers, flow and dialog keywords). The run knows a family only by what it
// registered here: the run functions of its keywords, the answer ids and timer ids it owns and
// the stop of its running operations; the connection family also gives the hooks the run calls at
// fixed points (start-up connection, service mode, the end of a run). The program registers every
// family once at its start, before the first run; the look-ups only read.
#pragma once
#include <span>

#include "engine/parse/keywords.h"
#include "platform/types.h"

// The registered functions see the run through its step interface (engine/run/step.h).
class IXclStep;

// A keyword's run function (worker thread): one of the XCL_ERR_* kinds of the step's error tail;
// a communication error leaves its code in *commCode. rec is the step's line as the keyword's row
// parsed it (see EXclLineUse; monostate for a row without parser).
typedef int (*TXclRunFn)(IXclStep& m, int keywordId, const TXclRecord& rec, int* commCode);
// An answer (main thread); current is FALSE for an answer whose step is over (it is read and
// dropped by its handler).
typedef void (*TXclAnswerFn)(IXclStep& m, DWORD handle, LPARAM id, BOOL current);
// A timer tick (main thread).
typedef void (*TXclTimerFn)(IXclStep& m, UINT_PTR id);
// The user's stop of a running operation (main thread): TRUE when the operation ends the step
// itself, FALSE when the step ends at once.
typedef BOOL (*TXclCancelFn)(IXclStep& m);
// Called before each run function of a family (worker thread).
typedef void (*TXclStepStartFn)(IXclStep& m);
// Whether an answer still belongs to the open step that sent its request.
typedef BOOL (*TXclAnswerCurrentFn)(IXclStep& m, LPARAM id);

// How the dispatch reads a keyword's line for its run function. The line is parsed once, by the
// parser of the keyword's row, with paths resolved against the run's base folder.
enum EXclLineUse : int {
  // A line whose parse fails ends its step as a syntax error; the run function is not called.
  XCL_LINE_PARSED = 0,
  // The run function is called for a line whose parse failed too, with an empty record (monostate),
  // and ends the step as a syntax error itself after what its step does first (the flags it
  // resets, a request made before, a step that passes whatever the line says).
  XCL_LINE_PARSED_LATE,
  // A syntax error does not count: the run function gets the record as far as the parser read it.
  XCL_LINE_PARSED_LOOSE,
  // The line is not parsed: the run function reads it itself (the run's own keywords).
  XCL_LINE_RAW,
};

struct TXclKeywordRun {
  int keywordId;
  TXclRunFn run;
  EXclLineUse lineUse = XCL_LINE_PARSED;
};
struct TXclAnswer {
  LPARAM id;
  TXclAnswerFn on;
};
struct TXclTimer {
  UINT_PTR id;
  TXclTimerFn on;
};
struct TXclCancel {
  int keywordId;
  TXclCancelFn cancel;
};
// An answer tap (main thread): while keywordId is the current keyword, the family that owns
// answerId hands the answer's outcome to the tap at its hand-on point (the owner says where and
// what its own handling does then): the result code and whether the answer carried no data. A
// (keyword, answer) pair has one tap.
typedef void (*TXclAnswerTapFn)(IXclStep& m, int result, BOOL empty);
struct TXclAnswerTap {
  int keywordId;
  LPARAM answerId;
  TXclAnswerTapFn tap;
};

struct TXclFamily {
  const char* name;
  std::span<const TXclKeywordRun> runs;
  std::span<const TXclAnswer> answers = {};
  std::span<const TXclTimer> timers = {};
  std::span<const TXclCancel> cancels = {};
  TXclStepStartFn stepStart = nullptr;
  // The test of the family's answers (none: every answer counts as current).
  TXclAnswerCurrentFn answerIsCurrent = nullptr;
  // Called when a run is prepared (PrepareLogFile), before its first line.
  void (*prepareRun)(IXclStep& m) = nullptr;
  // What the family takes from answers that other families own, while its keyword runs.
  std::span<const TXclAnswerTap> answerTaps = {};
};

// Registers a family. FALSE, with nothing of it registered, when one of its keywords, answer ids,
// timer ids, stops or answer taps is taken already (each is owned by one family) or it has no name.
BOOL RegisterXclFamily(const TXclFamily& family);

// The keyword's run function, its family's step start and how it reads its line; nullptr when no
// family runs it.
TXclRunFn FindXclKeywordRun(int keywordId, TXclStepStartFn* stepStart = nullptr, EXclLineUse* lineUse = nullptr);
// Runs the keyword's run function on the step's line (worker thread): the line parsed as its
// entry says, a syntax error ended before the run function where it asks for that. The family's
// step start is not called here (the dispatch calls it first). -1 when no family runs the keyword.
int RunXclKeyword(IXclStep& m, const TXclKeywordRow& row, int* commCode);
// The run's own family (engine/run/flowfamily.cpp): the markers, the flow and the dialog
// keywords, whose run functions read their lines themselves. Registered once; later calls do
// nothing.
void RegisterXclRunFamily();
// An answer's handler and its family's test (nullptr when none owns the id).
TXclAnswerFn FindXclAnswer(LPARAM id, TXclAnswerCurrentFn* isCurrent = nullptr);
TXclTimerFn FindXclTimer(UINT_PTR id);
TXclCancelFn FindXclCancel(int keywordId);
// The tap of the answer id while the keyword is current; nullptr when no family taps it.
TXclAnswerTapFn FindXclAnswerTap(int keywordId, LPARAM answerId);
// The names of the registered families, in registration order.
std::span<const char* const> XclFamilyNames();
// Calls every family's prepareRun.
void PrepareXclFamilies(IXclStep& m);

// What the connection family does for the run at fixed points; a hook not given does nothing and
// a request hook not given answers QAPERR_NOT_INITIALISED.
struct TXclConnectionHooks {
  void (*connectAtStart)(IXclStep& m) = nullptr;         // "-CONN:" before the first line
  int (*initialize)(IXclStep& m) = nullptr;              // the communication start, 0 or a code
  int (*connect)(IXclStep& m) = nullptr;                 // a connect attempt, 0 or a code
  void (*deinitialize)(IXclStep& m) = nullptr;           // the end of a run
  void (*writeZeroToAccess128)(IXclStep& m) = nullptr;   // the end of a service-mode run
  int (*requestServiceReset)(IXclStep& m) = nullptr;     // service-mode entry, 0 when started
  int (*requestServiceWarmStart)(IXclStep& m) = nullptr; // service-mode end, 0 when started
  void (*formatOnlineStatus)(IXclStep& m, BOOL online) = nullptr;
};
void SetXclConnectionHooks(const TXclConnectionHooks& hooks);
const TXclConnectionHooks& XclConnectionHooks();
