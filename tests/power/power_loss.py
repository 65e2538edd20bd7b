"""make test-power-loss: power cuts during a night's run, on a real Linux
kernel (ext4, vfat) and on FreeDOS (FAT), all under QEMU (TCG).

    python3 tests/power/power_loss.py --linux-bin build/power-linux --dos-bin build/dos \
        --freedos-image ../shared/freedos/freedos-boot-1.44m.img [--only ext4,vfat,freedos] [--seed N]

The board (the end-to-end case random's, with OTHER.TXT beside the bulletins) holds last night's
bulletins BULL1 and BULL1.CBS; the run writes tonight's. For each target:

1. The run under QEMU's blklogwrites driver, which logs every write the
   guest sends to the board's disk. writelog.py makes the disks a cut could
   leave (after each write, torn at 4 KiB inside a longer one, an epoch's
   writes reordered); each is read without booting (debugfs after the
   journal's replay, mtools) and must hold, under each bulletin's name,
   last night's bulletin or tonight's, byte for byte, the board's other
   files unchanged. On DOS only, a bulletin may be missing while a whole
   copy of tonight's stands under another name (the delete-then-rename
   window).
2. A sample of those disks booted again with a good run: exit 0, both
   bulletins tonight's, nothing else left (the Linux lock file stays),
   the other files unchanged, and the file system sound for what the run
   touched (e2fsck -fn on ext4; fsck.fat -n names no file of the bulletin
   directory on FAT).
3. The control: a stand-in that rewrites the bulletins in place (cat >
   on Linux, COPY on DOS) must be caught by 1.
4. QEMU killed (SIGKILL) at seeded random moments of a run, twice in a
   row, then a good run; on FreeDOS also the power cut just before each
   DOS call of the run (CUTCALL.COM), and seeded pairs of such cuts in two
   runs in a row.

Where crash images or cut pairs run to more than the budget below, an
even, seeded sample is taken, and the output says so.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import boards  # noqa: E402
import linux_vm  # noqa: E402
import writelog  # noqa: E402

ROOT = HERE.parent.parent
BOARD = ROOT / "tests/e2e/cases/random/board"
GOLDEN = {"BULL1": ROOT / "tests/e2e/golden/random.ascii", "BULL1.CBS": ROOT / "tests/e2e/golden/random.cbs"}
TONIGHT, LAST_NIGHT = "2026-08-17", "2026-08-12"
OTHERS = ["BBS/QX.CNF", "BBS/TMLOGGER.XBS", "FILES/OTHER.TXT"]
LINUX_KEPT = {"FILES/.HOURPLOT.LOCK"}  # the Linux lock file stays in the bulletin directory for good
# The budget (make test-power-loss stays under 8 minutes on CI's machine, under TCG).
MOST_IMAGES = 400  # crash images checked per run, without booting
GOOD_BOOTS = {"linux": 8, "dos": 80}  # of them booted again with a good run (a FreeDOS boot is quick)
KILLS = 3  # SIGKILL pairs per target
CUT_PAIRS = 40  # FreeDOS: pairs of cuts before a DOS call in two runs in a row
SPANS: dict[str, float] = {}  # for each target: seconds from a run's start to its machine's end


@dataclass
class Expect:
    last: dict[str, bytes]
    tonight: dict[str, bytes]
    others: dict[str, bytes]


def crash_faults(board: dict[str, bytes | None], expect: Expect, window: bool) -> list[str]:
    """What is wrong with a board a cut left: [] when nothing."""
    faults = []
    upper = {path.upper(): data for path, data in board.items()}
    for path, data in expect.others.items():
        if upper.get(path) != data:
            faults.append(f"{path} changed")
    known = {f"FILES/{name}" for name in expect.tonight} | set(expect.others) | LINUX_KEPT
    spare = [data for path, data in upper.items() if path.startswith("FILES/") and path not in known]
    for name in expect.tonight:
        data = upper.get(f"FILES/{name}", None)
        whole = (expect.last[name], expect.tonight[name])
        if data in whole:
            continue
        if f"FILES/{name}" not in upper:
            if window and expect.tonight[name] in spare:
                continue
            faults.append(f"{name} missing" + (", and no whole copy of tonight's under another name" if window else ""))
        elif data is None:
            faults.append(f"{name} unreadable")
        else:
            faults.append(f"{name} holds {len(data)} bytes that are neither night's bulletin")
    return faults


def good_faults(board: dict[str, bytes | None], expect: Expect, kept: set[str]) -> list[str]:
    want = {**expect.others, **{f"FILES/{name}": data for name, data in expect.tonight.items()}}
    faults = []
    upper = {path.upper(): data for path, data in board.items() if not path.endswith("/")}
    for path, data in want.items():
        if path not in upper:
            faults.append(f"{path} missing")
        elif upper[path] != data:
            faults.append(f"{path} is not {'tonight' if path.startswith('FILES/BULL') else 'as it was'}")
    for path in sorted(set(upper) - set(want) - kept):
        faults.append(f"{path} left")
    dirs = {path.upper() for path in board if path.endswith("/")}
    if dirs - {"BBS/", "FILES/"}:
        faults.append(f"directories left: {sorted(dirs - {'BBS/', 'FILES/'})}")
    return faults


class LinuxTarget:
    kind = "linux"
    tear = writelog.TEAR
    ordered = False  # virtio tells the kernel of its write cache: the kernel flushes
    window = False
    kept = LINUX_KEPT

    def __init__(self, fs: str, opts: str, work: Path, initramfs: Path) -> None:
        self.fs, self.opts, self.initramfs = fs, opts, initramfs
        self.name = f"linux {fs}" + (f" ({opts})" if opts else "")
        self.work = work

    def append(self, day: str, run: str) -> str:
        opts = f" hp.opts={self.opts}" if self.opts else ""
        return f"hp.fs={self.fs}{opts} hp.date={day} hp.run={run}"

    def make_base(self, board: Path, target: Path) -> None:
        target.unlink(missing_ok=True)
        if self.fs == "ext4":
            subprocess.run(["mkfs.ext4", "-q", "-F", "-b", "4096", "-d", str(board), "-E",
                            "lazy_itable_init=0,lazy_journal_init=0", str(target), "16M"], check=True,
                           stdout=subprocess.DEVNULL)
        else:
            subprocess.run(["mkfs.fat", "-F", "16", "-C", "-i", "1234ABCD", str(target), "16384"], check=True,
                           stdout=subprocess.DEVNULL)
            top = [str(p) for p in sorted(board.iterdir())]
            boards.run(["mcopy", "-s", "-i", str(target), *top, "::"], boards.MTOOLS).check_returncode()

    def read(self, image: Path) -> dict[str, bytes | None]:
        if self.fs == "ext4":
            copy = image.with_suffix(".read")
            shutil.copyfile(image, copy)
            try:
                return boards.read_ext4(copy)
            finally:
                copy.unlink()
        return boards.read_fat(str(image), long_names=True)

    def run(self, disk: Path, directory: Path, day: str = TONIGHT, run: str = "hourplot",
            log: Path | None = None, kill_after: float | None = None) -> int | None:
        drive = linux_vm.logged_drive(disk, log) if log else linux_vm.plain_drive(disk)
        status, _ = linux_vm.boot(self.initramfs, directory, self.append(day, run), drive, kill_after)
        return status

    def span(self) -> float:
        return linux_vm.last.span

    def fs_faults(self, disk: Path) -> list[str]:
        if self.fs == "ext4":
            problem = boards.ext4_clean(disk)
            return [f"e2fsck -fn: {problem!r}"] if problem else []
        return [f"fsck.fat -n: {f}" for f in boards.fat_faults(disk, re.compile(r"/FILES/", re.I))]


class DosTarget:
    kind = "dos"
    tear = 512  # an IDE disk of DOS's day writes sector by sector
    ordered = True  # DOS issues no flush: its disk is taken as writing in order
    window = True
    kept: set[str] = set()
    name = "freedos fat16"

    def __init__(self, machine) -> None:
        import dos_vm
        self.vm, self.machine = dos_vm, machine

    def make_base(self, board: Path, target: Path) -> None:
        self.vm.make_disk(self.machine, board, target)

    def read(self, image: Path) -> dict[str, bytes | None]:
        return boards.read_fat(self.machine.drive_image(image, "M"), long_names=False)

    def run(self, disk: Path, directory: Path, day: str = TONIGHT, run: str = "hourplot",
            log: Path | None = None, kill_after: float | None = None, cut: int | None = None) -> int | None:
        if log is None and kill_after is None and cut is None:
            fresh = directory / "fresh.img"
            self.vm.with_board_of(self.machine, disk, fresh)
            shutil.move(fresh, disk)
        status, self.vm.last.ended = self.vm.boot(self.machine, directory, disk, day,
                                          "program" if run == "hourplot" else "inplace", cut, log, kill_after)
        return status

    def span(self) -> float:
        return self.vm.last.span

    def fs_faults(self, disk: Path) -> list[str]:
        part = self.vm.partition(self.machine, disk, disk.with_suffix(".m"))
        try:
            return [f"fsck.fat -n: {f}" for f in boards.fat_faults(part, re.compile(r"/FILES/", re.I))]
        finally:
            part.unlink()


@dataclass
class Report:
    failures: list[str] = field(default_factory=list)

    def fail(self, text: str) -> None:
        self.failures.append(text)
        print(f"FAIL {text}", flush=True)


def scratch(work: Path, prefix: str) -> Path:
    return Path(tempfile.mkdtemp(prefix=prefix, dir=work))


def board_with_last_night(work: Path, expect: Expect) -> Path:
    board = work / "board"
    if not board.is_dir():
        shutil.copytree(BOARD, board)
        for name, data in expect.last.items():
            (board / "FILES" / name).write_bytes(data)
    return board


def good_run(target, image: Path, expect: Expect, work: Path) -> list[str]:
    directory = scratch(work, "good-")
    try:
        disk = directory / "disk.img"
        shutil.copyfile(image, disk)
        status = target.run(disk, directory)
        faults = [] if status == 0 else [f"the good run exited {status}"]
        faults += good_faults(target.read(disk), expect, target.kept)
        return faults + target.fs_faults(disk)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def logged(target, expect: Expect, work: Path, run: str):
    """The run under the write log: its starting disk and its requests."""
    directory = scratch(work, f"log-{run}-")
    base = directory / "base.img"
    target.make_base(board_with_last_night(work, expect), base)
    disk = directory / "disk.img"
    shutil.copyfile(base, disk)
    log = directory / "log.img"
    status = target.run(disk, directory, run=run, log=log)
    return directory, base, disk, status, writelog.read_log(log)


def check_images(target, expect: Expect, base: Path, crashes: list[writelog.Crash], directory: Path,
                 jobs: int) -> list[tuple[writelog.Crash, list[str]]]:
    start = base.read_bytes()

    def one(numbered: tuple[int, writelog.Crash]) -> tuple[writelog.Crash, list[str]]:
        number, crash = numbered
        image = directory / f"crash-{number}.img"
        writelog.build(start, crash, image)
        try:
            return crash, crash_faults(target.read(image), expect, target.window)
        finally:
            image.unlink()

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(one, enumerate(crashes)))


def describe(crashes: list[writelog.Crash]) -> str:
    kinds: dict[str, int] = {}
    for crash in crashes:
        kind = crash.name.split()[0]
        kinds[kind] = kinds.get(kind, 0) + 1
    return ", ".join(f"{count} {kind}" for kind, count in kinds.items())


def write_log_test(target, expect: Expect, work: Path, seed: int, jobs: int, report: Report) -> None:
    directory, base, disk, status, requests = logged(target, expect, work, "hourplot")
    try:
        if status != 0:
            report.fail(f"{target.name}: the logged run exited {status}")
        final = good_faults(target.read(disk), expect, target.kept)
        if final:
            report.fail(f"{target.name}: the logged run's own end: {'; '.join(final)}")
        found = writelog.crashes(requests, target.ordered, target.tear)
        chosen = writelog.sample(found, MOST_IMAGES, seed)
        flushes = sum(r is None for r in requests)
        print(f"{target.name}: {len(requests) - flushes} writes, {flushes} flushes; {len(found)} crash images "
              f"({describe(found)})" + (f", an even seeded sample of {len(chosen)} checked" if chosen != found
                                        else ", all checked"), flush=True)
        results = check_images(target, expect, base, chosen, directory, jobs)
        bad = [(crash, faults) for crash, faults in results if faults]
        for crash, faults in bad:
            report.fail(f"{target.name}: crash image '{crash.name}': {'; '.join(faults)}")
        # A good run on an even sample of them; where the first check found
        # a fault the disk is already wrong, so the sample is of the rest.
        rng = random.Random(seed)
        sound = [crash for crash, faults in results if not faults]
        boots = writelog.sample(sound, GOOD_BOOTS[target.kind], rng.randrange(1 << 30))
        start = base.read_bytes()

        def boot(numbered):
            number, crash = numbered
            image = directory / f"boot-{number}.img"
            writelog.build(start, crash, image)
            try:
                return crash, good_run(target, image, expect, work)
            finally:
                image.unlink()

        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            booted = list(pool.map(boot, enumerate(boots)))
        for crash, faults in booted:
            if faults:
                report.fail(f"{target.name}: good run after crash image '{crash.name}': {'; '.join(faults)}")
        which = (f"every sound one ({len(booted)})" if len(booted) == len(sound)
                 else f"an even seeded sample of {len(booted)} ({', '.join(repr(c.name) for c, _ in booted)})")
        print(f"{target.name}: {len(chosen) - len(bad)} of {len(chosen)} crash images sound; good runs after "
              f"{which}: {sum(not f for _, f in booted)} of {len(booted)} clean", flush=True)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def control_test(target, expect: Expect, work: Path, seed: int, jobs: int, report: Report) -> None:
    directory, base, disk, status, requests = logged(target, expect, work, "inplace")
    try:
        found = writelog.sample(writelog.crashes(requests, target.ordered, target.tear), MOST_IMAGES, seed)
        caught = [crash for crash, faults in check_images(target, expect, base, found, directory, jobs) if faults]
        if status != 0 or not caught:
            report.fail(f"{target.name}: the control that rewrites the bulletins in place was not caught "
                        f"(exit {status}, {len(found)} crash images, none wrong)")
        else:
            print(f"{target.name}: the in-place control caught at {len(caught)} of {len(found)} crash images",
                  flush=True)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def run_seconds(target, expect: Expect, work: Path) -> float:
    """How long a run takes from its start on the console to the machine's end."""
    directory = scratch(work, "time-")
    try:
        disk = directory / "disk.img"
        target.make_base(board_with_last_night(work, expect), disk)
        target.run(disk, directory)
        return target.span()
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def kill_test(target, expect: Expect, work: Path, seed: int, jobs: int, report: Report) -> None:
    span = SPANS[target.name]
    rng = random.Random(seed)
    pairs = [(rng.uniform(0, span), rng.uniform(0, span)) for _ in range(KILLS)]

    def one(pair: tuple[float, float]) -> list[str]:
        directory = scratch(work, "kill-")
        try:
            disk = directory / "disk.img"
            target.make_base(board_with_last_night(work, expect), disk)
            faults = []
            for number, delay in enumerate(pair, 1):
                target.run(disk, directory, kill_after=delay)
                faults += [f"after kill {number}: {f}" for f in crash_faults(target.read(disk), expect,
                                                                           target.window)]
            return faults + [f"good run: {f}" for f in good_run(target, disk, expect, work)]
        finally:
            shutil.rmtree(directory, ignore_errors=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(one, pairs))
    for pair, faults in zip(pairs, results):
        if faults:
            report.fail(f"{target.name}: killed at {pair[0]:.2f} s, then at {pair[1]:.2f} s: {'; '.join(faults)}")
    print(f"{target.name}: QEMU killed twice in a row at seeded moments of the run's {span:.1f} s "
          f"({', '.join(f'{a:.2f}+{b:.2f}' for a, b in pairs)}): {sum(not f for f in results)} of {len(pairs)} clean",
          flush=True)


