#!/usr/bin/python3
"""The demo's weather server on 127.0.0.1, in Open-Meteo's format: answers forecast requests
(GET /v1/forecast?latitude=..&longitude=..) with one recorded answer, its dates moved so that its
first day is the asked place's today, and its place the one asked for.

    weather_server.py ANSWER.json [--delay SECONDS] [--log FILE]

The place's offset from UTC is taken from its longitude (15 degrees an hour), as a recording of
one place has no time zone for another. Prints its port on its first line of output; stops when
its standard input closes. With --log, one line per request: "GET /v1/forecast?...".
"""

import datetime
import http.server
import json
import sys
import threading
import time
import urllib.parse


def main():
    args = sys.argv[1:]
    delay = 0.0
    log_path = None
    answer_path = None
    while args:
        arg = args.pop(0)
        if arg == "--delay":
            delay = float(args.pop(0))
        elif arg == "--log":
            log_path = args.pop(0)
        else:
            answer_path = arg
    if answer_path is None:
        sys.exit("usage: weather_server.py ANSWER.json [--delay SECONDS] [--log FILE]")
    with open(answer_path, encoding="utf-8") as f:
        recorded = json.load(f)
    log = open(log_path, "a", encoding="utf-8", buffering=1) if log_path else None
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            if log:
                with lock:
                    log.write("GET " + self.path + "\n")
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            try:
                latitude = float(query["latitude"][0])
                longitude = float(query["longitude"][0])
            except (KeyError, ValueError):
                latitude = longitude = None
            if url.path != "/v1/forecast" or latitude is None:
                body = b'{"error":true,"reason":"latitude and longitude are required"}'
                self.answer(400, body)
                return
            offset = round(longitude / 15) * 3600
            today = (datetime.datetime.now(datetime.timezone.utc)
                     + datetime.timedelta(seconds=offset)).date()
            answer = json.loads(json.dumps(recorded))
            answer["latitude"], answer["longitude"] = latitude, longitude
            answer["utc_offset_seconds"] = offset
            answer["timezone"] = answer["timezone_abbreviation"] = "GMT%+d" % (offset // 3600)
            days = len(answer["daily"]["time"])
            answer["daily"]["time"] = [(today + datetime.timedelta(days=i)).isoformat()
                                       for i in range(days)]
            if delay:
                time.sleep(delay)
            self.answer(200, json.dumps(answer, ensure_ascii=False).encode("utf-8"))

        def answer(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
