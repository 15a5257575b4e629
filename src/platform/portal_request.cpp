// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/portal_request.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {
namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The path element of our own bus name in the portal's object paths: ":1.42" gives "1_42".
QString senderElement(const QDBusConnection& bus) {
    // The unique name the bus gave this connection. The portal builds request paths from it,
    // without the colon and with dots replaced, as dots aren't allowed in object paths.
    QString name = bus.baseService();
    if (name.startsWith(QLatin1Char(':'))) {
        name.remove(0, 1);
    }
    return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

}  // namespace

PortalRequest::PortalRequest(QDBusConnection bus, const QString& interface, const QString& method,
                             QVariantList arguments, std::chrono::milliseconds timeout, Done done,
                             QObject* parent)
    : QObject(parent), bus_(std::move(bus)), done_(std::move(done)) {
    // Shared by all requests of the process, so that two running at once get different tokens and
    // thus different paths.
    static int lastToken = 0;
    const QString token = QStringLiteral("brisolt%1").arg(++lastToken);
    // arguments must not be empty. The map is a copy, so it has to be written back after the token
    // is added.
    QVariantMap options = arguments.last().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.last() = options;
    // For the sender ":1.42" and the first token this is
    // /org/freedesktop/portal/desktop/request/1_42/brisolt1.
    listen(QStringLiteral("%1/request/%2/%3")
               .arg(QLatin1String(kPortalPath), senderElement(bus_), token));

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this, timeout] {
        // Closing the request also takes away a dialog that may still wait for the user.
        bus_.send(QDBusMessage::createMethodCall(QLatin1String(kPortalService), path_,
                                                 kRequestInterface, QStringLiteral("Close")));
        finish(QStringLiteral("the desktop portal gave no answer within %1 s")
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()),
               {});
    });
    timer_.start(timeout);

    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kPortalService), QLatin1String(kPortalPath), interface, method);
    call.setArguments(arguments);
    // This reply only carries the request's path or an error; the result itself comes later
    // through onResponse().
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            finish(QStringLiteral("the desktop portal refused %1: %2")
                       .arg(method, reply.error().message()),
                   {});
        } else if (reply.value().path() != path_) {
            // A portal older than handle_token answers on a path of its own choosing.
            listen(reply.value().path());
        }
    });
}

PortalRequest::~PortalRequest() {
    unlisten();
}

// Code 0 is success, 1 means the user cancelled, and other values mean that it ended some other
// way.
void PortalRequest::onResponse(uint response, const QVariantMap& results) {
    if (response == 0) {
        finish({}, results);
    } else if (response == 1) {
        finish(QStringLiteral("the user declined"), results);
    } else {
        finish(QStringLiteral("the desktop portal ended the request"), results);
    }
}

// Drops the old path first, so that one subscription at most is active and path_ always names it.
void PortalRequest::listen(const QString& path) {
    unlisten();
    path_ = path;
    bus_.connect(QLatin1String(kPortalService), path_, kRequestInterface,
                 QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::unlisten() {
    if (!path_.isEmpty()) {
        bus_.disconnect(QLatin1String(kPortalService), path_, kRequestInterface,
                        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    }
}

void PortalRequest::finish(const QString& why, const QVariantMap& results) {
    // An answer, an error and the timeout can each end the request; an empty done_ shows that one
    // already has.
    if (!done_) {
        return;
    }
    timer_.stop();
    unlisten();
    // Keeps the destructor from disconnecting a second time.
    path_.clear();
    // Moved to a local and cleared before the call, so that a finish() reached from within the
    // callback returns at once.
    const Done done = std::move(done_);
    done_ = nullptr;
    // Deletion waits for the event loop, so the object still exists while the callback runs.
    deleteLater();
    done(why, results);
}

}  // namespace platform
