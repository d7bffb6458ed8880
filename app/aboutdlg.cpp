/*
 * Reads the version resource of the running program file and fills the about box from it.
 * ProgramLanguage and ReadAboutTexts each load the block anew and take its first translation,
 * whose language and code page name the string table that Value searches. Without a translation,
 * ReadAboutTexts returns FALSE before it touches the caller's texts, and OnInitDialog then leaves
 * both controls as the dialog template made them.
 */
#include "app/aboutdlg.h"

#include <vector>

#include "platform/byteorder.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "platform/version.h"
#include "resources/dlg_custommode.h"

namespace {

// The program file's version block; empty when it has none.
std::vector<BYTE> ProgramVersionBlock() {
  char module[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, module, MAX_PATH);
  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSize(module, &handle);
  std::vector<BYTE> block(size);
  // A failed read clears the block again, so callers have one test for every failure: an empty
  // vector.
  if (!size || !::GetFileVersionInfo(module, handle, size, block.data())) block.clear();
  return block;
}

// The first translation as "llllcccc"; FALSE when the block has none.
BOOL FirstTranslation(const std::vector<BYTE>& block, CString& key, WORD* language) {
  void* data = nullptr;
  UINT length = 0;
  // One translation takes four bytes, two for the language and two for the code page; a shorter
  // value is refused before GetLE16 reads it.
  if (block.empty() || !::VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &data, &length) || length < 4)
    return FALSE;
  const BYTE* t = static_cast<const BYTE*>(data);
  const WORD lang = GetLE16(t), codePage = GetLE16(t + 2);
  // Language 0x0409 with code page 0x04b0 gives "040904b0"; the zero padding matters because the
  // string table carries all eight digits in its name.
  key.Format("%04x%04x", lang, codePage);
  if (language) *language = lang;
  return TRUE;
}

CString Value(const std::vector<BYTE>& block, const CString& translation, const char* name) {
  CString path;
  path.Format("\\StringFileInfo\\%s\\%s", translation.GetString(), name);
  void* data = nullptr;
  UINT length = 0;
  // A string the table lacks comes back empty, so one missing entry leaves a gap in the box and
  // does not fail the rest.
  if (!::VerQueryValue(block.data(), path, &data, &length) || !data) return CString();
  return CString(static_cast<const char*>(data));
}

}  // namespace

WORD ProgramLanguage() {
  std::vector<BYTE> block = ProgramVersionBlock();
  CString key;
  WORD language = 0;
  return FirstTranslation(block, key, &language) ? language : 0;
}

BOOL ReadAboutTexts(int year, TAboutTexts& texts) {
  std::vector<BYTE> block = ProgramVersionBlock();
  CString key;
  if (!FirstTranslation(block, key, nullptr)) return FALSE;
  CString description = Value(block, key, "FileDescription");
  CString product = Value(block, key, "ProductName");
  CString fileVersion = Value(block, key, "FileVersion");
  CString productVersion = Value(block, key, "ProductVersion");
  CString legal = Value(block, key, "LegalCopyright");
  CString company = Value(block, key, "CompanyName");
  if (productVersion.CompareNoCase(ABOUT_VERSION_PLACEHOLDER) == 0)
    texts.product = product;
  else
    texts.product.Format("%s %s", product.GetString(), productVersion.GetString());
  CString rights;
  rights.LoadString(IDS_ABOUT_RIGHTS);
  texts.details.Format("%s %s\r\n\r\n%s %d\r\n%s\r\n%s", description.GetString(), fileVersion.GetString(),
                       legal.GetString(), year, company.GetString(), rights.GetString());
  return TRUE;
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  TAboutTexts texts;
  if (ReadAboutTexts(now.wYear, texts)) {
    SetDlgItemText(IDC_ABOUT_PRODUCT, texts.product);
    SetDlgItemText(IDC_ABOUT_TEXT, texts.details);
  }
  return TRUE;
}
