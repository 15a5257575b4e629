// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hotkeys.h"

#include <QtGlobal>
#include <algorithm>
#include <vector>

#include "platform/log.h"

namespace platform {

// Each backend gives nothing where it can't work in this session. One line here per backend,
// in the order they are tried.
std::unique_ptr<HotKeys> createX11HotKeys();     // hotkeys_x11.cpp
std::unique_ptr<HotKeys> createPortalHotKeys();  // hotkeys_portal.cpp

namespace {

struct Backend {
    const char* name;
    std::unique_ptr<HotKeys> (*create)();
    bool seesWaylandKeys;  // sees the keys of a Wayland session's own windows
};

constexpr Backend kBackends[] = {
    {"X11", createX11HotKeys, false},
    {"the desktop portal", createPortalHotKeys, true},
};

// The X server of a Wayland session (XWayland) passes keys on only while one of its own windows
// has the focus: its grabs would succeed and then stay deaf.
bool onWaylandSession() {
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

// Where no backend works, every combination is refused, so the user hears which are missing.
class NoHotKeys final : public HotKeys {
  public:
    bool registerHotKey(int, Qt::KeyboardModifiers, Qt::Key) override {
        setErrorString(QStringLiteral("this session offers no system-wide hot keys"));
        return false;
    }
    void unregisterHotKey(int) override {}
};

}  // namespace

HotKeys::HotKeys(QObject* parent) : QObject(parent) {}

HotKeys::~HotKeys() = default;

void HotKeys::announce(const QList<Combination>&) {}

std::unique_ptr<HotKeys> createHotKeys() {
    std::vector<Backend> order(std::begin(kBackends), std::end(kBackends));
    if (onWaylandSession()) {
        std::stable_partition(order.begin(), order.end(),
                              [](const Backend& backend) { return backend.seesWaylandKeys; });
    }
    for (const Backend& backend : order) {
        if (auto hotKeys = backend.create()) {
            qCInfo(lcPlatform) << "system-wide hot keys through" << backend.name;
            return hotKeys;
        }
        qCInfo(lcPlatform) << "no system-wide hot keys through" << backend.name;
    }
    return std::make_unique<NoHotKeys>();
}

}  // namespace platform
