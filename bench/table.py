#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the rows that the benchmarks wrote (one per line, tab-separated: what, ours,
reference, ratio, target, our peak RSS, verdict) as one table.

    table.py ROWS_FILE BENCHMARK_NAMES

Rows that no benchmark of this build can give are listed as such, so that every target of the
table stays in sight."""

import sys

HEADERS = ["what", "ours", "reference", "ratio", "target", "our peak RSS", "verdict"]
# Rows of benchmarks that were not named this time, listed so that their targets stay in sight.
NOT_NAMED = {
    "bench_download": "update download, 200 MB, on disk and on tmpfs",
}
# Those that run only when named, for the minutes they take.
ON_REQUEST = {
    "bench_long_run": "long run, 2000 random commands: resident memory slope after 200",
    "bench_render": "world catalogue rendered; second render; first sound through nginx",
}


def main():
    rows = []
    with open(sys.argv[1], encoding="utf-8") as table:
        for line in table:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == len(HEADERS):
                rows.append(fields)
    names = sys.argv[2].split()
    for name, what in NOT_NAMED.items():
        if name not in names:
            rows.append([what, "-", "-", "-", "-", "-", f"not run: scripts/bench {name}"])
    for name, what in ON_REQUEST.items():
        if name not in names:
            rows.append([what, "-", "-", "-", "-", "-", f"not run: scripts/bench {name}"])
    widths = [max(len(r[i]) for r in rows + [HEADERS]) for i in range(len(HEADERS))]
    def show(fields):
        print(" | ".join(f.ljust(w) for f, w in zip(fields, widths)).rstrip())
    show(HEADERS)
    show(["-" * w for w in widths])
    for row in rows:
        show(row)
    misses = sum(1 for r in rows if r[6].startswith("MISS"))
    print(f"\n{len(rows)} rows, {misses} missed")


if __name__ == "__main__":
    main()
