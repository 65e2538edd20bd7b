#!/usr/bin/env python3
"""The checker against the run, on generated boards.

    python3 tests/e2e/differential.py --host linux --bin build/release [--seed N] [--boards N]
    python3 tests/e2e/differential.py --host linux --bin build/release --stand-ins
    python3 tests/e2e/differential.py --host windows --bin build/windows --boards 24
    FREEDOS_IMAGE=... python3 tests/e2e/differential.py --host freedos --bin build/dos --boards 16

Each board is made from the seed: a good board with up to three things
wrong on it (the home, drives, the two files of the board, owners and
modes or attributes, qx.cnf's lines and line ends, the log's size and
dates, today, DD=, the bulletin name, last night's bulletins, the files
the program keeps beside them). The checker looks at it first, then the
run (hourplot) runs, with the same environment block and the same today.
What must hold:

  - the checker's first line is a summary, HOURPLOT OK|WARNING|CRITICAL|
    UNKNOWN - text, and its exit code is 0, 1, 2 or 3 to match;
  - OK or WARNING only before a run that succeeds, CRITICAL only before
    one that fails, and then naming what the run stopped at: its Runtime
    error number, or the subject of the first error line it printed;
  - never UNKNOWN: nothing else touches these boards;
  - the checker leaves the board as it found it: names, kinds, contents,
    link targets, owners, modes, modification and change times.

On Linux the checker and then the run go over the same board (as root,
some boards are run as an unprivileged user that owns them, some as root
over the board user's files). Under wine, dosbox and FreeDOS each program
gets a fresh copy of the board through the end-to-end runners' own
adapters, and the checker's copy is compared with the board as made.

--stand-ins proves the comparison can fail: checkers wrong on purpose (one
always OK, one naming a fault the run never reaches first, one that
touches the board) must each be caught.

A disagreement prints the board, the checker's first line, the run's
outcome and the command that repeats it (--only NUMBER --keep). The boards
follow from the seed, the host and whether the generator runs as root (only
root can make files of other owners, and run some boards as root): repeat
a root's disagreement as root.
"""

from __future__ import annotations

import argparse
import dataclasses
import fnmatch
import datetime
import hashlib
import os
import random
import re
import shutil
import socket
import stat
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import cases  # noqa: E402
from make_cases import OTHER, SLOTS, pack, record  # noqa: E402

LINUX, WINDOWS, DOSBOX, FREEDOS = "linux", "windows", "dosbox", "freedos"
ALL = frozenset({LINUX, WINDOWS, DOSBOX, FREEDOS})
DOS = frozenset({DOSBOX, FREEDOS})
RUN = "hourplot"
NOBODY = 65534
OTHER_USER = 65533  # neither root nor the board's user
VERDICTS = {"OK": 0, "WARNING": 1, "CRITICAL": 2, "UNKNOWN": 3}
SUMMARY = re.compile(r"HOURPLOT (OK|WARNING|CRITICAL|UNKNOWN) - \S")

# Known open disagreements, each a label pattern (fnmatch; "A+B": a board
# with both; "HOST PATTERN": on that host alone): a board that matches one
# may disagree without failing the test, until the checker is mended.
# Shrink it as fixes land: a pattern none of whose boards disagreed is
# reported, so that it can go.
EXPECTED_OPEN: list[str] = [
    # Windows: a bulletin named AUX, a device with no port behind it under wine, is OK;
    # the run's write to it fails with 101.
    "windows name:aux",
    # FreeDOS: DD= on a write-protected floppy is OK; the run stops with 150.
    "freedos dd:drive_b_protected",
]


def open_patterns(labels: list[str], host: str) -> list[str]:
    """The listed patterns a board's labels match; "HOST PATTERN" holds on that host alone."""
    found = []
    for pattern in EXPECTED_OPEN:
        only, _, rest = pattern.rpartition(" ")
        if only and only != host:
            continue
        if all(any(fnmatch.fnmatchcase(label, part) for label in labels) for part in rest.split("+")):
            found.append(pattern)
    return found


# ---------------------------------------------------------------------------
# A board, as made from the seed.

@dataclass
class Entry:
    kind: str  # file, dir, link, fifo, socket
    data: bytes = b""
    target: str = ""  # a link's
    mode: int | None = None
    owner: str = "user"  # user, root, other, root_group
    attributes: str = ""  # DOS's r h s: Linux takes r as no write bits


@dataclass
class Board:
    number: int
    host: str
    today: datetime.date
    tail: str = "BULL1"
    env: list[str] = field(default_factory=lambda: ["PATH=M:\\DOS", "QXPATH=M:\\BBS"])
    entries: dict[str, Entry] = field(default_factory=dict)
    config: list[bytes] = field(default_factory=lambda: [b"SM=M:\\BBS\\MSG", b"DD=M:\\FILES", b"LN=1",
                                                         b"LR=M:\\LAN"])
    config_end: bytes = b"\r\n"
    config_lf: set[int] = field(default_factory=set)  # lines that end in a bare LF
    config_head: bytes = b""
    config_tail: bytes = b""
    config_path: str | None = "BBS/QX.CNF"  # None: made by a mutation, or none
    log: list[int] = field(default_factory=list)  # record dates
    log_fill: int = 1
    log_tail: bytes = b""
    log_path: str | None = "BBS/TMLOGGER.XBS"
    run_as: str = "user"  # user, root (Linux as root only)
    short_of_memory: bool = False  # FreeDOS with memory taken away: the checker may not run
    disk_case: str = ""  # lower, mixed: the spelling of every name on disk
    labels: list[str] = field(default_factory=list)
    freedos: list[str] = field(default_factory=list)  # lines of freedos.txt

    def describe(self) -> str:
        env = " ".join(e for e in self.env if not e.startswith("PATH="))
        return (f"board {self.number}: {', '.join(self.labels) or 'good'}; today {self.today}, "
                f"tail {self.tail!r}, {env}" + (f", as {self.run_as}" if self.host == LINUX else ""))


def day(today: datetime.date, back: int) -> int:
    d = today - datetime.timedelta(days=back)
    return pack(d.year, d.month, d.day)


def config_bytes(board: Board) -> bytes:
    out = board.config_head
    for number, line in enumerate(board.config):
        out += line + (b"\n" if number in board.config_lf else board.config_end)
    return out + board.config_tail


def set_key(board: Board, key: bytes, value: bytes | None) -> None:
    """The first line of that key gets the value (None: the line goes)."""
    for number, line in enumerate(board.config):
        if line.startswith(key):
            if value is None:
                del board.config[number]
            else:
                board.config[number] = key + value
            return
    if value is not None:
        board.config.append(key + value)


def set_env(board: Board, name: str, value: str | None) -> None:
    board.env = [e for e in board.env if not e.upper().startswith(name + "=")]
    if value is not None:
        board.env.append(f"{name}={value}")


def last_night(board: Board, directory: str = "FILES", name: str = "BULL1") -> None:
    board.entries.setdefault(f"{directory}/{name}", Entry("file", b"last night's bulletin\r\n"))
    board.entries.setdefault(f"{directory}/{name}.CBS", Entry("file", b"last night's colour bulletin\r\n"))


# ---------------------------------------------------------------------------
# What can be wrong: (name, hosts, needs root, change). Each change may
# refine its label with a choice of its own.

MUTATIONS = []


