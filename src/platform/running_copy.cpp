// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/running_copy.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

#include "brisolt_version.h"
#include "platform/log.h"
#include "platform/startup_notice.h"

namespace platform {
namespace {

// The first copy answers within its start; a copy that hangs is not waited for longer.
constexpr int kAnswerWithinMs = 5000;

const QString kInterface = QStringLiteral("org.freedesktop.Application");

QString busName() {
    return QString::fromLatin1(brisolt::kAppId);
}

// "/io/github/brisolt/Brisolt" for "io.github.brisolt.Brisolt", as the interface asks.
QString objectPath() {
    return QLatin1Char('/') + busName().replace(QLatin1Char('.'), QLatin1Char('/'));
}

// org.freedesktop.Application: Activate shows the window; there are no files to open and no
// actions.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

  public:
    explicit ApplicationAdaptor(RunningCopy* copy) : QDBusAbstractAdaptor(copy), copy_(copy) {}

  public Q_SLOTS:
    void Activate(const QVariantMap& platform_data) {
        // On Wayland the compositor gives the focus only with the token of the start that asks.
        const QByteArray token =
            platform_data.value(QStringLiteral("activation-token")).toByteArray();
        if (!token.isEmpty()) {
            qputenv("XDG_ACTIVATION_TOKEN", token);
        }
        endStartupNotice(platform_data.value(QStringLiteral("desktop-startup-id")).toByteArray());
        QMetaObject::invokeMethod(
            copy_, [copy = copy_] { Q_EMIT copy->activated(); }, Qt::QueuedConnection);
    }
    void Open(const QStringList& uris, const QVariantMap& platform_data) {
        Q_UNUSED(uris);
        Activate(platform_data);
    }
    void ActivateAction(const QString& action_name, const QVariantList& parameter,
                        const QVariantMap& platform_data) {
        Q_UNUSED(action_name);
        Q_UNUSED(parameter);
        Q_UNUSED(platform_data);
    }

  private:
    RunningCopy* copy_;
};

// What the launcher gave this start, for the copy that shows its window instead.
QVariantMap platformData() {
    QVariantMap data;
    for (const auto& [key, variable] : {std::pair{"activation-token", "XDG_ACTIVATION_TOKEN"},
                                        std::pair{"desktop-startup-id", "DESKTOP_STARTUP_ID"}}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty()) {
            data.insert(QString::fromLatin1(key), QString::fromUtf8(value));
        }
    }
    return data;
}

}  // namespace

RunningCopy::RunningCopy() = default;

RunningCopy::~RunningCopy() = default;

std::unique_ptr<RunningCopy> RunningCopy::claim() {
    auto copy = std::make_unique<RunningCopy>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        qCInfo(lcPlatform) << "no session bus: another running copy can't be told from this one";
        return copy;
    }
    new ApplicationAdaptor(copy.get());
    // Ready to be asked before the name is taken: a start that finds the name finds the object.
    if (!bus.registerObject(objectPath(), copy.get(), QDBusConnection::ExportAdaptors)) {
        qCInfo(lcPlatform) << "the session bus refused the running copy's object";
        return copy;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed =
        bus.interface()->registerService(busName(), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!claimed.isValid() || claimed.value() == QDBusConnectionInterface::ServiceRegistered) {
        if (!claimed.isValid()) {
            qCInfo(lcPlatform) << "the running copy's name not taken:" << claimed.error().message();
        }
        return copy;
    }
    bus.unregisterObject(objectPath());
    QDBusMessage activate = QDBusMessage::createMethodCall(busName(), objectPath(), kInterface,
                                                           QStringLiteral("Activate"));
    activate << platformData();
    const QDBusMessage answer = bus.call(activate, QDBus::Block, kAnswerWithinMs);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        // It does not answer: this copy starts after all, rather than nothing at all.
        qCInfo(lcPlatform) << "the running copy did not answer:" << answer.errorMessage();
        return std::make_unique<RunningCopy>();
    }
    qCInfo(lcPlatform) << "another copy runs: its window is shown instead";
    return nullptr;
}

}  // namespace platform

#include "running_copy.moc"
