#!/bin/sh
# Makes a sample board in the build tree (the same one each time, made
# anew), runs hourplot on it as a sysop would, and shows both bulletins.
set -eu
build=${1:-build/release}
board=$build/demo-board
rm -rf "$board"
"$build/make_demo_board" "$board"
echo "sample board in $board; qx.cnf reads:"
tr -d '\r\032' < "$board/BBS/QX.CNF" | sed 's/^/    /'
echo
# Quoted as a shell needs it, so the line can be pasted to run it again.
echo "\$ HOURPLOT_DRIVE_C=$board QXPATH='C:\\BBS' $build/hourplot BULL7"
env -i HOURPLOT_DRIVE_C="$board" QXPATH='C:\BBS' "$build/hourplot" BULL7 | tr -d '\r'
echo "--- $board/FILES/BULL7 (plain bulletin) ---"
tr -d '\r\022\005' < "$board/FILES/BULL7"
echo "--- $board/FILES/BULL7.cbs (colour bulletin, from code page 437) ---"
# Callers see the colour bulletin on an ANSI terminal; the board's own
# control bytes (0x12, 0x05) and the cursor moves are left to the board.
tr -d '\r\022\005' < "$board/FILES/BULL7.cbs" | sed 's/\x1b\[2J//; s/\x1b\[2A//' | iconv -f CP437 -t UTF-8
printf '\033[0m\n'
