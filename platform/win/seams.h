// The window layer's seams: the calls through which a program drives the windows with nobody at
// the screen and sees what they showed. Scripted answers for dialogs, message boxes, popup menus
// and the common dialogs; user-like actions (typing, clicks, keys, menu commands, drags); records
// of the boxes, help calls, dialogs and menus shown; the state controls show (texts, colours,
// pictures); grabs of windows and templates as pictures. The test programs, the benchmarks and
// the dialog renderer (tools/) use them; the system's code never calls them, and a reader of the
// system can skip this header, the sources in seams/ and the sections marked "seams" at the ends
// of the layer's files.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/win/controls.h"
#include "platform/win/frame.h"
#include "platform/win/window.h"

class QWidget;
class CView;

namespace wintest {

// ---- dialogs and message boxes (seams/answers.cpp) ----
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
// The program that ShellOpenDocument runs with the document's name to show it, also with nobody
// at the screen (nullptr: the desktop's opener, and nothing with nobody at the screen).
void SetDesktopOpener(const char* program);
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

// Whether a dialog has ended (EndDialog ran) while its window still exists, so a script can tell
// an OK that closed the dialog from one its checks refused. TRUE when the dialog has ended or its
// window is gone (seams/answers.cpp).
bool DialogEnded(HWND dlg);

// ---- the file dialog and the folder browser (seams/filedialogs.cpp) ----
// A scripted answer is taken by the next dialog of its kind, in the order given; without one, a
// dialog with nobody at the screen is cancelled.
// The next file dialog returns these paths (Windows form) in this order, with the 1-based filter
// index the user chose.
void AnswerFileDialog(const std::vector<CString>& paths, int filterIndex = 1);
// The next file dialog is cancelled.
void CancelFileDialog();
// The next file dialog opens as for a person, gets typed into its name field (a name or a path,
// Windows form) and is accepted with its button: the dialog completes the name as it does then.
void TypeIntoFileDialog(LPCTSTR typed);
// The next folder browser returns folder; CancelFolderBrowser: it is cancelled.
void AnswerFolderBrowser(LPCTSTR folder);
void CancelFolderBrowser();

struct FileDialogRecord {
  BOOL open;           // TRUE open dialog, FALSE save dialog
  CString title;
  DWORD flags;
  CString filter;
  CString initialName;
  CString defaultExt;
  int filterIndex;     // the index it was opened with
};
struct FolderBrowserRecord {
  CString title;
  CString preselected; // empty when the browser opens at its default place
};
std::vector<FileDialogRecord> FileDialogs();
std::vector<FolderBrowserRecord> FolderBrowsers();
// Forgets the scripted answers and the records of both kinds.
void ClearCommonDialogs();

// ---- trees (treeview_hits.cpp): a click on an item's check box and the Space key on an item ----
// Presses and releases the left mouse button on the item's check box (the tree reports NM_CLICK,
// then toggles the box).
void ClickTreeCheckBox(HWND dlg, int id, HTREEITEM item);
// Makes the item the caret and presses Space in the tree (TVN_KEYDOWN, then the toggle).
void PressTreeSpace(HWND dlg, int id, HTREEITEM item);

// ---- the frame (frame.cpp): popup menus, keys, the menu bar, screen grabs, list drags ----
// Answers the next popup menus (TrackPopupMenu) by choosing the command (0 = none). The entries
// shown, with their enable state after the update handlers, are recorded.
void RespondToPopupMenu(UINT command, int times = 1);
struct PopupRecord {
  POINT at;
  std::vector<std::pair<UINT, bool>> entries;  // command id (0 separator), enabled
  std::vector<std::pair<UINT, bool>> all;      // the same with the sub-menus' entries in place of their popups
};
std::vector<PopupRecord> PopupMenus();
void ClearPopupMenus();
// Feeds a key to the frame as if typed while it is active (accelerators and menu keys).
bool SendFrameKey(CFrameWnd* frame, const TKeyStroke& key);
// Opens the frame's menu bar popup at pos (its update handlers run), highlights the entry with the
// command and presses F1 (the frame gets WM_HELP for that entry; the menu closes).
bool PressF1OnMenuEntry(CFrameWnd* frame, UINT command);
// The entries of the frame's menu bar popup at pos after its update handlers ran: id, text,
// enabled, in order (sub-menus flattened in place, separators as id 0).
struct MenuEntryState {
  UINT id;
  CString text;
  bool enabled;
  bool checked;
};
std::vector<MenuEntryState> OpenFramePopup(CFrameWnd* frame, int pos);
// Runs a menu or toolbar command of the frame the way a click does (gated by its update handler);
// false when it was greyed.
bool ClickFrameCommand(CFrameWnd* frame, UINT command);
// Grabs the whole primary screen (a real display, e.g. a virtual frame buffer) as a PNG file.
bool GrabScreenPng(LPCTSTR hostPath);
// Simulates a left-button drag on a list control from the row's centre to the target row's centre
// (beyond the last row for target -1): press, moves, release.
bool DragListRow(HWND list, int fromRow, int toRow);

// ---- dialog menu bars (dialogmenu.cpp) ----
// Opens the popup at pos of the dialog's menu bar as a click does (WM_INITMENUPOPUP for it and
// for each sub-popup as it opens) and gives its entries flattened (sub-popups in place, with id
// 0xFFFFFFFF for the popup entry itself; separators as id 0).
std::vector<MenuEntryState> OpenDialogPopup(HWND dlg, int pos);
// Chooses the command through the menu bar the way a user does: the popups leading to it open
// (WM_INITMENUPOPUP each) and the command runs when its entry is enabled; false when it is
// greyed or in no menu.
bool ChooseDialogMenuCommand(HWND dlg, UINT id);
// The height of the dialog's menu bar in pixels (0 without one).
int DialogMenuBarHeight(HWND dlg);
// The window that owns a top-level dialog (null when none).
HWND DialogOwner(HWND dlg);
// A key typed with Alt held (Alt+F4: VK_F4) into the dialog's focused control.
void PressAltKey(HWND dlg, int virtualKey);

// ---- colours (ctlcolor.cpp) ----
// The text colour a control shows as a COLORREF; -1 when it shows the platform's colour.
long long ControlTextColor(HWND dlg, int id);
// The colour of one pixel of the window as it paints now (client coordinates of a window without
// a menu bar); -1 outside it or for a stale handle.
long long PaintedPixel(HWND wnd, int x, int y);

// ---- printing (print.cpp) ----
// Prints the view to a PDF file (A4); returns the number of pages, 0 on failure.
int PrintViewToPdf(CView* view, LPCTSTR hostPath);

// ---- pictures (picture.cpp) ----
// The bitmap number a picture static or button shows (0 none).
UINT ShownBitmap(HWND dlg, int id);
// FALSE while the Close item of the window's system menu is grey.
bool SystemCloseEnabled(HWND wnd);

}  // namespace wintest

// ---- the layer's side: where its dialogs, boxes and help calls meet the scripts and records ----
struct DialogResponse {
  bool found = false;
  std::function<void(HWND)> script;
};
DialogResponse TakeDialogResponder(UINT templateId);
struct BoxResponse {
  bool found = false;
  int answer = 0;
  std::function<bool()> waitFor;
};
BoxResponse TakeMessageBoxResponder(const CString& text);
void RecordMessageBox(const CString& caption, const CString& text, UINT type, int answer, HWND owner);
void RecordHelp(const CString& file, UINT command, DWORD_PTR data);
void RecordDialogShown(UINT templateId);

// The scripted answer for a file dialog or folder browser about to open, after recording it.
// found false: no script, the dialog behaves as usual.
struct CommonDialogAnswer {
  bool found = false;
  bool cancel = false;
  bool typed = false;  // paths[0] is typed into the real dialog
  std::vector<CString> paths;
  int filterIndex = 1;
};
CommonDialogAnswer TakeFileDialogAnswer(const wintest::FileDialogRecord& asked);
CommonDialogAnswer TakeFolderBrowserAnswer(const wintest::FolderBrowserRecord& asked);
