#!/usr/bin/env bash
# Joins of many one-second clips (a day of dashcam clips and more) at `ulimit -n 256`, names
# given on standard input: the reference, self-contained and MPEG-4 joins of N = 1,000, 10,000
# and 100,000 inputs, with wall time, CPU time and peak memory, per input too; at N = 1,200 the
# same join with FFmpeg's concat demuxer (stream copy) and, when MP4Box is on the PATH, GPAC's
# `MP4Box -cat`. Every self-contained and MPEG-4 output is then counted by ffprobe: it must hold
# every input's frames, with the sound lasting as long as the picture.
# Targets: every N works at `ulimit -n 256`; time and memory per input flat from 1,000 to
# 100,000 (within 1.5x); at 1,200 clips at least 4x faster than FFmpeg.
#
# Usage: bench/many_inputs_bench.sh [path to clipchain] [runs] [counts...]
#   (default: 3 runs of 1000 10000 100000; use a release build of the tool)
# Environment: BENCH_DIR (default /tmp/tvx_bench) holds the inputs and the outputs;
# DISTINCT (default 2000) clips are encoded, the inputs beyond them are hard links to them
# (LINKS=0: separate copies, each its own file and data reference, ~20 KB each).
set -euo pipefail

tool=$(realpath "${1:-build-release/clipchain}")
runs=${2:-3}
shift $(($# > 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 100000)
dir=${BENCH_DIR:-/tmp/tvx_bench}/many
distinct=${DISTINCT:-2000}
links=${LINKS:-1}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"
mkdir -p "$dir/clips" "$dir/inputs"

# The clips: one long H.264 + AAC encode cut into one-second pieces at its key frames.
last=$(printf "%s/clips/clip_%05d.mov" "$dir" $((distinct - 1)))
if [ ! -s "$last" ]; then
  echo "making $distinct one-second H.264 + AAC clips..." >&2
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=160x120:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t "$distinct" -c:v libx264 -preset ultrafast -g 25 -keyint_min 25 -sc_threshold 0 -b:v 100k \
    -c:a aac -b:a 48k -ac 1 -f segment -segment_time 1 -reset_timestamps 1 -segment_format mov \
    "$dir/clips/clip_%05d.mov"
fi

# The inputs: clip i mod DISTINCT under the name in_<i>.mov.
max=0
for n in "${counts[@]}" 1200; do ((n > max)) && max=$n; done
python3 - "$dir" "$distinct" "$max" "$links" <<'EOF'
import os, shutil, sys
folder, distinct, count, links = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
for i in range(count):
    name = os.path.join(folder, "inputs", "in_%06d.mov" % i)
    if os.path.exists(name):
        continue
    clip = os.path.join(folder, "clips", "clip_%05d.mov" % (i % distinct))
    if links:
        os.link(clip, name)
    else:
        shutil.copyfile(clip, name)
EOF
# sed, not head: head stops reading early, and sort's broken pipe would end the script.
list() { find "$dir/inputs" -name 'in_*.mov' | sort | sed -n "1,$1p"; }
for n in "${counts[@]}" 1200; do
  list "$n" > "$dir/names$n.txt"
  sed "s/.*/file '&'/" "$dir/names$n.txt" > "$dir/concat$n.txt"
done
cat "$dir"/clips/*.mov > /dev/null

# join <n> <output> <options...>: the tool at the lowered limit, names on standard input.
# A join that fails (the reference form names at most 65,535 files in one track: -2012 beyond)
# says so and leaves no output; the others go on.
join() {
  local n=$1 out=$2
  shift 2
  local label="$n $*"
  rm -f "$out"
  measure "${label% }" sh -c 'ulimit -n 256 && names=$1 && shift && exec "$0" -q -names-from-stdin "$@" < "$names"' \
    "$tool" "$dir/names$n.txt" "$@" -o "$out" || true
  [ -s "$out" ] || echo "no output: $n $*" >&2
}

forms=("" "-self-contained" "-mp4")
for ((r = 0; r < runs; r++)); do
  for n in "${counts[@]}"; do
    join "$n" "$dir/out$n.mov"
    join "$n" "$dir/out$n-self.mov" -self-contained
    join "$n" "$dir/out$n.mp4" -mp4
  done
  join 1200 "$dir/out1200-self.mov" -self-contained
  join 1200 "$dir/out1200.mp4" -mp4
  measure "1200 ffmpeg concat" ffmpeg -hide_banner -loglevel error -nostdin -y -f concat -safe 0 \
    -i "$dir/concat1200.txt" -c copy "$dir/out1200-ffmpeg.mov"
  if command -v MP4Box > /dev/null; then
    mapfile -t names < "$dir/names1200.txt"
    cat_args=()
    for f in "${names[@]}"; do cat_args+=(-cat "$f"); done
    rm -f "$dir/out1200-mp4box.mp4"
    measure "1200 MP4Box -cat" MP4Box -quiet "${cat_args[@]}" -new "$dir/out1200-mp4box.mp4"
  fi
done

for n in "${counts[@]}"; do
  for form in "${forms[@]}"; do
    label="$n ${form}"
    label=${label% }
    report "$label"
    t=$(echo "${bench_times[$label]}" | median)
    c=$(echo "${bench_cpu[$label]}" | median)
    m=$(echo "${bench_peaks[$label]}" | median)
    printf "%-16s per input: wall %.3f ms  cpu %.3f ms  peak %.2f KiB\n" "" \
      "$(echo "$t * 1000 / $n" | bc -l)" "$(echo "$c * 1000 / $n" | bc -l)" \
      "$(echo "$m / $n" | bc -l)"
  done
done
for label in "1200 -self-contained" "1200 -mp4" "1200 ffmpeg concat" "1200 MP4Box -cat"; do
  [ -n "${bench_times[$label]:-}" ] && report "$label"
done
ratio "1200 ffmpeg concat" "1200 -self-contained"
[ -n "${bench_times[1200 MP4Box -cat]:-}" ] && ratio "1200 MP4Box -cat" "1200 -self-contained"

# Every frame of every input, in FFmpeg: video frames and sound length against the inputs'.
frames() { ffprobe -v error -select_streams "$1" -count_frames -show_entries stream=nb_read_frames \
  -of csv=p=0 "$2"; }
seconds() { ffprobe -v error -select_streams "$1" -show_entries stream=duration -of csv=p=0 "$2"; }
per_clip=$(frames v:0 "$dir/clips/clip_00001.mov")
for n in "${counts[@]}"; do
  for out in "$dir/out$n-self.mov" "$dir/out$n.mp4"; do
    printf "%s: video frames %s (inputs: %s), video %s s, sound %s s\n" "$(basename "$out")" \
      "$(frames v:0 "$out")" "$((n * per_clip))" "$(seconds v:0 "$out")" "$(seconds a:0 "$out")"
  done
done
echo "targets: every N at ulimit -n 256; per-input figures within 1.5x from 1,000 to 100,000;"
echo "         FFmpeg / clipchain at 1,200 >= 4"
