#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A forecast after Orca's words when Orca speaks faster than by default: Orca starts with the
settings a user saved with a faster rate, the program reads the same settings file (the same
XDG_DATA_HOME, as on a desktop), and Enter and Ctrl+1 on a forecast of this build's service
bring its first word only once Orca has said the key's echo and the place and days, none of
them under Orca's speech. Orca speaks on a sink of its own; its debug log must show the rate it
sent to speech-dispatcher, and the program's log the pace it took from the file. Prints when the
first word came and when Orca was quiet.

    e2e_reader_pace.py BINARY_DIR [RATE]

RATE is Orca's rate, one of PACES (80 unless given; 50 is Orca's default).
"""

import json
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from e2e_screen_reader import Server, Service, act, forecast_json, measured_step  # noqa: E402
from program_end import running_program  # noqa: E402
from screen_reader import ScreenReader, ScreenReaderError, check_step  # noqa: E402
from sink_recorder import SinkRecorder, second_null_sink  # noqa: E402

MEASURED = [("Return", "Москва, сегодня и завтра"), ("ctrl+1", "Москва, с третьего по пятый день")]
# What Orca logs of each utterance it sends: its rate and speech-dispatcher's.
RATES = re.compile(r"ORCA rate (\S+),.*\n\s*SD rate (\S+),")
# Orca's rate: the rate it sends to speech-dispatcher (2 * rate - 98, speechdispatcherfactory.py)
# and the share of the default rate's time that the program takes from it (espeak-ng's words a
# minute at 50 over those at the rate).
PACES = {50: ("2", "1"), 65: ("32", "0.677183"), 80: ("62", "0.511925"), 99: ("100", "0.391047")}


def orca_settings(rate):
    """user-settings.conf as Orca saves it once its user has changed the default voice's rate in
    its preferences: the change in the starting profile, the other voices as they were."""
    voices = {"default": {"established": False, "rate": rate},
              "uppercase": {"average-pitch": 7.0},
              "hyperlink": {"established": False},
              "system": {"established": False}}
    profile = ["Default", "default"]
    return json.dumps({"general": {"startingProfile": profile, "activeProfile": profile},
                       "profiles": {"default": {"profile": profile, "voices": voices}},
                       "pronunciations": {}, "keybindings": {}}, indent=4)


def rates_sent(reader, mark):
    """The rates Orca sent to speech-dispatcher after mark: {(Orca's, speech-dispatcher's)}."""
    with open(reader.log, encoding="utf-8", errors="replace") as f:
        return set(RATES.findall(f.read()[mark:]))


def to_localities(reader, mark):
    reader.wait_for_speech(mark, ["Россия"], timeout=20)
    act([("key", "Tab")])
    return reader.wait_for_speech(mark, ["Населённые пункты", "Москва"], timeout=20)


def main():
    binary = sys.argv[1]
    rate = int(sys.argv[2]) if len(sys.argv) > 2 else 80
    sd_rate, pace = PACES[rate]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        # Where the reader and the program find Orca's settings (ScreenReader.data_home).
        orca_data = os.path.join(folder, "orca-data", "orca")
        os.makedirs(orca_data)
        with open(os.path.join(orca_data, "user-settings.conf"), "w", encoding="utf-8") as f:
            f.write(orca_settings(rate))
        server = Server(folder)
        os.makedirs(os.path.join(folder, "v1"))
        with open(os.path.join(folder, "v1", "forecast"), "w", encoding="utf-8") as f:
            f.write(forecast_json())
        service = Service(binary, os.path.join(folder, "service"),
                          f"http://127.0.0.1:{server.port}")
        os.makedirs(os.path.join(folder, "data", "Россия"))
        with open(os.path.join(folder, "data", "Россия", "Москва.m3u"), "w") as f:
            f.write(f"{service.base}/55.7558,37.6173/0.mp3\n")
        with open(os.path.join(folder, "data", "setings.ini"), "w") as f:
            f.write("[FORM1]\nlistbox1ItemIndex=0\nlistbox2ItemIndex=0\n")
        speech = sound = None
        program_log = os.path.join(folder, "program.log")
        try:
            speech = SinkRecorder(second_null_sink("speechsink"))
            sound = SinkRecorder("nullsink")
            with ScreenReader(folder, speech_sink="speechsink") as reader:
                reader.wait_for_quiet()
                mark = reader.mark()
                # The program says in its log what pace it took.
                env = dict(reader.program_env(), QT_LOGGING_RULES="brisolt.platform.info=true")
                with open(program_log, "w") as log, \
                        running_program(binary, folder, env, failures, stderr=log):
                    check_step(failures, "start, Tab to the localities",
                               lambda: to_localities(reader, mark))
                    for key, said in MEASURED:
                        check_step(failures, f"{key} at rate {rate}: the forecast after Orca",
                                   lambda: measured_step(reader, speech, sound, key, said))
                    act([("key", "F2")])
                    sent = rates_sent(reader, mark)
                    if sent != {(str(rate), sd_rate)}:
                        failures.append(f"Orca spoke at {sent} (its rate, speech-dispatcher's), "
                                        f"not at {rate}")
            with open(program_log, encoding="utf-8", errors="replace") as f:
                logged = f.read()
            sys.stderr.write(logged)
            if f"screen reader's pace: {pace}\n" not in logged:
                failures.append(f"the program did not take the pace {pace}")
        except ScreenReaderError as error:
            failures.append(str(error))
        finally:
            for recorder in (speech, sound):
                if recorder is not None:
                    recorder.stop()
            service.stop()
            server.stop()
    if failures:
        sys.exit("FAIL:\n" + "\n".join(failures))
    print(f"PASS: the forecasts came after Orca's words at rate {rate}")


if __name__ == "__main__":
    main()
