# SPDX-License-Identifier: GPL-3.0-or-later
"""What a PulseAudio sink plays, recorded from its monitor (parec, 16 kHz mono, 16 bit) on a thread
of its own, dated on time.monotonic(), the clock of the tests and of the forecast server's log.
Speech and sound are told apart by giving each its own sink: second_null_sink() makes one, and a
program started with PULSE_SINK=NAME plays there.

    speech = SinkRecorder(second_null_sink("speechsink"))
    sound = SinkRecorder("nullsink")
    ...
    overlap(speech.loud(start, end), sound.loud(start, end))
"""

import bisect
import math
import subprocess
import threading
import time

RATE = 16000
WINDOW = 0.01  # seconds of one window
LOUD_RMS = 300  # a null sink plays digital zero otherwise
SAMPLES = int(RATE * WINDOW)


def second_null_sink(name):
    """Loads a null sink of that name beside the session's default one; returns the name."""
    subprocess.run(["pactl", "load-module", "module-null-sink", f"sink_name={name}", "norewinds=1"],
                   check=True, timeout=15, stdout=subprocess.DEVNULL)
    return name


class SinkRecorder:
    def __init__(self, sink):
        self.sink = sink
        self._lock = threading.Lock()
        self._samples = bytearray()
        self._chunks = []  # (samples so far, arrival time)
        self._process = subprocess.Popen(
            ["parec", "-d", sink + ".monitor", "--format=s16le", f"--rate={RATE}", "--channels=1",
             "--latency-msec=10"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        end = time.monotonic() + 10
        while time.monotonic() < end and not self._chunks:
            time.sleep(0.02)
        if not self._chunks:
            self.stop()
            raise RuntimeError(f"no samples from {sink}.monitor")

    def _read(self):
        while True:
            data = self._process.stdout.read1(4096)
            if not data:
                return
            arrival = time.monotonic()
            with self._lock:
                self._samples += data
                self._chunks.append((len(self._samples) // 2, arrival))

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(timeout=10)

    def loud(self, start, end):
        """The loud stretches between start and end, as [(from, to)], once the recording has
        reached end (waiting a few seconds at most)."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            with self._lock:
                if self._chunks[-1][1] >= end:
                    break
            time.sleep(0.05)
        with self._lock:
            samples = memoryview(bytes(self._samples)).cast("h")
            ends = [c[0] for c in self._chunks]
            arrivals = [c[1] for c in self._chunks]

        def time_of(index):
            # A sample played shortly before its chunk arrived; the chunk's arrival dates it.
            chunk = min(bisect.bisect_right(ends, index), len(ends) - 1)
            return arrivals[chunk] - (ends[chunk] - index) / RATE

        stretches = []
        for window in range(len(samples) // SAMPLES):
            first = window * SAMPLES
            at = time_of(first)
            if at < start or at >= end:
                continue
            part = samples[first:first + SAMPLES]
            if math.sqrt(sum(s * s for s in part) / SAMPLES) < LOUD_RMS:
                continue
            if stretches and at - stretches[-1][1] < WINDOW * 1.5:
                stretches[-1][1] = at + WINDOW
            else:
                stretches.append([at, at + WINDOW])
        return [tuple(s) for s in stretches]


def overlap(first, second):
    """The seconds during which both lists of stretches are loud."""
    total = 0.0
    for a_from, a_to in first:
        for b_from, b_to in second:
            total += max(0.0, min(a_to, b_to) - max(a_from, b_from))
    return total
