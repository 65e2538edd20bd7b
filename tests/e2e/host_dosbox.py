"""Runs the end-to-end cases with the DOS build of both programs, in dosbox.

Each dosbox session runs several jobs of one "today" (dosbox takes the
date from the host clock once, at start, so libfaketime is preloaded into
dosbox itself). For each job the session mounts the job's scratch board as
drive M:, makes M: current, and starts the program through LOADER.COM with
exactly the case's environment block and command tail, its standard output
redirected to a file; STATUS.BAT writes the exit code it left. Sessions
run in parallel, each under a timeout, since a program that crashes hangs
dosbox rather than ending it.

A case may carry dosbox.txt, for what only this host can set up; such a
job gets a session of its own:
  disk-free BYTES    the board lies on a tmpfs with that much room to spare
                     (rounded up to whole pages), so a write fills the disk
  undeletable PATH   the board's file PATH cannot be deleted (the way DOS
                     refuses to delete a read-only file): dosbox runs as an
                     unprivileged user, and PATH belongs to root in a
                     sticky directory
"""

from __future__ import annotations

import concurrent.futures
import functools
import glob
import math
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402

PROGRAMS = {"hourplot": "HOURPLOT.COM", "hourplot21": "HOURPL21.COM", "hourplot-check": "HPCHECK.COM"}
LOADER = "LOADER.COM"
JOBS_PER_SESSION = 12
SESSION_SECONDS = 30  # a session takes about a second; only a hang takes this long
PAGE = 4096
NOBODY = 65534

CONFIGURATION = """\
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[midi]
mpu401=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[ipx]
ipx=false
[autoexec]
MOUNT D "{session}"
CALL D:\\RUN.BAT
EXIT
"""


@dataclass
class Setup:  # what a case's dosbox.txt asks for
    disk_free: int | None = None
    undeletable: list[str] = field(default_factory=list)

    def special(self) -> bool:
        return self.disk_free is not None or bool(self.undeletable)


def read_setup(case: cases.Case) -> Setup:
    setup = Setup()
    path = case.path / "dosbox.txt"
    if not path.is_file():
        return setup
    for line in path.read_text().splitlines():
        key, _, value = line.partition(" ")
        if key == "disk-free":
            setup.disk_free = int(value)
        elif key == "undeletable":
            setup.undeletable.append(value)
        elif key:
            raise cases.CaseError(f"{case.name}: dosbox.txt: unknown setting {key!r}")
    return setup


def faketime_library() -> str:
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + glob.glob("/usr/lib/faketime/libfaketime.so.1"))
    if not found:
        raise SystemExit("libfaketime.so.1 not found: apt-get install faketime")
    return found[0]


def status_ladder() -> bytes:
    """STATUS.BAT FILE: writes the exit code (ERRORLEVEL) into FILE.

    IF ERRORLEVEL N is true for N and above; eight tests of a binary tree
    give the exact number. Redirection is only on lines that run, since
    DOS creates the file of a redirection even when the IF is false.
    """
    lines = ["@ECHO OFF"]

    def node(low: int, high: int) -> None:
        if high - low == 1:
            lines.extend([f"ECHO {low} >%1", "GOTO END"])
            return
        middle = (low + high) // 2
        lines.append(f"IF ERRORLEVEL {middle} GOTO N{middle}_{high}")
        node(low, middle)
        lines.append(f":N{middle}_{high}")
        node(middle, high)

    node(0, 256)
    lines.append(":END")
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def job_file(job: cases.Job) -> bytes:
    """What LOADER.COM reads: program, tail, environment block."""
    # COMMAND.COM hands over the tail with the blank that ended the name.
    tail = (" " + job.case.tail if job.case.tail else "").encode("latin-1")
    if len(tail) > 126:
        raise cases.CaseError(f"{job.case.name}: a DOS command tail holds at most 126 bytes")
    block = b"".join(entry.encode("latin-1") + b"\0" for entry in job.case.env)
    return f"D:\\{PROGRAMS[job.program]}".encode("ascii") + b"\0" + bytes([len(tail)]) + tail + block


def dos_path(path: Path) -> str:
    if '"' in str(path):
        raise SystemExit(f"dosbox cannot mount {path}")
    return f'"{path}"'


