#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal, so that under Wine it has a console, and types a line
at it once it has prompted for one.

  type_at_console.py PROMPT LINE PROGRAM [ARGS...]

Waits (30 s at most) until PROMPT has been shown and the console reads the terminal, types
LINE and Enter, and waits for the end.
Prints what the console showed, without its escape sequences and blanks (Wine's console draws
the text piece by piece, and moves the cursor over blanks), and exits with the program's
status; 3 when the prompt never came.
"""
import os
import pty
import re
import select
import signal
import sys
import termios
import time


def shown(raw):
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\s", b"", raw).decode("utf-8", "replace")


def main():
    prompt, line, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    raw = b""

    def read_until(deadline, condition):
        nonlocal raw
        while time.monotonic() < deadline and not condition():
            ready, _, _ = select.select([fd], [], [], 0.1)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # the program ended and closed the terminal
                return
            if not chunk:
                return
            raw += chunk

    def console_reads():
        # Wine's console makes the terminal raw (no echo of its own, Enter as a carriage
        # return) only when it starts reading it; a line typed before that would be echoed
        # by the terminal and never end.
        return not termios.tcgetattr(fd)[3] & termios.ECHO

    wanted = re.sub(r"\s", "", prompt)
    read_until(time.monotonic() + 30, lambda: wanted in shown(raw) and console_reads())
    prompted = wanted in shown(raw) and console_reads()
    if prompted:
        os.write(fd, line.encode() + b"\r")
    else:
        os.kill(pid, signal.SIGKILL)
    read_until(time.monotonic() + 30, lambda: False)
    _, status = os.waitpid(pid, 0)
    print(shown(raw))
    if not prompted:
        sys.exit(3)
    sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)


if __name__ == "__main__":
    main()
