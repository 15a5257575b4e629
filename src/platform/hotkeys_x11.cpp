// SPDX-License-Identifier: GPL-3.0-or-later
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/log.h"

namespace platform {
namespace {

// Keysyms from <X11/keysymdef.h>.
constexpr xcb_keysym_t kKeysymF1 = 0xffbe;
// Zero is X's NoSymbol, so it can't clash with a real keysym.
constexpr xcb_keysym_t kNoKeysym = 0;

// A grab matches its modifiers exactly, so each combination is grabbed with Caps Lock and
// Num Lock (Mod2 on every common keymap) on and off.
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
// As numbers these are 0, 2, 16 and 18. Ctrl+Alt (4 | 8 = 12) is therefore grabbed as 12, 14, 28
// and 30, and release() has to walk the same list to undo it.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, kNumLock, XCB_MOD_MASK_LOCK | kNumLock};
// The state bits that count when a press is compared with a grab. Lock keys and pointer buttons
// also appear in an event's state and have to be masked out first.
constexpr uint16_t kComboMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Works by offsets within ranges that run in the same order in Qt and X: Key_F5 is four past
// Key_F1, so it gives 0xffbe + 4 = 0xffc2. Keys outside the three ranges give kNoKeysym, which
// registerHotKey() reports as a key the map doesn't have.
xcb_keysym_t keysymOf(Qt::Key key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return kKeysymF1 + static_cast<xcb_keysym_t>(key - Qt::Key_F1);
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Qt and X both use the ASCII code for digits, so no offset is needed.
        return static_cast<xcb_keysym_t>(key);
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Qt names letters by their capital, while the unshifted keysym is the small letter: Key_C
        // (0x43) becomes 'c' (0x63). Shift travels separately, in the modifier mask.
        return static_cast<xcb_keysym_t>(key - Qt::Key_A + 'a');
    }
    return kNoKeysym;
}

uint16_t modifierMask(Qt::KeyboardModifiers modifiers) {
    uint16_t mask = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

// The root window of the display's default screen, the one Qt shows its windows on.
xcb_window_t defaultRoot(xcb_connection_t* connection) {
    char* host = nullptr;
    int displayNumber = 0;
    int screenNumber = 0;
    // A null name makes xcb read DISPLAY; ":0.1" gives screen 1. Zero means that parsing failed,
    // and the first screen is used then.
    if (xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber) == 0) {
        screenNumber = 0;
    }
    std::free(host);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stops at the last screen when the number is too high, so that data still points at a screen
    // below.
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return XCB_WINDOW_NONE;
    }
    return screens.data->root;
}

// Grabs on the root window of the X server that Qt talks to.
class X11HotKeys final : public HotKeys, public QAbstractNativeEventFilter {
  public:
    // The filter can only be installed once the application object exists. The connection is
    // borrowed, whereas the symbol table allocated here belongs to this object.
    X11HotKeys(xcb_connection_t* connection, xcb_window_t root)
        : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11HotKeys() override {
        // release() erases the entry, so the loop takes the first one anew each time instead of
        // holding an iterator.
        while (!grabs_.empty()) {
            release(grabs_.begin()->first);
        }
        QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_key_symbols_free(symbols_);
    }
    Q_DISABLE_COPY_MOVE(X11HotKeys)

