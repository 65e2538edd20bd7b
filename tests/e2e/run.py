"""Runs the end-to-end cases on one host: run.py --host linux --bin build/release."""

from __future__ import annotations

import argparse
import importlib
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import cases  # noqa: E402

ADAPTERS = {"linux": "host_linux", "windows": "host_wine", "dos": "host_dosbox"}

if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--host", choices=sorted(ADAPTERS), required=True)
    known, rest = parser.parse_known_args()
    adapter = importlib.import_module(ADAPTERS[known.host])
    sys.exit(cases.main(known.host, adapter.run_jobs, rest))
