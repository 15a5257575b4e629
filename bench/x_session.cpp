// SPDX-License-Identifier: GPL-3.0-or-later
#include "x_session.h"

#include <poll.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Drives and watches an X display over one XCB connection: it waits for windows to show and take
// the focus, sends key presses through XTEST and asks windows to close. The constructor subscribes
// to changes among the root's children, and waitForMapped reads those events from the queue that
// drain empties. frames_ carries window manager frames from one event to a later one. addKeys
// binds characters to spare keycodes and notes them in typing_, so it has to run before typeText.
// The key methods end with a round trip to the server, since requests are handled in order.
XSession::XSession() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that object still has to be released.
    // connection_ is assigned only once the check has passed.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Asks for the map and reparent events of the root's direct children, which is where both
    // client windows and frames first appear.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    // The 0 creates the atom if nobody has yet; 11 is the length of the name.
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
    // Takes what has already arrived without blocking. XCB allocates each event with malloc, so
    // the caller frees it.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::free(event);
    }
}

std::int64_t XSession::pidOf(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::int64_t pid = -1;
    // Exactly one 32-bit value is expected. A window that is gone, or has no such property, gives
    // -1, which matches no real process.
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
        pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return pid;
}

bool XSession::isViewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    // Viewable means that the window and all its ancestors are mapped; a client mapped inside a
    // hidden frame doesn't count.
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// Finds the moment a window of pid appears, with or without a window manager. A manager usually
// moves the client into a frame and maps the frame, so the root reports a reparent and then a map
// of a window that isn't the client. The first event links the two in frames_ and the second gives
// the result. Returns nothing at the deadline or when the connection breaks.
std::optional<XSession::Mapped> XSession::waitForMapped(std::int64_t pid, Clock::duration within) {
    const Clock::time_point deadline = Clock::now() + within;
    pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (Clock::now() < deadline) {
        // The queue is asked before the socket, because XCB may have read events already while
        // waiting for a reply, and poll would not wake for those.
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection_) != 0) {
                return std::nullopt;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The cast cuts off fractions: with 0.4 ms left it gives 0, and without the added 1
            // the loop would spin. The lower bound matters too, as a negative timeout makes poll
            // wait forever.
            poll(&descriptor, 1, static_cast<int>(std::max<long>(left.count(), 0) + 1));
            continue;
        }
        // Taken before the property lookups below, so that their round trips don't add to the
        // measured time.
        const Clock::time_point arrival = Clock::now();
        std::optional<Mapped> found;
        // The top bit only marks events sent by another client; it is masked off to leave the
        // type.
        switch (event->response_type & 0x7f) {
            case XCB_REPARENT_NOTIFY: {
                const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                // A move back to the root is no showing, so it is passed over.
                if (reparent->parent != root_ && pidOf(reparent->window) == pid) {
                    // If the frame was mapped first, no map event for it will follow, so the
                    // window is reported right here.
                    if (isViewable(reparent->window)) {
                        found = Mapped{arrival, reparent->window};
                    } else {
                        frames_[reparent->parent] = reparent->window;
                    }
                }
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                // The frame belongs to the window manager, so it is recognised by its id and not
                // by a process number.
                if (const auto frame = frames_.find(map->window); frame != frames_.end()) {
                    found = Mapped{arrival, frame->second};
                    frames_.erase(frame);  // each showing once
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
        // The lowest values stand for no focus or for pointer modes and aren't window ids, so the
        // climb is skipped for them.
        xcb_window_t focused = focus != nullptr ? focus->focus : 0;
        std::free(focus);
        // The focus may be on a child of the window; walk up to the top.
        for (int depth = 0; focused > XCB_INPUT_FOCUS_FOLLOW_KEYBOARD && depth < 8; ++depth) {
            if (focused == window) {
                return true;
            }
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, focused), nullptr);
            // Stops below the root. With the focus on a child of window, the first pass compares
            // the child and the second its parent, which matches. The climb ends after eight
            // levels.
            focused = tree != nullptr && tree->parent != root_ ? tree->parent : 0;
            std::free(tree);
        }
        // With no descriptors, poll is just a pause of 10 ms between tries.
        poll(nullptr, 0, 10);
    }
    return false;
}

