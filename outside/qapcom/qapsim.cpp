// The library's entry point and the simulator's set-up calls.
#include "outside/qapcom/qapsim.h"
#include "outside/qapcom/sim.h"
#include "outside/qapcom/simhost.h"

using qapsim::Sim;

// Gives the program its IQapCom interface, and fixtures a set of calls that configure, disturb and
// inspect the same simulator object behind it. Nearly every call holds the simulator's mutex while
// it touches shared state, and results are returned by value, so callers keep no reference into
// it. Settings are plain fields that the simulator reads later.
IQapCom* QapComLibrary() { return &Sim(); }

namespace QapSim {

void SetPoster(Poster poster) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  Sim().poster = std::move(poster);
}

void SetAnswerDelay(DWORD milliseconds) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  Sim().answerDelay = milliseconds;
}

void SetAnswerExpiry(DWORD milliseconds) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  Sim().answerExpiry = milliseconds;
}

void SetStateDirectory(const std::string& folder) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  // The old folder's changes are written before anything else is done with it.
  qapsim::FlushStores();
  Sim().stateDir = folder;
  Sim().stateDirSet = !folder.empty();
  // Clearing storeLoaded makes the next use read the modules from the new folder, as
  // GetModuleCount does; until then the old list stays in memory.
  for (auto& st : Sim().stations) st.storeLoaded = false;
}

// Called here without the mutex but by SetStateDirectory and ResetStations with it held, so
// FlushStores must not lock that non-recursive mutex itself.
void FlushStateDirectory() { qapsim::FlushStores(); }

std::string GetStateDirectory() {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  return Sim().StateDir();
}

int LoadStationText(const std::string& text) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  // Set before parsing, so the flag and the cleared error text stay changed even when the text is
  // rejected and the stations are kept.
  Sim().stationFileLoaded = true;
  Sim().stationFileError.clear();
  return qapsim::ParseStationText(text, Sim().stations, Sim().manager);
}

int LoadStationFile(const std::string& path) {
  std::string text;
  // An unreadable file gives -1, distinct from 0 and from a line number. The mutex is left to
  // LoadStationText, since locking it here too would deadlock.
  if (!qapsim::ReadHostTextFile(path, text)) return -1;
  return LoadStationText(text);
}

void ResetStations() {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  qapsim::FlushStores();
  Sim().stationFileLoaded = true;
  Sim().stationFileError.clear();
  // Faults kept in a station, such as unplugged or a changed restart time, vanish with the old
  // list; the answer delay, expiry, poster and state folder are kept.
  Sim().stations = {qapsim::DefaultStation()};
  Sim().manager = qapsim::DefaultManagerDevices();
  Sim().initFailure = 0;
  Sim().remoteUnreachable = false;
  Sim().neverAnswer = 0;
}

void SetInitFailure(DWORD code) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  Sim().initFailure = code;
}

void SetRemoteUnreachable(bool unreachable) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  Sim().remoteUnreachable = unreachable;
}

void SetStationPlugged(const std::string& station, bool plugged) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  // An unknown station name is silently ignored.
  if (auto* st = Sim().FindStation(station)) st->plugged = plugged;
}

void SetNeverAnswer(DWORD access) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  Sim().neverAnswer = access;
}

void SetCpuNeverReturns(const std::string& station, bool never) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  if (auto* st = Sim().FindStation(station)) st->neverReturns = never;
}

void SetRestartTime(const std::string& station, DWORD milliseconds) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  if (auto* st = Sim().FindStation(station)) st->restartMs = milliseconds;
}

std::string GetLastInitText() {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  return Sim().lastInitText;
}

size_t GetPendingAnswerCount() {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  return Sim().answers.size();
}

size_t GetLinkCount() {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  return Sim().links.size();
}

std::string GetCpuState(const std::string& station) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  auto* st = Sim().FindStation(station);
  return st ? st->state : std::string();
}

bool IsCpuOnline(const std::string& station) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  auto* st = Sim().FindStation(station);
  return st && st->CurrentCode(qapsim::NowMs()) == 0;
}

int GetModuleCount(const std::string& station) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  auto* st = Sim().FindStation(station);
  // -1 means an unknown station, 0 a known one without modules.
  if (!st) return -1;
  if (!st->storeLoaded) qapsim::LoadStore(*st, Sim().StateDir());
  return static_cast<int>(st->modules.size());
}

std::string GetVariableBytes(const std::string& station, const std::string& task, const std::string& name) {
  std::lock_guard<std::mutex> lk(Sim().mutex);
  auto* st = Sim().FindStation(station);
  qapsim::VarRef ref;
  if (!st || !qapsim::ResolveVariable(*st, task, name, ref)) return {};
  // With offset 4, element length 2 and count 3, this copies bytes 4 to 9.
  return std::string(ref.var->value.begin() + ref.offset,
                     ref.var->value.begin() + ref.offset + ref.elementLength * ref.count);
}

}  // namespace QapSim
