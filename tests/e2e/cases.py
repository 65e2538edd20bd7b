"""The end-to-end cases of both programs: one set of data for every host.

A case is a directory under cases/ with case.txt (the run's settings),
board/ (what drive M: holds before the run) and expect/<program>/ (stdout,
status, files).  Each host has an adapter module that runs jobs and hands
back what the program printed and its exit code; this module loads the
cases, makes a scratch board for each run, compares and reports.
"""

from __future__ import annotations

import argparse
import fnmatch
import os
import re
import shutil
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path, PurePosixPath

HERE = Path(__file__).resolve().parent
CASES = HERE / "cases"
GOLDEN = HERE / "golden"
PROGRAMS = ["hourplot", "hourplot21"]
CHECKER = "hourplot-check"  # the board checker: its cases say "program hourplot-check"
HOSTS = {"linux", "windows", "dos"}
# DOS runs in two places, dosbox and FreeDOS; "dos" in a case means both, and
# a case that holds on one of them only names it.
DOS_HOSTS = {"dosbox", "freedos"}


@dataclass
class Case:
    name: str
    path: Path  # the case directory
    today: str  # "YYYY-MM-DD"
    tail: str  # command tail ("" for none)
    env: list[str] = field(default_factory=list)  # "NAME=value" entries, block order
    programs: list[str] = field(default_factory=lambda: list(PROGRAMS))
    hosts: set[str] = field(default_factory=lambda: set(HOSTS))


@dataclass
class Job:  # one run of one program on one case
    case: Case
    program: str
    board: Path  # the scratch copy of case.path/"board"; drive M: maps here


@dataclass
class Result:
    stdout: bytes
    status: int  # console bytes and exit code
    stderr: bytes = b""  # where a host can tell: the programs write nothing there


def worker_count() -> int:
    """Runs at once: JOBS from the environment (the Makefile passes its own), else one per processor."""
    jobs = os.environ.get("JOBS", "")
    return max(1, int(jobs)) if jobs.isdigit() else os.cpu_count() or 2


class CaseError(Exception):
    """A case directory that does not say what it should."""


# case.txt is read byte for byte: Latin-1 maps each byte to one character,
# so a tail or a value with any byte in it survives.
def parse_case(path: Path) -> Case:
    text = (path / "case.txt").read_bytes().decode("latin-1")
    settings: dict[str, str] = {}
    env: list[str] = []
    for number, line in enumerate(text.split("\n"), 1):
        if line == "":
            continue
        key, _, value = line.partition(" ")
        if key == "env":
            if "=" not in value:
                raise CaseError(f"{path.name}: line {number}: env needs NAME=value")
            env.append(value)
        elif key in ("today", "tail", "program", "hosts"):
            if key in settings:
                raise CaseError(f"{path.name}: line {number}: {key} given twice")
            settings[key] = value
        else:
            raise CaseError(f"{path.name}: line {number}: unknown setting {key!r}")
    today = settings.get("today")
    if today is None or not re.fullmatch(r"\d{4}-\d{2}-\d{2}", today):
        raise CaseError(f"{path.name}: today YYYY-MM-DD is required")
    program = settings.get("program", "both")
    if program == "both":
        programs = list(PROGRAMS)
    elif program in PROGRAMS or program == CHECKER:
        programs = [program]
    else:
        raise CaseError(f"{path.name}: unknown program {program!r}")
    hosts = set(settings["hosts"].split()) if "hosts" in settings else set(HOSTS)
    if not hosts or not hosts <= HOSTS | DOS_HOSTS:
        raise CaseError(f"{path.name}: hosts must be among {sorted(HOSTS | DOS_HOSTS)}")
    return Case(path.name, path, today, settings.get("tail", ""), env, programs, hosts)


def runs_on(case: Case, host: str) -> bool:
    return host in case.hosts or (host in DOS_HOSTS and "dos" in case.hosts)


def load_cases(root: Path, host: str) -> list[Case]:
    cases = [parse_case(p) for p in sorted(root.iterdir()) if (p / "case.txt").is_file()]
    return [c for c in cases if runs_on(c, host)]


