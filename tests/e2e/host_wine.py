#!/usr/bin/env python3
"""The end-to-end cases against hourplot.exe and hourplot21.exe under wine.

    python3 tests/e2e/host_wine.py --bin build/windows [--only NAME]

Each parallel worker has a wine prefix of its own in the build directory
(the first made with wineboot, the others cloned from it with hard links)
and a persistent wineserver started on the real clock: a server first
started under faketime hangs, and one started for every run costs half a
second. The prefix's drives: M: is a link to the job's scratch board, P:
the build directory with the programs, T: the launcher's files for the run;
z: (the host's root) is removed, so a run reaches nothing else.

Wine started from Linux re-quotes the arguments and rewrites the
environment, so every run goes through the launcher (tests/win32/launch.cpp),
which hands the program the case's exact command line and environment block
(wine adds its WINE* entries, SystemDrive and SystemRoot after them).
faketime, preloaded into wine, sets the date the program sees.

What only Windows has is set in windows.txt beside a case's case.txt, one
setting a line:

    attrib PATH FLAGS     FLAGS (h s r: hidden, system, read-only) on the
                          board's file PATH before the run
    hold PATH SHARE MS    another process holds PATH open for reading,
                          sharing SHARE (r w d, or - for none), for MS
                          milliseconds (0: until the run has ended)
    check-attrib PATH FLAGS
                          after the run, the board's file PATH carries
                          exactly these of h s r (- for none)
    user unprivileged     run as an unprivileged user: as root, wine opens a
                          read-only file for writing
"""

import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402

WINE = Path("/usr/lib/wine/wine64")
WINESERVER = Path("/usr/lib/wine/wineserver")
FAKETIME_LIBRARIES = sorted(Path("/usr/lib").glob("*/faketime/libfaketime.so.1"))
UNPRIVILEGED_ID = 65534  # nobody
MAX_WORKERS = 8
RUN_SECONDS = 60
READY_MARK = ".hourplot-prefix"


@dataclass
class WindowsSettings:
    attributes: list = field(default_factory=list)  # (path, flags)
    holds: list = field(default_factory=list)  # (path, share, milliseconds)
    checks: list = field(default_factory=list)  # (path, flags)
    unprivileged: bool = False


def windows_settings(case):
    settings = WindowsSettings()
    path = case.path / "windows.txt"
    if not path.exists():
        return settings
    for number, line in enumerate(path.read_text().splitlines(), 1):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "attrib" and len(words) == 3:
            settings.attributes.append((words[1], words[2]))
        elif words[0] == "hold" and len(words) == 4:
            settings.holds.append((words[1], words[2], int(words[3])))
        elif words[0] == "check-attrib" and len(words) == 3:
            settings.checks.append((words[1], words[2]))
        elif words == ["user", "unprivileged"]:
            settings.unprivileged = True
        else:
            raise ValueError(f"{path}:{number}: cannot read {line!r}")
    return settings


def board_name(path):
    return "M:\\" + path.replace("/", "\\")


def case_bytes(text):
    """The bytes a case's text stands for: one byte a character."""
    try:
        return text.encode("latin-1")
    except UnicodeEncodeError:
        return text.encode("utf-8", "surrogateescape")


def wine_version():
    run = subprocess.run([WINE, "--version"], capture_output=True, env={"PATH": "/usr/bin:/bin"})
    return run.stdout.decode(errors="replace").strip()


