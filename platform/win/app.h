// Start-up of the window layer and the message pump.
#pragma once
#include <functional>

#include "platform/win/window.h"

// Creates the application object (once; later calls do nothing), makes the calling thread the
// main thread and sets LC_NUMERIC back to "C" (numbers are always written and read in "C").
void WinLayerInit(int& argc, char** argv);
// Loads Qt's German texts (standard buttons, file dialogs, context menus); WinLayerInit does it.
// False when the catalogue is not installed or use is false (the texts are then removed again).
bool UseQtTranslations(bool use);
// True after WinLayerInit.
bool WinLayerReady();
// Nobody at the screen: no display platform (offscreen/minimal) or no application object.
bool NoDisplay();
// Runs the main message loop until PostQuitMessage; returns its exit code.
int RunMessageLoop();
void PostQuitMessage(int exitCode);
// Handles pending messages and returns (the layer's PeekMessage/DispatchMessage loop).
void PumpMessages();
// Pumps messages until cond() holds or timeoutMs passed; true when cond() held.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs);
// The modal windows the layer holds open on the main thread (dialogs, property sheets, message
// boxes, file and folder dialogs), in the order they opened. ModalMark gives a mark;
// EndModalsSince ends every one opened since the mark, newest first, as its cancel does (a box
// without a cancel button gives its one answer), so that the code that opened each goes on.
// Any thread (the work is done on the main thread).
unsigned long long ModalMark();
void EndModalsSince(unsigned long long mark);
// How many of those are open now (any thread).
int OpenModalCount();
// Ends the main message loop as PostQuitMessage does, from any thread and without waiting for
// the main thread. Before the loop runs: false (nothing done), or with beforeItRuns the loop
// returns at once when it starts.
bool QuitMessageLoopFromAnyThread(int exitCode, bool beforeItRuns);
// A line for the debug log with nobody at the screen (message box / dialog answered by
// default). The application installs the debug log writer; standard error gets it always.
typedef void (*PFN_NODISPLAY_LOG)(const char* line);
void SetNoDisplayLog(PFN_NODISPLAY_LOG fn);
void WriteNoDisplayLog(const char* line);
// Receiver of messages posted with a null window (PostThreadMessage style).
typedef void (*PFN_THREAD_MESSAGE)(UINT msg, WPARAM wParam, LPARAM lParam);
void SetThreadMessageHook(PFN_THREAD_MESSAGE fn);
