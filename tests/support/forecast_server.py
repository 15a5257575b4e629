#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""HTTP/1.1 server on 127.0.0.1 for the tests: serves the files of one folder, with faults chosen
by the first part of the path.

    forecast_server.py [--tls PEM] FOLDER LOGFILE [MAX_LIFETIME_SECONDS]

With --tls it speaks HTTPS only, with the certificate and key that the file PEM holds. Prints the port that the system chose on its first line of output. Paths:
    /NAME          the file FOLDER/NAME (NAME percent-decoded to the file system's bytes; it may
                   lie in a subfolder of FOLDER)
    /hang/NAME     reads the request and never answers
    /stall/NAME    sends the headers of NAME, then nothing; with "?after=N", N bytes of its body
    /break/NAME    sends the headers and half of the body of NAME, paced as /slow/ does, then
                   closes the connection
    /404/NAME      answers 404 Not Found
    /slow/NAME     sends NAME at 16 KB/s, in 1 KB pieces; with "?delay=S", only after waiting S
                   seconds before the headers, as a distant server does
    /redirect/NAME answers 302 Found with "?to=LOCATION" as its location, else with its own path
    /agent/NAME    answers with the request's User-Agent as the body
    /status=N/NAME answers with HTTP status N and the body of NAME (a service's error answer)
    /delay=S/NAME  waits S seconds (at most 60), then serves NAME
    /redirect=N/NAME
                   answers 302 Found to /redirect=N-1/NAME with the same query, and at 0 to
                   /NAME: N redirects before the file
    /garbage/NAME  answers with bytes that are no HTTP status line, then closes the connection
    /endless/NAME  answers 200 with no length and sends NAME's body again and again, without end;
                   for a NAME that is no file, a JSON text that never ends (at most 256 MB)
    /huge/NAME     announces a body of 1 TiB (with "?length=N", of N bytes), then sends nothing
    /http09/NAME   answers as HTTP/0.9 did: the body alone, no status line nor headers
    /late/NAME     serves NAME after waiting 1.5 seconds, as a slow server does
A request for several places, as Open-Meteo takes it (comma-separated "latitude=" and
"longitude=" in the query), is answered with a JSON list of one entry per place in their order:
the file NAME.places/LAT,LON (an empty one leaves the place out of the list), else NAME's body.
When a file NAME.status/LAT,LON names a status for one of the places, the whole request is
answered with that status and the service's error answer instead.
Modes that take a value ("status", "delay", "redirect") are written "MODE=VALUE". A mode written
"MODE@FILE" (e.g. /break@a.rar/dir/a.rar) applies only to files named FILE; other
files under it are served plainly, so that one base address can hold a sound file and a faulty one.

LOGFILE gets one line per event, flushed at once: "SECONDS EVENT CONNECTION DETAIL", where
SECONDS is the system's monotonic clock, EVENT is open, request or close, CONNECTION numbers the
connections from 1 and DETAIL is the peer ("127.0.0.1:PORT") or the request ("GET /path"); a
close after a failed TLS handshake has "TLS: " and the reason as its DETAIL.
The server stops when its standard input closes or after MAX_LIFETIME_SECONDS (1800).
"""

import http.server
import itertools
import json
import os
import select
import ssl
import sys
import threading
import time
import urllib.parse

SLOW_PIECE = 1024
SLOW_PAUSE = 1 / 16
MODES = ("hang", "stall", "break", "404", "slow", "redirect", "agent", "status", "delay",
         "garbage", "endless", "huge", "http09", "late")
ENDLESS_LIMIT = 256 * 1024 * 1024
TYPES = {".mp3": "audio/mpeg", ".png": "image/png", ".html": "text/html; charset=utf-8"}


class Log:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")
        self._lock = threading.Lock()

    def write(self, event, connection, detail):
        with self._lock:
            line = f"{time.monotonic():.6f} {event} {connection} {detail}".rstrip()
            self._file.write(line + "\n")
            self._file.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    numbers = itertools.count(1)

    def setup(self):
        super().setup()
        self.number = next(Handler.numbers)
        self.server.log.write("open", self.number, "%s:%d" % self.client_address)
        if isinstance(self.connection, ssl.SSLSocket):
            # Here, not in accept(): a client that never finishes it holds only its own thread.
            try:
                self.connection.do_handshake()
            except OSError as error:
                self.server.log.write("close", self.number, f"TLS: {error}")
                raise

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.log.write("close", self.number, "")

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.log.write("request", self.number, f"GET {self.path}")
        path, _, raw_query = self.path.partition("?")
        query = urllib.parse.parse_qs(raw_query)
        mode, name = self._mode_and_name(path.lstrip("/"))
        mode, _, value = mode.partition("=")
        if value and mode in ("status", "delay", "redirect"):
            return self._valued_mode(mode, value, name, raw_query)
        if mode == "garbage":
            self.wfile.write(b"\x00\xffNOT HTTP AT ALL\r\n\r\n{]")
            self.close_connection = True
            return
        if mode == "endless" and self._file(name) is None:
            return self._send_endless_text()
        if mode == "hang":
            return self._wait_for_close()
        if mode == "404":
            return self._answer_error(404)
        if mode == "redirect":
            return self._redirect(query.get("to", [self.path])[0])
        if mode == "agent":
            return self._answer(200, "text/plain", self.headers.get("User-Agent", "").encode())
        path = self._file(name)
        if path is None:
            return self._answer_error(404)
        if mode == "":
            return self._send_file_for(path, name, query)
        with open(path, "rb") as f:
            body = f.read()
        if mode == "http09":
            self.close_connection = True
            self.wfile.write(body)
            return
        if mode == "endless":
            return self._send_endless(name, body or b"x")
        if mode == "huge":
            self._send_headers(name, int(query.get("length", [str(1 << 40)])[0]))
            return self._wait_for_close()
        if mode == "slow" and "delay" in query:
            time.sleep(min(float(query["delay"][0]), 60))
        if mode == "late":
            time.sleep(1.5)
            return self._send_file(path, name)
        self._send_headers(name, len(body))
        if mode == "stall":
            self.wfile.write(body[: int(query.get("after", ["0"])[0])])
            self.wfile.flush()
            return self._wait_for_close()
        if mode == "break":
            self._send_paced(body[: len(body) // 2])
            self.close_connection = True
            return
        return self._send_paced(body)

    def _valued_mode(self, mode, value, name, raw_query):
        try:
            number = float(value) if mode == "delay" else int(value)
        except ValueError:
            return self._answer_error(400)
        if mode == "redirect":
            target = f"/redirect={number - 1}/{name}" if number > 1 else f"/{name}"
            return self._redirect(target + ("?" + raw_query if raw_query else ""))
        path = self._file(name)
        if mode == "status":
            body = b"{}"
            if path is not None:
                with open(path, "rb") as f:
                    body = f.read()
            return self._answer(number, "application/json", body)
        time.sleep(min(max(number, 0), 60))
        if path is None:
            return self._answer_error(404)
        return self._send_file_for(path, name, urllib.parse.parse_qs(raw_query))

    def _send_endless_text(self):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.end_headers()
        piece = b"[" + b" " * 65534 + b"\n"
        try:
            for _ in range(ENDLESS_LIMIT // len(piece)):
                self.wfile.write(piece)
        except OSError:
            pass

    @staticmethod
    def _mode_and_name(path):
        first, _, rest = path.partition("/")
        mode, _, only = first.partition("@")
        if not rest or mode.partition("=")[0] not in MODES:
            return "", path
        if only and os.path.basename(rest) != only:
            return "", rest
        return mode, rest

    def _send_headers(self, name, length):
        kind = TYPES.get(os.path.splitext(name)[1], "application/octet-stream")
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.flush()

    def _send_endless(self, name, body):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(name)[1],
                                                   "application/octet-stream"))
        self.send_header("Connection", "close")
        self.end_headers()
        piece = body * max(1, (1 << 20) // len(body))
        try:
            while True:
                self.wfile.write(piece)
        except OSError:
            return  # the client went away

    def _send_file(self, path, name):
        with open(path, "rb") as f:
            self._send_headers(name, os.fstat(f.fileno()).st_size)
            # Large files (the benchmarks' archives) go out without a copy in memory.
            self.connection.sendfile(f)

    def _send_file_for(self, path, name, query):
        latitudes = query.get("latitude", [""])[0].split(",")
        longitudes = query.get("longitude", [""])[0].split(",")
        if len(latitudes) < 2 or len(latitudes) != len(longitudes):
            return self._send_file(path, name)
        places = [f"{latitude},{longitude}" for latitude, longitude in zip(latitudes, longitudes)]
        for place in places:
            status = self._file(f"{name}.status/{place}")
            if status is not None:
                with open(status, "rb") as f:
                    number = int(f.read().strip())
                reason = "Minutely API request limit exceeded" if number == 429 else "Server error"
                body = json.dumps({"error": True, "reason": reason}).encode()
                return self._answer(number, "application/json", body)
        with open(path, "rb") as f:
            body = f.read()
        entries = []
        for place in places:
            own = self._file(f"{name}.places/{place}")
            if own is None:
                entries.append(body)
                continue
            with open(own, "rb") as f:
                entry = f.read()
            if entry:
                entries.append(entry)
        self._answer(200, "application/json", b"[" + b",".join(entries) + b"]")

    def _send_paced(self, body):
        for start in range(0, len(body), SLOW_PIECE):
            self.wfile.write(body[start : start + SLOW_PIECE])
            self.wfile.flush()
            time.sleep(SLOW_PAUSE)

    def _file(self, name):
        root = os.path.realpath(os.fsencode(self.server.root))
        path = os.path.realpath(os.path.join(root, urllib.parse.unquote_to_bytes(name)))
        if os.path.commonpath([root, path]) != root or path == root or not os.path.isfile(path):
            return None
        return path

    def _answer(self, status, kind, body):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _answer_error(self, status):
        self._answer(status, "text/plain", b"not found\n")

    def _redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _wait_for_close(self):
        """Holds the connection open, silent, until the client closes it."""
        self.close_connection = True
        while True:
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable:
                try:
                    if not self.connection.recv(4096):
                        return
                except OSError:
                    return


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def handle_error(self, request, client_address):
        pass  # a client that went away is no fault of the server


def main():
    args = sys.argv[1:]
    certificate = None
    if args[:1] == ["--tls"]:
        certificate, args = args[1], args[2:]
    root, log_path = args[0], args[1]
    lifetime = float(args[2]) if len(args) > 2 else 1800
    server = Server(("127.0.0.1", 0), Handler)
    if certificate is not None:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate)
        server.socket = context.wrap_socket(
            server.socket, server_side=True, do_handshake_on_connect=False
        )
    server.root = root
    server.log = Log(log_path)
    print(server.server_address[1], flush=True)

    def stop_when_stdin_closes():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    threading.Timer(lifetime, lambda: os._exit(0)).start()
    server.serve_forever(poll_interval=0.1)


if __name__ == "__main__":
    main()
