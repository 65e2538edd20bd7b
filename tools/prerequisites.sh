#!/bin/sh
# Checks the build's tools; as root on Debian installs what is missing,
# otherwise names the command to run.
# Usage: prerequisites.sh [extra Debian packages the target needs]
set -eu
missing=""
need() { # need PACKAGE TEST...
  package=$1; shift
  if ! "$@" >/dev/null 2>&1; then missing="$missing $package"; fi
}
need cmake command -v cmake
need g++ command -v g++
need make command -v make
need libgtest-dev test -f /usr/include/gtest/gtest.h
need python3 command -v python3
for extra in "$@"; do
  case $extra in
    clang) need clang command -v clang++ ;;
    libclang-rt-14-dev) need libclang-rt-14-dev sh -c 'ls /usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a' ;;
    g++-mingw-w64-x86-64-posix) need "$extra" command -v x86_64-w64-mingw32-g++-posix ;;
    wine64) need wine64 test -x /usr/lib/wine/wine64 ;;
    faketime) need faketime sh -c 'ls /usr/lib/*/faketime/libfaketime.so.1' ;;
    strace) need strace command -v strace ;;
    man-db) need man-db command -v man ;;
    groff-base) need groff-base command -v nroff ;;
    python3) need python3 command -v python3 ;;
    *) need "$extra" sh -c "dpkg -s $extra" ;;
  esac
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing:$missing"
  apt-get update -q >/dev/null
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null
  exit 0
fi
echo "missing build prerequisites; run:" >&2
echo "  sudo apt-get install -y$missing" >&2
exit 1
