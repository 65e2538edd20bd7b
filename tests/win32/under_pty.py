#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own and hands back its exit
status, its output passed on with the cursor sequences of wine's console
left out. Under wine a console program gets a console, and with it Ctrl-C
and the other console events, only when it sits on a terminal.

    python3 tests/win32/under_pty.py COMMAND [ARGUMENT]...
"""

import os
import pty
import re
import sys

CURSOR = re.compile(rb"\x1b\[\?25[lh]|\x1b\[K")


def main(command):
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    output = b""
    while True:
        try:
            chunk = os.read(terminal, 65536)
        except OSError:  # the other side closed
            break
        if not chunk:
            break
        output += chunk
    os.close(terminal)
    _, status = os.waitpid(pid, 0)
    text = CURSOR.sub(b"", output).replace(b"\x1b[1C", b" ").replace(b"\r\r\n", b"\n").replace(b"\r\n", b"\n")
    sys.stdout.buffer.write(text)
    sys.stdout.flush()
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
