#!/bin/sh
# Builds the Debian package, runs lintian on it, installs it into a scratch
# root and checks what it installs: the file list, the conffile, the
# programs, the manual pages, the licence, and the systemd units, which
# systemd-analyze verifies and which then run a sample board the way the
# timer would.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
fail() { echo "FAIL: $*"; exit 1; }

for tool in cpack dpkg-deb dpkg-shlibdeps lintian systemd-analyze man; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing; run: tools/prerequisites.sh lintian systemd dpkg-dev file"
done

# Under /tmp whatever TMPDIR is: the service's command runs as nobody, who
# must reach the board through every parent.
scratch=$(mktemp -d /tmp/hourplot-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# A package directory of its own, so `make package` in the build tree and
# this test never write the same files. Under umask 077, which must not
# leave the package's directories closed.
(umask 077 && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
set -- "$scratch"/out/hourplot_*.deb
if [ $# != 1 ] || [ ! -f "$1" ]; then fail "cpack made no single .deb: $*"; fi
deb=$1

# lintian: nothing at error or warning level (its "running as root" notice
# goes to standard error and is not a finding).
lintian --info --pedantic "$deb" >"$scratch/lintian.log" 2>/dev/null || true
cat "$scratch/lintian.log"
if grep -q '^[EW]:' "$scratch/lintian.log"; then fail "lintian reports errors or warnings"; fi
echo "lintian: no error, no warning"

# Exactly these files, nothing under /usr/local or elsewhere.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $6 }' | LC_ALL=C sort >"$scratch/files"
cat >"$scratch/expected" <<'EOF'
-rw-r--r-- etc/default/hourplot
-rw-r--r-- usr/lib/systemd/system/hourplot@.service
-rw-r--r-- usr/lib/systemd/system/hourplot@.timer
-rw-r--r-- usr/share/doc/hourplot/changelog.Debian.gz
-rw-r--r-- usr/share/doc/hourplot/colour-bulletin.png
-rw-r--r-- usr/share/doc/hourplot/copyright
-rw-r--r-- usr/share/doc/hourplot/sample/BULL7
-rw-r--r-- usr/share/doc/hourplot/sample/BULL7.cbs
-rw-r--r-- usr/share/lintian/overrides/hourplot
-rw-r--r-- usr/share/man/man1/hourplot-check.1.gz
-rw-r--r-- usr/share/man/man1/hourplot.1.gz
-rw-r--r-- usr/share/man/man1/hourplot21.1.gz
-rwxr-xr-x usr/bin/hourplot
-rwxr-xr-x usr/bin/hourplot-check
-rwxr-xr-x usr/bin/hourplot21
EOF
diff "$scratch/expected" "$scratch/files" || fail "the package's files differ (- expected, + packaged)"
closed=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1, $6 }')
[ -z "$closed" ] || fail "directories of the package are not 0755: $closed"
[ "$(dpkg-deb --info "$deb" conffiles)" = /etc/default/hourplot ] || fail "/etc/default/hourplot is no conffile"

# Installed by dpkg into a scratch root with a database of its own (where
# libc6 is not installed, hence --force-depends); unpacked only when not
# root, since dpkg then cannot give the files their owner.
root=$scratch/root
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  : >"$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
  dpkg --root="$root" -s hourplot | grep -qx 'Status: install ok installed' || fail "dpkg did not install hourplot"
  grep -qx /etc/default/hourplot "$root/var/lib/dpkg/info/hourplot.conffiles" ||
    fail "dpkg did not take /etc/default/hourplot as a conffile"
else
  echo "NOTE: not root, so the package is unpacked (dpkg -x), not installed"
  dpkg -x "$deb" "$root"
fi
changelog_version=$(zcat "$root/usr/share/doc/hourplot/changelog.Debian.gz" | sed -n '1s/^hourplot (\(.*\)) .*/\1/p')
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] || fail "the changelog's version is not the package's"

# Programs: they run from where the package puts them.
"$root/usr/bin/hourplot" | grep -q "hourplot version 2.2" || fail "hourplot does not run"
"$root/usr/bin/hourplot21" | grep -q "hourplot version 2.1" || fail "hourplot21 does not run"
"$root/usr/bin/hourplot-check" | grep -q "^HOURPLOT CRITICAL - QXPATH is not set" || fail "hourplot-check does not run"

# Hardening, as dpkg-buildflags would give it, and sections stripped as
# dh_strip would (lintian reports these at info level only).
for program in hourplot hourplot21 hourplot-check; do
  binary=$root/usr/bin/$program
  readelf -dW "$binary" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "$program is not PIE with BIND_NOW"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
  readelf -sW --dyn-syms "$binary" | grep -q __stack_chk_fail || fail "$program has no stack protector"
  readelf -sW --dyn-syms "$binary" | grep -q '__[a-z]*_chk@' || fail "$program calls no fortified function"
  if readelf -SW "$binary" | grep -Eq ' \.(comment|note|debug_[a-z]*|symtab) '; then
    fail "$program keeps sections a stripped program drops"
  fi
done

# Manual pages: compressed, and they render without a warning.
for page in hourplot hourplot21 hourplot-check; do
  gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is not gzip"
  warnings=$(cd "$root/usr/share/man" && MANWIDTH=80 man --warnings -l "man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page(1) warns: $warnings"
done
(cd "$root/usr/share/man" && MANWIDTH=80 man -l man1/hourplot21.1.gz 2>/dev/null) | grep -q DIAGNOSTICS ||
  fail "hourplot21(1) does not show hourplot(1)"

# Licence: the copyright file is machine-readable and carries LICENSE's text.
copyright=$root/usr/share/doc/hourplot/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright file is not machine-readable"
grep -qx 'License: MIT' "$copyright" || fail "copyright file names no MIT licence"
sed -n '/^License: MIT$/,$p' "$copyright" | sed '1d; s/^ //; s/^\.$//' >"$scratch/licence"
sed -n '/^Permission/,$p' "$source/LICENSE" | cmp -s - "$scratch/licence" ||
  fail "copyright file's licence text differs from LICENSE"

# Units: systemd-analyze verify on the packaged files. It runs unprivileged
# and needs no running systemd; should it not work at all on this machine,
# say so and go on with the checks below.
units=$root/usr/lib/systemd/system
printf '[Unit]\nDescription=probe\n[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$scratch/probe.service"
if probe=$(systemd-analyze verify --man=no "$scratch/probe.service" 2>&1); then
  verdict=$(MANPATH=$root/usr/share/man systemd-analyze verify "$units/hourplot@.service" "$units/hourplot@.timer" 2>&1) ||
    { echo "$verdict"; fail "systemd-analyze verify"; }
  [ -z "$verdict" ] || { echo "$verdict"; fail "systemd-analyze verify warns"; }
  echo "systemd-analyze verify: units clean"
else
  echo "NOTE: systemd-analyze verify cannot run on this machine, the units are not verified: $probe"
fi

# The conffile reads as systemd reads it: a DOS name keeps its backslash.
QXPATH='' HOURPLOT_USER='' HOURPLOT_GROUP='' HOURPLOT_DRIVE_C=''
# shellcheck disable=SC1091
. "$root/etc/default/hourplot"
[ "$QXPATH" = 'C:\QX' ] || fail "QXPATH in /etc/default/hourplot reads as $QXPATH"
for setting in "$HOURPLOT_USER" "$HOURPLOT_GROUP" "$HOURPLOT_DRIVE_C"; do
  [ -n "$setting" ] || fail "/etc/default/hourplot leaves a setting empty"
done

# Before the run, the service checks that the conffile's user and group
# exist, and names the setting to mend when not.
guard=$(sed -n "s/^ExecStartPre=\/bin\/sh -c '\(.*\)'\$/\1/p" "$units/hourplot@.service" | sed 's/\$\$/$/g')
[ -n "$guard" ] || fail "the service does not check HOURPLOT_USER and HOURPLOT_GROUP first"
run_guard() { env -i PATH=/usr/bin:/bin HOURPLOT_USER="$1" HOURPLOT_GROUP="$2" sh -c "$guard" 2>&1; }
said=$(run_guard nobody nogroup) || fail "the service's check refuses nobody:nogroup: $said"
expect_refusal() { # user group words
  said=$(run_guard "$1" "$2") && fail "the service's check lets '$1:$2' pass"
  case $said in *"$3"*) ;; *) fail "the service's check says, for '$1:$2': $said" ;; esac
}
expect_refusal no-such-hourplot-user nogroup "HOURPLOT_USER=no-such-hourplot-user in /etc/default/hourplot names no user"
expect_refusal nobody no-such-hourplot-group "HOURPLOT_GROUP=no-such-hourplot-group in /etc/default/hourplot names no group"
expect_refusal "" "" "HOURPLOT_USER= in /etc/default/hourplot names no user"

