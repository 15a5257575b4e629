// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

#include "platform/hotkeys.h"
#include "platform/log.h"
#include "platform/portal_request.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

const QString kService = QLatin1String(kPortalService);
const QString kPath = QLatin1String(kPortalPath);
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// Creating a session asks nobody; binding may show the user a dialog.
constexpr std::chrono::milliseconds kCreateTimeout = 5s;
constexpr std::chrono::milliseconds kBindTimeout = 30s;
constexpr int kVersionTimeoutMs = 5000;  // includes starting the portal on demand
// A portal that keeps closing our session is not followed without end.
constexpr int kMaxRecreations = 10;
// KDE Plasma files the shortcuts of a program without an application id under the session's
// token, so it stays the same from run to run and the user's own triggers are kept.
const QString kSessionToken = QStringLiteral("brisolt");

// One element of the portal's a(sa{sv}) lists of shortcuts.
struct Shortcut {
    QString id;
    QVariantMap properties;
};
using Shortcuts = QList<Shortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// The trigger as the portal's shortcuts notation writes it: "ALT+SHIFT+F3".
QString preferredTrigger(Qt::KeyboardModifiers modifiers, Qt::Key key) {
    QString name;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    } else if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        name = QChar(static_cast<char16_t>(key)).toLower();
    } else {
        return {};
    }
    QString trigger;
    const std::pair<Qt::KeyboardModifier, const char*> names[] = {
        {Qt::ControlModifier, "CTRL+"},
        {Qt::AltModifier, "ALT+"},
        {Qt::ShiftModifier, "SHIFT+"},
        {Qt::MetaModifier, "LOGO+"},
    };
    for (const auto& [modifier, text] : names) {
        if (modifiers.testFlag(modifier)) {
            trigger += QLatin1String(text);
        }
    }
    return trigger + name;
}

Shortcuts shortcutsIn(const QVariantMap& results) {
    const QVariant list = results.value(QStringLiteral("shortcuts"));
    return list.isValid() ? qdbus_cast<Shortcuts>(list) : Shortcuts{};
}

