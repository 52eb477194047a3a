#!/usr/bin/env bash
# Fingerprints of what one build writes: runs a fixed set of joins, stacks and tweaks over the
# fixtures in every output form and prints one sha256 line per output file, standard output,
# standard error and exit status. Two builds that should write the same bytes (a change to the
# code's structure only) must give identical files:
#
#   bash bench/output_fingerprints.sh build-rel-before/clipchain /tmp/before
#   bash bench/output_fingerprints.sh build-rel/clipchain /tmp/after
#   diff /tmp/before/fingerprints.txt /tmp/after/fingerprints.txt
#
# Reference movies name their inputs by absolute path, so every run works in one fixed folder
# (under a lock, so that two builds can be checked at once without mixing their files).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "$1")"
report="$(mkdir -p "$2" && realpath "$2")"
bin_dir="$(dirname "$binary")"
fixed=/tmp/talvenix-fingerprints

exec 9>"$fixed.lock"
flock 9

# Alias records hold the inputs' inode numbers and dates: the inputs are copied once and kept
# while the fixtures stay the same.
fixtures=("$here"/tests/fixtures/*.{mov,mp4,m4a,mp3})
stamp="$(cat "${fixtures[@]}" | sha256sum)"
if [ "$(cat "$fixed/in/.stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$fixed/in"
  mkdir -p "$fixed/in"
  cp "${fixtures[@]}" "$fixed/in/"
  touch -d @1700000000 "$fixed"/in/*
  echo "$stamp" >"$fixed/in/.stamp"
fi
rm -rf "$fixed/out" "$fixed/home" "$fixed/runs.txt" "$fixed"/clip*
mkdir -p "$fixed/out" "$fixed/home"
for name in clipchain clipstack cliptweak; do ln -s "$binary" "$fixed/$name"; done
cd "$fixed/in"

export SOURCE_DATE_EPOCH=1700000000 HOME="$fixed/home" LC_ALL=C.UTF-8 TZ=UTC
unset XDG_CONFIG_HOME

run=0
# run <program> <output name> <arguments...>: the output goes to out/<n>-<output name>.
fingerprint() {
  local program="$1" output="$2"
  shift 2
  run=$((run + 1))
  local stem="$fixed/out/$run-$output"
  "$fixed/$program" "$@" -o "$stem" >"$stem.stdout" 2>"$stem.stderr" </dev/null
  echo "$?" >"$stem.status"
  echo "# $run: $program $* -o $output" >>"$fixed/runs.txt"
}

forms=("" "-self-contained" "-mp4" "-self-contained -no-fast-start" "-self-contained -no-compress-header")
suffix=(mov flat.mov mp4 slow.mov plain.mov)
for i in "${!forms[@]}"; do
  f=(${forms[$i]})
  s="${suffix[$i]}"
  fingerprint clipchain "join.$s" "${f[@]}" a.mov b.mov
  fingerprint clipchain "h264.$s" "${f[@]}" h264.mov h264-b.mov h264.mov
  fingerprint clipchain "songs.$s" "${f[@]}" vbr44-xing.mp3 id3v24-utf8.mp3 cbr44-stereo.mp3 \
    mpeg2-22k-mono.mp3 mpeg25-8k.mp3 id3v1-only.mp3 id3v23-utf16.mp3
  fingerprint clipchain "chapters.$s" "${f[@]}" chapters.mov chapters.mp4 nero-chapters.mp4
  fingerprint clipchain "unique.$s" "${f[@]}" -unique-tracks a.mov b.mov
  fingerprint clipchain "same.$s" "${f[@]}" -force-same-tracks a.mov two-sound.mov sound-longer.mov
  fingerprint clipchain "foreign.$s" "${f[@]}" a.mp4 subtitles.mp4 telemetry.mp4 no-edit-list.mp4
  fingerprint clipchain "avc3.$s" "${f[@]}" avc3-sets-change.mp4 avc3-sets-change.mp4
  fingerprint clipchain "hevc.$s" "${f[@]}" hevc.mp4 hevc.mp4
  fingerprint clipchain "fine.$s" "${f[@]}" timescale-1e9.mp4 timescale-1e9.mp4
  fingerprint clipchain "nodinf.$s" "${f[@]}" no-dinf.mov small.mov no-dinf.mov
  fingerprint clipchain "m4a.$s" "${f[@]}" stereo48k.m4a tags.m4a tags-intl.m4a
  fingerprint clipchain "trim.$s" "${f[@]}" sound-longer.mov -trimToShortestTrack short-track.mov -rate 1/2
  fingerprint clipstack "stack.$s" "${f[@]}" video-only.mov audio-only.mov
  fingerprint clipstack "scaled.$s" "${f[@]}" -scale a.mov short-track.mov b.mov
  fingerprint clipstack "noscale.$s" "${f[@]}" -noscale named-tracks.mov a.mov -sscale 0.5 -htranslate 10
  fingerprint cliptweak "rotate.$s" "${f[@]}" -rotate 90 -about 10 20 a.mov
  fingerprint cliptweak "rate.$s" "${f[@]}" a.mov -rate 2 -msscale 2 -mrotate 45
  fingerprint cliptweak "list.$s" "${f[@]}" -list -chaplist chapters.mov -nochapter Two
  fingerprint cliptweak "tracks.$s" "${f[@]}" named-tracks.mov -notrack Commentary
  fingerprint cliptweak "chapter.$s" "${f[@]}" chapters.mp4 -chapter One
  fingerprint cliptweak "tags.$s" "${f[@]}" tags-intl.m4a
  fingerprint cliptweak "raw-tags.$s" "${f[@]}" -no-convert-tags tags.m4a
  fingerprint cliptweak "song.$s" "${f[@]}" vbr44-xing.mp3 -rate 3/2
  fingerprint clipchain "hevc-h264.$s" "${f[@]}" h264.mov hevc.mp4
done

# Saving in place rewrites the input itself: fingerprint the file afterwards.
for movie in a.mov chapters.mp4 tags.m4a; do
  cp "$movie" "$fixed/out/inplace-$movie"
  run=$((run + 1))
  stem="$fixed/out/$run-inplace-$movie"
  "$fixed/cliptweak" -rotate 90 -nochapter One "$fixed/out/inplace-$movie" -save-in-place \
    >"$stem.stdout" 2>"$stem.stderr" </dev/null
  echo "$?" >"$stem.status"
  echo "# $run: cliptweak -rotate 90 -nochapter One inplace-$movie -save-in-place" >>"$fixed/runs.txt"
done

cd "$fixed/out"
{
  cat "$fixed/runs.txt"
  find . -type f | LC_ALL=C sort | xargs sha256sum
} >"$report/fingerprints.txt"
outputs=$(find . -type f ! -name '*.stdout' ! -name '*.stderr' ! -name '*.status' | wc -l)
failed=$(grep -L '^0$' ./*.status | wc -l)
echo "$run runs, $outputs output files, $failed runs with a nonzero status: $report/fingerprints.txt"
rm -rf "$fixed/out"
