// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/forecast_render.h"

#include "support/forecast_service.h"

// Runs the render command of the built program as a child process, either left running for the
// caller or waited for and gathered into a RenderRun.
void startRender(QProcess& process, const QStringList& arguments) {
    process.start(ForecastService::program(), QStringList{QStringLiteral("render")} + arguments);
}

RenderRun runRender(const QStringList& arguments, int milliseconds) {
    QProcess process;
    startRender(process, arguments);
    RenderRun run;
    if (!process.waitForStarted(10000)) {
        run.errors = process.errorString();
        return run;
    }
    if (!process.waitForFinished(milliseconds)) {
        // A run past its wait leaves exitCode at -1, but what it wrote until then is still read
        // below.
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}
