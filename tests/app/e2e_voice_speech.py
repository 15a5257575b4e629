#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What Orca says while a user chooses the forecasts' voice by keyboard: the menu's «Голос
прогноза…», the dialog with the current voice, the voices by their Russian names, and the one
chosen with Enter, which brisolt-forecasts (this build's, with Debian's RHVoice fetched for the
tests) speaks in from then on. Read from Orca's debug log.

    e2e_voice_speech.py BINARY_DIR
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from program_end import running_program  # noqa: E402
from screen_reader import ScreenReader, check_step  # noqa: E402

# (what the user does, [KEYS...], phrases).
STEPS = [
    ("start", [], ["Страны"]),
    ("the country", ["Down"], ["Россия"]),
    ("the locality", ["Tab", "Down"], ["Москва"]),
    ("the menu Сервис", ["alt", "Right"], ["Сервис"]),
    ("its last item", ["Down", "Up"], ["Голос прогноза"]),
    ("Enter: the dialog on the current voice", ["Return"], ["Голос прогноза", "Александр"]),
    ("Down: the next voice", ["Down"], ["Александр, высокое качество"]),
    ("Down: Anna", ["Down"], ["Анна"]),
    ("Esc after Enter: back in the window", ["Return", "Escape"], ["Москва"]),
]


class Service:
    """brisolt-forecasts of the build on a free port, its settings naming the fetched voices."""

    def __init__(self, binary, folder):
        config = os.path.join(folder, "service-config")
        os.makedirs(os.path.join(config, "brisolt"))
        data = os.path.join(os.environ["BRISOLT_RHVOICE_ROOT"], "usr", "share", "RHVoice")
        with open(os.path.join(config, "brisolt", "forecasts.ini"), "w", encoding="utf-8") as f:
            f.write(f"[voice]\nrhvoice data={data}\n")
        empty = os.path.join(folder, "no-system-voices")
        os.makedirs(empty)
        env = dict(os.environ, XDG_CONFIG_HOME=config, RHVOICE_DATA_PATH=empty,
                   XDG_CACHE_HOME=os.path.join(folder, "service-cache"))
        self.process = subprocess.Popen(
            [os.path.join(binary, "brisolt-forecasts"), "--port", "0",
             "--weather-address", "http://127.0.0.1:1"],
            env=env, stdout=subprocess.PIPE, text=True)
        self.base = self.process.stdout.readline().strip().rstrip("/")

    def current(self):
        with urllib.request.urlopen(self.base + "/voices", timeout=10) as answer:
            return json.load(answer)["current"]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def main():
    binary = sys.argv[1]
    if not os.environ.get("BRISOLT_RHVOICE_ROOT"):
        print("SKIP: " + os.environ.get("BRISOLT_RHVOICE_SKIP", "no RHVoice"))
        return
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        service = Service(binary, folder)
        try:
            os.makedirs(os.path.join(folder, "data", "Россия"))
            with open(os.path.join(folder, "data", "Россия", "Москва.m3u"), "w") as f:
                f.write(service.base + "/55.7558,37.6173/0.mp3\n")
            with ScreenReader(folder) as reader:
                reader.wait_for_quiet()
                env = reader.program_env()
                mark = reader.mark()
                with running_program(binary, folder, env, failures):
                    for what, keys, phrases in STEPS:
                        if keys:
                            reader.wait_for_quiet()
                            mark = reader.mark()
                            for key in keys:
                                subprocess.run(["xdotool", "key", key], check=True, timeout=10)
                                time.sleep(0.4)
                        check_step(failures, what,
                                   lambda: reader.wait_for_speech(mark, phrases, timeout=15))
            current = service.current()
            if current != "Anna":
                failures.append(f"the service speaks in {current}, not Anna")
        finally:
            service.stop()
    if failures:
        sys.exit("FAIL:\n" + "\n".join(failures))
    print("PASS: Orca spoke every step of choosing the voice")


if __name__ == "__main__":
    main()
