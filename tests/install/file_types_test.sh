#!/usr/bin/env bash
# The installed program as a file manager sees it, in data folders of its own: after the
# packaging's steps (update-mime-database, update-desktop-database) a card is named by its type,
# by the glob and, renamed, by the magic rule, while a take stays a WAV file and other JSON stays
# JSON; the panel is registered for cards and takes, and opening one starts it with that file.
# xdg-mime asks GIO on GNOME and the shared-mime-info reader of File::MimeInfo elsewhere; both
# read the database, each in its own way, so both are asked.
set -uo pipefail
cmake=$1
build=$2
id=org.quorvane.Quorvane
card_type=application/x-quorvane-patchcard

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for tool in update-mime-database update-desktop-database xdg-mime gio mimetype; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is missing: scripts/install-deps test installs it" >&2; exit 1; }
done
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || exit 1

# The machine's own database stands in for the system's types, copied so that a Quorvane type
# installed on the machine (into /usr/local, say) cannot answer for the one under test.
system=$scratch/system
mkdir -p "$system/mime/packages" "$scratch/home"
cp /usr/share/mime/packages/freedesktop.org.xml "$system/mime/packages/"
isolated=(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_CONFIG_DIRS
  HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$prefix/share"
  XDG_DATA_DIRS="$prefix/share:$system")
"${isolated[@]}" update-mime-database "$system/mime" || exit 1
"${isolated[@]}" update-mime-database "$prefix/share/mime" || exit 1
"${isolated[@]}" update-desktop-database "$prefix/share/applications" || exit 1

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# A card as the program writes it, a take as it renders one, and the same files renamed.
files=$scratch/files
mkdir -p "$files"
(cd "$files" && "$prefix/bin/quorvane-render" --preset stutter --save-patch x.patchcard.json &&
  "$prefix/bin/quorvane-render" --seed 1 --set duration_minutes=1 --set tape_speed_switch=DOUBLE \
    --set sample_rate_switch=22050 --quiet take.wav) || { fail "no card and take to look at"; exit 1; }
for name in card card.json card.v2 card.txt; do cp "$files/x.patchcard.json" "$files/$name"; done
cp "$files/take.wav" "$files/take"
echo '{"x": 1}' >"$files/other.json"
echo '{"x": 1}' >"$files/other"

# file | its type, asked through GIO (GNOME) | through File::MimeInfo (any other desktop)
# GIO takes a lone match of the name as the answer, so to it a card renamed .txt is text;
# File::MimeInfo lets a strong magic rule come first. "-" asks nothing.
table=(
  "x.patchcard.json|$card_type|$card_type"
  "card|$card_type|$card_type"
  "card.json|$card_type|$card_type"
  "card.v2|$card_type|$card_type"
  "card.txt|-|$card_type"
  "take.wav|audio/x-wav|audio/x-wav"
  "take|audio/x-wav|audio/x-wav"
  "other.json|application/json|application/json"
  "other|text/plain|text/plain"
)
for row in "${table[@]}"; do
  IFS='|' read -r name gnome generic <<<"$row"
  for desktop in GNOME X-Generic; do
    expected=$gnome
    [ "$desktop" = GNOME ] || expected=$generic
    [ "$expected" = - ] && continue
    got=$("${isolated[@]}" XDG_CURRENT_DESKTOP=$desktop xdg-mime query filetype "$files/$name" 2>&1)
    [ "$got" = "$expected" ] || fail "$name on $desktop is $got, not $expected"
  done
done

# The entry offers to open cards and takes, as a file manager lists the programs for a type.
for type in $card_type audio/x-wav audio/wav audio/flac audio/x-flac; do
  handlers=$("${isolated[@]}" PATH="$prefix/bin:$PATH" gio mime "$type" 2>&1)
  grep -q "^Registered applications:" <<<"$handlers" && grep -qx $'\t'"$id.desktop" <<<"$handlers" ||
    fail "$id.desktop is not registered for $type: $handlers"
done

# Opening a file (a double-click) runs the entry's command with that one file's path. A stand-in
# for the program, first on PATH, tells what it was given.
standin=$scratch/standin
mkdir -p "$standin"
mkfifo "$standin/arguments"
printf '#!/bin/sh\nprintf "%%s\\n" "$#" "$@" >"%s"\n' "$standin/arguments" >"$standin/quorvane"
chmod +x "$standin/quorvane"
cp "$files/x.patchcard.json" "$files/my drone.patchcard.json"
for name in "my drone.patchcard.json" take.wav; do
  "${isolated[@]}" PATH="$standin:$PATH" gio open "$files/$name" || { fail "gio open $name"; continue; }
  given=$(timeout 20 cat "$standin/arguments")
  [ "$given" = $'1\n'"$files/$name" ] || fail "opening $name ran quorvane with: $given"
done

exit $failed
