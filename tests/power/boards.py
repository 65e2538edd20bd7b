"""The board on each target's disk, read back without booting.

A board is a dict of DOS-style paths ("FILES/BULL1") to their bytes, or
None where the file is named but cannot be read whole (a broken chain, an
inode the file system refuses).
"""

from __future__ import annotations

import os
import re
import subprocess
import tempfile
from pathlib import Path

MTOOLS = {"MTOOLS_SKIP_CHECK": "1", "MTOOLS_NO_VFAT": "1", "MTOOLSRC": "/dev/null"}


def run(command: list[str], env: dict[str, str] | None = None) -> subprocess.CompletedProcess:
    return subprocess.run(command, env={**os.environ, **(env or {})}, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)


def read_ext4(image: Path) -> dict[str, bytes | None]:
    """As the kernel's mount would see it: the journal replayed first (on this copy)."""
    replay = run(["e2fsck", "-E", "journal_only", "-y", str(image)])
    if replay.returncode not in (0, 1):
        raise RuntimeError(f"e2fsck could not replay the journal: {replay.stdout[-300:]!r}")
    board: dict[str, bytes | None] = {}
    with tempfile.TemporaryDirectory() as out:
        dumps = []
        pending = [""]
        while pending:
            directory = pending.pop()
            listing = run(["debugfs", "-R", f"ls -p /{directory}", str(image)]).stdout.decode("latin-1")
            for line in listing.splitlines():
                fields = line.split("/")
                if len(fields) < 7 or fields[5] in (".", "..", "lost+found") or fields[1] == "0":
                    continue
                path = f"{directory}/{fields[5]}".lstrip("/")
                if fields[2].startswith("040"):
                    pending.append(path)
                    board[path + "/"] = b""
                else:
                    target = Path(out) / str(len(dumps))
                    dumps.append((path, target))
        if dumps:
            script = Path(out) / "commands"
            script.write_text("".join(f"dump /{path} {target}\n" for path, target in dumps))
            run(["debugfs", "-f", str(script), str(image)])
        for path, target in dumps:
            board[path] = target.read_bytes() if target.is_file() else None
    return board


def read_fat(image: str, long_names: bool) -> dict[str, bytes | None]:
    """image: a file, or FILE@@OFFSET for a partition inside a disk.
    long_names: as Linux's vfat shows them; else the 8.3 names DOS sees."""
    env = {**MTOOLS}
    if long_names:
        del env["MTOOLS_NO_VFAT"]
    listing = run(["mdir", "-i", image, "-b", "-a", "-s", "::/"], env)
    board: dict[str, bytes | None] = {}
    for line in listing.stdout.decode("latin-1").splitlines():
        if not line.startswith("::/"):
            continue
        path = line[3:]
        if path.endswith("/"):
            board[path] = b""
            continue
        got = run(["mtype", "-i", image, "::/" + path], env)
        board[path] = got.stdout if got.returncode == 0 else None
    return board


def fat_faults(partition: Path, touched: re.Pattern) -> list[str]:
    """fsck.fat -n's complaints that name a file matching `touched`: a
    cross-link, a free or bad cluster in its chain, a wrong size. Lost
    clusters name no file: a cut may leave them, as DOS's own CHKDSK says."""
    result = run(["fsck.fat", "-n", str(partition)])
    text = result.stdout.decode("latin-1") + result.stderr.decode("latin-1")
    faults, block = [], []
    for line in text.splitlines():
        if line.startswith("/") and block:
            faults.append(" ".join(block))
            block = []
        if line.startswith("/") or (block and line.startswith(" ")):
            block.append(line.strip())
        elif block:
            faults.append(" ".join(block))
            block = []
    if block:
        faults.append(" ".join(block))
    return [f for f in faults if touched.search(f)]


def ext4_clean(image: Path) -> str | None:
    result = run(["e2fsck", "-fn", str(image)])
    if result.returncode != 0:
        return result.stdout.decode("latin-1")[-400:]
    return None
