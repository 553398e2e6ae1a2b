#!/usr/bin/env bash
# Stereo takes against mono ones: the same patch and seed rendered mono and at full width, in
# pairs run in turn (mono, then stereo, PAIRS times), as whole processes writing their WAV takes,
# without and with the report line (whose meter measures both sides). Each pair gives a ratio of CPU time
# (user + system), of wall time and of peak memory (the kernel's account of the process); the script prints the median
# of each. The default patch and the largest patch the panel allows (20 minutes at HALF speed,
# 96 kHz, 5 layers, saturation, crush 12, dropouts).
#
# Targets: a stereo render costs at most 1.4 times the CPU of the mono one and at most twice
# its memory, for both patches.
#
# Usage: bench/stereo_bench.sh [BUILD_DIR]   (default: $QUORVANE_BUILD_DIR or build/)
# STEREO_BENCH_PAIRS sets the default patch's pairs (default 10; the largest gets a third of
# them, at least 3). Output files go to a scratch folder under $BENCH_DIR (by default /dev/shm,
# memory-backed, so that the disk is not measured), removed at the end.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
renderer="$build/cli/quorvane-render"
pairs="${STEREO_BENCH_PAIRS:-10}"
largest_pairs=$(( pairs / 3 > 3 ? pairs / 3 : 3 ))

if [ ! -x "$renderer" ]; then
  cmake --build "$build" --target quorvane-render
fi
for tool in python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing: $tool (scripts/install-deps installs it)" >&2
    exit 1
  fi
done

scratch="${BENCH_DIR:-$([ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")}"
work="$(mktemp -d "$scratch/quorvane-stereo-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

default_sets=(--seed 5)
largest_sets=(--seed 5 --set duration_minutes=20 --set 'tape_speed_switch="HALF"'
              --set 'sample_rate_switch="96000"' --set num_layers=5 --set saturation=5
              --set 'bit_depth="12"' --set dropouts=5)

# measure OUT ARGS...: one render; appends "cpu wall kib" to OUT, read from the kernel's own
# account of the child (microseconds; /usr/bin/time rounds to 10 ms, as long as the default
# patch's whole render takes).
measure() {
  local out="$1"; shift
  python3 - "$out" "$renderer" "$@" "$work/take.wav" <<'PY'
import os, subprocess, sys, time
out, command = sys.argv[1], sys.argv[2:]
start = time.perf_counter()
child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
wall = time.perf_counter() - start
if status != 0:
    sys.exit("render failed: " + " ".join(command))
with open(out, "a") as f:
    f.write(f"{usage.ru_utime + usage.ru_stime:.6f} {wall:.6f} {usage.ru_maxrss}\n")
PY
  rm -f "$work/take.wav"
}

# compare NAME PAIRS ARGS...: PAIRS pairs of mono and stereo renders, and the medians of their
# ratios.
compare() {
  local name="$1" count="$2"; shift 2
  : >"$work/mono"; : >"$work/stereo"
  measure "$work/mono" "$@"  # warm-up, not counted
  : >"$work/mono"
  for _ in $(seq "$count"); do
    measure "$work/mono" "$@"
    measure "$work/stereo" --stereo 100 "$@"
  done
  python3 - "$name" "$work/mono" "$work/stereo" <<'PY'
import statistics, sys
name, mono, stereo = sys.argv[1], sys.argv[2], sys.argv[3]
m = [list(map(float, l.split())) for l in open(mono)]
s = [list(map(float, l.split())) for l in open(stereo)]
ratio = lambda k: statistics.median(b[k] / a[k] for a, b in zip(m, s))
print(f"{name}: {len(m)} pairs, mono median CPU {statistics.median(a[0] for a in m):.2f} s, "
      f"wall {statistics.median(a[1] for a in m):.2f} s, memory {statistics.median(a[2] for a in m) / 1024:.0f} MiB")
print(f"  stereo / mono: CPU {ratio(0):.2f}x (target 1.4x), wall {ratio(1):.2f}x, "
      f"memory {ratio(2):.2f}x (target 2x)")
PY
}

# The render itself (--quiet, as bench/run_bench.sh times renders), then as a user runs it, with
# the loudness measured for the report line: the meter filters both channels of a frame at once,
# on the cores the render leaves.
compare "default patch" "$pairs" --quiet "${default_sets[@]}"
compare "largest patch" "$largest_pairs" --quiet "${largest_sets[@]}"
compare "default patch, with its report" "$pairs" "${default_sets[@]}"
compare "largest patch, with its report" "$largest_pairs" "${largest_sets[@]}"
