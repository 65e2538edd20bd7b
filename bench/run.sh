#!/bin/sh
# A whole run against the floor of its file operations (wall time and
# system calls), a home directory crowded with files against the same board
# alone, its memory against the smallest C++ program, and a 100,000-record
# log against a 14-record one.
set -eu
build=${1:-build/release}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hourplot-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for board in small large crowded; do "$build/make_demo_board" "$scratch/$board" >/dev/null; done
# The large log: the same 14 days, then 99,986 more records.
head -c $((99986 * 725)) /dev/zero >>"$scratch/large/BBS/TMLOGGER.XBS"
# The crowded home: 20,000 other files beside the board's own.
(cd "$scratch/crowded/BBS" && seq -f 'MSG%05g.TXT' 1 20000 | xargs touch)
run() { echo "env -i HOURPLOT_DRIVE_C=$scratch/$1 QXPATH=C:\\BBS $build/hourplot BULL7"; }
floor="env -i $build/bench/bench_floor $scratch/small/BBS $scratch/small/FILES"
# Four rounds, the order reversed every other one, so that a machine that
# speeds up or slows down during the bench favours no command.
for round in 1 2 3 4; do
  if [ $((round % 2)) = 1 ]; then
    set -- -n run "$(run small)" -n floor "$floor" -n large "$(run large)" -n crowded "$(run crowded)"
  else
    set -- -n crowded "$(run crowded)" -n large "$(run large)" -n floor "$floor" -n run "$(run small)"
  fi
  hyperfine -N --warmup 5 --runs 40 --export-json "$scratch/times-$round.json" "$@" >"$scratch/hyperfine-$round.txt"
done
cat "$scratch/hyperfine-1.txt"
calls() { # system calls of one run on board $1, dynamic loading included; strace passes its environment on
  board=$1
  shift
  env -i HOURPLOT_DRIVE_C="$scratch/$board" QXPATH='C:\BBS' strace -f -c -o "$scratch/calls.txt" "$@" >/dev/null 2>&1
  awk '$NF == "total" { print $(NF-2) }' "$scratch/calls.txt"
}
# The first night's run, the dearer one: no bulletin, no lock file yet.
"$build/make_demo_board" "$scratch/first" >/dev/null
run_calls=$(calls first "$build/hourplot" BULL7)
run_syncs=$(awk '$NF == "fsync" { print $4 }' "$scratch/calls.txt")
floor_calls=$(calls small "$build/bench/bench_floor" "$scratch/small/BBS" "$scratch/small/FILES")
peak() { # peak resident KiB, the lowest of five runs
  for i in 1 2 3 4 5; do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; done | sort -n | head -1
}
run_kib=$(peak env -i HOURPLOT_DRIVE_C="$scratch/small" QXPATH='C:\BBS' "$build/hourplot" BULL7)
hello_kib=$(peak env -i "$build/bench/bench_hello")
python3 - "$scratch" "$run_kib" "$hello_kib" "$run_calls" "$floor_calls" "${run_syncs:-0}" <<'PY'
import glob, json, sys
times = {}
for path in glob.glob(sys.argv[1] + "/times-*.json"):
    for r in json.load(open(path))["results"]:
        times[r["command"]] = min(times.get(r["command"], r["min"]), r["min"])
run_kib, hello_kib = int(sys.argv[2]), int(sys.argv[3])
run_calls, floor_calls = int(sys.argv[4]), int(sys.argv[5])
# Each line ends in "met" or "MISSED", so a missed target stands out.
rows = [
    ("whole run / floor, fastest wall time:     ", times["run"] / times["floor"], "", 1.1, ".3f"),
    ("system calls, first night's run / floor:  ", run_calls / floor_calls, f"({run_calls} / {floor_calls})", 1.15,
     ".3f"),
    ("home of 20,000 more files / board alone:  ", times["crowded"] / times["run"], "", 1.1, ".3f"),
    ("peak RSS, whole run - minimal C++ program:", run_kib - hello_kib, f"KiB ({run_kib} - {hello_kib})", 512, "d"),
    ("100,000-record log / 14-record log:       ", times["large"] / times["run"], "", 1.1, ".3f"),
]
missed = 0
for label, value, detail, target, form in rows:
    verdict = "met" if value <= target else "MISSED"
    missed += verdict == "MISSED"
    print(f"{label} {value:{form}} {detail}".rstrip() + f"  (target <= {target})  {verdict}")
print(f"{len(rows) - missed} targets met, {missed} MISSED")
print(f"syncs per run: {sys.argv[6]} (each bulletin before its rename, then the directory; on vfat and file systems "
      "not known to keep a rename by the directory's sync, each bulletin again after its rename: 5)")
PY
