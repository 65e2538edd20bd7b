#!/bin/sh
# Runs each fuzz harness for SECONDS (default 60) on a copy of its seeds.
set -eu
seconds=${1:-60}
build=build/fuzz
status=0
for harness in config environment run zone; do
  corpus=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-corpus-XXXXXX")
  cp tests/fuzz/corpus/$harness/* "$corpus/"
  echo "fuzz_$harness: ${seconds}s"
  if ! "$build/tests/fuzz/fuzz_$harness" -max_total_time="$seconds" -timeout=5 -max_len=16384 \
      -artifact_prefix="$build/crash-$harness-" "$corpus" >"$build/fuzz_$harness.log" 2>&1; then
    echo "fuzz_$harness found a failure; see $build/fuzz_$harness.log"
    tail -30 "$build/fuzz_$harness.log"
    status=1
  else
    grep -E "^Done|^#[0-9]+.*DONE" "$build/fuzz_$harness.log" | tail -1
  fi
  rm -rf "$corpus"
done
exit $status
