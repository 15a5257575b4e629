#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What Orca says while a user works the real program by keyboard: a table of steps, each a few
keys and the phrases that Orca must speak after them, read from Orca's debug log.

    e2e_screen_reader.py BINARY_DIR
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_end import close_and_wait  # noqa: E402
from screen_reader import ScreenReader, ScreenReaderError  # noqa: E402

CATALOGUE = {
    "Беларусь": ["Гомель", "Минск"],
    "Казахстан": ["Алматы"],
    "Россия": ["Владивосток", "Москва", "Новосибирск", "Самара", "Тверь"],
    "Украина": ["Киев"],
}
# Россия and Москва, remembered from the last run.
SETTINGS = "[FORM1]\nlistbox1ItemIndex=2\nlistbox2ItemIndex=1\n"

# (what the user does, [("key", KEYS) or ("type", TEXT)], phrases Orca speaks after it). Orca
# says a position "3 of 4" as "3 в 4" in Russian.
STEPS = [
    ("start with a remembered place", [], ["Страны", "Россия", "3 в 4"]),
    ("Tab to the localities", [("key", "Tab")], ["Населённые пункты", "Москва", "2 в 5"]),
    ("Tab into the empty search field", [("key", "Tab")], ["Поиск населённого пункта"]),
    ("Ctrl+F with a matching text", [("type", "сам"), ("key", "ctrl+f")], ["Самара"]),
    ("Tab back into the field, not empty", [("key", "Tab")], ["Поиск населённого пункта"]),
    ("Ctrl+F with a text that matches nothing: the kept selection",
     [("type", "яя"), ("key", "ctrl+f")], ["Самара"]),
    ("F1: the help page", [("key", "F1")], ["Справка", "Brisolt: прогноз погоды на слух"]),
    ("Down: a line of the page", [("key", "Down")], ["Brisolt проигрывает озвученный прогноз"]),
    ("H: the next heading", [("key", "h")], ["Как выбрать страну и населённый пункт"]),
    ("Esc: back in the country list", [("key", "Escape")], ["Страны", "Россия"]),
    ("a country chosen by typing", [("type", "б")], ["Беларусь"]),
    ("Enter without a locality: the message box", [("key", "Return")], ["Вы не выбрали город"]),
    ("the box closed: the error box of the missing playlist", [("key", "Return")],
     ["File access denied"]),
    ("the error box closed: the focus back on the country", [("key", "Return")], ["Беларусь"]),
    ("hidden with Esc, brought back with Alt+Shift+F4", [("key", "Escape"), ("key", "alt+shift+F4")],
     ["Страны", "Беларусь"]),
]


def act(actions):
    for kind, what in actions:
        if kind == "key":
            subprocess.run(["xdotool", "key", what], check=True, timeout=10)
        else:
            subprocess.run(["xdotool", "type", "--delay", "120", what], check=True, timeout=20)
        time.sleep(0.3)


def make_catalogue(folder):
    for country, localities in CATALOGUE.items():
        os.makedirs(os.path.join(folder, "data", country))
        for locality in localities:
            with open(os.path.join(folder, "data", country, locality + ".m3u"), "w") as f:
                f.write("http://127.0.0.1:1/x_0.mp3\n")
    with open(os.path.join(folder, "data", "setings.ini"), "w") as f:
        f.write(SETTINGS)


def main():
    binary = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        make_catalogue(folder)
        with ScreenReader(folder, {"enablePositionSpeaking": True}) as reader:
            reader.wait_for_quiet()
            env = reader.program_env()
            mark = reader.mark()
            program = subprocess.Popen([os.path.join(binary, "brisolt")], cwd=folder, env=env)
            try:
                for what, actions, phrases in STEPS:
                    if actions:
                        reader.wait_for_quiet()
                        mark = reader.mark()
                        act(actions)
                    try:
                        heard = reader.wait_for_speech(mark, phrases, timeout=15)
                        print(f"PASS: {what}: {heard}")
                    except ScreenReaderError as error:
                        failures.append(f"{what}: {error}")
                        print(f"FAIL: {what}: {error}")
                ended = close_and_wait(program)
                if ended:
                    failures.append(f"closed: {ended}")
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait(timeout=10)
    if failures:
        sys.exit("FAIL:\n" + "\n".join(failures))
    print("PASS: Orca spoke every step")


if __name__ == "__main__":
    main()
