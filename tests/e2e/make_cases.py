"""Writes the end-to-end cases: case.txt and board/ of every case.

    python3 tests/e2e/make_cases.py                       # case.txt and board/ only
    python3 tests/e2e/make_cases.py --record build/release  # and expect/ and golden/ from that build
    FREEDOS_IMAGE=... python3 tests/e2e/make_cases.py --record-dos build/dos  # expect/ of the DOS-only cases

The boards are made from fixed data and one seeded generator, so the same
command always writes the same bytes.  --record runs the Linux build and
writes what it did as the expected result; do that only for a build whose
output has been read and found right, then read the new golden files again
(iconv -f CP437 -t UTF-8 FILE, and cat -A FILE).  An expectation that
would change is shown and left as it is, and the command fails, unless
--overwrite is given too: a new case is recorded, an old one changed only
on purpose.
"""

from __future__ import annotations

import argparse
import datetime
import difflib
import random
import shutil
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402

RECORD_SIZE = 725
SLOTS = 721
CONFIG = b"SM=M:\\BBS\\MSG\r\nDD=M:\\FILES\r\nLN=1\r\nLR=M:\\LAN\r\n"
# The bulletin directory always holds a file of its own: git keeps no empty
# directory, and no run may touch it.
OTHER = b"Another file of the bulletin directory.\r\n"
UNUSED = b"\x5a\xa5"  # the two bytes after the date, never read as usage


def pack(year: int, month: int, day: int) -> int:
    """The log's date word, for real and for impossible dates alike."""
    return ((year - 1980) * 512 + month * 32 + day) & 0xFFFF


def back(today: str, days: int) -> tuple[int, int, int]:
    d = datetime.date.fromisoformat(today) - datetime.timedelta(days=days)
    return d.year, d.month, d.day


def record(date: int, slots: bytes | list[int] = b"") -> bytes:
    slots = bytes(slots).ljust(SLOTS, b"\0")
    assert len(slots) == SLOTS
    return date.to_bytes(2, "little") + UNUSED + slots


def filled_log(today: str, fill: int, days=range(1, 15)) -> bytes:
    return b"".join(record(pack(*back(today, n)), [fill] * SLOTS) for n in days)


def log_from_bins(dates: list[int], bins: dict[int, int]) -> bytes:
    """Records whose slot bytes sum to the given bins (every record counted)."""
    slots = [[0] * SLOTS for _ in dates]
    for b, value in bins.items():
        cells = [(r, s) for r in range(len(dates)) for s in ([720] if b == 240 else [3 * b, 3 * b + 1, 3 * b + 2])]
        first = (7 * b) % len(cells)  # not always the same record first
        cells = cells[first:] + cells[:first]
        q, rem = divmod(value, len(cells))
        assert q + (rem > 0) <= 255, f"bin {b} = {value} cannot be made"
        for i, (r, s) in enumerate(cells):
            slots[r][s] = q + (i < rem)
    return b"".join(record(d, s) for d, s in zip(dates, slots))


def signature_log(dates: list[tuple[int, int, int]]) -> bytes:
    """Record k puts k + 3 into bin 2 + 17 k alone, so the chart shows which records counted

    (k + 3: a bar of at least one row even with 14 days counted)."""
    assert len(dates) == 14
    out = b""
    for k, date in enumerate(dates):
        slots = [0] * SLOTS
        slots[3 * (2 + 17 * k)] = k + 3
        out += record(pack(*date), slots)
    return out


def worked_log() -> bytes:
    today = "2026-05-20"
    dates = [pack(*back(today, n)) for n in range(1, 14)] + [pack(*back(today, 7))]  # 14 days: one twice
    return log_from_bins(dates, {121: 21, 122: 10, 123: 8, 124: 2, 125: 1, 130: 42, 131: 30})


def bars_log(today: str) -> bytes:
    """Every bar height in every panel, with 14 days counted (3 x 14 = 42 per 100 %).

    Bins 0 to 45 step the height by 0.38 of a row from 0 to 17.1, so every
    row from 0 to 16 ends once just below and once just above half a cell;
    then bars above 100 %, up to every slot at 255.  Each panel takes the
    same 60 heights turned by seven columns, so the hour-mark columns of the
    four panels see 24 different ones.
    """
    heights = list(range(46)) + [48, 60, 100, 1000, 42, 10710, 5000, 21, 43, 2, 10709, 3, 16, 0]
    assert len(heights) == 60
    bins = {60 * p + c: heights[(c + 7 * p) % 60] for p in range(4) for c in range(60)}
    bins[240] = 14 * 255  # slot 720: summed, never drawn
    dates = [pack(*back(today, n)) for n in range(1, 14)] + [pack(*back(today, 13))]
    return log_from_bins(dates, {b: v for b, v in bins.items() if v})


def random_log(today: str, seed: int) -> bytes:
    """A board's fortnight: busier evenings, a second node now and then, a stuck slot."""
    rng = random.Random(seed)
    out = b""
    for _ in range(14):
        y, m, d = back(today, rng.randint(-1, 15))
        if rng.random() < 0.08:
            d = 32
        slots = []
        for slot in range(SLOTS):
            hour = slot // 30
            busy = 0.1 + 0.4 * (18 <= hour <= 23) + 0.2 * (7 <= hour <= 9)
            value = int(rng.random() < busy) + int(rng.random() < busy / 4)
            if rng.random() < 0.002:
                value = 255
            slots.append(value)
        out += record(pack(y, m, d), slots)
    return out


@dataclass
class Plan:
    name: str
    today: str = "2026-05-20"
    tail: str | None = "BULL1"
    env: list[str] = field(default_factory=lambda: ["QXPATH=M:\\BBS"])
    program: str = "both"
    hosts: str | None = None  # None: every host
    files: dict[str, bytes] = field(default_factory=dict)
    chart: str | None = None  # golden name of the bulletins this case writes
    windows: list[str] = field(default_factory=list)  # lines of windows.txt (see host_wine.py)
    setup: dict[str, str] = field(default_factory=dict)  # dosbox.txt, freedos.txt: what one host sets up


def board(log: bytes | None, config: bytes | None = CONFIG, extra: dict[str, bytes] | None = None) -> dict[str, bytes]:
    files = {"FILES/OTHER.TXT": OTHER}
    if log is not None:
        files["BBS/TMLOGGER.XBS"] = log
    if config is not None:
        files["BBS/QX.CNF"] = config
    files.update(extra or {})
    return files


def date_case(name: str, today: str, dates: list[tuple[int, int, int]]) -> Plan:
    return Plan(name, today, files=board(signature_log(dates)), chart=name)


EMPTY = filled_log("2026-05-20", 0)


