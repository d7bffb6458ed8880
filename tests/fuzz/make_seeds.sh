#!/usr/bin/env bash
# Writes the seed inputs of the disk fuzz targets from real volumes and tables made by the host's
# tools (mkfs.fat, sfdisk, mtools) into corpus/<target>/seed_*: FAT12 and FAT16 volumes with
# files, folders and long names for fuzz_fat_volume, partition tables (primary, extended with
# logical partitions, every FAT type) for fuzz_partition_table, and small cards with a table and
# FAT volumes for fuzz_cf_extract. Each input ends where its last non-zero byte is: the targets
# fill the rest of their disk with zeros. Run again after a change of the input forms.
#   make_seeds.sh [CORPUS_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-$here/corpus}
for tool in mkfs.fat sfdisk mcopy mmd python3; do
  command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8

# cut SOURCE TARGET [PREFIX_BYTE [MAX_BYTES]]: the source up to its last non-zero byte (at most
# MAX_BYTES of it), after an optional first byte.
cut() {
  python3 - "$1" "$2" "${3:-}" "${4:-0}" <<'PY'
import sys
src, dst, prefix, most = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
data = open(src, 'rb').read()
if most: data = data[:most]
data = data.rstrip(b'\0')
if prefix: data = bytes([int(prefix)]) + data
open(dst, 'wb').write(data)
PY
}

# files VOLUME_SPEC: a few files, a folder two deep and long names on a volume (mtools image spec).
files() {
  printf 'SYSTEM' >"$work/a.txt"
  python3 -c 'import base64, random; random.seed(7); print(base64.b64encode(bytes(random.randrange(256) for _ in range(3000))).decode())' >"$work/long name file.text"
  printf 'x%.0s' $(seq 1 700) >"$work/B.BIN"
  mmd -i "$1" ::/RPSHD ::/RPSHD/SYSROM
  mcopy -i "$1" "$work/a.txt" ::/A.TXT
  mcopy -i "$1" "$work/long name file.text" "::/RPSHD/long name file.text"
  mcopy -i "$1" "$work/B.BIN" ::/RPSHD/SYSROM/00000001.QV
}

# fuzz_fat_volume: the first byte picks the partition type (index into 01 04 06 0B 0C 0E).
mkdir -p "$corpus/fuzz_fat_volume"
truncate -s 320K "$work/fat12.img"
mkfs.fat --invariant -F 12 -n SYSTEM "$work/fat12.img" >/dev/null
files "$work/fat12.img"
cut "$work/fat12.img" "$corpus/fuzz_fat_volume/seed_fat12_files" 0
truncate -s 4M "$work/fat16.img"
mkfs.fat --invariant -F 16 -s 1 -n DATA "$work/fat16.img" >/dev/null
files "$work/fat16.img"
cut "$work/fat16.img" "$corpus/fuzz_fat_volume/seed_fat16_files" 2 $((900 << 10))

# fuzz_partition_table: the first 64 KiB of a 256 KiB disk.
mkdir -p "$corpus/fuzz_partition_table"
table() {
  rm -f "$work/t.img"
  truncate -s 256K "$work/t.img"
  printf 'label: dos\nlabel-id: 0x51c0ffee\nunit: sectors\n%b' "$2" | sfdisk -q --no-reread --no-tell-kernel "$work/t.img" >/dev/null 2>&1
  if [ -n "${3:-}" ]; then
    mkfs.fat --invariant -F 12 --offset="$3" "$work/t.img" 60 >/dev/null 2>&1
    files "$work/t.img@@$(($3 * 512))"
  fi
  cut "$work/t.img" "$corpus/fuzz_partition_table/seed_$1" "" $((64 << 10))
}
table one_fat12 'start=1, size=200, type=1\n' 1
table four_primaries 'start=1, size=100, type=1\nstart=101, size=100, type=4\nstart=201, size=100, type=6\nstart=301, size=100, type=e\n'
table extended_logicals 'start=1, size=100, type=1\nstart=101, size=400, type=5\nstart=110, size=100, type=6\nstart=220, size=100, type=b\nstart=330, size=100, type=c\n'
table lba_extended 'start=1, size=130, type=6\nstart=131, size=380, type=f\nstart=140, size=120, type=1\nstart=270, size=120, type=e\n' 1

# fuzz_cf_extract: a card of a table and FAT volumes with files (the target pads it to 4 MiB).
mkdir -p "$corpus/fuzz_cf_extract"
card() {
  rm -f "$work/c.img"
  truncate -s 4M "$work/c.img"
  printf 'label: dos\nlabel-id: 0x51c0ffee\nunit: sectors\n%b' "$2" | sfdisk -q --no-reread --no-tell-kernel "$work/c.img" >/dev/null 2>&1
  local start
  for start in $3; do
    mkfs.fat --invariant -F 12 --offset="$start" "$work/c.img" 100 >/dev/null 2>&1
    files "$work/c.img@@$((start * 512))"
  done
  cut "$work/c.img" "$corpus/fuzz_cf_extract/seed_$1" "" $((1 << 20))
}
card one_volume 'start=63, size=200, type=1\n' 63
card system_data_user 'start=63, size=200, type=1\nstart=263, size=540, type=5\nstart=326, size=200, type=1\nstart=589, size=200, type=6\n' '63 326 589'
ls -l "$corpus/fuzz_fat_volume" "$corpus/fuzz_partition_table" "$corpus/fuzz_cf_extract" | grep seed_
