// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <functional>

namespace platform {

// The desktop portal on the session bus.
constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// One call of a portal method that answers later through a Request object. The answer is
// listened for on the path the portal will use before the call goes out, so that it can't be
// missed. The request deletes itself once it is done.
class PortalRequest final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalRequest)

  public:
    // why is empty when the portal answered with success.
    using Done = std::function<void(const QString& why, const QVariantMap& results)>;

    // The last argument is the method's options, to which the request's token is added. done
    // is called once: with the portal's answer, or with why none came within timeout.
    PortalRequest(QDBusConnection bus, const QString& interface, const QString& method,
                  QVariantList arguments, std::chrono::milliseconds timeout, Done done,
                  QObject* parent);
    ~PortalRequest() override;

  private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results);

  private:
    void listen(const QString& path);
    void unlisten();
    void finish(const QString& why, const QVariantMap& results);

    QDBusConnection bus_;
    Done done_;
    QString path_;
    QTimer timer_;
};

}  // namespace platform
