#!/bin/sh
# The time every file of a release carries, as SOURCE_DATE_EPOCH: the
# caller's, else the last commit's, else (a source tree outside git) a
# fixed one, the date of the package's changelog.
# Usage: dist_date.sh
set -eu
cd "$(dirname "$0")/.."
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
elif [ -e .git ] && stamp=$(git log -1 --format=%ct 2>/dev/null) && [ -n "$stamp" ]; then
  echo "$stamp"
else
  echo 1797940800
fi
