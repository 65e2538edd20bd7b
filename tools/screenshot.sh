#!/bin/sh
# Renders the demo board's colour bulletin as a caller's terminal shows it.
# The lines holding only the board's control bytes (0x12, 0x05) are for the
# board, not for callers, so they are left out of the picture.
set -eu
build=${1:-build/release}
out=${2:-docs/colour-bulletin.png}
board=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-shot-XXXXXX")
trap 'rm -rf "$board"' EXIT
"$build/make_demo_board" "$board"
env -i HOURPLOT_DRIVE_C="$board" QXPATH='C:\BBS' "$build/hourplot" BULL7 >/dev/null
grep -av -e "$(printf '^\022\r$')" -e "$(printf '^\005\r$')" "$board/FILES/BULL7.cbs" >"$board/view.ans"
ansilove -q -o "$out" "$board/view.ans" >/dev/null
echo "wrote $out"
