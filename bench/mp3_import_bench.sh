#!/usr/bin/env bash
# Importing a one-hour 320 kb/s MP3 (~144 MB, ~138,000 frames) and writing it as a reference
# movie: `cliptweak -q song.mp3 -o ref.mov` against reading the file (`cat song.mp3 > /dev/null`)
# and FFmpeg's stream copy into a movie (`ffmpeg -i song.mp3 -c copy -f mov out.mov`), page cache
# warm, runs interleaved.
#
# Usage: bench/mp3_import_bench.sh [path to cliptweak] [runs]
# Environment: BENCH_DIR (default /tmp/tvx_bench) holds the input and the outputs.
set -euo pipefail

tool=${1:-build-release/cliptweak}
runs=${2:-7}
dir=${BENCH_DIR:-/tmp/tvx_bench}/mp3
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"

song=$dir/song.mp3
if [ ! -s "$song" ]; then
  echo "making a one-hour 320 kb/s MP3..." >&2
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3600" -ac 2 \
    -c:a libmp3lame -b:a 320k -metadata title="One hour" "$song"
fi
cat "$song" > /dev/null

for ((r = 0; r < runs; r++)); do
  measure "cat" cat "$song"  # measure sends the output to /dev/null
  measure "cliptweak" "$tool" -q "$song" -o "$dir/ref.mov"
  measure "ffmpeg copy" ffmpeg -hide_banner -loglevel error -nostdin -y -i "$song" -c copy -f mov "$dir/ffmpeg.mov"
done

report "cat"
report "cliptweak"
report "ffmpeg copy"
ratio "cliptweak" "cat"
ratio "ffmpeg copy" "cliptweak"
echo "frames: $(ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$song"), bytes: $(stat -c %s "$song")"
echo "target: cliptweak at most 3x cat; ffmpeg copy at least 5x cliptweak"
