// The clipboard's text: opened by one caller at a time, the bytes as the program gives them.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/win/frame.h"
#include "platform/win/internal.h"

namespace {
bool g_ClipboardOpen = false;
}

BOOL OpenClipboard(HWND) {
  if (g_ClipboardOpen) return FALSE;
  g_ClipboardOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  bool was = g_ClipboardOpen;
  g_ClipboardOpen = false;
  return was;
}

BOOL EmptyClipboard() {
  if (!g_ClipboardOpen) return FALSE;
  RunOnMainThread([] { QGuiApplication::clipboard()->clear(); });
  return TRUE;
}

BOOL SetClipboardText(const CString& text) {
  if (!g_ClipboardOpen) return FALSE;
  RunOnMainThread([&] {
    auto* data = new QMimeData;
    // The bytes as they are (the program's text is UTF-8; other bytes pass unchanged).
    data->setData("text/plain", QByteArray(text.GetString(), text.GetLength()));
    QGuiApplication::clipboard()->setMimeData(data);
  });
  return TRUE;
}

BOOL GetClipboardText(CString& text) {
  text.Empty();
  if (!g_ClipboardOpen) return FALSE;
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    if (!d || !d->hasText()) return;
    QByteArray b = d->data("text/plain");
    if (b.isEmpty()) b = d->text().toUtf8();
    // CF_TEXT ends at its first NUL byte.
    int n = static_cast<int>(b.indexOf('\0'));
    text = CString(b.constData(), n >= 0 ? n : static_cast<int>(b.size()));
    ok = TRUE;
  });
  return ok;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (format != CF_TEXT) return FALSE;
  BOOL r = FALSE;
  RunOnMainThread([&] {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    r = d && d->hasText();
  });
  return r;
}