def normalize_modes(board: Path) -> None:
    """The modes a case expects, whatever umask the tree was checked out
    or unpacked under: directories 0755, files 0644 (0755 if executable).
    What a case sets itself (linux.txt) comes after."""
    for path in [board, *board.rglob("*")]:
        if path.is_symlink():
            continue
        if path.is_dir():
            path.chmod(0o755)
        else:
            path.chmod(0o755 if path.stat().st_mode & 0o100 else 0o644)


def make_jobs(cases: list[Case], scratch: Path) -> list[Job]:
    jobs = []
    for case in cases:
        for program in case.programs:
            board = scratch / f"{case.name}.{program}"
            if (case.path / "board").is_dir():
                shutil.copytree(case.path / "board", board, symlinks=True)
            else:
                board.mkdir(parents=True)
            normalize_modes(board)
            jobs.append(Job(case, program, board))
    return jobs


def tree_files(root: Path) -> dict[str, Path]:
    """Every file under root, keyed by its /-path relative to root."""
    if not root.is_dir():
        return {}
    return {p.relative_to(root).as_posix(): p for p in sorted(root.rglob("*")) if not p.is_dir()}


def tree_directories(root: Path) -> set[str]:
    """Every directory under root, lower-cased /-paths relative to root."""
    if not root.is_dir():
        return set()
    return {p.relative_to(root).as_posix().lower() for p in root.rglob("*") if p.is_dir() and not p.is_symlink()}


def describe_difference(expected: bytes, actual: bytes) -> str:
    at = next((i for i, (e, a) in enumerate(zip(expected, actual)) if e != a), min(len(expected), len(actual)))
    line = expected.count(b"\n", 0, at) + 1
    column = at - (expected.rfind(b"\n", 0, at) + 1) + 1
    start = max(0, at - 12)
    return (
        f"differ at byte {at} (line {line}, column {column}), lengths {len(expected)}/{len(actual)}: "
        f"expected {expected[start:at + 20]!r}, got {actual[start:at + 20]!r}"
    )


@dataclass
class Expect:
    status: int
    listing: list[tuple[str, str]]
    stdout: bytes | None = None  # the console bytes exactly, or else:
    summary: str | None = None  # the first line, without its CR LF; * stands for any text (a host's own path)
    words: list[tuple[str | None, str]] = field(default_factory=list)  # (host or None for all, text) that must appear
    report: str | None = None  # the checker's whole report, as report_text gives it


# What of a checker's report depends on where and as whom it ran, not on
# the board: the scratch board's path, the owner and mode of its files,
# the running user. Each is replaced by a token.
# A blank may be gone where a line was cut at it.
HOST_TOKENS = [(re.compile(r"owner ?\d+:\d+"), "owner {OWNER}"), (re.compile(r"mode ?0[0-7]{3}"), "mode {MODE}"),
               (re.compile(r"checked as ?uid ?\d+"), "checked as uid {UID}")]


def report_text(stdout: bytes, board: Path) -> str:
    """The checker's report one finding a line: a line's continuations
    (indented by four) joined to it, host paths and owners as tokens."""
    lines: list[str] = []
    previous = 0  # the length of the line before: 79 where it was cut inside a word
    for line in stdout.decode("latin-1").split("\r\n"):
        if line.startswith("    ") and lines:
            lines[-1] += ("" if previous == 79 else " ") + line[4:]
        elif line:
            lines.append(line)
        previous = len(line)
    text = "\n".join(lines) + "\n"
    for root in {str(board), str(board.resolve())}:
        text = text.replace(root, "{M}")
    for pattern, token in HOST_TOKENS:
        text = pattern.sub(token, text)
    return text


def squeezed(text: str) -> str:
    """Where a line wraps depends on the length of the host's paths: the
    reports are compared with every blank and line break left out."""
    return re.sub(r"\s+", "", text)


def report_file(case: Case, program: str, host: str) -> Path:
    expect = case.path / "expect" / program
    special = expect / f"report.{host}"
    return special if special.is_file() else expect / "report"