def used_bytes(root: Path) -> int:
    return sum(math.ceil(p.stat().st_size / PAGE) * PAGE for p in root.rglob("*") if p.is_file())


@functools.lru_cache(maxsize=None)
def mount_namespace() -> tuple[str, ...]:
    """How to get a mount namespace where tmpfs can be mounted: as root, or
    as root of a user namespace where the machine allows one."""
    for command in (["unshare", "--mount"], ["unshare", "--user", "--map-root-user", "--mount"]):
        probe = subprocess.run([*command, "sh", "-c", 'mount -t tmpfs -o size=4096 tmpfs "$0"', tempfile.gettempdir()],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return tuple(command)
    return ("unshare", "--mount")  # fails, and says so in the case's result


class Session:
    """One dosbox run of a few jobs; their results come from files it leaves."""

    def __init__(self, jobs: list[cases.Job], bin_dir: Path, library: str, setup: Setup) -> None:
        self.jobs, self.bin_dir, self.library, self.setup = jobs, bin_dir, library, setup
        self.directory = Path(tempfile.mkdtemp(prefix="hourplot-dosbox-"))
        self.problem = b""

    def prepare(self) -> None:
        for name in [*PROGRAMS.values(), LOADER]:
            shutil.copy(self.bin_dir / name, self.directory / name)
        (self.directory / "STATUS.BAT").write_bytes(status_ladder())
        lines = ["@ECHO OFF"]
        for number, job in enumerate(self.jobs, 1):
            (self.directory / f"J{number}.JOB").write_bytes(job_file(job))
            board = self.disk if self.setup.disk_free is not None else job.board
            lines += [f"MOUNT M {dos_path(board)}", "M:",
                      f"D:\\{LOADER} D:\\J{number}.JOB >D:\\O{number}.TXT",
                      f"CALL D:\\STATUS.BAT D:\\S{number}.TXT", "D:", "MOUNT -u M"]
        (self.directory / "RUN.BAT").write_bytes(("\r\n".join(lines) + "\r\n").encode("latin-1"))
        (self.directory / "dosbox.conf").write_text(CONFIGURATION.format(session=self.directory))

    @property
    def disk(self) -> Path:
        return self.directory / "disk"

    def command(self) -> list[str]:
        # libfaketime goes into dosbox alone (not into the tools that start
        # it as another user or in a namespace), and its shared memory is
        # named by dosbox's process id, which the wrapper writes down.
        faketime = [f"LD_PRELOAD={self.library}", f"FAKETIME=@{self.jobs[0].case.today} 12:00:00",
                    "FAKETIME_DONT_FAKE_MONOTONIC=1"]
        dosbox = ["sh", "-c", 'echo $$ >"$0"; exec "$@"', str(self.directory / "dosbox.pid"), "env", *faketime,
                  "dosbox", "-conf", str(self.directory / "dosbox.conf"), "-noconsole"]
        if self.setup.undeletable:
            self.make_undeletable()
            dosbox = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + dosbox
        if self.setup.disk_free is None:
            return dosbox
        # A tmpfs of its own, in a mount namespace of its own: it goes when
        # the session ends. The board is copied on and, after, back.
        board = self.jobs[0].board
        size = used_bytes(board) + math.ceil(self.setup.disk_free / PAGE) * PAGE
        self.disk.mkdir()
        script = (f'mount -t tmpfs -o size={size},mode=0777 tmpfs "$2" && cp -a "$1/." "$2/" || exit 97\n'
                  'board=$1; disk=$2; shift 2\n'
                  '"$@"; status=$?\n'
                  'find "$board" -mindepth 1 -delete && cp -a "$disk/." "$board/"\n'
                  'exit $status\n')
        return [*mount_namespace(), "sh", "-c", script, "sh", str(board), str(self.disk)] + dosbox

    def make_undeletable(self) -> None:
        if os.geteuid() != 0:
            raise RuntimeError("an undeletable file needs root, to run dosbox as another user")
        for job in self.jobs:  # the scratch directory must let the user through
            job.board.parent.chmod(job.board.parent.stat().st_mode | 0o011)
        os.chown(self.directory, NOBODY, NOBODY)
        for path in [self.directory, *self.directory.rglob("*")]:
            os.chown(path, NOBODY, NOBODY)
        for job in self.jobs:
            for path in [job.board, *job.board.rglob("*")]:
                os.chown(path, NOBODY, NOBODY)
            for name in self.setup.undeletable:
                target = job.board / name
                os.chown(target, 0, 0)
                os.chown(target.parent, 0, 0)
                target.parent.chmod(0o1777)

    def run(self) -> None:
        self.prepare()
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.directory),  # dosbox writes its own configuration there
            "SDL_VIDEODRIVER": "dummy",
            "SDL_AUDIODRIVER": "dummy",
        }
        try:
            command = self.command()
        except RuntimeError as error:
            self.problem = str(error).encode()
            return
        try:
            child = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        except OSError as error:
            self.problem = f"cannot start dosbox: {error}".encode()
            return
        try:
            _, stderr = child.communicate(timeout=SESSION_SECONDS)
            # dosbox itself always ends with 0; the tools around it may not.
            if child.returncode == 97:
                self.problem = b"no tmpfs for the full disk here: " + stderr[-200:]
            elif child.returncode != 0:
                self.problem = f"dosbox session ended with {child.returncode}: ".encode() + stderr[-200:]
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, 9)
            child.communicate()
            self.problem = f"dosbox hung (killed after {SESSION_SECONDS} s)".encode()
        # libfaketime, preloaded without its wrapper, leaves its shared memory.
        try:
            pid = int((self.directory / "dosbox.pid").read_text())
            for name in (f"/dev/shm/faketime_shm_{pid}", f"/dev/shm/sem.faketime_sem_{pid}"):
                Path(name).unlink(missing_ok=True)
        except (OSError, ValueError):
            pass

    def result(self, number: int) -> cases.Result:
        output = self.directory / f"O{number}.TXT"
        status = self.directory / f"S{number}.TXT"
        stdout = output.read_bytes() if output.is_file() else b""
        try:
            code = int(status.read_text().strip())
        except (OSError, ValueError):
            code = -1
        result = cases.Result(stdout, code)
        if code < 0:  # the jobs before a hang have their results
            result.stderr = self.problem or b"no exit code recorded"
        return result

    def results(self) -> list[cases.Result]:
        try:
            return [self.result(number) for number in range(1, len(self.jobs) + 1)]
        finally:
            if self.setup.undeletable:
                for job in self.jobs:  # the runner must be able to clean up
                    for path in [job.board, *job.board.rglob("*")]:
                        os.chown(path, os.getuid(), os.getgid())
            shutil.rmtree(self.directory, ignore_errors=True)


