#!/usr/bin/env bash
# Times the disk-image library against the command-line tools doing the same work and prints
# the ratios (tools time / library time: above 1 means the library is faster).
#   bench/diskimage_vs_tools.sh [build folder]   (needs a -DQAPT_BENCH=ON build without sanitizers)
# Cases: a card image of four volumes filled from a staging tree with (a) 20 000 small files in
# nested folders, (b) 8 files of 64 MiB, (c) 5 000 long names in one folder; and a raw fill and
# copy of a 2 GiB disk against dd bs=512K.
set -euo pipefail
build=${1:-build-bench}
drv="$build/bench/bench_diskimage"
[ -x "$drv" ] || { echo "build $drv first: cmake -B $build -DCMAKE_BUILD_TYPE=Release -DQAPT_BENCH=ON && cmake --build $build --target bench_diskimage"; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/dibench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8

now() { date +%s.%N; }
elapsed() { echo "$(now) - $1" | bc -l; }

stage() {  # kind, folder: the staging tree, written by one process (fast to set up)
  python3 - "$1" "$2" <<'PY'
import os, sys
kind, root = sys.argv[1], sys.argv[2]
def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
if kind == "small":    # 20 000 files of 100 to 3000 bytes: 5 000 per volume in 50 nested folders
    for p in range(4):
        for d in range(1, 51):
            for n in range(1, 101):
                put(f"{root}/Part{p}/folder{d}/sub/file{n}.txt", os.urandom((n * 37 + d) % 2900 + 100))
elif kind == "big":    # 8 files of 64 MiB, two per volume
    for p in range(4):
        for n in (1, 2):
            put(f"{root}/Part{p}/big{n}.bin", os.urandom(64 << 20))
else:                  # 5 000 long names in one folder of volume 0; one file on the others
    for i in range(1, 5001):
        put(f"{root}/Part0/Many/A rather long file name number {i}.txt", str(i).encode())
    for p in (1, 2, 3):
        put(f"{root}/Part{p}/x.txt", b"x")
PY
}

tools_card() {  # image, MiB, stage: four primary partitions, each formatted and filled
  local img=$1 mib=$2 stage=$3
  local part=$(( (mib << 20) / 4 / 512 - 2048 ))
  truncate -s "${mib}M" "$img"
  local starts=(2048 $((4096 + part)) $((6144 + 2 * part)) $((8192 + 3 * part)))
  printf 'start=%d, size=%d, type=6\n' "${starts[0]}" $part "${starts[1]}" $part "${starts[2]}" $part "${starts[3]}" $part |
    sfdisk -q "$img" >/dev/null
  for i in 0 1 2 3; do
    mkfs.fat -F 16 --offset "${starts[$i]}" "$img" $((part / 2)) >/dev/null 2>&1
    if compgen -G "$stage/Part$i/*" >/dev/null; then
      mcopy -s -i "$img@@$((starts[$i] * 512))" "$stage/Part$i"/* ::/
    fi
  done
}

ratio() { echo "scale=2; $1 / $2" | bc -l; }
report() { printf '%-34s tools %8.2fs  library %8.2fs  ratio %s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"; }

for case in small big names; do
  stage="$work/stage_$case"
  stage "$case" "$stage"
  mib=1024
  sync
  # The tools may take very long on one folder of many long names: they get TOOLS_LIMIT seconds.
  t=$(now)
  if timeout "${TOOLS_LIMIT:-600}" bash -c "$(declare -f tools_card); tools_card '$work/tools.img' $mib '$stage'"; then
    tt=$(elapsed "$t")
  else
    tt=$(elapsed "$t")
    echo "card ($case): the tools did not finish within ${TOOLS_LIMIT:-600} s; the ratio is a lower bound"
  fi
  rm -f "$work/tools.img"
  lt=$("$drv" card "$work/lib.img" $mib "$stage")
  rm -f "$work/lib.img"
  report "card ($case)" "$tt" "$lt"
  rm -rf "$stage"
done

# Raw fill and copy of a 2 GiB disk. Each side writes into a file already allocated, after a
# sync, so neither pays for the other's write-back or for first allocation.
truncate -s 2G "$work/d0.img" "$work/d1.img" "$work/dd.img"
export QAPT_DISKS="0=$work/d0.img,fixed;1=$work/d1.img,fixed"
dd if=/dev/zero bs=512K count=4096 of="$work/dd.img" conv=notrunc status=none
"$drv" fill 0 >/dev/null
sync
t=$(now); dd if=/dev/zero bs=512K count=4096 of="$work/dd.img" conv=notrunc status=none; tt=$(elapsed "$t")
sync
lt=$("$drv" fill 0)
report "raw fill 2 GiB" "$tt" "$lt"
dd if="$work/d0.img" of="$work/d1.img" bs=512K conv=notrunc status=none
sync
t=$(now); dd if="$work/d0.img" of="$work/dd.img" bs=512K conv=notrunc status=none; tt=$(elapsed "$t")
sync
lt=$("$drv" copy 0 1)
report "raw copy 2 GiB" "$tt" "$lt"
