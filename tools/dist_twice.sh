#!/bin/sh
# The release is reproducible: make dist in two fresh clones of HEAD, at
# paths of other lengths, under umask 022 and 077, in two time zones and
# locales, the second started a second after the first, must give the same
# bytes in every file of build/dist. Then tools/dist_check.py checks what
# the release holds, while the source archive is unpacked in a fresh
# directory and built and tested there as the README says (make test).
# Uncommitted changes are not in the clones.
# Usage: tools/dist_twice.sh [JOBS] (from the top of the source tree)
set -eu
jobs=$(( ${1:-4} / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "NOTE: uncommitted changes are not tested; the clones hold $commit"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-dist-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
one=$scratch/one
two=$scratch/second/clone/at/a/longer/path

# dist MASK ZONE LOCALE DIR: clone and make dist, the output in DIR.log.
dist() {
  mkdir -p "$(dirname "$4")"
  (
    umask "$1"
    git clone -q --no-hardlinks "$(pwd)" "$4" && git -C "$4" checkout -q --detach "$commit" &&
      cd "$4" && env -u SOURCE_DATE_EPOCH TZ="$2" LC_ALL="$3" make dist JOBS="$jobs"
  ) >"$4.log" 2>&1 || { cat "$4.log"; echo "dist_twice: make dist failed in $4" >&2; return 1; }
}
dist 022 UTC0 C "$one" & first=$!
sleep 1
dist 077 Pacific/Kiritimati C.UTF-8 "$two" & second=$!
failed=0
wait "$first" || failed=1
wait "$second" || failed=1
[ "$failed" = 0 ] || exit 1

if ! diff -r "$one/build/dist" "$two/build/dist" >"$scratch/diff" 2>&1; then
  cat "$scratch/diff"
  for file in "$one"/build/dist/*; do
    name=$(basename "$file")
    cmp "$file" "$two/build/dist/$name" 2>/dev/null || echo "differs: $name"
  done
  echo "FAIL: two builds of $commit differ" >&2
  exit 1
fi
echo "two builds of $commit: the same bytes in every file of build/dist"
version=$(sed -n 's/^project(hourplot VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
unpacked=$scratch/unpacked
mkdir "$unpacked"
tar -xzf "$one/build/dist/hourplot-$version.tar.gz" -C "$unpacked"
(cd "$unpacked/hourplot-$version" && env -u SOURCE_DATE_EPOCH make test JOBS="${1:-4}") >"$unpacked.log" 2>&1 &
from_source=$!
checked=0
python3 tools/dist_check.py "$one/build/dist" --source "$one" || checked=1
if ! wait "$from_source"; then
  tail -40 "$unpacked.log"
  echo "FAIL: make test in the unpacked hourplot-$version.tar.gz failed" >&2
  exit 1
fi
echo "hourplot-$version.tar.gz, unpacked in a fresh directory: make test passed ($(grep -o '[0-9]*% tests passed.*' "$unpacked.log" | tail -1))"
exit "$checked"