def plans() -> list[Plan]:
    return [
        # Charts with bars.
        Plan("worked", files=board(worked_log()), chart="worked"),
        Plan("bars", "2026-11-20", files=board(bars_log("2026-11-20")), chart="bars"),
        Plan("random", "2026-08-17", files=board(random_log("2026-08-17", 1989)), chart="random"),
        Plan("empty", files=board(EMPTY), chart="empty"),
        Plan("full", files=board(filled_log("2026-05-20", 1)), chart="full"),
        # The window's edges: which of 14 dated records count.
        date_case("new_year", "2027-01-01", [
            (2026, 12, 18), (2026, 12, 19), (2026, 12, 31), (2027, 1, 1), (2027, 1, 2), (2026, 12, 32),
            (2026, 12, 25), (2026, 12, 24), (2026, 11, 30), (2026, 12, 0), (2027, 0, 31), (2026, 13, 1),
            (2026, 12, 20), (2026, 12, 19)]),
        date_case("march_leap", "2028-03-01", [
            (2028, 2, 29), (2028, 2, 16), (2028, 2, 17), (2028, 2, 30), (2028, 3, 1), (2028, 2, 28),
            (2028, 2, 31), (2028, 3, 0), (2028, 2, 20), (2028, 1, 31), (2028, 3, 2), (2028, 2, 29),
            (2027, 2, 29), (2028, 2, 18)]),
        date_case("march_common", "2027-03-01", [
            (2027, 2, 28), (2027, 2, 29), (2027, 2, 15), (2027, 2, 16), (2027, 3, 1), (2027, 2, 30),
            (2027, 3, 0), (2027, 2, 27), (2027, 2, 1), (2026, 2, 28), (2027, 2, 20), (2027, 2, 17),
            (2027, 3, 2), (2027, 2, 16)]),
        date_case("thirteenth", "2026-05-13", [
            (2026, 4, 29), (2026, 4, 30), (2026, 4, 31), (2026, 5, 12), (2026, 5, 13), (2026, 5, 0),
            (2026, 5, 1), (2026, 5, 14), (2026, 4, 20), (2026, 5, 6), (2026, 4, 30), (2026, 5, 32),
            (2026, 5, 11), (2026, 3, 31)]),
        date_case("fourteenth", "2026-05-14", [
            (2026, 4, 30), (2026, 5, 1), (2026, 5, 13), (2026, 5, 14), (2026, 5, 0), (2026, 4, 31),
            (2026, 5, 7), (2026, 5, 15), (2026, 4, 29), (2026, 5, 2), (2026, 5, 13), (2026, 6, 1),
            (2026, 5, 10), (2025, 5, 10)]),
        date_case("mid_month", "2026-07-20", [
            (2026, 7, 7), (2026, 7, 6), (2026, 7, 19), (2026, 7, 20), (2026, 7, 21), (2026, 7, 32),
            (1980, 0, 0), (2107, 15, 31), (2026, 7, 15), (2026, 6, 20), (2027, 7, 10), (2026, 7, 7),
            (2026, 7, 10), (2026, 7, 0)]),
        # Dates from 2044 on have the top bit of the date word set.
        date_case("year_2044", "2044-01-05", [
            (2043, 12, 23), (2043, 12, 22), (2044, 1, 4), (2044, 1, 5), (2043, 12, 31), (2044, 1, 1),
            (2043, 12, 32), (2044, 1, 6), (2043, 11, 30), (2044, 1, 0), (2043, 12, 25), (2043, 13, 1),
            (2044, 1, 2), (2043, 12, 23)]),
        Plan("no_day_in_window", files=board(
            signature_log([(2026, 5, 20), (2026, 5, 21), (2026, 5, 6), (2026, 5, 32), (2026, 4, 31), (2026, 5, 0),
                           (2026, 2, 30), (2025, 5, 19), (2027, 5, 19), (2026, 13, 1), (2026, 0, 19),
                           (1980, 0, 0), (2026, 5, 20), (2026, 5, 5)]),
            extra={"FILES/BULL1": b"last night's bulletin\r\n", "FILES/BULL1.CBS": b"last night's colour bulletin\r\n"})),
        Plan("date_after_2107", "2108-01-01", files=board(EMPTY), hosts="linux windows dosbox"),
        Plan("date_before_1980", "1979-12-31", files=board(EMPTY), hosts="linux windows dosbox"),
        # The command line.
        Plan("no_argument", tail=None, files=board(EMPTY, b"SM=M:\\MSG\r\n")),
        Plan("second_word_ignored", tail="Bull1 other", files=board(EMPTY), chart="empty"),
        Plan("extension_kept", tail="Bull.TXT", files=board(EMPTY), chart="empty", hosts="linux windows"),
        Plan("name_too_long", tail="b" * 66 + "x", files=board(EMPTY), hosts="linux windows"),
        # Finding the board and its configuration.
        Plan("qxpath_unset", env=["PATH=M:\\DOS"], files=board(EMPTY)),
        Plan("log_missing", files=board(None)),
        Plan("log_is_a_directory", files=board(None, extra={"BBS/TMLOGGER.XBS/OTHER.TXT": OTHER})),
        Plan("log_and_config_missing", files=board(None, None, {"BBS/OTHER.TXT": OTHER})),
        Plan("config_missing", files=board(EMPTY, None)),
        Plan("config_incomplete", files=board(EMPTY, b"DD=M:\\FILES\r\nLR=\r\nLN=x\r\n")),
        Plan("no_lan", files=board(EMPTY, b"SM=M:\\BBS\\MSG\r\nDD=M:\\FILES\r\nLN=\r\n"), chart="empty"),
        Plan("qxpath_name_any_case", env=["qxpath=m:\\bbs"], files=board(EMPTY), chart="empty",
             hosts="linux windows dos"),
        Plan("home_without_drive", env=["QXPATH=BBS"], files=board(EMPTY, b"SM=X\r\nDD=FILES\r\nLN=\r\n"),
             chart="empty", hosts="linux windows"),
        Plan("drive_not_mapped", env=["QXPATH=d:\\bbs"], files=board(EMPTY), hosts="linux"),
        Plan("drive_mapped_to_nothing", env=["HOURPLOT_DRIVE_E=", "QXPATH=E:\\BBS"], files=board(EMPTY),
             hosts="linux"),
        Plan("lower_case_names_on_disk", files={"bbs/qx.cnf": CONFIG, "bbs/tmlogger.xbs": EMPTY,
                                                "files/other.txt": OTHER}, chart="empty", hosts="linux windows"),
        # The time log's length.
        Plan("log_one_record_short", files=board(EMPTY[:13 * RECORD_SIZE])),
        Plan("log_one_byte_short", files=board(EMPTY[:-1])),
        Plan("log_longer", files=board(EMPTY + record(pack(2026, 5, 19), [200] * SLOTS) + b"tail"), chart="empty"),
        # The bulletins.
        Plan("bulletins_replaced", files=board(filled_log("2026-05-20", 1), extra={"FILES/BULL1": b"old\r\n",
                                                                        "FILES/BULL1.CBS": b"old colour\r\n"}), chart="full"),
        Plan("bulletin_directory_missing", files=board(EMPTY, b"SM=M:\\BBS\\MSG\r\nDD=M:\\NOWHERE\r\nLN=1\r\n"
                                                              b"LR=M:\\LAN\r\n")),
        Plan("bulletin_is_a_directory", files=board(EMPTY, extra={"FILES/BULL1/OTHER.TXT": OTHER})),
        # A pattern names no file the board could open: refused before anything is written, on every host.
        Plan("bulletin_wildcard", tail="BULL?", files=board(EMPTY, extra={
            "FILES/BULL1": b"last night's bulletin\r\n", "FILES/BULL1.CBS": b"last night's colour bulletin\r\n"})),
        # DD= ending in two backslashes is the same directory on every host.
        Plan("dd_two_backslashes", files=board(EMPTY, CONFIG.replace(b"DD=M:\\FILES", b"DD=M:\\FILES\\\\")),
             chart="empty"),
        # BULL. is BULL to Windows as to DOS, and its colour bulletin BULL..cbs no DOS name: refused on both.
        Plan("bulletin_trailing_dot", tail="BULL.", files=board(EMPTY, extra={"FILES/BULL": b"old\r\n"}),
             hosts="windows dos"),
    ] + house_plans() + windows_plans() + linux_host_plans() + dos_name_plans() + freedos_plans() + check_plans()


