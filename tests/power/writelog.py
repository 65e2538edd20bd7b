"""The write log QEMU's blklogwrites driver keeps, and the disks a power cut can leave.

The log (the kernel's dm-log-writes layout) is a superblock in its first
sector, then one entry per request: a header sector (first sector, sector
count, flags) followed by the data. A flush is an entry of its own; a write
with FUA is durable when it completes.

A crash image is the disk as it stood at the start of the run with some of
the logged writes applied. Three kinds:
  after N      the first N writes, whole: a cut between two requests
  torn N+K     the first N writes, then write N+1 up to its K-th piece:
               a cut inside a multi-sector request (pieces of 4 KiB, a
               page and a block; on DOS's disk of 512 bytes, its sector)
  reorder E-j  everything before flush epoch E's last write, except write
               j of that epoch: the drive's cache wrote the epoch's writes
               in another order and the cut came before j's turn
A disk that is told of no flush (DOS issues none) is taken as writing in
order: its images are only "after" and "torn".
"""

from __future__ import annotations

import random
import struct
from dataclasses import dataclass
from pathlib import Path

MAGIC = 0x6A736677736872
FLUSH, FUA, DISCARD, MARK = 1, 2, 4, 8
TEAR = 4096  # bytes: where a longer write may be cut


@dataclass
class Write:
    offset: int  # bytes into the disk
    data: bytes
    fua: bool


@dataclass
class Crash:
    name: str
    writes: list[Write]  # applied in this order to the run's starting disk


def read_log(path: Path) -> list[Write | None]:
    """The log's requests in order: a Write, or None for a flush.

    QEMU writes the superblock's count only when it closes the disk; a
    machine that ends through isa-debug-exit leaves it unwritten, so the
    entries are walked up to the first empty header."""
    raw = path.read_bytes()
    magic, version, entries, sector = struct.unpack_from("<QQQI", raw, 0) if len(raw) >= 28 else (0, 0, 0, 0)
    if magic != MAGIC:
        sector, entries = 512, 0
    elif version != 1:
        raise ValueError(f"{path}: write log version {version}")
    requests: list[Write | None] = []
    at, walked = sector, 0
    while at + sector <= len(raw):
        first, count, flags, _ = struct.unpack_from("<QQQQ", raw, at)
        if count == 0 and flags == 0:
            break
        at += sector
        data = raw[at:at + count * sector]
        if len(data) != count * sector:
            raise ValueError(f"{path}: entry {walked} runs past the end")
        at += count * sector
        walked += 1
        if flags & (DISCARD | MARK):
            continue
        if count:
            requests.append(Write(first * sector, data, bool(flags & FUA)))
        if flags & FLUSH:
            requests.append(None)
    if walked < entries:
        raise ValueError(f"{path}: {walked} entries where the superblock counts {entries}")
    return requests


def tear(write: Write, unit: int) -> list[Write]:
    """The write cut after each of its pieces but the last."""
    pieces = []
    for end in range(unit, len(write.data), unit):
        pieces.append(Write(write.offset, write.data[:end], write.fua))
    return pieces


def crashes(requests: list[Write | None], ordered: bool, unit: int = TEAR) -> list[Crash]:
    writes = [r for r in requests if r is not None]
    found = [Crash(f"after {n}", writes[:n]) for n in range(len(writes) + 1)]
    for n, write in enumerate(writes):
        for k, piece in enumerate(tear(write, unit), 1):
            found.append(Crash(f"torn {n}+{k}", writes[:n] + [piece]))
    if ordered:
        return found
    # Epochs: the writes between two flushes. Within one, any write not yet
    # durable (no FUA) may be missing at the cut while later ones are there.
    done: list[Write] = []
    epoch: list[Write] = []
    number = 0
    for request in [*requests, None]:
        if request is not None:
            epoch.append(request)
            continue
        if len(epoch) > 1:
            for j, missing in enumerate(epoch[:-1]):
                if not missing.fua:
                    found.append(Crash(f"reorder {number}-{j}", done + epoch[:j] + epoch[j + 1:]))
        done += epoch
        epoch = []
        number += 1
    return found


def sample(found: list[Crash], most: int, seed: int) -> list[Crash]:
    """At most `most` of them, spread evenly over the list, the same each time."""
    if len(found) <= most:
        return found
    rng = random.Random(seed)
    step = len(found) / most
    return [found[int(i * step + rng.random() * step)] for i in range(most)]


def build(base: bytes, crash: Crash, target: Path) -> None:
    disk = bytearray(base)
    for write in crash.writes:
        disk[write.offset:write.offset + len(write.data)] = write.data
    target.write_bytes(disk)
