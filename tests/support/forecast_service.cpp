// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/forecast_service.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

// Runs the forecast service as a child process in temporary folders and reads back what it did.
// start() ends an earlier run, lets the system pick the port and takes it from the address on
// standard output, so url() is of use only after a start that worked. Standard error goes to
// service.log, where logged() finds the line of a request for composedText() and loggedDays().
ForecastService::ForecastService() {
    QDir().mkpath(cacheHome());
    QDir().mkpath(configHome() + QStringLiteral("/brisolt"));
}

// Lets the service end by SIGTERM while its folders still exist; the destructor of QProcess alone
// would kill it.
ForecastService::~ForecastService() {
    stop();
}

QString ForecastService::program() {
    return QStringLiteral(BRISOLT_BINARY_DIR "/brisolt-forecasts");
}

QString ForecastService::settingsFile() const {
    return configHome() + QStringLiteral("/brisolt/forecasts.ini");
}

QProcessEnvironment ForecastService::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    // Read at each start, so setLogRules() has no effect on a service already running. logged()
    // needs the service's info lines that the default rules turn on.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), logRules_);
    return environment;
}

bool ForecastService::start(const QStringList& arguments) {
    stop();
    // Cleared first, so that a start that fails does not leave the port of the run before.
    port_ = 0;
    process_.setProcessEnvironment(environment());
    // Appended, so the log outlives a restart, and the counts of logged() run on over all starts
    // of this object.
    process_.setStandardErrorFile(folders_.filePath(QStringLiteral("service.log")),
                                  QIODevice::Append);
    process_.start(program(),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("brisolt-forecasts did not start: ") + process_.errorString();
        return false;
    }
    QByteArray output;
    const QDeadlineTimer deadline(15000);
    // The address may come in pieces, so output is gathered up to a line end. The short waits let
    // the loop notice the deadline or the end of the process.
    while (!output.contains('\n') && !deadline.hasExpired() &&
           process_.state() == QProcess::Running) {
        process_.waitForReadyRead(200);
        output += process_.readAllStandardOutput();
    }
    const auto match = QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/"))
                           .match(QString::fromUtf8(output));
    // A service that runs but gave no address is left running here; the next start() or the
    // destructor stops it.
    if (!match.hasMatch()) {
        error_ = QStringLiteral("brisolt-forecasts gave no address: ") + QString::fromUtf8(output) +
                 log();
        return false;
    }
    port_ = match.captured(1).toUShort();
    return true;
}

bool ForecastService::waitForExit(int milliseconds) {
    // waitForFinished() returns false for a process that has already ended, so its result is
    // judged here.
    if (process_.state() == QProcess::NotRunning) {
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    return process_.waitForFinished(milliseconds) &&
           process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

bool ForecastService::stop(int within) {
    if (process_.state() == QProcess::NotRunning) {
        return true;
    }
    process_.terminate();
    if (waitForExit(within)) {
        return true;
    }
    // Also reached when the service ended in time but with another status or by a signal; then
    // there is nothing left to kill.
    process_.kill();
    process_.waitForFinished(5000);
    return false;
}

QString ForecastService::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_) + path;
}

QString ForecastService::log() const {
    QFile file(folders_.filePath(QStringLiteral("service.log")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Reads the whole log again every 50 ms for up to 5 s, since the line may be written after the
// test has its answer. part picks the capture: for a line ending in "days 1-2: TEXT", 1 gives
// "1-2" and 2 gives "TEXT". The path is escaped because its dots would match any character.
QString ForecastService::logged(const QString& path, int count, int part) const {
    const QRegularExpression line(QStringLiteral("^brisolt\\.service: GET ") +
                                      QRegularExpression::escape(path) +
                                      QStringLiteral(": days (\\d+-\\d+): (.*)$"),
                                  QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(5000);
    do {
        int seen = 0;
        auto matches = line.globalMatch(log());
        while (matches.hasNext()) {
            const auto match = matches.next();
            if (++seen == count) {
                return match.captured(part);
            }
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return {};
}

QString ForecastService::composedText(const QString& path, int count) const {
    return logged(path, count, 2);
}

QString ForecastService::loggedDays(const QString& path, int count) const {
    return logged(path, count, 1);
}
