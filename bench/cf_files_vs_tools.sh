#!/usr/bin/env bash
# Times CFBackupFiles "*" and CFRestoreFiles "*" through the program against mcopy -s out of and
# into the same card layout, and prints the ratios (tools time / program time: above 1 means the
# program is faster) and the share of the module-index work of a restore onto a card that holds
# the modules already (one temporary copy and one module read per card file).
#   bench/cf_files_vs_tools.sh [build folder] [cases]   (a build without sanitizers: -DCMAKE_BUILD_TYPE=Release)
# CF_BENCH_WRAP is put in front of each run of the program (e.g. "perf record -g -o FILE").
# Cases on a 512 MiB card (SYSTEM 200 MiB, USER 300 MiB), each given as kind:count, so two sizes
# show how the cost grows: modules:N, N modules, half each in SYSTEM\RPSHD\USERROM and
# SYSTEM\RPSHDS\USERROM under numbered names; small:N, N small files in nested folders of USER.
# The cases are the arguments after the build folder (default: modules:200 modules:2000). Each
# backup is compared with diff -r against the staged trees (modules under their module names).
# The fixed cost of a line is measured once on the same card layout without files: the backup of
# the empty card and the restore of an empty backup folder (program start and end, the disk
# service's start, the card's open and check, the durable flush), against the tools' runs on the
# same empty volumes; the run of an empty list shows the program's start and end alone. Each case
# then prints its time per file beyond that fixed cost, for the program and the tools. Each side of
# a case runs CF_BENCH_RUNS times (default 3), its best time counts; the tools are timed also with
# sync -f after them, since the program's line ends only once what it wrote is durable.
set -euo pipefail
build=${1:-build-bench}
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(modules:200 modules:2000)
prog="$build/bin/qaptransfer"
svc="$build/bin/QvDiskImageSvcx"
[ -x "$prog" ] && [ -x "$svc" ] || { echo "build $prog and $svc first (targets qaptransfer disksvc_program)"; exit 2; }
prog=$(realpath "$prog")
svc=$(realpath "$svc")
work=$(mktemp -d "${TMPDIR:-/tmp}/cfbench.XXXXXX")
mkdir -p "$work/run" "$work/cfg" && chmod 700 "$work/run"
stop_service() {  # ends the service and waits until it has gone (a new run would meet its objects)
  local pid="$work/run/qaptransfer/service-QvDiskImageSvcx.pid" n
  if [ -f "$pid" ]; then
    n=$(cat "$pid")
    kill "$n" 2>/dev/null || true
    # gone, or ended and not yet reaped (a zombie holds no objects)
    while kill -0 "$n" 2>/dev/null && [ "$(cut -d' ' -f3 "/proc/$n/stat" 2>/dev/null)" != Z ]; do sleep 0.01; done
  fi
  rm -f "$pid"
}
trap 'stop_service; rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8
printf 'QvDiskImageSvcx|Disk service|%s\n' "$svc" > "$work/services.txt"
card="$work/card.img"

now() { date +%s.%N; }
elapsed() { echo "$(now) - $1" | bc -l; }
ratio() { echo "scale=3; $1 / $2" | bc -l; }
win() { echo "C:$1" | tr / '\\'; }

run_list() {  # one command line: runs it with the program (its time in $ran), fails on a failed run
  printf '%s\r\n' "$1" > "$work/list.xcl"
  local t0
  t0=$(now)
  env QAPT_DISKS="1=$card,removable" QAPT_SERVICE_TABLE="$work/services.txt" QAPT_DISKSVC_USER="$(id -u)" \
    XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/cfg" QT_QPA_PLATFORM=offscreen \
    ${CF_BENCH_WRAP:-} "$prog" -silent "$(win "$work/list.xcl")" "$(win "$work/list.log")" >/dev/null 2>&1 ||
    { cat "$work/list.log"; exit 1; }
  ran=$(elapsed "$t0")
  stop_service  # the service stays after a run; its end is not the program's time
}
partition() {
  run_list 'CFService "CreatePartitions", "1", "SYSTEM=200 DATA1=0 USER=300 BOOTLOADER=None"'
}
volumes() {  # byte offsets of the card's FAT volumes
  sfdisk -J "$card" | python3 -c '
import json, sys
for p in json.load(sys.stdin)["partitiontable"]["partitions"]:
    if p["type"] not in ("5", "f"): print(p["start"] * 512)'
}

