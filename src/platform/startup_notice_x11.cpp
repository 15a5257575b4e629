// SPDX-License-Identifier: GPL-3.0-or-later
// The "remove" message of freedesktop.org's startup notification protocol, sent to the root window
// in pieces of 20 bytes.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/log.h"
#include "platform/startup_notice.h"

namespace platform {
namespace {

// Waits for the X server's answer. The 0 (only_if_exists) makes the server create a name it
// doesn't know yet, so XCB_ATOM_NONE here means that the request itself failed. The reply is
// malloc'ed by xcb, hence std::free.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The value quoted, as the protocol asks of one that holds blanks, quotes or backslashes.
QByteArray quoted(const QByteArray& value) {
    QByteArray text = "\"";
    for (const char c : value) {
        // An id a"b becomes "a\"b": the backslash goes in before the character it protects.
        if (c == '"' || c == '\\') {
            text += '\\';
        }
        text += c;
    }
    return text + '"';
}

}  // namespace

void endStartupNotice(const QByteArray& id) {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null where Qt doesn't run on X11, so it is tested before its connection is
    // asked for.
    if (id.isEmpty() || x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    if (screen == nullptr || begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) {
        qCInfo(lcPlatform) << "the launcher's startup notice could not be ended";
        return;
    }
    // The messages come from a window of the sender's own.
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The zero byte is part of the message and marks its end. An id of 10 plain characters gives
    // 11 + 12 + 1 = 24 bytes, so two events: 20 bytes, then 4.
    const QByteArray message = "remove: ID=" + quoted(id) + '\0';
    for (qsizetype at = 0; at < message.size(); at += 20) {
        // Zeroed for each piece, so what a short last piece leaves free stays zero.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        // Only the first piece has the BEGIN type; it tells the receiver that a new message
        // starts, and the shared window ties the later ones to it.
        event.type = at == 0 ? begin : more;
        const QByteArray piece = message.mid(at, 20);
        std::memcpy(event.data.data8, piece.constData(), static_cast<std::size_t>(piece.size()));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    // The server handles requests in order, so the events are out before the window goes. xcb
    // buffers requests, and without the flush they could stay unsent.
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
}

}  // namespace platform
