// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop_tools.h"

#include "brisolt_version.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

constexpr int kToolTimeoutMs = 15000;

}  // namespace

QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // False on a timeout and also when the program could not start. After a timeout the tool is
    // killed and reaped, and what it had printed until then is still returned.
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString runToolAnswering(const QString& program, const QStringList& arguments) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start emits no finished signal, so errors have to end the loop too.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kToolTimeoutMs, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    // Still running here means that the timer ended the loop, or an error that did not stop the
    // process.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString visibleWindow(const QString& title) {
    // The name is matched as a regular expression; the anchors keep a title such as "List" from
    // matching "List 2".
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
}

QString focusedWindow() {
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
}

QString mainWindowTitle() {
    return QString::fromUtf8(brisolt::kVersionText);
}
