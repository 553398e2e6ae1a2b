#!/usr/bin/env bash
# What the take's sinks cost: the largest patch the panel allows rendered quiet (the file alone),
# with its report line (the loudness, measured by the meter), at full stereo width without and
# with the report, and to a FLAC file with its report; the default patch quiet, with its report
# and to FLAC; scsynth in non-realtime mode and sox beside them (as bench/run_bench.sh runs them:
# three sines of the same length and rate); and the same renders on two processors
# (taskset -c 0,1). With a second build folder, every render runs with both builds in the same
# rounds (BASE: the build before a change), so that a machine whose speed drifts moves both
# alike. The commands run in rounds, each once a round, timed by the shell's own clock; the
# figures are the medians over the rounds.
#
# Targets: the largest patch with its report at most 1.3x its quiet render's time, mono and
# stereo; with its report, in stereo with it and to FLAC at least 1.3x faster than scsynth; the
# default patch with its report at least 2x faster than scsynth; on two processors no slower
# than BASE.
#
# Usage: bench/sinks_bench.sh [BUILD_DIR [BASE_BUILD_DIR]]   (default: $QUORVANE_BUILD_DIR or
# build/). SINKS_BENCH_ROUNDS sets the rounds (default 5). Output files go to a scratch folder
# under $BENCH_DIR (by default /dev/shm, memory-backed, so that the disk is not measured),
# removed at the end.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
base="${2:-}"
rounds="${SINKS_BENCH_ROUNDS:-5}"
python=/usr/bin/python3

[ -x "$build/cli/quorvane-render" ] || cmake --build "$build" --target quorvane-render
for tool in sox scsynth taskset "$python"; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing: $tool (scripts/install-deps test installs it)" >&2
    exit 1
  fi
done

scratch="${BENCH_DIR:-$([ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm ||
  echo "${TMPDIR:-/tmp}")}"
