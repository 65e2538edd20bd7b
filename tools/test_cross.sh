#!/bin/sh
# make test-cross: the Linux programs built for arm64, armhf, i386 and s390x
# (presets linux-ARCH, Debian's cross compilers) run the end-to-end cases
# under qemu-user and must write the same bytes as on amd64. The builds,
# then the runs, go side by side; each one's output is in build/logs.
# Usage: tools/test_cross.sh [JOBS] (from the top of the source tree)
set -eu
jobs=$(( ${1:-4} / 4 ))
[ "$jobs" -ge 1 ] || jobs=1
arches="arm64 armhf i386 s390x"
mkdir -p build/logs

cross() {
  log=build/logs/test-cross-$1.log
  status=0
  { cmake --preset "linux-$1" && cmake --build --preset "linux-$1" -j "$jobs" &&
      python3 tests/e2e/host_qemu.py --arch "$1" --bin "build/linux-$1"; } >"$log" 2>&1 || status=$?
  echo "$1: $(tail -1 "$log")"
  if [ "$status" != 0 ]; then grep '^FAIL' "$log" || cat "$log"; fi
  return "$status"
}

pids=""
for arch in $arches; do cross "$arch" & pids="$pids $!"; done
failed=0
for pid in $pids; do wait "$pid" || failed=1; done
exit "$failed"
