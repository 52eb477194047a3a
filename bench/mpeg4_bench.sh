#!/usr/bin/env bash
# The MPEG-4 export (-mp4) of the self-contained benchmark's two ~1 GiB movies, side by side
# with the fast-start self-contained join of the same inputs, `cat a b > out` (the floor: the
# same bytes through the page cache) and FFmpeg's concat demuxer with stream copy and
# +faststart into an .mp4. GPAC's MP4Box is not in Debian, so it has no column here. Runs are
# interleaved; the report gives medians, ratios and peak memory.
# Targets: within 1.1x of cat, at least 3x faster than FFmpeg, peak under 64 MiB, and the
# file's video and audio packets byte-identical to the inputs'.
#
# Usage: bench/mpeg4_bench.sh [path to clipchain] [runs]
# Environment: BENCH_DIR (default /tmp/tvx_bench) holds the inputs (shared with
# flatten_bench.sh, which makes them) and the outputs; use a release build of the tool.
set -euo pipefail

tool=${1:-build/clipchain}
runs=${2:-5}
dir=${BENCH_DIR:-/tmp/tvx_bench}/flatten
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"

make_join_inputs "$dir"

# As in flatten_bench.sh: nothing waiting to be written, the previous output removed, and only
# the second of two runs timed.
fresh() {
  local label=$1
  shift
  for pass in warm timed; do
    sync; sleep 1; rm -f "$dir"/out_*
    if [ "$pass" = warm ]; then "$@" > /dev/null; else measure "$label" "$@"; fi
  done
}
for ((r = 0; r < runs; r++)); do
  fresh "clipchain -mp4" "$tool" -q -mp4 "$dir/a.mov" "$dir/b.mov" -o "$dir/out_tvx.mp4"
  fresh "self-contained" "$tool" -q -self-contained "$dir/a.mov" "$dir/b.mov" -o "$dir/out_tvx.mov"
  fresh "cat" sh -c 'cat "$1" "$2" > "$3"' sh "$dir/a.mov" "$dir/b.mov" "$dir/out_cat.mov"
  fresh "ffmpeg concat" ffmpeg -hide_banner -loglevel error -nostdin -y -f concat -safe 0 \
    -i "$dir/list.txt" -c copy -movflags +faststart "$dir/out_ffmpeg.mp4"
done
rm -f "$dir"/out_*

report "clipchain -mp4"
report "self-contained"
report "cat"
report "ffmpeg concat"
ratio "clipchain -mp4" "cat"
ratio "clipchain -mp4" "self-contained"
ratio "ffmpeg concat" "clipchain -mp4"
echo "targets: clipchain -mp4 / cat <= 1.1; ffmpeg concat / clipchain -mp4 >= 3; peak < 64 MiB"
echo "(GPAC's MP4Box -cat is not in Debian 12: no column for it)"

# Stored samples of the export, in order, against the inputs'.
"$tool" -q -mp4 "$dir/a.mov" "$dir/b.mov" -o "$dir/out_tvx.mp4"
packets() { ffmpeg -hide_banner -loglevel error -nostdin -ignore_editlist 1 -i "$1" -map "0:$2:0" \
  -c copy -f framemd5 - | grep -v '^#' | awk -F', *' '{ print $6 }'; }
for kind in v a; do
  differing=$(diff <(packets "$dir/out_tvx.mp4" "$kind") \
                   <(packets "$dir/a.mov" "$kind"; packets "$dir/b.mov" "$kind") | grep -c '^[<>]' || true)
  echo "stream $kind: $differing packet lines differ from the inputs'"
done
mediainfo --Inform="General;format: %Format% (%CodecID%)" "$dir/out_tvx.mp4" 2>/dev/null || true
rm -f "$dir/out_tvx.mp4"
