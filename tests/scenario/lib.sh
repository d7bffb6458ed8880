# Helpers of the scenario scripts: a virtual display, waiting for windows by name with a time-out,
# keys and clicks through the X test extension, screen grabs and the program's record of painted
# texts (QAPT_PAINT_LOG). Sourced by scenario.sh; needs $work (a scratch folder) and $out (PNGs).

SKIP=77
step_no=0
fails=0

need_tools() {
  local t
  for t in Xvfb xdotool import convert pdftotext; do
    command -v "$t" >/dev/null || { echo "SKIP: $t is missing (scripts/deps.sh installs it)"; exit $SKIP; }
  done
}

# Starts a display of its own (a free number chosen by the server), or uses QAPT_SCENARIO_DISPLAY
# when it names one that is already running.
start_display() {
  if [ -n "${QAPT_SCENARIO_DISPLAY:-}" ]; then
    export DISPLAY=$QAPT_SCENARIO_DISPLAY
    xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "display $DISPLAY does not answer"; exit 1; }
    return
  fi
  exec 5>"$work/display"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 5>&-
  local i
  for i in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "SKIP: the virtual display did not start"; cat "$work/xvfb.log"; exit $SKIP; }
  export DISPLAY=:$(tr -d '\n' <"$work/display")
}

stop_display() { [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null; true; }

step() {
  step_no=$((step_no + 1))
  step_name=$(printf '%02d-%s' "$step_no" "$1")
  echo "step $step_name"
}

# Ends the scenario with a reason and a picture of the whole screen.
fail() {
  echo "FAILED at $step_name: $*"
  import -window root "$out/$step_name-FAILED.png" 2>/dev/null || true
  [ -f "$paintlog" ] && { echo "--- painted texts (last 30)"; tail -30 "$paintlog"; }
  exit 1
}

# A check that fails the scenario at its end but lets the following steps run.
soft_fail() {
  echo "CHECK FAILED at $step_name: $*"
  import -window root "$out/$step_name-FAILED.png" 2>/dev/null || true
  fails=$((fails + 1))
}

# The id of a visible window whose name matches the pattern (extended regex; keep letters beyond
# ASCII out of it: the search does not match them), waited for.
wait_window() {
  local pattern=$1 secs=${2:-10} i id
  for i in $(seq $((secs * 20))); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Waits until the window is gone (closed or hidden).
wait_gone() {
  local id=$1 secs=${2:-10} i
  for i in $(seq $((secs * 20))); do
    xdotool getwindowname "$id" >/dev/null 2>&1 || return 0
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.05
  done
  return 1
}

# Waits until a window whose title matches $1 (a Perl regex of the whole title) painted a text
# containing $2.
wait_painted() {
  local title=$1 text=$2 secs=${3:-10} i
  for i in $(seq $((secs * 20))); do
    grep -F -- "$text" "$paintlog" 2>/dev/null | grep -qP -- "^(?:$title)\t" && return 0
    sleep 0.05
  done
  return 1
}

# Waits until a window whose title matches $1 painted a list row that reads exactly $2.
wait_row() {
  local title=$1 text=$2 secs=${3:-5} i
  for i in $(seq $((secs * 20))); do
    awk -F'\t' -v t="$text" '$2 == "row" && $3 == t { print $1 }' "$paintlog" 2>/dev/null | grep -qP -- "^(?:$title)$" && return 0
    sleep 0.05
  done
  return 1
}

# Starts the record of painted texts afresh: what is checked next must be painted from now on.
# The rows' places are kept (a click needs them; they change only when the list is painted).
fresh_paint() {
  local kept
  kept=$(grep -P '\trowpos\t' "$paintlog" 2>/dev/null)
  printf '%s\n' "$kept" >"$paintlog"
}

# Waits until a file exists and holds the text.
wait_file_text() {
  local file=$1 text=$2 secs=${3:-10} i
  for i in $(seq $((secs * 20))); do
    [ -f "$file" ] && grep -qF -- "$text" "$file" && return 0
    sleep 0.05
  done
  return 1
}

focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

keys() { xdotool key --delay 30 "$@"; }

# Grabs a window to $out/<step>[-suffix].png; a picture of one colour (nothing painted) fails.
grab() {
  local id=$1 suffix=${2:+-$2} png n=2
  png="$out/$step_name$suffix.png"
  while [ -e "$png" ]; do
    png="$out/$step_name$suffix-$n.png"
    n=$((n + 1))
  done
  import -window "$id" "$png" 2>/dev/null || fail "no grab of window $id"
  local colours
  colours=$(convert "$png" -format '%k' info:)
  [ "$colours" -gt 8 ] || fail "the grab $png has $colours colours: the window shows nothing"
  last_png=$png
}

# Clicks at a point of a window (window coordinates).
click_at() {
  local id=$1 x=$2 y=$3 button=${4:-1} repeat=${5:-1}
  xdotool mousemove --window "$id" "$x" "$y" click --repeat "$repeat" --delay 80 "$button"
}

# "x y" of the middle of a list row as last painted (window coordinates), waited for.
row_xy() {
  local row=$1 i line
  for i in $(seq 100); do
    line=$(grep -P "\trowpos\t$row " "$paintlog" 2>/dev/null | tail -1)
    [ -n "$line" ] && { echo "$line" | awk -F'\t' '{split($3, a, " "); print a[2], a[3]}'; return 0; }
    sleep 0.05
  done
  return 1
}

# Clicks a list row of a window (double with a second argument "double").
click_row() {
  local id=$1 row=$2 how=${3:-single} xy
  xy=$(row_xy "$row") || fail "row $row was never painted"
  # shellcheck disable=SC2086
  click_at "$id" $xy 1 "$([ "$how" = double ] && echo 2 || echo 1)"
}
