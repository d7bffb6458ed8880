#!/usr/bin/env bash
# The resource-name check on a small tree: bare numbers where strings are loaded or formatted and
# dialogs or controls are reached, resource names defined outside resources/, and a name defined
# twice in resources/, a string, dialog, picture, menu or command number with two names,
# string-table rows or menu items written with bare numbers, and a bare help-topic number (shown,
# set, or an editor's after its template) are refused; named numbers, other numbers and comments pass.
set -uo pipefail
check=${1:?check_resource_names.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/engine" "$work/resources" "$work/platform"
# case: file, line, expected result (0 holds, 1 refused)
cases=(
  "engine/a.cpp|text.LoadString(32810);|1"
  "engine/a.cpp|text.LoadString(IDS_FILE_NOT_FOUND);|0"
  "engine/a.cpp|AfxFormatString1(text, 32821, file);|1"
  "engine/a.cpp|AfxFormatString1(m_ResultText, IDS_FILE_WRITE_PROTECTED, file);|0"
  "engine/a.cpp|CWnd* b = GetDlgItem(1304);|1"
  "engine/a.cpp|CRunDlg::CRunDlg(CWnd* p) : CDialog(169, p) {}|1"
  "engine/a.cpp|MoveWindow(10, y, 130, 38);|0"
  "engine/a.cpp|// text.LoadString(32810) was the old way|0"
  "engine/a.h|#define IDD_RUN 169|1"
  "platform/w.h|#define IDOK_LIKE 1|0"
  "resources/r.h|#define IDD_RUN 169|0"
  "resources/r.h|#define IDD_RUN 169\n#define IDD_RUN 170|1"
  "resources/r.h|#define IDS_A 32810\n#define IDS_B 32810|1"
  "resources/r.h|#define IDC_A 1006\n#define IDC_B 1006|0"
  "resources/r.h|#define IDS_A 2000\n#define ID_INSERT_DOWNLOAD 2000|0"
  "resources/r.cpp|    {32810, \"Datei nicht gefunden\"},|1"
  "resources/r.cpp|    {IDS_FILE_NOT_FOUND, \"Datei nicht gefunden\"},|0"
  "resources/r.cpp|    ITEM(1, 57600, \"&Neu\"),|1"
  "resources/r.cpp|    ITEM(1, ID_FILE_NEW, \"&Neu\"),|0"
  "engine/a.cpp|    ShowFileError(32821, file);|1"
  "engine/a.cpp|    if (AskQuestion(view->m_hWnd, 32795) == IDYES) {|1"
  "engine/a.cpp|    ShowError(m_hWnd, IDS_LOG_NOT_FOUND, name);|0"
  "engine/a.cpp|const UINT kStringFileNotFound = 32810;|1"
  "engine/a.cpp|CWaitDlg::CWaitDlg(CWnd* p) : CLineEditorDlg(IDD_WAIT, 156, p) {}|1"
  "engine/a.cpp|CWaitDlg::CWaitDlg(CWnd* p) : CLineEditorDlg(IDD_WAIT, HID_WAIT, p) {}|0"
  "engine/a.cpp|    ShowHelp(270);|1"
  "engine/a.cpp|    ShowHelp(HID_OPTIONS_GENERAL);|0"
  "engine/a.cpp|  SetHelpId(m_Mode == 2 ? 102 : 100);|1"
  "engine/a.cpp|  SetHelpId(m_Mode == 2 ? HID_CONNECTION_CHANGE : HID_CONNECTION);|0"
  "engine/a.cpp|  m_nIDHelp = 291;|1"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line want <<<"$c"
  find "$work" -type f -delete
  printf '%b\n' "$line" > "$work/$file"
  out=$(bash "$check" "$work" engine platform resources)
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file with '$line' gave $got, expected $want: $out"
    failed=1
  fi
done
[ $failed = 0 ] && echo "resource-name check cases hold"
exit $failed
