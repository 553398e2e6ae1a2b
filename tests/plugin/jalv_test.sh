#!/usr/bin/env bash
# jalv, live, on a JACK server of the test's own (the dummy driver at 48 kHz, 1024-frame
# periods): the transport rolls, jack_capture records the plugin's outputs, and a control
# changed through jalv's console is heard: the capture is the first take at the frames the
# transport plays, then, after a crossfade, the changed take at the same frames.
#
# jalv_test.sh RENDER TAKE_COMPARE LV2_DIR
set -euo pipefail
render=$1
compare=$2
lv2_dir=$(cd "$3" && pwd)
uri=https://quorvane.org/lv2/quorvane
source "$(dirname "$0")/host_run.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-jalv-XXXXXX")
server=quorvane-test-$$
client=quorvane-$$
pids=()
stop_all() {
  exec 3>&- || true
  # The clients before their server, each gone before the next.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "${pids[$i]}" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_all EXIT
export JACK_DEFAULT_SERVER=$server LV2_PATH=$lv2_dir:/usr/lib/lv2 HOME=$work
# Each waits for what it needs, a bounded number of times.
wait_for() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}

for f in 55 440; do
  "$render" --quiet --seed 1 --set duration_minutes=1 --set sample_rate_switch=48000 \
    --set base_frequency=$f "$work/take-$f.wav" </dev/null
done

jackd -n "$server" -r -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 </dev/null &
pids+=($!)
timeout 20 jack_wait -w -t 15 >/dev/null || { cat "$work/jackd.log"; echo "FAIL: no JACK server"; exit 1; }

mkfifo "$work/console"
host jalv -x -n "$client" -c duration_minutes=1 -c seed=1 "$uri" <"$work/console" \
  >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/console"
ports() { jack_lsp 2>/dev/null | grep -qx "$client:right"; }
wait_for ports || { cat "$work/jalv.log"; echo "FAIL: jalv did not start the plugin"; exit 1; }

echo play | jack_transport >/dev/null 2>&1
jack_capture -dc -ns -b 32 -c 2 -p "$client:left" -p "$client:right" -d 6 "$work/capture.wav" \
  >"$work/capture.log" 2>&1 </dev/null &
capture=$!
pids+=("$capture")
# The change comes a while into the recording; the judgement reads the samples alone.
recording() { [ -s "$work/capture.wav" ]; }
wait_for recording || { cat "$work/capture.log"; echo "FAIL: jack_capture records nothing"; exit 1; }
sleep 2
echo "set base_frequency 440" >&3
for _ in $(seq 200); do kill -0 "$capture" 2>/dev/null || break; sleep 0.1; done

if verdict=$("$compare" --heard "$work/take-55.wav" "$work/take-440.wav" "$work/capture.wav"); then
  echo "jalv: $verdict"
else
  echo "FAIL: jalv: $verdict"
  tail -n 5 "$work/jalv.log"
  exit 1
fi
