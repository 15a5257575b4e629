// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Root ignores permission bits, so a test of a read-only file or folder means nothing as root.
// These run one test function of the current executable again as the unprivileged user 65534.

// True when this process is that re-run (or was never root), so permissions apply as they are.
bool permissionsApply();

// Runs testFunction of this executable as user 65534 on Qt's offscreen platform and returns its
// exit code (0 when it passed); its output goes to this process's output.
int runAsUnprivileged(const QString& testFunction);