# The service's command, as systemd would run it for hourplot@BULL7, on a
# sample board at the conffile's QXPATH, owned by an unprivileged user.
if [ "$(id -u)" != 0 ]; then
  echo "NOTE: not root, so the service's command is not run"
  exit 0
fi
exec_start=$(sed -n 's/^ExecStart=//p' "$units/hourplot@.service")
case $exec_start in *' /usr/bin/hourplot %i') ;; *) fail "ExecStart does not run /usr/bin/hourplot %i: $exec_start" ;; esac
chmod 755 "$scratch"
board=$scratch/drive_c
"$build/make_demo_board" "$board"
mv "$board/BBS" "$board/QX"
chown -R nobody:nogroup "$board"
command=$(printf '%s\n' "$exec_start" | sed "s|%i|BULL7|; s| /usr/bin/hourplot | $root/usr/bin/hourplot |")
output=$(env -i HOURPLOT_DRIVE_C="$board" QXPATH="$QXPATH" HOURPLOT_USER=nobody HOURPLOT_GROUP=nogroup \
  sh -c "exec $command") || { echo "$output"; fail "the service's command failed"; }
for bulletin in BULL7 BULL7.cbs; do
  [ "$(stat -c %U "$board/FILES/$bulletin" 2>/dev/null)" = nobody ] ||
    { echo "$output"; fail "$bulletin was not written by the board's user"; }
done
# Unset, the user stops the run before the program starts.
if env -i HOURPLOT_DRIVE_C="$board" QXPATH="$QXPATH" HOURPLOT_USER= HOURPLOT_GROUP= \
  sh -c "exec $command" >/dev/null 2>&1; then
  fail "the service's command runs with no user set"
fi
echo "package built, lint-clean, installs and runs"
