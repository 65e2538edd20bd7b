"""Runs the end-to-end cases on one host: run.py --host linux --bin build/release."""

from __future__ import annotations

import argparse
import importlib
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402

# --host NAME: the adapter, and the host its cases are chosen for ("dos" is
# dosbox; FreeDOS has its own runner, since it needs a boot image).
ADAPTERS = {"linux": ("host_linux", "linux"), "windows": ("host_wine", "windows"), "dos": ("host_dosbox", "dosbox")}

if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--host", choices=sorted(ADAPTERS), required=True)
    known, rest = parser.parse_known_args()
    module, host = ADAPTERS[known.host]
    adapter = importlib.import_module(module)
    sys.exit(cases.main(host, adapter.run_jobs, rest))
