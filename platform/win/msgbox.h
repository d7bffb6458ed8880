// Message boxes. With nobody at the screen (no display) and no scripted answer, a box returns its
// default button at once and writes caption and text to standard error and the no-display log.
#pragma once
#include "platform/win/window.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// Returns IDOK, IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY or IDIGNORE. A null caption shows the
// application's name (SetAppName). From a worker thread the box runs on the main thread.
int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
// The application's message box: caption = application name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);
// The one-argument and two-argument formatting of string-table texts ("%1", "%2").
void AfxFormatString1(CString& out, UINT stringId, LPCTSTR arg1);
void AfxFormatString2(CString& out, UINT stringId, LPCTSTR arg1, LPCTSTR arg2);

// The caption of AfxMessageBox and of boxes without a caption.
void SetAppName(LPCTSTR name);
CString GetAppName();

// The default button of a box of this type (what the box answers with nobody at the screen).
int MessageBoxDefaultAnswer(UINT type);