def odd_days_log(today: str) -> bytes:
    """13 days counted, the usual log, so D = 39 is odd: a bin of 28 (N = 448)
    is 11 whole rows and part 19 = (D - 1) / 2, just below half a cell, so its
    top cell is half; a bin of 11 (part 20) is just above, and has none.
    Both in ordinary and hour-mark columns, in every panel; today's record,
    not counted, would show everywhere if it were."""
    bins = {28: 28, 29: 11, 30: 28, 31: 11, 32: 1, 33: 2, 34: 3,
            75: 28, 80: 11, 90: 28, 140: 28, 150: 11, 200: 28, 210: 28, 211: 11}
    dates = [pack(*back(today, n)) for n in range(1, 14)]
    return log_from_bins(dates, bins) + record(pack(*back(today, 0)), [9] * SLOTS)


def house_plans() -> list[Plan]:
    """Whole runs once written as C++ tests of their own, and the odd D."""
    return [
        # An existing bulletin keeps the spelling it has on disk.
        Plan("bulletins_in_other_case", tail="bull1", files=board(EMPTY, extra={
            "FILES/BULL1": b"old\r\n", "FILES/Bull1.CBS": b"old colour\r\n"}), chart="empty"),
        # M:\FILES\ and 66 letters: 75 characters, and 79 with .cbs.
        Plan("name_at_limit", tail="b" * 66, files=board(EMPTY), chart="empty", hosts="linux windows"),
        # Past 80 characters the name is announced cut, and nothing is written.
        Plan("name_cut", tail="c" * 100, files=board(EMPTY), hosts="linux windows"),
        Plan("odd_days", files=board(odd_days_log("2026-05-20")), chart="odd_days"),
        # A bulletin that is the time log or qx.cnf the run read: refused
        # before anything is written, however the name is spelt.
        Plan("bulletin_is_the_log", tail="tmlogger.xbs",
             files=board(EMPTY, b"SM=M:\\BBS\\MSG\r\nDD=M:\\BBS\r\nLN=1\r\nLR=M:\\LAN\r\n")),
        Plan("bulletin_is_the_config", tail="QX.CNF",
             files=board(EMPTY, b"SM=M:\\BBS\\MSG\r\nDD=M:\\FILES\\..\\BBS\r\nLN=1\r\nLR=M:\\LAN\r\n")),
    ]


# The board checker: a table of boards, each with one mistake (and a good
# one). The checker's report is judged by its first line (* for any text:
# a host's own path), its exit code and the words that must appear
# ("HOST: words" for one host's), and every board must come through byte
# for byte unchanged.
@dataclass
class CheckPlan(Plan):
    summary: str = ""
    status: int = 0
    words: list[str] = field(default_factory=list)
    linux: list[str] = field(default_factory=list)  # lines of linux.txt (see host_linux.py)
    program: str = cases.CHECKER


# How each host says to set QXPATH.
SET_HOME = ["linux: in a shell, quoted: QXPATH='C:\\QX'", "windows: SET QXPATH=C:\\QX", "dos: SET QXPATH=C:\\QX"]


