#!/usr/bin/env bash
# lv2file, an offline host, renders the plugin at every block size asked for; each output must be
# quorvane-render's 32-bit float take for the same card, seed, ends and width, sample for sample.
# lv2file sends no transport: the plugin plays from frame 0, as a rolling transport would. A
# silent input sets the length and the rate.
#
# lv2file_test.sh CASE RENDER TAKE_COMPARE LV2_DIR BLOCK...
set -euo pipefail
case_name=$1
render=$2
compare=$3
lv2_dir=$(cd "$4" && pwd)
shift 4
blocks=("$@")
uri=https://quorvane.org/lv2/quorvane
source "$(dirname "$0")/host_run.sh"
export LV2_PATH=$lv2_dir:/usr/lib/lv2

# case | rate | preset | lv2file's port values | quorvane-render's options for the same take
rows=(
  "default|44100||-p duration_minutes:1|--seed 1 --set duration_minutes=1"
  "preset-stereo-loop|22050|Widening siren|-p duration_minutes:1 -p seed:7 -p stereo_width:100 -p loop:3 -p fade_in:0.5 -p fade_out:1|--preset widening-siren --seed 7 --set duration_minutes=1 --set sample_rate_switch=22050 --stereo 100 --loop 3 --fade-in 0.5 --fade-out 1"
  "patch-48000|48000||-p duration_minutes:1 -p seed:3 -p sample_rate_switch:48000 -p base_frequency:110 -p num_layers:3|--seed 3 --set duration_minutes=1 --set sample_rate_switch=48000 --set base_frequency=110 --set num_layers=3"
)
row=""
for r in "${rows[@]}"; do [ "${r%%|*}" = "$case_name" ] && row=$r; done
[ -n "$row" ] || { echo "no case $case_name" >&2; exit 2; }
IFS='|' read -r _ rate preset host_options render_options <<<"$row"
read -r -a host_args <<<"$host_options"
[ -z "$preset" ] || host_args=(-P "$preset" "${host_args[@]}")
read -r -a render_args <<<"$render_options"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-lv2file-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$render" --quiet "${render_args[@]}" "$work/take.wav" </dev/null
frames=$("$compare" --frames "$work/take.wav")
sox -r "$rate" -n -r "$rate" -c 1 -b 32 -e floating-point "$work/silence.wav" trim 0s "${frames}s"

failed=0
for block in "${blocks[@]}"; do
  rm -f "$work/out.wav"
  host lv2file -b "$block" -i "$work/silence.wav" -o "$work/out.wav" "${host_args[@]}" "$uri" \
    >"$work/lv2file.log" 2>&1 </dev/null || { cat "$work/lv2file.log"; failed=1; continue; }
  if verdict=$("$compare" "$work/take.wav" "$work/out.wav"); then
    echo "$case_name, $block-frame blocks: $verdict"
  else
    echo "FAIL: $case_name, $block-frame blocks: $verdict"
    failed=1
  fi
done
exit "$failed"
