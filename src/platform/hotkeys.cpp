#include "platform/hotkeys.h"

#include "platform/log.h"

namespace platform {

// Each backend gives nothing where it can't work in this session. One line here per backend,
// in the order they are tried.
std::unique_ptr<HotKeys> createX11HotKeys();  // hotkeys_x11.cpp

namespace {

struct Backend {
    const char* name;
    std::unique_ptr<HotKeys> (*create)();
};

constexpr Backend kBackends[] = {
    {"X11", createX11HotKeys},
};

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

std::unique_ptr<HotKeys> createHotKeys() {
    for (const Backend& backend : kBackends) {
        if (auto hotKeys = backend.create()) {
            qCInfo(lcPlatform) << "system-wide hot keys through" << backend.name;
            return hotKeys;
        }
        qCInfo(lcPlatform) << "no system-wide hot keys through" << backend.name;
    }
    return std::make_unique<NoHotKeys>();
}

}  // namespace platform