def check_plans() -> list[Plan]:
    good = board(filled_log("2026-05-20", 1))
    critical, warning = "HOURPLOT CRITICAL - ", "HOURPLOT WARNING - "
    lf_config = CONFIG.replace(b"\r\n", b"\n")
    mixed_config = b"SM=M:\\BBS\\MSG\r\nDD=M:\\FILES\nLN=1\r\nLR=M:\\LAN\r\n"
    old_dates = [pack(2026, 4, 1 - n if n < 1 else 1) for n in range(14)]
    six_days = filled_log("2026-05-20", 1, range(1, 7)) + filled_log("2026-05-20", 1, range(30, 38))
    impossible = record(pack(2026, 4, 31), [1] * SLOTS) + filled_log("2026-05-20", 1, range(1, 14))
    future = record(pack(2026, 5, 25), [1] * SLOTS) + filled_log("2026-05-20", 1, range(1, 14))
    future_ten = b"".join(record(pack(2026, 5, 21 + n), [1] * SLOTS) for n in range(10)) + filled_log(
        "2026-05-20", 1, range(1, 5))
    name = "check_"
    return [
        CheckPlan(name + "good", files=good, status=0,
                  summary="HOURPLOT OK - a run would chart 13 days, the newest charted day 2026-05-19, into M:\\FILES\\BULL1",
                  words=["ok: M:\\BBS\\tmlogger.xbs found", "ok: M:\\BBS\\qx.cnf found",
                         "13 of records 0 to 13 are dated in the window 2026-05-07 to 2026-05-19",
                         "today is 2026-05-20", "M:\\FILES\\BULL1.cbs", "linux: checked as uid"]),
        CheckPlan(name + "no_name", tail=None, files=good, status=0,
                  summary="HOURPLOT OK - a run would chart 13 days, the newest charted day 2026-05-19",
                  words=["no bulletin name given"]),
        # The home directory.
        CheckPlan(name + "qxpath_unset", env=["PATH=M:\\DOS"], files=good, status=2,
                  summary=critical + "QXPATH is not set, or empty*", words=SET_HOME),
        CheckPlan(name + "qxpath_empty", env=["QXPATH="], files=good, status=2,
                  summary=critical + "QXPATH is not set, or empty*"),
        CheckPlan(name + "qxpath_backslash_eaten", env=["QXPATH=M:BBS"], files=good, status=1,
                  summary=warning + "QXPATH is M:BBS\\, with no backslash after the colon: a shell ate it; quote "
                                    "the value (*)", words=SET_HOME),
        CheckPlan(name + "home_without_drive", env=["QXPATH=BBS"], files=good, status=1, hosts="linux",
                  summary=warning + "QXPATH is BBS\\, with no drive: it is taken from the directory a run starts in*"),
        CheckPlan(name + "drive_not_mapped", env=["QXPATH=Q:\\BBS"], files=good, status=2,
                  summary=critical + "QXPATH names drive Q:, which is not there: *",
                  words=["linux: set HOURPLOT_DRIVE_Q to the directory the emulator mounts as Q:"]),
        CheckPlan(name + "home_level_missing", env=["QXPATH=M:\\BBS\\NODE2\\QX"], files=good, status=2,
                  summary=critical + "home directory M:\\BBS\\NODE2 of QXPATH not found*",
                  words=["linux: /BBS/NODE2"]),
        CheckPlan(name + "home_is_a_file", env=["QXPATH=M:\\FILES\\OTHER.TXT"], files=good, status=2,
                  summary=critical + "home directory M:\\FILES\\OTHER.TXT of QXPATH is not a directory*"),
        # The time log and qx.cnf as files.
        CheckPlan(name + "log_missing", files=board(None), status=2,
                  summary=critical + "M:\\BBS\\tmlogger.xbs not found*", words=["the board writes it"]),
        CheckPlan(name + "log_is_a_directory", files=board(None, extra={"BBS/TMLOGGER.XBS/OTHER.TXT": OTHER}),
                  status=2, summary=critical + "M:\\BBS\\tmlogger.xbs is not an ordinary file (a directory)*"),
        CheckPlan(name + "log_not_writable", files=good, status=2, hosts="linux windows",
                  linux=["mode BBS/TMLOGGER.XBS 0444"], windows=["attrib BBS/TMLOGGER.XBS r"],
                  summary=critical + "M:\\BBS\\tmlogger.xbs may not be written by the running user*",
                  # Read all the same: the checker's opens are read-only.
                  words=["reading and writing", "linux: mode 0444", "windows: attributes RA",
                         "linux: records 0 to 13 are dated 2026-05-19"]),
        CheckPlan(name + "log_hidden", files=good, status=2, hosts="windows", windows=["attrib BBS/TMLOGGER.XBS h"],
                  summary=critical + "M:\\BBS\\tmlogger.xbs is hidden or system*", words=["ATTRIB -H -S"]),
        CheckPlan(name + "config_hidden", files=good, status=2, hosts="windows", windows=["attrib BBS/QX.CNF h"],
                  summary=critical + "M:\\BBS\\qx.cnf is hidden or system*"),
        # Held by another program: the run may find it free.
        CheckPlan(name + "log_held", files=good, status=3, hosts="windows", windows=["hold BBS/TMLOGGER.XBS - 0"],
                  summary="HOURPLOT UNKNOWN - M:\\BBS\\tmlogger.xbs cannot be opened now (another program holds it*"),
        # What the checker cannot tell ranks below a fault a run meets for certain.
        CheckPlan(name + "held_and_dd_missing", status=2, hosts="windows", windows=["hold BBS/TMLOGGER.XBS - 0"],
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"M:\\FILES", b"M:\\NOWHERE")),
                  summary=critical + "DD= directory M:\\NOWHERE not found*",
                  words=["unknown: M:\\BBS\\tmlogger.xbs cannot be opened now"]),
        CheckPlan(name + "config_missing", files=board(EMPTY, None), status=2,
                  summary=critical + "M:\\BBS\\qx.cnf not found*"),
        CheckPlan(name + "config_not_writable", files=good, status=2, hosts="linux windows",
                  linux=["mode BBS/QX.CNF 0400"], windows=["attrib BBS/QX.CNF r"],
                  summary=critical + "M:\\BBS\\qx.cnf may not be written by the running user*",
                  words=["linux: mode 0400"]),
        # qx.cnf's lines.
        CheckPlan(name + "config_lf", files=board(filled_log("2026-05-20", 1), lf_config), status=2,
                  summary=critical + "qx.cnf has LF line ends*",
                  words=["CR LF", "linux: unix2dos qx.cnf", "windows: EDIT", "no DD= line", "no LN= line", "LAN path is not set"]),
        CheckPlan(name + "config_some_lf", files=board(filled_log("2026-05-20", 1), mixed_config), status=2,
                  summary=critical + "qx.cnf has 1 line that ends in LF without CR*", words=["no LN= line"]),
        CheckPlan(name + "config_lower_case_key", status=2,
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"DD=", b"dd=")),
                  summary=critical + "qx.cnf: no DD= line with a directory*",
                  words=["warning: qx.cnf line 2: dd= is not in upper case"]),
        CheckPlan(name + "config_key_indented", status=2,
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"SM=", b"  SM=")),
                  summary=critical + "qx.cnf: no SM= line with a directory*",
                  words=["warning: qx.cnf line 1: SM= does not stand at the start of its line"]),
        CheckPlan(name + "config_no_lr", status=2,
                  files=board(filled_log("2026-05-20", 1), b"SM=M:\\MSG\r\nDD=M:\\FILES\r\nLN=1\r\n"),
                  summary=critical + "qx.cnf: the LAN path is not set*", words=["LR="]),
        CheckPlan(name + "config_bad_node", status=2,
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"LN=1", b"LN=x")),
                  summary=critical + "qx.cnf: no LN= line with a node digit*",
                  words=["warning: qx.cnf: LN= holds no node digit"]),
        CheckPlan(name + "no_lan", files=board(filled_log("2026-05-20", 1), b"SM=M:\\MSG\r\nDD=M:\\FILES\r\nLN=\r\n"),
                  status=0, summary="HOURPLOT OK - *", words=["ok: qx.cnf: LN= shows no lan present"]),
        # The DD= directory and the bulletins.
        CheckPlan(name + "dd_missing", status=2,
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"M:\\FILES", b"M:\\NOWHERE")),
                  summary=critical + "DD= directory M:\\NOWHERE not found*", words=["Runtime error 003"]),
        CheckPlan(name + "dd_is_a_file", status=2,
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"M:\\FILES", b"M:\\FILES\\OTHER.TXT")),
                  summary=critical + "DD= M:\\FILES\\OTHER.TXT is not a directory*"),
        CheckPlan(name + "dd_drive_not_mapped", status=2,
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"DD=M:", b"DD=Q:")),
                  summary=critical + "DD= Q:\\FILES\\: its drive is not there, so a run stops with Runtime error 003*"),
        CheckPlan(name + "dd_without_drive", status=1, hosts="linux",
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"DD=M:\\FILES", b"DD=\\FILES")),
                  summary=warning + "DD= is FILES\\, with no drive*"),
        CheckPlan(name + "dd_not_writable", status=2, hosts="linux", files=good, linux=["mode FILES 0555"],
                  summary=critical + "bulletin directory M:\\FILES may not be written by the running user*",
                  words=["Runtime error 005", "mode 0555"]),
        CheckPlan(name + "bulletin_read_only", status=2, hosts="linux windows",
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/BULL1": b"old\r\n"}),
                  linux=["mode FILES/BULL1 0444"], windows=["attrib FILES/BULL1 r"],
                  summary=critical + "bulletin M:\\FILES\\BULL1 may not be replaced*", words=["Runtime error 005"]),
        CheckPlan(name + "bulletin_is_a_directory", status=2,
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/BULL1/OTHER.TXT": OTHER}),
                  summary=critical + "bulletin M:\\FILES\\BULL1 is a directory, not a file*"),
        CheckPlan(name + "bulletin_long_name", tail="BULLETIN7", status=1, files=good,
                  summary=warning + "bulletin M:\\FILES\\BULLETIN7: BULLETIN7 is not a DOS 8.3 name: DOS cuts it*"),
        CheckPlan(name + "bulletin_wildcard", tail="BULL*", status=2, files=good,
                  summary=critical + "bulletin M:\\FILES\\BULL* is not a file name this system can create*",
                  words=["Runtime error 003"]),
        CheckPlan(name + "dos_bulletin_two_dots", tail="BULL1.BUL", status=2, hosts="dos", files=good,
                  summary=critical + "bulletin M:\\FILES\\BULL1.BUL.cbs: with .cbs appended this is no name*"),
        CheckPlan(name + "bulletin_device", tail="CON", status=0, hosts="windows dos", files=good,
                  summary="HOURPLOT OK - *", words=["CON is a device: a run writes the bulletins to it and no file"]),
        # What the host's earlier runs left beside the bulletins, and what the next run does with it.
        CheckPlan(name + "dos_complete_copy", status=1, hosts="dos",
                  files=board(filled_log("2026-05-20", 1), extra={
                      "FILES/BULL1.$R": b"tonight's bulletin\r\n", "FILES/BULL1.CBS": b"last night's\r\n",
                      "FILES/BULL1.$CW": b"cut off"}),
                  summary=warning + "BULL1.$R is complete and M:\\FILES\\BULL1 missing (a power cut): the next run "
                                    "puts it in place",
                  words=["BULL1.$CW, left by a stopped or cut run: the next run deletes it first"]),
        CheckPlan(name + "win_lock_directory", status=2, hosts="windows",
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/HOURPLOT.LCK/OTHER.TXT": OTHER}),
                  summary=critical + "HOURPLOT.LCK in the bulletin's directory is in a run's way: a run stops with "
                                     "Runtime error 005*"),
        CheckPlan(name + "linux_stale_temporary", status=0, hosts="linux",
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/.hourplot-new": b"cut off"}),
                  summary="HOURPLOT OK - *",
                  words=[".hourplot-new, left by a stopped or cut run: the next run deletes it first"]),
        CheckPlan(name + "bulletin_name_too_long", tail="b" * 66 + "x", status=2, hosts="linux windows", files=good,
                  summary=critical + "bulletin M:\\FILES\\bbb*: with .cbs the name is over 79 characters*"),
        # The time log's records, and today.
        CheckPlan(name + "log_short", files=board(filled_log("2026-05-20", 1, range(1, 14))), status=2,
                  summary=critical + "tmlogger.xbs holds 13 day records of 725 bytes; a run reads records 0 to 13, "
                                     "so it needs 14, and stops with Runtime error 100: let the board log until it holds 14",
                  words=["records 0 to 13 are dated 2026-05-19"]),
        CheckPlan(name + "log_partial_record", files=board(EMPTY[:-1]), status=2,
                  summary=critical + "tmlogger.xbs holds 13 day records*", words=["724 bytes of a partial record"]),
        CheckPlan(name + "no_day_in_window", files=board(b"".join(record(d, [1] * SLOTS) for d in old_dates)),
                  status=2, summary=critical + "no record of records 0 to 13 is dated in the window 2026-05-07 to "
                                               "2026-05-19, the newest record is of 2026-04-01*",
                  words=["0 days found."]),
        CheckPlan(name + "few_days", files=board(six_days), status=1,
                  summary=warning + "only 6 of records 0 to 13 are dated in the window 2026-05-07 to 2026-05-19, the "
                                    "newest record is of 2026-05-19*", words=["14 day average"]),
        CheckPlan(name + "impossible_date", files=board(impossible), status=1,
                  summary=warning + "tmlogger.xbs: record 0 (2026-04-31) holds a date that is no calendar day*",
                  words=["dated 2026-04-31? 2026-05-19"]),
        CheckPlan(name + "future_date", files=board(future), status=1,
                  summary=warning + "tmlogger.xbs: record 0 is dated after today*"),
        # Two faults: the first line names the one a run meets first, the other comes after that.
        CheckPlan(name + "short_log_and_dd_missing", status=2,
                  files=board(filled_log("2026-05-20", 1, range(1, 14)), CONFIG.replace(b"M:\\FILES", b"M:\\NOWHERE")),
                  summary=critical + "tmlogger.xbs holds 13 day records*Runtime error 100*",
                  words=["critical: after that, DD= directory M:\\NOWHERE not found"]),
        CheckPlan(name + "future_records", files=board(future_ten), status=1,
                  summary=warning + "tmlogger.xbs: records 0 to 9 are dated after today*"),
        # The program's own files in the bulletin directory.
        CheckPlan(name + "lock_not_writable", status=2, hosts="linux",
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/.hourplot.lock": b""}),
                  linux=["mode FILES/.hourplot.lock 0444"],
                  summary=critical + ".hourplot.lock in the bulletin's directory is in a run's way: a run stops with "
                                     "Runtime error 005*"),
        CheckPlan(name + "lock_is_a_directory", status=2, hosts="linux",
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/.hourplot.lock/OTHER.TXT": OTHER}),
                  summary=critical + ".hourplot.lock in the bulletin's directory is in a run's way: a run stops with "
                                     "Runtime error 005*", words=["a directory"]),
        CheckPlan(name + "temporary_is_a_directory", status=2, hosts="linux",
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/.hourplot-new/OTHER.TXT": OTHER}),
                  summary=critical + ".hourplot-new in the bulletin's directory is in a run's way: a run stops with "
                                     "Runtime error 005*"),
        CheckPlan(name + "bulletin_temporary_name", tail=".hourplot-new", status=2, hosts="linux", files=good,
                  summary=critical + "bulletin M:\\FILES\\.hourplot-new: .hourplot-new is a name this program keeps*"),
        CheckPlan(name + "qxpath_over_250", env=["QXPATH=M:\\" + "B" * 300], files=good, status=2,
                  hosts="linux windows", summary=critical + "QXPATH is 250 or more characters long*"),
        # A DD= that ends in two backslashes names the same directory.
        CheckPlan(name + "dd_two_backslashes", status=0,
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"DD=M:\\FILES", b"DD=M:\\FILES\\\\")),
                  summary="HOURPLOT OK - *"),
        CheckPlan(name + "bulletin_lock_any_case", tail=".HOURPLOT.LOCK", status=2, hosts="linux", files=good,
                  summary=critical + "bulletin M:\\FILES\\.HOURPLOT.LOCK: .HOURPLOT.LOCK is a name this program keeps*"),
        CheckPlan(name + "win_lock_read_only", status=0, hosts="windows",
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/HOURPLOT.LCK": b""}),
                  windows=["attrib FILES/HOURPLOT.LCK r"], summary="HOURPLOT OK - *",
                  words=["HOURPLOT.LCK is read-only: the next run clears that and takes it over"]),
        # Both slots of an earlier version, the bulletin missing: either may be its only copy.
        CheckPlan(name + "dos_both_slots_taken", status=1, hosts="dos",
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/BULL1.$0": b"x", "FILES/BULL1.$1": b"y"}),
                  summary=warning + "BULL1.$0, an earlier version's, may be the only copy of the missing "
                                    "M:\\FILES\\BULL1*",
                  words=["BULL1.$1, an earlier version's"]),
        # A bulletin name with a directory in it: each level as a run enters it.
        CheckPlan(name + "bulletin_directory_missing", tail="NOSUB\\BULL7", status=2, files=good,
                  summary=critical + "bulletin M:\\FILES\\NOSUB\\BULL7: its directory M:\\FILES\\NOSUB is not there: "
                                     "a run stops with Runtime error 003*"),
        CheckPlan(name + "bulletin_in_a_directory", tail="SUB\\BULL7", status=0,
                  files=board(filled_log("2026-05-20", 1), extra={"FILES/SUB/OTHER.TXT": OTHER}),
                  summary="HOURPLOT OK - *", words=["bulletin M:\\FILES\\SUB\\BULL7 would be written new"]),
        # A bulletin that is one of the board's own files.
        CheckPlan(name + "bulletin_is_the_config", tail="QX.CNF", status=2,
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"DD=M:\\FILES", b"DD=M:\\BBS")),
                  summary=critical + "bulletin M:\\BBS\\QX.CNF is the board's own configuration*",
                  words=["Runtime error 005"]),
        CheckPlan(name + "bulletin_is_the_log", tail="tmlogger.xbs", status=2, hosts="linux windows",
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"DD=M:\\FILES", b"DD=M:\\BBS")),
                  summary=critical + "bulletin M:\\BBS\\tmlogger.xbs is the board's own time log*"),
        # Text from the board is shown safely, and every line fits the screen.
        CheckPlan(name + "dd_with_lf", status=2,
                  files=board(filled_log("2026-05-20", 1), CONFIG.replace(b"DD=M:\\FILES", b"DD=M:\\FI\nLES")),
                  # Windows refuses the bulletin's name first, the others find no such directory.
                  summary=critical + "*M:\\FI^JLES*Runtime error 003*"),
        CheckPlan(name + "qxpath_too_long", env=["QXPATH=M:\\" + "\\".join(["LEVEL" + str(i) for i in range(30)])],
                  files=good, status=2, hosts="linux windows",
                  summary=critical + "QXPATH is 232 characters long, beginning M:\\LEVEL0\\LEVEL1\\LEVEL2\\...: with "
                                     "tmlogger.xbs that is over the 79 characters of a DOS name*"),
        CheckPlan(name + "config_byte_order_mark", status=2,
                  files=board(filled_log("2026-05-20", 1), b"\xef\xbb\xbf" + CONFIG),
                  summary=critical + "qx.cnf: no SM= line with a directory*", words=["UTF-8 byte-order mark"]),
        CheckPlan(name + "bulletin_trailing_dot", tail="BULL.", status=2, hosts="windows dos", files=good,
                  summary=critical + "bulletin M:\\FILES\\BULL.*", words=["Runtime error 003"]),
        # The conventions of a monitoring plugin; a name with a dash is a bulletin's.
        CheckPlan(name + "help", tail="--help", status=0, files=good, summary="Usage: hourplot-check [[]BULLETIN]"),
        CheckPlan(name + "version", tail="-V", status=0, files=good, summary="hourplot-check 2.2"),
        CheckPlan(name + "dash_name", tail="-x", status=1, files=good,
                  summary=warning + "hourplot takes no options; this writes a bulletin named -x"),
        # A disk without room for the new bulletins beside the old ones (whole clusters of 512 bytes).
        CheckPlan(name + "dos_disk_full_plain", status=2, hosts="freedos", files=good,
                  setup={"freedos.txt": "disk-free 5120\n"},
                  summary=critical + "the disk of M:\\FILES\\BULL1 has 5120 bytes free, too few for the plain bulletin*"),
        CheckPlan(name + "dos_disk_full_colour", status=2, hosts="freedos", files=good,
                  setup={"freedos.txt": "disk-free 10240\n"},
                  summary=critical + "the disk of M:\\FILES\\BULL1 has 10240 bytes free, too few for the colour bulletin*"),
        # DOS too old for a run: the checker says so in its own way.
        CheckPlan(name + "dos_version_3_20", status=2, hosts="freedos", files=good, setup={"freedos.txt": "version 3.20\n"},
                  summary=critical + "this DOS is older than 3.3, which HOURPLOT needs: a run stops at once"),
        CheckPlan(name + "today_after_2107", "2108-01-01", files=good, status=2, hosts="linux windows",
                  summary=critical + "today's date, as this system gives it, is 2108-01-01, outside 1980 to 2107*",
                  words=["Runtime error 201"]),
    ]


