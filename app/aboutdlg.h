// The about box (dialog 128): product, version, legal notice and company from the program's own
// version record.
#pragma once
#include "platform/win/dialog.h"

// The texts of the about box from the version record's first translation.
struct TAboutTexts {
  CString product;  // control 1361
  CString details;  // control 1000
};
// The product version placeholder of an unset record: the product name is shown alone then.
#define ABOUT_VERSION_PLACEHOLDER "*QuVVInfo*123456789012345"
// year: the current year as the layer's clock gives it.
BOOL ReadAboutTexts(int year, TAboutTexts& texts);
// The language of the version record's first translation (0 when there is none).
WORD ProgramLanguage();

class CAboutDlg : public CDialog {
public:
  CAboutDlg();
  BOOL OnInitDialog() override;
};
