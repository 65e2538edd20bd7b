#!/bin/sh
# The static checks: formatting, clang-tidy, cppcheck. Needs build/release
# configured (for compile_commands.json).
set -eu
files=$(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run -Werror $files
echo "clang-format: clean"
# The Windows host needs the MinGW headers, which clang-tidy does not
# find; the compiler's warnings and cppcheck cover them.
git ls-files 'dos/*.cpp' 'host/*.cpp' 'usage/*.cpp' 'chart/*.cpp' 'run/*.cpp' 'tools/*.cpp' ':!dos/win32/*' |
  xargs -P "${JOBS:-$(nproc)}" -n 2 clang-tidy -p build/release --quiet
echo "clang-tidy: clean"
cppcheck --quiet --std=c++20 --enable=warning,performance,portability --inline-suppr --error-exitcode=1 \
  -I . dos host usage chart run tools bench tests/win32/launch.cpp
echo "cppcheck: clean"
