// What the control families share (controls.cpp and one file per family: buttons.cpp, edits.cpp,
// choices.cpp, listview.cpp, treeview.cpp, progressdate.cpp): a handle's object from a widget's
// signal, the stock icons, text copied to a caller's buffer, the wrappers' calls on the main
// thread, and each family's creation, messages and text.
#pragma once
#include <QIcon>
#include <QString>
#include <optional>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/internal.h"

// Calls fn for a handle's object when it is still there (widget signals capture handles only).
template <class F>
void WithObj(HWND h, F fn) {
  if (WinObj* o = LookupObj(h)) fn(o);
}

// A change made by the program while it lasts (the user's changes are the ones reported).
struct InCode {
  explicit InCode(WinObj* o) : obj(o) { ++obj->inCode; }
  ~InCode() {
    if (WinObj* o = LookupObj(h)) --o->inCode;
  }
  WinObj* obj;
  HWND h = obj->hwnd;
};

// Runs fn with the control object on the main thread; r stays as given when the control is gone.
template <class F>
void OnCtl(HWND h, F fn) {
  RunOnMainThread(
      [&] {
        if (WinObj* o = LookupObj(h)) {
          if (o->widget) {
            InCode guard(o);
            fn(o);
          }
        }
      },
      h);
}

// Icons by number (stock, the theme's, the program's own) and an icon handle's number.
QIcon IconFor(UINT id);
UINT IconNumber(HICON h);
// The icons of an image list.
std::vector<QIcon>* ImageListIcons(HIMAGELIST h);
// Copies the text into the caller's buffer of size bytes (cut, NUL-ended); returns its length.
LRESULT CopyOut(const QString& s, WPARAM size, LPARAM buffer);

// Buttons (buttons.cpp): push buttons, check boxes and radio buttons.
QWidget* CreateButtonControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent);
LRESULT ButtonProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam);  // BM_*
void SetButtonText(WinObj* o, const QString& t);

// Edit fields (edits.cpp): single- and multi-line edits, IP address fields and the spin arrows
// beside an edit.
QWidget* CreateEditControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent);
LRESULT EditProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam);  // EM_*
std::optional<QString> EditShownText(WinObj* o);  // none: the control's stored text holds
void SetEditText(WinObj* o, const QString& t);

// Combo boxes and list boxes (choices.cpp).
QWidget* CreateChoiceControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent);
LRESULT ComboProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam);    // CB_*
LRESULT ListBoxProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam);  // LB_*
std::optional<QString> ComboShownText(WinObj* o);
void SetComboText(WinObj* o, const QString& t);

// The list view in report view (listview.cpp).
QWidget* CreateListViewControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent);

// The tree view (treeview.cpp).
QWidget* CreateTreeViewControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent);

// Progress bars and date-time fields (progressdate.cpp).
QWidget* CreateProgressDateControl(WinObj* o, const DlgItemTemplate& item, QWidget* parent);
LRESULT ProgressProc(WinObj* o, UINT msg, WPARAM wParam, LPARAM lParam);  // PBM_*
