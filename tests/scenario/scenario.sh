#!/usr/bin/env bash
# Drives the real program on a virtual display the way a person does: real key presses and mouse
# clicks through the X test extension, each window waited for by its name with a time-out, a PNG
# of each step in <build>/test-output/scenario, and a check that each window painted its texts
# (the program's record of painted texts, QAPT_PAINT_LOG). Exit 77 (skipped) without the tools.
#   scenario.sh BUILD_DIR       (QAPT_SCENARIO_DISPLAY=:N uses a display that is already running)
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
prog="$build/bin/qaptransfer"
out="$build/test-output/scenario"
work=$(mktemp -d "${TMPDIR:-/tmp}/qapt-scenario.XXXXXX")
paintlog="$work/painted.txt"
step_name=setup
# shellcheck source=lib.sh
. "$here/lib.sh"

need_tools
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
rm -rf "$out"
mkdir -p "$out" "$work/list" "$work/cfg" "$work/state" "$work/registry" "$work/cd"
cp "$src/examples/example.xcl" "$src/examples/example.qv" "$work/list/"

pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  p=$(cat "$work/rt/qaptransfer/service-QvDiskImageSvcx.pid" 2>/dev/null) && [ -n "$p" ] && kill "$p" 2>/dev/null
  stop_display
  cp "$paintlog" "$out/painted.txt" 2>/dev/null
  cp "$work/program.log" "$out/program.log" 2>/dev/null
  cp "$list" "$out/saved-list.xcl" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
start_display

# The program's surroundings of its own: settings, registry, simulated controller.
export XDG_CONFIG_HOME="$work/cfg" QAPT_REGISTRY_DIR="$work/registry" QAPCOM_STATE_DIR="$work/state"
export QAPT_PAINT_LOG="$paintlog" QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8 HOME="$work/home"
# A card image as the one removable disk, its drive letter R on a folder, and the disk service.
mkdir -p "$work/home" "$work/rt" "$work/usb" && chmod 700 "$work/rt"
truncate -s 64M "$work/card.img"
echo "QvDiskImageSvcx|Disk service|$build/bin/QvDiskImageSvcx" >"$work/services.txt"
export XDG_RUNTIME_DIR="$work/rt" QAPT_SERVICE_TABLE="$work/services.txt" QAPT_DISKSVC_USER=$(id -u)
export QAPT_DISKS="0=$work/card.img,removable,letters=R" QAPT_DRIVES="R=$work/usb"
# The display libraries keep allocations to the process end: leak checks stay with the offscreen tests.
export ASAN_OPTIONS=detect_leaks=0
unset QT_QPA_PLATFORMTHEME

start_program() {
  "$prog" "$@" >>"$work/program.log" 2>&1 &
  prog_pid=$!
  pids+=("$prog_pid")
}

list="$work/list/example.xcl"
frame='example\.xcl\*? - QAP Transfer'   # the main window's title, "*" while changed

# Presses keys in a window (focus first: without a window manager nobody moves it).
keys_to() {
  local id=$1
  shift
  focus "$id"
  keys "$@"
}

# Waits for a box (a window titled "QAP Transfer") that painted the text; prints its id.
wait_box() {
  local text=$1 secs=${2:-10} id
  id=$(wait_window '^QAP Transfer$' "$secs") || return 1
  wait_painted 'QAP Transfer' "$text" "$secs" || return 1
  echo "$id"
}

# ---- the main window with a list ------------------------------------------------------------------
step open-list
start_program "$list"
main=$(wait_window "^$frame\$" 20) || fail "no main window named example.xcl"
xdotool windowsize "$main" 1000 640 windowmove "$main" 0 0
wait_painted "$frame" 'Message "Beispiel beendet"' || fail "the list's rows were not painted"
sleep 0.3
grab "$main"
cp "$last_png" "$out/main-window.png"

