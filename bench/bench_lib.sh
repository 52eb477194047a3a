# Shared by the benchmark scripts: run a command, record its wall time, CPU time (user + system)
# and peak memory, and print medians. On a shared machine the CPU time is the steadier figure. Runs of different commands are interleaved by the caller so that drift in the
# machine's load affects all of them alike.

declare -A bench_times bench_cpu bench_peaks

# measure <label> <command...>: runs it once, appends "seconds" and "peak KiB" to the label.
measure() {
  local label=$1
  shift
  local stats
  stats=$(mktemp)
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%U %S %M" -o "$stats" "$@" > /dev/null
  local end=$EPOCHREALTIME
  local user sys peak
  read -r user sys peak < <(tail -n 1 "$stats")  # a failed command adds a line before
  bench_times[$label]+="$(echo "$end - $start" | bc -l) "
  bench_cpu[$label]+="$(echo "$user + $sys" | bc -l) "
  bench_peaks[$label]+="$peak "
  rm -f "$stats"
}

median() {
  tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# report <label>: median wall seconds, CPU seconds and peak memory.
report() {
  local t c m
  t=$(echo "${bench_times[$1]}" | median)
  c=$(echo "${bench_cpu[$1]}" | median)
  m=$(echo "${bench_peaks[$1]}" | median)
  printf "%-16s median wall %7.3f s  cpu %7.3f s  peak %7.1f MiB  (runs: %s)\n" "$1" "$t" "$c" \
    "$(echo "$m / 1024" | bc -l)" "$(echo "${bench_times[$1]}" | wc -w)"
  # Every run's wall time, in run order, so that a spread or a drift shows.
  printf "%-16s walls:%s\n" "" "$(for v in ${bench_times[$1]}; do printf " %.2f" "$v"; done)"
}

# ratio <a> <b>: medians of a over medians of b, wall and CPU.
ratio() {
  local aw bw ac bc_
  aw=$(echo "${bench_times[$1]}" | median)
  bw=$(echo "${bench_times[$2]}" | median)
  ac=$(echo "${bench_cpu[$1]}" | median)
  bc_=$(echo "${bench_cpu[$2]}" | median)
  # CPU times come in 10 ms steps: a command that takes less reads as none, and has no ratio.
  if [ "$(echo "$bc_ > 0" | bc -l)" = 1 ]; then
    printf "%s / %s: wall %.3f, cpu %.3f\n" "$1" "$2" "$(echo "$aw / $bw" | bc -l)" \
      "$(echo "$ac / $bc_" | bc -l)"
  else
    printf "%s / %s: wall %.3f, cpu n/a (%s under 10 ms)\n" "$1" "$2" "$(echo "$aw / $bw" | bc -l)" "$2"
  fi
}

# Two ~1 GiB join inputs in $1 (a 3-minute 1080p H.264 + AAC movie and a copy of it), an FFmpeg
# concat list beside them, and the page cache warmed so every command reads from memory.
make_join_inputs() {
  local dir=$1
  if [ ! -s "$dir/a.mov" ]; then
    echo "making a 3-minute 1080p input (H.264 at ~47 Mb/s + AAC)..." >&2
    ffmpeg -hide_banner -loglevel error -nostdin -y \
      -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
      -t 180 -c:v libx264 -preset ultrafast -b:v 47M -minrate 47M -maxrate 47M -bufsize 10M -g 60 \
      -c:a aac -b:a 192k "$dir/a.mov"
  fi
  # The second input only has to be another file of the same kind.
  [ -s "$dir/b.mov" ] || cp "$dir/a.mov" "$dir/b.mov"
  printf "file '%s'\nfile '%s'\n" "$dir/a.mov" "$dir/b.mov" > "$dir/list.txt"
  cat "$dir/a.mov" "$dir/b.mov" > /dev/null
}
