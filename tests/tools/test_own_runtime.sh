#!/usr/bin/env bash
# tests/support/own_runtime.sh: each run gets a private runtime folder that is gone afterwards,
# the environment items are set, and the exit status is handed on (a death by a signal as its
# status 128 + N).
set -uo pipefail
wrapper=${1:?wrapper script}
fail() { echo "FAIL: $*"; exit 1; }
a=$(sh "$wrapper" X=1 sh -c 'echo "$XDG_RUNTIME_DIR $X"; stat -c %a "$XDG_RUNTIME_DIR"')
b=$(sh "$wrapper" sh -c 'echo "$XDG_RUNTIME_DIR"')
dir_a=${a%% *}
[ -n "$dir_a" ] && [ "$dir_a" != "${b%% *}" ] || fail "two runs share a folder: '$a' '$b'"
grep -q "^$dir_a 1$" <<<"$a" || fail "the environment item is missing: $a"
grep -q "^700$" <<<"$a" || fail "the folder is not private: $a"
[ ! -e "$dir_a" ] || fail "the folder is left behind: $dir_a"
sh "$wrapper" sh -c 'exit 3'
[ $? = 3 ] || fail "the exit status is not handed on"
{ sh "$wrapper" sh -c 'kill -s SEGV $$'; } 2>/dev/null
[ $? = $((128 + 11)) ] || fail "a death by a signal does not give its status"
echo "each test run has its own runtime folder"
