# SPDX-License-Identifier: GPL-3.0-or-later
"""Orca, the desktop's screen reader, run in the test session with speech-dispatcher, and what it
spoke, read from its debug log. Every wait is bounded; everything started here is stopped by its
process id when the block ends, also when a test fails.

    with ScreenReader(folder) as reader:
        mark = reader.mark()
        ...press keys...
        reader.wait_for_speech(mark, ["Россия"])

BRISOLT_ORCA_LOG=FILE keeps Orca's whole debug log in FILE when the block ends. With
speech_sink=NAME, speech-dispatcher plays on the sound server's sink of that name (see
sink_recorder.py), so that Orca's speech is told apart from the program's sound.
"""

import os
import re
import shutil
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
# What Qt loses only under a screen reader, for a program run with leak checking (program_env).
SCREEN_READER_SUPPRESSIONS = os.path.join(
    os.path.dirname(HERE), "lsan_suppressions_screen_reader.txt")
# "SPEECH OUTPUT: 'TEXT'" followed by an optional voice and the voice's settings, "{...}". A text
# of several lines (a message box's) goes on over indented lines of the log.
SPEECH = re.compile(r"SPEECH OUTPUT: '((?:[^\n]|\n[ \t])*?)'(?: voice=\w+)? ?\{[^\n]*\}$", re.MULTILINE)
LINE_BREAK = re.compile(r"\n\s*")


def check_step(failures, what, step):
    """Runs step(), which gives what was heard or raises ScreenReaderError; prints the outcome and
    adds a failure to failures."""
    try:
        heard = step()
        print(f"PASS: {what}: {heard}")
    except ScreenReaderError as error:
        failures.append(f"{what}: {error}")
        print(f"FAIL: {what}: {error}")


class ScreenReaderError(Exception):
    pass


def _stop(process, grace=5):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)


class ScreenReader:
    def __init__(self, folder, settings=None, start_timeout=40, speech_sink=None):
        self.folder = folder
        self.settings = settings or {}
        self.speech_sink = speech_sink
        self.log = os.path.join(folder, "orca-debug.out")
        # Orca keeps the settings of its first start in XDG_DATA_HOME/orca and prefers them to
        # the ones given here at every later start: each reader gets a settings folder of its own.
        self.data_home = os.path.join(folder, "orca-data")
        self.start_timeout = start_timeout
        self.speechd = None
        self.orca = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _start(self):
        subprocess.run(
            ["gsettings", "set", "org.gnome.desktop.a11y.applications", "screen-reader-enabled", "true"],
            check=False, timeout=15, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        quiet = open(os.path.join(self.folder, "speechd.log"), "w")
        speechd_env = dict(os.environ)
        if self.speech_sink:
            speechd_env["PULSE_SINK"] = self.speech_sink
        self.speechd = subprocess.Popen(["speech-dispatcher", "-s", "-t", "0"], stdout=quiet, stderr=quiet,
                                        env=speechd_env)
        # Orca would try to spawn a server of its own, and give up, if this one weren't listening.
        socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        self._wait(lambda: os.path.exists(socket), self.start_timeout, "speech-dispatcher did not start")
        orca_out = open(os.path.join(self.folder, "orca.log"), "w")
        orca_env = dict(os.environ, XDG_DATA_HOME=self.data_home)
        self.orca = subprocess.Popen(
            [PYTHON, os.path.join(HERE, "orca_line_buffered.py"), self.log]
            + [f"{name}={value!r}" for name, value in self.settings.items()],
            stdout=orca_out, stderr=orca_out, start_new_session=True, env=orca_env)
        self._wait(lambda: "ORCA: Starting ATSPI registry." in self._text(), self.start_timeout,
                   "Orca did not start")

    def program_env(self):
        """The environment for the program under test: its accessibility on, the reader's data
        folder (where it finds Orca's settings, as on a desktop) and, when leak checking names a
        suppressions file, that file with what Qt loses only under a screen reader."""
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_DATA_HOME=self.data_home)
        options = env.get("LSAN_OPTIONS", "").split(":")
        named = [o for o in options if o.startswith("suppressions=")]
        if named:
            combined = os.path.join(self.folder, "lsan_suppressions.txt")
            with open(combined, "w", encoding="utf-8") as out:
                for path in (named[-1].split("=", 1)[1], SCREEN_READER_SUPPRESSIONS):
                    with open(path, encoding="utf-8") as f:
                        out.write(f.read())
            kept = [o for o in options if not o.startswith("suppressions=")]
            env["LSAN_OPTIONS"] = ":".join(kept + ["suppressions=" + combined])
        return env

    def stop(self):
        orca, self.orca = self.orca, None
        speechd, self.speechd = self.speechd, None
        _stop(orca)
        _stop(speechd)
        # For a look at everything Orca did: BRISOLT_ORCA_LOG=FILE keeps its debug log there.
        kept = os.environ.get("BRISOLT_ORCA_LOG")
        if kept and os.path.exists(self.log):
            shutil.copyfile(self.log, kept)

    def _text(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def _wait(self, probe, timeout, what):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for name, process in (("Orca", self.orca), ("speech-dispatcher", self.speechd)):
                if process is not None and process.poll() is not None:
                    raise ScreenReaderError(f"{name} ended with status {process.returncode}")
            if probe():
                return
            time.sleep(0.1)
        raise ScreenReaderError(f"{what} within {timeout} s")

    def mark(self):
        """A position in the log: what is spoken after it."""
        return len(self._text())

    def spoken(self, mark=0):
        """Every utterance after mark, in order."""
        return [LINE_BREAK.sub(" ", m.group(1)) for m in SPEECH.finditer(self._text()[mark:])]

    def wait_for_speech(self, mark, phrases, timeout=10):
        """Waits until every phrase has been spoken after mark (each within some utterance) and
        returns the utterances; raises with what was spoken when one is missing."""
        def heard():
            text = "\n".join(self.spoken(mark))
            return all(p in text for p in phrases)
        try:
            self._wait(heard, timeout, "phrases not spoken")
        except ScreenReaderError as error:
            raise ScreenReaderError(f"{error}: wanted {phrases}, heard {self.spoken(mark)}") from None
        return self.spoken(mark)

    def wait_for_quiet(self, quiet=0.7, timeout=10):
        """Waits until nothing new has been logged for quiet seconds."""
        last = [self.mark(), time.monotonic()]
        def settled():
            now = self.mark()
            if now != last[0]:
                last[:] = [now, time.monotonic()]
            return time.monotonic() - last[1] >= quiet
        self._wait(settled, timeout, "Orca still busy")