def mutation(hosts=ALL, root=False):
    def register(change):
        MUTATIONS.append((change.__name__, frozenset(hosts), root, change))
        return change
    return register


class Choices(random.Random):
    """The seeded generator; forced, when set, is the next choice of a mutation that offers it."""
    forced: str | None = None


def pick(rng: Choices, options):
    if rng.forced in options:
        choice, rng.forced = rng.forced, None
        return choice
    return options[rng.randrange(len(options))]


# The home and the drives.
@mutation()
def qxpath(board, rng):
    choice, value = pick(rng, [("unset", None), ("empty", ""), ("lower", "m:\\bbs\\"), ("eaten", "M:BBS"),
                               ("unmapped", "Q:\\BBS"), ("level_missing", "M:\\BBS\\NODE2\\QX"),
                               ("file", "M:\\FILES\\OTHER.TXT"), ("equals", "M:\\B=BS"), ("trailing", "M:\\BBS\\")])
    set_env(board, "QXPATH", value)
    return choice


@mutation()
def qxpath_twice(board, rng):
    good, old = "M:\\BBS", "M:\\OLD"
    last_good = rng.random() < 0.5
    board.env = [e for e in board.env if not e.startswith("QXPATH=")]
    board.env += [f"QXPATH={old if last_good else good}", f"qxpath={good if last_good else old}"]
    return "last_good" if last_good else "last_bad"


@mutation()
def qxpath_entry(board, rng):
    """Entries a shell would not make: a blank in the value or before "=", a bare name."""
    # A case's environment holds NAME=value entries only; the Linux runner passes any.
    choice = pick(rng, ["trailing_blank", "blank_before_equals"] + ["bare_name_last", "bare_name_first"] *
                  (board.host == LINUX))
    if choice == "trailing_blank":
        set_env(board, "QXPATH", "M:\\BBS ")
    elif choice == "blank_before_equals":
        board.env.append("QXPATH =M:\\OLD")
    elif choice == "bare_name_last":
        board.env.append("QXPATH")
    else:
        board.env.insert(0, "QXPATH")
    return choice


@mutation({LINUX, WINDOWS})
def qxpath_long(board, rng):
    set_env(board, "QXPATH", "M:\\" + "\\".join(["LEVEL"] * rng.randint(42, 60)))


@mutation({LINUX, WINDOWS})
def qxpath_relative(board, rng):
    set_env(board, "QXPATH", "BBS")
    if rng.random() < 0.5:
        set_key(board, b"DD=", b"FILES")


@mutation({LINUX})
def drive(board, rng):
    choice = pick(rng, ["empty", "second", "second_missing", "root_link", "m_twice"])
    if choice == "empty":
        board.env.append("HOURPLOT_DRIVE_E=")
        set_env(board, "QXPATH", "E:\\BBS")
    elif choice == "second":
        board.env.append("HOURPLOT_DRIVE_N={M}/FILES")
        set_key(board, b"DD=", b"N:\\")
    elif choice == "second_missing":
        board.env.append("HOURPLOT_DRIVE_N={M}/GONE")
        set_key(board, b"DD=", b"N:\\")
    elif choice == "m_twice":  # a later entry for M: wins over the runner's
        board.env.append("HOURPLOT_DRIVE_M={M}/" + pick(rng, ["BBS", "FILES", "."]))
    else:  # a drive whose root is the board user's link
        board.entries["DRIVEN"] = Entry("link", target="FILES")
        board.env.append("HOURPLOT_DRIVE_N={M}/DRIVEN")
        set_key(board, b"DD=", b"N:\\")
    return choice


@mutation({LINUX})
def home_link(board, rng):
    choice = pick(rng, ["user", "loop", "dangling", "root"])
    board.entries["NODE"] = {
        "user": Entry("link", target="BBS"), "loop": Entry("link", target="NODE"),
        "dangling": Entry("link", target="GONE"), "root": Entry("link", target="BBS", owner="root")}[choice]
    set_env(board, "QXPATH", "M:\\NODE")
    return choice


@mutation({LINUX, WINDOWS})
def disk_names(board, rng):
    """Names on disk in another case than DOS gives them; two spellings of one bulletin."""
    choice = pick(rng, ["lower", "mixed"] + ["bulletin_twice"] * (board.host == LINUX))
    if choice == "bulletin_twice":
        last_night(board)
        board.entries["FILES/bull1"] = Entry("file", b"the other spelling\r\n")
    else:
        board.disk_case = choice
    return choice


@mutation({LINUX})
def permissions(board, rng):
    """Directories one may search but not list, or list but not search; a group's write."""
    options = ["home_search_only", "home_no_search", "files_write_search", "files_search_only",
               "files_list_only"]
    if os.geteuid() == 0:
        options += ["group_dd", "group_bulletin", "group_log", "group_lock"]
    choice = pick(rng, options)
    mode = {"home_search_only": ("BBS", 0o111), "home_no_search": ("BBS", 0o644),
            "files_write_search": ("FILES", 0o333), "files_search_only": ("FILES", 0o111),
            "files_list_only": ("FILES", 0o555 & 0o444)}.get(choice)
    if mode:
        board.entries[mode[0]] = Entry("dir", mode=mode[1])
    elif choice == "group_dd":
        board.entries["FILES"] = Entry("dir", mode=0o775, owner="root_group")
    elif choice == "group_bulletin":
        last_night(board)
        board.entries["FILES/BULL1"].owner, board.entries["FILES/BULL1"].mode = "root_group", 0o664
    elif choice == "group_log" and board.log_path:  # where the log is, if there is one
        board.entries[board.log_path] = Entry("file", mode=0o660, owner="root_group")
    else:
        choice = "group_lock"
        board.entries["FILES/.hourplot.lock"] = Entry("file", mode=0o660, owner="root_group")
    return choice


# The two files of the board.
def file_fault(board, rng, path_attr: str):
    path = getattr(board, path_attr)
    options = ["missing", "dir"]
    if board.host != DOSBOX:  # dosbox keeps no attributes
        options += ["read_only"]
    if board.host in (WINDOWS, FREEDOS):
        options += ["hidden", "system"]
    if board.host == LINUX:
        options += ["mode_0000", "link", "link_loop", "dangling", "fifo"]
        if os.geteuid() == 0:
            options += ["root_owned", "foreign_link"]
    choice = pick(rng, options)
    if choice == "missing":
        setattr(board, path_attr, None)
    elif choice == "dir":
        setattr(board, path_attr, None)
        board.entries[path + "/OTHER.TXT"] = Entry("file", OTHER)
    elif choice in ("read_only", "hidden", "system"):
        board.entries.setdefault(path, Entry("file")).attributes += {"read_only": "r", "hidden": "h",
                                                                     "system": "s"}[choice]
    elif choice == "mode_0000":
        board.entries.setdefault(path, Entry("file")).mode = 0
    elif choice == "root_owned":
        board.entries.setdefault(path, Entry("file")).owner = "root"
    elif choice == "fifo":
        setattr(board, path_attr, None)
        board.entries[path] = Entry("fifo")
    else:  # a link: to the file elsewhere (the board user's or another's), to itself, to nothing
        name = path.rsplit("/", 1)[1]
        real = "REAL/" + name
        setattr(board, path_attr, real if choice in ("link", "foreign_link") else None)
        target = {"link": "../" + real, "foreign_link": "../" + real, "link_loop": name, "dangling": "../GONE"}
        board.entries[path] = Entry("link", target=target[choice], owner="other" if choice == "foreign_link" else "user")
        if choice == "foreign_link":
            board.entries[real] = Entry("file", owner="root")
    return choice


