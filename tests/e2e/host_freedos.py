"""Runs the end-to-end cases with the DOS build of both programs on FreeDOS.

    FREEDOS_IMAGE=../shared/freedos/freedos-boot-1.44m.img python3 tests/e2e/host_freedos.py --bin build/dos

FreeDOS is a real DOS kernel: its share modes, attributes, critical errors,
FAT and version are its own, where dosbox only emulates them. The boot
floppy (FREEDOS_IMAGE: KERNEL.SYS and COMMAND.COM) is not part of the
project; without it the run says so and passes.

Each job boots its own QEMU (tcg: under KVM the floppy reads crawl) from
fresh images: the floppy with a CONFIG.SYS and AUTOEXEC.BAT of the job's,
and a hard disk whose primary partition is C: (the programs, the job, the
results) and whose logical ones are D: to M:, M: holding the job's board.
The date is the case's today, from QEMU's clock. AUTOEXEC.BAT makes M:
current, starts the program through LOADER.COM with exactly the case's
environment block and command tail, writes the exit code with STATUS.BAT
and powers the machine off through QEMU's isa-debug-exit device. DOS's
console goes to a serial port, which the runner reads: a boot that shows
no sign of AUTOEXEC.BAT in time hung in the kernel's disk set-up (one
boot in 20 to 70 does, more with more at once), and one whose machine
reset before it (rarer) failed there too: either is booted again from
fresh images. Nothing else is retried.

A case may carry freedos.txt, for what only this host sets up:
  attribute PATH ATTRS     before the run, PATH on M: gets ATTRS (of rhsa)
  expect-attribute PATH ATTRS
                           after the run, PATH on M: has exactly ATTRS
  disk-free BYTES          M: has that many bytes free (whole clusters of
                           512 bytes) when the run starts
  drive-b empty|write-protected
                           a second floppy drive B:, with no disk in it or
                           with a blank write-protected one
  version X.YY             CONFIG.SYS sets the DOS version reported
  resident NAME [ARGS]     AUTOEXEC.BAT runs NAME.COM (made from
                           freedos/NAME.asm) before the job: a resident
                           program that makes a DOS call fail, or takes
                           memory away
  unlinked PATH            before the run, PATH's clusters are free in the
                           FAT while its directory entry stays: what a power
                           cut leaves when the entry reached the disk first

After every run, fsck.fat -n must find M: clean: no file the run touched
cross-linked, none whose clusters are free.
"""

from __future__ import annotations

import concurrent.futures
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import cases  # noqa: E402
from host_dosbox import PROGRAMS, LOADER, status_ladder  # noqa: E402

SECTOR = 512
HEADS, TRACK = 16, 63  # the disk's geometry, given to QEMU as well
CYLINDER = HEADS * TRACK
C_CYLINDERS, M_CYLINDERS = 8, 8  # about 4 MB each; D: to L: one cylinder
LOGICAL = "DEFGHIJKLM"
BOOTED = "HOURPLOT-AUTOEXEC"  # AUTOEXEC.BAT echoes it: the kernel's set-up is past
BOOT_SECONDS = 20  # a boot takes well under a second; not booted by then is the early hang
JOB_SECONDS = 300  # only a hang takes this long
BOOT_ATTEMPTS = 4
EXIT_PORT = 0xF4  # POWEROFF.COM writes here; QEMU then exits with 1
ASSEMBLED = ("poweroff", "norename", "eatmem")  # 8.3 names

MTOOLS = {"MTOOLS_SKIP_CHECK": "1", "MTOOLS_NO_VFAT": "1", "MTOOLSRC": "/dev/null"}


@dataclass
class Setup:  # what a case's freedos.txt asks for
    attributes: list[tuple[str, str]] = field(default_factory=list)
    expect_attributes: list[tuple[str, str]] = field(default_factory=list)
    disk_free: int | None = None
    drive_b: str | None = None
    version: str | None = None
    resident: list[str] = field(default_factory=list)
    unlinked: list[str] = field(default_factory=list)


def read_setup(case: cases.Case) -> Setup:
    setup = Setup()
    path = case.path / "freedos.txt"
    if not path.is_file():
        return setup
    for line in path.read_text().splitlines():
        key, _, value = line.partition(" ")
        if key == "attribute":
            target, _, attributes = value.rpartition(" ")
            setup.attributes.append((target, attributes))
        elif key == "expect-attribute":
            target, _, attributes = value.rpartition(" ")
            setup.expect_attributes.append((target, attributes))
        elif key == "disk-free":
            setup.disk_free = int(value)
        elif key == "drive-b" and value in ("empty", "write-protected"):
            setup.drive_b = value
        elif key == "version" and re.fullmatch(r"\d\.\d\d", value):
            setup.version = value
        elif key == "resident":
            setup.resident.append(value)
        elif key == "unlinked":
            setup.unlinked.append(value)
        elif key:
            raise cases.CaseError(f"{case.name}: freedos.txt: unknown setting {line!r}")
    return setup