step insert-label
# At the end of the list (its empty last row): the Label goes in there.
click_row "$main" 7
fresh_paint
keys_to "$main" ctrl+shift+q
label=$(wait_window '^Sprungmarke$') || fail "Ctrl+Shift+Q opened no label editor"
wait_painted Sprungmarke 'Sprungmarkenbezeichnung' || fail "the label editor shows no texts"
xdotool type --delay 20 Anfang
wait_painted Sprungmarke Anfang || fail "the typed name is not shown"
grab "$label"
keys_to "$label" Return
wait_gone "$label" || fail "the label editor stayed open"
wait_row "$frame" 'Label: "Anfang"' || soft_fail "the new Label row is not shown"
grab "$main"

step edit-by-double-click
click_row "$main" 6 double
editor=$(wait_window '^Nachricht eingeben$') || fail "a double click on the Message row opened no editor"
wait_painted 'Nachricht eingeben' 'Beispiel beendet' || fail "the Message editor does not show the row's text"
keys_to "$editor" ctrl+a
xdotool type --delay 20 'Liste fertig'
wait_painted 'Nachricht eingeben' 'Liste fertig' || fail "the typed text is not shown"
grab "$editor"
fresh_paint
keys_to "$editor" Return
wait_gone "$editor" || fail "the Message editor stayed open"
wait_row "$frame" 'Message "Liste fertig"' || soft_fail "the edited row is not shown"
grab "$main"

step edit-by-space
keys_to "$main" Home
keys space
editor=$(wait_window '^Kommentar$') || fail "Space on the Remark row opened no editor"
wait_painted Kommentar 'Beispiel: Modul laden' || fail "the Remark editor does not show the row's text"
grab "$editor"
keys_to "$editor" Escape
wait_gone "$editor" || fail "Escape left the Remark editor open"

step set-remark
click_row "$main" 4
fresh_paint
keys_to "$main" KP_Add
wait_row "$frame" 'Remark "PLCStatus"' || soft_fail "keypad + did not show the row as a remark"
grab "$main"

step remove-remark
fresh_paint
keys_to "$main" KP_Subtract
wait_row "$frame" 'PLCStatus' || soft_fail "keypad - did not show the row without its remark"
grab "$main"

step drag-row
# The Label row (the last) dragged onto the Connection row goes in before it.
from=$(row_xy 7) || fail "row 7 was never painted"
to=$(row_xy 1) || fail "row 1 was never painted"
# shellcheck disable=SC2086
xdotool mousemove --window "$main" $from mousedown 1 mousemove_relative 0 -8 sleep 0.1
# shellcheck disable=SC2086
xdotool mousemove --window "$main" $to sleep 0.1 mousemove_relative 0 -3 sleep 0.2 mouseup 1
grab "$main"

step tool-tip
xdotool mousemove --window "$main" 300 400 sleep 0.2 mousemove --window "$main" 25 34
wait_painted '' 'Neu' 5 || soft_fail "no tool tip on the first toolbar button"
grab "$main"

step save
keys_to "$main" ctrl+s
wait_window '^example\.xcl - QAP Transfer$' >/dev/null || fail "the title still marks the list as changed"
wait_file_text "$list" 'Message "Liste fertig"' || fail "the saved list lacks the edited Message row"
saved=$(tr -d '\r' <"$list")
grep -qx 'Label: "Anfang"' <<<"$saved" || soft_fail "the saved list lacks the new Label row"
grep -qx 'PLCStatus' <<<"$saved" || soft_fail "the saved list lacks the PLCStatus row (remark not removed)"
[ "$(grep -n -m1 '^Label: "Anfang"' <<<"$saved" | cut -d: -f1)" = 2 ] || soft_fail "the dragged Label row is not second in the saved list"
grab "$main"

step print-to-pdf
keys_to "$main" ctrl+p
printing=$(wait_window '^(Print|Drucken)$') || fail "Ctrl+P opened no print dialog"
wait_painted '(Print|Drucken)' "$work/home/print.pdf" || fail "the print dialog does not offer the PDF file"
grab "$printing"
keys_to "$printing" Return
wait_gone "$printing" || fail "the print dialog stayed open"
wait_file_text "$work/home/print.pdf" '%%EOF' 20 || fail "no PDF file was printed"
pdftotext "$work/home/print.pdf" "$out/print.txt" || fail "pdftotext cannot read the printed file"
grep -qF 'Message "Liste fertig"' "$out/print.txt" || fail "the printed page lacks the list's rows"

