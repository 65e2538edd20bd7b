"""Processor exceptions on DOS, under dosbox: TRAPS.COM faults on purpose.

Each fault must end the run with "Runtime error NNN at 0000:IIII." (IIII
the faulting instruction, from TRAPS.elf's symbols) and NNN as exit code,
remove the replacement file it left pending, and give the vectors back
(LOADER.COM says so if not). BSWAP is a 486 instruction: with cputype=386
it is an invalid opcode, and without the handler dosbox would hang.

    python3 tests/e2e/dosbox/traps_test.py --bin build/dos
"""

from __future__ import annotations

import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import host_dosbox  # noqa: E402

# tail, exit code, symbol of the faulting instruction (None: no fault)
RUNS = [("NONE", 0, None), ("DIVIDE", 200, "TrapDivide"), ("OPCODE", 216, "TrapOpcode"),
        ("BSWAP", 216, "TrapBswap")]


def symbols(elf: Path) -> dict[str, int]:
    out = subprocess.run(["nm", str(elf)], check=True, capture_output=True, text=True).stdout
    return {parts[2]: int(parts[0], 16) for parts in (line.split() for line in out.splitlines()) if len(parts) == 3}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, type=Path, help="build/dos")
    args = parser.parse_args()
    bin_dir = args.bin.resolve()
    table = symbols(bin_dir / "dos" / "dos16" / "TRAPS.elf")

    session = Path(tempfile.mkdtemp(prefix="hourplot-traps-"))
    try:
        for name in ("TRAPS.COM", host_dosbox.LOADER):
            shutil.copy(bin_dir / name, session / name)
        (session / "STATUS.BAT").write_bytes(host_dosbox.status_ladder())
        lines = ["@ECHO OFF"]
        for number, (tail, _, _) in enumerate(RUNS, 1):
            board = session / f"B{number}"
            board.mkdir()
            (session / f"J{number}.JOB").write_bytes(b"D:\\TRAPS.COM\0" + bytes([len(tail) + 1]) + b" " +
                                                     tail.encode() + b"QXPATH=M:\\\0")
            lines += [f"MOUNT M {host_dosbox.dos_path(board)}", "M:",
                      f"D:\\{host_dosbox.LOADER} D:\\J{number}.JOB >D:\\O{number}.TXT",
                      f"CALL D:\\STATUS.BAT D:\\S{number}.TXT", "D:", "MOUNT -u M"]
        (session / "RUN.BAT").write_bytes(("\r\n".join(lines) + "\r\n").encode())
        (session / "dosbox.conf").write_text(host_dosbox.CONFIGURATION.format(session=session))
        environment = {"PATH": "/usr/bin:/bin", "HOME": str(session), "SDL_VIDEODRIVER": "dummy",
                       "SDL_AUDIODRIVER": "dummy"}
        try:
            subprocess.run(["dosbox", "-conf", str(session / "dosbox.conf"), "-noconsole"], env=environment,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=host_dosbox.SESSION_SECONDS)
        except subprocess.TimeoutExpired:
            print(f"FAIL dosbox hung (killed after {host_dosbox.SESSION_SECONDS} s)")
            return 1

        failed = 0
        for number, (tail, code, symbol) in enumerate(RUNS, 1):
            output = session / f"O{number}.TXT"
            stdout = output.read_bytes() if output.is_file() else b""
            status_file = session / f"S{number}.TXT"
            status = int(status_file.read_text()) if status_file.is_file() else -1
            left = sorted(p.name for p in (session / f"B{number}").iterdir())
            if symbol is None:
                want_stdout, want_files = f" before {tail}\r\n after\r\n".encode(), ["TRAP.TXT"]
            else:
                want_stdout = f" before {tail}\r\nRuntime error {code:03} at 0000:{table[symbol]:04X}.\r\n".encode()
                want_files = []
            problems = []
            if status != code:
                problems.append(f"status {status}, expected {code}")
            if stdout != want_stdout:
                problems.append(f"stdout {stdout!r}, expected {want_stdout!r}")
            if left != want_files:
                problems.append(f"files {left}, expected {want_files}")
            if problems:
                failed += 1
                print(f"FAIL traps {tail}: " + "; ".join(problems))
        print(f"{len(RUNS) - failed} passed, {failed} failed")
        return 0 if failed == 0 else 1
    finally:
        shutil.rmtree(session, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
