#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The update check through the real program, as a screen reader user meets it: Ctrl+U with the
update server named in data/setings.ini, the offer read over AT-SPI and spoken by Orca, Enter on
its default button, the progress dialog's text while a paced archive arrives, the success message,
the archive on disk; then a slow server, whose check is spoken as under way and cancelled with
Esc, and an archive not found, whose box says so on its second line.

    e2e_update.py BINARY_DIR
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from atspi_tree import application, focused, walk, wait_for  # noqa: E402
from program_end import close_and_wait  # noqa: E402
from screen_reader import ScreenReader, ScreenReaderError  # noqa: E402

SERVER = os.path.join(os.path.dirname(__file__), "..", "support", "forecast_server.py")
OFFER = "Доступна новая версия программы vardolin 6\nСкачать новую версию?"
SAVED = "Файл успешно скачан в папку с программой."


def window_with_label(app, start):
    """The dialog or alert that holds a label beginning with start, and that label's text."""
    for window in walk(app):
        if window.getRoleName() not in ("dialog", "alert"):
            continue
        for node in walk(window):
            if node.getRoleName() == "label" and node.name.startswith(start):
                return window, node.name
    return None


def press(key):
    subprocess.run(["xdotool", "key", key], check=True, timeout=10)


def heard(reader, mark, what, phrases):
    try:
        return reader.wait_for_speech(mark, phrases, timeout=15)
    except ScreenReaderError as error:
        sys.exit(f"FAIL: {what}: {error}")


def check_update(app, reader):
    mark = reader.mark()
    press("ctrl+u")
    offer, text = wait_for("the offer", lambda: window_with_label(app, "Доступна"))
    if offer.name != "Проверка обновлений" or text != OFFER:
        sys.exit(f"FAIL: the offer reads {offer.name!r}: {text!r}")
    buttons = {node.name for node in walk(offer) if node.getRoleName() == "push button"}
    if buttons != {"Да", "Нет"}:
        sys.exit(f"FAIL: the offer's buttons are {buttons}")
    heard(reader, mark, "the offer spoken",
          ["Проверка обновлений", "Доступна новая версия программы vardolin 6 Скачать новую версию?",
           "Да"])

    mark = reader.mark()
    press("Return")  # the default button, Yes
    _, progress = wait_for("the progress dialog",
                           lambda: window_with_label(app, "Скачивание новой версии"))
    if not progress.endswith(" из 48,0 кБ."):
        sys.exit(f"FAIL: the progress dialog reads {progress!r}")
    heard(reader, mark, "the progress spoken",
          ["Скачивание новой версии программы. Получено ", " из 48,0 кБ.", "Отмена"])
    wait_for("the success message", lambda: window_with_label(app, SAVED))
    heard(reader, mark, "the success spoken", [SAVED])
    press("Return")
    print("PASS: offer, progress and success read and spoken:", repr(progress))


def set_base(folder, port, mode):
    with open(os.path.join(folder, "data", "setings.ini"), "w", newline="") as f:
        f.write(f"[UPDATE]\r\nBaseAddress=http://127.0.0.1:{port}/{mode}\r\n")


def check_slow_and_failed(app, reader, folder, port):
    # The server takes 1.5 s: the check is heard as under way, and Esc ends it.
    set_base(folder, port, "late@version.txt/")
    mark = reader.mark()
    press("ctrl+u")
    wait_for("the check's progress dialog", lambda: window_with_label(app, "Проверка обновлений…"))
    heard(reader, mark, "the check spoken as under way", ["Проверка обновлений…", "Отмена"])
    press("Escape")
    wait_for("the progress dialog gone",
             lambda: window_with_label(app, "Проверка обновлений…") is None)
    wait_for("the main window focused again", lambda: (focused(app) or app).name == "Страны")
    if window_with_label(app, "Доступна"):
        sys.exit("FAIL: the cancelled check offered the version all the same")

    # The archive is not on the server: "Ошибка!" and what happened.
    set_base(folder, port, "404@vardolin.rar/")
    reader.wait_for_quiet()
    mark = reader.mark()
    press("ctrl+u")
    wait_for("the offer", lambda: window_with_label(app, "Доступна"))
    press("Return")
    _, text = wait_for("the failure message", lambda: window_with_label(app, "Ошибка!"))
    if text != "Ошибка!\nАрхив не найден на сервере.":
        sys.exit(f"FAIL: the failure reads {text!r}")
    heard(reader, mark, "the failure spoken", ["Ошибка! Архив не найден на сервере."])
    press("Return")
    print("PASS: a slow check spoken and cancelled; the archive's failure spoken with its reason")


def main():
    binary = sys.argv[1]
    archive = random.Random(8).randbytes(48 * 1024)  # three seconds at the server's slow pace
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as served, \
            tempfile.TemporaryDirectory() as logs:
        os.makedirs(os.path.join(served, "soft-windows"))
        with open(os.path.join(served, "soft-windows", "version.txt"), "wb") as f:
            f.write(b"6")
        with open(os.path.join(served, "soft-windows", "vardolin.rar"), "wb") as f:
            f.write(archive)
        server = subprocess.Popen(
            ["/usr/bin/python3", SERVER, served, os.path.join(served, "log"), "120"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        program = None
        try:
            port = int(server.stdout.readline())
            os.makedirs(os.path.join(folder, "data", "Россия"))
            with open(os.path.join(folder, "data", "Россия", "Москва.m3u"), "w") as f:
                f.write("http://127.0.0.1:1/x_0.mp3\n")
            with open(os.path.join(folder, "data", "setings.ini"), "w", newline="") as f:
                f.write(f"[UPDATE]\r\nBaseAddress=http://127.0.0.1:{port}/slow@vardolin.rar/\r\n")
            with open(os.path.join(folder, "vardolin.rar"), "wb") as f:
                f.write(b"the version before")

            with ScreenReader(logs) as reader:
                reader.wait_for_quiet()
                env = reader.program_env()
                program = subprocess.Popen([os.path.join(binary, "brisolt")], cwd=folder, env=env)
                app = wait_for("the program on the accessibility bus", application)
                wait_for("the country list focused",
                         lambda: (focused(app) or app).name == "Страны")
                reader.wait_for_quiet()
                check_update(app, reader)
                wait_for("the main window focused", lambda: (focused(app) or app).name == "Страны")
                reader.wait_for_quiet()
                check_slow_and_failed(app, reader, folder, port)
            ended = close_and_wait(program)
            if ended:
                sys.exit(f"FAIL: closed: {ended}")
            with open(os.path.join(folder, "vardolin.rar"), "rb") as f:
                if f.read() != archive:
                    sys.exit("FAIL: vardolin.rar does not hold the served archive")
            left = sorted(set(os.listdir(folder)) - {"data", "vardolin.rar"})
            if left:
                sys.exit(f"FAIL: left in the program folder: {left}")
            print("PASS: the archive saved")
        finally:
            if program is not None and program.poll() is None:
                program.kill()
                program.wait(timeout=10)
            server.stdin.close()
            server.wait(timeout=10)


if __name__ == "__main__":
    main()
