#!/usr/bin/env bash
# Checks that resource numbers have names: in the given source folders no string, dialog, control
# or help-topic number is written as a bare number where the code loads a string, formats one,
# builds a dialog, reaches a control or names a help topic, and no folder but resources/ (and the platform's own names in
# platform/) defines a resource name; in resources/ no name is defined twice. Prints every
# offending line and exits 1 when there is one.
#   check_resource_names.sh SOURCE_FOLDER FOLDER...
root=${1:?source folder}
shift
cd "$root" || exit 2
[ $# -gt 0 ] || { echo "no folders to check"; exit 2; }
failed=0
calls='(LoadString|FindResourceString|AfxMessageBox|FormatString|Formatted1|Ask|SetStopButton|CDialog|CEditorDlg|GetDlgItem|SetDlgItemText|GetDlgItemText|SetDlgItemInt|GetDlgItemInt|CheckDlgButton|IsDlgButtonChecked|SendDlgItemMessage)'
# A bare number as the first argument of a call, or as the string of AfxFormatString1/2.
bare=$(grep -rHnE --include='*.cpp' --include='*.h' \
  "\b${calls}\(\s*[0-9]+\s*[,)]|\bAfxFormatString[12]\(\s*[A-Za-z_][A-Za-z0-9_.>-]*\s*,\s*[0-9]+\s*,|\b(Show[A-Za-z]*Error|AskQuestion)\((\s*[A-Za-z_][A-Za-z0-9_.>-]*\s*,)?\s*[0-9]{3,}\s*[,)]|\bconst\s+UINT\s+kString[A-Za-z0-9_]*\s*=\s*[0-9]+" "$@" 2>/dev/null |
  grep -vE '^[^:]+:[0-9]+:\s*//')
# A bare number as a help topic: shown, set, or given to an editor after its template.
bare_help=$(grep -rHnE --include='*.cpp' --include='*.h' \
  "\b(ShowHelp|SetHelpId)\([^;]*[(,?:]\s*[0-9]+\s*[,):]|\b(ShowHelp|SetHelpId)\(\s*[0-9]+|\bm_nIDHelp\s*=\s*[0-9]+|\bIDD_[A-Z0-9_]+\s*,\s*[0-9]+\s*[,)]" "$@" 2>/dev/null |
  grep -vE '^[^:]+:[0-9]+:\s*//')
bare=$(printf '%s\n%s' "$bare" "$bare_help" | sed '/^$/d')
if [ -n "$bare" ]; then
  echo "resource numbers without a name:"
  echo "$bare"
  failed=1
fi
# Resource names are defined in resources/ only (the layer's own names stay in platform/).
outside=$(grep -rHnE --include='*.cpp' --include='*.h' \
  '^\s*#\s*define\s+(IDD|IDC|IDS|IDI|IDB|IDR|IDM|IDH|HID)_[A-Z0-9_]+\s' "$@" 2>/dev/null |
  grep -vE '^(resources|platform)/')
if [ -n "$outside" ]; then
  echo "resource names defined outside resources/:"
  echo "$outside"
  failed=1
fi
# In resources/: string-table rows and menu items carry names, not numbers.
if [ -d resources ]; then
  rows=$(grep -rHnE --include='*.cpp' '^\s*\{\s*[0-9]+\s*,\s*"|\bITEM\(\s*[0-9]+\s*,\s*[0-9]+\s*,' resources 2>/dev/null)
  if [ -n "$rows" ]; then
    echo "resource tables with bare numbers:"
    echo "$rows"
    failed=1
  fi
fi
# One number, one name: a string, dialog, picture, menu or command number named twice in
# resources/ (control numbers are per dialog and may repeat).
if [ -d resources ]; then
  renamed=$(grep -rhoE --include='*.h' '^\s*#\s*define\s+(IDS|IDD|IDB|IDI|IDR|IDM|ID)_[A-Z0-9_]+\s+[0-9]+\b' resources |
    awk '{n=$NF; p=$(NF-1); sub(/_.*/, "", p); k=p" "n; if (k in seen) print seen[k]" and "$(NF-1)" are both "n; else seen[k]=$(NF-1)}')
  if [ -n "$renamed" ]; then
    echo "numbers with two names in resources/:"
    echo "$renamed"
    failed=1
  fi
fi
# A name defined twice in resources/.
if [ -d resources ]; then
  twice=$(grep -rhoE --include='*.h' '^\s*#\s*define\s+[A-Z][A-Z0-9_]+' resources | awk '{print $NF}' | sort | uniq -d)
  if [ -n "$twice" ]; then
    echo "names defined twice in resources/:"
    for n in $twice; do grep -rHnE --include='*.h' "^\s*#\s*define\s+$n\s" resources; done
    failed=1
  fi
fi
exit $failed
