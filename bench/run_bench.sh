#!/usr/bin/env bash
# Renders the default patch and the largest patch the panel allows with the headless renderer,
# beside scsynth in non-realtime mode and sox (three plain sines of the same length at the same rate,
# 32-bit float output), and the plain numpy rendering (reference_drone.py) of the default patch when
# numpy is there. Reports wall time and peak memory (/usr/bin/time -v, in a run of its own) side by
# side, the ratios against the targets, the largest patch with the peak limit acting, and one
# processor against two. The commands run in rounds, each command once a round, and every ratio is
# the median of the ratios within the rounds.
#
# Usage: bench/run_bench.sh [BUILD_DIR]   (default: $QUORVANE_BUILD_DIR or build/)
# Output files go to a scratch folder under $BENCH_DIR, removed at the end. By default that is
# /dev/shm (memory-backed) when there is one: on a virtual disk that discards freed blocks, writing
# a few hundred MB right after deleting the last run's file can take seconds, which would measure
# the disk rather than the renderers. Every tool writes to the same place.
set -euo pipefail
export LC_ALL=C  # a point in the shell's clock readings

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

# run NAME COMMAND...: runs it once and appends its wall time in seconds to WALLS_<NAME>. Timed by
# the shell's own clock, so that no helper process's start-up counts against a short render.
run() {
  local name="$1"; shift
  local start end walls
  start="$EPOCHREALTIME"
  if ! "$@" >"$work/$name.out" 2>&1; then
    echo "$name failed:" >&2; cat "$work/$name.out" >&2; exit 1
  fi
  end="$EPOCHREALTIME"
  rm -f "$work"/*.wav
  walls="WALLS_$name"
  printf -v "$walls" '%s %s' "${!walls:-}" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')"
}

# peak NAME COMMAND...: RSS_<NAME>, the peak resident set in KB of one more run, under
# /usr/bin/time -v (not timed).
peak() {
  local name="$1"; shift
  if ! /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" 2>&1; then
    echo "$name failed:" >&2; cat "$work/$name.out" >&2; exit 1
  fi
  rm -f "$work"/*.wav
  printf -v "RSS_$name" '%s' "$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$name.time")"
}

median() { tr ' ' '\n' | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# wall NAME: the median of NAME's runs.
wall() { local walls="WALLS_$1"; printf '%s' "${!walls}" | median; }
# paired A B: the median over the rounds of A's time over B's in the same round. The commands of
# a round run one after another, so a machine that speeds up or slows down during the benchmark
# moves both sides of each ratio alike.
paired() {
  local a="WALLS_$1" b="WALLS_$2"
  paste <(printf '%s' "${!a}" | tr ' ' '\n' | awk 'NF') <(printf '%s' "${!b}" | tr ' ' '\n' | awk 'NF') |
    awk '{ printf "%.6f ", ($2 > 0 ? $1 / $2 : 0) }' | median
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

# Default patch: 120 s at 44100 Hz, in seven rounds; each round runs every command once.
peak q_default "$renderer" --quiet "${seed[@]}" "$work/q.wav"
peak qr_default "$renderer" "${seed[@]}" "$work/q.wav"
peak q1_default taskset -c 0 "$renderer" --quiet "${seed[@]}" "$work/q.wav"
peak sc_default scsynth -N "$work/default.osc" _ "$work/sc.wav" 44100 WAV float -o 1
peak sox_default sox -r 44100 -n -e floating-point -b 32 "$work/sox.wav" synth 120 \
  "${three_sines[@]}"
for ((round = 0; round < 7; round++)); do
  run q_default "$renderer" --quiet "${seed[@]}" "$work/q.wav"
  run sc_default scsynth -N "$work/default.osc" _ "$work/sc.wav" 44100 WAV float -o 1
  run sox_default sox -r 44100 -n -e floating-point -b 32 "$work/sox.wav" synth 120 \
    "${three_sines[@]}"
  # The whole command as a user runs it: the take's loudness measured beside the render, and
  # reported.
  run qr_default "$renderer" "${seed[@]}" "$work/q.wav"
  run q1_default taskset -c 0 "$renderer" --quiet "${seed[@]}" "$work/q.wav"
done
numpy_default=skipped
if "$python" -c 'import numpy, soundfile' 2>/dev/null; then
  peak np_default "$python" "$root/bench/reference_drone.py" "$work/np.wav"
  for ((round = 0; round < 3; round++)); do
    run q_numpy "$renderer" --quiet "${seed[@]}" "$work/q.wav"
    run np_default "$python" "$root/bench/reference_drone.py" "$work/np.wav"
  done
  numpy_default=ran
fi

# Largest patch, in three rounds: 20 minutes at HALF speed (2400 s) at 96000 Hz, 5 layers, all
# damage on.
peak q_largest "$renderer" --quiet "${seed[@]}" "${largest_sets[@]}" "$work/q.wav"
peak q1_largest taskset -c 0 "$renderer" --quiet "${seed[@]}" "${largest_sets[@]}" "$work/q.wav"
peak q_limited "$renderer" --quiet "${seed[@]}" "${limited_sets[@]}" "$work/q.wav"
peak sc_largest scsynth -N "$work/largest.osc" _ "$work/sc.wav" 96000 WAV float -o 1
for ((round = 0; round < 3; round++)); do
  run q_largest "$renderer" --quiet "${seed[@]}" "${largest_sets[@]}" "$work/q.wav"
  run sc_largest scsynth -N "$work/largest.osc" _ "$work/sc.wav" 96000 WAV float -o 1
  run q_limited "$renderer" --quiet "${seed[@]}" "${limited_sets[@]}" "$work/q.wav"
  run q1_largest taskset -c 0 "$renderer" --quiet "${seed[@]}" "${largest_sets[@]}" "$work/q.wav"
done

printf '%-22s %10s %10s\n' "render" "wall" "memory"
row() { printf '%-22s %9.3fs %10s\n' "$1" "$(wall "$2")" "$(mb "$3")"; }
row "default" q_default "$RSS_q_default"
row "default, with report" qr_default "$RSS_qr_default"
row "default, 1 processor" q1_default "$RSS_q1_default"
row "default, scsynth" sc_default "$RSS_sc_default"
row "default, sox" sox_default "$RSS_sox_default"
[ "$numpy_default" = ran ] && row "default, numpy" np_default "$RSS_np_default"
row "largest" q_largest "$RSS_q_largest"
row "largest, 1 processor" q1_largest "$RSS_q1_largest"
row "largest, limit acting" q_limited "$RSS_q_limited"
row "largest, scsynth" sc_largest "$RSS_sc_largest"
echo
echo "Ratios: the median over the rounds of the two commands' times in the same round."

r_sc="$(ratio "$(paired sc_default q_default)" 1)"
r_sox="$(ratio "$(paired sox_default q_default)" 1)"
r_sc_largest="$(ratio "$(paired sc_largest q_largest)" 1)"
r_limited="$(ratio "$(paired q_limited q_largest)" 1)"
largest_mb="$(awk -v k="$RSS_q_largest" 'BEGIN { printf "%.0f", k / 1024 }')"
limited_mb="$(awk -v k="$RSS_q_limited" 'BEGIN { printf "%.0f", k / 1024 }')"
echo "default: ${r_sc}x faster than scsynth (target 2x: $(at_least "$r_sc" 2))"
echo "default: ${r_sox}x faster than sox (target 10x: $(at_least "$r_sox" 10))"
echo "default with its loudness report: $(ratio "$(paired sc_default qr_default)" 1)x faster" \
     "than scsynth, $(ratio "$(paired sox_default qr_default)" 1)x faster than sox"
[ "$numpy_default" = ran ] &&
  echo "default: $(ratio "$(paired np_default q_numpy)" 1)x faster than numpy"
echo "largest: ${r_sc_largest}x faster than scsynth (target 1.3x: $(at_least "$r_sc_largest" 1.3))"
echo "largest: peak memory ${largest_mb} MB, ${limited_mb} MB with the limit acting" \
     "(target below 256 MB: $(at_most "$(( largest_mb > limited_mb ? largest_mb : limited_mb ))" 255))"
echo "largest, limit acting: ${r_limited}x the time without it (target at most 1.3x:" \
     "$(at_most "$r_limited" 1.3))"
echo "two processors against one: $(ratio "$(paired q1_default q_default)" 1)x faster (default)," \
     "$(ratio "$(paired q1_largest q_largest)" 1)x faster (largest)"
