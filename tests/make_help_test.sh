#!/bin/sh
# make help names every target of the Makefile, each on a line of its own.
# Usage: make_help_test.sh SOURCE_DIR
set -eu
source=$1
help=$(make -s --no-print-directory -C "$source" help)
missing=
for target in $(sed -n 's/^\.PHONY: //p' "$source/Makefile"); do
  printf '%s\n' "$help" | grep -q "^  make $target  *[^ ]" || missing="$missing $target"
done
[ -z "$missing" ] || { echo "make help does not list:$missing"; exit 1; }
echo "make help lists every target"