def sessions(jobs: list[cases.Job]) -> list[tuple[list[cases.Job], Setup]]:
    """Jobs of one today share sessions, a few each, so all run in parallel."""
    plain: dict[str, list[cases.Job]] = {}
    grouped = []
    for job in jobs:
        setup = read_setup(job.case)
        if setup.special():
            grouped.append(([job], setup))
        else:
            plain.setdefault(job.case.today, []).append(job)
    workers = cases.worker_count()
    size = max(1, min(JOBS_PER_SESSION, math.ceil(len(jobs) / workers)))
    for group in plain.values():
        grouped += [(group[i:i + size], Setup()) for i in range(0, len(group), size)]
    return grouped


def run_jobs(jobs: list[cases.Job], bin_dir: Path) -> list[cases.Result]:
    for name in [*PROGRAMS.values(), LOADER]:
        if not (bin_dir / name).is_file():
            raise SystemExit(f"{bin_dir / name} missing: make dos")
    if shutil.which("dosbox") is None:
        raise SystemExit("dosbox not found: apt-get install dosbox")
    library = faketime_library()
    planned = [Session(group, bin_dir, library, setup) for group, setup in sessions(jobs)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=cases.worker_count()) as pool:
        list(pool.map(Session.run, planned))
    by_job = {}
    for session in planned:
        for job, result in zip(session.jobs, session.results()):
            by_job[id(job)] = result
    return [by_job[id(job)] for job in jobs]


if __name__ == "__main__":
    sys.exit(cases.main("dosbox", run_jobs))
