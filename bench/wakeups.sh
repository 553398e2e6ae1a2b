#!/usr/bin/env bash
# How often the panel wakes up: the waits and wake-ups of all its threads (futex, poll, ppoll,
# epoll_wait, select, pselect6, nanosleep, clock_nanosleep, as strace counts them) in stretches of
# 7 s: just after start-up, idle, while a take plays with the take window closed and then open,
# and idle again with the window open. The panel runs on a display of its own (Xvfb, with openbox
# to give it the keyboard) and plays into a private sound server (scripts/test-sound-server);
# Play and Take View are pressed as a user presses them, Ctrl+P and Ctrl+T. Idle means left alone
# long enough for the focused entry's cursor to stop blinking. The target: an idle panel waits or
# wakes at most 100 times in 7 s.
#
# Usage: bench/wakeups.sh [BUILD_DIR]   (default: $QUORVANE_BUILD_DIR or build/)
# WAKEUPS_SECONDS sets the length of each stretch (default 7).
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
panel="$build/panel/quorvane"
seconds="${WAKEUPS_SECONDS:-7}"
idle_target=100
settle=2          # after the window shows: fonts, the sound server's first answer
blink_timeout=10  # the panel's cursor stops blinking after this long without input
calls=futex,poll,ppoll,epoll_wait,select,pselect6,nanosleep,clock_nanosleep

if [ ! -x "$panel" ]; then
  cmake --build "$build" --target quorvane
fi
for tool in Xvfb openbox xdotool xprop strace pulseaudio pactl timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing: $tool (scripts/install-deps installs it)" >&2
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-wakeups-XXXXXX")"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  "$root/scripts/test-sound-server" stop "$work/sound" || true
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: until COMMAND succeeds, or fails the bench after SECONDS.
wait_for() {
  local limit="$1"; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$end" ]; then echo "gave up waiting for: $*" >&2; exit 1; fi
    sleep 0.1
  done
}

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

eval "$("$root/scripts/test-sound-server" start "$work/sound")"
playing() { pactl list short sink-inputs | grep -q .; }
stopped() { ! playing; }

(cd "$work" && exec env -u QT_QPA_PLATFORM "$panel") >"$work/panel.log" 2>&1 &
panel_pid=$!
pids+=("$panel_pid")
wait_for 20 xdotool search --onlyvisible --name '^The Quorvane$'
window="$(xdotool search --onlyvisible --name '^The Quorvane$' | head -n1)"
last_input=$SECONDS  # the window's activation counts as input, as a key does
press() {
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers "$1"
  last_input=$SECONDS
}
sleep_until() { while [ "$SECONDS" -lt "$1" ]; do sleep 0.2; done; }
sleep "$settle"

# count NAME: the calls of all the panel's threads for $seconds: in all, per call, and per thread
# (by the thread's name; the GUI thread is the process's first). A call that blocks counts once.
declare -A total
count() {
  local name="$1" tid
  timeout -s INT "$seconds" strace -f -qq -e trace="$calls" -o "$work/$name.strace" \
    -p "$panel_pid" || true
  for tid in /proc/"$panel_pid"/task/*; do
    if [ "${tid##*/}" = "$panel_pid" ]; then echo "${tid##*/} GUI"; else echo "${tid##*/} $(cat "$tid/comm")"; fi
  done 2>/dev/null >"$work/$name.threads"
  total[$name]="$(grep -vc -e 'resumed>' -e '^[0-9]* +++' -e '^[0-9]* ---' "$work/$name.strace" || true)"
  printf '%-28s %6s   by call: %s\n%-28s %6s   by thread: %s\n' "$name" "${total[$name]}" \
    "$(awk '!/resumed>|\+\+\+|---/ { n[substr($2, 1, index($2, "(") - 1)]++ }
            END { for (c in n) printf "%s %d  ", c, n[c] }' "$work/$name.strace")" "" "" \
    "$(awk 'NR == FNR { name[$1] = $2; next }
            !/resumed>|\+\+\+|---/ { t = ($1 in name) ? name[$1] : "(ended)"; n[t]++ }
            END { for (t in n) printf "%s %d  ", t, n[t] }' "$work/$name.threads" "$work/$name.strace")"
}

echo "Panel: $panel"
echo "Machine: $(nproc) cores; each stretch ${seconds} s"
echo
printf '%-28s %6s\n' "stretch" "calls"
count "start-up over"
sleep_until $((last_input + blink_timeout + 1))
count "idle"
press ctrl+p
wait_for 20 playing
sleep 1
count "playing"
press ctrl+t
wait_for 10 xdotool search --onlyvisible --name '^The Quorvane: Take$'
sleep 1
count "playing, take window open"
press ctrl+p
wait_for 10 stopped
sleep_until $((last_input + blink_timeout + 1))
count "idle, take window open"

echo
verdict() { if [ "${total[$1]:-0}" -le "$idle_target" ]; then echo met; else echo MISSED; fi; }
echo "Idle: ${total[idle]:-0} waits and wake-ups in ${seconds} s, with the take window open" \
  "${total[idle, take window open]:-0} (target: at most $idle_target in 7 s):" \
  "$(verdict idle), $(verdict 'idle, take window open')"
