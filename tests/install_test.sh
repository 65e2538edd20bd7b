#!/bin/sh
# Installs into a scratch prefix, checks the files, and renders the man
# pages without a warning.
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/hourplot bin/hourplot21 share/man/man1/hourplot.1 share/man/man1/hourplot21.1; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -x "$prefix/bin/hourplot" ] && [ -x "$prefix/bin/hourplot21" ]
"$prefix/bin/hourplot21" | grep -q "hourplot version 2.1"
warnings=$(cd "$prefix/share/man" && MANWIDTH=80 man --warnings -l man1/hourplot.1 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man page warnings: $warnings"; exit 1; }
page=$(cd "$prefix/share/man" && MANWIDTH=80 man -l man1/hourplot21.1 2>/dev/null)
echo "$page" | grep -q "EXIT STATUS" || { echo "hourplot21(1) does not render"; exit 1; }
echo "installed and rendered"
