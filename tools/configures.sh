#!/bin/sh
# A packager's configure: no preset, no developer targets, warnings not
# fatal. Every build type must build with GCC and with Clang, warning-free.
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-configures-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
for compiler in gcc:g++ clang:clang++; do
  c=${compiler%%:*} cxx=${compiler#*:}
  for type in Release Debug MinSizeRel RelWithDebInfo; do
    build="$scratch/$c-$type"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_C_COMPILER="$c" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
    cmake --build "$build" -j "$jobs" >"$build.log" 2>&1 || { cat "$build.log"; echo "$c $type: build failed"; exit 1; }
    if grep -q "warning:" "$build.log"; then grep "warning:" "$build.log"; echo "$c $type: warnings"; exit 1; fi
    echo "$c $type: built, no warning"
  done
done
