// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/forecast_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>

namespace {

// Runs a Python server as a child process for the object's life and reads back what it was asked.
// The constructor hands it a folder and a log path, then takes the port from the first line of its
// standard output; a port left at 0 marks a failed start, with the reason in error_. Files are
// served by copying them into the folder, and the queries read the log file from its beginning on
// each call.
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;

}  // namespace

ForecastServer::ForecastServer() : ForecastServer(QString()) {}

// Members are initialised in the order of the header, so served_ has to stay declared before
// folder_, and logDir_ before logPath_.
ForecastServer::ForecastServer(const QString& folder, const QString& certificate)
    : folder_(folder.isEmpty() ? served_.path() : folder),
      logPath_(logDir_.filePath(QStringLiteral("server.log"))),
      scheme_(certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https")) {
    if (folder_.isEmpty()) {
        error_ = QStringLiteral("no temporary folder to serve: ") + served_.errorString();
        return;
    }
    QStringList arguments{QStringLiteral(BRISOLT_TEST_SUPPORT_DIR "/forecast_server.py")};
    if (!certificate.isEmpty()) {
        arguments << QStringLiteral("--tls") << certificate;
    }
    arguments << folder_ << logPath_;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process_.waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("forecast_server.py did not start: ") + process_.errorString();
        return;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // One wait may bring only part of the line, hence the loop; it also ends when the child exits,
    // so a script that fails at once doesn't cost the whole timeout.
    while (!process_.canReadLine() && !deadline.hasExpired() &&
           process_.state() == QProcess::Running) {
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    bool ok = false;
    const uint port = process_.readLine().trimmed().toUInt(&ok);
    // The range check keeps the narrowing below exact: 65536 would turn into 0.
    if (!ok || port == 0 || port > 65535) {
        error_ = QStringLiteral("forecast_server.py printed no port");
        return;
    }
    port_ = static_cast<quint16>(port);
}

ForecastServer::~ForecastServer() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.closeWriteChannel();  // the server stops when its input closes
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
    }
}

std::string ForecastServer::url(const QString& path) const {
    // The path goes in last: the "%20" of an encoded path put in earlier could be taken for a
    // place marker by the next arg().
    return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme_).arg(port_).arg(path).toStdString();
}

QByteArray ForecastServer::playlistFor(const QString& path) const {
    return QByteArray::fromStdString(url(path)) + "\r\n";
}

bool ForecastServer::serve(const QString& name, const QString& source) const {
    const QString target = folder_ + QLatin1Char('/') + name;
    // QFile::copy() doesn't overwrite, so the old copy goes first. With an empty source, as a
    // failed forecastMp3() returns, the name is no longer served and the result is false.
    QFile::remove(target);
    return !source.isEmpty() && QFile::copy(source, target);
}

QList<ForecastServer::Event> ForecastServer::log() const {
    QList<Event> events;
    QFile file(logPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        return events;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n')) {
            break;  // a line still being written
        }
        // A line such as "12.5 request 3 GET /a.mp3" gives 12.5 s on the clock, kind "request",
        // connection 3 and detail "GET /a.mp3"; the detail is joined again because it may hold
        // spaces.
        const QStringList fields = QString::fromUtf8(line).trimmed().split(QLatin1Char(' '));
        if (fields.size() < 3) {
            continue;
        }
        const std::chrono::duration<double> seconds(fields[0].toDouble());
        events.append({Clock::time_point(std::chrono::duration_cast<Clock::duration>(seconds)),
                       fields[1], fields[2].toInt(), fields.mid(3).join(QLatin1Char(' '))});
    }
    return events;
}

QList<ForecastServer::Event> ForecastServer::connectionOf(const QString& path) const {
    const QList<Event> all = log();
    // Connections count from 1, so 0 can stand for none found. The first request that matches
    // picks the connection; a second pass is needed because its "open" event comes before that
    // request.
    int connection = 0;
    for (const Event& event : all) {
        if (event.kind == QLatin1String("request") &&
            event.detail == QStringLiteral("GET /") + path) {
            connection = event.connection;
            break;
        }
    }
    QList<Event> events;
    for (const Event& event : all) {
        if (connection != 0 && event.connection == connection) {
            events.append(event);
        }
    }
    return events;
}

int ForecastServer::lastConnection() const {
    int last = 0;
    for (const Event& event : log()) {
        last = std::max(last, event.connection);
    }
    return last;
}

QStringList ForecastServer::requestsAfter(int connection, int* newMark) const {
    QStringList paths;
    int last = connection;
    for (const Event& event : log()) {
        // Events of any kind move the mark, and it can't fall below the one given: with mark 2 and
        // requests on connections 2, 3 and 5, the paths of 3 and 5 are returned and the new mark
        // is 5.
        last = std::max(last, event.connection);
        if (event.kind == QLatin1String("request") && event.connection > connection) {
            paths << event.detail.mid(4);  // after "GET "
        }
    }
    if (newMark != nullptr) {
        *newMark = last;
    }
    return paths;
}