def write_check_expectations(plan: CheckPlan) -> None:
    path = cases.CASES / plan.name
    if plan.linux:
        (path / "linux.txt").write_text("".join(line + "\n" for line in plan.linux))
    expect = path / "expect" / plan.program
    # The whole reports are recorded from the builds (cases.py --record-reports), and kept.
    reports = {report.name: report.read_bytes() for report in expect.glob("report*")}
    shutil.rmtree(path / "expect", ignore_errors=True)
    expect.mkdir(parents=True)
    for name, data in reports.items():
        (expect / name).write_bytes(data)
    (expect / "status").write_text(f"{plan.status}\n")
    (expect / "summary").write_bytes((plan.summary + "\n").encode("latin-1"))
    (expect / "words").write_bytes("".join(w + "\n" for w in plan.words).encode("latin-1"))
    (expect / "files").write_text("".join(f"{relative} =\n" for relative in sorted(plan.files)))


def windows_plans() -> list[Plan]:
    """What only the Windows host has: devices, names Windows refuses, attributes, the directory's lock
    and the temporary files a killed run left (recorded with --record-windows)."""
    last_night = {"FILES/BULL1": b"last night's bulletin\r\n", "FILES/BULL1.CBS": b"last night's colour bulletin\r\n"}
    stale = {"FILES/~HP0001.TMP": b"cut", "FILES/~hpbeef.tmp": b"cut off", "FILES/~HP0001.TXT": OTHER,
             "FILES/~HPXYZW.TMP": OTHER, "FILES/~HP00012.TMP": OTHER, "FILES/RF1A2B.TMP": OTHER}

    def case(name, tail="BULL1", extra=None, windows=(), chart=None, program="both"):
        return Plan(name, tail=tail, files=board(EMPTY, extra=extra), hosts="windows", chart=chart,
                    windows=list(windows), program=program)

    return [
        # Devices, in any case, with or without an extension: no file at all.
        case("win-device-con", "CON", last_night),  # both bulletins on standard output, where no console is
        case("win-device-nul", "nul.txt", last_night),
        case("win-device-lpt", "LPT1", last_night),  # no printer port: refused before anything is written
        # Names Windows would refuse or take otherwise: refused before anything is written.
        case("win-name-star", "BULL*", last_night),
        case("win-name-question", "BULL?", last_night),
        case("win-name-stream", "BULL1:x", last_night),
        # The names of the host's own files: a bulletin of one would be removed, or be the lock.
        case("win-name-temporary", "~hp0001.tmp", {**last_night, "FILES/~HP0001.TMP": b"a bulletin"}),
        case("win-name-lock", "hourplot.lck", last_night),
        # The old bulletins' hidden and system attributes stay on the new ones.
        case("win-attributes-kept", extra=last_night, chart="empty",
             windows=["attrib FILES/BULL1 hs", "attrib FILES/BULL1.CBS h",
                      "check-attrib FILES/BULL1 hs", "check-attrib FILES/BULL1.CBS h"]),
        # The directory's lock: held by another run all along (30 s, then access denied),
        # let go within the wait, left by a machine that went down mid-run.
        case("win-lock-held", extra={**last_night, "FILES/HOURPLOT.LCK": b""}, program="hourplot",
             windows=["hold FILES/HOURPLOT.LCK - 0"]),
        case("win-lock-released", extra={**last_night, "FILES/HOURPLOT.LCK": b""}, chart="empty",
             program="hourplot", windows=["hold FILES/HOURPLOT.LCK - 1500"]),
        case("win-lock-left", extra={**last_night, "FILES/HOURPLOT.LCK": b""}, chart="empty"),
        # Left read-only (restored from a backup, attrib +r *.*): taken over all the same. A
        # directory of its name: refused, and named.
        case("win-lock-left-read-only", extra={**last_night, "FILES/HOURPLOT.LCK": b""}, chart="empty",
             windows=["user unprivileged", "attrib FILES/HOURPLOT.LCK r"]),
        case("win-lock-directory", extra={**last_night, "FILES/HOURPLOT.LCK/OTHER.TXT": OTHER}),
        # A read-only colour bulletin is refused before the plain one is replaced.
        case("win-colour-bulletin-read-only", extra=last_night,
             windows=["user unprivileged", "attrib FILES/BULL1.CBS r", "check-attrib FILES/BULL1.CBS r"]),
        # The temporary files of killed runs go, and nothing else.
        case("win-stale-temporaries", extra=stale, chart="empty", windows=["attrib FILES/~hpbeef.tmp h"]),
    ]


