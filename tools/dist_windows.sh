#!/bin/sh
# hourplot-VERSION-win64.zip in the build directory: both Windows programs
# (stripped), the README, the Windows notes and the licence, under one
# top-level directory.
# Usage: dist_windows.sh BUILD_DIR
set -eu
build=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=hourplot-$version-win64
stage=$build/dist/$name
rm -rf "$build/dist"
mkdir -p "$stage"
for program in hourplot hourplot21 hourplot-check; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/$program.exe"
done
cp README.md "$stage/"
cp docs/windows.md "$stage/WINDOWS.md"
if [ -f LICENSE ]; then cp LICENSE "$stage/"; fi
rm -f "$build/$name.zip"
(cd "$build/dist" && cmake -E tar cf "../$name.zip" --format=zip "$name")
echo "$build/$name.zip"
