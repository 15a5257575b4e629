// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// What /proc tells about processes, for tests and benchmarks that watch a program's children.

// The fields of /proc/PID/stat after its "(name)", which may hold blanks: the state first, then
// the parent's pid; empty when the process is gone.
QList<QByteArray> statFields(qint64 pid);

// The processes whose parent is pid.
QList<qint64> childrenOf(qint64 pid);
