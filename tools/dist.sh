#!/bin/sh
# build/dist: a release. The source as a distribution takes it
# (hourplot-VERSION.tar.gz, from git), the Linux programs for each Debian
# architecture (presets linux-ARCH) and their .deb files, the DOS and
# Windows zips, and SHA256SUMS over them. The builds run side by side, each with JOBS/4
# compile jobs (at least one). Every date in it is SOURCE_DATE_EPOCH
# (tools/dist_date.sh), so the same commit gives the same bytes.
# Usage: tools/dist.sh [JOBS] (from the top of the source tree)
set -eu
jobs=$(( ${1:-4} / 4 ))
[ "$jobs" -ge 1 ] || jobs=1
arches="amd64 arm64 armhf i386"
SOURCE_DATE_EPOCH=$(tools/dist_date.sh)
export SOURCE_DATE_EPOCH
# CPack gives the .deb's ar members the mode their files have on disk.
umask 022
out=build/dist
rm -rf "$out"
mkdir -p "$out" build/logs

# build PRESET [TARGET]: configure and build, the output in build/logs.
build() {
  log=build/logs/dist-$1.log
  { cmake --preset "$1" && cmake --build --preset "$1" -j "$jobs" ${2:+--target "$2"}; } >"$log" 2>&1 ||
    { cat "$log"; echo "dist: the $1 build failed" >&2; return 1; }
}
deb() {
  build "linux-$1" || return 1
  rm -rf "build/linux-$1/deb"
  if ! cpack --config "build/linux-$1/CPackConfig.cmake" -B "build/linux-$1/deb" >>"build/logs/dist-linux-$1.log" 2>&1; then
    cat "build/logs/dist-linux-$1.log"
    echo "dist: the $1 package failed" >&2
    return 1
  fi
  cp "build/linux-$1/deb/hourplot_"*"_$1.deb" "$out/"
}

# The committed tree of HEAD, under hourplot-VERSION/: git archive dates
# every member by the commit and gzip -n leaves its own name and time out,
# so the same commit gives the same bytes. Outside git there is no commit
# to take it from.
version=$(sed -n 's/^project(hourplot VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if git rev-parse --verify -q HEAD >/dev/null 2>&1; then
  [ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "NOTE: uncommitted changes are not in the source archive, which is HEAD's"
  git archive --format=tar --prefix="hourplot-$version/" HEAD | gzip -9n >"$out/hourplot-$version.tar.gz"
else
  echo "NOTE: not a git checkout, so no source archive"
fi

pids=""
for arch in $arches; do deb "$arch" & pids="$pids $!"; done
{ build dos && tools/dist_dos.sh build/dos "$out" >/dev/null; } & pids="$pids $!"
{ build windows hourplot_programs && tools/dist_windows.sh build/windows "$out" >/dev/null; } & pids="$pids $!"
failed=0
for pid in $pids; do wait "$pid" || failed=1; done
[ "$failed" = 0 ] || exit 1

names=$(cd "$out" && LC_ALL=C ls)
# shellcheck disable=SC2086
(cd "$out" && sha256sum $names) >build/SHA256SUMS.new
mv build/SHA256SUMS.new "$out/SHA256SUMS"
ls -l "$out"
