#!/usr/bin/env bash
# The fast-start self-contained join of two ~1 GiB movies, side by side with `cat a b > out`
# (the floor: the same bytes through the page cache; and with a flush, as the tool flushes an
# output that replaces an existing file before renaming it into place) and FFmpeg's concat demuxer with stream
# copy and +faststart. Runs are interleaved; the report gives medians, ratios and peak memory.
# Targets: within 1.15x of cat, at least 2.5x faster than FFmpeg, peak under 64 MiB, and the
# joined movie's video and audio packets byte-identical to the inputs'.
#
# Usage: bench/flatten_bench.sh [path to clipchain] [runs]
# Environment: BENCH_DIR (default /tmp/tvx_bench) holds the inputs and the outputs; use a
# release build of the tool (sanitizers distort both time and memory). BASELINE, a path to
# another clipchain (an earlier build), adds it to the same interleaved runs.
set -euo pipefail

tool=${1:-build/clipchain}
runs=${2:-5}
dir=${BENCH_DIR:-/tmp/tvx_bench}/flatten
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"
# The shared helper, renamed, so that this script can wrap it.
eval "measure_timed() $(declare -f measure | tail -n +2)"

make_join_inputs "$dir"

baseline=${BASELINE:-}
# Each command starts with nothing waiting to be written (otherwise a flush inside the timed
# region, the tool's or cat + sync's, also waits for the previous command's gigabytes) and with
# the previous output removed just before it, outside the timed region. It runs twice, and only
# the second run counts: on a virtual machine that hands free memory back to its host, a copy
# into memory the host took back is up to 3x slower, and which memory a copy gets depends on
# how the file freed before it was cached (a file in large folios leaves blocks that the next
# one can take whole). The first run makes that file the command's own.
fresh() {
  local label=$1
  shift
  for pass in warm timed; do
    sync; sleep 1; rm -f "$dir"/out_*.mov
    if [ "$pass" = warm ]; then "$@" > /dev/null; else measure_timed "$label" "$@"; fi
  done
}
for ((r = 0; r < runs; r++)); do
  fresh "clipchain" "$tool" -q -self-contained "$dir/a.mov" "$dir/b.mov" -o "$dir/out_tvx.mov"
  # The same join over the file it just wrote: replacing a file flushes the new one to disk first.
  sync; sleep 1
  measure_timed "clipchain, repl" "$tool" -q -self-contained "$dir/a.mov" "$dir/b.mov" -o "$dir/out_tvx.mov"
  if [ -n "$baseline" ]; then
    fresh "baseline" "$baseline" -q -self-contained "$dir/a.mov" "$dir/b.mov" -o "$dir/out_base.mov"
  fi
  fresh "cat" sh -c 'cat "$1" "$2" > "$3"' sh "$dir/a.mov" "$dir/b.mov" "$dir/out_cat.mov"
  # cat with the flush the tool makes when its output replaces a file.
  fresh "cat + sync" sh -c 'cat "$1" "$2" > "$3" && sync "$3"' sh "$dir/a.mov" "$dir/b.mov" "$dir/out_cat.mov"
  # The same replacement done by hand: a new file, flushed, renamed over the one just written.
  sync; sleep 1
  measure_timed "cat+sync+mv rep" sh -c 'cat "$1" "$2" > "$3" && sync "$3" && mv "$3" "$4"' sh \
    "$dir/a.mov" "$dir/b.mov" "$dir/out_cat_new.mov" "$dir/out_cat.mov"
  fresh "ffmpeg concat" ffmpeg -hide_banner -loglevel error -nostdin -y -f concat -safe 0 \
    -i "$dir/list.txt" -c copy -movflags +faststart "$dir/out_ffmpeg.mov"
done
rm -f "$dir"/out_*.mov

report "clipchain"
report "clipchain, repl"
[ -z "$baseline" ] || report "baseline"
report "cat"
report "cat + sync"
report "cat+sync+mv rep"
report "ffmpeg concat"
ratio "clipchain" "cat"
ratio "clipchain, repl" "cat+sync+mv rep"
ratio "ffmpeg concat" "clipchain"
[ -z "$baseline" ] || ratio "baseline" "clipchain"
echo "targets: clipchain / cat <= 1.15; ffmpeg concat / clipchain >= 2.5; clipchain peak < 64 MiB"

# Stored samples of the join, in order, against the inputs' (-ignore_editlist: every sample the
# files hold, whatever their edit lists show; -c copy: the bytes themselves).
"$tool" -q -self-contained "$dir/a.mov" "$dir/b.mov" -o "$dir/out_tvx.mov"
packets() { ffmpeg -hide_banner -loglevel error -nostdin -ignore_editlist 1 -i "$1" -map "0:$2:0" \
  -c copy -f framemd5 - | grep -v '^#' | awk -F', *' '{ print $6 }'; }
for kind in v a; do
  differing=$(diff <(packets "$dir/out_tvx.mov" "$kind") \
                   <(packets "$dir/a.mov" "$kind"; packets "$dir/b.mov" "$kind") | grep -c '^[<>]' || true)
  echo "stream $kind: $differing packet lines differ from the inputs'"
done
rm -f "$dir/out_tvx.mov"
