#!/usr/bin/env python3
"""Checks at link time that a DOS program's stack holds its deepest call.

GCC's -fcallgraph-info=su leaves a .ci file beside each object: every
function's frame size and the calls it makes. The program has no recursion
and no callbacks, so the call graph is a tree of finite depth; the deepest
path from the entry points, plus a margin for DOS and interrupts, must fit
the stack the linker reserved.
"""
import argparse
import pathlib
import re
import subprocess
import sys

# Where control enters C++ code from assembly with an empty stack: the
# start-up code's calls, and the processor-exception entry (which takes a
# fresh one). Each call pushes at most three 32-bit arguments and the
# return address.
ROOTS = ["RunConstructors", "main", "EndDosProgram", "StopOnFault"]
ENTRY_BYTES = 16
INDIRECT = "__indirect_call"

NODE = re.compile(r'node: \{ title: "([^"]*)" label: "((?:[^"\\]|\\.)*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
FRAME = re.compile(r"\\n(\d+) bytes \(([a-z,]+)\)$")


def read_graph(directories):
    frames, calls = {}, {}
    for directory in directories:
        for path in sorted(pathlib.Path(directory).rglob("*.ci")):
            text = path.read_text()
            for title, label in NODE.findall(text):
                match = FRAME.search(label)
                if match:
                    if "dynamic" in match.group(2) and "bounded" not in match.group(2):
                        sys.exit(f"stack check: {title} has a frame of unbounded size")
                    frames[title] = int(match.group(1))
            for source, target in EDGE.findall(text):
                calls.setdefault(source, set()).add(target)
    return frames, calls


# A constructor's or destructor's complete-object symbol is often an alias
# of its base-object one.
ALIASES = [("C1E", "C2E"), ("C1E", "C4E"), ("D1E", "D2E"), ("D1E", "D4E")]


def resolve(name, frames):
    # A call to a function of another file names it without the file.
    plain = name.split(":")[-1]
    plain = plain[len("__builtin_"):] if plain.startswith("__builtin_") else plain
    for candidate in (name, plain):
        for old, new in [("", "")] + ALIASES:
            aliased = candidate.replace(old, new, 1) if old else candidate
            if aliased in frames:
                return aliased
            prefixed = name.rsplit(":", 1)[0] + ":" + aliased.split(":")[-1] if ":" in name else None
            if prefixed in frames:
                return prefixed
    return None


def deepest(name, frames, calls, path, memo):
    if name in path:
        sys.exit("stack check: recursion through " + " -> ".join(path + [name]))
    if name in memo:
        return memo[name]
    best, best_path = 0, []
    for target in calls.get(name, ()):
        if target == INDIRECT:
            if name != "RunConstructors":
                sys.exit(f"stack check: indirect call in {name}")
            # The start-up runs the static constructors through .init_array.
            targets = [t for t in frames if t.split(":")[-1].startswith("_GLOBAL__sub_I_")]
        else:
            resolved = resolve(target, frames)
            if resolved is None:
                sys.exit(f"stack check: {name} calls {target}, whose frame is unknown")
            targets = [resolved]
        for t in targets:
            depth, sub = deepest(t, frames, calls, path + [name], memo)
            if depth > best:
                best, best_path = depth, sub
    memo[name] = (frames[name] + best, [name] + best_path)
    return memo[name]


def symbols(elf):
    out = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    return {parts[2]: int(parts[0], 16) for parts in (line.split() for line in out.splitlines()) if len(parts) == 3}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--budget", type=int, required=True)
    parser.add_argument("--margin", type=int, required=True)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--frame", action="append", default=[], metavar="NAME=BYTES",
                        help="the frame of a function written in assembly")
    parser.add_argument("directories", nargs="+")
    args = parser.parse_args()
    frames, calls = read_graph(args.directories)
    for frame in args.frame:
        name, size = frame.split("=")
        frames[name] = int(size)
    memo = {}
    worst, worst_path = 0, []
    for root in ROOTS:
        if root not in frames:
            sys.exit(f"stack check: no call graph for {root}")
        depth, path = deepest(root, frames, calls, [], memo)
        if depth > worst:
            worst, worst_path = depth, path
    worst += ENTRY_BYTES
    table = symbols(args.elf)
    name = pathlib.Path(args.elf).stem
    print(f"{name}: image {table['__image_end'] - 0x100} bytes, data to {table['__bss_end']:#06x}, "
          f"stack {args.budget} bytes to {table['__stack_top']:#06x}; deepest call {worst} bytes "
          f"({' > '.join(p.split(':')[-1] for p in worst_path[:3])} ...) leaves {args.budget - worst} "
          f"(at least {args.margin})")
    if worst + args.margin > args.budget:
        for step in worst_path:
            print(f"  {frames[step]:5} {step.split(':')[-1]}")
        sys.exit(f"stack check: {name} needs {worst} + {args.margin} bytes of stack, has {args.budget}")


if __name__ == "__main__":
    main()