@mutation()
def log_file(board, rng):
    return file_fault(board, rng, "log_path")


@mutation()
def config_file(board, rng):
    return file_fault(board, rng, "config_path")


# qx.cnf's lines.
@mutation()
def config_lines(board, rng):
    choice = pick(rng, ["lf", "one_lf", "cr", "lower_key", "indented", "no_lr", "no_ln", "no_sm", "no_dd",
                        "bad_node", "no_lan", "lr_blank", "dd_no_letter", "dd_lf_inside", "bom", "eof_early",
                        "long_dd", "dd_after_complete", "dd_blanks", "empty", "dd_control", "node_digits",
                        "lines_after_eof", "dd_twice"])
    if choice == "lf":
        board.config_end = b"\n"
    elif choice == "one_lf":
        board.config_lf.add(rng.randrange(len(board.config)))
    elif choice == "cr":
        board.config_end = b"\r"
    elif choice == "lower_key":
        key = pick(rng, [b"SM=", b"DD=", b"LN=", b"LR="])
        board.config = [line.replace(key, key.lower(), 1) if line.startswith(key) else line for line in board.config]
    elif choice == "indented":
        number = rng.randrange(len(board.config))
        board.config[number] = b"  " + board.config[number]
    elif choice.startswith("no_") and choice != "no_lan":
        set_key(board, {"no_lr": b"LR=", "no_ln": b"LN=", "no_sm": b"SM=", "no_dd": b"DD="}[choice], None)
    elif choice == "bad_node":
        set_key(board, b"LN=", pick(rng, [b"x", b"-1", b"A2"]))
    elif choice == "node_digits":
        set_key(board, b"LN=", b"12")
    elif choice == "no_lan":
        set_key(board, b"LN=", b"")
        set_key(board, b"LR=", None)
    elif choice == "lr_blank":
        set_key(board, b"LR=", b"")
    elif choice == "dd_no_letter":
        set_key(board, b"DD=", pick(rng, [b"123", b"", b"\\\\"]))
    elif choice == "dd_lf_inside":
        set_key(board, b"DD=", b"M:\\FI\nLES")
    elif choice == "dd_control":
        set_key(board, b"DD=", pick(rng, [b"M:\\FI\tLES", b"M:\\FILES\x1b[2J", b"M:\\F\x01ILES"]))
    elif choice == "bom":
        board.config_head = b"\xef\xbb\xbf"
    elif choice == "eof_early":
        board.config.insert(1, b"\x1aREST")
    elif choice == "lines_after_eof":
        board.config_tail = b"\x1aDD=M:\\NOWHERE\r\n"
    elif choice == "long_dd":
        set_key(board, b"DD=", b"M:\\FILES" + b" " * rng.randint(60, 90) + b"\\X")
    elif choice == "dd_after_complete":
        board.config.append(b"DD=M:\\NOWHERE")
    elif choice == "dd_twice":
        board.config.insert(0, b"DD=M:\\NOWHERE")
    elif choice == "dd_blanks":
        set_key(board, b"DD=", b" m:\\ files ")
    elif choice == "empty":
        board.config = []
    return choice


# The log's size and the records' dates.
@mutation()
def log_size(board, rng):
    choice = pick(rng, ["13", "partial", "empty", "long", "one", "tail_bytes"])
    if choice == "13":
        del board.log[13:]
    elif choice == "partial":
        del board.log[13:]
        board.log_tail = record(day(board.today, 14))[:rng.randint(1, 724)]
    elif choice == "empty":
        board.log.clear()
    elif choice == "long":
        board.log += [day(board.today, n) for n in range(15, 15 + rng.randint(1, 8))]
    elif choice == "one":
        del board.log[1:]
    else:
        board.log_tail = b"tail"
    return choice


@mutation()
def log_dates(board, rng):
    choice = pick(rng, ["few", "none", "future", "all_future", "impossible", "today", "zero", "shuffled",
                        "duplicate", "far_future"])
    n = len(board.log)
    if choice == "few":
        keep = rng.randint(1, 6)
        board.log = [day(board.today, k + 1) if k < keep else day(board.today, 30 + k) for k in range(n)]
    elif choice == "none":
        board.log = [day(board.today, 40 + k) for k in range(n)]
    elif choice == "future":
        for k in rng.sample(range(n), rng.randint(1, min(n, 10))):
            board.log[k] = day(board.today, -rng.randint(1, 40))
    elif choice == "all_future":
        board.log = [day(board.today, -1 - k) for k in range(n)]
    elif choice == "impossible":
        y, m = board.today.year, board.today.month
        board.log[0] = pack(y, m, 32)
        if n > 1:
            board.log[1] = pack(y, 13, 1)
    elif choice == "today":
        board.log[0] = day(board.today, 0)
    elif choice == "zero":
        board.log = [0] * n
    elif choice == "shuffled":
        rng.shuffle(board.log)
    elif choice == "duplicate":
        board.log = [day(board.today, 1)] * n
    else:
        board.log = [pack(2107, 12, 31)] * n
    return choice


@mutation()
def log_fill(board, rng):
    board.log_fill = pick(rng, [0, 255])
    return str(board.log_fill)


# DD= and its directory.
@mutation()
def dd(board, rng):
    options = ["missing", "file", "unmapped", "lower", "sub", "root", "home", "double_backslash", "level_missing"]
    if board.host in (LINUX, WINDOWS):
        options += ["no_drive"]
    if board.host == LINUX:
        options += ["not_writable", "link", "link_loop", "dangling"]
        if os.geteuid() == 0:
            options += ["root_owned", "sticky_other", "sticky_mine"]
    if board.host == FREEDOS:
        options += ["drive_b_protected", "drive_b_empty", "read_only_dir"]
    choice = pick(rng, options)
    value = {"missing": b"M:\\NOWHERE", "file": b"M:\\FILES\\OTHER.TXT", "unmapped": b"Q:\\FILES",
             "lower": b"m:\\files", "sub": b"M:\\FILES\\SUB", "root": b"M:\\", "home": b"M:\\BBS",
             "double_backslash": b"M:\\FILES\\\\", "level_missing": b"M:\\NOWHERE\\FILES", "no_drive": b"\\FILES",
             "link": b"M:\\LINKED", "link_loop": b"M:\\LOOP", "dangling": b"M:\\LINKED",
             "drive_b_protected": b"B:\\", "drive_b_empty": b"B:\\"}.get(choice)
    if value is not None:
        set_key(board, b"DD=", value)
    if choice == "sub":
        board.entries["FILES/SUB/OTHER.TXT"] = Entry("file", OTHER)
    elif choice == "not_writable":
        board.entries["FILES"] = Entry("dir", mode=0o555)
    elif choice == "read_only_dir":
        board.entries["FILES"] = Entry("dir", attributes="r")
    elif choice == "link":
        board.entries["LINKED"] = Entry("link", target="FILES")
    elif choice == "link_loop":
        board.entries["LOOP"] = Entry("link", target="LOOP")
    elif choice == "dangling":
        board.entries["LINKED"] = Entry("link", target="GONE")
    elif choice == "root_owned":
        board.entries["FILES"] = Entry("dir", owner="root", mode=0o755)
    elif choice in ("sticky_other", "sticky_mine"):
        board.entries["FILES"] = Entry("dir", owner="root", mode=0o1777)
        last_night(board)
        owner = "other" if choice == "sticky_other" else "user"
        for name in ("FILES/BULL1", "FILES/BULL1.CBS"):
            board.entries[name].owner, board.entries[name].mode = owner, 0o666
    elif choice == "drive_b_protected":
        board.freedos.append("drive-b write-protected")
    elif choice == "drive_b_empty":
        board.freedos.append("drive-b empty")
    return choice


