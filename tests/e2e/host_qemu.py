"""Runs the end-to-end cases with a Linux build for another processor under
qemu-user, the cross libc as its root:

    python3 tests/e2e/host_qemu.py --arch arm64 --bin build/linux-arm64

The runs are the Linux host's (tests/e2e/host_linux.py): the same cases,
the same expected bytes. The case's "today" comes from
tests/e2e/qemu/fixed_date.c, built here for the processor with its cross
compiler and preloaded into the guest, as libfaketime is on the build
machine (Debian's libfaketime of another processor needs that processor's
libc6 installed through multi-arch, which a cross build does without).
"""

from __future__ import annotations

import argparse
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402
import host_linux  # noqa: E402

# Debian architecture: the cross compilers' triple, qemu-user's name, and
# whether it is 32-bit (built with 64-bit times, as the programs are).
ARCHES = {
    "arm64": ("aarch64-linux-gnu", "aarch64", False),
    "armhf": ("arm-linux-gnueabihf", "arm", True),
    "i386": ("i686-linux-gnu", "i386", True),
    "s390x": ("s390x-linux-gnu", "s390x", False),
}
SHIM = Path(__file__).resolve().parent / "qemu" / "fixed_date.c"


def build_shim(arch: str, bin_dir: Path) -> Path:
    triple, _, narrow = ARCHES[arch]
    library = bin_dir / "fixed_date.so"
    flags = ["-D_FILE_OFFSET_BITS=64", "-D_TIME_BITS=64"] if narrow else []
    subprocess.run([f"{triple}-gcc", "-shared", "-fPIC", "-O2", "-Wall", "-Wextra", "-Werror", *flags, "-o",
                    str(library), str(SHIM)], check=True)
    return library


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--arch", choices=sorted(ARCHES), required=True)
    known, rest = parser.parse_known_args()
    triple, qemu, _ = ARCHES[known.arch]
    launcher = [f"/usr/bin/qemu-{qemu}-static", "-L", f"/usr/{triple}"]

    def run_jobs(jobs: list[cases.Job], bin_dir: Path) -> list[cases.Result]:
        return host_linux.run_jobs_with(jobs, bin_dir, str(build_shim(known.arch, bin_dir)), launcher)

    sys.exit(cases.main("linux", run_jobs, rest))
