#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The package as a user meets it, unpacked with dpkg -x: the launcher makes the user's folder
on the first start, the window shows with the installed icon, the help window reads the
installed help page, a later start finds the settings and the catalogue of the earlier ones,
arguments reach the program, and the screenshot script takes its picture.

    e2e_installed.py PACKAGE_DIR SOURCE_DIR
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import time

import pyatspi

from installed import (Unpacked, accessible_application, close, fail, package, start, stop, texts,
                       tool, wait_for, walk, window)

TITLE = os.environ["BRISOLT_VERSION_TEXT"]  # the main window's caption


class Session:
    def __init__(self, files, data_home):
        self.files = files
        self.folder = os.path.join(data_home, "brisolt")
        self.env = dict(os.environ, XDG_DATA_HOME=data_home, LANG="ru_RU.UTF-8",
                        LC_ALL="ru_RU.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        XDG_DATA_DIRS=files.path("/usr/share") + ":/usr/share")

    def start(self, *arguments):
        return start([self.files.launcher, *arguments], env=self.env)

    def focused_window(self, title):
        def ready():
            found = window(title)
            return found if found and tool("xdotool", "getwindowfocus") == found else None

        return wait_for(f"the focused window {title!r}", ready)

    def close_and_wait(self, program, window_id, status=0):
        close(window_id)
        if program.wait(timeout=15) != status:
            fail(f"the program ended with {program.returncode}, not {status}")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def first_start(session):
    program = session.start()
    try:
        main = session.focused_window(TITLE)
        if not os.path.isdir(os.path.join(session.folder, "data")):
            fail("the first start made no data folder")
        if os.listdir(os.path.join(session.folder, "data")):
            fail("the new data folder is not empty")
        note = read(os.path.join(session.folder, "ПРОЧТИТЕ.txt"))
        if "data/Россия/Москва.m3u" not in note:
            fail(f"the note on the catalogue says: {note!r}")
        # The theme's sizes; without them Qt gives the window a 48 x 48 picture of its own. The
        # program sets the icon once its window shows, so it may come just after the focus.
        def icon_sizes():
            return set(re.findall(r"Icon \((\d+) x \1\)", tool("xprop", "-id", main, "_NET_WM_ICON")))

        installed = {"16", "32", "48", "64", "128"}
        end = time.monotonic() + 5
        while (sizes := icon_sizes()) != installed and time.monotonic() < end:
            time.sleep(0.1)
        if sizes != installed:
            fail(f"the window's icon is not the installed one (sizes {sorted(sizes)})")

        tool("xdotool", "key", "F1")
        help_window = session.focused_window("Справка Brisolt")
        app = wait_for("the program on the accessibility bus", accessible_application)
        page = wait_for("the help page's text", lambda: [t for t in texts(app) if "прогноз погоды на слух" in t])
        if any("не найдена" in t for t in texts(app)):
            fail(f"the help window did not find the installed page: {page}")
        close(help_window)
        session.close_and_wait(program, session.focused_window(TITLE))
    finally:
        stop(program)
    if "listbox1ItemIndex=-1" not in read(os.path.join(session.folder, "data", "setings.ini")):
        fail("closing wrote no settings into the user's folder")


def later_starts(session):
    # The user fills the catalogue and edits the note: later starts keep both.
    for country, locality in [("Россия", "Москва"), ("Беларусь", "Минск")]:
        os.makedirs(os.path.join(session.folder, "data", country))
        with open(os.path.join(session.folder, "data", country, locality + ".m3u"), "w") as f:
            f.write("http://127.0.0.1:9/x_0.mp3\n")
    note = os.path.join(session.folder, "ПРОЧТИТЕ.txt")
    with open(note, "a", encoding="utf-8") as f:
        f.write("Моя заметка.\n")

    program = session.start()
    session.close_and_wait(program, choose_first_country(session))
    if "listbox1ItemIndex=0" not in read(os.path.join(session.folder, "data", "setings.ini")):
        fail("the chosen country was not stored")

    program = session.start()
    try:
        main = session.focused_window(TITLE)
        app = wait_for("the program on the accessibility bus", accessible_application)

        def restored():
            return [n for n in walk(app) if n.getRoleName() == "list item" and n.name == "Беларусь"
                    and n.getState().contains(pyatspi.STATE_SELECTED)]

        wait_for("the stored country selected at the next start", restored)
        session.close_and_wait(program, main)
    finally:
        stop(program)
    if not read(note).endswith("Моя заметка.\n"):
        fail("a later start rewrote the user's note")


def choose_first_country(session):
    main = session.focused_window(TITLE)
    tool("xdotool", "key", "Home")
    app = wait_for("the program on the accessibility bus", accessible_application)
    wait_for("the first country chosen", lambda: [
        n for n in walk(app) if n.getRoleName() == "list item" and n.name == "Минск"])
    return main


def arguments_pass_through(session):
    program = session.start("--show-error", "два слова")
    try:
        box = session.focused_window("brisolt")  # its boxes bear the file's name
        app = wait_for("the box on the accessibility bus", accessible_application)
        wait_for("the box's text", lambda: "два слова." in texts(app))
        session.close_and_wait(program, box, status=1)
    finally:
        stop(program)


def screenshot(files, source):
    with tempfile.TemporaryDirectory() as folder:
        picture = os.path.join(folder, "main-window.png")
        subprocess.run([os.path.join(source, "scripts", "screenshot"), files.program, picture],
                       check=True, timeout=60)
        with open(picture, "rb") as f:
            header = f.read(24)
        width, height = struct.unpack(">II", header[16:24])
        if header[:8] != b"\x89PNG\r\n\x1a\n" or width < 600 or height < 400:
            fail(f"the screenshot is no picture of the main window ({width}x{height})")


def main():
    deb = package(sys.argv[1])
    source = sys.argv[2]
    files = Unpacked(deb)
    try:
        with tempfile.TemporaryDirectory() as home:
            # Folders on the way that don't exist yet are made too.
            session = Session(files, os.path.join(home, "deep", "share"))
            first_start(session)
            later_starts(session)
            arguments_pass_through(session)
        screenshot(files, source)
    finally:
        files.cleanup()
    print("PASS: user's folder made, window with icon, installed help page, settings kept, "
          "arguments passed, screenshot taken")


if __name__ == "__main__":
    main()
