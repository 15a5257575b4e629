// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace platform {

// Whether a screen reader follows the program at this moment: one that hears every key (and
// echoes it) and speaks what the window reports. The program waits for such a reader's speech
// before it plays sound of its own, and costs nothing without one.
class ScreenReader {
  public:
    ScreenReader() = default;
    virtual ~ScreenReader() = default;
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    virtual bool isRunning() = 0;
    // How long the reader's speech takes, as a share of what it takes at Orca's default rate:
    // less for a reader set to speak faster.
    virtual double pace() { return 1; }
};

// Asks the accessibility bus (AT-SPI) at each call, so that a reader started or ended meanwhile
// counts; without Qt's accessibility on, no call is made at all.
std::unique_ptr<ScreenReader> createScreenReader();

}  // namespace platform
