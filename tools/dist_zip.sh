#!/bin/sh
# Zips the files of STAGE (flat, no directories) into ARCHIVE the same way
# every time: members sorted, each 0644 and dated SOURCE_DATE_EPOCH in UTC
# (a zip holds local time), no Unix extra fields; -k for a DOS zip (DOS
# names and attributes).
# Usage: dist_zip.sh STAGE ARCHIVE [-k]
set -eu
stage=$1
archive=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
: "${SOURCE_DATE_EPOCH:?}"
chmod 0644 "$stage"/*
TZ=UTC0 touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
rm -f "$archive"
# shellcheck disable=SC2046
(cd "$stage" && TZ=UTC0 zip -q -X "$@" "$archive" $(LC_ALL=C ls))
