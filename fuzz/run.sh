#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer (ASan + UBSan) and runs each on its seed corpus
# for a while, so the targets cannot rot and shallow crashes surface.
#   fuzz/run.sh [seconds per target, default 30] [build dir, default build-fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${2:-build-fuzz}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz/run.sh: clang++ not found; the fuzz targets need clang with libFuzzer" >&2
  exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVENIX_FUZZ=ON -DTALVENIX_TESTS=OFF -DTALVENIX_WERROR=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_targets
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for target in "$build"/fuzz/*_fuzzer; do
  name=$(basename "$target" _fuzzer)
  seeds=fuzz/corpus/$name
  work=$(mktemp -d)
  echo "fuzzing $name for ${seconds}s"
  # New inputs go to a scratch folder; the seed corpus in the repository is only read.
  corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/$name-" "${corpora[@]}" >"$build/$name.log" 2>&1; then
    echo "fuzz target $name failed; its log:" >&2
    tail -n 60 "$build/$name.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|Done " "$build/$name.log" | tail -n 2
  fi
  rm -rf "$work"
done
exit $status