stage() {  # kind, count, folder, expected backup folder: SYSTEM and USER trees of the case
  python3 - "$1" "$2" "$3" "$4" <<'PY'
import os, struct, sys
kind, count, root, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
ALPHA = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$"
def pack(name):
    v = len(name) << 60
    for i, c in enumerate(name[:10]):
        v |= ALPHA.index(c) << (54 - 6 * i)
    return v.to_bytes(8, "big")
def word_sum(b):
    s = 0
    for i in range(0, len(b), 4):
        s += int.from_bytes(b[i:i + 4].ljust(4, b"\0"), "big")
    return (-s) & 0xFFFFFFFF
def module(name, payload):
    f = bytearray(32)
    f[0], f[1], f[2], f[13] = 0x2B, 0x97, 38, 1
    f[4:12] = pack(name)
    f += bytes(8)
    struct.pack_into(">I", f, 32, len(f))
    f += payload + bytes((-len(payload)) % 4)
    d = len(f)
    struct.pack_into(">I", f, 36, d)
    k = (d - 1) // 508 + 1
    struct.pack_into(">I", f, 14, d + 4 * k)
    s = sum((f[i] << 8) | f[i + 1] for i in range(0, 30, 2)) & 0xFFFF
    struct.pack_into(">H", f, 30, (-s) & 0xFFFF)
    f += bytes(4 * k)
    for j in range(k):
        struct.pack_into(">I", f, d + 4 * j, word_sum(bytes(f[508 * j:min(508 * j + 508, d)])))
    return bytes(f)
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
def put(rel, data, backup_rel=None):
    write(f"{root}/{rel}", data)
    write(f"{expected}/{backup_rel or rel}", data)
put("SYSTEM/Boot.txt", b"boot")
put("USER/Readme.txt", b"user")
if kind == "modules":
    for tree in ("RPSHD", "RPSHDS"):
        for i in range(count // 2):
            put(f"SYSTEM/{tree}/USERROM/{i:08x}.qv", module(f"M{i:05d}", os.urandom(2000 + i % 3000)),
                f"SYSTEM/{tree}/USERROM/M{i:05d}.qv")
else:
    for i in range(count):
        d, n = i // 200, i % 200
        put(f"USER/Folder{d:03d}/Sub/File{n:03d}.txt", os.urandom((n * 37 + d) % 2900 + 100))
PY
}

per_file() { echo "scale=3; ($1 - $2) * 1000 / $3" | bc -l; }  # total, fixed, files -> ms per file

# The fixed costs: the same lines on the empty card and from an empty backup folder; the tools on
# the same empty volumes (the backup's copy out of them, the restore's copy of empty folders in).
rm -f "$card" && truncate -s 512M "$card"
partition
mapfile -t offs < <(volumes)
fixed() {  # best of three runs of a command line: the seconds in $ran
  local best=
  for _ in 1 2 3; do
    "$@"
    [ -z "$best" ] || [ "$(echo "$ran < $best" | bc -l)" = 1 ] && best=$ran
  done
  ran=$best
}
tools_out_empty() {
  local t
  rm -rf "$work/tools_empty" && mkdir -p "$work/tools_empty/SYSTEM" "$work/tools_empty/USER"
  t=$(now)
  mcopy -s -n -i "$card@@${offs[0]}" '::*' "$work/tools_empty/SYSTEM" 2>/dev/null || true
  mcopy -s -n -i "$card@@${offs[1]}" '::*' "$work/tools_empty/USER" 2>/dev/null || true
  ran=$(elapsed "$t")
}
tools_in_empty() {
  local t
  mkdir -p "$work/empty_backup/SYSTEM/none" "$work/empty_backup/USER/none"
  t=$(now)
  mcopy -s -D o -i "$card@@${offs[0]}" "$work/empty_backup/SYSTEM"/* ::/ 2>/dev/null || true
  mcopy -s -D o -i "$card@@${offs[1]}" "$work/empty_backup/USER"/* ::/ 2>/dev/null || true
  ran=$(elapsed "$t")
}
program_backup_empty() { rm -rf "$work/backup_empty"; run_list "CFBackupFiles \"1\", \"*\", \"$(win "$work/backup_empty")\""; }
program_restore_empty() {
  rm -rf "$work/empty_backup" && mkdir -p "$work/empty_backup/SYSTEM" "$work/empty_backup/USER"
  run_list "CFRestoreFiles \"$(win "$work/empty_backup")\", \"*\", \"1\""
}
fixed run_list 'Remark "nothing"'
fixed_list=$ran
fixed tools_out_empty
fixed_tb=$ran
fixed program_backup_empty
fixed_pb=$ran
fixed program_restore_empty
fixed_pr=$ran
fixed tools_in_empty
fixed_tr=$ran
printf 'fixed cost   a list of one Remark line (program start and end): %7.3fs\n' "$fixed_list"
printf 'fixed cost   backup of the empty card:  tools %7.3fs  program %7.3fs\n' "$fixed_tb" "$fixed_pb"
printf 'fixed cost   restore of an empty folder: tools %7.3fs  program %7.3fs\n' "$fixed_tr" "$fixed_pr"

for case in "${cases[@]}"; do
  rm -rf "$work/stage" "$work/expected" "$work/backup" "$work/tools_out"
  stage "${case%%:*}" "${case#*:}" "$work/stage" "$work/expected"
  # Each side runs CF_BENCH_RUNS times (default 3) in turn and its best time counts: at this size one run's
  # noise is as large as the difference. The tools' copies are also timed followed by sync -f of what they
  # wrote, as the program's line ends once its files are durable (its own flush).
  tb= tbs= pb= pfull= tr= trs= pr=
  best() {  # variable name, seconds: keeps the smaller
    if [ -z "${!1}" ] || [ "$(echo "$2 < ${!1}" | bc -l)" = 1 ]; then printf -v "$1" '%s' "$2"; fi
  }
  for _ in $(seq "${CF_BENCH_RUNS:-3}"); do
    # The card as staged (a run before restored the program's backup onto it).
    rm -f "$card" && truncate -s 512M "$card"
    partition
    mapfile -t offs < <(volumes)
    mcopy -s -i "$card@@${offs[0]}" "$work/stage/SYSTEM"/* ::/
    mcopy -s -i "$card@@${offs[1]}" "$work/stage/USER"/* ::/
    # Backup: the tools copy both volumes out, the program runs CFBackupFiles "*".
    rm -rf "$work/tools_out" "$work/backup"
    sync
    t=$(now)
    mkdir -p "$work/tools_out/SYSTEM" "$work/tools_out/USER"
    mcopy -s -n -i "$card@@${offs[0]}" '::*' "$work/tools_out/SYSTEM"
    mcopy -s -n -i "$card@@${offs[1]}" '::*' "$work/tools_out/USER"
    best tb "$(elapsed "$t")"
    sync -f "$work/tools_out"
    best tbs "$(elapsed "$t")"
    sync
    run_list "CFBackupFiles \"1\", \"*\", \"$(win "$work/backup")\""
    best pb "$ran"

    # Restore onto the card that still holds everything: the module index reads every card file.
    run_list "CFRestoreFiles \"$(win "$work/backup")\", \"*\", \"1\""
    best pfull "$ran"

    # Restore onto a wiped card: the tools copy the trees in, the program runs CFRestoreFiles "*".
    partition
    sync
    t=$(now)
    mcopy -s -i "$card@@${offs[0]}" "$work/tools_out/SYSTEM"/* ::/
    mcopy -s -i "$card@@${offs[1]}" "$work/tools_out/USER"/* ::/
    best tr "$(elapsed "$t")"
    sync -f "$card"
    best trs "$(elapsed "$t")"
    partition
    sync
    run_list "CFRestoreFiles \"$(win "$work/backup")\", \"*\", \"1\""
    best pr "$ran"
  done

  diff -r "$work/expected" "$work/backup" >/dev/null && same="diff -r: same" || same="diff -r: DIFFERENT"
  printf '%-14s backup:  tools %7.2fs  program %7.2fs  ratio %s  (%s)\n' "$case" "$tb" "$pb" "$(ratio "$tb" "$pb")" \
    "$same"
  printf '%-14s backup:  tools + sync -f %7.2fs  ratio %s\n' "$case" "$tbs" "$(ratio "$tbs" "$pb")"
  printf '%-14s restore: tools %7.2fs  program %7.2fs  ratio %s\n' "$case" "$tr" "$pr" "$(ratio "$tr" "$pr")"
  printf '%-14s restore: tools + sync -f %7.2fs  ratio %s\n' "$case" "$trs" "$(ratio "$trs" "$pr")"
  files=$(find "$work/expected" -type f | wc -l)
  printf '%-14s per file beyond the fixed cost (%d files): backup tools %s ms program %s ms; restore tools %s ms program %s ms\n' \
    "$case" "$files" "$(per_file "$tb" "$fixed_tb" "$files")" "$(per_file "$pb" "$fixed_pb" "$files")" \
    "$(per_file "$tr" "$fixed_tr" "$files")" "$(per_file "$pr" "$fixed_pr" "$files")"
  printf '%-14s restore onto the full card %7.2fs: module-index share %s\n' "$case" "$pfull" \
    "$(echo "scale=2; ($pfull - $pr) / $pfull" | bc -l)"
done
