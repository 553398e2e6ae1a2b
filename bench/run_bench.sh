#!/usr/bin/env bash
# Renders the default patch and the largest patch the panel allows with the headless renderer,
# beside scsynth in non-realtime mode and sox (three plain sines of the same length at the same rate,
# 32-bit float output), and the plain numpy rendering (reference_drone.py) of the default patch when
# numpy is there. Reports wall time and peak memory (/usr/bin/time -v) side by side, the ratios
# against the targets, the largest patch with the peak limit acting, and one processor against two.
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
for tool in /usr/bin/time sox scsynth taskset "$python"; do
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.0f MB", k / 1024 }'; }
at_least() { awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t ? "met" : "MISSED") }'; }
at_most() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }

default_sets=()
largest_sets=(--set duration_minutes=20 --set 'tape_speed_switch="HALF"'
              --set 'sample_rate_switch="96000"' --set num_layers=5 --set saturation=5
              --set 'bit_depth="12"' --set dropouts=5)
# The same with loud layers and no saturation: the peak limit acts, so the whole signal is looked
# at before the first sample is written.
limited_sets=("${largest_sets[@]}" --set saturation=0 --set layer_amp=10)
seed=(--seed 1)

# The three sines of the comparison, for scsynth as a score (no language client needed) and for sox.
"$python" "$root/bench/scsynth_score.py" 120 "$work/default.osc"
"$python" "$root/bench/scsynth_score.py" 2400 "$work/largest.osc"
three_sines=(sine 55 sine 55.3 sine 54.8 remix -)

echo "Renderer: $renderer"
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GB", $2/1048576}' /proc/meminfo)"
echo "Output folder: $work"
echo

# Default patch: 120 s at 44100 Hz; the median of five runs each.
measure q_default 5 "$renderer" --quiet "${seed[@]}" "$work/q.wav"
# The whole command as a user runs it: the take's loudness measured beside the render, and reported.
measure qr_default 5 "$renderer" "${seed[@]}" "$work/q.wav"
measure q1_default 5 taskset -c 0 "$renderer" --quiet "${seed[@]}" "$work/q.wav"
measure sc_default 5 scsynth -N "$work/default.osc" _ "$work/sc.wav" 44100 WAV float -o 1
measure sox_default 5 sox -r 44100 -n -e floating-point -b 32 "$work/sox.wav" synth 120 \
  "${three_sines[@]}"
numpy_default=skipped
if "$python" -c 'import numpy, soundfile' 2>/dev/null; then
  measure np_default 5 "$python" "$root/bench/reference_drone.py" "$work/np.wav"
  numpy_default=ran
fi

# Largest patch (the median of three runs each): 20 minutes at HALF speed (2400 s) at 96000 Hz,
# 5 layers, all damage on.
measure q_largest 3 "$renderer" --quiet "${seed[@]}" "${largest_sets[@]}" "$work/q.wav"
measure q1_largest 3 taskset -c 0 "$renderer" --quiet "${seed[@]}" "${largest_sets[@]}" \
  "$work/q.wav"
measure q_limited 3 "$renderer" --quiet "${seed[@]}" "${limited_sets[@]}" "$work/q.wav"
measure sc_largest 3 scsynth -N "$work/largest.osc" _ "$work/sc.wav" 96000 WAV float -o 1

printf '%-22s %10s %10s\n' "render" "wall" "memory"
row() { printf '%-22s %9ss %10s\n' "$1" "$2" "$(mb "$3")"; }
row "default" "$WALL_q_default" "$RSS_q_default"
row "default, with report" "$WALL_qr_default" "$RSS_qr_default"
row "default, 1 processor" "$WALL_q1_default" "$RSS_q1_default"
row "default, scsynth" "$WALL_sc_default" "$RSS_sc_default"
row "default, sox" "$WALL_sox_default" "$RSS_sox_default"
[ "$numpy_default" = ran ] && row "default, numpy" "$WALL_np_default" "$RSS_np_default"
row "largest" "$WALL_q_largest" "$RSS_q_largest"
row "largest, 1 processor" "$WALL_q1_largest" "$RSS_q1_largest"
row "largest, limit acting" "$WALL_q_limited" "$RSS_q_limited"
row "largest, scsynth" "$WALL_sc_largest" "$RSS_sc_largest"
echo

r_sc="$(ratio "$WALL_sc_default" "$WALL_q_default")"
r_sox="$(ratio "$WALL_sox_default" "$WALL_q_default")"
r_sc_largest="$(ratio "$WALL_sc_largest" "$WALL_q_largest")"
r_limited="$(ratio "$WALL_q_limited" "$WALL_q_largest")"
largest_mb="$(awk -v k="$RSS_q_largest" 'BEGIN { printf "%.0f", k / 1024 }')"
limited_mb="$(awk -v k="$RSS_q_limited" 'BEGIN { printf "%.0f", k / 1024 }')"
echo "default: ${r_sc}x faster than scsynth (target 2x: $(at_least "$r_sc" 2))"
echo "default: ${r_sox}x faster than sox (target 10x: $(at_least "$r_sox" 10))"
echo "default with its loudness report: $(ratio "$WALL_sc_default" "$WALL_qr_default")x faster" \
     "than scsynth, $(ratio "$WALL_sox_default" "$WALL_qr_default")x faster than sox"
[ "$numpy_default" = ran ] &&
  echo "default: $(ratio "$WALL_np_default" "$WALL_q_default")x faster than numpy"
echo "largest: ${r_sc_largest}x faster than scsynth (target 1.3x: $(at_least "$r_sc_largest" 1.3))"
echo "largest: peak memory ${largest_mb} MB, ${limited_mb} MB with the limit acting" \
     "(target below 256 MB: $(at_most "$(( largest_mb > limited_mb ? largest_mb : limited_mb ))" 255))"
echo "largest, limit acting: ${r_limited}x the time without it (target at most 1.3x:" \
     "$(at_most "$r_limited" 1.3))"
echo "two processors against one: $(ratio "$WALL_q1_default" "$WALL_q_default")x faster (default)," \
     "$(ratio "$WALL_q1_largest" "$WALL_q_largest")x faster (largest)"
