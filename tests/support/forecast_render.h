// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// "brisolt-forecasts render" of this build, run to its end for a test or a benchmark.
struct RenderRun {
    int exitCode = -1;  // -1 when it did not start or end within the wait, or ended by a signal
    QString output;     // its standard output: the summary
    QString errors;     // its standard error
};

// Runs the render with these arguments (after "render"), waits for it at most milliseconds.
RenderRun runRender(const QStringList& arguments, int milliseconds = 300000);

// The same, started and left running, its output read once it ends.
void startRender(QProcess& process, const QStringList& arguments);
