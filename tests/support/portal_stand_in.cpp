// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/portal_stand_in.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;

}  // namespace

PortalStandIn::PortalStandIn(const QStringList& options) {
    // The script's error output goes straight to the test's own; its standard output stays here,
    // to be read as events.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(
        QStringLiteral("/usr/bin/python3"),
        QStringList{QStringLiteral(BRISOLT_TEST_SUPPORT_DIR "/portal_stand_in.py")} + options);
    if (!process_.waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("portal_stand_in.py did not start: ") + process_.errorString();
        return;
    }
    // A fresh allowance after the start itself, so the constructor can take up to twice
    // kStartTimeoutMs.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // Each turn reads what has come, then sleeps until more output or the deadline. A script that
    // exits early ends the loop at once.
    while (events(QStringLiteral("ready")).isEmpty() && !deadline.hasExpired() &&
           process_.state() == QProcess::Running) {
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    // Asked once more, because the event may have come in the very last wait.
    running_ = !events(QStringLiteral("ready")).isEmpty();
    if (!running_) {
        error_ = QStringLiteral("portal_stand_in.py did not take the portal's name");
    }
}

PortalStandIn::~PortalStandIn() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.closeWriteChannel();  // it ends when its input closes
    // Closing the input is the polite request; a script still running after 3 s is killed, and the
    // second wait lets it end before process_ is destroyed.
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
    }
}

QList<QJsonObject> PortalStandIn::events(const QString& kind) {
    // Takes in new output first, so the result is current even if the test never ran an event
    // loop.
    readEvents();
    QList<QJsonObject> found;
    for (const QJsonObject& event : events_) {
        if (kind.isEmpty() || event.value(QStringLiteral("event")).toString() == kind) {
            found.append(event);
        }
    }
    return found;
}

void PortalStandIn::order(const QString& line) {
    // The newline ends the order. The wait covers only the writing, not the script's acting on it:
    // look for the effect in events().
    process_.write(line.toUtf8() + '\n');
    process_.waitForBytesWritten(kStopTimeoutMs);
}

void PortalStandIn::readEvents() {
    // Also what came while no event loop ran.
    process_.waitForReadyRead(0);
    // Only whole lines are taken; a half-written one stays buffered for the next call. A line that
    // isn't a JSON object is dropped.
    while (process_.canReadLine()) {
        const QJsonDocument line = QJsonDocument::fromJson(process_.readLine());
        if (line.isObject()) {
            events_.append(line.object());
        }
    }
}