    bool registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) override {
        // Overwriting an entry would lose its key codes, and with them the means to ungrab them.
        if (grabs_.count(id) != 0) {
            setErrorString(QStringLiteral("id %1 is registered already").arg(id));
            return false;
        }
        const xcb_keysym_t keysym = keysymOf(key);
        xcb_keycode_t* codes =
            keysym == kNoKeysym ? nullptr : xcb_key_symbols_get_keycode(symbols_, keysym);
        if (codes == nullptr) {
            setErrorString(QStringLiteral("the keyboard map has no key for this combination"));
            return false;
        }
        Grab grab{modifierMask(modifiers), {}};
        // One keysym can sit on several keys, and each of their codes needs grabs of its own. The
        // list ends with XCB_NO_SYMBOL.
        for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
            grab.keycodes.push_back(*code);
        }
        std::free(codes);
        if (grab.keycodes.empty()) {
            setErrorString(QStringLiteral("the keyboard map has no key for this combination"));
            return false;
        }

        // Every request goes out before the first check, so the whole claim takes one round trip.
        std::vector<xcb_void_cookie_t> cookies;
        for (const xcb_keycode_t code : grab.keycodes) {
            for (const uint16_t variant : kLockVariants) {
                // With owner_events at 0 the press is reported on the root window, which
                // nativeEventFilter() checks for. The async modes keep keyboard and pointer events
                // flowing while the grab is active.
                cookies.push_back(xcb_grab_key_checked(connection_, 0, root_,
                                                       grab.modifiers | variant, code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        int refusal = 0;
        // The loop goes on after a refusal, so that each error is collected and freed; the first
        // code is the one reported.
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                refusal = refusal != 0 ? refusal : error->error_code;
                std::free(error);
            }
        }
        // Stored even when refused, because release() finds the codes to ungrab through this map.
        grabs_[id] = grab;
        if (refusal != 0) {
            // Some variants may have been granted; give them back.
            release(id);
            setErrorString(
                refusal == XCB_ACCESS
                    ? QStringLiteral("another program holds the combination")
                    : QStringLiteral("the X server refused the grab (error %1)").arg(refusal));
            return false;
        }
        return true;
    }

    void unregisterHotKey(int id) override { release(id); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client with SendEvent; masking it leaves the
        // plain event type.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
            return false;
        }
        const auto* press = static_cast<const xcb_key_press_event_t*>(message);
        if (press->event != root_) {
            return false;
        }
        // Ctrl+Alt with Num Lock on arrives as 28, and the mask leaves 12, the value stored in the
        // grab.
        const uint16_t modifiers = press->state & kComboMask;
        for (const auto& [id, grab] : grabs_) {
            // Equality, not a subset test: Ctrl+Shift+F5 must not set off Ctrl+F5.
            if (grab.modifiers != modifiers) {
                continue;
            }
            for (const xcb_keycode_t code : grab.keycodes) {
                if (code == press->detail) {
                    // Queued, so a handler may register or unregister keys without changing grabs_
                    // under this loop.
                    QMetaObject::invokeMethod(
                        this, [this, id = id] { Q_EMIT activated(id); }, Qt::QueuedConnection);
                    // Qt still sees the press, which keeps its user time for activating windows;
                    // it belongs to no window of ours, so nothing else happens.
                    return false;
                }
            }
        }
        return false;
    }

  private:
    struct Grab {
        // Kept without the lock bits, which are added for each request.
        uint16_t modifiers;
        // The codes found at registration, kept so that release() ungrabs exactly what was
        // grabbed.
        std::vector<xcb_keycode_t> keycodes;
    };

    // An unknown id does nothing. Ungrabbing a variant that was refused is harmless too, since the
    // server only removes this client's own grabs.
    void release(int id) {
        const auto found = grabs_.find(id);
        if (found == grabs_.end()) {
            return;
        }
        for (const xcb_keycode_t code : found->second.keycodes) {
            for (const uint16_t variant : kLockVariants) {
                xcb_ungrab_key(connection_, code, root_, found->second.modifiers | variant);
            }
        }
        grabs_.erase(found);
        // A round trip, so that the combination is free for others once this returns.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_key_symbols_t* symbols_;
    std::map<int, Grab> grabs_;
};

}  // namespace

std::unique_ptr<HotKeys> createX11HotKeys() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null when Qt runs on another platform, such as Wayland.
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    const xcb_window_t root = defaultRoot(x11->connection());
    if (root == XCB_WINDOW_NONE) {
        qCInfo(lcPlatform) << "the X server has no screen to grab keys on";
        return nullptr;
    }
    return std::make_unique<X11HotKeys>(x11->connection(), root);
}

}  // namespace platform
