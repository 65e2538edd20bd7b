#!/bin/sh
# Installs what `make install` installs into a scratch prefix, checks the
# files, and renders the man pages without a warning.
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component programs >/dev/null
installed=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
expected="./bin/hourplot ./bin/hourplot21 ./share/man/man1/hourplot.1.gz ./share/man/man1/hourplot21.1.gz "
[ "$installed" = "$expected" ] || { echo "installed: $installed"; echo "expected:  $expected"; exit 1; }
[ -x "$prefix/bin/hourplot" ] && [ -x "$prefix/bin/hourplot21" ]
"$prefix/bin/hourplot21" | grep -q "hourplot version 2.1"
warnings=$(cd "$prefix/share/man" && MANWIDTH=80 man --warnings -l man1/hourplot.1.gz 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man page warnings: $warnings"; exit 1; }
page=$(cd "$prefix/share/man" && MANWIDTH=80 man -l man1/hourplot21.1.gz 2>/dev/null)
echo "$page" | grep -q "EXIT STATUS" || { echo "hourplot21(1) does not render"; exit 1; }
echo "installed and rendered"
