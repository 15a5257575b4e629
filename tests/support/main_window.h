// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "app/unit1.h"
#include "support/monitor_recorder.h"

class ModalWatcher;

// Starts the main window as the program does (with the services of this session unless given
// others) and waits until it is active. The boxes shown during the start are forgotten, since the
// hot keys that this platform can't grab and a missing sound server are announced then. Gives
// nothing, with the reason in the test's log, when the window never becomes active: check it.
std::unique_ptr<TForm1> startMainWindow(
    ModalWatcher& watcher, DesktopServices services = DesktopServices::ofThisSession());

// The main window of this session's services, shown and active with no box at its start, and
// the first locality of the country chosen by typing the beginnings of their names into the two
// lists, as a user does ("ро", "мо"). Nothing, with the reason in the test's log, when the window
// never becomes active, a box came up or no locality was chosen.
std::unique_ptr<TForm1> showChoosing(const ModalWatcher& watcher, const QString& country,
                                     const QString& locality);

// Stops the forecast that plays (F2) and waits for the monitor to fall silent, then gives the
// forecast command of range number on the locality list: Enter for 0, else Ctrl+number. The
// moment it was given; nothing, with the reason in the test's log, when the forecast before
// never stopped.
std::optional<MonitorRecorder::Clock::time_point> giveForecastCommand(
    TForm1& form, const MonitorRecorder& monitor, int number);

// Whether the monitor has heard sound since that moment within ten seconds, the event loop
// running meanwhile, as the player needs it.
bool heardSince(const MonitorRecorder& monitor, MonitorRecorder::Clock::time_point since);
