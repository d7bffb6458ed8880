// Error boxes, "%1".."%3" texts and the context help.
#include "core/ui/uihelpers.h"

#include "core/fileutil.h"
#include "core/globals.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "resources/resource.h"

// Every error box below uses this caption, so their titles match.
static const char kCaption[] = "QAP Transfer";

void ShowErrorString(HWND owner, UINT stringId) {
  CString s;
  s.LoadString(stringId);
  MessageBox(owner, s, kCaption, MB_OK | MB_ICONERROR);
}

void ShowErrorFormat1(HWND owner, UINT stringId, LPCTSTR text) {
  CString s;
  AfxFormatString1(s, stringId, text);
  MessageBox(owner, s, kCaption, MB_OK | MB_ICONERROR);
}

void ShowErrorFormat2(HWND owner, UINT stringId, LPCTSTR text1, LPCTSTR text2) {
  CString s;
  AfxFormatString2(s, stringId, text1, text2);
  MessageBox(owner, s, kCaption, MB_OK | MB_ICONERROR);
}

// All replacing happens in a local string and out is assigned last, so an argument may point into
// out's own text. A "%2" that arrives inside text1 is replaced too when text2 is given.
void LoadStringWithArgs(CString& out, UINT stringId, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3) {
  CString s;
  if (!s.LoadString(stringId)) return;
  if (text1) s.Replace("%1", text1);
  if (text2) s.Replace("%2", text2);
  if (text3) s.Replace("%3", text3);
  out = s;
}

CString GetHelpContextTopic(int helpId) {
  CString topic;
  CHandle f(CreateFile(g_HelpIDsFile, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return topic;
  CString key;
  // The key ends with the equals sign, so "ID12=" cannot match a line for 120.
  key.Format("ID%d=", helpId);
  char line[2048];
  while (true) {
    int more = ReadTextLine(f.Get(), line, sizeof line);
    CString text = line;
    if (text.Left(key.GetLength()).CompareNoCase(key) == 0) {
      topic = text.Mid(key.GetLength());
      topic.Trim();
      break;
    }
    // Tested after the comparison, so a line that arrives together with the end signal is still
    // checked.
    if (!more) break;
  }
  return topic;
}

void ShowHelp(int helpId) {
  static const char kHelpFile[] = "QAPTransfer.chm";
  // Candidates run from specific to general: the language's help folder, the shared one, then the
  // program's own folder. The first existing file wins.
  const char* patterns[] = {g_GermanUI ? "%s\\..\\..\\..\\Help-de\\%s" : "%s\\..\\..\\..\\Help-en\\%s",
                            "%s\\..\\..\\..\\Help\\%s", "%s\\%s"};
  CString file;
  for (const char* p : patterns) {
    CString candidate;
    candidate.Format(p, g_BinDirectory.GetString(), kHelpFile);
    ResolvePath(candidate, g_BinDirectory);
    CollapseDotSegments(candidate);
    if (FileExists(candidate)) {
      file = candidate;
      break;
    }
  }
  if (file.IsEmpty()) {
    ShowErrorString(GetDesktopWindow(), IDS_HELP_FILE_MISSING);
    return;
  }
  if (!g_HtmlHelp) {
    // Without the HTML Help entry point the shell opens the file, so helpId has no effect here.
    ShellExecute(nullptr, "open", file, nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  if (helpId == 0) {
    g_HtmlHelp(nullptr, file, HH_DISPLAY_TOC, 0);
    return;
  }
  if (helpId == 1) {
    g_HtmlHelp(nullptr, file, HH_DISPLAY_INDEX, 0);
    return;
  }
  CString topic = GetHelpContextTopic(helpId);
  if (topic.IsEmpty()) {
    g_HtmlHelp(nullptr, file, HH_DISPLAY_TOC, 0);
    return;
  }
  // HTML Help addresses a page inside a compiled file as file::/page.
  g_HtmlHelp(nullptr, file + "::/" + topic, HH_DISPLAY_TOPIC, 0);
}
