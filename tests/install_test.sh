#!/bin/sh
# Installs what `make install` installs into a scratch prefix, checks the
# files, renders the man pages without a warning, and runs the cron line of
# the README and the man page against a sample board.
set -eu
build=$1
source=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component programs >/dev/null
installed=$(cd "$prefix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected="./bin/hourplot ./bin/hourplot-check ./bin/hourplot21 ./share/man/man1/hourplot-check.1.gz ./share/man/man1/hourplot.1.gz ./share/man/man1/hourplot21.1.gz "
[ "$installed" = "$expected" ] || { echo "installed: $installed"; echo "expected:  $expected"; exit 1; }
[ -x "$prefix/bin/hourplot" ] && [ -x "$prefix/bin/hourplot21" ] && [ -x "$prefix/bin/hourplot-check" ]
"$prefix/bin/hourplot21" | grep -q "hourplot version 2.1"
for page in hourplot hourplot-check; do
  warnings=$(cd "$prefix/share/man" && MANWIDTH=80 man --warnings -l "man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page(1) warnings: $warnings"; exit 1; }
done
page=$(cd "$prefix/share/man" && MANWIDTH=80 man -l man1/hourplot21.1.gz 2>/dev/null)
printf "%s\n" "$page" | grep -q "EXIT STATUS" || { echo "hourplot21(1) does not render"; exit 1; }
# And from the source tree, as the README shows.
(cd "$source" && MANWIDTH=80 man -l docs/hourplot21.1 2>&1) | grep -q "EXIT STATUS" ||
  { echo "man -l docs/hourplot21.1 does not render in the source tree"; exit 1; }

# The cron line: the README and hourplot(1) give the same one, it runs the
# program `make install` installs, is silent when the run succeeds and
# prints the run's lines when it fails.
cron=$(sed -n 's/^    5 0 \* \* \* //p' "$source/README.md")
[ -n "$cron" ] || { echo "README has no cron line"; exit 1; }
printf "%s\n" "$page" | grep -qF -- "5 0 * * * $cron" || { echo "hourplot(1) gives another cron line than the README"; exit 1; }
case $cron in *' /usr/bin/hourplot '*) ;; *) echo "cron line runs no /usr/bin/hourplot, the package's"; exit 1 ;; esac
board=$prefix/srv
"$build/make_demo_board" "$board" >/dev/null
mv "$board/BBS" "$board/QX"
command=$(printf '%s\n' "$cron" | sed "s|/srv/bbs|$board|; s|/usr/bin/|$prefix/bin/|g")
mail=$(env -i HOME="$prefix" sh -c "$command")
[ -z "$mail" ] || { echo "cron line mails on success: $mail"; exit 1; }
[ -s "$board/FILES/BULL7.cbs" ] || { echo "cron line wrote no bulletin"; exit 1; }
rm "$board/QX/TMLOGGER.XBS"
mail=$(env -i HOME="$prefix" sh -c "$command")
printf "%s\n" "$mail" | grep -q 'tmlogger.xbs not found' || { echo "cron line does not mail a failure: $mail"; exit 1; }
echo "installed and rendered, cron line checked"
