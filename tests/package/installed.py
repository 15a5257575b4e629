# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package as dpkg -x unpacks it, and the desktop's tools that drive what it installs:
xdotool and wmctrl for windows, the accessibility bus for what a screen reader reads."""

import glob
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_tree import application, walk  # noqa: E402

# The package's tests import it from here, with the rest of what they drive.
accessible_application = application

DEADLINE = 20


def fail(message):
    sys.exit(f"FAIL: {message}")


def wait_for(what, probe, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    fail(f"{what} within {deadline} s")


def package(folder):
    """The one package that the fixture built into folder."""
    found = glob.glob(os.path.join(folder, "brisolt_*.deb"))
    if len(found) != 1:
        fail(f"expected one package in {folder}, found {found}")
    return found[0]


class Unpacked:
    """The package's files under a temporary root, readable by every user."""

    def __init__(self, deb):
        self._dir = tempfile.TemporaryDirectory(prefix="brisolt-root.")
        self.root = self._dir.name
        os.chmod(self.root, 0o755)
        subprocess.run(["dpkg-deb", "-x", deb, self.root], check=True, timeout=60)
        self.launcher = self.path("/usr/bin/brisolt")
        self.program = self.path("/usr/lib/brisolt/brisolt")

    def path(self, installed):
        return os.path.join(self.root, installed.lstrip("/"))

    def cleanup(self):
        self._dir.cleanup()


def start(command, **options):
    """A process in a group of its own, so that stop() also ends what it started."""
    return subprocess.Popen(command, start_new_session=True, **options)


def stop(process):
    """Ends the process and its children, such as a box the launcher left open."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait(timeout=10)


def tool(*command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=15)
    return done.stdout.strip()


def window(title):
    """The id of a visible window whose whole title is title, or None."""
    ids = tool("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
    return ids[0] if ids else None


def close(window_id):
    """As the title bar's close button does."""
    tool("wmctrl", "-i", "-c", hex(int(window_id)))


def texts(app):
    """Every name and every text that the application's controls give a screen reader."""
    found = []
    for node in walk(app):
        if node.name:
            found.append(node.name)
        try:
            text = node.queryText()
            found.append(text.getText(0, text.characterCount))
        except NotImplementedError:
            pass
    return found


def tree(folder):
    """Every path under folder with its kind, size and mode, to tell whether anything changed."""
    entries = []
    for top, dirs, files in os.walk(folder):
        for name in sorted(dirs + files):
            path = os.path.join(top, name)
            info = os.lstat(path)
            entries.append((os.path.relpath(path, folder), info.st_mode, info.st_size))
    return sorted(entries)
