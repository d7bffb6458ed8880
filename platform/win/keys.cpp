// One table from Qt's keys to the virtual keys the system's code is written against. Every
// control's key notification, the dialogs' key messages and the frame's accelerators translate a
// key press here, so a key means the same wherever it is pressed.
#include <QKeyEvent>

#include "platform/win/internal.h"

namespace {

struct TKeyRow {
  int qtKey;
  WORD virtualKey;
};
// Keys whose virtual key is not their own code. Letters, digits and F-keys are ranges (below).
const TKeyRow kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},      {Qt::Key_PageUp, VK_PRIOR},    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},          {Qt::Key_Home, VK_HOME},       {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},            {Qt::Key_Right, VK_RIGHT},     {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},    {Qt::Key_Delete, VK_DELETE},   {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},  {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
};
// The same keys on the keypad.
const TKeyRow kKeypadKeys[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},     {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};
// Keys that only change what other keys mean: pressed alone they do nothing.
const int kModifierKeys[] = {Qt::Key_Shift,      Qt::Key_Control, Qt::Key_Alt,     Qt::Key_AltGr,
                             Qt::Key_Meta,       Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_Hyper_L,
                             Qt::Key_Hyper_R,    Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_ScrollLock,
                             Qt::Key_Mode_switch};

}  // namespace

bool IsModifierKey(int qtKey) {
  for (int k : kModifierKeys)
    if (k == qtKey) return true;
  return false;
}

WORD VirtualKeyOfQtKey(int qtKey, bool keypad) {
  if (IsModifierKey(qtKey)) return 0;
  if (keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<WORD>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
    for (const TKeyRow& r : kKeypadKeys)
      if (r.qtKey == qtKey) return r.virtualKey;
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<WORD>('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<WORD>('0' + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<WORD>(VK_F1 + (qtKey - Qt::Key_F1));
  for (const TKeyRow& r : kKeys)
    if (r.qtKey == qtKey) return r.virtualKey;
  return 0;
}

int QtKeyOfVirtualKey(int virtualKey) {
  if (virtualKey >= 'A' && virtualKey <= 'Z') return Qt::Key_A + (virtualKey - 'A');
  if (virtualKey >= '0' && virtualKey <= '9') return Qt::Key_0 + (virtualKey - '0');
  if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24) return Qt::Key_F1 + (virtualKey - VK_F1);
  for (const TKeyRow& r : kKeys)
    if (r.virtualKey == virtualKey) return r.qtKey;
  for (const TKeyRow& r : kKeypadKeys)
    if (r.virtualKey == virtualKey) return r.qtKey;
  return 0;
}

TKeyPress TranslateKeyEvent(const QKeyEvent* e) {
  TKeyPress k;
  const int key = e->key();
  k.modifierOnly = IsModifierKey(key);
  if (k.modifierOnly) return k;
  k.virtualKey = VirtualKeyOfQtKey(key, (e->modifiers() & Qt::KeypadModifier) != 0);
  // A shifted digit arrives as the character it types ("!" for 1 on many layouts): the digit row
  // by position (X key codes 10..19 are the keys 1..9, 0) gives its virtual key.
  const quint32 sc = e->nativeScanCode();
  if (sc >= 10 && sc <= 19) {
    k.scanDigit = sc == 19 ? 0 : static_cast<int>(sc - 9);
    if (!k.virtualKey) k.virtualKey = static_cast<WORD>('0' + k.scanDigit);
  }
  const QByteArray t = e->text().toUtf8();
  if (t.size() == 1 && static_cast<unsigned char>(t[0]) >= 0x20 && t[0] != 0x7F) k.character = t[0];
  k.ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  k.shift = (e->modifiers() & Qt::ShiftModifier) != 0;
  k.alt = (e->modifiers() & Qt::AltModifier) != 0;
  return k;
}
