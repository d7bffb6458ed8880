// Test seam of the common dialogs: scripted answers for the file dialog and the folder browser,
// and records of what each one was asked. A scripted answer is taken by the next dialog of its
// kind, in the order given; without one, a dialog with nobody at the screen is cancelled.
#pragma once
#include <vector>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

namespace wintest {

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

}  // namespace wintest

// The layer's side: the scripted answer for a dialog about to open, after recording it.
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