# The hard disk: an MBR with C: and an extended partition, then a chain of
# extended boot records, one per logical drive. Partitions start on a
# track and end on a cylinder, so QEMU's and the kernel's geometry agree.
def chs(lba: int) -> bytes:
    cylinder, head, sector = lba // CYLINDER, lba // TRACK % HEADS, lba % TRACK + 1
    return bytes([head, sector | (cylinder >> 2 & 0xC0), cylinder & 0xFF])


def partition_entry(kind: int, start: int, count: int, base: int = 0, boot: int = 0) -> bytes:
    return (bytes([boot]) + chs(base + start) + bytes([kind]) + chs(base + start + count - 1) +
            struct.pack("<II", start, count))


def boot_record(entries: list[bytes]) -> bytes:
    record = bytearray(SECTOR)
    for number, entry in enumerate(entries):
        record[446 + 16 * number:462 + 16 * number] = entry
    record[510:] = b"\x55\xaa"
    return bytes(record)


@dataclass
class Disk:
    cylinders: int
    drives: dict[str, tuple[int, int]]  # letter: first sector, sectors


def make_disk(path: Path) -> Disk:
    drives = {"C": (TRACK, C_CYLINDERS * CYLINDER - TRACK)}
    chain = []  # (letter, first sector of its record, sectors up to the next)
    cylinder = C_CYLINDERS
    for letter in LOGICAL:
        span = M_CYLINDERS if letter == "M" else 1
        chain.append((letter, cylinder * CYLINDER, span * CYLINDER))
        cylinder += span
    extended = C_CYLINDERS * CYLINDER
    with path.open("wb") as disk:
        disk.truncate(cylinder * CYLINDER * SECTOR)
        disk.write(boot_record([partition_entry(0x04, TRACK, drives["C"][1], boot=0x80),
                                partition_entry(0x05, extended, (cylinder - C_CYLINDERS) * CYLINDER)]))
        for number, (letter, record, span) in enumerate(chain):
            kind = 0x04 if letter == "M" else 0x01  # FAT16, FAT12
            entries = [partition_entry(kind, TRACK, span - TRACK, base=record)]
            if number + 1 < len(chain):
                _, following, following_span = chain[number + 1]
                entries.append(partition_entry(0x05, following - extended, following_span, base=extended))
            disk.seek(record * SECTOR)
            disk.write(boot_record(entries))
            drives[letter] = (record + TRACK, span - TRACK)
    for letter, (start, count) in drives.items():
        bits = "16" if letter in "CM" else "12"
        subprocess.run(["mkfs.fat", "-F", bits, "-s", "1", "-h", str(start), "-g", f"{HEADS}/{TRACK}",
                        "-n", f"DRIVE{letter}", "-i", "1234ABCD", "--invariant", f"--offset={start}", str(path),
                        str(count * SECTOR // 1024)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return Disk(cylinder, drives)


def free_clusters(disk: Path, offset: int, path: str) -> None:
    """Marks PATH's clusters free in every FAT of the FAT16 drive at offset,
    its directory entry left as it is."""
    with disk.open("r+b") as image:
        image.seek(offset)
        boot = image.read(SECTOR)
        per_sector, per_cluster, reserved, fats, roots = struct.unpack_from("<HBHBH", boot, 11)
        fat_sectors = struct.unpack_from("<H", boot, 22)[0]
        fat = offset + reserved * per_sector
        root = fat + fats * fat_sectors * per_sector
        data = root + roots * 32
        cluster_bytes = per_sector * per_cluster

        def following(cluster: int) -> int:
            image.seek(fat + 2 * cluster)
            return struct.unpack("<H", image.read(2))[0]

        def chain(cluster: int) -> list[int]:
            clusters = []
            while 2 <= cluster < 0xFFF8 and cluster not in clusters:
                clusters.append(cluster)
                cluster = following(cluster)
            return clusters

        directory = None  # the root
        for part in path.upper().split("/"):
            if directory is None:
                image.seek(root)
                entries = image.read(roots * 32)
            else:
                entries = b""
                for cluster in chain(directory):
                    image.seek(data + (cluster - 2) * cluster_bytes)
                    entries += image.read(cluster_bytes)
            stem, _, extension = part.partition(".")
            name = (stem.ljust(8) + extension.ljust(3)).encode("latin-1")
            found = [entries[i:i + 32] for i in range(0, len(entries), 32)
                     if entries[i:i + 11] == name and entries[i + 11] & 0x08 == 0]
            if not found:
                raise cases.CaseError(f"unlinked {path}: no such entry")
            directory = struct.unpack_from("<H", found[0], 26)[0]
        clusters = chain(directory)
        for copy in range(fats):
            for cluster in clusters:
                image.seek(fat + copy * fat_sectors * per_sector + 2 * cluster)
                image.write(b"\0\0")


def mtools(command: list[str], check: bool = True) -> subprocess.CompletedProcess:
    result = subprocess.run(command, env={**os.environ, **MTOOLS}, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {result.stderr.decode(errors='replace').strip()}")
    return result


def dos_lines(lines: list[str]) -> bytes:
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def console_text(raw: bytes) -> str:
    """The serial console with the BIOS's cursor moves taken out."""
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", raw).replace(b"\r", b"")
    return text.decode("latin-1")


class Machine:
    """What every job shares: the images' templates and the programs."""

    def __init__(self, image: Path, bin_dir: Path, work: Path) -> None:
        self.image, self.bin_dir, self.work = image, bin_dir, work
        self.assembled = {}
        for name in ASSEMBLED:
            target = work / f"{name.upper()}.COM"
            subprocess.run(["nasm", "-f", "bin", "-o", str(target), str(HERE / "freedos" / f"{name}.asm")],
                           check=True)
            self.assembled[name] = target
        self.disk_template = work / "disk.img"
        self.disk = make_disk(self.disk_template)
        c = self.drive_image(self.disk_template, "C")
        (work / "STATUS.BAT").write_bytes(status_ladder())
        files = [str(bin_dir / name) for name in [*PROGRAMS.values(), LOADER]]
        files += [str(path) for path in self.assembled.values()] + [str(work / "STATUS.BAT")]
        mtools(["mcopy", "-i", c, *files, "::"])
        self.blank_floppy = work / "blank.img"
        subprocess.run(["mkfs.fat", "-C", "-F", "12", "-n", "BLANK", "-i", "1234ABCD", "--invariant",
                        str(self.blank_floppy), "1440"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def drive_image(self, disk: Path, letter: str) -> str:
        return f"{disk}@@{self.disk.drives[letter][0] * SECTOR}"


def job_file(job: cases.Job) -> bytes:
    tail = (" " + job.case.tail if job.case.tail else "").encode("latin-1")
    if len(tail) > 126:
        raise cases.CaseError(f"{job.case.name}: a DOS command tail holds at most 126 bytes")
    block = b"".join(entry.encode("latin-1") + b"\0" for entry in job.case.env)
    return f"C:\\{PROGRAMS[job.program]}".encode("ascii") + b"\0" + bytes([len(tail)]) + tail + block


class Run:
    """One job on one fresh machine."""

    def __init__(self, job: cases.Job, machine: Machine) -> None:
        self.job, self.machine, self.setup = job, machine, read_setup(job.case)
        self.directory = Path(tempfile.mkdtemp(prefix="run-", dir=machine.work))
        self.console = b""
        self.attempts = 0

    @property
    def disk(self) -> Path:
        return self.directory / "disk.img"

    def m(self) -> str:
        return self.machine.drive_image(self.disk, "M")

    def prepare(self) -> None:
        shutil.copyfile(self.machine.image, self.directory / "floppy.img")
        subprocess.run(["cp", "--sparse=always", str(self.machine.disk_template), str(self.disk)], check=True)
        config = ["SWITCHES=/N /F", "FILES=20", "BUFFERS=20", "LASTDRIVE=Z"]
        if self.setup.version:
            config.append(f"VERSION={self.setup.version}")
        config.append("SHELL=A:\\COMMAND.COM A:\\ /E:1024 /P")
        autoexec = ["@ECHO OFF", f"ECHO {BOOTED}"]
        autoexec += [f"C:\\{resident.split(' ')[0].upper()}.COM {' '.join(resident.split(' ')[1:])}".rstrip()
                     for resident in self.setup.resident]
        autoexec += ["M:", f"C:\\{LOADER} C:\\JOB.DAT >C:\\OUT.TXT", "CALL C:\\STATUS.BAT C:\\STATUS.TXT",
                     "C:\\POWEROFF.COM"]
        (self.directory / "CONFIG.SYS").write_bytes(dos_lines(config))
        (self.directory / "AUTOEXEC.BAT").write_bytes(dos_lines(autoexec))
        (self.directory / "JOB.DAT").write_bytes(job_file(self.job))
        mtools(["mcopy", "-o", "-i", str(self.directory / "floppy.img"), str(self.directory / "CONFIG.SYS"),
                str(self.directory / "AUTOEXEC.BAT"), "::"])
        mtools(["mcopy", "-i", self.machine.drive_image(self.disk, "C"), str(self.directory / "JOB.DAT"), "::"])
        top = sorted(str(p) for p in self.job.board.iterdir())
        if top:
            mtools(["mcopy", "-s", "-i", self.m(), *top, "::"])
        for target, attributes in self.setup.attributes:
            mtools(["mattrib", "-i", self.m(), *[f"+{a}" for a in attributes], "::" + target])
        for target in self.setup.unlinked:
            free_clusters(self.disk, self.machine.disk.drives["M"][0] * SECTOR, target)
        if self.setup.disk_free is not None:
            self.fill(self.setup.disk_free)
        if self.setup.drive_b == "write-protected":
            shutil.copyfile(self.machine.blank_floppy, self.directory / "b.img")

    def fill(self, keep: int) -> None:
        """Leaves keep bytes of M: free, in whole clusters: FILLER.$$$ takes the rest."""
        listing = mtools(["mdir", "-i", self.m(), "::"]).stdout.decode()
        free = int(re.search(r"([\d ]+) bytes free", listing).group(1).replace(" ", ""))
        keep = -(-keep // SECTOR) * SECTOR
        if free < keep:
            raise cases.CaseError(f"{self.job.case.name}: M: has only {free} bytes free")
        filler = self.directory / "FILLER.$$$"
        filler.write_bytes(b"\0" * (free - keep))
        mtools(["mcopy", "-i", self.m(), str(filler), "::"])

    def command(self) -> list[str]:
        floppy_b = []
        if self.setup.drive_b == "empty":
            floppy_b = ["-drive", "if=floppy,index=1"]
        elif self.setup.drive_b == "write-protected":
            floppy_b = ["-drive", f"file={self.directory / 'b.img'},format=raw,if=floppy,index=1,readonly=on"]
        return ["qemu-system-i386", "-accel", "tcg", "-display", "none", "-no-reboot", "-m", "4",
                "-machine", "graphics=off", "-monitor", "none", "-serial", f"file:{self.directory / 'console.log'}",
                "-device", f"isa-debug-exit,iobase={EXIT_PORT:#x},iosize=0x04",
                "-rtc", f"base={self.job.case.today}T12:00:00,clock=vm",
                "-drive", f"file={self.directory / 'floppy.img'},format=raw,if=floppy,index=0", *floppy_b,
                "-drive", f"file={self.disk},format=raw,if=none,id=hd",
                "-device", f"ide-hd,drive=hd,bus=ide.0,cyls={self.machine.disk.cylinders},heads={HEADS},"
                f"secs={TRACK},bios-chs-trans=none",
                "-boot", "a"]

    def boot(self) -> str | None:
        """One boot; None when it ran to the end, else why not."""
        self.prepare()
        log = self.directory / "console.log"
        child = subprocess.Popen(self.command(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, start_new_session=True)
        started = time.monotonic()
        booted = False
        try:
            while True:
                try:
                    child.wait(timeout=0.2)
                    break
                except subprocess.TimeoutExpired:
                    pass
                if not booted:
                    booted = log.is_file() and BOOTED.encode() in log.read_bytes()
                limit = JOB_SECONDS if booted else BOOT_SECONDS
                if time.monotonic() - started > limit:
                    os.killpg(child.pid, 9)
                    child.wait()
                    self.console = log.read_bytes() if log.is_file() else b""
                    return "early hang" if not booted else f"hung (killed after {JOB_SECONDS} s)"
        finally:
            stderr = child.stderr.read() if child.stderr else b""
            if child.stderr:
                child.stderr.close()
        self.console = log.read_bytes() if log.is_file() else b""
        if child.returncode != 1:  # 1: POWEROFF.COM; anything else is QEMU's own failure
            if BOOTED.encode() not in self.console:
                return "early hang"  # the machine reset (-no-reboot ends QEMU) before AUTOEXEC.BAT
            return f"qemu ended with {child.returncode}: {stderr[-200:].decode(errors='replace')}"
        return None

    def run(self) -> cases.Result:
        try:
            for self.attempts in range(1, BOOT_ATTEMPTS + 1):
                problem = self.boot()
                if problem != "early hang":
                    break
            return self.collect(problem)
        except (RuntimeError, subprocess.CalledProcessError, OSError) as error:
            return cases.Result(b"", -1, str(error).encode())
        finally:
            shutil.rmtree(self.directory, ignore_errors=True)

    def collect(self, problem: str | None) -> cases.Result:
        c = self.machine.drive_image(self.disk, "C")
        stdout = mtools(["mtype", "-i", c, "::OUT.TXT"], check=False)
        status = mtools(["mtype", "-i", c, "::STATUS.TXT"], check=False)
        try:
            code = int(status.stdout.decode().strip())
        except ValueError:
            code = -1
        result = cases.Result(stdout.stdout if stdout.returncode == 0 else b"", code)
        if problem or code < 0:
            tail = console_text(self.console)[-300:]
            result.stderr = f"{problem or 'no exit code recorded'} after {self.attempts} boot(s); console: {tail!r}".encode()
            return result
        # The board as the run left it, back into the job's scratch copy.
        shutil.rmtree(self.job.board)
        self.job.board.mkdir()
        mtools(["mcopy", "-s", "-n", "-i", self.m(), "::/*", str(self.job.board)], check=False)
        (self.job.board / "FILLER.$$$").unlink(missing_ok=True)
        wrong = []
        for target, attributes in self.setup.expect_attributes:
            shown = mtools(["mattrib", "-i", self.m(), "::" + target], check=False).stdout.decode()
            flags = shown.partition("::")[0] if "::" in shown else None
            got = "".join(sorted(flags.lower().split())) if flags is not None else "(missing)"
            if got != "".join(sorted(attributes)):
                wrong.append(f"{target} has attributes {got!r}, expected {attributes!r}")
        wrong += self.check_disk()
        if wrong:
            result.stderr = "; ".join(wrong).encode()
        return result

    def check_disk(self) -> list[str]:
        """fsck.fat's findings on M:, read-only."""
        start, count = self.machine.disk.drives["M"]
        drive = self.directory / "m.img"
        with self.disk.open("rb") as disk:
            disk.seek(start * SECTOR)
            drive.write_bytes(disk.read(count * SECTOR))
        checked = subprocess.run(["fsck.fat", "-n", str(drive)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if checked.returncode == 0:
            return []
        lines = checked.stdout.decode(errors="replace").splitlines()
        return ["fsck.fat: " + " / ".join(line.strip() for line in lines[1:6])]


def workers() -> int:
    # Shared machines: half the processors, one QEMU each.
    return max(1, min(16, (os.cpu_count() or 2) // 2))


def run_jobs(jobs: list[cases.Job], bin_dir: Path) -> list[cases.Result]:
    image = Path(os.environ["FREEDOS_IMAGE"]).resolve()
    for name in [*PROGRAMS.values(), LOADER]:
        if not (bin_dir / name).is_file():
            raise SystemExit(f"{bin_dir / name} missing: make dos")
    for tool in ("qemu-system-i386", "mcopy", "mkfs.fat", "fsck.fat", "nasm"):
        if shutil.which(tool) is None:
            raise SystemExit(f"{tool} not found: apt-get install qemu-system-x86 mtools dosfstools nasm")
    work = Path(tempfile.mkdtemp(prefix="hourplot-freedos-"))
    try:
        machine = Machine(image, bin_dir, work)
        runs = [Run(job, machine) for job in jobs]
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers()) as pool:
            results = list(pool.map(Run.run, runs))
        again = sum(run.attempts - 1 for run in runs)
        if again:
            print(f"{again} boot(s) hung or reset before AUTOEXEC.BAT and were booted again", file=sys.stderr)
        return results
    finally:
        shutil.rmtree(work, ignore_errors=True)


def skip_without_image() -> bool:
    image = os.environ.get("FREEDOS_IMAGE", "")
    if not image:
        print("FreeDOS cases skipped: FREEDOS_IMAGE is not set (a FreeDOS boot floppy, "
              "e.g. FREEDOS_IMAGE=../shared/freedos/freedos-boot-1.44m.img)")
        return True
    if not Path(image).is_file():
        raise SystemExit(f"FREEDOS_IMAGE={image}: no such file")
    return False


if __name__ == "__main__":
    if skip_without_image():
        sys.exit(0)
    sys.exit(cases.main("freedos", run_jobs))
