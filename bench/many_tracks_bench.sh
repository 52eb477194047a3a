#!/usr/bin/env bash
# A movie of 10,000 video tracks (made by many_tracks.py from a one-second 64x64 H.264 clip,
# about 7 MB): listing its tracks, joining it to itself by reference and self-contained. Naming,
# listing and matching tracks must cost a step (or a lookup) per track, not a walk over all of
# them per track.
# Targets: `cliptweak -list` and the reference self-join each under 2 s.
#
# Usage: bench/many_tracks_bench.sh [path to clipchain] [runs] [track count]
# Environment: BENCH_DIR (default /tmp/tvx_bench) holds the movie and the outputs.
set -euo pipefail

tool=$(realpath "${1:-build-release/clipchain}")
runs=${2:-3}
count=${3:-10000}
dir=${BENCH_DIR:-/tmp/tvx_bench}/tracks
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"

movie=$dir/tracks$count.mov
if [ ! -s "$movie" ]; then
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=64x64:rate=25" -t 1 \
    -c:v libx264 -preset ultrafast -f mov "$dir/one.mov"
  python3 "$here/many_tracks.py" "$dir/one.mov" "$count" "$movie"
fi
tweak=$dir/cliptweak
ln -sf "$tool" "$tweak"

for ((r = 0; r < runs; r++)); do
  measure "list" "$tweak" -q -list "$movie" -o "$dir/out-list.mov"
  measure "self-join" "$tool" -q "$movie" "$movie" -o "$dir/out-join.mov"
  measure "self-join -self-contained" "$tool" -q -self-contained "$movie" "$movie" -o "$dir/out-self.mov"
done
for label in "list" "self-join" "self-join -self-contained"; do report "$label"; done
listed=$("$tweak" -q -list "$movie" -o "$dir/out-list.mov" | grep -c "Video Track")
echo "tracks listed: $listed of $count"
echo "target: list and self-join each under 2 s"
