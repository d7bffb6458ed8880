# shellcheck shell=bash disable=SC2034  # "failed" and "run" are read by the sourcing script
# Shared by the tests of the installed tree and of the package (sourced).

# The sanitizer runs keep the desktop libraries' known leaks out of the verdict.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$src/tests/lsan.supp:print_suppressions=0}

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# run_env WORK: the array "run", an env command giving every run folders of its own below WORK
# (settings, registry store, runtime and temporary folders, the station's state) and the
# offscreen window platform.
run_env() {
  mkdir -p "$1"/{cfg,reg,rt,tmp,glob,state}
  chmod 700 "$1/rt"
  run=(env -u QAPT_SYSTEM_DIR -u QAPT_SERVICE_TABLE -u QAPT_DISKS QT_QPA_PLATFORM=offscreen
       XDG_CONFIG_HOME="$1/cfg" QAPT_REGISTRY_DIR="$1/reg" XDG_RUNTIME_DIR="$1/rt" TMPDIR="$1/tmp"
       QAPT_GLOBAL_DIR="$1/glob" QAPCOM_STATE_DIR="$1/state")
}

# The last line of a log of a list that succeeded.
success='ABLAUF FERTIG (ERFOLGREICH)'

# run_example COMMAND EXAMPLES WORK: runs the example list (copied from EXAMPLES into WORK/lists)
# in silent mode with COMMAND; fails unless it exits 0 and its log ends in success.
run_example() {
  local command=$1 examples=$2 w=$3
  mkdir -p "$w/lists"
  cp "$examples"/example.xcl "$examples"/example.qv "$w/lists/"
  run_env "$w"
  "${run[@]}" "$command" -silent "$w/lists/example.xcl" "$w/lists/example.log" >"$w/example.out" 2>&1
  local code=$?
  [ $code = 0 ] || fail "example through $command: exit code $code: $(tail -n 3 "$w/example.out")"
  tail -n 1 "$w/lists/example.log" 2>/dev/null | grep -q "^$success" ||
    fail "example through $command: the log does not end in success: $(tail -n 2 "$w/lists/example.log" 2>&1)"
}

# listing FOLDER: its files and links, relative, sorted.
listing() { (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | sort); }
