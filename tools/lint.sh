#!/bin/sh
# The static checks: formatting, clang-tidy, cppcheck. Needs build/release
# configured (for compile_commands.json).
set -eu
files=$(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run -Werror $files
echo "clang-format: clean"
# The Windows host needs the MinGW headers, which clang-tidy does not
# find; the compiler's warnings and cppcheck cover them.
# Findings only: clang's count of the warnings it generated in headers
# and then left out is no finding.
tidy=$(mktemp "${TMPDIR:-/tmp}/hourplot-tidy-XXXXXX")
trap 'rm -f "$tidy"' EXIT
status=0
git ls-files 'dos/*.cpp' 'host/*.cpp' 'usage/*.cpp' 'chart/*.cpp' 'run/*.cpp' 'check/*.cpp' 'tools/*.cpp' ':!dos/win32/*' |
  xargs -P "${JOBS:-$(nproc)}" -n 2 clang-tidy -p build/release --quiet >"$tidy" 2>&1 || status=$?
grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$tidy" || true
[ "$status" = 0 ] || exit "$status"
echo "clang-tidy: clean"
cppcheck --quiet --std=c++20 --enable=warning,performance,portability --inline-suppr --error-exitcode=1 \
  -I . dos host usage chart run check tools bench tests/win32/launch.cpp
echo "cppcheck: clean"
