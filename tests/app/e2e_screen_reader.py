#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What Orca says while a user works the real program by keyboard: a table of steps, each a few
keys and the phrases that Orca must speak after them (and some that it must not), read from
Orca's debug log. Orca runs with its laptop layout (Caps Lock as its modifier), where its
where-am-I is Caps Lock+Enter; the forecasts come from a server on 127.0.0.1 that fails in the
ways a real one does, and from the forecast service of this build, whose weather comes from
that server too (one place's weather server never answers).

Orca speaks on a sink of its own, the program sounds on the session's null sink: for each
forecast key (Enter, Ctrl+1 to Ctrl+5, the hot key) the test measures when the forecast's first
word comes and how long it sounds together with Orca's speech, which must be not at all.

    e2e_screen_reader.py BINARY_DIR
"""

import datetime
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_tree import application, focused  # noqa: E402
from program_end import running_program  # noqa: E402
from screen_reader import ScreenReader, ScreenReaderError, check_step  # noqa: E402
from sink_recorder import SinkRecorder, overlap, second_null_sink  # noqa: E402

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
CLOSED = "CLOSED"  # stands for a port of 127.0.0.1 that is bound and takes no connection
SERVICE = "SERVICE"  # the forecast service, its weather served as the real one's
HANGING = "HANGING"  # the forecast service whose weather server never answers
# Each locality's forecast: a path on the test's server, or a whole address.
CATALOGUE = {
    "Беларусь": {"Гомель": "g_0.mp3", "Минск": "m_0.mp3"},
    "Казахстан": {"Алматы": "a_0.mp3"},
    "Россия": {
        "Владивосток": "404/v_0.mp3",
        "Москва": CLOSED + "/x_0.mp3",
        "Новосибирск": "hang/n_0.mp3",
        "Самара": "s_0.mp3",
        "Тверь": "t_0.mp3",
    },
    "Украина": {
        "Киев": "k_0.mp3",
        "Львов": SERVICE + "/49.8397,24.0297/0.mp3",
        "Одесса": HANGING + "/46.4825,30.7233/0.mp3",
    },
}
# Гомель's forecast, spoken long enough to be paused and gone through, and its text beside it.
SPEECH = ("Гомель, сегодня и завтра. Сегодня облачно, временами небольшой дождь, ветер западный, "
          "пять метров в секунду. Ночью плюс три, днём плюс восемь. Завтра ясно, без осадков, "
          "ветер слабый. Ночью около нуля, днём плюс десять.")
TEXT_LINES = ["Гомель, сегодня и завтра.",
              "Сегодня облачно, временами небольшой дождь, ветер западный, пять метров в секунду."]
# Россия and Москва, remembered from the last run.
SETTINGS = "[FORM1]\nlistbox1ItemIndex=2\nlistbox2ItemIndex=1\n"
WHERE_AM_I_TWICE = [("raw", ["keydown", "Caps_Lock", "key", "--delay", "120", "Return", "Return",
                             "keyup", "Caps_Lock"])]


def held(modifier, key):
    """KEY pressed as a person presses it, MODIFIER still held until Orca has had time to present
    what KEY did: Orca 43 takes the modifiers of the last key event it saw, and xdotool's own
    ctrl+key lets Ctrl go at once (Ctrl+Home is then read as Home, the first letter only; a move by
    word as one by character)."""
    return ("raw", ["keydown", modifier, "sleep", "0.05", "key", key, "sleep", "0.5", "keyup",
                    modifier])


# (what the user does, actions, phrases Orca speaks after them, phrases it must not speak).
# Actions: ("key", KEYS), ("type", TEXT) or ("raw", xdotool arguments). Orca says a position
# "3 of 4" as "3 в 4" in Russian.
STEPS = [
    ("start with a remembered place", [], ["Страны", "Россия", "3 в 4"], []),
    ("Tab to the localities", [("key", "Tab")], ["Населённые пункты", "Москва", "2 в 5"], []),
    ("Enter on a closed port", [("key", "Return")],
     ["Прогноз не открыт: нет соединения с сервером"], ["уведомление"]),
    ("Enter on a missing forecast (404)", [("key", "Up"), ("key", "Return")],
     ["Владивосток", "Прогноз не открыт: прогноз не найден на сервере"], ["уведомление"]),
    ("Enter on a server that never answers, keys working meanwhile",
     [("key", "Down"), ("key", "Down"), ("key", "Return")],
     ["Новосибирск", "Загрузка прогноза…", "Прогноз не открыт: сервер не ответил за 10 секунд"],
     []),
    ("where-am-I pressed twice: no forecast", WHERE_AM_I_TWICE, ["Новосибирск"], ["Загрузка"]),
    ("Tab into the empty search field", [("key", "Tab")], ["Поиск населённого пункта"], []),
    ("Ctrl+F with nothing typed: what to type, the focus kept", [("key", "ctrl+f")],
     ["Введите начало названия населённого пункта"], ["Населённые пункты"]),
    ("Ctrl+F with a matching text", [("type", "сам"), ("key", "ctrl+f")], ["Самара"], []),
    ("Ctrl+F with a text that matches nothing: said, the focus kept",
     [("key", "Tab"), ("key", "ctrl+a"), ("type", "Zz"), ("key", "ctrl+f")],
     ["Ничего не найдено: «Zz»"], ["Населённые пункты"]),
    ("Ctrl+U in the search field: the check runs", [("key", "ctrl+u")],
     ["Сервер обновлений не задан"], []),
    ("its box closed: the field kept its text", [("key", "Return")], ["Поиск населённого пункта"],
     []),
    ("two words typed: each letter echoed", [("key", "ctrl+a"), ("type", "Тверь Самара")],
     ["ь ", "пробел", "С "], []),
    ("Ctrl+Left: the word before the caret", [held("ctrl", "Left")], ["Самара"], ["Тверь"]),
    ("Ctrl+Left again: the first word", [held("ctrl", "Left")], ["Тверь"], ["Самара"]),
    ("Ctrl+Right: the word passed over", [held("ctrl", "Right")], ["Тверь"], ["Самара"]),
    ("Ctrl+Right to the end: the last word", [held("ctrl", "Right")], ["Самара"], ["Тверь"]),
    ("Left: the letter passed over", [("key", "Left")], ["а"], ["Самара"]),
    ("back in the field: its whole text read, selected", [("key", "Tab"), ("key", "shift+Tab")],
     ["Тверь Самара выделен"], []),
    ("F1: the help page", [("key", "F1")], ["Справка", "Brisolt: прогноз погоды на слух"], []),
    ("Down: a line of the page", [("key", "Down")], ["Brisolt проигрывает озвученный прогноз"], []),
    ("Ctrl+Home: the first line", [held("ctrl", "Home")], ["Brisolt: прогноз погоды на слух"], []),
    ("Tab: a link, said to be one", [("key", "Tab")],
     ["Как выбрать страну и населённый пункт, ссылка"], ["выделен", "уведомление"]),
    ("Enter on the link: where it went", [("key", "Return")],
     ["Как выбрать страну и населённый пункт, заголовок"], ["выделен", "уведомление"]),
    ("H: the next heading", [("key", "h")], ["Клавиши главного окна, заголовок"], ["выделен", "уведомление"]),
    ("Shift+H: the heading before", [("key", "shift+h")],
     ["Как выбрать страну и населённый пункт, заголовок"], ["выделен", "уведомление"]),
    ("H past the last heading: said", [held("ctrl", "End"), ("key", "h")], ["Больше нет заголовков"],
     []),
    ("Orca's title command", [("raw", ["keydown", "Caps_Lock", "key", "slash", "keyup",
                                       "Caps_Lock"])], ["Справка Brisolt"], []),
    ("Esc: back where F1 was pressed", [("key", "Escape")], ["Поиск населённого пункта"],
     ["Страны"]),
    ("back to the countries, Home: the first country",
     [("key", "shift+Tab"), ("key", "shift+Tab"), ("key", "Home")], ["Беларусь"], []),
    ("Tab to its localities, none selected", [("key", "Tab")],
     ["Населённые пункты", "ничего не выбрано"], []),
    ("Enter without a locality: the notice", [("key", "Return")], ["Вы не выбрали город"], []),
    ("the name of the earlier forecast looked up in this country: not there",
     [("key", "Return")], ["File not found"], []),
    ("the error box closed: the focus back on the list", [("key", "Return")],
     ["Населённые пункты"], []),
    ("Home: a locality whose forecast plays", [("key", "Home")], ["Гомель"], []),
    ("F3 with no forecast yet", [("key", "F3")], ["Нечего продолжать"], []),
    ("Enter: the forecast", [("key", "Return")], [], ["Прогноз не открыт"]),
    ("F3: paused", [("key", "F3")], ["Пауза"], []),
    ("F3: continued", [("key", "F3")], ["Продолжение"], []),
    ("Ctrl+Up: faster, the list left alone", [("key", "ctrl+Up")], ["Скорость один с четвертью"],
     ["Минск"]),
    ("Ctrl+Down: the normal speed", [("key", "ctrl+Down")], ["Обычная скорость"], ["Минск"]),
    ("Alt+Left back to the start", [("key", "alt+Left"), ("key", "alt+Left"), ("key", "alt+Left")],
     ["Начало прогноза"], []),
    ("Ctrl+T: the forecast's text from its first line", [("key", "ctrl+t")],
     ["Текст прогноза", TEXT_LINES[0]], []),
    # Orca reads the line as the window shows it, wrapped at its width.
    ("Down: its next line", [("key", "Down")], ["Сегодня облачно, временами небольшой дождь"], []),
    ("Esc: the text closed, back in the list", [("key", "Escape")], ["Населённые пункты"], []),
    ("hidden with Esc, brought back with Alt+Shift+F4", [("key", "Escape"), ("key", "alt+shift+F4")],
     ["Страны", "Беларусь"], []),
    ("End: the last country", [("key", "End")], ["Украина"], []),
    ("to a locality of the forecast service", [("key", "Tab"), ("key", "Down"), ("key", "Down")],
     ["Львов"], []),
]

# Forecasts of the service whose first word must come after Orca has said the key's echo and the
# place and days, or F3's continue: (key, what Orca says). Each after F2 and silence.
MEASURED = [
    ("Return", "Львов, сегодня и завтра"),
    ("ctrl+1", "Львов, с третьего по пятый день"),
    ("ctrl+2", "Львов, шестой и седьмой день"),
    ("ctrl+3", "Львов, с восьмого по десятый день"),
    ("ctrl+4", "Львов, с десятого по двенадцатый день"),
    ("ctrl+5", "Львов, тринадцатый и четырнадцатый день"),
    ("alt+shift+F3", "Львов, сегодня и завтра"),
    ("F3", "Продолжение"),
]
# The hot key's own cue sounds at once, under its echo, before the forecast: not the forecast.
CUE = 0.3

# Then, Львов still selected: Enter in the search field plays the place typed, whose weather
# server never answers; the service says why in time, and the window never times out.
TYPED = ("Enter in the search field: the typed place, its weather server silent",
         [("key", "Tab"), ("key", "ctrl+a"), ("type", "Од"), ("key", "Return")],
         ["Одесса, сегодня и завтра"], ["Прогноз не открыт", "Львов", "Населённые пункты"])


def search_text():
    """The search field's text, as the accessibility tree holds it."""
    from atspi_tree import application, walk
    app = application()
    for node in walk(app) if app is not None else []:
        if node.getRoleName() == "text" and node.name == "Поиск населённого пункта":
            return node.queryText().getText(0, -1)
    return None


def focus_in_search_field():
    app = application()
    node = focused(app) if app is not None else None
    name = node.name if node is not None else None
    return None if name == "Поиск населённого пункта" else f"the focus is on {name!r}"


# What else must hold after a step: a check that returns a reason when it fails.
CHECKS = {
    "Ctrl+F with nothing typed: what to type, the focus kept": focus_in_search_field,
    "Ctrl+F with a text that matches nothing: said, the focus kept": focus_in_search_field,
    TYPED[0]: focus_in_search_field,
    "its box closed: the field kept its text":
        lambda: None if search_text() == "Zz" else f"the search field holds {search_text()!r}",
}


def act(actions):
    for kind, what in actions:
        if kind == "key":
            subprocess.run(["xdotool", "key", what], check=True, timeout=10)
        elif kind == "type":
            subprocess.run(["xdotool", "type", "--delay", "120", what], check=True, timeout=20)
        else:
            subprocess.run(["xdotool"] + what, check=True, timeout=20)
        time.sleep(0.3)


class Server:
    """forecast_server.py on a free port of 127.0.0.1, and the requests it logged."""

    def __init__(self, folder):
        self.log = os.path.join(folder, "server.log")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SUPPORT, "forecast_server.py"), folder, self.log, "600"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def requests(self):
        with open(self.log, encoding="utf-8") as f:
            return [line.split(" ", 3)[3].strip() for line in f if " request " in line]

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)


