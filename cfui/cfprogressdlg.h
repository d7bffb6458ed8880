// The CompactFlash tool's progress dialog (190), which runs one of the four card operations on a
// worker thread and moves its bar from the engine's phase and percents, and the question before a
// card is erased (185). With nobody at the screen the question answers "Nein".
#pragma once
#include <atomic>

#include "compactflash/cfengine.h"
#include "platform/handle.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/ctlcolor.h"
#include "platform/win/picture.h"

enum { CF_MODE_GENERATE = 1, CF_MODE_IMAGE = 2, CF_MODE_IMAGE_FROM_CF = 3, CF_MODE_RESTORE = 4 };

// The bar position (0..1000) while the worker runs: mode, phase, the library percent p, the
// engine's percent e and the quick-format choice; a cell the operation does not weigh keeps
// current. Results beyond the bar are held at its ends.
int GetCFProgressPosition(int mode, int phase, int p, int e, BOOL quickFormat, int current);
// The position when the worker has ended (mode 1: 1000 x the last phase, held at 1000).
int GetCFProgressEndPosition(int mode, int lastPhase);
// The timer of a mode (8 to 11).
UINT GetCFProgressTimerId(int mode);

class CProgressCFDlg : public CDialog {
public:
  explicit CProgressCFDlg(CWnd* parent = nullptr);
  ~CProgressCFDlg() override;

  int m_Mode = CF_MODE_GENERATE;
  CString m_ListPath, m_UserFolder, m_ImagePath;
  int m_DiskNumber = 0;
  ULONGLONG m_DiskSize = 0;
  TCFGeometry m_Geometry;
  int m_System = 0, m_Data = 0, m_User = 0;
  BOOL m_Safe = FALSE;
  BOOL m_StripLibraryInfo = FALSE;
  CCFEngine* m_Engine = nullptr;

  // After the run: the operation failed (not cancelled), and whether the final note was shown.
  BOOL HasFailed() const { return m_Error.load() ? TRUE : FALSE; }
  BOOL NoteShown() const { return m_NoteShown; }
  int FinalPosition() const { return m_FinalPosition; }

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;

private:
  static DWORD WorkerEntry(LPVOID self);
  void RunWorker();
  void OnTimer(UINT_PTR id);
  BOOL OnHelpInfo(HELPINFO*);

  CHandle m_Thread;
  std::atomic<int> m_Error{0};
  BOOL m_NoteShown = FALSE;
  BOOL m_CancelRequested = FALSE;
  int m_FinalPosition = -1;
  CStatic m_Caption;
  CProgressCtrl m_Bar;
};

class CWarningGenerateCompactFlashDlg : public CDialog {
public:
  // parent: the window the warning opens over (the card dialog).
  explicit CWarningGenerateCompactFlashDlg(CWnd* parent = nullptr);
  // 1282 or 1283: the 64 MB card type chosen (its picture is shown); anything else: none.
  int m_CardType = 0;

  BOOL OnInitDialog() override;
  void OnDestroy();
  HBRUSH OnCtlColor(CCtlColorDC* pDC, CWnd* pWnd, UINT nCtlColor);
  const MessageMap* GetMessageMap() const override;

private:
  BOOL OnHelpInfo(HELPINFO*);
  CBitmap m_Bitmap;
};
