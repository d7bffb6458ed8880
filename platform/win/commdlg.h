// Common dialogs (file open/save, folder browser), the wait cursor and the help call.
#pragma once
#include <functional>

#include "platform/arrays.h"
#include "platform/win/window.h"

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u
#define OFN_ENABLESIZING 0x00800000u

// File open (openFileDialog TRUE) or save dialog. Filters: "Text|pattern;pattern|...||".
// Paths in and out are the program's Windows form ("C:\..."); the host paths the dialog shows are
// converted at the entry. The chosen filter's index is 1-based (m_ofn.nFilterIndex).
class CFileDialog {
public:
  CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  virtual INT_PTR DoModal();  // IDOK or IDCANCEL
  CString GetPathName() const;  // the first chosen file
  CString GetFileName() const;  // its name
  CString GetFileExt() const;
  CString GetFileTitle() const;  // name without extension
  CString GetFolderPath() const;
  // Multi-select: walks the chosen files.
  void* GetStartPosition() const;
  CString GetNextPathName(void*& pos) const;
  struct {
    DWORD Flags;
    DWORD nFilterIndex;
    LPCTSTR lpstrInitialDir;
    LPCTSTR lpstrTitle;
  } m_ofn;
  CString m_initialDir;
  CString m_title;

  // The parsed filters: (text, patterns) pairs.
  static std::vector<std::pair<CString, CString>> ParseFilter(LPCTSTR filter);

private:
  BOOL m_open;
  CString m_defExt, m_fileName, m_filter;
  CWnd* m_parent;
  CStringArray m_result;
};

// Folder browser: returns TRUE and the chosen folder (Windows form); starts at preselected.
BOOL BrowseForFolder(HWND owner, LPCTSTR title, LPCTSTR preselected, CString& chosen);

// Wait cursor for the lifetime of the object (nests).
class CWaitCursor {
public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};
void BeginWaitCursor();
void EndWaitCursor();

// The help call: opens a local help page (file; for "file::/topic" the topic page when it exists
// beside the file) when one exists, else shows nothing. Every call is recorded (seams.h).
#define HH_DISPLAY_TOPIC 0x0000u
#define HH_DISPLAY_TOC 0x0001u
#define HH_DISPLAY_INDEX 0x0002u
HWND HtmlHelp(HWND caller, LPCTSTR file, UINT command, DWORD_PTR data);
typedef HWND (*PFN_HTMLHELP)(HWND, LPCTSTR, UINT, DWORD_PTR);
// "open" a document with the desktop's viewer (no-op with nobody at the screen). Returns > 32
// on success like the platform.
INT_PTR ShellExecute(HWND owner, LPCTSTR verb, LPCTSTR file, LPCTSTR params, LPCTSTR dir, int show);
// "open" a document as ShellExecute does; when the desktop afterwards reports that it showed
// nothing (no viewer for the file, or no opener at all), notShown runs on the main thread, at most
// once and after this call has returned or within it.
INT_PTR ShellOpenDocument(HWND owner, LPCTSTR file, std::function<void()> notShown);