def forecast_json(days=16, offset=10800):
    """A daily forecast as Open-Meteo answers it, from the place's today on."""
    today = datetime.datetime.now(datetime.timezone(datetime.timedelta(seconds=offset))).date()
    codes = [3, 61, 71, 0, 45, 80, 95, 2]
    daily = {"time": [(today + datetime.timedelta(days=i)).isoformat() for i in range(days)],
             "weather_code": [codes[i % len(codes)] for i in range(days)],
             "temperature_2m_max": [-2.0 + i for i in range(days)],
             "temperature_2m_min": [-7.5 + i for i in range(days)],
             "precipitation_sum": [(i % 3) * 1.5 for i in range(days)],
             "precipitation_probability_max": [(i * 13) % 101 for i in range(days)],
             "wind_speed_10m_max": [2.5 + i * 0.5 for i in range(days)],
             "wind_direction_10m_dominant": [(i * 45) % 360 for i in range(days)]}
    return json.dumps({"latitude": 49.84, "longitude": 24.03, "utc_offset_seconds": offset,
                       "timezone": "Europe/Kiev", "daily": daily})


class Service:
    """brisolt-forecasts of this build on a free port, its weather from weather_base."""

    def __init__(self, binary, folder, weather_base):
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(folder, "cache"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"))
        self.process = subprocess.Popen(
            [os.path.join(binary, "brisolt-forecasts"), "--port", "0", "--weather-address", weather_base],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        self.base = self.process.stdout.readline().strip().rstrip("/")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)


def closed_port():
    """A socket bound to a port of 127.0.0.1 that never listens: a connection there is refused,
    and no other program can take the port while the socket is open."""
    bound = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    bound.bind(("127.0.0.1", 0))
    return bound


def make_catalogue(folder, port, closed, services):
    for country, localities in CATALOGUE.items():
        os.makedirs(os.path.join(folder, "data", country))
        for locality, path in localities.items():
            if path.startswith(CLOSED):
                address = f"http://127.0.0.1:{closed}{path[len(CLOSED):]}"
            elif path.startswith((SERVICE, HANGING)):
                kind, _, rest = path.partition("/")
                address = f"{services[kind].base}/{rest}"
            else:
                address = f"http://127.0.0.1:{port}/{path}"
            with open(os.path.join(folder, "data", country, locality + ".m3u"), "w") as f:
                f.write(address + "\n")
    with open(os.path.join(folder, "data", "setings.ini"), "w") as f:
        f.write(SETTINGS)
    wav = os.path.join(folder, "g_0.wav")
    subprocess.run(["espeak-ng", "-v", "ru", "-s", "150", SPEECH, "-w", wav], check=True, timeout=60)
    subprocess.run(["lame", "--quiet", "-t", "-b", "64", "-m", "m", "--resample", "22.05", wav,
                    os.path.join(folder, "g_0.mp3")], check=True, timeout=60)
    with open(os.path.join(folder, "g_0.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(TEXT_LINES) + "\n")


def wait_for_silence(sound, quiet=0.5, timeout=15):
    """Until the program's sink has been silent for quiet seconds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        now = time.monotonic()
        if not sound.loud(now - quiet, now):
            return
        time.sleep(0.1)
    raise ScreenReaderError(f"the program still sounds after {timeout} s")


def first_sound(sound, since, timeout=15):
    """The start of the program's first sound after since, waited for; None without one."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        loud = sound.loud(since, time.monotonic())
        if loud:
            return loud[0][0]
        time.sleep(0.1)
    return None


def measured_step(reader, speech, sound, key, said):
    """The forecast's key after F2 and silence; Orca's words, then the forecast's first word
    after them. Returns what was heard and the figures."""
    act([("key", "F2")])
    wait_for_silence(sound)
    reader.wait_for_quiet(quiet=1.0, timeout=20)
    mark = reader.mark()
    pressed = time.monotonic()
    act([("key", key)])
    heard = reader.wait_for_speech(mark, [said], timeout=20)
    skip = CUE if key.startswith("alt+") else 0.0
    start = first_sound(sound, pressed + skip)
    if start is None:
        raise ScreenReaderError(f"no forecast heard: {heard}")
    until = start + 1.5
    time.sleep(max(0.0, until - time.monotonic()) + 0.2)
    spoken = speech.loud(pressed, until)
    together = overlap(spoken, sound.loud(pressed + skip, until))
    quiet_from = max([end for begin, end in spoken if begin < start] or [pressed])
    figures = (f"first word {start - pressed:.2f} s after the key, Orca quiet from "
               f"{quiet_from - pressed:.2f} s, together {together * 1000:.0f} ms")
    if together > 0:
        raise ScreenReaderError(f"the forecast sounded under Orca's speech: {figures}; {heard}")
    return [*reader.spoken(mark), figures]


def main():
    binary = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        server = Server(os.path.join(folder))
        os.makedirs(os.path.join(folder, "v1"))
        with open(os.path.join(folder, "v1", "forecast"), "w", encoding="utf-8") as f:
            f.write(forecast_json())
        weather = f"http://127.0.0.1:{server.port}"
        services = {SERVICE: Service(binary, os.path.join(folder, "service"), weather),
                    HANGING: Service(binary, os.path.join(folder, "hanging"), weather + "/hang")}
        refusing = closed_port()
        make_catalogue(folder, server.port, refusing.getsockname()[1], services)
        laptop = {"enablePositionSpeaking": True, "keyboardLayout": 2,
                  "orcaModifierKeys": ["Caps_Lock", "Shift_Lock"]}
        speech = sound = None
        try:
            speech = SinkRecorder(second_null_sink("speechsink"))
            sound = SinkRecorder("nullsink")
            with ScreenReader(folder, laptop, speech_sink="speechsink") as reader:
                reader.wait_for_quiet()
                env = reader.program_env()
                mark = reader.mark()
                with running_program(binary, folder, env, failures):
                    for what, actions, phrases, unwanted in STEPS + [TYPED]:
                        if actions:
                            reader.wait_for_quiet(timeout=20)
                            mark = reader.mark()
                        asked = len(server.requests())
                        pressed = time.monotonic()
                        act(actions)

                        def step():
                            heard = reader.wait_for_speech(mark, phrases, timeout=20)
                            if actions == WHERE_AM_I_TWICE:
                                reader.wait_for_quiet(quiet=1.5, timeout=20)
                                heard = reader.spoken(mark)
                                late = server.requests()[asked:]
                                if late:
                                    raise ScreenReaderError(f"the forecast server was asked {late}")
                            if what == TYPED[0] and first_sound(sound, pressed) is None:
                                raise ScreenReaderError(f"the service's explanation not heard: {heard}")
                            check = CHECKS.get(what)
                            failed = check() if check else None
                            if failed:
                                raise ScreenReaderError(failed)
                            if unwanted:
                                # What comes a little later counts too.
                                reader.wait_for_quiet(quiet=1.0, timeout=20)
                                heard = reader.spoken(mark)
                            said = " ".join(heard)
                            wrong = [p for p in unwanted if p in said]
                            if wrong:
                                raise ScreenReaderError(f"said {wrong}: {heard}")
                            return heard

                        check_step(failures, what, step)
                        if what == STEPS[-1][0]:
                            for key, said in MEASURED:
                                check_step(failures, f"{key}: the forecast after Orca's words",
                                           lambda: measured_step(reader, speech, sound, key, said))
                            act([("key", "F2")])
        finally:
            for recorder in (speech, sound):
                if recorder is not None:
                    recorder.stop()
            for service in services.values():
                service.stop()
            server.stop()
            refusing.close()
    if failures:
        sys.exit("FAIL:\n" + "\n".join(failures))
    print("PASS: Orca spoke every step")


if __name__ == "__main__":
    main()
