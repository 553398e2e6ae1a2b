#!/usr/bin/env bash
# The bundle as a host finds it once installed: cmake --install puts it under the prefix's
# lib/lv2; lv2_validate passes its .ttl against the installed LV2 vocabularies; lv2ls lists the plugin
# and lv2info its presets (the shipped cards, by title) and ports; the shared object exports
# lv2_descriptor alone.
#
# bundle_test.sh CMAKE BUILD PRESETS_FOLDER
set -euo pipefail
cmake=$1
build=$2
presets=$3
uri=https://quorvane.org/lv2/quorvane

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr/local >/dev/null
bundle=$stage/usr/local/lib/lv2/quorvane.lv2
export LV2_PATH=$stage/usr/local/lib/lv2:/usr/lib/lv2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

validation=$(lv2_validate "$bundle"/*.ttl 2>&1) || fail "lv2_validate: $validation"
grep -q "Found 0 errors" <<<"$validation" || fail "lv2_validate: $validation"
echo "lv2_validate: $(tail -n 1 <<<"$validation")"

lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
info=$(lv2info "$uri") || fail "lv2info does not know $uri"
bundle_line=$(grep -m1 'Bundle:' <<<"$info")
[[ "$bundle_line" == *"$bundle/"* ]] || fail "lv2info found another bundle: $bundle_line"

# Every shipped card is a preset, by the title the panel's menu gives it.
listed=$(awk '/^\tPresets:/ { on = 1; next } on && /^\t +[^ ]/ { sub(/^\t +/, ""); print; next }
  on { exit }' <<<"$info" | sort)
wanted=$(for card in "$presets"/*.patchcard.json; do
  name=${card##*/}; name=${name%.patchcard.json}; name=${name//-/ }; echo "${name^}"
done | sort)
[ "$listed" = "$wanted" ] || fail "presets differ (- shipped, + listed): $(diff <(echo "$wanted") <(echo "$listed"))"
echo "lv2info lists $(wc -l <<<"$listed") presets"

# Two outputs, the atom ports, one control per patch key and the take's values.
symbols=$(awk '/Symbol:/ { print $2 }' <<<"$info" | tr '\n' ' ')
echo "ports: $symbols"
for s in left right control notify base_frequency duration_minutes num_layers layer_detune layer_amp \
  drift_amount osc_amount glitch_chance glitch_amount random_drift saturation dropouts \
  osc_rate_switch fm_rate_switch harmonics_switch tape_speed_switch sample_rate_switch bit_depth \
  seed fade_in fade_out loop stereo_width repeat_loop freewheel; do
  grep -qw "$s" <<<"$symbols" || fail "no port $s"
done

exports=$(nm -D --defined-only "$bundle/quorvane.so" | awk '{ print $3 }')
[ "$exports" = lv2_descriptor ] || fail "the shared object exports more than lv2_descriptor: $exports"
echo "exports: $exports"
exit "$failed"
