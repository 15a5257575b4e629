#include "x_session.h"

#include <poll.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

XSession::XSession() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, 11, "_NET_WM_PID"), nullptr);
    if (atom != nullptr) {
        pidAtom_ = atom->atom;
        std::free(atom);
    }
    symbols_ = xcb_key_symbols_alloc(connection_);
    xcb_flush(connection_);
}

XSession::~XSession() {
    if (symbols_ != nullptr) {
        xcb_key_symbols_free(symbols_);
    }
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

void XSession::drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::free(event);
    }
}

std::int64_t XSession::pidOf(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::int64_t pid = -1;
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
        pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return pid;
}

bool XSession::isViewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

std::optional<XSession::Mapped> XSession::waitForMapped(std::int64_t pid, Clock::duration within) {
    const Clock::time_point deadline = Clock::now() + within;
    std::set<xcb_window_t> frames;  // the window manager's frames around the program's windows
    xcb_window_t client = 0;
    pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (Clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection_) != 0) {
                return std::nullopt;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            poll(&descriptor, 1, static_cast<int>(std::max<long>(left.count(), 0) + 1));
            continue;
        }
        const Clock::time_point arrival = Clock::now();
        std::optional<Mapped> found;
        switch (event->response_type & 0x7f) {
            case XCB_REPARENT_NOTIFY: {
                const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                if (reparent->parent != root_ && pidOf(reparent->window) == pid) {
                    client = reparent->window;
                    frames.insert(reparent->parent);
                    if (isViewable(reparent->window)) {
                        found = Mapped{arrival, client};
                    }
                }
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (frames.contains(map->window)) {
                    found = Mapped{arrival, client};
                } else if (!map->override_redirect && pidOf(map->window) == pid) {
                    found = Mapped{arrival, map->window};  // no window manager
                }
                break;
            }
            default:
                break;
        }
        std::free(event);
        if (found) {
            return found;
        }
    }
    return std::nullopt;
}

bool XSession::waitForFocus(xcb_window_t window, Clock::duration within) {
    const Clock::time_point deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        xcb_window_t focused = focus != nullptr ? focus->focus : 0;
        std::free(focus);
        // The focus may be on a child of the window; walk up to the top.
        for (int depth = 0; focused > XCB_INPUT_FOCUS_FOLLOW_KEYBOARD && depth < 8; ++depth) {
            if (focused == window) {
                return true;
            }
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, focused), nullptr);
            focused = tree != nullptr && tree->parent != root_ ? tree->parent : 0;
            std::free(tree);
        }
        poll(nullptr, 0, 10);
    }
    return false;
}

void XSession::giveFocus(xcb_window_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

bool XSession::pressKey(std::uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        return false;
    }
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
}