# The bulletin's name.
@mutation()
def name(board, rng):
    options = ["lower", "extension", "long", "wildcard_star", "wildcard_question", "con", "nul_txt", "clock",
               "two_dots", "no_sub", "sub", "deep_sub", "dash_help", "dash", "trailing_dot", "second_word",
               "config_name", "log_name", "aux"]
    if board.host in (LINUX, WINDOWS):
        options += ["at_limit", "too_long", "cut"]
    if board.host == LINUX:
        options += ["lock_name", "lock_name_upper", "new_name", "slash"]
    if board.host == WINDOWS:
        options += ["lck_name", "temporary_name", "stream"]
    choice = pick(rng, options)
    tail = {"lower": "bull1", "extension": "BULL1.TXT", "long": "BULLETIN99", "wildcard_star": "BULL*",
            "wildcard_question": "BULL?", "con": "CON", "nul_txt": "nul.txt", "clock": "CLOCK$",
            "two_dots": "BULL1.BUL", "no_sub": "NOSUB\\BULL7", "sub": "SUB\\BULL7", "deep_sub": "SUB\\DEEP\\BULL7",
            "dash_help": "--bull", "dash": "-x", "trailing_dot": "BULL.", "second_word": "BULL1 other",
            "config_name": "QX.CNF", "log_name": "TMLOGGER.XBS", "aux": "AUX", "at_limit": "b" * 66,
            "too_long": "b" * 66 + "x", "cut": "c" * 100, "lock_name": ".hourplot.lock",
            "lock_name_upper": ".HOURPLOT.LOCK", "new_name": ".hourplot-new", "slash": "SUB/BULL7",
            "lck_name": "hourplot.lck", "temporary_name": "~hp0001.tmp", "stream": "BULL1:x"}[choice]
    board.tail = tail
    if choice in ("sub", "deep_sub", "slash"):
        board.entries["FILES/SUB/OTHER.TXT"] = Entry("file", OTHER)
    if choice in ("config_name", "log_name") and rng.random() < 0.7:
        set_key(board, b"DD=", b"M:\\BBS")
    return choice


# Last night's bulletins.
@mutation()
def bulletins(board, rng):
    options = ["kept"] + ["read_only", "cbs_read_only"] * (board.host != DOSBOX) + ["dir", "cbs_dir"]
    if board.host in (WINDOWS, FREEDOS):
        options += ["hidden", "system"]
    if board.host == LINUX:
        options += ["mode_0000", "link", "link_loop", "dangling", "fifo", "cbs_link_elsewhere"]
        if os.geteuid() == 0:
            options += ["root_owned", "root_owned_read_only", "link_to_root", "other_owned"]
    choice = pick(rng, options)
    last_night(board)
    plain, colour = board.entries["FILES/BULL1"], board.entries["FILES/BULL1.CBS"]
    if choice == "read_only":
        plain.attributes += "r"
    elif choice == "cbs_read_only":
        colour.attributes += "r"
    elif choice == "hidden":
        plain.attributes += "h"
    elif choice == "system":
        colour.attributes += "s"
    elif choice == "dir":
        del board.entries["FILES/BULL1"]
        board.entries["FILES/BULL1/OTHER.TXT"] = Entry("file", OTHER)
    elif choice == "cbs_dir":
        del board.entries["FILES/BULL1.CBS"]
        board.entries["FILES/BULL1.CBS/OTHER.TXT"] = Entry("file", OTHER)
    elif choice == "mode_0000":
        plain.mode = 0
    elif choice == "link":
        board.entries["FILES/BULL1"] = Entry("link", target="../BBS/MSG/BULL1")
        board.entries["BBS/MSG/BULL1"] = Entry("file", b"the real one\r\n")
    elif choice == "link_loop":
        board.entries["FILES/BULL1"] = Entry("link", target="BULL1")
    elif choice == "dangling":
        board.entries["FILES/BULL1"] = Entry("link", target="GONE")
    elif choice == "fifo":
        board.entries["FILES/BULL1"] = Entry("fifo")
    elif choice == "cbs_link_elsewhere":
        board.entries["FILES/BULL1.CBS"] = Entry("link", target="../BBS/BULL1.CBS")
        board.entries["BBS/BULL1.CBS"] = Entry("file", b"elsewhere\r\n")
    elif choice == "root_owned":
        plain.owner = "root"
    elif choice == "root_owned_read_only":
        plain.owner, plain.mode = "root", 0o444
    elif choice == "link_to_root":
        board.entries["FILES/BULL1"] = Entry("link", target="../ROOT/BULL1")
        board.entries["ROOT/BULL1"] = Entry("file", b"root's\r\n", owner="root", mode=0o644)
        board.entries["ROOT"] = Entry("dir", owner="root")
        board.run_as = "root"
    elif choice == "other_owned":
        plain.owner, plain.mode = "other", 0o666
    return choice


# What the program keeps and makes beside the bulletins.
@mutation({LINUX})
def lock_file(board, rng):
    options = ["plain", "mode_0000", "dir", "fifo", "socket", "link", "dangling", "link_loop", "upper"]
    if os.geteuid() == 0:
        options += ["root_0600", "root_0644", "root_0666", "other_0600"]
    choice = pick(rng, options)
    path = "FILES/.hourplot.lock"
    board.entries[path] = {
        "plain": Entry("file", mode=0o600), "mode_0000": Entry("file", mode=0), "dir": Entry("dir"),
        "fifo": Entry("fifo"), "socket": Entry("socket"), "link": Entry("link", target="OTHER.TXT"),
        "dangling": Entry("link", target="GONE"), "link_loop": Entry("link", target=".hourplot.lock"),
        "upper": Entry("file", mode=0o600),
        "root_0600": Entry("file", mode=0o600, owner="root"), "root_0644": Entry("file", mode=0o644, owner="root"),
        "root_0666": Entry("file", mode=0o666, owner="root"), "other_0600": Entry("file", mode=0o600, owner="other"),
    }[choice]
    if choice == "upper":
        board.entries["FILES/.HOURPLOT.LOCK"] = board.entries.pop(path)
    return choice


@mutation({LINUX})
def temporary_file(board, rng):
    options = ["stale", "empty_dir", "full_dir", "fifo", "link", "dangling", "mode_0000"]
    if os.geteuid() == 0:
        options += ["root_owned", "root_dir"]
    choice = pick(rng, options)
    path = "FILES/.hourplot-new"
    if choice == "full_dir":
        board.entries[path + "/OTHER.TXT"] = Entry("file", OTHER)
    else:
        board.entries[path] = {
            "stale": Entry("file", b"cut off"), "empty_dir": Entry("dir"), "fifo": Entry("fifo"),
            "link": Entry("link", target="OTHER.TXT"), "dangling": Entry("link", target="GONE"),
            "mode_0000": Entry("file", b"cut", mode=0), "root_owned": Entry("file", b"cut", owner="root"),
            "root_dir": Entry("dir", owner="root")}[choice]
    return choice


