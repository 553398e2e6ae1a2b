#!/usr/bin/env bash
# Ardour 7 as a user's DAW, headless: ardour7-lua makes a session on the "None (Dummy)" backend
# with a bus holding the plugin, sets its controls and exports the take as 32-bit float, which
# must be quorvane-render's take for the same card, seed, ends and width, sample for sample; then
# ardour7-export exports the saved session again, to the same samples. With a control automated
# to step while the take plays, both exports are the first take up to the step's frame, then after
# the crossfade the changed take, and the same file twice: an export does not depend on when the
# plugin's worker finishes.
#
# Debian's Ardour 7.3 tools sometimes crash while closing, after every file is written: each run
# is judged by the files it left, and tried again (three times at most) when they are not there.
#
# ardour_test.sh CASE RENDER TAKE_COMPARE LV2_DIR SCRIPT_DIR
set -euo pipefail
case_name=$1
render=$2
compare=$3
lv2_dir=$(cd "$4" && pwd)
here=$5
uri=https://quorvane.org/lv2/quorvane
source "$(dirname "$0")/host_run.sh"
# Ardour 7.3 hangs at start with the sanitizers' runtimes loaded first: a sanitized build leaves
# it to the plain one (the sanitized plugin runs in lilv's host, lv2file and jalv there).
if [ -n "${QUORVANE_HOST_PRELOAD:-}" ]; then
  echo "skipped: Ardour does not start with the sanitizers' runtimes loaded"
  exit 77
fi

# case | host rate | block | controls (symbol=value) | automation (symbol:frame:from:to) |
# quorvane-render's options for the same take (before any step)
rows=(
  "default|44100|1024|seed=1 duration_minutes=1||--seed 1 --set duration_minutes=1"
  "automation|22050|1024|seed=2 duration_minutes=1|base_frequency:100000:55:110|--seed 2 --set duration_minutes=1 --set sample_rate_switch=22050"
  "controls|22050|64|seed=5 duration_minutes=1 base_frequency=110 num_layers=4 saturation=3 dropouts=4 harmonics_switch=2 stereo_width=60 loop=2 fade_in=0.5 fade_out=1||--seed 5 --set duration_minutes=1 --set base_frequency=110 --set num_layers=4 --set saturation=3 --set dropouts=4 --set harmonics_switch=HIGH --set sample_rate_switch=22050 --stereo 60 --loop 2 --fade-in 0.5 --fade-out 1"
)
row=""
for r in "${rows[@]}"; do [ "${r%%|*}" = "$case_name" ] && row=$r; done
[ -n "$row" ] || { echo "no case $case_name" >&2; exit 2; }
IFS='|' read -r _ rate block controls automation options <<<"$row"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-ardour-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Ardour keeps its configuration here, not in the user's.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export LV2_PATH=$lv2_dir:/usr/lib/lv2
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7/export"
# The stock WAV preset is 16-bit with dither; this one uses the shipped 32-bit float format.
preset_id=5f0b6c2e-9a4d-4c1e-8f3a-2b7d9e6a1c40
cat >"$XDG_CONFIG_HOME/ardour7/export/quorvane-float.preset" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset_id" name="Quorvane float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
XML

# The take as quorvane-render writes it.
read -r -a render_options <<<"$options"
"$render" --quiet "${render_options[@]}" "$work/take.wav" </dev/null
frames=$("$compare" --frames "$work/take.wav")
if [ -n "$automation" ]; then
  IFS=: read -r step_symbol step_frame _ step_to <<<"$automation"
  "$render" --quiet "${render_options[@]}" --set "$step_symbol=$step_to" "$work/after.wav" </dev/null
fi

# Ardour numbers a plugin's controls in port order, from 0: a symbol's number is its port's index
# less the first control port's.
declare -A number
first=""
while read -r index symbol; do
  [ -n "$first" ] || first=$index
  number[$symbol]=$((index - first))
done < <(lv2info "$uri" | awk '/^\tPort [0-9]+:/ { sub(":", "", $2); port = $2 }
  /ControlPort/ { control = port } /Symbol:/ && control == port { print port, $2 }')
ardour_controls=""
for c in $controls; do
  symbol=${c%%=*}
  [ -n "${number[$symbol]:-}" ] || { echo "no control $symbol" >&2; exit 1; }
  ardour_controls+="${number[$symbol]}=${c#*=} "
done

ardour_automation=""
if [ -n "$automation" ]; then
  ardour_automation="${number[$step_symbol]}:${automation#*:}"
  automation_port=$((number[$step_symbol] + first))
fi

# A run counts once the file it writes holds the take (or, with a step, both takes).
judge() {
  [ -s "$1" ] || return 1
  if [ -z "$automation" ]; then
    "$compare" "$work/take.wav" "$1" "$frames" >"$work/verdict" 2>&1
  else
    "$compare" --heard "$work/take.wav" "$work/after.wav" "$1" >"$work/verdict" 2>&1 &&
      grep -q "from its frame 0 for $step_frame frames" "$work/verdict"
  fi
}
tries=3
made=""
for try in $(seq "$tries"); do
  rm -rf "$work/session" "$work/export"
  QV_DIR=$work/session QV_NAME=drone QV_RATE=$rate QV_BLOCK=$block QV_FRAMES=$frames \
    QV_CONTROLS=$ardour_controls QV_URI=$uri QV_PRESET=$preset_id \
    QV_AUTOMATION=$ardour_automation QV_AUTOMATION_PORT=${automation_port:-0} \
    QV_EXPORT_FOLDER=$work/export QV_EXPORT_NAME=first \
    host timeout -k 10 120 ardour7-lua "$here/ardour_session.lua" >"$work/lua.log" 2>&1 </dev/null || true
  if grep -qx saved "$work/lua.log" && judge "$work/export/first.wav"; then made=yes; break; fi
  echo "ardour7-lua, try $try of $tries: $(cat "$work/verdict" 2>/dev/null || tail -n 3 "$work/lua.log")"
done
[ -n "$made" ] || { echo "FAIL: no Ardour export held the take"; tail -n 20 "$work/lua.log"; exit 1; }
echo "Ardour's export at $rate Hz, $block-frame cycles: $(cat "$work/verdict")"

# The saved session's range becomes the session range that ardour7-export exports.
sed -i 's/name="range1" start="a0" end="\(a[0-9]*\)" flags="IsRangeMarker"/name="session" start="a0" end="\1" flags="IsSessionRange"/' \
  "$work/session/drone.ardour"
grep -q IsSessionRange "$work/session/drone.ardour" || { echo "FAIL: the saved session has no range"; exit 1; }
made=""
for try in $(seq "$tries"); do
  rm -f "$work/again.wav"
  host timeout -k 10 120 ardour7-export -b float -o "$work/again.wav" "$work/session" drone \
    >"$work/export.log" 2>&1 </dev/null || true
  if judge "$work/again.wav"; then made=yes; break; fi
  echo "ardour7-export, try $try of $tries: $(cat "$work/verdict" 2>/dev/null || tail -n 3 "$work/export.log")"
done
[ -n "$made" ] || { echo "FAIL: the saved session did not export the take again"; tail -n 20 "$work/export.log"; exit 1; }
echo "ardour7-export of the saved session: $(cat "$work/verdict")"
if [ -n "$automation" ]; then
  same=$("$compare" "$work/export/first.wav" "$work/again.wav") ||
    { echo "FAIL: the two exports differ: $same"; exit 1; }
  echo "the two exports: $same"
fi
