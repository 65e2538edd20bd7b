"""Checks a release directory as made by tools/dist.sh.

SHA256SUMS holds every file and matches; each .deb is lintian-clean (no E
or W), names its architecture, holds programs of that processor and
depends on libc6 alone, and its programs are hardened and start (under qemu-user for
another processor); each zip holds the programs and the three text
files a board expects, in DOS's text form, and the demo board's two
bulletins in SAMPLE/, and the Windows programs carry their version
resource; each .deb holds the same sample and the colour bulletin's
picture; the source archive is the source tree's git files under
hourplot-VERSION/, dated by its commit.

Usage: python3 tools/dist_check.py DIST_DIR [--source TREE]
"""

from __future__ import annotations

import argparse
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True

# The ELF machine (e_machine) of each Debian architecture.
MACHINES = {"amd64": 62, "arm64": 183, "armhf": 40, "i386": 3}
# How a packaged program of each runs here: natively, or under qemu-user
# with the cross libc as its root.
LAUNCHERS = {
    "amd64": [],
    "arm64": ["qemu-aarch64-static", "-L", "/usr/aarch64-linux-gnu"],
    "armhf": ["qemu-arm-static", "-L", "/usr/arm-linux-gnueabihf"],
    "i386": ["qemu-i386-static", "-L", "/usr/i686-linux-gnu"],
}

PROBLEMS: list[str] = []
# What the .deb's doc folder holds of docs/, by name there; set by main.
SAMPLES: dict[str, Path] = {}


def fail(text: str) -> None:
    PROBLEMS.append(text)
    print(f"FAIL: {text}")


def read_programs(source: Path) -> list[tuple[str, str, str]]:
    """(name, DOS name, version) of each program of packaging/programs.txt."""
    programs = []
    for line in (source / "packaging" / "programs.txt").read_text().splitlines():
        if re.match(r"[a-z]", line):
            name, dos_name, version = line.split()[:3]
            programs.append((name, dos_name, version))
    return programs


def project_version(source: Path) -> str:
    found = re.search(r"project\(hourplot VERSION ([0-9.]+)", (source / "CMakeLists.txt").read_text())
    assert found, "CMakeLists.txt names no version"
    return found.group(1)


def check_sums(dist: Path, names: list[str]) -> None:
    sums = dist / "SHA256SUMS"
    listed = sorted(line.split()[1] for line in sums.read_text().splitlines())
    if listed != sorted(n for n in names if n != "SHA256SUMS"):
        fail(f"SHA256SUMS lists {listed}")
    result = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=dist, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"sha256sum -c SHA256SUMS: {result.stdout}{result.stderr}")


def deb_field(deb: Path, field: str) -> str:
    return subprocess.run(["dpkg-deb", "-f", str(deb), field], capture_output=True, text=True, check=True).stdout.strip()


