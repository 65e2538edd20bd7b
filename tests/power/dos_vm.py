"""A FreeDOS machine under QEMU for the power-cut test, on the plumbing of
the end-to-end runner (tests/e2e/host_freedos.py): its hard disk (C: the
programs, M: the board), its boot floppy, LOADER.COM and STATUS.BAT.

AUTOEXEC.BAT runs one of:
  the program    through LOADER.COM, as the end-to-end runs do
  INPLACE.BAT    the control: COPY tonight's bulletins over the old ones
and may first make CUTCALL.COM N resident, which powers the machine off
just before the program's N-th DOS call.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
import cases  # noqa: E402
import host_freedos as fd  # noqa: E402
import linux_vm  # noqa: E402  (its limit on machines at once is shared)

START = "HOURPLOT-RUN-START"
CUT_EXIT = 3  # CUTCALL.COM's cut: QEMU exits with (1 << 1) | 1
OFF_EXIT = 1  # POWEROFF.COM
BOOT_ATTEMPTS = 4


class Machine(fd.Machine):
    def __init__(self, image: Path, bin_dir: Path, work: Path, tonight: dict[str, bytes]) -> None:
        super().__init__(image, bin_dir, work)
        cutcall = work / "CUTCALL.COM"
        subprocess.run(["nasm", "-f", "bin", "-o", str(cutcall), str(HERE / "cutcall.asm")], check=True)
        inplace = ["@ECHO OFF", *[f"COPY C:\\TONIGHT\\{name} M:\\FILES\\{name} >NUL" for name in tonight],
                   "ECHO finished"]
        (work / "INPLACE.BAT").write_bytes(fd.dos_lines(inplace))
        (work / "TONIGHT").mkdir()
        for name, data in tonight.items():
            (work / "TONIGHT" / name).write_bytes(data)
        c = self.drive_image(self.disk_template, "C")
        fd.mtools(["mcopy", "-s", "-i", c, str(cutcall), str(work / "INPLACE.BAT"), str(work / "TONIGHT"), "::"])
        job = cases.Job(cases.Case("power", work, "2000-01-01", "BULL1", ["QXPATH=M:\\BBS"]), "hourplot", work)
        (work / "JOB.DAT").write_bytes(fd.job_file(job))
        fd.mtools(["mcopy", "-o", "-i", c, str(work / "JOB.DAT"), "::"])

    def m_range(self) -> tuple[int, int]:
        first, count = self.disk.drives["M"]
        return first * fd.SECTOR, count * fd.SECTOR


def make_disk(machine: Machine, board: Path, target: Path) -> None:
    subprocess.run(["cp", "--sparse=always", str(machine.disk_template), str(target)], check=True)
    top = sorted(str(p) for p in board.iterdir())
    fd.mtools(["mcopy", "-s", "-i", machine.drive_image(target, "M"), *top, "::"])


def with_board_of(machine: Machine, crashed: Path, target: Path) -> None:
    """A fresh disk whose M: is the crashed disk's: C: (programs, job) is not the board."""
    subprocess.run(["cp", "--sparse=always", str(machine.disk_template), str(target)], check=True)
    start, length = machine.m_range()
    with crashed.open("rb") as source, target.open("r+b") as disk:
        source.seek(start)
        disk.seek(start)
        disk.write(source.read(length))


def partition(machine: Machine, disk: Path, target: Path) -> Path:
    start, length = machine.m_range()
    with disk.open("rb") as source:
        source.seek(start)
        target.write_bytes(source.read(length))
    return target


last = threading.local()  # for each thread: its last boot's time from the run's start to the machine's end


def boot(machine: Machine, directory: Path, disk: Path, day: str, run: str = "program",
         cut: int | None = None, log: Path | None = None, kill_after: float | None = None) -> tuple[int | None, str]:
    """Boots with disk (kept as it was given when a boot hangs early, and
    tried again); returns the run's exit code (None: cut or killed first)
    and how the machine ended: "off", "cut", "killed"."""
    pristine = directory / "pristine.img"
    shutil.copyfile(disk, pristine)
    for _ in range(BOOT_ATTEMPTS):
        shutil.copyfile(pristine, disk)
        with linux_vm.slots:
            ended = boot_once(machine, directory, disk, day, run, cut, log, kill_after)
        if ended != "early hang":
            break
    else:
        raise RuntimeError(f"FreeDOS did not boot in {BOOT_ATTEMPTS} tries")
    pristine.unlink()
    status = fd.mtools(["mtype", "-i", machine.drive_image(disk, "C"), "::STATUS.TXT"], check=False)
    try:
        code = int(status.stdout.decode().strip()) if ended == "off" else None
    except ValueError:
        code = None
    return code, ended


