#!/usr/bin/env bash
# Installs the build into a scratch folder and holds what lands there to the table below: the two
# programs a user runs in bin/ and the helper quorvane-play with the program's private ones, the
# desktop entry, the patch card's MIME type, the icon in every size, the metainfo, a man page for
# each program in bin/, the presets and the LV2 bundle, and that they name and find each other
# correctly (the helper: play_helper_test.sh).
set -euo pipefail
cmake=$1
build=$2
version=$3
presets=$4
id=org.quorvane.Quorvane

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr >/dev/null
cd "$stage/usr"

expected=(
  bin/quorvane
  bin/quorvane-render
  libexec/quorvane/quorvane-play
  share/applications/$id.desktop
  share/mime/packages/$id.xml
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/quorvane.1
  share/man/man1/quorvane-render.1
  lib/lv2/quorvane.lv2/quorvane.so
  lib/lv2/quorvane.lv2/manifest.ttl
  lib/lv2/quorvane.lv2/quorvane.ttl
  lib/lv2/quorvane.lv2/presets.ttl
)
sizes=(16 22 24 32 48 64 128 256 512)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x$s/apps/$id.png"); done
preset_names=()
for card in "$presets"/*.patchcard.json; do
  expected+=("share/quorvane/presets/${card##*/}")
  name=${card##*/}
  preset_names+=("${name%.patchcard.json}")
done

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) <(find . ! -type d | sed 's|^\./||' | sort)
then
  fail "the install tree differs from the table (- expected, + installed)"
fi
[ "$(find "$stage" -mindepth 1 -maxdepth 1)" = "$stage/usr" ] || fail "files outside the prefix"

for program in quorvane quorvane-render; do
  [ -x "bin/$program" ] || fail "bin/$program is not executable"
  page=share/man/man1/$program.1
  [ -f "$page" ] || continue
  grep -q "^\.TH \"*${program^^}\"* \"*1\"* .*\"$program $version\"" "$page" ||
    fail "$page does not name $program $version: $(grep -m1 '^\.TH' "$page")"
  grep -q '^\.SH OPTIONS' "$page" || grep -q '^\.SH DESCRIPTION' "$page" ||
    fail "$page has no description"
done

# The installed renderer finds the installed presets, byte for byte the shipped ones (and none of
# the user's own: their folder would be in the scratch folder, which has none).
listed=$(XDG_DATA_HOME="$stage/no-user-data" bin/quorvane-render --list-presets) ||
  fail "the installed quorvane-render cannot list its presets"
[ "$listed" = "$(printf '%s\n' "${preset_names[@]}" | LC_ALL=C sort)" ] ||
  fail "the installed quorvane-render lists: $listed"
for card in "$presets"/*.patchcard.json; do
  cmp -s "$card" "share/quorvane/presets/${card##*/}" || fail "share/quorvane/presets/${card##*/} differs"
done

# Width and height of a PNG, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" \
  $5*16777216 + $6*65536 + $7*256 + $8 }'; }
for s in "${sizes[@]}"; do
  png=share/icons/hicolor/${s}x$s/apps/$id.png
  [ -f "$png" ] || continue
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  [ "$(png_size "$png")" = "${s}x$s" ] || fail "$png is $(png_size "$png"), not ${s}x$s"
done

# The entry starts an installed program and names the installed icon; the metainfo launches the
# entry and gives the program's version as its newest release.
desktop=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
if [ -f "$desktop" ] && [ -f "$metainfo" ]; then
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "bin/$exec_program" ] || fail "Exec=$exec_program is not an installed program"
  [ "$(sed -n 's/^Icon=//p' "$desktop")" = "$id" ] || fail "Icon= is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
  newest=$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
  [ "$newest" = "$version" ] || fail "the metainfo's newest release is $newest, not $version"
fi

exit $failed
