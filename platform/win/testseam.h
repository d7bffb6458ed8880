// Test seam of the window layer: scripted answers for dialogs and message boxes, running the
// loop until a condition holds, and grabbing windows as PNG files.
#pragma once
#include <functional>
#include <vector>

#include "platform/win/window.h"

class QWidget;

namespace wintest {

// Runs when the dialog with this template number is shown (inside its modal loop, after
// OnInitDialog). The script sets controls and presses a button; a script that leaves the dialog
// open leaves it to the code under test. times: how many dialogs it answers (-1 all).
using DialogScript = std::function<void(HWND dlg)>;
void RespondToDialog(UINT templateId, DialogScript script, int times = -1);
// Answers the message box whose text equals text (nullptr: any box) with answer. When waitFor
// is given, the box stays open (its modal loop runs) until waitFor() holds, then answers.
void RespondToMessageBox(LPCTSTR text, int answer, std::function<bool()> waitFor = {}, int times = -1);
void ClearResponders();

struct MessageBoxRecord {
  CString caption;
  CString text;
  UINT type;
  int answer;
  HWND owner;
};
// Every message box since the last ClearRecords, answered by script or by default.
std::vector<MessageBoxRecord> MessageBoxes();
// Every help call (HtmlHelp command and data, and the file) since the last ClearRecords.
struct HelpRecord {
  CString file;
  UINT command;
  DWORD_PTR data;
};
std::vector<HelpRecord> HelpCalls();
// Template numbers of the dialogs shown since the last ClearRecords.
std::vector<UINT> DialogsShown();
void ClearRecords();

// Script helpers: act like the user (notifications are reported as for user input).
void TypeText(HWND dlg, int id, LPCTSTR text);  // replaces the control's text
void SetCheck(HWND dlg, int id, int check);     // clicks the box when the state differs
void SelectComboIndex(HWND dlg, int id, int index);
void SelectListItem(HWND dlg, int id, int index);
void PressButton(HWND dlg, int id);             // a click (WM_COMMAND BN_CLICKED)
void PressKey(HWND dlg, int virtualKey);        // VK_RETURN, VK_ESCAPE, VK_F1 to the focused control
void PressKey(HWND dlg, int virtualKey, bool ctrl);  // with the Ctrl key held
void CloseWindow(HWND wnd);                     // the close box (WM_CLOSE)
void RightClick(HWND dlg, int id);              // the context-menu click on a control
// The window text of a control.
CString ControlText(HWND dlg, int id);
bool ControlEnabled(HWND dlg, int id);
bool ControlVisible(HWND dlg, int id);
// The handle of the control with the keyboard focus.
HWND FocusedControl();
// The lines a static control shows (its text split at line breaks).
std::vector<CString> ControlLines(HWND dlg, int id);
// The widget's rectangle relative to its dialog, in pixels.
RECT ControlRect(HWND dlg, int id);

// The text each row of a list view showed the last time it was painted ("<not painted>" for a
// row never painted), one entry per row of the list.
std::vector<CString> ListPaintedTexts(HWND list);
// The widget of a window or control, for tests that send it real input events.
QWidget* WidgetOfWindow(HWND wnd);

bool RunUntil(const std::function<bool()>& cond, int timeoutMs);
// Grabs the window (with its children) as a PNG file.
bool GrabWindowPng(HWND wnd, LPCTSTR hostPath);
// Builds the dialog of a template without running code of its own (for the rendering tool),
// grabs it and destroys it. False when the template does not exist.
bool RenderTemplatePng(UINT templateId, LPCTSTR hostPath);

}  // namespace wintest

