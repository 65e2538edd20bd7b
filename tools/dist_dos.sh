#!/bin/sh
# OUT/hourplot-VERSION-dos.zip: the .COM programs, FILE_ID.DIZ, LICENSE.TXT
# and README.TXT, in DOS's own form (8.3 names, CR LF), and a sample of the
# two bulletins in SAMPLE\, for a board to unzip or to offer in its file
# area as it is.
# Usage: dist_dos.sh BUILD_DIR OUT (BUILD_DIR: the dos preset's)
set -eu
build=$1
out=$2
version=$(sed -n 's/^project(hourplot VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SOURCE_DATE_EPOCH=$(tools/dist_date.sh)
export SOURCE_DATE_EPOCH
stage=$build/zip
rm -rf "$stage"
mkdir -p "$stage" "$out"
for program in $(awk '/^[a-z]/ { print $2 }' packaging/programs.txt); do
  cp "$build/$program.COM" "$stage/"
done
tools/dist_text.sh --ascii dos/dos16/FILE_ID.DIZ "$stage/FILE_ID.DIZ" "$version"
tools/dist_text.sh dos/dos16/README.TXT "$stage/README.TXT" "$version"
tools/dist_text.sh --ascii LICENSE "$stage/LICENSE.TXT" "$version"
# The demo board's two bulletins, as they are (CR LF, code page 437).
mkdir "$stage/SAMPLE"
cp docs/sample/BULL7 "$stage/SAMPLE/BULL7"
cp docs/sample/BULL7.cbs "$stage/SAMPLE/BULL7.CBS"
tools/dist_zip.sh "$stage" "$out/hourplot-$version-dos.zip" -k
echo "$out/hourplot-$version-dos.zip"
