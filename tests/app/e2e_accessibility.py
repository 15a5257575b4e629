#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader finds in the main window: every control named, the focus on the
country list at start, a country chosen by key announced as the selected, focused item, and that
item no longer focused, though still selected, once the focus has moved on.

    e2e_accessibility.py BINARY_DIR
"""

import os
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from atspi_tree import application, focused, named, wait_for, walk  # noqa: E402
from program_end import close_and_wait  # noqa: E402


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        for country, locality in [("Россия", "Москва"), ("Беларусь", "Минск")]:
            os.makedirs(os.path.join(folder, "data", country))
            with open(os.path.join(folder, "data", country, locality + ".m3u"), "w") as f:
                f.write("http://127.0.0.1:1/x_0.mp3\n")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        program = subprocess.Popen([os.path.join(binary, "brisolt")], cwd=folder, env=env)
        try:
            app = wait_for("the program on the accessibility bus", application)
            expected = {
                ("frame", os.environ["BRISOLT_VERSION_TEXT"]),
                ("list", "Страны"),
                ("list", "Населённые пункты"),
                ("text", "Поиск населённого пункта"),
                ("push button", "Узнать погоду"),
                ("push button", "Остановить звучание"),
                ("push button", "Свернуть в трей"),
                ("menu item", "Прослушать погоду на 3-5 дней"),
                ("menu item", "Поиск"),
                ("menu item", "Справка"),
                ("list item", "Беларусь"),
            }
            wait_for("every control named", lambda: expected <= named(app))
            start = wait_for("a focused control", lambda: focused(app))
            if (start.getRoleName(), start.name) != ("list", "Страны"):
                sys.exit(f"FAIL: focus at start on {start.getRoleName()} {start.name!r}")

            subprocess.run(["xdotool", "key", "Home"], check=True, timeout=10)

            def announced():
                # The list keeps the focus and names its current item as its focused descendant.
                for node in walk(app):
                    if node.getRoleName() == "list item" and node.getState().contains(pyatspi.STATE_FOCUSED):
                        return node
                return None

            item = wait_for("the chosen country focused", announced)
            if item.name != "Беларусь" or not item.getState().contains(pyatspi.STATE_SELECTED):
                sys.exit(f"FAIL: Home announced {item.name!r}")
            localities = wait_for(
                "the localities listed",
                lambda: {n.name for n in walk(app) if n.getRoleName() == "list item"} >= {"Минск"},
            )

            subprocess.run(["xdotool", "key", "Tab"], check=True, timeout=10)
            def localities_focused():
                now = focused(app)
                return now is not None and (now.getRoleName(), now.name) == ("list", "Населённые пункты")

            wait_for("the locality list focused", localities_focused)
            countries = next(n for n in walk(app) if (n.getRoleName(), n.name) == ("list", "Страны"))
            if item.getState().contains(pyatspi.STATE_FOCUSED):
                sys.exit("FAIL: the country keeps the focused state while the localities have the focus")
            if not item.getState().contains(pyatspi.STATE_SELECTED):
                sys.exit("FAIL: the country lost its selected state")
            if list(countries.queryTable().getSelectedRows()) != [0]:
                sys.exit(f"FAIL: the country list reports rows {countries.queryTable().getSelectedRows()} selected")
            ended = close_and_wait(program)
            if ended:
                sys.exit(f"FAIL: closed: {ended}")
            print("PASS: named controls, focus at start, the chosen country announced", localities)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait(timeout=10)


if __name__ == "__main__":
    main()