// Shortcuts bound in a session of the desktop portal's GlobalShortcuts interface (version 1).
// The portal binds the whole set in one go, so announce() binds and registerHotKey() reports
// what came of it.
class PortalHotKeys final : public HotKeys {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalHotKeys)

  public:
    explicit PortalHotKeys(QDBusConnection bus)
        : bus_(std::move(bus)),
          portalWatcher_(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<Shortcuts>();
        bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                     SLOT(onActivated(QDBusObjectPath, QString)));
        bus_.connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
                     SLOT(onShortcutsChanged(QDBusMessage)));
        connect(&portalWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString& before, const QString& now) {
                    onPortalOwnerChanged(before, now);
                });
    }

    ~PortalHotKeys() override { closeSession(); }

    void announce(const QList<Combination>& combinations) override {
        combinations_ = combinations;
        std::set<int> all;
        for (const Combination& combination : combinations_) {
            all.insert(combination.id);
        }
        bind(all);
        if (binding_) {
            // The window registers one combination after the other and tells at once which
            // failed; every step of the bind gives up on its own time-out.
            QEventLoop loop;
            onSettled_ = [&loop] { loop.quit(); };
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            onSettled_ = nullptr;
        }
    }

    bool registerHotKey(int id, Qt::KeyboardModifiers, Qt::Key) override {
        if (find(id) == nullptr) {
            setErrorString(QStringLiteral("the desktop portal binds only announced combinations"));
            return false;
        }
        if (bound_.count(id) == 0) {
            setErrorString(reason_.isEmpty()
                               ? QStringLiteral("the desktop portal did not bind the combination")
                               : reason_);
            return false;
        }
        registered_.insert(id);
        return true;
    }

    // The portal unbinds nothing on its own; the session ends with the last combination.
    void unregisterHotKey(int id) override {
        if (registered_.erase(id) != 0 && registered_.empty()) {
            closeSession();
        }
    }

  private Q_SLOTS:
    void onActivated(const QDBusObjectPath& session, const QString& shortcut) {
        if (session.path() != session_) {
            return;
        }
        for (const Combination& combination : combinations_) {
            if (combination.name == shortcut && registered_.count(combination.id) != 0) {
                QMetaObject::invokeMethod(
                    this, [this, id = combination.id] { Q_EMIT activated(id); },
                    Qt::QueuedConnection);
                return;
            }
        }
    }

    void onSessionClosed() {
        qCInfo(lcPlatform) << "the desktop portal closed the shortcuts session" << session_;
        forgetSession();
        recreate();
    }

    void onShortcutsChanged(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() < 2 || arguments.first().value<QDBusObjectPath>().path() != session_) {
            return;
        }
        for (const Shortcut& shortcut : qdbus_cast<Shortcuts>(arguments.at(1))) {
            qCInfo(lcPlatform)
                << "the desktop now triggers" << shortcut.id << "with"
                << shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        }
    }

  private:
    const Combination* find(int id) const {
        for (const Combination& combination : combinations_) {
            if (combination.id == id) {
                return &combination;
            }
        }
        return nullptr;
    }

    Shortcuts shortcutsFor(const std::set<int>& ids) const {
        Shortcuts shortcuts;
        for (const Combination& combination : combinations_) {
            if (ids.count(combination.id) == 0) {
                continue;
            }
            QVariantMap properties{{QStringLiteral("description"), combination.description}};
            const QString trigger = preferredTrigger(combination.modifiers, combination.key);
            if (!trigger.isEmpty()) {
                properties.insert(QStringLiteral("preferred_trigger"), trigger);
            }
            shortcuts.append({combination.name, properties});
        }
        return shortcuts;
    }

    // A session, then the shortcuts bound in it. Each answer that comes after a newer attempt
    // began is ignored.
    void bind(const std::set<int>& ids) {
        const int attempt = ++attempt_;
        binding_ = true;
        const Shortcuts wanted = shortcutsFor(ids);
        // KDE Plasma 5.27 binds the shortcuts given here, and on BindShortcuts only opens its
        // settings; other portals ignore the option.
        const QVariantMap options{{QStringLiteral("session_handle_token"), kSessionToken},
                                  {QStringLiteral("shortcuts"), QVariant::fromValue(wanted)}};
        new PortalRequest(
            bus_, kInterface, QStringLiteral("CreateSession"), {options}, kCreateTimeout,
            [this, attempt, wanted, ids](const QString& why, const QVariantMap& results) {
                if (attempt != attempt_) {
                    return;
                }
                const QVariant handle = results.value(QStringLiteral("session_handle"));
                // Documented as a string by mistake; an object path is accepted as well.
                const QString session = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                                            ? handle.value<QDBusObjectPath>().path()
                                            : handle.toString();
                if (!why.isEmpty() || session.isEmpty()) {
                    settle(why.isEmpty() ? QStringLiteral("the desktop portal gave no session")
                                         : why);
                    return;
                }
                useSession(session);
                const Shortcuts already = shortcutsIn(results);
                if (coversAll(already, ids)) {
                    take(already, true);
                    settle({});
                    return;
                }
                new PortalRequest(
                    bus_, kInterface, QStringLiteral("BindShortcuts"),
                    {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(wanted),
                     QString(), QVariantMap()},
                    kBindTimeout,
                    [this, attempt](const QString& why, const QVariantMap& results) {
                        if (attempt != attempt_) {
                            return;
                        }
                        if (why.isEmpty()) {
                            take(shortcutsIn(results), false);
                        }
                        settle(why);
                    },
                    this);
            },
            this);
    }

    bool coversAll(const Shortcuts& shortcuts, const std::set<int>& ids) const {
        for (const int id : ids) {
            const Combination* combination = find(id);
            const bool listed = std::any_of(
                shortcuts.begin(), shortcuts.end(),
                [&](const Shortcut& shortcut) { return shortcut.id == combination->name; });
            if (!listed) {
                return false;
            }
        }
        return !ids.empty();
    }

    // The shortcuts that the portal lists as bound. A list that also names shortcuts without a
    // key (as at the creation of a session) counts only those with a trigger.
    void take(const Shortcuts& shortcuts, bool needTrigger) {
        bound_.clear();
        for (const Shortcut& shortcut : shortcuts) {
            const QString trigger =
                shortcut.properties.value(QStringLiteral("trigger_description")).toString();
            for (const Combination& combination : combinations_) {
                if (combination.name != shortcut.id) {
                    continue;
                }
                if (needTrigger && trigger.isEmpty()) {
                    qCInfo(lcPlatform) << "the desktop gave" << shortcut.id << "no trigger";
                } else {
                    qCInfo(lcPlatform)
                        << "the desktop triggers" << shortcut.id << "with" << trigger;
                    bound_.insert(combination.id);
                }
            }
        }
    }

    void settle(const QString& why) {
        binding_ = false;
        reason_ = why;
        if (!why.isEmpty()) {
            qCInfo(lcPlatform) << "no shortcuts through the desktop portal:" << why;
        }
        if (onSettled_) {
            onSettled_();
        }
    }

    void useSession(const QString& session) {
        forgetSession();
        session_ = session;
        bus_.connect(kService, session_, kSessionInterface, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed()));
    }

    void forgetSession() {
        if (!session_.isEmpty()) {
            bus_.disconnect(kService, session_, kSessionInterface, QStringLiteral("Closed"), this,
                            SLOT(onSessionClosed()));
        }
        session_.clear();
        bound_.clear();
    }

    void closeSession() {
        if (!session_.isEmpty()) {
            bus_.send(QDBusMessage::createMethodCall(kService, session_, kSessionInterface,
                                                     QStringLiteral("Close")));
        }
        forgetSession();
        ++attempt_;
        binding_ = false;
    }

    // The combinations that the window holds are bound again in a new session.
    void recreate() {
        if (registered_.empty()) {
            return;
        }
        if (recreations_ >= kMaxRecreations) {
            qCInfo(lcPlatform) << "the desktop portal keeps closing the shortcuts session;"
                                  " no further attempt";
            return;
        }
        ++recreations_;
        bind(registered_);
    }

    // A portal that was restarted knows nothing of our session.
    void onPortalOwnerChanged(const QString& before, const QString& now) {
        if (!before.isEmpty()) {
            forgetSession();
        }
        if (!now.isEmpty()) {
            qCInfo(lcPlatform) << "the desktop portal came back";
            recreate();
        }
    }

    QDBusConnection bus_;
    QDBusServiceWatcher portalWatcher_;
    QList<Combination> combinations_;
    QString session_;           // empty while there is none
    std::set<int> bound_;       // the combinations that the session has a trigger for
    std::set<int> registered_;  // those that the window holds
    QString reason_;            // why the last bind failed
    int attempt_ = 0;
    bool binding_ = false;
    int recreations_ = 0;
    std::function<void()> onSettled_;
};

}  // namespace

std::unique_ptr<HotKeys> createPortalHotKeys() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcPlatform) << "no session bus for the desktop portal";
        return nullptr;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kVersionTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(lcPlatform) << "the desktop portal offers no global shortcuts:"
                           << reply.errorMessage();
        return nullptr;
    }
    const uint version = reply.arguments().first().value<QDBusVariant>().variant().toUInt();
    if (version < 1) {
        qCInfo(lcPlatform) << "the desktop portal's global shortcuts are of version" << version;
        return nullptr;
    }
    return std::make_unique<PortalHotKeys>(bus);
}

}  // namespace platform

#include "hotkeys_portal.moc"
