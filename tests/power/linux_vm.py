"""A Linux machine under QEMU for the power-cut test: Debian's kernel, a
busybox initramfs with the static program, the board on a virtio disk.

The kernel line says what the boot does (read by /init):
  hp.fs=ext4|vfat  hp.opts=MOUNT-OPTIONS  hp.date=YYYY-MM-DD
  hp.run=PROGRAM   (a file of the initramfs: the program or a stand-in)
After the run it unmounts (the kernel writes back what it kept) and powers
off: the write log covers the write-back after the run's exit too.
"""

from __future__ import annotations

import glob
import gzip
import os
import re
import shutil
import subprocess
import threading
import time
from pathlib import Path

KERNEL_RELEASE_GLOB = "/boot/vmlinuz-*-amd64"
MODULES = {  # in load order, for each file system
    "base": ["drivers/virtio/virtio_ring.ko", "drivers/virtio/virtio.ko",
             "drivers/virtio/virtio_pci_legacy_dev.ko", "drivers/virtio/virtio_pci_modern_dev.ko",
             "drivers/virtio/virtio_pci.ko", "drivers/block/virtio_blk.ko"],
    "ext4": ["lib/crc16.ko", "crypto/crc32c_generic.ko", "fs/mbcache.ko", "fs/jbd2/jbd2.ko", "fs/ext4/ext4.ko"],
    "vfat": ["fs/fat/fat.ko", "fs/fat/vfat.ko", "fs/nls/nls_cp437.ko", "fs/nls/nls_ascii.ko"],
}
BUSYBOX = "/bin/busybox"
START, STATUS = "HOURPLOT-RUN-START", "HOURPLOT-RUN-STATUS"
BOOT_SECONDS = 300  # only a hang takes this long

INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t devtmpfs dev /dev
arg() { sed -n "s/.*hp\.$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
fs=$(arg fs); opts=$(arg opts); day=$(arg date); run=$(arg run)
for m in $(cat /modules/order-base /modules/order-$fs); do insmod /modules/$m; done
date -s "$day 12:00:00" >/dev/null || echo "HOURPLOT-DATE-FAILED"
date
mkdir -p /mnt
n=0
while [ ! -b /dev/vda ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n+1)); done
mount -t $fs ${opts:+-o $opts} /dev/vda /mnt || echo "HOURPLOT-MOUNT-FAILED"
echo HOURPLOT-RUN-START
cd /
HOURPLOT_DRIVE_M=/mnt QXPATH='M:\BBS' /$run BULL1
echo "HOURPLOT-RUN-STATUS $?"
umount /mnt || echo "HOURPLOT-UMOUNT-FAILED"
echo HOURPLOT-OFF
poweroff -f
"""


def kernel() -> tuple[Path, str]:
    found = sorted(glob.glob(KERNEL_RELEASE_GLOB))
    if not found:
        raise SystemExit("no Debian kernel in /boot: apt-get install linux-image-amd64")
    path = Path(found[-1])
    if not os.access(path, os.R_OK):
        raise SystemExit(f"{path} is not readable (Debian keeps it for root): run as root")
    return path, path.name.removeprefix("vmlinuz-")


def cpio(entries: list[tuple[str, int, bytes]]) -> bytes:
    """A newc archive: (name, mode, data) each; directories have no data."""
    out = bytearray()
    for number, (name, mode, data) in enumerate([*entries, ("TRAILER!!!", 0, b"")], 1):
        encoded = name.encode() + b"\0"
        header = "070701" + "".join(f"{v:08X}" for v in (
            number, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0))
        out += header.encode() + encoded
        out += b"\0" * (-len(out) % 4) + data
        out += b"\0" * (-len(out) % 4)
    return bytes(out)


def make_initramfs(target: Path, programs: dict[str, Path], file_systems: list[str]) -> None:
    _, release = kernel()
    root = Path("/lib/modules") / release / "kernel"
    entries: list[tuple[str, int, bytes]] = [(d, 0o40755, b"") for d in ("bin", "proc", "dev", "mnt", "modules")]
    entries.append(("bin/busybox", 0o100755, Path(BUSYBOX).read_bytes()))
    entries.append(("init", 0o100755, INIT.encode()))
    for group in ["base", *file_systems]:
        names = []
        for module in MODULES[group]:
            path = root / module
            data = path.read_bytes() if path.exists() else subprocess.run(
                ["xz", "-dc", f"{path}.xz"], check=True, stdout=subprocess.PIPE).stdout
            names.append(Path(module).name)
            entries.append((f"modules/{Path(module).name}", 0o100644, data))
        entries.append((f"modules/order-{group}", 0o100644, ("\n".join(names) + "\n").encode()))
    for name, path in programs.items():
        entries.append((name, 0o100755, path.read_bytes()))
    target.write_bytes(gzip.compress(cpio(entries), 1))


def command(initramfs: Path, console: Path, append: str, drive: list[str]) -> list[str]:
    vmlinuz, _ = kernel()
    return ["qemu-system-x86_64", "-accel", "tcg", "-m", "256", "-smp", "1", "-display", "none",
            "-no-reboot", "-monitor", "none", "-serial", f"file:{console}", "-nic", "none",
            "-kernel", str(vmlinuz), "-initrd", str(initramfs),
            "-append", f"console=ttyS0 quiet panic=-1 mitigations=off rdinit=/init {append}", *drive]


def plain_drive(disk: Path) -> list[str]:
    return ["-drive", f"file={disk},format=raw,if=virtio,cache=writeback"]


def logged_drive(disk: Path, log: Path) -> list[str]:
    log.write_bytes(b"")
    return ["-blockdev", f"driver=file,filename={disk},node-name=base",
            "-blockdev", f"driver=file,filename={log},node-name=logfile",
            "-blockdev", "driver=blklogwrites,node-name=logged,file=base,log=logfile,log-sector-size=512",
            "-device", "virtio-blk-pci,drive=logged"]


# Machines at once, across every thread (power_loss.py sets it from JOBS);
# for each thread its last boot's console and its time from the run's start
# to the machine's end.
slots = threading.BoundedSemaphore(4)
last = threading.local()


def boot(initramfs: Path, directory: Path, append: str, drive: list[str],
         kill_after: float | None = None) -> tuple[int | None, str]:
    """One boot to its power-off: the run's exit code (None: none) and its console.
    kill_after: seconds after the run starts at which QEMU gets SIGKILL."""
    with slots:
        return boot_alone(initramfs, directory, append, drive, kill_after)


def boot_alone(initramfs: Path, directory: Path, append: str, drive: list[str],
               kill_after: float | None) -> tuple[int | None, str]:
    console = directory / "console.log"
    console.unlink(missing_ok=True)
    child = subprocess.Popen(command(initramfs, console, append, drive), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
    started, run_started = time.monotonic(), None
    try:
        while True:
            try:
                child.wait(timeout=0.01)
                break
            except subprocess.TimeoutExpired:
                pass
            if run_started is None and console.is_file() and START.encode() in console.read_bytes():
                run_started = time.monotonic()
            if kill_after is not None and run_started is not None and time.monotonic() - run_started >= kill_after:
                os.killpg(child.pid, 9)
                child.wait()
                break
            if time.monotonic() - started > BOOT_SECONDS:
                os.killpg(child.pid, 9)
                child.wait()
                raise RuntimeError(f"the machine hung: {console.read_text(errors='replace')[-500:]!r}")
    finally:
        stderr = child.stderr.read() if child.stderr else b""
        if child.stderr:
            child.stderr.close()
    last.console = console.read_text(errors="replace") if console.is_file() else ""
    last.span = time.monotonic() - (run_started or time.monotonic())
    text = console.read_bytes().decode("latin-1") if console.is_file() else ""
    if kill_after is None and child.returncode != 0:
        raise RuntimeError(f"qemu ended with {child.returncode}: {stderr[-300:]!r} {text[-300:]!r}")
    found = re.search(STATUS + r" (\d+)", text)
    return (int(found.group(1)) if found else None), text
