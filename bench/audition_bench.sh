#!/usr/bin/env bash
# How soon audition starts (default and largest patch), how soon a change while it plays is in the
# stream, and how soon the largest take's picture is there, against their targets, on the test
# sound server (a private PulseAudio null sink).
# Usage: bench/audition_bench.sh [BUILD_DIR]   (default: $QUORVANE_BUILD_DIR or build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
cmake --build "$build" --target audition_bench
server="$(mktemp -u "${TMPDIR:-/tmp}/quorvane-sound-XXXXXX")"
trap '"$root/scripts/test-sound-server" stop "$server"' EXIT
eval "$("$root/scripts/test-sound-server" start "$server")"
"$build/bench/audition_bench"