@mutation({WINDOWS})
def windows_own_files(board, rng):
    choice = pick(rng, ["lock", "lock_read_only", "lock_hidden", "lock_dir", "temporary", "temporary_dir",
                        "temporary_read_only", "temporaries"])
    if choice.startswith("lock"):
        entry = Entry("file")
        if choice == "lock_dir":
            board.entries["FILES/HOURPLOT.LCK/OTHER.TXT"] = Entry("file", OTHER)
        else:
            entry.attributes = {"lock": "", "lock_read_only": "r", "lock_hidden": "h"}[choice]
            board.entries["FILES/HOURPLOT.LCK"] = entry
    elif choice == "temporary_dir":
        board.entries["FILES/~HP0001.TMP/OTHER.TXT"] = Entry("file", OTHER)
    else:
        board.entries["FILES/~HP0001.TMP"] = Entry("file", b"cut", attributes="r" if "read_only" in choice else "")
        if choice == "temporaries":
            board.entries["FILES/~HPBEEF.TMP"] = Entry("file", b"cut off")
    return choice


@mutation(DOS)
def dos_own_files(board, rng):
    choice = pick(rng, ["stale", "both_slots", "stale_dir", "cbs_slot"] + (["stale_read_only"] * (board.host == FREEDOS)))
    last_night(board)
    if choice == "stale":
        board.entries["FILES/BULL1.$0"] = Entry("file", b"cut off")
    elif choice == "both_slots":
        board.entries["FILES/BULL1.$0"] = Entry("file", b"cut off")
        board.entries["FILES/BULL1.$1"] = Entry("file", b"cut off too")
    elif choice == "stale_dir":
        board.entries["FILES/BULL1.$0/OTHER.TXT"] = Entry("file", OTHER)
    elif choice == "stale_read_only":
        board.entries["FILES/BULL1.$0"] = Entry("file", b"cut off", attributes="r")
    else:
        board.entries["FILES/BULL1.$C0"] = Entry("file", b"")
    return choice


# A full disk on FreeDOS alone: dosbox's drives tell a program of room
# they do not have, so only its run can see the disk fill.
@mutation({FREEDOS})
def freedos_machine(board, rng):
    choice = pick(rng, ["version_3_20", "version_3_30", "little_memory", "disk_full"])
    board.short_of_memory = choice == "little_memory"
    board.freedos.append({"version_3_20": "version 3.20", "version_3_30": "version 3.30",
                          "little_memory": "resident eatmem 60",
                          "disk_full": f"disk-free {rng.randint(0, 31) * 512}"}[choice])
    return choice


# ---------------------------------------------------------------------------
# Making boards from the seed.

TODAYS = [datetime.date(2026, 5, 20), datetime.date(2027, 1, 1), datetime.date(2028, 3, 1),
          datetime.date(2026, 5, 13), datetime.date(2044, 1, 5), datetime.date(2099, 12, 31),
          datetime.date(1980, 1, 10)]
ODD_TODAYS = {LINUX: [datetime.date(2108, 1, 1), datetime.date(1979, 12, 31)],
              WINDOWS: [datetime.date(2108, 1, 1), datetime.date(1979, 12, 31)],
              DOSBOX: [datetime.date(1979, 12, 31)], FREEDOS: []}


# Faults that each stop a run (mutation, choice), from every step of it.
STOPPING = [("qxpath", "level_missing"), ("qxpath", "unmapped"), ("log_file", "missing"), ("log_file", "dir"),
            ("config_file", "missing"), ("config_lines", "no_dd"), ("config_lines", "lf"), ("log_size", "13"),
            ("log_size", "partial"), ("log_dates", "none"), ("name", "no_sub"), ("dd", "missing"), ("dd", "file"),
            ("dd", "unmapped"), ("bulletins", "read_only"), ("bulletins", "dir"), ("bulletins", "cbs_dir"),
            ("lock_file", "dir"), ("temporary_file", "empty_dir"), ("name", "config_name"),
            ("lock_file", "root_0600")]


def make_board(seed: int, number: int, host: str) -> Board:
    rng = Choices(f"{seed}/{host}/{number}")
    todays = TODAYS + ODD_TODAYS[host] if rng.random() < 0.1 else TODAYS[:4]
    board = Board(number, host, pick(rng, todays))
    if board.today in ODD_TODAYS[host]:
        board.labels.append(f"today:{board.today}")
    board.log = [day(board.today, n) for n in range(1, 15)]
    board.entries["FILES/OTHER.TXT"] = Entry("file", OTHER)
    if rng.random() < 0.3:
        last_night(board)
    if host == LINUX and os.geteuid() == 0:
        board.run_as = "root" if rng.random() < 0.35 else "user"
    usable = {n: change for n, hosts, root, change in MUTATIONS if host in hosts and (not root or os.geteuid() == 0)}
    if rng.random() < 0.2:
        # Two faults that each stop a run, at different steps: the first
        # line must name the one the run meets first.
        pairs = [fault for fault in STOPPING if fault[0] in usable]
        first, second = rng.sample(pairs, 2)
        while second[0] == first[0]:
            second = pick(rng, pairs)
        chosen = [first, second]
    else:
        chosen = [(n, None) for n in rng.sample(sorted(usable), rng.choices([0, 1, 2, 3], weights=[8, 42, 38, 12])[0])]
    for name, forced in chosen:
        rng.forced = forced
        choice = usable[name](board, rng)
        rng.forced = None
        board.labels.append(name if choice is None else f"{name}:{choice}")
    if board.log_path is not None:
        log = b"".join(record(d, [board.log_fill] * SLOTS) for d in board.log) + board.log_tail
        board.entries.setdefault(board.log_path, Entry("file")).data = log
    if board.config_path is not None:
        board.entries.setdefault(board.config_path, Entry("file")).data = config_bytes(board)
    if board.disk_case:
        spell = str.lower if board.disk_case == "lower" else str.capitalize
        board.entries = {"/".join(spell(part) for part in path.split("/")): entry
                         for path, entry in board.entries.items()}
    return board


def boards_for(seed: int, count: int, host: str, only: set[int] | None) -> list[Board]:
    numbers = sorted(only) if only else range(count)
    return [make_board(seed, n, host) for n in numbers]


# ---------------------------------------------------------------------------
# The judgement, the same on every host.

@dataclass
class Outcome:
    stdout: bytes
    status: int
    stderr: bytes = b""


def shown(text: str) -> str:
    """Control characters as ^J and the like, so that a note is one line."""
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: "^" + chr(ord(m.group()) ^ 0x40), text)


def first_line(stdout: bytes) -> str:
    return stdout.split(b"\n", 1)[0].rstrip(b"\r").decode("latin-1")


