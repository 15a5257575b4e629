#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>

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

  private:
    std::int64_t pidOf(xcb_window_t window);
    bool isViewable(xcb_window_t window);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};
