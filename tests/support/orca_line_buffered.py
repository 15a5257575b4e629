#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the installed Orca with its debug log written line by line, so that nothing is lost when
it is ended, and as an Orca of this session only. Each NAME=VALUE changes one of Orca's default
settings (a Python literal, e.g. enablePositionSpeaking=True).

    orca_line_buffered.py LOG [NAME=VALUE...]
"""

import ast
import builtins
import runpy
import sys

import orca.settings

LOG = sys.argv[1]
for setting in sys.argv[2:]:
    name, _, value = setting.partition("=")
    setattr(orca.settings, name, ast.literal_eval(value))
# run_path returns a copy of the launcher's globals; its functions see the originals.
launcher = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")["main"].__globals__


def line_buffered_open(name, mode="r", *args, **kwargs):
    if name == LOG and "w" in mode:
        return builtins.open(name, mode, buffering=1, encoding="utf-8", errors="replace")
    return builtins.open(name, mode, *args, **kwargs)


launcher["open"] = line_buffered_open
# Orca finds "other Orcas" by process name for the whole user, and --replace kills them: on a
# shared machine those belong to other sessions. This one keeps its own name and kills nothing.
launcher["otherOrcas"] = lambda: []
launcher["setProcessName"] = lambda name: False
sys.argv = ["orca", "--debug-file=" + LOG]
sys.exit(launcher["main"]())
