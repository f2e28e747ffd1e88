#!/usr/bin/env bash
# The golden output check: exports and renders a fixed set of shows and
# scenes with the given `tival` binary and compares every output file's
# SHA-256 with tests/golden/expected.sha256. A refactoring that must not
# change behaviour keeps every sum; a change that is meant to alter an
# output updates the sums on purpose:
#   tests/golden/check.sh build/test/tival            # compare
#   tests/golden/check.sh build/test/tival --update   # rewrite the sums
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../data"
bin=${1:?usage: check.sh TIVAL [--update]}
mode=${2:-check}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen

shows=("$data"/golden/shows/*.fountain "$data/fountain/short-show.fountain")
for f in "${shows[@]}"; do
  name=$(basename "$f" .fountain)
  "$bin" export-ctl "$f" -o "$out/$name.ctl"
done

# Stills: command batches covering every water feature, sweeps, lights,
# valves, a wave, the low mode and a device ratio of 2.
render() {
  local name=$1
  shift
  "$bin" render "$@" -o "$out/$name.png"
}
render rings --commands "001-021 002-032 003-043 004-054 005-015 006-026" --seconds 3
render sweeps --commands "001-035 002-035 033-114 034-113" --seconds 4
render centre --commands "009-020 010-005 011-004 013-004 008-034" --seconds 2.5
render lights --commands "001-037 017-FF8800 301-FF0000 309-00FF00 304-0000FF 312-FFFF00 536-FF00FF 540-00FFFF" --seconds 3
render valves --commands "700-001 705-001 710-001 720-001 733-001 749-001" --seconds 1.5
render wave --commands "001-021" --seconds 4 --wave '{"action1":{"modules":[],"group":"all","direction":"both","action":"wave"},"action2":{"modules":[],"group":null,"action":"wave"},"duration":5.3,"hold":0.2}'
render low --commands "001-036 002-036 003-036" --seconds 2 --low
render scaled --commands "001-035 304-FF8800" --seconds 1 --scale 2
render lights-only --commands "006-021 301-FF0000 302-00FF00 303-0000FF" --light "Back Row=#FF0000" --light "Peacock=#00FF00" --seconds 0.5
for f in "$data"/golden/shows/random-1.fountain "$data"/golden/shows/random-4.fountain; do
  name=$(basename "$f" .fountain)
  "$bin" render "$f" --at 7.5 --settle 1.5 -o "$out/$name-at.png"
done

sums=$(cd "$out" && sha256sum -- * | LC_ALL=C sort -k2)
if [ "$mode" = "--update" ]; then
  printf '%s\n' "$sums" > "$here/expected.sha256"
  echo "golden sums written: $(printf '%s\n' "$sums" | wc -l) files"
  exit 0
fi
if ! diff <(printf '%s\n' "$sums") "$here/expected.sha256"; then
  echo "golden outputs differ (lines with < are this build's, > the expected sums)"
  exit 1
fi
echo "golden outputs identical: $(printf '%s\n' "$sums" | wc -l) files"
