#!/usr/bin/env bash
# Renders the default patch and the largest patch the panel allows with the headless renderer, the
# plain numpy rendering (reference_drone.py) and sox (three plain sines of the same length at the
# same rate), and reports wall time and peak memory side by side with the ratios.
#
# Usage: bench/run_bench.sh [BUILD_DIR]   (default: $QUORVANE_BUILD_DIR or build/)
# Output files go to a scratch folder under $BENCH_DIR, removed at the end. By default that is
# /dev/shm (memory-backed) when there is one: on a virtual disk that discards freed blocks, writing
# a few hundred MB right after deleting the last run's file can take seconds, which would measure
# the disk rather than the renderers. Every tool writes to the same place.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
renderer="$build/cli/quorvane-render"
python=/usr/bin/python3

if [ ! -x "$renderer" ]; then
  cmake --build "$build" --target quorvane-render
fi
for tool in /usr/bin/time sox "$python"; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing: $tool (scripts/install-deps installs it)" >&2
    exit 1
  fi
done

scratch="${BENCH_DIR:-$([ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")}"
work="$(mktemp -d "$scratch/quorvane-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# measure NAME REPEATS COMMAND...: runs it REPEATS times, each under /usr/bin/time -v; sets
# WALL_<NAME> to the median wall time in seconds (timed here to the millisecond) and RSS_<NAME> to
# the largest peak resident set in KB.
measure() {
  local name="$1" repeats="$2"; shift 2
  local log="$work/$name.time" walls=() rss=0 start end r r_kb
  for ((r = 0; r < repeats; r++)); do
    start="$(date +%s%N)"
    if ! /usr/bin/time -v -o "$log" "$@" >"$work/$name.out" 2>&1; then
      echo "$name failed:" >&2; cat "$work/$name.out" >&2; exit 1
    fi
    end="$(date +%s%N)"
    walls+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
    r_kb="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")"
    [ "$r_kb" -gt "$rss" ] && rss="$r_kb"
    rm -f "$work"/*.wav
  done
  printf -v "WALL_$name" '%s' "$(printf '%s\n' "${walls[@]}" | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
  printf -v "RSS_$name" '%s' "$rss"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.0f MB", k / 1024 }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t ? "met" : "MISSED") }'; }

default_sets=()
largest_sets=(--set duration_minutes=20 --set 'tape_speed_switch="HALF"'
              --set 'sample_rate_switch="96000"' --set num_layers=5 --set saturation=5
              --set 'bit_depth="12"' --set dropouts=5)

echo "Renderer: $renderer"
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GB", $2/1048576}' /proc/meminfo)"
echo "Output folder: $work"
echo

# Default patch: 120 s at 44100 Hz; the median of five runs each.
measure q_default 5 "$renderer" --quiet "${default_sets[@]}" "$work/q.wav"
measure np_default 5 "$python" "$root/bench/reference_drone.py" "${default_sets[@]}" "$work/np.wav"
three_sines=(sine 55 sine 55.3 sine 54.8 remix -)
measure sox_default 5 sox -r 44100 -n -e floating-point -b 32 "$work/sox.wav" synth 120 \
  "${three_sines[@]}"

# Largest patch (one run each): 20 minutes at HALF speed (2400 s) at 96000 Hz, 5 layers, all
# damage on.
measure q_largest 1 "$renderer" --quiet "${largest_sets[@]}" "$work/q.wav"
measure sox_largest 1 sox -r 96000 -n -e floating-point -b 32 "$work/sox.wav" synth 2400 \
  "${three_sines[@]}"
# numpy holds about ten 64-bit arrays of 230,400,000 samples (1.84 GB each) at once (17 GB
# measured); run it only with room to spare.
numpy_needs_kb=$((230400000 * 8 * 10 / 1024))
available_kb="$(awk '/MemAvailable/ { print $2 }' /proc/meminfo)"
numpy_largest="skipped"
if [ "$available_kb" -gt "$numpy_needs_kb" ]; then
  measure np_largest 1 "$python" "$root/bench/reference_drone.py" "${largest_sets[@]}" \
    "$work/np.wav"
  numpy_largest="ran"
fi

printf '%-16s %12s %12s %12s %12s %12s %12s\n' \
  "patch" "quorvane" "numpy" "sox" "q memory" "numpy mem" "sox memory"
printf '%-16s %11ss %11ss %11ss %12s %12s %12s\n' "default" "$WALL_q_default" "$WALL_np_default" \
  "$WALL_sox_default" "$(mb "$RSS_q_default")" "$(mb "$RSS_np_default")" "$(mb "$RSS_sox_default")"
if [ "$numpy_largest" = ran ]; then
  printf '%-16s %11ss %11ss %11ss %12s %12s %12s\n' "largest" "$WALL_q_largest" "$WALL_np_largest" \
    "$WALL_sox_largest" "$(mb "$RSS_q_largest")" "$(mb "$RSS_np_largest")" \
    "$(mb "$RSS_sox_largest")"
else
  printf '%-16s %11ss %12s %11ss %12s %12s %12s\n' "largest" "$WALL_q_largest" "skipped" \
    "$WALL_sox_largest" "$(mb "$RSS_q_largest")" "-" "$(mb "$RSS_sox_largest")"
  echo "numpy on the largest patch skipped: it needs about $((numpy_needs_kb / 1048576)) GB," \
       "$((available_kb / 1048576)) GB available"
fi
echo

r1="$(ratio "$WALL_np_default" "$WALL_q_default")"
r2="$(ratio "$WALL_sox_default" "$WALL_q_default")"
r3="$(ratio "$WALL_sox_largest" "$WALL_q_largest")"
largest_gb="$(awk -v k="$RSS_q_largest" 'BEGIN { printf "%.2f", k / 1048576 }')"
echo "default: ${r1}x faster than numpy (target 30x: $(verdict "$r1" 30))"
echo "default: ${r2}x faster than sox (target 5x: $(verdict "$r2" 5))"
echo "largest: ${r3}x faster than sox (target 8x: $(verdict "$r3" 8))"
if [ "$numpy_largest" = ran ]; then
  echo "largest: $(ratio "$WALL_np_largest" "$WALL_q_largest")x faster than numpy"
fi
echo "largest: peak memory ${largest_gb} GiB (target below 2 GB: $(awk -v k="$RSS_q_largest" \
  'BEGIN { print (k * 1024 < 2e9 ? "met" : "MISSED") }'))"
