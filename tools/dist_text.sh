#!/bin/sh
# Copies a text file of the tree (LF, ASCII) as a DOS text file: CR LF, the
# release's version for @VERSION@. A byte beyond ASCII stops it, since the
# tree's text is ASCII and what a board's code page makes of others varies.
# Usage: dist_text.sh SOURCE TARGET VERSION
set -eu
if LC_ALL=C grep -qn '[^ -~]' "$1"; then
  echo "$1: not plain ASCII: $(LC_ALL=C grep -n '[^ -~]' "$1" | head -1)" >&2
  exit 1
fi
sed "s/@VERSION@/$3/g; s/\$/\r/" "$1" >"$2"
