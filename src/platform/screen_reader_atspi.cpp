// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>
#include <optional>
#include <string>

#include "platform/log.h"
#include "platform/orca_pace.h"
#include "platform/screen_reader.h"
#include "settings/regular_file.h"

namespace platform {
namespace {

const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRegistryPath = QStringLiteral("/org/a11y/atspi/registry");
// A registry busy with a reader's key (it waits for the reader's answer to each one) answers
// late: only the first question, with nothing known yet, is waited for, and that for this long.
constexpr int kCallTimeoutMs = 250;
// Orca's settings file is a few tens of KB.
constexpr std::size_t kMostSettings = std::size_t{4} * 1024 * 1024;

// Whether the registry's answer names any keystroke listener; nothing when it does not answer.
std::optional<bool> anyListener(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(lcPlatform) << "keystroke listeners not known:" << reply.errorMessage();
        return std::nullopt;
    }
    const auto listeners = reply.arguments().constFirst().value<QDBusArgument>();
    listeners.beginArray();
    const bool any = !listeners.atEnd();
    listeners.endArray();
    return any;
}

// A screen reader registers a keystroke listener with the registry's device event controller,
// to echo keys and take its own; the registry drops it the moment the reader leaves the bus. The
// bus's flags (org.a11y.Status IsEnabled, ScreenReaderEnabled) stay set after Orca has ended, so
// they only tell whether to look. The answer is kept and asked again, without waiting, at each
// question and whenever a client of the bus starts or stops listening for events.
class AtspiScreenReader final : public QObject, public ScreenReader {
    Q_OBJECT

  public:
    bool isRunning() override {
        if (!QAccessible::isActive() || !connect()) {
            return false;
        }
        // A registry that can't say: a reader is assumed while the bridge is on.
        if (!asked_) {
            asked_ = true;
            running_ = anyListener(bus_->call(listenersCall(), QDBus::Block, kCallTimeoutMs))
                           .value_or(true);
        } else {
            refresh();
        }
        return running_;
    }

    // Read from Orca's settings again whenever the file has changed.
    double pace() override {
        const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/orca/user-settings.conf");
        const QDateTime changed = QFileInfo(file).lastModified();
        if (changed != settingsChanged_) {
            settingsChanged_ = changed;
            std::string settings;
            pace_ = settings::readRegularFile(file.toStdString(), kMostSettings, settings)
                        ? orcaPace(QByteArray::fromStdString(settings))
                        : 1;
            qCInfo(lcPlatform) << "screen reader's pace:" << pace_;
        }
        return pace_;
    }

  private Q_SLOTS:
    void refresh() {
        if (asking_) {
            return;
        }
        asking_ = true;
        auto* watcher =
            new QDBusPendingCallWatcher(bus_->asyncCall(listenersCall(), kCallTimeoutMs), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [this](QDBusPendingCallWatcher* answered) {
                             asking_ = false;
                             if (const auto any = anyListener(answered->reply())) {
                                 running_ = *any;
                             }
                             answered->deleteLater();
                         });
    }

  private:
    static QDBusMessage listenersCall() {
        return QDBusMessage::createMethodCall(
            kRegistry, kRegistryPath + QStringLiteral("/deviceeventcontroller"),
            QStringLiteral("org.a11y.atspi.DeviceEventController"),
            QStringLiteral("GetKeystrokeListeners"));
    }

    // The accessibility bus, reached once; false, logged, when it can't be.
    bool connect() {
        if (bus_) {
            return bus_->isConnected();
        }
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, kCallTimeoutMs);
        const QString address =
            reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("brisolt-screen-reader")));
        if (!bus_->isConnected()) {
            qCInfo(lcPlatform) << "no accessibility bus:" << bus_->lastError().message();
            return false;
        }
        for (const QString& signal : {QStringLiteral("EventListenerRegistered"),
                                      QStringLiteral("EventListenerDeregistered")}) {
            bus_->connect(kRegistry, kRegistryPath, kRegistry, signal, this, SLOT(refresh()));
        }
        return true;
    }

    std::unique_ptr<QDBusConnection> bus_;
    bool asked_ = false;
    bool running_ = false;
    bool asking_ = false;
    QDateTime settingsChanged_;
    double pace_ = 1;
};

}  // namespace

std::unique_ptr<ScreenReader> createScreenReader() {
    return std::make_unique<AtspiScreenReader>();
}

}  // namespace platform

#include "screen_reader_atspi.moc"
