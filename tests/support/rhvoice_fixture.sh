#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# rhvoice_fixture.sh FOLDER FETCH
#
# The test fixture rhvoice_fetch: runs FETCH (scripts/fetch-rhvoice) and leaves in FOLDER either
# root, the folder it unpacked RHVoice into, or reason, why it could not. It passes either way,
# with the outcome printed, so that the tests that need RHVoice run and skip with that reason.
set -u

folder=$1
fetch=$2
mkdir -p "$folder"
rm -f "$folder/root" "$folder/reason"
if root=$("$fetch" 2>"$folder/reason.new"); then
    echo "$root" >"$folder/root"
    echo "RHVoice for the tests: $root"
else
    mv "$folder/reason.new" "$folder/reason"
    echo "RHVoice cases will skip: $(cat "$folder/reason")"
fi
rm -f "$folder/reason.new"
exit 0
