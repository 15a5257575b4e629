#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The package as a user meets it, unpacked with dpkg -x: the launcher makes the user's folder
on the first start, with the world catalogue in Russian from the system's location database, the window shows with the installed icon, the help window reads the
installed help page, a later start finds the settings and the catalogue of the earlier ones,
a later start whose catalogue maker fails still starts and says why, arguments reach the
program, and the screenshot script takes its picture.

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
                       tool, tree, wait_for, walk, window)

TITLE = os.environ["BRISOLT_VERSION_TEXT"]  # the main window's caption


class Session:
    def __init__(self, files, data_home):
        self.files = files
        self.folder = os.path.join(data_home, "brisolt")
        self.env = dict(os.environ, XDG_DATA_HOME=data_home, LANG="ru_RU.UTF-8",
                        LC_ALL="ru_RU.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        XDG_DATA_DIRS=files.path("/usr/share") + ":/usr/share")

    def start(self, *arguments, **options):
        return start([self.files.launcher, *arguments], env=self.env, **options)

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
    said_file = tempfile.TemporaryFile()
    program = session.start(stderr=said_file)
    try:
        main = session.focused_window(TITLE)
        data = os.path.join(session.folder, "data")
        if not os.path.isdir(data):
            fail("the first start made no data folder")
        countries = [name for name in os.listdir(data) if "." not in name]
        if len(countries) <= 200 or "Россия" not in countries:
            fail(f"the first start's catalogue has {len(countries)} countries: {sorted(countries)[:5]}")
        russia = [name for name in os.listdir(os.path.join(data, "Россия")) if name.endswith(".m3u")]
        if len(russia) <= 50 or "Москва.m3u" not in russia:
            fail(f"the catalogue's Россия has {len(russia)} localities")
        address = read(os.path.join(data, "Россия", "Москва.m3u"))
        if not re.fullmatch(r"http://127\.0\.0\.1:\d+/55\.\d{4},37\.\d{4}/0\.mp3\n", address):
            fail(f"Москва's playlist holds {address!r}")
        note = read(os.path.join(session.folder, "ПРОЧТИТЕ.txt"))
        for words in ("libgweather", "Open-Meteo", "Добавить населённый пункт", "data/Россия/Москва.m3u"):
            if words not in note:
                fail(f"the note does not say {words!r}: {note!r}")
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
        said_file.seek(0)
        said = said_file.read().decode("utf-8", "replace")
        if "каталог прогнозов составлен" not in said:
            fail(f"the first start did not say where the catalogue came from: {said!r}")
    finally:
        stop(program)
    if "listbox1ItemIndex=-1" not in read(os.path.join(session.folder, "data", "setings.ini")):
        fail("closing wrote no settings into the user's folder")


def later_starts(session):
    # The user changes the catalogue and the note: later starts keep every change.
    data = os.path.join(session.folder, "data")
    with open(os.path.join(data, "Россия", "Москва.m3u"), "w") as f:
        f.write("http://127.0.0.1:9/x_0.mp3\r\n# моя\n")
    os.remove(os.path.join(data, "Россия", "Омск.m3u"))
    os.makedirs(os.path.join(data, "Моя страна"))
    with open(os.path.join(data, "Моя страна", "Мой город.m3u"), "w") as f:
        f.write("http://127.0.0.1:9/y_0.mp3\n")
    note = os.path.join(session.folder, "ПРОЧТИТЕ.txt")
    with open(note, "a", encoding="utf-8") as f:
        f.write("Моя заметка.\n")
    before = [entry for entry in tree(data) if entry[0] != "setings.ini"]

    program = session.start()
    first = choose_first_country(session)
    session.close_and_wait(program, first[0])
    if "listbox1ItemIndex=0" not in read(os.path.join(data, "setings.ini")):
        fail("the chosen country was not stored")

    program = session.start()
    try:
        main = session.focused_window(TITLE)
        app = wait_for("the program on the accessibility bus", accessible_application)

        def restored():
            return [n for n in walk(app) if n.getRoleName() == "list item" and n.name == first[1]
                    and n.getState().contains(pyatspi.STATE_SELECTED)]

        wait_for("the stored country selected at the next start", restored)
        session.close_and_wait(program, main)
    finally:
        stop(program)
    if not read(note).endswith("Моя заметка.\n"):
        fail("a later start rewrote the user's note")
    after = [entry for entry in tree(data) if entry[0] != "setings.ini"]
    if after != before:
        changed = sorted(set(before) ^ set(after))[:10]
        fail(f"later starts changed the user's catalogue: {changed}")
    if read(os.path.join(data, "Россия", "Москва.m3u")) != "http://127.0.0.1:9/x_0.mp3\n# моя\n":
        fail("a later start rewrote the user's playlist")


def failed_make_shown(session):
    """A later start whose make fails (its record is a FIFO, which must not block it): the window
    starts on the catalogue as it is, the terminal and the note say why; once make works again,
    the note goes and the user's own text stays."""
    data = os.path.join(session.folder, "data")
    record = os.path.join(data, ".catalogue-made")
    note = os.path.join(session.folder, "ПРОЧТИТЕ.txt")
    os.rename(record, record + ".kept")
    os.mkfifo(record)
    before = [entry for entry in tree(data) if entry[0] != "setings.ini"]
    try:
        said_file = tempfile.TemporaryFile()
        program = session.start(stderr=said_file)
        try:
            session.close_and_wait(program, session.focused_window(TITLE))
        finally:
            stop(program)
        said_file.seek(0)
        said = said_file.read().decode("utf-8", "replace")
        if "Brisolt: каталог мира не дополнен: Не удалось прочитать" not in said:
            fail(f"the terminal was not told that make failed: {said!r}")
        if "Каталог мира не дополнен: Не удалось прочитать «%s»" % record not in read(note):
            fail(f"the note does not say that make failed: {read(note)!r}")
        after = [entry for entry in tree(data) if entry[0] != "setings.ini"]
        if after != before:
            fail(f"a failed make changed the catalogue: {sorted(set(before) ^ set(after))[:10]}")
    finally:
        os.remove(record)
        os.rename(record + ".kept", record)
    program = session.start()
    try:
        session.close_and_wait(program, session.focused_window(TITLE))
    finally:
        stop(program)
    if "Каталог мира не" in read(note) or not read(note).endswith("Моя заметка.\n"):
        fail(f"the note of the failed make stayed, or the user's text went: {read(note)!r}")
    if os.path.exists(os.path.join(data, "Россия", "Омск.m3u")):
        fail("a removed place came back")


def choose_first_country(session):
    """The window and the name of the first country, chosen with Home."""
    main = session.focused_window(TITLE)
    tool("xdotool", "key", "Home")
    app = wait_for("the program on the accessibility bus", accessible_application)

    def chosen():
        for node in walk(app):
            if node.getRoleName() == "list item" and node.getState().contains(pyatspi.STATE_SELECTED):
                return node.name
        return None

    return main, wait_for("the first country chosen", chosen)


def first_start_without_database(files, data_home):
    """A maker that fails (no location database): the program starts on an empty catalogue, and
    the terminal and the note say why."""
    maker = files.path("/usr/bin/brisolt-catalogue")
    os.rename(maker, maker + ".real")
    try:
        with open(maker, "w") as f:
            f.write("#!/bin/sh\necho 'Не удалось прочитать базу населённых пунктов «/x»: файл или "
                    "папка не найдены.' >&2\nexit 1\n")
        os.chmod(maker, 0o755)
        session = Session(files, data_home)
        said_file = tempfile.TemporaryFile()
        program = session.start(stderr=said_file)
        try:
            main = session.focused_window(TITLE)
            if os.listdir(os.path.join(session.folder, "data")):
                fail("a failed catalogue left files in data")
            note = read(os.path.join(session.folder, "ПРОЧТИТЕ.txt"))
            if "не составлен: Не удалось прочитать базу" not in note:
                fail(f"the note does not say why there is no catalogue: {note!r}")
            session.close_and_wait(program, main)
            said_file.seek(0)
            said = said_file.read().decode("utf-8", "replace")
            if "каталог мира не составлен: Не удалось прочитать базу" not in said:
                fail(f"the terminal was not told why there is no catalogue: {said!r}")
        finally:
            stop(program)
    finally:
        os.replace(maker + ".real", maker)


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
            failed_make_shown(session)
            arguments_pass_through(session)
            first_start_without_database(files, os.path.join(home, "other"))
        screenshot(files, source)
    finally:
        files.cleanup()
    print("PASS: user's folder made with the world catalogue, window with icon, installed help page, settings kept, "
          "arguments passed, screenshot taken")


if __name__ == "__main__":
    main()