def cut_test(target, expect: Expect, work: Path, seed: int, jobs: int, report: Report) -> None:
    """FreeDOS: the power cut just before each DOS call of the run, then pairs in two runs in a row."""

    def cut_run(cuts: tuple[int, ...]) -> tuple[list[str], list[str]]:
        directory = scratch(work, "cut-")
        try:
            disk = directory / "disk.img"
            target.make_base(board_with_last_night(work, expect), disk)
            faults, ends = [], []
            for number, cut in enumerate(cuts, 1):
                target.run(disk, directory, cut=cut)
                ends.append(target.vm.last.ended)
                faults += [f"after cut {number}: {f}" for f in crash_faults(target.read(disk), expect, True)]
            if len(cuts) > 1 or cuts[0] % 4 == 0:
                faults += [f"good run: {f}" for f in good_run(target, disk, expect, work)]
            return faults, ends
        finally:
            shutil.rmtree(directory, ignore_errors=True)

    # The calls are counted by cutting before the 1st, 2nd, ... until a run ends by itself.
    calls, singles, batch = 0, {}, 3 * jobs  # a few boots past the end keep every machine busy
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        while True:
            numbers = list(range(calls + 1, calls + batch + 1))
            for number, (faults, ends) in zip(numbers, pool.map(lambda n: cut_run((n,)), numbers)):
                singles[number] = (faults, ends[0])
            ended = [n for n in numbers if singles[n][1] == "off"]
            if ended:
                calls = min(ended) - 1
                break
            calls = numbers[-1]
            if calls > 2000:
                report.fail(f"{target.name}: no run ended by itself within 2000 DOS calls")
                return
        for number in range(1, calls + 1):
            faults, end = singles[number]
            if end != "cut":
                report.fail(f"{target.name}: the cut before DOS call {number} did not happen ({end})")
            if faults:
                report.fail(f"{target.name}: cut before DOS call {number}: {'; '.join(faults)}")
        good = sum(1 for n in range(1, calls + 1) if n % 4 == 0)
        print(f"{target.name}: the run makes {calls} DOS calls; a cut before each, every one checked, "
              f"every 4th ({good}) booted again with a good run: "
              f"{sum(not singles[n][0] for n in range(1, calls + 1))} of {calls} clean", flush=True)
        rng = random.Random(seed)
        every = [(a, b) for a in range(1, calls + 1) for b in range(1, calls + 1)]
        pairs = sorted(rng.sample(every, min(CUT_PAIRS, len(every))))
        results = list(pool.map(cut_run, pairs))
    for pair, (faults, _) in zip(pairs, results):
        if faults:
            report.fail(f"{target.name}: cuts before DOS call {pair[0]}, then {pair[1]} of the next run: "
                        f"{'; '.join(faults)}")
    print(f"{target.name}: two cuts in a row, a seeded sample of {len(pairs)} of the {len(every)} pairs "
          f"({', '.join(f'{a}+{b}' for a, b in pairs)}): {sum(not f for f, _ in results)} of {len(pairs)} clean",
          flush=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--linux-bin", type=Path, required=True)
    parser.add_argument("--dos-bin", type=Path)
    parser.add_argument("--freedos-image", type=Path)
    parser.add_argument("--only", default="ext4,ext4-writeback,vfat,freedos")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("POWER_SEED", "27")))
    args = parser.parse_args()
    jobs = max(1, int(os.environ.get("JOBS", "4")))
    chosen = args.only.split(",")
    began = time.monotonic()
    report = Report()
    work = Path(tempfile.mkdtemp(prefix="hourplot-power-"))
    try:
        tonight = {name: path.read_bytes() for name, path in GOLDEN.items()}
        others = {path: (BOARD / path).read_bytes() for path in OTHERS}
        initramfs = work / "initramfs.gz"
        stand_in = work / "inplace"
        stand_in.write_text("#!/bin/sh\n" + "".join(
            f"cat /tonight/{name} >\"$HOURPLOT_DRIVE_M/FILES/{name}\"\n" for name in tonight) + "sync\n")
        programs = {"hourplot": args.linux_bin / "hourplot", "inplace": stand_in}
        for name, data in tonight.items():
            (work / name).write_bytes(data)
            programs[f"tonight/{name}"] = work / name
        linux_vm.make_initramfs(initramfs, programs, ["ext4", "vfat"])
        # Last night's bulletins: the same program's run a day earlier, on the board without them.
        first = LinuxTarget("ext4", "", work, initramfs)
        directory = scratch(work, "last-night-")
        bare = directory / "board"
        shutil.copytree(BOARD, bare)
        disk = directory / "disk.img"
        first.make_base(bare, disk)
        if first.run(disk, directory, day=LAST_NIGHT) != 0:
            raise SystemExit("last night's run failed")
        board = {path.upper(): data for path, data in first.read(disk).items()}
        last = {name: board.get(f"FILES/{name}") for name in tonight}
        if any(last[name] == tonight[name] or not last[name] for name in tonight):
            raise SystemExit(f"last night's bulletins are not another night's: { {k: (v or b'')[:20] for k, v in board.items()} } "
                             f"{linux_vm.last.console[-600:]}")
        expect = Expect(last, tonight, others)

        targets = []
        for name in chosen:
            if name in ("ext4", "vfat"):
                targets.append(LinuxTarget(name, "", work, initramfs))
            elif name == "ext4-writeback":
                targets.append(LinuxTarget("ext4", "data=writeback", work, initramfs))
            elif name == "freedos":
                if not args.freedos_image or not args.freedos_image.is_file() or not args.dos_bin:
                    print("freedos skipped: no --freedos-image (a FreeDOS boot floppy) or --dos-bin")
                    continue
                sys.path.insert(0, str(ROOT / "tests/e2e"))
                import dos_vm
                machine = dos_vm.Machine(args.freedos_image.resolve(), args.dos_bin, scratch(work, "freedos-"),
                                         tonight)
                targets.append(DosTarget(machine))
            else:
                raise SystemExit(f"--only: unknown target {name!r}")
        board_with_last_night(work, expect)

        def exercise(target) -> None:
            SPANS[target.name] = run_seconds(target, expect, work)
            tests = [write_log_test, control_test, kill_test] + ([cut_test] if target.kind == "dos" else [])
            for test in tests:
                started = time.monotonic()
                test(target, expect, work, args.seed, jobs, report)
                print(f"  ({target.name}, {test.__name__}: {time.monotonic() - started:.0f} s)", flush=True)

        # The targets side by side; linux_vm.slots keeps JOBS machines running at once.
        linux_vm.slots = threading.BoundedSemaphore(jobs)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, len(targets))) as pool:
            for done in [pool.submit(exercise, target) for target in targets]:
                done.result()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"power-loss: seed {args.seed}, {time.monotonic() - began:.0f} s, "
          + ("all sound" if not report.failures else f"{len(report.failures)} failure(s)"))
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