# The run's error lines, and what a checker's first line says of each.
QXPATH_LINE = (re.compile(r"error -- qxpath not found"), r"QXPATH")
RUN_LINES = [
    QXPATH_LINE,
    (re.compile(r"error -- bulletin number must be on command line"), r"name|argument"),
    (re.compile(r"error -- to few days on file"), r"window|days|dated"),
    # DOS's start-up refusals, before the banner.
    (re.compile(r"needs DOS 3\.3 or later"), r"DOS .*3\.3|3\.30"),
    (re.compile(r"needs a 386"), r"386"),
    (re.compile(r"Not enough memory"), r"memory"),
    # The log's line and qx.cnf's name the file (cut where the home is long):
    # a home that is not there is their cause too.
    (re.compile(r"^error (?!--)"), r"tmlogger\.xbs|QXPATH|home"),
    (re.compile(r"^error -- "), r"qx\.cnf|QXPATH|home"),
]
# qx.cnf's settings, printed as a group: the checker may name any of them.
SETTING_LINES = [
    (re.compile(r"invalid node number found|lan pid number not found"), r"LN=|LF|line end|\bCR\b"),
    (re.compile(r"lan path not found"), r"LR=|LAN path|LN=|LF|line end|\bCR\b"),
    (re.compile(r"Sysop message path not found"), r"SM=|LF|line end|\bCR\b|byte-order mark|BOM"),
    (re.compile(r"Default file path not found"), r"DD=|LF|line end|\bCR\b"),
]


def run_failure(run: Outcome) -> tuple[str, str] | None:
    """What a failed run stopped at, and a pattern the checker's first line must match; None for success."""
    if run.status == 0:
        return None
    stopped = re.search(rb"Runtime error (\d{3})", run.stdout)
    if run.status != 1 or stopped:  # stopped: the exit code is its number (1 too)
        number = int(stopped.group(1)) if stopped else run.status
        return f"Runtime error {number:03d}", rf"(?<!\d){number:03d}(?!\d)"
    lines = [line.strip() for line in run.stdout.decode("latin-1").split("\r\n") if line.strip()]
    # The run prints the log's line before the qxpath line, though both come
    # from the missing QXPATH.
    qxpath = [line for line in lines if QXPATH_LINE[0].search(line)]
    if qxpath:
        return qxpath[0], QXPATH_LINE[1]
    settings = "|".join(words for pattern, words in SETTING_LINES if any(pattern.search(x) for x in lines))
    for line in lines:
        for pattern, words in RUN_LINES:
            if pattern.search(line):
                return line, words
        if any(pattern.search(line) for pattern, _ in SETTING_LINES):
            return line, settings
    return "exit 1 with no error line", r"(?!)"


def judge(board: Board, check: Outcome, run: Outcome, changes: list[str]) -> list[str]:
    problems = []
    line = first_line(check.stdout)
    found = SUMMARY.match(line)
    verdict = found.group(1) if found else None
    if verdict is None:
        problems.append("the first line is no summary")
    elif check.status != VERDICTS[verdict]:
        problems.append(f"{verdict} with exit code {check.status}")
    if check.stderr:
        problems.append(f"the checker wrote to standard error: {check.stderr[:120]!r}")
    if re.search(rb"[\x00-\x09\x0b\x0c\x0e-\x1f\x7f]|\r(?!\n)|(?<!\r)\n", check.stdout):
        problems.append("the report holds control bytes, or a line end other than CR LF")
    if not check.stdout.endswith(b"\r\n"):
        problems.append("the report does not end in CR LF")
    failure = run_failure(run)
    if board.short_of_memory and (verdict == "UNKNOWN" or check.status == 255):
        # A machine too small for the checker: it says so as UNKNOWN, or DOS
        # cannot load it at all (the loader's 255); the board is not at fault.
        return [p for p in problems if p != "the first line is no summary" and "CR LF" not in p] + \
            [f"the checker changed the board: {change}" for change in changes]
    if verdict == "UNKNOWN":
        problems.append("UNKNOWN on a static board")
    elif verdict in ("OK", "WARNING") and failure:
        problems.append(f"{verdict} before a run that fails ({failure[0]})")
    elif verdict == "CRITICAL" and not failure:
        problems.append("CRITICAL before a run that succeeds")
    elif verdict == "CRITICAL" and not re.search(failure[1], line.split(" - ", 1)[1]):
        problems.append(f"CRITICAL names another fault than the run's ({failure[0]})")
    if verdict in ("OK", "WARNING") and not failure:
        charted = re.search(r"chart (\d+) days?", line)
        days = re.search(rb"\r\n (\d+) days found\.", run.stdout)
        if charted and days and charted.group(1).encode() != days.group(1):
            problems.append(f"says {charted.group(1)} days, the run found {days.group(1).decode()}")
        into = re.search(r", into (.+?)(?: \(\d+ more problems?\))?$", line)
        output = re.search(rb"\r\n output is to (.*?)\r\n", run.stdout)
        if into and output and into.group(1).encode("latin-1") != output.group(1):
            problems.append(f"says the bulletin goes into {into.group(1)}, the run wrote {output.group(1)!r}")
    problems += [f"the checker changed the board: {change}" for change in changes]
    return problems


def run_outcome(run: Outcome) -> str:
    failure = run_failure(run)
    return "succeeds (exit 0)" if failure is None else f"fails: {failure[0]} (exit {run.status})"


# ---------------------------------------------------------------------------
# Linux: the checker, then the run, over the same board.

