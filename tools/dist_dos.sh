#!/bin/sh
# hourplot-VERSION-dos.zip: HOURPLOT.COM, HOURPL21.COM, HPCHECK.COM and a README.TXT in
# DOS's own form (CR LF, code page 437), for a board to unzip as it is.
# Usage: dist_dos.sh BUILD_DIR (the dos preset's, holding both programs)
set -eu
build=$1
version=$(sed -n 's/^project(hourplot VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$build/dist
archive=$build/hourplot-$version-dos.zip
rm -rf "$stage" "$archive"
mkdir -p "$stage"
cp "$build/HOURPLOT.COM" "$build/HOURPL21.COM" "$build/HPCHECK.COM" "$stage/"
sed 's/$/\r/' dos/dos16/README.TXT >"$stage/README.TXT"
# The last commit's time, so the same sources give the same archive.
stamp=$(git log -1 --format=%cd --date=format:%Y%m%d%H%M.%S 2>/dev/null || date +%Y%m%d%H%M.%S)
touch -t "$stamp" "$stage"/*
# -k: DOS names and attributes; -X: no Unix extra fields.
(cd "$stage" && TZ=UTC zip -q -X -k "../$(basename "$archive")" HOURPLOT.COM HOURPL21.COM HPCHECK.COM README.TXT)
echo "$archive"
