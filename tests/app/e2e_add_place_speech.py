#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What Orca says while a user adds a place by keyboard: Ctrl+N, a name, the places that a fake
geocoding service on 127.0.0.1 finds (in Open-Meteo's format), the one chosen, a lookup that
finds nothing (said once, in its box) and one that waits for a service that never answers (the
wait said once it has lasted half a second). Read from Orca's debug log.

    e2e_add_place_speech.py BINARY_DIR
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from program_end import running_program  # noqa: E402
from screen_reader import ScreenReader, ScreenReaderError, check_step  # noqa: E402

TULA = """{"results":[
 {"id":480562,"name":"Тула","latitude":54.19609,"longitude":37.61822,"country_code":"RU",
  "country":"Россия","admin1":"Тульская область"},
 {"id":8504970,"name":"Тула","latitude":-14.9,"longitude":-40.2,"country_code":"BR",
  "country":"Бразилия"}],"generationtime_ms":0.9}"""

CATALOGUE = {"Беларусь": ["Минск"], "Россия": ["Москва", "Омск"]}

# (what the user does, [("key", KEYS) or ("type", TEXT) or ("service", FOLDER)], phrases,
# phrases that must not be spoken, up to the quiet after them).
STEPS = [
    ("start", [], ["Страны"], []),
    ("Ctrl+N: the dialog", [("service", "none"), ("key", "ctrl+n")],
     ["Добавить населённый пункт", "Название населённого пункта"], []),
    ("a name the service does not know: the box at once", [("type", "Тула"), ("key", "Return")],
     ["Место «Тула» не найдено"], ["уведомление"]),
    ("the box closed: back in the name field, the failure not read again", [("key", "Return")],
     ["Название населённого пункта"], ["не найдено"]),
    ("Esc: the dialog closed", [("key", "Escape")], ["Страны"], []),
    ("a service that never answers: the wait said", [("service", "hang"), ("key", "ctrl+n"),
                                                     ("type", "Тверь"), ("key", "Return")],
     ["Поиск «Тверь»…"], []),
    ("Esc while it waits: the dialog closed", [("key", "Escape")], ["Страны"], []),
    ("Ctrl+N again, the service finds two", [("service", "ok"), ("key", "ctrl+n"),
                                             ("type", "Тула"), ("key", "Return")],
     ["Найденные места", "Тула, Тульская область, Россия"], []),
    ("Down: the second place", [("key", "Down")], ["Тула, Бразилия"], []),
    ("Up: the first again", [("key", "Up")], ["Тула, Тульская область, Россия"], []),
    ("Enter: added and selected", [("key", "Return")], ["Тула"], []),
]


class Geocoding:
    """forecast_server.py serving FOLDER/<mode>/v1/search; the settings file names the mode."""

    def __init__(self, folder):
        self.served = os.path.join(folder, "served")
        for mode, answer in (("ok", TULA), ("none", '{"generationtime_ms":0.4}')):
            os.makedirs(os.path.join(self.served, mode, "v1"))
            with open(os.path.join(self.served, mode, "v1", "search"), "w", encoding="utf-8") as f:
                f.write(answer)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "..", "support", "forecast_server.py"), self.served,
             os.path.join(folder, "server.log"), "600"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def base(self, mode):
        return f"http://127.0.0.1:{self.port}/{mode}"

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def act(actions, settings, geocoding):
    for kind, what in actions:
        if kind == "service":
            with open(settings, "w", encoding="utf-8") as f:
                f.write(f"[GEOCODING]\nBaseAddress={geocoding.base(what)}\n")
            continue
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
                f.write("http://127.0.0.1:1/55.0000,37.0000/0.mp3\n")


def main():
    binary = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        make_catalogue(folder)
        settings = os.path.join(folder, "data", "setings.ini")
        geocoding = Geocoding(folder)
        try:
            with ScreenReader(folder) as reader:
                reader.wait_for_quiet()
                env = reader.program_env()
                env.pop("BRISOLT_GEOCODING_ADDRESS", None)
                mark = reader.mark()
                with running_program(binary, folder, env, failures):
                    for what, actions, phrases, unwanted in STEPS:
                        if actions:
                            reader.wait_for_quiet()
                            mark = reader.mark()
                            act(actions, settings, geocoding)

                        def step():
                            heard = reader.wait_for_speech(mark, phrases, timeout=15)
                            if unwanted:
                                reader.wait_for_quiet(quiet=1.5, timeout=20)
                                heard = reader.spoken(mark)
                                wrong = [p for p in unwanted if p in " ".join(heard)]
                                if wrong:
                                    raise ScreenReaderError(f"said {wrong}: {heard}")
                            return heard

                        check_step(failures, what, step)
        finally:
            geocoding.stop()
        playlist = os.path.join(folder, "data", "Россия", "Тула.m3u")
        if not os.path.isfile(playlist):
            failures.append("no data/Россия/Тула.m3u after the dialog")
        else:
            with open(playlist, encoding="utf-8") as f:
                address = f.read()
            if not address.endswith("/54.1961,37.6182/0.mp3\n"):
                failures.append(f"Тула's playlist holds {address!r}")
    if failures:
        sys.exit("FAIL:\n" + "\n".join(failures))
    print("PASS: Orca spoke every step of adding a place")


if __name__ == "__main__":
    main()
