# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader reads of the program: its accessibility tree over AT-SPI (pyatspi),
with bounded waits."""

import sys
import time

import pyatspi
from gi.repository import GLib

DEADLINE = 20


def wait_for(what, probe, deadline=DEADLINE):
    """The first true result of probe(), tried every 0.1 s; ends the test after deadline s."""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        try:
            found = probe()
        except GLib.Error:
            # A window that closes while the tree is read (a progress dialog, a box) takes its
            # objects with it; the next reading sees the tree as it is now.
            found = None
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"FAIL: {what} within {deadline} s")


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def application(name="brisolt"):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def named(app):
    return {(node.getRoleName(), node.name) for node in walk(app)}


def focused(app):
    for node in walk(app):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None
