#!/usr/bin/env bash
# Pieces of hours: piece_bench's cost per hour and its check of a 6-hour chain, then the peak
# memory (maximum resident set) of quorvane-render for a single take and for chains of 6 and
# 10 hours of the default patch, with the report (the loudness meter) and without, outputs on
# /dev/shm.  bench/piece_bench.sh [BUILD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target piece_bench quorvane-render >/dev/null
out=/dev/shm/quorvane-piece-bench
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
"$build/bench/piece_bench" 6 "$out"
render="$build/cli/quorvane-render"
memory() {  # label, then the render's arguments
  local label="$1"; shift
  /usr/bin/time -f "$label: %e s, %M KB" "$render" --seed 1 "$@" "$out/take.wav" 2>&1 >/dev/null |
    grep -E "^$label:|error"
  rm -f "$out/take.wav"
}
memory "single take, quiet" --quiet
memory "single take, report"
memory "6-hour chain, quiet" --chain 180 --quiet
memory "6-hour chain, report" --chain 180
memory "10-hour chain, quiet" --chain 300 --quiet
memory "10-hour chain, report" --chain 300
