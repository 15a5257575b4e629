# SPDX-License-Identifier: GPL-3.0-or-later
"""Ending the real program as its user does, through its window's close button, so that what it
does at its end runs: the settings written and, in the sanitizer build, the leak check, whose
report the program writes to its standard error and turns into a non-zero exit status."""

import contextlib
import os
import subprocess

DEADLINE = 30


def close_and_wait(program, deadline=DEADLINE):
    """Closes the main window through the window manager and waits for program to end. None when
    it ended with status 0; otherwise what went wrong (a leak report is above, in the log)."""
    title = os.environ["BRISOLT_VERSION_TEXT"]
    subprocess.run(["wmctrl", "-c", title], check=False, timeout=15)
    try:
        status = program.wait(timeout=deadline)
    except subprocess.TimeoutExpired:
        return f"the program did not end within {deadline} s of its window's closing"
    if status != 0:
        return f"the program ended with status {status}"
    return None


@contextlib.contextmanager
def running_program(binary, folder, env, failures, stderr=None):
    """The program of the build folder binary, started in folder (its standard error to the file
    stderr if given); at the end of the block closed through its window (what went wrong added to
    failures), and killed if it is still there."""
    program = subprocess.Popen([os.path.join(binary, "brisolt")], cwd=folder, env=env,
                               stderr=stderr)
    try:
        yield program
        ended = close_and_wait(program)
        if ended:
            failures.append(f"closed: {ended}")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait(timeout=10)
