// Seams (platform/win/seams.h): scripted answers and records of the file dialog and the folder
// browser.
#include "platform/win/seams.h"

#include <deque>
#include <mutex>

namespace {
// Scripted answers wait in two first-in, first-out queues, one per kind of dialog, and two vectors
// log what each dialog was asked. The wintest functions push answers; a dialog about to open logs
// its request and takes the oldest answer of its kind. One mutex guards all four containers, so
// logging and taking happen as a single step.
std::mutex g_lock;
std::deque<CommonDialogAnswer> g_fileAnswers;
std::deque<CommonDialogAnswer> g_folderAnswers;
std::vector<wintest::FileDialogRecord> g_fileRecords;
std::vector<wintest::FolderBrowserRecord> g_folderRecords;

// The caller must already hold g_lock. An empty queue gives a default answer, whose found is
// false.
CommonDialogAnswer Take(std::deque<CommonDialogAnswer>& queue) {
  CommonDialogAnswer a;
  if (queue.empty()) return a;
  a = queue.front();
  queue.pop_front();
  return a;
}
}  // namespace

namespace wintest {

void AnswerFileDialog(const std::vector<CString>& paths, int filterIndex) {
  std::lock_guard<std::mutex> lk(g_lock);
  CommonDialogAnswer a;
  a.found = true;
  a.paths = paths;
  a.filterIndex = filterIndex;
  // An empty list counts as a cancel: found and cancel are both true, as after CancelFileDialog.
  a.cancel = paths.empty();
  g_fileAnswers.push_back(a);
}

void CancelFileDialog() {
  std::lock_guard<std::mutex> lk(g_lock);
  CommonDialogAnswer a;
  a.found = true;
  a.cancel = true;
  g_fileAnswers.push_back(a);
}

void TypeIntoFileDialog(LPCTSTR typed) {
  std::lock_guard<std::mutex> lk(g_lock);
  CommonDialogAnswer a;
  a.found = true;
  a.typed = true;
  // Null is stored as an empty string, so a typed answer always has a paths[0].
  a.paths.push_back(typed ? typed : "");
  g_fileAnswers.push_back(a);
}

void AnswerFolderBrowser(LPCTSTR folder) {
  std::lock_guard<std::mutex> lk(g_lock);
  CommonDialogAnswer a;
  a.found = true;
  a.paths.push_back(folder ? folder : "");
  g_folderAnswers.push_back(a);
}

void CancelFolderBrowser() {
  std::lock_guard<std::mutex> lk(g_lock);
  CommonDialogAnswer a;
  a.found = true;
  a.cancel = true;
  g_folderAnswers.push_back(a);
}

std::vector<FileDialogRecord> FileDialogs() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_fileRecords;
}

std::vector<FolderBrowserRecord> FolderBrowsers() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_folderRecords;
}

void ClearCommonDialogs() {
  std::lock_guard<std::mutex> lk(g_lock);
  g_fileAnswers.clear();
  g_folderAnswers.clear();
  g_fileRecords.clear();
  g_folderRecords.clear();
}

}  // namespace wintest

CommonDialogAnswer TakeFileDialogAnswer(const wintest::FileDialogRecord& asked) {
  std::lock_guard<std::mutex> lk(g_lock);
  // Logged before the queue is looked at, so a dialog without a script is recorded too.
  g_fileRecords.push_back(asked);
  return Take(g_fileAnswers);
}

CommonDialogAnswer TakeFolderBrowserAnswer(const wintest::FolderBrowserRecord& asked) {
  std::lock_guard<std::mutex> lk(g_lock);
  g_folderRecords.push_back(asked);
  return Take(g_folderAnswers);
}
