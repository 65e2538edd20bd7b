"""Runs the end-to-end cases with the Linux build of both programs.

Each run gets exactly the case's environment block (drive M: first, the
case's entries in their order, then what libfaketime needs), the tail split
at blanks as argument words, the scratch board as working directory, and
the case's "today" through libfaketime preloaded into the program alone.

A case may carry linux.txt, one setting a line:
  mode PATH OCTAL    the board's file or directory PATH gets this mode for
                     the run (put back after); as root, which ignores
                     permission bits, the run is made as an unprivileged
                     user that owns the board, from a copy of the program
"""

from __future__ import annotations

import ctypes
import glob
import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402

# The sanitizer build's runtime reads these; they change no byte the
# program writes, so they are passed on when the runner has them.
PASSED_ON = ("UBSAN_OPTIONS", "LSAN_OPTIONS")
NOBODY = 65534


def read_modes(case: cases.Case) -> list[tuple[str, int]]:
    path = case.path / "linux.txt"
    modes = []
    for line in path.read_text().splitlines() if path.is_file() else []:
        key, _, value = line.partition(" ")
        if key == "mode":
            name, _, octal = value.rpartition(" ")
            modes.append((name, int(octal, 8)))
        elif key:
            raise cases.CaseError(f"{case.name}: linux.txt: unknown setting {key!r}")
    return modes


def own_board(job: cases.Job, uid: int) -> None:
    for path in [job.board, *job.board.rglob("*")]:
        os.lchown(path, uid, uid)


def faketime_library() -> str:
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + glob.glob("/usr/lib/faketime/libfaketime.so.1"))
    if not found:
        raise SystemExit("libfaketime.so.1 not found: apt-get install faketime")
    return found[0]


def environment_block(job: cases.Job, library: str) -> list[bytes]:
    entries = [f"HOURPLOT_DRIVE_M={job.board}"] + job.case.env
    entries += [f"LD_PRELOAD={library}", f"FAKETIME=@{job.case.today} 12:00:00", "FAKETIME_DONT_FAKE_MONOTONIC=1"]
    # libfaketime is preloaded ahead of the sanitizer build's runtime.
    asan = os.environ.get("ASAN_OPTIONS", "")
    entries.append(f"ASAN_OPTIONS={asan + ':' if asan else ''}verify_asan_link_order=0")
    entries += [f"{name}={os.environ[name]}" for name in PASSED_ON if name in os.environ]
    return [e.encode("latin-1") for e in entries]


def argument_words(tail: str) -> list[bytes]:
    return [word for word in tail.encode("latin-1").split(b" ") if word]


def run_one(job: cases.Job, bin_dir: Path, library: str, launcher: list[str]) -> cases.Result:
    modes = read_modes(job.case)
    drop = bool(modes) and os.geteuid() == 0
    program = bin_dir / job.program
    if drop:  # the build tree may be in a home the unprivileged user cannot enter
        copy = job.board.parent / f"{job.board.name}.program"
        shutil.copy(program, copy)
        copy.chmod(0o755)
        program = copy
        # So is a preloaded library of the build's own (the date under qemu).
        preload = job.board.parent / f"{job.board.name}.preload.so"
        shutil.copy(library, preload)
        preload.chmod(0o755)
        library = str(preload)
        job.board.parent.chmod(job.board.parent.stat().st_mode | 0o011)
        own_board(job, NOBODY)
    saved = []
    for name, mode in modes:
        target = job.board / name
        saved.append((target, target.stat().st_mode & 0o7777))
        target.chmod(mode)
    # A launcher (qemu-user) runs the program, which gets the same words.
    words = [w.encode() for w in launcher] + [str(program).encode()] + argument_words(job.case.tail)
    try:
        return run_exactly(job, words, library, drop)
    finally:
        for target, mode in reversed(saved):
            target.chmod(mode)
        if drop:
            own_board(job, os.getuid())


def run_exactly(job: cases.Job, words: list[bytes], library: str, drop: bool) -> cases.Result:
    program = words[0]
    block = environment_block(job, library)
    argv = (ctypes.c_char_p * (len(words) + 1))(*words, None)
    envp = (ctypes.c_char_p * (len(block) + 1))(*block, None)
    libc = ctypes.CDLL(None, use_errno=True)

    # A dict cannot hold an environment block exactly (order, repeated
    # names), so the child calls execve itself once its pipes and working
    # directory are set. A failed exec raises in the parent, never reads as
    # an exit code of the program's.
    def exec_exactly() -> None:
        if drop:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
        libc.execve(program, argv, envp)
        error = ctypes.get_errno()
        raise OSError(error, f"execve {program.decode()}: {os.strerror(error)}")

    with subprocess.Popen(["/bin/false"], cwd=job.board, preexec_fn=exec_exactly, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE) as child:
        try:
            stdout, stderr = child.communicate(timeout=60)
        except subprocess.TimeoutExpired:  # a hang is a result too, not the runner's end
            child.kill()
            stdout, stderr = child.communicate()
            stderr += b"no end after 60 s\n"
    # libfaketime, preloaded without its wrapper, does not always remove the
    # shared memory it makes under the program's process id.
    for name in (f"/dev/shm/faketime_shm_{child.pid}", f"/dev/shm/sem.faketime_sem_{child.pid}"):
        Path(name).unlink(missing_ok=True)
    status = child.returncode if child.returncode >= 0 else 128 - child.returncode
    return cases.Result(stdout, status, stderr)


def run_jobs_with(jobs: list[cases.Job], bin_dir: Path, library: str, launcher: list[str]) -> list[cases.Result]:
    for program in {job.program for job in jobs}:
        if not os.access(bin_dir / program, os.X_OK):
            raise SystemExit(f"{bin_dir / program} is not an executable")
    return [run_one(job, bin_dir, library, launcher) for job in jobs]


def run_jobs(jobs: list[cases.Job], bin_dir: Path) -> list[cases.Result]:
    return run_jobs_with(jobs, bin_dir, faketime_library(), [])


if __name__ == "__main__":
    sys.exit(cases.main("linux", run_jobs))