step run-to-message-box
keys_to "$main" F5
box=$(wait_box 'Ablauf wirklich starten') || fail "F5 asked nothing"
wait_painted 'QAP Transfer' '&Ja' 2 || soft_fail "the question's buttons are not German"
grab "$box" question
keys_to "$box" Return
run=$(wait_window '^Ablauf$') || fail "no run window"
box=$(wait_box 'Liste fertig' 20) || fail "the run's Message box did not paint its text"
wait_painted 'QAP Transfer' 'Abbrechen' 2 || soft_fail "the Message box's buttons are not German"
grab "$box"
keys_to "$box" Return
wait_gone "$box" || fail "Return left the Message box open"
wait_painted Ablauf 'ABLAUF FERTIG (ERFOLGREICH)' 20 || fail "the run did not end successfully"
grab "$run" run
keys_to "$run" Return
wait_gone "$run" || fail "the run window stayed open"

step generate-cd
# The communication package counts as installed once its manager has registered it.
mkdir -p "$work/registry"
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
printf '# registry store of the layer\nK\tSoftware\nK\tSoftware\\QV_Automation\nV\tQuVSharedFilesPath\t1\t%s\nK\tSoftware\\QV_Automation\\QAP\nV\tProgrVersion\t1\t%s\n' \
  "$(hex "C:${build//\//\\}\\bin\\")" "$(hex 1.00)" >"$work/registry/HKEY_LOCAL_MACHINE.reg"
keys_to "$main" F8
cd_dlg=$(wait_window '^CD erstellen$') || fail "F8 opened no CD dialog"
wait_painted 'CD erstellen' 'example.xcl' || fail "the CD dialog does not show the list"
keys_to "$cd_dlg" alt+r
browse=$(wait_window '^Zielordner') || fail "the target's browse button opened no folder dialog"
wait_painted 'Zielordner.*' 'Zielordner' || fail "the folder dialog did not paint"
focus "$browse"
sleep 0.3  # the dialog puts its focus into the name field once shown
xdotool type --delay 10 "$work/cd/"
wait_painted 'Zielordner.*' "$work/cd/" || fail "the typed folder is not shown in the folder dialog"
keys_to "$browse" Return
wait_gone "$browse" || fail "the folder dialog stayed open"
wait_painted 'CD erstellen' "${work//\//\\}\\cd" || fail "the chosen folder is not shown"
grab "$cd_dlg"
keys_to "$cd_dlg" alt+s
box=$(wait_box 'CD Erstellung erfolgreich' 30) || fail "the CD generation did not end with its success box"
grab "$box"
keys_to "$box" Return
for f in Start.bat AutoRun.inf example.xcl example.qv QAPTransfer.exe; do
  [ -f "$work/cd/$f" ] || soft_fail "the CD tree lacks $f"
done
cd_dlg_left=$(xdotool search --onlyvisible --name '^CD erstellen$' 2>/dev/null | head -1 || true)
[ -n "$cd_dlg_left" ] && { keys_to "$cd_dlg_left" Escape; wait_gone "$cd_dlg_left" || true; }

step remote-install-usb
keys_to "$main" F12
ri=$(wait_window '^Erstelle Remote Install') || fail "F12 opened no remote-install dialog"
wait_painted 'Erstelle Remote Install.*' 'example.xcl' || fail "the remote-install dialog does not show the list"
keys_to "$ri" alt+g
usb=$(wait_window '^USB Ger' 30) || fail "no USB choice"
wait_painted 'USB Ger.*' 'R:\' 20 || fail "the USB choice does not list the removable drive"
click_row "$usb" 0
grab "$usb"
keys_to "$usb" Return
wait_gone "$usb" || fail "the USB choice stayed open"
grab "$ri"
keys_to "$ri" alt+s
box=$(wait_box 'Remote Install Struktur erfolgreich erzeugt' 30) || fail "the remote-install structure was not reported written"
grab "$box"
keys_to "$box" Return
[ -f "$work/usb/jtnbcfg.xml" ] || soft_fail "no remote-install structure on the USB drive"
ri_left=$(xdotool search --onlyvisible --name '^Erstelle Remote Install' 2>/dev/null | head -1 || true)
[ -n "$ri_left" ] && { keys_to "$ri_left" Escape; wait_gone "$ri_left" || true; }

step open-file-dialog
# The file dialog in the program's German, whatever LANG says; sizes and dates German, columns whole.
keys_to "$main" ctrl+o
files=$(wait_window 'ffnen' 15) || fail "Ctrl+O opened no file dialog"
sleep 1.5
grab "$files"
keys_to "$files" Escape
wait_gone "$files" || fail "Escape left the file dialog open"

step close-main
keys_to "$main" alt+d
sleep 0.3
keys b
wait_gone "$main" || fail "Datei - Beenden left the main window open"
wait "$prog_pid" 2>/dev/null

# ---- user mode ------------------------------------------------------------------------------------
step user-mode-message
printf 'Message "Willkommen im Anwendermodus"\r\nMenu "Service:Probe", "CPUType"\r\n' >"$work/list/operator.xcl"
start_program -custom "$work/list/operator.xcl"
user=$(wait_window '^QAP Transfer: Anwendermodus' 20) || fail "no user-mode window"
box=$(wait_box 'Willkommen im Anwendermodus' 20) || fail "the Message line's box did not paint its text"
grab "$box"
keys_to "$box" Return
wait_gone "$box" || fail "Return left the box open"
wait_painted 'QAP Transfer: Anwendermodus.*' 'BEREIT' || fail "the start-up lines did not end"
grab "$user"
keys_to "$user" Escape
wait_gone "$user" || fail "Escape left the user-mode window open"
wait "$prog_pid" 2>/dev/null
# User mode ends with its full exit code as the last line on standard error.
[ "$(tail -1 "$work/program.log")" = "exit code 0" ] || soft_fail "user mode wrote no exit code: $(tail -1 "$work/program.log")"

# ---- user mode with many Menu lines: the bar on several lines, keys and clicks on its lower lines ---
step user-mode-menu-lines
{
  for n in $(seq -w 1 14); do printf 'Menu "Station %s:Start", "Message "Start %s""\r\n' "$n" "$n"; done
  for n in $(seq -w 1 16); do printf 'Menu "Befehl %s", "Message "Befehl %s""\r\n' "$n" "$n"; done
} >"$work/list/menus.xcl"
start_program -custom "$work/list/menus.xcl"
user=$(wait_window '^QAP Transfer: Anwendermodus' 20) || fail "no user-mode window"
utitle='QAP Transfer: Anwendermodus - menus\.xcl'
wait_painted "$utitle" 'BEREIT' 20 || fail "the start-up lines did not end"
wait_painted "$utitle" "menu	Befehl 16" || fail "the last Menu line's entry was never painted"
sleep 0.3
grab "$user"
# Every entry painted inside the bar ("&Datei" and 30 more), on more than one line.
entries=$(grep -P "^$utitle\tmenu\t" "$paintlog" | sort -u | wc -l)
[ "$entries" -eq 31 ] || soft_fail "the bar painted $entries of 31 entries"
lines=$(grep -P "^$utitle\tmenupos\t" "$paintlog" | awk -F'\t' '{split($3, a, " "); print a[2]}' | sort -un | wc -l)
[ "$lines" -gt 1 ] || soft_fail "the bar shows its entries on $lines line"
# The window grew with the bar and stays whole on the screen.
eval "$(xdotool getwindowgeometry --shell "$user")"
[ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le 1024 ] || soft_fail "the user-mode window lies off the screen at y $Y, height $HEIGHT"
# F10, Left round to the last entry (on the last line), Return runs its command.
keys_to "$user" F10 Left Return
box=$(wait_box 'Befehl 16') || fail "F10, Left, Return did not run the last entry's command"
keys_to "$box" Return
wait_gone "$box" || fail "Return left the box open"
# A click opens the popup of an entry on the second line, Down and Return run its command.
xy=$(grep -P "^$utitle\tmenupos\t" "$paintlog" | awk -F'\t' '{split($3, a, " "); if (!first) first = a[2]; if (a[2] > first && a[3] " " a[4] ~ /^Station/) { print a[1], a[2], a[4]; exit }}')
[ -n "$xy" ] || fail "no popup entry below the bar's first line"
read -r px py pn <<<"$xy"
click_at "$user" "$px" "$py"
sleep 0.4
grab "$user" popup
keys Down Return
box=$(wait_box "Start $pn") || fail "the popup of Station $pn did not run its command"
keys_to "$box" Return
wait_gone "$box" || fail "Return left the box open"
keys_to "$user" alt+d
sleep 0.3
keys e
wait_gone "$user" || fail "Datei - Beenden left the user-mode window open"
wait "$prog_pid" 2>/dev/null

# ---- the generator of a list's card ---------------------------------------------------------------
step generate-cf
start_program -GenerateCF "$list"
gen=$(wait_window '^Compact Flash erstellen$' 20) || fail "-GenerateCF opened no generation dialog"
wait_painted 'Compact Flash erstellen' 'example.xcl' || fail "the generation dialog does not show the list"
keys_to "$gen" alt+i
disks=$(wait_window '^Disk ausw' 30) || fail "Disk auswählen opened no disk choice"
wait_painted 'Disk auswählen' '64.0 MB' 20 || fail "the disk choice does not list the card"
click_row "$disks" 0
grab "$disks"
keys_to "$disks" Return
wait_gone "$disks" || fail "the disk choice stayed open"
wait_painted 'Compact Flash erstellen' 'Disk 1, 64.0 MB' || fail "the chosen card is not shown"
grab "$gen"
keys_to "$gen" alt+g
box=$(wait_box 'konnten nicht aus der .xcl-Datei gelesen werden') || fail "generating without an operating system gave no clear text"
grab "$box"
keys_to "$box" Return
wait_gone "$box" || true
keys_to "$gen" alt+c
wait_gone "$gen" || fail "Close left the generation dialog open"
wait "$prog_pid" 2>/dev/null

# ---- the windows a run opens: the watch window and the prompts, clicked while the run goes on ------
step watch-during-run
printf '[MAINTASK]\r\ncounter\r\n' >"$work/list/watch.txt"
printf '%s\r\n' 'Connection "/IF=COM1 /BD=57600", "/CN=1", "WT=10"' 'VariableWatch "watch.txt", "200"' \
  'Choice "Welche Variante?", "eins, zwei"' 'InputBox "Wer prueft?", "Eingabe", "Otto", "name"' \
  'Message "Watch und Eingaben fertig"' >"$work/list/watch.xcl"
start_program "$work/list/watch.xcl"
wmain=$(wait_window '^watch\.xcl - QAP Transfer$' 20) || fail "no main window named watch.xcl"
xdotool windowsize "$wmain" 900 600 windowmove "$wmain" 0 0
keys_to "$wmain" F5
box=$(wait_box 'Ablauf wirklich starten') || fail "F5 asked nothing"
keys_to "$box" Return
run=$(wait_window '^Ablauf$') || fail "no run window"
watch=$(wait_window '^Variablen Watch$' 20) || fail "the VariableWatch line opened no watch window"
wait_painted 'Variablen Watch' '[MAINTASK].counter' 20 || fail "the watch window shows no row"
sleep 1
grab "$watch" rows
# The row picked with the mouse, then Return: the change-value dialog comes.
click_at "$watch" 120 26
keys_to "$watch" Return
change=$(wait_window '^Variablenwert' 10) || fail "Return in the watch list opened no change-value dialog"
keys_to "$change" ctrl+a
xdotool type --delay 20 12
grab "$change"
keys_to "$change" Return
wait_gone "$change" || fail "the change-value dialog stayed open"
wait_painted 'Variablen Watch' '12' 10 || soft_fail "the changed value is not shown"
grab "$watch" changed
# "Ablauf fortsetzen", clicked: the run goes on, the window stays open with its close button alone.
eval "$(xdotool getwindowgeometry --shell "$watch")"
fresh_paint
click_at "$watch" 75 $((HEIGHT - 45))
choice=$(wait_window '^Auswahl$' 20) || fail "a click on Ablauf fortsetzen did not let the run go on to its Choice"
wait_painted Auswahl 'Welche Variante?' || fail "the Choice prompt shows no question"
sleep 0.5
import -window root "$out/$step_name-choice-screen.png"
eval "$(xdotool getwindowgeometry --shell "$run")"
rx=$X ry=$Y rw=$WIDTH rh=$HEIGHT
eval "$(xdotool getwindowgeometry --shell "$choice")"
[ "$X" -ge "$rx" ] && [ "$Y" -ge "$ry" ] && [ "$X" -lt $((rx + rw)) ] && [ "$Y" -lt $((ry + rh)) ] ||
  soft_fail "the Choice prompt opened at $X,$Y, away from the run window at $rx,$ry"
[ "$HEIGHT" -lt 200 ] || soft_fail "the Choice prompt is $HEIGHT pixels high: its closed combo is drawn dropped"
grab "$choice"
keys_to "$choice" Return
input=$(wait_window '^Eingabe$' 20) || fail "no InputBox prompt"
wait_painted Eingabe 'Otto' || fail "the InputBox shows no default value"
grab "$input"
keys_to "$input" Return
box=$(wait_box 'Watch und Eingaben fertig' 20) || fail "the run did not go on to its Message"
# The run's box blocks the run window alone: the watch window's close button takes its click.
eval "$(xdotool getwindowgeometry --shell "$watch")"
click_at "$watch" $((WIDTH / 2)) $((HEIGHT - 47))
wait_gone "$watch" 5 || soft_fail "the watch window took no click while the run's box was open"
keys_to "$box" Return
wait_painted Ablauf 'ABLAUF FERTIG (ERFOLGREICH)' 20 || fail "the run did not end successfully"
grab "$run" run
keys_to "$run" Return
wait_gone "$run" || fail "the run window stayed open"
keys_to "$wmain" alt+d
sleep 0.3
keys b
wait_gone "$wmain" || fail "Datei - Beenden left the main window open"
wait "$prog_pid" 2>/dev/null

# ---- printing a long list: each page is filled to its bottom --------------------------------------
step print-fills-the-page
for i in $(seq 1 199); do printf 'Remark "Zeile %03d"\r\n' "$i"; done >"$work/list/lang.xcl"
start_program "$work/list/lang.xcl"
lmain=$(wait_window '^lang\.xcl - QAP Transfer$' 20) || fail "no main window named lang.xcl"
rm -f "$work/home/print.pdf"
keys_to "$lmain" ctrl+p
printing=$(wait_window '^(Print|Drucken)$') || fail "Ctrl+P opened no print dialog"
keys_to "$printing" Return
wait_gone "$printing" || fail "the print dialog stayed open"
wait_file_text "$work/home/print.pdf" '%%EOF' 20 || fail "no PDF file was printed"
pages=$(pdfinfo "$work/home/print.pdf" | awk '/^Pages:/ {print $2}')
# 200 rows (with the empty last one) at about 70 a page.
[ "$pages" = 3 ] || soft_fail "200 rows printed on $pages pages instead of 3: the pages are not filled"
pdftoppm -png -r 40 -f 1 -l 1 "$work/home/print.pdf" "$out/$step_name-page1"
pdftotext -f 1 -l 1 "$work/home/print.pdf" - | grep -q 'Zeile 068' || soft_fail "the first page does not reach row 68"
keys_to "$lmain" alt+d
sleep 0.3
keys b
wait_gone "$lmain" || fail "Datei - Beenden left the main window open"
wait "$prog_pid" 2>/dev/null

# ---- an image of the card named without its extension; the warning opens over the card dialog ----
step image-file-name
# A visible window other than the ones named (a file dialog whose title the platform chooses).
other_window() {
  local i id
  for i in $(seq 200); do
    id=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vxF -f <(printf '%s\n' "$@") | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
start_program -GenerateCF "$list"
gen=$(wait_window '^Compact Flash erstellen$' 20) || fail "-GenerateCF opened no generation dialog"
keys_to "$gen" alt+i
disks=$(wait_window '^Disk ausw' 30) || fail "Disk auswählen opened no disk choice"
wait_painted 'Disk auswählen' '64.0 MB' 20 || fail "the disk choice does not list the card"
click_row "$disks" 0
keys_to "$disks" Return
wait_gone "$disks" || fail "the disk choice stayed open"
keys_to "$gen" alt+v
save=$(other_window "$gen") || fail "Abbilddatei von CF erzeugen opened no file dialog"
sleep 0.5
focus "$save"
keys ctrl+a
xdotool type --delay 10 "$work/karte"
sleep 0.5
grab "$save"
keys_to "$save" Return
wait_gone "$save" || fail "the file dialog stayed open"
for i in $(seq 100); do [ -f "$work/karte.zp2" ] && break; sleep 0.2; done
[ -f "$work/karte.zp2" ] || soft_fail "the image was not written as karte.zp2: $(cd "$work" && echo karte*)"
box=$(wait_window '^QAP Transfer$' 5) && { grab "$box" "box"; keys_to "$box" Return; wait_gone "$box" || true; }
grab "$gen"
# Restoring asks first with the warning, over the card dialog.
keys_to "$gen" alt+w
open=$(other_window "$gen") || fail "Abbilddatei wiederherstellen opened no file dialog"
sleep 0.5
focus "$open"
keys ctrl+a
xdotool type --delay 10 "$work/karte.zp2"
keys_to "$open" Return
wait_gone "$open" || fail "the open dialog stayed open"
warn=
for i in $(seq 100); do
  warn=$(xdotool search --onlyvisible --name '^Compact Flash erstellen$' 2>/dev/null | grep -vx "$gen" | tail -1 || true)
  [ -n "$warn" ] && break
  sleep 0.1
done
[ -n "$warn" ] || fail "restoring the image asked no warning"
wait_painted 'Compact Flash erstellen' 'WARNUNG' || fail "the warning shows no text"
sleep 0.3
import -window root "$out/$step_name-warning-screen.png"
eval "$(xdotool getwindowgeometry --shell "$gen")"
gx=$X gy=$Y gw=$WIDTH gh=$HEIGHT
eval "$(xdotool getwindowgeometry --shell "$warn")"
[ $((X + WIDTH / 2)) -gt "$gx" ] && [ $((X + WIDTH / 2)) -lt $((gx + gw)) ] && [ $((Y + HEIGHT / 2)) -gt "$gy" ] &&
  [ $((Y + HEIGHT / 2)) -lt $((gy + gh)) ] || soft_fail "the warning opened at $X,$Y, away from the card dialog at $gx,$gy"
grab "$warn" warning
# "Nein": the card stays as it is.
keys_to "$warn" Escape
wait_gone "$warn" || fail "Escape left the warning open"
keys_to "$gen" alt+c
wait_gone "$gen" || fail "Close left the generation dialog open"
wait "$prog_pid" 2>/dev/null

# ---- an IP address typed with its dots, in the remote part of the connection editor ---------------
step ip-address-typed
start_program "$list"
imain=$(wait_window "^$frame\$" 20) || fail "no main window named example.xcl"
xdotool windowsize "$imain" 1000 640 windowmove "$imain" 0 0
wait_painted "$frame" 'Connection "/IF=COM1' || fail "the list's rows were not painted"
click_row "$imain" 1
keys_to "$imain" ctrl+shift+1
conn=$(wait_window '^Verbindungs-Parameter$') || fail "Ctrl+Shift+1 opened no connection editor"
sleep 0.3
keys_to "$conn" alt+r
sleep 0.3
# "IP-Adresse" and then the address field's first part, with the mouse.
click_at "$conn" 85 299
sleep 0.3
click_at "$conn" 195 299
sleep 0.2
xdotool type --delay 40 '10.1.2.3'
sleep 0.3
grab "$conn"
fresh_paint
keys_to "$conn" Return
wait_gone "$conn" || fail "OK left the connection editor open"
wait_painted "$frame" '10.1.2.3' || soft_fail "the typed address 10.1.2.3 is not in the new row"
grab "$imain"
# Closed without saving the changed list.
keys_to "$imain" alt+d
sleep 0.3
keys b
box=$(wait_window '^QAP Transfer$' 5) && { grab "$box" question; keys_to "$box" alt+n; }
wait_gone "$imain" || fail "Datei - Beenden left the main window open"
wait "$prog_pid" 2>/dev/null

# ---- the HDD/CF utility on a station that offers the service: a partition formatted anew ---------
step hddcf-utility
printf '[station sim]\nservice = yes\n' >"$work/station.txt"
QAPCOM_STATION_FILE="$work/station.txt" start_program "$list"
hmain=$(wait_window "^$frame\$" 20) || fail "no main window named example.xcl"
xdotool windowsize "$hmain" 1000 640 windowmove "$hmain" 0 0
keys_to "$hmain" F11
conn=$(wait_window '^Verbindungs-Parameter$') || fail "F11 opened no connection dialog"
sleep 0.3
grab "$conn" connection
keys_to "$conn" Return
util=$(wait_window '^HDD / CF Dienstprogramm$' 20) || fail "the connection dialog's OK opened no HDD/CF utility"
wait_painted 'HDD / CF Dienstprogramm' 'QAPCF' 20 || fail "the utility does not list the card's partition"
grab "$util"
# The partition's row, with the mouse; "Formatieren" asks its new label with the old one selected.
click_at "$util" 40 68
keys_to "$util" alt+f
label=$(wait_window '^Partitionsbez') || fail "Formatieren asked no label"
wait_painted 'Partitionsbezeichnung' 'QAPCF' || fail "the label dialog does not show the partition's label"
sleep 0.3
xdotool type --delay 30 NEU
grab "$label" label
keys_to "$label" Return
box=$(wait_box 'gehen verloren') || fail "formatting asked no warning"
wait_painted 'QAP Transfer' 'Bezeichnung "NEU"' 2 || soft_fail "the typed label did not replace the one shown"
grab "$box" warning
fresh_paint
keys_to "$box" alt+j
wait_gone "$box" || fail "the warning stayed open"
box=$(wait_box 'erfolgreich formatiert' 20) || fail "formatting did not end with its success box"
grab "$box" done
keys_to "$box" Return
wait_gone "$box" || fail "Return left the success box open"
wait_painted 'HDD / CF Dienstprogramm' 'NEU' 20 || soft_fail "the formatted partition does not show its new label"
# Formatted, the partition is empty: its free space is its size.
row=$(awk -F'\t' '$1 == "HDD / CF Dienstprogramm" && $2 == "row" && $3 ~ /[|] NEU [|]/ { print $3 }' "$paintlog" | tail -1)
size=$(awk -F' [|] ' '{ print $2 }' <<<"$row")
free=$(awk -F' [|] ' '{ print $4 }' <<<"$row")
[ -n "$row" ] && [ "$size" = "$free" ] || soft_fail "the formatted partition shows $free MB free of $size MB: '$row'"
grab "$util" formatted
keys_to "$util" Escape
wait_gone "$util" || fail "Escape left the HDD/CF utility open"
keys_to "$hmain" alt+d
sleep 0.3
keys b
wait_gone "$hmain" || fail "Datei - Beenden left the main window open"
wait "$prog_pid" 2>/dev/null

echo "pictures: $out"
[ "$fails" -eq 0 ] || { echo "$fails check(s) failed"; exit 1; }
echo "scenario passed"
