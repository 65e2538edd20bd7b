"""The zips' README.TXT carry the nightly recipes of docs/, word for word.

Every block of docs/dos.md and docs/windows.md that follows a line
"<!-- the same in FILE -->" (a fenced block, or one indented by four
blanks) must stand in FILE line for line, indented by two blanks, as a
README.TXT indents its commands. A recipe changed on one side only fails
here. The commands of the Windows README.TXT never test "if errorlevel 1",
which misses a stop by Ctrl-C (a negative exit code).

    python3 tests/recipes_test.py [SOURCE_DIR]
"""

from __future__ import annotations

import re
import sys
from pathlib import Path

MARK = re.compile(r"<!-- the same in (\S+) -->")
DOCS = ("docs/dos.md", "docs/windows.md")


def marked_blocks(markdown: str):
    lines = markdown.splitlines()
    for number, line in enumerate(lines, 1):
        mark = MARK.fullmatch(line.strip())
        if not mark:
            continue
        body, rest = [], lines[number:]
        if rest and rest[0].startswith("```"):
            for text in rest[1:]:
                if text.startswith("```"):
                    break
                body.append(text)
        else:
            for text in rest:
                if not text.startswith("    "):
                    break
                body.append(text[4:])
        yield mark.group(1), number, body


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1]
    problems, matched = [], 0
    for doc in DOCS:
        found = 0
        for target, number, body in marked_blocks((root / doc).read_text()):
            found += 1
            if not body:
                problems.append(f"{doc}:{number}: the marked block is empty")
                continue
            text = (root / target).read_text().splitlines()
            wanted = ["  " + line if line else "" for line in body]
            if any(text[at:at + len(wanted)] == wanted for at in range(len(text))):
                matched += 1
            else:
                problems.append(f"{doc}:{number}: {target} does not hold this recipe as it stands:\n" +
                                "\n".join(wanted))
        if found == 0:
            problems.append(f"{doc} marks no recipe for a README.TXT")
    for number, line in enumerate((root / "dos/win32/README.TXT").read_text().splitlines(), 1):
        if re.match(r"\s+if errorlevel", line, re.IGNORECASE):
            problems.append(f"dos/win32/README.TXT:{number}: a nightly command tests 'if errorlevel', not 0: {line}")
    for problem in problems:
        print(problem)
    print(f"{matched} passed, {len(problems)} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
