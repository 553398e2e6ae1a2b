#!/usr/bin/env bash
# FLAC takes: their size against the WAV take, and what a FLAC render costs against rendering the
# WAV take and then encoding it with the `flac` tool at its default level (the way a user would
# get a FLAC file without the renderer's own). The default patch is rendered at 24 bits (its
# default bit crush is float, which a FLAC take holds at 24 bits too), the largest patch the panel
# allows at its 16 bits (bit crush 12). Each command runs under hyperfine, which reports its
# median; each comparison runs once on all processors and once on one (taskset -c 0), where no
# processor is free for the encoder while the drone is made.
#
# Targets: the default patch's 24-bit FLAC take at most 65 % of its WAV take; a FLAC render no
# slower than the WAV render and `flac` together, on one processor, and faster on all of them.
#
# Usage: bench/flac_bench.sh [BUILD_DIR]   (default: $QUORVANE_BUILD_DIR or build/)
# FLAC_BENCH_RUNS sets the runs of each default-patch command (default 15; the largest patch gets
# a fifth of them, at least 3). Output files go to a scratch folder under $BENCH_DIR (by default
# /dev/shm, memory-backed, so that the disk is not measured), removed at the end.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
renderer="$build/cli/quorvane-render"
runs="${FLAC_BENCH_RUNS:-15}"
largest_runs=$(( runs / 5 > 3 ? runs / 5 : 3 ))

if [ ! -x "$renderer" ]; then
  cmake --build "$build" --target quorvane-render
fi
for tool in hyperfine flac taskset python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing: $tool (scripts/install-deps test installs it)" >&2
    exit 1
  fi
done

scratch="${BENCH_DIR:-$([ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")}"
work="$(mktemp -d "$scratch/quorvane-flac-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

seed=(--seed 1)
default_sets=(--set 'bit_depth="24"')
largest_sets=(--set duration_minutes=20 --set 'tape_speed_switch="HALF"'
              --set 'sample_rate_switch="96000"' --set num_layers=5 --set saturation=5
              --set 'bit_depth="12"' --set dropouts=5)

# A command line as one word for hyperfine, each argument quoted for its shell.
quoted() { printf '%q ' "$@"; }

# bench NAME RUNS COMMAND...: the median wall time of COMMAND over RUNS runs (after one warm-up),
# in MEDIAN_<NAME>, in seconds.
bench() {
  local name="$1" count="$2"; shift 2
  hyperfine --shell bash --style none --warmup 1 --runs "$count" --export-json "$work/$name.json" \
    "$(quoted "$@")" >"$work/$name.out" 2>&1 || { cat "$work/$name.out" >&2; exit 1; }
  printf -v "MEDIAN_$name" '%s' "$(python3 -c '
import json, sys
print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/$name.json")"
}
median() { local m="MEDIAN_$1"; printf '%s' "${!m}"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
at_most() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }
below() { awk -v r="$1" -v t="$2" 'BEGIN { print (r < t ? "met" : "MISSED") }'; }

echo "Renderer: $renderer"
echo "Machine: $(nproc) cores; flac $(flac --version | awk '{ print $2 }')"
echo "Output folder: $work"
echo

# Sizes: the renderer's FLAC take against its WAV take, and what `flac` makes of the WAV take.
"$renderer" --quiet "${seed[@]}" "${default_sets[@]}" "$work/size.wav"
"$renderer" --quiet "${seed[@]}" "${default_sets[@]}" "$work/size.flac"
flac --silent --force "$work/size.wav" -o "$work/size-tool.flac" 2>/dev/null
wav_bytes="$(stat -c %s "$work/size.wav")"
flac_bytes="$(stat -c %s "$work/size.flac")"
tool_bytes="$(stat -c %s "$work/size-tool.flac")"
size_share="$(awk -v a="$flac_bytes" -v b="$wav_bytes" 'BEGIN { printf "%.1f", 100 * a / b }')"
tool_share="$(awk -v a="$tool_bytes" -v b="$wav_bytes" 'BEGIN { printf "%.1f", 100 * a / b }')"

# compare NAME RUNS PIN SETS...: the WAV render, the FLAC render, and the WAV render followed by
# `flac`, each as one command (PIN: a taskset prefix or nothing).
compare() {
  local name="$1" count="$2" pin="$3"; shift 3
  local wav="$work/$name.wav" out="$work/$name.flac"
  local render=($pin "$renderer" --quiet "${seed[@]}" "$@")
  bench "${name}_wav" "$count" "${render[@]}" "$wav"
  bench "${name}_flac" "$count" "${render[@]}" "$out"
  local encode=($pin flac --silent --force "$wav" -o "$out")
  bench "${name}_then" "$count" bash -c \
    "$(quoted "${render[@]}" "$wav") && $(quoted "${encode[@]}") 2>/dev/null"
  rm -f "$wav" "$out"
}
compare default "$runs" "" "${default_sets[@]}"
compare default1 "$runs" "taskset -c 0" "${default_sets[@]}"
compare largest "$largest_runs" "" "${largest_sets[@]}"
compare largest1 "$largest_runs" "taskset -c 0" "${largest_sets[@]}"

printf '%-24s %10s %10s %14s %12s\n' "patch" "WAV" "FLAC" "WAV, then flac" "FLAC / that"
row() {
  printf '%-24s %9.3fs %9.3fs %13.3fs %12s\n' "$1" "$(median "$2_wav")" "$(median "$2_flac")" \
    "$(median "$2_then")" "$(ratio "$(median "$2_flac")" "$(median "$2_then")")"
}
row "default, 24-bit" default
row "default, 1 processor" default1
row "largest, 16-bit" largest
row "largest, 1 processor" largest1
echo
echo "default 24-bit take: WAV $wav_bytes bytes, FLAC $flac_bytes bytes (${size_share} %;" \
     "target at most 65 %: $(at_most "$size_share" 65)); the flac tool makes ${tool_share} %"
for patch in default largest; do
  all="$(ratio "$(median "${patch}_flac")" "$(median "${patch}_then")")"
  one="$(ratio "$(median "${patch}1_flac")" "$(median "${patch}1_then")")"
  echo "$patch: a FLAC render costs ${all}x the WAV render and flac on all processors" \
       "(target below 1: $(below "$all" 1)), ${one}x on one (target at most 1: $(at_most "$one" 1))"
done
