// Set-up, fault injection and inspection of the simulated controllers behind QapCom.
// Used by fixtures that run controllers in-process; the program reaches the library only through
// IQapCom.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include "platform/types.h"

namespace QapSim {

// How answers reach windows. The default posts with the window layer's PostMessage; a caller may
// capture them instead. Returning false means the window is gone: the answer is dropped.
using Poster = std::function<bool(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;
void SetPoster(Poster poster);  // an empty function restores the default

// Delay between a request and its answer (default 5 ms). Answers to one window keep request order.
void SetAnswerDelay(DWORD milliseconds);
// Time after which an answer nobody collected is dropped (default 60000 ms).
void SetAnswerExpiry(DWORD milliseconds);

// Folder of the downloaded modules. Default: $QAPCOM_STATE_DIR, else $XDG_STATE_HOME/qapcom,
// else ~/.local/state/qapcom. Setting it forgets the stations' loaded module stores.
void SetStateDirectory(const std::string& folder);
std::string GetStateDirectory();
// Returns once every change of the module stores made so far is written to the state folder (the
// stores are written behind the answers).
void FlushStateDirectory();

// Station set-up. LoadStationFile replaces the stations by those of the file (format in README.md);
// it returns 0, or the number of the first line it cannot read (nothing is changed then).
// The file named by $QAPCOM_STATION_FILE is loaded at the first initialisation of the process.
// ResetStations restores the built-in default station alone.
int LoadStationFile(const std::string& path);
int LoadStationText(const std::string& text);
void ResetStations();

// Faults.
void SetInitFailure(DWORD code);            // Initialize fails with code (0 = off)
void SetRemoteUnreachable(bool unreachable); // Initialize with "IP=..." fails with 4808
void SetStationPlugged(const std::string& station, bool plugged);  // unplugged: CPU events 4808
void SetNeverAnswer(DWORD access);          // requests of this access are taken but never answered (0 = off)
void SetCpuNeverReturns(const std::string& station, bool never);   // a restart never ends
void SetRestartTime(const std::string& station, DWORD milliseconds);

// Inspection.
std::string GetLastInitText();
size_t GetPendingAnswerCount();  // answers created and not yet collected
size_t GetLinkCount();
std::string GetCpuState(const std::string& station);  // "WarmStart", "ColdStart", "Diagnose", "Reset"
bool IsCpuOnline(const std::string& station);
int GetModuleCount(const std::string& station);
std::string GetVariableBytes(const std::string& station, const std::string& task, const std::string& name);

// Name of the built-in station.
inline constexpr const char* kDefaultStation = "default";

}  // namespace QapSim