def owner_ids(owner: str) -> tuple[int, int]:
    """Owner and group; root_group: root's, in the board user's group."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    return {"user": (NOBODY, NOBODY), "root": (0, 0), "other": (OTHER_USER, OTHER_USER),
            "root_group": (0, NOBODY)}[owner]


def materialise(board: Board, drive: Path) -> None:
    """Makes the board under drive (which becomes M:), owners, modes and times included."""
    drive.mkdir()
    made: list[tuple[Path, Entry | None]] = [(drive, None)]
    for relative in sorted(board.entries, key=lambda p: (p.count("/"), p)):
        entry = board.entries[relative]
        path = drive / relative
        for parent in reversed(path.relative_to(drive).parents[:-1]):
            if not (drive / parent).exists():
                (drive / parent).mkdir()
                made.append((drive / parent, board.entries.get(parent.as_posix())))
        if entry.kind == "file":
            path.write_bytes(entry.data)
        elif entry.kind == "dir":
            path.mkdir(exist_ok=True)
        elif entry.kind == "link":
            path.symlink_to(entry.target)
        elif entry.kind == "fifo":
            os.mkfifo(path)
        elif entry.kind == "socket":
            with socket.socket(socket.AF_UNIX) as s:
                s.bind(str(path))
        if entry.kind != "dir" or (path, entry) not in made:
            made.append((path, entry))
    rng = random.Random(board.number)
    base = int(datetime.datetime.combine(board.today, datetime.time(0, 5)).timestamp())
    for path, entry in sorted(made, key=lambda item: -len(item[0].parts)):
        entry = entry or Entry("dir")
        if entry.kind != "link":
            mode = entry.mode if entry.mode is not None else (0o755 if path.is_dir() else 0o644)
            if "r" in entry.attributes:
                mode &= ~0o222
            path.chmod(mode)
        os.lchown(path, *owner_ids(entry.owner))
        when = (base - rng.randint(0, 40 * 86400)) * 10**9
        os.utime(path, ns=(when, when), follow_symlinks=False)


def snapshot(root: Path) -> dict[str, tuple]:
    """Everything about the tree that the checker must leave alone (not the access times)."""
    state = {}
    for directory, names, files in os.walk(root):
        for name in [".", *names, *files]:
            path = Path(directory) / name
            try:
                info = os.lstat(path)
            except PermissionError:  # in a directory the runner may list but not search
                state[path.relative_to(root).as_posix()] = ("unreachable",)
                continue
            what = (stat.S_IFMT(info.st_mode), stat.S_IMODE(info.st_mode), info.st_uid, info.st_gid, info.st_size,
                    info.st_mtime_ns, info.st_ctime_ns)
            if stat.S_ISLNK(info.st_mode):
                what += (os.readlink(path),)
            elif stat.S_ISREG(info.st_mode):
                try:
                    what += (hashlib.sha256(path.read_bytes()).hexdigest(),)
                except OSError:
                    what += ("unreadable",)
            state[path.relative_to(root).as_posix()] = what
    return state


FIELDS = ["kind", "mode", "owner", "group", "size", "modification time", "change time", "contents"]


def differences(before: dict, after: dict) -> list[str]:
    found = [f"{p} made" for p in sorted(after.keys() - before.keys())]
    found += [f"{p} gone" for p in sorted(before.keys() - after.keys())]
    for path in sorted(before.keys() & after.keys()):
        changed = [FIELDS[i] for i, (a, b) in enumerate(zip(before[path], after[path])) if a != b]
        if changed:
            found.append(f"{path}: {', '.join(changed)}")
    return found


def remove_tree(path: Path) -> None:
    for directory, names, _ in os.walk(path):
        for name in names:
            child = Path(directory) / name
            if not child.is_symlink():
                child.chmod(0o700)
    shutil.rmtree(path, ignore_errors=True)


def run_linux(boards: list[Board], bin_dir: Path, checker: Path, keep: bool) -> list[tuple]:
    import host_linux

    library = host_linux.faketime_library()
    scratch = Path(tempfile.mkdtemp(prefix="hourplot-differential-", dir="/tmp"))
    scratch.chmod(0o711)
    # Copies the unprivileged user reaches, wherever the build tree is.
    programs = scratch / "bin"
    programs.mkdir(mode=0o755)
    for source, name in ((bin_dir / RUN, RUN), (checker, "checker")):
        shutil.copy(source, programs / name)
        (programs / name).chmod(0o755)
    results = []
    try:
        for board in boards:
            place = scratch / f"board-{board.number}"
            place.mkdir()
            place.chmod(0o711)
            drive = place / "M"
            materialise(board, drive)
            env = [e.replace("{M}", str(drive)) for e in board.env]
            case = cases.Case(f"board-{board.number}", place, board.today.isoformat(), board.tail, env, [])
            drop = os.geteuid() == 0 and board.run_as == "user"
            outcomes = []
            before = snapshot(drive)
            changes: list[str] = []
            for program in ("checker", RUN):
                job = cases.Job(case, program, drive)
                words = [str(programs / program).encode()] + host_linux.argument_words(board.tail)
                result = host_linux.run_exactly(job, words, library, drop)
                outcomes.append(Outcome(result.stdout, result.status, result.stderr))
                if program == "checker":
                    changes = differences(before, snapshot(drive))
            results.append((board, outcomes[0], outcomes[1], changes, place))
            if not keep:
                remove_tree(place)
    finally:
        if keep:
            print(f"boards kept in {scratch}", file=sys.stderr)
        else:
            remove_tree(scratch)
    return results


# ---------------------------------------------------------------------------
# Windows and DOS: the end-to-end runners' adapters, one fresh copy a program.

def write_case(board: Board, root: Path) -> cases.Case:
    """The board as an end-to-end case directory, for the host adapters."""
    path = root / f"board-{board.number}"
    for relative, entry in board.entries.items():
        target = path / "board" / relative
        if entry.kind == "dir":
            target.mkdir(parents=True, exist_ok=True)
        else:
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(entry.data)
    (path / "board").mkdir(parents=True, exist_ok=True)
    lines = [f"today {board.today}", f"tail {board.tail}"] + [f"env {e}" for e in board.env]
    (path / "case.txt").write_bytes(("\n".join(lines) + "\n").encode("latin-1"))
    attributed = [(r, e.attributes) for r, e in sorted(board.entries.items()) if e.attributes]
    if board.host == WINDOWS:
        settings = [f"attrib {r} {a}" for r, a in attributed]
        settings += ["user unprivileged"] if any("r" in a for _, a in attributed) and os.geteuid() == 0 else []
        (path / "windows.txt").write_text("".join(line + "\n" for line in settings))
    if board.host == FREEDOS:
        settings = board.freedos + [f"attribute {r} {a}" for r, a in attributed]
        (path / "freedos.txt").write_text("".join(line + "\n" for line in settings))
    return cases.parse_case(path)


def with_attribute_checks(board: Board, case: cases.Case) -> cases.Case:
    """The checker's copy of a case: its attributes must be as they were after it."""
    attributed = [(r, e.attributes, e.kind) for r, e in sorted(board.entries.items()) if e.attributes]
    copy = case.path.parent / (case.path.name + ".check")
    shutil.copytree(case.path, copy, symlinks=True)
    if board.host == WINDOWS:
        with (copy / "windows.txt").open("a") as settings:
            settings.writelines(f"check-attrib {r} {''.join(sorted(a))}\n" for r, a, _ in attributed)
    if board.host == FREEDOS:
        with (copy / "freedos.txt").open("a") as settings:
            settings.writelines(f"expect-attribute {r} {''.join(sorted(a + ('' if kind == 'dir' else 'a')))}\n"
                                for r, a, kind in attributed)
    return dataclasses.replace(cases.parse_case(copy), name=case.name)


def board_changes(job: cases.Job, original: Path, stderr: bytes, host: str) -> list[str]:
    after = {p.lower(): f.read_bytes() for p, f in cases.tree_files(job.board).items()}
    before = {p.lower(): f.read_bytes() for p, f in cases.tree_files(original).items()}
    found = [f"{p} made" for p in sorted(after.keys() - before.keys())]
    found += [f"{p} gone" for p in sorted(before.keys() - after.keys())]
    found += [f"{p}: contents" for p in sorted(before.keys() & after.keys()) if before[p] != after[p]]
    if host != FREEDOS:
        # The copies keep the times (FreeDOS's FAT copy does not): a look changes none.
        times = {p.lower(): f.stat().st_mtime_ns for p, f in cases.tree_files(job.board).items()}
        found += [f"{p}: modification time" for p, f in sorted(cases.tree_files(original).items())
                  if times.get(p.lower(), f.stat().st_mtime_ns) != f.stat().st_mtime_ns]
    made = cases.tree_directories(job.board) - cases.tree_directories(original)
    found += [f"directory {p} made" for p in sorted(made)]
    if stderr.startswith(b"FILES/") or b"has attributes" in stderr:  # FreeDOS's attribute report
        found.append(stderr.decode("latin-1"))
    return found


