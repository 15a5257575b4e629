// SPDX-License-Identifier: GPL-3.0-or-later
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <memory>

#include "platform/keyboard_state.h"
#include "platform/log.h"

namespace platform {

namespace {

// Keysyms rather than key codes, because the codes depend on the keyboard map and are looked up at
// each call.
constexpr std::array<xcb_keysym_t, 3> kReaderModifiers = {
    0xff63,  // Insert
    0xff9e,  // KP_Insert
    0xffe5,  // Caps_Lock
};

// The keys held now, as the X server sees them: one bit per key code.
bool anyHeld(xcb_connection_t* connection) {
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &std::free);
    // Either pointer may be null when its request fails; the answer is then "not held".
    if (!symbols || !keymap) {
        qCInfo(lcPlatform) << "the keys held down could not be read from the X server";
        return false;
    }
    for (const xcb_keysym_t keysym : kReaderModifiers) {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols.get(), keysym), &std::free);
        // A keysym that is missing from the map gives a null list, and one on several keys gives
        // several codes, ended by XCB_NO_SYMBOL.
        for (const xcb_keycode_t* code = codes.get(); code != nullptr && *code != XCB_NO_SYMBOL;
             ++code) {
            // Code 118 is bit 6 of byte 14 (118 / 8 = 14, 118 % 8 = 6). The reply has 32 bytes,
            // enough for all 256 codes.
            if ((keymap->keys[*code / 8] & (1U << (*code % 8))) != 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool screenReaderModifierHeld() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without an X11 connection there is no key state to ask for, so the answer is false.
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    return anyHeld(x11->connection());
}

}  // namespace platform
