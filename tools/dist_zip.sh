#!/bin/sh
# Zips the files of STAGE (and of its subdirectories, with no entries of
# their own) into ARCHIVE the same way every time: members sorted, each
# 0644 and dated SOURCE_DATE_EPOCH in UTC (a zip holds local time), no
# Unix extra fields; -k for a DOS zip (DOS names and attributes).
# Usage: dist_zip.sh STAGE ARCHIVE [-k]
set -eu
stage=$1
archive=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
: "${SOURCE_DATE_EPOCH:?}"
members=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
# shellcheck disable=SC2086
(cd "$stage" && chmod 0644 $members && TZ=UTC0 touch -d "@$SOURCE_DATE_EPOCH" $members)
rm -f "$archive"
# shellcheck disable=SC2086
(cd "$stage" && TZ=UTC0 zip -q -X -D "$@" "$archive" $members)