class Prefix:
    """One wine prefix, its server, and the drives of its current run."""

    def __init__(self, path, uid):
        self.path = path
        self.uid = uid
        self.job_dir = path / "hourplot-job"

    def environment(self, today=None):
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": str(self.path),
            "LANG": "C",
            "WINEPREFIX": str(self.path),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",  # no prompt for Mono or Gecko
        }
        if today is not None:
            env.update(
                LD_PRELOAD=str(FAKETIME_LIBRARIES[0]),
                FAKETIME=f"@{today} 12:00:00",
                FAKETIME_DONT_FAKE_MONOTONIC="1",
            )
        return env

    def run(self, arguments, today=None, **options):
        if self.uid is not None:
            options.update(user=self.uid, group=self.uid, extra_groups=[])
        return subprocess.run(arguments, env=self.environment(today), **options)

    def start_run(self, arguments, today):
        options = dict(cwd=self.job_dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if self.uid is not None:
            options.update(user=self.uid, group=self.uid, extra_groups=[])
        return subprocess.Popen(arguments, env=self.environment(today), **options)

    def ready(self, version):
        mark = self.path / READY_MARK
        return mark.exists() and mark.read_text() == version

    def link_drive(self, letter, target):
        link = self.path / "dosdevices" / letter
        fresh = link.with_name(letter + ".new")
        if fresh.is_symlink():
            fresh.unlink()
        fresh.symlink_to(target)
        os.replace(fresh, link)
        if self.uid is not None:
            os.lchown(link, self.uid, self.uid)

    def clear_drives(self):
        for entry in (self.path / "dosdevices").iterdir():
            if entry.name not in ("c:", "p:", "t:", "m:"):
                entry.unlink()

    def start(self, bin_dir):
        """Drives, then the server and wine's own services, on the real clock
        and with no pipe of ours (a service inherits what it is started with)."""
        self.clear_drives()
        self.job_dir.mkdir(exist_ok=True)
        if self.uid is not None:
            os.chown(self.job_dir, self.uid, self.uid)
        self.link_drive("p:", bin_dir.resolve())
        self.link_drive("t:", self.job_dir)
        self.link_drive("m:", self.job_dir)
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A server left from an earlier run (or one a unit test started) is
        # not persistent: end it, or it may end mid-run and the next wine
        # process would start one under faketime.
        self.run([WINESERVER, "-k"], **quiet)
        self.run([WINESERVER, "-w"], **quiet)
        self.run([WINESERVER, "-p30"], **quiet)
        self.run([WINE, bin_dir / "tests/win32/launch.exe"], **quiet)  # its usage line; starts the services
        self.clear_drives()  # the mount manager adds the serial ports

    def stop(self):
        """Starts the server's end; wait() for it."""
        options = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.environment())
        if self.uid is not None:
            options.update(user=self.uid, group=self.uid, extra_groups=[])
        return subprocess.Popen([WINESERVER, "-k"], **options)


def make_template(path, version):
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    template = Prefix(path, None)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    template.run([WINE, "wineboot", "-i"], check=True, **quiet)
    template.run([WINESERVER, "-w"], **quiet)  # the registry is on disk
    (path / READY_MARK).write_text(version)
    return template


def clone_prefix(template, path, uid, version):
    """A prefix that shares the template's files by hard links: only the
    registry and the directories are its own."""
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    subprocess.run(["cp", "-al", template / "drive_c", path / "drive_c"], check=True)
    for name in ("system.reg", "user.reg", "userdef.reg", ".update-timestamp"):
        shutil.copy2(template / name, path / name)
    (path / "dosdevices").mkdir()
    (path / "dosdevices" / "c:").symlink_to("../drive_c")
    if uid is not None:
        for directory, _, files in os.walk(path):
            os.chown(directory, uid, uid)
        for name in ("system.reg", "user.reg", "userdef.reg", ".update-timestamp", "dosdevices/c:"):
            os.lchown(path / name, uid, uid)
    (path / READY_MARK).write_text(version)
    return Prefix(path, uid)


def prepare_prefixes(wine_dir, workers, unprivileged):
    version = wine_version()
    template_path = wine_dir / "prefix-0"
    template = Prefix(template_path, None)
    if not template.ready(version):
        print(f"making a wine prefix in {template_path} ...", flush=True)
        template = make_template(template_path, version)
    prefixes = [template]
    for number in range(1, workers):
        path = wine_dir / f"prefix-{number}"
        prefix = Prefix(path, None)
        prefixes.append(prefix if prefix.ready(version) else clone_prefix(template_path, path, None, version))
    unprivileged_prefix = None
    if unprivileged:
        # Made anew for each run under /tmp: the unprivileged user may not
        # reach the build tree (a clone in a 0700 home).
        scratch = Path(tempfile.mkdtemp(prefix="hourplot-wine-", dir="/tmp"))
        scratch.chmod(0o755)
        unprivileged_prefix = clone_prefix(template_path, scratch / "prefix", UNPRIVILEGED_ID, version)
    return prefixes, unprivileged_prefix


def copy_programs(bin_dir, destination):
    """The programs and the launcher, where the unprivileged user reaches them."""
    (destination / "tests/win32").mkdir(parents=True)
    for program in bin_dir.glob("*.exe"):
        shutil.copy2(program, destination / program.name)
    shutil.copy2(bin_dir / "tests/win32/launch.exe", destination / "tests/win32/launch.exe")
    for directory in (destination, destination / "tests", destination / "tests/win32"):
        directory.chmod(0o755)
    return destination


def stage_board(prefix, board):
    """A copy of the board the unprivileged user owns."""
    staged = prefix.path / "hourplot-board"
    if staged.exists():
        shutil.rmtree(staged)
    shutil.copytree(board, staged, symlinks=True)
    for directory, _, files in os.walk(staged):
        os.chown(directory, prefix.uid, prefix.uid)
        for name in files:
            os.lchown(os.path.join(directory, name), prefix.uid, prefix.uid)
    return staged


