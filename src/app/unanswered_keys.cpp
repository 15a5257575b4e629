// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/unanswered_keys.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QtGlobal>
#include <atomic>

#include "app/log.h"

namespace {

// The held keys are posted at once after the time-out is logged; a key posted later than this
// came through the bridge's ordinary answer.
constexpr qint64 kHandedOverWithinMs = 250;

QtMessageHandler previousHandler = nullptr;
QElapsedTimer sinceStart;
std::atomic<qint64> timedOutAt{-1};

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QSpiApplication::keyEventError"))) {
        timedOutAt = sinceStart.elapsed();
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

}  // namespace

void watchUnansweredKeys() {
    static const bool installed = [] {
        sinceStart.start();
        previousHandler = qInstallMessageHandler(onMessage);
        return true;
    }();
    Q_UNUSED(installed);
}

bool isUnansweredKey(const QKeyEvent* event) {
    const qint64 at = timedOutAt.load();
    // A key straight from the window system is spontaneous; the bridge posts the ones it held.
    if (event->spontaneous() || at < 0 || !sinceStart.isValid()) {
        return false;
    }
    const bool unanswered = sinceStart.elapsed() - at <= kHandedOverWithinMs;
    if (unanswered) {
        qCInfo(lcApp) << "key" << event->key()
                      << "left alone: the screen reader did not answer for it in time";
    }
    return unanswered;
}
