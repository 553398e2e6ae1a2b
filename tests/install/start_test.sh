#!/usr/bin/env bash
# The panel program and scripts/start without a display, and the answers that need none. Every
# case runs with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed unless it sets them.
set -uo pipefail
quorvane=$1
start=$2
version=$3

no_display="quorvane: no display to open the window on: set DISPLAY, or use quorvane-render for\
 headless renders"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
# check NAME STATUS STDOUT-PATTERN STDERR-PATTERN [VAR=VALUE...] -- COMMAND...
# The patterns are grep -x patterns for the whole of each output (an empty one: no output).
check() {
  local name=$1 status=$2 out_pattern=$3 err_pattern=$4
  shift 4
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${vars[@]}" "$@" \
    >"$scratch/out" 2>"$scratch/err" </dev/null
  local got=$?
  local why=()
  [ "$got" = "$status" ] || why+=("status $got, not $status")
  matches "$scratch/out" "$out_pattern" || why+=("stdout: $(cat "$scratch/out")")
  matches "$scratch/err" "$err_pattern" || why+=("stderr: $(cat "$scratch/err")")
  if [ ${#why[@]} -gt 0 ]; then
    printf 'FAIL: %s\n' "$name" "${why[@]}" >&2
    failed=1
  fi
}
matches() {
  if [ -z "$2" ]; then [ ! -s "$1" ]; else [ -s "$1" ] && tr '\n' '\r' <"$1" | grep -qx "$2"; fi
}

check "version without a display" 0 "quorvane $version"$'\r' "" -- "$quorvane" --version
check "short version" 0 "quorvane $version"$'\r' "" -- "$quorvane" -v
check "help without a display" 0 "Usage: quorvane \[OPTION\]\.\.\. \[CARD\]"$'\r'".*" "" \
  -- "$quorvane" --help
check "no display named" 1 "" "$no_display"$'\r' -- "$quorvane"
check "no display named, with a card" 1 "" "$no_display"$'\r' -- "$quorvane" some.patchcard.json
# Qt's own words on why it could not connect come first; its abort does not.
check "display that does not answer" 1 "" ".*$no_display"$'\r' DISPLAY=:31999 -- "$quorvane"
check "unknown option" 2 "" ".*quorvane: Unknown option 'bogus'\..*" QT_QPA_PLATFORM=offscreen \
  -- "$quorvane" --bogus
check "two cards" 2 "" ".*quorvane: Give at most one patch card\..*" QT_QPA_PLATFORM=offscreen \
  -- "$quorvane" a.patchcard.json b.patchcard.json

# The script says so before it installs or builds anything.
check "start script without a display" 1 "" "$no_display"$'\r' \
  QUORVANE_BUILD_DIR="$scratch/build" -- "$start"
[ ! -e "$scratch/build" ] || { echo "FAIL: the start script began a build" >&2; failed=1; }
exit $failed
