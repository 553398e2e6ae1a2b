#!/usr/bin/env bash
# quorvane-render --play hands over to quorvane-play, found relative to the renderer's real file:
# in the build tree, in an installed prefix (also run through a symbolic link on PATH) and in a
# DESTDIR-staged tree moved elsewhere. Never one on PATH, in the working folder, beside the link
# or left beside the renderer in bin/: each of those places holds a stand-in that would tell if
# it ran.
#   reach: without a sound server, the player answers for itself; without the player, the
#          renderer names the file it looked for.
#   play:  with the test sound server (QUORVANE_TEST_SINK; skipped without it), a one-second play
#          with OUTPUT ends well, and OUTPUT holds the take's samples.
set -uo pipefail
mode=$1
cmake=$2
build=$3
build_render=$4

if [ "$mode" = play ] && [ -z "${QUORVANE_TEST_SINK:-}" ]; then
  echo "no test sound server: scripts/test starts one (PulseAudio with a null sink)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
moved=$scratch/elsewhere/stage/usr
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || exit 1
DESTDIR="$scratch/stage" "$cmake" --install "$build" --prefix /usr >/dev/null || exit 1
mkdir "$scratch/elsewhere"
mv "$scratch/stage" "$scratch/elsewhere/stage"

work=$scratch/work
decoys=$scratch/decoys
links=$scratch/links
mkdir -p "$work" "$decoys" "$links"
ln -s "$prefix/bin/quorvane-render" "$links/quorvane-render"
ran=$scratch/stand-ins-that-ran
decoy() { printf '#!/bin/sh\necho "$0" >>"%s"\nexit 99\n' "$ran" >"$1" && chmod +x "$1"; }
# (bin/: where an older install left it)
for place in "$work" "$decoys" "$links" "$prefix/bin" "$moved/bin"; do decoy "$place/quorvane-play"; done
in_work() { (cd "$work" && PATH="$decoys:$links:$PATH" "$@"); }

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# tree | its quorvane-render | where its quorvane-play is | whether the reach case then removes
# the player (the build's stays for the other tests; the link's is the prefix's, removed after it)
trees=(
  "build tree|$build_render|$build/libexec/quorvane/quorvane-play|keep"
  "link on PATH|quorvane-render|$prefix/libexec/quorvane/quorvane-play|keep"
  "installed prefix|$prefix/bin/quorvane-render|$prefix/libexec/quorvane/quorvane-play|remove"
  "moved staged tree|$moved/bin/quorvane-render|$moved/libexec/quorvane/quorvane-play|remove"
)
short=(--seed 5 --set duration_minutes=1 --set tape_speed_switch=DOUBLE)
for row in "${trees[@]}"; do
  IFS='|' read -r tree render player removal <<<"$row"
  [ -x "$player" ] || { fail "$tree: no $player"; continue; }

  if [ "$mode" = reach ]; then
    said=$(in_work env PULSE_SERVER=unix:/nonexistent "$render" --play "${short[@]}" 2>&1)
    status=$?
    # (the sound libraries may warn first; the program's own answer is the last line)
    [ "$status" = 1 ] &&
      [ "$(tail -n1 <<<"$said")" = "quorvane-render: cannot play: No audio output device" ] ||
      fail "$tree: --play did not reach quorvane-play (status $status): $said"
    if [ "$removal" = remove ]; then
      rm "$player"
      said=$(in_work env PULSE_SERVER=unix:/nonexistent "$render" --play "${short[@]}" 2>&1)
      status=$?
      [ "$status" = 1 ] &&
        [ "$said" = "quorvane-render: cannot play: $player: No such file or directory" ] ||
        fail "$tree: --play without quorvane-play (status $status) says: $said"
    fi
  else
    rm -f "$work"/*.wav
    said=$(in_work "$render" --play "${short[@]}" --from 29 played.wav 2>&1)
    status=$?
    [ "$status" = 0 ] && grep -qx \
      "quorvane-render: playing seed 5 from 29 s of 30 s, recording it meanwhile" <<<"$said" ||
      fail "$tree: --play OUTPUT (status $status): $said"
    in_work "$render" "${short[@]}" --quiet rendered.wav || fail "$tree: the plain render failed"
    # The recipe's chunks carry the time of writing: the samples are what must agree.
    cmp -s <(sox -V1 "$work/played.wav" -t f32 - 2>/dev/null) <(sox -V1 "$work/rendered.wav" -t f32 -) ||
      fail "$tree: the take recorded while playing differs from the same take rendered"
  fi
done
[ ! -e "$ran" ] || fail "a stand-in quorvane-play ran: $(cat "$ran")"
exit $failed
