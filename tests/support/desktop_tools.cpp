#include "support/desktop_tools.h"

#include "brisolt_version.h"

#include <QProcess>

QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString visibleWindow(const QString& title) {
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
