// Text helpers of the CompactFlash engine: wide text for the library's arguments and system
// strings taken back into the program's 8-bit text.
#pragma once
#include <string>

#include "platform/cstring.h"
#include "platform/textconv.h"
#include "platform/types.h"

// Wide copy of an 8-bit text, alive as long as the object.
class CWideText {
public:
  explicit CWideText(LPCTSTR text);
  operator LPCWSTR() const { return m_Text.c_str(); }

private:
  std::u16string m_Text;
};

// The text of a system string; frees it.
CString TakeSystemString(BSTR text);

// The string-table text of a number.
inline CString LoadText(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}