def read_expect(case: Case, program: str, host: str) -> Expect:
    """What the run must give; a file NAME.HOST, where there is one, holds
    what only that host gives (where it notices a full disk, say)."""
    expect = case.path / "expect" / program

    def pick(name: str) -> Path:
        special = expect / f"{name}.{host}"
        return special if special.is_file() else expect / name

    try:
        status = int(pick("status").read_text().strip())
        listing = []
        for line in pick("files").read_text().splitlines():
            if line:
                path, _, what = line.rpartition(" ")
                listing.append((path, what))
        result = Expect(status, listing)
        if pick("stdout").is_file():
            result.stdout = pick("stdout").read_bytes()
        else:
            result.summary = pick("summary").read_bytes().decode("latin-1").rstrip("\n")
            for line in pick("words").read_bytes().decode("latin-1").split("\n"):
                if not line:
                    continue
                only, colon, text = line.partition(": ")
                known = only in HOSTS | DOS_HOSTS
                result.words.append((only, text) if colon and known else (None, line))
            if report_file(case, program, host).is_file():
                result.report = report_file(case, program, host).read_bytes().decode("latin-1")
    except (OSError, ValueError) as error:
        raise CaseError(f"{case.name}: expect/{program}: {error}") from error
    return result


def check_console(expect: Expect, host: str, stdout: bytes, board: Path) -> list[str]:
    if expect.stdout is not None:
        return [] if stdout == expect.stdout else ["stdout " + describe_difference(expect.stdout, stdout)]
    text = stdout.decode("latin-1")
    first = text.split("\r\n", 1)[0]
    problems = []
    if expect.report is not None:
        got = report_text(stdout, board)
        if squeezed(got) != squeezed(expect.report):
            want_lines, got_lines = expect.report.splitlines(), got.splitlines()
            differing = next((i for i, (w, g) in enumerate(zip(want_lines, got_lines)) if squeezed(w) != squeezed(g)),
                             min(len(want_lines), len(got_lines)))
            problems.append(f"report line {differing + 1}: expected "
                            f"{want_lines[differing] if differing < len(want_lines) else 'no more'!r}, got "
                            f"{got_lines[differing] if differing < len(got_lines) else 'no more'!r}")
    if not fnmatch.fnmatchcase(first, expect.summary):
        problems.append(f"first line {first!r}, expected {expect.summary!r}")
    # The lines after the first wrap at 79 columns, at a blank or inside a
    # long path: words are looked for with the wraps and blanks left out.
    for only, words in expect.words:
        applies = only is None or only == host or (only == "dos" and host in DOS_HOSTS)
        if applies and squeezed(words) not in squeezed(text):
            problems.append(f"no {words!r} in the output")
    wide = [line for line in text.split("\r\n")[1:] if len(line) > 79]
    if wide:
        problems.append(f"a line over 79 columns: {wide[0]!r}")
    if not text.endswith("\r\n"):
        problems.append("output does not end in CR LF")
    return problems


# What a host leaves in a bulletin directory for good: the Linux host's
# lock file, which runs share (see README.md). The checker leaves nothing.
HOST_KEPT = {".hourplot.lock"}


