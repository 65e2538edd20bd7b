#!/bin/sh
# OUT/hourplot-VERSION-win64.zip: the programs (stripped), FILE_ID.DIZ,
# LICENSE.TXT and README.TXT, flat, as an archive passed around boards is
# (board software takes FILE_ID.DIZ from the top of the zip), and a sample
# of the two bulletins in SAMPLE\.
# Usage: dist_windows.sh BUILD_DIR OUT (BUILD_DIR: the windows preset's)
set -eu
build=$1
out=$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
SOURCE_DATE_EPOCH=$(tools/dist_date.sh)
export SOURCE_DATE_EPOCH
stage=$build/zip
rm -rf "$stage"
mkdir -p "$stage" "$out"
for program in $(awk '/^[a-z]/ { print $1 }' packaging/programs.txt); do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/$program.exe"
done
tools/dist_text.sh --ascii dos/win32/FILE_ID.DIZ "$stage/FILE_ID.DIZ" "$version"
tools/dist_text.sh dos/win32/README.TXT "$stage/README.TXT" "$version"
tools/dist_text.sh --ascii LICENSE "$stage/LICENSE.TXT" "$version"
# The demo board's two bulletins, as they are (CR LF, code page 437).
mkdir "$stage/SAMPLE"
cp docs/sample/BULL7 docs/sample/BULL7.cbs "$stage/SAMPLE/"
tools/dist_zip.sh "$stage" "$out/hourplot-$version-win64.zip"
echo "$out/hourplot-$version-win64.zip"