def linux_host_plans() -> list[Plan]:
    """The Linux and Windows hosts read the whole environment: past 32 KiB the last QXPATH still wins."""
    # 38 KB, then short entries that would fill whatever room a 32 KiB copy had left.
    filler = [f"FILLER{i:04}=" + "x" * 52 for i in range(600)] + [f"S{i:02}=" for i in range(30)]
    return [
        Plan("qxpath_last_past_32k", env=["QXPATH=M:\\OLD", *filler, "QXPATH=M:\\BBS"], files=board(EMPTY),
             chart="empty", hosts="linux windows"),
    ]


def dos_name_plans() -> list[Plan]:
    """Bulletin names on DOS: checked before any file is written, devices
    written to, and the fixed temporary names of earlier runs removed."""
    old = {"FILES/BULL1": b"last night's bulletin\r\n", "FILES/BULL1.CBS": b"last night's colour bulletin\r\n"}
    return [
        # BULL1.BUL.cbs is no DOS name: neither bulletin is written.
        Plan("dos-name-two-dots", tail="BULL1.BUL", files=board(EMPTY, extra={"FILES/BULL1.BUL": b"old\r\n"}),
             hosts="dos"),
        Plan("dos-name-wildcard", tail="BULL*", files=board(EMPTY, extra=old), hosts="dos"),
        Plan("dos-name-device", tail="nul.txt", files=board(EMPTY, extra=old), hosts="dos"),
        # DOS cuts a name part to 8.3: BULLETIN and BULLETIN.CBS.
        Plan("dos-name-cut-to-8-3", tail="BULLETIN99", files=board(EMPTY), chart="empty", hosts="dos"),
        # Left by runs that were stopped: gone once the new bulletins are in place.
        Plan("dos-stale-temporary", files=board(EMPTY, extra={**old, "FILES/BULL1.$0": b"cut off",
                                                                "FILES/BULL1.$C0": b""}),
             chart="empty", hosts="dos"),
        # Both slots of an earlier version hold files of two cut runs: with the
        # bulletin there neither can be the only copy, and both go first.
        Plan("dos-stale-both-slots", files=board(EMPTY, extra={**old, "FILES/BULL1.$0": b"cut off",
                                                                 "FILES/BULL1.$1": b"cut off too"}),
             chart="empty", hosts="dos"),
        # Perhaps the only copy of last night's bulletin, from an earlier
        # version's rename that failed: kept, since this run fails (the colour
        # bulletin's name is a directory) before its own are in place.
        Plan("dos-stale-only-copy", files=board(EMPTY, extra={"FILES/BULL1.$0": b"last night's bulletin\r\n",
                                                                "FILES/BULL1.CBS/OTHER.TXT": OTHER}),
             chart="empty", hosts="dos"),
    ] + dos_leftover_plans()


