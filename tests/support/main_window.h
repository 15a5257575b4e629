// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "app/unit1.h"

class ModalWatcher;

// Starts the main window as the program does (with the services of this session unless given
// others) and waits until it is active. The boxes shown during the start are forgotten, since the
// hot keys that this platform can't grab and a missing sound server are announced then. Gives
// nothing, with the reason in the test's log, when the window never becomes active: check it.
std::unique_ptr<TForm1> startMainWindow(
    ModalWatcher& watcher, DesktopServices services = DesktopServices::ofThisSession());
