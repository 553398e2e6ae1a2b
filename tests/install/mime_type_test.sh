#!/usr/bin/env bash
# The patch card's type as it is installed: a kind of JSON (so editors still offer to open a
# card), known by the name the program gives cards, and no other name.
set -uo pipefail
cmake=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
command -v xmllint >/dev/null ||
  { echo "FAIL: xmllint is missing: scripts/install-deps test installs it" >&2; exit 1; }
"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null || exit 1
xml=$scratch/prefix/share/mime/packages/org.quorvane.Quorvane.xml
[ -f "$xml" ] || { echo "FAIL: $xml is not installed" >&2; exit 1; }

failed=0
type='/*[local-name()="mime-info"]/*[local-name()="mime-type"][@type="application/x-quorvane-patchcard"]'
ask() { xmllint --xpath "$1" "$xml" 2>/dev/null; }
# what is asked | what the installed file must answer
table=(
  "count($type)|1"
  "string($type/*[local-name()=\"sub-class-of\"]/@type)|application/json"
  "count($type/*[local-name()=\"sub-class-of\"])|1"
  "string($type/*[local-name()=\"glob\"]/@pattern)|*.patchcard.json"
  "count($type/*[local-name()=\"glob\"])|1"
)
for row in "${table[@]}"; do
  query=${row%|*}
  expected=${row##*|}
  got=$(ask "$query")
  [ "$got" = "$expected" ] || { echo "FAIL: $query gives '$got', not '$expected'" >&2; failed=1; }
done
exit $failed