def check_debs(dist: Path, version: str, programs: list[tuple[str, str, str]], scratch: Path) -> None:
    lints = {}
    for arch in MACHINES:
        deb = dist / f"hourplot_{version}-1_{arch}.deb"
        lints[arch] = subprocess.Popen(["lintian", "--info", "--pedantic", str(deb)], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
    for arch, machine in MACHINES.items():
        deb = dist / f"hourplot_{version}-1_{arch}.deb"
        if deb_field(deb, "Architecture") != arch:
            fail(f"{deb.name}: Architecture {deb_field(deb, 'Architecture')}")
        if deb_field(deb, "Version") != f"{version}-1":
            fail(f"{deb.name}: Version {deb_field(deb, 'Version')}")
        depends = deb_field(deb, "Depends")
        if not re.fullmatch(r"libc6 \(>= 2\.[0-9]+\)", depends):
            fail(f"{deb.name}: Depends {depends}")
        root = scratch / arch
        subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
        doc = root / "usr" / "share" / "doc" / "hourplot"
        for packaged, source in SAMPLES.items():
            if not (doc / packaged).is_file() or (doc / packaged).read_bytes() != source.read_bytes():
                fail(f"{deb.name}: usr/share/doc/hourplot/{packaged} is not {source}")
        for name, _, _ in programs:
            header = (root / "usr" / "bin" / name).read_bytes()[:20]
            little = header[5] == 1
            found = struct.unpack("<H" if little else ">H", header[18:20])[0]
            if header[:4] != b"\x7fELF" or found != machine:
                fail(f"{deb.name}: usr/bin/{name} is not a program for {arch} (e_machine {found})")
                continue
            # Hardened as on amd64 (the package test's checks there).
            program = str(root / "usr" / "bin" / name)
            dynamic = subprocess.run(["readelf", "-dW", program], capture_output=True, text=True).stdout
            segments = subprocess.run(["readelf", "-lW", program], capture_output=True, text=True).stdout
            symbols = subprocess.run(["readelf", "-sW", "--dyn-syms", program], capture_output=True, text=True).stdout
            if not (re.search(r"FLAGS_1.*NOW.*PIE", dynamic) and "GNU_RELRO" in segments and
                    "__stack_chk_fail" in symbols and re.search(r"__[a-z0-9]*_chk@", symbols)):
                fail(f"{deb.name}: usr/bin/{name} lacks PIE, BIND_NOW, RELRO, the stack protector or fortified calls")
            # The stripped program as packaged starts and says something
            # (with no argument, what is missing) instead of failing to load.
            run = subprocess.run(LAUNCHERS[arch] + [str(root / "usr" / "bin" / name)], capture_output=True,
                                 env={"PATH": "/usr/bin:/bin"}, cwd=root, timeout=60)
            if not 0 <= run.returncode < 126 or not run.stdout:
                fail(f"{deb.name}: usr/bin/{name} does not run: status {run.returncode}, {run.stderr[:160]!r}")
    for arch, lint in lints.items():
        report, _ = lint.communicate()
        findings = [line for line in report.splitlines() if re.match(r"[EW]: ", line)]
        if findings:
            fail(f"lintian on the {arch} package: " + "; ".join(findings))


def check_text(zip_name: str, name: str, data: bytes, columns: int, lines: int | None = None,
               ascii: bool = True) -> list[str]:
    """The text's lines, after checking DOS's form: CR LF, ASCII (or code
    page 437, which gives every byte a glyph), short lines."""
    where = f"{zip_name}: {name}"
    if not data.endswith(b"\r\n") or data.replace(b"\r\n", b"").find(b"\n") >= 0 or b"\r" in data.replace(b"\r\n", b""):
        fail(f"{where}: not CR LF throughout")
    if any((ascii and byte > 0x7E) or (byte < 0x20 and byte not in (0x0D, 0x0A)) or byte == 0x7F for byte in data):
        fail(f"{where}: not plain {'ASCII' if ascii else 'code page 437 text'}")
    text = data.decode("cp437").replace("\r", "").splitlines()
    long = [line for line in text if len(line) > columns]
    if long:
        fail(f"{where}: lines over {columns} columns: {long[0]!r}")
    if lines is not None and len(text) > lines:
        fail(f"{where}: {len(text)} lines, at most {lines}")
    markdown = [line for line in text if re.match(r"(#|```|\s*[-*] \[|.*`[^`]+`)", line)]
    if markdown:
        fail(f"{where}: Markdown: {markdown[0]!r}")
    return text


def version_resource(data: bytes) -> dict[str, str]:
    """The StringFileInfo values and the fixed file version of a PE image."""
    values = {}
    for key in ("FileVersion", "ProductVersion", "ProductName", "FileDescription", "LegalCopyright"):
        at = data.find(key.encode("utf-16-le") + b"\0\0")
        if at < 0:
            continue
        start = at + 2 * len(key) + 2
        start += (-start) % 4  # the value is aligned to 32 bits
        end = data.find(b"\0\0", start)
        while end >= 0 and (end - start) % 2:
            end = data.find(b"\0\0", end + 1)
        values[key] = data[start:end].decode("utf-16-le")
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed >= 0:
        most, least = struct.unpack("<II", data[fixed + 8 : fixed + 16])
        values["fixed"] = f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"
    return values


def check_source(path: Path, source: Path, version: str) -> None:
    """The archive holds exactly the committed files, under one directory."""
    prefix = f"hourplot-{version}/"
    with tarfile.open(path, "r:gz") as archive:
        members = archive.getmembers()
    files = sorted(m.name[len(prefix):] for m in members if not m.isdir() and m.name.startswith(prefix))
    outside = [m.name for m in members if not m.name.startswith(prefix) and m.name != prefix.rstrip("/")]
    if outside:
        fail(f"{path.name}: members outside {prefix}: {outside[:3]}")
    committed = subprocess.run(["git", "-C", str(source), "ls-files"], capture_output=True, text=True)
    if committed.returncode == 0 and files != sorted(committed.stdout.splitlines()):
        fail(f"{path.name} does not hold the committed files: "
             f"{sorted(set(files) ^ set(committed.stdout.splitlines()))[:5]}")
    for needed in ("README.md", "Makefile", "CMakeLists.txt", "LICENSE"):
        if needed not in files:
            fail(f"{path.name}: no {needed}")
    stamp = subprocess.run(["git", "-C", str(source), "log", "-1", "--format=%ct"], capture_output=True, text=True)
    if stamp.returncode == 0 and {m.mtime for m in members} != {int(stamp.stdout)}:
        fail(f"{path.name}: members not dated by the commit")


def check_zip(path: Path, members: list[str], licence: bytes, programs: list[tuple[str, str, str]], windows: bool,
              version: str, samples: dict[str, Path]) -> None:
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        if names != sorted(members + list(samples)):
            fail(f"{path.name} holds {names}, not {sorted(members + list(samples))}")
            return
        for name, source in samples.items():
            if archive.read(name) != source.read_bytes():
                fail(f"{path.name}: {name} is not {source}")
        diz = check_text(path.name, "FILE_ID.DIZ", archive.read("FILE_ID.DIZ"), 45, 10)
        if not diz or "hourplot" not in diz[0].lower() or version not in diz[0]:
            fail(f"{path.name}: FILE_ID.DIZ does not begin with the name and version")
        if "MIT" not in " ".join(diz):
            fail(f"{path.name}: FILE_ID.DIZ names no licence")
        check_text(path.name, "LICENSE.TXT", archive.read("LICENSE.TXT"), 79)
        if archive.read("LICENSE.TXT").replace(b"\r\n", b"\n") != licence:
            fail(f"{path.name}: LICENSE.TXT is not LICENSE")
        readme = "\n".join(check_text(path.name, "README.TXT", archive.read("README.TXT"), 79, ascii=False))
        for topic in ("QXPATH", "ERRORLEVEL", "Nightly"):
            if topic not in readme:
                fail(f"{path.name}: README.TXT says nothing of {topic}")
        if windows:
            for name, _, program_version in programs:
                values = version_resource(archive.read(f"{name}.exe"))
                expected = {"FileVersion": program_version, "ProductVersion": program_version, "ProductName": "hourplot",
                            "fixed": f"{program_version}.0.0"}
                for key, value in expected.items():
                    if values.get(key) != value:
                        fail(f"{path.name}: {name}.exe's version resource has {key} {values.get(key)!r}, not {value!r}")
                if "Copyright" not in values.get("LegalCopyright", "") or not values.get("FileDescription"):
                    fail(f"{path.name}: {name}.exe's version resource lacks a copyright or description: {values}")


def main() -> int:
    parser = argparse.ArgumentParser(description="Checks a release directory (build/dist).")
    parser.add_argument("dist", type=Path)
    parser.add_argument("--source", type=Path, default=Path("."), help="the source tree the release was made from")
    args = parser.parse_args()
    programs = read_programs(args.source)
    version = project_version(args.source)
    licence = (args.source / "LICENSE").read_bytes()

    names = sorted(p.name for p in args.dist.iterdir())
    expected = sorted([f"hourplot_{version}-1_{arch}.deb" for arch in MACHINES] +
                      [f"hourplot-{version}.tar.gz", f"hourplot-{version}-dos.zip", f"hourplot-{version}-win64.zip",
                       "SHA256SUMS"])
    if names != expected:
        fail(f"{args.dist} holds {names}, not {expected}")
        return 1
    check_sums(args.dist, names)
    check_source(args.dist / f"hourplot-{version}.tar.gz", args.source, version)
    sample = args.source / "docs" / "sample"
    SAMPLES.update({"colour-bulletin.png": args.source / "docs" / "colour-bulletin.png",
                    "sample/BULL7": sample / "BULL7", "sample/BULL7.cbs": sample / "BULL7.cbs"})

    with tempfile.TemporaryDirectory(prefix="hourplot-dist-check-") as scratch:
        check_debs(args.dist, version, programs, Path(scratch))
    texts = ["FILE_ID.DIZ", "LICENSE.TXT", "README.TXT"]
    check_zip(args.dist / f"hourplot-{version}-dos.zip", [f"{dos}.COM" for _, dos, _ in programs] + texts, licence,
              programs, False, version, {"SAMPLE/BULL7": sample / "BULL7", "SAMPLE/BULL7.CBS": sample / "BULL7.cbs"})
    check_zip(args.dist / f"hourplot-{version}-win64.zip", [f"{name}.exe" for name, _, _ in programs] + texts, licence,
              programs, True, version, {"SAMPLE/BULL7": sample / "BULL7", "SAMPLE/BULL7.cbs": sample / "BULL7.cbs"})
    if PROBLEMS:
        print(f"{len(PROBLEMS)} problems in {args.dist}")
        return 1
    print(f"{args.dist}: sums match, the committed source, four lintian-clean packages, both zips as a board "
          "expects them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
