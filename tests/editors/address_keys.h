// Keys typed into an address field as a person types them, through the field's window: the first
// part clicked with the mouse, then the keys of a short text ('A' selects the part's text, 'T' Tab,
// 'E' End, 'R' Right, 'L' Left, 'H' Home, '<' Backspace, '^' paste; other characters as typed).
#pragma once
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/win/seams.h"

namespace edtest {

inline void TypeIntoAddress(HWND dlg, int id, const char* keys) {
  QWidget* field = wintest::WidgetOfWindow(::GetDlgItem(dlg, id));
  if (!field) return;
  QWindow* window = field->window()->windowHandle();
  QTest::mouseClick(window, Qt::LeftButton, {}, field->mapTo(field->window(), QPoint(4, field->height() / 2)));
  for (const char* k = keys; *k; ++k) {
    switch (*k) {
      case 'A': QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier); break;
      case 'T': QTest::keyClick(window, Qt::Key_Tab); break;
      case 'E': QTest::keyClick(window, Qt::Key_End); break;
      case 'R': QTest::keyClick(window, Qt::Key_Right); break;
      case 'L': QTest::keyClick(window, Qt::Key_Left); break;
      case 'H': QTest::keyClick(window, Qt::Key_Home); break;
      case '<': QTest::keyClick(window, Qt::Key_Backspace); break;
      case '^': QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier); break;
      default: QTest::keyClick(window, *k); break;
    }
  }
}

}  // namespace edtest