def dos_leftover_plans() -> list[Plan]:
    """What power cuts in the runs before left: settled before anything is
    written. A run that fails at its check of the colour bulletin (its name
    is a directory) shows what the settling did by itself."""
    old = {"FILES/BULL1": b"last night's bulletin\r\n", "FILES/BULL1.CBS": b"last night's colour bulletin\r\n"}
    refused = {"FILES/BULL1.CBS/OTHER.TXT": OTHER}
    complete = {"FILES/BULL1.$R": b"tonight's bulletin\r\n", "FILES/BULL1.$CR": b"tonight's colour bulletin\r\n"}
    table = [
        # An earlier version's slots, both taken by two cuts in a row, empty.
        ("both-slots-empty", {**old, "FILES/BULL1.$0": b"", "FILES/BULL1.$1": b"", "FILES/BULL1.$C0": b"",
                              "FILES/BULL1.$C1": b""}),
        # Both taken, the bulletin missing: one slot perhaps its only copy.
        ("both-slots-no-bulletin", {"FILES/BULL1.$0": b"last night's bulletin\r\n", "FILES/BULL1.$1": b"cut off",
                                    "FILES/BULL1.CBS": old["FILES/BULL1.CBS"]}),
        # The same, and this run fails: the empty slot goes, the other may be the only copy.
        ("slots-no-bulletin-run-fails", {"FILES/BULL1.$0": b"last night's bulletin\r\n", "FILES/BULL1.$1": b"",
                                         **refused}),
        # Cut while writing and after completing: the bulletins are there.
        ("written-and-complete", {**old, **complete, "FILES/BULL1.$W": b"cut off", "FILES/BULL1.$CW": b""}),
        # Cut between the delete and the rename, then while writing.
        ("complete-no-bulletin", {**complete, "FILES/BULL1.$W": b"cut off"}),
        # The complete copy goes in place even when this run then fails.
        ("complete-put-in-place", {"FILES/BULL1.$R": complete["FILES/BULL1.$R"], **refused}),
        # An empty file is no copy of anything: it goes, and nothing is put in
        # place; an earlier version's file, perhaps the only copy, stays.
        ("complete-empty", {"FILES/BULL1.$R": b"", "FILES/BULL1.$0": b"last night's bulletin\r\n", **refused}),
    ]
    return [Plan(f"dos-leftover-{name}", files=board(EMPTY, extra=extra), chart="empty", hosts="dos")
            for name, extra in table]


FREEDOS_CONFIG_B = b"SM=M:\\BBS\\MSG\r\nDD=B:\\\r\nLN=1\r\nLR=M:\\LAN\r\n"
# The plain bulletin takes 13 clusters of 512 bytes, the colour one 18.
DISK_FULL_POINTS = range(0, 32)


def freedos_plans() -> list[Plan]:
    """What only a real DOS kernel shows: critical errors, attributes, a FAT
    that fills, DOS's version and memory, a failing rename."""
    old = {"FILES/BULL1": b"last night's bulletin\r\n", "FILES/BULL1.CBS": b"last night's colour bulletin\r\n"}

    def freedos(name: str, lines: list[str], **settings) -> Plan:
        return Plan(name, hosts="freedos", setup={"freedos.txt": "".join(line + "\n" for line in lines)}, **settings)

    plans = [
        freedos("freedos-drive-write-protected", ["drive-b write-protected"], files=board(EMPTY, FREEDOS_CONFIG_B)),
        freedos("freedos-drive-empty", ["drive-b empty"], files=board(EMPTY, FREEDOS_CONFIG_B)),
        freedos("freedos-hidden-system-bulletins",
                ["attribute FILES/BULL1 h", "attribute FILES/BULL1.CBS s",
                 "expect-attribute FILES/BULL1 ah", "expect-attribute FILES/BULL1.CBS as",
                 "expect-attribute FILES/OTHER.TXT a"], files=board(EMPTY, extra=old), chart="empty"),
        freedos("freedos-read-only-bulletin", ["attribute FILES/BULL1 r", "expect-attribute FILES/BULL1 ar"],
                files=board(EMPTY, extra=old)),
        freedos("freedos-version-3-20", ["version 3.20"], files=board(EMPTY, extra=old)),
        freedos("freedos-version-3-30", ["version 3.30"], files=board(EMPTY, extra=old), chart="empty"),
        freedos("freedos-rename-fails", ["resident norename"], files=board(EMPTY, extra=old), chart="empty",
                program="hourplot"),
        # The rename into place fails after the delete: the complete file, the only copy, stays.
        freedos("freedos-rename-fails-after-delete", ["resident norename 2"], files=board(EMPTY, extra=old),
                chart="empty", program="hourplot"),
        freedos("freedos-little-memory", ["resident eatmem 60"], files=board(EMPTY, extra=old), program="hourplot"),
        # The clock is a device no list names: its bytes would set the time.
        freedos("freedos-device-clock", [], tail="CLOCK$", files=board(EMPTY, extra=old)),
        # Cut between the delete of a hidden bulletin and the rename: the
        # complete copy was hidden from its creation, and the bulletin stays so.
        # A hidden and system file cut while written goes all the same.
        freedos("freedos-hidden-complete-copy", ["attribute FILES/BULL1.$R h", "attribute FILES/BULL1.$CW hs",
                                                 "expect-attribute FILES/BULL1 ah"],
                files=board(EMPTY, extra={"FILES/BULL1.$R": b"last night's bulletin\r\n",
                                          "FILES/BULL1.CBS": old["FILES/BULL1.CBS"], "FILES/BULL1.$CW": b"cut off"}),
                chart="empty"),
    ]
    # Cut inside the commit of a temporary file: its directory entry is on
    # the disk, its FAT is not. The new bulletins must not be written into
    # the clusters it names and then freed with it.
    cut = b"cut off inside its commit\r\n" * 80  # 5 clusters
    for name, pair in (("earlier-slots", ("FILES/BULL1.$0", "FILES/BULL1.$C0")),
                       ("being-written", ("FILES/BULL1.$W", "FILES/BULL1.$CW"))):
        plans.append(freedos(f"freedos-unlinked-{name}", [f"unlinked {path}" for path in pair],
                             files=board(EMPTY, extra={**old, **{path: cut for path in pair}}), chart="empty"))
    for clusters in DISK_FULL_POINTS:
        for last_night in (False, True):
            name = f"freedos-disk-full-{clusters:02d}" + ("-replacing" if last_night else "")
            plans.append(freedos(name, [f"disk-free {clusters * 512}"], files=board(EMPTY, extra=old if last_night else {}),
                                 chart="empty", program="hourplot"))
    return plans


