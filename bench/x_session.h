// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include <xcb/xcb_keysyms.h>

// The benchmarks' own connection to the X server: it sees a program's window become viewable
// (the window manager's frame mapped around it) and types keys as a keyboard does (XTEST), so the
// times taken are those of the server, not of the program's own report.
class XSession final {
  public:
    using Clock = std::chrono::steady_clock;

    struct Mapped {
        Clock::time_point time;
        xcb_window_t window;  // the program's own top-level window
    };

    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool isValid() const { return connection_ != nullptr; }

    // Forgets what came before: call right before starting the program to watch.
    void drain();
    // The moment a top-level window of process pid became viewable.
    std::optional<Mapped> waitForMapped(std::int64_t pid, Clock::duration within);
    // Until window (or a child of it) has the keyboard focus.
    bool waitForFocus(xcb_window_t window, Clock::duration within);
    // Gives window the keyboard focus, as a click on it does.
    void giveFocus(xcb_window_t window);
    // Presses and releases the key of keysym; true once the server has it.
    bool pressKey(std::uint32_t keysym);
    // The same with the modifier keys held, e.g. {Alt_L, Shift_L} and F3.
    bool pressKeys(std::initializer_list<std::uint32_t> modifiers, std::uint32_t keysym);
    // Gives each of characters a key of its own, so that typeText() can type it whatever the
    // keyboard's layout (as xdotool does, but once): call it before the program starts, which
    // reads the keyboard's map as it starts. False when the keyboard has no spare keys left.
    bool addKeys(const std::u32string& characters);
    // Types text with those keys; false for a character that has none.
    bool typeText(const std::u32string& text);
    bool isViewable(xcb_window_t window);
    // A dialog (a message box, say) rather than a main window, as its window type says.
    bool isDialog(xcb_window_t window);
    // Asks window to close, as its title bar's close button does (WM_DELETE_WINDOW).
    void closeWindow(xcb_window_t window);

  private:
    std::int64_t pidOf(xcb_window_t window);
    xcb_keycode_t keycodeOf(std::uint32_t keysym);
    xcb_atom_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
    // The window manager's frames around the program's windows, each with the window it holds;
    // kept across waits, since a frame may be mapped after the wait that saw it made.
    std::map<xcb_window_t, xcb_window_t> frames_;
    std::map<char32_t, xcb_keycode_t> typing_;  // the keys of addKeys()
};
