#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed launcher where the user's folder can't be made: the reason in Russian on the
terminal and in the program's box, exit status 1 once the box is closed, the program not
started and nothing touched. Root ignores permission bits, so the read-only case runs as the
unprivileged user 65534. And the start's other edges: no display, --help and --version, each
answered in Russian on the terminal before anything is made.

    e2e_launcher_errors.py PACKAGE_DIR
"""

import os
import subprocess
import sys
import tempfile

from installed import (Unpacked, accessible_application, close, fail, package, start, stop, texts,
                       tree, wait_for, window)

NOBODY = 65534
# The program's boxes are captioned with its file's name, "brisolt".
BOX_TITLE = "brisolt"


def file_on_the_way(place):
    with open(os.path.join(place, "notes"), "w") as f:
        f.write("a file, not a folder\n")
    return {"XDG_DATA_HOME": os.path.join(place, "notes", "share")}, "«%s» — не папка." % os.path.join(place, "notes")


def folder_is_a_file(place):
    os.makedirs(os.path.join(place, "share"))
    with open(os.path.join(place, "share", "brisolt"), "w") as f:
        f.write("")
    return ({"XDG_DATA_HOME": os.path.join(place, "share")},
            "«%s» существует, но это не папка." % os.path.join(place, "share", "brisolt"))


def read_only_folder(place):
    locked = os.path.join(place, "locked")
    os.makedirs(locked)
    os.chown(place, NOBODY, NOBODY)
    os.chown(locked, NOBODY, NOBODY)
    os.chmod(locked, 0o555)
    return ({"XDG_DATA_HOME": os.path.join(locked, "share")},
            "нет права на запись в папку «%s»." % locked)


def dangling_link(place):
    os.makedirs(os.path.join(place, "share"))
    disk = os.path.join(place, "media", "disk", "brisolt")  # the disk is not mounted
    os.symlink(disk, os.path.join(place, "share", "brisolt"))
    return ({"XDG_DATA_HOME": os.path.join(place, "share")},
            "«%s» — ссылка на «%s», которого нет; возможно, не подключён диск."
            % (os.path.join(place, "share", "brisolt"), disk))


def link_loop(place):
    os.makedirs(os.path.join(place, "share"))
    os.symlink("brisolt", os.path.join(place, "share", "brisolt"))
    return ({"XDG_DATA_HOME": os.path.join(place, "share")},
            "«%s» — ссылка, которая по кругу ведёт сама к себе."
            % os.path.join(place, "share", "brisolt"))


def data_is_a_dangling_link(place):
    folder = os.path.join(place, "share", "brisolt")
    os.makedirs(folder)
    os.symlink("/nonexistent/data", os.path.join(folder, "data"))
    return ({"XDG_DATA_HOME": os.path.join(place, "share")},
            "«%s» — ссылка на «/nonexistent/data», которого нет" % os.path.join(folder, "data"))


def no_home(place):
    return {"HOME": None, "XDG_DATA_HOME": "relative/share"}, "не задана домашняя папка"


# name, how the place is prepared, as whom, with a display
CASES = [
    ("a file on the way", file_on_the_way, "root", True),
    ("the user's folder is a file", folder_is_a_file, "root", True),
    ("a folder without write permission", read_only_folder, "nobody", True),
    ("no home folder and a relative XDG_DATA_HOME", no_home, "root", True),
    ("the user's folder links to a disk that is not mounted", dangling_link, "root", True),
    ("the user's folder links to itself", link_loop, "root", True),
    ("the catalogue folder links to nowhere", data_is_a_dangling_link, "root", True),
]

NO_DISPLAY = ("brisolt: окно программы не открылось: не задан дисплей (переменные окружения DISPLAY "
              "и WAYLAND_DISPLAY пусты). Запустите brisolt в графическом сеансе; по SSH — с "
              "пересылкой X (ssh -X).")
NO_ANSWER = ("brisolt: окно программы не открылось: не удалось подключиться к дисплею «:65000» "
             "(переменная окружения DISPLAY). Запустите brisolt в графическом сеансе; по SSH — с "
             "пересылкой X (ssh -X).")
VERSION = os.environ["BRISOLT_VERSION_TEXT"].split()[-1]

# name, launcher or program, arguments, display (None: no DISPLAY), status, the lines of its stdout
# and stderr (a last "…" stands for any further lines)
EDGES = [
    ("no display", "launcher", [], None, 1, [], [NO_DISPLAY]),
    ("a display that doesn't answer", "program", [], ":65000", 1, [], [NO_ANSWER]),
    ("--help", "launcher", ["--help"], "", 0, ["Использование: brisolt [параметры]", "…"], []),
    ("--version", "launcher", ["--version"], "", 0, [f"brisolt {VERSION}"], []),
    ("-v without a display", "launcher", ["-v"], None, 0, [f"brisolt {VERSION}"], []),
]


def environment(changes, as_nobody, display, private):
    env = dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    if as_nobody:
        # Its own home and run-time folders; the session bus is root's and refuses this user.
        for name in ("home", "run"):
            os.makedirs(os.path.join(private, name), mode=0o700)
            os.chown(os.path.join(private, name), NOBODY, NOBODY)
        env.update(HOME=os.path.join(private, "home"), XDG_RUNTIME_DIR=os.path.join(private, "run"),
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
    if not display:
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def nothing_started(name, place, before):
    """No main window, and place as it was before."""
    if window(os.environ["BRISOLT_VERSION_TEXT"]):
        fail(f"{name}: the program started all the same")
    if tree(place) != before:
        fail(f"{name}: the launcher changed {place}: {before} -> {tree(place)}")
    print(f"ok: {name}")


def run_case(files, name, prepare, user, display):
    with tempfile.TemporaryDirectory() as place, tempfile.TemporaryDirectory() as private:
        os.chmod(place, 0o755)
        os.chmod(private, 0o755)
        changes, reason = prepare(place)
        env = environment(changes, user == "nobody", display, private)
        command = [files.launcher]
        if user == "nobody":
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + command
        before = tree(place)
        launcher = start(command, env=env, stderr=subprocess.PIPE, text=True)
        try:
            if display:
                box = wait_for(f"{name}: the box", lambda: window(BOX_TITLE))
                if user == "root":
                    app = wait_for(f"{name}: the box on the accessibility bus", accessible_application)
                    wait_for(f"{name}: the reason in the box",
                             lambda: [t for t in texts(app) if reason in t and t.startswith("Brisolt не запущен")])
                close(box)
            _, stderr = launcher.communicate(timeout=15)
        finally:
            stop(launcher)
        if launcher.returncode != 1:
            fail(f"{name}: the launcher ended with {launcher.returncode}, not 1")
        if "Brisolt не запущен: " not in stderr or reason not in stderr:
            fail(f"{name}: the terminal says {stderr!r}, without {reason!r}")
        nothing_started(name, place, before)


def run_edge(files, name, what, arguments, display, status, out, err):
    with tempfile.TemporaryDirectory() as place:
        env = dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8",
                   XDG_DATA_HOME=os.path.join(place, "share"))
        env.pop("WAYLAND_DISPLAY", None)
        if display is None:
            env.pop("DISPLAY", None)
        elif display:
            env["DISPLAY"] = display
        command = [files.launcher if what == "launcher" else files.program] + arguments
        before = tree(place)
        done = subprocess.run(command, env=env, cwd=place, capture_output=True, text=True, timeout=30)
        if done.returncode != status:
            fail(f"{name}: ended with {done.returncode}, not {status}; it said {done.stderr!r}")
        for stream, said, expected in (("stdout", done.stdout, out), ("stderr", done.stderr, err)):
            lines = said.splitlines()
            if expected[-1:] == ["…"]:
                lines, expected = lines[:len(expected) - 1], expected[:-1]
            if lines != expected:
                fail(f"{name}: its {stream} is {said.splitlines()}, not {expected}")
        nothing_started(name, place, before)


def main():
    files = Unpacked(package(sys.argv[1]))
    try:
        for case in CASES:
            run_case(files, *case)
        for edge in EDGES:
            run_edge(files, *edge)
    finally:
        files.cleanup()
    print("PASS: every folder that can't be made is reported, and nothing is touched; no display, "
          "--help and --version answered before anything is made")


if __name__ == "__main__":
    main()
