// The debug log: one file of time-stamped diagnostic lines per run, in a private folder under the
// temporary folder. Each line opens the file, appends and closes it again, so the file is complete
// on disk after every line.
#pragma once
#include "platform/cstring.h"
#include "platform/types.h"

class CDebugLog {
public:
  CDebugLog() = default;
  void Enable(int flag) { m_Enabled = flag; }
  int IsEnabled() const { return m_Enabled; }
  // Creates the folder and a new file and writes the banner (only when enabled).
  void Start();
  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  CString GetPath() const { return m_Path; }

private:
  int m_Enabled = 0;
  CString m_Path;
};

extern CDebugLog g_DebugLog;

#define DEBUGLOG_TITLE "QAP Transfer"