def write_case(plan: Plan) -> None:
    path = cases.CASES / plan.name
    path.mkdir(parents=True, exist_ok=True)
    lines = [f"today {plan.today}"]
    if plan.tail is not None:
        lines.append(f"tail {plan.tail}")
    lines += [f"env {entry}" for entry in plan.env]
    if plan.program != "both":
        lines.append(f"program {plan.program}")
    if plan.hosts:
        lines.append(f"hosts {plan.hosts}")
    (path / "case.txt").write_bytes(("\n".join(lines) + "\n").encode("latin-1"))
    if plan.windows:
        (path / "windows.txt").write_text("".join(line + "\n" for line in plan.windows))
    for name, text in plan.setup.items():
        (path / name).write_text(text)
    shutil.rmtree(path / "board", ignore_errors=True)
    for relative, data in plan.files.items():
        target = path / "board" / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)


def show_change(path: Path, old: bytes, new: bytes) -> None:
    relative = path.relative_to(cases.HERE)
    if path.parent.name in cases.PROGRAMS:  # stdout, status, files: text
        lines = difflib.unified_diff(old.decode("latin-1").splitlines(keepends=True),
                                     new.decode("latin-1").splitlines(keepends=True),
                                     f"{relative} (committed)", f"{relative} (this build)")
        print("".join(repr(line)[1:-1] + "\n" if line[:1] in "+- " and not line.startswith(("+++", "---"))
                      else line for line in lines), file=sys.stderr, end="")
    else:
        print(f"{relative}: " + cases.describe_difference(old, new), file=sys.stderr)


def record_expectations(all_plans: list[Plan], bin_dir: Path, overwrite: bool, host: str = "linux") -> int:
    """Linux records every case it runs; Windows and FreeDOS only the cases
    Linux does not run, whose bulletins must be the golden ones Linux wrote."""
    import host_freedos
    import host_linux
    import host_wine

    charts = {plan.name: plan.chart for plan in all_plans if plan.program != cases.CHECKER}
    writes: dict[Path, bytes] = {}
    loaded = [c for c in cases.load_cases(cases.CASES, host)
              if c.name in charts and (host == "linux" or "linux" not in c.hosts)]
    run_jobs = {"linux": host_linux.run_jobs, "windows": host_wine.run_jobs, "freedos": host_freedos.run_jobs}[host]
    with tempfile.TemporaryDirectory(prefix="hourplot-record-") as scratch:
        jobs = cases.make_jobs(loaded, Path(scratch))
        for job, result in zip(jobs, run_jobs(jobs, bin_dir)):
            assert not result.stderr, (job.case.name, result.stderr)
            expect = job.case.path / "expect" / job.program
            writes[expect / "stdout"] = result.stdout
            writes[expect / "status"] = f"{result.status}\n".encode()
            before = cases.tree_files(job.case.path / "board")
            listing = []
            for relative, file in cases.tree_files(job.board).items():
                if Path(relative).name in cases.HOST_KEPT:
                    continue
                data = file.read_bytes()
                if relative in before and before[relative].read_bytes() == data:
                    listing.append(f"{relative} =")
                    continue
                # A copy an earlier run left, put in place.
                source = next((other for other, old in sorted(before.items()) if old.read_bytes() == data), None)
                if source is not None:
                    listing.append(f"{relative} ={source}")
                    continue
                chart = charts[job.case.name]
                assert chart, f"{job.case.name} changed {relative} but names no chart"
                kind = "cbs" if relative.lower().endswith(".cbs") else {"hourplot": "ascii",
                                                                         "hourplot21": "block"}[job.program]
                name = f"{chart}.{kind}"
                assert writes.setdefault(cases.GOLDEN / name, data) == data, f"{name}: two different bulletins"
                listing.append(f"{relative} {name}")
            writes[expect / "files"] = "".join(line + "\n" for line in listing).encode()
    changed = [(path, path.read_bytes(), data) for path, data in sorted(writes.items())
               if path.is_file() and path.read_bytes() != data]
    for path, old, new in changed:
        show_change(path, old, new)
    if changed and not overwrite:
        print(f"{len(changed)} committed expectations differ from this build; nothing written "
              "(--overwrite to record them)", file=sys.stderr)
        return 1
    for path, data in writes.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--record", type=Path, metavar="BIN", help="also write expect/ and golden/ from this build")
    parser.add_argument("--record-windows", type=Path, metavar="BIN",
                        help="also write expect/ of the Windows-only cases from this build, under wine")
    parser.add_argument("--record-dos", type=Path, metavar="BIN",
                        help="also write expect/ of the DOS-only cases from this DOS build on FreeDOS (FREEDOS_IMAGE)")
    parser.add_argument("--overwrite", action="store_true", help="with --record: replace expectations that differ")
    args = parser.parse_args()
    all_plans = plans()
    names = {plan.name for plan in all_plans}
    assert len(names) == len(all_plans), "two cases of one name"
    for plan in all_plans:
        write_case(plan)
        if isinstance(plan, CheckPlan):
            write_check_expectations(plan)
    for stale in sorted(p.name for p in cases.CASES.iterdir() if p.name not in names):
        print(f"not made here, left alone: cases/{stale}", file=sys.stderr)
    if args.record and record_expectations(all_plans, args.record.resolve(), args.overwrite) != 0:
        return 1
    if args.record_windows and record_expectations(all_plans, args.record_windows.resolve(), args.overwrite,
                                                   "windows") != 0:
        return 1
    if args.record_dos:
        return record_expectations(all_plans, args.record_dos.resolve(), args.overwrite, "freedos")
    return 0


if __name__ == "__main__":
    sys.exit(main())