work="$(mktemp -d "$scratch/quorvane-sinks-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# run NAME COMMAND...: runs it once and appends its wall time in seconds to WALLS_<NAME>.
run() {
  local name="$1"; shift
  local start end walls
  start="$EPOCHREALTIME"
  if ! "$@" >"$work/$name.out" 2>&1 </dev/null; then
    echo "$name failed:" >&2; cat "$work/$name.out" >&2; exit 1
  fi
  end="$EPOCHREALTIME"
  rm -f "$work"/*.wav "$work"/*.flac
  walls="WALLS_$name"
  printf -v "$walls" '%s %s' "${!walls:-}" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')"
}
median() {
  tr ' ' '\n' | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
wall() { local walls="WALLS_$1"; printf '%s' "${!walls}" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
at_least() { awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t ? "met" : "MISSED") }'; }
at_most() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }

largest=(--seed 7 --set duration_minutes=20 --set 'tape_speed_switch="HALF"'
         --set 'sample_rate_switch="96000"' --set num_layers=5 --set saturation=5
         --set 'bit_depth="12"' --set dropouts=5)
default=(--seed 1)
"$python" "$root/bench/scsynth_score.py" 120 "$work/default.osc"
"$python" "$root/bench/scsynth_score.py" 2400 "$work/largest.osc"

# renders TAG RENDERER: one round of every render of one build.
renders() {
  local tag="$1" r="$2" pin=(taskset -c 0,1)
  run "${tag}_lq" "$r" --quiet "${largest[@]}" "$work/l.wav"
  run "${tag}_lr" "$r" "${largest[@]}" "$work/l.wav"
  run "${tag}_sq" "$r" --quiet --stereo 100 "${largest[@]}" "$work/l.wav"
  run "${tag}_sr" "$r" --stereo 100 "${largest[@]}" "$work/l.wav"
  run "${tag}_lf" "$r" "${largest[@]}" "$work/l.flac"
  run "${tag}_dq" "$r" --quiet "${default[@]}" "$work/d.wav"
  run "${tag}_dr" "$r" "${default[@]}" "$work/d.wav"
  run "${tag}_df" "$r" "${default[@]}" "$work/d.flac"
  run "${tag}_2lq" "${pin[@]}" "$r" --quiet "${largest[@]}" "$work/l.wav"
  run "${tag}_2lr" "${pin[@]}" "$r" "${largest[@]}" "$work/l.wav"
  run "${tag}_2sr" "${pin[@]}" "$r" --stereo 100 "${largest[@]}" "$work/l.wav"
  run "${tag}_2lf" "${pin[@]}" "$r" "${largest[@]}" "$work/l.flac"
  run "${tag}_2dr" "${pin[@]}" "$r" "${default[@]}" "$work/d.wav"
}

echo "Renderer: $build/cli/quorvane-render${base:+ (before: $base/cli/quorvane-render)}"
echo "Machine: $(nproc) cores; $rounds rounds"
echo "Output folder: $work"
echo
for ((round = 0; round < rounds; round++)); do
  renders new "$build/cli/quorvane-render"
  [ -n "$base" ] && renders old "$base/cli/quorvane-render"
  run sc_l scsynth -N "$work/largest.osc" _ "$work/sc.wav" 96000 WAV float -o 1
  run sc_d scsynth -N "$work/default.osc" _ "$work/sc.wav" 44100 WAV float -o 1
  run sox_d sox -r 44100 -n -e floating-point -b 32 "$work/sox.wav" synth 120 \
    sine 55 sine 55.3 sine 54.8 remix -
done

if [ -n "$base" ]; then
  printf '%-40s %10s %10s\n' "render (median wall time)" "before" "after"
  row() { printf '%-40s %9.3fs %9.3fs\n' "$1" "$(wall "old_$2")" "$(wall "new_$2")"; }
else
  printf '%-40s %10s\n' "render (median wall time)" "wall"
  row() { printf '%-40s %9.3fs\n' "$1" "$(wall "new_$2")"; }
fi
row "largest, quiet" lq
row "largest, with its report" lr
row "largest stereo, quiet" sq
row "largest stereo, with its report" sr
row "largest to FLAC, with its report" lf
row "default, quiet" dq
row "default, with its report" dr
row "default to FLAC, with its report" df
row "2 cores: largest, quiet" 2lq
row "2 cores: largest, with its report" 2lr
row "2 cores: largest stereo, with its report" 2sr
row "2 cores: largest to FLAC" 2lf
row "2 cores: default, with its report" 2dr
printf '%-40s %9.3fs\n' "scsynth, largest" "$(wall sc_l)"
printf '%-40s %9.3fs\n' "scsynth, default" "$(wall sc_d)"
printf '%-40s %9.3fs\n' "sox, default" "$(wall sox_d)"
echo

m() { wall "new_$1"; }
r_mono="$(ratio "$(m lr)" "$(m lq)")"
r_stereo="$(ratio "$(m sr)" "$(m sq)")"
echo "largest with its report: ${r_mono}x its quiet render" \
     "(target at most 1.3x: $(at_most "$r_mono" 1.3)); stereo ${r_stereo}x ($(at_most "$r_stereo" 1.3))"
for row in lr:"with its report" sr:"stereo, with its report" lf:"to FLAC"; do
  r="$(ratio "$(wall sc_l)" "$(m "${row%%:*}")")"
  echo "largest ${row#*:}: ${r}x faster than scsynth (target 1.3x: $(at_least "$r" 1.3))"
done
r="$(ratio "$(wall sc_d)" "$(m dr)")"
echo "default with its report: ${r}x faster than scsynth (target 2x: $(at_least "$r" 2))," \
     "$(ratio "$(wall sox_d)" "$(m dr)")x faster than sox"
if [ -n "$base" ]; then
  for row in 2lq:"largest, quiet" 2lr:"largest, with its report" \
             2sr:"largest stereo, with its report" 2lf:"largest to FLAC" \
             2dr:"default, with its report"; do
    r="$(ratio "$(wall "old_${row%%:*}")" "$(m "${row%%:*}")")"
    echo "2 cores, ${row#*:}: ${r}x as fast as before (target at least 1: $(at_least "$r" 1))"
  done
fi
