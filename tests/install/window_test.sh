#!/usr/bin/env bash
# The installed panel on a real X server, as a desktop's taskbar sees its window: the class names
# the desktop entry's StartupWMClass, and the window carries the installed icon (found through the
# user's icon theme folders, as after `cmake --install build --prefix ~/.local`).
set -uo pipefail
cmake=$1
build=$2
id=org.quorvane.Quorvane
# The icon's background, 0xFFA8C5A2 as X stores an ARGB pixel.
icon_fill=4289250722

home=$(mktemp -d)
pids=()
cleanup() {
  # The program before its X server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}"; done
  rm -rf "$home"
}
trap cleanup EXIT
"$cmake" --install "$build" --prefix "$home/.local" >/dev/null || exit 1

# A free display number, which Xvfb writes to descriptor 3 once it is ready.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 3>"$home/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$home/display")

env -u XDG_DATA_HOME -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$home" \
  "$home/.local/bin/quorvane" >"$home/out" 2>&1 &
pids+=($!)
window=
for _ in $(seq 200); do
  window=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "The Quorvane".*/\1/p' | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window; the program said: $(cat "$home/out")" >&2; exit 1; }

failed=0
wm_class=$(sed -n 's/^StartupWMClass=//p' "$home/.local/share/applications/$id.desktop")
class=$(xprop -id "$window" WM_CLASS)
[[ $class == *"\"$wm_class\"" ]] || { echo "FAIL: $class, not $wm_class" >&2; failed=1; }
icon=$(xprop -id "$window" -notype -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON)
[[ $icon == *" $icon_fill,"* ]] ||
  { echo "FAIL: the window does not carry the installed icon" >&2; failed=1; }
exit $failed
