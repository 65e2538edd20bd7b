#!/bin/sh
# The sample the release carries (docs/sample/, in the .deb and both zips)
# is what hourplot writes for the demo board, byte for byte. After a change
# to the charts, make it anew with: tests/sample_test.sh BUILD_DIR . --write
# Usage: sample_test.sh BUILD_DIR SOURCE_DIR [--write]
set -eu
build=$1
source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-sample-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# One chosen day for both the board and the run: no midnight between them.
day='2026-05-20 12:00:00'
# A sanitizer build's run is preloaded after faketime; that is no fault here.
export ASAN_OPTIONS=verify_asan_link_order=0
faketime "$day" "$build/make_demo_board" "$scratch/board" >/dev/null
env -i ASAN_OPTIONS="$ASAN_OPTIONS" HOURPLOT_DRIVE_C="$scratch/board" QXPATH='C:\BBS' /usr/bin/faketime "$day" "$build/hourplot" BULL7 \
  >"$scratch/run.log" || { cat "$scratch/run.log"; exit 1; }
for name in BULL7 BULL7.cbs; do
  if [ "${3:-}" = --write ]; then
    cp "$scratch/board/FILES/$name" "$source/docs/sample/$name"
  elif ! cmp "$scratch/board/FILES/$name" "$source/docs/sample/$name"; then
    echo "docs/sample/$name is not what the demo board gives; make it anew: tests/sample_test.sh $build . --write"
    exit 1
  fi
done
echo "docs/sample/BULL7 and BULL7.cbs are the demo board's bulletins"
