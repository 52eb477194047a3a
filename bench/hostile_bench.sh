#!/usr/bin/env bash
# Movies with legal but hostile tables (made by hostile_tables.py): how long the tool takes with
# them. edits.mov shows a 1,000,000-sample chunk through 500,000 one-sample edits (a lookup that
# walks the chunk per edit makes this quadratic), shuffled.mov the same edits in a random order
# (pieces of a few bytes from all over the source); claims.mov and ref-claims.mov claim 2^32-1
# samples that their files cannot hold (work per claimed sample would take minutes and gigabytes;
# the tool refuses them when reading).
#
# Usage: bench/hostile_bench.sh [path to clipchain] [runs]
# Environment: BENCH_DIR (default /tmp/tvx_bench) holds the movies and the outputs.
set -uo pipefail

tool=${1:-build/clipchain}
runs=${2:-3}
dir=${BENCH_DIR:-/tmp/tvx_bench}/hostile
mkdir -p "$dir"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"

[ -s "$dir/shuffled.mov" ] || python3 "$here/hostile_tables.py" "$dir"
cat "$dir"/*.mov > /dev/null

for ((i = 0; i < runs; i++)); do
  measure edits-reference "$tool" -q "$dir/edits.mov" -o "$dir/out-ref.mov"
  measure edits-self "$tool" -q -self-contained "$dir/edits.mov" -o "$dir/out-self.mov"
  measure edits-mp4 "$tool" -q -mp4 "$dir/edits.mov" -o "$dir/out.mp4"
  measure shuffled-self "$tool" -q -self-contained "$dir/shuffled.mov" -o "$dir/out-shuffled.mov"
  # These fail (exit 1) at once; the time to refuse is what counts.
  measure claims-self "$tool" -q -self-contained "$dir/claims.mov" -o "$dir/out-claims.mov"
  measure refclaims-self "$tool" -q -self-contained "$dir/ref-claims.mov" -o "$dir/out-refclaims.mov"
done

for label in edits-reference edits-self edits-mp4 shuffled-self claims-self refclaims-self; do report "$label"; done