def run_adapter(boards: list[Board], bin_dir: Path, host: str, keep: bool) -> list[tuple]:
    import importlib

    adapter = importlib.import_module({WINDOWS: "host_wine", DOSBOX: "host_dosbox", FREEDOS: "host_freedos"}[host])
    scratch = Path(tempfile.mkdtemp(prefix="hourplot-differential-"))
    try:
        jobs, pairs = [], []
        for board in boards:
            case = write_case(board, scratch / "cases")
            check_case = with_attribute_checks(board, case)
            check_case.programs, case.programs = [cases.CHECKER], [RUN]
            made = cases.make_jobs([check_case, case], scratch / "jobs")
            jobs += made
            pairs.append((board, case))
        results = adapter.run_jobs(jobs, bin_dir)
        # A start that failed in the host's own machinery (wine's launcher,
        # a machine that gave no exit code, a program that printed nothing,
        # which neither ever does) is tried once more.
        again = [i for i, r in enumerate(results)
                 if r.status < 0 or (host == WINDOWS and r.status == 250) or not r.stdout]
        if again:
            for i in again:
                board = jobs[i].board
                shutil.rmtree(board)
                shutil.copytree(jobs[i].case.path / "board", board, symlinks=True)
            for i, result in zip(again, adapter.run_jobs([jobs[i] for i in again], bin_dir)):
                results[i] = result
        out = []
        for number, (board, case) in enumerate(pairs):
            check_job, run_job = jobs[2 * number], jobs[2 * number + 1]
            check, run = results[2 * number], results[2 * number + 1]
            check_stderr = check.stderr
            changes = board_changes(check_job, case.path / "board", check_stderr, host)
            if host == WINDOWS and check.status == 251:  # the launcher's attribute check failed
                changes.append("an attribute changed")
                check_stderr = b""
            if host == FREEDOS and b"has attributes" in check_stderr:
                check_stderr = b""
            out.append((board, Outcome(check.stdout, check.status, check_stderr),
                        Outcome(run.stdout, run.status, run.stderr), changes, case.path))
        return out
    finally:
        if keep:
            print(f"boards kept in {scratch}", file=sys.stderr)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


# ---------------------------------------------------------------------------
# The stand-ins: checkers wrong on purpose, which the comparison must catch.

STAND_INS = {
    # Always says all is well.
    "always-ok": 'printf "HOURPLOT OK - a run would chart 13 days\\r\\n"; exit 0\n',
    # The real report, but with two faults or more the last one is named
    # first: the order a run meets them in is lost.
    "last-fault-first": (
        'out=$("$REAL" "$@"); status=$?\n'
        'last=$(printf "%s\\n" "$out" | sed -n "s/^critical: //p" | tail -n 1)\n'
        'count=$(printf "%s\\n" "$out" | grep -c "^critical: ")\n'
        'if [ "$count" -ge 2 ]; then printf "HOURPLOT CRITICAL - %s\\n" "$last"; '
        'printf "%s\\n" "$out" | sed 1d; else printf "%s\\n" "$out"; fi\n'
        'exit $status\n'),
    # The real report, after a look that leaves the time log's times changed.
    "touches-the-board": (
        'touch -c "$HOURPLOT_DRIVE_M/BBS/TMLOGGER.XBS" "$HOURPLOT_DRIVE_M/BBS/QX.CNF"\n'
        'exec "$REAL" "$@"\n'),
}


def write_stand_in(name: str, real: Path, directory: Path) -> Path:
    path = directory / f"stand-in-{name}"
    # The run's environment has no PATH: the shell is found by its own path.
    path.write_text(f"#!/bin/sh\nPATH=/usr/bin:/bin\nREAL='{real}'\n{STAND_INS[name]}")
    path.chmod(0o755)
    return path


# ---------------------------------------------------------------------------

def report(results, args, host: str) -> tuple[int, int, list[str], set[str]]:
    """Prints each disagreement; the number of unexpected and of expected ones."""
    unexpected = expected = 0
    notes = []
    quiet_labels: set[str] = set()
    tally: dict[str, int] = {}
    for board, check, run, changes, _ in results:
        found = SUMMARY.match(first_line(check.stdout))
        key = f"{found.group(1) if found else 'no summary'} before {'success' if run.status == 0 else 'failure'}"
        tally[key] = tally.get(key, 0) + 1
        problems = judge(board, check, run, changes)
        opened = open_patterns(board.labels, host)
        if not problems:
            continue
        repeat = (f"python3 {Path(__file__).resolve()} --host {host} --bin {args.bin} --seed {args.seed} "
                  f"--only {board.number}")
        text = (f"- {shown(board.describe())} (seed {args.seed}, {host})\n"
                f"  - disagrees: {'; '.join(problems)}\n"
                f"  - checker: `{shown(first_line(check.stdout))}` (exit {check.status})\n"
                f"  - run: {run_outcome(run)}\n"
                f"  - repeat: `{repeat}`\n")
        notes.append(text)
        if opened:
            expected += 1
            quiet_labels.update(opened)
            if not args.quiet:
                print(f"open: {shown(board.describe())} (listed: {', '.join(opened)})")
            continue
        unexpected += 1
        if not args.quiet:
            print("DISAGREE " + text, end="")
    if not args.quiet:
        print("; ".join(f"{key}: {count}" for key, count in sorted(tally.items())))
    return unexpected, expected, notes, quiet_labels


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", choices=[LINUX, WINDOWS, DOSBOX, FREEDOS], default=LINUX)
    parser.add_argument("--bin", required=True, type=Path, help="directory holding the programs")
    parser.add_argument("--seed", type=int, default=2412)
    parser.add_argument("--boards", type=int, default=300)
    parser.add_argument("--only", help="board numbers, comma-separated")
    parser.add_argument("--checker", type=Path, help="the checker to try (default: the build's)")
    parser.add_argument("--stand-ins", action="store_true", help="pass only when every wrong stand-in is caught")
    parser.add_argument("--notes", type=Path, help="append each disagreement to this file")
    parser.add_argument("--keep", action="store_true", help="keep the boards")
    parser.add_argument("--quiet", action="store_true", help="print only the tally")
    args = parser.parse_args(argv)
    bin_dir = args.bin.resolve()
    only = {int(n) for n in args.only.split(",")} if args.only else None
    boards = boards_for(args.seed, args.boards, args.host, only)
    if args.host == FREEDOS:
        import host_freedos
        if host_freedos.skip_without_image():
            return 0

    def run(checker: Path | None) -> list[tuple]:
        if args.host == LINUX:
            return run_linux(boards, bin_dir, checker or bin_dir / cases.CHECKER, args.keep)
        return run_adapter(boards, bin_dir, args.host, args.keep)

    if args.stand_ins:
        if args.host != LINUX:
            raise SystemExit("the stand-ins run on Linux")
        # Caught: a disagreement on a board where the real checker agrees.
        agreed = {board.number for board, check, run, changes, _ in run(None) if not judge(board, check, run, changes)}
        failed = 0
        with tempfile.TemporaryDirectory(prefix="hourplot-stand-ins-", dir="/tmp") as directory:
            real = Path(directory) / "hourplot-check"
            shutil.copy(bin_dir / cases.CHECKER, real)
            Path(directory).chmod(0o755)
            for name in STAND_INS:
                caught = [board.number for board, check, result, changes, _ in run(write_stand_in(name, real, Path(directory)))
                          if board.number in agreed and judge(board, check, result, changes)]
                print(f"stand-in {name}: " + (f"caught on {len(caught)} of the {len(agreed)} boards the checker gets right"
                                              if caught else "NOT caught"))
                failed += not caught
        return 1 if failed else 0

    results = run(args.checker)
    unexpected, expected, notes, quiet_labels = report(results, args, args.host)
    if args.notes and notes:
        with args.notes.open("a") as file:
            file.writelines(notes)
    for pattern in EXPECTED_OPEN:
        if pattern not in quiet_labels and any(open_patterns(board.labels, args.host) == [pattern] for board in boards):
            print(f"note: {pattern} is listed as open, and no board of it disagreed here")
    print(f"{len(results)} boards (seed {args.seed}, {args.host}): {len(results) - unexpected - expected} agree, "
          f"{unexpected} disagree, {expected} disagree as listed open")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