def boot_once(machine: Machine, directory: Path, disk: Path, day: str, run: str, cut: int | None,
              log: Path | None, kill_after: float | None) -> str:
    floppy = directory / "floppy.img"
    shutil.copyfile(machine.image, floppy)
    config = ["SWITCHES=/N /F", "FILES=20", "BUFFERS=20", "LASTDRIVE=Z", "SHELL=A:\\COMMAND.COM A:\\ /E:1024 /P"]
    autoexec = ["@ECHO OFF", f"ECHO {fd.BOOTED}"]
    if cut is not None:
        autoexec.append(f"C:\\CUTCALL.COM {cut}")
    autoexec += ["M:", f"ECHO {START}"]
    if run == "program":
        autoexec.append(f"C:\\{fd.LOADER} C:\\JOB.DAT >C:\\OUT.TXT")
    else:
        autoexec.append("CALL C:\\INPLACE.BAT >C:\\OUT.TXT")
    autoexec += ["CALL C:\\STATUS.BAT C:\\STATUS.TXT", "C:\\POWEROFF.COM"]
    (directory / "CONFIG.SYS").write_bytes(fd.dos_lines(config))
    (directory / "AUTOEXEC.BAT").write_bytes(fd.dos_lines(autoexec))
    fd.mtools(["mcopy", "-o", "-i", str(floppy), str(directory / "CONFIG.SYS"), str(directory / "AUTOEXEC.BAT"),
               "::"])
    if log is not None:
        log.write_bytes(b"")
        drive = ["-blockdev", f"driver=file,filename={disk},node-name=base",
                 "-blockdev", f"driver=file,filename={log},node-name=logfile",
                 "-blockdev", "driver=blklogwrites,node-name=hd,file=base,log=logfile,log-sector-size=512"]
    else:
        drive = ["-drive", f"file={disk},format=raw,if=none,id=hd"]
    console = directory / "console.log"
    console.unlink(missing_ok=True)
    command = ["qemu-system-i386", "-accel", "tcg", "-display", "none", "-no-reboot", "-m", "4",
               "-machine", "graphics=off", "-monitor", "none", "-serial", f"file:{console}",
               "-device", f"isa-debug-exit,iobase={fd.EXIT_PORT:#x},iosize=0x04",
               "-rtc", f"base={day}T12:00:00,clock=vm",
               "-drive", f"file={floppy},format=raw,if=floppy,index=0", *drive,
               "-device", f"ide-hd,drive=hd,bus=ide.0,cyls={machine.disk.cylinders},heads={fd.HEADS},"
               f"secs={fd.TRACK},bios-chs-trans=none", "-boot", "a"]
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             start_new_session=True)
    started, run_started, booted = time.monotonic(), None, False
    try:
        while True:
            try:
                child.wait(timeout=0.02)
                break
            except subprocess.TimeoutExpired:
                pass
            text = console.read_bytes() if console.is_file() else b""
            booted = booted or fd.BOOTED.encode() in text
            if run_started is None and START.encode() in text:
                run_started = time.monotonic()
            if kill_after is not None and run_started is not None and time.monotonic() - run_started >= kill_after:
                os.killpg(child.pid, 9)
                child.wait()
                return "killed"
            if time.monotonic() - started > (fd.JOB_SECONDS if booted else fd.BOOT_SECONDS):
                os.killpg(child.pid, 9)
                child.wait()
                if not booted:
                    return "early hang"
                raise RuntimeError(f"FreeDOS hung: {fd.console_text(text)[-300:]!r}")
    finally:
        stderr = child.stderr.read() if child.stderr else b""
        if child.stderr:
            child.stderr.close()
    last.span = time.monotonic() - (run_started or time.monotonic())
    text = console.read_bytes() if console.is_file() else b""
    if fd.BOOTED.encode() not in text:
        return "early hang"
    if child.returncode == OFF_EXIT:
        return "off"
    if child.returncode == CUT_EXIT and cut is not None:
        return "cut"
    raise RuntimeError(f"qemu ended with {child.returncode}: {stderr[-200:]!r} {fd.console_text(text)[-300:]!r}")