def unstage_board(staged, board):
    shutil.rmtree(board)
    shutil.copytree(staged, board, symlinks=True)
    shutil.rmtree(staged)


def run_job(prefix, job, bin_dir):
    settings = windows_settings(job.case)
    board = stage_board(prefix, job.board) if prefix.uid is not None else job.board
    prefix.link_drive("m:", board.resolve())

    tail = case_bytes(job.case.tail)
    command_line = f'"P:\\{job.program}.exe"'.encode() + (b" " + tail if tail else b"")
    block = b"".join(case_bytes(entry) + b"\0" for entry in job.case.env)
    (prefix.job_dir / "command").write_bytes(command_line)
    (prefix.job_dir / "environment").write_bytes(block)

    arguments = [WINE, bin_dir / "tests/win32/launch.exe", "T:\\command", "T:\\environment", "M:\\"]
    for path, flags in settings.attributes:
        arguments += ["--attrib", board_name(path), flags]
    for path, share, milliseconds in settings.holds:
        arguments += ["--hold", board_name(path), share, str(milliseconds)]
    for path, flags in settings.checks:
        arguments += ["--check-attrib", board_name(path), flags]
    child = prefix.start_run(arguments, job.case.today)
    try:
        stdout, stderr = child.communicate(timeout=RUN_SECONDS)
        status = child.returncode
    except subprocess.TimeoutExpired:
        child.kill()
        stdout, stderr = child.communicate()
        status, stderr = -1, b"no end after %d s\n" % RUN_SECONDS
    # libfaketime, preloaded without its wrapper, leaves the shared memory
    # it made under the process id of the first process (the children use it).
    for name in (f"/dev/shm/faketime_shm_{child.pid}", f"/dev/shm/sem.faketime_sem_{child.pid}"):
        Path(name).unlink(missing_ok=True)
    if status >= 250 or status < 0:  # the launcher's own failure, or a hang
        sys.stderr.write(f"{job.case.name} {job.program}: {stderr.decode(errors='replace')}")
    if prefix.uid is not None:
        unstage_board(board, job.board)
    return cases.Result(stdout=stdout, status=status, stderr=stderr)


def in_parallel(tasks):
    """Runs each task in a thread of its own; the first failure is raised
    once all have ended."""
    failures = []

    def guarded(task):
        try:
            task()
        except Exception as error:
            failures.append(error)

    threads = [threading.Thread(target=guarded, args=(task,)) for task in tasks]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise failures[0]


def run_jobs(jobs, bin_dir):
    bin_dir = Path(bin_dir).resolve()
    for needed in (WINE, WINESERVER, bin_dir / "tests/win32/launch.exe"):
        if not needed.exists():
            raise SystemExit(f"host_wine: {needed} is missing")
    if not FAKETIME_LIBRARIES:
        raise SystemExit("host_wine: libfaketime is missing (Debian package faketime)")

    settings = [windows_settings(job.case) for job in jobs]
    ordinary = [i for i, s in enumerate(settings) if not s.unprivileged]
    unprivileged = [i for i, s in enumerate(settings) if s.unprivileged]
    # The runs that wait on a held file go first, so they overlap the rest.
    ordinary.sort(key=lambda i: not settings[i].holds)
    workers = max(1, min(MAX_WORKERS, cases.worker_count(), len(ordinary)))
    prefixes, unprivileged_prefix = prepare_prefixes(bin_dir / "wine", workers, bool(unprivileged))
    active = prefixes + ([unprivileged_prefix] if unprivileged_prefix else [])
    programs = {id(prefix): bin_dir for prefix in prefixes}
    if unprivileged_prefix:
        programs[id(unprivileged_prefix)] = copy_programs(bin_dir, unprivileged_prefix.path.parent / "bin")

    results = [None] * len(jobs)

    def work(prefix, pending):
        while True:
            try:
                index = pending.get_nowait()
            except queue.Empty:
                return
            results[index] = run_job(prefix, jobs[index], programs[id(prefix)])

    try:
        in_parallel([lambda prefix=prefix: prefix.start(programs[id(prefix)]) for prefix in active])
        shared, alone = queue.Queue(), queue.Queue()
        for index in ordinary:
            shared.put(index)
        for index in unprivileged:
            alone.put(index)
        tasks = [lambda prefix=prefix: work(prefix, shared) for prefix in prefixes]
        if unprivileged_prefix:
            tasks.append(lambda: work(unprivileged_prefix, alone))
        in_parallel(tasks)
    finally:
        for stopping in [prefix.stop() for prefix in active]:
            stopping.wait()
        if unprivileged_prefix:
            shutil.rmtree(unprivileged_prefix.path.parent)
    return results


if __name__ == "__main__":
    sys.exit(cases.main("windows", run_jobs))