void XSession::giveFocus(xcb_window_t window) {
    // If the window goes away later, the focus reverts to the pointer root. No reply is awaited,
    // so the flush below is what sends the request.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

namespace {

// Zero can mark a missing key, because X keycodes start at 8.
constexpr auto kNoKey = static_cast<xcb_keycode_t>(XCB_NO_SYMBOL);

}  // namespace

xcb_keycode_t XSession::keycodeOf(std::uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    // A symbol may sit on several keys and the first one is taken. The list is null when no key
    // has it.
    const xcb_keycode_t code = codes != nullptr ? codes[0] : kNoKey;
    std::free(codes);
    return code;
}

bool XSession::pressKey(std::uint32_t keysym) {
    return pressKeys({}, keysym);
}

// Looks up every key before sending the first event, so an unknown key returns false with nothing
// pressed. For Ctrl+F the order is Ctrl down, F down, F up, Ctrl up.
bool XSession::pressKeys(std::initializer_list<std::uint32_t> modifiers, std::uint32_t keysym) {
    std::vector<xcb_keycode_t> held;
    for (const std::uint32_t modifier : modifiers) {
        held.push_back(keycodeOf(modifier));
    }
    const xcb_keycode_t code = keycodeOf(keysym);
    if (code == kNoKey || std::find(held.begin(), held.end(), kNoKey) != held.end()) {
        return false;
    }
    for (const xcb_keycode_t modifier : held) {
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
    }
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::reverse(held.begin(), held.end());  // released the other way round
    for (const xcb_keycode_t modifier : held) {
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, modifier, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    }
    // The reply itself is of no interest. It comes only after the server has handled the requests
    // before it, so the key events have been processed on return.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
}

// Gives each character a key of its own, so text can be typed whatever the keyboard layout.
// Returns false when the spare keys run out; characters bound by then stay bound.
bool XSession::addKeys(const std::u32string& characters) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // The usual range of 8 to 255 gives 248, which fits the 8 bits of the request.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
    if (map == nullptr) {
        return false;
    }
    const int perKey = map->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
    std::vector<xcb_keycode_t> spare;
    for (int key = 0; key < count; ++key) {
        // The symbols lie key after key, perKey for each: with 7 per key, those of key 3 start at
        // index 21.
        const xcb_keysym_t* first = symbols + static_cast<std::ptrdiff_t>(key) * perKey;
        // Keys without symbols, and the vendor's media keys (XF86...), which no run presses.
        const auto unused = [](xcb_keysym_t s) { return s == 0 || (s >> 16) == 0x1008; };
        if (setup->min_keycode + key > 8 && std::all_of(first, first + perKey, unused)) {
            spare.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + key));
        }
    }
    std::free(map);
    for (const char32_t character : characters) {
        // A character bound by an earlier call, or repeated in this one, keeps its key and uses up
        // no other.
        if (typing_.contains(character)) {
            continue;
        }
        if (spare.empty()) {
            return false;
        }
        // Taken from the high end of the keycodes. For П (U+041F) the symbol below is 0x0100041F,
        // while é (U+00E9) stays 0xE9.
        const xcb_keycode_t code = spare.back();
        spare.pop_back();
        // Unicode keysyms; Latin-1 has its own. The same with Shift, so no modifier matters.
        const xcb_keysym_t symbol =
            character < 0x100 ? character : (0x01000000U | static_cast<xcb_keysym_t>(character));
        std::vector<xcb_keysym_t> row(static_cast<std::size_t>(perKey), 0);
        row[0] = symbol;
        if (perKey > 1) {
            row[1] = symbol;
        }
        // Replaces the whole row of this one key, so the row has to be perKey long, with zeros in
        // the unused places.
        xcb_change_keyboard_mapping(connection_, 1, code, static_cast<std::uint8_t>(perKey),
                                    row.data());
        typing_[character] = code;
    }
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
}

// Finds keys in typing_ alone, so even plain letters must have gone through addKeys. It stops at
// the first unknown character, when the ones before it have already been queued.
bool XSession::typeText(const std::u32string& text) {
    for (const char32_t character : text) {
        const auto key = typing_.find(character);
        if (key == typing_.end()) {
            return false;
        }
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, key->second, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, key->second, XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
    }
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
}

// Creates the atom if it doesn't exist yet. XCB_ATOM_NONE means that the request failed.
xcb_atom_t XSession::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
}

bool XSession::isDialog(xcb_window_t window) {
    const xcb_atom_t dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16),
        nullptr);
    bool found = false;
    // A missing property has format 0, so a window without a type isn't a dialog.
    if (reply != nullptr && reply->format == 32) {
        const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and each atom takes four. A window may list several types, so the
        // whole list is searched.
        const int count = xcb_get_property_value_length(reply) / 4;
        found = std::find(types, types + count, dialog) != types + count;
    }
    std::free(reply);
    return found;
}

// Sends the message that a close button leads to, so the program goes through its normal shutdown
// and decides itself whether to close. Returning doesn't mean that the window is gone.
void XSession::closeWindow(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window. The call reads a full 32 bytes, the size of this event structure.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}