def check(job: Job, result: Result, host: str, exact_names: bool = False) -> list[str]:
    """What is wrong with the run; empty when it passed.

    With exact_names (a host whose names are case-sensitive), a listed file
    must also have its listed spelling: an existing bulletin keeps its own,
    a new one gets the command tail's."""
    expect = read_expect(job.case, job.program, host)
    listing = expect.listing
    problems = []
    if result.status != expect.status:
        problems.append(f"status {result.status}, expected {expect.status}")
    problems += check_console(expect, host, result.stdout, job.board)
    if result.stderr:
        problems.append(f"stderr {result.stderr[:80]!r}")

    after = {path.lower(): (path, file) for path, file in tree_files(job.board).items()}
    before = {path.lower(): file for path, file in tree_files(job.case.path / "board").items()}
    listed = set()
    for path, what in listing:
        key = path.lower()
        listed.add(key)
        if key not in after:
            problems.append(f"{path} missing")
            continue
        if what.startswith("="):
            # "=": unchanged; "=OTHER": what board/OTHER held (a copy put in place)
            source = what[1:].lower() or key
            if source not in before:
                raise CaseError(f"{job.case.name}: {path} is listed as {what} but that is not in board/")
            want, name = before[source].read_bytes(), "board/" + (what[1:] or path)
        else:
            if not (GOLDEN / what).is_file():
                raise CaseError(f"{job.case.name}: no golden file {what}")
            want, name = (GOLDEN / what).read_bytes(), what
        if exact_names and after[key][0] != path:
            problems.append(f"{after[key][0]} is named so, expected {path}")
        got = after[key][1].read_bytes()
        if got != want:
            problems.append(f"{path} and {name} " + describe_difference(want, got))
    for key, (path, _) in sorted(after.items()):
        kept = PurePosixPath(path).name in HOST_KEPT and job.program != CHECKER
        if key not in listed and kept and key not in before:
            continue
        if key not in listed:
            problems.append(f"{path} left behind" if key not in before else f"{path} should be gone")
    made = tree_directories(job.board) - tree_directories(job.case.path / "board")
    problems += [f"directory {path} made" for path in sorted(made)]
    return problems


def record_report(job: Job, result: Result, host: str) -> None:
    """Linux's report is the case's (of a case Linux does not run, the
    first host's in the order windows, dosbox, freedos); another host's is
    kept beside it only where it differs."""
    expect = job.case.path / "expect" / job.program
    text = report_text(result.stdout, job.board)
    common = expect / "report"
    hosts = job.case.hosts | (DOS_HOSTS if "dos" in job.case.hosts else set())
    first = next(h for h in ("linux", "windows", "dosbox", "freedos", host) if h in hosts or h == host)
    if host == first or not common.is_file():
        common.write_bytes(text.encode("latin-1"))
    elif squeezed(common.read_bytes().decode("latin-1")) != squeezed(text):
        (expect / f"report.{host}").write_bytes(text.encode("latin-1"))
    else:
        (expect / f"report.{host}").unlink(missing_ok=True)


def main(host: str, run_jobs, argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=f"Runs the end-to-end cases on {host}.")
    parser.add_argument("--bin", required=True, type=Path, help="directory holding the programs")
    parser.add_argument("--only", action="append", default=[], help="case names or patterns, comma-separated")
    parser.add_argument("--program", choices=[*PROGRAMS, CHECKER], help="run only this program")
    parser.add_argument("--cases", type=Path, default=CASES, help="the case directory (default: the set)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch boards")
    parser.add_argument("--record-reports", action="store_true",
                        help="write the checker's reports as expectations: report (Linux), report.HOST where it differs")
    args = parser.parse_args(argv)

    patterns = [p for group in args.only for p in group.split(",") if p]
    cases = [
        c for c in load_cases(args.cases, host) if not patterns or any(fnmatch.fnmatchcase(c.name, p) for p in patterns)
    ]
    if args.program:
        cases = [c for c in cases if args.program in c.programs]
        for c in cases:
            c.programs = [args.program]
    if not cases:
        print(f"no case for {host} matched", file=sys.stderr)
        return 2

    scratch = Path(tempfile.mkdtemp(prefix="hourplot-e2e-"))
    try:
        jobs = make_jobs(cases, scratch)
        results = run_jobs(jobs, args.bin.resolve())
        if len(results) != len(jobs):
            raise CaseError(f"the {host} adapter gave {len(results)} results for {len(jobs)} runs")
        passed = failed = 0
        for job, result in zip(jobs, results):
            if args.record_reports and job.program == CHECKER:
                record_report(job, result, host)
            problems = check(job, result, host, exact_names=host == "linux")
            if problems:
                failed += 1
                print(f"FAIL {job.case.name} {job.program}: " + "; ".join(problems))
            else:
                passed += 1
    finally:
        if args.keep:
            print(f"scratch boards kept in {scratch}", file=sys.stderr)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1
