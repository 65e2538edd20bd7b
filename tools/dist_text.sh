#!/bin/sh
# Copies a text file of the tree (UTF-8, LF) as a DOS text file: code page
# 437, CR LF, the release's version for @VERSION@. A character code page
# 437 lacks stops it; --ascii allows ASCII alone (FILE_ID.DIZ, which board
# software shows as it is).
# Usage: dist_text.sh [--ascii] SOURCE TARGET VERSION
set -eu
ascii=
if [ "$1" = --ascii ]; then ascii=1; shift; fi
if [ -n "$ascii" ] && LC_ALL=C grep -q '[^ -~]' "$1"; then
  echo "$1: not plain ASCII: $(LC_ALL=C grep -n '[^ -~]' "$1" | head -1)" >&2
  exit 1
fi
iconv -f UTF-8 -t CP437 "$1" >"$2.cp437"
sed "s/@VERSION@/$3/g; s/\$/\r/" "$2.cp437" >"$2"
rm "$2.cp437"
