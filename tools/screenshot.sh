#!/bin/sh
# Renders the demo board's colour bulletin as a caller's terminal shows it:
# the bulletin clears the screen before each of its four panels, so each
# panel is rendered on its own and the four are joined into one picture of
# the whole day, 0 to 12 hours above, 12 to 24 below.
#
# What is rendered is a copy; the bulletin itself is left as written. In the
# copy:
# - the lines holding only the board's control bytes (0x12, 0x05) are left
#   out: they are for the board, not for callers;
# - ESC[NN;1m is written as ESC[1;NNm. A terminal reads both alike, but
#   ansilove 4.1.6 adds the bright offset a second time when the 1 comes
#   after the colour while bold is already on, and draws bright red, yellow
#   and cyan dark.
set -eu
build=${1:-build/release}
out=${2:-docs/colour-bulletin.png}
work=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-shot-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/make_demo_board" "$work"
env -i HOURPLOT_DRIVE_C="$work" QXPATH='C:\BBS' "$build/hourplot" BULL7 >/dev/null

esc=$(printf '\033')
board_line=$(printf '^[\022\005]\r$')
grep -av "$board_line" "$work/FILES/BULL7.cbs" |
  sed "s/${esc}\[\([0-9][0-9]\);1m/${esc}[1;\1m/g" |
  awk -v dir="$work" -v clear="${esc}[2J" '
    index($0, clear) { panel++ }
    panel { print > (dir "/panel" panel ".ans") }'
for panel in 1 2 3 4; do
  [ -s "$work/panel$panel.ans" ] || { echo "screenshot: the bulletin has no panel $panel" >&2; exit 1; }
  ansilove -q -o "$work/panel$panel.png" "$work/panel$panel.ans" >/dev/null
done
# No time stamps in the file, so the same bulletin gives the same picture.
montage "$work/panel1.png" "$work/panel2.png" "$work/panel3.png" "$work/panel4.png" \
  -tile 2x2 -geometry +8+8 -background black -define png:exclude-chunks=date,time "$out"
echo "wrote $out"
