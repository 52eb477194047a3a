#!/usr/bin/env bash
# The fast-start self-contained join of two ~1 GiB movies on XFS with reflink (a loop image made
# here), side by side with the reference join of the same movies (what a copy that costs nothing
# should come close to), `cat a b > out` and `cp --reflink=always a out` (the floor: one whole
# file shared): wall time and the new space each output takes (df before and after, after sync).
# Then the same join and cat on the usual disk, for the ratio there. Needs root (mount).
# Targets: on XFS the join within 0.05x of cat's time, at most 2x the reference join's, and its
# new space under 1% of its size; on the usual disk the ratio to cat as before.
#
# Usage: bench/reflink_bench.sh [path to clipchain] [runs]
# Environment: BENCH_DIR (default /tmp/tvx_bench) holds the inputs, the image and the outputs;
# use a release build of the tool.
set -euo pipefail

tool=$(realpath "${1:-build/clipchain}")
runs=${2:-3}
dir=${BENCH_DIR:-/tmp/tvx_bench}/reflink
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"

if [ "$(id -u)" != 0 ] || ! command -v mkfs.xfs > /dev/null; then
  echo "skipped: needs root and mkfs.xfs to mount an XFS loop image" >&2
  exit 0
fi

# Inputs as flatten_bench.sh makes them (reused when it already has).
inputs=${BENCH_DIR:-/tmp/tvx_bench}/flatten
mkdir -p "$inputs"
if [ ! -s "$inputs/a.mov" ]; then
  echo "making a 3-minute 1080p input (H.264 at ~47 Mb/s + AAC)..." >&2
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t 180 -c:v libx264 -preset ultrafast -b:v 47M -minrate 47M -maxrate 47M -bufsize 10M -g 60 \
    -c:a aac -b:a 192k "$inputs/a.mov"
fi
[ -s "$inputs/b.mov" ] || cp "$inputs/a.mov" "$inputs/b.mov"

mnt=$dir/xfs
img=$dir/xfs.img
mkdir -p "$mnt"
cleanup() {
  mountpoint -q "$mnt" && { umount "$mnt" || umount -l "$mnt"; }
  rm -f "$img"
}
trap cleanup EXIT
truncate -s 8G "$img"
mkfs.xfs -q -f -m reflink=1 "$img"
mount -o loop "$img" "$mnt"
# The inputs copied, not shared, onto the image: each its own blocks, as two movies would be.
cp --reflink=never "$inputs/a.mov" "$inputs/b.mov" "$mnt/"
sync

declare -A bench_space
used() { df -B1 --output=used "$1" | tail -1; }
# measure_space <label> <folder> <command...>: a run after sync, with the folder's new space.
measure_space() {
  local label=$1 where=$2
  shift 2
  rm -f "$where"/out_*; sync; sleep 1
  local before after
  before=$(used "$where")
  measure "$label" "$@"
  sync
  after=$(used "$where")
  bench_space[$label]+="$((after - before)) "
}

for ((r = 0; r < runs; r++)); do
  measure_space "xfs clipchain" "$mnt" "$tool" -q -self-contained "$mnt/a.mov" "$mnt/b.mov" -o "$mnt/out_tvx.mov"
  measure_space "xfs reference" "$mnt" "$tool" -q "$mnt/a.mov" "$mnt/b.mov" -o "$mnt/out_ref.mov"
  measure_space "xfs cat" "$mnt" sh -c 'cat "$1" "$2" > "$3"' sh "$mnt/a.mov" "$mnt/b.mov" "$mnt/out_cat.mov"
  measure_space "xfs cp reflink" "$mnt" cp --reflink=always "$mnt/a.mov" "$mnt/out_cp.mov"
  measure_space "disk clipchain" "$dir" "$tool" -q -self-contained "$inputs/a.mov" "$inputs/b.mov" -o "$dir/out_tvx.mov"
  measure_space "disk cat" "$dir" sh -c 'cat "$1" "$2" > "$3"' sh "$inputs/a.mov" "$inputs/b.mov" "$dir/out_cat.mov"
done

# The evidence: the join's extents on XFS, shared with the inputs'; and the same bytes as the
# join on the usual disk (SOURCE_DATE_EPOCH: both write the same times).
export SOURCE_DATE_EPOCH=1700000000
"$tool" -q -self-contained "$mnt/a.mov" "$mnt/b.mov" -o "$mnt/out_tvx.mov"
sync
size=$(stat -c %s "$mnt/out_tvx.mov")
echo "filefrag -v of the join on XFS ($size bytes):"
filefrag -v "$mnt/out_tvx.mov" | sed -n '1,12p'
echo "..."
"$tool" -q -self-contained "$inputs/a.mov" "$inputs/b.mov" -o "$dir/out_tvx.mov"
if cmp -s "$mnt/out_tvx.mov" "$dir/out_tvx.mov"; then echo "the XFS join and the disk join are byte-identical"
else echo "the XFS join and the disk join DIFFER"; fi
rm -f "$mnt"/out_* "$dir"/out_*

for label in "xfs clipchain" "xfs reference" "xfs cat" "xfs cp reflink" "disk clipchain" "disk cat"; do
  report "$label"
  printf "%-16s median new space %.1f MiB\n" "" \
    "$(echo "$(echo "${bench_space[$label]}" | median) / 1048576" | bc -l)"
done
ratio "xfs clipchain" "xfs cat"
ratio "xfs clipchain" "xfs reference"
# (cp --reflink takes no measurable CPU time: wall only.)
printf "xfs clipchain / xfs cp reflink: wall %.3f\n" "$(echo "$(echo "${bench_times[xfs clipchain]}" | median) / $(echo "${bench_times[xfs cp reflink]}" | median)" | bc -l)"
ratio "disk clipchain" "disk cat"
echo "targets: xfs clipchain / xfs cat <= 0.05, / xfs reference <= 2, its new space < 1% of $size bytes;"
echo "         disk ratio as flatten_bench.sh"
