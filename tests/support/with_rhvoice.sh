#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# with_rhvoice.sh FOLDER PROGRAM [ARGUMENTS...]
#
# Runs PROGRAM with the RHVoice that the test fixture rhvoice_fetch left in FOLDER (its root: the
# packages unpacked by scripts/fetch-rhvoice): BRISOLT_RHVOICE_ROOT names that root, and the
# library is on LD_LIBRARY_PATH for PROGRAM and what it starts. Where there is none, PROGRAM runs
# with BRISOLT_RHVOICE_SKIP holding why, and its RHVoice cases skip with that reason.
set -eu

folder=$1
shift
if [ -s "$folder/root" ]; then
    root=$(cat "$folder/root")
    LD_LIBRARY_PATH="$root/usr/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    export LD_LIBRARY_PATH BRISOLT_RHVOICE_ROOT="$root"
    exec "$@"
fi
reason="RHVoice was not fetched: $(cat "$folder/reason" 2>/dev/null || echo "the fixture rhvoice_fetch did not run")"
BRISOLT_RHVOICE_SKIP="$reason" exec "$@"
